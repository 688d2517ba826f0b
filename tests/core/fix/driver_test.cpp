// One fix run end to end on small generated papers.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/comments.h"
#include "core/docx/package.h"
#include "core/fix/fix_report.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/fix/fix_fixture.h"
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

std::vector<xml::Element*> body_paras(const xml::Element& doc) {
  return doc.find(w("body"))->findall(w("p"));
}

std::string style_of(const xml::Element* p) {
  const xml::Element* ppr = p->find(w("pPr"));
  const xml::Element* ps = ppr ? ppr->find(w("pStyle")) : nullptr;
  return ps ? ps->get_or(w("val")) : "";
}

// The text of every w:t, with the marks the punctuation pass may make full-width read back
// as their half-width forms: the wording must be the same on both sides.
// The punctuation pass may make these marks full-width.
std::string half_width(std::string s) {
  for (auto [full, half] : {std::pair{"，", ","}, {"；", ";"}, {"：", ":"}, {"？", "?"}, {"！", "!"},
                            {"（", "("}, {"）", ")"}})
    s = text::replace_all(s, full, half);
  return s;
}

std::vector<std::string> texts(const std::string& docx) {
  std::vector<std::string> out;
  auto doc = part_tree(docx, "word/document.xml");
  for (auto* t : doc->descendants(w("t"))) out.push_back(half_width(t->text));
  return out;
}

ChangeList all_of(const FixResult& r) {
  ChangeList all = r.applied;
  all.insert(all.end(), r.low_conf.begin(), r.low_conf.end());
  return all;
}

struct Paper {
  tu::TempDir dir;
  std::string src;
  explicit Paper(tu::DocxSpec spec) { src = tu::make_docx(dir.file("paper.docx"), spec); }
  std::string out(const std::string& name = "out.docx") const { return dir.file(name); }
};

tu::DocxSpec faulty(bool with_headings = false) {
  return {.body = tu::faulty_body(),
          .styles = tu::NORMAL_STYLE + (with_headings ? tu::HEADING_STYLES : std::string()),
          .comments = tu::supervisor_comment()};
}

TEST(FixDriver, GenericHeadingsAndBody) {
  Paper paper(faulty());
  const FixResult r = fix(paper.src, paper.out());
  EXPECT_FALSE(r.style_info.template_exact);
  EXPECT_EQ(r.style_info.tmpl_name, "通用 Heading 样式");
  EXPECT_TRUE(r.style_info.used_styles.empty());
  EXPECT_EQ(r.skipped_residue, 5);  // the contents lines ending in page numbers
  EXPECT_EQ(r.tl_count, 0);

  auto doc = part_tree(paper.out(), "word/document.xml");
  auto ps = body_paras(*doc);
  EXPECT_EQ(style_of(ps[0]), "");          // the cover stays as it is
  EXPECT_EQ(style_of(ps[8]), "Heading1");  // 第一章 绪论
  EXPECT_EQ(style_of(ps[11]), "Heading2");  // 1.1 研究背景
  EXPECT_EQ(style_of(ps[12]), "Normal");    // a sentence that carried Heading2
  EXPECT_EQ(style_of(ps[13]), "Heading3");
  EXPECT_EQ(style_of(ps[15]), "Heading1");
  EXPECT_EQ(style_of(ps[17]), "");         // the reference heading is no body heading

  std::map<std::string, int> kinds;
  for (const auto& c : all_of(r)) ++kinds[c.kind];
  EXPECT_EQ(kinds["heading"], 4);
  EXPECT_EQ(kinds["body"], 5);  // 楷体, 宋体 without indent, 黑体, the supervisor's paragraph, the demoted one
  for (const auto& c : all_of(r))
    if (c.kind == "body" && text::starts_with(c.text, "通过前期调研")) {
      EXPECT_EQ(c.note, std::optional<std::string>("原套标题样式，文本特征为正文，已降级"));
    }

  // The paper lacks Heading1-3: minimal definitions make the headings point at real styles.
  auto styles = part_tree(paper.out(), "word/styles.xml");
  int found = 0;
  for (auto* st : styles->findall(w("style"))) {
    const std::string id = st->get_or(w("styleId"));
    if (id.rfind("Heading", 0) != 0) continue;
    ++found;
    const int n = id.back() - '0';
    EXPECT_EQ(st->find(w("name"))->get_or(w("val")), "heading " + std::to_string(n));
    EXPECT_EQ(st->find(w("basedOn"))->get_or(w("val")), "Normal");
    EXPECT_EQ(st->find(w("pPr"))->find(w("outlineLvl"))->get_or(w("val")), std::to_string(n - 1));
  }
  EXPECT_EQ(found, 3);
  EXPECT_TRUE(r.style_info.has_outline);
}

// The report promises a contents table only of a paper with headings in Word's outline: the
// heading definitions a run adds carry outline levels whether or not a paragraph uses them.
TEST(FixDriver, ContentsLineOnlyForHeadingsInTheOutline) {
  const std::string plain = "<w:p><w:r><w:t>本文没有任何章节标题，只有正文段落。</w:t></w:r></w:p>"
                            "<w:p><w:r><w:t>第二段正文，同样没有编号。</w:t></w:r></w:p>";
  const struct {
    const char* what;
    tu::DocxSpec spec;
    bool contents;
  } cases[] = {
      {"headings styled", faulty(), true},
      {"no heading at all", {.body = plain, .styles = tu::NORMAL_STYLE}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Paper paper(c.spec);
    const FixResult r = fix(paper.src, paper.out());
    EXPECT_EQ(r.style_info.outline_headings, c.contents);
    const std::string md = _render(r.applied, r.low_conf, r.skipped_residue, r.style_info, paper.out());
    EXPECT_EQ(md.find("已写出新文档：out.docx（Word 现可一键插入目录）") != std::string::npos, c.contents) << md;
    EXPECT_NE(md.find("已写出新文档：out.docx"), std::string::npos);
    EXPECT_EQ(md.find("⚠ 提示"), std::string::npos);  // no template, no warning
  }
}

TEST(FixDriver, GenericModeKeepsThePapersOwnHeadingStyles) {
  Paper paper(faulty(true));
  const FixResult r = fix(paper.src, paper.out());
  auto styles = part_tree(paper.out(), "word/styles.xml");
  int h = 0;
  for (auto* st : styles->findall(w("style")))
    if (st->get_or(w("styleId")).rfind("Heading", 0) == 0) ++h;
  EXPECT_EQ(h, 3);  // Heading1 and Heading2 the paper's own, only Heading3 added
  EXPECT_EQ(styles->findall(w("style"))[1]->find(w("name"))->get_or(w("val")), "heading 1");
  (void)r;
}

TEST(FixDriver, SecondRunChangesNothingAndLeavesNoStaleComment) {
  Paper paper(faulty());
  const FixResult r1 = fix(paper.src, paper.out("one.docx"));
  EXPECT_GT(r1.style_info.comment_count, 0);
  const FixResult r2 = fix(paper.out("one.docx"), paper.out("two.docx"));
  EXPECT_TRUE(all_of(r2).empty());
  EXPECT_EQ(r2.style_info.comment_count, 0);
  auto comments = part_tree(paper.out("two.docx"), "word/comments.xml");
  auto all = comments->findall(w("comment"));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->get_or(w("author")), "王老师");
  // The supervisor's comment keeps its anchor.
  auto doc = part_tree(paper.out("two.docx"), "word/document.xml");
  int marks = 0;
  for (auto* e : doc->descendants())
    if (e->tag == w("commentRangeStart") || e->tag == w("commentRangeEnd") || e->tag == w("commentReference")) {
      EXPECT_EQ(e->get_or(w("id")), "3");
      ++marks;
    }
  EXPECT_EQ(marks, 3);
  EXPECT_EQ(texts(paper.out("two.docx")), texts(paper.src));
}

TEST(FixDriver, InputUntouchedWordingKeptMemberOrderKept) {
  Paper paper(faulty());
  const std::string before = tu::read_file(paper.src);
  fix(paper.src, paper.out());
  EXPECT_EQ(tu::read_file(paper.src), before);
  EXPECT_EQ(texts(paper.out()), texts(paper.src));
  std::vector<std::string> in_names, out_names;
  for (const auto& [n, d] : tu::read_zip(paper.src)) in_names.push_back(n);
  for (const auto& [n, d] : tu::read_zip(paper.out())) out_names.push_back(n);
  EXPECT_EQ(std::vector<std::string>(out_names.begin(), out_names.begin() + in_names.size()), in_names);
}

TEST(FixDriver, CommentsFromVelmoraWithIdsAfterTheHighest) {
  Paper paper(faulty());
  const FixResult r = fix(paper.src, paper.out());
  auto comments = part_tree(paper.out(), "word/comments.xml");
  auto all = comments->findall(w("comment"));
  ASSERT_EQ(static_cast<int>(all.size()), 1 + r.style_info.comment_count);
  EXPECT_EQ(all[0]->get_or(w("author")), "王老师");
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->get_or(w("id")), std::to_string(3 + i));
    EXPECT_EQ(all[i]->get_or(w("author")), "Velmora");
    EXPECT_EQ(all[i]->get_or(w("initials")), "QMVR");
  }
  // Every change record that names a paragraph got one.
  int with_para = 0;
  for (const auto& c : all_of(r)) with_para += c._para != nullptr;
  EXPECT_EQ(r.style_info.comment_count, with_para);
}

TEST(FixDriver, NoCommentsLeavesEverythingAsItWas) {
  tu::DocxSpec spec = faulty();
  spec.comments += "<w:comment w:id=\"9\" w:author=\"Velmora\"><w:p/></w:comment>";
  Paper paper(spec);
  const FixResult r = fix(paper.src, paper.out(), nullptr, false);
  EXPECT_EQ(r.style_info.comment_count, 0);
  EXPECT_EQ(part(paper.out(), "word/comments.xml"), part(paper.src, "word/comments.xml"));
}

TEST(FixDriver, ReferenceHeadingOnAContentsPageIsNotTheList) {
  Paper paper(faulty());
  const FixResult r = fix(paper.src, paper.out());
  // The body between the first chapter and the real reference heading was formatted.
  bool body_seen = false;
  for (const auto& c : all_of(r)) body_seen = body_seen || c.kind == "body";
  EXPECT_TRUE(body_seen);
  // References themselves are no body text.
  for (const auto& c : all_of(r)) EXPECT_FALSE(text::starts_with(c.text, "[1]"));
}

TEST(FixDriver, DemotedStructuralTitleIsRecorded) {
  Paper paper({.body = tu::para("第一章 绪论") + tu::para("正文内容在这里展开说明一下。") +
                       tu::para("结论：本文认为格式检查是必要的。", "Heading1"),
               .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES});
  const FixResult r = fix(paper.src, paper.out());
  auto doc = part_tree(paper.out(), "word/document.xml");
  EXPECT_EQ(style_of(body_paras(*doc)[2]), "Normal");
  const ChangeList all = all_of(r);
  auto it = std::find_if(all.begin(), all.end(), [](const ChangeRecord& c) { return text::starts_with(c.text, "结论"); });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->kind, "body");
  EXPECT_EQ(it->old, "样式 标题 1");
  EXPECT_EQ(it->new_, "样式 正文");
  EXPECT_NE(it->_para, nullptr);
}

// Headings numbered by their style's list carry no number in their text ("绪论" under a
// heading 1 style whose list prints 第1章), and a title may name two chapters: the text test
// finds no heading, but the paragraph is a heading of its style's level, never flattened into
// an indented body line; under the general rules it keeps the paper's own heading style of
// that level. The body text around it is still brought to the body format.
TEST(FixDriver, HeadingStyledLineWithoutNumberIsNoBodyText) {
  const std::string localised =  // ids as Chinese-locale Word saves them
      "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>";
  Paper paper({.body = tu::para("第一章 绪论", "Heading1") + tu::p_sz("正文内容在这里展开说明一下。", "楷体", 28) +
                       tu::para("研究方法", "2", "<w:sz w:val=\"28\"/>") +
                       tu::p_sz("这一节介绍研究方法。", "楷体", 28) +
                       tu::para("第二章 第二章标题", "Heading1", "<w:sz w:val=\"32\"/>") +
                       tu::p_sz("第二章的正文。", "楷体", 28),
               .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES + localised});
  const FixResult r = fix(paper.src, paper.out());
  const ChangeList all = all_of(r);
  for (const char* heading : {"研究方法", "第二章 第二章标题"}) {
    auto it = std::find_if(all.begin(), all.end(), [&](const ChangeRecord& c) { return c.text == heading; });
    if (it != all.end()) {
      EXPECT_EQ(it->kind, "heading") << heading;
    }
  }
  for (const char* body : {"正文内容在这里展开说明一下。", "这一节介绍研究方法。", "第二章的正文。"}) {
    auto it = std::find_if(all.begin(), all.end(), [&](const ChangeRecord& c) { return c.text == body; });
    ASSERT_NE(it, all.end()) << body;
    EXPECT_EQ(it->kind, "body");
  }
  auto doc = part_tree(paper.out(), "word/document.xml");
  const auto ps = body_paras(*doc);
  for (std::size_t i : {2u, 4u}) {
    const std::string x = xml::serialize(*ps[i]);
    EXPECT_EQ(x.find("firstLineChars"), std::string::npos) << x;
    EXPECT_EQ(x.find("w:val=\"24\""), std::string::npos) << x;
  }
  EXPECT_EQ(style_of(ps[2]), "2");
}

TEST(FixDriver, DemotedSuspectedCaptionSaysItsStyleChanged) {
  const std::string tbl =
      "<w:tbl><w:tblPr/><w:tr><w:tc>" + tu::para("甲") + "</w:tc></w:tr><w:tr><w:tc>" + tu::para("乙") +
      "</w:tc></w:tr></w:tbl>";
  Paper paper({.body = tu::para("第一章 绪论") + tu::para("正文内容在这里展开说明一下。") + tbl +
                       tu::para("单位：万元。", "Heading3", "<w:sz w:val=\"18\"/>") + tu::para("后文。"),
               .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES +
                         "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/>"
                         "<w:basedOn w:val=\"Normal\"/></w:style>"});
  const FixResult r = fix(paper.src, paper.out());
  auto doc = part_tree(paper.out(), "word/document.xml");
  const ChangeList all = all_of(r);
  auto it = std::find_if(all.begin(), all.end(), [](const ChangeRecord& c) { return c.text == "单位：万元。"; });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->kind, "suspected_caption");
  EXPECT_LT(it->conf, 0.8);
  EXPECT_TRUE(text::starts_with(it->new_, "样式 标题 3 → 正文，")) << it->new_;
  ASSERT_TRUE(it->note.has_value());
  EXPECT_NE(it->note->find("（标题 3）"), std::string::npos) << *it->note;
  // Its size stays: only the style changed.
  EXPECT_NE(xml::serialize(*body_paras(*doc)[2]).find("w:val=\"18\""), std::string::npos);
  EXPECT_EQ(style_of(body_paras(*doc)[2]), "Normal");
}

TEST(FixDriver, TemplateModeInjectsDefinitionsWithOutlineLevel) {
  Paper paper(faulty());
  const std::string def1 =
      "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
      "w:styleId=\"a1\"><w:name w:val=\"论文一级标题\"/><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>"
      "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr></w:style>";
  Json profile = {{"source", "C:\\tmpl\\学校模板.docx"},
                  {"headingStyles", {{"1", {{"styleId", "a1"}, {"name", "论文一级标题"}, {"xml", def1},
                                            {"level", 1}, {"outline_level", 1}}}}},
                  {"levels", {{"1", {{"indent_type", "none"}}}}}};
  const FixResult r = fix(paper.src, paper.out(), profile);
  const StyleInfo& si = r.style_info;
  EXPECT_TRUE(si.template_exact);
  EXPECT_EQ(si.tmpl_name, "学校模板.docx");
  EXPECT_EQ(si.used_styles, (std::vector<std::string>{"a1"}));
  EXPECT_TRUE(si.has_outline);
  EXPECT_FALSE(si.style_inject_failed);

  auto styles = part_tree(paper.out(), "word/styles.xml");
  const xml::Element* a1 = nullptr;
  for (auto* st : styles->findall(w("style")))
    if (st->get_or(w("styleId")) == "a1") a1 = st;
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->find(w("pPr"))->find(w("outlineLvl"))->get_or(w("val")), "0");
  EXPECT_EQ(a1->find(w("pPr"))->find(w("ind")), nullptr);

  auto doc = part_tree(paper.out(), "word/document.xml");
  EXPECT_EQ(style_of(body_paras(*doc)[8]), "a1");
  EXPECT_EQ(style_of(body_paras(*doc)[11]), "Heading2");  // no template style for level 2
  for (const auto& c : all_of(r))
    if (c.kind == "heading" && c.level == 1) {
      EXPECT_EQ(c.new_name, "论文一级标题");
    }
}

// Chapters typed without a space after their number ("1引言"), each set to Word's top outline
// level on the paragraph itself, after an abstract and a contents page: the fix finds them and
// gives them the school's heading look, and the text under them the school's body look; the
// contents lines and the abstract stay as they are.
TEST(FixDriver, ChaptersTypedWithoutASpaceUnderTheOutline) {
  auto outlined = [](const std::string& text, int level) {
    return "<w:p><w:pPr><w:outlineLvl w:val=\"" + std::to_string(level) + "\"/></w:pPr><w:r><w:rPr>"
           "<w:rFonts w:eastAsia=\"宋体\"/><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
  };
  auto body = [](const std::string& text) {
    return "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
  };
  const std::string page_break = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  Paper paper({.body = tu::para("摘  要") + body("本文研究论文格式的自动检查方法。") + tu::para("关键词：格式；检查") +
                       page_break + tu::para("目  录") + tu::para("1引言……1") + tu::para("2需求分析……3") +
                       page_break + outlined("1引言", 0) + body("随着信息技术的发展，格式检查的需求日益增长。") +
                       outlined("1.1选题背景", 1) + body("本节介绍选题的背景。") + outlined("2需求分析", 0) +
                       body("本章分析系统的需求。"),
               .styles = tu::NORMAL_STYLE});
  const std::string def1 =
      "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
      "w:styleId=\"a1\"><w:name w:val=\"论文一级标题\"/><w:pPr><w:pageBreakBefore/><w:jc w:val=\"center\"/></w:pPr>"
      "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"30\"/></w:rPr></w:style>";
  const Json profile = {
      {"headingStyles", {{"1", {{"styleId", "a1"}, {"name", "论文一级标题"}, {"xml", def1}, {"level", 1}, {"outline_level", 1}}}}},
      {"levels",
       {{"1", {{"zh_font", "黑体"}, {"sz", 30}, {"bold", false}, {"align", "center"}, {"page_break_before", true}}},
        {"body", {{"zh_font", "宋体"}, {"sz", 24}, {"line_rule", "exact"}, {"line_val", 20}, {"indent_chars", 2}}}}}};
  const FixResult r = fix(paper.src, paper.out(), profile);
  std::map<std::string, std::string> kind_of;
  for (const ChangeRecord& c : all_of(r)) kind_of[c.text] = c.kind;
  EXPECT_EQ(kind_of["1引言"], "heading");
  EXPECT_EQ(kind_of["2需求分析"], "heading");
  EXPECT_EQ(kind_of["1.1选题背景"], "heading");
  for (const char* t : {"随着信息技术的发展，格式检查的需求日益增长。", "本节介绍选题的背景。", "本章分析系统的需求。"})
    EXPECT_EQ(kind_of[t], "body") << t;
  for (const char* t : {"摘  要", "本文研究论文格式的自动检查方法。", "1引言……1", "2需求分析……3"})
    EXPECT_EQ(kind_of.count(t), 0u) << t;

  auto doc = part_tree(paper.out(), "word/document.xml");
  const auto ps = body_paras(*doc);
  EXPECT_EQ(style_of(ps[5]), "");  // the contents line
  EXPECT_EQ(style_of(ps[8]), "a1");
  EXPECT_EQ(style_of(ps[12]), "a1");
  const std::string chapter = xml::serialize(*ps[8]), text = xml::serialize(*ps[9]);
  EXPECT_NE(chapter.find("黑体"), std::string::npos) << chapter;
  EXPECT_NE(text.find("w:lineRule=\"exact\""), std::string::npos) << text;
  EXPECT_NE(text.find("w:firstLineChars=\"200\""), std::string::npos) << text;
}

TEST(FixDriver, FailedInjectionIsReportedAsFailed) {
  // A paper without a styles part: the template's definitions cannot be merged.
  Paper paper({.body = tu::faulty_body()});
  const std::string def1 =
      "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
      "w:styleId=\"a1\"><w:name w:val=\"论文一级标题\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>";
  Json profile = {{"headingStyles", {{"1", {{"styleId", "a1"}, {"xml", def1}}}}}};
  std::stringstream err;
  auto* old = std::cerr.rdbuf(err.rdbuf());
  const FixResult r = fix(paper.src, paper.out(), profile);
  std::cerr.rdbuf(old);
  EXPECT_TRUE(text::starts_with(err.str(), "[样式定义注入跳过] ")) << err.str();
  EXPECT_TRUE(r.style_info.style_inject_failed);
  EXPECT_TRUE(r.style_info.used_styles.empty());
  // No definition reached the output, so the headings carry their outline level themselves,
  // and the report may say they feed a contents table.
  EXPECT_TRUE(r.style_info.has_outline);
  const std::string doc = part(paper.out(), "word/document.xml");
  EXPECT_NE(doc.find("<w:outlineLvl w:val=\"0\"/>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(paper.out()));
}

TEST(FixDriver, BadInputWritesNothing) {
  tu::TempDir dir;
  const std::string not_zip = dir.file("x.docx");
  { std::ofstream(not_zip) << "plain text"; }
  const std::string no_doc = dir.file("y.docx");
  tu::write_zip(no_doc, {{"a.txt", "x"}});
  for (const std::string& src : {not_zip, no_doc, dir.file("missing.docx")}) {
    EXPECT_THROW(fix(src, dir.file("out.docx")), Error) << src;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.docx")));
  }
  Paper paper(faulty());
  for (const Json& bad : {Json::array({1, 2}), Json{{"levels", "x"}}, Json{{"levels", {{"body", {{"zh_font", 3}}}}}},
                          Json{{"headingStyles", {{"1", {{"xml", 5}}}}}}, Json{{"tables", {{"threeLine", "yes"}}}},
                          Json{{"spec", {{"page", 2}}}}}) {
    try {
      fix(paper.src, paper.out(), bad);
      ADD_FAILURE() << bad.dump();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "ProfileError");
      EXPECT_TRUE(text::starts_with(e.message(), "格式画像内容有误："));
    }
    EXPECT_FALSE(std::filesystem::exists(paper.out()));
  }
  EXPECT_THROW(fix(paper.src, paper.src), Error);
}

TEST(FixDriver, OutputOpensInLibreOffice) {
  if (tu::soffice_path().empty()) GTEST_SKIP() << "soffice is not installed";
  Paper paper(faulty());
  fix(paper.src, paper.out());
  EXPECT_TRUE(tu::converts_to_pdf(paper.out(), paper.dir.path()));
}

}  // namespace
}  // namespace velmora::headings_fix

namespace velmora::headings_fix {
namespace {

// Floating text boxes, shapes, groups and canvases of a document part: every wp:anchor whose
// graphic is no picture or chart.
std::size_t floating_shapes(const std::string& docx) {
  auto doc = part_tree(docx, "word/document.xml");
  std::size_t n = 0;
  for (const xml::Element* a : doc->descendants(docxutils::WPR + "anchor")) {
    const xml::Element* data = a->find_descendant(docxutils::AR + "graphicData");
    const std::string uri = data ? data->get_or("uri") : "";
    n += !text::ends_with(uri, "/picture") && !text::ends_with(uri, "/chart");
  }
  return n;
}

// Every real template, fixed as if it were a paper, with general rules and with its own
// profile: the run completes, the input keeps its bytes, the wording stays, no text box or
// shape stops floating, and fixing the output again makes no formatting change.
TEST(FixRealTemplates, FixTwiceWithoutDamage) {
  const std::filesystem::path dir(VELMORA_REAL_DATA_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no real templates at " << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".docx") continue;
    SCOPED_TRACE(entry.path().string());
    tu::TempDir tmp;
    const std::string src = entry.path().string();
    const std::string before = tu::read_file(src);
    for (bool with_profile : {false, true}) {
      Json profile = with_profile ? format_profile::extract(src) : Json(nullptr);
      std::ostringstream sink;
      auto* old = std::cerr.rdbuf(sink.rdbuf());
      const FixResult r1 = fix(src, tmp.file("one.docx"), profile, true, std::nullopt, true);
      const FixResult r2 = fix(tmp.file("one.docx"), tmp.file("two.docx"), profile, true, std::nullopt, true);
      std::cerr.rdbuf(old);
      EXPECT_EQ(tu::read_file(src), before);
      // List numbers Word drew become typed text in front of the item's words; past them
      // the wording stays.
      std::set<std::string> typed;
      for (const auto& c : all_of(r1))
        if (c.kind == "numbering" && c.note) typed.insert(half_width(*c.note));
      const auto out = texts(tmp.file("one.docx")), in = texts(src);
      ASSERT_EQ(out.size(), in.size());
      for (std::size_t i = 0; i < in.size(); ++i) {
        if (out[i] == in[i]) continue;
        bool label = false;
        for (const std::string& n : typed)
          label = label || out[i] == n + in[i] || out[i] == n + " " + in[i];
        EXPECT_TRUE(label) << "w:t " << i << ": " << in[i] << " -> " << out[i];
      }
      EXPECT_EQ(floating_shapes(tmp.file("one.docx")), floating_shapes(src));
      for (const auto& c : all_of(r2))
        EXPECT_TRUE(c.kind == "keywords_note" || c.kind == "appendix_note" || c.kind == "suspected_caption")
            << "second run changed " << c.kind << ": " << c.text << " (" << c.old << " -> " << c.new_ << ")";
      EXPECT_EQ(r2.tl_count, 0);
    }
  }
}

// The spacing and indent attributes a paragraph shows, merged attribute by attribute as a
// reader of the format does: the paragraph's own, then its style and what that style is based
// on, then the document defaults.
class MergedAttrs {
 public:
  explicit MergedAttrs(const xml::Element* styles) {
    if (styles == nullptr) return;
    for (const xml::Element* st : styles->findall(w("style"))) {
      const std::string id = st->get_or(w("styleId"));
      if (st->get_or(w("type")) == "paragraph" && st->get_or(w("default")) == "1") default_ = id;
      Level& l = styles_[id];
      if (const xml::Element* b = st->find(w("basedOn"))) l.based_on = b->get_or(w("val"));
      l.attrs = own(st->find(w("pPr")));
    }
    if (const xml::Element* dd = styles->find(w("docDefaults")))
      if (const xml::Element* pd = dd->find(w("pPrDefault"))) defaults_ = own(pd->find(w("pPr")));
  }
  // "spacing.beforeLines" -> value, for the paragraph `ppr` in style `id` (none: the default).
  std::map<std::string, std::string> of(const xml::Element* ppr) const {
    std::map<std::string, std::string> out = own(ppr);
    const xml::Element* ps = ppr ? ppr->find(w("pStyle")) : nullptr;
    std::string id = ps ? ps->get_or(w("val")) : default_;
    if (!styles_.count(id)) id = default_;
    std::set<std::string> seen;
    while (styles_.count(id) && seen.insert(id).second) {
      const Level& l = styles_.at(id);
      out.insert(l.attrs.begin(), l.attrs.end());
      id = l.based_on;
    }
    out.insert(defaults_.begin(), defaults_.end());
    return out;
  }
  static std::map<std::string, std::string> own(const xml::Element* ppr) {
    std::map<std::string, std::string> out;
    for (const char* tag : {"spacing", "ind"})
      if (const xml::Element* e = ppr ? ppr->find(w(tag)) : nullptr)
        for (const auto& a : e->attrs) out[std::string(tag) + "." + a.name.str().substr(docxutils::WR.size())] = a.value;
    return out;
  }

 private:
  struct Level {
    std::string based_on;
    std::map<std::string, std::string> attrs;
  };
  std::map<std::string, Level> styles_;
  std::map<std::string, std::string> defaults_;
  std::string default_ = "Normal";
};

// What a paragraph's own w:spacing and w:ind state in points or twips that an inherited value
// in lines, characters or automatic spacing overrides, in Word's preference of units. Both
// units stated on the paragraph itself (w:firstLineChars beside w:firstLine, as Word writes
// them) are the paragraph's own choice, with the twips for viewers that read no characters.
std::vector<std::string> overridden(const std::map<std::string, std::string>& own,
                                    const std::map<std::string, std::string>& merged) {
  auto on = [&](const char* key) {
    auto it = merged.find(key);
    return it != merged.end() && it->second != "0" && it->second != "false" && it->second != "off" && !it->second.empty();
  };
  std::vector<std::string> out;
  const struct {
    const char* stated;
    std::vector<const char*> preferred;
  } pairs[] = {{"spacing.before", {"spacing.beforeLines", "spacing.beforeAutospacing"}},
               {"spacing.after", {"spacing.afterLines", "spacing.afterAutospacing"}},
               {"ind.firstLine", {"ind.firstLineChars", "ind.hangingChars"}},
               {"ind.hanging", {"ind.firstLineChars", "ind.hangingChars"}},
               {"ind.left", {"ind.leftChars"}}};
  for (const auto& p : pairs) {
    if (!own.count(p.stated)) continue;
    for (const char* pref : p.preferred)
      if (on(pref) && !own.count(pref)) out.push_back(std::string(p.stated) + " under " + pref + "=" + merged.at(pref));
  }
  return out;
}

// The document part without any comment's marks, as text.
std::string without_comment_marks(const std::string& docx) {
  auto doc = part_tree(docx, "word/document.xml");
  std::set<std::string> ids;
  for (const char* tag : {"commentRangeStart", "commentRangeEnd", "commentReference"})
    for (const xml::Element* e : doc->descendants(w(tag))) ids.insert(e->get_or(w("id")));
  docxutils::remove_comment_marks(*doc, ids);
  return xml::serialize(*doc);
}

// Every real document fixed with another school's profile: a spacing or indent the fix wrote on
// a paragraph it commented shows as written (no inherited line, character or automatic value
// overrides it), no two styles share a name, and a second fix with the same profile changes no
// paragraph.
TEST(FixRealTemplates, WrittenValuesShowUnderAnotherSchoolsProfile) {
  const std::vector<std::string> docs = tu::real_documents();
  if (docs.size() < 2) GTEST_SKIP() << "fewer than two real documents in " << VELMORA_REAL_DATA_DIR;
  int judged = 0;  // paragraphs whose spacing or indent the fix wrote
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const std::string& src = docs[i];
    const std::string& other = docs[(i + 1) % docs.size()];
    SCOPED_TRACE(src + " with the profile of " + other);
    tu::TempDir tmp;
    const Json profile = format_profile::extract(other);
    std::ostringstream sink;
    auto* old = std::cerr.rdbuf(sink.rdbuf());
    fix(src, tmp.file("one.docx"), profile, true, std::nullopt, false);
    fix(tmp.file("one.docx"), tmp.file("two.docx"), profile, true, std::nullopt, false);
    std::cerr.rdbuf(old);

    auto styles = part_tree(tmp.file("one.docx"), "word/styles.xml");
    std::map<std::string, std::string> names;
    for (const xml::Element* st : styles->findall(w("style"))) {
      const xml::Element* nm = st->find(w("name"));
      if (nm == nullptr) continue;
      const auto [at, fresh] = names.emplace(text::lower(nm->get_or(w("val"))), st->get_or(w("styleId")));
      EXPECT_TRUE(fresh) << "styles " << at->second << " and " << st->get_or(w("styleId")) << " share the name "
                         << at->first;
    }

    std::set<std::string> ours;
    if (const std::string text = part(tmp.file("one.docx"), "word/comments.xml"); !text.empty()) {
      auto comments = xml::parse(text);
      for (const xml::Element* c : comments->findall(w("comment")))
        if (text::starts_with(c->get_or(w("author")), docxutils::PRODUCT_NAME)) ours.insert(c->get_or(w("id")));
    }
    const MergedAttrs merged(styles.get());
    auto out_doc = part_tree(tmp.file("one.docx"), "word/document.xml");
    auto src_doc = part_tree(src, "word/document.xml");
    const auto out_ps = out_doc->descendants(w("p")), src_ps = src_doc->descendants(w("p"));
    ASSERT_EQ(out_ps.size(), src_ps.size());
    for (std::size_t k = 0; k < out_ps.size(); ++k) {
      bool commented = false;
      for (const xml::Element* m : out_ps[k]->findall(w("commentRangeStart"))) commented |= ours.count(m->get_or(w("id"))) > 0;
      if (!commented) continue;
      const xml::Element* ppr = out_ps[k]->find(w("pPr"));
      // Only what the fix wrote: an element the source paragraph holds as it is was the author's.
      auto own = MergedAttrs::own(ppr);
      const auto was = MergedAttrs::own(src_ps[k]->find(w("pPr")));
      for (const char* tag : {"spacing.", "ind."}) {
        bool same = true;
        for (const auto& [key, v] : own) same &= !text::starts_with(key, tag) || (was.count(key) && was.at(key) == v);
        for (const auto& [key, v] : was) same &= !text::starts_with(key, tag) || own.count(key);
        if (same) std::erase_if(own, [&](const auto& kv) { return text::starts_with(kv.first, tag); });
      }
      if (own.empty()) continue;
      ++judged;
      for (const std::string& bad : overridden(own, merged.of(ppr)))
        ADD_FAILURE() << "paragraph " << k << " (" << text::left(out_ps[k]->itertext(), 20) << "): " << bad;
    }
    EXPECT_EQ(without_comment_marks(tmp.file("two.docx")), without_comment_marks(tmp.file("one.docx")));
  }
  RecordProperty("paragraphs_judged", judged);
}

}  // namespace
}  // namespace velmora::headings_fix
