/*
 * Checks the Markdown summary shown for an extracted template profile, and the helpers that format
 * its numbers. Profiles are mostly written as JSON literals and turned into one text block, which
 * is compared whole, by line position or by the heads of its closing warnings; one test goes
 * through a real document and extract instead. The order of lines is part of what is checked, so
 * adding or moving a line in the block shifts the indexes used here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/profile/format_profile.h"
#include "core/profile/summary_format.h"
#include "test_util.h"

namespace velmora::format_profile {
namespace {

const std::string NO_PROFILE =
    "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
    "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";
// Only the opening of each warning, matched as a prefix, so the wording after it can change
// without touching the tests that use these two.
const std::string WARNING_A_HEAD = "⚠️ **该模板未提取到格式要求**";
const std::string WARNING_B_HEAD = "⚠️ 该模板**未检测到批注**";
const std::string DEFAULT_EN = "英文字体 Times New Roman（默认，模板未指定）";

// Also checks that the block ends in exactly one newline. That newline is removed before
// splitting, so the last element is the last line of text, and blank lines inside the block stay
// as empty strings that callers can count.
std::vector<std::string> lines_of(const std::string& block) {
  EXPECT_FALSE(block.empty());
  EXPECT_EQ(block.back(), '\n');
  EXPECT_NE(block.substr(block.size() - 2), "\n\n");
  return text::split(block.substr(0, block.size() - 1), "\n");
}

TEST(ProfileSummaryTest, NoProfile) {
  // A null profile and an empty object must give the same notice.
  EXPECT_EQ(profile_summary_block(nullptr), NO_PROFILE);
  EXPECT_EQ(profile_summary_block(Json::object()), NO_PROFILE);
}

TEST(ProfileSummaryTest, ProfileWithOnlySource) {
  // The three heading lines and the body line appear even when nothing is known, with dashes for
  // the gaps. The margin line is left out when the profile has no page entry.
  const std::string expected =
      "### 学校模板画像摘要（来源：`模板.docx`）\n"
      "> 批注 0 条 ｜ 标题样式 0 级 ｜ per-level 要素 0 组\n"
      "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 —\n"
      "- 二级标题 L2：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 —\n"
      "- 三级标题 L3：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 —\n"
      "- 正文：中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 — ｜ 首行缩进 — ｜ 行距 —\n"
      "- 参考文献格式：未提取\n"
      "\n"
      "⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。\n"
      "> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。\n"
      "> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。\n";
  EXPECT_EQ(profile_summary_block({{"source", "模板.docx"}}), expected);
}

TEST(ProfileSummaryTest, FullProfile) {
  // Level 1 takes font and size from levels ahead of headingStyles: 黑体 rather than 宋体, and sz 30
  // in half-points shown as 15 rather than 小三. Level 2 is empty there, so the size 32 of its
  // heading style is used and shown as 16. A size of 0 counts as unknown and prints a dash. The
  // group count of 5 includes the empty entry.
  const Json profile = {
      {"source", "学校模板.docx"},
      {"headingStyles",
       {{"1", {{"level", 1}, {"styleId", "Heading1"}, {"font", "宋体"}, {"size", "小三"}}},
        {"2", {{"level", 2}, {"styleId", "2"}, {"size", "32"}}}}},
      {"levels",
       {{"1", {{"zh_font", "黑体"}, {"sz", 30}, {"align", "center"}, {"en_font", "Arial"}}},
        {"2", Json::object()},
        {"3", {{"sz", 0}}},
        {"body", {{"zh_font", "宋体"}, {"sz", 24}, {"indent_chars", 2}, {"line_val", 20}}},
        {"reference", {{"zh_font", "宋体"}}}}},
      {"page", {{"top", "1440"}, {"bottom", "1440"}, {"left", "1800"}, {"right", "1800"}}},
      {"refExample", Json::array()},
      {"comment_count", 3}};
  const std::string expected =
      "### 学校模板画像摘要（来源：`学校模板.docx`）\n"
      "> 批注 3 条 ｜ 标题样式 2 级 ｜ per-level 要素 5 组\n"
      "- 一级标题 L1：样式 `Heading1` ｜ 中文字体 黑体 ｜ 英文字体 Arial ｜ 字号 15 ｜ 对齐 center\n"
      "- 二级标题 L2：样式 `2` ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 16\n"
      "- 三级标题 L3：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 —\n"
      "- 正文：中文字体 宋体 ｜ " + DEFAULT_EN + " ｜ 字号 12 ｜ 首行缩进 2 ｜ 行距 20\n"
      "- 页边距：上 2.54cm ｜ 下 2.54cm ｜ 左 3.17cm ｜ 右 3.17cm\n"
      "- 参考文献格式：已提取（0 条例）\n";
  EXPECT_EQ(profile_summary_block(profile), expected);
}

TEST(ProfileSummaryTest, Fragments) {
  struct Case {
    std::string name;
    Json profile;
    // Without a page entry the order is: title 0, counts 1, heading levels 2 to 4, body 5,
    // reference 6.
    int line;  // index into the block's lines
    std::string expected;
  };
  const Json hs1 = {{"1", {{"styleId", "H"}}}};
  // A size name is printed as it stands and goes before sz. Body values have second choices: font
  // for zh_font, firstLineChars for indent_chars and line for line_val, with firstLineChars shown
  // unconverted as 200. A body entry outside levels is ignored.
  const std::vector<Case> cases = {
      {"empty source", {{"source", ""}, {"headingStyles", hs1}}, 0,
       "### 学校模板画像摘要（来源：`（未知）`）"},
      {"null source", {{"source", nullptr}, {"headingStyles", hs1}}, 0,
       "### 学校模板画像摘要（来源：`（未知）`）"},
      {"size name before sz", {{"levels", {{"1", {{"size", "小四"}, {"sz", 24}}}}}}, 2,
       "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 小四"},
      {"sz 21", {{"levels", {{"1", {{"sz", 21}}}}}}, 2,
       "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 10.5"},
      {"sz 20 is points", {{"levels", {{"1", {{"sz", 20}}}}}}, 2,
       "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 20"},
      {"entry font as last resort", {{"headingStyles", {{"1", {{"font", "楷体"}}}}}}, 2,
       "- 一级标题 L1：样式（未提取） ｜ 中文字体 楷体 ｜ " + DEFAULT_EN + " ｜ 字号 —"},
      {"body reads levels only",
       {{"body", {{"zh_font", "宋体"}}}, {"levels", {{"1", Json::object()}}}}, 5,
       "- 正文：中文字体 — ｜ " + DEFAULT_EN + " ｜ 字号 — ｜ 首行缩进 — ｜ 行距 —"},
      {"body fallbacks",
       {{"levels", {{"body", {{"font", "仿宋"}, {"firstLineChars", "200"}, {"line", 1.5}}}}}}, 5,
       "- 正文：中文字体 仿宋 ｜ " + DEFAULT_EN + " ｜ 字号 — ｜ 首行缩进 200 ｜ 行距 1.5"},
      {"eight examples",
       {{"headingStyles", hs1}, {"refExample", Json(std::vector<std::string>(8, "[1] x"))}}, 6,
       "- 参考文献格式：已提取（8 条例）"},
      {"reference from spec", {{"headingStyles", hs1}, {"spec", {{"reference", {{"sz", 21}}}}}},
       6, "- 参考文献格式：已提取（0 条例）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = lines_of(profile_summary_block(c.profile));
    // Stops the case before the index below could run past the end.
    ASSERT_GT(lines.size(), static_cast<std::size_t>(c.line));
    EXPECT_EQ(lines[c.line], c.expected);
  }
}

TEST(ProfileSummaryTest, Warnings) {
  struct Case {
    std::string name;
    Json profile;
    std::string last_head;  // "" when the block ends with the reference line
  };
  const Json hs = {{"1", {{"styleId", "Heading1"}}}};
  // Only a missing count or the number 0 brings the warning about comments. Null and the text "0"
  // are different values and leave the block without a warning.
  const std::vector<Case> cases = {
      {"no headings, no levels", {{"source", "a"}, {"comment_count", 2}}, WARNING_A_HEAD},
      {"empty maps only", {{"headingStyles", Json::object()}, {"levels", Json::object()}},
       WARNING_A_HEAD},
      {"missing count", {{"headingStyles", hs}}, WARNING_B_HEAD},
      {"count 0", {{"headingStyles", hs}, {"comment_count", 0}}, WARNING_B_HEAD},
      {"count 3", {{"headingStyles", hs}, {"comment_count", 3}}, ""},
      {"count null is not 0", {{"headingStyles", hs}, {"comment_count", nullptr}}, ""},
      {"count text is not 0", {{"headingStyles", hs}, {"comment_count", "0"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = lines_of(profile_summary_block(c.profile));
    // One blank line separates a warning from the summary, so the number of blanks shows how many
    // warnings were added.
    std::size_t blanks = 0;
    for (const auto& l : lines) blanks += l.empty();
    if (c.last_head.empty()) {
      EXPECT_EQ(blanks, 0u);
      EXPECT_TRUE(text::starts_with(lines.back(), "- 参考文献格式："));
    } else {
      EXPECT_EQ(blanks, 1u);
      // Lines from the separating blank to the end: warning A has a head and two more lines,
      // giving 4 with the blank; warning B has a head and one more, giving 3.
      const std::size_t n = c.last_head == WARNING_A_HEAD ? 4 : 3;
      // The sizes are unsigned, so subtracting n from a shorter list would wrap around to a huge
      // index.
      ASSERT_GE(lines.size(), n);
      EXPECT_EQ(lines[lines.size() - n], "");
      EXPECT_TRUE(text::starts_with(lines[lines.size() - n + 1], c.last_head));
    }
  }
}

// A template with neither heading styles nor comments yielded no heading format: warning A,
// although its levels hold the four (empty) entries. With a heading style but no comments the
// block ends with warning B instead.
TEST(ProfileSummaryTest, ExtractedTemplateWithoutComments) {
  // Holds the generated documents, so it has to outlive both extract calls.
  testing::TempDir dir;
  testing::DocxSpec bare;
  bare.body = testing::para("正文");
  const auto bare_lines =
      lines_of(profile_summary_block(extract(testing::make_docx(dir.file("bare.docx"), bare))));
  ASSERT_GE(bare_lines.size(), 4u);
  EXPECT_EQ(bare_lines[1], "> 批注 0 条 ｜ 标题样式 0 级 ｜ per-level 要素 4 组");
  EXPECT_TRUE(text::starts_with(bare_lines[bare_lines.size() - 3], WARNING_A_HEAD));

  // The heading style supplies one heading entry, which rules out warning A, and the document is
  // built without comments, which leaves warning B.
  testing::DocxSpec styled;
  styled.styles =
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
      R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/>)"
      R"(<w:sz w:val="32"/></w:rPr></w:style>)";
  styled.body = R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>第1章 绪论</w:t></w:r></w:p>)" +
                testing::para("正文");
  const auto styled_lines = lines_of(
      profile_summary_block(extract(testing::make_docx(dir.file("styled.docx"), styled))));
  ASSERT_GE(styled_lines.size(), 3u);
  EXPECT_TRUE(text::starts_with(styled_lines[styled_lines.size() - 2], WARNING_B_HEAD));
}

TEST(ProfileSummaryTest, WrongKindsFail) {
  // Each profile has a wrong kind of value at a place the block reads: the profile itself, a map,
  // an entry within a map, the page or the spec.
  const std::vector<Json> bad = {
      Json::array({1}),
      {{"headingStyles", "Heading1"}},
      {{"headingStyles", {{"1", "Heading1"}}}},
      {{"levels", {{"body", "宋体"}}}},
      {{"page", Json::array({1})}, {"levels", {{"1", Json::object()}}}},
      {{"spec", "x"}, {"levels", {{"1", Json::object()}}}},
  };
  for (const auto& p : bad) {
    SCOPED_TRACE(p.dump());
    EXPECT_THROW(profile_summary_block(p), Error);
  }
  // Entries the block does not read may hold anything.
  EXPECT_NO_THROW(profile_summary_block({{"headingStyles", {{"4", "x"}}}}));
}

TEST(ProfileSummaryTest, NumberFormatters) {
  struct PtCase {
    Json v;
    // Json rather than a string, because a null input is expected back as null.
    Json expected;
  };
  // Numbers above 20 are taken as half-points and halved, others are kept as points: 21 gives 10.5
  // but 20 stays 20. One decimal is kept and exact ties go to the even digit, so 20.5 becomes
  // 10.25 and then 10.2, while 21.5 becomes 10.75 and then 10.8. Numeric text is converted too,
  // even with spaces and full-width digits; other text passes through unchanged.
  const std::vector<PtCase> pt = {
      {24, "12"},     {32, "16"},       {21, "10.5"},  {25, "12.5"},    {20.5, "10.2"},
      {21.5, "10.8"}, {20, "20"},       {15, "15"},    {10.5, "10.5"},  {0, "0"},
      {-3, "-3"},     {"24", "12"},     {" ２４ ", "12"}, {"小四", "小四"}, {"12pt", "12pt"},
      {nullptr, nullptr},
  };
  for (const auto& c : pt) {
    SCOPED_TRACE(c.v.dump());
    EXPECT_EQ(_pt(c.v), c.expected);
  }
  struct CmCase {
    Json v;
    std::string expected;
  };
  // Margins are in twentieths of a point, 1440 to the inch, so 1440 is 2.54cm. 1800 is 3.175 cm
  // and is expected as 3.17, which fixes the rounding. Text that is not a number comes back
  // unchanged.
  const std::vector<CmCase> cm = {
      {1701, "3.00cm"}, {"1440", "2.54cm"}, {1800, "3.17cm"}, {1417, "2.50cm"}, {"abc", "abc"},
  };
  for (const auto& c : cm) {
    SCOPED_TRACE(c.v.dump());
    EXPECT_EQ(_cm(c.v), c.expected);
  }
  // A double keeps its decimal part even when it is whole, so 2.0 and 2 stay distinguishable as
  // text.
  EXPECT_EQ(text_form(2.0), "2.0");
  EXPECT_EQ(text_form(1e-05), "1e-05");
  EXPECT_EQ(text_form(7), "7");
}

}  // namespace
}  // namespace velmora::format_profile
