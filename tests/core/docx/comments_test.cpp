/*
 * Checks how Word comments get into a docx package: the registration of a comments part, the marks
 * placed in a paragraph, the choice of ids, and the finished file. The first tests work on small
 * XML trees built from string fragments and compare flattened descriptions of them, so a failure
 * shows a whole paragraph or id list. The package tests write a zip into a temporary directory,
 * open it and inspect the replacement texts or the output. Their shared path is comment_pass,
 * which needs its steps in order: get the comments part, take ids from the source, mark
 * paragraphs, then serialize both trees into the replacement map and write the file.
 */
#include "core/docx/comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/regex.h"
#include "base/text.h"
#include "test_util.h"
#include "core/docx/package.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::docxutils {
namespace {

// Tags are compared as namespace-qualified names, so elements that the fixtures write without a
// prefix have to be looked up through these two helpers.
std::string ctq(const std::string& local) { return xml::qname(CT_NS, local); }
std::string relq(const std::string& local) { return xml::qname(REL_NS, local); }

// The default namespace on the root makes unprefixed children in `inner` belong to CT_NS, which is
// what lets ctq find them.
std::unique_ptr<xml::Element> types(const std::string& inner) {
  return xml::parse("<Types xmlns=\"" + CT_NS + "\">" + inner + "</Types>");
}

// Each listed id becomes a styles relationship with the same target, so none of them counts as a
// comments relationship and only the ids matter. `extra` goes in last, after all the listed ids.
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

// Keeps the order in which the element holds its attributes, so comparing the result checks the
// attribute order as well as the names.
std::vector<std::string> attr_names(const xml::Element& e) {
  std::vector<std::string> out;
  for (const auto& a : e.attrs) out.push_back(a.name);
  return out;
}

TEST(CommentsRegistration, ContentTypesOverrideAddedOnce) {
  // Starts with a Default entry that covers xml files in general. The test expects a specific
  // Override to be added all the same.
  auto root = types("<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  _ensure_content_types_comments(*root);
  auto overrides = root->findall(ctq("Override"));
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(attr_names(*overrides[0]), (std::vector<std::string>{"PartName", "ContentType"}));
  EXPECT_EQ(overrides[0]->get_or("PartName"), "/word/comments.xml");
  EXPECT_EQ(overrides[0]->get_or("ContentType"), COMMENTS_CT);

  // The second call has to recognise the Override that the first one put in the same tree.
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
    // The odd content type works as a tracer: had the existing entry been replaced or rewritten,
    // "text/odd" would be gone even though the count was still one.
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
  // Index 1 shows that the new Override is appended behind the existing one rather than put in
  // front of it.
  EXPECT_EQ(overrides[1]->get_or("PartName"), "/word/comments1.xml");
}

TEST(CommentsRegistration, RelationshipIdIsFirstFree) {
  struct Case {
    std::vector<std::string> ids;
    std::string want;
  };
  // Ids are tried upwards from rId1 and the first gap wins: with 1, 2 and 4 taken the result is
  // rId3, not rId5. In the third row rId10 and rId11 must not make rId1 look taken, as a prefix
  // comparison would. In the last row neither RID2 nor rId02 blocks rId2.
  const std::vector<Case> cases = {
      {{}, "rId1"},
      {{"rId1", "rId2", "rId4"}, "rId3"},
      {{"rId10", "rId11"}, "rId1"},
      {{"rId1", "RID2", "rId02", ""}, "rId2"},  // ids compare as exact strings
  };
  for (const auto& c : cases) {
    // The cases have no names, so the id list itself labels a failure.
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    auto root = rels(c.ids);
    auto id = _ensure_doc_rels_comments(*root);
    // Stops the test here when no id came back, because the next line dereferences the optional.
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.want);
    auto all = root->findall(relq("Relationship"));
    ASSERT_EQ(all.size(), c.ids.size() + 1);
    // Taking the last child also checks that the new relationship is appended after those already
    // there.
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
  // The existing relationship is recognised by its Type. Its target is comments1.xml, not the
  // default comments.xml, and its rId7 is still returned with nothing added.
  auto root = rels({"rId1"}, other_target);
  EXPECT_EQ(_ensure_doc_rels_comments(*root), std::optional<std::string>("rId7"));
  EXPECT_EQ(root->findall(relq("Relationship")).size(), 2u);

  // Without an Id it cannot be returned, but a second one is still not added.
  auto no_id = rels({"rId1"}, "<Relationship Type=\"" + COMMENTS_REL + "\" Target=\"c.xml\"/>");
  // An empty result therefore does not mean that nothing is registered. A caller can't treat it as
  // a request to add a relationship itself.
  EXPECT_EQ(_ensure_doc_rels_comments(*no_id), std::nullopt);
  EXPECT_EQ(no_id->findall(relq("Relationship")).size(), 2u);
}

// --- markers ---

std::unique_ptr<xml::Element> para(const std::string& inner) {
  // Declares the w prefix on the paragraph, so that the fragments in the cases can use it without
  // declaring it again.
  return xml::parse("<w:p xmlns:w=\"" + W + "\">" + inner + "</w:p>");
}

// "local" or "local#id" for each child, so a test reads the paragraph's shape at a glance.
std::vector<std::string> shape(const xml::Element& p) {
  // Looks at direct children only. A hyperlink shows up as one entry, and runs inside it are not
  // listed.
  std::vector<std::string> out;
  for (const xml::Element* c : p.children()) {
    std::string s(c->local());
    // Any child that carries a w:id gets the suffix, bookmarks included, which is why
    // "bookmarkStart#0" can appear beside the comment marks.
    if (auto id = c->get(w("id"))) s += "#" + *id;
    // A run that holds a reference reads "r(ref#3)" and any other run is a plain "r", so the two
    // kinds can be told apart in the expected lists.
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
  // The start mark goes behind pPr when there is one, because WordprocessingML requires the
  // properties to be a paragraph's first child. Everything else, a leading bookmark included,
  // falls inside the range. An empty paragraph still gets all three pieces, with nothing between
  // start and end.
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
    // None of these cases ends in a page or column break, so the reference run is the last child.
    // With a trailing break it would not be, as the next test shows.
    const xml::Element* ref_run = p->child(p->child_count() - 1);
    const xml::Element* rstyle = ref_run->find(w("rPr"))->find(w("rStyle"));
    ASSERT_NE(rstyle, nullptr);
    EXPECT_EQ(rstyle->get_or(w("val")), "CommentReference");
    // The run holds its properties and the reference and nothing more.
    EXPECT_EQ(ref_run->child_count(), 2u);
    // One call adds one comment to the comments tree as well as the marks to the paragraph. The
    // two trees are joined only by the id.
    EXPECT_EQ(comments.child_count(), 1u);
  }
}

// A page or column break that ends a paragraph stays its last content: the end marks stand
// before it (a run of text that ends in the break is split there, the break keeping the run's
// properties), so every viewer breaks where the author did.
TEST(CommentsMarker, EndMarksStandBeforeATrailingBreak) {
  // Runs as "r[rPr,t,br]": what each holds.
  auto layout = [](const xml::Element& p) {
    std::vector<std::string> out;
    for (const xml::Element* c : p.children()) {
      std::string s(c->local());
      // Ordinary runs are spelled out with their contents, because the point here is where a run
      // gets split. The reference run shrinks to "ref", since its contents are checked elsewhere.
      if (c->local() == "r" && c->find(w("commentReference")) == nullptr) {
        std::vector<std::string> inner;
        for (const xml::Element* k : c->children()) inner.push_back(std::string(k->local()));
        s += "[" + text::join(inner, ",") + "]";
      } else if (c->local() == "r") {
        s = "ref";
      }
      out.push_back(s);
    }
    return text::join(out, " ");
  };
  const std::string page = "<w:br w:type=\"page\"/>";
  // What counts as trailing is decided by what follows the break: a bookmark's end, a
  // lastRenderedPageBreak or a run with only properties doesn't count as content, while text does.
  // When a run of text is split, its rPr appears in both halves, as in r[rPr,t] and r[rPr,br]. A
  // w:br without a type is a line break and stays inside the range. A break nested in a hyperlink
  // isn't moved, so the end marks follow the hyperlink.
  const struct {
    const char* what;
    std::string inner;
    std::string want;
  } cases[] = {
      {"break in a run of its own", "<w:r><w:t>甲</w:t></w:r><w:r>" + page + "</w:r>",
       "commentRangeStart r[t] commentRangeEnd ref r[br]"},
      {"break ending a run of text", "<w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t>" + page + "</w:r>",
       "commentRangeStart r[rPr,t] commentRangeEnd ref r[rPr,br]"},
      {"column break before a bookmark's end",
       "<w:r><w:t>甲</w:t><w:br w:type=\"column\"/><w:lastRenderedPageBreak/></w:r><w:bookmarkEnd w:id=\"1\"/>",
       "commentRangeStart r[t] commentRangeEnd ref r[br,lastRenderedPageBreak] bookmarkEnd"},
      {"break behind an empty run", "<w:r>" + page + "</w:r><w:r><w:rPr/></w:r>",
       "commentRangeStart commentRangeEnd ref r[br] r[rPr]"},
      {"a line break is text", "<w:r><w:t>甲</w:t><w:br/></w:r>", "commentRangeStart r[t,br] commentRangeEnd ref"},
      {"text after the break", "<w:r>" + page + "<w:t>乙</w:t></w:r>",
       "commentRangeStart r[br,t] commentRangeEnd ref"},
      {"break inside a hyperlink is left", "<w:hyperlink><w:r>" + page + "</w:r></w:hyperlink>",
       "commentRangeStart hyperlink commentRangeEnd ref"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = para(c.inner);
    xml::Element comments(w("comments"));
    add_comment_marker(*p, 3, "说明", comments);
    EXPECT_EQ(layout(*p), c.want);
  }
  // A second comment nests around the first and leaves the break last; taking both away
  // leaves the split runs, which the next comment finds as they are.
  auto p = para("<w:pPr/><w:r><w:t>甲</w:t>" + page + "</w:r>");
  // The same comments tree receives all three comments of this part of the test. Removing marks
  // below works on the body alone and is not given this tree.
  xml::Element comments(w("comments"));
  add_comment_marker(*p, 0, "一", comments);
  // The first call has already split the run, so this one meets a run that holds only the break.
  // Its start mark lands directly behind pPr, and its end mark goes behind the first reference run
  // but still before the break.
  add_comment_marker(*p, 1, "二", comments);
  EXPECT_EQ(shape(*p), (std::vector<std::string>{"pPr", "commentRangeStart#1", "commentRangeStart#0", "r",
                                                 "commentRangeEnd#0", "r(ref#0)", "commentRangeEnd#1", "r(ref#1)",
                                                 "r"}));
  auto body = std::make_unique<xml::Element>(w("body"));
  // The body takes ownership of the paragraph and `p` is empty after the move. From here on the
  // paragraph is reached through the pointer that append returned, which is valid as long as
  // `body` lives.
  xml::Element* held = body->append(std::move(p));
  remove_comment_marks(*body, {"0", "1"});
  // The baseline is taken after the split, not before it: removing marks does not join the halves
  // again. What must hold is that a further add and remove neither splits once more nor leaves
  // anything behind.
  const std::string bare = xml::serialize(*held);
  add_comment_marker(*held, 2, "三", comments);
  remove_comment_marks(*body, {"2"});
  EXPECT_EQ(xml::serialize(*held), bare);
}

// Removing comments takes their marks out and the runs that only carried a reference mark
// with them; every other run and every other comment's marks stay.
TEST(CommentsMarker, RemovedMarksTakeTheirEmptyRunsAlong) {
  // A reference run with the same style and id that add_comment_marker writes, for placing where
  // that function would not put it: inside a hyperlink or a text box.
  const std::string ref_run =
      "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"3\"/></w:r>";
  struct Case {
    std::string name, inner;
    std::vector<std::string> want;
    // Counts the runs that were taken out, not the comments or the marks. It is 0 when the
    // reference shared its run with text, because that run stays.
    int removed;
  };
  // Apart from the second row, each case also gets a freshly written comment 3, which accounts for
  // one removed run. The leftover bare run and the emptied run in the hyperlink each make it 2. An
  // empty run goes only if it carries the CommentReference style: the one with w:b is just as
  // empty but stays, so its count is 1.
  const std::vector<Case> cases = {
      {"a marker written here", "", {}, 1},
      {"the reference shares a run with text",
       "<w:commentRangeStart w:id=\"3\"/><w:r><w:t>甲</w:t><w:commentReference w:id=\"3\"/></w:r>"
       "<w:commentRangeEnd w:id=\"3\"/>",
       {"r"}, 0},
      {"another comment stays",
       "<w:commentRangeStart w:id=\"4\"/><w:r><w:t>甲</w:t></w:r><w:commentRangeEnd w:id=\"4\"/>"
       "<w:r><w:commentReference w:id=\"4\"/></w:r>",
       {"commentRangeStart#4", "r", "commentRangeEnd#4", "r(ref#4)"}, 1},
      {"a bare reference run an earlier removal left",
       "<w:r><w:t>甲</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr></w:r>", {"r"}, 2},
      {"an empty run of the author's own stays", "<w:r><w:rPr><w:b/></w:rPr></w:r>", {"r"}, 1},
      {"an emptied run inside a hyperlink goes, the hyperlink stays",
       "<w:hyperlink><w:r><w:t>链接</w:t></w:r>" + ref_run + "</w:hyperlink>", {"hyperlink"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's content, then a comment 3 written as add_comment_marker writes it.
    auto p = para(c.inner);
    xml::Element comments(w("comments"));
    // This case brings its own marks for id 3, placed so that the reference sits beside text.
    // Adding another comment 3 would bring in a removable run and spoil the expected 0.
    if (c.name != "the reference shares a run with text") add_comment_marker(*p, 3, "说明", comments);
    auto doc = std::make_unique<xml::Element>(w("body"));
    xml::Element* held = doc->append(std::move(p));
    EXPECT_EQ(remove_comment_marks(*doc, {"3"}), c.removed);
    // The shape also proves that the start and end marks are gone, which the run count alone would
    // not show.
    EXPECT_EQ(shape(*held), c.want);
  }
  // A text box's paragraph inside a run of another paragraph is cleaned the same way.
  auto outer = para("<w:r><w:t>外</w:t></w:r><w:r><w:pict><w:txbxContent><w:p>" + ref_run +
                    "</w:p></w:txbxContent></w:pict></w:r>");
  // The element passed in may be a paragraph itself. The search goes down through the run, the
  // picture and the text box to the inner paragraph.
  EXPECT_EQ(remove_comment_marks(*outer, {"3"}), 1);
  // Only the emptied run disappears. The inner paragraph stays without children, and the outer run
  // that holds the text box is kept, so two outer runs remain.
  EXPECT_EQ(outer->find_descendant(w("txbxContent"))->find(w("p"))->child_count(), 0u);
  EXPECT_EQ(outer->findall(w("r")).size(), 2u);
}

TEST(CommentsMarker, SecondCommentEnclosesTheFirst) {
  auto p = para("<w:pPr/><w:r><w:t>文</w:t></w:r>");
  xml::Element comments(w("comments"));
  add_comment_marker(*p, 0, "一", comments);
  // Each new start mark goes in directly behind pPr, hence before the earlier start, and each new
  // end goes behind the earlier reference run. So the ranges nest and do not cross.
  add_comment_marker(*p, 1, "二", comments);
  EXPECT_EQ(shape(*p),
            (std::vector<std::string>{"pPr", "commentRangeStart#1", "commentRangeStart#0", "r",
                                      "commentRangeEnd#0", "r(ref#0)", "commentRangeEnd#1",
                                      "r(ref#1)"}));
}

TEST(CommentsMarker, CommentBody) {
  auto p = para("");
  xml::Element comments(w("comments"));
  // Picked to break careless writing: spaces at both ends, a line feed, and the characters that
  // XML has to escape.
  const std::string body = "  第一行\n第二行 <&> ";
  add_comment_marker(*p, 12, body, comments, HINT_AUTHOR, HINT_INITIALS);
  ASSERT_EQ(comments.child_count(), 1u);
  const xml::Element* c = comments.child(0);
  EXPECT_EQ(c->tag, w("comment"));
  // The attributes are namespace-qualified here, unlike those in the relationship and content type
  // parts, where the names are bare.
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
  // Without xml:space="preserve" Word may drop the leading and trailing spaces of a text.
  EXPECT_EQ(t->get_or(xml::qname(XML_NS, "space")), "preserve");

  // The text survives a write and a read unchanged.
  auto back = xml::parse(to_doc_xml(comments));
  EXPECT_EQ(back->find_descendant(w("t"))->text, body);
}

TEST(CommentsMarker, DefaultAuthorIsTheProduct) {
  auto p = para("");
  xml::Element comments(w("comments"));
  // Leaves out the last two arguments, so the author and initials below are the function's
  // defaults.
  add_comment_marker(*p, 0, "改", comments);
  EXPECT_EQ(comments.child(0)->get_or(w("author")), "Velmora");
  EXPECT_EQ(comments.child(0)->get_or(w("initials")), "QMVR");
  EXPECT_EQ(DEFAULT_AUTHOR, PRODUCT_NAME);
  // The hint author is the product name with a suffix after the dot, so both kinds of comment
  // share a prefix but differ as full names.
  EXPECT_TRUE(HINT_AUTHOR.starts_with(PRODUCT_NAME + "·"));
}

// The date ends in Z, so it must be UTC even on a machine whose clock runs in another zone.
TEST(CommentsMarker, DateIsUtc) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, because the pointer from getenv may no longer be valid once the variable
  // is changed.
  std::string saved = old ? old : "";
  setenv("TZ", "CST-8", 1);  // UTC+8, like the machines of most users
  // setenv alone changes only the variable. tzset makes the C library's time functions take up the
  // new zone.
  tzset();

  auto p = para("");
  xml::Element comments(w("comments"));
  // The two readings around the call bracket the moment at which the date is written.
  std::time_t before = std::time(nullptr);
  add_comment_marker(*p, 0, "x", comments);
  std::time_t after = std::time(nullptr);
  std::string date = comments.child(0)->get_or(w("date"));

  // The zone is put back before the first ASSERT, since a failing ASSERT leaves the function and
  // would carry the changed zone into later tests. An unset variable is unset again rather than
  // set to an empty string, which is a different state.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();

  static const text::Regex FORM(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)");
  ASSERT_TRUE(FORM.matches(date)) << date;
  std::tm tm{};
  ASSERT_NE(strptime(date.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr);
  // timegm reads the fields as UTC, whereas mktime would apply the local zone. Had local time been
  // written under the test zone, the result would be 8 hours, or 28800 seconds, too late and far
  // outside the window below.
  std::time_t written = timegm(&tm);
  // The second of slack on either side allows for the written date holding whole seconds.
  EXPECT_GE(written, before - 1) << date;
  EXPECT_LE(written, after + 1) << date;
}

TEST(CommentsRegistration, PartsAreWrittenWithDefaultNamespace) {
  auto ct_root = types("");
  _ensure_content_types_comments(*ct_root);
  std::string ct_text = to_doc_xml(*ct_root);
  // The match runs straight from the root's declaration into the child, so it fails if a prefix is
  // generated, if another declaration follows, or if whitespace is put between the two elements.
  EXPECT_NE(ct_text.find("<Types xmlns=\"" + CT_NS + "\"><Override PartName="), std::string::npos)
      << ct_text;

  // A new root built in code (no source declarations) gets the default namespace too.
  xml::register_namespace("", REL_NS);
  // With no parsed source to take a declaration from, the serializer depends on the empty prefix
  // registered for REL_NS on the line above.
  xml::Element rels_root(relq("Relationships"));
  _ensure_doc_rels_comments(rels_root);
  std::string rels_text = to_doc_xml(rels_root);
  EXPECT_NE(rels_text.find("<Relationships xmlns=\"" + REL_NS + "\"><Relationship Id=\"rId1\""),
            std::string::npos)
      << rels_text;
  // The registration is looked up without naming a tree, so it is shared state that outlasts the
  // serialization.
  EXPECT_EQ(xml::registered_prefix(REL_NS), std::optional<std::string>(""));
}

// --- whole packages ---

namespace tu = velmora::testing;

const std::string COMMENTS_REL_OF = "Type=\"" + COMMENTS_REL + "\"";

// The id is pasted in as plain text, which lets the cases supply values such as " 7 ", "abc" or a
// number too long for any integer type.
std::string comment(const std::string& id, const std::string& author = "导师") {
  return "<w:comment w:id=\"" + id + "\" w:author=\"" + author +
         "\"><w:p><w:r><w:t>意见</w:t></w:r></w:p></w:comment>";
}

// Replaces one member of a parts list (or appends it).
void put(tu::Parts& parts, const std::string& name, const std::string& data) {
  // Replaces in place, so the member keeps its position in the archive. Tests that compare member
  // order count on this.
  for (auto& [n, d] : parts)
    if (n == name) {
      d = data;
      return;
    }
  parts.emplace_back(name, data);
}

std::string rels_with(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" + REL_NS + "\">" +
         inner + "</Relationships>";
}

// Counts direct children of the root. With no `attr` every child with the tag counts; otherwise
// the attribute's value must match exactly.
std::size_t count_children(const std::string& part_text, const std::string& tag,
                           const std::string& attr = "", const std::string& value = "") {
  auto root = xml::parse(part_text);
  std::size_t n = 0;
  for (const xml::Element* c : root->children())
    if (c->tag == tag && (attr.empty() || c->get_or(attr) == value)) ++n;
  return n;
}

// Dereferences the stored text, so the map must already hold the document's relationships, as it
// does after ensure_comments_part.
std::size_t comments_rels(const PartReplacements& r) {
  return count_children(*r.get(DOCUMENT_RELS_PART), relq("Relationship"), "Type", COMMENTS_REL);
}

TEST(CommentsPackage, MaxCommentId) {
  struct Case {
    std::string name;
    std::string comments;  // "" = no comments part at all
    long long want;
  };
  // The result -1 stands for no usable id, which makes 0 the first id to hand out. Blanks around a
  // number and a plus sign are accepted, and text that is not a number is skipped. The upper limit
  // is 2147483647: that value still counts, while 2147483648 is passed over and leaves 1 as the
  // highest.
  const std::vector<Case> cases = {
      {"no part", "", -1},
      {"empty part", "<!-- none -->", -1},
      {"ids", comment("0") + comment("5") + comment("12") + comment("abc"), 12},
      {"signs and spaces", comment(" 7 ") + comment("+3") + comment("-9"), 7},
      {"no id", "<w:comment w:author=\"x\"/>", -1},
      {"only negative", comment("-4"), -1},
      // Ids past what Word reads, or past what a 64-bit integer holds, are passed over.
      {"largest 64-bit id", comment("9223372036854775807") + comment("3"), 3},
      {"overflowing id", comment("99999999999999999999") + comment("2"), 2},
      {"past 32 bits", comment("2147483648") + comment("1"), 1},
      {"largest usable", comment("2147483647"), 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    tu::DocxSpec docx{tu::para("正文")};
    docx.comments = c.comments;
    Package pkg(tu::make_docx(dir.file("in.docx"), docx));
    EXPECT_EQ(max_comment_id(pkg), c.want);
  }
}

TEST(CommentsPackage, PackageWithoutCommentsGetsRegistration) {
  tu::TempDir dir;
  // The second field gives the package a styles part, whose relationship takes rId1. The check for
  // rId2 below depends on it.
  Package pkg(tu::make_docx(dir.file("in.docx"), {tu::para("正文"), "<w:style/>"}));
  PartReplacements repl;
  CommentsPart part = ensure_comments_part(pkg, repl);
  EXPECT_EQ(part.part_name, "word/comments.xml");
  ASSERT_NE(part.root, nullptr);
  EXPECT_EQ(part.root->tag, w("comments"));
  EXPECT_EQ(part.root->child_count(), 0u);
  EXPECT_TRUE(part.root->attrs.empty());
  EXPECT_FALSE(repl.contains("word/comments.xml"));  // the caller stores it

  // Both registration texts are in the map once the call returns, unlike the comments part itself,
  // so dereferencing the results is valid here.
  const std::string& ct_text = *repl.get(CONTENT_TYPES_PART);
  EXPECT_EQ(count_children(ct_text, ctq("Override"), "PartName", "/word/comments.xml"), 1u);
  EXPECT_NE(ct_text.find("<Types xmlns=\"" + CT_NS + "\">"), std::string::npos) << ct_text;

  const std::string& rels_text = *repl.get(DOCUMENT_RELS_PART);
  auto rels_root = xml::parse(rels_text);
  const xml::Element* added = rels_root->children().back();
  EXPECT_EQ(added->get_or("Id"), "rId2");  // rId1 is the styles part
  EXPECT_EQ(added->get_or("Type"), COMMENTS_REL);
  EXPECT_EQ(added->get_or("Target"), "comments.xml");
  EXPECT_NE(rels_text.find("<Relationships xmlns=\"" + REL_NS + "\">"), std::string::npos);
}

TEST(CommentsPackage, MissingRegistrationPartsAreCreated) {
  tu::TempDir dir;
  tu::Parts parts = tu::docx_parts({tu::para("正文")});
  // Drops both registration parts from the archive, so there is no source text to extend and the
  // function has to begin with new roots.
  std::erase_if(parts, [](const auto& p) {
    return p.first == CONTENT_TYPES_PART || p.first == DOCUMENT_RELS_PART;
  });
  tu::write_zip(dir.file("in.docx"), parts);
  Package pkg(dir.file("in.docx"));
  PartReplacements repl;
  CommentsPart part = ensure_comments_part(pkg, repl);
  EXPECT_EQ(part.part_name, "word/comments.xml");
  // The new content types text has a single Override, the one for the comments part.
  EXPECT_EQ(count_children(*repl.get(CONTENT_TYPES_PART), ctq("Override")), 1u);
  EXPECT_EQ(comments_rels(repl), 1u);
}

TEST(CommentsPackage, ExistingRegistrationGainsNothing) {
  tu::TempDir dir;
  tu::DocxSpec docx{tu::para("正文"), "<w:style/>", comment("3")};
  Package pkg(tu::make_docx(dir.file("in.docx"), docx));
  PartReplacements repl;
  CommentsPart part = ensure_comments_part(pkg, repl);
  EXPECT_EQ(part.part_name, "word/comments.xml");
  // The returned tree already contains the source's comment, so new ones are appended beside it
  // and don't replace it.
  EXPECT_EQ(part.root->findall(w("comment")).size(), 1u);
  // Both texts are stored, with exactly the elements the source had.
  EXPECT_EQ(count_children(*repl.get(CONTENT_TYPES_PART), ctq("Override")), 3u);
  EXPECT_EQ(count_children(*repl.get(DOCUMENT_RELS_PART), relq("Relationship")), 2u);
}

TEST(CommentsPackage, PartNameFollowsTheRelationship) {
  struct Case {
    std::string rel_attrs;
    std::string want;
  };
  // Relative targets are resolved against word/, the folder of the document part:
  // "../extra/comments.xml" climbs one level and gives extra/comments.xml. "../../evil.xml" would
  // climb above the package root, so the default name is used. A leading slash starts from the
  // root. None of the named parts is in the archive, so a target counts even when its part does
  // not exist yet.
  const std::vector<Case> cases = {
      {"Target=\"comments1.xml\"", "word/comments1.xml"},
      {"Target=\"./notes/c.xml\"", "word/notes/c.xml"},
      {"Target=\"/word/comments2.xml\"", "word/comments2.xml"},
      {"Target=\"../extra/comments.xml\"", "extra/comments.xml"},
      // Targets that cannot be a part of this package are ignored.
      {"Target=\"../../evil.xml\"", "word/comments.xml"},
      {"Target=\"http://example.com/c.xml\" TargetMode=\"External\"", "word/comments.xml"},
      {"Target=\"\"", "word/comments.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel_attrs);
    tu::TempDir dir;
    tu::Parts parts = tu::docx_parts({tu::para("正文")});
    put(parts, DOCUMENT_RELS_PART,
        rels_with("<Relationship Id=\"rId3\" " + COMMENTS_REL_OF + " " + c.rel_attrs + "/>"));
    tu::write_zip(dir.file("in.docx"), parts);
    Package pkg(dir.file("in.docx"));
    EXPECT_EQ(comments_part_name(pkg), c.want);
  }
}

// Word sometimes names the comments part comments1.xml; writing word/comments.xml beside it
// would leave the new comments unreachable and the markers pointing at nothing.
TEST(CommentsPackage, OtherCommentsPartIsTheOneExtended) {
  tu::TempDir dir;
  tu::Parts parts = tu::docx_parts({tu::para("正文")});
  put(parts, DOCUMENT_RELS_PART,
      rels_with("<Relationship Id=\"rId5\" " + COMMENTS_REL_OF + " Target=\"comments1.xml\"/>"));
  put(parts, "word/comments1.xml", tu::comments_xml(comment("4")));
  tu::write_zip(dir.file("in.docx"), parts);

  Package pkg(dir.file("in.docx"));
  // The id search follows the relationship as well. Had it looked at word/comments.xml, it would
  // have found no part and returned -1.
  EXPECT_EQ(max_comment_id(pkg), 4);
  PartReplacements repl;
  CommentsPart part = ensure_comments_part(pkg, repl);
  EXPECT_EQ(part.part_name, "word/comments1.xml");
  EXPECT_EQ(part.root->findall(w("comment")).size(), 1u);
  EXPECT_EQ(comments_rels(repl), 1u);
  const std::string& ct_text = *repl.get(CONTENT_TYPES_PART);
  EXPECT_EQ(count_children(ct_text, ctq("Override"), "PartName", "/word/comments1.xml"), 1u);
  EXPECT_EQ(count_children(ct_text, ctq("Override"), "PartName", "/word/comments.xml"), 0u);
}

TEST(CommentsPackage, EarlierTextInTheMapIsUsed) {
  tu::TempDir dir;
  tu::DocxSpec docx{tu::para("正文")};
  docx.comments = comment("0") + comment("5");
  Package pkg(tu::make_docx(dir.file("in.docx"), docx));

  // An earlier step removed comment 5; its id must still not be handed out again.
  PartReplacements repl;
  // Text already in the map takes precedence over the package's own part, so one step can build on
  // the result of another.
  repl.set("word/comments.xml", tu::comments_xml(comment("0")));
  CommentsPart part = ensure_comments_part(pkg, repl);
  EXPECT_EQ(part.root->findall(w("comment")).size(), 1u);
  // The maximum is read from the package and not from the map, which is why the removed comment
  // still counts.
  EXPECT_EQ(max_comment_id(pkg), 5);

  // A text that does not parse gives way to the source's part.
  PartReplacements broken;
  broken.set("word/comments.xml", "<w:comments");
  CommentsPart fallback = ensure_comments_part(pkg, broken);
  EXPECT_EQ(fallback.root->findall(w("comment")).size(), 2u);
}

TEST(CommentsPackage, BrokenSourcePartRaises) {
  tu::TempDir dir;
  tu::Parts parts = tu::docx_parts({tu::para("正文")});
  // Both the comment and the root are left unclosed, so the part can't be parsed.
  put(parts, "word/comments.xml", "<w:comments xmlns:w=\"" + W + "\"><w:comment>");
  tu::write_zip(dir.file("in.docx"), parts);
  Package pkg(dir.file("in.docx"));
  EXPECT_THROW(max_comment_id(pkg), Error);
  PartReplacements repl;
  // Broken text in the map can fall back on the source, but a broken source has nothing behind it.
  // Raising an error keeps the existing comments from being replaced by an empty part.
  EXPECT_THROW(ensure_comments_part(pkg, repl), Error);
}

// One comment pass as every caller runs it: annotates the first `n` paragraphs of `src`.
void comment_pass(const std::string& src, const std::string& dst, std::size_t n,
                  const std::string& text) {
  // `pkg` and `doc` below are references into this object, so it has to stay alive until the file
  // is written.
  Loaded loaded = load(src);
  auto& pkg = loaded.pkg;
  auto& doc = loaded.root;
  PartReplacements repl;
  CommentsPart part = ensure_comments_part(*pkg, repl);
  // Created once for the whole pass. Asking for the highest id anew for each paragraph would
  // return the same number every time, because the package doesn't change.
  CommentIds ids(*pkg);
  // Collected before any marks go in. The markers add runs and marks to these paragraphs, while
  // the comment's own paragraph goes into the other tree, so the list stays valid through the
  // loop.
  auto paras = doc->descendants(w("p"));
  for (std::size_t i = 0; i < n && i < paras.size(); ++i)
    add_comment_marker(*paras[i], ids.next(), text, *part.root, HINT_AUTHOR, HINT_INITIALS);
  // Serialized after the loop, because the map holds text and would miss any comment appended to
  // the tree later.
  repl.set(part.part_name, to_doc_xml(*part.root));
  repl.set("word/document.xml", to_doc_xml(*doc));
  // Members not named in the map come from `src`, so only the changed parts have to be supplied.
  write_docx_files(src, dst, repl);
}

// Lists names in archive order and keeps repeats, so a part written twice shows up as a count of
// 2.
std::vector<std::string> member_names(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& [name, data] : tu::read_zip(path)) out.push_back(name);
  return out;
}

// Returns an empty string when there is no such member, and the first one when a name occurs
// twice.
std::string member(const std::string& path, const std::string& name) {
  for (const auto& [n, data] : tu::read_zip(path))
    if (n == name) return data;
  return "";
}

// Every reference in the document names a comment of the comments part, and ids are unique.
void expect_consistent(const std::string& path, const std::string& part_name,
                       std::size_t want_comments) {
  auto comments_root = xml::parse(member(path, part_name));
  std::vector<std::string> ids;
  for (const xml::Element* c : comments_root->findall(w("comment"))) ids.push_back(c->get_or(w("id")));
  EXPECT_EQ(ids.size(), want_comments);
  // The set drops repeated ids, so it is smaller than the list as soon as two comments share one.
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  auto doc = xml::parse(member(path, "word/document.xml"));
  // Goes from the references to the comments only. A comment without a reference would not be
  // noticed here, but the expected total limits how many comments there can be.
  for (const xml::Element* r : doc->descendants(w("commentReference")))
    EXPECT_TRUE(unique.count(r->get_or(w("id")))) << r->get_or(w("id"));
}

TEST(CommentsPackage, SecondRunAddsNoDuplicates) {
  struct Case {
    std::string name;
    std::string rels_target;  // "" = source without comments
    std::string part_name;
  };
  const std::vector<Case> cases = {
      {"new part", "", "word/comments.xml"},
      {"comments1", "comments1.xml", "word/comments1.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    tu::Parts parts = tu::docx_parts({tu::para("甲") + tu::para("乙"), "<w:style/>"});
    if (!c.rels_target.empty()) {
      // This replaces the whole relationships part, so the comments relationship is the only one
      // left in that case and may use rId1.
      put(parts, DOCUMENT_RELS_PART,
          rels_with("<Relationship Id=\"rId1\" " + COMMENTS_REL_OF + " Target=\"" +
                    c.rels_target + "\"/>"));
      put(parts, c.part_name, tu::comments_xml(comment("0")));
    }
    tu::write_zip(dir.file("in.docx"), parts);
    const std::size_t before = c.rels_target.empty() ? 0 : 1;

    comment_pass(dir.file("in.docx"), dir.file("out1.docx"), 2, "提示");
    // Reads the output of the first pass, so the part, its registration and the first marks are
    // all present this time.
    comment_pass(dir.file("out1.docx"), dir.file("out2.docx"), 2, "再次提示");

    std::vector<std::string> names1 = member_names(dir.file("out1.docx"));
    EXPECT_EQ(std::count(names1.begin(), names1.end(), c.part_name), 1);
    // The same names in the same order: the second pass rewrites members where they stand and adds
    // none.
    EXPECT_EQ(member_names(dir.file("out2.docx")), names1);
    for (const char* out : {"out1.docx", "out2.docx"}) {
      SCOPED_TRACE(out);
      std::string ct_text = member(dir.file(out), CONTENT_TYPES_PART);
      std::string rels_text = member(dir.file(out), DOCUMENT_RELS_PART);
      // Counting by content type instead of part name also catches a second comments part
      // registered under another name.
      EXPECT_EQ(count_children(ct_text, ctq("Override"), "ContentType", COMMENTS_CT), 1u);
      EXPECT_EQ(count_children(rels_text, relq("Relationship"), "Type", COMMENTS_REL), 1u);
    }
    expect_consistent(dir.file("out1.docx"), c.part_name, before + 2);
    // Each pass adds two comments. The comments1 case starts with one, giving 3 after the first
    // pass and 5 after the second.
    expect_consistent(dir.file("out2.docx"), c.part_name, before + 4);
  }
}

TEST(CommentsPackage, NewIdsStayInWordsRange) {
  struct Case {
    std::string name;
    std::string comments;
    std::vector<long long> want;
  };
  // Ids count up from the highest usable one until 2147483647 has been used, then the lowest free
  // ones are taken. In the third row the limit is already in use, so the search starts low: 0 is
  // taken, 1 is free, 2 is taken, then 3 and 4. In the last row one id still fits above
  // 2147483646, and after it come 0 and 1.
  const std::vector<Case> cases = {
      {"after the highest", comment("0") + comment("7"), {8, 9, 10}},
      {"huge id passed over", comment("9223372036854775807") + comment("3"), {4, 5, 6}},
      {"at the limit: lowest free ids",
       comment("0") + comment("2147483647") + comment("2"), {1, 3, 4}},
      {"limit reached on the way", comment("2147483646"), {2147483647, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    tu::DocxSpec docx{tu::para("正文")};
    docx.comments = c.comments;
    Package pkg(tu::make_docx(dir.file("in.docx"), docx));
    CommentIds ids(pkg);
    auto root = _read_zip_xml(pkg, "word/comments.xml");
    // Ids can be drawn from the package or from a parsed comments tree, and both must give the
    // same sequence for the same content.
    CommentIds from_root(*root);
    std::vector<long long> got, got_from_root;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      got.push_back(ids.next());
      got_from_root.push_back(from_root.next());
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got_from_root, c.want);
    EXPECT_EQ(max_comment_id(*root), max_comment_id(pkg));
  }

  // A whole comment pass over a source holding the largest 64-bit id.
  tu::TempDir dir;
  tu::DocxSpec docx{tu::para("甲") + tu::para("乙")};
  docx.comments = comment("9223372036854775807");
  tu::make_docx(dir.file("in.docx"), docx);
  comment_pass(dir.file("in.docx"), dir.file("out.docx"), 2, "提示");
  // One comment from the source and one for each of the two paragraphs.
  expect_consistent(dir.file("out.docx"), "word/comments.xml", 3);
  auto root = xml::parse(member(dir.file("out.docx"), "word/comments.xml"));
  std::vector<std::string> ids;
  for (const xml::Element* c : root->findall(w("comment"))) ids.push_back(c->get_or(w("id")));
  // The oversized id is left exactly as it was. It is not counted as usable, so the new ids begin
  // at 0.
  EXPECT_EQ(ids, (std::vector<std::string>{"9223372036854775807", "0", "1"}));
}

// A comments relationship that names the styles or document part: the new comments go to a
// comments part of their own, the relationship is pointed at it, the other part is unchanged.
TEST(CommentsPackage, CommentsRelationshipToAnotherPartIsNotUsed) {
  struct Case {
    std::string name;
    std::string rels;  // inner Relationship elements
    tu::Parts extra;   // members replaced or added
    std::string want_part;
  };
  const std::string styles_rel =
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/styles\" Target=\"styles.xml\"/>";
  // A candidate is judged by what the part holds, not by its name. In the third case rId7 is
  // skipped and rId8 leads to a real comments part. In the last, word/comments.xml exists but
  // contains styles, so the name is taken and the next one, comments1.xml, is used.
  const std::vector<Case> cases = {
      {"to styles.xml",
       styles_rel + "<Relationship Id=\"rId7\" " + COMMENTS_REL_OF + " Target=\"styles.xml\"/>",
       {},
       "word/comments.xml"},
      {"to document.xml",
       styles_rel + "<Relationship Id=\"rId7\" " + COMMENTS_REL_OF + " Target=\"document.xml\"/>",
       {},
       "word/comments.xml"},
      {"bad one before a good one",
       styles_rel + "<Relationship Id=\"rId7\" " + COMMENTS_REL_OF + " Target=\"styles.xml\"/>" +
           "<Relationship Id=\"rId8\" " + COMMENTS_REL_OF + " Target=\"comments2.xml\"/>",
       {{"word/comments2.xml", tu::comments_xml(comment("4"))}},
       "word/comments2.xml"},
      {"comments.xml is something else",
       styles_rel + "<Relationship Id=\"rId7\" " + COMMENTS_REL_OF + " Target=\"comments.xml\"/>",
       {{"word/comments.xml", tu::styles_xml("<w:style w:styleId=\"x\"/>")}},
       "word/comments1.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tu::TempDir dir;
    tu::Parts parts = tu::docx_parts({tu::para("甲") + tu::para("乙"), "<w:style w:styleId=\"a\"/>"});
    put(parts, DOCUMENT_RELS_PART, rels_with(c.rels));
    for (const auto& [name, data] : c.extra) put(parts, name, data);
    tu::write_zip(dir.file("in.docx"), parts);
    {
      // Opened in a scope of its own, so this package is closed again before the pass loads the
      // same file.
      Package pkg(dir.file("in.docx"));
      EXPECT_EQ(comments_part_name(pkg), c.want_part);
    }
    comment_pass(dir.file("in.docx"), dir.file("out.docx"), 2, "提示");
    // Only the comments2 case brings a comment with it; the other three begin with none.
    const std::size_t before = c.want_part == "word/comments2.xml" ? 1 : 0;
    expect_consistent(dir.file("out.docx"), c.want_part, before + 2);
    for (const auto& [name, data] : tu::read_zip(dir.file("in.docx"))) {
      // word/comments.xml must be unchanged when it is not the chosen part. When it is the chosen
      // one, the pass writes to it and a comparison would be pointless.
      if (name == "word/styles.xml" || (name == "word/comments.xml" && c.want_part != name)) {
        EXPECT_EQ(member(dir.file("out.docx"), name), data) << name;
      }
    }
    const std::string rels_text = member(dir.file("out.docx"), DOCUMENT_RELS_PART);
    auto rels_root = xml::parse(rels_text);
    std::vector<std::string> targets;
    for (const xml::Element* r : rels_root->children())
      if (r->get_or("Type") == COMMENTS_REL) targets.push_back(r->get_or("Target"));
    // Targets are written relative to the document's folder, so "word/comments1.xml" appears as
    // "comments1.xml".
    const std::string want_target = c.want_part.substr(std::string("word/").size());
    // Comparing the full list demands exactly one comments relationship in the output, even in the
    // case that started with two.
    EXPECT_EQ(targets, std::vector<std::string>{want_target});
    // The comments part is registered under its own name.
    const std::string ct_text = member(dir.file("out.docx"), CONTENT_TYPES_PART);
    EXPECT_EQ(count_children(ct_text, ctq("Override"), "PartName", "/" + c.want_part), 1u);
  }
}

TEST(CommentsPackage, OutputOpensInLibreOffice) {
  // Needs an installed program and a sample document, so the test is skipped rather than failed
  // where either is absent.
  if (tu::soffice_path().empty()) GTEST_SKIP() << "soffice is not installed";
  tu::TempDir dir;
  const std::string src = std::string(VELMORA_REAL_DATA_DIR) + "/bupt_guidance.docx";
  if (!std::filesystem::exists(src)) GTEST_SKIP() << "no real template at " << src;
  const std::string out = dir.file("annotated.docx");
  // The line feed in the text takes the multi-line case through a real reader as well.
  comment_pass(src, out, 3, "参考文献格式需核对\n第二行");
  // A successful conversion to PDF stands as proof that the annotated file can be opened.
  EXPECT_TRUE(tu::converts_to_pdf(out, dir.path()));
}

}  // namespace
}  // namespace velmora::docxutils
