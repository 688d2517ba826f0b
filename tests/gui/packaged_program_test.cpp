// The packaged program as a student starts it: its own folder with the package folder beside
// it, a private home, a recording xdg-open first on PATH and a loopback HTTPS stub as the
// product service. At launch it offers the stub's newer version, opens only our download page,
// and makes its desktop launcher once; the about, help and feedback links open their windows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui_test_util.h"

namespace velmora::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Background;
using testing::run_process;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string wait_window(const std::string& title, std::chrono::milliseconds limit) {
  return testing::window_titled(title, limit);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

using Geometry = testing::WindowGeometry;
Geometry geometry(const std::string& id) { return testing::window_geometry(id); }

void shot(const std::string& id, const std::string& name) {
  std::this_thread::sleep_for(400ms);
  Geometry g = geometry(id);
  EXPECT_FALSE(testing::screenshot(name, g.x, g.y, std::max(g.w, 50), std::max(g.h, 50)).empty());
}

bool run_openssl(const std::string& key, const std::string& cert) {
  auto r = run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                        key, "-out", cert},
                       {}, 60s);
  return r.finished && r.status == 0;
}

TEST(PackagedProgram, LaunchOfferShortcutAndSideWindows) {
  const std::string build = VELMORA_BINARY_DIR;
  fs::path root = fs::temp_directory_path() / ("vlm_pkg_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::path dist = root / "Velmora", home = root / "home", bin = root / "bin";
  fs::create_directories(dist);
  fs::create_directories(home);
  fs::create_directories(bin);
  fs::copy_file(build + "/velmora", dist / "velmora");
  fs::copy(build + "/vlm_app", dist / "vlm_app", fs::copy_options::recursive);
  if (fs::exists(build + "/docx")) fs::copy(build + "/docx", dist / "docx", fs::copy_options::recursive);

  // The service's certificate is the one the package ships as its CA bundle.
  std::string key = (root / "stub.key").string(), cert = (dist / "vlm_app/assets/cacert.pem").string();
  if (!run_openssl(key, cert)) GTEST_SKIP() << "openssl command not available";
  httplib::SSLServer server(cert.c_str(), key.c_str());
  int version_requests = 0;
  server.Get("/api/version", [&](const httplib::Request&, httplib::Response& res) {
    ++version_requests;
    res.set_content(R"({"latest_version":"1.4.0","download_url":"https://dl.velmora.cn/v1.4.0"})",
                    "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  struct Stop {
    httplib::SSLServer& s;
    std::thread& t;
    ~Stop() {
      s.stop();
      if (t.joinable()) t.join();
    }
  } stop{server, t};

  std::string log = (root / "opened.log").string();
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log
                                  << "'; done\necho -- >> '" << log << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");

  {
    Background program({(dist / "velmora").string()},
                       {{"HOME", home.string()},
                        {"XDG_CONFIG_HOME", std::nullopt},
                        {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                        {"VELMORA_API_BASE", "https://127.0.0.1:" + std::to_string(port)},
                        {"VELMORA_OWN_HOST", "velmora.cn"}});
    ASSERT_TRUE(program.started());
    std::string main_id = wait_window("Velmora · 桌面版", 20s);
    ASSERT_FALSE(main_id.empty());

    // The offer of the newer version, answered "yes".
    std::string offer = wait_window("发现新版本", 20s);
    ASSERT_FALSE(offer.empty());
    EXPECT_EQ(version_requests, 1);
    shot(offer, "launch_update_offer");
    // "Yes" is the left one of the two buttons along the box's bottom edge.
    // The box places itself once it is mapped: click until it is gone.
    for (int i = 0; i < 8 && !wait_window("发现新版本", 200ms).empty(); ++i) {
      Geometry og = geometry(offer);
      run_process({"xdotool", "mousemove", std::to_string(og.x + og.w / 4),
                   std::to_string(og.y + og.h - 29), "click", "1"},
                  {}, 5s);
      std::this_thread::sleep_for(700ms);
    }
    EXPECT_TRUE(wait_for([&] { return fs::exists(log); }, 10s));
    EXPECT_EQ(slurp(log), "https://dl.velmora.cn/v1.4.0\n--\n");

    // The desktop launcher was made once, silently, with the flag in the config folder.
    fs::path launcher = home / "Desktop" / "Velmora.desktop";
    EXPECT_TRUE(wait_for([&] { return fs::exists(launcher); }, 10s));
    EXPECT_TRUE(fs::exists(home / ".config/Corvessa/shortcut_auto.txt"));
    EXPECT_EQ(slurp((home / ".config/Corvessa/shortcut_auto.txt").string()), "1");
    std::string entry = slurp(launcher.string());
    EXPECT_NE(entry.find("Exec=\"" + (dist / "velmora").string() + "\"\n"), std::string::npos) << entry;
    shot(main_id, "packaged_main_window");

    // The side windows from the header links, clicked where they are drawn.
    Geometry g = geometry(main_id);
    // Clicks there until the window titled `title` shows; its id, or "".
    auto click_for = [&](int dx, int dy, const std::string& title) {
      for (int i = 0; i < 5; ++i) {
        run_process({"xdotool", "mousemove", std::to_string(g.x + dx), std::to_string(g.y + dy), "click", "1"},
                    {}, 5s);
        std::string id = wait_window(title, 2s);
        if (!id.empty()) return id;
      }
      return std::string();
    };
    // The links sit at the top right: "桌面图标 ｜ 关 于 ｜ 帮 助 ｜ 反 馈".
    std::string fb = click_for(g.w - 40, 18, "意见反馈 · Velmora");
    EXPECT_FALSE(fb.empty());
    if (!fb.empty()) {
      shot(fb, "packaged_feedback");
      // "取消" stands right of "提交反馈" on the bottom row.
      Geometry fg = geometry(fb);
      run_process({"xdotool", "mousemove", std::to_string(fg.x + 156), std::to_string(fg.y + fg.h - 37),
                   "click", "1"},
                  {}, 5s);
      EXPECT_TRUE(wait_window("意见反馈 · Velmora", 1s).empty());
      std::this_thread::sleep_for(300ms);
    }
    std::string help = click_for(g.w - 115, 18, "使用帮助 · Velmora");
    EXPECT_FALSE(help.empty());
    if (!help.empty()) shot(help, "packaged_help");
    std::string about = click_for(g.w - 192, 18, "关于 · Velmora");
    EXPECT_FALSE(about.empty());
    if (!about.empty()) shot(about, "packaged_about");
    EXPECT_FALSE(program.poll().has_value()) << "the program ended on its own";
  }

  // A second start: the flag is there, so a deleted launcher is not made again.
  fs::remove(home / "Desktop" / "Velmora.desktop");
  {
    Background program({(dist / "velmora").string()},
                       {{"HOME", home.string()},
                        {"XDG_CONFIG_HOME", std::nullopt},
                        {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                        {"VELMORA_API_BASE", "https://127.0.0.1:9"}});
    ASSERT_FALSE(wait_window("Velmora · 桌面版", 20s).empty());
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(fs::exists(home / "Desktop" / "Velmora.desktop"));
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmora::gui
