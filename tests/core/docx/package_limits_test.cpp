// A package whose parts inflate to more than the engines can hold is refused while it is
// read; parts copied unread that do not parse are named.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "core/docx/package.h"
#include "test_util.h"

namespace velmora::docxutils {
namespace {

using velmora::testing::TempDir;

std::string repeated(const std::string& piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// The message of loading `path`, or "" when it loads.
std::string load_failure(const std::string& path) {
  try {
    load(path);
    return "";
  } catch (const Error& e) {
    return e.kind() + ": " + e.message();
  }
}

const std::string TOO_MUCH =
    "XmlError: 文档部件 word/document.xml 的段落、文字和元素过多，超出本程序能处理的范围，拒绝处理（可能是损坏或恶意构造的文件）";

TEST(PackageLimits, DeflateBombsAreRefusedWhileParsed) {
  TempDir dir;
  // Empty paragraphs, each of which would cost a fix kilobytes of records: past
  // MAX_PART_UNITS (each counts PARAGRAPH_UNITS) in 3 MB that deflate to 10 KB. (How the
  // units are counted is the parser's, tested with it.)
  const std::string empty_paragraphs = repeated("<w:p/>", MAX_PART_UNITS / PARAGRAPH_UNITS + 1);
  const auto start = std::chrono::steady_clock::now();
  const std::string bomb = velmora::testing::make_docx(dir.file("bomb.docx"), {.body = empty_paragraphs});
  EXPECT_LT(std::filesystem::file_size(bomb), 64u * 1024);
  EXPECT_EQ(load_failure(bomb), TOO_MUCH);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // One paragraph fewer than the bound is read.
  const std::string edge = velmora::testing::make_docx(
      dir.file("edge.docx"), {.body = repeated("<w:p/>", (MAX_PART_UNITS - 10) / PARAGRAPH_UNITS)});
  EXPECT_EQ(load_failure(edge), "");
  // Any other part is bounded the same way.
  const std::string footnotes = velmora::testing::make_docx(
      dir.file("notes.docx"),
      {.body = velmora::testing::para("正文"),
       .extra = {{"word/footnotes.xml", "<w:footnotes xmlns:w=\"" + W + "\">" + empty_paragraphs + "</w:footnotes>"}}});
  const Loaded doc = load(footnotes);
  try {
    _read_zip_xml(*doc.pkg, "word/footnotes.xml");
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_NE(e.message().find("word/footnotes.xml 的段落、文字和元素过多"), std::string::npos) << e.message();
  }
}

TEST(PackageLimits, AThesisOfSixtyThousandParagraphsLoads) {
  TempDir dir;
  const std::string p = "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr>"
                        "<w:t>研究表明，论文格式的自动检查可以节省大量时间，并减少排版中的常见错误。</w:t></w:r></w:p>";
  const std::string path = velmora::testing::make_docx(dir.file("long.docx"), {.body = repeated(p, 60000)});
  EXPECT_EQ(load_failure(path), "");
}

TEST(PackageLimits, PartsCopiedUnreadThatDoNotParseAreNamed) {
  TempDir dir;
  const std::string path = velmora::testing::make_docx(
      dir.file("p.docx"),
      {.body = velmora::testing::para("正文"),
       .styles = "<w:style w:type=\"paragraph\" w:styleId=\"a\"/>",
       .extra = {{"word/numbering.xml", "<w:numbering xmlns:w=\"" + W + "\"><w:abstractNum"},
                 {"word/settings.xml", "<w:settings xmlns:w=\"" + W + "\"/>"},
                 {"word/header1.xml", ""},
                 {"word/media/image1.png", "\x89PNG not xml"},
                 {"customXml/item1.xml", "<a><b></a>"},
                 {"word/_rels/footnotes.xml.rels", "<Relationships"}}});
  EXPECT_EQ(unreadable_parts(path), (std::vector<std::string>{"word/numbering.xml", "word/header1.xml",
                                                              "customXml/item1.xml", "word/_rels/footnotes.xml.rels"}));
  // The document and styles parts are every engine's to read and refuse, not to name here.
  const std::string broken_styles = velmora::testing::make_docx(
      dir.file("s.docx"), {.body = velmora::testing::para("正文"), .styles = "<w:style"});
  EXPECT_TRUE(unreadable_parts(broken_styles).empty());
  EXPECT_TRUE(unreadable_parts(dir.file("missing.docx")).empty());
}

}  // namespace
}  // namespace velmora::docxutils
