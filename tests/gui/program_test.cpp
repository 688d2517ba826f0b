// The program as a user starts it: the window branch of the entry, under a display and without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "gui/app.h"
#include "gui_test_util.h"

namespace velmora::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Background;
using testing::run_process;
using testing::xdo;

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

// The folders "vlm_fix_*" in `dir`.
int fix_work_folders(const fs::path& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind("vlm_fix_", 0) == 0) ++n;
  return n;
}

// Closing the main window while a save dialog of the wizard is open (a desktop whose close box
// stays usable) ends the program as any other close does: the process ends, and the work
// folder that holds a corrected paper not exported is removed with it.
TEST(Program, ClosingTheMainWindowWithASaveDialogOpenEndsTheProgram) {
  // Where the main window's buttons are: the same window, built here on the same screen.
  App& app = testing::fresh_app();
  tk::Interp& tk = testing::interp();
  testing::settle(300ms);
  auto offset = [&](const std::string& w, bool right_end) {
    const int x = std::stoi(tk.call({"winfo", "rootx", w})) - std::stoi(tk.call({"winfo", "rootx", "."}));
    const int y = std::stoi(tk.call({"winfo", "rooty", w})) - std::stoi(tk.call({"winfo", "rooty", "."}));
    const int wd = std::stoi(tk.call({"winfo", "width", w})), ht = std::stoi(tk.call({"winfo", "height", w}));
    // The next button's text (and width) changes from step to step; its right end stays.
    return std::pair<int, int>{right_end ? x + wd - 12 : x + wd / 2, y + ht / 2};
  };
  const auto pick = offset(testing::widget_with_text(tk, app._thesis_box, "选择…"), false);
  const auto next = offset(app._next_btn, true);
  // Out of the program's way (it opens where this one stands) until the next test.
  struct Hidden {
    tk::Interp& tk;
    explicit Hidden(tk::Interp& t) : tk(t) { tk.call({"wm", "withdraw", "."}); }
    ~Hidden() {
      tk.try_call({"wm", "deiconify", "."});
      testing::settle(200ms);
    }
  } hidden(tk);

  struct Row {
    const char* dialog;  // the save dialog open when the main window is closed
    bool fixed;          // the fix has run: its work folder holds the corrected paper
  };
  const Row rows[] = {{"选择检查报告保存位置", false}, {"选择修正后论文的保存位置", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialog);
    const fs::path dir = fs::path(testing::test_tmp()) / ("close_" + std::to_string(::getpid()) + "_" +
                                                          std::to_string(row.fixed));
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::string paper = (dir / "paper.docx").string();
    fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/sample_paper.docx", paper);

    Background program({VELMORA}, {{"TMPDIR", tmp.string()}, {"VELMORA_API_BASE", "https://127.0.0.1:9"}});
    ASSERT_TRUE(program.started());
    const std::string main = testing::window_titled("Velmora · 桌面版", 20s);
    ASSERT_FALSE(main.empty());
    std::this_thread::sleep_for(500ms);
    const testing::WindowGeometry g = testing::window_geometry(main);
    // (No --sync: xdotool would wait for ever for a pointer already where it is sent.)
    auto click = [&](std::pair<int, int> at) {
      return xdo({"mousemove", std::to_string(g.x + at.first), std::to_string(g.y + at.second), "click", "1"});
    };
    // Keys go to the window under the pointer.
    auto keys_to = [&](const std::string& id, const std::vector<std::string>& args) {
      const testing::WindowGeometry d = testing::window_geometry(id);
      std::vector<std::string> words{"mousemove", std::to_string(d.x + d.w / 2), std::to_string(d.y + d.h / 2)};
      words.insert(words.end(), args.begin(), args.end());
      return xdo(words);
    };
    auto gone = [&](const std::string& title) {
      for (int i = 0; i < 50; ++i) {
        if (testing::window_titled(title, 0ms).empty()) return true;
        std::this_thread::sleep_for(100ms);
      }
      return false;
    };

    // The paper, typed into the open dialog; the general rules; the check.
    ASSERT_TRUE(click(pick));
    std::string open = testing::window_titled("选择待处理论文", 10s);
    ASSERT_FALSE(open.empty());
    ASSERT_TRUE(keys_to(open, {"type", "--delay", "20", paper}));
    ASSERT_TRUE(keys_to(open, {"key", "Return"}));
    ASSERT_TRUE(gone("选择待处理论文"));
    ASSERT_TRUE(click(next));
    std::string note = testing::window_titled("无需提取学校要求", 20s);
    ASSERT_FALSE(note.empty());
    ASSERT_TRUE(keys_to(note, {"key", "Return"}));
    ASSERT_TRUE(gone("无需提取学校要求"));
    ASSERT_TRUE(click(next));
    std::string save = testing::window_titled("选择检查报告保存位置", 30s);
    ASSERT_FALSE(save.empty());
    if (row.fixed) {
      // No report saved; the fix, then its export.
      ASSERT_TRUE(keys_to(save, {"key", "Escape"}));
      ASSERT_TRUE(gone("选择检查报告保存位置"));
      ASSERT_TRUE(click(next));
      save.clear();
      for (int i = 0; i < 60 && save.empty(); ++i) {
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(click(next));  // "保存修正后论文" once the fix is done
        save = testing::window_titled(row.dialog, 1s);
      }
      ASSERT_FALSE(save.empty());
      EXPECT_EQ(fix_work_folders(tmp), 1);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(testing::screenshot(std::string("close_with_save_dialog_") + (row.fixed ? "export" : "check"),
                                     0, 0, 1280, 1024).empty());

    ASSERT_TRUE(testing::close_window(main));
    std::optional<int> status;
    for (int i = 0; i < 100 && !status; ++i) {
      std::this_thread::sleep_for(100ms);
      status = program.poll();
    }
    ASSERT_TRUE(status.has_value()) << "the program kept running after its window was closed";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(fix_work_folders(tmp), 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

}  // namespace
}  // namespace velmora::gui
