/*
 * Checks how numbers written in a paper's XML are accepted or refused, from single strings up to
 * messages for the user. A table first sends raw text through paper_int and paper_text, where a
 * PaperNumber kind selects the permitted range. The same sort of refused text is then planted in a
 * small document to see that paragraphs, margins and ShownStyles treat it as absent. Finally
 * paper_number_faults scans the raw text of a part, and paper_number_note turns one of its results
 * into a Chinese sentence.
 */
#include "core/docx/paper_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/paragraphs.h"
#include "core/docx/shown.h"
#include "core/docx/styles.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

// Spliced into the root tag of the documents below, because the parser needs the w prefix bound.
// It starts without a space, so callers write one after the element name.
const std::string W_DECL = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

TEST(PaperNumbers, WholeNumbersInWordsRangeOnly) {
  struct Row {
    const char* raw;
    PaperNumber kind;
    // std::nullopt means the text is refused, which differs from an accepted zero: "0" as Line
    // must give 0.
    std::optional<long long> want;
  };
  // Limits are tested in pairs, one value on the edge and one just past it: 3276 and 3277 for
  // Size, 31680 and 31681 for SpaceAfter, 13200 and 13201 for LinesAfter. 200000000000000000 fits
  // a long long and has to fail on range, while the 26 nines do not fit at all and must not wrap
  // into an accepted value. Length alone is no ground for refusal, since 27 digits that are mostly
  // leading zeros still read as 24.
  const Row rows[] = {
      {"24", PaperNumber::Size, 24},
      {" 24\n", PaperNumber::Size, 24},
      {"+24", PaperNumber::Size, 24},
      {"0024", PaperNumber::Size, 24},
      {"2", PaperNumber::Size, 2},
      {"3276", PaperNumber::Size, 3276},
      {"1", PaperNumber::Size, std::nullopt},
      {"3277", PaperNumber::Size, std::nullopt},
      {"200000000000000000", PaperNumber::Size, std::nullopt},
      {"9223372036854775807", PaperNumber::Size, std::nullopt},
      {"-9223372036854775808", PaperNumber::Size, std::nullopt},
      {"99999999999999999999999999", PaperNumber::Size, std::nullopt},
      {"000000000000000000000000024", PaperNumber::Size, 24},
      {"24.5", PaperNumber::Size, std::nullopt},
      {"", PaperNumber::Size, std::nullopt},
      {"-", PaperNumber::Size, std::nullopt},
      {"0x18", PaperNumber::Size, std::nullopt},
      {"1e3", PaperNumber::Size, std::nullopt},
      {"12pt", PaperNumber::Size, std::nullopt},
      {"２４", PaperNumber::Size, std::nullopt},  // full-width digits are no number of XML's
      {"2 4", PaperNumber::Size, std::nullopt},
      // A style may make spacing before negative, never after.
      {"-30", PaperNumber::SpaceBefore, -30},
      {"-30", PaperNumber::SpaceAfter, std::nullopt},
      {"31680", PaperNumber::SpaceAfter, 31680},
      {"31681", PaperNumber::SpaceAfter, std::nullopt},
      {"99999999999", PaperNumber::SpaceBefore, std::nullopt},
      {"13200", PaperNumber::LinesAfter, 13200},
      {"13201", PaperNumber::LinesAfter, std::nullopt},
      {"1e9", PaperNumber::Line, std::nullopt},
      {"0", PaperNumber::Line, 0},
      // Side indents go into the margin; first-line and hanging amounts are never negative.
      {"-1106", PaperNumber::SideIndent, -1106},
      {"-1", PaperNumber::Indent, std::nullopt},
      {"-22", PaperNumber::SideIndentChars, -22},
      {"00F92F15", PaperNumber::IndentChars, std::nullopt},
      {"13201", PaperNumber::IndentChars, std::nullopt},
      {"-1440", PaperNumber::TopMargin, -1440},
      {"-1440", PaperNumber::Margin, std::nullopt},
      {"1440.0", PaperNumber::Margin, std::nullopt},
      {"0", PaperNumber::PageSide, 0},
      {"11906pt", PaperNumber::PageSide, std::nullopt},
      {"27273042316900", PaperNumber::Extent, 27273042316900LL},
      {"27273042316901", PaperNumber::Extent, std::nullopt},
      {"32767", PaperNumber::ListStart, 32767},
      {"9223372036854775807", PaperNumber::ListStart, std::nullopt},
  };
  for (const Row& r : rows) {
    // The kind is printed as its integer value because a scoped enum has no std::to_string
    // overload.
    SCOPED_TRACE(std::string(r.raw) + " as kind " + std::to_string(static_cast<int>(r.kind)));
    EXPECT_EQ(paper_int(r.raw, r.kind), r.want);
    // Both entry points must agree on what is accepted; a range changed for one of them alone
    // fails here.
    EXPECT_EQ(paper_text(std::string(r.raw), r.kind).has_value(), r.want.has_value());
  }
}

// The records and the shown reading take such a value as not written: a record holds none,
// and in the shown reading the next level decides.
TEST(PaperNumbers, ReadersTakeThemAsNotWritten) {
  // The default paragraph style holds a good value for the properties spoiled below, so a fallback
  // shows as 120, 360, 200 or 24 and not as an empty result.
  const std::string styles_text = "<w:styles " + W_DECL +
                                  "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                                  "<w:pPr><w:spacing w:before=\"120\" w:line=\"360\"/><w:ind w:firstLineChars=\"200\"/>"
                                  "</w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style></w:styles>";
  const auto styles = xml::parse(styles_text);
  const ShownStyles shown(styles.get());
  // These must be refused by each kind they are planted as. The large negative number matters for
  // spacing before and the top margin, which do accept negative values within their range.
  for (const char* odd : {"200000000000000000", "24.5", "", "0x18", "-9223372036854775808", "1e9"}) {
    SCOPED_TRACE(odd);
    const std::string v = odd;
    // The same text goes into six attributes at once. The left margin stays at 1800 as a control,
    // to show that one refused value does not discard its neighbour.
    const auto doc = xml::parse("<w:document " + W_DECL + "><w:body><w:p><w:pPr><w:spacing w:before=\"" + v +
                                "\" w:line=\"" + v + "\"/><w:ind w:hangingChars=\"" + v + "\" w:firstLineChars=\"" + v +
                                "\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"" + v + "\"/></w:rPr><w:t>正文</w:t></w:r></w:p>"
                                "<w:sectPr><w:pgMar w:top=\"" + v + "\" w:left=\"1800\"/></w:sectPr></w:body></w:document>");
    const std::vector<ParagraphRecord> recs = paragraphs(*doc);
    // A fatal check, because the lines below index recs[0].
    ASSERT_EQ(recs.size(), 1u);
    // Presence and value are recorded apart: the w:sz element was there, though its number could
    // not be used.
    EXPECT_TRUE(recs[0].rpr.has_sz);
    EXPECT_EQ(recs[0].rpr.sz, std::nullopt);
    // No hanging indent is written, so the first-line case is read, and holds nothing either.
    EXPECT_EQ(recs[0].pPr.indent, IndentCase::FirstLine);
    EXPECT_EQ(recs[0].pPr.firstLineChars, std::nullopt);
    EXPECT_EQ(recs[0].pPr.before, std::nullopt);
    EXPECT_EQ(recs[0].pPr.line, std::nullopt);
    const MarginRecord m = margins(*doc);
    EXPECT_EQ(m.top, std::nullopt);
    EXPECT_EQ(m.left, "1800");

    // The second reading starts from the same paragraph element, so doc has to stay alive until
    // here.
    const ShownPara sp = shown.shown_para_with_text_runs(*recs[0].elem);
    ASSERT_EQ(sp.runs.size(), 1u);
    // The run's own w:sz is refused, so the 24 comes from the default style, as do the spacing and
    // the 200 of the first-line indent.
    EXPECT_EQ(sp.runs[0].sz, 24);
    EXPECT_EQ(sp.before, 120);
    EXPECT_EQ(sp.line, 360);
    EXPECT_EQ(sp.special(), SpecialIndent::FirstLine);
    EXPECT_EQ(sp.special_amount(), 200);
  }
}

// Each attribute is named once with its first value and its count; numbers outside the table
// (a border's width, character spacing) and attributes of other namespaces are not looked at.
TEST(PaperNumbers, FaultsOfAPartAreNamedOncePerAttribute) {
  // Two w:sz values are bad, 200000000000000000 and 24.5, with a good 24 between them. The good
  // one carries a foreign attribute whose value would be refused if it were looked at.
  const std::string part =
      "<w:document " + W_DECL +
      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" xmlns:x=\"urn:x\">"
      "<w:body><w:p><w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"99999999999\"/></w:pBdr>"
      "<w:ind w:firstLine=\"9223372036854775807\"/></w:pPr>"
      "<w:r><w:rPr><w:spacing w:val=\"99999999999\"/><w:sz w:val=\"200000000000000000\"/></w:rPr></w:r>"
      "<w:r><w:rPr><w:sz w:val=\"24\" x:junk=\"1e9\"/></w:rPr></w:r>"
      "<w:r><w:rPr><w:sz w:val=\"24.5\"/></w:rPr><w:drawing><wp:inline><wp:extent cx=\"-5\" cy=\"100\"/>"
      "</wp:inline></w:drawing></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"" + std::string(40, '9') + "\"/></w:sectPr></w:body></w:document>";
  const std::vector<PaperNumberFault> faults = paper_number_faults(part);
  std::vector<std::string> got;
  for (const PaperNumberFault& f : faults)
    got.push_back(f.element + " " + f.attribute + "=" + f.value + " x" + std::to_string(f.count));
  // Entries follow the order of first occurrence in the part. The two bad w:sz values share one
  // entry under the first of them, and cy=100 is within range, so it is missing from the list.
  EXPECT_EQ(got, (std::vector<std::string>{"w:ind w:firstLine=9223372036854775807 x1",
                                           "w:sz w:val=200000000000000000 x2", "wp:extent cx=-5 x1",
                                           "w:pgSz w:w=" + std::string(40, '9') + " x1"}));
  // The stated limits match the table's edges for Size. The count is appended for this fault,
  // which occurs twice, but not for the page width below, which occurs once.
  EXPECT_EQ(paper_number_note("word/document.xml", faults[1]),
            "word/document.xml：w:sz 的 w:val 为“200000000000000000”，不是 2 到 3276 之间的整数（单位：半磅），"
            "本程序按未设置读取（共 2 处）");
  // A forged value of any length is named by its beginning.
  EXPECT_EQ(paper_number_note("word/document.xml", faults[3]),
            "word/document.xml：w:pgSz 的 w:w 为“" + std::string(24, '9') +
                "…”，不是 0 到 31680 之间的整数（单位：1/20 磅），本程序按未设置读取");
  // The value 1 would be a fault for w:sz, but the root is left unclosed; text that does not parse
  // gives an empty list and no exception.
  EXPECT_TRUE(paper_number_faults("<w:document " + W_DECL + "><w:sz w:val=\"1\"/>").empty());  // no XML
  EXPECT_TRUE(paper_number_faults("<w:document " + W_DECL + "><w:body/></w:document>").empty());
}

}  // namespace
}  // namespace velmora::docxutils
