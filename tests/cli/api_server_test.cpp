#include "cli/api_server.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace velmora::api_server {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A package folder with a web folder, a VERSION one folder above it and a secret beside it.
class WebService : public ::testing::Test {
 protected:
  explicit WebService(Limits limits = {}) : server_(limits) {}

  void SetUp() override {
    top_ = fs::temp_directory_path() / ("vlm_web_test_" + std::to_string(::getpid()));
    fs::remove_all(top_);
    pkg_ = top_ / "vlm_app";
    web_ = pkg_ / "web";
    write(web_ / "index.html", "<p>首页</p>");
    write(web_ / "app.js", "console.log(1)");
    write(web_ / "docs" / "index.html", "docs");
    fs::create_directories(web_ / "empty");
    write(top_ / "secret.txt", "secret");
    fs::create_symlink(top_ / "secret.txt", web_ / "leak.txt");
    write(top_ / "VERSION", "vv1.3.170\n");
    Handler(web_.string(), pkg_.string()).install(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(server_.is_running());
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
    fs::remove_all(top_);
  }
  httplib::Result get(const std::string& path, const std::string& host = "") {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_connection_timeout(5);
    cli.set_read_timeout(5);
    httplib::Headers h;
    if (!host.empty()) h.emplace("Host", host);
    return cli.Get(path, h);
  }
  // Asks for /api/health three times, each answered with 200 within `seconds`.
  void health_answers_within(double seconds) {
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto r = get("/api/health");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), seconds);
    }
  }

  fs::path top_, pkg_, web_;
  LimitedServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(WebService, HealthAnswer) {
  for (const char* path : {"/api/health", "/api/health?x=1"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
    EXPECT_EQ(r->body.find('\n'), std::string::npos);
    auto j = Json::parse(r->body);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["data"]["version"], "1.3.170");
    EXPECT_EQ(j["data"]["edition_label"], "学生版");
    EXPECT_EQ(j["data"]["capabilities"]["modes"], Json::array({"check", "fix", "profile"}));
    EXPECT_EQ(j["data"].begin().key(), "app");
    EXPECT_NE(r->body.find("学生版"), std::string::npos);  // written as UTF-8, not escaped
  }
}

TEST_F(WebService, StaticFilesStayInsideTheWebFolder) {
  struct Row {
    const char* path;
    int status;
    const char* body;
  };
  const Row rows[] = {
      {"/", 200, "<p>首页</p>"},
      {"/?edition=student", 200, "<p>首页</p>"},
      {"/app.js", 200, "console.log(1)"},
      {"/docs/", 200, "docs"},
      {"/docs", 200, "docs"},
      {"/missing.html", 404, nullptr},
      {"/empty/", 404, nullptr},             // no listing of a folder
      {"/leak.txt", 404, nullptr},           // a link out of the folder
      {"/../secret.txt", 404, nullptr},
      {"/docs/../../secret.txt", 404, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr},
  };
  for (const auto& row : rows) {
    auto r = get(row.path);
    ASSERT_TRUE(r) << row.path;
    EXPECT_EQ(r->status, row.status) << row.path;
    if (row.body) {
      EXPECT_EQ(r->body, row.body) << row.path;
    }
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << row.path;
  }
}

TEST_F(WebService, NotReachableOnOtherInterfaces) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int tried = 0;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    if ((ntohl(addr.sin_addr.s_addr) >> 24) == 127) continue;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    ++tried;
  }
  freeifaddrs(list);
  if (tried == 0) GTEST_SKIP() << "no interface besides loopback";
}

// A client speaking raw bytes, as a slow or hostile one does. Every wait is bounded by the
// socket's own time-outs.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // False once the server no longer takes what is sent.
  bool send(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  struct Answer {
    int status = 0;       // of the first status line; 0 when none came
    bool closed = false;  // the server ended the connection (not our time-out)
    int answers = 0;      // status lines received in all
  };
  // The server has sent something, or ended the connection.
  bool readable() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Reads one answer of a connection the server keeps open: its head, then as many bytes
  // as its Content-Length says. The status, or 0 when none came whole.
  int one_answer() {
    std::string got;
    char buf[4096];
    for (;;) {
      const std::size_t head_end = got.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::size_t at = got.find("Content-Length: ");
        const std::size_t length = at < head_end ? std::stoul(got.substr(at + 16)) : 0;
        if (got.size() >= head_end + 4 + length) break;
      }
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(got.substr(9, 3)) : 0;
  }
  // Reads until the server closes the connection.
  Answer answer() {
    std::string got;
    char buf[4096];
    Answer a;
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      a.closed = n == 0 || errno == ECONNRESET;
      break;
    }
    if (got.rfind("HTTP/1.1 ", 0) == 0 && got.size() >= 12) a.status = std::stoi(got.substr(9, 3));
    for (std::size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1))
      ++a.answers;
    return a;
  }

 private:
  int fd_;
  bool connected_ = false;
};

const std::string HEAD_START = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// A head with `fields` header fields in all, the last "Connection: close".
std::string head_with_fields(std::size_t fields) {
  std::string h = HEAD_START;
  for (std::size_t i = 2; i < fields; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
  return h + "Connection: close\r\n\r\n";
}

// A head of exactly `bytes` bytes, in fields no longer than a browser's.
std::string head_of_bytes(std::size_t bytes) {
  const std::string end = "Connection: close\r\n\r\n";
  std::string h = HEAD_START;
  for (int i = 0; h.size() + end.size() < bytes; ++i) {
    std::string name = "X-" + std::to_string(i) + ": ";
    std::size_t room = bytes - h.size() - end.size();
    if (room < name.size() + 3) {  // too little left for a field: lengthen the last one
      h.insert(h.size() - 2, std::string(room, 'a'));
      break;
    }
    h += name + std::string(std::min<std::size_t>(room - name.size() - 2, 4000), 'a') + "\r\n";
  }
  return h + end;
}

// Only the loopback names themselves pass, each with or without a port of digits: a name that
// merely begins like one may be a page's own name rebound to this machine.
TEST_F(WebService, TakesExactlyOneLoopbackHostName) {
  const std::string port = std::to_string(port_);
  struct Row {
    std::vector<std::string> hosts;  // the Host fields of the request, in order
    const char* path;
    int status;
  };
  const Row rows[] = {
      {{"127.0.0.1"}, "/api/health", 200},
      {{"localhost"}, "/api/health", 200},
      {{"[::1]"}, "/api/health", 200},
      {{"localhost:" + port}, "/api/health", 200},
      {{"127.0.0.1:" + port}, "/", 200},
      {{"[::1]:8080"}, "/api/health", 200},
      {{"evil.example:80"}, "/api/health", 403},
      {{"127.0.0.1.evil.example"}, "/", 403},
      {{"[::1].evil.com"}, "/api/health", 403},
      {{"localhost.evil.com"}, "/api/health", 403},
      {{"localhost:evil"}, "/api/health", 403},
      {{"localhost:"}, "/api/health", 403},
      {{"127.0.0.1:80:80"}, "/api/health", 403},
      {{"[::1"}, "/api/health", 403},
      {{"::1"}, "/api/health", 403},
      // With two, which one decides is anybody's guess: neither does.
      {{"127.0.0.1", "127.0.0.1"}, "/api/health", 400},
      {{"127.0.0.1", "evil.example"}, "/api/health", 400},
      {{"evil.example", "localhost"}, "/", 400},
      {{}, "/api/health", 400},
      {{""}, "/api/health", 400},  // an empty one is none
  };
  for (const Row& row : rows) {
    std::string request = std::string("GET ") + row.path + " HTTP/1.1\r\n";
    std::string shown;
    for (const std::string& h : row.hosts) {
      request += "Host: " + h + "\r\n";
      shown += "[" + h + "]";
    }
    RawClient c(port_);
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(request + "Connection: close\r\n\r\n"));
    EXPECT_EQ(c.answer().status, row.status) << shown;
  }
}

// A head whose one long field takes `bytes` bytes, its line break included.
std::string head_with_field_of(std::size_t bytes) {
  const std::string name = "X-Long: ";
  return HEAD_START + name + std::string(bytes - name.size() - 2, 'a') + "\r\nConnection: close\r\n\r\n";
}

TEST_F(WebService, OversizedRequestsAreRefusedAndTheConnectionClosed) {
  const Limits limits;
  struct Row {
    const char* what;
    std::string head;
    int status;
  };
  const Row rows[] = {
      {"as many fields as allowed", head_with_fields(limits.max_headers), 200},
      {"one field too many", head_with_fields(limits.max_headers + 1), 431},
      {"a head as large as allowed", head_of_bytes(limits.max_head_bytes), 200},
      {"a head one byte too large", head_of_bytes(limits.max_head_bytes + 1), 431},
      {"a field as long as allowed", head_with_field_of(limits.max_field_bytes), 200},
      // The library itself would answer a bare 400.
      {"a field one byte too long", head_with_field_of(limits.max_field_bytes + 1), 431},
      {"a field far too long", head_with_field_of(limits.max_head_bytes - 100), 431},
      {"a declared body too large",
       "POST /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(limits.max_body_bytes + 1) + "\r\n\r\n",
       413},
      {"a declared body past any number",
       HEAD_START + "Content-Length: 99999999999999999999999999\r\n\r\n", 413},
  };
  ASSERT_EQ(rows[2].head.size(), limits.max_head_bytes);
  ASSERT_EQ(rows[3].head.size(), limits.max_head_bytes + 1);
  for (const auto& row : rows) {
    RawClient c(port_);
    ASSERT_TRUE(c.connected());
    c.send(row.head);
    auto a = c.answer();
    EXPECT_EQ(a.status, row.status) << row.what;
    EXPECT_TRUE(a.closed) << row.what;
  }
}

TEST_F(WebService, AMillionHeaderFieldsAreNotReadToTheEnd) {
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  c.send(HEAD_START);
  std::string block;
  for (int i = 0; i < 10'000; ++i) block += "X-" + std::to_string(i) + ": v\r\n";
  int sent = 0;
  while (sent < 100 && c.send(block)) ++sent;
  EXPECT_LT(sent, 100);  // the server stopped taking them long before the end
  auto a = c.answer();
  EXPECT_EQ(a.status, 431);
  EXPECT_TRUE(a.closed);
}

// Clients that open a request and send one more header line now and then, never ending it.
// With `reconnect`, a client the server has answered or left starts over on a new connection.
class Tricklers {
 public:
  Tricklers(int port, std::size_t n, std::chrono::milliseconds every, bool reconnect = false) {
    for (std::size_t i = 0; i < n; ++i) clients_.push_back(open(port));
    thread_ = std::thread([this, port, every, reconnect] {
      for (int line = 0; !stop_; ++line) {
        std::this_thread::sleep_for(every);
        for (auto& c : clients_) {
          if (reconnect && c->readable()) {
            c = open(port);
            ++reconnects_;
          }
          c->send("X-" + std::to_string(line) + ": y\r\n");
        }
      }
    });
  }
  ~Tricklers() {
    stop_ = true;
    thread_.join();
  }
  RawClient& operator[](std::size_t i) { return *clients_[i]; }
  int reconnects() const { return reconnects_; }

 private:
  static std::unique_ptr<RawClient> open(int port) {
    auto c = std::make_unique<RawClient>(port);
    c->send(HEAD_START);
    return c;
  }

  std::vector<std::unique_ptr<RawClient>> clients_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(WebService, SlowAndIdleClientsKeepNoOneWaiting) {
  // Twice the pool that the library's own server would serve them with.
  Tricklers slow(port_, 2 * CPPHTTPLIB_THREAD_POOL_COUNT, std::chrono::milliseconds(500));
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 30; ++i) idle.push_back(std::make_unique<RawClient>(port_));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Idle connections used to hold the library's threads for its keep-alive time (5 s).
  health_answers_within(4.0);
}

// Heads that trickle in hold no thread either: more of them than the service has threads
// keep a request on a new connection waiting for nothing.
TEST_F(WebService, ThreeHundredSlowHeadsKeepNoOneWaiting) {
  ASSERT_LT(Limits().max_connections, 300u);
  Tricklers slow(port_, 300, std::chrono::milliseconds(500));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all taken in and waiting
  health_answers_within(1.0);
}

// Connections that are opened and send nothing hold no thread: a request on a new connection
// is answered at once however many of them wait.
TEST_F(WebService, ThreeHundredIdleConnectionsKeepNoOneWaiting) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all taken in and waiting
  health_answers_within(1.0);
}

// A connection that waits between its requests (as a browser's does) is served again when
// its next request comes.
TEST_F(WebService, AConnectionIdleBetweenRequestsIsServedAgain) {
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.send(HEAD_START + "\r\n"));
    EXPECT_EQ(c.one_answer(), 200) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(c.send(HEAD_START + "Connection: close\r\n\r\n"));
  auto a = c.answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.closed);
}

// Requests sent one after another without waiting for the answers are all answered, in turn.
TEST_F(WebService, RequestsSentTogetherAreAllAnswered) {
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send(HEAD_START + "\r\n" + HEAD_START + "\r\n" + HEAD_START + "Connection: close\r\n\r\n"));
  auto a = c.answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.answers, 3);
  EXPECT_TRUE(a.closed);
}

// Short limits and few threads, so that the time limit itself is what frees them.
Limits tight_limits() {
  Limits l;
  l.request_time = std::chrono::milliseconds(600);
  l.read_timeout = std::chrono::milliseconds(5000);  // far longer than the tricklers' pauses
  l.keep_alive_timeout = std::chrono::seconds(1);
  l.max_connections = 4;
  return l;
}

class TightWebService : public WebService {
 protected:
  TightWebService() : WebService(tight_limits()) {}
};

// A request's time runs from the moment its connection was accepted, not from its first byte.
TEST_F(TightWebService, ARequestsTimeStartsWithItsConnection) {
  auto start = std::chrono::steady_clock::now();
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // within the idle time
  ASSERT_TRUE(c.send(HEAD_START));
  for (int i = 0; i < 20 && !c.readable(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.send("X-" + std::to_string(i) + ": y\r\n");
  }
  auto a = c.answer();
  const double took = seconds_since(start);
  EXPECT_EQ(a.status, 408);
  EXPECT_GE(took, 0.55);
  // From the first byte the head would have had until 1.0 s.
  EXPECT_LT(took, 0.9);
}

TEST_F(TightWebService, ATrickledHeadIsCutOffAfterTheRequestTime) {
  auto start = std::chrono::steady_clock::now();
  Tricklers slow(port_, 1, std::chrono::milliseconds(100));
  auto a = slow[0].answer();
  double took = seconds_since(start);
  EXPECT_EQ(a.status, 408);
  EXPECT_TRUE(a.closed);
  EXPECT_GE(took, 0.55);  // not before its time
  EXPECT_LT(took, 5.0);   // the trickle never ends, and no single read waits that long
}

TEST_F(TightWebService, TwiceAsManySlowClientsAsThreadsDelayARequestOnlyForAWhile) {
  Tricklers slow(port_, 2 * tight_limits().max_connections, std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  auto r = get("/api/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Slow heads wait without a thread; even two rounds of them, each cut off after the request
  // time, would be over by then.
  EXPECT_LT(seconds_since(start), 4.0);
}

TEST_F(TightWebService, AConnectionThatSendsNothingIsClosedAfterTheIdleTime) {
  auto start = std::chrono::steady_clock::now();
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  auto a = c.answer();
  double took = seconds_since(start);
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(a.closed);
  EXPECT_GE(took, 0.9);  // the idle time of tight_limits()
  EXPECT_LT(took, 5.0);
}

// The rest of a request the service refused, did not read or could not read (here, each time,
// a request of its own) is never taken for the next request on the connection: the answer
// says why, and the connection ends with it.
TEST_F(WebService, TheRestOfARequestIsNeverTakenForTheNextOne) {
  const Limits limits;
  const std::string smuggled = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string chunk(limits.max_body_bytes, 'a');
  chunk.replace(chunk.size() - smuggled.size(), smuggled.size(), smuggled);
  struct Row {
    const char* what;
    std::string request;
    int status;
  };
  const Row rows[] = {
      {"a chunked body over the limit",
       "POST /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           (std::ostringstream() << std::hex << chunk.size()).str() + "\r\n" + chunk + "\r\n0\r\n\r\n",
       413},
      {"a body of a request refused before its body was read",
       "POST /api/health HTTP/1.1\r\nHost: evil.example\r\nContent-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       403},
      {"a body of a request for nothing",
       "POST /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(smuggled.size()) +
           "\r\n\r\n" + smuggled,
       404},
      // The library leaves the body of a GET unread.
      {"a body of a GET", HEAD_START + "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       200},
      {"the head of a request line that does not read", "BAD REQUEST LINE\r\n" + smuggled, 400},
  };
  for (const Row& row : rows) {
    RawClient c(port_);
    ASSERT_TRUE(c.connected());
    c.send(row.request);
    auto a = c.answer();
    EXPECT_EQ(a.status, row.status) << row.what;
    EXPECT_EQ(a.answers, 1) << row.what;
    EXPECT_TRUE(a.closed) << row.what;
  }
}

// Many more slow clients than threads, each starting over when the service cuts it off: a
// request on a new connection is still answered at once.
class ShortRequestTimeService : public WebService {
 protected:
  static Limits limits() {
    Limits l;
    l.request_time = std::chrono::milliseconds(1000);
    return l;
  }
  ShortRequestTimeService() : WebService(limits()) {}
};

TEST_F(ShortRequestTimeService, AThousandSlowClientsThatReconnectKeepNoOneWaiting) {
  // Each client takes two descriptors of this process: its own and the service's.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2500) GTEST_SKIP() << "too few file descriptors allowed: " << files.rlim_cur;
  Tricklers slow(port_, 1000, std::chrono::milliseconds(100), true);
  const auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < 3.0) {
    // Requests that waited behind them took 21 to 29 s; the bound leaves room for the
    // thousand client threads of this very process on a loaded or instrumented run.
    health_answers_within(5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_GT(slow.reconnects(), 1000);  // every one was cut off at least once meanwhile
}

TEST(WebVersion, VersionFileRules) {
  fs::path top = fs::temp_directory_path() / ("vlm_ver_test_" + std::to_string(::getpid()));
  fs::remove_all(top);
  fs::path here = top / "a" / "vlm_app";
  fs::create_directories(here);
  EXPECT_EQ(read_version(here.string()), "unknown");
  write(top / "a" / "VERSION", "");
  EXPECT_EQ(read_version(here.string()), "");
  write(top / "VERSION", " v2.0\n");  // two folders above wins over one above
  EXPECT_EQ(read_version(here.string()), "2.0");
  fs::remove_all(top);
  EXPECT_GT(pick_port(), 0);
}

}  // namespace
}  // namespace velmora::api_server
