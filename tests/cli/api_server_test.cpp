#include "cli/api_server.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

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

  fs::path top_, pkg_, web_;
  httplib::Server server_;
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

TEST_F(WebService, RefusesForeignHostNames) {
  EXPECT_EQ(get("/api/health", "evil.example:80")->status, 403);
  EXPECT_EQ(get("/", "127.0.0.1.evil.example")->status, 403);
  EXPECT_EQ(get("/api/health", "localhost:" + std::to_string(port_))->status, 200);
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
