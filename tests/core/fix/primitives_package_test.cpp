// The primitives on a whole package: a paper whose parts declare Word's extension namespaces
// as ignorable is fixed and written, and the result still declares every ignorable prefix and
// opens in LibreOffice.
#include <gtest/gtest.h>

#include <string>

#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/fix/primitives.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

using velmora::testing::TempDir;

// Each prefix listed in mc:Ignorable must be declared on the part, or Word rejects the file. No
// element of the styles part uses w14 or w15, so a writer that keeps just the namespaces in use
// would drop them and leave the list dangling.
const std::string STYLES_NS =
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
    "mc:Ignorable=\"w14 w15\"";

// A styles part in which the style named "heading 1" has the id "1" instead of "Heading1". This
// difference between name and id is what the target lookup in the test has to bridge.
std::string styles_part() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + STYLES_NS +
         "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
         "<w:qFormat/></w:style><w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
}

// Follows a fix from lookup to output: find the style id for the heading, format both paragraphs
// and the margins, inject the style definition, write, then repeat the checks on the result.
TEST(PrimitivesPackageTest, FixedPaperKeepsIgnorablePrefixesAndOpens) {
  TempDir dir;
  // The first paragraph carries a w14 attribute that must survive the rewrite. The second has a
  // hanging indent and red text, both at odds with the body spec below.
  const std::string body =
      "<w:p w14:paraId=\"1A2B3C4D\"><w:r><w:t>第一章 绪论</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:ind w:hanging=\"420\" w:left=\"420\"/></w:pPr><w:r><w:rPr>"
      "<w:color w:val=\"FF0000\"/></w:rPr><w:t>这是正文, 有颜色。</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
      "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
  auto parts = velmora::testing::docx_parts({.body = body, .styles = "<w:style/>"});
  // Swaps in the complete styles part, so the minimal style passed to docx_parts does not reach
  // the package.
  for (auto& [name, text] : parts)
    if (name == "word/styles.xml") text = styles_part();
  const std::string src = dir.file("paper.docx");
  velmora::testing::write_zip(src, parts);

  docxutils::Loaded doc = docxutils::load(src);
  docxutils::StyleTable styles = docxutils::load_styles(src);
  std::vector<xml::Element*> ps = doc.root->descendants(docxutils::w("p"));
  ASSERT_EQ(ps.size(), 2u);

  // The template's heading 1, which takes the id of the paper's own heading 1 ("1").
  const std::string template_def = inject_outline(
      "<w:style xmlns:w=\"" + docxutils::W +
          "\" w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
          "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>",
      0);
  // The definition is filed under the template's id "Heading1", the same id the level map passes
  // to _heading_targets.
  NeedDefs defs;
  defs.set("Heading1", template_def);
  // Level 1 asks for "Heading1", but the paper already has a style named "heading 1" under the id
  // "1", so the target is "1". The formatting calls below must use this id and not the template's.
  std::map<int, std::string> targets = _heading_targets({{1, "Heading1"}}, styles, defs);
  EXPECT_EQ(targets.at(1), "1");
  // Sizes are in half-points: 32 is 16 pt here, and 24 in the body spec is 12 pt.
  Json hspec = parse_json(R"({"zh_font":"黑体","sz":32,"bold":true,"align":"center"})");
  // The check has to come before the formatting, as the same question is answered with false once
  // the paragraph meets the spec.
  ASSERT_TRUE(_heading_needs_fix(ps[0], hspec, targets.at(1)));
  _format_runs(ps[0], hspec, title_runs(styles, targets.at(1)));
  _set_para_format(ps[0], hspec, targets.at(1));
  Json body_spec = parse_json(
      R"({"zh_font":"宋体","sz":24,"indent_type":"first","indent_chars":2,"line_rule":"exact","line_val":20})");
  // The paragraph hangs by 420 twips where the spec wants a first-line indent of two characters,
  // and it names neither the font nor the size asked for.
  ASSERT_TRUE(_para_needs_fix(ps[1], body_spec));
  _format_runs(ps[1], body_spec, body_runs());
  _set_para_format(ps[1], body_spec);
  // The page has a top margin of 1440 twips, which is 2.54 cm, while 2.5 cm is about 1417 twips.
  // Even this small gap must count as a change.
  MarginFix margins = _fix_sect_margins(*doc.root, parse_json(R"({"spec":{"page":{"top_cm":2.5}}})"));
  EXPECT_TRUE(margins.changed);

  docxutils::PartReplacements repl;
  repl.set("word/document.xml", docxutils::to_doc_xml(*doc.root));
  // The definitions are injected into the styles read from src, and the result is plain text that
  // reaches the output only through repl.
  std::string styles_text = _inject_style_defs(src, defs);
  repl.set("word/styles.xml", styles_text);
  const std::string dst = dir.file("fixed.docx");
  docxutils::write_docx_files(src, dst, repl);

  // Looks at the text itself, since a parsed tree would not show whether an unused prefix is still
  // declared.
  for (const char* decl : {"xmlns:mc=", "xmlns:w14=", "xmlns:w15=", "mc:Ignorable=\"w14 w15\""})
    EXPECT_NE(styles_text.find(decl), std::string::npos) << decl;
  std::string doc_text = *repl.get("word/document.xml");
  EXPECT_NE(doc_text.find("w14:paraId=\"1A2B3C4D\""), std::string::npos);
  EXPECT_NE(doc_text.find("xmlns:w14="), std::string::npos);

  // A second pass over the written paper finds nothing to do.
  docxutils::Loaded again = docxutils::load(dst);
  docxutils::StyleTable styles2 = docxutils::load_styles(dst);
  NeedDefs defs2;
  defs2.set("Heading1", template_def);
  // With the definition injected, the lookup must still give "1". Another id here would mean that
  // a second run moves the headings to a different style.
  EXPECT_EQ(_heading_targets({{1, "Heading1"}}, styles2, defs2), targets);
  std::vector<xml::Element*> ps2 = again.root->descendants(docxutils::w("p"));
  EXPECT_FALSE(_heading_needs_fix(ps2[0], hspec, targets.at(1)));
  EXPECT_FALSE(_para_needs_fix(ps2[1], body_spec));
  // The margin written by the first pass must read back as 2.5 cm despite rounding to whole twips,
  // or each run would report a change.
  EXPECT_FALSE(_fix_sect_margins(*again.root, parse_json(R"({"spec":{"page":{"top_cm":2.5}}})")).changed);

  if (velmora::testing::soffice_path().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  EXPECT_TRUE(velmora::testing::converts_to_pdf(dst, dir.path()));
}

}  // namespace
}  // namespace velmora::headings_fix
