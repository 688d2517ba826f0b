// The repair passes inside one fix run, on a realistic faulty paper and on small papers that
// each show one behaviour.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/fix/fix_fixture.h"
#include "core/fix/fix_report.h"
#include "core/fix/headings_fix.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
using docxutils::w;

std::string part(const std::string& docx, const std::string& name) {
  for (const auto& [n, d] : tu::read_zip(docx))
    if (n == name) return d;
  return "";
}

std::unique_ptr<xml::Element> part_tree(const std::string& docx, const std::string& name) {
  return xml::parse(part(docx, name), name);
}

ChangeList all_of(const FixResult& r) {
  ChangeList all = r.applied;
  all.insert(all.end(), r.low_conf.begin(), r.low_conf.end());
  return all;
}

// Standard error of the calls inside, captured.
class StderrCapture {
 public:
  StderrCapture() : old_(std::cerr.rdbuf(buf_.rdbuf())) {}
  ~StderrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return buf_.str(); }

 private:
  std::stringstream buf_;
  std::streambuf* old_;
};

struct Realistic {
  tu::TempDir dir;
  std::string src;
  Json profile = parse_json(tu::REALISTIC_PROFILE);
  Realistic() {
    src = tu::make_docx(dir.file("paper.docx"),
                        {.body = tu::realistic_body(),
                         .styles = tu::NORMAL_STYLE,
                         .comments = tu::supervisor_comment(),
                         .extra = {{"word/footnotes.xml", tu::realistic_footnotes()},
                                   {"word/numbering.xml", tu::realistic_numbering()}}});
  }
  std::string out(const std::string& n = "out.docx") const { return dir.file(n); }
};

const xml::Element* para_with(const xml::Element& doc, const std::string& start) {
  for (const xml::Element* p : doc.descendants(w("p"))) {
    std::string t;
    for (const xml::Element* te : p->descendants(w("t"))) t += te->text;
    if (text::starts_with(t, start)) return p;
  }
  return nullptr;
}

std::string text_of(const xml::Element* p) {
  std::string t;
  for (const xml::Element* te : p->descendants(w("t"))) t += te->text;
  return t;
}

const xml::Element* ind_of(const xml::Element* p) {
  const xml::Element* ppr = p->find(w("pPr"));
  return ppr ? ppr->find(w("ind")) : nullptr;
}

TEST(FixPasses, RealisticFaultyPaper) {
  Realistic paper;
  const std::string before = tu::read_file(paper.src);
  StderrCapture err;
  const FixResult r = fix(paper.src, paper.out(), paper.profile, true, std::nullopt, true);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(tu::read_file(paper.src), before);
  auto doc = part_tree(paper.out(), "word/document.xml");

  std::map<std::string, int> kinds;
  for (const auto& c : all_of(r)) ++kinds[c.kind];
  EXPECT_EQ(kinds["table_caption"], 1);
  EXPECT_EQ(kinds["figure_caption"], 1);
  EXPECT_EQ(kinds["table_note"], 1);
  EXPECT_EQ(kinds["image"], 1);
  EXPECT_EQ(kinds["table"], 1);
  EXPECT_EQ(kinds["margin"], 4);
  EXPECT_EQ(kinds["numbering"], 1);
  EXPECT_EQ(kinds["reference_heading"], 1);
  EXPECT_EQ(kinds["reference"], 3);
  EXPECT_EQ(kinds["structural_title"], 3);  // 摘要, 致谢, 附录A
  EXPECT_EQ(kinds["appendix_note"], 1);
  EXPECT_EQ(kinds["keywords_note"], 1);
  EXPECT_EQ(r.tl_count, 1);

  // Pictures: the cover logo stays floating, the oversized floating body picture comes inline
  // within the text width (21 cm page less 3 + 2.5 cm margins).
  auto drawings = doc->descendants(w("drawing"));
  ASSERT_EQ(drawings.size(), 2u);
  EXPECT_NE(drawings[0]->find(docxutils::WPR + "anchor"), nullptr);
  const xml::Element* inl = drawings[1]->find(docxutils::WPR + "inline");
  ASSERT_NE(inl, nullptr);
  EXPECT_LE(std::stoll(inl->find(docxutils::WPR + "extent")->get_or("cx")), (11906LL - 1701 - 1417) * 635);

  // Tables: the cover forms are untouched, the data table is a three-line table.
  auto tables = doc->find(w("body"))->findall(w("tbl"));
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[1]->find(w("tblPr"))->find(w("tblBorders"))->find(w("insideV"))->get_or(w("val")), "single");
  auto borders = tables[2]->find(w("tblPr"))->find(w("tblBorders"));
  EXPECT_EQ(borders->find(w("insideV"))->get_or(w("val")), "nil");
  EXPECT_EQ(borders->find(w("top"))->get_or(w("sz")), "12");

  // Punctuation: body prose full-width, abstract and references as written.
  EXPECT_EQ(text_of(para_with(*doc, "随着")), "随着信息技术的发展，论文格式检查的需求日益增长（见表1）.");
  EXPECT_EQ(text_of(para_with(*doc, "本文研究")), "本文研究论文格式(排版)的自动修正,并给出实现.");
  EXPECT_EQ(text_of(para_with(*doc, "[2]")), "[2] 李四. 排版方法[M]. 北京: 出版社, 2019.");
  // The formula paragraph is text: formatted and punctuation-fixed.
  const xml::Element* formula = para_with(*doc, "设变量");
  EXPECT_EQ(text_of(formula), "设变量为输入，则结果成立.");
  EXPECT_NE(ind_of(formula), nullptr);

  // Numbering: the body paragraph loses its list numbering, its number typed in its place;
  // the heading keeps its own.
  const xml::Element* item = para_with(*doc, "1. 自动编号");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->find(w("pPr"))->find(w("numPr")), nullptr);
  EXPECT_NE(para_with(*doc, "1.1 研究背景")->find(w("pPr"))->find(w("numPr")), nullptr);

  // Reference entries get the hanging indent of their number's width.
  EXPECT_EQ(ind_of(para_with(*doc, "[1]"))->get_or(w("hanging")), "420");
  EXPECT_EQ(ind_of(para_with(*doc, "[10]"))->get_or(w("hanging")), "539");

  // Margins.
  auto pgmar = doc->find(w("body"))->find(w("sectPr"))->find(w("pgMar"));
  EXPECT_EQ(pgmar->get_or(w("left")), "1701");
  EXPECT_EQ(pgmar->get_or(w("top")), "1417");

  // Footnotes: the separators keep their paragraphs, the note is formatted.
  auto footnotes = part_tree(paper.out(), "word/footnotes.xml");
  auto notes = footnotes->findall(w("footnote"));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(xml::serialize(*notes[0]),
            xml::serialize(*xml::parse(tu::realistic_footnotes())->findall(w("footnote"))[0]));
  EXPECT_NE(xml::serialize(*notes[2]).find("w:val=\"18\""), std::string::npos);

  // Every change that names a paragraph carries a comment, the supervisor's stays.
  int with_para = 0;
  for (const auto& c : all_of(r)) with_para += c._para != nullptr;
  EXPECT_EQ(r.style_info.comment_count, with_para);
  auto comments_root = part_tree(paper.out(), "word/comments.xml");
  auto comments = comments_root->findall(w("comment"));
  EXPECT_EQ(comments[0]->get_or(w("author")), "王老师");

  // The checker finds nothing left in what the fixer repairs: margins, indents, line spacing,
  // fonts and sizes of body text, heading styles, and the body's boxed table (the boxed
  // cover form is layout and left alone on purpose).
  auto d = format_checker::_diagnose(paper.out(), paper.profile);
  for (const auto& i : d.all_issues) {
    for (const char* dim : {"页边距", "首行缩进", "行距", "中文字体应为", "字号应为"})
      EXPECT_EQ(i.message.find(dim), std::string::npos) << i.message;
    if (i.message.find("三线表") != std::string::npos) {
      EXPECT_EQ(i.message.find("表 3"), std::string::npos) << i.message;
    }
  }
  for (const auto& i : d.struct_issues)
    EXPECT_EQ(i.message.find("未检测到使用 Word 标题样式"), std::string::npos);
}

TEST(FixPasses, SecondRunMakesNoChange) {
  Realistic paper;
  StderrCapture err;
  fix(paper.src, paper.out("one.docx"), paper.profile, true, std::nullopt, true);
  const FixResult r2 = fix(paper.out("one.docx"), paper.out("two.docx"), paper.profile, true, std::nullopt, true);
  // Only the hints of keywords lines and appendices are written again.
  for (const auto& c : all_of(r2))
    EXPECT_TRUE(c.kind == "keywords_note" || c.kind == "appendix_note") << c.kind << " " << c.text;
  EXPECT_EQ(r2.tl_count, 0);
  EXPECT_EQ(part(paper.out("two.docx"), "word/footnotes.xml"), part(paper.out("one.docx"), "word/footnotes.xml"));
}

TEST(FixPasses, OutputRendersInLibreOffice) {
  if (tu::soffice_path().empty()) GTEST_SKIP() << "soffice is not installed";
  Realistic paper;
  StderrCapture err;
  fix(paper.src, paper.out(), paper.profile, true, std::nullopt, true);
  EXPECT_TRUE(tu::converts_to_pdf(paper.out(), paper.dir.path()));
}

// A picture width and a margin no document Word saved holds are not written: the picture is
// left as it is, the margin is set like a missing one, and neither step fails.
TEST(FixPasses, PictureAndMarginNumbersWordNeverWritesAreNotWritten) {
  tu::TempDir dir;
  std::string body = tu::realistic_body();
  const std::string bad_pic = text::replace_all(tu::picture(true, 9000000), "cx=\"9000000\"", "cx=\"宽\"");
  body = text::replace_all(body, tu::picture(true, 9000000), bad_pic);
  body = text::replace_all(body, "w:top=\"1440\"", "w:top=\"上\"");
  const std::string src = tu::make_docx(dir.file("b.docx"), {.body = body, .styles = tu::NORMAL_STYLE});
  StderrCapture err;
  const FixResult r = fix(src, dir.file("o.docx"), parse_json(tu::REALISTIC_PROFILE), true, std::nullopt, true);
  EXPECT_EQ(err.text().find("跳过"), std::string::npos) << err.text();
  std::vector<std::string> margins;
  for (const auto& c : all_of(r))
    if (c.kind == "margin") margins.push_back(c.text + " " + c.old + " -> " + c.new_);
  EXPECT_EQ(margins, (std::vector<std::string>{"上边距 （默认） -> 2.50cm", "下边距 2.54cm -> 2.50cm",
                                               "左边距 3.17cm -> 3.00cm", "右边距 3.17cm -> 2.50cm"}));
  auto doc = part_tree(dir.file("o.docx"), "word/document.xml");
  auto pgmar = doc->find(w("body"))->find(w("sectPr"))->find(w("pgMar"));
  EXPECT_EQ(pgmar->get_or(w("top")), "1417");
  // The picture of no readable width keeps the extent it has; the other pictures are handled.
  std::vector<std::string> widths;
  for (const xml::Element* e : doc->descendants(docxutils::WPR + "extent")) widths.push_back(e->get_or("cx"));
  EXPECT_NE(std::find(widths.begin(), widths.end(), "宽"), widths.end());
  EXPECT_EQ(r.tl_count, 1);
}

TEST(FixPasses, CaptionsOnlyInTheBodyAndShortFigureTitles) {
  tu::TempDir dir;
  std::string filler;
  for (int i = 0; i < 61; ++i) filler += "字";
  const std::string src = tu::make_docx(
      dir.file("c.docx"),
      {.body = tu::para("表1 封面前的表") + tu::table(tu::BOXED_TBLPR, {{"a", "b"}, {"c", "d"}}) +
               tu::para("第一章 绪论") + tu::picture(false, 100000) + tu::para("图1 " + filler) +
               tu::picture(false, 100000) + tu::para("图2 短标题") + tu::para("参考文献") +
               tu::para("[1] 张三. 题名[J]. 刊, 2020.") + tu::para("表9 参考文献后的表") +
               tu::table(tu::BOXED_TBLPR, {{"a", "b"}, {"c", "d"}}),
       .styles = tu::NORMAL_STYLE});
  Json profile = parse_json(tu::REALISTIC_PROFILE);
  const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, false);
  std::vector<std::string> captions;
  for (const auto& c : all_of(r))
    if (c.kind == "table_caption" || c.kind == "figure_caption") captions.push_back(c.text);
  EXPECT_EQ(captions, (std::vector<std::string>{"图2 短标题"}));
  // Without a requirement for the category nothing is formatted, and captions stay out of
  // the body text all the same.
  profile["levels"].erase("figure");
  const FixResult r2 = fix(src, dir.file("p.docx"), profile, false, std::nullopt, false);
  for (const auto& c : all_of(r2)) EXPECT_FALSE(text::starts_with(c.text, "图2")) << c.kind;
}

TEST(FixPasses, FootnoteFailureIsTaggedAndLeavesThePart) {
  tu::TempDir dir;
  const std::string broken = "<?xml version=\"1.0\"?><w:footnotes xmlns:w=\"" + docxutils::W + "\"><w:footnote>";
  const std::string src = tu::make_docx(dir.file("f.docx"), {.body = tu::realistic_body(),
                                                             .styles = tu::NORMAL_STYLE,
                                                             .extra = {{"word/footnotes.xml", broken}}});
  StderrCapture err;
  fix(src, dir.file("o.docx"), parse_json(tu::REALISTIC_PROFILE));
  EXPECT_TRUE(text::starts_with(err.text(), "[脚注格式跳过] ")) << err.text();
  EXPECT_EQ(part(dir.file("o.docx"), "word/footnotes.xml"), broken);
}

TEST(FixPasses, StructuralPagesAndTheirBodies) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(
      dir.file("s.docx"),
      {.body = tu::para("摘要") + tu::p_sz("中文摘要正文。", "楷体", 21) + tu::para("关键词：甲；乙") +
               tu::p_sz("不属于摘要。", "楷体", 21) + tu::para("Abstract") +
               tu::p_sz("English body.", "Arial", 21) + tu::para("Keywords: a; b") + tu::para("目录") +
               tu::para("第一章 绪论……1") + "<w:p/><w:p/><w:p/>" + tu::para("第一章 绪论") + tu::para("正文。") +
               // No reference heading: the acknowledgements still take their own format,
               // never the body text's, so a second run changes nothing.
               tu::para("致谢") + tu::p_sz("感谢。", "楷体", 21) + tu::para("附录") +
               tu::p_sz("附录正文。", "楷体", 21),
       .styles = tu::NORMAL_STYLE});
  Json profile = parse_json(tu::REALISTIC_PROFILE);
  const FixResult r = fix(src, dir.file("o.docx"), profile);
  std::vector<std::string> got;
  for (const auto& c : all_of(r))
    if (c.kind == "structural" || c.kind == "structural_title" || c.kind.ends_with("_note"))
      got.push_back(c.kind + ":" + c.text);
  EXPECT_EQ(got, (std::vector<std::string>{"keywords_note:关键词：甲；乙", "keywords_note:Keywords: a; b",
                                           "structural_title:摘要", "structural:中文摘要正文。",
                                           "structural:English body.", "structural_title:致谢",
                                           "structural:感谢。", "structural_title:附录", "appendix_note:附录"}));
  const FixResult r2 = fix(dir.file("o.docx"), dir.file("t.docx"), profile);
  for (const auto& c : all_of(r2))
    EXPECT_TRUE(c.kind == "keywords_note" || c.kind == "appendix_note") << c.kind << " " << c.text;
  // The contents title is no abstract text.
  auto doc = part_tree(dir.file("o.docx"), "word/document.xml");
  EXPECT_EQ(para_with(*doc, "目录")->find(w("pPr")), nullptr);
}

// The short lines set right or centred that end the acknowledgement (a signature, a date) keep
// where they stand when its text takes the page's format; everything else of them is the text's.
TEST(FixPasses, AcknowledgementClosingLinesKeepTheirPlace) {
  const auto line = [](const std::string& text, const std::string& ppr) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"21\"/></w:rPr><w:t>" +
           text + "</w:t></w:r></w:p>";
  };
  const std::string right = "<w:jc w:val=\"right\"/>";
  const std::string thanks = tu::p_sz("感谢导师多年来的悉心指导与帮助。", "楷体", 21);
  struct Case {
    std::string name, lines;
    std::vector<std::string> want;  // per line after the title: its text, w:jc and w:ind as written
  };
  const std::vector<Case> cases = {
      {"signature and date set right", thanks + line("张三", right) + line("二〇二四年五月", right),
       {"感谢导师多年来的悉心指导与帮助。 both firstLineChars=200", "张三 right -", "二〇二四年五月 right -"}},
      {"a centred signature with its own indent", thanks + line("作者：李四", "<w:ind w:right=\"420\"/><w:jc w:val=\"center\"/>"),
       {"感谢导师多年来的悉心指导与帮助。 both firstLineChars=200", "作者：李四 center right=420"}},
      {"a line set right before the text is text", line("特别感谢", right) + thanks,
       {"特别感谢 both firstLineChars=200", "感谢导师多年来的悉心指导与帮助。 both firstLineChars=200"}},
      {"a long last line set right is text", thanks + line("最后再次感谢所有帮助和支持过我的老师同学和家人们", right),
       {"感谢导师多年来的悉心指导与帮助。 both firstLineChars=200",
        "最后再次感谢所有帮助和支持过我的老师同学和家人们 both firstLineChars=200"}},
      {"a signature at the left margin is text", thanks + line("张三", ""),
       {"感谢导师多年来的悉心指导与帮助。 both firstLineChars=200", "张三 both firstLineChars=200"}},
      {"the acknowledgement's only line", line("感谢各位老师。", right), {"感谢各位老师。 both firstLineChars=200"}},
      // A section in a heading style that no title test knows ends the acknowledgement's text.
      {"signature before the next section's title",
       thanks + line("张三", right) + line("2024年5月", right) + tu::para("作者简历", "Heading1") + thanks,
       {"感谢导师多年来的悉心指导与帮助。 both firstLineChars=200", "张三 right -", "2024年5月 right -"}},
  };
  Json profile = parse_json(tu::REALISTIC_PROFILE);
  profile["levels"]["ack"]["align"] = "both";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    const std::string src = tu::make_docx(
        dir.file("s.docx"),
        {.body = tu::para("第一章 绪论") + tu::para("正文。") + tu::para("致谢") + c.lines,
         .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES});
    fix(src, dir.file("o.docx"), profile);
    auto doc = part_tree(dir.file("o.docx"), "word/document.xml");
    std::vector<std::string> got;
    bool after_title = false;
    for (const xml::Element* p : doc->descendants(w("p"))) {
      const std::string t = text_of(p);
      if (t == "作者简历") break;
      if (after_title && !t.empty()) {
        const xml::Element* ppr = p->find(w("pPr"));
        const xml::Element* jc = ppr ? ppr->find(w("jc")) : nullptr;
        std::string ind = "-";
        if (const xml::Element* i = ind_of(p)) {
          ind.clear();
          for (const char* a : {"firstLineChars", "right"})
            if (const auto v = i->get(w(a))) ind += std::string(a) + "=" + *v;
        }
        got.push_back(t + " " + (jc ? jc->get_or(w("val")) : "-") + " " + ind);
        // Everything else is the acknowledgement's: its font and size.
        const xml::Element* rpr = p->find_descendant(w("rPr"));
        const xml::Element* sz = rpr ? rpr->find(w("sz")) : nullptr;
        EXPECT_EQ(sz ? sz->get_or(w("val")) : "", "24") << t;
      }
      after_title = after_title || t == "致谢";
    }
    EXPECT_EQ(got, c.want);
    const FixResult again = fix(dir.file("o.docx"), dir.file("t.docx"), profile);
    for (const auto& ch : all_of(again)) EXPECT_NE(ch.kind, "structural") << ch.text;
  }
}

TEST(FixPasses, LegacyHangingIndentAfterTheList) {
  tu::TempDir dir;
  auto ind_para = [](const std::string& t, const std::string& ind) {
    return "<w:p><w:pPr><w:ind " + ind + "/></w:pPr><w:r><w:t>" + t + "</w:t></w:r></w:p>";
  };
  const std::string src = tu::make_docx(
      dir.file("r.docx"),
      {.body = tu::para("第一章 绪论") + tu::para("正文。") + tu::para("参考文献") +
               tu::para("[1] 张三. 题名[J]. 刊, 2020.") + tu::para("[2] 李四. 题名[M]. 北京: 社, 2019.") +
               tu::para("致谢", "Heading1") + ind_para("旧版留下的悬挂缩进。", "w:left=\"420\" w:hanging=\"420\"") +
               ind_para("用户自己的缩进。", "w:left=\"840\" w:hanging=\"420\"") +
               ind_para("字符单位的旧缩进。", "w:leftChars=\"200\" w:hangingChars=\"200\" w:right=\"100\"") +
               ind_para("首行缩进。", "w:firstLineChars=\"200\""),
       .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES});
  Json profile = {{"levels", {{"reference", {{"zh_font", "宋体"}, {"sz", 21}, {"hanging_cm", 0.74}}}}}};
  const FixResult r = fix(src, dir.file("o.docx"), profile);
  std::vector<std::string> cleaned;
  std::vector<std::string> said;
  for (const auto& c : all_of(r))
    if (c.kind == "reference" && c.note) {
      cleaned.push_back(c.text);
      said.push_back(*c.note + "：" + shown_text(c.shown));
    }
  EXPECT_EQ(cleaned, (std::vector<std::string>{"旧版留下的悬挂缩进。", "字符单位的旧缩进。"}));
  // Each says what the student sees go: the hanging indent, in the unit it was written in.
  EXPECT_EQ(said, (std::vector<std::string>{"参考文献表后的段落（清除旧版本留下的悬挂缩进）：悬挂缩进 0.74 厘米 → 0",
                                            "参考文献表后的段落（清除旧版本留下的悬挂缩进）：悬挂缩进 2 字符 → 0"}));
  auto doc = part_tree(dir.file("o.docx"), "word/document.xml");
  EXPECT_EQ(ind_of(para_with(*doc, "旧版")), nullptr);
  EXPECT_EQ(ind_of(para_with(*doc, "用户"))->get_or(w("hanging")), "420");
  EXPECT_EQ(ind_of(para_with(*doc, "字符"))->get_or(w("right")), "100");
  EXPECT_FALSE(ind_of(para_with(*doc, "字符"))->has(w("hangingChars")));
  EXPECT_EQ(ind_of(para_with(*doc, "首行"))->get_or(w("firstLineChars")), "200");
  // The entries keep the indent this run wrote.
  EXPECT_EQ(ind_of(para_with(*doc, "[1]"))->get_or(w("hanging")), "420");

  const FixResult r2 = fix(dir.file("o.docx"), dir.file("t.docx"), profile);
  EXPECT_TRUE(all_of(r2).empty());
}

TEST(FixPasses, WordNumberedReferenceList) {
  tu::TempDir dir;
  std::string entries;
  for (int i = 1; i <= 12; ++i)
    entries += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr></w:pPr><w:r><w:t>作者" +
               std::to_string(i) + ". 题名[J]. 刊, 2020.</w:t></w:r></w:p>";
  const std::string src = tu::make_docx(
      dir.file("n.docx"),
      {.body = tu::para("第一章 绪论") + tu::para("正文。") + tu::para("参考文献") + entries, .styles = tu::NORMAL_STYLE});
  Json profile = parse_json(tu::REALISTIC_PROFILE);
  const FixResult r = fix(src, dir.file("o.docx"), profile);
  int refs = 0;
  for (const auto& c : all_of(r)) refs += c.kind == "reference";
  EXPECT_EQ(refs, 12);
  auto doc = part_tree(dir.file("o.docx"), "word/document.xml");
  EXPECT_EQ(ind_of(para_with(*doc, "作者9."))->get_or(w("hanging")), "420");
  EXPECT_EQ(ind_of(para_with(*doc, "作者10."))->get_or(w("hanging")), "539");
}

}  // namespace
}  // namespace velmora::headings_fix
