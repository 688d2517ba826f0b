/*
 * Pins down how Chinese formatting remarks from a template turn into JSON specs, how Arabic
 * numerals in size and level names are rewritten, how a bibliography remark is split in two, and
 * how page margins are read. Most tests are tables of input text and expected result, looped over
 * with the input as trace. The spec and page tables go through one helper that compares printed
 * JSON, so the expected strings also fix number types and key order. The cases share no state, so
 * a new rule is normally covered by adding a row.
 */
#include "core/docx/comment_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::docxutils {
namespace {

struct SpecCase {
  std::string text;
  std::string expected;  // JSON text; key order and int/real type both matter
};

// Compares the printed forms, so 3 and 3.0 and a different key order are all caught.
void expect_json(const Json& actual, const std::string& expected) {
  // The expected text is parsed and printed again, so line breaks and spaces inside the raw
  // strings don't matter; only keys, their order and values do.
  EXPECT_EQ(dump_json(actual), dump_json(parse_json(expected)));
}

TEST(CommentRulesTest, ParseCommentSpec) {
  // Rows with competing phrases fix which one wins. A named size beats points, so 小四（12pt） stays
  // 小四, and 单倍行距 beats 固定值20磅. The joint 段前段后均6磅 overrides an earlier 段前12磅. Half-points are twice
  // the points with ties going to the even number: 10.25pt gives 20.5 and then 20, 10.75pt gives
  // 21.5 and then 22. Hanging tiers are keyed by digit count (10-99 is 2), sorted by it, and keep
  // the first of a repeated range, while hanging_cm takes the first value in the text.
  const std::vector<SpecCase> cases = {
      {"黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。",
       R"({"zh_font":"黑体","size":"小三","sz":30,"bold":true,"outline_level":1,
           "align":"center","indent_chars":0,"indent_type":"none","before_pt":24,
           "after_pt":18,"line_rule":"single"})"},
      {"中文字体为宋体，西文字体为Times New Roman，小四号，两端对齐，大纲级别正文文本，段前0行，"
       "段后0行，固定值20磅。编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米编号100以上悬挂缩进0.9厘米",
       R"({"zh_font":"宋体","en_font":"Times New Roman","size":"小四","sz":24,
           "outline_level":0,"align":"both","hanging_cm":0.6,
           "hanging_tiers":[{"digits":1,"cm":0.6},{"digits":2,"cm":0.74},{"digits":3,"cm":0.9}],
           "line_rule":"exact","line_val":20})"},
      // The explicit font ends before a size name, 号 or 加粗; known names stay whole.
      {"中文字体为宋体小四号", R"({"zh_font":"宋体","size":"小四","sz":24})"},
      {"中文字体为黑体加粗", R"({"zh_font":"黑体","bold":true})"},
      {"中文字体：方正小标宋简体二号", R"({"zh_font":"方正小标宋简体","size":"二号","sz":44})"},
      {"中文字体是楷体，三号", R"({"zh_font":"楷体","size":"三号","sz":32})"},
      {"方正小标宋简体二号，居中", R"({"zh_font":"方正小标宋简体","size":"二号","sz":44,"align":"center"})"},
      {"小四号宋体", R"({"size":"小四","sz":24})"},
      {"宋体小四号，标题黑体", R"({"zh_font":"宋体","size":"小四","sz":24})"},
      {"宋体，加粗", R"({"zh_font":"宋体","bold":true})"},
      {"宋体", R"({})"},
      {"", R"({})"},
      // Negated bold turns bold off instead of on.
      {"宋体，不加粗", R"({"zh_font":"宋体","bold":false})"},
      {"小四，不要加粗", R"({"size":"小四","sz":24,"bold":false})"},
      {"非加粗", R"({"bold":false})"},
      {"无需加粗", R"({"bold":false})"},
      {"五号，不加黑", R"({"size":"五号","sz":21,"bold":false})"},
      {"小四号，标题小三号", R"({"size":"小三","sz":30})"},
      {"小初号", R"({"size":"小初","sz":72})"},
      {"字号12pt", R"({"size":"12pt","sz":24})"},
      {"字号10.5PT", R"({"size":"10.5pt","sz":21})"},
      {"字号10.25pt", R"({"size":"10.25pt","sz":20})"},
      {"字号10.75pt", R"({"size":"10.75pt","sz":22})"},
      {"小四（12pt）", R"({"size":"小四","sz":24})"},
      {"段前6pt", R"({"size":"6pt","sz":12})"},
      {"小七号", R"({})"},  // no known size, and never read as 七号
      {"首行缩进2字符", R"({"indent_chars":2,"indent_type":"first"})"},
      {"首行缩进两个字符", R"({"indent_chars":null,"indent_type":"first"})"},
      {"首行缩进2字符，无缩进", R"({"indent_chars":2,"indent_type":"first"})"},
      {"悬挂缩进2字符", R"({"hanging_chars":2.0})"},
      {"悬挂缩进1.2.3厘米", R"({})"},
      {"固定值", R"({"line_rule":"exact","line_val":null})"},
      {"最小值12磅", R"({"line_rule":"atLeast","line_val":12})"},
      {"单倍行距，固定值20磅", R"({"line_rule":"single"})"},
      {"段前段后均6磅", R"({"before_pt":6,"after_pt":6})"},
      {"段前12磅，段前段后均6磅", R"({"before_pt":6,"after_pt":6})"},
      {"段后空12磅，段前0.5行", R"({"after_pt":12})"},
      {"另起一页", R"({"page_break_before":true})"},
      {"另起新一页", R"({"page_break_before":true})"},
      {"另起页", R"({"page_break_before":true})"},
      {"新起一页", R"({"page_break_before":true})"},
      {"大纲级别10级", R"({})"},
      {"大纲级别 二 级", R"({"outline_level":2})"},
      {"右对齐", R"({"align":"right"})"},
      {"编号1-9悬挂缩进0.6厘米编号1-9悬挂缩进0.8厘米",
       R"({"hanging_cm":0.6,"hanging_tiers":[{"digits":1,"cm":0.6}]})"},
      {"编号10以上悬挂缩进0.9厘米，编号01~9悬挂缩进0.6厘米",
       R"({"hanging_cm":0.9,"hanging_tiers":[{"digits":1,"cm":0.6},{"digits":2,"cm":0.9}]})"},
      {"西文字体为Arial", R"({"en_font":"Arial"})"},
      {"西文字体为Arial体", R"({})"},
  };
  for (const auto& c : cases) {
    // A mismatch is reported at the shared helper's line, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(c.text);
    expect_json(parse_comment_spec(c.text), c.expected);
  }
}

// Templates write size names with Arabic numerals as often as with Chinese ones; both forms
// must give the same spec, and `size` always shows the table's name.
TEST(CommentRulesTest, ArabicNumeralSizesAreTheSameSizes) {
  const std::vector<std::pair<std::string, std::string>> same = {
      {"1级标题  小3号 标宋黑体。居中。每个一级标题需新起一页。",
       "1级标题  小三号 标宋黑体。居中。每个一级标题需新起一页。"},
      {"2级标题：4号宋体加粗标题与上文之间空一行，居中。",
       "2级标题：四号宋体加粗标题与上文之间空一行，居中。"},
      {"3级标题：小4号楷体，居左。", "3级标题：小四号楷体，居左。"},
      {"表格用字的字级用5号字（宋体）", "表格用字的字级用五号字（宋体）"},
      {"黑体小5，加粗", "黑体小五，加粗"},
      {"正文宋体小４号，首行缩进2字符，固定值20磅", "正文宋体小四号，首行缩进2字符，固定值20磅"},
      {"中文字体为宋体小4号", "中文字体为宋体小四号"},
      {"1号黑体", "一号黑体"},
      {"8号", "八号"},
      {"小7号，加粗", "小七号，加粗"},  // 小七 has no size and never reads as 七号
  };
  for (const auto& [arabic, chinese] : same) {
    SCOPED_TRACE(arabic);
    const FormatSpec a = parse_comment_spec(arabic);
    // Two empty specs would compare equal, so this keeps a pair from passing when neither form is
    // understood. The 小7号 pair meets it through 加粗 alone.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(dump_json(a), dump_json(parse_comment_spec(chinese)));
  }
  // A lone digit counts as a size only from 1 to 8 and not as part of a longer number: 12号 and
  // 1.5号 yield nothing, as do 0号 and 9号.
  const std::vector<SpecCase> cases = {
      {"小3号", R"({"size":"小三","sz":30})"},
      {"4号字", R"({"size":"四号","sz":28})"},
      {"黑体小5", R"({"zh_font":"黑体","size":"小五","sz":18})"},
      // Numerals of other phrases are no size names.
      {"段前20磅", R"({"before_pt":20})"},
      {"12号字，1.5倍行距，2.5cm", R"({})"},
      {"宋体，字号12pt", R"({"zh_font":"宋体","size":"12pt","sz":24})"},
      {"首行缩进2字符", R"({"indent_chars":2,"indent_type":"first"})"},
      {"缩小2字符", R"({})"},
      {"0号", R"({})"},
      {"9号", R"({})"},
      {"1.5号", R"({})"},
      {"编号1-9悬挂缩进0.6厘米", R"({"hanging_cm":0.6,"hanging_tiers":[{"digits":1,"cm":0.6}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_json(parse_comment_spec(c.text), c.expected);
  }
}

TEST(CommentRulesTest, ChineseNumeralForms) {
  // A digit after 小 stays as it is when a unit follows, as in 小2磅 or 小1.5倍, because there it is a
  // quantity.
  const std::vector<std::pair<std::string, std::string>> sizes = {
      {"小3号", "小三号"},   {"4号字", "四号字"},       {"小5", "小五"},
      {"小３号", "小三号"},  {"12号", "12号"},          {"小2磅", "小2磅"},
      {"小1.5倍", "小1.5倍"}, {"20磅，2字符", "20磅，2字符"}, {"编号1-9", "编号1-9"},
  };
  for (const auto& [in, out] : sizes) EXPECT_EQ(with_chinese_size_numerals(in), out) << in;
  // Only a level directly naming a heading is rewritten. 大纲级别1级 keeps its digit, and so does the
  // size in 3级标题：小4号, since sizes are the other function's job.
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"1级标题", "一级标题"},     {"2级节标题", "二级节标题"}, {"3级标题：小4号", "三级标题：小4号"},
      {"大纲级别1级", "大纲级别1级"}, {"11级标题", "11级标题"},
  };
  for (const auto& [in, out] : levels) EXPECT_EQ(with_chinese_level_numerals(in), out) << in;
}

TEST(CommentRulesTest, SplitReferenceComment) {
  struct Case {
    std::string text;
    // No value means the text has no marker for the entries and all of it describes them; an empty
    // string means the marker came first, with nothing said about the heading.
    std::optional<std::string> heading;
    std::string entries;
  };
  const std::vector<Case> cases = {
      {"黑体小三号，加粗。参考文献内容：宋体小四", "黑体小三号，加粗", "宋体小四"},
      {"正文：宋体", "", "宋体"},
      {"宋体小四", std::nullopt, "宋体小四"},
      {"标题黑体；References 条目: Times New Roman ", "标题黑体", "Times New Roman"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parts = split_reference_comment(c.text);
    EXPECT_EQ(parts.heading, c.heading);
    EXPECT_EQ(parts.entries, c.entries);
  }
}

TEST(CommentRulesTest, ParsePageSpec) {
  // A side counts only when its number follows directly or after a dash or tilde, and the unit is
  // cm: 上边距2.5cm and 上2.5厘米 both give nothing. Values are always reals, so 3cm prints as 3.0, and
  // keys come in a fixed order, with top_cm first even where 上 is written last.
  const std::vector<SpecCase> cases = {
      {"页边距：上—2.8 cm，下—2.5 cm，左3cm，右2.5cm",
       R"({"top_cm":2.8,"bottom_cm":2.5,"left_cm":3.0,"right_cm":2.5})"},
      {"上2.5厘米", R"({})"},
      {"上边距2.5cm", R"({})"},
      {"页眉1.5cm，页脚距1.75cm，上~2cm", R"({"top_cm":2.0,"header_cm":1.5,"footer_cm":1.75})"},
      {"上.cm", R"({})"},
      {"", R"({})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_json(parse_page_spec(c.text), c.expected);
  }
}

TEST(CommentRulesTest, SizeTable) {
  // Asserted rather than expected, because the next lines dereference the pointer.
  ASSERT_NE(find_size("五号"), nullptr);
  EXPECT_EQ(find_size("五号")->half_points, 21);
  EXPECT_DOUBLE_EQ(find_size("五号")->points, 10.5);
  // An unknown name gives a null pointer, so callers have to test the result before using it.
  EXPECT_EQ(find_size("小七"), nullptr);
}

}  // namespace
}  // namespace velmora::docxutils
