// The main window: frame, file card and input modes, profile box, status bar and step outcomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/app.h"
#include "gui/icon.h"
#include "gui/look.h"
#include "gui/settings.h"
#include "gui_test_util.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using testing::fresh_app;
using testing::interp;
using testing::Recorder;
using velmora::testing::TempDir;

// The option name carries its dash. Tk hands back strings, so numbers and states are compared as
// text.
std::string cget(const std::string& w, const std::string& opt) {
  return interp().call({w, "cget", opt});
}

// Mapped labels in `parent` and below whose text is `text`.
std::vector<std::string> find_by_text(const std::string& parent, const std::string& text) {
  tk::Interp& tk = interp();
  std::vector<std::string> out, todo{parent};
  // An explicit stack replaces recursion. The parent itself is examined too, and matches come out
  // in no useful order, so callers count them or take the one they expect.
  while (!todo.empty()) {
    std::string w = todo.back();
    todo.pop_back();
    for (const auto& c : tk.split_list(tk.call({"winfo", "children", w}))) todo.push_back(c);
    std::string t;
    // Widgets such as frames have no -text option; try_call lets the walk pass over them. The text
    // must match exactly, including leading spaces.
    if (tk.try_call({w, "cget", "-text"}, &t) && t == text) out.push_back(w);
  }
  return out;
}

// Tk lists the children in packing order, which the layout tests read as order from top to bottom.
// A widget that has been taken out of the packer is absent from the list.
std::vector<std::string> packed_in(const std::string& parent) {
  return interp().split_list(interp().call({"pack", "slaves", parent}));
}

// Tk answers with a flat list of names and values. A padding may be one number for both sides or a
// pair, such as "2 6" for 2 above and 6 below.
std::string pack_option(const std::string& w, const std::string& opt) {
  auto info = interp().split_list(interp().call({"pack", "info", w}));
  for (std::size_t i = 0; i + 1 < info.size(); i += 2)
    if (info[i] == opt) return info[i + 1];
  return "";
}

// The temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before the path is returned. Binary mode keeps the bytes as given.
std::string write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(MainWindow, InitialGeometryByScreen) {
  // Screen size goes in, window size and zoom come out. The sizes fit 0.86 of the width and 0.88
  // of the height, rounded down: 1366x768 gives 1174x675. The result is then capped at 1180x880,
  // raised to at least 1040x660 and last cut to the screen, so 800x600 stays 800x600.
  struct Case {
    int sw, sh, w, h;
    bool zoomed;
  } cases[] = {
      {1920, 1080, 1180, 880, true},  {1440, 900, 1180, 792, true},  // bounds inclusive
      {1366, 768, 1174, 675, false},  {1100, 768, 1040, 675, false},  // minimum bounds it
      {1024, 768, 1024, 675, false},  // ... but the screen bounds the minimum
      {1439, 1200, 1180, 880, false},
      {1040, 660, 1040, 660, false},  // the smallest screen the window is made for
      {1280, 800, 1100, 704, false},
      {800, 600, 800, 600, false},    // never larger than the screen
  };
  for (const auto& c : cases) {
    InitialGeometry g = _initial_geometry(c.sw, c.sh);
    EXPECT_EQ(g.width, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(g.height, c.h) << c.sw << "x" << c.sh;
    // Both screen bounds must be met: 1439x1200 is one pixel too narrow for zooming, and its ample
    // height does not make up for that.
    EXPECT_EQ(g.zoomed, c.zoomed) << c.sw << "x" << c.sh;
  }
}

TEST(MainWindow, FrameTitleSizeAndLinks) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  EXPECT_EQ(tk.call({"wm", "title", "."}), "Velmora · 桌面版");
  // This matches the smallest screen in the geometry cases, so the user cannot drag the window
  // below the size it is laid out for.
  EXPECT_EQ(tk.call({"wm", "minsize", "."}), "1040 660");
  EXPECT_EQ(cget(".", "-bg"), PAPER);
  EXPECT_EQ(find_by_text(".", "V e l m o r a").size(), 1u);
  EXPECT_EQ(find_by_text(".", "QUILLMARK · 高校论文格式规范引擎").size(), 1u);
  EXPECT_EQ(find_by_text(".", "Velmora · 桌面版 — 本机处理，文件不会上传任何服务器").size(), 1u);

  // A build-tree run has no desktop-shortcut link; the side-window links open their windows
  // on a click, and they keep a fixed font that never rescales.
  EXPECT_TRUE(find_by_text(".", "桌面图标").empty());
  for (auto [text, method] : {std::pair{"关 于", "show_about"}, std::pair{"帮 助", "show_help"},
                              std::pair{"反 馈", "_feedback_dialog"}}) {
    auto links = find_by_text(".", text);
    ASSERT_EQ(links.size(), 1u) << text;
    EXPECT_EQ(cget(links[0], "-state"), "normal") << text;
    EXPECT_EQ(cget(links[0], "-cursor"), "hand2") << text;
    // The binding script is compared and no click is sent, so no side window opens during the
    // test.
    EXPECT_EQ(tk.call({"bind", links[0], "<Button-1>"}), App::cmd(method)) << text;
    // A literal family and size is expected here. A named font such as F_TITLE could be
    // reconfigured later and would change every widget using it.
    EXPECT_EQ(cget(links[0], "-font"), "KaiTi 13");
  }
  // The footer's web-site link.
  auto site = find_by_text(".", OFFICIAL_SITE_TEXT);
  ASSERT_EQ(site.size(), 1u);
  EXPECT_EQ(cget(site[0], "-fg"), "#185FA5");
  EXPECT_EQ(cget(site[0], "-bg"), PAPER);
  EXPECT_EQ(find_by_text(".", "｜").size(), 2u);

  // Status bar starts idle.
  EXPECT_EQ(cget(app.bar_left, "-text"), "就绪 · Velmora v1.3.170 · 本机处理");
  EXPECT_EQ(cget(app.bar_dot, "-fg"), OKC);
  EXPECT_EQ(cget(app.bar_right, "-text"), "请按步骤操作");
}

TEST(MainWindow, ZoomUsesTheWindowAttributeOnX11) {
  tk::Interp& tk = interp();
  fresh_app();
  // The check below holds for X11 only, so the test stops here on another windowing system.
  ASSERT_EQ(tk.call({"tk", "windowingsystem"}), "x11");
  // The Windows state name is refused by X11 Tk: that request would never maximise.
  EXPECT_FALSE(tk.try_call({"wm", "state", ".", "zoomed"}));
  EXPECT_TRUE(_zoom(tk, "."));
  // Takes the zoom back so that it does not outlast this test on the root window.
  tk.call({"wm", "attributes", ".", "-zoomed", "0"});
}

TEST(MainWindow, ResizeRescalesOnlyOnRealWidthChanges) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // The height stays at 700, so width is the only thing that varies. The pause lets Tk apply the
  // new geometry before the handler is called directly.
  auto at_width = [&](int w) {
    tk.call({"wm", "geometry", ".", std::to_string(w) + "x700"});
    testing::settle(std::chrono::milliseconds(50));
    app._on_resize();
  };
  at_width(1170);
  ASSERT_TRUE(app._last_scale.has_value());
  // The factor is the width divided by 900, so 1170 gives 1.3.
  EXPECT_NEAR(*app._last_scale, 1.3, 1e-9);
  EXPECT_DOUBLE_EQ(CUR_SCALE, 1.0);  // the main window never shrinks its fonts
  at_width(1153);                     // factor 1.2811: less than 0.02 away
  // The stored factor is the last one acted on, not the last one seen. At 1153 the distance from
  // 1.3 is about 0.0189, so it stays; at 1152 it is 0.02, and reaching that step is enough.
  EXPECT_NEAR(*app._last_scale, 1.3, 1e-9);
  at_width(1152);  // factor 1.28: acted on
  EXPECT_NEAR(*app._last_scale, 1.28, 1e-9);
  // Even after a rescale was acted on, the title font keeps its size.
  EXPECT_EQ(tk.call({"font", "configure", F_TITLE, "-size"}), "20");
}

TEST(FileCard, StartTextsAndLayout) {
  App& app = fresh_app();
  EXPECT_EQ(cget(app._thesis_name, "-text"), "Word 文档 .docx / .doc / .wps");
  EXPECT_EQ(cget(app._thesis_name, "-fg"), MUTED);
  EXPECT_EQ(cget(app._template_name, "-text"), "用于按学校要求检查 / 修正，更贴合要求");
  EXPECT_EQ(cget(app._thesis_dot, "-text"), "○");
  EXPECT_EQ(cget(app._thesis_lbl, "-text"), "未选择论文");
  EXPECT_EQ(cget(app._tpl_lbl, "-text"), "模板未选（可选）");
  // The leading space is part of the label's text, and the search needs it.
  EXPECT_EQ(find_by_text(app._thesis_box, " 必选").size(), 1u);
  EXPECT_EQ(cget(find_by_text(app._thesis_box, " 必选")[0], "-fg"), CINNABAR);
  EXPECT_EQ(cget(find_by_text(app._template_box, " 可选")[0], "-fg"), MUTED);
  EXPECT_EQ(cget(find_by_text(app._template_box, "模")[0], "-fg"), CINNABAR);
  // From the top: header, paper row, mode row, template row, note, two status lines, the
  // check box; the manual frame and the profile box are hidden.
  std::string card = interp().call({"winfo", "parent", app._thesis_box});
  auto order = packed_in(card);
  auto pos = [&](const std::string& w) {
    // A widget that is not packed gets the length of the list as its position, which lies behind
    // every packed one.
    return std::find(order.begin(), order.end(), w) - order.begin();
  };
  // The comparisons chain neighbours and ask for relative order only, so other widgets may stand
  // between them.
  EXPECT_LT(pos(app._thesis_box), pos(app._mode_frame));
  EXPECT_LT(pos(app._mode_frame), pos(app._template_box));
  EXPECT_LT(pos(app._template_box), pos(app._tpl_info));
  EXPECT_LT(pos(app._tpl_info), pos(app._thesis_row));
  EXPECT_LT(pos(app._thesis_row), pos(app._tpl_row));
  EXPECT_LT(pos(app._tpl_row), pos(app._three_line_chk));
  EXPECT_EQ(std::count(order.begin(), order.end(), app._manual_frame), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), app.profile_box), 0);
  EXPECT_EQ(pack_option(app._template_box, "-pady"), "4");
  EXPECT_EQ(cget(app._manual_btn, "-state"), "normal");
  EXPECT_EQ(cget(app._manual_btn, "-command"), App::cmd("_open_manual_dialog"));
  // The Tk variable holds text, so a ticked box reads as "1".
  EXPECT_EQ(app.three_line_var.get(), "1");
}

TEST(FileCard, PickingThePaperKeepsThePathExactAndNothingElse) {
  App& app = fresh_app();
  TempDir dir;
  // Spaces, brackets, the dollar sign and braces all mean something to Tcl. If the path were
  // pasted into a script instead of passed as one word, it would be split or substituted.
  const std::string path = dir.file("论文 [终稿] $v {1}.docx");
  // The recorder supplies the answer and logs the options, so no real dialog waits for a user.
  Recorder::answer_open_file(path);
  // Puts the wizard where a finished fix leaves it, so that the reset by a new paper can be seen.
  app.step_index = 2;
  app._fix_phase = "fixed";
  // Going through the registered Tcl command, as a button would, also checks that the command
  // exists.
  interp().call({App::cmd("_pick_input")});
  auto calls = Recorder::open_file_calls();
  ASSERT_EQ(calls.size(), 1u);
  // The recorded call is a flat list of option names and values; an option not passed reads as
  // empty.
  auto opt = [&](const std::string& name) {
    for (std::size_t i = 0; i + 1 < calls[0].size(); i += 2)
      if (calls[0][i] == name) return calls[0][i + 1];
    return std::string();
  };
  EXPECT_EQ(opt("-title"), "选择待处理论文");
  auto types = interp().split_list(opt("-filetypes"));
  // Each entry is itself a list of a label and its patterns. Tk offers the first entry as the
  // initial filter, so the order matters.
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(interp().split_list(types[0]), (tk::Words{"Word 文档", "*.docx *.doc *.wps"}));
  EXPECT_EQ(interp().split_list(types[1]), (tk::Words{"所有文件", "*.*"}));

  EXPECT_EQ(app.thesis_path.get(), path);
  EXPECT_EQ(cget(app._thesis_name, "-text"), "论文 [终稿] $v {1}.docx");
  EXPECT_EQ(cget(app._thesis_name, "-fg"), INK);
  EXPECT_EQ(cget(app._thesis_dot, "-text"), "✓");
  EXPECT_EQ(cget(app._thesis_dot, "-fg"), OKC);
  EXPECT_EQ(cget(app._thesis_lbl, "-text"), "论文已选择");
  // The fix results held belonged to the paper chosen before: the new paper is checked first.
  EXPECT_EQ(app.step_index, 1);
  EXPECT_EQ(app._fix_phase, "idle");
  // The button text is derived from the step, so it shows that the wizard was redrawn and not
  // merely that the index was changed.
  EXPECT_EQ(cget(app._next_btn, "-text"), "② 开始检查");

  // A cancelled dialog changes nothing, and neither does the same paper chosen again.
  app.step_index = 2;
  app._fix_phase = "fixed";
  // Tk's file dialog returns an empty string when it is cancelled.
  Recorder::answer_open_file("");
  app._pick_input();
  EXPECT_EQ(app.thesis_path.get(), path);
  EXPECT_EQ(cget(app._thesis_lbl, "-text"), "论文已选择");
  Recorder::answer_open_file(path);
  app._pick_input();
  EXPECT_EQ(app.step_index, 2);
  EXPECT_EQ(app._fix_phase, "fixed");

  // While a step runs the paper cannot change under it.
  app.running = true;
  // Forgets the earlier dialogs, so the empty list below speaks of this attempt alone.
  Recorder::clear();
  Recorder::answer_open_file(dir.file("另一篇.docx"));
  app._pick_input();
  // Reset before the checks, because a failing ASSERT would leave the test with the flag still
  // set.
  app.running = false;
  // The refusal comes before the dialog is opened: the user gets one message box and has nothing
  // to choose in vain.
  EXPECT_TRUE(Recorder::open_file_calls().empty());
  EXPECT_EQ(app.thesis_path.get(), path);
  ASSERT_EQ(Recorder::message_boxes().size(), 1u);
}

TEST(FileCard, NewTemplateDropsTheOldProfileAndRestartsTheWizard) {
  App& app = fresh_app();
  TempDir dir;
  std::string tpl_a = dir.file("甲校模板.docx"), tpl_b = dir.file("乙校模板.docx");
  std::string profile = write_file(dir.file("vlm_profile_a.json"), "{\"tables\": {}}");

  Recorder::answer_open_file(tpl_a);
  app._pick_template();
  EXPECT_EQ(app.template_path.get(), tpl_a);
  EXPECT_EQ(cget(app._template_name, "-text"), "甲校模板.docx");
  EXPECT_EQ(cget(app._tpl_lbl, "-text"), "模板已选择");
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 提取模板要求");

  // Step one extracted the profile of school A; the student went on to the fix.
  app.profile_path.set(profile);
  app._update_profile_box();
  app.step_index = 2;
  app._fix_phase = "fixed";
  app._errored = true;
  app._profile_confirmed = true;
  app._profile_abandoned = true;

  // The same template again: its profile still belongs to it and stays.
  app._pick_template();
  EXPECT_EQ(app.profile_path.get(), profile);
  EXPECT_EQ(app.step_index, 2);
  // Confirming or abandoning a profile is undone by each pick, even by one that keeps the profile
  // and the step.
  EXPECT_FALSE(app._profile_confirmed);
  EXPECT_FALSE(app._profile_abandoned);

  // Another school's template: checking against A's profile would be wrong.
  Recorder::answer_open_file(tpl_b);
  app._pick_template();
  EXPECT_EQ(app.template_path.get(), tpl_b);
  EXPECT_EQ(app.profile_path.get(), "");
  // An empty manager name means that no geometry manager holds the box: it still exists but is not
  // shown.
  EXPECT_EQ(interp().call({"winfo", "manager", app.profile_box}), "");
  EXPECT_EQ(app.step_index, 0);
  EXPECT_EQ(app._fix_phase, "idle");
  EXPECT_FALSE(app._errored);
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 提取模板要求");
  EXPECT_EQ(cget(app._step_counter, "-text"), "1 / 3");
  EXPECT_EQ(cget(app.bar_left, "-text"), "就绪 · Velmora v1.3.170 · 本机处理");

  // While a step runs the template cannot change under it.
  app.running = true;
  Recorder::clear();
  Recorder::answer_open_file(tpl_a);
  app._pick_template();
  EXPECT_EQ(app.template_path.get(), tpl_b);
  EXPECT_TRUE(Recorder::open_file_calls().empty());
  auto boxes = Recorder::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The recorded options are searched as a flat list, so it does not matter which option carries
  // the text.
  EXPECT_NE(std::find(boxes[0].begin(), boxes[0].end(), "上一步还在处理中，请稍候…"), boxes[0].end());
  app.running = false;
}

TEST(FileCard, InputModesAreExclusiveAndTemplateModeDropsTheProfile) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  TempDir dir;
  std::string profile = write_file(dir.file("p.json"), "{}");
  // Both paths are filled before the switch, so that a mode change which clears them would be
  // noticed.
  app.template_path.set(dir.file("模板.docx"));
  app.profile_path.set(profile);

  app.input_mode.set("manual");
  // A Tk radio button first sets its variable and then runs its command; the test keeps that order
  // because the method reads the new mode from the variable.
  app._set_input_mode();
  std::string card = tk.call({"winfo", "parent", app._mode_frame});
  auto order = packed_in(card);
  auto after_mode = std::find(order.begin(), order.end(), app._mode_frame) + 1;
  ASSERT_NE(after_mode, order.end());
  // The frame of the chosen mode takes the place right behind the mode row, and the other mode's
  // frame leaves the packer.
  EXPECT_EQ(*after_mode, app._manual_frame);
  EXPECT_EQ(std::count(order.begin(), order.end(), app._template_box), 0);
  EXPECT_EQ(pack_option(app._manual_frame, "-pady"), "2 6");
  EXPECT_EQ(app.template_path.get(), dir.file("模板.docx"));  // nothing cleared
  EXPECT_EQ(app.profile_path.get(), profile);
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 填写格式要求");  // ignores the template

  // Stands for a completed manual dialog. Setting the fields changes nothing on screen, so the
  // status texts and the wizard are each refreshed afterwards.
  app._manual_filled = true;
  app.manual_profile_path = profile;
  app._refresh_manual_status();
  app._refresh_wizard();
  EXPECT_EQ(cget(app._manual_btn, "-text"), "重新填写格式 ›");
  EXPECT_EQ(cget(app._manual_btn, "-bg"), "#f0e7d2");
  EXPECT_EQ(cget(app._manual_status, "-text"), "✓ 已填写手动格式（点此修改）");
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 使用手动格式");

  // Running the mode command twice is harmless.
  app._set_input_mode();
  order = packed_in(card);
  // Counting the frame shows that a second run does not pack it twice.
  EXPECT_EQ(std::count(order.begin(), order.end(), app._manual_frame), 1);

  app.input_mode.set("template");
  tk.call({App::cmd("_set_input_mode")});
  order = packed_in(card);
  after_mode = std::find(order.begin(), order.end(), app._mode_frame) + 1;
  EXPECT_EQ(*after_mode, app._template_box);
  EXPECT_EQ(std::count(order.begin(), order.end(), app._manual_frame), 0);
  EXPECT_EQ(pack_option(app._template_box, "-pady"), "2");  // not the 6 it was built with
  // The two directions differ: entering manual mode keeps the template and the profile, while
  // returning to template mode drops the manual data and the profile. Otherwise a manually written
  // profile would pass for one taken from the template.
  EXPECT_FALSE(app._manual_filled);
  EXPECT_EQ(app.manual_profile_path, "");
  EXPECT_EQ(app.profile_path.get(), "");
  EXPECT_EQ(cget(app._manual_btn, "-text"), "手动填写格式要求 ›");
  EXPECT_EQ(cget(app._manual_status, "-text"), "");
  EXPECT_EQ(cget(app._next_btn, "-text"), "① 提取模板要求");
}

TEST(ProfileBox, ShownWhileAProfileFileExists) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  TempDir dir;
  std::string card = tk.call({"winfo", "parent", app._mode_frame});
  // Gives an empty string when the widget is not packed or is the last one, so a comparison fails
  // plainly in both cases.
  auto next_after = [&](const std::string& w) {
    auto order = packed_in(card);
    auto it = std::find(order.begin(), order.end(), w);
    return it == order.end() || it + 1 == order.end() ? std::string() : *(it + 1);
  };

  // A path alone is not enough: with no file behind it, the box stays hidden.
  app.profile_path.set(dir.file("missing.json"));
  app._update_profile_box();
  EXPECT_EQ(tk.call({"winfo", "manager", app.profile_box}), "");

  // The content is not JSON on purpose. Showing the box depends on the file existing, not on its
  // being readable as a profile.
  std::string profile = write_file(dir.file("p.json"), "not json at all");
  // Blanks around the path are ignored when the file is looked up.
  app.profile_path.set("  " + profile + " ");
  app._update_profile_box();
  EXPECT_EQ(next_after(app._template_box), app.profile_box);
  EXPECT_EQ(app.profile_info_var.get(), "已载入模板格式");
  EXPECT_EQ(pack_option(app.profile_box, "-pady"), "2 4");

  tk.call({App::cmd("_clear_profile")});
  EXPECT_EQ(app.profile_path.get(), "");
  EXPECT_EQ(tk.call({"winfo", "manager", app.profile_box}), "");

  app.input_mode.set("manual");
  app._set_input_mode();
  app._manual_filled = true;
  app.profile_path.set(profile);
  app._update_profile_box();
  // The box follows the frame of the current mode, so its place differs from the one in template
  // mode.
  EXPECT_EQ(next_after(app._manual_frame), app.profile_box);
  EXPECT_EQ(app.profile_info_var.get(), "已填写手动格式");
}

TEST(ProfileBox, ThreeLineDefaultFollowsTheProfileUntilTouched) {
  App& app = fresh_app();
  TempDir dir;
  // A value that is null or missing, or a file of the wrong shape, gives the default, which is on.
  // Any other value counts by its truth: 0 and the empty string turn the box off, while "yes"
  // turns it on.
  struct Case {
    const char* json;
    bool want;
  } cases[] = {
      {R"({"tables": {"threeLine": false}})", false},
      {R"({"tables": {"threeLine": true}})", true},
      {R"({"tables": {"threeLine": null}})", true},
      {R"({"tables": {}})", true},
      {R"({"source": "manual"})", true},
      {R"({"tables": {"threeLine": 0}})", false},
      {R"({"tables": {"threeLine": ""}})", false},
      {R"({"tables": {"threeLine": "yes"}})", true},
      {R"(null)", true},
      {R"([1, 2])", true},                       // not an object: the default
      {R"({"tables": [false]})", true},
      {R"({broken)", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string p = write_file(dir.file("p" + std::to_string(n++) + ".json"), c.json);
    // Starts from the opposite of the wanted value, so the case passes only if the update really
    // sets the box.
    app.three_line_var.set_bool(!c.want);
    app.profile_path.set(p);
    app._update_profile_box();
    EXPECT_EQ(app.three_line_var.get_bool(), c.want) << c.json;
  }
  // Once the user has clicked the box, profiles no longer move it.
  app.profile_path.set(write_file(dir.file("off.json"), R"({"tables": {"threeLine": false}})"));
  // The box is set against what the profile says. Without the toggle command, which marks it as
  // touched, the update would switch it off.
  app.three_line_var.set_bool(true);
  interp().call({App::cmd("_on_three_line_toggle")});
  app._update_profile_box();
  EXPECT_TRUE(app.three_line_var.get_bool());
}

TEST(PriorityNote, RoundedBoxFollowsTheCanvas) {
  auto pts = _round_pts(1, 1, 100, 40, 10);
  // Twelve points with two coordinates each. With left and top 1, right 100 and radius 10, the
  // outline starts at 11,1, runs to 90,1 and reaches the corner at 100,1; it ends at the top left
  // corner.
  ASSERT_EQ(pts.size(), 24u);
  EXPECT_EQ(std::vector<double>(pts.begin(), pts.begin() + 6), (std::vector<double>{11, 1, 90, 1, 100, 1}));
  EXPECT_EQ(std::vector<double>(pts.end() - 4, pts.end()), (std::vector<double>{1, 11, 1, 1}));

  App& app = fresh_app();
  tk::Interp& tk = interp();
  // Tk reports a width of 1 until a window has been laid out, so the events are handled before
  // measuring.
  testing::settle();
  int w = std::stoi(tk.call({"winfo", "width", app._tpl_info}));
  ASSERT_GT(w, 2);
  // Canvas items are numbered from 1 in order of creation: item 1 is the rounded outline and item
  // 2 the window that holds the text.
  std::string body = tk.call({app._tpl_info, "itemcget", "2", "-window"});
  int h = std::stoi(tk.call({"winfo", "reqheight", body}));
  EXPECT_EQ(cget(app._tpl_info, "-height"), std::to_string(h + 4));
  auto coords = tk.split_list(tk.call({app._tpl_info, "coords", "1"}));
  ASSERT_EQ(coords.size(), 24u);
  // The third number is the right edge less the radius, and the right edge lies 2 pixels inside
  // the canvas.
  EXPECT_DOUBLE_EQ(std::stod(coords[2]), w - 2 - 10);
  // The outline's bottom is at h + 2 in a canvas of height h + 4, which leaves 2 pixels below it.
  EXPECT_DOUBLE_EQ(std::stod(coords[13]), h + 2);
  EXPECT_EQ(tk.call({app._tpl_info, "itemcget", "2", "-width"}), std::to_string(w - 4));
}

TEST(StatusBar, FourStatesAndAFallback) {
  App& app = fresh_app();
  // The hint is optional so that a missing one and an empty one can be told apart; both give the
  // state's own text. An unknown state borrows the idle texts but has the muted colour.
  struct Case {
    const char* state;
    std::optional<std::string> hint;
    const char* color;
    const char* left;
    const char* right;
  } cases[] = {
      {"idle", std::nullopt, OKC, "就绪 · Velmora v1.3.170 · 本机处理", "请按步骤操作"},
      {"running", std::nullopt, RUN, "处理中…", "正在处理"},
      {"running", std::string(""), RUN, "处理中…", "正在处理"},
      {"running", std::string("论文格式检查"), RUN, "处理中…", "论文格式检查"},
      {"done", std::nullopt, OKC, "已完成", "可再处理一篇"},
      {"error", std::nullopt, ERRC, "出错", "请重试或联系客服"},
      {"whatever", std::nullopt, MUTED, "就绪 · Velmora v1.3.170 · 本机处理", "请按步骤操作"},
  };
  for (const auto& c : cases) {
    // The same app takes all the cases in turn, so each state must overwrite everything the one
    // before it set.
    app._set_bar(c.state, c.hint);
    EXPECT_EQ(cget(app.bar_dot, "-fg"), c.color) << c.state;
    EXPECT_EQ(cget(app.bar_left, "-fg"), c.color) << c.state;
    EXPECT_EQ(cget(app.bar_left, "-text"), c.left) << c.state;
    EXPECT_EQ(cget(app.bar_right, "-text"), c.right) << c.state;
    EXPECT_EQ(cget(app.bar_right, "-fg"), MUTED) << c.state;
  }
}

TEST(StepOutcomes, SuccessMovesTheWizard) {
  App& app = fresh_app();
  app._on_step_done(0, "profile");
  EXPECT_EQ(app.step_index, 1);
  // The step index moves at once, but the status line is posted to the event loop and is right
  // only after the events have been handled.
  testing::settle(std::chrono::milliseconds(20));
  EXPECT_EQ(app.status_var.get(), "已完成");
  EXPECT_EQ(cget(app.status_lbl, "-fg"), OKC);
  EXPECT_EQ(cget(app.bar_left, "-text"), "已完成");
  EXPECT_EQ(cget(app._step_circle[0], "-text"), "✔");
  EXPECT_EQ(cget(app._step_line[0], "-bg"), OKC);

  app._on_step_done(1, "check");
  EXPECT_EQ(app.step_index, 2);
  app._on_step_done(2, "fix");
  // There is no fourth step, so the index stays at 2 and the fix phase tells a finished fix from
  // one still to be run.
  EXPECT_EQ(app.step_index, 2);
  EXPECT_EQ(app._fix_phase, "fixed");
  EXPECT_EQ(cget(app._step_circle[2], "-text"), "✔");
  EXPECT_EQ(cget(app._step_counter, "-text"), "3 / 3");
  EXPECT_EQ(cget(app._next_btn, "-text"), "保存修正后论文");
  testing::settle(std::chrono::milliseconds(20));
  EXPECT_EQ(app.status_var.get(), "修正完成，请点击「保存修正后论文」");
  EXPECT_TRUE(Recorder::message_boxes().empty());
}

TEST(StepOutcomes, FailureMarksTheStepAndShowsItsBox) {
  App& app = fresh_app();
  // Reads one option of the i-th recorded box, or an empty string if there are not that many
  // boxes.
  auto box = [](std::size_t i, const std::string& opt) {
    auto boxes = Recorder::message_boxes();
    for (std::size_t k = 0; i < boxes.size() && k + 1 < boxes[i].size(); k += 2)
      if (boxes[i][k] == opt) return boxes[i][k + 1];
    return std::string();
  };
  app.step_index = 1;
  // The message contains %s to show that it is displayed as it stands and not used as a format.
  app._on_step_error(1, "check", "文件不存在：/x/论文 %s.docx");
  EXPECT_TRUE(app._errored);
  // The wizard stays on the failed step, and its button offers the same step again.
  EXPECT_EQ(app.step_index, 1);
  EXPECT_EQ(cget(app._step_circle[1], "-text"), "✕");
  EXPECT_EQ(cget(app._step_circle[1], "-fg"), ERRC);
  EXPECT_EQ(cget(app._next_btn, "-text"), "② 开始检查");
  EXPECT_EQ(cget(app.bar_left, "-text"), "出错");
  testing::settle(std::chrono::milliseconds(20));
  EXPECT_EQ(app.status_var.get(), "未能完成，请查看提示");
  EXPECT_EQ(cget(app.status_dot, "-fg"), ERRC);
  EXPECT_EQ(box(0, "-title"), "处理出错");
  EXPECT_EQ(box(0, "-message"), "文件不存在：/x/论文 %s.docx");
  EXPECT_EQ(box(0, "-icon"), "error");

  app.step_index = 2;
  app._fix_phase = "fixed";
  // Cleared by hand, since the first failure set it and the second must start from a clean state.
  app._errored = false;
  app._on_step_error(2, "fix", "磁盘已满");
  // A failed fix leaves nothing to save, so the phase falls back and the button offers the fix,
  // not the save.
  EXPECT_EQ(app._fix_phase, "idle");
  EXPECT_EQ(cget(app._next_btn, "-text"), "一键修正");
  EXPECT_EQ(cget(app._step_circle[2], "-text"), "✕");
  EXPECT_EQ(box(1, "-title"), "一键修正失败");
  std::string msg = box(1, "-message");
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message.
  EXPECT_EQ(msg.rfind("一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n磁盘已满\n\n完整报错已记录到：\n", 0), 0u);
  EXPECT_NE(msg.find(_fix_error_log_path()), std::string::npos);
  EXPECT_NE(_fix_error_log_path().find("vlm_fix_error.log"), std::string::npos);
  EXPECT_NE(msg.find("\n\n遇到问题？看帮助或关注公众号【"), std::string::npos);
  // The length is taken from the text itself because substr counts bytes, and these characters
  // take several bytes each in UTF-8.
  EXPECT_EQ(msg.substr(msg.size() - std::string("】留言。").size()), "】留言。");
}

TEST(WizardState, DiagnosticListKeepsTheLast200FromAnyThread) {
  App& app = fresh_app();
  std::vector<std::thread> threads;
  // Four threads add 100 messages each, so 400 arrive and 200 remain. The thread number is
  // captured by value because the loop variable goes on changing.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&app, t] {
      for (int i = 0; i < 100; ++i) app._debug("[错误] " + std::to_string(t) + ":" + std::to_string(i));
    });
  // All writers must have ended before the list is read here without any locking of its own.
  for (auto& th : threads) th.join();
  EXPECT_EQ(app._msgs.size(), 200u);
  // In a full list the newest message pushes out the oldest, so the size stays at 200.
  app._debug("last");
  EXPECT_EQ(app._msgs.size(), 200u);
  EXPECT_EQ(app._msgs.back(), "last");
}

TEST(WizardState, StatusLineIsPostedFromAWorker) {
  App& app = fresh_app();
  std::thread worker([&] { app._set_status("正在检查论文格式…", RUN); });
  // After the join the worker has surely made its call, so the old text below proves that the
  // change is waiting for the Tk thread.
  worker.join();
  EXPECT_EQ(app.status_var.get(), "请按步骤操作");  // not before the Tk thread runs it
  // Running the event loop on this thread lets the posted change happen; the wait ends as soon as
  // the new text appears.
  ASSERT_TRUE(testing::pump_until([&] { return app.status_var.get() == "正在检查论文格式…"; }));
  EXPECT_EQ(cget(app.status_lbl, "-fg"), RUN);
  EXPECT_EQ(cget(app.status_dot, "-fg"), RUN);
}

TEST(AppIcon, PngOnX11AndSilenceOnBadFiles) {
  tk::Interp& tk = interp();
  TempDir dir;
  std::string png = dir.file("icon.png"), ico = dir.file("icon.ico");
  std::filesystem::copy_file(ICON(), png);
  write_file(ico, "not an icon");
  std::string win = tk.widget("toplevel", ".", {});

  // The candidates are tried in order, and one that fails to load gives way to the next.
  _apply_app_icon(tk, win, false, {ico, png});  // X11 cannot load .ico: the PNG serves
  std::string image = _app_icon_ref(win);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(tk.call({"image", "type", image}), "photo");
  EXPECT_EQ(tk.call({"image", "width", image}), "64");

  // A second window is used because the first already has an icon, which would hide a failed load.
  std::string other = tk.widget("toplevel", ".", {});
  _apply_app_icon(tk, other, false, {dir.file("none.ico"), dir.file("none.png")});
  EXPECT_EQ(_app_icon_ref(other), "");
  _apply_app_icon(tk, other, false, {"", ico});  // unreadable picture: ignored
  EXPECT_EQ(_app_icon_ref(other), "");
  tk.call({"destroy", win});
  tk.call({"destroy", other});
  // The start-up made the shipped icon the default of every window.
  EXPECT_FALSE(_app_icon_ref(".").empty());
}

TEST(AppIcon, OnlyThePackagedWindowsProgramCountsAsFrozen) {
  TempDir dir;
  // This file marks the directory as a build tree, where a program of the right name still does
  // not count as packaged.
  write_file(dir.file("CMakeCache.txt"), "");
  std::filesystem::create_directories(dir.file("dist"));
  // The extension is compared without regard to case, and the mark in the parent directory does
  // not count against a program inside dist.
  EXPECT_TRUE(_is_frozen_exe_path(dir.file("dist/Velmora.EXE")));
  EXPECT_FALSE(_is_frozen_exe_path(dir.file("velmora.exe")));  // build tree
  EXPECT_FALSE(_is_frozen_exe_path(dir.file("dist/velmora")));
  // On Linux the packaged program is "velmora" with its package folder beside it.
  std::filesystem::create_directories(dir.file("pkg/vlm_app"));
  EXPECT_TRUE(_is_frozen_exe_path(dir.file("pkg/velmora")));
  EXPECT_FALSE(_is_frozen_exe_path(dir.file("pkg/other")));
  // With the package folder now beside it as well, the build tree's mark still decides.
  std::filesystem::create_directories(dir.file("vlm_app"));
  EXPECT_FALSE(_is_frozen_exe_path(dir.file("velmora")));  // build tree
  EXPECT_FALSE(_is_frozen_exe_path(""));
  // The running test program is itself no packaged one.
  EXPECT_FALSE(_is_frozen_exe());
}

}  // namespace
}  // namespace velmora::gui
