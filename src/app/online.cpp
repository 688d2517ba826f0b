/*
 * Asks a configured web service for the newest version and hands user feedback to it, with a mail
 * link as the second way out. For updates, _check_latest_version fetches the answer through
 * _http_get_json, and _version_info_from turns it into an offer only if its download address lies
 * on own_host(). For feedback, _feedback_deliver checks the input and tries the `post` function it
 * is given before it opens a mailto link. Both request functions read the service address anew on
 * each call, check it with parse_base before building a client, and turn exceptions into ordinary
 * results.
 */
#include "app/online.h"

#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <httplib.h>

#include "base/files.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"

// No service unless the build or the environment names one: a default host that nobody
// here controls would be contacted at every start of the window.
#ifndef VELMORA_API_BASE
#define VELMORA_API_BASE ""
#endif
#ifndef VELMORA_OWN_HOST
#define VELMORA_OWN_HOST ""
#endif
#ifndef VELMORA_ABOUT_MAIL
// Unlike the two settings above, the address is fixed at build time: about_mail() reads no
// environment variable.
#define VELMORA_ABOUT_MAIL "support@velmora.cn"
#endif

namespace velmora::online {

namespace {

// A variable that is set but empty counts as unset, so the environment can replace a built-in
// value but cannot blank it.
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

// The CA bundle's path is UTF-8 (an install folder may have a Chinese name, also on Windows).
bool readable_file(const std::string& p) { return !p.empty() && files::identify(p).has_value(); }

// Splits "https://host[:port]" into the client's base; empty when the base is unusable.
struct Base {
  // Left empty to mark an unusable address; callers test this before they construct a client.
  std::string scheme_host_port;
  bool https = false;
};
Base parse_base(const std::string& base) {
  Base b;
  b.https = text::starts_with(base, "https://");
  const std::size_t host_at = b.https ? 8 : 7;
  if ((b.https || text::starts_with(base, "http://")) && base.size() > host_at)
    b.scheme_host_port = base;
  return b;
}

// Decode as UTF-8, dropping undecodable bytes.
std::string drop_invalid_utf8(const std::string& s) {
  // Valid text is returned untouched, so a genuine U+FFFD survives here; in damaged text the loop
  // below drops every U+FFFD.
  if (text::is_valid_utf8(s)) return s;
  std::string out;
  for (char32_t cp : text::to_u32(s)) {
    if (cp != U'\uFFFD') text::append_utf8(out, cp);
  }
  return out;
}

// A body that cannot be parsed becomes none instead of an exception, which lets callers weigh it
// together with the HTTP status.
std::optional<Json> parse_or_none(const std::string& body) {
  // A service's answer is read with the nesting and size limits of every JSON the program reads.
  try {
    return parse_json(drop_invalid_utf8(body), "服务应答");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void use_system_store(httplib::Client& cli) {
#ifdef _WIN32
  // Named neither file nor folder, the library takes the Windows certificate store; OpenSSL's
  // compiled-in default paths do not exist there.
  (void)cli;
#else
  cli.set_ca_cert_path(X509_get_default_cert_file(), X509_get_default_cert_dir());
#endif
}

// The limit holds for each step separately, so a slow exchange can last longer than `timeout_s` as
// a whole.
void bound(httplib::Client& cli, int timeout_s) {
  cli.set_connection_timeout(timeout_s, 0);
  cli.set_read_timeout(timeout_s, 0);
  cli.set_write_timeout(timeout_s, 0);
}

// host[:port] of an http(s) proxy URL from the environment.
void proxy_from_environment(httplib::Client& cli, bool https) {
  const char* names_https[] = {"https_proxy", "HTTPS_PROXY"};
  const char* names_http[] = {"http_proxy", "HTTP_PROXY"};
  // The lower-case name is tried first. The first non-empty variable settles the matter, even when
  // no usable host and port come out of it.
  for (const char* name : https ? names_https : names_http) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string p = v;
    auto scheme = p.find("://");
    if (scheme != std::string::npos) p = p.substr(scheme + 3);
    auto slash = p.find('/');
    if (slash != std::string::npos) p = p.substr(0, slash);
    auto at = p.rfind('@');
    if (at != std::string::npos) p = p.substr(at + 1);
    auto colon = p.rfind(':');
    int port = 80;
    if (colon != std::string::npos) {
      // Text that is not a number gives 0, and the test below then sets no proxy. Without a colon
      // the port stays 80.
      port = std::atoi(p.substr(colon + 1).c_str());
      p = p.substr(0, colon);
    }
    if (!p.empty() && port > 0) cli.set_proxy(p, port);
    return;
  }
}

}  // namespace

std::string api_base() { return env_or("VELMORA_API_BASE", VELMORA_API_BASE); }
bool service_configured() { return !parse_base(api_base()).scheme_host_port.empty(); }
// Lower-cased because _download_url_is_ours compares it with a lower-cased host.
std::string own_host() { return text::lower(env_or("VELMORA_OWN_HOST", VELMORA_OWN_HOST)); }
std::string about_mail() { return VELMORA_ABOUT_MAIL; }

std::string percent_encode(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // Explicit ranges rather than isalnum keep the result independent of the locale.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '.' || c == '-' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the closing zero; the unsigned loop variable keeps bytes
      // above 0x7F from widening to more digits.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::pair<std::optional<Json>, std::optional<std::string>> _http_get_json(
    const std::string& path, const std::string& ca_bundle, int timeout_s) {
  try {
    Base base = parse_base(api_base());
    if (base.scheme_host_port.empty()) return {std::nullopt, "bad service address"};
    httplib::Client cli(base.scheme_host_port);
    bound(cli, timeout_s);
    cli.enable_server_certificate_verification(true);
    if (readable_file(ca_bundle)) {
      cli.set_ca_cert_path(ca_bundle);
    } else {
      use_system_store(cli);
    }
    httplib::Headers headers = {{"User-Agent", std::string(UPDATE_USER_AGENT)}};
    auto res = cli.Get(path, headers);
    // No response at all, such as a failed connection, timeout or certificate check; HTTP error
    // statuses are handled below.
    if (!res) return {std::nullopt, httplib::to_string(res.error())};
    auto value = parse_or_none(res->body);
    if (res->status >= 200 && res->status < 300) {
      if (!value) return {std::nullopt, "answer is not JSON"};
      return {value, std::nullopt};
    }
    // A JSON body sent with an error status is still returned as a value, without error text, so
    // callers must check its content.
    if (value) return {value, std::nullopt};
    return {std::nullopt, "HTTP " + std::to_string(res->status)};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

std::optional<Json> _check_latest_version(const std::string& ca_bundle) {
  std::string path = std::string(VERSION_PATH) + "?product=" + percent_encode(DEFAULT_PRODUCT);
  auto [value, error] = _http_get_json(path, ca_bundle, UPDATE_TIMEOUT_S);
  if (error || !value || !value->is_object()) return std::nullopt;
  return value;
}

std::vector<long long> _parse_version_tuple(std::string_view v) {
  std::vector<long long> out;
  for (const auto& part : text::split(v, ".")) {
    out.push_back(text::parse_int(part).value_or(0));
  }
  if (out.empty()) out.push_back(0);
  return out;
}

bool _download_url_is_ours(std::string_view url) {
  static const text::Regex URL_RE(R"(^https://([^/?#]*)(?:[/?#]|$))", text::Regex::IGNORECASE);
  auto m = URL_RE.match(url);
  if (!m) return false;
  std::string authority = m->str(1);
  if (authority.find('@') != std::string::npos) return false;  // no user part
  std::string host = text::lower(authority);
  auto colon = host.rfind(':');
  // The port is cut first, then one final dot, so "dl.example.com.:443" compares as
  // "dl.example.com".
  if (colon != std::string::npos) host = host.substr(0, colon);
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::string own = own_host();
  // Without this test an unset own host would equal an empty host in the address.
  if (own.empty() || host.empty()) return false;
  // The added dot keeps the match on a label boundary: for "example.com", "dl.example.com" passes
  // and "notexample.com" does not.
  return host == own || text::ends_with(host, "." + own);
}

bool _version_is_ours(const Json& info) {
  if (!info.is_object()) return false;
  auto it = info.find("download_url");
  if (it == info.end() || !it->is_string()) return false;
  return _download_url_is_ours(it->get<std::string>());
}

Json _version_info_from(const std::optional<Json>& pub, std::string_view current_version) {
  // An answer whose download address is refused is replaced by an empty object, so every field
  // becomes null and no update is offered.
  Json source = pub && _version_is_ours(*pub) ? *pub : Json::object();
  auto text_of = [&](const char* key) -> Json {
    auto it = source.find(key);
    if (it == source.end() || it->is_null()) return nullptr;
    return *it;
  };
  Json latest = text_of("latest_version");
  if (latest.is_null() || (latest.is_string() && latest.get<std::string>().empty()))
    latest = text_of("version");
  Json info;
  info["latest_version"] = latest;
  info["download_url"] = text_of("download_url");
  info["min_version"] = text_of("min_version");
  bool available = false;
  // A version that is not text (a JSON number, say) cannot be compared: no offer.
  if (latest.is_string() && !latest.get<std::string>().empty()) {
    // Vectors compare number by number from the left: "1.10.0" gives {1, 10, 0}, which is above
    // {1, 9, 9}, where comparing text would put it below.
    available = _parse_version_tuple(latest.get<std::string>()) >
                _parse_version_tuple(current_version);
  }
  info["update_available"] = available;
  return info;
}

std::string update_question(std::string_view latest, std::string_view current) {
  return "检测到新版本 v" + std::string(latest) + "（当前 v" + std::string(current) +
         "）。\n\n是否前往下载页更新？";
}

bool _is_valid_email(std::string_view email) {
  if (email.empty() || email.find('@') == std::string_view::npos) return false;
  static const text::Regex EMAIL_RE(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  return EMAIL_RE.fullmatch(email).has_value();
}

std::string feedback_payload(std::string_view email, std::string_view message,
                             std::string_view version) {
  auto quoted = [](std::string_view s) {
    // nlohmann's ASCII mode writes lower-case \u escapes and surrogate pairs.
    return Json(std::string(s)).dump(-1, ' ', true);
  };
  // Put together by hand to fix the key order and separators; only the values go through the JSON
  // writer, which escapes quotes and line breaks.
  return "{\"email\": " + quoted(email) + ", \"message\": " + quoted(message) +
         ", \"app\": " + quoted(DEFAULT_PRODUCT) + ", \"version\": " + quoted(version) + "}";
}

bool _feedback_post(const std::string& email, const std::string& message,
                    const std::string& version) {
  try {
    Base base = parse_base(api_base());
    if (base.scheme_host_port.empty()) return false;
    httplib::Client cli(base.scheme_host_port);
    bound(cli, FEEDBACK_TIMEOUT_S);
    cli.enable_server_certificate_verification(true);
    use_system_store(cli);
    proxy_from_environment(cli, base.https);
    httplib::Headers headers = {{"User-Agent", "vlm-desktop/" + version}};
    auto res = cli.Post(std::string(FEEDBACK_PATH), headers,
                        feedback_payload(email, message, version), "application/json");
    if (!res) return false;
    if (res->status < 200 || res->status >= 300) return false;
    // Must precede parse_or_none, which drops undecodable bytes and might then find JSON in the
    // rest. After a 2xx status, an unreadable body counts as success.
    if (!text::is_valid_utf8(res->body)) return true;
    const std::optional<Json> parsed = parse_or_none(res->body);
    if (!parsed) return true;
    const Json& j = *parsed;
    if (!j.is_object()) return false;
    auto ok = j.find("ok");
    // A missing "ok" counts as success, but one that is present is judged by its value: null,
    // false, 0, "" and empty containers mean refusal, while any non-empty string, even "no", means
    // success.
    if (ok == j.end()) return true;
    if (ok->is_null()) return false;
    if (ok->is_boolean()) return ok->get<bool>();
    if (ok->is_number()) return ok->get<double>() != 0.0;
    if (ok->is_string()) return !ok->get<std::string>().empty();
    return !ok->empty();
  } catch (const std::exception&) {
    return false;
  }
}

std::string feedback_mailto_url(std::string_view email, std::string_view message) {
  std::string body = email.empty()
                         ? std::string(message)
                         : "From: " + std::string(email) + "\n\n" + std::string(message);
  // Encoding turns "&" into %26 and a line break into %0A, so the user's text cannot end the body
  // field early.
  return "mailto:" + about_mail() + "?subject=" + percent_encode(MAIL_SUBJECT) +
         "&body=" + percent_encode(body);
}

FeedbackOutcome _feedback_deliver(
    std::string_view email_in, std::string_view message_in, std::string_view version,
    const std::function<bool(const std::string&, const std::string&, const std::string&)>& post,
    const std::function<bool(const std::string& url)>& open_mailto) {
  const std::string email = text::strip(email_in);
  const std::string message = text::strip(message_in);
  // The address is optional, but a malformed one is reported first, even when the message is empty
  // too.
  if (!email.empty() && !_is_valid_email(email)) return {"invalid_email", "", false};
  if (message.empty()) return {"empty", "", false};
  // An empty `post` goes straight to mail. The call stands outside the try below, so `post` has to
  // report failure by returning false, as _feedback_post does.
  if (post && post(email, message, std::string(version))) return {"sent", "", false};
  bool opened = false;
  try {
    opened = open_mailto && open_mailto(feedback_mailto_url(email, message));
  } catch (const std::exception&) {
    opened = false;
  }
  // The status is "mailto" even when no mail client started; only the last field tells the caller.
  return {"mailto", "", opened};
}

}  // namespace velmora::online
