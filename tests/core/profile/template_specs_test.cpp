/*
 * Checks how the XML of Word styles and paragraphs becomes a formatting spec, a JSON object whose
 * keys name what the formatting says. Most tests loop over a table of cases: a short XML fragment
 * is wrapped in its parent element, parsed, handed to the function under test and compared with
 * the expected result. The subjects build on each other, from one style's own properties, through
 * a paragraph's direct formatting laid over that style, to the spec with inheritance, document
 * defaults and theme fonts resolved. Each test makes its own tables and trees, so the tests can
 * run in any order.
 */
#include "core/profile/template_specs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/docx/styles.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::format_profile {
namespace {

using docxutils::OptStr;

// Goes onto the root of each paragraph fragment, because the w: prefix has to be declared there
// before the elements inside can use it. Style sheets do not need it here; testing::styles_xml
// wraps those.
const std::string W_NS = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The inner text is spliced in as it stands, so it must already be well-formed, escaped XML. The
// result owns the tree: writing *parse_p(...) inside a call keeps the tree only until that full
// expression ends, so hold the pointer in a local when the tree is needed for longer.
std::unique_ptr<xml::Element> parse_p(const std::string& inner) {
  return xml::parse("<w:p " + W_NS + ">" + inner + "</w:p>");
}

// The parsed tree is freed on return, so callers can rely only on what the table itself holds, not
// on the XML it was read from.
docxutils::StyleTable table_of(const std::string& styles) {
  auto root = xml::parse(testing::styles_xml(styles));
  return docxutils::styles_from_root(root.get());
}

// A style definition as the style reader sees it.
docxutils::StyleRecord style_of(const std::string& ppr, const std::string& rpr) {
  // An empty argument leaves its element out altogether, so a case with two empty strings
  // describes a style with no w:pPr and no w:rPr, not one with empty ones.
  auto t = table_of("<w:style w:type=\"paragraph\" w:styleId=\"s\"><w:name w:val=\"s\"/>" +
                    (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") +
                    (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "</w:style>");
  // The id has to stay the same as the w:styleId written above, since the result of the lookup is
  // dereferenced directly. Returning by value copies the record before the local table is
  // destroyed.
  return *t.get("s");
}

TEST(TemplateSpecsTest, StyleLevel) {
  struct Case {
    OptStr sid, name;
    // Optional because 0 is a level that can be read, as "Heading 0" shows, and must stay distinct
    // from having no level.
    std::optional<int> level;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"Heading1", std::nullopt, 1},
      {"a1", "标题 2", 2},
      {"x", "heading\u30003", 3},
      {"Heading 12", std::nullopt, 1},
      {"Heading 0", std::nullopt, 0},
      {"1", "HEADING 1", 1},
      {"TOCHeading", "TOC Heading", std::nullopt},
  };
  for (const auto& c : cases) {
    // Every case fails on the same source line, so the trace is what tells which one it was.
    // "null" is only for display and never reaches the function.
    SCOPED_TRACE(c.sid.value_or("null") + " / " + c.name.value_or("null"));
    EXPECT_EQ(_style_level(c.sid, c.name), c.level);
  }
}

TEST(TemplateSpecsTest, StyleSpecFromStyleDefinitions) {
  struct Case {
    std::string name, ppr, rpr;
    Json expected;
  };
  // Units differ by key. First-line amounts become whole characters, so 150 hundredths give 1,
  // while hanging amounts stay real: 200 hundredths give 2.0. Exact and at-least line heights turn
  // twentieths of a point into whole points, 250 / 20 = 12.5 giving 12, but an auto line keeps its
  // raw 360. Negative values round downwards: -30 / 20 = -1.5 gives -2. An explicit zero indent is
  // still a statement and is kept, and it beats the twips beside it. A Chinese hAnsi font leaves
  // en_font out; there is no falling back to the ascii font.
  const std::vector<Case> cases = {
      {"nothing", "", "", Json::object()},
      // A Latin ascii font says nothing about the Chinese font; a Chinese one stands in.
      {"latin ascii only", "", R"(<w:rFonts w:ascii="Times New Roman"/>)",
       {{"en_font", "Times New Roman"}}},
      {"chinese ascii only", "", R"(<w:rFonts w:ascii="宋体"/>)", {{"zh_font", "宋体"}}},
      {"chinese hAnsi hides ascii", "", R"(<w:rFonts w:ascii="Arial" w:eastAsia="黑体" w:hAnsi="宋体"/>)",
       {{"zh_font", "黑体"}}},
      {"size, bold off", "", R"(<w:b w:val="0"/><w:sz w:val="21"/>)", {{"sz", 21}, {"bold", false}}},
      {"fractional size dropped", "", R"(<w:sz w:val="10.5"/>)", Json::object()},
      {"first line chars", R"(<w:ind w:firstLineChars="150"/>)", "",
       {{"indent_type", "first"}, {"indent_chars", 1}}},
      {"first line chars zero", R"(<w:ind w:firstLineChars="0" w:firstLine="480"/>)", "",
       {{"indent_type", "first"}, {"indent_chars", 0}}},
      {"first line twips", R"(<w:ind w:firstLine="420"/>)", "",
       {{"indent_type", "first"}, {"indent_chars", 1}}},
      {"hanging chars", R"(<w:ind w:hangingChars="200" w:firstLineChars="200"/>)", "",
       {{"indent_type", "hanging"}, {"hanging_chars", 2.0}}},
      {"hanging twips", R"(<w:ind w:hanging="420"/>)", "",
       {{"indent_type", "hanging"}, {"hanging_cm", 420 / 567.0}}},
      // An amount no document Word saved holds is not written, so no indent is.
      {"unreadable amount", R"(<w:ind w:firstLineChars="abc"/>)", "", Json::object()},
      {"amount past Word's range", R"(<w:ind w:firstLine="9223372036854775807"/>)", "", Json::object()},
      {"unreadable hanging amount, first line read", R"(<w:ind w:hangingChars="00F92F15" w:firstLineChars="200"/>)",
       "", {{"indent_type", "first"}, {"indent_chars", 2}}},
      {"auto line", R"(<w:spacing w:line="360"/>)", "", {{"line_rule", "auto"}, {"line_val", 360}}},
      {"exact line", R"(<w:spacing w:line="400" w:lineRule="exact"/>)", "",
       {{"line_rule", "exact"}, {"line_val", 20}}},
      {"at least, floor", R"(<w:spacing w:line="250" w:lineRule="atLeast"/>)", "",
       {{"line_rule", "atLeast"}, {"line_val", 12}}},
      // Spacing before may be negative, as a style can state it; after may not.
      {"spacing, negative floors down", R"(<w:spacing w:before="-30" w:after="-30"/>)", "", {{"before_pt", -2}}},
      {"letters are no spacing", R"(<w:spacing w:before="abc"/>)", "", Json::object()},
      {"alignment", R"(<w:jc w:val="center"/>)", "", {{"align", "center"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_style_spec(style_of(c.ppr, c.rpr)), c.expected);
  }
  // A record with nothing set yields an empty object, not null.
  EXPECT_EQ(_style_spec(docxutils::StyleRecord{}), Json::object());
  // Hanging indent of 420 twips in centimetres, written as a real.
  EXPECT_EQ(dump_json(_style_spec(style_of(R"(<w:ind w:hanging="420"/>)", ""))),
            "{\n  \"indent_type\": \"hanging\",\n  \"hanging_cm\": 0.7407407407407407\n}");
}

TEST(TemplateSpecsTest, DirectFormattingOfRuns) {
  struct Case {
    std::string name, inner;
    // Three states: empty when the run that was read says nothing about bold, false when it
    // switches bold off, true when it switches it on.
    std::optional<bool> bold;
    OptStr east_asia;
  };
  // The first run that has a w:rPr speaks for the whole paragraph, however little text it holds.
  // In the later-runs case bold therefore stays empty although the second run is bold.
  const std::vector<Case> cases = {
      {"b without val", "<w:r><w:rPr><w:b/></w:rPr></w:r>", true, std::nullopt},
      {"b 0", R"(<w:r><w:rPr><w:b w:val="0"/></w:rPr></w:r>)", false, std::nullopt},
      {"b false", R"(<w:r><w:rPr><w:b w:val="false"/></w:rPr></w:r>)", false, std::nullopt},
      {"b off", R"(<w:r><w:rPr><w:b w:val="off"/></w:rPr></w:r>)", false, std::nullopt},
      {"b on", R"(<w:r><w:rPr><w:b w:val="on"/></w:rPr></w:r>)", true, std::nullopt},
      {"first run without rPr is skipped",
       R"(<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:rFonts w:eastAsia="楷体"/></w:rPr></w:r>)",
       std::nullopt, "楷体"},
      {"later runs are not read",
       R"(<w:r><w:rPr><w:rFonts w:eastAsia="楷体"/></w:rPr></w:r><w:r><w:rPr><w:b/></w:rPr></w:r>)",
       std::nullopt, "楷体"},
      {"runs in hyperlinks are not read",
       R"(<w:hyperlink><w:r><w:rPr><w:b/></w:rPr></w:r></w:hyperlink>)", std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_p(c.inner);
    auto [run, para] = _para_direct_fmt(*p);
    EXPECT_EQ(run.bold, c.bold);
    EXPECT_EQ(run.eastAsia, c.east_asia);
  }
}

TEST(TemplateSpecsTest, ParaXmlSpecLaysDirectFormattingOverOwnStyle) {
  // Base is there to be ignored: its 宋体 must not show up as zh_font, and its size 24 must not
  // displace the 21 of Ref. In the first case size and alignment come from Ref, because the
  // paragraph writes neither, and bold comes from the run.
  const auto styles = table_of(
      R"(<w:style w:type="paragraph" w:styleId="Base"><w:name w:val="Base"/>
           <w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>
         <w:style w:type="paragraph" w:styleId="Ref"><w:name w:val="Ref"/><w:basedOn w:val="Base"/>
           <w:pPr><w:ind w:firstLineChars="200"/><w:jc w:val="both"/></w:pPr>
           <w:rPr><w:sz w:val="21"/></w:rPr></w:style>)");
  struct Case {
    std::string name, inner;
    Json expected;
  };
  const std::vector<Case> cases = {
      // The direct hanging indent wins over the style's first-line indent by indent order;
      // the based-on chain (宋体 of Base) is not followed.
      {"direct over own style",
       R"(<w:pPr><w:pStyle w:val="Ref"/><w:ind w:hangingChars="200"/></w:pPr>
          <w:r><w:rPr><w:b/></w:rPr><w:t>[1] x</w:t></w:r>)",
       {{"sz", 21}, {"bold", true}, {"align", "both"}, {"indent_type", "hanging"},
        {"hanging_chars", 2.0}}},
      {"unknown style: direct only",
       R"(<w:pPr><w:pStyle w:val="Nope"/><w:jc w:val="center"/></w:pPr><w:r><w:t>x</w:t></w:r>)",
       {{"align", "center"}}},
      {"no style id: no base",
       R"(<w:pPr><w:spacing w:line="300"/></w:pPr><w:r><w:t>x</w:t></w:r>)",
       {{"line_rule", "auto"}, {"line_val", 300}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_para_xml_spec(*parse_p(c.inner), styles), c.expected);
  }
  // With an empty style table the style id is not even looked at.
  EXPECT_EQ(_para_xml_spec(*parse_p(R"(<w:pPr><w:pStyle w:val="Ref"/></w:pPr>)"), {}),
            Json::object());
}

// A template paragraph as Word shows it: the style chain and the defaults fill what the
// paragraph leaves unsaid, the run formatting most of the text shows speaks for it, and only
// what some level writes becomes a requirement.
TEST(TemplateSpecsTest, ShownSpecOfATemplateParagraph) {
  // Each style isolates one route. Style h inherits its line spacing from Normal but replaces the
  // alignment, z states its indent in twips (480 gives 2 characters), and r has no w:basedOn, so
  // neither the line spacing nor the alignment of Normal may reach it. The size 21 and the theme
  // font references come from the document defaults alone.
  const std::string styles = R"(
    <w:docDefaults><w:rPrDefault><w:rPr>
      <w:rFonts w:eastAsiaTheme="minorEastAsia" w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi"/>
      <w:sz w:val="21"/></w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:pPr><w:spacing w:line="360" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="h"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>
      <w:pPr><w:spacing w:beforeLines="100" w:before="312" w:after="240"/><w:ind w:firstLineChars="0"/>
        <w:jc w:val="center"/></w:pPr>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="黑体"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="z"><w:name w:val="正文"/><w:basedOn w:val="a"/>
      <w:pPr><w:ind w:firstLine="480"/><w:spacing w:line="400" w:lineRule="exact"/></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="r"><w:name w:val="参考"/>
      <w:pPr><w:ind w:left="420" w:hangingChars="200" w:hanging="420"/></w:pPr></w:style>)";
  // No style names 宋体, so wherever the cases expect it, it must have been resolved through the
  // theme's Hans entry for the minor font.
  const std::string theme =
      R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
      R"(<a:fontScheme name="x"><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/></a:majorFont>)"
      R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>)"
      R"(<a:font script="Hans" typeface="宋体"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";
  struct Case {
    std::string name, p, expected;
  };
  // In the second case the first run holds 11 characters and the second only one, so size 28 and
  // bold off win over 21. Unlike the other keys, bold is expected as false even where no run,
  // style or default writes w:b.
  const std::vector<Case> cases = {
      {"heading: its style over Normal; spacing in lines has no points",
       R"(<w:pPr><w:pStyle w:val="h"/></w:pPr><w:r><w:t>第一章 绪论</w:t></w:r>)",
       R"({"zh_font":"黑体","en_font":"Times New Roman","sz":32,"bold":true,"align":"center",)"
       R"("indent_type":"first","indent_chars":0,"line_rule":"auto","line_val":360,"after_pt":12})"},
      {"direct formatting over the style; most of the text decides the run",
       R"(<w:pPr><w:pStyle w:val="h"/><w:jc w:val="left"/></w:pPr>)"
       R"(<w:r><w:rPr><w:b w:val="0"/><w:sz w:val="28"/></w:rPr><w:t>1.1 研究背景与意义</w:t></w:r>)"
       R"(<w:r><w:rPr><w:sz w:val="21"/></w:rPr><w:t>注</w:t></w:r>)",
       R"({"zh_font":"黑体","en_font":"Times New Roman","sz":28,"bold":false,"align":"left",)"
       R"("indent_type":"first","indent_chars":0,"line_rule":"auto","line_val":360,"after_pt":12})"},
      {"body: the theme's Chinese font counts, its Latin font does not; indent in twips",
       R"(<w:pPr><w:pStyle w:val="z"/></w:pPr><w:r><w:t>正文。</w:t></w:r>)",
       R"({"zh_font":"宋体","sz":21,"bold":false,"align":"both","indent_type":"first",)"
       R"("indent_chars":2,"line_rule":"exact","line_val":20})"},
      {"no style: the default paragraph style",
       R"(<w:r><w:t>文字</w:t></w:r>)",
       R"({"zh_font":"宋体","sz":21,"bold":false,"align":"both","line_rule":"auto","line_val":360})"},
      {"a style based on nothing: nothing of Normal; hanging indent in characters",
       R"(<w:pPr><w:pStyle w:val="r"/></w:pPr><w:r><w:t>[1] 张三</w:t></w:r>)",
       R"({"zh_font":"宋体","sz":21,"bold":false,"indent_type":"hanging","hanging_chars":2.0})"},
      {"a paragraph without text runs reads its base formatting",
       R"(<w:pPr><w:pStyle w:val="h"/></w:pPr>)",
       R"({"zh_font":"黑体","en_font":"Times New Roman","sz":32,"bold":true,"align":"center",)"
       R"("indent_type":"first","indent_chars":0,"line_rule":"auto","line_val":360,"after_pt":12})"},
  };
  // ShownStyles receives bare pointers, so both trees are held in locals declared before it and
  // outlive it through the whole loop.
  const auto styles_root = xml::parse(testing::styles_xml(styles));
  const auto theme_root = xml::parse(theme);
  const docxutils::ShownStyles shown(styles_root.get(), theme_root.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing dumped text also checks how numbers are written, 2.0 as against 2. Passing the
    // expected text through parse and dump gives both sides the same layout.
    EXPECT_EQ(_shown_spec(*parse_p(c.p), shown).dump(), Json::parse(c.expected).dump());
  }
}

TEST(TemplateSpecsTest, HintParagraphs) {
  struct Case {
    std::string name, inner;
    bool hint;
  };
  auto run = [](const std::string& color) {
    return "<w:r><w:rPr><w:color w:val=\"" + color + "\"/></w:rPr><w:t>x</w:t></w:r>";
  };
  // A single coloured run among black ones is enough to make a hint. White, black and automatic do
  // not count, and "Auto" matches despite its capital. Runs inside hyperlinks are searched here,
  // unlike in the direct-formatting test above.
  const std::vector<Case> cases = {
      {"white and auto", run("FFFFFF") + run("Auto") + run("000000"), false},
      {"one red run", run("000000") + run("FF0000"), true},
      {"color without val", "<w:r><w:rPr><w:color/></w:rPr></w:r>", true},
      {"blue inside a hyperlink", "<w:hyperlink>" + run("0000FF") + "</w:hyperlink>", true},
      {"no colour", "<w:r><w:t>x</w:t></w:r>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_is_hint_para(*parse_p(c.inner)), c.hint);
  }
}

TEST(TemplateSpecsTest, MergeSpecs) {
  const Json base = {{"zh_font", "宋体"}, {"bold", true}};
  // The two falsy values behave differently: false is a real setting and replaces the true of the
  // base, whereas null means unsaid, so sz must not appear in the result at all.
  const Json over = {{"bold", false}, {"sz", nullptr}, {"align", "center"}};
  EXPECT_EQ(dump_json(_merge_specs(base, over)),
            dump_json(Json{{"zh_font", "宋体"}, {"bold", false}, {"align", "center"}}));
  // Null stands for a missing spec on either side, and the result is still an object.
  EXPECT_EQ(_merge_specs(nullptr, nullptr), Json::object());
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(base, (Json{{"zh_font", "宋体"}, {"bold", true}}));  // unchanged
}

}  // namespace
}  // namespace velmora::format_profile
