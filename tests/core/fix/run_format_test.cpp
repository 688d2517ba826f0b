/*
 * Checks how a format requirement, written as JSON, is applied to the run properties of a parsed
 * paragraph. The table tests parse a fragment, let _format_runs change the tree in place, compare
 * its serialized text with the expected fragment, and then apply the same requirement again to
 * show that nothing more changes. The scope passed in, body_runs() or title_runs(...), decides
 * what "bold": false does to bold the run already has. The later tests cover text boxes, a foreign
 * namespace prefix, and the helpers that pick the Latin font and the order of properties.
 */
#include "core/fix/run_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::P;
using testing::P_str;
using testing::str;

// Source and expected are compared as serialized text, so the order of elements inside w:rPr is
// part of what a case asserts, not just which elements are there.
struct RunCase {
  std::string name;
  std::string spec;      // JSON
  std::string source;    // inside <w:p>
  // With "=" the loop compares against the source itself, so an untouched run needs no second copy
  // of its markup.
  std::string expected;  // inside <w:p>; "=" means unchanged
};

// The Latin slots as they come out when a requirement names a font but no usable Latin one:
// en_font missing, or holding a Chinese font such as 黑体. A requirement with only a size writes no
// w:rFonts at all.
const std::string TNR = "w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"";

// Once a requirement takes effect, w:rPr is rebuilt: the run's own fonts and size go, and other
// properties stay, sorted into schema order. So {"bold":false,"sz":24} turns Arial at size 30 into
// size 24 with no w:rFonts. An empty requirement, size 0, or bold false alone in body text has no
// effect, and the run keeps even its old size. An unreadable size does count as named: the old
// size is removed and nothing replaces it.
TEST(RunFormatTest, WritesRequirementIntoRuns) {
  // Sizes are in half-points, the unit of w:sz, so 21.5 is cut to 21, which is 10.5 pt. The
  // eastAsia hint is added when a Chinese font is written and the text has Chinese characters;
  // curly quotes alone don't count, and a hint already on the run is kept. Runs holding a drawing,
  // picture, field character, or comment or footnote reference are skipped whole, while the text
  // run of a field result is formatted like any other.
  const std::vector<RunCase> cases = {
      {"chinese font alone, no rPr", R"({"zh_font":"宋体"})",
       "<w:r><w:t>中文</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\" " + TNR +
           " w:hint=\"eastAsia\"/></w:rPr><w:t>中文</w:t></w:r>"},
      {"latin text gets no hint", R"({"zh_font":"宋体"})", "<w:r><w:t>abc</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\" " + TNR + "/></w:rPr><w:t>abc</w:t></w:r>"},
      {"curly quotes alone are not Chinese text", R"({"zh_font":"宋体"})",
       "<w:r><w:t>“a”</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\" " + TNR + "/></w:rPr><w:t>“a”</w:t></w:r>"},
      {"old hint kept", R"({"zh_font":"黑体"})",
       "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hint=\"default\"/></w:rPr><w:t>中文</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\" " + TNR +
           " w:hint=\"default\"/></w:rPr><w:t>中文</w:t></w:r>"},
      {"chinese font in the latin slot", R"({"en_font":"黑体"})", "<w:r><w:t>a</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts " + TNR + "/></w:rPr><w:t>a</w:t></w:r>"},
      {"latin font alone", R"({"en_font":"Arial"})", "<w:r><w:t>a</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/></w:rPr>"
       "<w:t>a</w:t></w:r>"},
      // Only the Latin slots are asked for: the run keeps the Chinese font it names (a title in
      // 黑体 stays 黑体), a theme reference included; a Latin theme reference would override
      // the written Latin font and goes.
      {"latin font alone keeps the run's chinese font", R"({"en_font":"Arial"})",
       "<w:r><w:rPr><w:rFonts w:ascii=\"SimHei\" w:eastAsia=\"SimHei\" w:hAnsi=\"SimHei\" w:hint=\"eastAsia\"/>"
       "</w:rPr><w:t>参考文献</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"SimHei\" w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" "
       "w:hint=\"eastAsia\"/></w:rPr><w:t>参考文献</w:t></w:r>"},
      {"latin font alone keeps a chinese theme font", R"({"en_font":"Arial"})",
       "<w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr>"
       "<w:t>a</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsiaTheme=\"minorEastAsia\" w:ascii=\"Arial\" w:hAnsi=\"Arial\" "
       "w:cs=\"Arial\"/></w:rPr><w:t>a</w:t></w:r>"},
      {"a chinese font requirement replaces the run's", R"({"zh_font":"宋体","en_font":"Arial"})",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\" w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr><w:t>a</w:t></w:r>",
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/></w:rPr>"
       "<w:t>a</w:t></w:r>"},
      {"empty requirement", "{}",
       "<w:r><w:rPr><w:b/><w:sz w:val=\"30\"/></w:rPr><w:t>x</w:t></w:r>", "="},
      {"bold false alone", R"({"bold":false})",
       "<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r>", "="},
      {"bold false with a size keeps body bold, drops fonts", R"({"bold":false,"sz":24})",
       "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/><w:b/><w:bCs/><w:sz w:val=\"30\"/></w:rPr>"
       "<w:t>x</w:t></w:r>",
       "<w:r><w:rPr><w:b/><w:bCs/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t>x</w:t></w:r>"},
      {"fractional size truncates", R"({"sz":21.5})", "<w:r><w:t>x</w:t></w:r>",
       "<w:r><w:rPr><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/></w:rPr><w:t>x</w:t></w:r>"},
      {"size as text", R"({"sz":"24"})", "<w:r><w:t>x</w:t></w:r>",
       "<w:r><w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t>x</w:t></w:r>"},
      {"size 0 is no size", R"({"sz":0})",
       "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>x</w:t></w:r>", "="},
      {"unreadable size leaves an empty rPr", R"({"sz":"小四"})",
       "<w:r><w:rPr><w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr><w:t>x</w:t></w:r>",
       "<w:r><w:rPr/><w:t>x</w:t></w:r>"},
      {"kept properties (bold, not named, among them) in schema order", R"({"zh_font":"宋体","sz":24})",
       "<w:r><w:rPr><w:rStyle w:val=\"E\"/><w:color w:val=\"FF0000\"/><w:sz w:val=\"30\"/>"
       "<w:u w:val=\"single\"/><w:b/></w:rPr><w:t>x</w:t></w:r>",
       "<w:r><w:rPr><w:rStyle w:val=\"E\"/><w:rFonts w:eastAsia=\"宋体\" " + TNR +
           "/><w:b/><w:color w:val=\"FF0000\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
           "<w:u w:val=\"single\"/></w:rPr><w:t>x</w:t></w:r>"},
      {"out-of-order kept properties come out ordered", R"({"bold":true})",
       "<w:r><w:rPr><w:lang w:val=\"en-US\"/><w:bdr w:val=\"single\"/><w:i/><w:shd w:val=\"clear\"/>"
       "</w:rPr><w:t>x</w:t></w:r>",
       "<w:r><w:rPr><w:b/><w:i/><w:bdr w:val=\"single\"/><w:shd w:val=\"clear\"/>"
       "<w:lang w:val=\"en-US\"/></w:rPr><w:t>x</w:t></w:r>"},
      {"drawing run and its text box untouched", R"({"sz":24})",
       "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:drawing><w:txbxContent><w:p><w:r>"
       "<w:t>框</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r>",
       "="},
      {"VML picture run untouched", R"({"sz":24})",
       "<w:r><w:pict/></w:r>", "="},
      {"comment reference run untouched", R"({"sz":24})",
       "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr>"
       "<w:commentReference w:id=\"1\"/></w:r>",
       "="},
      {"field character run untouched", R"({"sz":24})",
       "<w:r><w:rPr><w:b/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>", "="},
      {"footnote reference run untouched", R"({"sz":24,"zh_font":"宋体"})",
       "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/><w:sz w:val=\"18\"/></w:rPr>"
       "<w:footnoteReference w:id=\"2\"/></w:r>",
       "="},
      {"field result text is formatted", R"({"sz":24})",
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>3</w:t></w:r>",
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:sz w:val=\"24\"/>"
       "<w:szCs w:val=\"24\"/></w:rPr><w:t>3</w:t></w:r>"},
      {"runs in hyperlinks", R"({"bold":true})",
       "<w:hyperlink><w:r><w:t>x</w:t></w:r></w:hyperlink>",
       "<w:hyperlink><w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r></w:hyperlink>"},
  };
  for (const auto& c : cases) {
    // The cases share the same two assertions, so the name in the trace is what tells which one
    // failed.
    SCOPED_TRACE(c.name);
    Json spec = parse_json(c.spec);
    auto p = P(c.source);
    _format_runs(p.get(), spec, body_runs());
    // Taken before the second application, because _format_runs works on the same tree and would
    // overwrite the state to compare with.
    const std::string once = str(*p);
    // The expected fragment goes through the same parse and serialization as the result, so a
    // mismatch means a different tree and not a different way of writing it.
    EXPECT_EQ(once, P_str(c.expected == "=" ? c.source : c.expected));
    // The second pass reads what the first one wrote. For example, the eastAsia hint added the
    // first time is now an existing hint, and must come out once and unchanged.
    _format_runs(p.get(), spec, body_runs());
    EXPECT_EQ(str(*p), once) << "second application changed the runs";
  }
}

// The author's emphasis stays unless the requirement names it: bold labels and symbols in body
// text, italic, underline, super/subscript and colour everywhere. "bold": true makes every run
// bold; "bold": false takes bold away from a heading or title, also where its style shows it.
TEST(RunFormatTest, KeepsEmphasisUnlessTheRequirementNamesIt) {
  // Four styles: TitleBold and Strong are bold themselves, Sub is bold only through its based-on
  // style, and Plain is not bold by any route.
  docxutils::StyleTable styles;
  docxutils::StyleRecord bold;
  bold.rPr.bold = true;
  docxutils::StyleRecord plain;
  styles.put(std::string("TitleBold"), bold);
  styles.put(std::string("Strong"), bold);
  docxutils::StyleRecord based_on_bold;
  based_on_bold.basedOn = "TitleBold";
  styles.put(std::string("Sub"), based_on_bold);
  styles.put(std::string("Plain"), plain);
  // Has the same id as Plain in the table but is bold, so the two sources disagree. The case that
  // passes it expects the definition to win over the table.
  const std::string bold_def =
      "<w:style xmlns:w=\"" + docxutils::W + "\" w:type=\"paragraph\" w:styleId=\"Plain\">"
      "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>";
  // New is not in the style table and sets no bold of its own. Its bold can be found only by going
  // from this definition to TitleBold in the table.
  const std::string def_based_on_bold =
      "<w:style xmlns:w=\"" + docxutils::W + "\" w:type=\"paragraph\" w:styleId=\"New\">"
      "<w:basedOn w:val=\"TitleBold\"/></w:style>";

  const std::string label = "<w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t>编码器（encoder）：</w:t></w:r>";
  const std::string rest = "<w:r><w:t>将输入映射为向量</w:t></w:r>";
  // The text is Latin, so the expected fonts for this run are FONTS_LATIN, without the hint.
  const std::string symbol = "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>W</w:t></w:r>";
  const std::string SZ = "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
  // Left without its closing brace on purpose: each case appends either "}" or a bold entry
  // followed by "}".
  const std::string body_rule = R"({"zh_font":"宋体","sz":24)";
  const std::string FONTS = "<w:rFonts w:eastAsia=\"宋体\" " + TNR + " w:hint=\"eastAsia\"/>";
  const std::string FONTS_LATIN = "<w:rFonts w:eastAsia=\"宋体\" " + TNR + "/>";
  // Names the style in the paragraph itself, for cases where title_runs is given no style id.
  // Other cases pass the id as an argument and leave the paragraph without w:pStyle.
  const std::string styled = "<w:pPr><w:pStyle w:val=\"TitleBold\"/></w:pPr>";

  struct Case {
    std::string name, spec, source, expected;
    RunScope scope;
  };
  // In body text, bold false leaves w:b and w:bCs alone; in a title it removes them. Removal is
  // not enough when the paragraph style, its based-on chain or the run's character style is bold,
  // since that bold would show again, so w:b with value 0 is written. With Plain the same
  // requirement leaves just an empty w:rPr. Bold true writes a single w:b, and a w:bCs the run had
  // is gone.
  const std::vector<Case> cases = {
      {"a bold label in body text, no bold named", body_rule + "}", label + rest,
       "<w:r><w:rPr>" + FONTS + "<w:b/><w:bCs/>" + SZ + "</w:rPr><w:t>编码器（encoder）：</w:t></w:r>"
       "<w:r><w:rPr>" + FONTS + SZ + "</w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       body_runs()},
      {"a bold label in body text under bold false", body_rule + R"(,"bold":false})", label + rest,
       "<w:r><w:rPr>" + FONTS + "<w:b/><w:bCs/>" + SZ + "</w:rPr><w:t>编码器（encoder）：</w:t></w:r>"
       "<w:r><w:rPr>" + FONTS + SZ + "</w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       body_runs()},
      {"bold true makes every run bold", body_rule + R"(,"bold":true})", label + rest,
       "<w:r><w:rPr>" + FONTS + "<w:b/>" + SZ + "</w:rPr><w:t>编码器（encoder）：</w:t></w:r>"
       "<w:r><w:rPr>" + FONTS + "<w:b/>" + SZ + "</w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       body_runs()},
      {"a bold italic symbol under bold false", body_rule + R"(,"bold":false})", symbol,
       "<w:r><w:rPr>" + FONTS_LATIN + "<w:b/><w:i/>" + SZ + "</w:rPr><w:t>W</w:t></w:r>", body_runs()},
      {"italic, underline, superscript and colour kept under bold true", R"({"sz":24,"bold":true})",
       "<w:r><w:rPr><w:i/><w:color w:val=\"FF0000\"/><w:u w:val=\"single\"/><w:vertAlign w:val=\"superscript\"/>"
       "</w:rPr><w:t>2</w:t></w:r>",
       "<w:r><w:rPr><w:b/><w:i/><w:color w:val=\"FF0000\"/>" + SZ +
           "<w:u w:val=\"single\"/><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2</w:t></w:r>",
       body_runs()},
      {"a title loses its bold under bold false", R"({"sz":24,"bold":false})", label,
       "<w:r><w:rPr>" + SZ + "</w:rPr><w:t>编码器（encoder）：</w:t></w:r>", title_runs(styles)},
      {"a title whose style is bold gets w:b w:val=0", R"({"bold":false})", styled + rest,
       styled + "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>将输入映射为向量</w:t></w:r>", title_runs(styles)},
      {"a title keeps its subscript and colour", R"({"bold":false})",
       styled + "<w:r><w:rPr><w:b/><w:color w:val=\"C00000\"/><w:vertAlign w:val=\"subscript\"/></w:rPr><w:t>i</w:t></w:r>",
       styled + "<w:r><w:rPr><w:b w:val=\"0\"/><w:color w:val=\"C00000\"/><w:vertAlign w:val=\"subscript\"/>"
                "</w:rPr><w:t>i</w:t></w:r>",
       title_runs(styles)},
      {"the style a heading takes is bold through its based-on chain", R"({"bold":false})", rest,
       "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       title_runs(styles, std::string("Sub"))},
      {"a bold character style is undone", R"({"bold":false})",
       "<w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>强调</w:t></w:r>",
       "<w:r><w:rPr><w:rStyle w:val=\"Strong\"/><w:b w:val=\"0\"/></w:rPr><w:t>强调</w:t></w:r>", title_runs(styles)},
      {"a plain title style writes no bold", R"({"bold":false})", rest,
       "<w:r><w:rPr/><w:t>将输入映射为向量</w:t></w:r>", title_runs(styles, std::string("Plain"))},
      {"the definition the output will hold decides", R"({"bold":false})", rest,
       "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       title_runs(styles, std::string("Plain"), &bold_def)},
      {"an injected definition based on a bold style", R"({"bold":false})", rest,
       "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>将输入映射为向量</w:t></w:r>",
       title_runs(styles, std::string("New"), &def_based_on_bold)},
      {"a title with no bold named keeps its bold", R"({"sz":24})", label,
       "<w:r><w:rPr><w:b/><w:bCs/>" + SZ + "</w:rPr><w:t>编码器（encoder）：</w:t></w:r>", title_runs(styles)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json spec = parse_json(c.spec);
    auto p = P(c.source);
    _format_runs(p.get(), spec, c.scope);
    const std::string once = str(*p);
    EXPECT_EQ(once, P_str(c.expected == "=" ? c.source : c.expected));
    // Here the second pass also meets the w:b with value 0 written by the first. It has to be
    // written again, neither dropped as an old property nor doubled.
    _format_runs(p.get(), spec, c.scope);
    EXPECT_EQ(str(*p), once) << "second application changed the runs";
  }
}

// The runs of a text box anchored in a paragraph are the box's: no pass formats them through
// the paragraph, neither in the drawing nor in its VML fallback.
TEST(RunFormatTest, LeavesTextBoxRunsAlone) {
  // The box text appears twice, once in the drawing and once in the VML fallback, each in a run of
  // its own inside the run that holds the box.
  const std::string box =
      "<w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent><w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr>"
      "<w:t>（红字说明）</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
      "<w:txbxContent><w:p><w:r><w:t>（红字说明）</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r>";
  auto p = P("<w:r><w:t>第一章 绪论</w:t></w:r>" + box);
  // Font, size and bold are all named, so a pass that reached into the box would show up in the
  // comparison below.
  _format_runs(p.get(), parse_json(R"({"zh_font":"黑体","sz":32,"bold":true})"), body_runs());
  EXPECT_EQ(str(*p), P_str("<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\" " + TNR +
                           " w:hint=\"eastAsia\"/><w:b/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr>"
                           "<w:t>第一章 绪论</w:t></w:r>" + box));
  // The tree has four runs in all; the two inside the box must not be counted.
  EXPECT_EQ(_paragraph_runs(*p).size(), 2u);  // the text run and the run holding the box
}

TEST(RunFormatTest, KeepsSourcePrefixes) {
  // A producer that binds WordprocessingML to another prefix keeps its markup readable: the
  // kept properties stay the very elements they were.
  auto p = xml::parse("<x:p xmlns:x=\"" + docxutils::W +
                      "\"><x:r><x:rPr><x:color x:val=\"00FF00\"/></x:rPr><x:t>中</x:t></x:r></x:p>");
  _format_runs(p.get(), parse_json(R"({"zh_font":"宋体"})"), body_runs());
  // Parsed again so that the checks below go by namespace and local name. A text comparison would
  // depend on which prefix the new w:rFonts is written with.
  auto back = xml::parse(str(*p));
  const xml::Element* rpr = back->find_descendant(docxutils::w("rPr"));
  ASSERT_NE(rpr, nullptr);
  // Fatal on mismatch, because the lines below index children 0 and 1.
  ASSERT_EQ(rpr->child_count(), 2u);
  // The new font element goes before the kept colour, as the schema order asks.
  EXPECT_EQ(rpr->child(0)->local(), "rFonts");
  EXPECT_EQ(rpr->child(1)->local(), "color");
  EXPECT_EQ(rpr->child(1)->get_or(docxutils::w("val")), "00FF00");
}

TEST(RunFormatTest, LatinFontAndOrderHelpers) {
  // A null requirement, an empty name and a Chinese name all fall back to the same default; a
  // Latin name is used as given.
  EXPECT_EQ(_eff_en(nullptr), "Times New Roman");
  EXPECT_EQ(_eff_en(parse_json(R"({"en_font":""})")), "Times New Roman");
  EXPECT_EQ(_eff_en(parse_json(R"({"en_font":"宋体"})")), "Times New Roman");
  EXPECT_EQ(_eff_en(parse_json(R"({"en_font":"Arial"})")), "Arial");
  // Only relative ranks are checked, so the numbers behind them can change as long as the order
  // holds.
  EXPECT_LT(_rpr_order("rStyle"), _rpr_order("rFonts"));
  EXPECT_LT(_rpr_order("sz"), _rpr_order("szCs"));
  EXPECT_LT(_rpr_order("szCs"), _rpr_order("u"));
  EXPECT_LT(_rpr_order("lang"), _rpr_order("rPrChange"));
  // Names the table doesn't know share one rank, placed after rPrChange, so an unfamiliar property
  // sorts behind all of those compared above.
  EXPECT_EQ(_rpr_order("unknown"), _rpr_order("alsoUnknown"));
  EXPECT_GT(_rpr_order("unknown"), _rpr_order("rPrChange"));
}

}  // namespace
}  // namespace velmora::headings_fix
