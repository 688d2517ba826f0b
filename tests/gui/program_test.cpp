// The program as a user starts it: the window branch of the entry, under a display and without.
#include <gtest/gtest.h>

#include <thread>

#include "gui_test_util.h"

namespace velmora::gui {
namespace {

using namespace std::chrono_literals;
using testing::Background;
using testing::run_process;

const std::string VELMORA = std::string(VELMORA_BINARY_DIR) + "/velmora";
const std::string NO_DISPLAY =
    "无法启动窗口：当前环境没有可用的图形显示（未设置 DISPLAY，或无法连接到显示）。\n\n"
    "请在图形桌面中运行本软件；在终端中可使用命令行：velmora check / fix / profile / selfcheck。\n";

// The window id of the main window once it is mapped, or empty after `limit`.
std::string wait_for_window(Background& program, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && !program.poll()) {
    auto r = run_process({"xdotool", "search", "--onlyvisible", "--name", "^Velmora"}, {},
                         5s);
    if (r.finished && r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

// Tk is installed here: without a display the user is told there is none, not that Tk is
// missing.
TEST(Program, WithoutADisplayTheUserGetsTheMessageAndStatusOne) {
  auto r = run_process({VELMORA}, {{"DISPLAY", std::nullopt}}, 20s);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, NO_DISPLAY.size()), NO_DISPLAY);
  EXPECT_EQ(r.err.find("缺少 Tk"), std::string::npos);
  EXPECT_EQ(r.out, "");
  // An unreachable display is the same to the user.
  r = run_process({VELMORA}, {{"DISPLAY", ":4711"}}, 20s);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, NO_DISPLAY.size()), NO_DISPLAY);
}

TEST(Program, ACommandNameNeverOpensTheWindows) {
  // Without a display: the command runs and ends with its own status and JSON result (a
  // missing paper, a missing --out or template, the selfcheck that never fails).
  const std::pair<const char*, int> commands[] = {{"check", 2}, {"fix", 2}, {"profile", 2}, {"selfcheck", 0}};
  for (const auto& [command, status] : commands) {
    auto r = run_process({VELMORA, command, "x.docx"}, {{"DISPLAY", std::nullopt}}, 20s);
    ASSERT_TRUE(r.finished) << command;
    EXPECT_EQ(r.status, status) << command;
    EXPECT_EQ(r.err.find("无法启动"), std::string::npos) << command;
    EXPECT_NE(r.out.find("\"cmd\": \"" + std::string(command) + "\""), std::string::npos) << command;
  }
}

TEST(Program, OpensTheMainWindowUnderADisplay) {
  // A document path as the first argument is not a command: the windows start and ignore it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{VELMORA}, std::vector<std::string>{VELMORA, "论文.docx"}}) {
    // The launch update check asks a loopback port where nothing listens, never the network.
    Background program(args, {{"VELMORA_API_BASE", "https://127.0.0.1:9"}});
    ASSERT_TRUE(program.started());
    std::string id = wait_for_window(program, 15s);
    ASSERT_FALSE(id.empty()) << "no main window appeared; status " << program.poll().value_or(-1);
    // The mapped main window carries the application icon, not Tk's own.
    auto icon = run_process({"xprop", "-id", id, "_NET_WM_ICON"}, {}, 5s);
    ASSERT_TRUE(icon.finished);
    EXPECT_NE(icon.out.find("Icon (64 x 64)"), std::string::npos) << icon.out.substr(0, 200);
    std::this_thread::sleep_for(500ms);
    if (args.size() == 1) {
      std::string shot = testing::screenshot("program_start", 0, 0, 1280, 1024);
      EXPECT_FALSE(shot.empty());
    }
    EXPECT_FALSE(program.poll().has_value()) << "the program ended on its own";
  }
}

}  // namespace
}  // namespace velmora::gui
