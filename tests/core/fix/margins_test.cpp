/*
 * Checks how page margins given in centimetres are written to a document's last section. Each test
 * builds a body and a profile, runs the fix, and compares the XML in twips with the rows reported
 * for the reader. A request can also be refused: the sides concerned are then named as unwritten
 * and keep their values. Several tests run the fix again on its own result, which must change
 * nothing.
 */
#include "core/fix/margins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::str;

std::unique_ptr<xml::Element> body(const std::string& inner) {
  docxutils::reg_ns();
  return xml::parse("<w:body " + testing::W_DECL + ">" + inner + "</w:body>");
}

Json page(const std::string& page_json) {
  return parse_json(R"({"spec":{"page":)" + page_json + "}}");
}

// An earlier section keeps its properties inside the w:pPr of its last paragraph, whereas the
// final section's w:sectPr is a direct child of w:body.
const std::string COVER =
    "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1000\" w:bottom=\"1000\" w:left=\"1000\" w:right=\"1000\"/></w:sectPr></w:pPr></w:p>";

std::string final_sect(const std::string& pgmar) {
  return "<w:p/><w:sectPr><w:headerReference w:type=\"default\"/><w:pgSz w:w=\"11906\"/>" +
         pgmar + "<w:cols w:space=\"425\"/><w:docGrid w:linePitch=\"312\"/></w:sectPr>";
}

TEST(MarginsTest, OnlyTheFinalSectionChanges) {
  auto root = body(COVER + final_sect("<w:pgMar w:top=\"1700\" w:bottom=\"1440\" w:header=\"851\"/>"));
  // Centimetres are rounded to whole twips: 3 cm is 1700.8, so 1701, and 2.5 cm is 1417. The text
  // "2.5" is accepted as a number but "2.5cm" is not, so the right margin is left out. The header
  // distance stays at 851.
  MarginFix fix = _fix_sect_margins(
      *root, page(R"({"top_cm":3,"bottom_cm":2.54,"left_cm":"2.5","right_cm":"2.5cm","header_cm":1.5})"));
  EXPECT_TRUE(fix.changed);
  // Values are compared in twips but shown with two decimals, so the step from 1700 to 1701 reads
  // 3.00cm on both sides. The bottom margin already is 1440 and gets no row.
  EXPECT_EQ(fix.rows, (std::vector<MarginRow>{{"上", "3.00cm", "3.00cm"},
                                              {"左", "（默认）", "2.50cm"}}));
  auto back = body(COVER + final_sect("<w:pgMar w:top=\"1701\" w:bottom=\"1440\" w:header=\"851\" "
                                      "w:left=\"1417\"/>"));
  EXPECT_EQ(str(*root), str(*back));
  // Second run: nothing left to do.
  MarginFix again = _fix_sect_margins(
      *root, page(R"({"top_cm":3,"bottom_cm":2.54,"left_cm":"2.5","right_cm":"2.5cm"})"));
  EXPECT_FALSE(again.changed);
  EXPECT_TRUE(again.rows.empty());
}

TEST(MarginsTest, MissingPgMarIsCreatedInSchemaPlace) {
  auto root = body(final_sect(""));
  MarginFix fix = _fix_sect_margins(*root, page(R"({"left_cm":3.17,"right_cm":3.17})"));
  // Only the requested sides get a row; the attributes filled in to complete the new element are
  // not reported.
  ASSERT_EQ(fix.rows.size(), 2u);
  EXPECT_EQ(fix.rows[0], (MarginRow{"左", "（默认）", "3.17cm"}));
  const xml::Element* sect = root->find(docxutils::w("sectPr"));
  ASSERT_EQ(sect->child_count(), 5u);
  EXPECT_EQ(sect->child(2)->local(), "pgMar");  // after w:pgSz, before w:cols
  EXPECT_EQ(sect->child(2)->get_or(docxutils::w("left")), "1797");
  EXPECT_EQ(sect->child(2)->get_or(docxutils::w("right")), "1797");
  // Every attribute the schema requires is there.
  for (const char* a : {"top", "bottom", "header", "footer", "gutter"})
    EXPECT_TRUE(sect->child(2)->has(docxutils::w(a))) << a;
  EXPECT_FALSE(_fix_sect_margins(*root, page(R"({"left_cm":3.17,"right_cm":3.17})")).changed);
}

TEST(MarginsTest, NothingToDo) {
  auto no_sect = body("<w:p/>");
  EXPECT_FALSE(_fix_sect_margins(*no_sect, page(R"({"top_cm":3})")).changed);
  auto root = body(final_sect("<w:pgMar w:top=\"1\"/>"));
  const std::string before = str(*root);
  // Only spec.page is read, so a page object at the top level has no effect. All profiles run on
  // the same tree, and the comparison at the end covers them together.
  for (const char* prof : {R"({})", R"({"spec":{}})", R"({"spec":{"page":{}}})",
                           R"({"page":{"top":"1701"}})", "null"}) {
    SCOPED_TRACE(prof);
    EXPECT_FALSE(_fix_sect_margins(*root, parse_json(prof)).changed);
  }
  // Null and text that is not a number both count as no request.
  EXPECT_FALSE(_fix_sect_margins(*root, page(R"({"top_cm":null,"left_cm":"abc"})")).changed);
  EXPECT_EQ(str(*root), before);
}

// A margin no document Word saved holds is not written: it is set like a missing one.
TEST(MarginsTest, MarginsWordNeverWritesAreSetLikeMissingOnes) {
  for (const char* odd : {"1440.0", "", "9223372036854775807", "-40000", "1e3"}) {
    SCOPED_TRACE(odd);
    auto root = body(final_sect("<w:pgMar w:top=\"1000\" w:bottom=\"1701\" w:left=\"" + std::string(odd) + "\"/>"));
    const MarginFix mf = _fix_sect_margins(*root, page(R"({"top_cm":3,"bottom_cm":3,"left_cm":3})"));
    // The bottom margin already is 1701 twips, so only top and left are reported. The odd left
    // value appears as the default, not as a number.
    ASSERT_EQ(mf.rows.size(), 2u);
    EXPECT_EQ(mf.rows[0].side + " " + mf.rows[0].old_value + " " + mf.rows[0].new_value, "上 1.76cm 3.00cm");
    EXPECT_EQ(mf.rows[1].side + " " + mf.rows[1].old_value + " " + mf.rows[1].new_value, "左 （默认） 3.00cm");
    EXPECT_EQ(root->find_descendant(docxutils::w("pgMar"))->get_or(docxutils::w("left")), "1701");
  }
}

// A pair of opposite margins that would leave the text less than half the page is left as
// it was, both sides together, and named; the other pair of the same requirement is written.
// The page is the section's own (A4 portrait where it states none).
TEST(MarginsTest, APairThatLeavesNoRoomIsNotWritten) {
  const std::string a4 = "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>";
  const std::string pgmar =
      "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
      "w:footer=\"992\" w:gutter=\"0\"/>";
  // The two margins of an axis are judged together, with the document's value standing in for a
  // side not requested. On A4 the text must keep 5953 twips: 5.25 cm is 2976, and 11906 - 2 * 2976
  // = 5954 just passes. A right margin of 18 cm is 10205 and fails with the existing left 1800.
  // Only requested sides are named as unwritten, so that case lists the right one alone.
  const struct {
    const char* what;
    std::string pgsz;     // w:pgSz of the final section
    std::string request;  // spec.page
    std::string want;     // top bottom left right after the fix
    std::vector<std::string> unwritten;
  } cases[] = {
      {"30 cm left on A4", a4, R"({"top_cm":3,"left_cm":30,"right_cm":2.5})", "1701 1440 1800 1800", {"左", "右"}},
      {"a left that fits", a4, R"({"top_cm":3,"left_cm":3,"right_cm":2.5})", "1701 1440 1701 1417", {}},
      {"exactly half the width is room enough", a4, R"({"left_cm":5.25,"right_cm":5.25})", "1440 1440 2976 2976",
       {}},
      {"one side beyond the paper's other", a4, R"({"right_cm":18})", "1440 1440 1800 1800", {"右"}},
      {"top and bottom on the height", a4, R"({"top_cm":15,"bottom_cm":15,"left_cm":2})", "1440 1440 1134 1800",
       {"上", "下"}},
      {"no page size: A4", "", R"({"left_cm":30})", "1440 1440 1800 1800", {"左"}},
      {"a landscape page has the room", "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>",
       R"({"left_cm":7,"right_cm":7})", "1440 1440 3969 3969", {}},
      {"an unreadable page size is A4", "<w:pgSz w:w=\"wide\" w:h=\"0\"/>", R"({"left_cm":7,"right_cm":7})",
       "1440 1440 1800 1800", {"左", "右"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = body("<w:p/><w:sectPr>" + c.pgsz + pgmar + "</w:sectPr>");
    const MarginFix fix = _fix_sect_margins(*root, page(c.request));
    const xml::Element* pg = root->find_descendant(docxutils::w("pgMar"));
    std::string got;
    for (const char* side : {"top", "bottom", "left", "right"})
      got += (got.empty() ? "" : " ") + pg->get_or(docxutils::w(side));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(fix.unwritten, c.unwritten);
    // A refused side must not also appear as a change, or the report would contradict the
    // document.
    for (const MarginRow& row : fix.rows)
      for (const std::string& side : c.unwritten) EXPECT_NE(row.side, side);
    // The next run leaves the same pair alone and has nothing else to do.
    const MarginFix again = _fix_sect_margins(*root, page(c.request));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.unwritten, c.unwritten);
  }
}

TEST(MarginsTest, TrackedSectionHistoryIsPassedOver) {
  auto root = body("<w:p/><w:sectPr><w:pgMar w:top=\"1000\"/><w:sectPrChange w:id=\"1\">"
                   "<w:sectPr><w:pgMar w:top=\"500\"/></w:sectPr></w:sectPrChange></w:sectPr>");
  _fix_sect_margins(*root, page(R"({"top_cm":3})"));
  // Descendants come in document order, so the live margins are first and the copy stored in
  // w:sectPrChange is second. That copy records the earlier state and must stay at 500.
  auto pgs = root->descendants(docxutils::w("pgMar"));
  ASSERT_EQ(pgs.size(), 2u);
  EXPECT_EQ(pgs[0]->get_or(docxutils::w("top")), "1701");
  EXPECT_EQ(pgs[1]->get_or(docxutils::w("top")), "500");
}

}  // namespace
}  // namespace velmora::headings_fix
