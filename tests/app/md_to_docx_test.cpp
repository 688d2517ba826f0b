/*
 * Checks how Markdown text becomes a Word package, first as document XML in memory and then as a
 * zip on disk. The XML tests reduce the parsed body to (style, text) pairs, so a table of inputs
 * covers the line rules. The disk tests each write into their own temporary folder; the two that
 * provoke a failed replacement then count its entries, so a leftover temporary file shows up as
 * one too many.
 */
#include "app/md_to_docx.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/error.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// (style, text) of every body paragraph of the document part.
std::vector<std::pair<std::string, std::string>> paras(const std::string& md) {
  // Reading the text back through the parser undoes the XML escapes, so expected texts can be
  // written in plain characters.
  auto root = xml::parse(md_document_xml(md));
  std::vector<std::pair<std::string, std::string>> out;
  const std::string W = "{" + docxutils::W + "}";
  for (auto* p : root->find(W + "body")->findall(W + "p")) {
    auto* ps = p->find_descendant(W + "pStyle");
    // An unstyled paragraph is reported with an empty style. Only one text element is read, so
    // each paragraph is expected to hold its whole line in it.
    out.emplace_back(ps ? ps->get_or(W + "val") : "", p->find_descendant(W + "t")->text);
  }
  return out;
}

TEST(MdToDocx, LineClassification) {
  using P = std::pair<std::string, std::string>;
  struct Case {
    std::string md;
    std::vector<P> want;
  };
  // Blank lines, including lines of ideographic spaces, give no paragraph. A heading needs one to
  // three marks, a space and a title, otherwise the marks stay as body text. The line break row
  // yields seven paragraphs because \r\n counts as one break; its literal is split after \x0b
  // since the d would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"", {}},
      {"\n  \n\u3000\u3000\n", {}},
      {"# 论文格式校验报告：a.docx", {{"Heading1", "论文格式校验报告：a.docx"}}},
      {"## 二级\n### 三级", {{"Heading2", "二级"}, {"Heading3", "三级"}}},
      {"### ", {{"", "###"}}},
      {"#### 四级", {{"", "#### 四级"}}},
      {"#无空格", {{"", "#无空格"}}},
      {"- 正文段落：**12** ｜ 可选表格：**3**", {{"", "• 正文段落：12 ｜ 可选表格：3"}}},
      {"   * 缩进的 `代码` 项", {{"", "• 缩进的 代码 项"}}},
      {"> 引用\n---\n| a | b |", {{"", "> 引用"}, {"", "---"}, {"", "| a | b |"}}},
      {"a\rb\r\nc\x0b" "d\u2028e\u2029f\u0085g", {{"", "a"}, {"", "b"}, {"", "c"}, {"", "d"}, {"", "e"}, {"", "f"}, {"", "g"}}},
      {"<a> & \"q\" &amp; 'x'", {{"", "<a> & \"q\" &amp; 'x'"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(paras(c.md), c.want) << c.md;
}

TEST(MdToDocx, EscapesAmpersandFirst) {
  // If < were replaced first, its &lt; would turn into &amp;lt; in the ampersand step. The
  // apostrophe passes through unchanged.
  EXPECT_EQ(esc("<&>\"'"), "&lt;&amp;&gt;&quot;'");
  EXPECT_EQ(esc("&amp;"), "&amp;amp;");
}

TEST(MdToDocx, PackageMembersStylesAndLayout) {
  TempDir tmp;
  const std::string out = tmp.file("r.docx");
  md_to_docx("# 标题\n正文", out);
  auto members = velmora::testing::read_zip(out);
  std::vector<std::string> names;
  for (auto& [n, data] : members) {
    names.push_back(n);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(data.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<", 0), 0u) << n;
  }
  // The order matters below: members 2, 3 and 4 are taken as the document, the styles and the
  // relationships.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/styles.xml", "word/_rels/document.xml.rels"}));
  // The package layer reads it: headings resolve to defined styles.
  auto loaded = docxutils::load(out);
  auto styles = docxutils::_read_zip_xml(*loaded.pkg, "word/styles.xml");
  ASSERT_TRUE(styles);
  std::string st = members[3].second;
  for (const char* id : {"Normal", "Heading1", "Heading2", "Heading3"})
    EXPECT_NE(st.find(std::string("w:styleId=\"") + id + "\""), std::string::npos);
  EXPECT_NE(st.find("w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\""), std::string::npos);
  // Margins are in twentieths of a point, so 1440 is 72 points, or one inch.
  EXPECT_NE(members[2].second.find("<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
                                   "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(members[4].second.find("Id=\"rId2\""), std::string::npos);
}

TEST(MdToDocx, ReplacesAnOldReportWholeAndKeepsItOnFailure) {
  TempDir tmp;
  const std::string out = tmp.file("r.docx");
  md_to_docx("旧", out);
  md_to_docx("新", out);
  EXPECT_NE(velmora::testing::read_zip(out)[2].second.find(">新<"), std::string::npos);
  // A folder that cannot be written: the old report survives untouched, no temp file left.
  const std::string before = velmora::testing::read_file(out);
  ::chmod(tmp.path().c_str(), 0500);
  // Mode 0500 does not stop a privileged user such as root, so the failure could not be provoked
  // there.
  if (::access(tmp.path().c_str(), W_OK) == 0) GTEST_SKIP() << "running with write access everywhere";
  EXPECT_THROW(md_to_docx("更新", out), Error);
  ::chmod(tmp.path().c_str(), 0700);
  EXPECT_EQ(velmora::testing::read_file(out), before);
  // The one entry is r.docx; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(MdToDocx, FailedReplacementLeavesNoTempFile) {
  // What stands at the destination cannot be replaced (a folder): the write fails, the folder
  // and its content stay, and no half-written package is left beside it.
  TempDir tmp;
  const std::string out = tmp.file("r.docx");
  fs::create_directories(out);
  std::ofstream(out + "/keep.txt") << "keep";
  EXPECT_THROW(md_to_docx("报告", out), Error);
  EXPECT_EQ(velmora::testing::read_file(out + "/keep.txt"), "keep");
  // The iterator does not descend, so the folder r.docx counts once and keep.txt not at all.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(MdToDocx, MissingFolderFailsWithTheSystemsReason) {
  TempDir tmp;
  try {
    md_to_docx("x", tmp.file("no/such/r.docx"));
    // Reached only if nothing was thrown; the try block is used because the message itself is
    // examined.
    ADD_FAILURE() << "written";
  } catch (const Error& e) {
    EXPECT_EQ(e.message().rfind("写入报告失败：", 0), 0u) << e.message();
    EXPECT_NE(e.message().find("没有那个文件或目录"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find(tmp.file("no/such")), std::string::npos) << e.message();
  }
}

TEST(MdToDocx, OpensInLibreOffice) {
  if (velmora::testing::soffice_path().empty()) GTEST_SKIP() << "LibreOffice not installed";
  TempDir tmp;
  const std::string out = tmp.file("report.docx");
  md_to_docx("# 报告\n- 正文段落：**3**\n普通 & <段落>", out);
  // The text holds & and <, so a slip in escaping would give LibreOffice malformed XML.
  EXPECT_TRUE(velmora::testing::converts_to_pdf(out, tmp.path()));
}

}  // namespace
}  // namespace velmora::engine
