// The wizard's rule table as data: each state row drives `_refresh_wizard`, and the circles,
// the counter and both buttons are read back through Tcl.
#include <gtest/gtest.h>

#include "gui/app.h"
#include "gui/look.h"
#include "gui_test_util.h"

namespace velmora::gui {
namespace {

using testing::fresh_app;
using testing::interp;

// Asks the widget itself through Tcl, so the checks see what is on screen and not what the C++
// members hold.
std::string cget(const std::string& w, const std::string& opt) {
  return interp().call({w, "cget", opt});
}

// The width is the display columns plus a padding of 2, and never less than 6. For "② 开始检查" that
// is 1 for the circled digit, 1 for the blank and 8 for four Chinese characters, so 10 + 2 = 12.
// The empty text gives 0 + 2 and is raised to 6.
TEST(ButtonWidth, CjkCountsTwice) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"", 6},          {"完成", 6},        {"上一步", 8},          {"下一步", 8},
               {"abcd", 6},      {"abcdefghi", 11},  {"② 开始检查", 12},      {"再处理一篇", 12},
               {"一键修正", 10}, {"保存修正后论文", 16}, {"① 提取模板要求", 16}, {"① 按通用规范继续", 18},
               {"ＡＢ", 6},      {"가나다", 8},      {"\xF0\xA0\x80\x80", 6}};  // U+20000
  for (const auto& c : cases) EXPECT_EQ(_btn_display_width(c.text), c.want) << c.text;
  // The second argument replaces the padding: three Chinese characters take 6 columns, and nothing
  // is added.
  EXPECT_EQ(_btn_display_width("上一步", 0), 6);
  EXPECT_EQ(_btn_display_width("保存修正后论文", 0), 14);
}

// The fields from `step` to `tpl` are the state put into the app; those from `circles` on are what
// the widgets must show afterwards.
struct Row {
  int step;
  const char* phase;
  bool errored;
  bool running;
  const char* mode;
  bool manual_filled;
  const char* tpl;
  const char* circles;  // per step: D done, X failed, C current, P pending
  const char* counter;
  const char* next_text;
  const char* next_cmd;  // empty: left as it was
  const char* next_state;
  const char* prev_text;
  const char* prev_cmd;
  const char* prev_state;
};

// Some rules are easy to miss here. A template path of blanks counts as none. In manual mode the
// template path is ignored and only `manual_filled` picks the text. An error marks the current
// circle only while the phase is "idle": step 1 gives "DXP", but "fixed" and "saved" stay "DDD".
// While running, "idle" disables both buttons, "fixed" disables only the next one, and "saved"
// still offers the start over.
const Row ROWS[] = {
    // step one, by input mode and template
    {0, "idle", false, false, "template", false, "", "CPP", "1 / 3", "① 按通用规范继续", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", false, false, "template", false, "   ", "CPP", "1 / 3", "① 按通用规范继续", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", false, false, "template", false, "/t/模板.docx", "CPP", "1 / 3", "① 提取模板要求", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", false, false, "manual", false, "/t/模板.docx", "CPP", "1 / 3", "① 填写格式要求", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", false, false, "manual", true, "", "CPP", "1 / 3", "① 使用手动格式", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", true, false, "template", false, "", "XPP", "1 / 3", "① 按通用规范继续", "_run_step", "normal", "上一步", "_go_prev", "disabled"},
    {0, "idle", false, true, "template", false, "/t/模板.docx", "CPP", "1 / 3", "① 提取模板要求", "_run_step", "disabled", "上一步", "_go_prev", "disabled"},
    // step two
    {1, "idle", false, false, "template", false, "", "DCP", "2 / 3", "② 开始检查", "_run_step", "normal", "上一步", "_go_prev", "normal"},
    {1, "idle", true, false, "template", false, "", "DXP", "2 / 3", "② 开始检查", "_run_step", "normal", "上一步", "_go_prev", "normal"},
    {1, "idle", false, true, "template", false, "", "DCP", "2 / 3", "② 开始检查", "_run_step", "disabled", "上一步", "_go_prev", "disabled"},
    // step three
    {2, "idle", false, false, "template", false, "", "DDC", "3 / 3", "一键修正", "_run_step", "normal", "上一步", "_go_prev", "normal"},
    {2, "idle", true, false, "template", false, "", "DDX", "3 / 3", "一键修正", "_run_step", "normal", "上一步", "_go_prev", "normal"},
    {2, "idle", false, true, "template", false, "", "DDC", "3 / 3", "一键修正", "_run_step", "disabled", "上一步", "_go_prev", "disabled"},
    {2, "fixed", false, false, "template", false, "", "DDD", "3 / 3", "保存修正后论文", "_export_fix", "normal", "上一步", "_go_prev", "normal"},
    {2, "fixed", true, false, "template", false, "", "DDD", "3 / 3", "保存修正后论文", "_export_fix", "normal", "上一步", "_go_prev", "normal"},
    {2, "fixed", false, true, "template", false, "", "DDD", "3 / 3", "保存修正后论文", "_export_fix", "disabled", "上一步", "_go_prev", "normal"},
    {2, "saved", false, false, "template", false, "", "DDD", "3 / 3", "完成", "", "disabled", "再处理一篇", "_reset_wizard", "normal"},
    {2, "saved", true, true, "template", false, "", "DDD", "3 / 3", "完成", "", "disabled", "再处理一篇", "_reset_wizard", "normal"},
    // a state no transition produces: drawn as all done, start over offered
    {3, "idle", false, false, "template", false, "", "DDD", "3 / 3", "再处理一篇", "_reset_wizard", "normal", "上一步", "_go_prev", "disabled"},
};

// Sets every input of the row, so nothing carries over from the row before, and then redraws. The
// refresh command must already be registered, as the redraw is called through Tcl.
void drive(App& app, const Row& r) {
  app.step_index = r.step;
  app._fix_phase = r.phase;
  app._errored = r.errored;
  app.running = r.running;
  app.input_mode.set(r.mode);
  app._manual_filled = r.manual_filled;
  app.template_path.set(r.tpl);
  interp().call({"::vlm::test_refresh"});
}

// One app serves all the rows, so each redraw also has to undo what the previous state drew, such
// as colours, texts and commands.
TEST(WizardRules, EachStateRowDrawsItsButtonsAndCircles) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // A redraw disables a button whose command does not exist, so the commands named in the table
  // must be there before a "normal" state can be expected.
  testing::define_pending_commands(tk);
  // The handler keeps a reference to `app`, which is why it is deleted at the end of the test.
  tk.command("::vlm::test_refresh", [&app](const tk::Words&) {
    app._refresh_wizard();
    return std::string();
  });
  // A command no row expects by name. In the "saved" rows, where `next_cmd` is empty, finding it
  // again proves that the redraw left the button's command alone.
  const std::string sentinel = "::vlm::previous_command";
  for (const Row& r : ROWS) {
    SCOPED_TRACE(std::string("step ") + std::to_string(r.step) + " " + r.phase +
                 (r.errored ? " errored" : "") + (r.running ? " running" : "") + " " + r.mode);
    // This must come before `drive`; set afterwards, it would overwrite the command under test.
    tk.call({app._next_btn, "configure", "-command", sentinel});
    drive(app, r);
    for (int i = 0; i < 3; ++i) {
      std::string circle = cget(app._step_circle[i], "-text");
      std::string fg = cget(app._step_circle[i], "-fg");
      std::string ring = cget(app._step_circle[i], "-highlightbackground");
      std::string title = cget(app._step_title[i], "-fg");
      switch (r.circles[i]) {
        case 'D':
          EXPECT_EQ(circle, "✔");
          EXPECT_EQ(fg, OKC);
          EXPECT_EQ(ring, OKC);
          EXPECT_EQ(title, INK);
          break;
        case 'X':
          EXPECT_EQ(circle, "✕");
          EXPECT_EQ(fg, ERRC);
          EXPECT_EQ(ring, ERRC);
          EXPECT_EQ(title, INK);
          break;
        case 'C':
          EXPECT_EQ(circle, std::to_string(i + 1));
          EXPECT_EQ(fg, ACCENT);
          EXPECT_EQ(ring, ACCENT);
          EXPECT_EQ(title, INK);
          break;
        // This branch is 'P'. A pending circle shows its number as a current one does, so only the
        // colours tell the two apart.
        default:
          EXPECT_EQ(circle, std::to_string(i + 1));
          EXPECT_EQ(fg, "#8b8378");
          EXPECT_EQ(ring, "#c9c1ae");
          EXPECT_EQ(title, MUTED);
      }
      EXPECT_EQ(cget(app._step_circle[i], "-bg"), "#ffffff");
      if (i < 2) {
        // A connector takes the state of the circle with the same index. With "DXP" the first line
        // is in the done colour and the second, after the failed step, stays pale.
        EXPECT_EQ(cget(app._step_line[i], "-bg"), r.circles[i] == 'D' ? OKC : "#e3dccb");
      }
    }
    EXPECT_TRUE(app._step_line[2].empty());  // the last step has no connector
    EXPECT_EQ(cget(app._step_counter, "-text"), r.counter);
    EXPECT_EQ(cget(app._next_btn, "-text"), r.next_text);
    // The width is worked out again for each text, so "完成" gets 6 and "① 按通用规范继续" gets 18 on the
    // same button.
    EXPECT_EQ(cget(app._next_btn, "-width"), std::to_string(_btn_display_width(r.next_text)));
    // The table holds bare method names; `App::cmd` turns them into the command names that Tcl
    // knows.
    EXPECT_EQ(cget(app._next_btn, "-command"), *r.next_cmd ? App::cmd(r.next_cmd) : sentinel);
    EXPECT_EQ(cget(app._next_btn, "-state"), r.next_state);
    EXPECT_EQ(cget(app._next_btn, "-style"), "Primary.TButton");
    EXPECT_EQ(cget(app._prev_btn, "-text"), r.prev_text);
    EXPECT_EQ(cget(app._prev_btn, "-width"), std::to_string(_btn_display_width(r.prev_text)));
    EXPECT_EQ(cget(app._prev_btn, "-command"), App::cmd(r.prev_cmd));
    EXPECT_EQ(cget(app._prev_btn, "-state"), r.prev_state);
  }
  // Leaves the app idle whichever row comes last in the table.
  app.running = false;
  tk.delete_command("::vlm::test_refresh");
  testing::undefine_pending_commands(tk);
}

TEST(WizardRules, ACommandThatDoesNotExistLeavesItsButtonDisabled) {
  App& app = fresh_app();
  // The step runner is built: the first state's buttons work.
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 按通用规范继续");
  EXPECT_EQ(cget(app._next_btn, "-command"), App::cmd("_run_step"));
  EXPECT_EQ(cget(app._next_btn, "-state"), "normal");
  // On the first step the back button is disabled anyway. Moving to step two makes it "normal"
  // first, so the later change can come only from the missing command.
  app.step_index = 1;
  app._refresh_wizard();
  EXPECT_EQ(cget(app._prev_btn, "-state"), "normal");
  // Without its command the same redraw disables the button.
  interp().delete_command(App::cmd("_run_step"));
  // Deleting a command does not touch the buttons; they change at the next redraw, which looks the
  // commands up again.
  interp().delete_command(App::cmd("_go_prev"));
  app._refresh_wizard();
  EXPECT_EQ(cget(app._next_btn, "-state"), "disabled");
  EXPECT_EQ(cget(app._prev_btn, "-state"), "disabled");
}

TEST(WizardRules, TimelineTextsAndStartState) {
  App& app = fresh_app();
  EXPECT_EQ(app._step_circle.size(), 3u);
  const char* titles[] = {"提取学校模板要求", "论文格式检查", "一键格式修正"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cget(app._step_title[i], "-text"), titles[i]);
  // Tk returns an empty manager name for a widget that exists but has not been placed by any
  // geometry manager, so the bar can be configured before it is shown.
  EXPECT_EQ(interp().call({"winfo", "manager", app.progress}), "");  // hidden until a step runs
  EXPECT_EQ(cget(app.progress, "-mode"), "indeterminate");
  // The label is tied to the variable, so setting `status_var` is enough to change the text on
  // screen.
  EXPECT_EQ(cget(app.status_lbl, "-textvariable"), app.status_var.name());
  EXPECT_EQ(app.status_var.get(), "请按步骤操作");
  EXPECT_EQ(cget(app.status_dot, "-fg"), MUTED);
  EXPECT_EQ(cget(app._prev_btn, "-style"), "TButton");
}

}  // namespace
}  // namespace velmora::gui
