// A paragraph's formatting as Word shows it: style chain, character styles, document defaults,
// theme fonts and direct formatting, in document units.
#include "core/docx/shown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

namespace tu = velmora::testing;

// The fragment has no prefix declarations of its own, so they are put on the paragraph tag here.
std::unique_ptr<xml::Element> parse_p(const std::string& inner) {
  reg_ns();
  return xml::parse(std::string("<w:p ") + tu::DOC_NS + ">" + inner + "</w:p>");
}

std::unique_ptr<xml::Element> parse_styles(const std::string& styles) {
  reg_ns();
  return xml::parse(tu::styles_xml(styles));
}

// Without rpr the run gets no w:rPr element at all, which leaves the styles to decide. The text is
// inserted without XML escaping, so callers must pass text free of markup characters.
std::string run(const std::string& text, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r>";
}

std::string ppr(const std::string& inner) { return "<w:pPr>" + inner + "</w:pPr>"; }
// Direct formatting goes into the same w:pPr as the style reference, because a paragraph has a
// single properties element.
std::string styled(const std::string& id, const std::string& more = "") {
  return ppr("<w:pStyle w:val=\"" + id + "\"/>" + more);
}

// The dash keeps an unset value apart from a written 0; the spacing cases below depend on that
// difference.
std::string opt(const std::optional<long long>& v) { return v ? std::to_string(*v) : "-"; }

// A styles part in the shape Chinese templates have: defaults with a theme font and a size, a
// default paragraph style under its own id, a body style and a chain of headings based on one
// another, a character style, a cycle.
const std::string STYLES =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsiaTheme=\"minorEastAsia\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" "
    "w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"body\"><w:name w:val=\"论文正文\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>"
    "<w:outlineLvl w:val=\"9\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"h1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:hAnsi=\"Arial\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"h2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"h1\"/>"
    "<w:pPr><w:jc w:val=\"left\"/><w:spacing w:before=\"120\" w:beforeLines=\"50\"/><w:outlineLvl w:val=\"1\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"h3\"><w:name w:val=\"heading 3\"/><w:basedOn w:val=\"h2\"/>"
    "<w:pPr><w:ind w:leftChars=\"100\" w:left=\"240\"/></w:pPr><w:rPr><w:b w:val=\"0\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"em\"><w:name w:val=\"Strong\"/><w:rPr><w:b/>"
    "<w:rFonts w:eastAsia=\"楷体\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"loop1\"><w:name w:val=\"loop1\"/><w:basedOn w:val=\"loop2\"/>"
    "<w:pPr><w:jc w:val=\"right\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"loop2\"><w:name w:val=\"loop2\"/><w:basedOn w:val=\"loop1\"/>"
    "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>";

// The major and minor fonts name different Hans faces, 黑体 and 等线, so a result shows which of the
// two a theme reference was resolved through.
const std::string THEME =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
    "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:font script=\"Hans\" typeface=\"黑体\"/>"
    "</a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
    "<a:font script=\"Hans\" typeface=\"等线\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";

// Each case pairs a paragraph with one getter that turns the property under test into a string, so
// fonts, sizes and indents can share one table and one comparison.
TEST(ShownStyles, EveryLevelGivesWhatTheNearerOnesLeaveOpen) {
  using Get = std::function<std::string(const ShownPara&)>;
  // at() throws when the paragraph yields no run, which gtest reports as a failure of this test.
  const Get east = [](const ShownPara& s) { return s.runs.at(0).east_face(); };
  const Get latin = [](const ShownPara& s) { return s.runs.at(0).latin_face(); };
  const Get size = [](const ShownPara& s) { return std::to_string(s.runs.at(0).size()); };
  const Get bold = [](const ShownPara& s) { return std::string(s.runs.at(0).bold ? "bold" : "plain"); };
  const Get jc = [](const ShownPara& s) { return s.jc; };
  // The unit is part of the string because the two measures are not comparable: 200 in characters
  // means two characters, as it is counted in hundredths, while 420 without the suffix is in
  // twips.
  const Get special = [](const ShownPara& s) {
    const char* kind = s.special() == SpecialIndent::None ? "none" : s.special() == SpecialIndent::FirstLine ? "first" : "hanging";
    return std::string(kind) + " " + std::to_string(s.special_amount()) + (s.special_in_chars() ? " chars" : "");
  };
  // Twips and characters are shown side by side, since a paragraph can have one of them from its
  // own formatting and the other from its style.
  const Get left = [](const ShownPara& s) { return opt(s.left) + "/" + opt(s.left_chars); };
  const Get before = [](const ShownPara& s) { return opt(s.before_points()) + " lines " + opt(s.before_lines); };
  const Get after = [](const ShownPara& s) { return opt(s.after_points()); };
  const Get line = [](const ShownPara& s) { return s.line_rule_value() + " " + std::to_string(s.line_value()); };
  const Get style = [](const ShownPara& s) { return s.style; };
  // The level is the stored one, counting from 0, so a heading 2 style shows as 1.
  const Get outline = [](const ShownPara& s) { return s.outline_level ? std::to_string(*s.outline_level) : "-"; };
  struct Case {
    const char* what;
    std::string para;
    Get get;
    std::string want;
  };
  // The indent and spacing cases rest on units being inherited separately. Style body has
  // firstLineChars 200 and firstLine 480. A direct hanging of 420 twips replaces the twips but not
  // the characters, and the characters win, so "first 200 chars" remains. Writing firstLineChars 0
  // as well removes them, and "hanging 420" shows. Spacing follows the same pattern: over h2, a
  // direct before of 0 still leaves 50 lines, until beforeLines 0 is written too.
  const std::vector<Case> cases = {
      // Nothing of its own: the default paragraph style over the document defaults; the East
      // Asian font is the theme's.
      {"default style", run("正文"), style, "a"},
      {"defaults: theme font", run("正文"), east, "等线"},
      {"defaults: Latin font", run("正文"), latin, "Times New Roman"},
      {"defaults: size", run("正文"), size, "21"},
      {"defaults: line", run("正文"), line, "auto 259"},
      {"defaults: after", run("正文"), after, "160"},
      {"default style: jc", run("正文"), jc, "both"},
      {"unknown style id shows the default", styled("nope") + run("正文"), style, "a"},
      // The paragraph style and what it is based on.
      {"style: indent", styled("body") + run("正文"), special, "first 200 chars"},
      {"style: line", styled("body") + run("正文"), line, "exact 400"},
      {"style: font", styled("body") + run("正文"), east, "宋体"},
      {"style over the defaults' after", styled("body") + run("正文"), after, "160"},
      {"basedOn: jc from the default style", styled("body") + run("正文"), jc, "both"},
      {"two steps up: East Asian font", styled("h3") + run("标题"), east, "黑体"},
      {"two steps up: Latin font", styled("h3") + run("标题"), latin, "Arial"},
      {"nearest size", styled("h3") + run("标题"), size, "28"},
      {"false beats an inherited bold", styled("h3") + run("标题"), bold, "plain"},
      {"bold from basedOn", styled("h2") + run("标题"), bold, "bold"},
      {"lines win over points", styled("h3") + run("标题"), before, "- lines 50"},
      {"after from two steps up", styled("h3") + run("标题"), after, "120"},
      {"left indent", styled("h3") + run("标题"), left, "240/100"},
      {"outline level", styled("h3") + run("标题"), outline, "1"},
      {"body outline level", styled("body") + run("正文"), outline, "9"},
      {"cycle: each reads round", styled("loop1") + run("x"), size, "28"},
      {"cycle: nearest jc", styled("loop1") + run("x"), jc, "right"},
      {"cycle: other member", styled("loop2") + run("x"), jc, "center"},
      // Direct formatting over all of it.
      {"direct jc", styled("h1", "<w:jc w:val=\"right\"/>") + run("x"), jc, "right"},
      {"direct twips leave the style's characters to show",
       styled("body", "<w:ind w:left=\"420\" w:hanging=\"420\"/>") + run("x"), special, "first 200 chars"},
      {"direct characters 0 let direct twips replace the style's",
       styled("body", "<w:ind w:left=\"420\" w:hanging=\"420\" w:firstLineChars=\"0\"/>") + run("x"), special,
       "hanging 420"},
      {"direct twips left under the style's characters", styled("h3", "<w:ind w:left=\"480\"/>") + run("x"), left,
       "480/100"},
      {"direct zero switches the style's indent off",
       styled("body", "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>") + run("x"), special, "none 0"},
      {"characters 0 fall back to twips", ppr("<w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/>") + run("x"),
       special, "first 420"},
      {"direct points under inherited lines", styled("h2", "<w:spacing w:before=\"0\"/>") + run("x"), before,
       "- lines 50"},
      {"direct lines 0 let the points show", styled("h2", "<w:spacing w:beforeLines=\"0\" w:before=\"0\"/>") + run("x"),
       before, "0 lines 0"},
      {"automatic spacing", ppr("<w:spacing w:beforeAutospacing=\"1\" w:before=\"120\"/>") + run("x"), before,
       "- lines -"},
      {"direct line without rule", ppr("<w:spacing w:line=\"360\"/>") + run("x"), line, "auto 360"},
      {"direct size", run("x", "<w:sz w:val=\"30\"/>"), size, "30"},
      {"character style font", run("x", "<w:rStyle w:val=\"em\"/>"), east, "楷体"},
      {"character style bold", run("x", "<w:rStyle w:val=\"em\"/>"), bold, "bold"},
      {"direct font over character style", run("x", "<w:rStyle w:val=\"em\"/><w:rFonts w:eastAsia=\"仿宋\"/>"),
       east, "仿宋"},
      {"named font beats theme in one level", run("x", "<w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"majorEastAsia\"/>"),
       east, "楷体"},
      {"direct theme font", run("x", "<w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/>"), east, "黑体"},
      {"hAnsi stands for Latin without ascii", run("x", "<w:rFonts w:hAnsi=\"Arial\"/>"), latin, "Arial"},
      {"unreadable value counts as unwritten", styled("body", "<w:spacing w:line=\"x\"/>") + run("x"), line,
       "exact 400"},
      {"page break before", ppr("<w:pageBreakBefore/>") + run("x"),
       [](const ShownPara& s) { return std::string(s.page_break_before ? "yes" : "no"); }, "yes"},
  };
  // One reader serves the whole table, so a case must not depend on an earlier paragraph having
  // been read.
  auto styles = parse_styles(STYLES);
  reg_ns();
  auto theme = xml::parse(THEME);
  const ShownStyles shown(styles.get(), theme.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = parse_p(c.para);
    // The paragraph's XML is added to a failure message, because the label alone does not show the
    // input.
    EXPECT_EQ(c.get(shown.shown_para_with_text_runs(*p)), c.want) << c.para;
  }
}

// The reader keeps nothing of the trees it was built from, and without a theme a theme font
// stays unresolved rather than taking some other font's name.
TEST(ShownStyles, OutlivesItsTreesAndLeavesUnknownThemeFontsOpen) {
  // Held in an optional so that the reader can be built inside the block below and still exist
  // after the style tree is destroyed there.
  std::optional<ShownStyles> shown;
  {
    auto styles = parse_styles(STYLES);
    // Built without a theme, which the unresolved theme font further down relies on.
    shown.emplace(styles.get());
  }
  auto p = parse_p(styled("body") + run("x"));
  // The style tree is gone by now, so a pointer kept into it would be read after its end; 宋体 has
  // to come from the reader's own data.
  const ShownPara s = shown->shown_para_with_text_runs(*p);
  EXPECT_EQ(s.runs.at(0).east_face(), "宋体");
  auto plain = parse_p(run("x"));
  // Stored as a ShownRun of its own and not as a reference, so it does not depend on how long the
  // paragraph it came from lives.
  const ShownRun r = shown->shown_para_with_text_runs(*plain).runs.at(0);
  // The theme reference itself is still reported, so a caller can tell an unresolved theme font
  // from a font that was not named.
  EXPECT_EQ(r.east.theme, "minorEastAsia");
  EXPECT_EQ(r.east_face(), "");
  EXPECT_EQ(shown->style_name("h1"), "heading 1");
  // This id comes from the w:default mark in the styles, not from the style being called Normal.
  EXPECT_EQ(shown->default_paragraph_style(), "a");
  // Without any styles part: Word's own defaults.
  const ShownStyles none;
  // With no styles at all the paragraph has no style id, and size and East Asian font come from
  // the built-in constants. The line value of 240 is single spacing, counted in 240ths of a line.
  const ShownPara d = none.shown_para_with_text_runs(*plain);
  EXPECT_EQ(d.style, "");
  EXPECT_EQ(d.runs.at(0).size(), WORD_DEFAULT_SZ);
  EXPECT_EQ(d.runs.at(0).east_face(), WORD_DEFAULT_EAST_FONT);
  EXPECT_EQ(d.line_value(), 240);
}

// Definitions standing in for the part's: what a fix's output shows once it injected them.
TEST(ShownStyles, ReplacingDefinitionsStandInForThePartsOwn) {
  auto styles = parse_styles(STYLES);
  reg_ns();
  // The definition differs from the part's h1 in both size and parent, 36 and body, so a mix of
  // the old and new definitions would show.
  auto def = xml::parse(
      "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
      "w:styleId=\"other\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"body\"/><w:rPr><w:sz w:val=\"36\"/>"
      "</w:rPr></w:style>");
  // The key decides which id a definition stands for, not the styleId "other" written in it. h1
  // replaces an existing style, while new has no counterpart in the part and must work all the
  // same.
  const ShownStyles shown(styles.get(), nullptr, {{"h1", def.get()}, {"new", def.get()}});
  for (const char* id : {"h1", "new"}) {
    auto p = parse_p(styled(id) + run("x"));
    const ShownPara s = shown.shown_para_with_text_runs(*p);
    EXPECT_EQ(s.runs.at(0).size(), 36) << id;
    EXPECT_EQ(s.special(), SpecialIndent::FirstLine) << id;  // from body, its new basedOn
  }
  // h2 is based on h1 and now reads the replacement.
  auto h2 = parse_p(styled("h2") + run("x"));
  // Alignment is written in h2 itself and stays left, whatever h1 has become.
  EXPECT_EQ(shown.shown_para_with_text_runs(*h2).jc, "left");
  // The replacement names no font, so the search goes on from h1 to body and finds 宋体. The part's
  // own h1 would have given 黑体.
  EXPECT_EQ(shown.shown_para_with_text_runs(*h2).runs.at(0).east_face(), "宋体");
}

// Deep chains and long cycles cost one fold per style: the top's value reaches the bottom.
TEST(ShownStyles, DeepChainsAndLongCycles) {
  // Large enough that a resolver calling itself once per basedOn step would nest about 20000 calls
  // deep, and one that walked the chain anew for each style would need about 200 million steps.
  constexpr int kDepth = 20000;
  std::string chain = "<w:style w:type=\"paragraph\" w:styleId=\"s0\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                      "<w:rPr><w:sz w:val=\"44\"/></w:rPr></w:style>";
  std::string cycle;
  // These styles hold nothing but their link to the one before, so whatever s19999 shows has
  // travelled the whole chain from s0.
  for (int i = 1; i < kDepth; ++i) {
    chain += "<w:style w:type=\"paragraph\" w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" +
             std::to_string(i - 1) + "\"/></w:style>";
  }
  for (int i = 0; i < kDepth; ++i) {
    // The modulo closes the ring by basing c19999 on c0. Just one member, c10000, has a size, and
    // the others have to find it by following the links.
    cycle += "<w:style w:type=\"paragraph\" w:styleId=\"c" + std::to_string(i) + "\"><w:basedOn w:val=\"c" +
             std::to_string((i + 1) % kDepth) + "\"/>" +
             (i == kDepth / 2 ? "<w:rPr><w:sz w:val=\"30\"/></w:rPr>" : "") + "</w:style>";
  }
  auto styles = parse_styles(chain + cycle);
  const ShownStyles shown(styles.get());
  // The last style is 19999 links away from s0, the one place where the alignment and the size are
  // written.
  auto bottom = parse_p(styled("s" + std::to_string(kDepth - 1)) + run("x"));
  const ShownPara s = shown.shown_para_with_text_runs(*bottom);
  EXPECT_EQ(s.jc, "center");
  EXPECT_EQ(s.runs.at(0).size(), 44);
  // The starting points differ in their distance to c10000: it is 10000 links from c0, 10001 from
  // c19999 across the closing link, none from itself, and 19999 from c10001, which must go almost
  // all the way round. A walk that stopped early, or kept a half-finished result for a member of
  // the ring, would miss the 30 for some of them.
  for (const char* id : {"c0", "c19999", "c10000", "c10001"}) {
    auto p = parse_p(styled(id) + run("x"));
    EXPECT_EQ(shown.shown_para_with_text_runs(*p).runs.at(0).size(), 30) << id;
  }
}

// The runs that show text: a text box's runs, blank runs and marks are none of the paragraph's.
TEST(ShownStyles, TextRunsOfAParagraph) {
  // The third run does hold text, 注, but its comment reference makes it a mark, so it is left out.
  // A run inside a link still belongs to the paragraph and is kept.
  auto p = parse_p(run("甲") + run("  ") + "<w:r><w:commentReference w:id=\"1\"/><w:t>注</w:t></w:r>" +
                   tu::text_box_run(tu::para("框")) + "<w:hyperlink><w:r><w:t>链</w:t></w:r></w:hyperlink>");
  std::vector<std::string> texts;
  // The w:t is looked up as a direct child and used without a null check, which holds because both
  // runs expected here have one.
  for (const xml::Element* r : shown_text_runs(*p)) texts.push_back(r->find(w("t"))->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"甲", "链"}));
}

// A record read from a paper is read from its element; one made by hand from its own values.
TEST(ShownStyles, ParagraphRecords) {
  auto styles = parse_styles(STYLES);
  const ShownStyles shown(styles.get());
  // No element is assigned to this record, so the reader has to work from the style id and the
  // values filled in below.
  ParagraphRecord rec;
  rec.style = "body";
  // The flag says that a spacing element exists and the next field gives its value; a record made
  // by hand sets both, as with has_sz and sz below.
  rec.pPr.has_spacing = true;
  rec.pPr.line = "360";
  rec.rpr.has_sz = true;
  rec.rpr.sz = "28";
  const ShownPara s = shown.shown_para(rec);
  EXPECT_EQ(s.line_value(), 360);
  // A line amount written without a rule is read as auto. It does not take over "exact" from body,
  // whose rule belonged to its own 400.
  EXPECT_EQ(s.line_rule_value(), "auto");
  // The record says nothing about indents or fonts, so the 200 and the 宋体 come from body, while
  // its own 28 beats that style's 24.
  EXPECT_EQ(s.special_amount(), 200);
  EXPECT_EQ(s.runs.at(0).size(), 28);
  EXPECT_EQ(s.runs.at(0).east_face(), "宋体");

  reg_ns();
  // The run's size of 30 differs from the 32 of h1, so the result shows that direct formatting was
  // read from the element.
  auto root = xml::parse(tu::document_xml("<w:p>" + styled("h1") + run("绪论", "<w:sz w:val=\"30\"/>") + "</w:p>"));
  const std::vector<ParagraphRecord> recs = paragraphs(*root);
  // root is still alive here, as it must be when a record is read through its element.
  const ShownPara h = shown.shown_para(recs.at(0));
  EXPECT_EQ(h.jc, "center");
  EXPECT_EQ(h.runs.at(0).size(), 30);
  EXPECT_EQ(h.runs.at(0).east_face(), "黑体");
}

}  // namespace
}  // namespace velmora::docxutils
