/*
 * Checks the tests that decide whether a paragraph already meets a format requirement, so that the
 * fixer rewrites only what differs. Most cases pair a JSON requirement with paragraph XML and the
 * expected answer, and go through `_para_needs_fix`, which wants properties on the paragraph and
 * its runs, or `_heading_needs_fix`, which lets the target style supply most of them. A run scope
 * changes how bold is judged, and the shown styles add what a heading style really displays. Two
 * tests also run the writers, `_format_runs` and then `_set_para_format`, on a paragraph and
 * require that the check then finds nothing left to do. Writers and checks must therefore agree on
 * units, rounding and unreadable values.
 */
#include "core/fix/conformance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "core/fix/para_format.h"
#include "core/fix/run_format.h"
#include "core/docx/shown.h"
#include "fix_test_util.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

using testing::P;

// `needs_fix` is the expected return value, so true means the paragraph does not meet the
// requirement. The name is used only to label a failure.
struct Case {
  std::string name;
  std::string spec;  // JSON
  std::string para;  // inside <w:p>
  bool needs_fix;
};

// Meets the usual body requirement: 宋体 with Times New Roman for Latin text, and w:sz 24, which is
// 12 pt in half-points. The size must stay the last element, because the size 23 and 25 cases cut
// the string at w:sz and append their own ending.
const std::string OK_RPR =
    "<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
    "<w:sz w:val=\"24\"/></w:rPr>";
// Preserved space keeps a blank text such as " " from being dropped in parsing; the blank-run
// cases need it to survive.
std::string run(const std::string& rpr, const std::string& t = "正文") {
  return "<w:r>" + rpr + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
}
std::string ppr(const std::string& inner) { return "<w:pPr>" + inner + "</w:pPr>"; }
// The value is in twips while requirements are in points, so 12 pt corresponds to 240 here.
std::string before(int v) { return ppr("<w:spacing w:before=\"" + std::to_string(v) + "\"/>"); }
// Both sides are set together because a hanging indent is met only when hanging and left each fit;
// one without the other counts as a difference.
std::string hang(int h, int l) {
  return ppr("<w:ind w:hanging=\"" + std::to_string(h) + "\" w:left=\"" + std::to_string(l) + "\"/>");
}

// Headings are always checked against style id H1, so a heading case passes only if its paragraph
// names exactly that style. No scope or shown styles are given, which means nothing here depends
// on what H1 contains.
void run_cases(const std::vector<Case>& cases, bool heading) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = P(c.para);
    Json spec = parse_json(c.spec);
    bool got = heading ? _heading_needs_fix(p.get(), spec, std::string("H1"))
                       : _para_needs_fix(p.get(), spec);
    EXPECT_EQ(got, c.needs_fix);
  }
}

// Only runs with visible text of their own are judged. Blank runs, ideographic spaces, comment
// references and drawings are passed over, so a paragraph without visible runs meets any font or
// size. A visible run without properties fails as soon as a size is asked, since nothing is taken
// from styles here.
TEST(ParaNeedsFixTest, RunsAndTolerances) {
  // Asking for a Chinese font also asks for a Latin one: Times New Roman when `en_font` is missing
  // or is itself a Chinese font. That is why a run with only w:eastAsia fails. An empty w:ascii
  // falls through to w:hAnsi, and names are compared by font, so SimSun passes for 宋体.
  const std::string zs = R"({"zh_font":"宋体","sz":24})";
  // Tolerances include their limits. Spacing may be off by 20 twips: 12 pt is 240, so 220 and 260
  // pass while 219 and 261 fail. A hanging indent of 0.74 cm is about 420 twips, give or take 10,
  // so 410 and 430 pass and 409 and 431 fail; in characters, 2 is 200 with the same margin of 10.
  // First-line characters must match exactly, so 199 and 201 both fail. A negative spacing is
  // treated as none, and an unreadable one is not checked.
  run_cases(
      {
          {"no runs", zs, "", false},
          {"blank and ideographic-space runs", zs, run("", " ") + run("", "\u3000"), false},
          {"visible run without rPr, empty requirement with a run key", R"({"bold":false,"sz":24})",
           run(""), true},
          {"conforming run", zs, run(OK_RPR), false},
          {"eastAsia but no Latin font", R"({"zh_font":"宋体"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>"), true},
          {"Latin font read from hAnsi", R"({"zh_font":"宋体"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"\" w:hAnsi=\"Times New Roman\"/></w:rPr>"),
           false},
          {"Chinese en_font still wants Times New Roman", R"({"zh_font":"宋体","en_font":"宋体"})",
           run(OK_RPR), false},
          // One font under another of its names is the font asked for; a different font is not.
          {"SimSun is 宋体", zs,
           run("<w:rPr><w:rFonts w:eastAsia=\"SimSun\" w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>"),
           false},
          {"仿宋_GB2312 is FangSong", R"({"zh_font":"FangSong"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"仿宋_GB2312\" w:ascii=\"Times New Roman\"/></w:rPr>"), false},
          {"Latin name in another case", R"({"zh_font":"宋体","en_font":"Arial"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"arial\"/></w:rPr>"), false},
          {"楷体 is not 宋体", zs,
           run("<w:rPr><w:rFonts w:eastAsia=\"楷体\" w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>"),
           true},
          {"comment reference run ignored", zs,
           run(OK_RPR) + "<w:r><w:commentReference w:id=\"1\"/><w:t>x</w:t></w:r>", false},
          {"size 23", zs, run(OK_RPR.substr(0, OK_RPR.find("<w:sz")) + "<w:sz w:val=\"23\"/></w:rPr>"), true},
          {"size 25", zs, run(OK_RPR.substr(0, OK_RPR.find("<w:sz")) + "<w:sz w:val=\"25\"/></w:rPr>"), true},
          {"text-box run and drawing run passed over (the box's runs are its own)", zs,
           "<w:r><w:drawing><w:txbxContent><w:p>" + run("") + "</w:p></w:txbxContent></w:drawing></w:r>",
           false},
          {"before 220 (-20)", R"({"before_pt":12})", before(220), false},
          {"before 260 (+20)", R"({"before_pt":12})", before(260), false},
          {"before 219", R"({"before_pt":12})", before(219), true},
          {"before 261", R"({"before_pt":12})", before(261), true},
          {"before missing", R"({"before_pt":12})", "", true},
          {"negative before met by none", R"({"before_pt":-2})", before(0), false},
          {"before 0 wants 0..20", R"({"before_pt":0})", before(20), false},
          {"before 7.5 wants 140", R"({"before_pt":7.5})", before(160), false},
          {"unreadable before is not asked", R"({"before_pt":"半行"})", "", false},
          {"first line 200", R"({"indent_type":"first","indent_chars":2})",
           ppr("<w:ind w:firstLineChars=\"200\"/>"), false},
          {"first line 199", R"({"indent_type":"first","indent_chars":2})",
           ppr("<w:ind w:firstLineChars=\"199\"/>"), true},
          {"first line 201", R"({"indent_type":"first","indent_chars":2})",
           ppr("<w:ind w:firstLineChars=\"201\"/>"), true},
          {"first line in twips only", R"({"indent_type":"first","indent_chars":2})",
           ppr("<w:ind w:firstLine=\"480\"/>"), true},
          {"first line 1.5", R"({"indent_chars":1.5})", ppr("<w:ind w:firstLineChars=\"150\"/>"), false},
          {"text 0 wants 0", R"({"indent_chars":"0"})", ppr("<w:ind w:firstLineChars=\"0\"/>"), false},
          {"none: no w:ind passes", R"({"indent_type":"none"})", "", false},
          {"none: any w:ind fails", R"({"indent_type":"none"})", ppr("<w:ind w:left=\"0\"/>"), true},
          {"indent 0 with first", R"({"indent_chars":0,"indent_type":"first"})",
           ppr("<w:ind w:firstLineChars=\"0\"/>"), true},
          {"align", R"({"align":"居中"})", ppr("<w:jc w:val=\"center\"/>"), false},
          {"align missing", R"({"align":"居中"})", "", true},
          {"exact 20", R"({"line_rule":"exact","line_val":20})",
           ppr("<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>"), false},
          {"exact 20 as auto", R"({"line_rule":"exact","line_val":20})",
           ppr("<w:spacing w:line=\"400\"/>"), true},
          {"auto 360 without rule", R"({"line_rule":"auto","line_val":360})",
           ppr("<w:spacing w:line=\"360\"/>"), false},
          {"single without value", R"({"line_rule":"single"})", ppr("<w:spacing w:line=\"240\"/>"),
           false},
          {"single without value, 1.5 lines", R"({"line_rule":"single"})",
           ppr("<w:spacing w:line=\"360\"/>"), true},
          {"hanging 410/430", R"({"hanging_cm":0.74})", hang(410, 430), false},
          {"hanging 409", R"({"hanging_cm":0.74})", hang(409, 420), true},
          {"left 431", R"({"hanging_cm":0.74})", hang(420, 431), true},
          {"hanging without left", R"({"hanging_cm":0.74})", ppr("<w:ind w:hanging=\"420\"/>"), true},
          {"hanging chars", R"({"hanging_chars":2})",
           ppr("<w:ind w:hangingChars=\"190\" w:leftChars=\"210\"/>"), false},
          {"hanging chars 189", R"({"hanging_chars":2})",
           ppr("<w:ind w:hangingChars=\"189\" w:leftChars=\"200\"/>"), true},
          {"bold asked of every run", R"({"bold":true,"zh_font":"宋体"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/><w:b/></w:rPr>") +
               run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/></w:rPr>"),
           true},
          {"only false bold", R"({"bold":true,"zh_font":"宋体"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/><w:b w:val=\"0\"/></w:rPr>") +
               run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/><w:b w:val=\"off\"/></w:rPr>"),
           true},
          {"bold val on", R"({"bold":true,"zh_font":"宋体"})",
           run("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/><w:b w:val=\"on\"/></w:rPr>"),
           false},
      },
      false);
}

// A number no document Word saved holds is not written: the body test, which asks for every
// property explicitly, rewrites the paragraph; the heading test, which accepts what the style
// gives, passes over it, except for the line spacing it asks for explicitly. Neither fails.
TEST(NeedsFixTest, NumbersWordNeverWritesAreNotWritten) {
  // Each paragraph gets two expected answers because the two checks part ways when a property
  // counts as absent: the body check misses it, while the heading check leaves it to the style.
  struct Odd {
    std::string name, spec, para;
    bool body_needs_fix, heading_needs_fix;
  };
  // Only the inner element, without w:pPr, so that each case can add its odd spacing or indent to
  // the same property block.
  const std::string styled = "<w:pStyle w:val=\"H1\"/>";
  // The fonts of the conforming run without its size, which leaves the odd w:sz as the only thing
  // that can fail.
  const std::string font = "<w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/>";
  // Several values would pass if they were read leniently: 0x18 is 24, 4e2 is 400 twips or 20 pt,
  // and 1.5 lies within 20 twips of 0. They must still count as absent. The very large ones must
  // not overflow on the way: 99999999999999999999 does not fit in 64 bits, and 9223372036854775807
  // is the largest signed value, so adding a tolerance to it would overflow.
  const std::vector<Odd> cases = {
      {"spacing 1.5", R"({"before_pt":0})", ppr(styled + "<w:spacing w:before=\"1.5\"/>") + run(OK_RPR), true, false},
      {"spacing past 64 bits", R"({"before_pt":0})",
       ppr(styled + "<w:spacing w:before=\"99999999999999999999\"/>") + run(OK_RPR), true, false},
      {"spacing past Word's range", R"({"after_pt":12})",
       ppr(styled + "<w:spacing w:after=\"200000000000000000\"/>") + run(OK_RPR), true, false},
      {"size 24.5", R"({"sz":24})", ppr(styled) + run("<w:rPr>" + font + "<w:sz w:val=\"24.5\"/></w:rPr>"), true,
       false},
      {"size near the largest integer", R"({"sz":24})",
       ppr(styled) + run("<w:rPr>" + font + "<w:sz w:val=\"9223372036854775807\"/></w:rPr>"), true, false},
      {"size in hex", R"({"sz":24})", ppr(styled) + run("<w:rPr>" + font + "<w:sz w:val=\"0x18\"/></w:rPr>"), true,
       false},
      {"line in exponent form", R"({"line_rule":"exact","line_val":20})",
       ppr(styled + "<w:spacing w:line=\"4e2\" w:lineRule=\"exact\"/>") + run(OK_RPR), true, true},
      {"indent past Word's range", R"({"indent_chars":2})",
       ppr(styled + "<w:ind w:firstLineChars=\"9223372036854775807\"/>") + run(OK_RPR), true, false},
      {"hanging in hex", R"({"hanging_chars":2})",
       ppr(styled + "<w:ind w:hangingChars=\"00F92F15\" w:leftChars=\"200\"/>") + run(OK_RPR), true, false},
  };
  // Both checks read the same parsed paragraph, one after the other; neither is expected to alter
  // it.
  for (const Odd& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = P(c.para);
    const Json spec = parse_json(c.spec);
    EXPECT_EQ(_para_needs_fix(p.get(), spec), c.body_needs_fix);
    EXPECT_EQ(_heading_needs_fix(p.get(), spec, std::string("H1")), c.heading_needs_fix);
  }
}

TEST(HeadingNeedsFixTest, StyleThenContradictions) {
  // Asks for font, size, alignment and spacing at once. A paragraph that names the style and sets
  // none of these must still pass.
  const std::string full =
      R"({"zh_font":"黑体","sz":32,"align":"center","before_pt":24,"after_pt":18})";
  const std::string styled = ppr("<w:pStyle w:val=\"H1\"/>");
  // Puts direct formatting beside the style reference, for cases where the paragraph itself
  // confirms or contradicts the requirement.
  auto sp = [](const std::string& inner) { return ppr("<w:pStyle w:val=\"H1\"/>" + inner); };
  // A missing property passes and a contradicting one fails: 24 pt is 480 twips, so no spacing,
  // 460 and 500 pass while 459 does not. Bold and line spacing are the exceptions, since asking
  // for them needs an explicit setting even under the right style. A Latin font other than the
  // expected one fails even if the requirement names only a size. "bold": false finds no fault
  // with a bold run here, because no title scope is given.
  run_cases(
      {
          {"style supplies everything", full, styled + run(""), false},
          {"bold from the style only", R"({"bold":true})", styled + run(""), true},
          {"explicit bare bold", R"({"bold":true})", styled + run("<w:rPr><w:b/></w:rPr>"), false},
          {"line spacing must be explicit", R"({"line_rule":"exact","line_val":20})",
           styled + run(""), true},
          {"explicit exact line", R"({"line_rule":"exact","line_val":20})",
           sp("<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>") + run(""), false},
          {"no pPr", full, run(""), true},
          {"other style", full, ppr("<w:pStyle w:val=\"Heading1\"/>") + run(""), true},
          {"contradicting eastAsia", full,
           styled + run("<w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>"), true},
          {"SimHei is 黑体", full, styled + run("<w:rPr><w:rFonts w:eastAsia=\"SimHei\"/></w:rPr>"), false},
          {"Arial with size only", R"({"sz":32})",
           styled + run("<w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr>"), true},
          {"size 32", R"({"sz":"32"})", styled + run("<w:rPr><w:sz w:val=\"32\"/></w:rPr>"), false},
          {"size 30", R"({"sz":"32"})", styled + run("<w:rPr><w:sz w:val=\"30\"/></w:rPr>"), true},
          {"jc center", R"({"align":"居中"})", sp("<w:jc w:val=\"center\"/>") + run(""), false},
          {"jc left", R"({"align":"居中"})", sp("<w:jc w:val=\"left\"/>") + run(""), true},
          {"before 460", R"({"before_pt":24})", sp("<w:spacing w:before=\"460\"/>"), false},
          {"before 500", R"({"before_pt":24})", sp("<w:spacing w:before=\"500\"/>"), false},
          {"before 459", R"({"before_pt":24})", sp("<w:spacing w:before=\"459\"/>"), true},
          {"no spacing", R"({"before_pt":24})", styled, false},
          {"bold false only", R"({"bold":false})", styled + run("<w:rPr><w:b/></w:rPr>"), false},
          {"blank and comment runs ignored", R"({"zh_font":"黑体","bold":true})",
           styled + run("<w:rPr><w:b/></w:rPr>") +
               run("<w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>", "  ") +
               "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr><w:commentReference w:id=\"3\"/>"
               "<w:t>x</w:t></w:r>",
           false},
      },
      true);
}

// A requirement the school states wins over what its heading style shows: given the styles as
// the fix leaves them, a font, size, alignment or spacing the style shows otherwise is a
// difference, one the writers then settle. The style's own say stands without them.
TEST(HeadingNeedsFixTest, WhatTheStyleShowsAgainstAStatedRequirement) {
  // H1 shows 600 twips before (30 pt), justified text, 楷体 and size 30. H1L inherits all of it and
  // adds a space of 100 hundredths of a line, which Word uses in place of the twips value.
  const auto styles_root = xml::parse(::velmora::testing::styles_xml(
      R"(<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/>)"
      R"(<w:pPr><w:spacing w:before="600"/><w:jc w:val="both"/></w:pPr>)"
      R"(<w:rPr><w:rFonts w:eastAsia="楷体"/><w:sz w:val="30"/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="H1L"><w:name w:val="heading 1 lines"/><w:basedOn w:val="H1"/>)"
      R"(<w:pPr><w:spacing w:beforeLines="100"/></w:pPr></w:style>)"));
  // Built from a bare pointer to the parsed styles, so the tree is declared first and stays alive
  // until the test ends.
  const docxutils::ShownStyles shown(styles_root.get());
  struct ShownCase {
    std::string name, spec, para;
    bool with_shown;  // needs fixing given the shown styles (never without them)
  };
  // The run has no properties, so font and size can come only from the style; `inner` is for
  // direct paragraph formatting that overrides it.
  const auto in = [](const std::string& style, const std::string& inner = "") {
    return ppr("<w:pStyle w:val=\"" + style + "\"/>" + inner) + run("");
  };
  // Spacing keeps its margin of 20 twips when it comes from the style: 29 pt is 580 against the
  // 600 shown and passes, while 12 pt is 240 and fails. Direct alignment on the paragraph
  // outweighs what the style shows.
  const std::vector<ShownCase> cases = {
      {"alignment the style shows otherwise", R"({"align":"left"})", in("H1"), true},
      {"alignment on the paragraph", R"({"align":"left"})", in("H1", "<w:jc w:val=\"left\"/>"), false},
      {"alignment the style shows", R"({"align":"两端对齐"})", in("H1"), false},
      {"size", R"({"sz":32})", in("H1"), true},
      {"size the style shows", R"({"sz":"30"})", in("H1"), false},
      {"Chinese font", R"({"zh_font":"黑体"})", in("H1"), true},
      {"the style's font under another name", R"({"zh_font":"KaiTi"})", in("H1"), false},
      {"spacing before", R"({"before_pt":12})", in("H1"), true},
      {"spacing before within 20 twips", R"({"before_pt":29})", in("H1"), false},
      // No value in points can meet a space the style gives in lines: the writer then zeroes
      // the lines beside its points.
      {"spacing shown in lines", R"({"before_pt":12})", in("H1L"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = P(c.para);
    const Json spec = parse_json(c.spec);
    // The target has to match the style the paragraph names, or the check would report a
    // difference for that reason alone. H1L is looked for because H1 is also a part of that name.
    const std::string target = c.para.find("H1L") != std::string::npos ? "H1L" : "H1";
    EXPECT_FALSE(_heading_needs_fix(p.get(), spec, target));
    // The same paragraph and requirement as the line above; only the shown styles are added, so
    // any change in the answer comes from them.
    EXPECT_EQ(_heading_needs_fix(p.get(), spec, target, body_runs(), &shown), c.with_shown);
    // What the writers write then meets it.
    _format_runs(p.get(), spec, body_runs());
    // The writer receives the same shown styles as the check. It needs them to know that the style
    // has a space in lines, which would otherwise still override the points it writes.
    _set_para_format(p.get(), spec, target, &shown);
    EXPECT_FALSE(_heading_needs_fix(p.get(), spec, target, body_runs(), &shown));
  }
  // The general rules and a style's own definition leave the style its say: only the units
  // Word prefers still count then.
  EXPECT_FALSE(_heading_needs_fix(P(in("H1")).get(), parse_json(R"({"align":"left"})"), "H1", body_runs(), &shown,
                                  false));
  // The final false switches off the comparison with stated requirements, yet H1L still needs
  // fixing, because its space in lines counts in this mode too.
  EXPECT_TRUE(_heading_needs_fix(P(in("H1L")).get(), parse_json(R"({"before_pt":12})"), "H1L", body_runs(), &shown,
                                 false));
}

// "bold": true asks every text run to be bold; "bold": false asks a title to show no bold,
// by its runs or through its styles, and asks nothing of body text, whose bold words are the
// author's.
TEST(ConformanceTest, BoldAsTheRunWriterOwnsIt) {
  // The same bold record is stored under two ids: cases reach Bold through the paragraph style and
  // Strong through the run style, so both routes to inherited bold are covered.
  docxutils::StyleTable styles;
  docxutils::StyleRecord bold_style;
  bold_style.rPr.bold = true;
  styles.put(std::string("Bold"), bold_style);
  styles.put(std::string("Strong"), bold_style);
  // A bold label followed by plain text is the typical mix in body text. It must survive "bold":
  // false there, but counts as a difference in a title.
  const std::string bold_run = run("<w:rPr><w:b/></w:rPr>", "编码器（encoder）：");
  const std::string plain_run = run("", "把输入序列映射为向量。");
  // An explicit 0 overrides bold from a style, which a run that merely lacks w:b cannot do.
  const std::string unbold_run = run("<w:rPr><w:b w:val=\"0\"/></w:rPr>");
  const std::string styled = "<w:pPr><w:pStyle w:val=\"Bold\"/></w:pPr>";
  const std::string strong_run = run("<w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr>");
  struct BoldCase {
    std::string name, spec, para;
    bool title, needs_fix;
  };
  // Under "bold": true one plain run is enough to fail, even beside a bold one. Under "bold":
  // false the answer depends on the scope, and in a title on the bold finally shown: plain runs
  // fail under a bold style and pass once they are explicitly unbolded.
  const std::vector<BoldCase> cases = {
      {"body label under bold false", R"({"bold":false})", bold_run + plain_run, false, false},
      {"body label, no bold named", "{}", bold_run + plain_run, false, false},
      {"body label under bold true", R"({"bold":true})", bold_run + plain_run, false, true},
      {"all bold under bold true", R"({"bold":true})", bold_run + bold_run, false, false},
      {"title with a bold run", R"({"bold":false})", bold_run + plain_run, true, true},
      {"title of plain runs", R"({"bold":false})", plain_run, true, false},
      {"title whose style is bold", R"({"bold":false})", styled + plain_run, true, true},
      {"title whose style is bold, runs unbolded", R"({"bold":false})", styled + unbold_run, true, false},
      {"title whose run style is bold", R"({"bold":false})", strong_run, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = P(c.para);
    Json spec = parse_json(c.spec);
    // Title scope receives the style table so that bold can be traced through styles; body scope
    // gets none, as it never has to look for inherited bold.
    const RunScope scope = c.title ? title_runs(styles) : body_runs();
    EXPECT_EQ(_para_needs_fix(p.get(), spec, scope), c.needs_fix);
  }
}

// What the writers write, the tests accept: a paragraph written once is never rewritten.
TEST(ConformanceTest, WrittenParagraphConforms) {
  // The mix covers plain numbers, values given as text (6磅, 小四), fractions that must be rounded
  // the same way on both sides (7.8 pt is 156 twips), indents that compete, such as hanging with
  // first-line, and values that cannot be read. For the last, the writer must leave alone what the
  // check does not ask about.
  const std::vector<std::string> specs = {
      "{}",
      R"({"zh_font":"宋体","sz":24,"indent_type":"first","indent_chars":2,"line_rule":"exact","line_val":20})",
      R"({"sz":21})",
      R"({"bold":true,"align":"center","before_pt":7.8,"after_pt":"6磅"})",
      R"({"en_font":"Arial","hanging_cm":0.74,"indent_chars":2})",
      R"({"zh_font":"黑体","hanging_chars":2,"indent_type":"none"})",
      R"({"indent_type":"none","line_rule":"single"})",
      R"({"indent_chars":0.333,"sz":"小四","zh_font":"宋体"})",
      R"({"before_pt":"半行","hanging_cm":"约一厘米","align":"两端"})",
  };
  // Starts out against most of the requirements: right-aligned, hanging, 楷体 with Arial at size 30.
  // The writers must therefore replace or clear old settings as well as add new ones. The second
  // run has no properties, and the text box holds a run that neither side may count as this
  // paragraph's own.
  const std::string source =
      "<w:pPr><w:ind w:hanging=\"300\" w:left=\"300\"/><w:jc w:val=\"right\"/></w:pPr>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"楷体\"/><w:sz w:val=\"30\"/></w:rPr>"
      "<w:t>第一段 text</w:t></w:r><w:r><w:t>二</w:t></w:r>"
      "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent>"
      "</w:drawing></w:r>";
  // A title's style shows bold, so "bold": false writes w:b w:val="0" into its runs.
  docxutils::StyleTable styles;
  docxutils::StyleRecord bold_style;
  bold_style.rPr.bold = true;
  styles.put(std::string("H1"), bold_style);
  // Taken by copy because the title pass changes the string; the body pass comes first and sees it
  // unchanged.
  for (std::string s : specs) {
    for (bool title : {false, true}) {
      // Inserts the bold key before the closing brace, so {"sz":21} becomes
      // {"sz":21,"bold":false}. The empty object needs its own branch, since the same splice would
      // leave a leading comma and invalid JSON.
      if (title) s = s == "{}" ? R"({"bold":false})" : s.substr(0, s.size() - 1) + R"(,"bold":false})";
      // This requirement would now hold bold twice with opposite values, so it runs as body text
      // only.
      if (title && s.find("\"bold\":true") != std::string::npos) continue;
      SCOPED_TRACE(s + (title ? " (title)" : " (body)"));
      Json spec = parse_json(s);
      // The source paragraph names no style, so the title scope is told to use H1; otherwise the
      // bold in that style would go unseen and no run would be unbolded.
      const RunScope scope = title ? title_runs(styles, std::string("H1")) : body_runs();
      // Parsed anew for each combination, because the writers change the tree and an earlier pass
      // would hide what a later one fails to write.
      auto p = P(source);
      _format_runs(p.get(), spec, scope);
      _set_para_format(p.get(), spec);
      EXPECT_FALSE(_para_needs_fix(p.get(), spec, scope));
      _format_runs(p.get(), spec, scope);
      // Writes again over the finished paragraph, this time with the target style. The heading
      // check rejects a paragraph that does not name H1, and the first pass was given no style to
      // set.
      _set_para_format(p.get(), spec, std::string("H1"));
      EXPECT_FALSE(_heading_needs_fix(p.get(), spec, std::string("H1"), scope));
    }
  }
}

}  // namespace
}  // namespace velmora::headings_fix
