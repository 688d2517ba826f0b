/*
 * Runs the picture fixer on small documents built from strings and checks both the edited tree and
 * the change records that come back. The steps are first tested alone: the text width in EMU,
 * turning a floating drawing inline, scaling a wide one, and formatting a picture's paragraph.
 * Later tests run the whole pass over complete bodies, where these steps act together. The tree is
 * edited in place, so tests take element pointers before a call and read them afterwards.
 * Comparing the serialized tree before and after shows that content which must stay has not moved.
 */
#include "core/fix/images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::DOC;
using testing::para;
using testing::picture;
using testing::str;
using testing::callout_run;
using testing::flowchart_run;
using testing::floating_drawing;
using testing::V_NS;
using testing::WPS_NS;

std::string sect(const std::string& inner) { return "<w:sectPr>" + inner + "</w:sectPr>"; }

// Lengths come out in EMU: 635 to a twip, 360000 to a centimetre. The result is the page width
// less both side margins, but never under 2638800, half of the default 5277600. Two margins of
// 5000 twips leave 1906 twips, or 1210310 EMU, so that floor applies. A page width of 0 goes
// negative and ends at the same floor, while an unreadable one gives the default.
TEST(ImagesTest, TextAreaWidth) {
  struct Case {
    std::string name, body, profile;
    long long want;
  };
  const std::string a4 = "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>";
  // A profile margin beats the document's: 3.17 cm is 1141200 EMU, so 7560310 - 2 * 1141200 =
  // 5277910 although the section states 10 twips. A profile 0 gives way to the document, whose own
  // 0 does count. Width and margins are looked up separately: in the last case the first section
  // gives 11906 and, having no margins, leaves those to the second, whose width of 20000 plays no
  // part.
  const std::vector<Case> cases = {
      {"no section", para("x"), R"({"spec":{"page":{"left_cm":3}}})", 5277600},
      {"no page width", sect("<w:pgMar w:left=\"1000\"/>"), "null", 5277600},
      {"A4, default margins", sect(a4), "null", 11906LL * 635 - 2 * 1143000},
      {"A4, profile margins", sect(a4 + "<w:pgMar w:left=\"10\" w:right=\"10\"/>"),
       R"({"spec":{"page":{"left_cm":3.17,"right_cm":"3.17"}}})", 5277910},
      {"profile margin 0 is not given", sect(a4 + "<w:pgMar w:left=\"0\" w:right=\"0\"/>"),
       R"({"spec":{"page":{"left_cm":0}}})", 11906LL * 635},
      {"too narrow", sect(a4 + "<w:pgMar w:left=\"5000\" w:right=\"5000\"/>"), "null", 2638800},
      {"page width 0", sect("<w:pgSz w:w=\"0\"/>"), "null", 2638800},
      // A length no document Word saved holds is not written.
      {"page width in points", sect("<w:pgSz w:w=\"11906pt\"/>"), "null", 5277600},
      {"page width past Word's range", sect("<w:pgSz w:w=\"9223372036854775807\"/>"), "null", 5277600},
      {"margins past Word's range", sect(a4 + "<w:pgMar w:left=\"-9223372036854775808\" w:right=\"1e3\"/>"), "null",
       11906LL * 635 - 2 * 1143000},
      {"margins from a later section",
       "<w:p><w:pPr>" + sect(a4) + "</w:pPr></w:p>" + sect("<w:pgSz w:w=\"20000\"/><w:pgMar w:left=\"1440\" w:right=\"1440\"/>"),
       "null", 11906LL * 635 - 2 * 1440 * 635},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_text_area_width_emu(*DOC(c.body), parse_json(c.profile)), c.want);
  }
  // A profile margin that is not a number throws, unlike an unreadable length in the document,
  // which only falls back to a default.
  EXPECT_THROW(_text_area_width_emu(*DOC(sect(a4)), parse_json(R"({"spec":{"page":{"left_cm":"三"}}})")),
               Error);
}

// Searches at any depth, so the a:ext inside the graphic can be reached straight from the inline
// element.
const xml::Element* first(const xml::Element& root, const std::string& qname) {
  return root.find_descendant(qname);
}

TEST(ImagesTest, FloatingToInlineAndScaling) {
  auto root = DOC(picture(7000000, 3500000, true));
  xml::Element* d = root->find_descendant(docxutils::w("drawing"));
  ASSERT_TRUE(_convert_anchor_to_inline(d));
  // With the anchor gone there is nothing to convert, and the false result tells the caller that
  // no change took place.
  EXPECT_FALSE(_convert_anchor_to_inline(d));
  ASSERT_EQ(d->child_count(), 1u);
  const xml::Element* inl = d->child(0);
  EXPECT_EQ(inl->tag, docxutils::WPR + "inline");
  std::vector<std::string> kids;
  for (const xml::Element* c : inl->children()) kids.emplace_back(c->local());
  // The elements that position a floating drawing are gone and the rest stand in the order
  // wp:inline requires.
  EXPECT_EQ(kids, (std::vector<std::string>{"extent", "effectExtent", "docPr", "graphic"}));
  EXPECT_EQ(inl->get_or("distT"), "0");
  EXPECT_EQ(first(*inl, docxutils::WPR + "effectExtent")->get_or("l"), "1");  // not scaled yet

  // The height follows the width: 3500000 * 5277600 / 7000000 = 2638800. The size is stored twice,
  // in wp:extent and in the graphic's a:ext, and both must change or the two would disagree.
  ASSERT_TRUE(_scale_oversized_drawing(d, 5277600));
  EXPECT_EQ(first(*inl, docxutils::WPR + "extent")->get_or("cx"), "5277600");
  EXPECT_EQ(first(*inl, docxutils::WPR + "extent")->get_or("cy"), "2638800");
  EXPECT_EQ(first(*inl, docxutils::WPR + "effectExtent")->get_or("r"), "0");
  EXPECT_EQ(first(*inl, docxutils::AR + "ext")->get_or("cy"), "2638800");
  EXPECT_FALSE(_scale_oversized_drawing(d, 5277600));  // exactly as wide: left alone

  // Fractions are cut off, not rounded: 3000001 * 5277600 / 6000000 is 2638800.88, and 2638800 is
  // written.
  auto odd = DOC(picture(6000000, 3000001));
  ASSERT_TRUE(_scale_oversized_drawing(odd->find_descendant(docxutils::w("drawing")), 5277600));
  EXPECT_EQ(first(*odd, docxutils::WPR + "extent")->get_or("cy"), "2638800");
}

TEST(ImagesTest, PictureParagraphFormat) {
  struct Case {
    std::string name, ppr, want_ppr;
    bool changed;
  };
  const std::string run = "<w:r><w:drawing/></w:r>";
  // A picture paragraph is centred and loses its first-line indent, and a w:ind left without
  // attributes is removed with it. An exact line height would crop the picture, so it becomes
  // single spacing (240, auto); atLeast grows with its content and can stay. A new w:jc goes
  // before w:outlineLvl because the schema fixes the order of the children of w:pPr.
  const std::vector<Case> cases = {
      {"no pPr", "", "<w:jc w:val=\"center\"/>", true},
      {"already conforms", "<w:jc w:val=\"center\"/>", "<w:jc w:val=\"center\"/>", false},
      {"jc in schema place, exact line made single",
       "<w:spacing w:before=\"6\" w:line=\"300\" w:lineRule=\"exact\"/><w:ind/><w:outlineLvl w:val=\"1\"/>",
       "<w:spacing w:before=\"6\" w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/>"
       "<w:outlineLvl w:val=\"1\"/>",
       true},
      {"atLeast stays", "<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/><w:jc w:val=\"center\"/>",
       "<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/><w:jc w:val=\"center\"/>", false},
      {"first-line 0 removed", "<w:ind w:firstLine=\"0\"/><w:jc w:val=\"center\"/>",
       "<w:jc w:val=\"center\"/>", true},
      {"left stays", "<w:ind w:left=\"420\" w:firstLineChars=\"200\"/><w:jc w:val=\"left\"/>",
       "<w:ind w:left=\"420\"/><w:jc w:val=\"center\"/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = testing::P((c.ppr.empty() ? "" : "<w:pPr>" + c.ppr + "</w:pPr>") + run);
    EXPECT_EQ(_normalize_image_para_format(p.get()), c.changed);
    EXPECT_EQ(str(*p), testing::P_str("<w:pPr>" + c.want_ppr + "</w:pPr>" + run));
  }
  // One character of text is enough to make this a text paragraph: its indent belongs to the text,
  // so the function returns false and touches nothing.
  auto with_text = testing::P("<w:pPr><w:ind w:firstLine=\"480\"/></w:pPr><w:r><w:t>图</w:t><w:drawing/></w:r>");
  const std::string before = str(*with_text);
  EXPECT_FALSE(_normalize_image_para_format(with_text.get()));
  EXPECT_EQ(str(*with_text), before);
}

TEST(ImagesTest, PassRecordsSkipsAndRepeats) {
  // The text width here is 11906 - 2 * 1800 = 8306 twips, or 5274310 EMU, which the records show
  // as 14.65 cm.
  const std::string a4 = sect("<w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"1800\" w:right=\"1800\"/>");
  const std::string two_floating =
      "<w:p>" + testing::picture_run(9000000, 100, true) + testing::picture_run(8000000, 100, true) + "</w:p>";
  auto root = DOC(picture(9000000, 1000, true) + para("第一章 绪论") + two_floating +
                  "<w:p><w:r><w:t>图中文字</w:t></w:r>" + testing::picture_run(9000000, 100) + "</w:p>" +
                  picture(100, 100) + a4);
  // The indexes below follow document order: 0 the cover picture, 1 the heading, 2 the two
  // floating pictures, 3 the picture in a text line, 4 the small picture. The pointers are used
  // again after the pass, so it must keep these paragraph elements and not replace them.
  std::vector<xml::Element*> ps = root->descendants(docxutils::w("p"));
  const std::string cover_before = str(*ps[0]);
  // Skipped paragraphs are matched by element address. The cover picture is floating and 9000000
  // EMU wide, so without the skip it would be both converted and scaled.
  ParaSet skip = {ps[0], ps[1]};
  const std::string small_before = str(*ps[4]);
  ChangeList recs = _normalize_images(*root, Json(), skip);
  // The small inline picture's paragraph keeps its author's layout: nothing to record.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(str(*ps[4]), small_before);
  EXPECT_EQ(str(*ps[0]), cover_before);  // the cover picture keeps floating
  EXPECT_EQ(recs[0].kind, "image");
  EXPECT_EQ(recs[0].text, "（图片段落）");
  // Both pictures scaled to the text width (8306 twips), each named once with its old width.
  EXPECT_EQ(recs[0].old, "版式 浮动；宽度 25 厘米、22.22 厘米；对齐 左对齐");
  // One record covers the whole paragraph: layout, widths and alignment are joined in a single
  // text, and a paragraph without w:jc had counted as left aligned.
  EXPECT_EQ(recs[0].new_, "版式 嵌入型；宽度 14.65 厘米、14.65 厘米；对齐 居中");
  EXPECT_EQ(recs[0].new_name, recs[0].new_);
  EXPECT_DOUBLE_EQ(recs[0].conf, 0.9);
  EXPECT_EQ(recs[0]._para, ps[2]);
  EXPECT_EQ(recs[1].text, "图中文字");  // scaled in its text line, the paragraph's format kept
  EXPECT_EQ(recs[1].old, "宽度 25 厘米");
  EXPECT_EQ(recs[1].new_, "宽度 14.65 厘米");
  const std::string once = str(*root);
  // Repeating the pass must give no records and the same XML; a picture already cut to the text
  // width is not too wide any more.
  EXPECT_TRUE(_normalize_images(*root, Json(), skip).empty());
  EXPECT_EQ(str(*root), once);
}

// Only pictures move, and only out of a paragraph that holds nothing but pictures: everything
// else keeps the place and size its author gave it.
TEST(ImagesTest, OnlyPicturesAloneInTheirParagraphBecomeInline) {
  struct Case {
    std::string name, body;
    std::string want;  // the record's new look; "" for no record and the document unchanged
  };
  using testing::picture_run;
  // None of these bodies has a section, so the text width is the default 5277600 EMU, 14.66 cm.
  // Pictures of 2000000 EMU fit, hence a record without a width. For a picture to turn inline its
  // paragraph must hold no text, no callout and no picture behind the text; scaling asks less and
  // also reaches a floating picture beside text.
  const std::vector<Case> cases = {
      {"a picture floating in a text paragraph stays where it is",
       "<w:p><w:r><w:t>如图所示，系统分为三层。</w:t></w:r>" + picture_run(3000000, 100, true) + "</w:p>", ""},
      {"two floating pictures side by side in an otherwise empty paragraph become inline",
       "<w:p>" + picture_run(2000000, 100, true) + picture_run(2000000, 100, true) + "</w:p>",
       "版式 嵌入型；对齐 居中"},
      {"a text-box callout anchored in a heading",
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第一章 绪论</w:t></w:r>" +
           callout_run("（此处为标题说明，提交时删除）") + "</w:p>",
       ""},
      {"a callout alone in its paragraph", "<w:p>" + callout_run("说明", 9000000) + "</w:p>", ""},
      {"a 32-shape flowchart group wider than the page", "<w:p>" + flowchart_run() + "</w:p>", ""},
      {"a flowchart anchored in its title line",
       "<w:p><w:r><w:t>工作流程</w:t></w:r>" + flowchart_run() + "</w:p>", ""},
      {"a floating picture with a callout laid over it",
       "<w:p>" + picture_run(2000000, 100, true) + callout_run("标注") + "</w:p>", ""},
      {"a floating VML text box alone", "<w:p><w:r><w:pict><v:shape " + V_NS +
           " style=\"position:absolute\"><v:textbox><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
       ""},
      {"an inline VML image alone keeps its paragraph's layout", "<w:p><w:r><w:pict><v:shape " + V_NS +
           " style=\"width:100pt\"><v:imagedata/></v:shape></w:pict></w:r></w:p>",
       ""},
      {"a picture inside a text box belongs to the box",
       "<w:p><w:r>" +
           floating_drawing(2000000, "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
                            "<wps:wsp " + WPS_NS + "><wps:txbx><w:txbxContent><w:p>" +
                                picture_run(9000000, 100, true) + "</w:p></w:txbxContent></wps:txbx></wps:wsp>") +
           "</w:r></w:p>",
       ""},
      {"a logo laid behind the text stays where it is",
       "<w:p>" + [] {
         // The 11 characters replaced are exactly the bare start tag, so picture_run must write
         // its anchor without attributes for the search to find it.
         std::string r = picture_run(9000000, 100, true);
         return r.replace(r.find("<wp:anchor>"), 11, "<wp:anchor behindDoc=\"1\">");
       }() + "</w:p>",
       ""},
      {"an oversized floating picture beside text is scaled where it floats",
       "<w:p><w:r><w:t>见下图</w:t></w:r>" + picture_run(9000000, 100, true) + "</w:p>",
       "宽度 14.66 厘米"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = DOC(c.body);
    const std::string before = str(*root);
    // Counted before the pass, because a picture that is only scaled must still float afterwards.
    const std::size_t anchors = root->descendants(docxutils::WPR + "anchor").size();
    ChangeList recs = _normalize_images(*root);
    if (c.want.empty()) {
      EXPECT_TRUE(recs.empty());
      EXPECT_EQ(str(*root), before);
      continue;
    }
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].new_, c.want);
    // The record's own wording decides which tree is expected: no anchor left after a conversion,
    // the same number of anchors otherwise.
    const bool converted = c.want.find("版式 嵌入型") != std::string::npos;
    EXPECT_EQ(root->descendants(docxutils::WPR + "anchor").size(), converted ? 0u : anchors);
  }
}

TEST(ImagesTest, OnlyPicturesAreConvertedOrScaled) {
  auto shape = DOC("<w:p>" + callout_run("框", 9000000) + "</w:p>");
  xml::Element* d = shape->find_descendant(docxutils::w("drawing"));
  EXPECT_FALSE(_convert_anchor_to_inline(d));
  EXPECT_FALSE(_scale_oversized_drawing(d, 5277600));
  // A chart is handled like a picture, while the callout above is refused by both functions
  // although it is just as wide. The graphic's kind decides, not its size.
  auto chart = DOC("<w:p><w:r>" +
                   floating_drawing(9000000, "http://schemas.openxmlformats.org/drawingml/2006/chart",
                                    "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/>") +
                   "</w:r></w:p>");
  d = chart->find_descendant(docxutils::w("drawing"));
  EXPECT_TRUE(_convert_anchor_to_inline(d));
  EXPECT_TRUE(_scale_oversized_drawing(d, 5277600));
}

// A size no document Word saved holds is not written: a picture of no readable extent is left
// as it is, the others are handled; a page of no readable width has the default text width.
TEST(ImagesTest, SizesWordNeverWritesAreNotWritten) {
  auto root = DOC(picture(9000000, 100, true) + "<w:p>" + testing::picture_run("12cm", "1") + "</w:p>" + "<w:p>" +
                  testing::picture_run("9000000", "99999999999999999999") + "</w:p>");
  const ChangeList changes = _normalize_images(*root);
  std::vector<std::string> widths;
  for (const xml::Element* e : root->descendants(docxutils::WPR + "extent")) widths.push_back(e->get_or("cx"));
  // Both extents must be readable before either is written. The third picture has a usable width
  // of 9000000, but its height does not fit in 64 bits, so the width stays too.
  EXPECT_EQ(widths, (std::vector<std::string>{"5277600", "12cm", "9000000"}));
  EXPECT_EQ(changes.size(), 1u);
  auto bad_page = DOC(picture(9000000, 100, true) + sect("<w:pgSz w:w=\"A4\"/>"));
  _normalize_images(*bad_page);
  EXPECT_EQ(first(*bad_page, docxutils::WPR + "extent")->get_or("cx"), "5277600");
}

}  // namespace
}  // namespace velmora::headings_fix
