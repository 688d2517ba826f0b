// The profile confirmation before check and fix: asked from a worker thread, shown on the Tk
// thread, driven with the pointer and keys; the corrections must reach the checker as numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/engine.h"
#include "base/json.h"
#include "gui/app.h"
#include "gui/look.h"
#include "gui/profile_review.h"
#include "gui/profile_values.h"
#include "gui_test_util.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::click;
using testing::find_toplevel;
using testing::fresh_app;
using testing::interp;
using testing::run_steps;
using testing::widget_with_text;
using testing::xdo;

const char* const TITLE = "学校模板要求 · 请确认";

// The entry of the row labelled `label`.
std::string entry_of(tk::Interp& tk, const std::string& top, const std::string& label) {
  std::string l = widget_with_text(tk, top, label);
  if (l.empty()) return "";
  std::string row = tk.call({"dict", "get", tk.call({"grid", "info", l}), "-row"});
  auto c = tk.split_list(tk.call({"grid", "slaves", tk.call({"winfo", "parent", l}), "-row", row, "-column", "1"}));
  return c.empty() ? "" : c[0];
}

std::string shown(tk::Interp& tk, const std::string& w) { return tk.get_var(tk.call({w, "cget", "-textvariable"})); }

// A paper whose page margins are 2.54 cm all round, with a chapter so the checker reads it.
std::string make_paper(const std::string& path) {
  velmora::testing::DocxSpec spec;
  spec.body = velmora::testing::para("第一章 绪论") + velmora::testing::para("正文内容。") +
              "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
  return velmora::testing::make_docx(path, spec);
}

// Runs the confirmation of `profile_file` on a worker thread, as the step runner does, while
// this (the Tk) thread handles events and `steps` drive the dialog.
struct WorkerRun {
  std::optional<std::string> result;
  bool done = false;
};
WorkerRun confirm_on_worker(App& app, const std::string& profile_file, std::vector<std::function<void()>> steps) {
  WorkerRun run;
  std::atomic<bool> finished{false};
  run_steps(std::move(steps), 400ms);
  std::thread worker([&] {
    run.result = confirm_profile_file(
        profile_file, app._profile_confirmed, app._profile_abandoned,
        [&](const Json& p) { return app._ask_profile_confirm(p); }, [&](const std::string& l) { app._debug(l); });
    finished = true;
  });
  run.done = testing::pump_until([&] { return finished.load(); }, 60s);
  if (!run.done) {
    // Never leave the worker blocked: close whatever dialog is still open.
    std::string top = find_toplevel(interp(), TITLE);
    if (!top.empty()) interp().call({"destroy", top});
    testing::pump_until([&] { return finished.load(); }, 10s);
  }
  worker.join();
  return run;
}

const char* const EXTRACTED = R"J({
  "source": "某某大学模板.docx",
  "body": {"styleId": "Normal", "font": "宋体", "size": "24", "firstLineChars": "200", "line": "360"},
  "levels": {"body": {"zh_font": "宋体", "sz": 21, "line_rule": "auto", "line_val": 360},
             "1": {"zh_font": "黑体", "sz": 32, "align": "center"}},
  "page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"},
  "spec": {"page": {"top_cm": 2.54}},
  "comment_count": 3
})J";

TEST(ProfileConfirm, AnEditedMarginLandsAsANumberAndTheCheckerUsesIt) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  testing::settle(200ms);
  velmora::testing::TempDir dir;
  const std::string profile = dir.file("vlm_profile_0123456789.json");
  std::ofstream(profile) << EXTRACTED;
  const std::string paper = make_paper(dir.file("论文.docx"));

  std::map<std::string, std::string> seen;
  std::string top, margin;
  WorkerRun run = confirm_on_worker(
      app, profile,
      {[&] {
         top = find_toplevel(tk, TITLE);
         ASSERT_FALSE(top.empty());
         seen["banner"] = tk.call({widget_with_text(tk, top, "已读取学校模板批注 3 条 —— 以下要求以【批注】为准（最权威）。"),
                                   "cget", "-fg"});
         seen["size"] = shown(tk, entry_of(tk, top, "正文字号"));
         seen["line"] = shown(tk, entry_of(tk, top, "正文行距(磅)"));
         seen["align"] = shown(tk, entry_of(tk, top, "一级标题对齐"));
         seen["ref"] = shown(tk, entry_of(tk, top, "参考文献格式"));
         margin = entry_of(tk, top, "页边距 上(厘米)");
         seen["margin"] = shown(tk, margin);
         seen["grab"] = tk.call({"grab", "current"});
         // The row may lie below the visible part of the form: scroll it up with the wheel.
         std::string canvas = tk.call({"winfo", "parent", tk.call({"winfo", "parent", margin})});
         seen["view_before"] = tk.call({canvas, "yview"});
         EXPECT_TRUE(click(tk, canvas));
         EXPECT_TRUE(xdo({"click", "--repeat", "8", "--delay", "40", "5"}));
       },
       [&] {
         std::string canvas = tk.call({"winfo", "parent", tk.call({"winfo", "parent", margin})});
         seen["view_after"] = tk.call({canvas, "yview"});
       },
       [&] { EXPECT_TRUE(click(tk, margin)); },
       [&] { EXPECT_TRUE(xdo({"key", "ctrl+a", "BackSpace", "End"})); },
       [&] {
         // Clear whatever is left whichever way the entry took the keys, then type.
         tk.call({margin, "delete", "0", "end"});
         EXPECT_TRUE(xdo({"type", "--delay", "30", "3"}));
       },
       [&] {
         seen["typed"] = shown(tk, margin);
         testing::screenshot("profile_confirm_edited", std::stoi(tk.call({"winfo", "rootx", top})),
                             std::stoi(tk.call({"winfo", "rooty", top})), std::stoi(tk.call({"winfo", "width", top})),
                             std::stoi(tk.call({"winfo", "height", top})));
       },
       [&] { EXPECT_TRUE(click(tk, widget_with_text(tk, top, "确认，使用此要求"))); }});
  ASSERT_TRUE(run.done);
  EXPECT_EQ(run.result, profile);
  EXPECT_EQ(seen["banner"], "#3f6b35");
  EXPECT_EQ(seen["size"], "10.5");  // 五号, not 10
  EXPECT_EQ(seen["line"], "");      // 1.5 lines is no number of points
  EXPECT_EQ(seen["align"], "居中");
  EXPECT_EQ(seen["ref"], "未提取（按通用规范检查）");
  EXPECT_EQ(seen["margin"], "2.54");
  EXPECT_EQ(seen["typed"], "3");
  EXPECT_NE(seen["view_before"], seen["view_after"]) << "the wheel did not scroll the form";
  EXPECT_FALSE(seen["grab"].empty());
  EXPECT_TRUE(app._profile_confirmed);
  EXPECT_FALSE(app._profile_abandoned);

  Json written = parse_json(velmora::testing::read_file(profile));
  ASSERT_TRUE(written["spec"]["page"]["top_cm"].is_number());
  EXPECT_EQ(written["spec"]["page"]["top_cm"], 3);
  EXPECT_EQ(written["spec"]["page"]["top"], 1701);
  EXPECT_EQ(written["page"]["top"], "1701");       // the template's own margin states it too
  EXPECT_EQ(written["page"]["bottom"], "1440");
  EXPECT_EQ(written["levels"]["body"]["sz"], 21);  // untouched rows keep their values

  // The checker takes the corrected profile: the top margin is now required to be 3 cm.
  std::string report = engine::run_check(paper, profile);
  EXPECT_NE(report.find("页边距上边应为 3cm"), std::string::npos) << report;
  // ... and the report's header names the same margin as its finding.
  EXPECT_NE(report.find("页边距：上 3.00cm"), std::string::npos) << report;

  // Asked once: the fix step that follows gets the path without a dialog.
  bool asked = false;
  EXPECT_EQ(confirm_profile_file(profile, app._profile_confirmed, app._profile_abandoned,
                                 [&](const Json&) {
                                   asked = true;
                                   return std::pair<bool, ProfileEdits>{false, {}};
                                 },
                                 [](const std::string&) {}),
            profile);
  EXPECT_FALSE(asked);
}

TEST(ProfileConfirm, GivingUpMakesTheCheckUseTheGeneralRules) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  velmora::testing::TempDir dir;
  const std::string profile = dir.file("vlm_profile_0123456789.json");
  std::ofstream(profile) << R"J({"spec": {"page": {"top_cm": 3.5}}, "levels": {}})J";
  const std::string before = velmora::testing::read_file(profile);
  const std::string paper = make_paper(dir.file("论文.docx"));
  std::string banner_fg;
  WorkerRun run = confirm_on_worker(app, profile,
                                    {[&] {
                                       std::string top = find_toplevel(tk, TITLE);
                                       ASSERT_FALSE(top.empty());
                                       banner_fg = tk.call({widget_with_text(
                                                                tk, top,
                                                                "该模板【未检测到批注】。学校批注是最权威的格式要求；无批注时以下要求来自模板样式定义 / "
                                                                "通用规范，可能与学校规定有出入，请仔细核对后再确认。"),
                                                            "cget", "-fg"});
                                       EXPECT_TRUE(click(tk, widget_with_text(tk, top, "放弃（不使用画像）")));
                                     }});
  ASSERT_TRUE(run.done);
  EXPECT_EQ(run.result, std::nullopt);
  EXPECT_EQ(banner_fg, "#9e3b30");
  EXPECT_TRUE(app._profile_abandoned);
  EXPECT_EQ(velmora::testing::read_file(profile), before);
  // The step then runs without a profile: no requirement of the given-up profile is checked.
  std::string general = engine::run_check(paper, run.result.value_or(""));
  std::string with_profile = engine::run_check(paper, profile);
  EXPECT_EQ(general.find("页边距上边应为 3.5cm"), std::string::npos);
  EXPECT_NE(with_profile.find("页边距上边应为 3.5cm"), std::string::npos);

  // Closing the window is the same as giving up; a later step is not asked again.
  app._profile_abandoned = false;
  run = confirm_on_worker(app, profile, {[&] { tk.call({"destroy", find_toplevel(tk, TITLE)}); }});
  EXPECT_EQ(run.result, std::nullopt);
  EXPECT_TRUE(app._profile_abandoned);
}

TEST(ProfileConfirm, TheSummaryShowsEveryLineAndTheWheelScrollsTheForm) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  // A profile with requirements for every part the summary names: 13 lines.
  Json profile = parse_json(R"J({
    "comment_count": 2,
    "levels": {"body": {"zh_font": "宋体", "sz": "24.0", "line_rule": "exact", "line_val": 20, "indent_chars": 2},
               "1": {"zh_font": "黑体", "sz": 32, "align": "center", "bold": true},
               "2": {"zh_font": "黑体", "sz": 28}, "3": {"zh_font": "黑体", "sz": 24},
               "abstract": {"zh_font": "宋体"}, "keywords": {"zh_font": "黑体"}, "toc": {"zh_font": "宋体"},
               "reference": {"zh_font": "宋体"}, "title": {"zh_font": "黑体"}, "table": {"zh_font": "宋体"},
               "figure": {"zh_font": "宋体"}, "footnote": {"zh_font": "宋体"}},
    "spec": {"page": {"top_cm": 2.54, "bottom_cm": 2.54, "left_cm": 3.17, "right_cm": 3.17}}})J");
  ASSERT_EQ(_profile_summary(profile).size(), 13u);
  std::map<std::string, std::string> seen;
  run_steps({[&] {
    std::string top = find_toplevel(tk, TITLE);
    std::vector<std::string> todo{top};
    std::string summary;
    while (!todo.empty() && summary.empty()) {
      std::string w = todo.back();
      todo.pop_back();
      if (tk.call({"winfo", "class", w}) == "Text") summary = w;
      for (const auto& c : tk.split_list(tk.call({"winfo", "children", w}))) todo.push_back(c);
    }
    seen["summary_view"] = tk.call({summary, "yview"});
    std::string size = entry_of(tk, top, "正文字号");
    seen["size"] = shown(tk, size);
    std::string canvas = tk.call({"winfo", "parent", tk.call({"winfo", "parent", size})});
    seen["before"] = tk.split_list(tk.call({canvas, "yview"}))[0];
    tk.call({"event", "generate", size, "<Button-5>"});
    seen["after_entry"] = tk.split_list(tk.call({canvas, "yview"}))[0];
    tk.call({"event", "generate", widget_with_text(tk, top, "正文字体"), "<Button-5>"});
    seen["after_label"] = tk.split_list(tk.call({canvas, "yview"}))[0];
    testing::screenshot("profile_confirm_full_summary", std::stoi(tk.call({"winfo", "rootx", top})),
                        std::stoi(tk.call({"winfo", "rooty", top})), std::stoi(tk.call({"winfo", "width", top})),
                        std::stoi(tk.call({"winfo", "height", top})));
    tk.call({widget_with_text(tk, top, "放弃（不使用画像）"), "invoke"});
  }}, 700ms);
  app._profile_confirm_dialog(profile);
  EXPECT_EQ(seen["summary_view"], "0.0 1.0");  // every line in sight, nothing to scroll to
  EXPECT_EQ(seen["size"], "12");               // half-points stored as the text "24.0"
  EXPECT_EQ(seen["before"], "0.0");
  EXPECT_GT(std::stod(seen["after_entry"]), 0.0);
  EXPECT_GT(std::stod(seen["after_label"]), std::stod(seen["after_entry"]));
}

TEST(ProfileConfirm, FitsAtItsSmallestOpeningSize) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  testing::settle(300ms);
  _apply_scale(tk, 0.8);  // the smallest scale a window gets
  std::vector<std::string> problems;
  std::string geometry;
  // Both banners: the long one of a template without comments wraps at the dialog's width.
  for (const char* name : {"profile_confirm_smallest", "profile_confirm_smallest_no_comments"}) {
    Json profile = parse_json(EXTRACTED);
    if (std::string(name).find("no_comments") != std::string::npos) profile["comment_count"] = 0;
    run_steps({[&] {
      std::string top = find_toplevel(tk, TITLE);
      geometry = tk.call({"winfo", "geometry", top});
      problems = testing::clipped_in_dialog(tk, top);
      testing::screenshot(name, std::stoi(tk.call({"winfo", "rootx", top})),
                          std::stoi(tk.call({"winfo", "rooty", top})), std::stoi(tk.call({"winfo", "width", top})),
                          std::stoi(tk.call({"winfo", "height", top})));
      tk.call({widget_with_text(tk, top, "放弃（不使用画像）"), "invoke"});
    }}, 500ms);
    auto [ok, edits] = app._profile_confirm_dialog(profile);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(geometry.substr(0, geometry.find('+')), "496x496");
    for (const auto& p : problems) ADD_FAILURE() << name << ": " << p;
  }
  _apply_scale(tk, 1.0);
}

}  // namespace
}  // namespace velmora::gui
