#include "cli/api_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <httplib.h>

#include "base/files.h"
#include "base/text.h"
#include "platform/process.h"
#include "platform/user_temp.h"

namespace velmora::api_server {

namespace fs = std::filesystem;

namespace {

std::string exe_dir() {
  std::string dir = platform::executable_dir();
  std::error_code ec;
  return dir.empty() ? fs::current_path(ec).string() : dir;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Resolves links and "..": the real path, or "" when it does not exist.
#ifdef _WIN32
std::string real_path(const std::string& p) {
  std::error_code ec;
  const fs::path real = fs::canonical(files::native_path(p), ec);
  return ec ? std::string() : files::utf8_path(real);
}

bool separator(char c) { return c == '/' || c == '\\'; }
#else
std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return "";
  return buf;
}

bool separator(char c) { return c == '/'; }
#endif

bool inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() < root.size()) return false;
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || separator(path[root.size()]) || separator(root.back());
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
#ifdef _WIN32
  std::signal(SIGINT, on_interrupt);  // Ctrl+C; the C runtime has no sigaction
  std::signal(SIGTERM, on_interrupt);
#else
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
#endif
  while (!g_interrupted) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string front_end_edition() { return EDITION == "mentor" ? "advisor" : "student"; }

using Clock = std::chrono::steady_clock;

// Entries the library adds to every request's headers itself: REMOTE_ADDR, REMOTE_PORT,
// LOCAL_ADDR, LOCAL_PORT. They are not the client's fields.
constexpr std::size_t LIBRARY_HEADER_ENTRIES = 4;

// Why the head of a request was cut short.
enum class Cut { none, too_large, too_slow };

// One request's side of a connection, over the library's socket stream. The library reads a
// head until its empty line, keeping every field, however many arrive and however slowly; so
// this stream counts the bytes and the time the head takes, and once it outgrows either it
// supplies the empty line itself. The library then stops reading fields and hands the request
// to the pre-routing handler, which answers why (431, 408) instead of the library's bare 400.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(httplib::Stream& socket, const Limits& limits, bool last)
      : socket_(socket),
        limits_(limits),
        deadline_(Clock::now() + limits.request_time),
        last_(last) {}

  // The head has been read; what follows is the body, with its own budget.
  void end_head() {
    in_head_ = false;
    taken_ = 0;
  }
  Cut cut() const { return cut_; }
  void mark_refused() { refused_ = true; }
  bool refused() const { return refused_; }
  // The connection's last request, which the library answers with "Connection: close".
  bool last() const { return last_; }

  bool is_readable() const override { return pending_ > 0 || socket_.is_readable(); }
  bool is_writable() const override { return socket_.is_writable(); }

  ssize_t read(char* ptr, std::size_t size) override {
    static constexpr char END_OF_HEAD[] = "\r\n\r\n";
    if (pending_ > 0) {
      std::size_t n = std::min(size, pending_);
      std::memcpy(ptr, END_OF_HEAD + (sizeof END_OF_HEAD - 1 - pending_), n);
      pending_ -= n;
      return static_cast<ssize_t>(n);
    }
    if (cut_ != Cut::none) return -1;
    const std::size_t budget = in_head_ ? limits_.max_head_bytes : limits_.max_body_bytes;
    const bool late = Clock::now() >= deadline_;
    if (late || taken_ >= budget) {
      if (!in_head_) return -1;
      // Whatever half line came last is closed by the first line break; the rest of the
      // client's head is never read, as the connection closes after the answer.
      cut_ = late ? Cut::too_slow : Cut::too_large;
      pending_ = sizeof END_OF_HEAD - 1;
      return read(ptr, size);
    }
    ssize_t n = socket_.read(ptr, std::min(size, budget - taken_));
    if (n > 0) taken_ += static_cast<std::size_t>(n);
    return n;
  }
  ssize_t write(const char* ptr, std::size_t size) override { return socket_.write(ptr, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_remote_ip_and_port(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_local_ip_and_port(ip, port);
  }
  socket_t socket() const override { return socket_.socket(); }

 private:
  httplib::Stream& socket_;
  const Limits& limits_;
  const Clock::time_point deadline_;
  const bool last_;
  bool in_head_ = true;
  std::size_t taken_ = 0;    // bytes of the head, or of the body, handed to the library
  std::size_t pending_ = 0;  // bytes of the supplied end of head still to hand over
  Cut cut_ = Cut::none;
  bool refused_ = false;
};

// The request the current thread is reading: the pre-routing handler runs on the thread of
// the connection, between the head and the body, and has no other way to the stream.
thread_local RequestStream* t_request = nullptr;

struct CurrentRequest {
  explicit CurrentRequest(RequestStream& r) { t_request = &r; }
  ~CurrentRequest() { t_request = nullptr; }
  CurrentRequest(const CurrentRequest&) = delete;
  CurrentRequest& operator=(const CurrentRequest&) = delete;
};

void close_connection(socket_t sock) {
#ifdef _WIN32
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
#else
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
#endif
}

// Whether a connection has something to read (data, or its end) this very moment.
bool readable_now(socket_t sock) {
  pollfd p{sock, POLLIN, 0};
#ifdef _WIN32
  return ::WSAPoll(&p, 1, 0) > 0;
#else
  return ::poll(&p, 1, 0) > 0;
#endif
}

// Runs each request on a thread of its own, so that a client that is slow holds only its own
// thread and never keeps another waiting. A connection waiting for a request (a browser
// keeps them open; a hostile client opens hundreds and sends nothing) holds no thread at all:
// it is parked, one thread watches every parked connection, and the connection gets a
// thread again when its request comes, or is closed when none comes in time. Beyond `most`
// requests at once, they wait in turn; the time limit of a request bounds that wait.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

  ~ConnectionThreads() override {
#ifndef _WIN32
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
#endif
  }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    if (running_ >= most_) {
      waiting_.push_back(std::move(fn));
      return;
    }
    ++running_;
    // Shared, so that the task is still here when no thread can be started.
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    try {
      std::thread([this, task] { run(std::move(*task)); }).detach();
    } catch (const std::system_error&) {
      // Serve on the accepting thread rather than drop the connection or let the error end
      // the serving loop.
      --running_;
      lock.unlock();
      (*task)();
    }
  }

  // Watches `sock` until it has something to read, then runs `resume` on a thread of its
  // own; closes it when nothing comes before `until`. False when nothing can watch it (the
  // caller then waits itself); a connection parked while the server stops is closed.
  bool park(socket_t sock, Clock::time_point until, std::function<void()> resume) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close_connection(sock);
      return true;
    }
    if (!watcher_.joinable()) {
      try {
#ifndef _WIN32
        if (wake_[0] < 0) {
          if (::pipe(wake_) != 0) return false;
          // Never blocks the thread that parks (it holds the lock the watcher needs).
          for (int fd : wake_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
#endif
        watcher_ = std::thread([this] { watch(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    parked_[sock] = Parked{until, std::move(resume)};
    wake();
    return true;
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake();
    }
    if (watcher_.joinable()) watcher_.join();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

  // The queue whose thread this is; null on any other thread.
  static ConnectionThreads* of_this_thread() { return current(); }

 private:
  struct Parked {
    Clock::time_point until;
    std::function<void()> resume;
  };

  static ConnectionThreads*& current() {
    thread_local ConnectionThreads* queue = nullptr;
    return queue;
  }

  void run(std::function<void()> fn) {
    current() = this;
    for (;;) {
      fn();
      fn = nullptr;
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        // The queue may be destroyed as soon as the last thread says it is done; nothing of
        // it is touched after that.
        if (--running_ == 0) idle_.notify_all();
        current() = nullptr;
        return;
      }
      fn = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }

  // Under mutex_: the watcher looks at the parked connections again. A pipe already full
  // wakes it all the same.
  void wake() {
#ifndef _WIN32
    if (wake_[1] >= 0) {
      const char c = 0;
      const ssize_t n = ::write(wake_[1], &c, 1);
      (void)n;
    }
#endif
  }

  void watch() {
#ifdef _WIN32
    // No pipe to wake the watcher: it looks at newly parked connections every few
    // milliseconds.
    constexpr int kLongestWaitMs = 20;
#else
    constexpr int kLongestWaitMs = 1000;
#endif
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      Clock::time_point next = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
      {
        std::lock_guard lock(mutex_);
        if (stopping_) {
          for (const auto& [sock, p] : parked_) close_connection(sock);
          parked_.clear();
          return;
        }
#ifndef _WIN32
        fds.push_back(pollfd{wake_[0], POLLIN, 0});
#endif
        for (const auto& [sock, p] : parked_) {
          fds.push_back(pollfd{sock, POLLIN, 0});
          next = std::min(next, p.until);
        }
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      const int timeout = static_cast<int>(std::clamp<long long>(wait, 0, kLongestWaitMs));
#ifdef _WIN32
      // WSAPoll takes no empty set; an empty one only waits.
      if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
        continue;
      }
      const int r = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout);
#else
      const int r = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
#endif
      if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::vector<std::function<void()>> due;
      {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        for (const pollfd& f : fds) {
#ifndef _WIN32
          if (f.fd == wake_[0]) {
            char buf[256];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
            continue;
          }
#endif
          auto it = parked_.find(f.fd);
          if (it == parked_.end()) continue;
          if (f.revents != 0) {
            due.push_back(std::move(it->second.resume));
            parked_.erase(it);
          } else if (now >= it->second.until) {
            close_connection(it->first);
            parked_.erase(it);
          }
        }
      }
      for (auto& fn : due) enqueue(std::move(fn));
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> waiting_;
  bool stopping_ = false;
  std::map<socket_t, Parked> parked_;
  std::thread watcher_;
#ifndef _WIN32
  int wake_[2] = {-1, -1};
#endif
};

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

LimitedServer::LimitedServer(Limits limits) : limits_(limits) {
  set_read_timeout(limits_.read_timeout);
  set_keep_alive_max_count(std::max<std::size_t>(limits_.keep_alive_requests, 1));
  set_keep_alive_timeout(static_cast<time_t>(limits_.keep_alive_timeout.count()));
  set_payload_max_length(limits_.max_body_bytes);
  const std::size_t most = limits_.max_connections;
  new_task_queue = [most] { return new ConnectionThreads(most); };
}

int LimitedServer::bind_to_any_port(const std::string& host, int socket_flags) {
  int port = httplib::Server::bind_to_any_port(host, socket_flags);
  // Listening again on a listening socket only changes the length of its queue.
  if (port > 0) ::listen(svr_sock_, SOMAXCONN);
  return port;
}

bool LimitedServer::refuse(const httplib::Request& req, httplib::Response& res) const {
  RequestStream* request = t_request;
  if (request) request->end_head();
  const Cut cut = request ? request->cut() : Cut::none;
  const std::size_t fields = req.headers.size() > LIBRARY_HEADER_ENTRIES
                                 ? req.headers.size() - LIBRARY_HEADER_ENTRIES
                                 : 0;
  int status = 0;
  const char* text = nullptr;
  if (cut == Cut::too_large || fields > limits_.max_headers) {
    status = 431;
    text = "request header fields too large";
  } else if (cut == Cut::too_slow) {
    status = 408;
    text = "request timeout";
  } else if (req.has_header("Content-Length") &&
             req.get_header_value<std::uint64_t>("Content-Length") > limits_.max_body_bytes) {
    // Refused before the body is read: the library would first read and discard all of it.
    status = 413;
    text = "payload too large";
  }
  if (status == 0) return false;
  // What is left of the request is never read, so the connection cannot carry another.
  if (request) request->mark_refused();
  res.status = status;
  if (!(request && request->last()) && req.get_header_value("Connection") != "close")
    res.set_header("Connection", "close");  // unless the library says so itself
  res.set_content(text, "text/plain");
  return true;
}

bool LimitedServer::next_request_arrives(socket_t sock) const {
  // The library's own wait, in short steps so that a stopped server does not wait out
  // every idle connection.
  const auto until = Clock::now() + limits_.keep_alive_timeout;
  while (svr_sock_ != INVALID_SOCKET) {
    pollfd p{sock, POLLIN, 0};
#ifdef _WIN32
    int r = ::WSAPoll(&p, 1, 100);
#else
    int r = ::poll(&p, 1, 100);
#endif
    if (r > 0) return true;  // data, or the end the library reads as such
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= until) return false;
  }
  return false;
}

bool LimitedServer::process_and_close_socket(socket_t sock) {
  serve(sock, keep_alive_max_count_);
  return true;
}

void LimitedServer::serve(socket_t sock, std::size_t left) {
  // The library's loop over the requests of a connection, with each request read through a
  // RequestStream. The library hands out its socket stream only through this helper.
  for (; left > 0; --left) {
    if (!readable_now(sock)) {
      if (svr_sock_ == INVALID_SOCKET) break;
      // Between requests the connection gives its thread back.
      if (ConnectionThreads* queue = ConnectionThreads::of_this_thread())
        if (queue->park(sock, Clock::now() + limits_.keep_alive_timeout,
                        [this, sock, left] { serve(sock, left); }))
          return;
      if (!next_request_arrives(sock)) break;
    }
    bool closed = false;
    bool ended = false;
    const bool ok = httplib::detail::process_client_socket(
        sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_,
        [&](httplib::Stream& socket) {
          RequestStream request(socket, limits_, left == 1);
          CurrentRequest current(request);
          bool answered = process_request(request, left == 1, closed, nullptr);
          ended = request.cut() != Cut::none || request.refused();
          return answered;
        });
    if (!ok || closed || ended) break;
  }
  close_connection(sock);
}

Handler::Handler(std::string web_root, std::string version_here)
    : root_(real_path(web_root)), here_(std::move(version_here)) {}

void Handler::install(LimitedServer& server) const {
  const std::string root = root_;
  const std::string here = here_;
  // Silence: the service logs neither requests nor errors.
  server.set_logger([](const httplib::Request&, const httplib::Response&) {});
  server.set_pre_routing_handler([&server](const httplib::Request& req, httplib::Response& res) {
    if (server.refuse(req, res)) return httplib::Server::HandlerResponse::Handled;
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
  // socket_t and INVALID_SOCKET: cpp-httplib's names for the socket type of either system.
  socket_t fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd == INVALID_SOCKET) return 0;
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
#ifdef _WIN32
  ::closesocket(fd);
#else
  ::close(fd);
#endif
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
  LimitedServer server;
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
  if (!files::make_temp_dir(profile)) throw std::runtime_error("cannot create a profile folder");
  std::vector<std::string> argv = {*browser,
                                   std::string("--app=") + url,
                                   std::string("--user-data-dir=") + profile,
                                   "--window-size=1040,700",
                                   "--disable-features=Translate",
                                   "--no-first-run",
                                   "--no-default-browser-check"};
  try {
    platform::run_attached(argv);
  } catch (const std::exception&) {
    throw std::runtime_error("cannot start the browser");
  }
  return finish(0);
}

}  // namespace velmora::api_server
