// What the desktop program asks of the product's web service: the launch update check and
// the feedback form. Neither touches a widget; the windows call these and show the outcome.
// Every request is TLS-verified (never switched off) and bounded in time; a failure is an
// answer ("no update", "mail fallback"), never an exception.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace velmora::online {

// The service's scheme and host (no trailing slash). A build setting (VELMORA_API_BASE);
// the environment variable VELMORA_API_BASE overrides it, which the tests use to point the
// program at a loopback stub. Empty in the default build.
std::string api_base();
// Whether a usable service address is set (an http or https base). Without one the program
// makes no network request at all: no update check, and feedback goes by mail only.
bool service_configured();
// The product web site's host name, lower case: download pages must lie on it or below it.
// A build setting (VELMORA_OWN_HOST); the environment variable VELMORA_OWN_HOST overrides it.
// Empty in the default build, and then no download page is ever accepted.
std::string own_host();

inline constexpr std::string_view VERSION_PATH = "/api/version";
inline constexpr std::string_view DEFAULT_PRODUCT = "vlm-student";
inline constexpr std::string_view UPDATE_USER_AGENT = "vlm-desktop/1.0";
inline constexpr int UPDATE_TIMEOUT_S = 4;
inline constexpr int FEEDBACK_TIMEOUT_S = 8;
inline constexpr std::string_view FEEDBACK_PATH = "/api/feedback";
inline constexpr std::string_view MAIL_SUBJECT = "Velmora 用户反馈";
// The product's contact address for the mail fallback (a deployment setting).
std::string about_mail();

// Percent-encoding of UTF-8 bytes; letters, digits and "_.-~/" stay.
std::string percent_encode(std::string_view s);

// --- launch update check ---

// GET api_base() + path with the fixed User-Agent, direct (no proxy), every network step
// bounded by `timeout_s`. TLS trusts only `ca_bundle` when that names a readable file,
// else the system store. Returns (value, none) or (none, error text); never throws.
std::pair<std::optional<Json>, std::optional<std::string>> _http_get_json(
    const std::string& path, const std::string& ca_bundle, int timeout_s = UPDATE_TIMEOUT_S);

// The version answer (a JSON object) or none.
std::optional<Json> _check_latest_version(const std::string& ca_bundle);

// "1.3.134" -> {1, 3, 134}; a part that does not read counts 0; never empty.
std::vector<long long> _parse_version_tuple(std::string_view v);

// The download address is ours: an https URL with no user part whose host is own_host() or
// a subdomain of it. (A mere substring test would accept "https://evil.example/own.host".)
bool _download_url_is_ours(std::string_view url);
bool _version_is_ours(const Json& info);

// VersionInfo {"latest_version", "download_url", "min_version", "update_available"}.
Json _version_info_from(const std::optional<Json>& pub, std::string_view current_version);

// The question shown when an update is offered.
std::string update_question(std::string_view latest, std::string_view current);

// --- feedback ---

bool _is_valid_email(std::string_view email);
// The POST body: {"email", "message", "app", "version"}, separators ", " and ": ", every
// non-ASCII character as a lower-case \u escape, so the body is pure ASCII.
std::string feedback_payload(std::string_view email, std::string_view message,
                             std::string_view version);
// POST to api_base() + FEEDBACK_PATH (proxy from the environment honoured, TLS against the
// system store, 8 s per step). True when the service took the feedback.
bool _feedback_post(const std::string& email, const std::string& message,
                    const std::string& version);
// "mailto:<about_mail()>?subject=...&body=..." with the body "From: <email>\n\n<message>".
std::string feedback_mailto_url(std::string_view email, std::string_view message);

// The decision of one submission: ("invalid_email" | "empty" | "sent" | "mailto", "").
// `post` and `mailto` are the two ways out (the window passes _feedback_post and an opener
// of feedback_mailto_url); `mailto_opened` receives whether the mail client could be started.
struct FeedbackOutcome {
  std::string status;
  std::string detail;
  bool mail_opened = false;
};
FeedbackOutcome _feedback_deliver(
    std::string_view email, std::string_view message, std::string_view version,
    const std::function<bool(const std::string&, const std::string&, const std::string&)>& post,
    const std::function<bool(const std::string& url)>& open_mailto);

}  // namespace velmora::online
