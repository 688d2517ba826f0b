// The judgement and the rewrite over real school templates and through a real package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/docx/package.h"
#include "core/tables/three_line_table.h"
#include "test_util.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::three_line_table {
namespace {

namespace fs = std::filesystem;
using docxutils::w;

std::vector<std::string> real_templates() { return velmora::testing::real_documents(); }

// Failure text for one sample; flags print as 0 or 1 and a missing index as #0. A 3 by 2 table
// that passes with its rule under row 1 reads "#1 3x2 top=1 bottom=1 hdr=1[1] vert=0 insideH=0
// three=1".
std::string describe(const TableLineSample& s) {
  std::string hdr;
  for (int r : s.header_rows) hdr += (hdr.empty() ? "" : ",") + std::to_string(r);
  return "#" + std::to_string(s.index.value_or(0)) + " " + std::to_string(s.rows) + "x" +
         std::to_string(s.cols) + " top=" + std::to_string(s.has_top) +
         " bottom=" + std::to_string(s.has_bottom) + " hdr=" + std::to_string(s.has_header_line) +
         "[" + hdr + "] vert=" + std::to_string(s.has_vertical) +
         " insideH=" + std::to_string(s.has_inside_h) + " three=" + std::to_string(s.three_line);
}

// Judges each template, rewrites the loaded tree in memory, then judges and rewrites again. The
// order matters: the first samples give the counts that the later ones are compared with, and
// nothing is written back to the template.
TEST(ThreeLineRealTemplates, JudgesAndRewritesEveryTemplate) {
  const auto paths = real_templates();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto loaded = docxutils::load(path);
    const auto st = _load_styles_root(path);
    EXPECT_NE(st, nullptr);
    const auto samples = sample_table_lines(*loaded.root, st.get());
    // Nested tables are descendants too, and the sample numbers include them, so this total bounds
    // both the number of samples and the highest index.
    const std::size_t all_tables = loaded.root->descendants(w("tbl")).size();
    EXPECT_LE(samples.size(), all_tables);
    int last_index = 0;
    for (const TableLineSample& s : samples) {
      SCOPED_TRACE(describe(s));
      ASSERT_TRUE(s.index.has_value());
      // With last_index starting at 0 this demands numbers from 1 upwards, strictly rising. Gaps
      // are allowed, since a table that is not sampled keeps its number: 2, 3, 7 passes, 2, 2 does
      // not.
      EXPECT_GT(*s.index, last_index);
      EXPECT_LE(*s.index, static_cast<int>(all_tables));
      last_index = *s.index;
      EXPECT_GE(s.rows, 2);
      // Calling back() on an empty vector is undefined, so the test stops here first. Row numbers
      // count from 1: in a 5-row table the last header rule may lie under row 4 at most.
      ASSERT_FALSE(s.header_rows.empty());
      EXPECT_LT(s.header_rows.back(), s.rows);  // the last row never carries a header rule
    }

    // No sample is a fill-in form: the rewrite leaves forms alone, so they are no data tables.
    for (const TableLineSample& s : samples) EXPECT_TRUE(s.has_top || s.has_vertical) << describe(s);

    // Verdicts checked by looking at the tables: DLNU's algorithm box (caption rule inside a
    // top and bottom rule, one column), PKU's two-row-header sample, WHDU's table drawn with
    // cell borders inside a boxed grid and XJTU's carrier-code table are three-line; SEU's
    // table with a rule above its totals row is not.
    const std::map<std::string, std::vector<std::pair<int, bool>>> seen = {
        {"dlnu_acad_2023", {{4, true}}},
        {"pku_template", {{9, true}}},
        {"whdu_template", {{1, true}}},
        {"xjtu_grad_2022", {{6, true}}},
        {"seu_ug_2024", {{5, false}}}};
    // Only the templates named above have fixed verdicts; any other file is held to the general
    // checks alone.
    const std::string name = fs::path(path).stem().string();
    if (seen.count(name)) {
      for (const auto& [index, three] : seen.at(name)) {
        const auto it = std::find_if(samples.begin(), samples.end(),
                                     [&](const TableLineSample& s) { return s.index == index; });
        // A missing number has to stop the test, because the next line dereferences the iterator.
        ASSERT_NE(it, samples.end()) << "table " << index;
        EXPECT_EQ(it->three_line, three) << "table " << index;
      }
    }

    // The rewrite converts exactly the data tables that are not three-line yet, and each of
    // them passes afterwards; every other table keeps its verdict.
    int before_three = 0;
    for (const TableLineSample& s : samples) before_three += s.three_line;
    const auto [count, infos] = apply_three_line_tables(*loaded.root, st.get());
    EXPECT_EQ(count, static_cast<int>(infos.size()));
    // An upper bound, while the sum below is exact. With 10 samples of which 4 pass, count may be
    // at most 6; if it is 5, then 9 have to pass afterwards.
    EXPECT_LE(count, static_cast<int>(samples.size()) - before_three);
    const auto after = sample_table_lines(*loaded.root, st.get());
    EXPECT_EQ(after.size(), samples.size());
    int now_three_line = 0;
    for (const TableLineSample& s : after) now_three_line += s.three_line;
    EXPECT_EQ(now_three_line, before_three + count);
    // A second run has to report nothing and leave the same text. Comparing the serialised tree
    // also catches an edit that the count does not report.
    const std::string once = xml::serialize(*loaded.root);
    EXPECT_EQ(apply_three_line_tables(*loaded.root, st.get()).first, 0);
    EXPECT_EQ(xml::serialize(*loaded.root), once);
  }
}

// Reading the styles part has to give null when it is absent, badly encoded or cut short, where a
// throw would fail the test. In the readable case the returned tree is also put to use.
TEST(ThreeLinePackage, StylesPartReaderNeverFails) {
  const std::string grid_style =
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:tblPr><w:tblBorders>"
      "<w:insideV w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>";
  struct Case {
    const char* name;
    testing::Parts extra;
    std::string styles;
    bool readable;
  };
  // The two broken parts go in through extra, with the styles text left empty.
  const std::vector<Case> cases = {
      {"styles part present", {}, grid_style, true},
      {"no styles part", {}, "", false},
      {"styles part not UTF-8", {{"word/styles.xml", "<w:styles>\xff\xfe</w:styles>"}}, "", false},
      {"styles part malformed", {{"word/styles.xml", "<w:styles><w:style>"}}, "", false},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        testing::make_docx(dir.file("s.docx"), {"<w:p/>", c.styles, "", c.extra});
    const auto st = _load_styles_root(path);
    EXPECT_EQ(st != nullptr, c.readable);
    if (st) {
      // This table has no borders of its own, so the vertical line can come only from the style's
      // insideV. It needs two columns, as insideV is drawn between cells.
      const auto doc = xml::parse(testing::document_xml(
          "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr>"
          "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
          "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>"));
      const auto samples = sample_table_lines(*doc, st.get());
      ASSERT_EQ(samples.size(), 1u);
      EXPECT_TRUE(samples[0].has_vertical);
    }
  }
}

// Word and LibreOffice must open what the rewrite writes: a grid table with tracked
// property changes, shading, a diagonal and a style grid goes through a real package.
TEST(ThreeLinePackage, RewrittenPackageConvertsToPdf) {
  if (testing::soffice_path().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // The grid in force sits in the style alone. Without the styles tree the table would look
  // borderless and the rewrite would pass it by.
  const std::string grid =
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders>";
  const std::string style =
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
      "<w:tblPr>" +
      grid + "</w:tblPr></w:style>";
  // Writes tcW first and the caller's markup after it, so tcpr has to hold elements that the
  // schema places after tcW, in schema order.
  const auto tc = [](const std::string& text, const std::string& tcpr) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/>" + tcpr + "</w:tcPr>" +
           testing::para(text) + "</w:tc>";
  };
  const std::string body =
      testing::para("表 1 测试") +
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
      "<w:tblLook w:val=\"04A0\"/><w:tblPrChange w:id=\"1\" w:author=\"a\" "
      "w:date=\"2024-01-01T00:00:00Z\"><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
      "</w:tblPrChange></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/>"
      "</w:tblGrid>"
      "<w:tr>" +
      tc("项目",
         "<w:tcBorders><w:tl2br w:val=\"single\" w:sz=\"4\"/></w:tcBorders>"
         "<w:shd w:val=\"clear\" w:fill=\"EEEEEE\"/>") +
      tc("数值",
         "<w:vAlign w:val=\"center\"/><w:tcPrChange w:id=\"2\" w:author=\"a\" "
         "w:date=\"2024-01-01T00:00:00Z\"><w:tcPr/></w:tcPrChange>") +
      "</w:tr>"
      "<w:tr>" +
      tc("这是一段超过十二个字符的数据单元格文字", "") + tc("42", "") +
      "</w:tr>"
      "<w:tr>" +
      tc("这是另一段超过十二个字符的数据单元格文字", "") + tc("43", "") +
      "</w:tr>"
      "</w:tbl>" +
      testing::para("正文") + "<w:sectPr/>";
  testing::TempDir dir;
  const std::string src = testing::make_docx(dir.file("src.docx"), {body, style, "", {}});
  const auto loaded = docxutils::load(src);
  const auto st = _load_styles_root(src);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(apply_three_line_tables(*loaded.root, st.get()).first, 1);
  docxutils::PartReplacements parts;
  // Only the document part is replaced; src names the package that the replacement is applied to.
  parts.set("word/document.xml", docxutils::to_doc_xml(*loaded.root));
  const std::string dst = dir.file("converted.docx");
  docxutils::write_docx_files(src, dst, parts);

  // Judges what was written to disk rather than the tree in memory, so a loss while serialising or
  // packing would show.
  const auto reread = docxutils::load(dst);
  const auto samples = sample_table_lines(*reread.root, _load_styles_root(dst).get());
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(samples[0].three_line);
  EXPECT_TRUE(testing::converts_to_pdf(dst, dir.path()));
}

}  // namespace
}  // namespace velmora::three_line_table
