// The paragraph tests the fixer's passes share.
#include "core/fix/para_tests.h"

#include <gtest/gtest.h>

#include "core/docx/package.h"
#include "core/fix/para_access.h"
#include "core/docx/styles.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;

// The returned pointer owns the whole tree, and the elements found in it are valid only while it
// lives.
std::unique_ptr<xml::Element> doc(const std::string& body) {
  return xml::parse(tu::document_xml(body));
}

// Borrowed from the tree under root. The search goes in document order, so for a paragraph with a
// text box it returns the outer paragraph, not the one in the box.
xml::Element* first_p(const xml::Element& root) {
  return root.find_descendant(docxutils::w("p"));
}

TEST(ParaTests, BodyFlow) {
  // Each child of the body gives one entry, section properties included, so four are expected;
  // whatever is neither a paragraph nor a table is "other".
  auto root = doc(tu::para("a") + "<w:tbl/><w:sdt/><w:sectPr/>");
  auto flow = _body_flow(*root);
  ASSERT_EQ(flow.size(), 4u);
  EXPECT_EQ(flow[0].first, "p");
  EXPECT_EQ(flow[1].first, "tbl");
  EXPECT_EQ(flow[2].first, "other");
  // A document without a w:body yields an empty flow and no error.
  auto bare = xml::parse("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
  EXPECT_TRUE(_body_flow(*bare).empty());
}

// A picture paragraph holds pictures or drawings of its own and no text of its own, or a
// picture in its line; text with something floating beside it is a text paragraph.
TEST(ParaTests, HasImage) {
  // A prefix must be declared where it is used, so these declarations are placed on the VML and
  // shape elements themselves.
  const std::string vml = "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
  const std::string wps = "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";
  // The same box twice, as a drawing and as its VML fallback. Its words sit in a nested w:p both
  // times, so the paragraph that anchors it has no text of its own.
  const std::string anchored_box =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
      "<wps:wsp " + wps + "><wps:txbx><w:txbxContent><w:p><w:r><w:t>说明</w:t></w:r></w:p></w:txbxContent>"
      "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback>"
      "<w:pict><v:shape " + vml + "><v:textbox><w:txbxContent><w:p><w:r><w:t>说明</w:t></w:r></w:p>"
      "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  // Differs from the inline picture below only in wp:anchor against wp:inline, and that alone
  // decides the result once the paragraph also has text.
  const std::string anchored_picture = "<w:r><w:drawing><wp:anchor><a:graphic/></wp:anchor></w:drawing></w:r>";
  const std::string inline_picture = "<w:r><w:drawing><wp:inline><a:graphic/></wp:inline></w:drawing></w:r>";
  const std::string words = "<w:r><w:t>如图所示</w:t></w:r>";
  struct Case {
    std::string name, body;
    // The second flag is the wider one: a floating picture beside text sets drawing but not image.
    // An equation object sets neither, although it contains a VML shape with image data just as
    // the worksheet object does.
    bool image, drawing;
  };
  const std::vector<Case> cases = {
      {"text", tu::para("文字"), false, false},
      {"a bare drawing", "<w:p><w:r><w:drawing/></w:r></w:p>", true, true},
      {"a VML picture", "<w:p><w:r><w:pict/></w:r></w:p>", true, true},
      {"a VML shape", "<w:p><w:r><v:shape " + vml + "/></w:r></w:p>", true, true},
      {"an inline picture alone", "<w:p>" + inline_picture + "</w:p>", true, true},
      {"an inline picture in a sentence", "<w:p>" + words + inline_picture + "</w:p>", true, true},
      {"a floating picture alone", "<w:p>" + anchored_picture + "</w:p>", true, true},
      {"a floating picture beside text", "<w:p>" + words + anchored_picture + "</w:p>", false, true},
      {"a callout alone (the box's words are its own)", "<w:p>" + anchored_box + "</w:p>", true, true},
      {"a heading with a callout", "<w:p>" + words + anchored_box + "</w:p>", false, true},
      {"a floating VML shape beside text",
       "<w:p>" + words + "<w:r><w:pict><v:rect " + vml + " style=\"position: absolute; left:0\"/></w:pict></w:r></w:p>",
       false, true},
      {"an inline VML image in a sentence",
       "<w:p>" + words + "<w:r><w:pict><v:shape " + vml + " style=\"width:20pt\"><v:imagedata/></v:shape></w:pict></w:r></w:p>",
       true, true},
      // A picture in a text box is the box paragraph's, not the anchor's.
      {"text with a picture inside its text box",
       "<w:p>" + words + "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp " + wps +
           "><wps:txbx><w:txbxContent><w:p>" + inline_picture +
           "</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>",
       false, true},
      // An inline equation is text, not a picture.
      {"an inline equation", "<w:p><w:r><w:t>设</w:t></w:r><w:r><w:object><v:shape " + vml +
           "><v:imagedata/></v:shape><o:OLEObject " + vml + " ProgID=\"Equation.DSMT4\"/></w:object></w:r></w:p>",
       false, false},
      // An embedded worksheet shows as a picture.
      {"an embedded worksheet", "<w:p><w:r><w:object><v:shape " + vml + "><v:imagedata/></v:shape><o:OLEObject " + vml +
           " ProgID=\"Excel.Sheet.12\"/></w:object></w:r></w:p>",
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = doc(c.body);
    EXPECT_EQ(_has_image(first_p(*root)), c.image);
    EXPECT_EQ(_holds_drawing(first_p(*root)), c.drawing);
    // Paragraph 0 is the outer one even when a text box adds nested paragraphs, so the index can
    // be held to the same expectations as the direct tests.
    const ParaIndex index(*root);
    EXPECT_EQ(index.image(0), c.image);
    EXPECT_EQ(index.drawing(0), c.drawing);
  }
  // Both tests accept a null paragraph and answer false.
  EXPECT_FALSE(_has_image(nullptr));
  EXPECT_FALSE(_holds_drawing(nullptr));
}

// The index answers as the tests on one paragraph do, also when a long paper has it find the
// facts on several threads, and places body paragraphs by their position in document order.
TEST(ParaTests, IndexAgreesWithTheParagraphTests) {
  // The lower-case "toc" checks that case is ignored, and the instruction sits in a different run
  // from the field's begin mark.
  const std::string toc = "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> toc \\o \"1-3\"</w:instrText></w:r></w:p>";
  const std::string other_field = "<w:p><w:r><w:instrText> PAGE </w:instrText></w:r></w:p>";
  const std::string picture = "<w:p><w:r><w:drawing/></w:r></w:p>";
  // The paragraph in the cell is indexed as well, so a table built this way adds exactly one
  // paragraph.
  const std::string cell = "<w:tbl><w:tr><w:tc>" + picture + "</w:tc></w:tr></w:tbl>";
  // One short document and one long enough for the threaded path; both must give the same kind of
  // answers.
  for (int n : {7, 3000}) {
    std::string body;
    int want_images = 0, want_tocs = 0;
    // The content repeats every five paragraphs. For n = 7 the pictures fall at 1, 4 and 6 and the
    // contents field at 2, giving 3 and 1; for n = 3000 the counts are 1200 and 600.
    for (int i = 0; i < n; ++i) {
      want_images += i % 5 == 1 || i % 5 == 4;
      want_tocs += i % 5 == 2;
    }
    for (int i = 0; i < n; ++i)
      body += i % 5 == 1 ? picture : i % 5 == 2 ? toc : i % 5 == 3 ? other_field : i % 5 == 4 ? cell : tu::para("正文");
    auto root = doc(body);
    const ParaIndex index(*root);
    ASSERT_EQ(index.size(), static_cast<std::size_t>(n));
    int images = 0, tocs = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
      EXPECT_EQ(index.image(i), _has_image(index[i])) << i;
      EXPECT_EQ(index.toc_field(i), _para_has_toc_field(index[i])) << i;
      images += index.image(i);
      tocs += index.toc_field(i);
    }
    // Agreement alone would also hold if both sides answered false throughout, so the totals are
    // checked against counts worked out from the pattern.
    EXPECT_EQ(images, want_images) << n;  // the pictures, in paragraphs and in cells
    EXPECT_EQ(tocs, want_tocs) << n;
  }
  // Document order is "a" at 0, the picture in the cell at 1 and "b" at 2. The body flow lists the
  // table but not the paragraph in its cell, so the positions asked for are 0 and 2.
  auto root = doc(tu::para("a") + cell + tu::para("b"));
  const ParaIndex index(*root);
  std::vector<const xml::Element*> body_ps;
  for (const auto& [kind, el] : _body_flow(*root))
    if (kind == "p") body_ps.push_back(el);
  // A paragraph from another tree has no place in this index and must come back as npos, in its
  // own slot, so that results stay aligned with the input.
  auto stray = xml::parse(tu::document_xml(tu::para("c")));
  body_ps.push_back(first_p(*stray));
  EXPECT_EQ(index.positions(body_ps), (std::vector<std::size_t>{0, 2, std::string::npos}));
}

TEST(ParaTests, IsHeadingPara) {
  tu::TempDir dir;
  // Style "a5" has an id that says nothing about headings, so only its name can mark it as one.
  const std::string path = tu::make_docx(
      dir.file("s.docx"), {.body = "", .styles = "<w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"标题 1\"/></w:style>"
                                                 "<w:style w:type=\"paragraph\" w:styleId=\"x\"><w:name w:val=\"Body\"/></w:style>"});
  const auto styles = docxutils::load_styles(path);
  struct Case { std::string style; StyleIdSet sids; bool want; };
  // Three ways to qualify: the id itself (Heading3, not in the table), the style's name (a5), or
  // membership in the given set (x). The id test is case-sensitive, so "heading1" fails.
  const std::vector<Case> cases = {{"", {}, false},       {"Heading3", {}, true}, {"a5", {}, true},
                                   {"heading1", {}, false}, {"x", {}, false},     {"x", {"x"}, true}};
  for (const auto& c : cases) {
    auto root = doc(tu::para("t", c.style));
    EXPECT_EQ(_is_heading_para(*first_p(*root), styles, c.sids), c.want) << c.style;
  }
  auto root = doc(tu::para("t", "Heading3"));
  EXPECT_TRUE(_is_heading_para(*first_p(*root), docxutils::StyleTable{}, {}));
}

TEST(ParaTests, FontSize) {
  // The first run states no size and is passed over; 21 half-points from the second is 10.5 pt.
  auto r1 = doc("<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>b</w:t></w:r></w:p>");
  EXPECT_EQ(_para_font_size_half_pt(*first_p(*r1)), 21);
  // A size that is not a number is skipped, and the search goes on into the hyperlink, where the
  // spaces around 24 are ignored.
  auto r2 = doc("<w:p><w:r><w:rPr><w:sz w:val=\"big\"/></w:rPr></w:r><w:hyperlink><w:r><w:rPr><w:sz w:val=\" 24 \"/></w:rPr></w:r></w:hyperlink></w:p>");
  EXPECT_EQ(_para_font_size_half_pt(*first_p(*r2)), 24);
  // The size of the paragraph mark is not a size of the text, so there is no answer here.
  auto r3 = doc("<w:p><w:pPr><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr></w:p>");
  EXPECT_EQ(_para_font_size_half_pt(*first_p(*r3)), std::nullopt);
  // A callout anchored in the paragraph has a size of its own, not the paragraph's.
  auto r4 = doc("<w:p><w:r><w:drawing><w:txbxContent><w:p><w:r><w:rPr><w:sz w:val=\"15\"/></w:rPr>"
                "<w:t>注</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r><w:r><w:rPr><w:sz w:val=\"24\"/>"
                "</w:rPr><w:t>正文</w:t></w:r></w:p>");
  EXPECT_EQ(_para_font_size_half_pt(*first_p(*r4)), 24);
}

TEST(ParaTests, KeywordsLine) {
  // The colon must suit the language: full-width after the Chinese word, ASCII after the English
  // one. Something must follow it, so the bare label fails. For the English form case is ignored,
  // and "Key words" in two words and a leading space are both accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"关键词：论文；格式", true}, {"Key words: thesis", true}, {" KEYWORDS:x", true},
      {"关键词：", false},          {"关键词", false},           {"关键词:论文", false},
      {"Keywords：thesis", false},  {"", false}};
  for (const auto& [t, want] : cases) EXPECT_EQ(_is_keywords_line(t), want) << t;
}

}  // namespace
}  // namespace velmora::headings_fix
