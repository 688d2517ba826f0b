#include "core/fix/fmt_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

// A requirement in the words the records use when a paragraph looked as required already.
TEST(FmtSummaryTest, Requirement) {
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
    EXPECT_EQ(_fmt_summary(parse_json(spec)), want);
  }
  EXPECT_THROW(_fmt_summary(parse_json(R"({"size":12})")), Error);
  EXPECT_THROW(_fmt_summary(parse_json(R"({"zh_font":3})")), Error);
}

}  // namespace
}  // namespace velmora::headings_fix
