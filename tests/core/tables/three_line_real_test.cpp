// The judgement and the rewrite over real school templates and through a real package.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/docx/package.h"
#include "core/tables/three_line_table.h"
#include "test_util.h"
#include "xml/serialize.h"

namespace velmora::three_line_table {
namespace {

namespace fs = std::filesystem;
using docxutils::w;

// Lists the .docx files of the data directory. The error_code overload yields no entries for a
// missing directory instead of throwing, so the test skips. Sorting is needed because directory
// order is unspecified.
std::vector<std::string> real_templates() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(VELMORA_REAL_DATA_DIR, ec)) {
    if (e.path().extension() == ".docx") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One line per sample for the log and the failure traces. Header rows 1 and 4 print as [1,4], a
// missing index as #0.
std::string describe(const TableLineSample& s) {
  std::string hdr;
  for (int r : s.header_rows) hdr += (hdr.empty() ? "" : ",") + std::to_string(r);
  return "#" + std::to_string(s.index.value_or(0)) + " " + std::to_string(s.rows) + "x" +
         std::to_string(s.cols) + " top=" + std::to_string(s.has_top) +
         " bottom=" + std::to_string(s.has_bottom) + " hdr=" + std::to_string(s.has_header_line) +
         "[" + hdr + "] vert=" + std::to_string(s.has_vertical) +
         " insideH=" + std::to_string(s.has_inside_h) + " three=" + std::to_string(s.three_line);
}

TEST(ThreeLineRealTemplates, JudgesAndRewritesEveryTemplate) {
  const auto paths = real_templates();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto loaded = docxutils::load(path);
    const auto st = _load_styles_root(path);
    EXPECT_NE(st, nullptr);
    const auto samples = sample_table_lines(*loaded.root, st.get());
    const std::size_t all_tables = loaded.root->descendants(w("tbl")).size();
    EXPECT_LE(samples.size(), all_tables);
    // Starting at 0 and asking for a greater index each time requires unique, rising numbers from
    // 1.
    int last_index = 0;
    for (const TableLineSample& s : samples) {
      std::cout << "  " << fs::path(path).filename().string() << " " << describe(s) << "\n";
      ASSERT_TRUE(s.index.has_value());
      EXPECT_GT(*s.index, last_index);
      EXPECT_LE(*s.index, static_cast<int>(all_tables));
      last_index = *s.index;
      EXPECT_GE(s.rows, 2);
      ASSERT_FALSE(s.header_rows.empty());
      EXPECT_LT(s.header_rows.back(), s.rows);  // the last row never carries a header rule
      // Ties the verdict to the five flags: a table with top, bottom and header rule but also one
      // inside rule must not pass.
      EXPECT_EQ(s.three_line, s.has_top && s.has_bottom && s.has_header_line &&
                                  !s.has_vertical && !s.has_inside_h);
    }

    const auto [count, infos] = apply_three_line_tables(*loaded.root, st.get());
    std::cout << "  " << fs::path(path).filename().string() << " converted " << count << "\n";
    EXPECT_LE(count, static_cast<int>(samples.size()));
    for (const TableLineSample& s : sample_table_lines(*loaded.root, st.get())) {
      SCOPED_TRACE(describe(s));
      // Fails for a table that still shows top, bottom, vertical and inside rules without passing,
      // provided that something was converted.
      EXPECT_FALSE(s.has_vertical && s.has_inside_h && !s.three_line && count > 0 &&
                   s.has_top && s.has_bottom);
    }
    const std::string once = xml::serialize(*loaded.root);
    // The converted tree has to be a fixed point: nothing more to convert, and the same serialised
    // text.
    EXPECT_EQ(apply_three_line_tables(*loaded.root, st.get()).first, 0);
    EXPECT_EQ(xml::serialize(*loaded.root), once);
  }
}

}  // namespace
}  // namespace velmora::three_line_table
