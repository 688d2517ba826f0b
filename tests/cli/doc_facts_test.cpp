/*
 * Checks the facts that _doc_facts reads from a .docx, using small papers whose XML is written
 * here. Each test joins paragraphs and any tables or sections into a body, packs it with make_docx
 * and compares the returned JSON with known values. Many are compared as dumped text, which also
 * pins rounding and order. Unreadable values are dropped or null, while a file that cannot be
 * opened gives a lone error entry.
 */
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

using velmora::testing::TempDir;
using velmora::testing::para;

// Ids and names are crossed: the id "Heading1" is named "Title X", while the names "heading 1" and
// "Heading1" belong to the ids "1" and "a5". Going by id or by name thus gives different counts.
const char* const STYLES =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"Title X\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"Heading1\"/></w:style>";

// Both arguments go in as raw XML, so the text must hold no markup characters; an empty ind leaves
// the paragraph without an indent.
std::string body_para(const std::string& text, const std::string& ind) {
  return "<w:p><w:pPr>" + ind + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

TEST(DocFacts, CountsFontsSizesIndentsTablesMargins) {
  TempDir tmp;
  const std::string long_text(21, 'x');  // longer than 20 characters
  std::string body = para("标题一", "Heading1") + para("标题二", "1") + para("自定义", "a5") +
                     para("   ") + para("\u3000\u00a0") +
                     para("a", "", "<w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/>") +
                     para("b", "", "<w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"21\"/>") +
                     para(std::string(20, 'y')) +
                     body_para(long_text, "<w:ind w:firstLine=\"480\"/>") +
                     body_para(long_text, "<w:ind w:hanging=\"420\"/>") +
                     body_para(long_text, "<w:ind w:firstLineChars=\"200\"/>") +
                     body_para(long_text, "<w:ind w:firstLine=\"540\"/>") +
                     body_para(long_text, "<w:ind w:firstLine=\"180\"/>");
  for (int i = 0; i < 5; ++i) body += body_para(long_text, "");
  body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr></w:tbl><w:tbl/>";
  body += "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1701\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
  const std::string path = velmora::testing::make_docx(
      tmp.file("a.docx"), {body, STYLES, "", {{"word/commentsExtended.xml", "<x/>"}}});
  Json f = _doc_facts(path);
  // Of 18 paragraphs two hold only white space: 3 styled, 2 with fonts, 1 of 20 letters and 10
  // long ones make 16.
  EXPECT_EQ(f["paragraphs_nonempty"], 16);
  EXPECT_EQ(f["heading_style_count"], 2);
  EXPECT_EQ(f["custom_style_count"], 1);
  EXPECT_EQ(f["fonts"], Json({"Arial", "Times New Roman"}));
  // Sizes are stored in half-points: 21 gives 10.5 and 24 gives 12.0, in ascending order.
  EXPECT_EQ(f["sizes_pt"].dump(), "[10.5,12.0]");
  // Twips divided by 1440, to two places: 480 gives 0.33, a hanging 420 gives -0.29, and 180,
  // exactly 0.125, gives 0.12. An indent in characters or none at all is null. The 20-letter
  // paragraph is left out, and the list stops at eight of the ten long ones.
  EXPECT_EQ(f["body_first_line_indents_in"].dump(), "[0.33,-0.29,null,0.38,0.12,null,null,null]");
  EXPECT_EQ(f["table_styles"], Json({"TableGrid", nullptr}));
  // 1440 twips are one inch, 2.54 cm; 1800 is 3.175 cm and comes out as 3.17.
  EXPECT_EQ(f["margins_cm"].dump(), "{\"top\":2.54,\"bottom\":3.0,\"left\":3.17,\"right\":3.17}");
  EXPECT_EQ(f["has_comments_part"], true);
  std::vector<std::string> keys;
  for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"paragraphs_nonempty", "heading_style_count", "custom_style_count",
                                            "fonts", "sizes_pt", "body_first_line_indents_in", "table_styles",
                                            "margins_cm", "has_comments_part"}));
}

// A paper of several sections: the margins are those of the last one, which the fixer sets
// and the checker reads.
TEST(DocFacts, MarginsOfTheLastSection) {
  TempDir tmp;
  // A section that ends before the document does keeps its properties in its last paragraph, not
  // directly in the body.
  const std::string first =
      "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:right=\"1134\"/>"
      "</w:sectPr></w:pPr><w:r><w:t>封面</w:t></w:r></w:p>";
  const std::string last =
      "<w:sectPr><w:pgMar w:top=\"1417\" w:bottom=\"1417\" w:left=\"1701\" w:right=\"1417\"/></w:sectPr>";
  Json f = _doc_facts(velmora::testing::make_docx(tmp.file("a.docx"), {first + para("正文") + last, STYLES}));
  EXPECT_EQ(f["margins_cm"].dump(), "{\"top\":2.5,\"bottom\":2.5,\"left\":3.0,\"right\":2.5}");
  // Without a closing section the last paragraph's section is the last one.
  f = _doc_facts(velmora::testing::make_docx(tmp.file("b.docx"), {para("前言") + first + para("正文"), STYLES}));
  EXPECT_EQ(f["margins_cm"].dump(), "{\"top\":2.0,\"bottom\":2.0,\"left\":2.0,\"right\":2.0}");
}

TEST(DocFacts, UnreadableValuesAreSkippedNotFatal) {
  TempDir tmp;
  const std::string long_text(25, 'z');
  std::string body = para("a", "", "<w:sz w:val=\"big\"/>") + para("b", "", "<w:sz w:val=\"28\"/>") +
                     body_para(long_text, "<w:ind w:firstLine=\"1.5cm\"/>") +
                     "<w:sectPr><w:pgMar w:top=\"x\" w:bottom=\"1\" w:left=\"1\" w:right=\"1\"/></w:sectPr>";
  Json f = _doc_facts(velmora::testing::make_docx(tmp.file("a.docx"), {body, STYLES}));
  ASSERT_FALSE(f.contains("error"));
  EXPECT_EQ(f["sizes_pt"].dump(), "[14.0]");
  // The unreadable indent keeps its place as null, whereas the unreadable size is dropped.
  EXPECT_EQ(f["body_first_line_indents_in"].dump(), "[null]");
  // One unreadable side empties the whole object, though the other three are numbers.
  EXPECT_EQ(f["margins_cm"], Json::object());
}

TEST(DocFacts, EmptyAndUnopenable) {
  TempDir tmp;
  Json f = _doc_facts(velmora::testing::make_docx(tmp.file("e.docx"), {para("") + para(" ")}));
  EXPECT_EQ(f["paragraphs_nonempty"], 0);
  EXPECT_EQ(f["fonts"], Json::array());
  EXPECT_EQ(f["margins_cm"], Json::object());  // no section at all
  EXPECT_EQ(f["has_comments_part"], false);
  for (const std::string& p : {tmp.file("none.docx"), std::string(VELMORA_SOURCE_DIR "/VERSION")}) {
    Json e = _doc_facts(p);
    // No other fact accompanies the error, so a caller must look for it first.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e["error"].get<std::string>().rfind("cannot open docx: ", 0), 0u);
  }
  EXPECT_TRUE(_zip_names(tmp.file("none.docx")).empty());
}

}  // namespace
}  // namespace velmora::cli
