#include "core/docx/comments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/regex.h"
#include "core/docx/package.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::docxutils {
namespace {

std::string ctq(const std::string& local) { return xml::qname(CT_NS, local); }
std::string relq(const std::string& local) { return xml::qname(REL_NS, local); }

std::unique_ptr<xml::Element> types(const std::string& inner) {
  return xml::parse("<Types xmlns=\"" + CT_NS + "\">" + inner + "</Types>");
}

std::unique_ptr<xml::Element> rels(const std::vector<std::string>& ids,
                                   const std::string& extra = "") {
  std::string s = "<Relationships xmlns=\"" + REL_NS + "\">";
  for (const auto& id : ids)
    s += "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""
         " Target=\"styles.xml\"/>";
  s += extra + "</Relationships>";
  return xml::parse(s);
}

std::vector<std::string> attr_names(const xml::Element& e) {
  std::vector<std::string> out;
  for (const auto& a : e.attrs) out.push_back(a.name);
  return out;
}

TEST(CommentsRegistration, ContentTypesOverrideAddedOnce) {
  auto root = types("<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  _ensure_content_types_comments(*root);
  auto overrides = root->findall(ctq("Override"));
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(attr_names(*overrides[0]), (std::vector<std::string>{"PartName", "ContentType"}));
  EXPECT_EQ(overrides[0]->get_or("PartName"), "/word/comments.xml");
  EXPECT_EQ(overrides[0]->get_or("ContentType"), COMMENTS_CT);

  _ensure_content_types_comments(*root);
  EXPECT_EQ(root->findall(ctq("Override")).size(), 1u);
}

TEST(CommentsRegistration, ContentTypesExistingOverrideKept) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // (existing PartName, part to register)
      {"/word/comments.xml", "word/comments.xml"},
      {"/Word/Comments.xml", "word/comments.xml"},  // part names ignore ASCII case
      {"/word/comments1.xml", "word/comments1.xml"},
  };
  for (const auto& [existing, part] : cases) {
    SCOPED_TRACE(existing);
    auto root = types("<Override PartName=\"" + existing + "\" ContentType=\"text/odd\"/>");
    _ensure_content_types_comments(*root, part);
    auto overrides = root->findall(ctq("Override"));
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides[0]->get_or("ContentType"), "text/odd");
  }
  // Another part's override does not register ours.
  auto root = types("<Override PartName=\"/word/comments.xml\" ContentType=\"x\"/>");
  _ensure_content_types_comments(*root, "word/comments1.xml");
  auto overrides = root->findall(ctq("Override"));
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides[1]->get_or("PartName"), "/word/comments1.xml");
}

TEST(CommentsRegistration, RelationshipIdIsFirstFree) {
  struct Case {
    std::vector<std::string> ids;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "rId1"},
      {{"rId1", "rId2", "rId4"}, "rId3"},
      {{"rId10", "rId11"}, "rId1"},
      {{"rId1", "RID2", "rId02", ""}, "rId2"},  // ids compare as exact strings
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    auto root = rels(c.ids);
    auto id = _ensure_doc_rels_comments(*root);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.want);
    auto all = root->findall(relq("Relationship"));
    ASSERT_EQ(all.size(), c.ids.size() + 1);
    const xml::Element* added = all.back();
    EXPECT_EQ(attr_names(*added), (std::vector<std::string>{"Id", "Type", "Target"}));
    EXPECT_EQ(added->get_or("Id"), c.want);
    EXPECT_EQ(added->get_or("Type"), COMMENTS_REL);
    EXPECT_EQ(added->get_or("Target"), "comments.xml");
  }
}

TEST(CommentsRegistration, ExistingCommentsRelationshipKept) {
  const std::string other_target =
      "<Relationship Id=\"rId7\" Type=\"" + COMMENTS_REL + "\" Target=\"comments1.xml\"/>";
  auto root = rels({"rId1"}, other_target);
  EXPECT_EQ(_ensure_doc_rels_comments(*root), std::optional<std::string>("rId7"));
  EXPECT_EQ(root->findall(relq("Relationship")).size(), 2u);

  // Without an Id it cannot be returned, but a second one is still not added.
  auto no_id = rels({"rId1"}, "<Relationship Type=\"" + COMMENTS_REL + "\" Target=\"c.xml\"/>");
  EXPECT_EQ(_ensure_doc_rels_comments(*no_id), std::nullopt);
  EXPECT_EQ(no_id->findall(relq("Relationship")).size(), 2u);
}

// --- markers ---

std::unique_ptr<xml::Element> para(const std::string& inner) {
  return xml::parse("<w:p xmlns:w=\"" + W + "\">" + inner + "</w:p>");
}

// "local" or "local#id" for each child, so a test reads the paragraph's shape at a glance.
std::vector<std::string> shape(const xml::Element& p) {
  std::vector<std::string> out;
  for (const xml::Element* c : p.children()) {
    std::string s(c->local());
    if (auto id = c->get(w("id"))) s += "#" + *id;
    if (c->local() == "r") {
      if (const xml::Element* ref = c->find(w("commentReference")))
        s += "(ref#" + ref->get_or(w("id")) + ")";
    }
    out.push_back(s);
  }
  return out;
}

TEST(CommentsMarker, RangeCoversTheWholeParagraph) {
  struct Case {
    std::string name;
    std::string inner;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"no pPr", "<w:r><w:t>甲</w:t></w:r><w:r><w:t>乙</w:t></w:r>",
       {"commentRangeStart#3", "r", "r", "commentRangeEnd#3", "r(ref#3)"}},
      {"with pPr", "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:bookmarkStart w:id=\"0\"/><w:r/>",
       {"pPr", "commentRangeStart#3", "bookmarkStart#0", "r", "commentRangeEnd#3", "r(ref#3)"}},
      {"empty", "", {"commentRangeStart#3", "commentRangeEnd#3", "r(ref#3)"}},
      {"pPr only", "<w:pPr/>", {"pPr", "commentRangeStart#3", "commentRangeEnd#3", "r(ref#3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = para(c.inner);
    xml::Element comments(w("comments"));
    add_comment_marker(*p, 3, "说明", comments);
    EXPECT_EQ(shape(*p), c.want);
    const xml::Element* ref_run = p->child(p->child_count() - 1);
    const xml::Element* rstyle = ref_run->find(w("rPr"))->find(w("rStyle"));
    ASSERT_NE(rstyle, nullptr);
    EXPECT_EQ(rstyle->get_or(w("val")), "CommentReference");
    EXPECT_EQ(ref_run->child_count(), 2u);
    EXPECT_EQ(comments.child_count(), 1u);
  }
}

TEST(CommentsMarker, SecondCommentEnclosesTheFirst) {
  auto p = para("<w:pPr/><w:r><w:t>文</w:t></w:r>");
  xml::Element comments(w("comments"));
  add_comment_marker(*p, 0, "一", comments);
  add_comment_marker(*p, 1, "二", comments);
  EXPECT_EQ(shape(*p),
            (std::vector<std::string>{"pPr", "commentRangeStart#1", "commentRangeStart#0", "r",
                                      "commentRangeEnd#0", "r(ref#0)", "commentRangeEnd#1",
                                      "r(ref#1)"}));
}

TEST(CommentsMarker, CommentBody) {
  auto p = para("");
  xml::Element comments(w("comments"));
  const std::string body = "  第一行\n第二行 <&> ";
  add_comment_marker(*p, 12, body, comments, HINT_AUTHOR, HINT_INITIALS);
  ASSERT_EQ(comments.child_count(), 1u);
  const xml::Element* c = comments.child(0);
  EXPECT_EQ(c->tag, w("comment"));
  EXPECT_EQ(attr_names(*c), (std::vector<std::string>{w("id"), w("author"), w("date"),
                                                      w("initials")}));
  EXPECT_EQ(c->get_or(w("id")), "12");
  EXPECT_EQ(c->get_or(w("author")), "Velmora·提示");
  EXPECT_EQ(c->get_or(w("initials")), "TS");
  // One paragraph, one run, one text: line feeds stay inside the text.
  ASSERT_EQ(c->child_count(), 1u);
  const xml::Element* cp = c->child(0);
  ASSERT_EQ(cp->child_count(), 1u);
  ASSERT_EQ(cp->child(0)->child_count(), 1u);
  const xml::Element* t = cp->child(0)->child(0);
  EXPECT_EQ(t->tag, w("t"));
  EXPECT_EQ(t->text, body);
  EXPECT_EQ(t->get_or(xml::qname(XML_NS, "space")), "preserve");

  // The text survives a write and a read unchanged.
  auto back = xml::parse(to_doc_xml(comments));
  EXPECT_EQ(back->find_descendant(w("t"))->text, body);
}

TEST(CommentsMarker, DefaultAuthorIsTheProduct) {
  auto p = para("");
  xml::Element comments(w("comments"));
  add_comment_marker(*p, 0, "改", comments);
  EXPECT_EQ(comments.child(0)->get_or(w("author")), "Velmora");
  EXPECT_EQ(comments.child(0)->get_or(w("initials")), "QMVR");
  EXPECT_EQ(DEFAULT_AUTHOR, PRODUCT_NAME);
  EXPECT_TRUE(HINT_AUTHOR.starts_with(PRODUCT_NAME + "·"));
}

// The date ends in Z, so it must be UTC even on a machine whose clock runs in another zone.
TEST(CommentsMarker, DateIsUtc) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "CST-8", 1);  // UTC+8, like the machines of most users
  tzset();

  auto p = para("");
  xml::Element comments(w("comments"));
  std::time_t before = std::time(nullptr);
  add_comment_marker(*p, 0, "x", comments);
  std::time_t after = std::time(nullptr);
  std::string date = comments.child(0)->get_or(w("date"));

  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();

  static const text::Regex FORM(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)");
  ASSERT_TRUE(FORM.matches(date)) << date;
  std::tm tm{};
  ASSERT_NE(strptime(date.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr);
  std::time_t written = timegm(&tm);
  EXPECT_GE(written, before - 1) << date;
  EXPECT_LE(written, after + 1) << date;
}

TEST(CommentsRegistration, PartsAreWrittenWithDefaultNamespace) {
  auto ct_root = types("");
  _ensure_content_types_comments(*ct_root);
  std::string ct_text = to_doc_xml(*ct_root);
  EXPECT_NE(ct_text.find("<Types xmlns=\"" + CT_NS + "\"><Override PartName="), std::string::npos)
      << ct_text;

  // A new root built in code (no source declarations) gets the default namespace too.
  xml::register_namespace("", REL_NS);
  xml::Element rels_root(relq("Relationships"));
  _ensure_doc_rels_comments(rels_root);
  std::string rels_text = to_doc_xml(rels_root);
  EXPECT_NE(rels_text.find("<Relationships xmlns=\"" + REL_NS + "\"><Relationship Id=\"rId1\""),
            std::string::npos)
      << rels_text;
  EXPECT_EQ(xml::registered_prefix(REL_NS), std::optional<std::string>(""));
}

}  // namespace
}  // namespace velmora::docxutils
