/*
 * Builds small WordprocessingML documents from string helpers and checks the list numbers computed
 * for them. The helpers nest: levels go into an abstract definition, a numbering instance points
 * to that definition, and paragraphs or styles point to the instance. Each test parses the body,
 * the numbering and, where needed, the styles as separate roots, then compares one result per
 * paragraph in document order. Counters are kept while walking the document, so the order of the
 * paragraphs in a body is part of each expectation. The last test covers how the numbering part is
 * found in a package.
 */
#include "core/docx/list_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

// Goes on every root built here, because the fragments use the w, v and mc prefixes without
// declaring them.
const std::string NS = "xmlns:w=\"" + W + "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                       "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A w:lvl: its index, format, text and anything else (start, suffix, restart …).
std::string lvl(int i, const std::string& fmt, const std::string& text, const std::string& more = "") {
  // The extras come after lvlText whatever place the schema gives them, so these tests also need
  // child elements to be looked up by name and not by position.
  return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:numFmt w:val=\"" + fmt +
         "\"/><w:lvlText w:val=\"" + text + "\"/>" + more + "</w:lvl>";
}
// Passed to almost every level because a level without w:start counts from 0, not 1.
const std::string ONE = "<w:start w:val=\"1\"/>";
std::string abstract(const std::string& id, const std::string& lvls) {
  return "<w:abstractNum w:abstractNumId=\"" + id + "\">" + lvls + "</w:abstractNum>";
}
// The instance id and the definition id are separate number spaces: num("1", "2") is list 1 built
// on definition 2. Paragraphs refer to the first, never directly to the second.
std::string num(const std::string& id, const std::string& abs, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + abs + "\"/>" + overrides + "</w:num>";
}
// A paragraph with text `t` numbered by list `id` at level `ilvl` (-1: no w:ilvl), with
// `ppr` before the numbering.
std::string item(const std::string& t, const std::string& id, int ilvl = 0, const std::string& ppr = "") {
  std::string np = "<w:numPr>";
  if (ilvl >= 0) np += "<w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/>";
  // An empty id leaves out w:numId, so the paragraph states only a level and has to take its list
  // from its style.
  if (!id.empty()) np += "<w:numId w:val=\"" + id + "\"/>";
  return "<w:p><w:pPr>" + ppr + np + "</w:numPr></w:pPr><w:r><w:t>" + t + "</w:t></w:r></w:p>";
}
// Has no w:numPr of its own; a paragraph made here is numbered only if the style named in `ppr`
// brings a list.
std::string plain(const std::string& t, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t>" + t + "</w:t></w:r></w:p>";
}
std::string styled(const std::string& sid) { return "<w:pStyle w:val=\"" + sid + "\"/>"; }
// The id doubles as the style's name. An empty `based` leaves out w:basedOn, which ends the style
// chain here.
std::string style(const std::string& id, const std::string& ppr, const std::string& based = "") {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id + "\"/>" +
         (based.empty() ? "" : "<w:basedOn w:val=\"" + based + "\"/>") + "<w:pPr>" + ppr + "</w:pPr></w:style>";
}

TEST(ListNumberFormat, EachFormatSpellsTheCounter) {
  struct Case {
    long long v;
    const char* fmt;
    std::optional<std::string> want;
  };
  // An empty optional means the number cannot be told, which differs from the empty string that
  // "none" yields. Letters repeat after z: 27 is aa and 28 is BB. Chinese counting writes 10 as 十
  // but 110 as 一百一十, and one 零 covers a run of empty places, so 1001 is 一千零一. Formats built on a
  // fixed set of signs stop at its end: 10 for ideographTraditional, 20 for the circled digits.
  const std::vector<Case> cases = {
      {7, "decimal", "7"},          {0, "decimal", "0"},          {-1, "decimal", std::nullopt},
      {7, "decimalZero", "07"},     {12, "decimalZero", "12"},    {12, "decimalFullWidth", "１２"},
      {1, "lowerLetter", "a"},      {26, "lowerLetter", "z"},     {27, "lowerLetter", "aa"},
      {28, "upperLetter", "BB"},    {0, "lowerLetter", std::nullopt},
      {4, "lowerRoman", "iv"},      {1994, "upperRoman", "MCMXCIV"}, {0, "upperRoman", std::nullopt},
      {0, "chineseCounting", "〇"}, {3, "chineseCounting", "三"},  {10, "chineseCounting", "十"},
      {11, "chineseCounting", "十一"}, {20, "chineseCounting", "二十"}, {99, "chineseCounting", "九十九"},
      {100, "chineseCounting", "一百"}, {101, "chineseCounting", "一百零一"},
      {110, "chineseCounting", "一百一十"}, {1001, "chineseCounting", "一千零一"},
      {1010, "chineseCountingThousand", "一千零一十"}, {15, "chineseCountingThousand", "十五"},
      {1, "ideographTraditional", "甲"}, {10, "ideographTraditional", "癸"},
      {11, "ideographTraditional", std::nullopt},
      {1, "decimalEnclosedCircle", "①"}, {20, "decimalEnclosedCircle", "⑳"},
      {21, "decimalEnclosedCircle", std::nullopt}, {3, "decimalEnclosedCircleChinese", "③"},
      {1, "decimalEnclosedParen", "⑴"}, {2, "decimalEnclosedFullstop", "⒉"},
      {5, "none", ""},              {1, "bullet", std::nullopt},  {1, "japaneseCounting", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fmt) + " " + std::to_string(c.v));
    EXPECT_EQ(format_list_number(c.v, c.fmt), c.want);
  }
}

// Labels of whole small documents: each paragraph's label text (number and separator), "-"
// where Word shows no number that can be told.
TEST(ListLabels, CountLikeWord) {
  const std::string decimal_dot = abstract("1", lvl(0, "decimal", "%1.", ONE));
  // %1 stands for the counter of level 0 and %2 for that of level 1, so the second item of level 1
  // under the first of level 0 reads 1.2.
  const std::string two_levels = abstract("2", lvl(0, "decimal", "%1", ONE) + lvl(1, "decimal", "%1.%2", ONE));
  struct Case {
    const char* name;
    // Instances on one definition share a counter. In the startOverride case the lists run 1, 3,
    // 1, 2, 1, 4: the first three items count 1, 2, 3, list 2 sets the shared counter back to 1,
    // list 1 goes on from there with 2, and list 4 sets it to 5.
    std::string numbering;  // null part when empty
    // The list and the level are resolved separately. List2 gives only level 1 and inherits numId
    // 1 from List, so its paragraph reads 1.1; the next paragraph states level 1 itself, takes its
    // list from List and reads 1.2.
    std::string styles;
    // In the text box case the body counter is at 1 when the box begins. The box counts 1, 2, its
    // fallback copy starts over at 1, and the paragraph after it resumes the body's count with 2.
    // The paragraph holding the box has its own entry, ahead of the entries for the contents.
    std::string body;
    // One entry per paragraph, with table cells and text boxes included. An empty string is not
    // the same as "-": the label is known but prints neither number nor separator, as for the
    // "none" format or an empty lvlText.
    std::vector<std::string> want;
  };
  // In the lvlRestart case, level 1 has the value 0 and runs a, b, c straight past the second top
  // item. Level 2 has the value 1, so "b)" does not reset it and it goes from i to ii, but "2."
  // does and it returns to i. In the overflow case both unusable values are ignored: the huge
  // start gives 0 and then 1, and the override "1e3" restarts nothing, so the third item reads 2.
  const std::vector<Case> cases = {
      {"a tab after the number reads as a space",
       abstract("1", lvl(0, "decimal", "（%1）", ONE)) + num("1", "1"), "",
       item("甲", "1") + item("乙", "1"), {"（1） ", "（2） "}},
      {"the separator: a space, or nothing",
       abstract("1", lvl(0, "decimal", "%1.", ONE + "<w:suff w:val=\"space\"/>")) +
           abstract("2", lvl(0, "lowerLetter", "%1)", ONE + "<w:suff w:val=\"nothing\"/>")) + num("1", "1") +
           num("2", "2"),
       "", item("甲", "1") + item("乙", "2"), {"1. ", "a)"}},
      {"two levels: the lower restarts after each higher item",
       two_levels + num("1", "2"), "",
       item("a", "1", 0) + item("b", "1", 1) + item("c", "1", 1) + item("d", "1", 0) + item("e", "1", 1),
       {"1 ", "1.1 ", "1.2 ", "2 ", "2.1 "}},
      {"a lower level used first shows the higher one's start", two_levels + num("1", "2"), "",
       item("a", "1", 1) + item("b", "1", 1), {"1.1 ", "1.2 "}},
      {"lvlRestart 0 never restarts; lvlRestart 1 only after the first level",
       abstract("3", lvl(0, "decimal", "%1.", ONE) + lvl(1, "lowerLetter", "%2)", ONE + "<w:lvlRestart w:val=\"0\"/>") +
                         lvl(2, "lowerRoman", "%3", ONE + "<w:lvlRestart w:val=\"1\"/>")) +
           num("1", "3"),
       "",
       item("a", "1", 0) + item("b", "1", 1) + item("c", "1", 2) + item("d", "1", 1) + item("e", "1", 2) +
           item("f", "1", 0) + item("g", "1", 1) + item("h", "1", 2),
       {"1. ", "a) ", "i ", "b) ", "ii ", "2. ", "c) ", "i "}},
      {"instances of one definition share its count; a startOverride restarts it",
       decimal_dot + num("1", "1") + num("3", "1") +
           num("2", "1", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride>") +
           num("4", "1", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride>"),
       "", item("a", "1") + item("b", "3") + item("c", "1") + item("d", "2") + item("e", "1") + item("f", "4"),
       {"1. ", "2. ", "3. ", "1. ", "2. ", "5. "}},
      {"a level given in the override replaces the definition's",
       decimal_dot + num("1", "1") +
           num("2", "1", "<w:lvlOverride w:ilvl=\"0\">" + lvl(0, "lowerLetter", "(%1)", ONE) + "</w:lvlOverride>"),
       "", item("a", "1") + item("b", "2") + item("c", "2"), {"1. ", "(a) ", "(b) "}},
      {"start values; a level without one starts at 0",
       abstract("1", lvl(0, "decimal", "%1.", "<w:start w:val=\"3\"/>")) + abstract("2", lvl(0, "decimal", "%1.")) +
           num("1", "1") + num("2", "2"),
       "", item("a", "1") + item("b", "2"), {"3. ", "0. "}},
      {"a start Word never writes is none: counting from it would overflow",
       abstract("1", lvl(0, "decimal", "%1.", "<w:start w:val=\"9223372036854775807\"/>")) + num("1", "1") +
           num("2", "1", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1e3\"/></w:lvlOverride>"),
       "", item("a", "1") + item("b", "1") + item("c", "2"), {"0. ", "1. ", "2. "}},
      {"headings and table cells of the list count; unnumbered paragraphs do not",
       decimal_dot + num("1", "1"), "",
       item("第一章", "1", 0, styled("Heading1")) + plain("正文") +
           "<w:tbl><w:tr><w:tc>" + item("格", "1") + "</w:tc></w:tr></w:tbl>" + item("c", "1"),
       {"1. ", "-", "2. ", "3. "}},
      {"numbering from the style chain, the level from a style or a level's pStyle link",
       two_levels + num("1", "2"),
       style("List", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>") +
           style("List2", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>", "List") +
           style("Plain", ""),
       plain("a", styled("List")) + plain("b", styled("List2")) + item("c", "", 1, styled("List")) +
           plain("d", styled("Plain")),
       {"1 ", "1.1 ", "1.2 ", "-"}},
      {"a level linked to the style by its pStyle",
       abstract("5", lvl(0, "decimal", "%1", ONE) +
                         lvl(1, "decimal", "%1.%2", ONE + "<w:pStyle w:val=\"H2\"/>")) +
           num("7", "5"),
       style("H2", "<w:numPr><w:numId w:val=\"7\"/></w:numPr>"), plain("a", styled("H2")), {"1.1 "}},
      {"numId 0 switches numbering off, also over a numbered style; no ilvl means level 0",
       decimal_dot + num("1", "1"), style("List", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>"),
       item("a", "0", 0, styled("List")) + item("b", "1", -1), {"-", "1. "}},
      {"references that lead nowhere show nothing and count nothing",
       decimal_dot + num("1", "1") + num("2", "9"), "",
       item("a", "8") + item("b", "2") + item("c", "1", 3) + item("d", "1"), {"-", "-", "-", "1. "}},
      {"bullets and picture bullets count but show no number",
       abstract("1", lvl(0, "bullet", "\xEF\x81\xAC", ONE) + lvl(1, "decimal", "%2.", ONE)) +
           abstract("2", lvl(0, "bullet", "x", ONE + "<w:lvlPicBulletId w:val=\"0\"/>")) + num("1", "1") +
           num("2", "2"),
       "", item("a", "1", 0) + item("b", "1", 1) + item("c", "1", 0) + item("d", "1", 1) + item("e", "2"),
       {"-", "1. ", "-", "1. ", "-"}},
      {"an unknown format is not told, and still counts",
       abstract("1", lvl(0, "japaneseCounting", "%1", ONE) + lvl(1, "decimal", "%1.%2", ONE)) + num("1", "1"), "",
       item("a", "1", 0) + item("b", "1", 1), {"-", "-"}},
      {"isLgl shows the other levels as decimal",
       abstract("1", lvl(0, "upperRoman", "%1.", ONE) + lvl(1, "decimal", "%1.%2", ONE + "<w:isLgl/>") +
                         lvl(2, "lowerLetter", "%1.%3", ONE + "<w:isLgl/>")) +
           num("1", "1"),
       "", item("a", "1", 0) + item("b", "1", 1) + item("c", "1", 2), {"I. ", "1.1 ", "-"}},
      {"levels that show no number",
       abstract("1", lvl(0, "none", "%1", ONE) + lvl(1, "decimal", "", ONE)) + num("1", "1"), "",
       item("a", "1", 0) + item("b", "1", 1), {"", ""}},
      {"Chinese counting in a chapter label",
       abstract("1", lvl(0, "chineseCounting", "第%1章", ONE + "<w:suff w:val=\"space\"/>")) + num("1", "1"), "",
       item("绪论", "1") + item("方法", "1"), {"第一章 ", "第二章 "}},
      {"a text box counts apart, its fallback copy apart again",
       decimal_dot + num("1", "1"), "",
       item("a", "1") +
           "<w:p><w:r><w:t>见图</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"v\"><w:pict><v:shape>"
           "<v:textbox><w:txbxContent>" + item("Y", "1") + item("N", "1") +
           "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>"
           "<w:txbxContent>" + item("Y", "1") + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
           "</mc:AlternateContent></w:r></w:p>" + item("b", "1"),
       {"1. ", "-", "1. ", "2. ", "1. ", "2. "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three roots are parsed apart, as the parts of a package would be, and stay alive until
    // the labels are compared.
    auto doc = xml::parse("<w:document " + NS + "><w:body>" + c.body + "</w:body></w:document>");
    auto numbering = xml::parse("<w:numbering " + NS + ">" + c.numbering + "</w:numbering>");
    auto styles_root = xml::parse("<w:styles " + NS + ">" + c.styles + "</w:styles>");
    const StyleTable styles = styles_from_root(styles_root.get());
    std::vector<std::string> got;
    // An empty entry becomes "-", which is unambiguous only because no case expects a label that
    // is itself a dash.
    for (const auto& l : list_labels(*doc, numbering.get(), styles)) got.push_back(l ? l->text() : "-");
    EXPECT_EQ(got, c.want);
  }
}

TEST(ListLabels, WithoutANumberingPartNothingIsTold) {
  auto doc = xml::parse("<w:document " + NS + "><w:body>" + item("a", "1") + "</w:body></w:document>");
  // With no numbering root the result still has an entry for the paragraph, so callers can match
  // labels to paragraphs by index.
  const auto labels = list_labels(*doc, nullptr, StyleTable());
  // Stops the test on a wrong size, since the next line reads the first entry.
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FALSE(labels[0]);
}

TEST(ListLabels, NamesTheListAndLevel) {
  auto doc = xml::parse("<w:document " + NS + "><w:body>" + item("a", "4", 1) + "</w:body></w:document>");
  // List 4 sits on definition 2 so that the two ids cannot be swapped unnoticed in the label.
  auto numbering = xml::parse("<w:numbering " + NS + ">" +
                              abstract("2", lvl(0, "decimal", "%1", ONE) + lvl(1, "decimal", "%1.%2", ONE)) +
                              num("4", "2") + "</w:numbering>");
  const auto labels = list_labels(*doc, numbering.get(), StyleTable());
  ASSERT_TRUE(labels[0]);
  // In order: the number, the separator, the list id, the definition id and the level. The number
  // is 1.1 although no item of level 0 came before, because the unused upper level shows its start
  // value.
  EXPECT_EQ(*labels[0], (ListLabel{"1.1", " ", "4", "2", 1}));
}

TEST(NumberingRefs, TheListAndLevelEachParagraphTakes) {
  auto numbering = xml::parse("<w:numbering " + NS + ">" +
                              abstract("2", lvl(0, "bullet", "•", ONE) + lvl(1, "decimal", "%1.%2", ONE +
                                                                              "<w:pStyle w:val=\"H2\"/>")) +
                              num("4", "2") + "</w:numbering>");
  // H2 states no numbering itself. It gets list 4 from H1, and level 1 only because that level's
  // w:pStyle names H2; without the link it would fall to level 0.
  auto styles_root = xml::parse("<w:styles " + NS + ">" + style("H1", "<w:numPr><w:numId w:val=\"4\"/></w:numPr>") +
                                style("H2", "", "H1") + "</w:styles>");
  const StyleTable styles = styles_from_root(styles_root.get());
  // A bullet, a level from the style chain's list and the level's pStyle link, numId 0, a
  // list the part lacks, an unnumbered paragraph.
  auto doc = xml::parse("<w:document " + NS + "><w:body>" + item("a", "4") + plain("b", styled("H2")) +
                        item("c", "0", -1, styled("H1")) + item("d", " 9 ", 3) + plain("e") + "</w:body></w:document>");
  const auto paras = doc->descendants(w("p"));
  // References come back in the order of `paras`, so an index into one is an index into the other.
  const auto refs = numbering_refs(paras, numbering.get(), styles);
  // A reference says what the paragraph asks for, not that a number is shown. The bullet has one
  // although its label would be "-", and so does list 9, which is not defined here; its id is
  // returned without the spaces written around it. numId 0 gives none, even over the numbered
  // style H1.
  const std::vector<std::optional<NumberingRef>> want = {NumberingRef{"4", 0}, NumberingRef{"4", 1}, std::nullopt,
                                                         NumberingRef{"9", 3}, std::nullopt};
  EXPECT_EQ(refs, want);
  // Without the numbering part the level comes from the paragraph and its styles alone.
  EXPECT_EQ(numbering_refs(paras, nullptr, styles)[1], (NumberingRef{"4", 0}));
}

TEST(LoadNumberingRoot, ThroughTheRelationshipsOrByNameElseNull) {
  namespace tu = velmora::testing;
  tu::TempDir dir;
  const std::string part = "<w:numbering " + NS + ">" + num("1", "1") + "</w:numbering>";
  // The target is lists.xml and not the usual name, so the first case can pass only by following
  // the relationship.
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "numbering\" Target=\"lists.xml\"/></Relationships>";
  struct Case {
    const char* name;
    tu::Parts extra;
    // False covers both a missing part and one that does not parse: each must give null, and an
    // exception would fail the test.
    bool found;
  };
  const std::vector<Case> cases = {
      {"named by the relationships", {{"word/_rels/document.xml.rels", rels}, {"word/lists.xml", part}}, true},
      {"the usual name", {{"word/numbering.xml", part}}, true},
      {"no part", {}, false},
      {"a part that does not read", {{"word/numbering.xml", "<w:numbering"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base package has no relationships for the document, so the cases that add none depend on
    // the lookup by name.
    tu::Parts parts = {{"[Content_Types].xml", tu::content_types_xml(false)},
                       {"word/document.xml", tu::document_xml("")}};
    for (const auto& e : c.extra) parts.push_back(e);
    // Every case writes to the same path, so the package must be written before it is opened in
    // each round.
    const std::string path = dir.file("p.docx");
    tu::write_zip(path, parts);
    Package pkg(path);
    auto root = load_numbering_root(pkg);
    EXPECT_EQ(root != nullptr, c.found);
  }
}

}  // namespace
}  // namespace velmora::docxutils
