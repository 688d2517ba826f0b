// The manual format form: its rows, the profile built from typed values, the file texts.
#include "gui/manual_form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/profile/profile_validate.h"
#include "gui/profile_values.h"

namespace velmora::gui {
namespace {

using Json = nlohmann::ordered_json;

TEST(ManualForm, RowsKeysAndChoices) {
  const auto& form = _MANUAL_FORM();
  ASSERT_EQ(form.size(), 70u);
  std::set<std::string> keys;
  int headers = 0;
  for (const auto& row : form) {
    if (!row.key) {
      ++headers;
      EXPECT_FALSE(row.kind || row.hint) << row.label;
      continue;
    }
    EXPECT_TRUE(row.kind && row.hint) << *row.key;
    keys.insert(*row.key);
  }
  EXPECT_EQ(headers, 11);
  EXPECT_EQ(keys.size(), 59u);
  for (const char* k : {"global_en_font", "1_zh_font", "3_line_val", "body_indent", "abs_t_size", "abs_line_type",
                        "ref_use_default", "ref_t_en_font", "ref_i_line_type", "ref_i_line_val", "ref_i_hanging_3",
                        "page_right"})
    EXPECT_EQ(keys.count(k), 1u) << k;
  EXPECT_EQ(form.front().label, "全局默认（留空=通用规范）");
  EXPECT_EQ(form.back().label, "右");
  for (const auto& s : _MANUAL_SIZES) EXPECT_TRUE(size_name_points(s)) << s;
  EXPECT_EQ(_MANUAL_SIZES.size(), 16u);
  EXPECT_EQ(_MANUAL_ALIGNS, (std::vector<std::string>{"居中", "左对齐", "右对齐", "两端对齐"}));
}

Json build(const char* values) { return build_manual_profile(Json::parse(values)); }

TEST(ManualProfile, AnEmptyFormWritesOnlyTheFixedParts) {
  Json p = build("{}");
  EXPECT_EQ(dump_json(p), dump_json(Json::parse(R"J({
    "source": "手动填写格式", "manual": true, "comment_count": 0,
    "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"},
                      "2": {"styleId": "Heading2", "name": "标题 2"},
                      "3": {"styleId": "Heading3", "name": "标题 3"}},
    "levels": {"reference": {"style": "gb7714", "format": "sequential"}}})J")));
}

TEST(ManualProfile, TheGlobalLatinFontReachesEveryCategoryButTheDefaultReference) {
  Json p = build(R"J({"global_en_font": "Times New Roman"})J");
  for (const char* cat : {"1", "2", "3", "body", "abstract_title", "abstract", "reference_heading"})
    EXPECT_EQ(p["levels"][cat], Json::parse(R"J({"en_font": "Times New Roman"})J")) << cat;
  EXPECT_EQ(dump_json(p["levels"]["reference"]),
            dump_json(Json::parse(R"J({"en_font": "Times New Roman", "style": "gb7714", "format": "sequential"})J")));
  // Ticked GB/T 7714 box: nothing typed for the reference list is read, not even the global font.
  p = build(R"J({"global_en_font": "Arial", "ref_use_default": true, "ref_t_zh_font": "黑体", "ref_i_size": "小四"})J");
  EXPECT_EQ(p["levels"]["reference"], Json::parse(R"J({"style": "gb7714", "format": "sequential"})J"));
  EXPECT_FALSE(p["levels"].contains("reference_heading"));
}

TEST(ManualProfile, TypedValuesBecomeTypedRequirements) {
  Json p = build(R"J({
    "1_zh_font": "黑体", "1_size": "小二", "1_align": "居中", "1_bold": true, "1_before": "0",
    "1_after": "12", "1_line_type": "固定值(磅)", "1_line_val": "20",
    "2_size": "10.3", "2_bold": false, "2_align": "center", "2_line_type": "固定值(磅)",
    "3_size": "0", "3_line_type": "单倍行距", "3_line_val": "99",
    "body_size": "五号", "body_indent": "2", "body_line_type": "1.5倍行距",
    "ref_i_line_type": "最小值(磅)", "ref_i_line_val": "20", "ref_i_hanging_2": "4",
    "page_left": "3"})J");
  EXPECT_EQ(dump_json(p["levels"]["1"]), dump_json(Json::parse(R"J({
    "zh_font": "黑体", "sz": 36, "size": "小二", "align": "center", "bold": true,
    "before_pt": 0.0, "after_pt": 12.0, "line_rule": "exact", "line_val": 20.0})J")));
  // A typed number of points is cut to whole half-points; "center" is no display name; a
  // fixed spacing without a value writes nothing; an unticked bold writes nothing.
  EXPECT_EQ(dump_json(p["levels"]["2"]), dump_json(Json::parse(R"J({"sz": 20, "size": "10.3"})J")));
  EXPECT_EQ(dump_json(p["levels"]["3"]), dump_json(Json::parse(R"J({"line_rule": "single", "line_val": 240})J")));
  EXPECT_EQ(dump_json(p["levels"]["body"]), dump_json(Json::parse(R"J({
    "sz": 21, "size": "五号", "line_rule": "auto", "line_val": 360, "indent_chars": 2.0, "indent_type": "first"})J")));
  EXPECT_EQ(dump_json(p["levels"]["reference"]), dump_json(Json::parse(R"J({
    "line_rule": "atLeast", "line_val": 20.0, "hanging_tiers": [{"digits": 2, "chars": 4.0}],
    "indent_type": "hanging", "style": "gb7714", "format": "sequential"})J")));
  EXPECT_EQ(dump_json(p["spec"]), dump_json(Json::parse(R"J({"page": {"left_cm": 3.0}})J")));
  // The root keys in their fixed order, spec last.
  std::vector<std::string> roots;
  for (auto it = p.begin(); it != p.end(); ++it) roots.push_back(it.key());
  EXPECT_EQ(roots, (std::vector<std::string>{"source", "manual", "comment_count", "headingStyles", "levels", "spec"}));
}

TEST(ManualProfile, AHandEditedValueOfAnotherKindIsRefused) {
  EXPECT_THROW(build(R"J({"body_size": 12})J"), std::invalid_argument);
}

TEST(ManualProfileName, DependsOnTheFormValuesAlone) {
  Json a = Json::parse(R"J({"body_zh_font": "宋体", "1_bold": true})J");
  Json b = Json::parse(R"J({"1_bold": true, "body_zh_font": "宋体", "_remember": true})J");
  EXPECT_EQ(manual_profile_file_name(a), manual_profile_file_name(b));
  EXPECT_NE(manual_profile_file_name(a), manual_profile_file_name(Json::parse(R"J({"body_zh_font": "黑体"})J")));
  // The digest is of {"1_bold": true, "body_zh_font": "宋体"} with Chinese kept as UTF-8.
  EXPECT_EQ(compact_json(b, true), R"J({"1_bold": true, "_remember": true, "body_zh_font": "宋体"})J");
  EXPECT_EQ(manual_profile_file_name(a), "vlm_manual_profile_" + std::string("1b635e4fa4") + ".json");
}

TEST(ManualConfigText, OneLineWithTheValuesAndTheMark) {
  Json v = Json::parse(R"J({"body_zh_font": "宋体", "ref_use_default": true, "_remember": true})J");
  EXPECT_EQ(manual_config_text(v), R"J({"values": {"body_zh_font": "宋体", "ref_use_default": true}, "remember": true})J");
}

// A typed value the profile check would refuse is named by its field, in the field's words,
// and exactly then: what the form's builder writes is what every command accepts.
TEST(ManualProfile, ValuesTheCheckRefusesAreNamedByTheirFields) {
  using Faults = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* values;
    Faults faults;
  };
  const std::vector<Case> cases = {
      {R"J({})J", {}},
      {R"J({"1_after": "-5"})J", {{"1_after", "段后间距应为 0 到 1584 磅"}}},
      {R"J({"2_after": "5000"})J", {{"2_after", "段后间距应为 0 到 1584 磅"}}},
      {R"J({"1_after": "1584", "1_before": "0"})J", {}},
      // Negative spacing before is what a template's style may say, and what the check takes.
      {R"J({"1_before": "-5"})J", {}},
      {R"J({"1_before": "-2000"})J", {{"1_before", "段前间距应为 -1584 到 1584 磅"}}},
      {R"J({"body_line_type": "固定值(磅)", "body_line_val": "2000"})J", {{"body_line_val", "行距值应为 0，或 1 到 1584 磅"}}},
      {R"J({"3_line_type": "最小值(磅)", "3_line_val": "-1"})J", {{"3_line_val", "行距值应为 0，或 1 到 1584 磅"}}},
      // Beside 1.5 lines the value field is not read, so not judged.
      {R"J({"body_line_type": "1.5倍行距", "body_line_val": "2000"})J", {}},
      {R"J({"body_indent": "200"})J", {{"body_indent", "首行缩进应为 0，或 0.01 到 132 字符"}}},
      {R"J({"ref_i_hanging_2": "-1", "page_top": "100", "page_left": "3"})J",
       {{"ref_i_hanging_2", "10-99 条·悬挂缩进应为 0，或 0.01 到 132 字符"}, {"page_top", "上边距应为 0 到 55.87 厘米"}}},
      // A size kept in a hand-edited remembered file.
      {R"J({"abs_size": "0.5"})J", {{"abs_size", "字号应为 1 到 1638 磅"}}},
      {R"J({"abs_size": "2000"})J", {{"abs_size", "字号应为 1 到 1638 磅"}}},
      // Rows the default reference format hides are not read, so not judged.
      {R"J({"ref_use_default": true, "ref_i_hanging_1": "500"})J", {}},
      {R"J({"ref_i_hanging_1": "500"})J", {{"ref_i_hanging_1", "1-9 条·悬挂缩进应为 0，或 0.01 到 132 字符"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const Json values = Json::parse(c.values);
    EXPECT_EQ(manual_value_faults(values), c.faults);
    bool accepted = true;
    try {
      format_profile::validate_profile(build_manual_profile(values));
    } catch (const std::exception&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.faults.empty());
  }
}

// What the builder could not use is refused too, rather than dropped without a word: a text
// that is no number, a fixed or minimum line spacing without its value, and margins that
// leave the page too little room for text.
TEST(ManualProfile, ValuesTheFormCannotUseAreNamedByTheirFields) {
  using Faults = std::vector<std::pair<std::string, std::string>>;
  const std::string width = "左右边距合计应不超过 10.5 厘米（A4 页宽的一半）";
  const std::string height = "上下边距合计应不超过 14.85 厘米（A4 页高的一半）";
  struct Case {
    const char* values;
    Faults faults;
  };
  const std::vector<Case> cases = {
      {R"J({"body_indent": "2字符"})J", {{"body_indent", "首行缩进应为 0，或 0.01 到 132 字符，只填数字"}}},
      {R"J({"page_top": "2.5厘米"})J", {{"page_top", "上边距应为 0 到 55.87 厘米，只填数字"}}},
      {R"J({"1_after": "abc"})J", {{"1_after", "段后间距应为 0 到 1584 磅，只填数字"}}},
      {R"J({"ref_i_hanging_1": "2字"})J", {{"ref_i_hanging_1", "1-9 条·悬挂缩进应为 0，或 0.01 到 132 字符，只填数字"}}},
      {R"J({"body_indent": "２"})J", {}},  // full-width digits are digits
      // An amount a document cannot hold is refused in words that allow for it.
      {R"J({"body_indent": "0.001"})J", {{"body_indent", "首行缩进应为 0，或 0.01 到 132 字符"}}},
      // A fixed or minimum spacing needs its value; beside the other types it is not read.
      {R"J({"body_line_type": "固定值(磅)"})J", {{"body_line_val", "行距值应为 0，或 1 到 1584 磅，固定值不能留空"}}},
      {R"J({"ref_i_line_type": "最小值(磅)"})J", {{"ref_i_line_val", "行距值应为 0，或 1 到 1584 磅，最小值不能留空"}}},
      {R"J({"abs_line_type": "最小值(磅)", "abs_line_val": "20磅"})J", {{"abs_line_val", "行距值应为 0，或 1 到 1584 磅，只填数字"}}},
      {R"J({"2_line_type": "单倍行距", "2_line_val": "20磅"})J", {}},
      {R"J({"ref_use_default": true, "ref_i_line_type": "固定值(磅)", "ref_i_hanging_2": "x"})J", {}},
      // A size the list does not offer, kept in a hand-edited remembered file.
      {R"J({"abs_size": "大号"})J", {{"abs_size", "字号请从列表中选择"}}},
      {R"J({"abs_size": "0"})J", {{"abs_size", "字号应为 1 到 1638 磅"}}},
      // Opposite margins, a blank side counted as 2.5 cm, judged on A4 (21 x 29.7 cm).
      {R"J({"page_left": "30"})J", {{"page_left", width}}},
      {R"J({"page_left": "8"})J", {}},
      {R"J({"page_left": "8.1"})J", {{"page_left", width}}},
      {R"J({"page_left": "5", "page_right": "5.5"})J", {}},
      {R"J({"page_left": "5", "page_right": "5.6"})J", {{"page_left", width}, {"page_right", width}}},
      {R"J({"page_top": "7", "page_bottom": "8"})J", {{"page_top", height}, {"page_bottom", height}}},
      {R"J({"page_top": "12"})J", {}},
      {R"J({"page_top": "12", "page_left": "3", "page_right": "3"})J", {}},
      // A side refused on its own is corrected first.
      {R"J({"page_top": "100", "page_bottom": "10"})J", {{"page_top", "上边距应为 0 到 55.87 厘米"}}},
      {R"J({"page_left": "左3", "page_right": "20"})J", {{"page_left", "左边距应为 0 到 55.87 厘米，只填数字"}}},
      // Several at once, in the order of the form.
      {R"J({"page_right": "9", "body_indent": "两字符", "1_before": "x", "2_size": "小四"})J",
       {{"1_before", "段前间距应为 -1584 到 1584 磅，只填数字"}, {"body_indent", "首行缩进应为 0，或 0.01 到 132 字符，只填数字"},
        {"page_right", width}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const Json values = Json::parse(c.values);
    EXPECT_EQ(manual_value_faults(values), c.faults);
    if (c.faults.empty()) {
      EXPECT_NO_THROW(format_profile::validate_profile(build_manual_profile(values)));
    }
  }
}

}  // namespace
}  // namespace velmora::gui
