#include "cli/api_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "base/text.h"
#include "platform/user_temp.h"

extern char** environ;

namespace velmora::api_server {

namespace fs = std::filesystem;

namespace {

std::string exe_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Resolves links and "..": the real path, or "" when it does not exist.
std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return "";
  return buf;
}

bool inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() < root.size()) return false;
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

std::string content_type(const std::string& path) {
  static const std::pair<const char*, const char*> TYPES[] = {
      {".html", "text/html; charset=utf-8"},  {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},               {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},               {".wasm", "application/wasm"},
  };
  std::string ext = fs::path(path).extension().string();
  for (const auto& [e, t] : TYPES) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

// The Host header names the loopback address (with or without a port).
bool loopback_host(const std::string& host) {
  std::string h = host;
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    return close != std::string::npos && h.substr(1, close - 1) == "::1";
  }
  auto colon = h.rfind(':');
  if (colon != std::string::npos) h = h.substr(0, colon);
  return h == "127.0.0.1" || h == "localhost";
}

std::atomic<bool> g_interrupted{false};
extern "C" void on_interrupt(int) { g_interrupted = true; }

void wait_for_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  while (!g_interrupted) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string front_end_edition() { return EDITION == "mentor" ? "advisor" : "student"; }

}  // namespace

std::string package_dir() { return (fs::path(exe_dir()) / "vlm_app").string(); }

std::string web_dir() { return (fs::path(package_dir()) / "web").string(); }

std::string read_version(const std::string& here) {
  const fs::path base(here);
  for (const fs::path& cand : {base / ".." / ".." / "VERSION", base / ".." / "VERSION"}) {
    fs::path p = cand.lexically_normal();
    if (!regular_file(p)) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) continue;
    std::string t = ss.str();
    if (!text::is_valid_utf8(t)) continue;
    t = text::strip(t);
    std::size_t n = 0;
    while (n < t.size() && t[n] == 'v') ++n;
    return t.substr(n);
  }
  return "unknown";
}

Json health_payload(const std::string& here) {
  Json modes = Json::array({"check", "fix", "profile"});
  if (SUPPORTS_ANNOTATE) modes.push_back("annotate");
  Json caps;
  caps["modes"] = modes;
  caps["template_sources"] = Json::array({"docx"});
  caps["specs"] = Json::array();
  caps["refs_reformat"] = false;
  caps["add_comments"] = true;
  caps["batch"] = SUPPORTS_BATCH;
  caps["max_file_mb"] = 200;
  Json data;
  data["app"] = "QMK-Stu";
  data["version"] = read_version(here);
  data["edition"] = EDITION;
  data["edition_label"] = EDITION_LABEL;
  data["lang_default"] = "zh-CN";
  data["engine_ready"] = true;
  data["capabilities"] = caps;
  Json payload;
  payload["ok"] = true;
  payload["data"] = data;
  return payload;
}

Handler::Handler(std::string web_root, std::string version_here)
    : root_(real_path(web_root)), here_(std::move(version_here)) {}

void Handler::install(httplib::Server& server) const {
  const std::string root = root_;
  const std::string here = here_;
  // Silence: the service logs neither requests nor errors.
  server.set_logger([](const httplib::Request&, const httplib::Response&) {});
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!loopback_host(req.get_header_value("Host"))) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/api/health", [here](const httplib::Request&, httplib::Response& res) {
    // One line, non-ASCII as it is; set_content counts the UTF-8 bytes for Content-Length.
    res.set_header("Cache-Control", "no-store");
    res.set_content(health_payload(here).dump(), "application/json; charset=utf-8");
  });
  server.Get(R"(/.*)", [root](const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path.empty() || req.path == "/" ? "/index.html" : req.path;
    auto not_found = [&res] {
      res.status = 404;
      res.set_content("not found", "text/plain");
    };
    if (root.empty()) return not_found();
    for (const auto& seg : text::split(path, "/")) {
      if (seg == "..") return not_found();
    }
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
      return not_found();
    std::string target = real_path(root + path);
    if (target.empty() || !inside(target, root)) return not_found();
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
      target = real_path(target + "/index.html");
      if (target.empty() || !inside(target, root)) return not_found();
    }
    if (!regular_file(target)) return not_found();
    std::ifstream in(target, std::ios::binary);
    if (!in) return not_found();
    std::ostringstream ss;
    ss << in.rdbuf();
    res.set_content(ss.str(), content_type(target));
  });
}

int pick_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

std::optional<std::string> find_browser() {
#ifdef _WIN32
  static const char* const PATHS[] = {
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
      "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"};
#else
  // The same browsers where Linux distributions install them.
  static const char* const PATHS[] = {
      "/usr/bin/microsoft-edge",        "/usr/bin/microsoft-edge-stable",
      "/opt/microsoft/msedge/msedge",   "/usr/bin/google-chrome",
      "/usr/bin/google-chrome-stable",  "/opt/google/chrome/chrome",
      "/usr/bin/chromium",              "/usr/bin/chromium-browser"};
#endif
  for (const char* p : PATHS) {
    if (regular_file(p)) return std::string(p);
  }
  return std::nullopt;
}

int main(const std::vector<std::string>& args) {
  bool want_browser = true;
  for (const auto& a : args) {
    if (a == "--no-browser") want_browser = false;
  }
  httplib::Server server;
  Handler handler(web_dir(), package_dir());
  handler.install(server);
  // Binding to a system-assigned port in one step leaves no gap in which another process
  // could take a port picked beforehand.
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });

  char url[128];
  std::snprintf(url, sizeof url, "http://127.0.0.1:%d/?edition=%s", port,
                front_end_edition().c_str());
  std::cout << "serving " << web_dir() << " on " << url << std::endl;

  auto finish = [&](int status) {
    server.stop();
    serving.join();
    return status;
  };
  if (!want_browser) {
    std::cout << url << std::endl;
    wait_for_interrupt();
    return finish(0);
  }
  auto browser = find_browser();
  if (!browser) {
    std::cout << "未找到 Edge/Chrome，请手动打开：" << url << std::endl;
    wait_for_interrupt();
    return finish(1);
  }
  std::string profile = platform::system_temp_dir() + "/vlm-web-XXXXXX";
  if (::mkdtemp(profile.data()) == nullptr) throw std::runtime_error("cannot create a profile folder");
  std::vector<std::string> argv = {*browser,
                                   std::string("--app=") + url,
                                   std::string("--user-data-dir=") + profile,
                                   "--window-size=1040,700",
                                   "--disable-features=Translate",
                                   "--no-first-run",
                                   "--no-default-browser-check"};
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, browser->c_str(), nullptr, nullptr, cargv.data(), environ) != 0)
    throw std::runtime_error("cannot start the browser");
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return finish(0);
}

}  // namespace velmora::api_server
