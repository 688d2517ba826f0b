/*
 * Checks how a template's heading styles are read, edited and merged into a paper's styles.
 * Definitions travel as XML text in a NeedDefs, keyed by style id: _heading_targets picks the id
 * each heading level gets in the paper and rekeys the definitions, _adapt_template_defs rewrites
 * the references inside them, and _inject_style_defs puts them among the paper's styles. The key,
 * the styleId in the XML and the id given to paragraphs must agree throughout. Several tests run a
 * step on its own result, because a second run has to find the same ids and change nothing.
 */
#include "core/fix/heading_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"
#include "base/error.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using velmora::testing::DocxSpec;
using velmora::testing::make_docx;
using velmora::testing::TempDir;

// Carries its own namespace declaration because each definition is parsed as a document by itself.
// paper_style() leaves it out, since its output sits inside a styles root.
std::string def(const std::string& id, const std::string& inner) {
  return "<w:style " + testing::W_DECL + " w:type=\"paragraph\" w:styleId=\"" + id + "\">" +
         inner + "</w:style>";
}

TEST(StyleHspecTest, ReadsExplicitValuesOnly) {
  // A w:b without a value means on, while "0" and "off" yield no entry rather than bold:false. A
  // size that is empty or not whole ("32.5") is dropped. An empty w:ascii falls through to
  // w:hAnsi, and a Chinese font name in w:ascii is not reported as en_font. The last row holds
  // only a name and a base, so nothing is inherited and the result is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:ascii=\"宋体\"/></w:rPr>", R"({"zh_font":"黑体"})"},
      {"<w:rPr><w:rFonts w:ascii=\"\" w:hAnsi=\"Arial\"/></w:rPr>", R"({"en_font":"Arial"})"},
      {"<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>", R"({"sz":32,"bold":true})"},
      {"<w:rPr><w:b w:val=\"0\"/><w:sz w:val=\"32.5\"/></w:rPr>", "null"},
      {"<w:rPr><w:b w:val=\"off\"/><w:sz w:val=\"\"/></w:rPr>", "null"},
      {"<w:rPr><w:b w:val=\"true\"/></w:rPr>", R"({"bold":true})"},
      {"<w:pPr><w:jc w:val=\"center\"/></w:pPr>", R"({"align":"center"})"},
      {"<w:pPr><w:jc w:val=\"distribute\"/></w:pPr>", R"({"align":"distribute"})"},
      {"<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>", "null"},
  };
  for (const auto& [inner, want] : cases) {
    SCOPED_TRACE(inner);
    std::optional<FormatSpec> got = _style_xml_to_hspec(def("H", inner));
    // An empty optional is written as "null" to match the parsed JSON null, so both outcomes go
    // through one comparison. Parsing and dumping the expected text removes differences in
    // spacing.
    EXPECT_EQ(got ? got->dump() : "null", parse_json(want).dump());
  }
  // Empty or broken XML gives an empty result here, unlike inject_outline below, which throws.
  EXPECT_FALSE(_style_xml_to_hspec(""));
  EXPECT_FALSE(_style_xml_to_hspec("<w:style"));
}

TEST(StyleHspecTest, OutlineAndIndent) {
  // Returns the child names in document order. They are copied into strings because the parsed
  // tree is gone when the lambda returns.
  auto children = [](const std::string& xml) {
    std::vector<std::string> out;
    auto e = xml::parse(xml);
    for (const xml::Element* c : e->children()) out.emplace_back(c->local());
    return out;
  };
  // The old level 8 must be replaced: a second w:outlineLvl beside it would leave the level
  // ambiguous. The new element belongs after w:jc, where the schema places it.
  std::string with_old = inject_outline(
      def("H", "<w:pPr><w:outlineLvl w:val=\"8\"/><w:jc w:val=\"center\"/></w:pPr>"), 1);
  auto parsed = xml::parse(with_old);
  const xml::Element* ppr = parsed->find(docxutils::w("pPr"));
  ASSERT_EQ(ppr->findall(docxutils::w("outlineLvl")).size(), 1u);
  EXPECT_EQ(ppr->child(1)->get_or(docxutils::w("val")), "1");  // after w:jc
  // With no w:pPr present, one is created between w:name and w:rPr, since appending it at the end
  // would break the schema order.
  std::string new_ppr = inject_outline(def("H", "<w:name w:val=\"h\"/><w:rPr><w:b/></w:rPr>"), 0);
  EXPECT_EQ(children(new_ppr), (std::vector<std::string>{"name", "pPr", "rPr"}));
  // Setting the same level again must give identical text, so repeated runs do not alter the
  // style.
  EXPECT_EQ(inject_outline(new_ppr, 0), new_ppr);
  EXPECT_THROW(inject_outline("not xml", 0), Error);

  std::string no_ind = _remove_indent_from_style_xml(
      def("H", "<w:pPr><w:ind w:firstLine=\"480\"/><w:jc w:val=\"left\"/></w:pPr>"));
  // The expected text is parsed and written out too, so the comparison depends on content and not
  // on how the serializer spells a tag.
  EXPECT_EQ(no_ind, testing::str(*xml::parse(def("H", "<w:pPr><w:jc w:val=\"left\"/></w:pPr>"))));
  std::string plain = def("H", "<w:rPr><w:b/></w:rPr>");
  EXPECT_EQ(_remove_indent_from_style_xml(plain), testing::str(*xml::parse(plain)));
}

// Lists styles as "id:name" in document order, so one comparison covers presence, identity and
// position. A style without a name shows nothing after the colon.
std::vector<std::string> style_ids(const std::string& styles_text) {
  std::vector<std::string> out;
  auto root = xml::parse(styles_text);
  for (const xml::Element* s : root->findall(docxutils::w("style")))
    out.push_back(s->get_or(docxutils::w("styleId")) + ":" +
                  (s->find(docxutils::w("name")) ? s->find(docxutils::w("name"))->get_or(docxutils::w("val")) : ""));
  return out;
}

std::string paper_style(const std::string& id, const std::string& name) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
         "\"/></w:style>";
}

TEST(InjectStyleDefsTest, ReplacesAndAppends) {
  TempDir dir;
  std::string src = make_docx(dir.file("p.docx"),
                              DocxSpec{.body = "<w:p/>",
                                       .styles = paper_style("Normal", "Normal") +
                                                 paper_style("Heading1", "heading 1") +
                                                 paper_style("X", "x")});
  NeedDefs defs;
  defs.set("Heading1", def("Heading1", "<w:name w:val=\"heading 1\"/><w:rPr><w:b/></w:rPr>"));
  defs.set("Heading2", def("Heading2", "<w:name w:val=\"heading 2\"/>"));
  std::string text = _inject_style_defs(src, defs);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", 0), 0u);
  // Heading1 moves from second place to behind X: the old style is removed and the new definitions
  // are appended in the order they were set.
  EXPECT_EQ(style_ids(text), (std::vector<std::string>{"Normal:Normal", "X:x", "Heading1:heading 1",
                                                        "Heading2:heading 2"}));
  // The ids and names would look the same had the paper's Heading1 merely moved; the bold mark
  // shows that the new definition took its place.
  EXPECT_NE(text.find("<w:b/>"), std::string::npos);
}

TEST(InjectStyleDefsTest, UnrelatedStyleOfTheSameIdIsKept) {
  // The id matches but the name does not, so this is another style that the paper's own paragraphs
  // may use. It stays, and the definition is not added under that id.
  auto root = xml::parse(velmora::testing::styles_xml(paper_style("Heading1", "My Box")));
  NeedDefs defs;
  defs.set("Heading1", def("Heading1", "<w:name w:val=\"heading 1\"/>"));
  EXPECT_EQ(style_ids(_inject_style_defs(*root, defs)),
            (std::vector<std::string>{"Heading1:My Box"}));
  // Word's and WPS's names of one built-in heading style are the same style.
  auto wps = xml::parse(velmora::testing::styles_xml(paper_style("Heading1", "标题 1")));
  EXPECT_EQ(style_ids(_inject_style_defs(*wps, defs)),
            (std::vector<std::string>{"Heading1:heading 1"}));
}

TEST(InjectStyleDefsTest, AnythingButOneStyleIsRefusedWhole) {
  auto root = xml::parse(velmora::testing::styles_xml(paper_style("Normal", "Normal")));
  // Three ways to fail: a root other than w:style, two styles in one string, and text that is not
  // XML. A valid definition is set first each time, so a good entry ahead of the bad one does not
  // prevent the error.
  for (const std::string& bad :
       {std::string("<w:p ") + testing::W_DECL + "/>", def("A", "") + def("B", ""),
        std::string("not xml")}) {
    SCOPED_TRACE(bad);
    NeedDefs defs;
    defs.set("Good", def("Good", "<w:name w:val=\"good\"/>"));
    defs.set("Bad", bad);
    try {
      _inject_style_defs(*root, defs);
      // Reached only if the call did not throw; without it, a silently accepted definition would
      // pass the test.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "StyleError");
      EXPECT_NE(e.message().find("w:style"), std::string::npos);
    }
  }
  TempDir dir;
  std::string no_styles = make_docx(dir.file("n.docx"), DocxSpec{.body = "<w:p/>"});
  // The document is built without any styles, and the call throws even though there are no
  // definitions to inject.
  EXPECT_THROW(_inject_style_defs(no_styles, NeedDefs()), Error);
}

// The headings get the id their definition is injected under, so the next run resolves the
// same id and leaves them alone.
TEST(HeadingTargetsTest, ParagraphIdAndInjectedIdAgree) {
  // The parsed tree is a temporary that dies at the end of the statement, so the returned
  // StyleTable must not depend on it.
  auto table_of = [](const std::string& styles) {
    return docxutils::styles_from_root(xml::parse(velmora::testing::styles_xml(styles)).get());
  };
  // The paper's own "1" named "heading 1", the template's "Heading1" of the same name: Word
  // keeps one style per name (in any case), so the definition takes the paper's id.
  docxutils::StyleTable paper = table_of(paper_style("1", "heading 1") + paper_style("2", "heading 2"));
  NeedDefs defs;
  defs.set("Heading1", def("Heading1", "<w:name w:val=\"Heading 1\"/>"));
  // Level 2 has no definition in defs, yet it still resolves to the paper's "2" through the
  // built-in heading name. The definition of level 1 is rekeyed from "Heading1" to "1" in place,
  // so defs keeps its size of one.
  auto targets = _heading_targets({{1, "Heading1"}, {2, "Heading2"}}, paper, defs);
  EXPECT_EQ(targets, (std::map<int, std::string>{{1, "1"}, {2, "2"}}));
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs.items()[0].first, "1");
  // Second run over the result: the same ids, and one style of each name.
  auto styles_after = xml::parse(velmora::testing::styles_xml(paper_style("1", "heading 1") +
                                                              paper_style("2", "heading 2")));
  // The definition now carries the id "1" and replaces that style, so two styles remain. Left
  // under "Heading1", it would have added a second style named heading 1.
  auto merged = xml::parse(_inject_style_defs(*styles_after, defs));
  EXPECT_EQ(merged->findall(docxutils::w("style")).size(), 2u);
  docxutils::StyleTable after = docxutils::styles_from_root(merged.get());
  NeedDefs again;
  again.set("Heading1", def("Heading1", "<w:name w:val=\"heading 1\"/>"));
  EXPECT_EQ(_heading_targets({{1, "Heading1"}, {2, "Heading2"}}, after, again), targets);

  // The template id names an unrelated paper style: the definition goes to the paper's own
  // heading style of that level, rewritten to its id.
  docxutils::StyleTable clash = table_of(paper_style("Heading1", "Box") + paper_style("h1", "Heading 1"));
  NeedDefs moved;
  moved.set("Heading1", def("Heading1", "<w:name w:val=\"heading 1\"/>"));
  EXPECT_EQ(_heading_targets({{1, "Heading1"}}, clash, moved), (std::map<int, std::string>{{1, "h1"}}));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved.items()[0].first, "h1");
  // The styleId inside the XML has to change along with the key, or the headings would point at an
  // id that is never defined.
  EXPECT_EQ(_style_def_id(moved.items()[0].second), "h1");

  // No such style either: a free id, found again by name on the next run.
  docxutils::StyleTable lone = table_of(paper_style("Heading1", "Box"));
  NeedDefs fresh;
  fresh.set("Heading1", def("Heading1", "<w:name w:val=\"论文一级标题\"/>"));
  auto t1 = _heading_targets({{1, "Heading1"}}, lone, fresh);
  // "Heading1" belongs to Box and no paper style has the definition's name, so a suffix makes the
  // id free.
  EXPECT_EQ(t1.at(1), "Heading1-1");
  auto lone_styles = xml::parse(velmora::testing::styles_xml(paper_style("Heading1", "Box")));
  docxutils::StyleTable lone_after =
      docxutils::styles_from_root(xml::parse(_inject_style_defs(*lone_styles, fresh)).get());
  NeedDefs fresh2;
  fresh2.set("Heading1", def("Heading1", "<w:name w:val=\"论文一级标题\"/>"));
  // Both "Heading1" and "Heading1-1" now exist, but the name match comes first and returns the
  // earlier id instead of making a further one.
  EXPECT_EQ(_heading_targets({{1, "Heading1"}}, lone_after, fresh2), t1);
}

// A template's definition in the paper: every reference it holds is read anew there. The
// result is summed up as "basedOn next link | numPr | outline" ("-" where absent).
TEST(AdaptTemplateDefsTest, ReferencesNumberingAndOutlineForThePaper) {
  auto table_of = [](const std::string& styles) {
    return docxutils::styles_from_root(xml::parse(velmora::testing::styles_xml(styles)).get());
  };
  // Accepts missing parts: val() gives "-" for a null parent or an absent child, so a style
  // without w:pPr can be summed up too.
  auto summary = [](const std::string& text) {
    auto st = xml::parse(text);
    auto val = [&](const xml::Element* parent, const char* tag) {
      const xml::Element* e = parent ? parent->find(docxutils::w(tag)) : nullptr;
      return e ? e->get_or(docxutils::w("val")) : std::string("-");
    };
    const xml::Element* ppr = st->find(docxutils::w("pPr"));
    const xml::Element* np = ppr ? ppr->find(docxutils::w("numPr")) : nullptr;
    std::string num = np ? "ilvl=" + val(np, "ilvl") + " numId=" + val(np, "numId") : "-";
    return val(st.get(), "basedOn") + " " + val(st.get(), "next") + " " + val(st.get(), "link") + " | " + num +
           " | " + val(ppr, "outlineLvl");
  };
  // The default style has the id "a", not "Normal", so a rewritten reference must use the paper's
  // real id and not the familiar name.
  const std::string normal = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>";
  // numId 7 refers to the template's numbering part and would mean some other list, or none, in
  // the paper. No expected result below contains it.
  const std::string tmpl_numbered = "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>";
  struct Row {
    const char* name;
    std::string paper;  // the paper's styles
    std::string inner;  // the template definition's children (id "T2" or the plan's id)
    std::string id;     // the id it goes under in the paper
    // Zero-based as in w:outlineLvl, so 2 belongs to heading 3; 9 is body text.
    int outline;
    std::string want;
  };
  // In the third row the paper's style 2 has ilvl 1 of its own and inherits numId 4 from style 1.
  // The new base is "a", which would lose that numId, so it is written out: "ilvl=1 numId=4". In
  // the fourth row the base stays style 1, whose numbering would be inherited, so numId=0 is
  // written to stop it. The first row shows that an id found in the paper is not enough: "31"
  // exists there but is toc 3.
  const std::vector<Row> rows = {
      {"a base and a next the paper lacks, or holds for another style, become its default style",
       normal + paper_style("31", "toc 3"),
       "<w:name w:val=\"heading 3\"/><w:basedOn w:val=\"31\"/><w:next w:val=\"a0\"/><w:link w:val=\"30\"/>" +
           tmpl_numbered,
       "T2", 2, "a a - | - | 2"},
      {"a base that is another template heading becomes that heading's id in the paper; a wrong outline level goes",
       normal,
       "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"T1\"/><w:next w:val=\"T2\"/>"
       "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>",
       "T2", 1, "1 T2 - | - | 1"},
      {"replacing a paper style that numbers: its numbering and its link stay",
       normal + "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
                "<w:link w:val=\"10\"/><w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>" +
           "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"1\"/>"
           "<w:link w:val=\"20\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr></w:style>",
       "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"a0\"/><w:link w:val=\"5\"/>" + tmpl_numbered,
       "2", 1, "a - 20 | ilvl=1 numId=4 | 1"},
      {"based on a paper style that numbers, numbering is switched off",
       normal + "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
                "<w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>",
       "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"T1\"/>" + tmpl_numbered, "T2", 1,
       "1 - - | ilvl=- numId=0 | 1"},
      {"a comment's body-text outline level is written as 9; no default style to base on",
       paper_style("x", "x"), "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"a\"/>", "T2", 9, "- - - | - | 9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const docxutils::StyleTable paper = table_of(r.paper);
    NeedDefs defs;
    defs.set(r.id, def(r.id, r.inner));
    // The map gives the paper id of each template heading, whether or not the paper has that style
    // yet: in the second row T1 becomes "1" although only the default style exists. In the last
    // row "a" is passed as well, but the paper has no such style and basedOn is dropped.
    _adapt_template_defs(defs, {{r.id, r.outline}}, {{"T1", "1"}, {"T2", r.id}}, paper, "a");
    EXPECT_EQ(summary(*defs.get(r.id)), r.want);
  }
}

}  // namespace
}  // namespace velmora::headings_fix
