/*
 * Pins down the text rules that tell headings, contents lines, structural titles and body text
 * apart. Most tests run a table of strings through one function, with SCOPED_TRACE naming the
 * failing row. The functions judge a paragraph's text or a style's id and name alone. Only the
 * structural title classifier also takes context from its caller, a flag for an English abstract
 * already seen. Many rows come in pairs on either side of a limit, so changing a rule usually
 * moves one of them.
 */
#include "core/docx/headings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velmora::docxutils {
namespace {

struct HeadingCase {
  std::string text;
  // Empty when the text is not a heading; such rows all expect confidence 0.0.
  std::optional<int> level;
  double confidence;
};

TEST(HeadingsTest, DetectHeadingByNumbering) {
  // A dotted number gives one level per part, capped at 4: 1.2.3 is level 3 and 1.2.3.4.5 is level
  // 4. A first part of 51 or a second part of 100 is refused, while 0.1 and 3.14 pass. A lone
  // integer passes at 999 and fails at 1000. Full-width digits and the ideographic space are read
  // like their ASCII forms.
  const std::vector<HeadingCase> cases = {
      {"第一章 绪论", 1, 0.95},
      {"第1章绪论", 1, 0.95},
      {"第三编 总论", 1, 0.95},
      {"第一章、第二章和第三章", std::nullopt, 0.0},
      {"第一章与第二章的关系", std::nullopt, 0.0},
      {"第一章 绪论（第二章另述）", 1, 0.95},
      {"第二节 研究方法", 2, 0.9},
      {"第二节，第三节", std::nullopt, 0.0},
      {"一、绪论", 1, 0.85},
      {"一、二、三、", std::nullopt, 0.0},
      {"1.2 研究方法", 2, 0.95},
      {"1.2.3 小结", 3, 0.95},
      {"1.2.3.4.5 细节", 4, 0.95},
      {"3.14 圆周率", 2, 0.95},
      {"1.5亿元", 2, 0.95},
      {"0.1 概述", 2, 0.95},
      {"51.2 增长", std::nullopt, 0.0},
      {"1.100 样本", std::nullopt, 0.0},
      {"1 绪论", 1, 0.95},
      {"1、绪论", 1, 0.95},
      {"1：绪论", 1, 0.95},
      {"1（续）", 1, 0.95},
      {"1.绪论", 1, 0.95},
      {"999 条", 1, 0.95},
      {"2020年度总结", std::nullopt, 0.0},
      {"1000 cases", std::nullopt, 0.0},
      {"１.２ 全角数字", 2, 0.95},
      {"1 绪论 1", 1, 0.95},  // contents residue is the caller's test
      {"\u3000 2.1 方法 \n", 2, 0.95},
      {"", std::nullopt, 0.0},
      {" \u3000\t", std::nullopt, 0.0},
      {"绪论", std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const HeadingGuess g = detect_heading(c.text);
    EXPECT_EQ(g.level, c.level);
    EXPECT_DOUBLE_EQ(g.confidence, c.confidence);
  }
}

TEST(HeadingsTest, TocResidue) {
  // A numbered line is residue when a space and a short page number end it, and the leading number
  // must be set off by a space too: "1 绪论 1" counts, "1绪论 1" does not. Pieces of field code count
  // without any page number.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1 绪论 1", true},
      {"1.1.1 研究背景 12", true},
      {"第一章 绪论 3", true},
      {"第一编 总论 3", false},  // 编 is not a contents entry's chapter mark
      {"1 绪论", false},
      {"1 绪论 2020", false},  // a trailing year is no page number
      {"1绪论 1", false},
      {"TOC \\o \"1-3\" \\h", false},
      {" TC \"绪论\" \\f C", true},
      {"ETC CORP", true},
      {"Chapter 1 Introduction", true},
      {"\"Chapter", true},
      {"HYPERLINK \\l \"_Toc1\"", true},
      {"第一章 绪论", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_toc_residue(text), expected);
  }
}

// The contents lines that both the profile builder and the reference reformatter must not
// take for the reference heading.
TEST(HeadingsTest, ContentsLinesOfTheReferenceHeading) {
  // The page number may touch the keyword, as in 参考文献45, or follow leader dots. It must end the
  // line, so 2020 followed by more text does not count, and neither does another title with a
  // number, such as 致谢47.
  const std::vector<std::pair<std::string, bool>> entries = {
      {"参考文献45", true},         {"参考文献 ……… 45", true}, {"参 考 文 献 . . . 7", true},
      {"References 12", true},      {"参考文献", false},       {"参考文献（续）", false},
      {"参考文献 2020 年以后", false}, {"致谢47", false},        {"", false},
  };
  for (const auto& [text, expected] : entries) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_reference_contents_entry(text), expected);
  }
  struct Style {
    const char* id;
    const char* name;
    bool contents;
  };
  // Either the id or the name is enough: TOC1 matches with an empty name, and the id 11 matches
  // through "toc 1".
  const std::vector<Style> styles = {
      {"TOC1", "", true},  {"11", "toc 1", true},      {"a5", "目录 2", true},
      {"Contents", "", true}, {"TOCHeading", "TOC Heading", true}, {"1", "heading 1", false},
      {"a", "Normal", false},
  };
  for (const Style& st : styles) {
    SCOPED_TRACE(st.id);
    EXPECT_EQ(is_contents_style(st.id, st.name), st.contents);
  }
}

TEST(HeadingsTest, HeadingStyledBodyText) {
  std::string thirty, thirty_one;
  // Gives 30 and 31 characters, the two sides of the length limit for text without a number: the
  // first may be a heading, the second is body text.
  for (int i = 0; i < 30; ++i) thirty += "字";
  thirty_one = thirty + "字";
  // Length alone does not condemn a numbered chapter title: 第一章 with 31 plain characters stays a
  // heading, but with 本文 and 30 more it is body text. The space after "1." matters as well, since
  // "1.引言" is body text and "1. 引言" is not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1.引言", true},
      {"1. 引言", false},
      {"1.1 研究背景", false},
      {"第一章 绪论", false},
      {"第一章 本文认为", false},  // short, no end punctuation
      {"第一章 本文认为方法可行。", true},
      {"第一章 " + thirty_one, false},  // a long chapter title without argument phrase
      {"第一章 本文" + thirty, true},
      {"一、" + thirty_one + "。", false},
      {"研究背景。", true},
      {"Introduction.", true},
      {thirty, false},
      {thirty_one, true},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(_looks_like_body_despite_heading_style(text), expected);
  }
}

TEST(HeadingsTest, KeywordTests) {
  EXPECT_TRUE(is_reference_heading("参 考 文 献"));
  EXPECT_TRUE(is_reference_heading("参考文献列表"));
  EXPECT_TRUE(is_reference_heading("REFERENCES"));
  EXPECT_TRUE(is_reference_heading(" References and notes"));
  EXPECT_FALSE(is_reference_heading("参考"));
  EXPECT_FALSE(is_reference_heading("见参考文献"));
  EXPECT_FALSE(is_reference_heading(""));
  EXPECT_FALSE(is_reference_heading("\u3000 "));
  // Only the head decides, however long the paragraph; spaces inside the keyword still fold.
  EXPECT_TRUE(is_reference_heading("\u3000 B i b l i o g r a p h y" + std::string(50000, ' ') + "x"));
  // The mirror case: once the spaces are skipped the head is 正文, so the keyword behind it does not
  // count.
  EXPECT_FALSE(is_reference_heading(std::string(50000, ' ') + "正文" + "参考文献"));
  // Case and spaces are folded on both sides, so the keyword "con clusion" meets "Conclusion", and
  // a match at the head is enough although "of it" follows.
  EXPECT_TRUE(_kw_hit("  Conclusion  of it", std::array<std::string_view, 1>{"con clusion"}));

  EXPECT_TRUE(is_structural_title("摘要：本文研究"));
  EXPECT_TRUE(is_structural_title("致 谢"));
  EXPECT_TRUE(is_structural_title("Acknowledgements"));
  EXPECT_FALSE(is_structural_title("绪论"));

  EXPECT_TRUE(is_body_style_name("Normal Indent"));
  EXPECT_TRUE(is_body_style_name("Body Text 2"));
  EXPECT_TRUE(is_body_style_name("Default Paragraph Font"));
  EXPECT_TRUE(is_body_style_name("正文"));
  EXPECT_FALSE(is_body_style_name("Heading 1"));
  EXPECT_FALSE(is_body_style_name(""));
}

TEST(HeadingsTest, ClassifyStructuralTitle) {
  struct Case {
    std::string text;
    // Decides which language a keywords title belongs to: once true, even the Chinese 关键词： is
    // expected as en_keywords.
    bool seen_en_abstract;
    std::optional<std::string> expected;
  };
  // Stricter than is_structural_title: a closing colon or a bracketed note is tolerated, but text
  // after the colon makes the line a paragraph, so 摘要：本文研究… gives no class here.
  const std::vector<Case> cases = {
      {"ABSTRACT：", false, "en_abstract"},
      {"英文摘要", false, "en_abstract"},
      {"Key Words:", false, "keywords"},
      {"Key Words:", true, "en_keywords"},
      {"关键词：", true, "en_keywords"},
      {"摘 要", false, "abstract"},
      {"摘要（中文）", false, "abstract"},
      {"摘要：本文研究了一个很长的问题", false, std::nullopt},
      {"中文摘要", false, std::nullopt},
      {"关键词：数字化", false, std::nullopt},
      {"致 谢", false, "ack"},
      {"Acknowledgements", false, "ack"},
      {"Acknowledgement", false, std::nullopt},
      {"附录A", false, "appendix"},
      {"附录一 调查问卷", false, "appendix"},
      {"Appendices", false, "appendix"},
      {"Appendix A", false, std::nullopt},
      {"附录一：关于本研究的调查问卷", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classify_structural_title(c.text, c.seen_en_abstract), c.expected);
  }
}

TEST(HeadingsTest, Cn2Int) {
  // Zero is both a value and the failure result: 零 gives 0, and so do 百, an empty string, the
  // mixed "1a" and a 20-digit number too large for an int. Callers cannot tell these apart.
  const std::vector<std::pair<std::string, int>> cases = {
      {"十", 10},  {"十一", 11}, {"十五", 15}, {"二十", 20}, {"二十三", 23}, {"九十九", 99},
      {"五", 5},   {"七", 7},    {"零", 0},    {"百", 0},    {"", 0},        {"12", 12},
      {"３", 3},   {"1a", 0},    {"99999999999999999999", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(cn2int(text), expected);
  }
}

}  // namespace
}  // namespace velmora::docxutils
