// The local HTTP service of the browser front end: static files of the program's web folder
// and GET /api/health, on the loopback address only, so that no paper leaves the machine.
// Nothing else in the program starts it; it is the executable velmora-web.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "base/json.h"

namespace velmora::api_server {

inline constexpr std::string_view EDITION = "student";
inline constexpr std::string_view EDITION_LABEL = "学生版";
inline constexpr bool SUPPORTS_ANNOTATE = false;
inline constexpr bool SUPPORTS_BATCH = false;

// The application package folder: "vlm_app" beside the running executable (the build puts
// the web folder and the assets there), resolved from the real executable path.
std::string package_dir();
// package_dir()/web, the root of the static files.
std::string web_dir();

// The text of the file VERSION two, else one, folder above `here` (default package_dir()),
// stripped, leading "v"s dropped; "unknown" when neither reads.
std::string read_version(const std::string& here = package_dir());

// A fresh health answer on every call (the version file is read again each time).
Json health_payload(const std::string& here = package_dir());

// What one request may ask of the service. A browser's requests stay far below these; they
// bound what a slow or hostile client can hold: memory, a thread, the time of others.
struct Limits {
  std::size_t max_headers = 100;             // header fields of one request
  std::size_t max_head_bytes = 64 * 1024;    // request line and header fields together
  // One header field, its line break included. The library itself takes no longer one (and
  // refuses it with a bare 400), so a larger value counts as this one.
  std::size_t max_field_bytes = 8 * 1024;
  std::size_t max_body_bytes = 1024 * 1024;  // no route takes a body
  // From the moment a connection is accepted to the last byte of its first request, however
  // slowly it trickles in and however long it waited for a thread; a later request of the
  // connection has as long from its first byte. A read of the body that starts before this
  // ends may still wait its own read timeout.
  std::chrono::milliseconds request_time{10'000};
  std::chrono::milliseconds read_timeout{5'000};  // for each read of a body
  // How long a connection may wait for its first or next request (holding no thread).
  std::chrono::seconds keep_alive_timeout{5};
  std::size_t keep_alive_requests = 100;  // requests one connection may carry
  // Requests served at once, each on a thread of its own; more wait in turn for a thread.
  std::size_t max_connections = 256;
};

// A connection waiting for the head of its next request, with what has come of it so far.
struct PendingHead;

// The threaded HTTP server of the service: cpp-httplib's server with its own settings taken
// from `Limits`, and what the library lacks added through its hooks. A request gets a thread
// only once its head has come whole (or past the limits, or too late): until then, and
// between the requests of a connection, one thread watches every waiting connection and
// takes in what they send, so clients that send slowly or not at all keep nobody waiting.
class LimitedServer : public httplib::Server {
 public:
  explicit LimitedServer(Limits limits = {});

  // As the library's, with the listen queue as deep as the system allows: the library's own
  // five drop the connections of a burst, whose clients then wait a second or more to retry.
  int bind_to_any_port(const std::string& host, int socket_flags = 0);

  // For the pre-routing handler: answers a request past the limits (431 for a head too
  // large, a header field too long or too many fields, 408 for a head not complete in time,
  // 413 for a declared body too large) and returns true; the connection then closes. False
  // for any other; the connection then closes after the answer only when the request carries
  // a body.
  bool refuse(const httplib::Request& req, httplib::Response& res) const;

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Answers the request whose head `w` holds, then waits for the next ones of the connection
  // (`left` more at most) and closes it when they end.
  void serve(socket_t sock, std::size_t left, PendingHead w);
  // Hands the connection to the watcher until its next head has come; false when nothing
  // can watch it (the caller then waits itself).
  bool park(socket_t sock, std::size_t left, PendingHead& w);
  // Waits on this thread for what `w` waits for; false when the connection is to be closed.
  bool wait_here(socket_t sock, PendingHead& w) const;
  // An error answer to a request whose body was cut short says so (413, 408), and one to a
  // request the library could not read closes the connection: the rest of either must never
  // be read as the next request.
  bool answer_error(const httplib::Request& req, httplib::Response& res) const;

  Limits limits_;
};

// Answers GET /api/health and serves the static files of `web_root`. A request whose Host
// header is not exactly "localhost", "127.0.0.1" or "[::1]", with or without a port of
// digits, is refused (403), so a web page elsewhere cannot reach the service through a
// rebound DNS name; one with no Host header or with several is malformed (400). A path
// with "..", one that leads out of the folder through a link, a folder without index.html
// and anything that is not a regular file get 404. A request past the server's limits is
// refused before anything else. No request is logged.
class Handler {
 public:
  Handler(std::string web_root, std::string version_here);
  void install(LimitedServer& server) const;

 private:
  std::string root_;  // the web folder, links resolved
  std::string here_;
};

// A free TCP port on 127.0.0.1, as the system assigns it.
int pick_port();

// The first existing browser able to run a page as an application window.
std::optional<std::string> find_browser();

// velmora-web [--no-browser]. `args` excludes argument 0. Returns 0, or 1 when no browser
// was found (after the user interrupts the service).
int main(const std::vector<std::string>& args);

}  // namespace velmora::api_server
