// Change comments: texts by kind, one comment per record, hints, the refresh of the tool's own
// earlier comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/comments.h"
#include "core/docx/package.h"
#include "core/fix/change_comments.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
using docxutils::w;

ChangeRecord rec(std::string kind, xml::Element* p = nullptr) {
  ChangeRecord r;
  r.kind = std::move(kind);
  r._para = p;
  return r;
}

std::string comment(const std::string& id, const std::string& author, const std::string& text) {
  return "<w:comment w:id=\"" + id + "\"" + (author.empty() ? "" : " w:author=\"" + author + "\"") +
         "><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:comment>";
}

// A paragraph anchoring comment `id` as Word writes it.
std::string anchored(const std::string& text, const std::string& id) {
  return "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t>" + text +
         "</w:t></w:r><w:commentRangeEnd w:id=\"" + id +
         "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" +
         id + "\"/></w:r></w:p>";
}

std::vector<std::string> ids_of(const xml::Element& comments) {
  std::vector<std::string> out;
  for (auto* c : comments.findall(w("comment"))) out.push_back(c->get_or(w("id")));
  return out;
}

TEST(ChangeCommentText, ByKind) {
  ChangeRecord h = rec("heading");
  h.new_name = "Heading1";
  EXPECT_EQ(_comment_text_for_change(h), "标题样式：（无样式） → Heading1，套样式后可生成目录");
  h.old = "a1";
  h.new_name.clear();
  h.new_ = "b2";
  EXPECT_EQ(_comment_text_for_change(h), "标题样式：a1 → b2，套样式后可生成目录");
  ChangeRecord p = rec("punctuation");
  EXPECT_EQ(_comment_text_for_change(p), "标点修正：半角→全角（0处）");
  p.count = 3;
  EXPECT_EQ(_comment_text_for_change(p), "标点修正：半角→全角（3处）");
  ChangeRecord t = rec("table");
  t.header_rows = std::vector<int>{1, 2};
  EXPECT_NE(_comment_text_for_change(t).find("栏目线加在第1行、第2行下方；"), std::string::npos);
  t.header_rows = std::vector<int>{};
  EXPECT_NE(_comment_text_for_change(t).find("栏目线加在第1行下方；"), std::string::npos);
  ChangeRecord n = rec("numbering");
  EXPECT_EQ(_comment_text_for_change(n), "自动编号已转为正文（移除 numPr，保留文字）");
  n.note = "（1）";
  EXPECT_EQ(_comment_text_for_change(n), "自动编号“（1）”已转为文字（移除 numPr，编号照旧显示）");
  ChangeRecord s = rec("suspected_caption");
  s.note = "看这里";
  EXPECT_EQ(_comment_text_for_change(s), "看这里");
  EXPECT_EQ(_comment_text_for_change(rec("table_note")), "题注格式：按模板修正");
  EXPECT_EQ(_comment_text_for_change(rec("structural")), "格式修正：按模板调整");
  EXPECT_EQ(_comment_text_for_change(rec("")), "格式修正：按模板调整");
  EXPECT_NE(_comment_text_for_change(rec("keywords_note")).find("核对\"关键词：\"标签"), std::string::npos);
}

TEST(ApplyComments, NoParagraphNoPart) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(dir.file("a.docx"), {.body = tu::para("x")});
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {rec("margin")}, repl), 0);
  EXPECT_TRUE(repl.empty());
}

TEST(ApplyComments, FirstCommentAndRegistration) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(dir.file("a.docx"), {.body = tu::para("第一章 绪论")});
  auto doc = docxutils::load(src);
  auto* p = doc.root->find_descendant(w("p"));
  ChangeRecord h = rec("heading", p);
  h.new_ = h.new_name = "Heading1";
  docxutils::PartReplacements repl;
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {h}, repl), 1);
  ASSERT_TRUE(repl.contains("word/comments.xml"));
  ASSERT_TRUE(repl.contains("[Content_Types].xml"));
  ASSERT_TRUE(repl.contains("word/_rels/document.xml.rels"));
  auto comments = xml::parse(*repl.get("word/comments.xml"));
  auto* c = comments->find(w("comment"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_or(w("id")), "0");
  EXPECT_EQ(c->get_or(w("author")), "Velmora");
  EXPECT_EQ(c->get_or(w("initials")), "QMVR");
  EXPECT_EQ(c->itertext(), "标题样式：（无样式） → Heading1，套样式后可生成目录");
  EXPECT_NE(p->find(w("commentRangeStart")), nullptr);
}

TEST(ApplyComments, IdsHintsAndDuplicateTest) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(
      dir.file("a.docx"),
      {.body = anchored("表1 数据", "5") + tu::para("正文"),
       .comments = comment("1", "导师", "a") + comment("5", "导师", "题注格式：按模板修正") +
                   comment("x", "导师", "b")});
  auto doc = docxutils::load(src);
  auto doc_paras = doc.root->find(w("body"))->findall(w("p"));
  ASSERT_EQ(doc_paras.size(), 2u);
  auto* cap = doc_paras[0];
  ChangeList changes = {rec("table_note", cap), rec("body", doc_paras[1]), rec("body", doc_paras[1]),
                        rec("suspected_caption", doc_paras[1])};
  docxutils::PartReplacements repl;
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, changes, repl), 3);
  auto comments = xml::parse(*repl.get("word/comments.xml"));
  // The table note duplicates the supervisor's text and is passed over without using an id.
  EXPECT_EQ(ids_of(*comments), (std::vector<std::string>{"1", "5", "x", "6", "7", "8"}));
  auto all = comments->findall(w("comment"));
  EXPECT_EQ(all[3]->get_or(w("author")), "Velmora");
  EXPECT_EQ(all[5]->get_or(w("author")), "Velmora·提示");
  EXPECT_EQ(all[5]->get_or(w("initials")), "TS");
  EXPECT_EQ(doc_paras[1]->findall(w("commentRangeStart")).size(), 3u);
}

TEST(StripOurComments, OwnGoneOthersKeptWithMarks) {
  tu::TempDir dir;
  // A text box paragraph nested inside a run of an outer paragraph carries an own comment.
  const std::string textbox =
      "<w:p><w:r><w:t>外</w:t></w:r><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\">"
      "<v:textbox><w:txbxContent>" + anchored("框内", "4") +
      "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
  const std::string src = tu::make_docx(
      dir.file("a.docx"),
      {.body = anchored("一", "1") + anchored("二", "2") + anchored("三", "3") + textbox +
               anchored("五", "7") + anchored("六", "8"),
       .comments = comment("1", "Velmora", "x") + comment("2", "导师", "y") +
                   comment("3", "Velmora·提示", "z") + comment("4", "Velmora", "t") +
                   comment("7", "VelmoraX", "u") + comment("8", "", "v") +
                   "<w:comment w:author=\"Velmora\"><w:p/></w:comment>"});
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  EXPECT_EQ(_strip_our_comments(*doc.pkg, *doc.root, repl), 3);
  auto comments = xml::parse(*repl.get("word/comments.xml"));
  EXPECT_EQ(ids_of(*comments), (std::vector<std::string>{"2", "7", "8", ""}));
  std::vector<std::string> left;
  for (auto* e : doc.root->descendants())
    if (e->tag == w("commentRangeStart") || e->tag == w("commentRangeEnd") ||
        e->tag == w("commentReference"))
      left.push_back(e->get_or(w("id")));
  EXPECT_EQ(left, (std::vector<std::string>{"2", "2", "2", "7", "7", "7", "8", "8", "8"}));
  // The run that held a removed reference goes with it; another author's stays.
  auto body_ps = doc.root->find(w("body"))->findall(w("p"));
  EXPECT_EQ(body_ps[0]->findall(w("r")).size(), 1u);
  EXPECT_EQ(body_ps[1]->findall(w("r")).size(), 2u);
  EXPECT_EQ(doc.root->find_descendant(w("txbxContent"))->find_descendant(w("p"))->findall(w("r")).size(), 1u);
}

TEST(StripOurComments, OthersOnlyTouchesNothing) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(
      dir.file("a.docx"), {.body = anchored("一", "1"), .comments = comment("1", "导师", "x")});
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  EXPECT_EQ(_strip_our_comments(*doc.pkg, *doc.root, repl), 0);
  EXPECT_TRUE(repl.empty());
}

TEST(StripOurComments, CommentsPartUnderAnotherName) {
  tu::TempDir dir;
  tu::Parts parts = tu::docx_parts({.body = anchored("一", "3")});
  for (auto& [name, data] : parts)
    if (name == "word/_rels/document.xml.rels")
      data = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/comments\" Target=\"comments1.xml\"/></Relationships>";
  parts.emplace_back("word/comments1.xml", tu::comments_xml(comment("3", "Velmora", "旧")));
  const std::string src = dir.file("a.docx");
  tu::write_zip(src, parts);
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  EXPECT_EQ(_strip_our_comments(*doc.pkg, *doc.root, repl), 1);
  ASSERT_TRUE(repl.contains("word/comments1.xml"));
  EXPECT_FALSE(repl.contains("word/comments.xml"));
  auto* p = doc.root->find_descendant(w("p"));
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {rec("body", p)}, repl), 1);
  auto comments = xml::parse(*repl.get("word/comments1.xml"));
  EXPECT_EQ(ids_of(*comments), (std::vector<std::string>{"4"}));  // above the removed 3
  EXPECT_FALSE(repl.contains("word/comments.xml"));
}

}  // namespace
}  // namespace velmora::headings_fix
