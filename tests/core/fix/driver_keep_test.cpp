// What a whole fix keeps of what the reader sees: floating objects where their author put them,
// the author's emphasis, and a document that does not grow with every fix of its own output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/fix/fix_fixture.h"
#include "core/fix/headings_fix.h"
#include "fix_test_util.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
using docxutils::w;

std::unique_ptr<xml::Element> document_of(const std::string& docx) {
  for (const auto& [name, data] : tu::read_zip(docx))
    if (name == "word/document.xml") return xml::parse(data, name);
  return nullptr;
}

std::string markup(const xml::Element& e) { return xml::serialize(e, w("t")); }

std::string style_of(const xml::Element& p) {
  const xml::Element* ppr = p.find(w("pPr"));
  const xml::Element* ps = ppr ? ppr->find(w("pStyle")) : nullptr;
  return ps ? ps->get_or(w("val")) : "";
}

// Characters of the paragraph's own runs that show bold by their own properties.
std::size_t bold_chars(const xml::Element& p) {
  std::size_t n = 0;
  for (const xml::Element* r : p.findall(w("r"))) {
    const xml::Element* rpr = r->find(w("rPr"));
    const xml::Element* b = rpr ? rpr->find(w("b")) : nullptr;
    if (b == nullptr) continue;
    const std::string v = b->get_or(w("val"), "true");
    if (v == "0" || v == "false") continue;
    for (const xml::Element* t : r->findall(w("t"))) n += text::length(t->text);
  }
  return n;
}

// The paragraph of `doc` (body level) whose own text starts with `start`.
const xml::Element* para_starting(const xml::Element& doc, const std::string& start) {
  for (const xml::Element* p : doc.find(w("body"))->findall(w("p")))
    if (text::starts_with(docxutils::paragraph_text(*p), start)) return p;
  return nullptr;
}

const std::string CHAPTER = tu::para("第一章 绪论");
const std::string BODY = tu::p_sz("本章介绍研究背景。", "楷体", 21);
const std::string SECT = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";

// Floating objects through a whole fix with the general rules: only a picture floating alone
// in its paragraph becomes inline; pictures floating together (their arrangement is the
// figure), a text box, a shape, a group and a picture beside text keep their place, and the
// paragraph holding them is formatted as what its text is.
TEST(FixKeeps, FloatingObjects) {
  using testing::callout_run;
  using testing::flowchart_run;
  using testing::picture_run;
  struct Case {
    std::string name;
    std::string para;         // the paragraph under test (its own text starts with `start`)
    std::string start;        // "" for a paragraph without text: the one after the chapter heading
    std::size_t anchors_after;
    std::string style_after;  // "" to leave unchecked
  };
  const std::vector<Case> cases = {
      {"an anchored picture in a text paragraph",
       "<w:p><w:r><w:t>如图所示，系统分为三层。</w:t></w:r>" + picture_run(3000000, 100, true) + "</w:p>",
       "如图所示", 1, ""},
      {"two floating pictures side by side",
       "<w:p>" + picture_run(2000000, 100, true) + picture_run(2000000, 100, true) + "</w:p>", "", 2, ""},
      {"a lone floating picture",
       "<w:p>" + picture_run(2000000, 100, true) + "</w:p>", "", 0, ""},
      {"a text-box callout anchored in a heading",
       "<w:p><w:r><w:t>1.1 研究背景</w:t></w:r>" + callout_run("（红字：提交前删除本说明）") + "</w:p>", "1.1",
       1, "Heading2"},
      {"a 32-shape flowchart", "<w:p>" + flowchart_run() + "</w:p>", "", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    const std::string src =
        tu::make_docx(dir.file("paper.docx"), {.body = CHAPTER + c.para + BODY + SECT, .styles = tu::NORMAL_STYLE});
    auto before = document_of(src);
    fix(src, dir.file("out.docx"));
    auto after = document_of(dir.file("out.docx"));
    auto find = [&](const xml::Element& doc) {
      return c.start.empty() ? doc.find(w("body"))->findall(w("p"))[1] : para_starting(doc, c.start);
    };
    const xml::Element* p0 = find(*before);
    const xml::Element* p1 = find(*after);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->descendants(docxutils::WPR + "anchor").size(), c.anchors_after);
    if (!c.style_after.empty()) {
      EXPECT_EQ(style_of(*p1), c.style_after);
    }
    // Every text box keeps its words and their formatting, in both of its forms.
    std::vector<std::string> boxes0, boxes1;
    for (const xml::Element* b : p0->descendants(w("txbxContent"))) boxes0.push_back(markup(*b));
    for (const xml::Element* b : p1->descendants(w("txbxContent"))) boxes1.push_back(markup(*b));
    EXPECT_EQ(boxes1, boxes0);
    if (c.anchors_after > 0 && c.start.empty()) {
      EXPECT_EQ(markup(*p1), markup(*p0));
    }
  }
}

// What is no body text through a whole fix, with the general rules and with a school's body
// rule: a caption whatever its title is written in (its caption style included), a program
// listing, a typed formula centred where its author put it. Each stays exactly as it was, and
// the check names none of them as body text. Chinese prose set in a monospace font is no
// listing: it is formatted like the body text around it.
TEST(FixKeeps, WhatIsNoBodyText) {
  const std::string caption_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"aff5\"><w:name w:val=\"图表标题\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>";
  const std::string small_centred = "<w:jc w:val=\"center\"/>";
  auto p = [](const std::string& text, const std::string& ppr, const std::string& rpr) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:rPr>" + rpr + "</w:rPr><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
  };
  struct Case {
    std::string name;
    std::string paras;  // the paragraph under test, then whatever stands by it
    std::string start;  // how its text starts
    bool kept;
  };
  const std::vector<Case> cases = {
      {"an English table title in the caption style",
       p("Table 3.1 Template of the Table (Times New Roman, centred, single spacing)", "<w:pStyle w:val=\"aff5\"/>",
         "") + testing::table(),
       "Table 3.1", true},
      {"a Chinese table title whose words are Latin, in the caption style",
       p("表3-1  Yes,number,left,right and the others of the sample", "<w:pStyle w:val=\"aff5\"/>", "") +
           testing::table(),
       "表3-1", true},
      {"a long English title below its table",
       testing::table() +
           p("Table 2.4 The mean squared error of the proposed method compared with three baselines on five "
             "benchmark datasets over ten runs of each",
             small_centred, "<w:sz w:val=\"21\"/>"),
       "Table 2.4", true},
      {"a shaded listing line in Menlo",
       p("for i in range(10): total += i", "<w:shd w:val=\"clear\" w:fill=\"F2F2F2\"/><w:spacing w:line=\"240\" w:lineRule=\"auto\"/>",
         "<w:rFonts w:ascii=\"Menlo\" w:hAnsi=\"Menlo\"/><w:sz w:val=\"18\"/>"),
       "for i", true},
      {"a typed formula centred with an indent",
       p("TGPS-30s&lt;TIC&lt;TGPS+30s 公式 (3-1)", "<w:ind w:left=\"420\"/><w:jc w:val=\"center\"/>", ""), "TGPS", true},
      {"Chinese prose in a monospace font",
       p("本章采用问卷调查的方法收集了样本数据，并进行了统计分析。", "", "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/>"),
       "本章采用", false},
  };
  const Json profile = Json::parse(
      R"({"levels":{"body":{"zh_font":"宋体","en_font":"Times New Roman","sz":24,"indent_type":"first",)"
      R"("indent_chars":2,"line_rule":"auto","line_val":360,"align":"both"}}})");
  for (const auto& c : cases) {
    for (const bool with_profile : {false, true}) {
      SCOPED_TRACE(c.name + (with_profile ? " with a body rule" : " with the general rules"));
      tu::TempDir dir;
      const std::string src = tu::make_docx(
          dir.file("paper.docx"),
          {.body = CHAPTER + BODY + c.paras + BODY + SECT, .styles = tu::NORMAL_STYLE + caption_style});
      auto before = document_of(src);
      fix(src, dir.file("out.docx"), with_profile ? profile : Json());
      auto after = document_of(dir.file("out.docx"));
      const xml::Element* p0 = para_starting(*before, c.start);
      const xml::Element* p1 = para_starting(*after, c.start);
      ASSERT_NE(p1, nullptr);
      EXPECT_EQ(markup(*p1) == markup(*p0), c.kept) << markup(*p1);
      if (!with_profile || !c.kept) continue;
      for (const auto& issue : format_checker::_diagnose(src, profile).all_issues)
        EXPECT_EQ(issue.message.find(c.start), std::string::npos) << issue.message;
    }
  }
}

// A paper whose chapters the reading does not find: the pictures of its first page (the
// cover's logo among the cover's lines) stay as they float, a picture further on is brought
// into the text.
TEST(FixKeeps, FirstPagePicturesOfAPaperWithoutChapters) {
  tu::TempDir dir;
  const std::string logo = testing::picture(1200000, 600000, true);
  const std::string src = tu::make_docx(
      dir.file("paper.docx"),
      {.body = logo + tu::para("某某大学本科毕业论文") + "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
               tu::para("摘要") + tu::para("本文研究格式。") + testing::picture(1200000, 600000, true) + SECT,
       .styles = tu::NORMAL_STYLE});
  auto before = document_of(src);
  fix(src, dir.file("out.docx"));
  auto after = document_of(dir.file("out.docx"));
  const auto ps0 = before->find(w("body"))->findall(w("p"));
  const auto ps1 = after->find(w("body"))->findall(w("p"));
  ASSERT_EQ(ps1.size(), ps0.size());
  EXPECT_EQ(markup(*ps1.front()), markup(*ps0.front()));
  EXPECT_EQ(ps1.back()->descendants(docxutils::WPR + "anchor").size(), 0u);
  EXPECT_EQ(ps1.back()->descendants(docxutils::WPR + "inline").size(), 1u);
}

// Emphasis through a whole fix: bold labels and bold symbols in body text stay bold whether the
// body rule says nothing of bold or "bold": false; "bold": true makes the whole paragraph bold;
// a heading whose rule says "bold": false loses the bold its style shows.
TEST(FixKeeps, Emphasis) {
  const std::string label =
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>编码器（encoder）：</w:t></w:r>"
      "<w:r><w:t>把输入序列映射为向量</w:t></w:r><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>h</w:t></w:r>"
      "<w:r><w:t>。</w:t></w:r></w:p>";
  const std::string bold_heading_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";
  struct Case {
    std::string name, profile;
    std::size_t label_bold;  // bold characters of the labelled paragraph after the fix
    bool heading_unbolded;   // the heading's runs carry w:b w:val="0"
  };
  const std::size_t label_chars = text::length("编码器（encoder）：") + 1;
  const std::size_t all_chars = label_chars + text::length("把输入序列映射为向量。");
  const std::vector<Case> cases = {
      {"general rules", "null", label_chars, false},
      {"body rule without bold", R"({"levels":{"body":{"zh_font":"宋体","sz":24}}})", label_chars, false},
      {"body rule with bold false",
       R"({"levels":{"body":{"zh_font":"宋体","sz":24,"bold":false},"1":{"zh_font":"黑体","sz":32,"bold":false}}})",
       label_chars, true},
      {"body rule with bold true", R"({"levels":{"body":{"zh_font":"宋体","sz":24,"bold":true}}})", all_chars,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    const std::string src = tu::make_docx(
        dir.file("paper.docx"),
        {.body = CHAPTER + label + BODY + SECT, .styles = tu::NORMAL_STYLE + bold_heading_style});
    fix(src, dir.file("out.docx"), parse_json(c.profile));
    auto after = document_of(dir.file("out.docx"));
    const xml::Element* p = para_starting(*after, "编码器");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bold_chars(*p), c.label_bold);
    // Italic stays wherever it was.
    EXPECT_EQ(p->descendants(w("i")).size(), 1u);
    const xml::Element* heading = para_starting(*after, "第一章");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(style_of(*heading), "Heading1");
    bool unbolded = false;
    for (const xml::Element* b : heading->descendants(w("b")))
      if (b->get_or(w("val")) == "0") unbolded = true;
    EXPECT_EQ(unbolded, c.heading_unbolded);
  }
}

// Fixing the output of the previous fix again and again: the comments are replaced, and the
// runs that carried the earlier ones go with them.
TEST(FixKeeps, RepeatedFixesAddNoRuns) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(
      dir.file("paper.docx"),
      {.body = tu::faulty_body(), .styles = tu::NORMAL_STYLE, .comments = tu::supervisor_comment()});
  auto runs = [](const xml::Element& doc) { return doc.descendants(w("r")).size(); };
  auto empty_runs = [](const xml::Element& doc) {
    std::size_t n = 0;
    for (const xml::Element* r : doc.descendants(w("r"))) {
      bool shows = false;
      for (const xml::Element* c : r->children())
        if (c->tag != w("rPr")) shows = true;
      n += !shows;
    }
    return n;
  };
  std::string in = src;
  std::vector<std::size_t> counts;
  for (int i = 1; i <= 3; ++i) {
    const std::string out = dir.file("fix" + std::to_string(i) + ".docx");
    const FixResult r = fix(in, out);
    if (i == 1) {
      EXPECT_GT(r.style_info.comment_count, 0);
    }
    auto doc = document_of(out);
    counts.push_back(runs(*doc));
    EXPECT_EQ(empty_runs(*doc), 0u) << "after fix " << i;
    in = out;
  }
  EXPECT_LE(counts[2], counts[1]);
  EXPECT_LE(counts[1], counts[0]);
}

}  // namespace
}  // namespace velmora::headings_fix
