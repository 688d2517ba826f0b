/*
 * Writes small .docx files into a temporary directory, opens them through Document and checks what
 * their paragraphs, runs, tables and sections report. The body XML stands inside the tests, so
 * expected values can be read straight off the markup. Number attributes are tried both readable
 * and unreadable, and opening is tried on files that must throw. The last test works on a blank
 * document and swaps a shared template reader, which it has to put back.
 */
#include "docxobj/document.h"

#include <gtest/gtest.h>

#include "app/docx_boot.h"
#include "base/error.h"
#include "docxobj/templates.h"
#include "test_util.h"

namespace velmora::docxobj {
namespace {

using velmora::testing::TempDir;

// The first style is the default paragraph style, the one a paragraph with an unknown style id
// falls back to.
const char* const STYLES =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>";

TEST(Document, ParagraphTextStyleRunsAndIndent) {
  TempDir tmp;
  const std::string body =
      "<w:p><w:pPr><w:pStyle w:val=\"1\"/><w:ind w:firstLine=\"480\"/></w:pPr>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"32\"/></w:rPr><w:t>A</w:t><w:tab/>"
      "<w:t>B</w:t><w:br/><w:br w:type=\"page\"/><w:noBreakHyphen/><w:cr/></w:r>"
      "<w:hyperlink><w:r><w:t>链接</w:t></w:r></w:hyperlink>"
      "<w:r><w:drawing><wp:inline><wp:docPr><w:t>框内</w:t></wp:docPr></wp:inline></w:drawing></w:r></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"missing\"/><w:ind w:hanging=\"420\" w:firstLine=\"99\"/></w:pPr></w:p>"
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
      "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
  Document d = Document::open(velmora::testing::make_docx(tmp.file("a.docx"), {body, STYLES}));
  auto ps = d.paragraphs();
  ASSERT_EQ(ps.size(), 2u);  // the table cell's paragraph is no body paragraph
  // The page break and the text inside the drawing add nothing, while the hyperlink's text is
  // included. The plain break and the carriage return each become a newline, and the non-breaking
  // hyphen a plain one.
  EXPECT_EQ(ps[0].text(), "A\tB\n-\n链接");
  EXPECT_EQ(ps[0].style()->name, "heading 1");
  EXPECT_EQ(ps[1].style()->name, "Normal");  // unknown id: the default paragraph style
  EXPECT_EQ(ps[0].first_line_indent_twips(), 480);
  // A hanging indent is reported as a negative first line and wins over firstLine, so 420 and 99
  // give -420.
  EXPECT_EQ(ps[1].first_line_indent_twips(), -420);
  auto runs = ps[0].runs();
  // The runs counted are the two directly under the paragraph; the one inside the hyperlink is
  // left out, although text() reads it.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].font_name(), "Arial");
  EXPECT_EQ(runs[0].size_half_points(), 32);
  ASSERT_EQ(d.tables().size(), 1u);
  EXPECT_EQ(d.tables()[0].style_id(), "TableGrid");
  auto m = d.sections().at(0).margins();
  EXPECT_EQ(m.left, 1800);
}

// A value no document Word saved holds reads as not written, as the engines read it, and
// never as some other number.
TEST(Document, ValuesWordNeverWritesReadAsNotWritten) {
  TempDir tmp;
  // Besides malformed text, the list has integers that fit 64 bits but are absurd as measures,
  // both signed 64-bit limits, and one too long for 64 bits.
  for (const char* odd : {"abc", "12pt", "24.5", "", "0x18", "200000000000000000", "9223372036854775807",
                          "-9223372036854775808", "99999999999999999999999"}) {
    SCOPED_TRACE(odd);
    const std::string v = odd;
    const std::string body =
        "<w:p><w:pPr><w:ind w:firstLine=\"" + v + "\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"" + v +
        "\"/></w:rPr><w:t>x</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:ind w:hanging=\"" + v + "\" w:firstLine=\"480\"/></w:pPr></w:p>"
        "<w:sectPr><w:pgMar w:top=\"" + v + "\" w:bottom=\"1440\" w:left=\"" + v + "\" w:right=\"1800\"/></w:sectPr>";
    Document d = Document::open(velmora::testing::make_docx(tmp.file("a.docx"), {body}));
    auto ps = d.paragraphs();
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].text(), "x");
    EXPECT_FALSE(ps[0].style());  // no style part at all
    EXPECT_EQ(ps[0].runs()[0].size_half_points(), std::nullopt);
    EXPECT_EQ(ps[0].first_line_indent_twips(), std::nullopt);
    EXPECT_EQ(ps[1].first_line_indent_twips(), 480);  // the hanging indent that does not read is none
    const Margins m = d.sections().at(0).margins();
    EXPECT_EQ(m.top, std::nullopt);
    EXPECT_EQ(m.left, std::nullopt);
    // One unreadable margin must not spoil its neighbours in the same element.
    EXPECT_EQ(m.bottom, 1440);
    EXPECT_EQ(m.right, 1800);
  }
}

TEST(Document, OpenFailures) {
  TempDir tmp;
  velmora::testing::write_zip(tmp.file("nodoc.docx"), {{"a.xml", "<a/>"}});
  // One path does not exist, one is a zip without a main document part, and one is the source
  // tree's VERSION file.
  for (const std::string& p : {tmp.file("missing.docx"), tmp.file("nodoc.docx"), std::string(VELMORA_SOURCE_DIR "/VERSION")})
    EXPECT_THROW(Document::open(p), Error) << p;
}

TEST(Document, BlankDocumentHeaderComesFromTheTemplateReader) {
  docx_boot::apply(std::string(VELMORA_BINARY_DIR));
  Document d = Document::blank();
  auto secs = d.sections();
  ASSERT_EQ(secs.size(), 1u);
  auto paras = secs[0].header().paragraphs();
  EXPECT_EQ(paras.size(), 1u);
  EXPECT_EQ(d.part_names(), (std::vector<std::string>{"word/header1.xml"}));
  // A replaced reader is what the layer calls.
  TemplateReader* slot = find_reader("docxobj.parts.hdrftr", "HeaderPart", "_default_header_xml");
  ASSERT_TRUE(slot);
  // The slot points at the reader in shared use, so a copy is kept to restore it. The checks until
  // then are EXPECT, which do not leave the test early when they fail.
  TemplateReader saved = *slot;
  *slot = [] { return std::string("<broken"); };
  // Making the blank document succeeds even with the broken reader; the error comes only when
  // header() is asked for.
  Document d2 = Document::blank();
  EXPECT_THROW(d2.sections()[0].header(), Error);
  *slot = saved;
  EXPECT_FALSE(find_reader("docxobj.parts.hdrftr", "HeaderPart", "no_such_reader"));
}

}  // namespace
}  // namespace velmora::docxobj
