// The change-report document package.
#include "core/fix/report_docx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::report_docx {
namespace {

namespace tu = velmora::testing;
// Element names are looked up in the form "{namespace}tag", so this prefix goes in front of each
// local name.
const std::string WQ = "{" + W + "}";

// Quotes may stay as they are because the text goes between tags and not into an attribute. The
// size is in half-points, so 28 is 14 pt, and without bold or size no run properties are written.
TEST(ReportDocx, EscapingKeepsQuotesAndSigns) {
  EXPECT_EQ(_esc("a&b<c>\"d\" ⚠"), "a&amp;b&lt;c&gt;\"d\" ⚠");
  EXPECT_EQ(_para("x", true, 28),
            "<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r></w:p>");
  EXPECT_EQ(_para("y"), "<w:p><w:r><w:t xml:space=\"preserve\">y</w:t></w:r></w:p>");
}

TEST(ReportDocx, PackageLayoutRowsAndMetadata) {
  tu::TempDir dir;
  const std::string path = dir.file("sub/deeper/report.docx");  // folders do not exist yet
  // The table has two columns, but the rows have one cell and three, which makes the writer both
  // pad and cut.
  EXPECT_EQ(write_change_report(path, "标题", {"一 & 二", "line1\nline2"},
                                {{"A", 700}, {"B", 1000}}, {{"1"}, {"1", "2", "3"}}),
            path);
  const auto members = tu::read_zip(path);
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.first);
  // The order is checked as well as the names, and the lookups by index below depend on it.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/styles.xml", "word/_rels/document.xml.rels",
                                             "docProps/core.xml", "docProps/app.xml"}));
  for (const auto& [name, data] : members) {
    EXPECT_TRUE(data.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")) << name;
    EXPECT_NO_THROW(xml::parse(data, name));
  }
  EXPECT_NE(members[6].second.find("<Application>Quillmark v1.3.5</Application>"), std::string::npos);
  EXPECT_NE(members[6].second.find("<Comments>原创作品 build:202608191649</Comments>"), std::string::npos);
  EXPECT_NE(members[5].second.find("<dc:title>论文格式修改明细</dc:title><dc:creator>Quillmark</dc:creator>"),
            std::string::npos);

  auto doc = xml::parse(members[2].second);
  auto body = doc->find(WQ + "body");
  ASSERT_NE(body, nullptr);
  // findall takes direct children only, so the paragraphs inside table cells are not counted.
  auto paras = body->findall(WQ + "p");
  ASSERT_EQ(paras.size(), 4u);  // title, two summary lines, the blank
  EXPECT_EQ(paras[0]->itertext(), "标题");
  EXPECT_EQ(paras[2]->itertext(), "line1\nline2");
  EXPECT_EQ(paras[3]->itertext(), " ");
  EXPECT_EQ(body->findall(WQ + "sectPr").size(), 0u);
  // Only the title carries a size.
  EXPECT_EQ(doc->descendants(WQ + "sz").size(), 1u);
  auto rows = body->find(WQ + "tbl")->findall(WQ + "tr");
  // The header row comes first, followed by the two data rows.
  ASSERT_EQ(rows.size(), 3u);
  for (auto* tr : rows) EXPECT_EQ(tr->findall(WQ + "tc").size(), 2u);
  // The short row is filled up with an empty cell, and the long one loses its "3".
  EXPECT_EQ(rows[1]->findall(WQ + "tc")[1]->itertext(), "");
  EXPECT_EQ(rows[2]->findall(WQ + "tc")[1]->itertext(), "2");
  // Bold marks the header cells alone, one run in each of the two.
  EXPECT_EQ(rows[0]->descendants(WQ + "b").size(), 2u);
  EXPECT_EQ(rows[1]->descendants(WQ + "b").size(), 0u);
}

// The target name is already a directory, so the file cannot be put in place. The call must throw,
// keep the directory and clean up whatever it wrote on the way.
TEST(ReportDocx, UnwritablePathFailsAndLeavesNothing) {
  tu::TempDir dir;
  std::filesystem::create_directory(dir.file("taken"));
  EXPECT_THROW(write_change_report(dir.file("taken"), "t", {}, {{"A", 1}}, {}), Error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  // Counts the direct entries of the folder, where "taken" must be the only one.
  std::size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++n; }
  EXPECT_EQ(n, 1u);  // no temporary file left behind
}

TEST(ReportDocx, OpensInLibreOffice) {
  if (tu::soffice_path().empty()) GTEST_SKIP() << "soffice is not installed";
  tu::TempDir dir;
  const std::string path = dir.file("report.docx");
  // Markup characters, a warning sign and a row with no cells go through a real reader here, which
  // would stumble over bad escaping or an incomplete row.
  write_change_report(path, "论文格式修改明细（标题与正文）", {"修改模式：通用 Heading 样式", "⚠ <提示> & \"引号\""},
                      {{"序号", 700}, {"类型", 1000}}, {{"1", "标题"}, {}});
  EXPECT_TRUE(tu::converts_to_pdf(path, dir.path()));
}

}  // namespace
}  // namespace velmora::report_docx
