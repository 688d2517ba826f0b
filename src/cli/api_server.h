// The local HTTP service of the browser front end: static files of the program's web folder
// and GET /api/health, on the loopback address only, so that no paper leaves the machine.
// Nothing else in the program starts it; it is the executable velmora-web.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace httplib {
class Server;
}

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

// Answers GET /api/health and serves the static files of `web_root`. A request whose Host
// header does not name the loopback address is refused (403), so a web page elsewhere cannot
// reach the service through a rebound DNS name; a path with "..", one that leads out of the
// folder through a link, a folder without index.html and anything that is not a regular file
// get 404. No request is logged.
class Handler {
 public:
  Handler(std::string web_root, std::string version_here);
  void install(httplib::Server& server) const;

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
