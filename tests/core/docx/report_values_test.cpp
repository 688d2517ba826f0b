// Shared helpers the reports rely on: values printed as stored, rounded centimetres, heading
// styles as Word decides them, and the body section's margins.
#include <gtest/gtest.h>

#include "core/docx/headings.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/docx/values.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

// Values print as Python's str would print them: a whole float keeps its ".0", and true and null
// become True and None.
TEST(ReportValues, PrintedAsStored) {
  EXPECT_EQ(py_str(Json(3)), "3");
  EXPECT_EQ(py_str(Json(3.0)), "3.0");
  EXPECT_EQ(py_str(Json(2.5)), "2.5");
  EXPECT_EQ(py_str(Json("2")), "2");
  EXPECT_EQ(py_str(Json(true)), "True");
  EXPECT_EQ(py_str(Json()), "None");
  // Twips are divided by 1440 per inch and multiplied by 2.54 cm. 1701 gives 3.000375, printed
  // with one decimal kept. 1800 gives 3.175 on paper, but the nearest double lies slightly below
  // that, so the result is 3.17 and not 3.18.
  EXPECT_EQ(fmt_round2(1701 / 1440.0 * 2.54), "3.0");
  EXPECT_EQ(fmt_round2(1440 / 1440.0 * 2.54), "2.54");
  EXPECT_EQ(fmt_round2(1800 / 1440.0 * 2.54), "3.17");
  EXPECT_EQ(fmt_round2(1417 / 1440.0 * 2.54), "2.5");
}

// Spaces, including the ideographic one, are dropped and case is ignored before the text's
// beginning is compared with the keywords. More text may follow a keyword, but nothing may precede
// it: the x before 致谢 rules it out even after 3000 spaces.
TEST(KeywordPrefix, SpacesCaseAndLongParagraphs) {
  EXPECT_TRUE(is_reference_heading("  参 考　文 献"));
  EXPECT_TRUE(is_reference_heading("REFERENCES"));
  EXPECT_TRUE(is_reference_heading("Bibliographies and more " + std::string(5000, 'x')));
  EXPECT_TRUE(is_structural_title("Ａcknowledgments") == false);  // a full-width letter is no keyword
  EXPECT_TRUE(is_structural_title("ACKNOWLEDGMENTS"));
  EXPECT_FALSE(is_reference_heading("参考"));
  EXPECT_FALSE(is_reference_heading("   "));
  EXPECT_FALSE(is_structural_title(std::string(3000, ' ') + "x致谢"));
}

TEST(HeadingStyleLevel, ByNameOrOutlineLevelThroughTheChain) {
  auto root = xml::parse(testing::styles_xml(
      R"(<w:style w:styleId="1"><w:name w:val="heading 1"/></w:style>)"
      R"(<w:style w:styleId="a3"><w:name w:val="标题 2"/></w:style>)"
      R"(<w:style w:styleId="ch"><w:name w:val="章标题"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"
      R"(<w:style w:styleId="ch2"><w:name w:val="我的章"/><w:basedOn w:val="ch"/></w:style>)"
      R"(<w:style w:styleId="bodyish"><w:name w:val="x"/><w:basedOn w:val="ch"/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>)"
      R"(<w:style w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
      R"(<w:style w:styleId="loop"><w:name w:val="l"/><w:basedOn w:val="loop"/></w:style>)"));
  // Outline levels count from 0 and heading levels from 1, so ch with 0 gives 1, and ch2 inherits
  // that. The 9 in bodyish means body text and stops the inherited 0 from making it a heading. The
  // style based on itself must end without a level.
  const StyleTable st = styles_from_root(root.get());
  EXPECT_EQ(heading_style_level(OptStr("1"), &st), 1);
  EXPECT_EQ(heading_style_level(OptStr("a3"), &st), 2);
  EXPECT_EQ(heading_style_level(OptStr("ch"), &st), 1);
  EXPECT_EQ(heading_style_level(OptStr("ch2"), &st), 1);
  EXPECT_EQ(heading_style_level(OptStr("bodyish"), &st), std::nullopt);
  EXPECT_EQ(heading_style_level(OptStr("Normal"), &st), std::nullopt);
  EXPECT_EQ(heading_style_level(OptStr("loop"), &st), std::nullopt);
  EXPECT_EQ(heading_style_level(std::nullopt, &st), std::nullopt);
  // Without a style table the id is all there is to go by: Heading3 tells its level, a bare 1 does
  // not.
  EXPECT_EQ(heading_style_level(OptStr("Heading3"), nullptr), 3);
  EXPECT_EQ(heading_style_level(OptStr("1"), nullptr), std::nullopt);
}

TEST(LastMargins, TheBodySectionNotTheCover) {
  auto root = xml::parse(testing::document_xml(
      R"(<w:p><w:pPr><w:sectPr><w:pgMar w:top="1440" w:left="1000"/></w:sectPr></w:pPr></w:p>)"
      R"(<w:sectPr><w:pgMar w:top="1701" w:bottom="1417"/></w:sectPr>)"));
  // The first section's values, for contrast with the last section read below.
  EXPECT_EQ(margins(*root).top, "1440");
  const MarginRecord m = last_margins(*root);
  EXPECT_EQ(m.top, "1701");
  EXPECT_EQ(m.bottom, "1417");
  // The last section writes no left margin, and the 1000 of the earlier section must not fill the
  // gap.
  EXPECT_FALSE(m.left.has_value());
  EXPECT_TRUE(last_margins(*xml::parse(testing::document_xml(""))).empty());
}

}  // namespace
}  // namespace velmora::docxutils
