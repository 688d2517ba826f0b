/*
 * Checks the helpers that read and set a paragraph's style id, gather its own text, recognise
 * table of contents styles and fields, and choose the style id for a heading level. Paragraphs are
 * parsed from short XML fragments and styles come from a table filled in memory, so no document
 * file is needed. The contents and heading tests rest on the names in that table, while the
 * profile test starts from JSON and ends in a map from level to style id.
 */
#include "core/fix/para_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "core/docx/styles.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::P;
using testing::P_str;
using testing::str;

StyleTable table(const std::vector<std::pair<std::string, std::string>>& id_names) {
  StyleTable t;
  for (const auto& [id, name] : id_names) {
    docxutils::StyleRecord r;
    r.name = name;
    t.put(id, r);
  }
  return t;
}

TEST(ParaAccessTest, StyleIdAndSetStyle) {
  auto bare = P("<w:r><w:t>a</w:t></w:r>");
  EXPECT_FALSE(_cur_style_id(bare.get()));
  _set_style(bare.get(), "Heading1");
  EXPECT_EQ(str(*bare), P_str("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>a</w:t></w:r>"));
  EXPECT_EQ(_cur_style_id(bare.get()), "Heading1");

  // The style element has to come first inside w:pPr, ahead of the w:keepNext that is already
  // there.
  auto other = P("<w:pPr><w:keepNext/><w:jc w:val=\"left\"/></w:pPr>");
  _set_style(other.get(), "2");
  EXPECT_EQ(str(*other),
            P_str("<w:pPr><w:pStyle w:val=\"2\"/><w:keepNext/><w:jc w:val=\"left\"/></w:pPr>"));
  // A w:pStyle without w:val reads as no style at all, not as an empty id.
  EXPECT_FALSE(_cur_style_id(P("<w:pPr><w:pStyle/></w:pPr>").get()));
}

TEST(ParaAccessTest, TextOf) {
  // Text in a hyperlink and in a tracked insertion counts, while tracked deleted text does not.
  auto p = P("<w:r><w:t>一</w:t></w:r><w:hyperlink><w:r><w:t>二</w:t></w:r></w:hyperlink>"
             "<w:ins><w:r><w:t>三</w:t></w:r></w:ins><w:del><w:r><w:delText>删</w:delText></w:r></w:del>"
             "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>四</w:t></w:r></w:p></w:txbxContent>"
             "</w:drawing></w:r><w:r><w:t/></w:r>");
  // A text box anchored in the paragraph has a paragraph of its own.
  EXPECT_EQ(_text_of(p.get()), "一二三");
  EXPECT_EQ(_text_of(P("").get()), "");
}

TEST(ParaAccessTest, ContentsStyleAndField) {
  StyleTable t = table({{"T1", "TOC 2"}, {"T2", "toc1"}, {"T3", "toc"}, {"T4", "TOC Heading"},
                        {"T5", "自定义目录"}, {"T6", "Table of Contents"}, {"T7", "tocstyle"},
                        {"T8", ""}});
  EXPECT_TRUE(_is_toc_style("T1", t));
  // An id in the third argument is never a contents style, even though T1 is named "TOC 2".
  EXPECT_FALSE(_is_toc_style("T1", t, {"T1"}));
  // "toc1" fails for want of a space before the digit, yet plain "toc" passes.
  EXPECT_FALSE(_is_toc_style("T2", t));
  EXPECT_TRUE(_is_toc_style("T3", t));
  EXPECT_TRUE(_is_toc_style("T4", t));
  EXPECT_TRUE(_is_toc_style("T5", t));
  EXPECT_TRUE(_is_toc_style("T6", t));
  EXPECT_FALSE(_is_toc_style("T7", t));
  EXPECT_FALSE(_is_toc_style("T8", t));
  EXPECT_FALSE(_is_toc_style("missing", t));
  EXPECT_FALSE(_is_toc_style(std::nullopt, t));

  // The field has no separator or end mark, so the answer must come from the instruction text
  // alone.
  auto field = [](const std::string& code) {
    return P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>" + code +
             "</w:instrText></w:r>");
  };
  EXPECT_TRUE(_para_has_toc_field(field(" PAGEREF _Toc123 \\h ").get()));
  EXPECT_TRUE(_para_has_toc_field(field(" HYPERLINK \\l \"_toc5\" ").get()));
  EXPECT_TRUE(_para_has_toc_field(field(" TOC \\o \"1-3\" ").get()));
  EXPECT_FALSE(_para_has_toc_field(field(" PAGE ").get()));
  EXPECT_FALSE(_para_has_toc_field(P("<w:fldSimple w:instr=\"TOC\"/>").get()));
}

TEST(ParaAccessTest, ResolveHeadingStyle) {
  // Several names are near misses for level 2: "heading 2 char", "toc 2" and "toc2" must all lose
  // to " Heading 2 ", which matches once its outer spaces are ignored.
  StyleTable paper = table({{"a", "heading 2 char"}, {"1", "heading 1"}, {"t", "toc 2"},
                            {"x", "toc2"}, {"2a", " Heading 2 "}, {"2b", "Heading 2"},
                            {"4", "4级标题"}, {"Heading3", "whatever"}, {"h3", "heading 3"}});
  EXPECT_EQ(_resolve_heading_style("Heading1", paper, 1), "1");
  EXPECT_EQ(_resolve_heading_style("Heading2", paper, 2), "2a");
  EXPECT_EQ(_resolve_heading_style("Heading4", paper, 4), "4");
  // An id that exists in the table is kept whatever its name, so "Heading3" wins over "h3".
  EXPECT_EQ(_resolve_heading_style("Heading3", paper, 3), "Heading3");
  // With no style for the level, the requested id comes back unchanged.
  EXPECT_EQ(_resolve_heading_style("Heading5", paper, 5), "Heading5");
  EXPECT_EQ(_resolve_heading_style("", paper, 1), "");
  EXPECT_EQ(_resolve_heading_style("H2", table({{"c", "标题2"}}), 2), "c");
  EXPECT_EQ(_resolve_heading_style("H2", table({{"c", "标题 2"}}), 2), "c");
  EXPECT_EQ(_resolve_heading_style("H2", table({{"c", "heading2"}}), 2), "c");
  EXPECT_EQ(_resolve_heading_style("H2", StyleTable(), 2), "H2");
}

TEST(ParaAccessTest, StyleMapFromProfile) {
  // Only level 1 has a styleId with text in it; levels 2 and 3 are left out of the map.
  Json profile = parse_json(
      R"({"headingStyles":{"1":{"styleId":"A1"},"2":{"styleId":""},"3":{"name":"x"}}})");
  std::map<int, std::string> m = _style_map_from_profile(profile);
  EXPECT_EQ(m, (std::map<int, std::string>{{1, "A1"}}));
  EXPECT_TRUE(_style_map_from_profile(parse_json("{}")).empty());
  EXPECT_THROW(_style_map_from_profile(parse_json(R"({"headingStyles":{"one":{"styleId":"A"}}})")),
               Error);
}

}  // namespace
}  // namespace velmora::headings_fix
