#include "core/fix/fmt_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::P;

TEST(FmtSummaryTest, Requirement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "（同模板）"},
      {R"({"zh_font":"宋体","size":"小四","indent_type":"first","indent_chars":2,"line_rule":"exact","line_val":20})",
       "字体宋体 / 字号小四 / 首行缩进2字符 / 固定值20磅"},
      {R"({"indent_type":"first"})", "首行缩进0字符"},
      {R"({"indent_type":"first","indent_chars":1.5})", "首行缩进1.5字符"},
      {R"({"line_rule":"exact","line_val":"20磅"})", "固定值20磅"},
      {R"({"line_rule":"auto","line_val":360})", "（同模板）"},
      {R"({"sz":24,"bold":true,"en_font":"Arial","align":"center"})", "（同模板）"},
  };
  for (const auto& [spec, want] : cases) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(_fmt_summary(parse_json(spec)), want);
  }
  EXPECT_THROW(_fmt_summary(parse_json(R"({"size":12})")), Error);
}

TEST(FmtSummaryTest, CurrentFormat) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr><w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
       "<w:sz w:val=\"32\"/></w:rPr><w:t>x</w:t></w:r>",
       "字体黑体 / 字号16pt / 有缩进"},
      {"<w:r><w:t>x</w:t></w:r>", "无缩进"},
      {"<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr></w:r><w:r><w:rPr><w:sz w:val=\"24\"/>"
       "</w:rPr></w:r><w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"30\"/></w:rPr></w:r>",
       "字体宋体 / 字号12pt / 无缩进"},
      {"<w:pPr><w:ind w:firstLine=\"480\"/></w:pPr>", "无缩进"},
      {"<w:pPr><w:ind w:firstLineChars=\"0\"/></w:pPr>", "有缩进"},
      {"<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:r>", "字号10pt / 无缩进"},
      {"<w:r><w:rPr><w:sz w:val=\"0\"/></w:rPr></w:r>", "无缩进"},
      // A text box anchored in the paragraph keeps its own format: it does not speak for it.
      {"<w:r><w:drawing><w:txbxContent><w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"1.5\"/>"
       "</w:rPr><w:t>框</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r><w:r><w:t>正文</w:t></w:r>",
       "无缩进"},
  };
  for (const auto& [para, want] : cases) {
    SCOPED_TRACE(para);
    EXPECT_EQ(_current_fmt(P(para).get()), want);
  }
  EXPECT_THROW(_current_fmt(P("<w:r><w:rPr><w:sz w:val=\"1.5\"/></w:rPr></w:r>").get()), Error);
}

}  // namespace
}  // namespace velmora::headings_fix
