// The main window and every dialog on the screens students have, at 96, 120 and 144 dpi: on
// 1040 x 660, 1280 x 800 and 1366 x 768 screens, at the window's opening size and at its
// minimum size, nothing may be cut off or lie off the screen. Each setting runs in a test
// process of its own on an Xvfb of that size and dpi (Tk reads the dpi once, when it starts),
// and leaves its pictures in build/gui_screenshots/ named after the setting.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/app.h"
#include "gui/look.h"
#include "gui/side_windows.h"
#include "gui_test_util.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::find_toplevel;
using testing::fresh_app;
using testing::interp;
using testing::Recorder;
using testing::run_steps;
using testing::widget_with_text;

// One screen under test: its size in pixels and its dpi. Only the name made from it reaches the
// child process, as text in the environment; the child never parses it back.
struct Setting {
  int width, height, dpi;
};

// Setting{1040, 660, 96} gives "dpi96_1040x660". The name also becomes a gtest parameter name, so
// it must stay unique and hold only letters, digits and underscores.
std::string name_of(const Setting& s) {
  return "dpi" + std::to_string(s.dpi) + "_" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Setting;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Setting& s, std::ostream* os) { *os << name_of(s); }

// --- what runs on the display of one setting ---

int num(tk::Interp& tk, const std::string& w, const char* what) {
  return std::stoi(tk.call({"winfo", what, w}));
}

// The window `w` lies wholly on the screen.
void expect_on_screen(tk::Interp& tk, const std::string& w, const std::string& what) {
  int sw = num(tk, w, "screenwidth"), sh = num(tk, w, "screenheight");
  int x = num(tk, w, "rootx"), y = num(tk, w, "rooty"), width = num(tk, w, "width"), height = num(tk, w, "height");
  EXPECT_GE(x, 0) << what;
  EXPECT_GE(y, 0) << what;
  // The far edge may touch the screen's: on a 1040-pixel screen a window 1040 wide passes at x = 0
  // and fails at x = 1.
  EXPECT_LE(x + width, sw) << what << ": " << width << " wide at " << x;
  EXPECT_LE(y + height, sh) << what << ": " << height << " high at " << y;
}

void picture(tk::Interp& tk, const std::string& w, const std::string& name) {
  EXPECT_FALSE(testing::screenshot(name, num(tk, w, "rootx"), num(tk, w, "rooty"), num(tk, w, "width"),
                                   num(tk, w, "height"))
                   .empty())
      << name;
}

// Settles first, because Tk applies geometry and layout changes in its event loop. The failures
// are non-fatal, so the picture is still taken of a state that is cut off.
void check_main(const std::string& name) {
  testing::settle(400ms);
  tk::Interp& tk = interp();
  expect_on_screen(tk, ".", name);
  for (const auto& c : testing::clipped_widgets(tk)) ADD_FAILURE() << name << ": " << c;
  picture(tk, ".", name);
}

// A dialog that waits for its user: `open` runs it, the steps look at it and close it.
void check_modal(const std::string& title, const std::string& close_label, const std::string& name,
                 const std::function<void()>& open) {
  tk::Interp& tk = interp();
  bool seen = false;
  // The step is queued before open() because open() does not return until the dialog closes; it
  // then runs from the event loop while the dialog waits.
  run_steps({[&] {
    std::string top = find_toplevel(tk, title);
    if (top.empty()) return;
    seen = true;
    expect_on_screen(tk, top, name);
    for (const auto& c : testing::clipped_in_dialog(tk, top)) ADD_FAILURE() << name << ": " << c;
    picture(tk, top, name);
    std::string b = widget_with_text(tk, top, close_label);
    // One of the two must close the dialog, or open() would keep waiting. A missing button
    // therefore falls back to destroying the window.
    if (!b.empty()) tk.call({b, "invoke"});
    else tk.call({"destroy", top});
  }},
            800ms);
  open();
  // Without this a changed title would let the check pass with no window ever looked at.
  EXPECT_TRUE(seen) << name << ": no window titled " << title;
}

// For windows whose opener returns at once, so no queued step is needed. Takes the widget path and
// destroys the window, leaving none over the next picture.
void check_window(const std::string& top, const std::string& name) {
  tk::Interp& tk = interp();
  testing::settle(700ms);
  expect_on_screen(tk, top, name);
  for (const auto& c : testing::clipped_in_dialog(tk, top)) ADD_FAILURE() << name << ": " << c;
  picture(tk, top, name);
  tk.call({"destroy", top});
}

// The main window in the states a student sees, then (at the opening size) every dialog.
void walk(const std::string& prefix, bool minimum, const std::string& dir) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  testing::define_pending_commands(tk);
  // The offset matters as much as the size: on the 1040 x 660 screen this window fits only at 0,0.
  if (minimum) tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  testing::settle(300ms);
  app._refresh_wizard();
  check_main(prefix + "_01_start");
  std::cout << prefix << ": text at " << FONT_PX << " of its 96-dpi size\n";

  // The answer must be set before the pick that opens the dialog. The paper and template are only
  // names here, never created in `dir`; they are long to strain the labels.
  Recorder::answer_open_file(dir + "/张三_本科毕业论文_终稿（修改版）.docx");
  app._pick_input();
  Recorder::answer_open_file(dir + "/某某大学本科毕业论文模板2024版.docx");
  app._pick_template();
  const std::string profile = dir + "/vlm_profile_0123456789.json";
  app.profile_path.set(profile);
  app._update_profile_box();
  // The step callbacks are called directly, so the wizard changes state without running any
  // worker.
  app._on_step_done(0, "profile");
  check_main(prefix + "_02_step2_profile_loaded");
  app._profile_abandoned = true;
  app.profile_path.set("");
  app._update_profile_box();
  app._on_step_error(1, "check", "论文无法读取");
  check_main(prefix + "_03_step2_failed_general_rules");
  // Undoes the abandoned state of the previous picture before the wizard moves on through the
  // check to the finished fix.
  app._profile_abandoned = false;
  app._on_step_done(1, "check");
  app._on_step_done(2, "fix");
  check_main(prefix + "_04_fixed");

  testing::show_manual_filled(app, profile);
  check_main(prefix + "_05_manual_filled");
  std::cout << prefix << ": text at " << FONT_PX << " of its 96-dpi size\n";
  // Both walks share one interpreter, so this comes before the early return for the minimum size
  // as well.
  testing::undefine_pending_commands(tk);
  if (minimum) return;

  check_modal("手动填写格式要求", "取消", prefix + "_10_manual_dialog",
              [&] { app._manual_profile_dialog(Json::object()); });
  // Fills many levels to give the dialog plenty to show. The margins appear twice and agree: 1440
  // twentieths of a point are one inch, the 2.54 cm under "spec".
  Json extracted = Json::parse(R"J({
    "source": "某某大学模板.docx", "comment_count": 0,
    "levels": {"body": {"zh_font": "宋体", "sz": 24, "line_rule": "exact", "line_val": 20, "indent_chars": 2},
               "1": {"zh_font": "黑体", "sz": 32, "align": "center", "bold": true},
               "2": {"zh_font": "黑体", "sz": 28}, "3": {"zh_font": "黑体", "sz": 24},
               "abstract": {"zh_font": "宋体"}, "keywords": {"zh_font": "黑体"}, "toc": {"zh_font": "宋体"},
               "reference": {"zh_font": "宋体"}, "title": {"zh_font": "黑体"}, "table": {"zh_font": "宋体"},
               "figure": {"zh_font": "宋体"}, "footnote": {"zh_font": "宋体"}},
    "page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"},
    "spec": {"page": {"top_cm": 2.54, "bottom_cm": 2.54, "left_cm": 3.17, "right_cm": 3.17}}})J");
  check_modal("学校模板要求 · 请确认", "放弃（不使用画像）", prefix + "_11_profile_confirm",
              [&] { app._profile_confirm_dialog(extracted); });
  // Many nested folders make a path too long for one line, so the dialog has to wrap it.
  const std::string deep = dir + "/毕业设计/2024届/计算机科学与技术学院/软件工程/张三_本科毕业论文_终稿（修改版）_已修正.docx";
  check_modal("修正完成", "完成", prefix + "_12_fix_done", [&] {
    app._show_fix_done(deep, std::nullopt, dir + "/毕业设计/2024届/计算机科学与技术学院/软件工程/张三_修改报告.docx");
  });
  app._feedback_dialog();
  check_window(find_toplevel(tk, "意见反馈 · Velmora"), prefix + "_13_feedback");
  check_window(show_about(tk, "."), prefix + "_14_about");
  check_window(show_help(tk, "."), prefix + "_15_help");
}

TEST(ScreensOnOneDisplay, DISABLED_EveryWindow) {
  const char* setting = std::getenv("VLM_SCREEN_SETTING");
  // Guards against a run with disabled tests switched on by hand, which would use whatever display
  // is there.
  if (!setting) GTEST_SKIP() << "runs only in the process a Screens test starts";
  tk::Interp& tk = interp();
  velmora::testing::TempDir dir;
  std::ofstream(dir.path() + "/vlm_profile_0123456789.json") << R"({"tables": {"threeLine": true}})";
  std::cout << setting << ": tk scaling " << tk.call({"tk", "scaling"}) << ", screen "
            << tk.call({"winfo", "screenwidth", "."}) << "x" << tk.call({"winfo", "screenheight", "."}) << "\n";
  // The suffixes keep the two walks' pictures apart, as in "dpi96_1040x660_open_01_start" and
  // "dpi96_1040x660_min_01_start".
  walk(std::string(setting) + "_open", false, dir.path());
  walk(std::string(setting) + "_min", true, dir.path());
}

// --- one process per setting ---

class Screens : public ::testing::TestWithParam<Setting> {};

TEST_P(Screens, NothingIsCutOrOffScreen) {
  const Setting s = GetParam();
  // Must outlive the child below, which draws on this display.
  testing::XServer server(s.width, s.height, s.dpi);
  char self[PATH_MAX];
  // readlink adds no terminating zero, so one byte is kept free for it; a failure returns -1 and
  // must stop the test before `self[n]` is written.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // Runs this same binary again. The filter matches only the disabled test, so the child cannot
  // start further children, and the time limit bounds a dialog that never closes.
  auto r = testing::run_process(
      {self, "--gtest_filter=ScreensOnOneDisplay.*", "--gtest_also_run_disabled_tests"},
      {{"DISPLAY", server.display()}, {"VLM_SCREEN_SETTING", name_of(s)}}, std::chrono::seconds(240));
  ASSERT_TRUE(r.finished) << name_of(s) << ": did not end in time\n" << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Status 0 is not enough: gtest also exits with 0 when the test was skipped or the filter
  // matched nothing.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// Three screen sizes at each of three dpi values. The last argument names each case after its
// setting instead of an index.
INSTANTIATE_TEST_SUITE_P(StudentScreens, Screens,
                         ::testing::Values(Setting{1040, 660, 96}, Setting{1280, 800, 96}, Setting{1366, 768, 96},
                                           Setting{1040, 660, 120}, Setting{1280, 800, 120},
                                           Setting{1366, 768, 120}, Setting{1040, 660, 144},
                                           Setting{1280, 800, 144}, Setting{1366, 768, 144}),
                         [](const ::testing::TestParamInfo<Setting>& info) { return name_of(info.param); });

}  // namespace
}  // namespace velmora::gui
