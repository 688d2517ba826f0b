// The one judgement of a profile: what it refuses, the message naming the entry, the file
// limits, and that every profile this system itself makes (from the real templates, from the
// desktop's manual form and confirmation dialog) passes.
#include "core/profile/profile_validate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/profile/format_profile.h"
#include "gui/manual_form.h"
#include "gui/profile_review.h"
#include "test_util.h"

namespace velmora::format_profile {
namespace {

// "" when `profile` passes, else the message.
std::string judged(const Json& profile) {
  try {
    validate_profile(profile);
    return "";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "ProfileError");
    return e.message();
  }
}

// The profile passes when `refusal` is empty, else it is refused with a message holding it.
// Returns the message.
std::string expect_judged(const Json& profile, const std::string& refusal) {
  const std::string m = judged(profile);
  if (refusal.empty()) {
    EXPECT_EQ(m, "");
  } else {
    EXPECT_NE(m.find(refusal), std::string::npos) << m;
  }
  return m;
}

Json body(const Json& spec) { return Json{{"levels", {{"body", spec}}}}; }

TEST(ProfileValidate, RangesNamesAndShapes) {
  struct Case {
    const char* name;
    Json profile;
    std::string refusal;  // a part of the message; "" when the profile passes
  };
  const std::vector<Case> cases = {
      // sizes in half-points
      {"size 24", body({{"sz", 24}}), ""},
      {"size as text, as the dialog writes it", body({{"sz", "24"}}), ""},
      {"smallest size Word takes", body({{"sz", 2}}), ""},
      {"largest size Word takes", body({{"sz", 3276}}), ""},
      {"size below it", body({{"sz", 1}}), "levels.body.sz 应为 2 到 3276 之间的数值（单位：半磅），现为 1"},
      {"size 0", body({{"sz", 0}}), "levels.body.sz 应为 2 到 3276"},
      {"size above it", body({{"sz", 3277}}), "levels.body.sz 应为 2 到 3276 之间的数值（单位：半磅），现为 3277"},
      {"size past 32 bits", body({{"sz", 2147483648LL}}), "levels.body.sz 应为 2 到 3276"},
      {"size of 30 digits as text", body({{"sz", std::string(30, '9')}}), "levels.body.sz 应为"},
      {"negative size", body({{"sz", -2}}), "levels.body.sz 应为"},
      // a size as text is an integer's digits, nothing the lenient reader could guess at
      {"size text with a unit", body({{"sz", "12磅"}}), "levels.body.sz 应为整数（单位：半磅；写成文本时只能是整数的十进制数字），现为 “12磅”"},
      {"size text in exponent form", body({{"sz", "1e3"}}), "levels.body.sz 应为整数"},
      {"size text in hexadecimal", body({{"sz", "0x18"}}), "levels.body.sz 应为整数"},
      {"size text of a fraction", body({{"sz", "24.0"}}), "levels.body.sz 应为整数"},
      {"size word", body({{"sz", "小四"}}), "levels.body.sz 应为整数"},
      {"empty size text", body({{"sz", ""}}), "levels.body.sz 应为整数"},
      // a boolean is never a number
      {"size true", body({{"sz", true}}), "levels.body.sz 应为数值，现为 True"},
      {"spacing after false", body({{"after_pt", false}}), "levels.body.after_pt 应为数值"},
      {"margin true", Json{{"spec", {{"page", {{"top_cm", true}}}}}}, "spec.page.top_cm 应为数值"},
      {"tier digits true", body({{"hanging_tiers", {{{"digits", true}, {"cm", 0.6}}}}}), "hanging_tiers[].digits 应为数值"},
      // points; spacing before may be negative, as a template's style can state it
      {"spacing before -2, from w:before=-30", body({{"before_pt", -2}}), ""},
      {"spacing before 1e18", body({{"before_pt", 1e18}}), "levels.body.before_pt 应为 -1584 到 1584 之间的数值（单位：磅），现为 1e+18"},
      {"spacing after -2", body({{"after_pt", -2}}), "levels.body.after_pt 应为 0 到 1584 之间的数值（单位：磅），现为 -2"},
      {"spacing as the dialog writes it", body({{"after_pt", "2.5"}, {"line_rule", "exact"}, {"line_val", "1.5"}}), ""},
      {"spacing after as text", body({{"after_pt", "12磅"}}), ""},
      {"spacing after in exponent text", body({{"after_pt", "1e9"}}), "levels.body.after_pt 应为"},
      // line spacing: points, or 240ths of a line for automatic spacing
      {"exact 20 points", body({{"line_rule", "exact"}, {"line_val", 20}}), ""},
      {"exact 1e300", body({{"line_rule", "exact"}, {"line_val", 1e300}}), "levels.body.line_val 应为 0 到 1584"},
      {"1.5 lines", body({{"line_rule", "auto"}, {"line_val", 360}}), ""},
      {"2000 points exact", body({{"line_rule", "exact"}, {"line_val", 2000}}), "levels.body.line_val 应为 0 到 1584"},
      {"2000 240ths automatic", body({{"line_rule", "auto"}, {"line_val", 2000}}), ""},
      {"no rule means points", body({{"line_val", 2000}}), "levels.body.line_val 应为 0 到 1584"},
      {"single spacing, 240", body({{"line_rule", "single"}, {"line_val", 240}}), ""},
      {"automatic beyond 132 lines", body({{"line_rule", "auto"}, {"line_val", 31681}}), "单位：1/240 行"},
      // characters and centimetres
      {"indent 2 characters as text", body({{"indent_chars", "2字符"}}), ""},
      {"indent 133 characters", body({{"indent_chars", 133}}), "levels.body.indent_chars 应为 0 到 132"},
      {"hanging 0.74 cm", body({{"hanging_cm", 0.74}}), ""},
      {"hanging 56 cm", body({{"hanging_cm", 56}}), "levels.body.hanging_cm 应为 0 到 55.87"},
      {"hanging tiers", body({{"hanging_tiers", {{{"digits", 1}, {"cm", 0.6}}, {{"digits", 2}, {"chars", 2.5}}}}}), ""},
      {"tier of no digits", body({{"hanging_tiers", {{{"digits", 0}, {"cm", 0.6}}}}}), "levels.body.hanging_tiers[].digits 应为 1 到 9"},
      {"tier of 99 cm", body({{"hanging_tiers", {{{"digits", 1}, {"cm", 99}}}}}), "levels.body.hanging_tiers[].cm 应为"},
      {"tiers not a list", body({{"hanging_tiers", 3}}), "levels.body.hanging_tiers 应为列表"},
      {"margin 2.5 cm as text", Json{{"spec", {{"page", {{"top_cm", "2.5"}, {"top", 1417}}}}}}, ""},
      {"margin 1e300 cm", Json{{"spec", {{"page", {{"left_cm", 1e300}}}}}}, "spec.page.left_cm 应为 0 到 55.87"},
      {"spec.cats requirement", Json{{"spec", {{"cats", {{"h1", {{"sz", 5000}}}}}}}}, "spec.cats.h1.sz 应为"},
      {"copy of a category under spec", Json{{"spec", {{"h2", {{"after_pt", -1}}}}}}, "spec.h2.after_pt 应为"},
      // outline levels
      {"outline level of a heading style", Json{{"headingStyles", {{"1", {{"styleId", "a1"}, {"outline_level", 1}}}}}}, ""},
      {"outline level 10", Json{{"headingStyles", {{"1", {{"styleId", "a1"}, {"outline_level", 10}}}}}},
       "headingStyles.1.outline_level 应为 0 到 9"},
      {"outline level of huge size", Json{{"headingStyles", {{"2", {{"outline_level", 1e300}}}}}}, "headingStyles.2.outline_level 应为"},
      {"outline level as text", Json{{"headingStyles", {{"2", {{"outline_level", "1"}}}}}}, "headingStyles.2.outline_level 应为数字"},
      {"level of an entry as text", Json{{"headingStyles", {{"2", {{"level", "2"}}}}}}, ""},
      {"level of an entry of huge size", Json{{"headingStyles", {{"2", {{"level", 1e300}}}}}}, "headingStyles.2.level 应为 0 到 9"},
      {"level of an entry as a list", Json{{"headingStyles", {{"2", {{"level", Json::array()}}}}}}, "headingStyles.2.level 应为文本或数字"},
      // names
      {"Chinese font", body({{"zh_font", "宋体"}, {"en_font", "Times New Roman"}}), ""},
      {"font with a control character", body({{"zh_font", "A\u0001B"}}), "levels.body.zh_font 含有控制字符"},
      {"font with DEL", body({{"en_font", "Arial\u007f"}}), "levels.body.en_font 含有控制字符"},
      {"font with a line feed", body({{"en_font", "Times\nNew"}}), "levels.body.en_font 含有控制字符"},
      {"style name with a C1 control", Json{{"headingStyles", {{"1", {{"styleId", "H1"}, {"name", "标题\u00851"}}}}}},
       "headingStyles.1.name 含有控制字符"},
      {"style id as a bare text", Json{{"headingStyles", {{"1", "Heading\u00011"}}}}, "headingStyles.1 含有控制字符"},
      {"template style summary font", Json{{"headings", {{"1", {{"font", "黑\u0002体"}}}}}}, "headings.1.font 含有控制字符"},
      {"font that is no text", body({{"zh_font", 3}}), "levels.body.zh_font 应为文本"},
      // shapes
      {"no profile", nullptr, ""},
      {"empty profile", Json::object(), ""},
      {"a list", Json::array({1, 2}), "格式画像 应为对象"},
      {"false", false, "格式画像 应为对象"},
      {"zero", 0, "格式画像 应为对象"},
      {"empty text", "", "格式画像 应为对象"},
      {"true", true, "格式画像 应为对象"},
      {"levels as text", Json{{"levels", "x"}}, "levels 应为对象"},
      {"requirement as a number", Json{{"levels", {{"body", 1}}}}, "levels.body 应为对象"},
      {"three-line verdict as text", Json{{"tables", {{"threeLine", "yes"}}}}, "tables.threeLine 应为 true、false 或 null"},
      {"page margins as a number", Json{{"spec", {{"page", 2}}}}, "spec.page 应为对象"},
      {"style xml as a number", Json{{"headingStyles", {{"1", {{"xml", 5}}}}}}, "headingStyles.1.xml 应为文本"},
      {"reference samples as text", Json{{"refExample", "x"}}, "refExample 应为列表"},
      {"unknown keys are kept and not judged", Json{{"extra", {{"sz", 1e300}}}, {"manual", true}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string m = expect_judged(c.profile, c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_EQ(m.rfind("格式画像内容有误：", 0), 0u) << m;
    }
  }
}

// A requirement a document would hold as none: the checker would ask for it and the fixer
// write nothing, so both must refuse it as they refuse a value out of range.
TEST(ProfileValidate, RequirementsBelowTheDocumentsStepAreRefused) {
  struct Case {
    const char* name;
    Json profile;
    std::string refusal;  // "" when the profile passes
  };
  const std::string chars = "应为 0，或 0.01 到 132 之间的数值（单位：字符；更小的值文档中写作 0），现为 ";
  const std::vector<Case> cases = {
      {"indent 1e-320", body({{"indent_chars", 1e-320}}), "levels.body.indent_chars " + chars},
      {"indent 0.005", body({{"indent_chars", 0.005}}), "levels.body.indent_chars " + chars + "0.005"},
      {"indent as text below the step", body({{"indent_chars", "0.001字符"}}), "levels.body.indent_chars " + chars},
      {"indent of one hundredth", body({{"indent_chars", 0.01}}), ""},
      {"indent 0: none", body({{"indent_chars", 0}}), ""},
      {"hanging 0.004 characters", body({{"hanging_chars", 0.004}}), "levels.body.hanging_chars " + chars},
      {"hanging 0.0005 cm", body({{"hanging_cm", 0.0005}}),
       "levels.body.hanging_cm 应为 0，或 0.001 到 55.87 之间的数值（单位：厘米；更小的值文档中写作 0）"},
      {"hanging 0.001 cm", body({{"hanging_cm", 0.001}}), ""},
      {"tier of 1e-9 cm", body({{"hanging_tiers", {{{"digits", 1}, {"cm", 1e-9}}}}}), "hanging_tiers[].cm 应为 0，或 0.001"},
      {"tier of 0.001 characters", body({{"hanging_tiers", {{{"digits", 1}, {"chars", 0.001}}}}}),
       "hanging_tiers[].chars " + chars},
      {"exact 0.5 points", body({{"line_rule", "exact"}, {"line_val", 0.5}}),
       "levels.body.line_val 应为 0，或 1 到 1584 之间的数值（单位：磅；更小的值文档中写作 0），现为 0.5"},
      {"automatic 0.5 of 240ths", body({{"line_rule", "auto"}, {"line_val", 0.5}}), "levels.body.line_val 应为 0，或 1 到 31680"},
      {"exact 1 point", body({{"line_rule", "exact"}, {"line_val", 1}}), ""},
      // Spacing is written in whole points and 0 is a requirement of its own: a fraction below
      // one point asks for none, and the checker asks for none too.
      {"spacing after 0.5 points", body({{"after_pt", 0.5}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_judged(c.profile, c.refusal);
  }
  // The builder leaves such a value out and names it.
  Json built = body({{"indent_type", "first"}, {"indent_chars", 0.001}});
  EXPECT_EQ(drop_out_of_range(built), 1u);
  EXPECT_EQ(built[std::string(OUT_OF_RANGE_KEY)],
            Json::array({"levels.body.indent_chars 为 0.001，小于文档中能写出的最小值 0.01（单位：字符），未采用"}));
  EXPECT_EQ(judged(built), "");
}

// A heading style's definition goes into the paper's styles part as it stands: it is one
// paragraph style of what Word knows in a style, its numbers in range.
TEST(ProfileValidate, HeadingStyleDefinitions) {
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  auto style = [&](const std::string& attrs, const std::string& inner) {
    return "<w:style " + w + " " + attrs + " w:styleId=\"H1\">" + inner + "</w:style>";
  };
  auto entry = [](const std::string& xml) {
    return Json{{"headingStyles", {{"1", {{"styleId", "H1"}, {"name", "heading 1"}, {"xml", xml}}}}}};
  };
  const std::string para = "w:type=\"paragraph\"";
  struct Case {
    const char* name;
    std::string xml;
    std::string refusal;  // "" when the profile passes
  };
  const std::string not_one = "headingStyles.1.xml 应为单个 w:style 元素的 XML 文本（一个段落样式的定义），现为 ";
  const std::string foreign = "headingStyles.1.xml 应为只含 Word 样式中可有的元素，现含 ";
  const std::vector<Case> cases = {
      {"none", "", ""},
      {"a style as templates hold one",
       style(para, "<w:name w:val=\"heading 1\"/><w:aliases w:val=\"章标题\"/><w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/>"
                   "<w:link w:val=\"10\"/><w:uiPriority w:val=\"9\"/><w:qFormat/><w:rsid w:val=\"0068031C\"/>"
                   "<w:pPr><w:keepNext/><w:pageBreakBefore/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr>"
                   "<w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs><w:spacing w:before=\"-30\" w:after=\"360\" "
                   "w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:left=\"-420\" w:firstLineChars=\"0\"/>"
                   "<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
                   "<w:b/><w:kern w:val=\"28\"/><w:sz w:val=\"32\"/><w:szCs w:val=\"44\"/><w:lang w:val=\"x-none\"/>"
                   "</w:rPr>"),
       ""},
      {"no type is a paragraph style", style("", "<w:name w:val=\"heading 1\"/>"), ""},
      {"Word's own extension elements",
       style(para + " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"",
             "<w:rPr><w14:ligatures w14:val=\"standard\"/></w:rPr>"),
       ""},
      {"a number", "24", not_one + "“24”"},
      {"text that is no XML", "<w:style " + w + ">", not_one},
      {"another element", "<w:p " + w + "/>", not_one},
      {"a character style", style("w:type=\"character\"", ""),
       "headingStyles.1.xml 应为段落样式的定义（w:type=\"paragraph\"），现为 w:type=\"character\""},
      {"a table style", style("w:type=\"table\"", ""), "现为 w:type=\"table\""},
      {"an element Word does not know", style(para, "<w:pPr><w:foo/></w:pPr>"), foreign + "w:pPr 下的 w:foo"},
      {"run properties inside paragraph properties", style(para, "<w:pPr><w:rPr/></w:pPr>"), foreign + "w:pPr 下的 w:rPr"},
      {"a table style's part", style(para, "<w:tblPr/>"), foreign + "w:style 下的 w:tblPr"},
      {"an element inside a property", style(para, "<w:rPr><w:sz w:val=\"24\"><w:b/></w:sz></w:rPr>"),
       foreign + "w:sz 下的 w:b"},
      {"a foreign namespace", style(para + " xmlns:x=\"urn:x\"", "<x:y/>"), foreign + "w:style 下的 x:y"},
      {"size past Word's range", style(para, "<w:rPr><w:sz w:val=\"99999999\"/></w:rPr>"),
       "headingStyles.1.xml 中 w:sz 的 w:val 应为 2 到 3276 之间的整数（单位：半磅），现为 “99999999”"},
      {"spacing before past it", style(para, "<w:pPr><w:spacing w:before=\"-999999999999\"/></w:pPr>"),
       "headingStyles.1.xml 中 w:spacing 的 w:before 应为 -31680 到 31680 之间的整数"},
      {"line spacing of letters", style(para, "<w:pPr><w:spacing w:line=\"abc\"/></w:pPr>"),
       "headingStyles.1.xml 中 w:spacing 的 w:line 应为 0 到 31680 之间的整数"},
      {"indent in hex", style(para, "<w:pPr><w:ind w:hangingChars=\"00F92F15\"/></w:pPr>"),
       "headingStyles.1.xml 中 w:ind 的 w:hangingChars 应为"},
      {"outline level 10", style(para, "<w:pPr><w:outlineLvl w:val=\"10\"/></w:pPr>"),
       "headingStyles.1.xml 中 w:outlineLvl 的 w:val 应为 0 到 9 之间的整数（单位：级），现为 “10”"},
      {"a tracked earlier version's size", style(para, "<w:rPr><w:rPrChange><w:rPr><w:sz w:val=\"1\"/></w:rPr></w:rPrChange></w:rPr>"),
       "headingStyles.1.xml 中 w:sz 的 w:val 应为 2 到 3276"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_judged(entry(c.xml), c.refusal);
  }

  // The fixer counts heading levels by the entry's key: a key that is no level is refused by
  // every command, not by the fix alone. An entry that names no style is passed over by the
  // fixer and may stand under any key.
  const struct {
    const char* key;
    bool named;
    bool passes;
  } keys[] = {{"1", true, true}, {"9", true, true}, {"1.xml", true, false}, {"", true, false},
              {"99999999999", true, false}, {"x", false, true}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    Json e = {{"name", "heading 1"}};
    if (k.named) e["styleId"] = "H1";
    // The entry as an object and in its older form, a bare style id.
    for (const Json& form : {e, k.named ? Json("H1") : Json("")}) {
      expect_judged(Json{{"headingStyles", {{k.key, form}}}},
                    k.passes ? "" : std::string("headingStyles.") + k.key + " 应为以标题级别（整数）为键的条目");
    }
  }
}

// The builder's own definitions keep what a paper's styles part may hold: an element Word does
// not know goes (named), a number out of range goes (named with the template's styles part,
// where it was read), a definition of no paragraph style goes whole (named).
TEST(ProfileValidate, TheBuilderKeepsOfADefinitionWhatAStylesPartMayHold) {
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  Json p = {{"headingStyles",
             {{"1", {{"styleId", "H1"},
                     {"xml", "<w:style " + w + " w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/>"
                             "<w:pPr><w:foo/><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"99999\"/><w:b/></w:rPr>"
                             "</w:style>"}}},
              {"2", {{"styleId", "H2"}, {"xml", "<w:style " + w + " w:type=\"character\" w:styleId=\"H2\"/>"}}},
              {"3", {{"styleId", "H3"}, {"xml", "24"}}}}}};
  EXPECT_NE(judged(p), "");
  EXPECT_EQ(drop_out_of_range(p), 3u);
  EXPECT_EQ(judged(p), "");
  EXPECT_EQ(p["headingStyles"]["1"]["xml"],
            "<w:style " + w + " w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/>"
                              "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>");
  EXPECT_EQ(p["headingStyles"]["2"]["xml"], "");
  EXPECT_EQ(p["headingStyles"]["3"]["xml"], "");
  EXPECT_EQ(p[std::string(OUT_OF_RANGE_KEY)],
            (Json{"headingStyles.1.xml 中 w:pPr 下的 w:foo 不是 Word 样式中可有的元素，未采用",
                  "headingStyles.2.xml 不是一个段落样式的定义，未采用", "headingStyles.3.xml 不是一个段落样式的定义，未采用"}));
}

TEST(ProfileValidate, LookupObjectsAndDepthAreBoundedUnknownKeysAreKept) {
  Json levels = Json::object();
  for (std::size_t i = 0; i < MAX_LOOKUP_ENTRIES; ++i) levels["k" + std::to_string(i)] = {{"sz", 24}};
  EXPECT_EQ(judged(Json{{"levels", levels}}), "");
  levels["one more"] = Json::object();
  EXPECT_NE(judged(Json{{"levels", levels}}).find("levels 含 257 项，超过上限 256 项"), std::string::npos);
  // What the engines do not look keys up in is kept whatever its length: the file's size and
  // depth bound it.
  Json annotations = Json::array();
  for (int i = 0; i < 70; ++i) annotations.push_back({{"text", "批注" + std::to_string(i)}});
  Json many = Json::object();
  for (int i = 0; i < 1000; ++i) many["k" + std::to_string(i)] = i;
  Json refs = Json::array();
  for (int i = 0; i < 65; ++i) refs.push_back("[1] 作者. 题名[J]. 刊名, 2020.");
  EXPECT_EQ(judged(Json{{"annotations", annotations}, {"extra", many}, {"refExample", refs}}), "");
  // A tree handed over in memory has not been through the parser's depth bound.
  Json deep = Json::object();
  for (int i = 0; i < 100; ++i) deep = Json{{"k", deep}};
  EXPECT_NE(judged(Json{{"extra", deep}}).find("嵌套过深"), std::string::npos);
}

// The builder's own profile: a value out of range is left out and named, the rest stays, and
// what is left passes the judgement every command makes.
TEST(ProfileValidate, TheBuilderDropsWhatItReadOutOfRange) {
  Json p = {{"headingStyles", {{"1", {{"level", 1}, {"styleId", "H1"}, {"size", "2000pt"}, {"sz", 4000},
                                      {"before_pt", -2}}}}},
            {"levels", {{"1", {{"zh_font", "黑体"}, {"sz", 4000}, {"size", "2000pt"}, {"before_pt", 2000}}},
                        {"body", {{"indent_type", "first"}, {"indent_chars", 200}, {"after_pt", -2}}}}},
            {"spec", {{"page", {{"top_cm", 2.5}, {"left_cm", 100}}}}}};
  EXPECT_NE(judged(p), "");
  EXPECT_EQ(drop_out_of_range(p), 6u);
  EXPECT_EQ(judged(p), "");
  EXPECT_EQ(p["headingStyles"]["1"], (Json{{"level", 1}, {"styleId", "H1"}, {"size", ""}, {"before_pt", -2}}));
  EXPECT_EQ(p["levels"]["1"], (Json{{"zh_font", "黑体"}, {"size", ""}}));
  EXPECT_EQ(p["levels"]["body"], (Json{{"indent_type", "first"}}));
  EXPECT_EQ(p["spec"]["page"], (Json{{"top_cm", 2.5}}));
  // Each statement is named once, where the engines read it, however many copies it had.
  const Json& notes = p[std::string(OUT_OF_RANGE_KEY)];
  EXPECT_EQ(notes, (Json{"levels.1.sz 为 4000，超出 2 到 3276 之间的数值（单位：半磅），未采用",
                         "levels.1.before_pt 为 2000，超出 -1584 到 1584 之间的数值（单位：磅），未采用",
                         "levels.body.indent_chars 为 200，超出 0 到 132 之间的数值（单位：字符），未采用",
                         "levels.body.after_pt 为 -2，超出 0 到 1584 之间的数值（单位：磅），未采用",
                         "spec.page.left_cm 为 100，超出 0 到 55.87 之间的数值（单位：厘米），未采用"}));
  // Kinds are not the builder's to mend: they stay for the judgement to refuse.
  Json wrong = {{"levels", {{"body", {{"sz", true}}}}}};
  EXPECT_EQ(drop_out_of_range(wrong), 0u);
  EXPECT_FALSE(wrong.contains(std::string(OUT_OF_RANGE_KEY)));
  EXPECT_NE(judged(wrong), "");
}

class ProfileFileRead : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // kind and message of reading `path`, or "" when it reads.
  static std::string read_failure(const std::string& path) {
    try {
      read_profile_file(path);
      return "";
    } catch (const Error& e) {
      return e.kind() + ": " + e.message();
    }
  }
  testing::TempDir dir_;
};

TEST_F(ProfileFileRead, ReadsValidatesAndBoundsTheFile) {
  // Null and the empty values are no profile; the file still held something.
  struct Empty {
    const char* text;
    bool held;
  };
  for (const Empty& e : {Empty{"null", false}, Empty{"false", true}, Empty{"0", true}, Empty{"0.0", true},
                         Empty{"\"\"", true}, Empty{"[]", true}}) {
    SCOPED_TRACE(e.text);
    bool held = !e.held;
    EXPECT_EQ(read_profile_file(write("e.json", e.text), &held), nullptr);
    EXPECT_EQ(held, e.held);
  }
  EXPECT_EQ(read_profile_file(write("p.json", R"({"levels": {"body": {"sz": 24}}})"))["levels"]["body"]["sz"], 24);
  struct Case {
    const char* name;
    std::string path;
    std::string failure;  // the start of the kind and message
  };
  const std::string big = std::string(MAX_PROFILE_FILE_BYTES, ' ') + "{}";
  const std::vector<Case> cases = {
      {"true", write("t.json", "true"), "ProfileError: 格式画像文件不是 JSON 对象："},
      {"a list", write("l.json", "[1]"), "ProfileError: 格式画像文件不是 JSON 对象："},
      {"a text", write("s.json", "\"x\""), "ProfileError: 格式画像文件不是 JSON 对象："},
      {"out of range", write("r.json", R"({"levels": {"1": {"before_pt": 1e18}}})"),
       "ProfileError: 格式画像内容有误：levels.1.before_pt"},
      {"over the size limit", write("big.json", big), "ProfileError: 格式画像文件过大（超过 4 MiB）"},
      {"100,000 nested lists", write("deep.json", std::string(100000, '[') + std::string(100000, ']')),
       "JsonError: 格式画像文件 "},
      {"no JSON", write("bad.json", "{nope"), "JsonError: 格式画像文件 "},
      {"missing", dir_.file("none.json"), "FileError: 无法读取格式画像文件："},
      {"a folder", dir_.path(), "FileError: 输入路径是一个文件夹"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = read_failure(c.path);
    EXPECT_EQ(f.rfind(c.failure, 0), 0u) << f;
  }
  // Exactly at the limit it still reads.
  EXPECT_EQ(read_failure(write("edge.json", std::string(MAX_PROFILE_FILE_BYTES - 2, ' ') + "{}")), "");
}

// Every real template's profile passes, as written to a file and read back.
TEST_F(ProfileFileRead, ProfilesOfTheRealTemplatesPass) {
  const std::filesystem::path real(VELMORA_REAL_DATA_DIR);
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real templates at " << real;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    if (entry.path().extension() != ".docx") continue;
    SCOPED_TRACE(entry.path().string());
    const Json built = extract(entry.path().string());
    const std::string path = write(entry.path().stem().string() + ".json", profile_text(built));
    EXPECT_EQ(read_failure(path), "");
    // A style Word wrote holds nothing a styles part may not: the builder's step keeps every
    // heading style definition as the template has it.
    Json kept = built;
    drop_out_of_range(kept);
    EXPECT_EQ(kept["headingStyles"], built["headingStyles"]);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// A template whose style holds a size no document can hold and an element Word does not know,
// or asks for negative spacing before: the profile is written, the size and the element left
// out (of the requirement and of the definition the fixer injects) and named, the spacing kept.
TEST_F(ProfileFileRead, BuilderWritesAProfileWithoutWhatItReadOutOfRange) {
  const std::string tpl = testing::make_docx(
      dir_.file("t.docx"),
      {.body = testing::para("第一章 绪论", "Heading1") + testing::para("正文内容。"),
       .styles = "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                 "<w:pPr><w:spacing w:before=\"-30\"/><w:outlineLvl w:val=\"0\"/><w:foo/></w:pPr>"
                 "<w:rPr><w:sz w:val=\"99999\"/></w:rPr></w:style>"});
  std::ostringstream out;
  main({"format-profile", tpl, "-o", dir_.file("p.json")}, out);
  const Json p = read_profile_file(dir_.file("p.json"));
  EXPECT_FALSE(p["levels"]["1"].contains("sz"));
  EXPECT_EQ(p["levels"]["1"]["before_pt"], -2);
  const std::string xml = p["headingStyles"]["1"]["xml"];
  EXPECT_NE(xml.find("<w:spacing w:before=\"-30\"/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("w:sz"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("w:foo"), std::string::npos) << xml;
  // The size, read as not written, is named with its part.
  EXPECT_EQ(p[std::string(OUT_OF_RANGE_KEY)],
            (Json{"word/styles.xml：w:sz 的 w:val 为“99999”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取",
                  "headingStyles.1.xml 中 w:pPr 下的 w:foo 不是 Word 样式中可有的元素，未采用"}))
      << p.dump(2);
}

// What the desktop writes: the manual form's profile, and a profile after corrections in the
// confirmation dialog (sizes, spacing, indents and margins typed as text).
TEST_F(ProfileFileRead, DesktopProfilesPass) {
  const Json form = {{"global_en_font", "Times New Roman"}, {"1_zh_font", "黑体"}, {"1_size", "小二"},
                     {"1_align", "居中"}, {"1_bold", true}, {"1_before", "24"}, {"1_after", "18.5"},
                     {"1_line_type", "1.5倍行距"}, {"2_size", "16"}, {"2_line_type", "固定值(磅)"},
                     {"2_line_val", "20"}, {"3_line_type", "最小值(磅)"}, {"3_line_val", "12"},
                     {"body_zh_font", "宋体"}, {"body_size", "小四"}, {"body_line_type", "2倍行距"},
                     {"body_indent", "2"}, {"abs_t_size", "三号"}, {"abs_line_type", "单倍行距"},
                     {"ref_i_size", "五号"}, {"ref_i_hanging_1", "2"}, {"ref_i_hanging_2", "2.5"},
                     {"ref_i_hanging_3", "3"}, {"page_top", "2.5"}, {"page_bottom", "2.5"},
                     {"page_left", "3"}, {"page_right", "2.5"}};
  const Json manual = gui::build_manual_profile(form);
  EXPECT_EQ(read_failure(write("manual.json", profile_text(manual))), "");

  Json edited = manual;
  std::vector<gui::FieldState> rows;
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"正文字号", "小四"}, {"正文行距(磅)", "20"}, {"首行缩进(字符)", "2"}, {"一级标题字号", "16"},
      {"一级标题对齐", "居中"}, {"页边距 上(厘米)", "2.54"}, {"页边距 左(厘米)", "3.17"}, {"摘要正文行距(磅)", "22.5"}};
  for (const auto& f : gui::EDIT_FIELDS())
    for (const auto& [label, value] : typed)
      if (f.label == label) rows.push_back({&f, "", value});
  ASSERT_EQ(rows.size(), typed.size());
  gui::apply_profile_edits(edited, gui::edits_from_fields(rows));
  EXPECT_EQ(read_failure(write("edited.json", profile_text(edited))), "");
  // Values stored as number texts, as the dialog writes them, read the same way.
  edited["levels"]["body"]["sz"] = "24";
  edited["levels"]["body"]["line_val"] = "20.0";
  edited["spec"]["page"]["top_cm"] = "2.54";
  EXPECT_EQ(read_failure(write("texts.json", profile_text(edited))), "");
}

}  // namespace
}  // namespace velmora::format_profile
