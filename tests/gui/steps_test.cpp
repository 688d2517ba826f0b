// The wizard's three steps on the sample template and paper, the export, the refusals, the
// modal dialog, and the side windows with the update offer and feedback against loopback stubs.
// Clicks on the main window are real pointer events (xdotool); Tk's file dialogs and message
// boxes are recorders, and a recording xdg-open stands first on PATH.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/conversion.h"
#include "app/online.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/icon.h"
#include "gui/look.h"
#include "gui/settings.h"
#include "gui/side_windows.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "platform/user_temp.h"

extern char** environ;

namespace velmora::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fresh_app;
using testing::interp;
using testing::pump_until;
using testing::run_process;
using testing::settle;

std::string cget(const std::string& w, const std::string& opt) {
  return interp().call({w, "cget", opt});
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of the test's own, removed at the end (permissions restored first).
struct Scratch {
  fs::path dir;
  Scratch() {
    dir = fs::temp_directory_path() / ("vlm_steps_" + std::to_string(::getpid()) + "_" +
                                       std::to_string(counter()++));
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

void shot_of(const std::string& win, const std::string& name);

// Tk's save dialog and yes/no boxes answer from variables; the message boxes stay recorded
// where the shared recorder keeps them.
void install_dialog_stand_ins() {
  interp().eval(R"tcl(
namespace eval ::test {
  variable save_answer ""
  variable save_calls {}
  variable box_answer ""
}
proc ::tk_getSaveFile {args} {
  lappend ::test::save_calls $args
  return $::test::save_answer
}
proc ::tk_messageBox {args} {
  lappend ::test::boxes $args
  set type ok
  if {[dict exists $args -type]} { set type [dict get $args -type] }
  if {$type eq "yesno"} {
    if {$::test::box_answer ne ""} { return $::test::box_answer }
    return no
  }
  return ok
}
# Presses the button `label` of the next dialog titled `title` once it is shown.
proc ::test::find_button {w label} {
  foreach c [winfo children $w] {
    if {[winfo class $c] in {TButton Button} && [$c cget -text] eq $label} { return $c }
    set found [::test::find_button $c $label]
    if {$found ne ""} { return $found }
  }
  return ""
}
proc ::test::press_modal {title label {shot ""}} {
  foreach w [winfo children .] {
    if {[winfo class $w] eq "Toplevel" && [wm title $w] eq $title && [winfo ismapped $w]} {
      set b [::test::find_button $w $label]
      if {$b ne ""} {
        if {$shot ne ""} { ::test::shot $w $shot }
        lappend ::test::pressed $title
        after 100 [list $b invoke]
        return
      }
    }
  }
  after 50 [list ::test::press_modal $title $label $shot]
}
# Keeps the text of the next dialog titled `title` (its first widget, the message) in
# ::test::kept, then presses its button `label`.
proc ::test::keep_text {title label} {
  foreach w [winfo children .] {
    if {[winfo class $w] eq "Toplevel" && [wm title $w] eq $title && [winfo ismapped $w]} {
      set ::test::kept [[lindex [winfo children $w] 0] cget -text]
      after 100 [list [::test::find_button $w $label] invoke]
      return
    }
  }
  after 50 [list ::test::keep_text $title $label]
}
)tcl");
  if (!interp().has_command("::test::shot"))
    interp().command("::test::shot", [](const tk::Words& a) {
      if (a.size() == 2) shot_of(a[0], a[1]);
      return std::string();
    });
  interp().set_var("::test::save_calls", "");
  interp().set_var("::test::box_answer", "");
  interp().set_var("::test::pressed", "");
}

std::vector<tk::Words> boxes() {
  std::vector<tk::Words> out;
  for (const auto& b : interp().split_list(interp().get_var("::test::boxes")))
    out.push_back(interp().split_list(b));
  return out;
}

std::string opt(const tk::Words& call, const std::string& name) {
  for (std::size_t i = 0; i + 1 < call.size(); ++i)
    if (call[i] == name) return call[i + 1];
  return "";
}

// The titles of the message boxes shown since the last clear.
std::vector<std::string> box_titles() {
  std::vector<std::string> out;
  for (const auto& b : boxes()) out.push_back(opt(b, "-title"));
  return out;
}

void clear_boxes() { interp().set_var("::test::boxes", ""); }

// A real pointer click in the middle of `w`.
void click(const std::string& w) {
  tk::Interp& tk = interp();
  settle(100ms);
  int x = std::stoi(tk.call({"winfo", "rootx", w})) + std::stoi(tk.call({"winfo", "width", w})) / 2;
  int y = std::stoi(tk.call({"winfo", "rooty", w})) + std::stoi(tk.call({"winfo", "height", w})) / 2;
  auto r = run_process({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                       {}, 10s);
  ASSERT_TRUE(r.finished && r.status == 0) << r.err;
  settle(150ms);
}

void shot_of(const std::string& win, const std::string& name) {
  tk::Interp& tk = interp();
  settle(300ms);
  int x = std::stoi(tk.call({"winfo", "rootx", win})), y = std::stoi(tk.call({"winfo", "rooty", win}));
  int w = std::stoi(tk.call({"winfo", "width", win})), h = std::stoi(tk.call({"winfo", "height", win}));
  EXPECT_FALSE(testing::screenshot(name, x, y, w, h).empty()) << name;
}

// A recording xdg-open first on PATH: each call appends its arguments, one per line, then "--".
// `prelude` runs first (a slow opener sleeps there, a failing one exits).
struct OpenerStub {
  Scratch s;
  std::string old_path;
  std::string log;
  explicit OpenerStub(const std::string& prelude = "") {
    log = s.file("opened.log");
    std::string script = s.file("xdg-open");
    std::ofstream(script) << "#!/bin/sh\n" << prelude << "\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log
                          << "'; done\necho -- >> '" << log << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* p = std::getenv("PATH");
    old_path = p ? p : "";
    setenv("PATH", (s.dir.string() + ":" + old_path).c_str(), 1);
  }
  ~OpenerStub() { setenv("PATH", old_path.c_str(), 1); }
  std::string opened() const { return slurp(log); }
};

const std::string SAMPLES = std::string(VELMORA_SOURCE_DIR) + "/samples";

// The main window with a copy of the sample paper (and template) chosen.
struct Wizard {
  Scratch s;
  App& app;
  std::string paper, tpl, paper_bytes;
  explicit Wizard(bool with_template = true) : app(fresh_app()) {
    install_dialog_stand_ins();
    paper = s.file("毕业论文.docx");
    fs::copy_file(SAMPLES + "/sample_paper.docx", paper);
    paper_bytes = slurp(paper);
    app.thesis_path.set("  " + paper + " ");  // blanks around the path are trimmed
    if (with_template) {
      tpl = s.file("学校模板.docx");
      fs::copy_file(SAMPLES + "/sample_template.docx", tpl);
      app.template_path.set(tpl);
    }
    app._refresh_wizard();
    settle();
  }
  // Clicks the next button and waits for the step's worker to end.
  bool run_step_by_click() {
    click(app._next_btn);
    return pump_until([&] { return !app.running && !progress_shown(); }, 120s);
  }
  bool progress_shown() { return interp().call({"winfo", "ismapped", app.progress}) == "1"; }
  // A step still running must not outlive its window.
  ~Wizard() {
    pump_until([&] { return !app.running; }, 120s);
    settle();
  }
};

TEST(StepRuns, TheThreeStepsAndTheExportOnTheSamples) {
  Wizard w;
  App& app = w.app;

  // Step one: the template becomes a profile file in the per-user temp folder.
  ASSERT_TRUE(w.run_step_by_click());
  EXPECT_EQ(app.step_index, 1);
  EXPECT_FALSE(app._errored);
  std::string profile = app.profile_path.get();
  EXPECT_EQ(profile, _profile_file_for(w.tpl));
  EXPECT_EQ(fs::path(profile).parent_path().string(), platform::user_temp_dir());
  EXPECT_TRUE(fs::is_regular_file(profile));
  EXPECT_EQ(interp().call({"winfo", "ismapped", app.profile_box}), "1");
  EXPECT_EQ(app.status_var.get(), "已完成");
  shot_of(".", "step1_profile_done");

  // Step two: the report is saved where the dialog answers, then the completion dialog.
  std::string report = w.s.file("out/检查报告.docx");
  fs::create_directories(w.s.file("out"));
  interp().set_var("::test::save_answer", report);
  // The extracted profile is shown for confirmation once, before the check uses it.
  interp().eval("::test::press_modal {学校模板要求 · 请确认} 确认，使用此要求 profile_confirm_dialog");
  interp().eval("::test::press_modal 格式检查完成 打开所在文件夹 check_done_dialog");
  OpenerStub opener;
  ASSERT_TRUE(w.run_step_by_click());
  pump_until([&] { return interp().split_list(interp().get_var("::test::pressed")).size() == 2 &&
                          !opener.opened().empty(); },
             10s);
  EXPECT_TRUE(app._profile_confirmed);
  EXPECT_EQ(app.step_index, 2);
  EXPECT_TRUE(fs::is_regular_file(report));
  EXPECT_EQ(app._check_report_saved.value_or(""), report);
  auto saves = interp().split_list(interp().get_var("::test::save_calls"));
  ASSERT_EQ(saves.size(), 1u);
  auto save = interp().split_list(saves[0]);
  EXPECT_EQ(opt(save, "-title"), "选择检查报告保存位置");
  EXPECT_EQ(opt(save, "-initialfile"), "毕业论文_格式检查报告.docx");
  EXPECT_EQ(opt(save, "-initialdir"), w.s.dir.string());
  EXPECT_EQ(opt(save, "-defaultextension"), ".docx");
  // "打开所在文件夹" opens the report's folder, with the folder as the opener's one argument.
  EXPECT_EQ(opener.opened(), w.s.file("out") + "\n--\n");
  shot_of(".", "step2_check_done");

  // Step three: three results in a work folder of its own; nothing saved yet.
  ASSERT_TRUE(w.run_step_by_click());
  EXPECT_EQ(app._fix_phase, "fixed");
  ASSERT_TRUE(app._fix_out.has_value());
  const FixOut out = *app._fix_out;
  std::string work = fs::path(out.paper).parent_path().string();
  EXPECT_EQ(fs::path(work).filename().string().rfind("vlm_fix_", 0), 0u);
  EXPECT_EQ(fs::path(out.paper).filename().string(), "毕业论文_已修正.docx");
  EXPECT_TRUE(fs::is_regular_file(out.paper));
  ASSERT_TRUE(out.change_report && out.check_report);
  EXPECT_TRUE(fs::is_regular_file(*out.change_report));
  EXPECT_TRUE(fs::is_regular_file(*out.check_report));
  EXPECT_EQ(cget(app._next_btn, "-text"), "保存修正后论文");
  EXPECT_EQ(cget(app._next_btn, "-state"), "normal");
  EXPECT_EQ(app.status_var.get(), "修正完成，请点击「保存修正后论文」");
  shot_of(".", "step3_fix_done");

  // Export, cancelled first: nothing changes.
  interp().set_var("::test::save_answer", "");
  clear_boxes();
  click(app._next_btn);
  EXPECT_EQ(box_titles(), std::vector<std::string>{"未导出"});
  EXPECT_EQ(app._fix_phase, "fixed");
  EXPECT_TRUE(fs::is_directory(work));

  // A read-only target folder: "导出失败" with the hint, the work folder stays.
  std::string ro = w.s.file("只读");
  fs::create_directories(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop root; /proc refuses new files to everyone.
  if (::access(ro.c_str(), W_OK) == 0) ro = "/proc";
  {
    interp().set_var("::test::save_answer", ro + "/x.docx");
    clear_boxes();
    click(app._next_btn);
    ASSERT_EQ(box_titles(), std::vector<std::string>{"导出失败"});
    EXPECT_NE(opt(boxes()[0], "-message").find(HELP_HINT), std::string::npos);
    EXPECT_EQ(app._fix_phase, "fixed");
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_FALSE(fs::exists(ro + "/x.docx"));
  }

  // The real export: the paper and its two reports under the chosen name, work folder gone.
  std::string target = w.s.file("导出/x.docx");
  fs::create_directories(w.s.file("导出"));
  interp().set_var("::test::save_answer", target);
  interp().set_var("::test::pressed", "");
  interp().eval("::test::press_modal 修正完成 完成 fix_done_dialog");
  clear_boxes();
  click(app._next_btn);
  pump_until([&] { return !interp().get_var("::test::pressed").empty(); }, 10s);
  settle(300ms);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_TRUE(fs::is_regular_file(w.s.file("导出/x_修改报告.docx")));
  EXPECT_TRUE(fs::is_regular_file(w.s.file("导出/x_检查报告.docx")));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(app._fix_phase, "saved");
  EXPECT_EQ(app.status_var.get(), "已保存，可再处理一篇");
  EXPECT_EQ(cget(app._next_btn, "-text"), "完成");
  EXPECT_EQ(cget(app._next_btn, "-state"), "disabled");
  EXPECT_EQ(cget(app._prev_btn, "-text"), "再处理一篇");
  auto saves2 = interp().split_list(interp().get_var("::test::save_calls"));
  auto last = interp().split_list(saves2.back());
  EXPECT_EQ(opt(last, "-title"), "选择修正后论文的保存位置");
  EXPECT_EQ(opt(last, "-initialfile"), "毕业论文_已修正.docx");
  shot_of(".", "export_saved");

  // The student's paper was only read.
  EXPECT_EQ(slurp(w.paper), w.paper_bytes);

  // "再处理一篇" resets the wizard.
  click(app._prev_btn);
  EXPECT_EQ(app.step_index, 0);
  EXPECT_EQ(app._fix_phase, "idle");
  EXPECT_FALSE(app._fix_out.has_value());
  EXPECT_FALSE(app._check_report_saved.has_value());
  EXPECT_EQ(app.thesis_path.get(), "");
  EXPECT_EQ(app.template_path.get(), "");
  EXPECT_EQ(app.profile_path.get(), "");
  EXPECT_EQ(cget(app._thesis_lbl, "-text"), "未选择论文");
  EXPECT_EQ(interp().call({"winfo", "ismapped", app.profile_box}), "0");
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 按通用规范继续");
}

TEST(StepRuns, RefusalsStartNothing) {
  Wizard w;
  App& app = w.app;
  struct Row {
    const char* what;
    std::string paper;
    const char* mode;
    bool manual_filled;
    const char* title;
  };
  const std::vector<Row> rows = {
      {"no paper", "", "template", false, "缺少输入"},
      {"blank paper path", "   ", "template", false, "缺少输入"},
      {"a folder", w.s.dir.string(), "template", false, "缺少输入"},
      {"a deleted file", w.s.file("gone.docx"), "template", false, "缺少输入"},
      {"manual form not filled", w.paper, "manual", false, "请先填写格式要求"},
  };
  for (const Row& r : rows) {
    clear_boxes();
    app.thesis_path.set(r.paper);
    app.input_mode.set(r.mode);
    app._manual_filled = r.manual_filled;
    app._run_step();
    EXPECT_EQ(box_titles(), std::vector<std::string>{r.title}) << r.what;
    EXPECT_FALSE(app.running) << r.what;
  }
  app.input_mode.set("template");

  // A second start while a step runs is refused with "正在处理", the first one goes on.
  app.thesis_path.set(w.paper);
  clear_boxes();
  app._run_step();
  ASSERT_TRUE(app.running);
  app._run_step();
  EXPECT_EQ(box_titles(), std::vector<std::string>{"正在处理"});
  EXPECT_EQ(opt(boxes()[0], "-message"), "上一步还在处理中，请稍候…");
  ASSERT_TRUE(pump_until([&] { return !app.running; }, 120s));
  EXPECT_EQ(app.step_index, 1);
}

TEST(StepRuns, ASecondClickWhileAStepRunsIsRefused) {
  Wizard w(false);
  App& app = w.app;
  app.step_index = 1;
  app._profile_confirmed = true;
  app._refresh_wizard();
  clear_boxes();
  {
    // The check's worker writes its report to the diagnostic list: holding the list's lock
    // keeps the step running for as long as this block needs.
    std::unique_lock<std::mutex> hold(app._msgs_lock);
    click(app._next_btn);
    ASSERT_TRUE(app.running);
    // The next button is disabled while the step runs: a second click there does nothing.
    ASSERT_TRUE(pump_until([&] { return w.progress_shown(); }, 5s));
    EXPECT_EQ(cget(app._next_btn, "-state"), "disabled");
    shot_of(".", "step_running");
    click(app._next_btn);
    ASSERT_TRUE(app.running);
    EXPECT_TRUE(box_titles().empty());
    // A start that reaches the runner anyway (a keyboard press, say) is refused with a box.
    app._run_step();
    EXPECT_EQ(box_titles(), std::vector<std::string>{"正在处理"});
    interp().set_var("::test::save_answer", "");
  }
  ASSERT_TRUE(pump_until([&] { return !app.running && !w.progress_shown(); }, 120s));
  EXPECT_EQ(app.step_index, 2);  // the check is done even though no report was saved
  EXPECT_EQ(cget(app._next_btn, "-state"), "normal");
  EXPECT_FALSE(app._check_report_saved.has_value());
  std::lock_guard<std::mutex> lock(app._msgs_lock);
  EXPECT_EQ(app._msgs.back(), "客户未选择保存位置，检查报告未落盘");
}

TEST(StepRuns, ConversionFoldersAreGoneBeforeTheFlagClears) {
  Wizard w(false);
  App& app = w.app;
  // A conversion folder as a converted .doc would leave it.
  std::string conv = w.s.file("vlm_conv_test");
  fs::create_directories(conv);
  engine::_track_conv_dir(conv);
  bool seen_clear = false, conv_gone_then = false;
  app._run_step();
  ASSERT_TRUE(pump_until(
      [&] {
        if (!app.running && !seen_clear) {
          seen_clear = true;
          conv_gone_then = !fs::exists(conv);
        }
        return seen_clear;
      },
      60s));
  EXPECT_TRUE(conv_gone_then);
  pump_until([&] { return !w.progress_shown(); }, 5s);
  // Without a template step one says the general rules apply and finishes.
  EXPECT_EQ(box_titles(), std::vector<std::string>{"无需提取学校要求"});
  EXPECT_EQ(app.step_index, 1);
  EXPECT_EQ(app.profile_path.get(), "");
  EXPECT_TRUE(app._profile_confirmed);
}

TEST(ProfileStep, NoRulesAppliedIsAlwaysToldToTheUser) {
  // A template that is no Word document fails step one with the error box; it stays current.
  {
    Wizard w(false);
    App& app = w.app;
    std::string bad = w.s.file("模板.docx");
    std::ofstream(bad) << "not a zip";
    app.template_path.set(bad);
    clear_boxes();
    app._run_step();
    ASSERT_TRUE(pump_until([&] { return !app.running; }, 60s));
    settle();
    EXPECT_EQ(box_titles(), std::vector<std::string>{"处理出错"});
    EXPECT_EQ(app.step_index, 0);
    EXPECT_TRUE(app._errored);
    {
      std::lock_guard<std::mutex> lock(app._msgs_lock);
      ASSERT_FALSE(app._msgs.empty());
      EXPECT_EQ(app._msgs.back().rfind("[错误] ", 0), 0u);
    }
    EXPECT_EQ(cget(app._next_btn, "-state"), "normal");
    shot_of(".", "step1_failed");
  }
  // Manual mode whose profile was never built (the switch came after the form): an
  // information box, and the step stays current without an error mark.
  {
    Wizard w(false);
    App& app = w.app;
    app.input_mode.set("manual");
    app._manual_filled = true;
    app.manual_profile_path.clear();
    clear_boxes();
    app._run_step();
    ASSERT_TRUE(pump_until([&] { return !app.running; }, 60s));
    settle();
    EXPECT_EQ(box_titles(), std::vector<std::string>{"请先填写格式要求"});
    EXPECT_EQ(app.step_index, 0);
    EXPECT_FALSE(app._errored);
    EXPECT_EQ(app.status_var.get(), "请按步骤操作");
  }
  // A manual profile that is ready is taken over and needs no confirmation.
  {
    Wizard w(false);
    App& app = w.app;
    std::string manual = w.s.file("manual.json");
    std::ofstream(manual) << R"({"source":"manual","manual":true})";
    app.input_mode.set("manual");
    app._manual_filled = true;
    app.manual_profile_path = manual;
    app._run_step();
    ASSERT_TRUE(pump_until([&] { return !app.running; }, 60s));
    EXPECT_EQ(app.step_index, 1);
    EXPECT_EQ(app.profile_path.get(), manual);
    EXPECT_TRUE(app._profile_confirmed);
  }
}

TEST(ProfileStep, AfterGivingUpTheWindowSaysTheGeneralRulesApply) {
  Wizard w;
  App& app = w.app;
  ASSERT_TRUE(w.run_step_by_click());
  ASSERT_EQ(app.step_index, 1);
  EXPECT_EQ(app.profile_info_var.get(), "已载入模板格式");

  // The completion dialog's text is kept before the dialog is closed.
  interp().set_var("::test::kept", "");
  interp().set_var("::test::save_answer", w.s.file("检查报告.docx"));
  interp().eval("::test::press_modal {学校模板要求 · 请确认} 放弃（不使用画像）");
  interp().eval("::test::keep_text 格式检查完成 完成");
  ASSERT_TRUE(w.run_step_by_click());
  ASSERT_TRUE(pump_until([&] { return !interp().get_var("::test::kept").empty(); }, 10s));
  settle(300ms);
  EXPECT_TRUE(app._profile_abandoned);
  EXPECT_EQ(app.profile_path.get(), "");
  // The box stays, saying which rules the check and the fix now use; nothing is left to clear.
  EXPECT_EQ(interp().call({"winfo", "ismapped", app.profile_box}), "1");
  EXPECT_EQ(app.profile_info_var.get(), "已放弃模板格式，按通用规范检查 / 修正");
  EXPECT_EQ(interp().call({"winfo", "ismapped", app._profile_clear}), "0");
  const std::string done = interp().get_var("::test::kept");
  EXPECT_NE(done.find("如需按通用规范修正论文，请继续第③步。"), std::string::npos) << done;
  EXPECT_EQ(done.find("按学校要求"), std::string::npos) << done;
  shot_of(".", "step2_profile_given_up");

  // The fix says so while it runs.
  clear_boxes();
  app._run_step();
  EXPECT_TRUE(pump_until([&] { return app.status_var.get() == "正在按通用规范修正论文…"; }, 5s))
      << app.status_var.get();
  ASSERT_TRUE(pump_until([&] { return !app.running.load(); }, 120s));
  settle(300ms);

  // Back to step one the profile may be taken again: the box goes until a profile is made.
  app._go_prev();
  app._go_prev();
  EXPECT_FALSE(app._profile_abandoned);
  EXPECT_EQ(interp().call({"winfo", "ismapped", app.profile_box}), "0");
}

TEST(ProfileStep, ProfileFileNameFollowsTheTemplatePath) {
  std::string a = _profile_file_for("/t/模板.docx");
  EXPECT_EQ(a, _profile_file_for("  /t/模板.docx "));
  EXPECT_NE(a, _profile_file_for("/u/模板.docx"));
  std::string name = fs::path(a).filename().string();
  ASSERT_EQ(name.size(), std::string("vlm_profile_0123456789.json").size());
  EXPECT_EQ(name.rfind("vlm_profile_", 0), 0u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 12), 22u);
  // The first ten hexadecimal digits of the SHA-1 of the path.
  EXPECT_EQ(fs::path(_profile_file_for("abc")).filename().string(), "vlm_profile_a9993e3647.json");
}

TEST(StepRuns, GoingBack) {
  App& app = fresh_app();
  app.step_index = 2;
  app._fix_phase = "fixed";
  app._errored = true;
  app._go_prev();
  EXPECT_EQ(app.step_index, 2);  // the fix step is offered again, not the check
  EXPECT_EQ(app._fix_phase, "idle");
  EXPECT_FALSE(app._errored);
  app._profile_abandoned = true;
  app._go_prev();
  EXPECT_EQ(app.step_index, 1);
  EXPECT_FALSE(app._profile_abandoned);
  app.running = true;
  app._go_prev();
  EXPECT_EQ(app.step_index, 1);
  app.running = false;
  app.step_index = 0;
  app._go_prev();
  EXPECT_EQ(app.step_index, 0);
}

TEST(ModalDialog, ReturnsTheKeyOrNone) {
  App& app = fresh_app();
  install_dialog_stand_ins();
  interp().eval("::test::press_modal 标题 完成");
  EXPECT_EQ(app._modal("标题", "正文", {{"open", "打开所在文件夹"}, {"ok", "完成"}}).value_or("-"), "ok");
  interp().eval("::test::press_modal 标题2 打开所在文件夹");
  EXPECT_EQ(app._modal("标题2", "正文", {{"open", "打开所在文件夹"}, {"ok", "完成"}}).value_or("-"),
            "open");
  // Closed by the window manager: no key. The accent follows the key "ok".
  interp().eval(R"tcl(
proc ::test::close_modal {} {
  foreach w [winfo children .] {
    if {[winfo class $w] eq "Toplevel" && [wm title $w] eq "标题3" && [winfo ismapped $w]} {
      set b [lindex [winfo children [lindex [winfo children $w] 1]] 1]
      set ::test::ok_style [$b cget -style]
      set ::test::ok_text [$b cget -text]
      after 100 [list destroy $w]
      return
    }
  }
  after 50 ::test::close_modal
}
::test::close_modal
)tcl");
  EXPECT_FALSE(app._modal("标题3", "正文", {{"open", "打开所在文件夹"}, {"ok", "完成"}}).has_value());
  EXPECT_EQ(interp().get_var("::test::ok_style"), "Primary.TButton");
  EXPECT_EQ(interp().get_var("::test::ok_text"), "完成");

  // A long path breaks after a folder, never inside a name, and no line is wider than the
  // dialog's text.
  const std::string path =
      "/home/student/毕业设计/2024届/计算机科学与技术学院/软件工程专业/张三_本科毕业论文_终稿（修改版）_已修正.docx";
  interp().set_var("::test::kept", "");
  interp().eval("::test::keep_text 标题4 完成");
  app._modal("标题4", "已为您保存以下文件：\n\n① 修正后论文：" + path, {{"ok", "完成"}});
  const std::string kept = interp().get_var("::test::kept");
  auto lines = velmora::text::split(kept, "\n");
  ASSERT_GE(lines.size(), 4u) << kept;
  std::string joined;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].back(), '/') << lines[i];
    }
    EXPECT_LE(std::stoi(interp().call({"font", "measure", F_BODY, lines[i]})), 480) << lines[i];
    joined += lines[i];
  }
  EXPECT_EQ(joined, "① 修正后论文：" + path);
}

TEST(OpenFolder, ASlowOpenerNeverHoldsTheWindow) {
  // A file manager or browser that takes seconds to come up.
  OpenerStub slow("sleep 2");
  App& app = fresh_app();
  Scratch s;
  auto start = std::chrono::steady_clock::now();
  app._open_folder(s.file("report.docx"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  // It still gets its argument, and the window handles events meanwhile.
  EXPECT_TRUE(pump_until([&] { return !slow.opened().empty(); }, 10s));
  EXPECT_EQ(slow.opened(), s.dir.string() + "\n--\n");

  // The mail client's opener is given a moment to report a failure, no more.
  struct Case {
    const char* what;
    const char* prelude;
    bool opened;
  } cases[] = {{"refuses at once", "exit 3", false}, {"comes up slowly", "sleep 3", true}, {"comes up", "", true}};
  for (const auto& c : cases) {
    OpenerStub mail(c.prelude);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(App::_feedback_mailto("", "你好"), c.opened) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.what;
  }
}

TEST(OpenFolder, OneArgumentVectorNeverAShell) {
  OpenerStub opener;
  App& app = fresh_app();
  Scratch s;
  std::string odd = s.file("a b;$(touch pwned)'\"");
  fs::create_directories(odd);
  app._open_folder(odd + "/report.docx");
  pump_until([&] { return !opener.opened().empty(); }, 5s);
  EXPECT_EQ(opener.opened(), odd + "\n--\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

// --- side windows ---

TEST(SideWindows, AboutAndHelpOpenScrollAndRewrap) {
  App& app = fresh_app();
  (void)app;
  tk::Interp& tk = interp();
  std::string about = show_about(tk, ".");
  std::string about2 = show_about(tk, ".");
  EXPECT_NE(about, about2);  // each call opens a further window
  tk.try_call({"destroy", about2});
  EXPECT_EQ(tk.call({"wm", "title", about}), "关于 · Velmora");
  EXPECT_EQ(tk.call({"wm", "minsize", about}), "520 560");
  settle(700ms);
  shot_of(about, "about_window");
  // Widening rewraps the wrapping rows.
  tk.call({"wm", "geometry", about, "900x680"});
  settle(500ms);
  std::string help = show_help(tk, ".");
  EXPECT_EQ(tk.call({"wm", "title", help}), "使用帮助 · Velmora");
  EXPECT_EQ(tk.call({"wm", "minsize", help}), "680 560");
  settle(700ms);
  shot_of(help, "help_window");
  // The wheel scrolls the page wherever the pointer is: a notch down moves the view.
  std::string cv = tk.split_list(tk.call({"winfo", "children", help}))[0];
  EXPECT_EQ(tk.split_list(tk.call({cv, "yview"}))[0], "0.0");
  tk.call({"event", "generate", cv, "<Button-5>"});
  settle(100ms);
  EXPECT_NE(tk.split_list(tk.call({cv, "yview"}))[0], "0.0");
  tk.try_call({"destroy", about});
  tk.try_call({"destroy", help});
}

TEST(SideWindows, LayoutHelpers) {
  EXPECT_EQ(_qr_subsample(600), 4);
  EXPECT_EQ(_qr_subsample(100), 1);
  EXPECT_EQ(_qr_subsample(375), 2);  // 2.5 goes to the even number
  EXPECT_EQ(_qr_subsample(10), 1);

  OpenerStub opener;
  App& app = fresh_app();
  (void)app;
  tk::Interp& tk = interp();
  std::string top = tk.widget("toplevel", ".", {});
  std::string link = _site_label(tk, top);
  EXPECT_EQ(cget(link, "-text"), OFFICIAL_SITE_TEXT);
  EXPECT_EQ(cget(link, "-bg"), PAPER);
  tk.call({"pack", link});
  settle(300ms);
  std::string font = cget(link, "-font");
  tk.call({"event", "generate", link, "<Enter>"});
  EXPECT_EQ(cget(link, "-fg"), "#0c447c");
  EXPECT_EQ(cget(link, "-font"), font);
  tk.call({"event", "generate", link, "<Leave>"});
  EXPECT_EQ(cget(link, "-fg"), "#185FA5");
  tk.call({"event", "generate", link, "<Button-1>"});
  pump_until([&] { return !opener.opened().empty(); }, 5s);
  EXPECT_EQ(opener.opened(), std::string(OFFICIAL_SITE) + "\n--\n");
  // Wrap lengths follow the container, less the label's own border and inner space (1 + 1 on
  // each side) so that it never asks for more than its place, but not below 80 pixels of text.
  std::string lbl = tk.widget("label", top, {"-text", "x", "-wraplength", "300"});
  _auto_wrap(tk, lbl, top, 40, 0);
  tk.call({"event", "generate", top, "<Configure>", "-width", "500"});
  EXPECT_EQ(cget(lbl, "-wraplength"), "416");
  tk.call({"event", "generate", top, "<Configure>", "-width", "164"});
  EXPECT_EQ(cget(lbl, "-wraplength"), "416");
  tk.call({"destroy", top});
}

// --- update check and feedback against loopback stubs ---

// A self-signed certificate for 127.0.0.1, made with the openssl command.
class Certs {
 public:
  Certs() { ok_ = make("stub") && make("other"); }
  bool ok() const { return ok_; }
  std::string cert(const char* n) const { return s_.file(std::string(n) + ".pem"); }
  std::string key(const char* n) const { return s_.file(std::string(n) + ".key"); }

 private:
  bool make(const char* n) {
    auto r = run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                          "-keyout", key(n), "-out", cert(n)},
                         {}, 60s);
    return r.finished && r.status == 0;
  }
  Scratch s_;
  bool ok_ = false;
};

template <class S>
struct Running {
  S& server;
  int port = 0;
  std::thread t;
  explicit Running(S& s) : server(s) {
    port = server.bind_to_any_port("127.0.0.1");
    t = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~Running() {
    server.stop();
    t.join();
  }
};

using testing::ScopedEnv;

TEST(UpdateOffer, FollowsTheVerifiedStubAndOpensOnlyOurDownloadPage) {
  Certs certs;
  if (!certs.ok()) GTEST_SKIP() << "openssl command not available";
  ScopedEnv own("VELMORA_OWN_HOST", "velmora.cn");
  std::string answer;
  int requests = 0;
  httplib::SSLServer server(certs.cert("stub").c_str(), certs.key("stub").c_str());
  server.Get("/api/version", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content(answer, "application/json");
  });
  Running<httplib::SSLServer> run(server);
  ScopedEnv base("VELMORA_API_BASE", "https://127.0.0.1:" + std::to_string(run.port));
  OpenerStub opener;
  App& app = fresh_app();
  install_dialog_stand_ins();

  struct Row {
    const char* answer;
    const char* ca;
    const char* reply;
    bool question;
    const char* opened;
  };
  const std::vector<Row> rows = {
      {R"({"latest_version":"1.3.171","download_url":"https://velmora.cn/dl"})", "stub", "yes", true,
       "https://velmora.cn/dl\n--\n"},
      {R"({"latest_version":"1.3.171","download_url":"https://velmora.cn/dl"})", "stub", "no", true, ""},
      {R"({"latest_version":"1.3.170","download_url":"https://velmora.cn/dl"})", "stub", "yes", false, ""},
      {R"({"latest_version":"","version":"1.4.0","download_url":"https://DL.VELMORA.CN/x"})", "stub",
       "yes", true, "https://DL.VELMORA.CN/x\n--\n"},
      // Another host that merely names ours is no download page of ours.
      {R"({"latest_version":"9","download_url":"https://evil.example/velmora.cn"})", "stub", "yes",
       false, ""},
      {R"({"latest_version":"9","download_url":"https://velmora.cn.evil.example/"})", "stub", "yes",
       false, ""},
      {R"({"latest_version":"9","download_url":"https://velmora.cn@evil.example/"})", "stub", "yes",
       false, ""},
      {R"({"latest_version":"9","download_url":"http://velmora.cn/dl"})", "stub", "yes", false, ""},
      // An unknown CA: no request completes, nothing is offered.
      {R"({"latest_version":"9","download_url":"https://velmora.cn/dl"})", "other", "yes", false, ""},
  };
  for (const Row& r : rows) {
    answer = r.answer;
    requests = 0;
    clear_boxes();
    fs::remove(opener.log);
    interp().set_var("::test::box_answer", r.reply);
    std::string ca = certs.cert(r.ca);
    std::atomic<bool> done{false};
    std::thread t([&] {
      _launch_update_check(interp(), app, ca);
      done = true;
    });
    // The thread posts its answer; the Tk thread shows the question while the test pumps.
    EXPECT_TRUE(pump_until([&] { return done.load(); }, 15s)) << r.answer;
    t.join();
    settle(300ms);
    auto titles = box_titles();
    EXPECT_EQ(!titles.empty() && titles[0] == "发现新版本", r.question) << r.answer;
    if (r.question) {
      std::string latest = std::string(r.answer).find("1.4.0") != std::string::npos ? "1.4.0" : "1.3.171";
      EXPECT_EQ(opt(boxes()[0], "-message"), online::update_question(latest, APP_VERSION));
    }
    settle(200ms);
    EXPECT_EQ(fs::exists(opener.log) ? opener.opened() : "", r.opened) << r.answer;
    EXPECT_EQ(requests, std::string(r.ca) == "other" ? 0 : 1) << r.answer;
  }
}

TEST(UpdateOffer, WaitsUntilTheMainWindowIsOnScreen) {
  App& app = fresh_app();
  install_dialog_stand_ins();
  tk::Interp& tk = interp();
  VersionInfo v;
  v.latest_version = "9.0";
  v.download_url = "https://velmora.cn/dl";
  v.update_available = true;
  // The answer arrives before the window is mapped: a box now would open beneath it.
  tk.call({"wm", "withdraw", "."});
  settle(200ms);
  clear_boxes();
  app._on_launch_check(v);
  settle(500ms);
  EXPECT_TRUE(box_titles().empty());
  tk.call({"wm", "deiconify", "."});
  EXPECT_TRUE(pump_until([&] { return !box_titles().empty(); }, 5s));
  EXPECT_EQ(box_titles(), std::vector<std::string>{"发现新版本"});
  // Asked once, not again.
  settle(400ms);
  EXPECT_EQ(box_titles().size(), 1u);
  // No newer version: nothing, mapped or not.
  clear_boxes();
  v.update_available = false;
  app._on_launch_check(v);
  settle(300ms);
  EXPECT_TRUE(box_titles().empty());
}

TEST(Feedback, WithoutAServiceAddressOnlyTheMailClientIsUsed) {
  unsetenv("VELMORA_API_BASE");
  if (online::service_configured()) GTEST_SKIP() << "this build names a service (VELMORA_API_BASE)";
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // The launch check asks nobody and posts nothing.
  install_dialog_stand_ins();
  clear_boxes();
  auto start = std::chrono::steady_clock::now();
  _launch_update_check(tk, app);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  settle(300ms);
  EXPECT_TRUE(box_titles().empty());

  auto window = [&] { return testing::find_toplevel(tk, "意见反馈 · Velmora"); };
  auto submit = [&](const std::string& top, const std::string& msg) {
    std::string text = testing::widget_with_text(tk, top, "反馈内容（必填）");
    std::string body;
    for (const auto& w : tk.split_list(tk.call({"winfo", "children", tk.call({"winfo", "parent", text})})))
      if (tk.call({"winfo", "class", w}) == "Text") body = w;
    tk.call({body, "insert", "1.0", msg});
    std::string button = testing::widget_with_text(tk, top, "用邮件发送");
    EXPECT_FALSE(button.empty()) << "the window offers the mail route";
    EXPECT_TRUE(testing::widget_with_text(tk, top, "提交反馈").empty());
    if (!button.empty()) tk.call({button, "invoke"});
    std::string status;
    for (const auto& l : tk.split_list(tk.call({"winfo", "children", tk.call({"winfo", "parent", text})})))
      if (tk.call({"winfo", "class", l}) == "Label" && !tk.call({l, "cget", "-textvariable"}).empty()) status = l;
    return std::pair{tk.get_var(tk.call({status, "cget", "-textvariable"})), tk.call({status, "cget", "-fg"})};
  };
  {
    OpenerStub opener;
    app._feedback_dialog();
    std::string top = window();
    ASSERT_FALSE(top.empty());
    auto out = submit(top, "表格线不对");
    EXPECT_EQ(out.first, "已帮你打开邮件客户端，直接发送即可。");
    EXPECT_EQ(out.second, MUTED);
    EXPECT_TRUE(pump_until([&] { return !opener.opened().empty(); }, 5s));
    EXPECT_EQ(opener.opened(), online::feedback_mailto_url("", "表格线不对") + "\n--\n");
    shot_of(top, "feedback_mail_only");
    tk.call({"destroy", top});
  }
  {
    Scratch empty_path;
    std::optional<testing::ScopedEnv> no_programs;
    no_programs.emplace("PATH", empty_path.dir.string());
    app._feedback_dialog();
    std::string top = window();
    auto out = submit(top, "你好");
    no_programs.reset();
    EXPECT_EQ(out.first, "邮件客户端未能打开。请把反馈发送到 " + online::about_mail() + "，谢谢。");
    EXPECT_EQ(out.second, ERRC);
    tk.call({"destroy", top});
  }
}

TEST(Feedback, OutcomesInTheWindow) {
  ScopedEnv own("VELMORA_OWN_HOST", "velmora.cn");
  std::string reply = R"({"ok":true})";
  std::string body;
  httplib::Server server;
  server.Post("/api/feedback", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    res.set_content(reply, "application/json");
  });
  Running<httplib::Server> run(server);
  App& app = fresh_app();
  tk::Interp& tk = interp();

  auto window = [&]() -> std::string {
    for (const auto& w : tk.split_list(tk.call({"winfo", "children", "."})))
      if (tk.call({"winfo", "class", w}) == "Toplevel" && tk.call({"wm", "title", w}) == "意见反馈 · Velmora")
        return w;
    return "";
  };
  auto find_class = [&](const std::string& top, const std::string& cls) {
    std::vector<std::string> out, todo{top};
    while (!todo.empty()) {
      std::string w = todo.back();
      todo.pop_back();
      auto kids = tk.split_list(tk.call({"winfo", "children", w}));
      todo.insert(todo.end(), kids.rbegin(), kids.rend());
      if (tk.call({"winfo", "class", w}) == cls) out.push_back(w);
    }
    return out;
  };
  auto submit = [&](const std::string& top, const std::string& email, const std::string& msg) {
    std::string entry = find_class(top, "Entry")[0];
    std::string text = find_class(top, "Text")[0];
    tk.call({entry, "delete", "0", "end"});
    tk.call({entry, "insert", "0", email});
    tk.call({text, "delete", "1.0", "end"});
    tk.call({text, "insert", "1.0", msg});
    for (const auto& b : find_class(top, "Button"))
      if (tk.call({b, "cget", "-text"}) == "提交反馈") tk.call({b, "invoke"});
    std::string status;
    for (const auto& l : find_class(top, "Label"))
      if (!tk.call({l, "cget", "-textvariable"}).empty()) status = l;
    return std::pair{tk.get_var(tk.call({status, "cget", "-textvariable"})), tk.call({status, "cget", "-fg"})};
  };

  // A service over plain http on the loopback (the tests' stand-in for the feedback service).
  ScopedEnv base("VELMORA_API_BASE", "http://127.0.0.1:" + std::to_string(run.port));
  app._feedback_dialog();
  std::string top = window();
  ASSERT_FALSE(top.empty());
  shot_of(top, "feedback_window");
  EXPECT_EQ(submit(top, "a@b", "x").first, "邮箱格式不对，请检查一下（也可留空）。");
  EXPECT_EQ(submit(top, "bad", "  \n ").first, "邮箱格式不对，请检查一下（也可留空）。");
  auto empty = submit(top, "", " \n\t");
  EXPECT_EQ(empty.first, "请先写点什么再提交吧。");
  EXPECT_EQ(empty.second, ERRC);
  EXPECT_TRUE(body.empty());
  auto sent = submit(top, " me@example.cn ", "表格线不对");
  EXPECT_EQ(sent.first, "已收到，谢谢你。");
  EXPECT_EQ(sent.second, OKC);
  EXPECT_EQ(body, online::feedback_payload("me@example.cn", "表格线不对", APP_VERSION));
  shot_of(top, "feedback_sent");
  // It closes by itself a second later.
  EXPECT_TRUE(pump_until([&] { return window().empty(); }, 3s));

  // The service refuses: the mail client is started with the prefilled mail.
  reply = R"({"ok":false})";
  {
    OpenerStub opener;
    app._feedback_dialog();
    top = window();
    auto fallback = submit(top, "", "你好");
    EXPECT_EQ(fallback.first, "网络没通，已帮你打开邮件客户端，直接发送即可。");
    EXPECT_EQ(fallback.second, MUTED);
    pump_until([&] { return !opener.opened().empty(); }, 5s);
    EXPECT_EQ(opener.opened(), online::feedback_mailto_url("", "你好") + "\n--\n");
    tk.call({"destroy", top});
  }
  // No mail client either: the window says so and names the address to write to.
  {
    Scratch empty_path;
    std::optional<testing::ScopedEnv> no_programs;
    no_programs.emplace("PATH", empty_path.dir.string());
    app._feedback_dialog();
    top = window();
    auto none = submit(top, "", "你好");
    no_programs.reset();
    EXPECT_NE(none.first.find(online::about_mail()), std::string::npos) << none.first;
    EXPECT_EQ(none.first.find("已帮你打开"), std::string::npos);
    EXPECT_EQ(none.second, ERRC);
    shot_of(top, "feedback_no_mail_client");
    tk.call({"destroy", top});
  }
  // An HTTPS service whose certificate nobody trusts: the POST never completes.
  Certs certs;
  if (certs.ok()) {
    body.clear();
    httplib::SSLServer tls(certs.cert("other").c_str(), certs.key("other").c_str());
    tls.Post("/api/feedback", [&](const httplib::Request& req, httplib::Response& res) {
      body = req.body;
      res.set_content(R"({"ok":true})", "application/json");
    });
    Running<httplib::SSLServer> trun(tls);
    ScopedEnv tbase("VELMORA_API_BASE", "https://127.0.0.1:" + std::to_string(trun.port));
    OpenerStub opener;
    app._feedback_dialog();
    top = window();
    EXPECT_EQ(submit(top, "", "你好").first, "网络没通，已帮你打开邮件客户端，直接发送即可。");
    EXPECT_TRUE(body.empty());
    tk.call({"destroy", top});
  }
}

// --- desktop shortcut ---

TEST(DesktopShortcut, FlagInTheUserConfigFolderAndAQuotedLauncher) {
  Scratch s;
  const char* h = std::getenv("HOME");
  std::string old_home = h ? h : "";
  setenv("HOME", s.dir.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(_shortcut_flag_path(), s.file(".config/Corvessa/shortcut_auto.txt"));
  setenv("XDG_CONFIG_HOME", s.file("cfg").c_str(), 1);
  EXPECT_EQ(_shortcut_flag_path(), s.file("cfg/Corvessa/shortcut_auto.txt"));
  // A relative setting is no folder of the user's: never the working folder.
  setenv("XDG_CONFIG_HOME", "cfg", 1);
  EXPECT_EQ(_shortcut_flag_path(), s.file(".config/Corvessa/shortcut_auto.txt"));
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "relative", 1);
  EXPECT_EQ(_shortcut_flag_path().rfind("/", 0), 0u) << _shortcut_flag_path();

  setenv("HOME", s.dir.c_str(), 1);
  App& app = fresh_app();
  // The desktop the session names, else ~/Desktop.
  EXPECT_EQ(app._desktop_shortcut_path(), s.file("Desktop/Velmora.desktop"));
  fs::create_directories(s.file(".config"));
  std::ofstream(s.file(".config/user-dirs.dirs")) << "# x\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
  EXPECT_EQ(app._desktop_dir(), s.file("桌面"));
  // A build-tree run makes nothing, on its own or when asked.
  app._maybe_auto_shortcut();
  EXPECT_FALSE(app._create_desktop_shortcut(true));
  EXPECT_FALSE(fs::exists(s.file(".config/Corvessa")));
  EXPECT_FALSE(fs::exists(s.file("桌面")));
  setenv("HOME", old_home.c_str(), 1);

  std::string entry = _desktop_entry("/opt/a b/$x\"%/velmora", "/opt/icon.png");
  EXPECT_NE(entry.find("Exec=\"/opt/a b/\\\\$x\\\\\"%%/velmora\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Path=/opt/a b/$x\"%\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=/opt/icon.png\n"), std::string::npos);
  EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
}

}  // namespace
}  // namespace velmora::gui
