// The manual format dialog and what confirming it leaves behind, driven as a student drives it:
// pointer clicks and keys through xdotool on the test's display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/json.h"
#include "gui/app.h"
#include "gui/look.h"
#include "gui/manual_form.h"
#include "gui_test_util.h"
#include "platform/user_temp.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::click;
using testing::find_toplevel;
using testing::fresh_app;
using testing::interp;
using testing::Recorder;
using testing::run_steps;
using testing::widget_with_text;
using testing::xdo;

// Drives the manual format dialog and follows its values into the remembered file, the profile and
// the next start. The dialog call blocks until it is closed, so a test queues its steps with
// `run_steps` first; they run inside the dialog's event loop, find controls by their visible texts
// and must end by closing it. What they read is kept in locals and checked after the call returns.
// The remembered file outlives a window, so tests that depend on it clear it before building one.
const char* const TITLE = "手动填写格式要求";

std::string remembered_path() { return testing::test_home() + "/.vlm_desktop/manual_profile.json"; }

// This removes a plain file under that name as well as a folder, which matters because one test
// puts a file there. The error code keeps a failed removal from throwing.
void forget_everything() {
  std::error_code ec;
  std::filesystem::remove_all(testing::test_home() + "/.vlm_desktop", ec);
}

// The control in grid column 1 of the form row labelled `label` (the first such row after the
// section header `section`).
std::string control_of(tk::Interp& tk, const std::string& top, const std::string& section, const std::string& label) {
  // Labels such as 字号 occur in several sections, so the search is anchored at the section header
  // and goes down from its grid row.
  std::string header = widget_with_text(tk, top, section);
  if (header.empty()) return "";
  std::string form = tk.call({"winfo", "parent", header});
  int from = std::stoi(tk.call({"dict", "get", tk.call({"grid", "info", header}), "-row"}));
  // With the header in row 10, rows 11 to 21 are looked at. The range does not stop at the next
  // header, so a label absent from a short section could be found in the one below.
  for (int row = from + 1; row < from + 12; ++row) {
    auto first = tk.split_list(tk.call({"grid", "slaves", form, "-row", std::to_string(row), "-column", "0"}));
    // A row taken out of the grid has no slaves here, so the rows of a hidden section are passed
    // over and the result may be "".
    if (first.empty()) continue;
    if (tk.call({first[0], "cget", "-text"}) != label) continue;
    auto c = tk.split_list(tk.call({"grid", "slaves", form, "-row", std::to_string(row), "-column", "1"}));
    return c.empty() ? "" : c[0];
  }
  return "";
}

// The hint in grid column 2 beside `control`.
std::string hint_beside(tk::Interp& tk, const std::string& control) {
  // The row is read from the control itself, so the hint found belongs to it even where labels
  // repeat. A row without a hint gives "".
  std::string form = tk.call({"winfo", "parent", control});
  std::string row = tk.call({"dict", "get", tk.call({"grid", "info", control}), "-row"});
  auto h = tk.split_list(tk.call({"grid", "slaves", form, "-row", row, "-column", "2"}));
  return h.empty() ? "" : h[0];
}

// Entries and choice boxes keep their value in -textvariable. A check button has that option
// empty, so its -variable is read instead, giving "1" or "0" for the switches here. `try_call` is
// used because not every widget class has both options.
std::string var_of(tk::Interp& tk, const std::string& w) {
  std::string v;
  if (tk.try_call({w, "cget", "-textvariable"}, &v) && !v.empty()) return tk.get_var(v);
  tk.try_call({w, "cget", "-variable"}, &v);
  return tk.get_var(v);
}

// Scrolls the form until `w` is inside the dialog's visible part.
void scroll_into_view(tk::Interp& tk, const std::string& top, const std::string& w) {
  // The controls sit in a form frame inside a canvas, so the canvas is two parents up. `yview
  // moveto` takes a fraction of the form's height: for a control at y 540 in a form 1000 high,
  // (540 - 40) / 1000 = 0.5 puts it 40 pixels below the top edge. The lower bound keeps controls
  // near the top from giving a negative fraction.
  std::string form = tk.call({"winfo", "parent", w});
  std::string canvas = tk.call({"winfo", "parent", form});
  double y = std::stod(tk.call({"winfo", "y", w}));
  double h = std::stod(tk.call({"winfo", "reqheight", form}));
  tk.call({canvas, "yview", "moveto", std::to_string(std::max(0.0, (y - 40) / h))});
  // Tk has to carry out the scroll now, since callers go on to read screen positions or click at
  // them.
  tk.update();
  (void)top;
}

TEST(ManualDialog, FreshFormDefaultsTheLatinFontAndCancelChangesNothing) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  forget_everything();
  std::map<std::string, std::string> seen;
  run_steps({[&] {
               std::string top = find_toplevel(tk, TITLE);
               ASSERT_FALSE(top.empty());
               seen["global"] = var_of(tk, control_of(tk, top, "全局默认（留空=通用规范）", "英文字体（默认 Times New Roman）"));
               seen["size"] = var_of(tk, control_of(tk, top, "正文", "字号"));
               seen["size_state"] = tk.call({control_of(tk, top, "正文", "字号"), "cget", "-state"});
               seen["grab"] = tk.call({"grab", "current"});
               seen["top"] = top;
               // `invoke` runs the button's command without the pointer. Closing the dialog here
               // is what lets the blocked call below return.
               tk.call({widget_with_text(tk, top, "取消"), "invoke"});
             }});
  // The queued step runs while this call waits, so `seen` is filled by the time it returns.
  auto [ok, values] = app._manual_profile_dialog(Json::object());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(seen["global"], "Times New Roman");
  EXPECT_EQ(seen["size"], "");
  EXPECT_EQ(seen["size_state"], "readonly");
  EXPECT_EQ(seen["grab"], seen["top"]);  // modal while open
  // Cancel through the flow leaves every field and file alone.
  run_steps({[&] { tk.call({"destroy", find_toplevel(tk, TITLE)}); }});
  // Here the window is destroyed instead of cancelled by its button, and the whole flow is used
  // instead of the bare dialog; both must count as giving up.
  app._open_manual_dialog();
  EXPECT_FALSE(app._manual_filled);
  EXPECT_TRUE(app._manual_form_values.empty());
  EXPECT_FALSE(std::filesystem::exists(remembered_path()));
}

TEST(ManualDialog, TheWheelScrollsTheFormOverItsRowsAndNeverTurnsAChoice) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  std::map<std::string, std::string> seen;
  run_steps({[&] {
    std::string top = find_toplevel(tk, TITLE);
    std::string size = control_of(tk, top, "① 一级标题", "字号");
    std::string font = control_of(tk, top, "① 一级标题", "中文字体");
    std::string label = widget_with_text(tk, top, "对齐方式");
    std::string canvas = tk.call({"winfo", "parent", tk.call({"winfo", "parent", size})});
    // The first number of `yview` is the fraction of the form above the visible part: 0.0 at the
    // top, growing as the form moves down.
    auto view = [&] { return tk.split_list(tk.call({canvas, "yview"}))[0]; };
    seen["start"] = view();
    // A notch over a choice box, an entry and a label: each scrolls the form.
    tk.call({"event", "generate", size, "<Button-5>"});
    seen["over_choice"] = view();
    tk.call({"event", "generate", font, "<Button-5>"});
    seen["over_entry"] = view();
    tk.call({"event", "generate", label, "<Button-5>"});
    seen["over_label"] = view();
    tk.call({"event", "generate", label, "<Button-4>"});
    seen["back_up"] = view();
    seen["size_value"] = var_of(tk, size);
    tk.call({widget_with_text(tk, top, "取消"), "invoke"});
  }});
  app._manual_profile_dialog(Json::object());
  EXPECT_EQ(seen["start"], "0.0");
  // Each position is compared with the one before it, so a single kind of widget that swallowed
  // the wheel would fail its own line.
  EXPECT_GT(std::stod(seen["over_choice"]), std::stod(seen["start"]));
  EXPECT_GT(std::stod(seen["over_entry"]), std::stod(seen["over_choice"]));
  EXPECT_GT(std::stod(seen["over_label"]), std::stod(seen["over_entry"]));
  EXPECT_LT(std::stod(seen["back_up"]), std::stod(seen["over_label"]));
  EXPECT_EQ(seen["size_value"], "");  // the wheel did not pick a size
}

TEST(ManualDialog, TheDefaultReferenceSwitchHidesAndDropsTheReferenceRows) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // The input mixes a reference font that the switch should suppress, a font name with spaces
  // around it and a key the form does not know, with the keys out of form order.
  Json init = Json::parse(R"J({"ref_use_default": true, "ref_t_zh_font": "黑体", "body_zh_font": "  宋体 ",
                               "unknown_key": "x", "global_en_font": "Arial"})J");
  std::map<std::string, std::string> seen;
  run_steps({[&] {
               std::string top = find_toplevel(tk, TITLE);
               std::string hdr = widget_with_text(tk, top, "参考文献·条目");
               // `winfo manager` is empty for a widget that exists but is not placed, which tells
               // a hidden row from a missing one.
               seen["hidden"] = tk.call({"winfo", "manager", hdr});
               seen["switch_row"] = tk.call({"winfo", "manager", widget_with_text(tk, top, "引用默认格式（GB/T 7714）")});
               seen["page"] = tk.call({"winfo", "manager", widget_with_text(tk, top, "页面边距（留空用通用规范 2.5 厘米）")});
               // Unticking brings the rows back with their texts.
               std::string sw = widget_with_text(tk, top, "使用 GB/T 7714 默认格式（下方参考文献项无需填写）");
               tk.call({sw, "invoke"});
               seen["shown"] = tk.call({"winfo", "manager", hdr});
               seen["title_font"] = var_of(tk, control_of(tk, top, "参考文献·标题", "中文字体"));
               // The switch is ticked again before confirming, so the result is taken with the
               // reference rows hidden although 黑体 is still in one of them.
               tk.call({sw, "invoke"});
               tk.call({widget_with_text(tk, top, "确定，使用此格式"), "invoke"});
             }});
  auto [ok, values] = app._manual_profile_dialog(init);
  EXPECT_EQ(seen["hidden"], "");
  EXPECT_EQ(seen["switch_row"], "grid");
  EXPECT_EQ(seen["page"], "grid");
  EXPECT_EQ(seen["shown"], "grid");
  EXPECT_EQ(seen["title_font"], "黑体");
  ASSERT_TRUE(ok);
  // The dumped texts are compared so that key order counts too. The values follow the form, not
  // the input; 宋体 has lost its spaces, and the reference font and the unknown key are gone.
  EXPECT_EQ(values.dump(), Json::parse(R"J({"global_en_font": "Arial", "body_zh_font": "宋体", "ref_use_default": true,
                                           "_remember": false})J").dump());
  EXPECT_TRUE(init.contains("unknown_key"));  // the caller's map is not changed
}

// A value the profile check would refuse is refused beside its field, in the field's words,
// before any profile is written; the dialog stays open with every value as typed, and the
// corrected value goes through.
TEST(ManualDialog, AValueOutOfRangeIsRefusedBesideItsFieldAndTheOthersAreKept) {
  // Clearing must come before the window is built, because a remembered file is read while the
  // window starts.
  forget_everything();
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // A fixed size and place keeps the layout, and so the positions the pointer is sent to, the same
  // from run to run.
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  app.input_mode.set("manual");
  app._set_input_mode();
  testing::settle(300ms);
  std::string top, after, font;
  std::map<std::string, std::string> seen;
  // Clicks and keys travel through the X server and arrive later. The steps are 400 ms apart so
  // that each one takes effect before the next relies on it: the click must give the entry the
  // focus before "-5" is typed.
  run_steps({[&] {
               top = find_toplevel(tk, TITLE);
               ASSERT_FALSE(top.empty());
               font = control_of(tk, top, "正文", "中文字体");
               // This value is valid and is set through its variable, without focus. It is here to
               // show that refusing another field does not lose it.
               tk.set_var(tk.call({font, "cget", "-textvariable"}), "楷体");
               after = control_of(tk, top, "① 一级标题", "段后间距");
               // The pointer can only hit what is on screen, so the field is scrolled into view
               // one step before it is clicked.
               scroll_into_view(tk, top, after);
             },
             [&] { EXPECT_TRUE(click(tk, after)); },
             [&] { EXPECT_TRUE(xdo({"key", "minus", "5"})); },
             [&] { EXPECT_TRUE(click(tk, widget_with_text(tk, top, "确定，使用此格式"))); },
             [&] {
               // This step comes after the confirming click. Had the dialog accepted -5, its
               // window would be gone by now.
               seen["open"] = tk.call({"winfo", "exists", top});
               const std::string hint = hint_beside(tk, after);
               seen["hint"] = tk.call({hint, "cget", "-text"});
               seen["hint_fg"] = tk.call({hint, "cget", "-fg"});
               seen["after"] = var_of(tk, after);
               seen["font"] = var_of(tk, font);
               seen["grab"] = tk.call({"grab", "current"});
               // The refused field is in view.
               const int y = std::stoi(tk.call({"winfo", "rooty", after})) - std::stoi(tk.call({"winfo", "rooty", top}));
               seen["visible"] = y > 0 && y < std::stoi(tk.call({"winfo", "height", top})) ? "1" : "0";
               seen["written"] = app._manual_filled ? "1" : "0";
               testing::screenshot("manual_dialog_value_refused", std::stoi(tk.call({"winfo", "rootx", top})),
                                   std::stoi(tk.call({"winfo", "rooty", top})), std::stoi(tk.call({"winfo", "width", top})),
                                   std::stoi(tk.call({"winfo", "height", top})));
               // Corrected, it goes through.
               tk.set_var(tk.call({after, "cget", "-textvariable"}), "6");
               tk.call({widget_with_text(tk, top, "确定，使用此格式"), "invoke"});
             }},
            400ms);
  // The steps take about two seconds, much longer than the settling below. The checks can follow
  // directly because `invoke` does not come back before the dialog has closed.
  tk.call({app._manual_btn, "invoke"});
  testing::settle(300ms);
  EXPECT_EQ(seen["open"], "1");
  EXPECT_EQ(seen["hint"], "段后间距应为 0 到 1584 磅");
  EXPECT_EQ(seen["hint_fg"], ERRC);
  EXPECT_EQ(seen["after"], "-5");
  EXPECT_EQ(seen["font"], "楷体");
  EXPECT_EQ(seen["grab"], top);
  EXPECT_EQ(seen["visible"], "1");
  EXPECT_EQ(seen["written"], "0");
  ASSERT_TRUE(app._manual_filled);
  EXPECT_EQ(app._manual_form_values["1_after"], "6");
  EXPECT_EQ(app._manual_form_values["body_zh_font"], "楷体");
  // The file itself is read, not the values in memory: the typed text "6" has to arrive there as
  // the number 6.0 under level 1.
  Json profile = parse_json(velmora::testing::read_file(app.manual_profile_path));
  EXPECT_EQ(profile["levels"]["1"]["after_pt"], 6.0);
  EXPECT_EQ(profile["levels"]["body"]["zh_font"], "楷体");
  forget_everything();
}

// What the form cannot use is refused beside its field too, in the field's own words: a text
// that is no number, a fixed spacing without its value, margins that leave the page too little
// room. The form stays open with every value as typed, refused or not; corrected, it goes
// through.
TEST(ManualDialog, TextsThatAreNoNumberAndMarginsWithoutRoomAreRefusedBesideTheirFields) {
  forget_everything();
  App& app = fresh_app();
  tk::Interp& tk = interp();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  app.input_mode.set("manual");
  app._set_input_mode();
  testing::settle(300ms);
  const std::string PAGE = "页面边距（留空用通用规范 2.5 厘米）";
  struct Row {
    std::string section, label, typed;
    std::string refusal;    // shown beside the field; "" when it is not refused
    std::string corrected;  // typed once the refusals are read ("" leaves the value as it is)
  };
  // Refused and accepted rows are mixed on purpose. The left margin of 30 lies within the single
  // range of 0 to 55.87 and is stopped only by the limit of 10.5 on both side margins together.
  // The fixed spacing type is accepted, and its empty value is what gets refused.
  const std::vector<Row> rows = {
      {"正文", "中文字体", "楷体", "", ""},
      {"正文", "首行缩进", "2字符", "首行缩进应为 0，或 0.01 到 132 字符，只填数字", "2"},
      {"正文", "行距类型", "固定值(磅)", "", ""},
      {"正文", "行距值", "", "行距值应为 0，或 1 到 1584 磅，固定值不能留空", "20"},
      {"① 一级标题", "段后间距", "12", "", ""},
      {PAGE, "上", "2.5厘米", "上边距应为 0 到 55.87 厘米，只填数字", "2.5"},
      {PAGE, "左", "30", "左右边距合计应不超过 10.5 厘米（A4 页宽的一半）", "3"},
  };
  std::string top;
  // One map per row, under the same index, so what was read can be matched with its row after the
  // dialog is gone.
  std::vector<std::map<std::string, std::string>> seen(rows.size());
  std::string open, grab;
  // `top` is captured by reference because it is still empty here and is filled by the first step.
  auto shoot = [&](const std::string& name) {
    testing::screenshot(name, std::stoi(tk.call({"winfo", "rootx", top})), std::stoi(tk.call({"winfo", "rooty", top})),
                        std::stoi(tk.call({"winfo", "width", top})), std::stoi(tk.call({"winfo", "height", top})));
  };
  auto control = [&](const Row& row) { return control_of(tk, top, row.section, row.label); };
  run_steps({[&] {
               top = find_toplevel(tk, TITLE);
               ASSERT_FALSE(top.empty());
               // Every value is in place before the single confirm, so all refusals have to appear
               // together and not one per attempt.
               for (const Row& row : rows) tk.set_var(tk.call({control(row), "cget", "-textvariable"}), row.typed);
               tk.call({widget_with_text(tk, top, "确定，使用此格式"), "invoke"});
             },
             [&] {
               open = tk.call({"winfo", "exists", top});
               grab = tk.call({"grab", "current"});
               for (std::size_t i = 0; i < rows.size(); ++i) {
                 const std::string c = control(rows[i]);
                 seen[i]["value"] = var_of(tk, c);
                 // A field need not have a hint. The keys are then left out, and the checks below
                 // test for them before reading the colour.
                 if (std::string hint = hint_beside(tk, c); !hint.empty()) {
                   seen[i]["hint"] = tk.call({hint, "cget", "-text"});
                   seen[i]["fg"] = tk.call({hint, "cget", "-fg"});
                 }
               }
               shoot("manual_dialog_texts_refused");  // the first refused field is brought into view
               // The last row is the refused left margin, out of reach of the first picture, so
               // the form is moved for a second one.
               scroll_into_view(tk, top, control(rows.back()));
               shoot("manual_dialog_margins_refused");
               // Only rows with a correction are touched; the rest must go through exactly as they
               // were first typed.
               for (const Row& row : rows)
                 if (!row.corrected.empty()) tk.set_var(tk.call({control(row), "cget", "-textvariable"}), row.corrected);
               tk.call({widget_with_text(tk, top, "确定，使用此格式"), "invoke"});
             }},
            400ms);
  tk.call({app._manual_btn, "invoke"});
  testing::settle(300ms);

  EXPECT_EQ(open, "1");
  EXPECT_EQ(grab, top);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.section + " · " + row.label);
    EXPECT_EQ(seen[i]["value"], row.typed);  // kept as typed, refused or not
    if (!row.refusal.empty()) {
      EXPECT_EQ(seen[i]["hint"], row.refusal);
      EXPECT_EQ(seen[i]["fg"], ERRC);
    } else if (seen[i].count("hint")) {
      // An accepted field may show an ordinary hint, but not in the error colour.
      EXPECT_NE(seen[i]["fg"], ERRC) << seen[i]["hint"];
    }
  }
  ASSERT_TRUE(app._manual_filled);
  Json profile = parse_json(velmora::testing::read_file(app.manual_profile_path));
  EXPECT_EQ(profile["levels"]["body"]["zh_font"], "楷体");
  EXPECT_EQ(profile["levels"]["body"]["indent_chars"], 2.0);
  EXPECT_EQ(profile["levels"]["body"]["line_rule"], "exact");
  EXPECT_EQ(profile["levels"]["body"]["line_val"], 20.0);
  EXPECT_EQ(profile["levels"]["1"]["after_pt"], 12.0);
  // The whole object is compared, so the two margins that were left empty must be absent from the
  // profile and not written with a default.
  EXPECT_EQ(profile["spec"]["page"], Json::parse(R"J({"top_cm": 2.5, "left_cm": 3.0})J"));
  forget_everything();
}

TEST(ManualDialog, ChosenWithThePointerRememberedAndRestoredAtTheNextStart) {
  forget_everything();
  // A pointer and not a reference, because each later start destroys this window and `app` must
  // then refer to the new one.
  App* app = &fresh_app();
  tk::Interp& tk = interp();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  app->input_mode.set("manual");
  app->_set_input_mode();
  // Set by hand so that the check after confirming shows the flag being cleared, not merely never
  // set.
  app->_profile_abandoned = true;  // a template profile given up earlier in this run
  testing::settle(300ms);

  std::string top, size_box, remember_box, margin;
  std::string chosen_size;
  run_steps({[&] {
               top = find_toplevel(tk, TITLE);
               ASSERT_FALSE(top.empty());
               size_box = control_of(tk, top, "正文", "字号");
               scroll_into_view(tk, top, size_box);
             },
             [&] { EXPECT_TRUE(click(tk, size_box)); },       // opens the list
             [&] { EXPECT_TRUE(xdo({"key", "Down", "Down", "Down", "Down"})); },
             [&] { EXPECT_TRUE(xdo({"key", "Return"})); },
             [&] {
               // The size is read back instead of being fixed in the test. It only has to be one
               // of the offered sizes, and the expected values below are built from it.
               chosen_size = var_of(tk, size_box);
               margin = control_of(tk, top, "页面边距（留空用通用规范 2.5 厘米）", "左");
               scroll_into_view(tk, top, margin);
             },
             [&] { EXPECT_TRUE(click(tk, margin)); },
             [&] { EXPECT_TRUE(xdo({"type", "--delay", "30", "3.2"})); },
             [&] {
               // The switch lies near fields just scrolled into place and is clicked with the real
               // pointer, so the remembered file depends on a true click.
               remember_box = widget_with_text(tk, top, "记住此手动配置");
               EXPECT_TRUE(click(tk, remember_box));
             },
             [&] { testing::screenshot("manual_dialog_filled", std::stoi(tk.call({"winfo", "rootx", top})),
                                       std::stoi(tk.call({"winfo", "rooty", top})),
                                       std::stoi(tk.call({"winfo", "width", top})),
                                       std::stoi(tk.call({"winfo", "height", top}))); },
             [&] { EXPECT_TRUE(click(tk, widget_with_text(tk, top, "确定，使用此格式"))); }},
            400ms);
  // The button click runs the flow inside the main window's own event handling.
  tk.call({app->_manual_btn, "invoke"});
  testing::settle(300ms);

  ASSERT_NE(std::find(_MANUAL_SIZES.begin(), _MANUAL_SIZES.end(), chosen_size), _MANUAL_SIZES.end())
      << "size chosen: '" << chosen_size << "'";
  EXPECT_TRUE(app->_manual_filled);
  EXPECT_TRUE(app->_manual_remember);
  EXPECT_TRUE(app->_profile_confirmed);
  EXPECT_FALSE(app->_profile_abandoned);  // the form's rules are used, not the general ones
  EXPECT_EQ(app->profile_path.get(), app->manual_profile_path);
  EXPECT_EQ(tk.call({app->_manual_btn, "cget", "-text"}), "重新填写格式 ›");
  EXPECT_EQ(tk.call({app->_next_btn, "cget", "-text"}), "① 使用手动格式");

  // The remembered file: one line, the values without the switch, Chinese as it is.
  Json expected_values = Json::parse(R"J({"global_en_font": "Times New Roman"})J");
  // Only filled fields are expected: the default Latin font, the chosen size and the typed margin.
  // They are added in form order, because the file is compared as text.
  expected_values["body_size"] = chosen_size;
  expected_values["page_left"] = "3.2";
  EXPECT_EQ(velmora::testing::read_file(remembered_path()),
            R"J({"values": )J" + compact_json(expected_values, false) + R"J(, "remember": true})J");
  // The profile: in the user's own temp folder, under the name of the values.
  const std::string dir = platform::user_temp_dir();
  // The name is derived from the values, so the test can compute it independently and compare the
  // full path.
  EXPECT_EQ(app->manual_profile_path, dir + "/" + manual_profile_file_name(expected_values));
  struct stat st {};
  // `lstat` looks at the entry itself, so a symbolic link in place of the folder would not pass
  // with its target's mode. 0700 leaves access to the owner alone.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Json profile = parse_json(velmora::testing::read_file(app->manual_profile_path));
  EXPECT_EQ(profile["levels"]["body"]["size"], chosen_size);
  EXPECT_TRUE(profile["levels"]["body"]["sz"].is_number_integer());
  EXPECT_EQ(profile["spec"]["page"]["left_cm"], 3.2);

  // The next start: manual entry with the remembered values, the profile loaded and confirmed.
  std::error_code ec;
  // A file left by an earlier start would satisfy the checks below, so it is removed; the coming
  // start has to write it again.
  std::filesystem::remove(dir + "/" + MANUAL_AUTOLOAD_NAME, ec);
  // From here on the old window no longer exists, and everything the new one knows comes from the
  // remembered file.
  app = &fresh_app();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  testing::settle(300ms);
  EXPECT_EQ(app->input_mode.get(), "manual");
  EXPECT_TRUE(app->_manual_filled);
  EXPECT_TRUE(app->_profile_confirmed);
  EXPECT_EQ(app->manual_profile_path, dir + "/" + MANUAL_AUTOLOAD_NAME);
  EXPECT_EQ(app->profile_path.get(), app->manual_profile_path);
  EXPECT_EQ(app->_manual_form_values, expected_values);
  // The profile built at the start goes under a different file name, but its content must equal
  // the one that was confirmed by hand.
  EXPECT_EQ(parse_json(velmora::testing::read_file(app->manual_profile_path)), profile);
  EXPECT_EQ(tk.call({app->_next_btn, "cget", "-text"}), "① 使用手动格式");
  EXPECT_EQ(tk.call({app->_manual_status, "cget", "-text"}), "✓ 已填写手动格式（点此修改）");
  EXPECT_EQ(app->profile_info_var.get(), "已填写手动格式");
  for (const auto& c : testing::clipped_widgets(tk)) ADD_FAILURE() << c;
  EXPECT_FALSE(testing::screenshot("manual_restored_at_start", 0, 0, 1040, 660).empty());

  // Confirming again with the switch off forgets the file; the start after that is plain.
  run_steps({[&] {
    std::string t = find_toplevel(tk, TITLE);
    EXPECT_EQ(var_of(tk, control_of(tk, t, "正文", "字号")), chosen_size);  // prefilled
    // The remembered form opens with the switch on, so one `invoke` turns it off.
    tk.call({widget_with_text(tk, t, "记住此手动配置"), "invoke"});
    tk.call({widget_with_text(tk, t, "确定，使用此格式"), "invoke"});
  }});
  app->_open_manual_dialog();
  testing::settle(100ms);
  EXPECT_FALSE(std::filesystem::exists(remembered_path()));
  // A third start with no file left has to fall back to template mode.
  app = &fresh_app();
  EXPECT_EQ(app->input_mode.get(), "template");
  EXPECT_FALSE(app->_manual_filled);
}

TEST(ManualConfig, DamagedOrOddRememberedFilesStartInTemplateModeQuietly) {
  tk::Interp& tk = interp();
  // What decides is whether `values` is an object holding usable form values. An empty object
  // still counts, and so does a file whose `remember` is false, while a number in place of a text
  // makes the file unusable.
  const struct {
    const char* text;
    bool manual;
  } cases[] = {
      {"{\"values\": {\"body_zh_font\": \"宋", false},  // cut off mid-write
      {"{}", false},
      {"[]", false},
      {"[1, 2]", false},
      {"{\"values\": {\"body_size\": 12}}", false},  // hand-edited: not a form value
      {"{\"values\": {}}", true},
      {"{\"remember\": false, \"values\": {\"body_zh_font\": \"宋体\"}}", true},
  };
  for (const auto& c : cases) {
    forget_everything();
    std::filesystem::create_directories(testing::test_home() + "/.vlm_desktop");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the window below reads it.
    std::ofstream(remembered_path()) << c.text;
    App& app = fresh_app();
    testing::settle(50ms);
    EXPECT_EQ(app.input_mode.get(), c.manual ? "manual" : "template") << c.text;
    EXPECT_EQ(app._manual_filled, c.manual) << c.text;
    // A damaged file must not greet the user with a dialog at start-up.
    EXPECT_TRUE(Recorder::message_boxes().empty()) << c.text;
  }
  // A form with nothing in it still counts as filled: the profile holds the fixed parts.
  App& app = fresh_app();
  Json p = parse_json(velmora::testing::read_file(app.manual_profile_path));
  EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
  (void)tk;
  forget_everything();
}

// Values kept earlier that the profile check refuses are not used by themselves: the form
// keeps them for the student to correct, and no profile is written.
TEST(ManualConfig, RememberedValuesTheCheckRefusesAreNotLoadedByThemselves) {
  forget_everything();
  std::filesystem::create_directories(testing::test_home() + "/.vlm_desktop");
  // 5000 is above the limit of 1584 for this field, while the other value is fine, so one bad
  // field is enough to hold back the whole form.
  std::ofstream(remembered_path()) << R"J({"values": {"body_zh_font": "宋体", "1_after": "5000"}, "remember": true})J";
  const std::string autoload = platform::user_temp_dir() + "/" + MANUAL_AUTOLOAD_NAME;
  std::error_code ec;
  // Without this, a file from an earlier test could make the later check for its absence fail.
  std::filesystem::remove(autoload, ec);
  App& app = fresh_app();
  testing::settle(50ms);
  // The mode and the values are restored although the form is not counted as filled: the user
  // comes back to the form, but no profile path is set.
  EXPECT_EQ(app.input_mode.get(), "manual");
  EXPECT_FALSE(app._manual_filled);
  EXPECT_EQ(app.profile_path.get(), "");
  EXPECT_EQ(app._manual_form_values["1_after"], "5000");
  EXPECT_FALSE(std::filesystem::exists(autoload));
  ASSERT_FALSE(app._msgs.empty());
  // The same wording as the hint beside the field is used, now as a line in the message list.
  EXPECT_EQ(app._msgs.back(), "[手动配置未自动载入] 段后间距应为 0 到 1584 磅");
  EXPECT_TRUE(Recorder::message_boxes().empty());
  forget_everything();
}

TEST(ManualConfig, AnUnwritableTempFolderLeavesTheFormUnfilledWithADiagnostic) {
  forget_everything();
  std::filesystem::create_directories(testing::test_home() + "/.vlm_desktop");
  std::ofstream(remembered_path()) << R"J({"values": {"body_zh_font": "宋体"}, "remember": true})J";
  // No per-user temp folder can be made anywhere.
  std::optional<testing::NoPrivateTemp> none(std::in_place);
  App& app = fresh_app();
  // The temp settings are needed only while the window starts. They are put back before the checks
  // so that an early exit cannot carry them on.
  none.reset();
  EXPECT_EQ(app.input_mode.get(), "manual");
  EXPECT_FALSE(app._manual_filled);
  EXPECT_EQ(app.profile_path.get(), "");
  ASSERT_FALSE(app._msgs.empty());
  // `rfind` from position 0 is a test for the beginning. Only the fixed prefix is compared, as the
  // rest gives the particular cause.
  EXPECT_EQ(app._msgs.back().rfind("[手动配置自动载入失败] ", 0), 0u) << app._msgs.back();
  forget_everything();
}

TEST(ManualDialog, FitsAtItsSmallestOpeningSize) {
  forget_everything();
  App& app = fresh_app();
  tk::Interp& tk = interp();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  testing::settle(300ms);
  // The scale is set after the window has settled and just before the dialog opens, so that the
  // dialog is the one built with it.
  _apply_scale(tk, 0.8);  // the smallest scale a window gets
  std::vector<std::string> problems;
  std::string geometry;
  run_steps({[&] {
    std::string top = find_toplevel(tk, TITLE);
    // Tk gives the geometry as WIDTHxHEIGHT+X+Y. The part from the first plus sign is cut off
    // below, as the place does not matter.
    geometry = tk.call({"winfo", "geometry", top});
    problems = testing::clipped_in_dialog(tk, top);
    testing::screenshot("manual_dialog_smallest", std::stoi(tk.call({"winfo", "rootx", top})),
                        std::stoi(tk.call({"winfo", "rooty", top})), std::stoi(tk.call({"winfo", "width", top})),
                        std::stoi(tk.call({"winfo", "height", top})));
    tk.call({widget_with_text(tk, top, "取消"), "invoke"});
  }}, 500ms);
  app._manual_profile_dialog(Json::object());
  // The fonts are shared by the process, so the scale returns to 1.0 before the checks and for the
  // tests that follow.
  _apply_scale(tk, 1.0);
  EXPECT_EQ(geometry.substr(0, geometry.find('+')), "768x624");
  for (const auto& p : problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace velmora::gui

namespace velmora::gui {
namespace {

TEST(ManualFlow, FailedWritesKeepTheWizardAsItWasAndSayWhy) {
  forget_everything();
  App& app = fresh_app();
  tk::Interp& tk = interp();
  app.input_mode.set("manual");
  app._set_input_mode();
  auto confirm_with = [&](const std::string& zh_font, bool remember) {
    // The step runs later, from the event loop, so it keeps its own copies of the two arguments
    // and refers to the longer-lived objects.
    run_steps({[&, zh_font, remember] {
      std::string t = find_toplevel(tk, TITLE);
      tk.set_var(tk.call({control_of(tk, t, "正文", "中文字体"), "cget", "-textvariable"}), zh_font);
      std::string box = widget_with_text(tk, t, "记住此手动配置");
      // The switch may open ticked or not, depending on what was confirmed before, and `invoke`
      // only toggles. It is pressed only when its state differs from the one asked for.
      if ((var_of(tk, box) == "1") != remember) tk.call({box, "invoke"});
      tk.call({widget_with_text(tk, t, "确定，使用此格式"), "invoke"});
    }});
    app._open_manual_dialog();
    testing::settle(100ms);
  };
  confirm_with("宋体", false);
  ASSERT_TRUE(app._manual_filled);
  // The path of the one good confirm is the yardstick: a failed write must leave it as it is, and
  // a later successful one must replace it.
  const std::string first = app.manual_profile_path;
  EXPECT_EQ(app.profile_path.get(), first);

  // No per-user temp folder can be had: the values are kept, the wizard is not changed.
  std::optional<testing::NoPrivateTemp> none(std::in_place);
  // Cleared so that exactly one box can be expected from this confirm alone.
  Recorder::clear();
  confirm_with("黑体", true);
  none.reset();
  EXPECT_EQ(app._manual_form_values["body_zh_font"], "黑体");
  EXPECT_TRUE(std::filesystem::exists(remembered_path()));  // saved before the write failed
  // The form values move on to 黑体, but both paths stay with the earlier 宋体 profile, so the wizard
  // still has a complete one to use.
  EXPECT_EQ(app.manual_profile_path, first);
  EXPECT_EQ(app.profile_path.get(), first);
  auto boxes = Recorder::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  std::string joined;
  // The title and the text are separate words of the Tk command, so they are joined and searched
  // without relying on their position.
  for (const auto& w : boxes[0]) joined += w + "\n";
  EXPECT_NE(joined.find("构建失败"), std::string::npos) << joined;
  EXPECT_NE(joined.find("手动格式画像生成失败："), std::string::npos) << joined;
  EXPECT_EQ(app._msgs.back().rfind("[手动画像构建失败] ", 0), 0u);

  // Another user made the fixed folder "vlm-<uid>" in the temp folder first (here: one open
  // to everybody): the profile goes to a fresh private folder instead, and is used.
  {
    // Declared before the environment guards, so it is destroyed after them: the old variables are
    // back before the folder they pointed to disappears.
    velmora::testing::TempDir shared;
    // With the runtime folder unset, the temp folder is the one considered, which makes the
    // planted folder the first candidate.
    testing::ScopedEnv run("XDG_RUNTIME_DIR", std::nullopt), tmp("TMPDIR", shared.path());
    const std::string planted = shared.path() + "/vlm-" + std::to_string(::getuid());
    std::filesystem::create_directory(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::all);
    Recorder::clear();
    confirm_with("楷体", false);
    EXPECT_TRUE(Recorder::message_boxes().empty());
    const std::string folder = std::filesystem::path(app.manual_profile_path).parent_path().string();
    // For a planted "vlm-1000" the new folder must be named "vlm-1000-" plus something more,
    // beside it and not inside it.
    EXPECT_EQ(folder.rfind(planted + "-", 0), 0u) << folder;
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(app.profile_path.get(), app.manual_profile_path);
    EXPECT_TRUE(std::filesystem::is_regular_file(app.manual_profile_path));
    // Nothing may be left in the open folder, not even a trial file.
    EXPECT_TRUE(std::filesystem::is_empty(planted));
  }

  // The remembered file cannot be saved: only the diagnostic tells; the profile is used.
  forget_everything();
  // A plain file takes the name of the settings folder, so the folder cannot be made. This fails
  // for root as well, which permissions alone would not ensure.
  std::ofstream(testing::test_home() + "/.vlm_desktop") << "not a folder";
  Recorder::clear();
  confirm_with("仿宋", true);
  EXPECT_TRUE(Recorder::message_boxes().empty());
  EXPECT_NE(app.manual_profile_path, first);
  EXPECT_EQ(app.profile_path.get(), app.manual_profile_path);
  bool said = false;
  // The whole list is searched because further messages may follow this one once the profile has
  // been used.
  for (const auto& m : app._msgs) said = said || m.rfind("[手动配置保存失败] ", 0) == 0;
  EXPECT_TRUE(said);
  // This also removes the plain file, which would otherwise keep later tests from saving.
  forget_everything();
}

}  // namespace
}  // namespace velmora::gui

namespace velmora::gui {
namespace {

// The program itself, started the way a student starts it, with values remembered earlier.
TEST(ManualProgram, TheNextStartOfTheProgramComesUpWithTheRememberedForm) {
  forget_everything();
  std::filesystem::create_directories(testing::test_home() + "/.vlm_desktop");
  std::ofstream(remembered_path()) << R"J({"values": {"body_zh_font": "宋体", "body_size": "小四"}, "remember": true})J";
  // The test works out the path by itself. It matches the program's only because the child
  // inherits this process's home and temp settings.
  const std::string autoload = platform::user_temp_dir() + "/" + MANUAL_AUTOLOAD_NAME;
  std::error_code ec;
  // With any old file gone, its presence later proves that the started program wrote it.
  std::filesystem::remove(autoload, ec);

  // The empty map changes nothing in the environment, so the program reads the file planted above.
  testing::Background program({std::string(VELMORA_BINARY_DIR) + "/velmora"}, {});
  ASSERT_TRUE(program.started());
  std::string id;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // The wait ends at the first visible window, after 20 seconds, or as soon as the program exits,
  // so a crash at start-up is reported without waiting out the limit.
  while (id.empty() && std::chrono::steady_clock::now() < deadline && !program.poll()) {
    auto r = testing::run_process({"xdotool", "search", "--onlyvisible", "--name", "^Velmora"}, {}, 5s);
    // xdotool prints one window id per line, and the first is taken. A search without a match is
    // simply tried again.
    if (r.finished && r.status == 0 && !r.out.empty()) id = r.out.substr(0, r.out.find('\n'));
    else std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(id.empty()) << "no main window; status " << program.poll().value_or(-1);
  // The window can be visible before its start-up work and drawing are done, so it gets a moment
  // before the picture and the file check.
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(testing::screenshot("manual_program_restart", 0, 0, 1280, 1024).empty());
  ASSERT_TRUE(std::filesystem::is_regular_file(autoload));
  Json p = parse_json(velmora::testing::read_file(autoload));
  EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
  // 小四 is 12 points, and the profile holds it in half-points as 24.
  EXPECT_EQ(p["levels"]["body"]["sz"], 24);
  // Still running at the end, so the remembered form was loaded without bringing the program down.
  EXPECT_FALSE(program.poll().has_value());
  forget_everything();
}

}  // namespace
}  // namespace velmora::gui
