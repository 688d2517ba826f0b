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

// The record keeps a bare pointer into a loaded document tree, so that document must outlive it.
// Leaving `p` out gives a record with no place for a comment, which is enough for the tests that
// look at text alone.
ChangeRecord rec(std::string kind, xml::Element* p = nullptr) {
  ChangeRecord r;
  r.kind = std::move(kind);
  r._para = p;
  return r;
}

// An empty author leaves the w:author attribute out altogether instead of writing an empty one.
// Texts are joined in without XML escaping, so callers must pass strings free of markup
// characters.
std::string comment(const std::string& id, const std::string& author, const std::string& text) {
  return "<w:comment w:id=\"" + id + "\"" + (author.empty() ? "" : " w:author=\"" + author + "\"") +
         "><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:comment>";
}

// A paragraph anchoring comment `id` as Word writes it.
std::string anchored(const std::string& text, const std::string& id) {
  // Start mark, end mark and reference carry the same id, and the reference sits in a run of its
  // own. Each such paragraph therefore has two runs and three marks, the numbers the removal tests
  // count on.
  return "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t>" + text +
         "</w:t></w:r><w:commentRangeEnd w:id=\"" + id +
         "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" +
         id + "\"/></w:r></w:p>";
}

// Ids come back in document order, and a comment without w:id yields an empty string instead of
// being skipped, so the expected lists also show where such a comment stands.
std::vector<std::string> ids_of(const xml::Element& comments) {
  std::vector<std::string> out;
  for (auto* c : comments.findall(w("comment"))) out.push_back(c->get_or(w("id")));
  return out;
}

// Each change is a label, the value before and the value after. `set_shown` turns the list into
// the record's `old`, `new_` and `new_name`, so tests that use this helper check the same strings
// that reports get.
ChangeRecord shown(std::string kind, std::vector<ShownChange> changes, int level = 0) {
  ChangeRecord r = rec(std::move(kind));
  r.level = level;
  set_shown(r, std::move(changes));
  return r;
}

// Every kind has its fixed text, word for word: tools pick the tool's comments out by these
// texts, and the duplicate test of the hints compares them. The slots take the record's own
// display values.
TEST(ChangeCommentText, ByKind) {
  // The display name wins over the style id: with both set, the text says 标题 1 and not Heading1.
  ChangeRecord heading = rec("heading");
  heading.old = "正文";
  heading.new_ = "Heading1";
  heading.new_name = "标题 1";
  ChangeRecord off_outline = heading;
  off_outline.off_outline = true;  // the template's comment makes the level body text
  // With no `new_name` the text falls back to `new_`, and an empty `old` is written as （无样式）.
  ChangeRecord heading_bare = rec("heading");
  heading_bare.new_ = "Heading2";
  // The body text is fixed: neither these two changes nor the note set below may appear in it. An
  // empty change list gives the same sentence.
  ChangeRecord demoted = shown("body", {{"样式", "标题 2", "正文"}, {"字号", "五号", "小四"}});
  demoted.note = "原套标题样式，文本特征为正文，已降级";
  // Image, reference and reference heading texts do quote the record, but only the label and the
  // new value: 版式 嵌入型, without the old 浮动.
  ChangeRecord image = shown("image", {{"版式", "浮动", "嵌入型"}});
  ChangeRecord entry = shown("reference", {{"悬挂缩进", "0", "0.74 厘米"}});
  ChangeRecord ref_heading = shown("reference_heading", {{"对齐", "两端对齐", "居中"}});
  // Only the count reaches the comment, here 3处 for one comma and two brackets. The breakdown in
  // `new_` is left out, and a record whose count was never set reads 0处.
  ChangeRecord punct = rec("punctuation");
  punct.count = 3;
  punct.new_ = "半角逗号→全角逗号 ×1；半角括号→全角括号 ×2";
  ChangeRecord numbering = rec("numbering");
  numbering.old = "Word 自动编号“（1）”";
  numbering.new_ = "键入的文字“（1）”（编号照旧显示）";
  ChangeRecord table = rec("table");
  table.old = "含框线/竖线（非标准三线表）";
  // Header rows are listed one by one, so {1, 2} becomes 第1行、第2行. A list that is empty and one
  // that was never set both fall back to 第1行.
  table.header_rows = std::vector<int>{1, 2};
  ChangeRecord table_no_rows = rec("table");
  table_no_rows.header_rows = std::vector<int>{};
  // For this kind a note replaces the whole default sentence; without one the default appears, as
  // a later case checks.
  ChangeRecord suspected = rec("suspected_caption");
  suspected.note = "看这里";
  // Kinds with no text of their own, the empty kind among them, end in the general sentence,
  // whatever values they hold.
  ChangeRecord margin = rec("margin");
  margin.old = "2.54cm";
  margin.new_ = margin.new_name = "2.50cm";

  // This shared opening stops in mid-sentence because the row list follows it directly.
  const std::string table_text =
      "表格三线化：已改为学术三线表（顶线/底线 1.5 磅、表头栏目线 0.75 磅，取消竖线与内部横线）。栏目线加在";
  const std::vector<std::pair<ChangeRecord, std::string>> cases = {
      {heading, "标题样式：正文 → 标题 1，套样式后可生成目录"},
      {heading_bare, "标题样式：（无样式） → Heading2，套样式后可生成目录"},
      {off_outline, "标题样式：正文 → 标题 1"},
      {demoted, "正文格式：按模板统一字体/字号/缩进/行距"},
      {shown("body", {}), "正文格式：按模板统一字体/字号/缩进/行距"},
      {image, "图片处理：版式 嵌入型"},
      {entry, "参考文献条目：悬挂缩进 0.74 厘米"},
      {ref_heading, "参考文献标题：对齐 居中"},
      {numbering, "自动编号已转为正文（移除 numPr，保留文字）"},
      {punct, "标点修正：半角→全角（3处）"},
      {rec("punctuation"), "标点修正：半角→全角（0处）"},
      {rec("table_caption"), "题注格式：按模板修正"},
      {rec("figure_caption"), "题注格式：按模板修正"},
      {rec("table_note"), "题注格式：按模板修正"},
      {rec("figure_note"), "题注格式：按模板修正"},
      {table, table_text + "第1行、第2行下方；如与学校模板不符请核对此处。"},
      {table_no_rows, table_text + "第1行下方；如与学校模板不符请核对此处。"},
      {rec("table"), table_text + "第1行下方；如与学校模板不符请核对此处。"},
      {suspected, "看这里"},
      {rec("suspected_caption"), "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认"},
      {rec("appendix_note"),
       "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，请对照学校要求自行处理。"},
      {rec("keywords_note"),
       "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、具体关键词内容不加粗）。"},
      {shown("structural_title", {{"字号", "小四", "三号"}}), "格式修正：按模板调整"},
      {shown("structural", {{"首行缩进", "0", "2 字符"}}), "格式修正：按模板调整"},
      {margin, "格式修正：按模板调整"},
      {rec(""), "格式修正：按模板调整"},
  };
  for (const auto& [r, want] : cases) EXPECT_EQ(_comment_text_for_change(r), want) << r.kind;
}

// The display values of the change reports are made from the shown pieces.
TEST(ChangeCommentText, ReportValuesHoldTheCommentsWords) {
  // Pieces are joined as label, space, value, with ； between them: `old` takes the second field of
  // each change and `new_` the third.
  ChangeRecord r = shown("body", {{"字号", "五号", "小四"}, {"行距", "单倍", "固定值 20 磅"}});
  EXPECT_EQ(r.old, "字号 五号；行距 单倍");
  EXPECT_EQ(r.new_, "字号 小四；行距 固定值 20 磅");
  EXPECT_EQ(r.new_name, r.new_);
  ChangeRecord h = rec("heading");
  h.new_name = "论文一级标题";
  set_shown(h, {{"样式", "正文", "论文一级标题"}});
  EXPECT_EQ(h.new_name, "论文一级标题");  // a name already given stays
  // An empty list still gives `new_` a phrase. Without it, the reference text, which quotes
  // `new_`, would end after its colon.
  ChangeRecord nothing = rec("reference");
  set_shown(nothing, {});
  EXPECT_EQ(nothing.new_, "显示效果未变");
  EXPECT_EQ(_comment_text_for_change(nothing), "参考文献条目：显示效果未变");
}

TEST(ApplyComments, NoParagraphNoPart) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(dir.file("a.docx"), {.body = tu::para("x")});
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  // The record has no paragraph, so there is nothing to anchor. The result counts comments
  // written, and with none the package must gain neither a comments part nor its registration.
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {rec("margin")}, repl), 0);
  EXPECT_TRUE(repl.empty());
}

TEST(ApplyComments, FirstCommentAndRegistration) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(dir.file("a.docx"), {.body = tu::para("第一章 绪论")});
  auto doc = docxutils::load(src);
  // `p` points into the tree that `_apply_comments` edits in place, so the same pointer can be
  // checked for marks afterwards.
  auto* p = doc.root->find_descendant(w("p"));
  ChangeRecord h = rec("heading", p);
  h.level = 1;
  h.new_name = "Heading1";
  docxutils::PartReplacements repl;
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {h}, repl), 1);
  // The source has no comments part, so adding one takes three replacements: the part, its content
  // type and the relationship from the document. Word finds the part only through the last two.
  ASSERT_TRUE(repl.contains("word/comments.xml"));
  ASSERT_TRUE(repl.contains("[Content_Types].xml"));
  ASSERT_TRUE(repl.contains("word/_rels/document.xml.rels"));
  auto comments = xml::parse(*repl.get("word/comments.xml"));
  auto* c = comments->find(w("comment"));
  ASSERT_NE(c, nullptr);
  // With no earlier comments, numbering starts at 0.
  EXPECT_EQ(c->get_or(w("id")), "0");
  EXPECT_EQ(c->get_or(w("author")), "Velmora");
  EXPECT_EQ(c->get_or(w("initials")), "QMVR");
  EXPECT_EQ(c->itertext(), "标题样式：（无样式） → Heading1，套样式后可生成目录");
  EXPECT_NE(p->find(w("commentRangeStart")), nullptr);
}

TEST(ApplyComments, IdsHintsAndDuplicateTest) {
  tu::TempDir dir;
  // Comment 5 is anchored on the caption and already says what the table note would say. Comments
  // 1 and x have no anchor in the body; they are there for the id count.
  const std::string src = tu::make_docx(
      dir.file("a.docx"),
      {.body = anchored("表1 数据", "5") + tu::para("正文"),
       .comments = comment("1", "导师", "a") + comment("5", "导师", "题注格式：按模板修正") +
                   comment("x", "导师", "b")});
  auto doc = docxutils::load(src);
  auto doc_paras = doc.root->find(w("body"))->findall(w("p"));
  ASSERT_EQ(doc_paras.size(), 2u);
  auto* cap = doc_paras[0];
  // The text of this kind does not depend on the shown change, so it equals comment 5 even though
  // a size is recorded here.
  ChangeRecord note = rec("table_note", cap);
  set_shown(note, {{"字号", "五号", "小五"}});
  // The two body records are equal and share a paragraph, yet both get a comment. Four records
  // less the one duplicate make the expected 3.
  ChangeList changes = {note, rec("body", doc_paras[1]), rec("body", doc_paras[1]),
                        rec("suspected_caption", doc_paras[1])};
  docxutils::PartReplacements repl;
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, changes, repl), 3);
  // New ids continue above the highest numeric one, 5, so they run 6, 7, 8; the id x is no number
  // and does not disturb the count.
  auto comments = xml::parse(*repl.get("word/comments.xml"));
  // The table note duplicates the supervisor's text and is passed over without using an id.
  EXPECT_EQ(ids_of(*comments), (std::vector<std::string>{"1", "5", "x", "6", "7", "8"}));
  auto all = comments->findall(w("comment"));
  EXPECT_EQ(all[3]->get_or(w("author")), "Velmora");
  // A hint goes out under a second author name with its own initials, which lets readers tell it
  // from a comment on a change made.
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
  // Ids 1, 3 and 4 belong to the tool under its two author names. VelmoraX only starts with the
  // name, 8 has no author, and the last comment has the right author but no id; these three must
  // stay.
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
  // Collecting over all descendants also reaches the text box, so marks left behind in the nested
  // paragraph would show up here.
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
  // The only comment is another author's, so the count is 0 and the part must not be rewritten at
  // all.
  const std::string src = tu::make_docx(
      dir.file("a.docx"), {.body = anchored("一", "1"), .comments = comment("1", "导师", "x")});
  auto doc = docxutils::load(src);
  docxutils::PartReplacements repl;
  EXPECT_EQ(_strip_our_comments(*doc.pkg, *doc.root, repl), 0);
  EXPECT_TRUE(repl.empty());
}

TEST(StripOurComments, CommentsPartUnderAnotherName) {
  tu::TempDir dir;
  // The relationships part is replaced so that the comments part is reachable only through its
  // relationship type. Code that assumed the usual part name would find nothing here.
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
  // The same `repl` is passed on, so this call must build on the stripped part held there and not
  // on the package's copy, which would bring the old comment back.
  EXPECT_EQ(_apply_comments(*doc.pkg, *doc.root, {rec("body", p)}, repl), 1);
  auto comments = xml::parse(*repl.get("word/comments1.xml"));
  EXPECT_EQ(ids_of(*comments), (std::vector<std::string>{"4"}));  // above the removed 3
  EXPECT_FALSE(repl.contains("word/comments.xml"));
}

}  // namespace
}  // namespace velmora::headings_fix
