#include "core/fix/fmt_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "fix_test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

// The short requirement of the change records: font, size as written, first-line indent and
// exact spacing only.
TEST(FmtSummaryTest, Requirement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "（同模板）"},
      {R"({"zh_font":"宋体","size":"小四","indent_type":"first","indent_chars":2,"line_rule":"exact","line_val":20})",
       "字体宋体 / 字号小四 / 首行缩进2字符 / 固定值20磅"},
      {R"({"indent_type":"first"})", "首行缩进0字符"},
      {R"({"indent_type":"first","indent_chars":1.5})", "首行缩进1.5字符"},
      {R"({"line_rule":"exact","line_val":"20磅"})", "固定值20磅"},
      {R"({"line_rule":"auto","line_val":360})", "（同模板）"},
      {R"({"line_rule":"exact"})", "（同模板）"},
      {R"({"sz":24,"bold":true,"en_font":"Arial","align":"center","before_pt":6})", "（同模板）"},
      {R"({"indent_type":"hanging","hanging_chars":2})", "（同模板）"},
  };
  for (const auto& [spec, want] : cases) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(_fmt_summary(parse_json(spec)), want);
  }
  EXPECT_THROW(_fmt_summary(parse_json(R"({"size":12})")), Error);
  EXPECT_THROW(_fmt_summary(parse_json(R"({"zh_font":3})")), Error);
}

// The paragraph's own explicit format in short.
TEST(FmtSummaryTest, CurrentFormat) {
  const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  auto run = [](const std::string& rpr, const std::string& t = "字") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + t + "</w:t></w:r>";
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {run("<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>"), "字体黑体 / 字号16pt / 无缩进"},
      {"<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>" + run("<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>"),
       "字体黑体 / 字号16pt / 有缩进"},
      {run(""), "无缩进"},
      // The size from a later run than the font; whole points rounded down.
      {run("<w:rFonts w:eastAsia=\"宋体\"/>") + run("<w:sz w:val=\"21\"/>"), "字体宋体 / 字号10pt / 无缩进"},
      {"<w:pPr><w:ind w:firstLine=\"480\"/></w:pPr>" + run(""), "无缩进"},
      {"<w:pPr><w:ind w:firstLineChars=\"0\"/></w:pPr>" + run(""), "有缩进"},
      {run("<w:sz w:val=\"0\"/>"), "无缩进"},
      // A size or indent no document Word saved holds is not written.
      {run("<w:sz w:val=\"10.5\"/>") + run("<w:sz w:val=\"24\"/>"), "字号12pt / 无缩进"},
      {run("<w:sz w:val=\"200000000000000000\"/>"), "无缩进"},
      {"<w:pPr><w:ind w:firstLineChars=\"9223372036854775807\"/></w:pPr>" + run(""), "无缩进"},
      // Only the first font found counts.
      {run("<w:rFonts w:eastAsia=\"楷体\"/>") + run("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"),
       "字体楷体 / 字号12pt / 无缩进"},
  };
  for (const auto& [inner, want] : cases) {
    SCOPED_TRACE(inner);
    auto p = xml::parse("<w:p " + W + ">" + inner + "</w:p>");
    EXPECT_EQ(_current_fmt(p.get()), want);
  }
}

// A requirement in the words the records use when a paragraph looked as required already.
TEST(FmtSummaryTest, RequirementWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", ""},
      {R"({"zh_font":"宋体","size":"小四","indent_type":"first","indent_chars":2,"line_rule":"exact","line_val":20})",
       "中文字体 宋体；西文字体 Times New Roman；字号 小四；首行缩进 2 字符；行距 固定值 20 磅"},
      {R"({"indent_type":"first","indent_chars":1.5})", "首行缩进 1.5 字符"},
      {R"({"indent_type":"none"})", "首行缩进 0"},
      {R"({"line_rule":"exact","line_val":"20磅"})", "行距 固定值 20 磅"},
      {R"({"line_rule":"auto","line_val":360})", "行距 1.5 倍"},
      {R"({"line_rule":"single"})", "行距 单倍"},
      // Without a size name the size in half-points is named; the Latin font is written with it.
      {R"({"sz":24,"bold":true,"en_font":"Arial","align":"center"})",
       "西文字体 Arial；字号 小四；字形 加粗；对齐 居中"},
      {R"({"sz":25,"before_pt":0,"after_pt":6})", "字号 12.5 磅；段前 0；段后 6 磅"},
      {R"({"hanging_chars":2,"indent_chars":2})", "悬挂缩进 2 字符"},
      {R"({"hanging_cm":0.74,"page_break_before":true})", "悬挂缩进 0.74 厘米；段前分页 是"},
      // A value that does not read is not written, so it is not named either.
      {R"({"indent_chars":"两字符","before_pt":"x"})", ""},
  };
  for (const auto& [spec, want] : cases) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(requirement_words(parse_json(spec)), want);
  }
  EXPECT_THROW(requirement_words(parse_json(R"({"size":12})")), Error);
}

}  // namespace
}  // namespace velmora::headings_fix
