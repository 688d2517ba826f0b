/*
 * Checks the update check and the feedback sender, the decisions through tables and callbacks, the
 * traffic against servers on the loopback address. The network tests start a server on a free port
 * and pass its address to the code through VELMORA_API_BASE, then unset it. Environment variables
 * belong to the whole process, so these tests must not run at the same time in one process. Tests
 * that depend on the download host set VELMORA_OWN_HOST themselves.
 */
#include "app/online.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

// POSIX leaves this declaration to the program; it hands our environment on to the openssl child.
extern char** environ;

namespace velmora::online {
namespace {

namespace fs = std::filesystem;

TEST(UpdateCheck, VersionTuples) {
  struct Row {
    const char* v;
    std::vector<long long> want;
  };
  // Each part between dots counts by its leading integer, so "0-beta" is 0 and "V2", which starts
  // with a letter, is 0 too. An empty version is {0}, not an empty list.
  const Row rows[] = {{"1.3.134", {1, 3, 134}}, {"1.3.0-beta", {1, 3, 0}}, {"V2.1", {0, 1}},
                      {"", {0}},                {" 2 . 1", {2, 1}},       {"+3", {3}}};
  for (const auto& r : rows) EXPECT_EQ(_parse_version_tuple(r.v), r.want) << r.v;
}

TEST(UpdateCheck, DownloadAddressMustBeOnOurHost) {
  setenv("VELMORA_OWN_HOST", "velmora.cn", 1);
  struct Row {
    const char* url;
    bool ours;
  };
  // The host is compared without regard to case and the port is ignored. A user part is refused
  // even in front of our own host.
  const Row rows[] = {
      {"https://velmora.cn/download", true},
      {"https://www.velmora.cn/d?x=1", true},
      {"https://VELMORA.CN/download", true},
      {"https://velmora.cn:8443/", true},
      {"https://velmora.cn", true},
      {"http://velmora.cn/download", false},          // not https
      {"https://evil.example/velmora.cn", false},     // host only in the path
      {"https://velmora.cn.evil.example/", false},    // our name as a prefix of theirs
      {"https://evilvelmora.cn/", false},             // not a subdomain
      {"https://velmora.cn@evil.example/", false},    // user part
      {"https://user@velmora.cn/", false},
      {"javascript:alert('velmora.cn')", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(_download_url_is_ours(r.url), r.ours) << r.url;
}

TEST(UpdateCheck, VersionInfoDecidesTheOffer) {
  setenv("VELMORA_OWN_HOST", "velmora.cn", 1);
  const std::string url = "https://velmora.cn/dl";
  struct Row {
    Json answer;
    bool offer;
  };
  const Row rows[] = {
      {{{"latest_version", "1.3.170"}, {"download_url", url}}, false},
      {{{"latest_version", "1.3.171"}, {"download_url", url}}, true},
      {{{"latest_version", "1.4"}, {"download_url", url}}, true},
      {{{"latest_version", "2"}, {"download_url", url}}, true},
      {{{"latest_version", "1.3"}, {"download_url", url}}, false},
      {{{"latest_version", "1.3.99"}, {"download_url", url}}, false},
      {{{"latest_version", "1.3.170.0"}, {"download_url", url}}, true},
      {{{"latest_version", ""}, {"version", "1.4.0"}, {"download_url", url}}, true},
      {{{"latest_version", "9.0"}, {"download_url", "https://other.example/dl"}}, false},
      {{{"latest_version", "9.0"}}, false},
      {{{"latest_version", 9}, {"download_url", url}}, false},
      {{{"latest_version", "1.4"}, {"min_version", "1.4"}, {"download_url", url}}, true},
  };
  for (const auto& r : rows) {
    Json info = _version_info_from(r.answer, "1.3.170");
    EXPECT_EQ(info["update_available"], r.offer) << r.answer.dump();
    std::vector<std::string> keys;
    for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
    // The expected order is not alphabetical, so this also pins that Json keeps insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"latest_version", "download_url", "min_version",
                                              "update_available"}));
  }
  // With no answer at all the latest version is null.
  EXPECT_EQ(_version_info_from(std::nullopt, "1.3.170")["latest_version"], nullptr);
  EXPECT_EQ(update_question("1.4", "1.3.170"),
            "检测到新版本 v1.4（当前 v1.3.170）。\n\n是否前往下载页更新？");
}

TEST(Feedback, AddressPayloadAndMail) {
  for (const char* ok : {"a@b.cn", "x.y@mail.example.org", "a@b.c.d"}) {
    EXPECT_TRUE(_is_valid_email(ok)) << ok;
  }
  for (const char* bad : {"", "ab.cn", "a@bcn", "a@@b.cn", "a b@c.cn", "a@b@c.cn"}) {
    EXPECT_FALSE(_is_valid_email(bad)) << bad;
  }
  std::string body = feedback_payload("a@b.cn", "论文😀", "1.3.170");
  // The emoji lies above U+FFFF and is written as a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
  // whose upper bits give d83d and lower ten bits de00.
  EXPECT_EQ(body,
            "{\"email\": \"a@b.cn\", \"message\": \"\\u8bba\\u6587\\ud83d\\ude00\", "
            "\"app\": \"vlm-student\", \"version\": \"1.3.170\"}");
  // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and pass.
  for (unsigned char c : body) EXPECT_LT(c, 0x80);
  // Spaces must be %20, since a plus sign in a mailto link stands for itself. Without an address
  // the body has no From line.
  EXPECT_EQ(feedback_mailto_url("", "a b\n"),
            "mailto:" + about_mail() + "?subject=Velmora%20%E7%94%A8%E6%88%B7%E5%8F%8D%E9%A6%88"
                                       "&body=a%20b%0A");
  EXPECT_NE(feedback_mailto_url("me@x.cn", "hi").find("body=From%3A%20me%40x.cn%0A%0Ahi"),
            std::string::npos);
}

TEST(Feedback, DeliverDecisions) {
  int posts = 0;
  std::string posted_email;
  auto post_ok = [&](const std::string& e, const std::string&, const std::string&) {
    ++posts;
    posted_email = e;
    return true;
  };
  auto post_fail = [&](const std::string&, const std::string&, const std::string&) {
    ++posts;
    return false;
  };
  std::string opened;
  auto open_ok = [&](const std::string& url) {
    opened = url;
    return true;
  };
  auto open_fail = [&](const std::string&) { return false; };

  // The address is judged before the message, so a bad address with an empty message reports the
  // address. An empty address is allowed.
  EXPECT_EQ(_feedback_deliver("bad", "", "1", post_ok, open_ok).status, "invalid_email");
  EXPECT_EQ(_feedback_deliver("", " \n ", "1", post_ok, open_ok).status, "empty");
  // Neither rejected input got as far as a post.
  EXPECT_EQ(posts, 0);
  // The address is trimmed before it is checked and sent.
  EXPECT_EQ(_feedback_deliver("  me@x.cn ", "hi", "1", post_ok, open_ok).status, "sent");
  EXPECT_EQ(posted_email, "me@x.cn");
  auto fallback = _feedback_deliver("", "hi", "1", post_fail, open_ok);
  EXPECT_EQ(fallback.status, "mailto");
  EXPECT_TRUE(fallback.mail_opened);
  EXPECT_NE(opened.find("body=hi"), std::string::npos);
  auto not_opened = _feedback_deliver("", "hi", "1", post_fail, open_fail);
  EXPECT_EQ(not_opened.status, "mailto");
  EXPECT_FALSE(not_opened.mail_opened);  // the window must not claim the mail client opened
}

// A self-signed certificate for 127.0.0.1, made with the openssl command in a temp folder.
class Certs {
 public:
  Certs() {
    // The process id keeps test runs going on at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("vlm_certs_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Two unrelated certificates: one for the server, the other as a CA that never signed it.
    ok_ = make("stub") && make("other");
  }
  ~Certs() { fs::remove_all(dir_); }
  bool ok() const { return ok_; }
  std::string cert(const char* n) const { return (dir_ / (std::string(n) + ".pem")).string(); }
  std::string key(const char* n) const { return (dir_ / (std::string(n) + ".key")).string(); }

 private:
  bool make(const char* n) {
    // With -x509 the certificate signs itself, so the same file can serve as its CA. The
    // subjectAltName entry is what a client matches an IP address against, and -nodes leaves the
    // key unencrypted so no passphrase is asked for.
    std::vector<std::string> args = {"openssl", "req",  "-x509", "-newkey", "rsa:2048",
                                     "-nodes",  "-days", "2",    "-subj",   "/CN=127.0.0.1",
                                     "-addext", "subjectAltName=IP:127.0.0.1",
                                     "-keyout", key(n), "-out",  cert(n)};
    // The pointers refer into args, which must stay unchanged until the spawn; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "openssl", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int st = 0;
    waitpid(pid, &st, 0);
    // A missing openssl may show up as a spawn error or as exit status 127; both end in false. The
    // exit status only has meaning after a normal exit.
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  fs::path dir_;
  bool ok_ = false;
};

// Serves on a thread of its own for as long as the object lives. The server is held by reference,
// so it must be declared before this object and thus outlive it.
template <class S>
struct Running {
  S& server;
  int port = 0;
  std::thread t;
  explicit Running(S& s) : server(s) {
    port = server.bind_to_any_port("127.0.0.1");
    t = std::thread([this] { server.listen_after_bind(); });
    // Waits up to 500 × 10 ms = 5 seconds for the server to start. This also keeps a short test
    // from calling stop() before there is anything to stop.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Running() {
    server.stop();
    // stop() makes the listening call return; destroying the thread unjoined would end the
    // program.
    t.join();
  }
};

TEST(UpdateCheck, TalksToAVerifiedLoopbackStubOnly) {
  Certs certs;
  if (!certs.ok()) GTEST_SKIP() << "openssl command not available";
  setenv("VELMORA_OWN_HOST", "velmora.cn", 1);
  httplib::SSLServer server(certs.cert("stub").c_str(), certs.key("stub").c_str());
  // Filled in on a server thread and read here only after the client call has returned.
  std::string seen_agent, seen_query;
  server.Get("/api/version", [&](const httplib::Request& req, httplib::Response& res) {
    seen_agent = req.get_header_value("User-Agent");
    seen_query = req.get_param_value("product");
    res.set_content(R"({"latest_version":"9.0","download_url":"https://velmora.cn/dl"})",
                    "application/json");
  });
  server.Get("/api/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  Running<httplib::SSLServer> run(server);
  ASSERT_GT(run.port, 0);
  setenv("VELMORA_API_BASE", ("https://127.0.0.1:" + std::to_string(run.port)).c_str(), 1);

  // The self-signed server certificate is passed as the CA, so verification succeeds.
  auto answer = _check_latest_version(certs.cert("stub"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(seen_agent, "vlm-desktop/1.0");
  EXPECT_EQ(seen_query, "vlm-student");
  EXPECT_TRUE(_version_info_from(answer, "1.3.170")["update_available"].get<bool>());

  // An unknown CA: the request never completes, so there is no answer and no offer.
  seen_agent.clear();
  EXPECT_FALSE(_check_latest_version(certs.cert("other")).has_value());
  EXPECT_TRUE(seen_agent.empty());
  auto [value, error] = _http_get_json("/api/missing", certs.cert("stub"));
  EXPECT_FALSE(value.has_value());
  EXPECT_EQ(error.value_or(""), "HTTP 404");
  unsetenv("VELMORA_API_BASE");
}

TEST(Feedback, JudgesTheServiceAnswer) {
  httplib::Server server;
  std::string body, agent, type;
  int status = 200;
  std::string answer;
  // The handler reads status and answer by reference, so each row below sets the next reply.
  server.Post("/api/feedback", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    agent = req.get_header_value("User-Agent");
    type = req.get_header_value("Content-Type");
    res.status = status;
    res.set_content(answer, "application/json");
  });
  Running<httplib::Server> run(server);
  setenv("VELMORA_API_BASE", ("http://127.0.0.1:" + std::to_string(run.port)).c_str(), 1);
  struct Row {
    int status;
    const char* answer;
    bool accepted;
  };
  // A 200 reply counts as accepted when it is not JSON or is an object without ok. A false or zero
  // ok, an array, or status 500 means refused.
  const Row rows[] = {{200, "not json", true},       {200, "{}", true},
                      {200, R"({"ok":true})", true}, {200, R"({"ok":false})", false},
                      {200, "[1]", false},           {500, R"({"ok":true})", false},
                      {201, R"({"ok":0})", false}};
  for (const auto& r : rows) {
    status = r.status;
    answer = r.answer;
    EXPECT_EQ(_feedback_post("me@x.cn", "论文", "1.3.170"), r.accepted) << r.answer;
  }
  // These values come from the last row's request. The agent carries the app version passed in,
  // unlike the fixed 1.0 of the update check.
  EXPECT_EQ(agent, "vlm-desktop/1.3.170");
  EXPECT_EQ(type, "application/json");
  EXPECT_EQ(Json::parse(body)["message"], "论文");
  unsetenv("VELMORA_API_BASE");
  setenv("VELMORA_API_BASE", "https://127.0.0.1:1", 1);  // nothing listens there
  // A refused connection comes back as false, not as an exception.
  EXPECT_FALSE(_feedback_post("", "hi", "1"));
  unsetenv("VELMORA_API_BASE");
}

}  // namespace
}  // namespace velmora::online
