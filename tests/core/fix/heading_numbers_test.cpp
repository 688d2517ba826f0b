// A fix changes a heading's style, never what the reader sees of it: small papers whose
// headings are numbered by typed text, by the paper's own heading styles or as list
// paragraphs, fixed with and without a school's heading styles that carry numbering and
// references of their own package. Each paragraph shows the same number and text before and
// after, each heading the fix styles stands in the outline at its level, and a second fix
// changes nothing.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/fix/headings_fix.h"
#include "shown_headings.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;

const std::string W_NS = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string lvl(int i, const std::string& fmt, const std::string& text, const std::string& more = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
         "\"/><w:lvlText w:val=\"" + text + "\"/><w:suff w:val=\"space\"/>" + more + "</w:lvl>";
}

// The paper's lists: 1 its chapters (第一章, 1.1, 1.1.1), 2 its references ([1]), 3 a list
// whose second level reads 1.1.
const std::string NUMBERING =
    "<w:numbering " + W_NS + ">" +
    "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "chineseCounting", "第%1章") +
    lvl(1, "decimal", "%1.%2", "<w:isLgl/>") + lvl(2, "decimal", "%1.%2.%3", "<w:isLgl/>") + "</w:abstractNum>" +
    "<w:abstractNum w:abstractNumId=\"1\">" + lvl(0, "decimal", "[%1]") + "</w:abstractNum>" +
    "<w:abstractNum w:abstractNumId=\"2\">" + lvl(0, "decimal", "%1") + lvl(1, "decimal", "%1.%2") + "</w:abstractNum>" +
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>";

std::string style(const std::string& id, const std::string& name, const std::string& inner = "",
                  const std::string& attrs = "") {
  return "<w:style w:type=\"paragraph\"" + attrs + " w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         inner + "</w:style>";
}
// The paper's default style, and one whose id the template uses for another style.
const std::string PAPER_BASE = style("a", "Normal", "", " w:default=\"1\"") +
                               style("31", "toc 3", "<w:basedOn w:val=\"a\"/><w:pPr><w:ind w:left=\"440\"/></w:pPr>") +
                               style("a5", "List Paragraph", "<w:basedOn w:val=\"a\"/><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>");
// Heading styles that number: 第%1章 and %1.%2 of list 1.
const std::string NUMBERED_HEADINGS =
    style("1", "heading 1", "<w:basedOn w:val=\"a\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
    style("2", "heading 2", "<w:basedOn w:val=\"1\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"1\"/></w:pPr>");

std::string p(const std::string& text, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
std::string styled(const std::string& sid) { return "<w:pStyle w:val=\"" + sid + "\"/>"; }
std::string numbered(const std::string& id, int ilvl) {
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + id + "\"/></w:numPr>";
}
const std::string BODY_TEXT = p("本章介绍研究的背景与意义以及论文的组织结构和主要内容安排");
const std::string REFERENCES = p("参考文献") + p("张三 论文格式研究 学报 2020", numbered("2", 0)) +
                               p("李四 排版方法 出版社 2019", numbered("2", 0));

// A template's heading style as a profile carries it: numbered by the template's list 2 (the
// paper's reference list), based on the template's "31" (the paper's contents style), no
// outline level.
std::string template_def(const std::string& id, const std::string& name, const std::string& based) {
  return "<w:style " + W_NS + " w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
         "\"/><w:basedOn w:val=\"" + based + "\"/><w:next w:val=\"" + based +
         "\"/><w:link w:val=\"" + id + "0\"/><w:pPr><w:keepNext/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>"
         "<w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";
}
Json template_profile(const std::string& id1) {
  Json hs = Json::object();
  const std::string ids[] = {id1, "20", "30"};
  const std::string bases[] = {"31", id1, "20"};
  for (int l = 1; l <= 3; ++l) {
    const std::string& id = ids[l - 1];
    hs[std::to_string(l)] = {{"level", std::to_string(l)}, {"styleId", id}, {"name", "heading " + std::to_string(l)},
                             {"xml", template_def(id, id == "H1" ? "论文一级标题" : "heading " + std::to_string(l), bases[l - 1])}};
  }
  return {{"source", "school.docx"}, {"headingStyles", hs}};
}

struct Case {
  const char* name;
  std::string styles;
  std::string body;
  Json profile;
  // Paragraphs (by their shown text) the fix styles as headings, with the outline level
  // (0-based) each must stand at afterwards.
  std::vector<std::pair<std::string, int>> headings;
};

FixResult quiet_fix(const std::string& src, const std::string& dst, const Json& profile) {
  std::ostringstream sink;
  auto* old = std::cerr.rdbuf(sink.rdbuf());
  FixResult r = fix(src, dst, profile, /*add_comments=*/false);
  std::cerr.rdbuf(old);
  return r;
}

std::string member(const std::string& docx, const std::string& name) {
  for (const auto& [n, d] : tu::read_zip(docx))
    if (n == name) return d;
  return "";
}

TEST(HeadingNumbers, WhatEachParagraphShowsStays) {
  const std::string chapters = p("第1章 绪论") + BODY_TEXT + p("1.1 研究背景") + BODY_TEXT + p("1.1.1 国内现状") + BODY_TEXT;
  const std::vector<Case> cases = {
      {"typed numbers under template styles that number, based on an id the paper gives its contents",
       PAPER_BASE, p("摘要") + BODY_TEXT + chapters + REFERENCES, template_profile("10"),
       {{"第1章 绪论", 0}, {"1.1 研究背景", 1}, {"1.1.1 国内现状", 2}}},
      {"typed numbers under the paper's own heading styles that number (general rules)",
       PAPER_BASE + NUMBERED_HEADINGS, chapters + REFERENCES, nullptr,
       {{"第1章 绪论", 0}, {"1.1 研究背景", 1}, {"1.1.1 国内现状", 2}}},
      {"the paper's Heading 1 numbered 第%1章, its definition replaced by the template's",
       PAPER_BASE + NUMBERED_HEADINGS,
       p("摘要", styled("1") + numbered("0", 0)) + BODY_TEXT + p("绪论", styled("1")) + BODY_TEXT +
           p("研究背景", styled("2")) + BODY_TEXT + p("相关工作", styled("1")) + BODY_TEXT + REFERENCES,
       template_profile("1"), {{"第一章 绪论", 0}, {"1.1 研究背景", 1}, {"第二章 相关工作", 0}}},
      {"the paper's Heading 1 numbered 第%1章, its headings moved to a template style of another id",
       PAPER_BASE + NUMBERED_HEADINGS,
       p("绪论", styled("1")) + BODY_TEXT + p("研究背景", styled("2")) + BODY_TEXT + p("相关工作", styled("1")) +
           BODY_TEXT + REFERENCES,
       template_profile("H1"), {{"第一章 绪论", 0}, {"1.1 研究背景", 1}, {"第二章 相关工作", 0}}},
      {"headings Word numbers as list paragraphs (1.1 in a List Paragraph)",
       PAPER_BASE, p("第1章 绪论") + BODY_TEXT + p("研究现状", styled("a5") + numbered("3", 1)) + BODY_TEXT +
                       p("研究方法", styled("a5") + numbered("3", 1)) + BODY_TEXT + REFERENCES,
       nullptr, {{"第1章 绪论", 0}, {"1.1 研究现状", 1}, {"1.2 研究方法", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    const std::string src = tu::make_docx(dir.file("paper.docx"),
                                          {.body = c.body, .styles = c.styles, .extra = {{"word/numbering.xml", NUMBERING}}});
    const tu::ShownPaper before = tu::shown_paper(src);
    const FixResult r = quiet_fix(src, dir.file("out.docx"), c.profile);
    const tu::ShownPaper after = tu::shown_paper(dir.file("out.docx"));
    ASSERT_EQ(before.paras.size(), after.paras.size());
    for (std::size_t i = 0; i < before.paras.size(); ++i)
      EXPECT_EQ(after.paras[i].shown, before.paras[i].shown)
          << "paragraph " << i << ": " << before.paras[i].shown << " → " << after.paras[i].shown;

    int styled_headings = 0;
    for (const ChangeRecord& rec : r.applied) styled_headings += rec.kind == "heading";
    EXPECT_EQ(styled_headings, static_cast<int>(c.headings.size()));
    for (const auto& [shown, outline] : c.headings) {
      bool found = false;
      for (std::size_t i = 0; i < after.paras.size(); ++i) {
        if (after.paras[i].shown != shown) continue;
        found = true;
        EXPECT_EQ(after.paras[i].outline, outline) << shown;
        // The checker and the fixer read it as the heading of that level, before and after.
        EXPECT_EQ(before.reading.heading_level(i), outline + 1) << shown;
        EXPECT_EQ(after.reading.heading_level(i), outline + 1) << shown;
      }
      EXPECT_TRUE(found) << shown;
    }

    // The template's styles arrive without the foreign list and based on the paper's own
    // styles: no heading is based on the paper's contents style.
    const std::string styles_out = member(dir.file("out.docx"), "word/styles.xml");
    EXPECT_EQ(styles_out.find("<w:basedOn w:val=\"31\"/>"), std::string::npos);
    EXPECT_EQ(styles_out.find("<w:numId w:val=\"2\"/>"), std::string::npos);

    // A second fix changes nothing.
    const FixResult again = quiet_fix(dir.file("out.docx"), dir.file("again.docx"), c.profile);
    for (const ChangeRecord& rec : again.applied)
      EXPECT_NE(rec.kind, "heading") << rec.text;
    EXPECT_EQ(member(dir.file("again.docx"), "word/document.xml"), member(dir.file("out.docx"), "word/document.xml"));
    EXPECT_EQ(member(dir.file("again.docx"), "word/styles.xml"), styles_out);
  }
}

}  // namespace
}  // namespace velmora::headings_fix
