/*
 * Checks how format specs are read from the paragraphs of a Word template: titles and sample text
 * of the abstract, keywords, acknowledgements and reference list, plus the smaller tests that
 * support this reading. Most cases build a document body as XML text, parse it, run one function
 * and compare the outcome with an expected value, often a whole JSON object. The paragraph styles
 * differ in their properties, so the JSON tells which paragraph was picked. Parsed trees belong to
 * the caller, and element pointers taken from them hold only while the tree lives.
 */
#include "core/profile/structural_specs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::format_profile {
namespace {

using testing::para;

// The caller owns the tree. When the result is dereferenced directly inside a call, the temporary
// lives until the end of that full statement, so the called function may walk the tree but must
// not leave pointers into it behind.
std::unique_ptr<xml::Element> doc(const std::string& body) {
  return xml::parse(testing::document_xml(body));
}

// Each paragraph style carries one distinctive property, so a stored spec shows which
// paragraph it was read from.
const char* const STYLES = R"(
  <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/></w:style>
  <w:style w:type="paragraph" w:styleId="T"><w:name w:val="Title X"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="B"><w:name w:val="Text X"/><w:pPr><w:ind w:firstLineChars="200"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="B2"><w:name w:val="Text Y"/><w:rPr><w:sz w:val="18"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="E"><w:name w:val="Entry"/><w:pPr><w:ind w:hangingChars="200"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="S"><w:name w:val="Section X"/><w:pPr><w:jc w:val="both"/></w:pPr><w:rPr><w:sz w:val="28"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:rPr><w:sz w:val="20"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="7"><w:name w:val="目录 1"/><w:rPr><w:sz w:val="22"/></w:rPr></w:style>)";

// The parsed tree is destroyed on return while the tests go on using the table, so the table has
// to stand without pointers into that tree.
docxutils::StyleTable styles() {
  auto root = xml::parse(testing::styles_xml(STYLES));
  return docxutils::styles_from_root(root.get());
}

const Json CENTER = {{"align", "center"}};
// Word counts firstLineChars in hundredths of a character, so the 200 in style B is expected as 2.
const Json FIRST2 = {{"indent_type", "first"}, {"indent_chars", 2}};
const Json SZ18 = {{"sz", 18}};
// Comes from hangingChars 200 in style E. The value is the double 2.0, unlike the integer in
// FIRST2; results are compared as dumped text, so keep the kind of each number as it is.
const Json HANG2 = {{"indent_type", "hanging"}, {"hanging_chars", 2.0}};

// Builds a paragraph without a style whose run is coloured red. The cases use it as a writing
// instruction, which must not become the sample for the title above it.
std::string red(const std::string& text) {
  return "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
}

TEST(StructuralSpecsTest, FillsEmptyCategoriesFromTitlesAndText) {
  struct Case {
    std::string name;
    Json cats_in;
    std::string body;
    Json expected;
  };
  // In the keywords case, 摘 要 and 关键词 each give a centred title; 1 绪论 is skipped although it is
  // the next paragraph, and 正文段落 in style B then serves as the sample for both abstract and
  // keywords. Style id Nope is not defined in STYLES, so paragraphs using it yield an empty spec
  // and the second 致谢 fills the category. After a reference heading the scan is stricter: a
  // chapter heading stops it, and only a line opening with a half-width [1] counts as an entry.
  const std::vector<Case> cases = {
      {"comments win, an empty comment entry is filled",
       {{"abstract_title", {{"bold", true}}}, {"abstract", Json::object()}},
       para("摘要", "T") + para("本文研究", "B"),
       {{"abstract_title", {{"bold", true}}}, {"abstract", FIRST2}}},
      {"instruction paragraph is passed over", Json::object(),
       para("摘要", "T") + red("（此处写摘要，宋体小四）") + para("本文研究", "B"),
       {{"abstract_title", CENTER}, {"abstract", FIRST2}}},
      {"keywords line passed over, next plain paragraph taken", Json::object(),
       para("摘 要", "T") + para("关键词", "T") + para("1 绪论", "T") + para("正文段落", "B"),
       {{"abstract_title", CENTER}, {"abstract", FIRST2}, {"keywords_title", CENTER},
        {"keywords", FIRST2}}},
      {"contents lines after an instruction-only page are no sample", Json::object(),
       para("摘要", "T") + red("（摘要写在此处）") + para("致谢 46", "TOC1") + para("正文", "B"),
       {{"abstract_title", CENTER}, {"abstract", FIRST2}}},
      {"keywords after the English abstract are English", Json::object(),
       para("Abstract", "T") + para("This thesis", "B") + para("Key Words:", "T") + para("x", "B2"),
       {{"en_abstract_title", CENTER}, {"en_abstract", FIRST2}, {"en_keywords_title", CENTER},
        {"en_keywords", SZ18}}},
      {"empty spec leaves the category for a later occurrence", Json::object(),
       para("致谢", "Nope") + para("感谢", "Nope") + para("致谢", "T") + para("感谢老师", "B"),
       {{"ack_title", CENTER}, {"ack", FIRST2}}},
      {"reference heading, explanatory line, entry", Json::object(),
       para("参考文献", "T") + para("（按引用顺序排列）", "B2") + para(" [1] 张三. 书[M].", "E"),
       {{"reference_heading", CENTER}, {"reference", HANG2}}},
      {"a chapter heading ends the entry scan", Json::object(),
       para("参考文献", "T") + para("第一章 绪论", "B2") + para("[1] 张三. 书[M].", "E"),
       {{"reference_heading", CENTER}}},
      {"full-width brackets are no entry", Json::object(),
       para("参考文献", "T") + para("［1］张三. 书[M].", "E"), {{"reference_heading", CENTER}}},
      {"a long reference text is no heading", Json::object(),
       para("参考文献的著录应当符合国家标准，条目按正文引用顺序编号排列", "T"), Json::object()},
      {"nothing structural", Json::object(), para("第一章 绪论", "T") + para("正文", "B"),
       Json::object()},
  };
  const auto st = styles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The function fills its argument in place, so each case works on a copy of its input.
    Json cats = c.cats_in;
    _extract_structural_dual_specs(*doc(c.body), cats, st);
    // The whole object is compared, so a category that should have stayed absent fails the case as
    // well. The chapter heading case relies on this: reference must not appear.
    EXPECT_EQ(dump_json(cats), dump_json(c.expected));
  }
}

// The reference heading's format is the list's own title's, the one its entries follow: a
// section of the instructions called 参考文献 is a section heading.
TEST(StructuralSpecsTest, ReferenceHeadingIsTheTitleItsEntriesFollow) {
  // The properties of style S, which differ from those of T, so the result shows which of two 参考文献
  // headings was read.
  const Json SECTION = {{"sz", 28}, {"align", "both"}};
  const std::string entry = para("[1] 张三. 书[M].", "E");
  // The second paragraph also begins with 参考文献, yet it must count neither as a heading nor as an
  // entry.
  const std::string section = para("参考文献", "S") + para("参考文献须按国家标准著录。", "B");
  struct Case {
    std::string name;
    Json cats_in;
    std::string body;
    Json expected;
  };
  // In the second case the scan from the section stops at 第二章 方法, so the entry below that chapter
  // does not confirm the section; the later centred 参考文献 is followed directly by an entry and
  // wins. With no entries anywhere, the first heading is kept as a fallback. In the Nope case the
  // true title has an empty spec, so the section's format stays while the entry still supplies
  // reference.
  const std::vector<Case> cases = {
      {"a section named 参考文献 before the list's own title", Json::object(),
       section + para("参考文献", "T") + entry, {{"reference_heading", CENTER}, {"reference", HANG2}}},
      {"entries under a chapter heading after the section are not the section's", Json::object(),
       section + para("第二章 方法", "B2") + entry + para("参考文献", "T") + entry,
       {{"reference_heading", CENTER}, {"reference", HANG2}}},
      {"the first heading with entries is the list's", Json::object(),
       para("参考文献", "S") + entry + para("参考文献", "T") + entry,
       {{"reference_heading", SECTION}, {"reference", HANG2}}},
      {"without entries the first heading stands", Json::object(), section + para("参考文献", "T"),
       {{"reference_heading", SECTION}}},
      {"a list title that says nothing leaves the first heading's", Json::object(),
       section + para("参考文献", "Nope") + entry, {{"reference_heading", SECTION}, {"reference", HANG2}}},
      {"a heading the comments give is kept", {{"reference_heading", {{"bold", true}}}},
       section + para("参考文献", "T") + entry, {{"reference_heading", {{"bold", true}}}, {"reference", HANG2}}},
  };
  const auto st = styles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json cats = c.cats_in;
    _extract_structural_dual_specs(*doc(c.body), cats, st);
    EXPECT_EQ(dump_json(cats), dump_json(c.expected));
  }
}

// A contents page lists the reference heading with its page number before the real one; the
// contents line must neither give the heading format nor hide the real heading.
TEST(StructuralSpecsTest, ContentsLinesAreNoTitles) {
  struct Case {
    std::string name, contents;
  };
  // Each contents line carries a size of 20 or 22 from its style or its own run, so reading one by
  // mistake would put sz into the result instead of the centring of style T. Style id 7 reveals
  // nothing by itself; only its name, 目录 1, marks it as a contents style.
  const std::vector<Case> cases = {
      {"toc style id", para("参考文献45", "TOC1")},
      {"localised contents style name", para("参考文献", "7")},
      {"keyword and page number, no style", para("参考文献\t45", "", "<w:sz w:val=\"20\"/>")},
      {"dot leaders", para("References ........ 45", "", "<w:sz w:val=\"20\"/>")},
      {"appendix line in a contents style", para("附录 47", "TOC1")},
  };
  const auto st = styles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json cats = Json::object();
    // The contents line comes first in the document, so a search that took the first match would
    // stop there. The real heading, in style T, follows a chapter heading.
    _extract_structural_dual_specs(
        *doc(c.contents + para("1 绪论 1", "TOC1") + para("第一章 绪论", "B2") +
             para("参考文献", "T") + para("[1] 张三. 书[M].", "E")),
        cats, st);
    EXPECT_EQ(dump_json(cats),
              dump_json(Json{{"reference_heading", CENTER}, {"reference", HANG2}}));
  }
}

TEST(StructuralSpecsTest, ContentsLineTest) {
  const auto st = styles();
  struct Case {
    std::string p;
    bool contents;
  };
  // Style toc2 is missing from STYLES, so the id alone has to be enough. Without a style, a text
  // ending in a separate page number counts, as in 参考文献 45, but a closing digit is not enough by
  // itself: 附录1 is an ordinary title.
  const std::vector<Case> cases = {
      {para("参考文献45", "TOC1"), true},       {para("参考文献", "toc2"), true},
      {para("参考文献", "7"), true},            {para("参考文献 45", ""), true},
      {para("1.1 研究背景 12", ""), true},      {para("参考文献", "T"), false},
      {para("参考文献", ""), false},            {para("附录1", ""), false},
      {para("参考文献列表", ""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    auto root = doc(c.p);
    // Points into root, which must stay alive until the check below is done.
    const xml::Element* p = root->find_descendant(docxutils::w("p"));
    EXPECT_EQ(is_contents_line(*p, paragraph_text(*p), st), c.contents);
  }
}

// The one walk that serves every extraction step reads the same texts and style ids as the
// per-paragraph readers: a text box's paragraphs come after their anchoring paragraph, whose
// own text leaves theirs out; table cells and deleted text are handled like everywhere else.
TEST(StructuralSpecsTest, TemplateParagraphsReadEachParagraphOnce) {
  // The anchoring paragraph has text before and after the box. Its own text is expected as 外 尾:
  // the two box paragraphs are left out, and so is 删, which sits in a w:delText element.
  const std::string text_box =
      "<w:p><w:pPr><w:pStyle w:val=\"B\"/></w:pPr><w:r><w:t xml:space=\"preserve\">外 </w:t></w:r>"
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
      para("框内", "T") + para("  第二段 ", "") +
      "</w:txbxContent></w:drawing></mc:Choice></mc:AlternateContent></w:r>"
      "<w:r><w:delText>删</w:delText><w:t>尾</w:t></w:r></w:p>";
  const std::string table = "<w:tbl><w:tr><w:tc>" + para("格", "E") + "</w:tc></w:tr></w:tbl>";
  auto root = doc(para("　首　", "T") + text_box + table + "<w:p/>");
  const TemplateParagraphs tp = template_paragraphs(*root);
  const std::vector<xml::Element*> ps = root->descendants(docxutils::w("p"));
  // Stops the test on a size mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(tp.size(), ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    SCOPED_TRACE(i);
    // Compares addresses, not content: the walk must return the very elements of this tree, in
    // document order.
    EXPECT_EQ(tp.elems[i], ps[i]);
    EXPECT_EQ(tp.text[i], paragraph_text(*ps[i]));
  }
  // raw keeps the spaces around a text, including full-width ones, while text drops them. The
  // space inside 外 尾 survives in both.
  EXPECT_EQ(tp.raw, (std::vector<std::string>{"　首　", "外 尾", "框内", "  第二段 ", "格", ""}));
  EXPECT_EQ(tp.text, (std::vector<std::string>{"首", "外 尾", "框内", "第二段", "格", ""}));
  EXPECT_EQ(tp.style, (std::vector<std::string>{"T", "B", "T", "", "E", ""}));
  EXPECT_EQ(tp.in_text_box, (std::vector<char>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(tp.in_table, (std::vector<char>{0, 0, 0, 0, 1, 0}));
}

// The quick forms of the keyword and title tests answer exactly as the full ones.
TEST(StructuralSpecsTest, QuickTitleTestsAgreeWithTheFullOnes) {
  const std::string long_body(60, 'x');
  // The mix aims at the places where a shortcut could go wrong: keywords with spaces between the
  // letters, long runs of blanks or punctuation before the keyword, text far longer than a title,
  // and a keyword that comes only after other text.
  const std::vector<std::string> texts = {
      "参考文献", "参 考 文 献", "  References and notes", "Bibliographies", "参考",
      "参考文献" + long_body, " \t  " + std::string(40, ' ') + "参考文献" + long_body,
      "r e f e r e n c e s   a n d   m o r e   t e x t   t h a t   g o e s   o n",
      long_body + "参考文献", "", "摘要", "摘 要", "Acknowledgements", "ACKNOWLEDGEMENTS：",
      "：：：：：：：：：：：：：：：：：：：：：：：：：：致谢", "附录A 调查问卷", "Key Words:",
      "致     谢     " + std::string(50, ' '), "摘要：本文研究了论文格式检查的方法和工具",
      "abstract" + long_body, "，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，，摘要"};
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(starts_as_reference_heading(t), docxutils::is_reference_heading(t));
    for (bool seen : {false, true})
      EXPECT_EQ(structural_title_of(t, seen), docxutils::classify_structural_title(t, seen));
  }
  // Agreement alone would also hold if both functions gave the same wrong answer, so one result is
  // pinned to its value.
  EXPECT_EQ(structural_title_of("：：：：：：：：：：：：：：：：：：：：：：：：：：致谢", false), "ack");
}

TEST(StructuralSpecsTest, ExactBodyNames) {
  struct Case {
    docxutils::OptStr sid, name;
    bool exact;
  };
  // Either the id or the name is enough, and either may be absent. The match covers the whole
  // name: 正文 counts, 正文缩进 does not, and neither does Body Text 2.
  const std::vector<Case> cases = {
      {"a", "Body Text", true},      {"BodyText", std::nullopt, true},
      {"x", "正文", true},           {std::nullopt, "Default Paragraph Font", true},
      {"x", "Body Text 2", false},   {"x", "Body Text 3 Char", false},
      {"x", "正文缩进", false},      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.value_or("null"));
    EXPECT_EQ(_is_exact_body_name(c.sid, c.name), c.exact);
  }
}

TEST(StructuralSpecsTest, PickBodyStyle) {
  auto cand = [](const std::string& id, const std::string& name) {
    return Json{{"styleId", id}, {"name", name}};
  };
  // Usage counts here are BT3 5, BodyText 1, Std 2 and unstyled 3. The expected indexes below
  // depend on them.
  const std::string body = para("x", "BT3") + para("x", "BT3") + para("x", "BT3") +
                           para("x", "BT3") + para("x", "BT3") + para("x", "BodyText") +
                           para("x", "Std") + para("x", "Std") + para("unstyled") +
                           para("unstyled") + para("unstyled");
  struct Case {
    std::string name;
    std::vector<Json> cands;
    std::string default_style;
    int expected;
  };
  // The result is an index into the candidates, or -1 for none. An exact name goes before usage,
  // so Normal with 0 uses beats BT3 with 5. Among exact names usage decides: with default style a,
  // the 3 unstyled paragraphs count for a and beat the 2 of Std; with default Normal, a has 0 and
  // Std wins.
  const std::vector<Case> cases = {
      {"no candidates", {}, "Normal", -1},
      {"exact unused beats inexact used",
       {cand("BT3", "Body Text 3 Char"), cand("N", "Normal")}, "Normal", 1},
      {"more used exact wins", {cand("BodyText", "Body Text"), cand("Std", "Standard")}, "Normal", 1},
      {"tie goes to the first", {cand("X", "Normal"), cand("Y", "Body")}, "Normal", 0},
      // Unstyled paragraphs use the default paragraph style, whatever its id.
      {"unstyled paragraphs count for the default style",
       {cand("Std", "Standard"), cand("a", "Normal")}, "a", 1},
      {"literal Normal without a known default",
       {cand("Std", "Standard"), cand("a", "Normal")}, "Normal", 0},
  };
  auto root = doc(body);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_pick_body_style(c.cands, *root, c.default_style), c.expected);
  }
  auto styles_root = xml::parse(testing::styles_xml(STYLES));
  // The id comes from the style marked w:default in STYLES. Without a styles tree the literal
  // Normal is returned.
  EXPECT_EQ(default_paragraph_style(styles_root.get()), "a");
  EXPECT_EQ(default_paragraph_style(nullptr), "Normal");
}

}  // namespace
}  // namespace velmora::format_profile
