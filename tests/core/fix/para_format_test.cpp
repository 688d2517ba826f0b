/*
 * Applies JSON format requirements to paragraphs and compares the resulting w:pPr with the
 * expected XML. The first test passes no styles and covers unit conversion, child order and which
 * direct layout is kept or dropped. The second passes a resolved styles part, so that values
 * inherited in other units come into play, and checks three things against each other: the XML
 * written, the layout resolved from it, and the verdict of the conformance test. Both apply the
 * same requirement twice, because a fixer run again on its own output must change nothing.
 */
#include "core/fix/para_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/docx/shown.h"
#include "core/fix/conformance.h"
#include "fix_test_util.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::P;
using testing::P_str;
using testing::str;

struct ParaCase {
  std::string name;
  // Keys left out do not all act alike. Without an alignment or spacing key the direct w:jc or
  // w:spacing is removed, but without an indent key the direct w:ind stays, unless a style is
  // applied.
  std::string spec;                 // JSON
  // With nullopt the paragraph keeps the w:pStyle it has. With an id the old one is replaced and
  // direct spacing, indent and alignment are cleared so that the style decides; numbering is kept.
  std::optional<std::string> style;  // style_val
  // A paragraph without w:pPr still ends up with one, even under an empty requirement.
  std::string source_ppr;           // children of w:pPr; "-" for a paragraph without w:pPr
  // The comparison is on serialized text, so the order of the children matters. New ones must land
  // at their schema position: a page break goes after w:pStyle and before w:numPr, and w:rPr and
  // w:sectPr stay at the end.
  std::string expected_ppr;         // children of the resulting w:pPr
};

const std::string RUN = "<w:r><w:t>正文</w:t></w:r>";

// An alignment word that is not recognised falls back to "both". A true page break replaces an
// existing element and moves it to its schema position, while false does not remove one. A hanging
// indent takes precedence over indent_type "none", and an indent of 0 characters removes w:ind
// altogether.
TEST(ParaFormatTest, WritesRequirementIntoParagraphProperties) {
  // Lengths are written in twips, 20 to a point: before_pt 7.8 is cut to 7 and gives 140, and an
  // exact line of 20 gives 400. An "auto" line_val of 360 is written as it stands, and "single"
  // gives 240 with or without a value. Characters are written in hundredths, so 1.5 gives
  // firstLineChars 150, with firstLine 360 at 240 twips a character. Hanging 0.125 gives 12.5,
  // rounded to the even 12, while 0.375 gives 37.5 and becomes 38. A hanging 0.74 cm is about
  // 419.5 twips, hence 420.
  const std::vector<ParaCase> cases = {
      {"no pPr, empty requirement", "{}", std::nullopt, "-", ""},
      {"style applied clears direct layout", "{}", "Heading1",
       "<w:pStyle w:val=\"Normal\"/><w:spacing w:before=\"10\"/><w:ind w:left=\"5\"/>"
       "<w:jc w:val=\"left\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>",
       "<w:pStyle w:val=\"Heading1\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>"},
      {"no style: indent and page break stay", "{}", std::nullopt,
       "<w:spacing w:before=\"10\"/><w:ind w:left=\"5\"/><w:jc w:val=\"left\"/><w:pageBreakBefore/>",
       "<w:ind w:left=\"5\"/><w:pageBreakBefore/>"},
      {"alignment word", R"({"align":"居中"})", std::nullopt, "", "<w:jc w:val=\"center\"/>"},
      {"unknown alignment word", R"({"align":"middle"})", std::nullopt, "",
       "<w:jc w:val=\"both\"/>"},
      {"first-line indent", R"({"indent_type":"first","indent_chars":2})", std::nullopt,
       "<w:ind w:hanging=\"420\" w:left=\"420\"/>",
       "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"},
      {"first-line indent 1.5", R"({"indent_chars":1.5})", std::nullopt, "",
       "<w:ind w:firstLineChars=\"150\" w:firstLine=\"360\"/>"},
      {"first-line indent as text", R"({"indent_chars":"2字符"})", std::nullopt, "",
       "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"},
      {"no indent", R"({"indent_type":"none"})", std::nullopt, "<w:ind w:hanging=\"420\"/>", ""},
      {"indent 0", R"({"indent_chars":0,"indent_type":"first"})", std::nullopt,
       "<w:ind w:firstLine=\"480\"/>", ""},
      {"hanging in characters", R"({"hanging_chars":2})", std::nullopt, "",
       "<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>"},
      {"hanging in centimetres", R"({"hanging_cm":0.74})", std::nullopt, "",
       "<w:ind w:left=\"420\" w:hanging=\"420\"/>"},
      {"both hanging forms on one w:ind", R"({"hanging_cm":0.74,"hanging_chars":2})",
       std::nullopt, "",
       "<w:ind w:left=\"420\" w:hanging=\"420\" w:leftChars=\"200\" w:hangingChars=\"200\"/>"},
      {"hanging wins over none", R"({"hanging_chars":2,"indent_type":"none"})", std::nullopt,
       "", "<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>"},
      {"hanging halves round to even", R"({"hanging_chars":0.125})", std::nullopt, "",
       "<w:ind w:leftChars=\"12\" w:hangingChars=\"12\"/>"},
      {"hanging halves round to even, up", R"({"hanging_chars":0.375})", std::nullopt, "",
       "<w:ind w:leftChars=\"38\" w:hangingChars=\"38\"/>"},
      {"before truncates to whole points", R"({"before_pt":7.8})", std::nullopt, "",
       "<w:spacing w:before=\"140\"/>"},
      {"before 0 is written", R"({"before_pt":0})", std::nullopt, "",
       "<w:spacing w:before=\"0\"/>"},
      // A template's negative spacing stays in its profile; a document holds none.
      {"negative before is written as none", R"({"before_pt":-2,"after_pt":-0.5})", std::nullopt, "",
       "<w:spacing w:before=\"0\" w:after=\"0\"/>"},
      {"after with unit", R"({"after_pt":"6磅"})", std::nullopt, "",
       "<w:spacing w:after=\"120\"/>"},
      {"exact line ahead of before and after",
       R"({"line_rule":"exact","line_val":20,"before_pt":6,"after_pt":3})", std::nullopt, "",
       "<w:spacing w:line=\"400\" w:lineRule=\"exact\" w:before=\"120\" w:after=\"60\"/>"},
      {"single with value", R"({"line_rule":"single","line_val":240})", std::nullopt, "",
       "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>"},
      {"single without value", R"({"line_rule":"single"})", std::nullopt, "",
       "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>"},
      {"no spacing keys remove spacing", R"({"align":"left"})", std::nullopt,
       "<w:spacing w:line=\"360\"/>", "<w:jc w:val=\"left\"/>"},
      {"page break replaced at its place", R"({"page_break_before":true})", std::nullopt,
       "<w:keepNext/><w:widowControl/><w:pageBreakBefore w:val=\"1\"/>",
       "<w:keepNext/><w:pageBreakBefore/><w:widowControl/>"},
      {"page break false leaves one alone", R"({"page_break_before":false})", std::nullopt,
       "<w:pageBreakBefore w:val=\"1\"/>", "<w:pageBreakBefore w:val=\"1\"/>"},
      {"old indent kept in place", R"({"align":"center","before_pt":6})", std::nullopt,
       "<w:pStyle w:val=\"B\"/><w:spacing w:after=\"9\"/><w:ind w:left=\"5\"/><w:jc w:val=\"left\"/>",
       "<w:pStyle w:val=\"B\"/><w:spacing w:before=\"120\"/><w:ind w:left=\"5\"/>"
       "<w:jc w:val=\"center\"/>"},
      {"new children in schema order",
       R"({"align":"center","indent_type":"first","indent_chars":2,"line_rule":"auto","line_val":360})",
       std::nullopt, "<w:keepNext/><w:numPr/>",
       "<w:keepNext/><w:numPr/><w:spacing w:line=\"360\" w:lineRule=\"auto\"/>"
       "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:jc w:val=\"center\"/>"},
      {"style and page break ahead of numbering", R"({"page_break_before":true})", "H",
       "<w:numPr/>", "<w:pStyle w:val=\"H\"/><w:pageBreakBefore/><w:numPr/>"},
      {"paragraph mark properties and section stay last", R"({"align":"both","before_pt":12})",
       std::nullopt, "<w:outlineLvl w:val=\"0\"/><w:rPr><w:b/></w:rPr><w:sectPr/>",
       "<w:spacing w:before=\"240\"/><w:jc w:val=\"both\"/><w:outlineLvl w:val=\"0\"/>"
       "<w:rPr><w:b/></w:rPr><w:sectPr/>"},
      // A value that does not read is not asked: the paragraph's own layout survives.
      {"unreadable indent keeps the indent", R"({"indent_chars":"两字符"})", std::nullopt,
       "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>",
       "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"},
      {"unreadable hanging keeps the indent", R"({"hanging_cm":"约一厘米"})", std::nullopt,
       "<w:ind w:left=\"420\" w:hanging=\"420\"/>", "<w:ind w:left=\"420\" w:hanging=\"420\"/>"},
      {"unreadable before writes no spacing", R"({"before_pt":"半行"})", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json spec = parse_json(c.spec);
    // The run after w:pPr is there to show that formatting the paragraph leaves its content alone.
    auto p = P((c.source_ppr == "-" ? "" : "<w:pPr>" + c.source_ppr + "</w:pPr>") + RUN);
    _set_para_format(p.get(), spec, c.style);
    const std::string once = str(*p);
    // An empty expectation stands for an empty w:pPr element, not for a missing one.
    const std::string expected_ppr =
        c.expected_ppr.empty() ? "<w:pPr/>" : "<w:pPr>" + c.expected_ppr + "</w:pPr>";
    EXPECT_EQ(once, P_str(expected_ppr + RUN));
    // The values must come from the requirement and not build on what the first pass wrote, or
    // they would drift with each run.
    _set_para_format(p.get(), spec, c.style);
    EXPECT_EQ(str(*p), once) << "second application changed the paragraph";
  }
}

// Spacing and indents the writer states in points or twips are what Word shows: where the
// paragraph's style chain or the document defaults give the property in a unit Word prefers
// (lines or automatic spacing over points, characters over twips), the written value carries
// that unit at 0 beside it. Each case: what the styles part holds, the requirement, what Word
// resolves after the write, and what is written. The conformance test agrees: the paragraph
// as an earlier release wrote it (the value in points alone) needs a fix, the written one none.
// (A first-line indent in characters decides the characters of the indent on its own; the
// style's hanging characters are zeroed beside it all the same, as Word writes it.)
TEST(ParaFormatTest, WrittenPointsAndTwipsWinOverInheritedUnits) {
  using docxutils::ShownPara;
  using docxutils::SpecialIndent;
  // Despite their names these values are in twips, so 12 points print as 240. A dash means there
  // is no figure in points to show: in the document defaults case afterLines 30 still governs the
  // space after, since the requirement asks only for the space before.
  const auto spacing = [](const ShownPara& s) {
    auto pts = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string("-"); };
    return "before " + pts(s.before_points()) + " after " + pts(s.after_points());
  };
  // Prints the special indent and the left indent, each marked "chars" when it is held in
  // characters.
  const auto indent = [](const ShownPara& s) {
    const char* kind = s.special() == SpecialIndent::None        ? "none"
                       : s.special() == SpecialIndent::FirstLine ? "first"
                                                                 : "hanging";
    // Left characters of 0 count as not set, which is how a written leftChars="0" lets the twips
    // through: left 567 beside leftChars 0 prints as "left 567". The same test guards the
    // dereference of left_chars.
    return std::string(kind) + " " + std::to_string(s.special_amount()) + (s.special_in_chars() ? " chars" : "") +
           " left " + std::to_string(s.left_chars.value_or(0) != 0 ? *s.left_chars : s.left.value_or(0)) +
           (s.left_chars.value_or(0) != 0 ? " chars" : "");
  };
  // Style S is the one each test paragraph names, so whatever is put in its w:pPr is inherited by
  // that paragraph.
  auto style = [](const std::string& ppr) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"论文正文\"/><w:basedOn w:val=\"Normal\"/>"
           "<w:pPr>" + ppr + "</w:pPr></w:style>";
  };
  // Normal carries no layout of its own, so an inherited value can come only from S or from the
  // document defaults.
  const std::string normal =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
  const struct {
    const char* what;
    std::string styles;  // inside w:styles
    std::string spec;
    // Either the spacing or the indent printer above, whichever property the case is about.
    std::function<std::string(const ShownPara&)> shown;
    std::string want_shown;
    // A zero is written only beside a property the requirement sets and only where the other unit
    // is inherited. With beforeLines 100 and afterLines 30 in the defaults and only before_pt
    // asked, beforeLines="0" appears and afterLines is left alone.
    std::string written;  // the w:pPr written (after the w:pStyle)
    // Left empty where the value alone already shows as required, such as points over a style that
    // holds points too; the last block of the loop is then skipped.
    std::string earlier;  // the w:pPr an earlier release wrote (after the w:pStyle)
  } cases[] = {
      {"style spacing in lines", normal + style("<w:spacing w:beforeLines=\"50\" w:afterLines=\"50\" w:after=\"156\"/>"),
       R"({"before_pt":12,"after_pt":10})", spacing, "before 240 after 200",
       "<w:spacing w:before=\"240\" w:beforeLines=\"0\" w:after=\"200\" w:afterLines=\"0\"/>",
       "<w:spacing w:before=\"240\" w:after=\"200\"/>"},
      {"style automatic spacing", normal + style("<w:spacing w:beforeAutospacing=\"1\" w:afterAutospacing=\"on\"/>"),
       R"({"before_pt":0,"after_pt":6})", spacing, "before 0 after 120",
       "<w:spacing w:before=\"0\" w:beforeAutospacing=\"0\" w:after=\"120\" w:afterAutospacing=\"0\"/>",
       "<w:spacing w:before=\"0\" w:after=\"120\"/>"},
      {"document defaults in lines",
       "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:beforeLines=\"100\" w:afterLines=\"30\"/></w:pPr>"
       "</w:pPrDefault></w:docDefaults>" + normal + style(""),
       R"({"before_pt":6,"line_rule":"exact","line_val":20})", spacing, "before 120 after -",
       "<w:spacing w:line=\"400\" w:lineRule=\"exact\" w:before=\"120\" w:beforeLines=\"0\"/>",
       "<w:spacing w:line=\"400\" w:lineRule=\"exact\" w:before=\"120\"/>"},
      {"nothing in another unit: points alone", normal + style("<w:spacing w:before=\"60\"/>"),
       R"({"before_pt":12})", spacing, "before 240 after 0", "<w:spacing w:before=\"240\"/>", ""},
      {"style first line in characters under a hanging indent in centimetres",
       normal + style("<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"), R"({"hanging_cm":0.74})", indent,
       "hanging 420 left 420", "<w:ind w:left=\"420\" w:hanging=\"420\" w:firstLineChars=\"0\"/>",
       "<w:ind w:left=\"420\" w:hanging=\"420\"/>"},
      {"style hanging and left in characters under a hanging indent in centimetres",
       normal + style("<w:ind w:leftChars=\"200\" w:hangingChars=\"200\" w:left=\"420\" w:hanging=\"420\"/>"),
       R"({"hanging_cm":1})", indent, "hanging 567 left 567",
       "<w:ind w:left=\"567\" w:hanging=\"567\" w:leftChars=\"0\" w:hangingChars=\"0\"/>",
       "<w:ind w:left=\"567\" w:hanging=\"567\"/>"},
      {"style hanging in characters under a first-line indent",
       normal + style("<w:ind w:hangingChars=\"200\" w:leftChars=\"200\"/>"), R"({"indent_chars":2})", indent,
       "first 200 chars left 200 chars", "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\" w:hangingChars=\"0\"/>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    docxutils::reg_ns();
    auto styles = xml::parse(velmora::testing::styles_xml(c.styles));
    // The resolver is built from a raw pointer, so the parsed styles are declared ahead of it and
    // outlive it.
    const docxutils::ShownStyles shown(styles.get());
    const Json spec = parse_json(c.spec);
    const std::string pstyle = "<w:pStyle w:val=\"S\"/>";
    auto p = P("<w:pPr>" + pstyle + "</w:pPr>" + RUN);
    // No style id is passed, which leaves w:pStyle pointing at S and the inherited values in
    // force. The styles argument is what lets the writer see that a zero is needed.
    _set_para_format(p.get(), spec, std::nullopt, &shown);
    EXPECT_EQ(str(*p), P_str("<w:pPr>" + pstyle + c.written + "</w:pPr>" + RUN));
    // Resolves the paragraph through S, Normal and the defaults, so this fails if an inherited
    // unit still wins even when the XML looks right.
    EXPECT_EQ(c.shown(shown.shown_para(*p)), c.want_shown);
    // The conformance test must accept what the writer produces; otherwise a paragraph just fixed
    // would be reported again on the next run.
    EXPECT_FALSE(_para_needs_fix(p.get(), spec, body_runs(), &shown));
    const std::string once = str(*p);
    _set_para_format(p.get(), spec, std::nullopt, &shown);
    EXPECT_EQ(str(*p), once) << "second application changed the paragraph";
    if (!c.earlier.empty()) {
      auto old = P("<w:pPr>" + pstyle + c.earlier + "</w:pPr>" + RUN);
      // In the first case before="240" alone loses to the style's beforeLines 50, so the resolved
      // spacing differs from the 12 points asked for.
      EXPECT_NE(c.shown(shown.shown_para(*old)), c.want_shown);
      EXPECT_TRUE(_para_needs_fix(old.get(), spec, body_runs(), &shown));
      EXPECT_FALSE(_para_needs_fix(old.get(), spec)) << "without the styles only direct values count";
    }
  }
}

}  // namespace
}  // namespace velmora::headings_fix
