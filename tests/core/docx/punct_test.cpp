/*
 * Checks the conversion of half-width punctuation to full-width in Chinese text.
 * replace_punct_in_text works on one string and returns the new text with its counts, while
 * replace_punct_in_paragraph edits the text elements of a parsed paragraph in place and returns
 * counts alone. Commas, colons and similar marks depend on the character before them, whereas
 * brackets are matched first and judged by what they enclose. The PunctCounts that result feed
 * punct_counts_summary and punct_total.
 */
#include "core/docx/punct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/docx/package.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

// The counts are a vector of pairs and not a map, so that comparing them also checks their order.
struct TextCase {
  std::string input;
  std::string expected;
  std::vector<std::pair<std::string, int>> counts;  // in first-replaced order
};

// The neighbour is judged as it stood in the input. In "中文?!" the question mark follows 文 and
// changes, but the exclamation mark follows a question mark and stays; ";;;" likewise changes
// once.
TEST(PunctText, ReplacesOnlyAfterChineseText) {
  const std::vector<TextCase> cases = {
      {"中文,English", "中文，English", {{"comma", 1}}},
      {"English,中文", "English,中文", {}},
      {",中文", ",中文", {}},
      {"结论;原因:如下?是!", "结论；原因：如下？是！",
       {{"semicolon", 1}, {"colon", 1}, {"question", 1}, {"exclaim", 1}}},
      {"中文?!", "中文？!", {{"question", 1}}},
      {"中文;;;", "中文；;;", {{"semicolon", 1}}},
      {"网址:https://example.com/a?b=1,c", "网址：https://example.com/a?b=1,c", {{"colon", 1}}},
      {"时间12:30,共1,000元,约3.14", "时间12:30,共1,000元，约3.14", {{"comma", 1}}},
      {"中文.句号\"引号\"", "中文.句号\"引号\"", {}},
      // Full-width forms, kana and Chinese punctuation are not Chinese characters here.
      {"（注）,あ,。,", "（注）,あ,。,", {}},
      // The range edges: U+3400 and U+9FFF count, U+33FF and U+A000 do not.
      {"\u3400,\u9FFF,\u33FF,\uA000,", "\u3400，\u9FFF，\u33FF,\uA000,", {{"comma", 2}}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto [out, counts] = replace_punct_in_text(c.input);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(counts.items(), c.counts);
    // One character replaces one character. The byte size does grow, since a full-width comma
    // takes three bytes in UTF-8.
    EXPECT_EQ(text::length(out), text::length(c.input));
  }
}

// A closing bracket pairs with the nearest open one, so in "((中文)" the first bracket is left over
// and stays. Content includes nested pairs: in "(a(中)b)" the outer pair changes because of the
// inner 中, while in "见(图(a)所示)" the inner pair holds just a Latin letter and stays. A changed pair
// counts as 2.
TEST(PunctText, PairsBracketsByTheirContent) {
  const std::vector<TextCase> cases = {
      {"中文(abc)", "中文(abc)", {}},
      {"abc(中文)", "abc（中文）", {{"parenthesis", 2}}},
      {"见(图(a)所示)", "见（图(a)所示）", {{"parenthesis", 2}}},
      {"(a(中)b)", "（a（中）b）", {{"parenthesis", 4}}},
      {"中文)", "中文)", {}},
      {"(中文", "(中文", {}},
      {")中文(", ")中文(", {}},
      {"(中文))", "（中文）)", {{"parenthesis", 2}}},
      {"((中文)", "(（中文）", {{"parenthesis", 2}}},
      // A comma inside the brackets is judged on its own neighbour.
      {"(甲,乙)", "（甲，乙）", {{"parenthesis", 2}, {"comma", 1}}},
      // A closing bracket after a Chinese character is not an "after Chinese" mark.
      {"x(y)中)", "x(y)中)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto [out, counts] = replace_punct_in_text(c.input);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(counts.items(), c.counts);
  }
}

TEST(PunctText, KindOrderIsFirstReplacement) {
  // The last colon adds to the entry opened by the first one, so colon stays ahead of comma
  // although both end at 2.
  auto [out, counts] = replace_punct_in_text("甲:乙,丙,丁:");
  EXPECT_EQ(out, "甲：乙，丙，丁：");
  const std::vector<std::pair<std::string, int>> want = {{"colon", 2}, {"comma", 2}};
  EXPECT_EQ(counts.items(), want);
}

// The first character alone decides, and an empty string is simply not Chinese.
TEST(PunctText, IsCjk) {
  EXPECT_TRUE(_is_cjk("中"));
  EXPECT_TRUE(_is_cjk("中a"));
  EXPECT_FALSE(_is_cjk("a中"));
  EXPECT_FALSE(_is_cjk(""));
  EXPECT_FALSE(_is_cjk("，"));
}

// The caller owns the tree, and element pointers taken from it last as long as that owner.
std::unique_ptr<xml::Element> para(const std::string& inner) {
  return xml::parse("<w:p xmlns:w=\"" + W + "\">" + inner + "</w:p>");
}

// Collects text at any depth, including links, insertions and text boxes, and keeps an empty
// string for an empty element.
std::vector<std::string> texts(const xml::Element& p) {
  std::vector<std::string> out;
  for (const xml::Element* t : p.descendants(w("t"))) out.push_back(t->text);
  return out;
}

// A mark is judged by the character before it in the paragraph, whichever run holds it: Word
// and LibreOffice put punctuation into runs of its own. Each text element keeps its stretch.
TEST(PunctParagraph, MarksAreJudgedAcrossTheParagraphsRuns) {
  // The comma opening the second run is judged by 文 at the end of the first. The last bracket pair
  // opens in one run and closes in the next, and still counts as a pair: 2 for 注 and 2 for 跨段 give
  // the 4 below.
  auto p = para(
      "<w:pPr><w:jc w:val=\"both\"/></w:pPr>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>中文</w:t></w:r>"
      "<w:r><w:t>,后文(注)</w:t></w:r>"
      "<w:hyperlink><w:r><w:t xml:space=\"preserve\">链接:地址 </w:t></w:r></w:hyperlink>"
      "<w:ins><w:r><w:t>插入,文字</w:t></w:r></w:ins>"
      "<w:r><w:t>(跨</w:t></w:r><w:r><w:t>段)</w:t></w:r>");
  PunctCounts counts = replace_punct_in_paragraph(*p);
  const std::vector<std::string> want = {"中文", "，后文（注）", "链接：地址 ", "插入，文字", "（跨",
                                         "段）"};
  EXPECT_EQ(texts(*p), want);
  const std::vector<std::pair<std::string, int>> want_counts = {
      {"comma", 2}, {"parenthesis", 4}, {"colon", 1}};
  EXPECT_EQ(counts.items(), want_counts);
  // Properties and the preserve flag are untouched.
  ASSERT_NE(p->find_descendant(w("b")), nullptr);
  // The flag matters because this text ends in a space, which Word may drop without it.
  const xml::Element* link_t = p->find(w("hyperlink"))->find_descendant(w("t"));
  EXPECT_EQ(link_t->get_or(xml::qname(XML_NS, "space")), "preserve");
}

TEST(PunctParagraph, AMarkInARunOfItsOwn) {
  struct Case {
    const char* name;
    std::string inner;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a colon saved in a run of its own", "<w:r><w:t>近年来得到了广泛关注</w:t></w:r><w:r><w:t>:</w:t></w:r>"
                                            "<w:r><w:t>本节</w:t></w:r>",
       {"近年来得到了广泛关注", "：", "本节"}},
      {"a mark after a Latin word stays", "<w:r><w:t>Cisco</w:t></w:r><w:r><w:t>,公司</w:t></w:r>",
       {"Cisco", ",公司"}},
      {"a text box's text is no run of the paragraph",
       "<w:r><w:t>前文</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
       "</w:txbxContent></w:drawing></w:r><w:r><w:t>,后文</w:t></w:r>",
       {"前文", "框", "，后文"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree is rebuilt for each case because the replacement changes it in place.
    auto p = para(c.inner);
    replace_punct_in_paragraph(*p);
    EXPECT_EQ(texts(*p), c.want);
  }
}

TEST(PunctParagraph, NothingToChange) {
  // Besides a comma after a Latin letter, this covers an empty text element and a run with a tab
  // and no text element at all.
  auto p = para("<w:r><w:t>Hello, world</w:t></w:r><w:r><w:t/></w:r><w:r><w:tab/></w:r>");
  EXPECT_TRUE(replace_punct_in_paragraph(*p).empty());
  const std::vector<std::string> want = {"Hello, world", ""};
  EXPECT_EQ(texts(*p), want);
}

TEST(PunctSummary, FixedOrderAndTotal) {
  PunctCounts counts;
  // Semicolon is added first yet printed second: the summary has its own order and ignores that of
  // the additions.
  counts.add("semicolon", 1);
  counts.add("comma", 3);
  EXPECT_EQ(punct_counts_summary(counts), "半角逗号→全角逗号 ×3；半角分号→全角分号 ×1");
  EXPECT_EQ(punct_total(counts), 4);

  PunctCounts all;
  // Keys come from the label table itself, so a label added there must also be added to the string
  // and the total of 6 below.
  for (const auto& [key, label] : PUNCT_LABELS) all.add(key, 1);
  EXPECT_EQ(punct_counts_summary(all),
            "半角逗号→全角逗号 ×1；半角分号→全角分号 ×1；半角冒号→全角冒号 ×1；"
            "半角问号→全角问号 ×1；半角感叹号→全角感叹号 ×1；半角括号→全角括号 ×1");
  EXPECT_EQ(punct_total(all), 6);

  EXPECT_EQ(punct_counts_summary(PunctCounts{}), "");
  EXPECT_EQ(punct_total(PunctCounts{}), 0);
}

}  // namespace
}  // namespace velmora::docxutils
