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

// The Host header names the loopback address, exactly, with or without a port of digits:
// anything else may be a name that a page elsewhere has made point at this machine.
bool loopback_host(std::string_view host) {
  for (std::string_view name : {"localhost", "127.0.0.1", "[::1]"}) {
    if (host.substr(0, name.size()) != name) continue;
    std::string_view port = host.substr(name.size());
    if (port.empty()) return true;
    return port.size() > 1 && port.front() == ':' &&
           std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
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

// Why the head or the body of a request was cut short.
enum class Cut { none, too_large, too_slow };

// Whether a connection has something to read (data, or its end) this very moment.
bool readable_now(socket_t sock) {
  pollfd p{sock, POLLIN, 0};
#ifdef _WIN32
  return ::WSAPoll(&p, 1, 0) > 0;
#else
  return ::poll(&p, 1, 0) > 0;
#endif
}

// One read of what the connection holds; the caller has seen it readable, so it does not wait.
long long read_socket(socket_t sock, char* buf, std::size_t size) {
#ifdef _WIN32
  return ::recv(sock, buf, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
#else
  return ::recv(sock, buf, size, 0);
#endif
}

void close_connection(socket_t sock) {
  // Bytes the client sent that were never read (the rest of a refused request) make the
  // system reset the connection instead of ending it, and a reset can destroy the answer
  // before the client has read it: what has already arrived is dropped first.
  char buf[16 * 1024];
  for (int i = 0; i < 16 && readable_now(sock); ++i)
    if (read_socket(sock, buf, sizeof buf) <= 0) break;
#ifdef _WIN32
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
#else
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
#endif
}

// What the library gets of a request's head, read in full before it gets any of it.
struct Head {
  std::string bytes;          // as they came, possibly with the start of the body
  std::size_t keep = 0;       // the library reads these, and then the end of the head if cut
  Cut cut = Cut::none;
  std::size_t body_from = 0;  // where the body starts in `bytes` (their end when it has not)
};

// The bytes of a request's head as they come, and where its lines end: enough to know when
// the library can read the whole head at once (its empty line has come) and whether a line or
// the head is past the limits. The library still parses every byte itself.
class HeadBytes {
 public:
  explicit HeadBytes(const Limits& limits)
      : max_head_(limits.max_head_bytes),
        max_field_(std::min<std::size_t>(limits.max_field_bytes, CPPHTTPLIB_HEADER_MAX_LENGTH)) {}

  bool empty() const { return bytes_.empty(); }
  // The head is whole, or past a limit: nothing more of it is needed.
  bool ready() const { return end_ != std::string::npos || past_ != std::string::npos; }
  // How many more bytes may be taken in before the head is ready for certain.
  std::size_t room() const { return max_head_ + 1 > bytes_.size() ? max_head_ + 1 - bytes_.size() : 1; }

  void add(const char* data, std::size_t n) {
    const std::size_t from = bytes_.size();
    bytes_.append(data, n);
    for (std::size_t nl = bytes_.find('\n', from); nl != std::string::npos && !ready();
         nl = bytes_.find('\n', nl + 1)) {
      const std::size_t next = nl + 1;
      if (request_line_) {
        request_line_ = false;
        // Longer than any head may be: the library answers a request line that long itself.
        if (next > max_head_) past_ = max_head_;
      } else if (next - line_ > max_field_ || next > max_head_) {
        past_ = line_;  // the library gets the fields before it, never a part of it
      } else if (next - line_ == 2 && bytes_[line_] == '\r') {
        end_ = next;
      }
      line_ = next;
    }
    if (ready()) return;
    // The line still open ends one byte later at the soonest.
    if (request_line_) {
      if (bytes_.size() >= max_head_) past_ = max_head_;
    } else if (bytes_.size() - line_ >= max_field_ || bytes_.size() >= max_head_) {
      past_ = line_;
    }
  }

  // The head for the library; `late` when its time ran out before it came whole.
  Head take(bool late) {
    Head h;
    if (end_ != std::string::npos) {
      h.keep = bytes_.size();
      h.body_from = end_;
    } else if (past_ != std::string::npos) {
      h.keep = past_;
      h.cut = Cut::too_large;
    } else if (late) {
      // Whole lines only: a field cut in two would reach the library as a field.
      h.keep = request_line_ ? bytes_.size() : line_;
      h.cut = Cut::too_slow;
    } else {
      h.keep = h.body_from = bytes_.size();  // the client ended the connection
    }
    h.bytes = std::move(bytes_);
    return h;
  }

 private:
  std::size_t max_head_, max_field_;
  std::string bytes_;
  std::size_t line_ = 0;       // where the line being read starts
  bool request_line_ = true;   // that line is the request line
  std::size_t end_ = std::string::npos;   // just past the empty line that ends the head
  std::size_t past_ = std::string::npos;  // the head is cut here, past a limit
};

}  // namespace

struct PendingHead {
  PendingHead(const Limits& limits, Clock::time_point idle_until,
              std::optional<Clock::time_point> deadline)
      : head(limits), idle_until(idle_until), deadline(deadline), request_time(limits.request_time) {}

  HeadBytes head;
  Clock::time_point idle_until;                // closed quietly when nothing came by then
  std::optional<Clock::time_point> deadline;   // the head must be whole by then
  std::chrono::milliseconds request_time;      // for a deadline that starts with the first byte
  bool ended = false;                          // the client ended the connection, or it failed
  bool late = false;                           // the deadline passed with the head not whole

  Clock::time_point until() const { return head.empty() || !deadline ? idle_until : *deadline; }
  // Nothing more to wait for: a thread answers (or, with nothing come, the connection closes).
  bool due() const { return head.ready() || ended || late; }
  bool nothing_came() const { return head.empty() && (ended || late); }

  void take_in(const char* data, std::size_t n) {
    if (!deadline) deadline = Clock::now() + request_time;
    head.add(data, n);
  }
  // Reads what the connection holds now; call it when the connection is readable.
  void read_from(socket_t sock) {
    char buf[16 * 1024];
    const long long n = read_socket(sock, buf, std::min(sizeof buf, head.room()));
    if (n <= 0) {
      ended = true;
      return;
    }
    take_in(buf, static_cast<std::size_t>(n));
  }
  // At `now`, with nothing to read: the time is up, or not yet.
  void look_at_time(Clock::time_point now) {
    if (now < until()) return;
    if (head.empty()) ended = true;  // idle for too long
    else late = true;
  }
};

namespace {

// One request's side of a connection, over the library's socket stream: the head as it was
// read in beforehand (and, when it was cut short, the empty line that ends it, so that the
// library hands the request to the pre-routing handler, which answers why, instead of
// answering a bare 400), then the body from the socket, within its budget and the time left.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(httplib::Stream& socket, const Limits& limits, Head head,
                Clock::time_point deadline, bool last)
      : socket_(socket), limits_(limits), head_(std::move(head)), deadline_(deadline), last_(last) {}

  Cut cut() const { return head_.cut; }
  Cut body_cut() const { return body_cut_; }
  // Answered before routing, by the limits.
  void mark_refused() { refused_ = ends_ = true; }
  bool refused() const { return refused_; }
  // The connection ends with this request's answer.
  void end_connection() { ends_ = true; }
  bool ends_connection() const { return ends_; }
  // The connection's last request, which the library answers with "Connection: close".
  bool last() const { return last_; }
  // What came with the head and was not read as this request: the start of the next one.
  std::string unread() const {
    return head_.cut == Cut::none && from_socket_ == 0 ? head_.bytes.substr(at_) : std::string();
  }

  bool is_readable() const override {
    if (at_ < head_.keep || (head_.cut != Cut::none && supplied_ < END_OF_HEAD.size())) return true;
    return head_.cut == Cut::none && socket_.is_readable();
  }
  bool is_writable() const override { return socket_.is_writable(); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (at_ < head_.keep) {
      const std::size_t n = std::min(size, head_.keep - at_);
      std::memcpy(ptr, head_.bytes.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    if (head_.cut != Cut::none) {
      // Whatever half line came last is closed by the first line break; the rest of the
      // client's head is never read, as the connection closes after the answer.
      const std::size_t n = std::min(size, END_OF_HEAD.size() - supplied_);
      if (n == 0) return -1;
      std::memcpy(ptr, END_OF_HEAD.data() + supplied_, n);
      supplied_ += n;
      return static_cast<ssize_t>(n);
    }
    const std::size_t body = at_ - head_.body_from + from_socket_;
    if (Clock::now() >= deadline_) {
      body_cut_ = Cut::too_slow;
      return -1;
    }
    if (body >= limits_.max_body_bytes) {
      body_cut_ = Cut::too_large;
      return -1;
    }
    const ssize_t n = socket_.read(ptr, std::min(size, limits_.max_body_bytes - body));
    if (n > 0) from_socket_ += static_cast<std::size_t>(n);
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
  static constexpr std::string_view END_OF_HEAD = "\r\n\r\n";

  httplib::Stream& socket_;
  const Limits& limits_;
  const Head head_;
  const Clock::time_point deadline_;
  const bool last_;
  std::size_t at_ = 0;           // bytes of the head's read-in handed to the library
  std::size_t supplied_ = 0;     // bytes of the supplied end of head handed over
  std::size_t from_socket_ = 0;  // bytes read from the socket after the read-in
  Cut body_cut_ = Cut::none;
  bool refused_ = false;
  bool ends_ = false;
};

// The request the current thread is reading: the pre-routing and error handlers run on the
// thread of the connection and have no other way to the stream.
thread_local RequestStream* t_request = nullptr;

struct CurrentRequest {
  explicit CurrentRequest(RequestStream& r) { t_request = &r; }
  ~CurrentRequest() { t_request = nullptr; }
  CurrentRequest(const CurrentRequest&) = delete;
  CurrentRequest& operator=(const CurrentRequest&) = delete;
};

// Runs each request on a thread of its own, so that a request that is slow to answer holds
// only its own thread and never keeps another waiting. A connection waiting for the head of
// a request (a browser keeps connections open between requests; a hostile client opens
// hundreds and sends its heads a byte at a time, or nothing) holds no thread at all: it is
// parked, one thread watches every parked connection and takes in what they send, and the
// connection gets a thread again when its head is whole, or past the limits or its time (to
// be answered why), or is closed when nothing comes in time. Beyond `most` requests at once,
// they wait in turn; the time limit of a request, which runs from the connection's
// acceptance, bounds that wait.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  using Resume = std::function<void(PendingHead)>;

  explicit ConnectionThreads(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

  ~ConnectionThreads() override {
#ifndef _WIN32
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
#endif
  }

  // The library hands over each connection it has just accepted.
  void enqueue(std::function<void()> fn) override {
    start([fn = std::move(fn), at = Clock::now()] {
      accepted() = at;
      fn();
      accepted().reset();
    });
  }

  // Watches `sock` and takes in what it sends until `w` is due, then runs `resume` with it on
  // a thread of its own; closes the connection when nothing comes in time. False when
  // nothing can watch it (the caller then waits itself, `w` untouched); a connection parked
  // while the server stops is closed.
  bool park(socket_t sock, PendingHead& w, Resume resume) {
    if (w.due()) {
      // What came with the last request already holds the next head.
      if (w.nothing_came()) close_connection(sock);
      else start([resume = std::move(resume), w = std::move(w)]() mutable { resume(std::move(w)); });
      return true;
    }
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
          for (int fd : wake_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
#endif
        watcher_ = std::thread([this] { watch(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    parked_.emplace(sock, Parked{std::move(w), std::move(resume)});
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
  // When the connection this thread was handed by the library was accepted.
  static std::optional<Clock::time_point>& accepted() {
    thread_local std::optional<Clock::time_point> at;
    return at;
  }

 private:
  struct Parked {
    PendingHead waiting;
    Resume resume;
  };

  static ConnectionThreads*& current() {
    thread_local ConnectionThreads* queue = nullptr;
    return queue;
  }

  void start(std::function<void()> fn) {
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
      // Serve on the calling thread rather than drop the connection or let the error end
      // the serving loop.
      --running_;
      lock.unlock();
      (*task)();
    }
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
          next = std::min(next, p.waiting.until());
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
      std::vector<std::pair<Resume, PendingHead>> due;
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
          PendingHead& w = it->second.waiting;
          if (f.revents != 0) w.read_from(it->first);
          else w.look_at_time(now);
          if (!w.due()) continue;
          if (w.nothing_came()) close_connection(it->first);
          else due.emplace_back(std::move(it->second.resume), std::move(w));
          parked_.erase(it);
        }
      }
      for (auto& [resume, w] : due)
        start([resume = std::move(resume), w = std::move(w)]() mutable { resume(std::move(w)); });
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

namespace {

// Says on the answer that the connection ends with it, unless the library says so itself.
void closes_with(const httplib::Request& req, httplib::Response& res, const RequestStream* request) {
  if (!(request && request->last()) && req.get_header_value("Connection") != "close" &&
      !res.has_header("Connection"))
    res.set_header("Connection", "close");
}

// The request announces a body, which the library may not have read (or not to its end).
bool carries_body(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") ||
         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

}  // namespace

LimitedServer::LimitedServer(Limits limits) : limits_(limits) {
  set_read_timeout(limits_.read_timeout);
  set_keep_alive_max_count(std::max<std::size_t>(limits_.keep_alive_requests, 1));
  set_keep_alive_timeout(static_cast<time_t>(limits_.keep_alive_timeout.count()));
  set_payload_max_length(limits_.max_body_bytes);
  set_error_handler(HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
    return answer_error(req, res) ? HandlerResponse::Handled : HandlerResponse::Unhandled;
  }));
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
  if (status == 0) {
    // No route takes a body, and the library does not even read the body of a GET: whatever
    // of it is left unread must never be read as the next request, so the connection ends
    // with this answer.
    if (carries_body(req)) {
      if (request) request->end_connection();
      closes_with(req, res, request);
    }
    return false;
  }
  // What is left of the request is never read, so the connection cannot carry another.
  if (request) request->mark_refused();
  res.status = status;
  closes_with(req, res, request);
  res.set_content(text, "text/plain");
  return true;
}

bool LimitedServer::answer_error(const httplib::Request& req, httplib::Response& res) const {
  RequestStream* request = t_request;
  if (!request || request->refused()) return false;  // answered by refuse(), or no request
  const Cut body = request->body_cut();
  // A head the library could not read leaves its rest unread, and a body cut short leaves
  // its rest: neither may be read as the next request. (The library adds REMOTE_ADDR once it
  // has read a head whole.)
  if (body == Cut::none && req.has_header("REMOTE_ADDR")) return false;
  request->end_connection();
  closes_with(req, res, request);
  if (body == Cut::none) return false;
  // The library read as far as the budget let it and calls that a bad request.
  res.status = body == Cut::too_large ? 413 : 408;
  res.set_content(body == Cut::too_large ? "payload too large" : "request timeout", "text/plain");
  return true;
}

bool LimitedServer::process_and_close_socket(socket_t sock) {
  // The first request's time starts when the library accepted the connection, before the
  // connection waited for a thread.
  const Clock::time_point accepted = ConnectionThreads::accepted().value_or(Clock::now());
  PendingHead w(limits_, accepted + limits_.keep_alive_timeout, accepted + limits_.request_time);
  const std::size_t left = keep_alive_max_count_;
  if (park(sock, left, w)) return true;
  if (wait_here(sock, w)) serve(sock, left, std::move(w));
  else close_connection(sock);
  return true;
}

bool LimitedServer::park(socket_t sock, std::size_t left, PendingHead& w) {
  ConnectionThreads* queue = ConnectionThreads::of_this_thread();
  return queue && queue->park(sock, w, [this, sock, left](PendingHead next) {
           serve(sock, left, std::move(next));
         });
}

bool LimitedServer::wait_here(socket_t sock, PendingHead& w) const {
  // The watcher's work, in short steps so that a stopped server does not wait out every
  // waiting connection.
  while (!w.due()) {
    if (svr_sock_ == INVALID_SOCKET) return false;
    const Clock::time_point now = Clock::now();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.until() - now).count();
    pollfd p{sock, POLLIN, 0};
#ifdef _WIN32
    const int r = ::WSAPoll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 100)));
#else
    const int r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 100)));
#endif
    if (r > 0) w.read_from(sock);
    else if (r < 0 && errno != EINTR) w.ended = true;
    else w.look_at_time(Clock::now());
  }
  return !w.nothing_came();
}

void LimitedServer::serve(socket_t sock, std::size_t left, PendingHead w) {
  for (;;) {
    // The library's own step for one request, with the request read through a
    // RequestStream. The library hands out its socket stream only through this helper.
    bool closed = false;
    bool ended = false;
    std::string rest;
    const Clock::time_point deadline = w.deadline.value_or(Clock::now() + limits_.request_time);
    const bool ok = httplib::detail::process_client_socket(
        sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_,
        [&](httplib::Stream& socket) {
          RequestStream request(socket, limits_, w.head.take(w.late), deadline, left == 1);
          CurrentRequest current(request);
          const bool answered = process_request(request, left == 1, closed, nullptr);
          ended = request.cut() != Cut::none || request.ends_connection();
          rest = request.unread();
          return answered;
        });
    if (!ok || closed || ended || left <= 1 || svr_sock_ == INVALID_SOCKET) break;
    --left;
    // Between requests the connection gives its thread back.
    w = PendingHead(limits_, Clock::now() + limits_.keep_alive_timeout, std::nullopt);
    if (!rest.empty()) w.take_in(rest.data(), rest.size());
    if (park(sock, left, w)) return;
    if (!wait_here(sock, w)) break;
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
    // With two Host fields, which one decides is anybody's guess.
    if (req.get_header_value_count("Host") != 1) {
      res.status = 400;
      res.set_content("bad request", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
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
