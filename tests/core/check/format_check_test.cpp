// The older stand-alone checker.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/check/format_check.h"
#include "test_util.h"

namespace velmora::format_check {
namespace {

using testing::TempDir;

std::vector<docxutils::ParagraphRecord> recs(const std::vector<std::string>& texts) {
  std::vector<docxutils::ParagraphRecord> out;
  for (const auto& t : texts) {
    docxutils::ParagraphRecord r;
    r.text = t;
    out.push_back(r);
  }
  return out;
}

// Leaves out the suggested fix, so a change to that text shows up just where a test reads it
// directly.
std::vector<std::string> msgs(const std::vector<DiagnosisItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.sev + "|" + i.msg);
  return out;
}

TEST(FormatCheckRefs, GapsYearsAndTypeMarks) {
  // Number 2 is missing here, but without the reference heading the check has no list to look at
  // and stays silent.
  EXPECT_TRUE(_check_refs(recs({"[1] a", "[3] b"})).empty());
  // The last paragraph holds two entries, [4] and [6]. Both numbers must be picked up, or the
  // holes would not be 3 and 5. Entry 2 lacks year and type mark and so gives two separate
  // findings.
  EXPECT_EQ(msgs(_check_refs(recs({"参考文献", "[1] 作者. 题名[J]. 刊名, 2020, 12(3): 1-5.", "[2] 作者. 书名",
                                   "[4] x 2019 [M] [6] y 2018 [J]"}))),
            (std::vector<std::string>{"中|参考文献编号不连续，缺 [3, 5]", "低|条目缺出版年：「[2] 作者. 书名」",
                                      "低|条目缺文献类型标记 [J]/[M] 等：「[2] 作者. 书名」"}));
  // One huge bracketed number lists ten holes, not millions.
  const auto big = _check_refs(recs({"参考文献", "[1] a 2019 [J]", "[20190101] b 2019 [J]"}));
  EXPECT_EQ(big[0].msg, "参考文献编号不连续，缺 [2, 3, 4, 5, 6, 7, 8, 9, 10, 11]");
}

TEST(FormatCheck, PaperAgainstProfile) {
  TempDir dir;
  std::string body = testing::para("一、引言") + testing::para("第一章 绪论", "Heading1", "<w:sz w:val=\"30\"/>") +
                     testing::para("1.1.1.1 细目") + testing::para("第二章 方法", "2");
  // Five body paragraphs have the wrong size but the expected list holds three such lines: repeats
  // of this finding are capped.
  for (int i = 0; i < 5; ++i) body += testing::para("正文", "", "<w:sz w:val=\"21\"/>");
  // Top differs from the profile and is reported, bottom agrees. The profile also asks for a left
  // margin, but the paper does not state one, so nothing is compared.
  body += "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\"/></w:sectPr>";
  const std::string paper = testing::make_docx(dir.file("p.docx"), {body});
  // Sizes are half-points and margins twentieths of a point, as in the document's own XML, and are
  // compared without conversion. The profile also wants 黑体, but the heading's run names no font,
  // so its finding mentions the size alone.
  const Json profile = {{"headings", {{"1", {{"size", "32"}, {"font", "黑体"}}}}},
                        {"body", {{"size", "24"}}},
                        {"page", {{"top", "1701"}, {"bottom", "1440"}, {"left", "1800"}}},
                        {"tables", {{"threeLine", true}}}};
  auto items = check(paper, profile);
  EXPECT_EQ(msgs(items), (std::vector<std::string>{
                             "高|疑似一级标题未套标题样式：「一、引言」（置信度 85%）",
                             "中|一级标题「第一章 绪论」与模板不符：字号 30≠模板 32",
                             "高|疑似标题未套标题样式：「1.1.1.1 细目」",
                             "高|疑似一级标题未套标题样式：「第二章 方法」",
                             "中|正文段落字号 21≠模板 24", "中|正文段落字号 21≠模板 24", "中|正文段落字号 21≠模板 24",
                             "中|页边距 top: 实际 1440 ≠ 模板 1701"}));
  EXPECT_EQ(items[2].fix, "headings-fix 自动套 Heading4 样式，使 Word 可一键生成目录");
  const std::string report = _render(items, paper);
  EXPECT_TRUE(text::starts_with(report, "# 格式诊断报告（对照学校模板）\n\n论文：p.docx\n\n共 8 项问题：\n\n**1. [高] 标题层级** — "));
  EXPECT_TRUE(text::ends_with(report, "   → 修正：按模板页边距调整\n"));

  std::vector<DiagnosisItem> none;
  // The report shows just the last part of the path, and the file need not exist, since rendering
  // works from the items alone.
  EXPECT_EQ(_render(none, "/x/论文.docx"), "# 格式诊断报告（对照学校模板）\n\n论文：论文.docx\n\n✅ 未发现明显格式规范问题。");
}

TEST(FormatCheck, CommandLine) {
  TempDir dir;
  const std::string paper = testing::make_docx(dir.file("p.docx"), {testing::para("正文")});
  files::write_file_atomic(dir.file("prof.json"), "{}");
  std::ostringstream u;
  // With the profile argument missing, the usage text goes to the stream passed in and the exit is
  // requested by exception, so the test process keeps running.
  EXPECT_THROW(main({"format-check", paper}, u), ExitRequest);
  EXPECT_EQ(u.str(), std::string(USAGE) + "\n");
  std::ostringstream o;
  main({"format-check", paper, dir.file("prof.json"), "-o", dir.file("r.md")}, o);
  // The report goes to both places: the stream holds the same text as the file, followed by a
  // blank line and the note with the output path.
  EXPECT_EQ(o.str(), testing::read_file(dir.file("r.md")) + "\n\n已写出报告 -> " + dir.file("r.md") + "\n");
  std::ostringstream bad;
  files::write_file_atomic(dir.file("bad.json"), "[");
  // A broken profile and a missing paper must both fail before any output. The two calls share one
  // stream and one target, so the checks below cover both: nothing printed and no x.md left
  // behind.
  EXPECT_THROW(main({"format-check", paper, dir.file("bad.json"), "-o", dir.file("x.md")}, bad), Error);
  EXPECT_THROW(main({"format-check", dir.file("none.docx"), dir.file("prof.json"), "-o", dir.file("x.md")}, bad), Error);
  EXPECT_TRUE(bad.str().empty());
  EXPECT_FALSE(files::exists(dir.file("x.md")));
}

}  // namespace
}  // namespace velmora::format_check
