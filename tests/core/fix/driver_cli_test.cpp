// The fixer's command line: argument grammar, refused paths, the printed report, the
// change-report document, and the thin executable's statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "core/fix/fix_fixture.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/fix/headings_fix.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
namespace fs = std::filesystem;

// Outcome of one in-process run. The status stays 0 unless the program asks to exit with another,
// and the text is whatever reached the output stream up to that point.
struct CliRun {
  int status = 0;
  std::string out;
};

// Puts the program name in front, as a shell would, and turns an ExitRequest into its status.
// Other exceptions pass through, so a test that meets an unexpected Error fails instead of reading
// a wrong status.
CliRun run_main(std::vector<std::string> args) {
  args.insert(args.begin(), "headings-fix");
  std::ostringstream out;
  CliRun r;
  try {
    r.status = main(args, out);
  } catch (const ExitRequest& e) {
    r.status = e.status();
  }
  // Read after the try block so that text printed before an ExitRequest is kept; the refusal tests
  // look for the usage text there.
  r.out = out.str();
  return r;
}

// Each test gets its own directory holding just one faulty paper with a supervisor's comment, so
// tests cannot see each other's output and the file count starts at 1.
class FixCli : public ::testing::Test {
 protected:
  tu::TempDir dir;
  std::string src;
  void SetUp() override {
    src = tu::make_docx(dir.file("paper.docx"),
                        {.body = tu::faulty_body(), .styles = tu::NORMAL_STYLE, .comments = tu::supervisor_comment()});
  }
  // Counts direct entries only: a subdirectory or a symbolic link counts as one, and nothing
  // inside a subdirectory is counted.
  std::size_t files_in_dir() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) { (void)e; ++n; }
    return n;
  }
};

TEST_F(FixCli, TwoArgumentsFixWithGeneralRules) {
  const CliRun r = run_main({src, dir.file("out.docx")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(text::starts_with(r.out, "# 标题样式套用报告\n\n模式：【通用 Heading 样式】（通用 Heading 样式）\n"));
  EXPECT_NE(r.out.find("## 已跳过 5 处目录域/书签残留（脏数据，未套样式）\n"), std::string::npos);
  // What no fix corrects follows, the check report's manual list.
  EXPECT_NE(r.out.find("## 待手动处理（本工具暂不自动修正，共 "), std::string::npos);
  EXPECT_EQ(r.out.find("表格三线化"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.file("out.docx")));
}

TEST_F(FixCli, ReportDocumentIsNamedLast) {
  // The test never creates the rep directory, so the run has to make it before it can write the
  // report there.
  const CliRun r = run_main({src, dir.file("out.docx"), "--no-comments", "--report", dir.file("rep/明细.docx")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(text::ends_with(r.out, "\n\n[已生成修改明细报告] " + dir.file("rep/明细.docx") + "\n"));
  EXPECT_TRUE(fs::exists(dir.file("rep/明细.docx")));
  EXPECT_EQ(r.out.find("条 Word 批注"), std::string::npos);
}

TEST_F(FixCli, RefusedBeforeAnyWork) {
  // The bytes are kept because several cases name the source as a target; a refusal that came
  // after writing would show up as a changed paper.
  const std::string before = tu::read_file(src);
  ASSERT_EQ(::symlink(src.c_str(), dir.file("link.docx").c_str()), 0);
  const std::string out = dir.file("out.docx");
  // The cases cover a missing output, the source as output under three spellings (same path,
  // dotted path, link), a report that lands on the source or the output, options standing before
  // or between the two paths, and options whose value is absent or is itself an option. The "sub"
  // directory does not exist, so the dotted path matches the source only once it is normalised as
  // text.
  const std::vector<std::vector<std::string>> cases = {
      {src},
      {src, src},
      {src, dir.path() + "/./sub/../paper.docx"},
      {src, dir.file("link.docx")},
      {src, out, "--report", src},
      {src, out, "--report", dir.file("link.docx")},
      {src, out, "--report", out},
      {"--profile", dir.file("p.json"), src, out},
      {src, "--no-comments", out},
      {src, out, "--profile"},
      {src, out, "--report", "--no-comments"},
  };
  for (const auto& args : cases) {
    const CliRun r = run_main(args);
    EXPECT_EQ(r.status, 1) << text::join(args, " ");
    EXPECT_NE(r.out.find(std::string(USAGE)), std::string::npos) << text::join(args, " ");
    EXPECT_FALSE(fs::exists(out)) << text::join(args, " ");
  }
  EXPECT_EQ(tu::read_file(src), before);
  EXPECT_EQ(files_in_dir(), 2u);  // the paper and the link, nothing else
}

TEST_F(FixCli, ThreeLineOptionsAndSection) {
  const std::string boxed =
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
      "<w:tr><w:tc><w:p><w:r><w:t>项目</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>数值</w:t></w:r></w:p></w:tc></w:tr>"
      "<w:tr><w:tc><w:p><w:r><w:t>甲</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>1</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  std::string body = tu::faulty_body();
  // The tables go in before the section properties, which must stay the last child of the body.
  // The empty paragraph keeps the two tables from standing directly against each other, where Word
  // would show them as one.
  body.insert(body.find("<w:sectPr>"), boxed + tu::para("") + boxed);
  const std::string paper = tu::make_docx(dir.file("t.docx"), {.body = body, .styles = tu::NORMAL_STYLE});
  // Of two contradicting options the later one wins, so this run converts both inserted tables.
  // The next two runs show that the option alone, and no option at all, leave the conversion off.
  CliRun r = run_main({paper, dir.file("a.docx"), "--no-three-line", "--three-line"});
  EXPECT_NE(r.out.find("\n\n## 表格三线化（已自动修正，共 2 张）\n"), std::string::npos);
  r = run_main({paper, dir.file("b.docx"), "--no-three-line"});
  EXPECT_EQ(r.out.find("表格三线化（"), std::string::npos);
  r = run_main({paper, dir.file("c.docx")});
  EXPECT_EQ(r.out.find("表格三线化（"), std::string::npos);
}

TEST_F(FixCli, ProfileSummaryInFront) {
  const std::string prof = dir.file("p.json");
  { std::ofstream(prof) << R"({"source": "模板.docx", "levels": {"body": {"zh_font": "宋体", "sz": 24}}})"; }
  // The stream that wrote the profile was a temporary, closed at the end of its own statement, so
  // the file is complete before the run reads it.
  const CliRun r = run_main({src, dir.file("out.docx"), "--profile", prof});
  EXPECT_EQ(r.status, 0);
  // Both checks are needed: the report title must no longer open the output, yet must still begin
  // a later line, after the profile summary.
  EXPECT_FALSE(text::starts_with(r.out, "# 标题样式套用报告"));
  EXPECT_NE(r.out.find("\n# 标题样式套用报告\n"), std::string::npos);
}

// A paper whose chapters the fix cannot find changes nothing of its headings or body text, and
// its report says why among the items left to the user, as the check report does.
TEST_F(FixCli, WithoutChaptersTheManualItemsSaySo) {
  std::string body = tu::para("摘  要") + tu::para("本文研究论文格式的检查方法。") + tu::para("关键词：格式；检查");
  // Font and size differ from the profile's body rule (楷体 and 21 against 宋体 and 24), so these
  // paragraphs would be findings if the body text had been located.
  for (int i = 0; i < 30; ++i) body += tu::p_sz("正文段落未设首行缩进，行距为单倍，字体与字号也未按模板设置。", "楷体", 21);
  const std::string paper = tu::make_docx(dir.file("nochap.docx"), {.body = body, .styles = tu::NORMAL_STYLE});
  const std::string prof = dir.file("p.json");
  { std::ofstream(prof) << R"({"levels": {"1": {"zh_font": "黑体"}, "body": {"zh_font": "宋体", "sz": 24}}})"; }
  const CliRun r = run_main({paper, dir.file("out.docx"), "--profile", prof});
  EXPECT_EQ(r.status, 0);
  // The position serves as the start of the next search, so the sentence counts only when it
  // stands after the manual heading.
  const std::size_t manual = r.out.find("## 待手动处理（本工具暂不自动修正，共 ");
  ASSERT_NE(manual, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("未识别到章标题（一级标题），标题格式及正文格式均未按模板核对", manual), std::string::npos) << r.out;
}

// Page margins that would leave the text less than half the page (30 cm typed for 3): the
// fix writes the pair that fits and leaves the other as it was, the report names it among the
// manual items with the reason, and the check of the corrected copy keeps it there and nowhere
// among the findings a fix settles.
TEST_F(FixCli, MarginsThatLeaveNoRoomAreTheUsers) {
  const std::string paper = tu::make_docx(dir.file("m.docx"), {.body = tu::realistic_body(), .styles = tu::NORMAL_STYLE});
  const std::string prof = dir.file("m.json");
  // Kept as a value because it is used twice: dumped to a file for the command line and handed
  // directly to the checker below. Left and right add up to 30 + 2.5 = 32.5 cm, the sum quoted in
  // the expected finding.
  const Json profile = parse_json(R"({"spec": {"page": {"top_cm": 3, "left_cm": 30, "right_cm": 2.5}}})");
  { std::ofstream(prof) << profile.dump(); }
  const std::string out = dir.file("m_out.docx");
  const CliRun r = run_main({paper, out, "--profile", prof});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string finding = "页边距左边应为 30cm（批注要求），当前约 3.17cm，不符。（按此要求左、右边距共约 32.5cm";
  const std::size_t manual = r.out.find("## 待手动处理");
  ASSERT_NE(manual, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(finding, manual), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("一键修正未写入左、右边距", manual), std::string::npos);
  EXPECT_EQ(r.out.find("右边距 |"), std::string::npos);  // no change record for the pair
  EXPECT_NE(r.out.find("上边距"), std::string::npos);

  std::string document;
  for (const auto& [name, data] : tu::read_zip(out))
    if (name == "word/document.xml") document = data;
  auto doc = xml::parse(document);
  // The pointer refers into the tree owned by doc, which must outlive it.
  const xml::Element* pg = doc->find(docxutils::w("body"))->find(docxutils::w("sectPr"))->find(docxutils::w("pgMar"));
  // Margins are stored in twentieths of a point, 1440 to the inch: 3 cm / 2.54 × 1440 ≈ 1701. The
  // untouched 1800 is about 3.17 cm. Right stays at 1800 too, although 2.5 cm alone would fit,
  // because left and right are judged as a pair.
  EXPECT_EQ(pg->get_or(docxutils::w("top")), "1701");
  EXPECT_EQ(pg->get_or(docxutils::w("left")), "1800");
  EXPECT_EQ(pg->get_or(docxutils::w("right")), "1800");

  // The corrected copy is checked against the same profile, then its findings are divided into
  // those a fix settles and those left to the user.
  const auto [fixable, left_over] = format_checker::_split_issues(format_checker::_diagnose(out, profile).all_issues);
  for (const auto& is : fixable) EXPECT_EQ(is.message.find("页边距"), std::string::npos) << is.message;
  int named = 0;
  for (const auto& is : left_over) named += text::starts_with(is.message, "页边距左边应为 30cm") ? 1 : 0;
  // Exactly one, so a finding that is lost and a finding listed twice both fail.
  EXPECT_EQ(named, 1);
}

TEST_F(FixCli, BadInputFailsWithoutOutput) {
  const std::string prof = dir.file("p.json");
  { std::ofstream(prof) << "{not json"; }
  const std::string wrong = dir.file("w.json");
  { std::ofstream(wrong) << R"({"levels": {"body": "宋体"}})"; }
  const std::string text_file = dir.file("x.docx");
  { std::ofstream(text_file) << "hello"; }
  // In order: a file that is no package, a missing paper, malformed JSON, valid JSON whose level
  // is a string where an object belongs, and a missing profile.
  const std::vector<std::vector<std::string>> cases = {
      {text_file, dir.file("o.docx")},
      {dir.file("missing.docx"), dir.file("o.docx")},
      {src, dir.file("o.docx"), "--profile", prof},
      {src, dir.file("o.docx"), "--profile", wrong},
      {src, dir.file("o.docx"), "--profile", dir.file("nope.json")},
  };
  for (const auto& args : cases) {
    std::vector<std::string> full = args;
    full.insert(full.begin(), "headings-fix");
    std::ostringstream out;
    // Calls main directly instead of run_main because the Error itself is examined: its message
    // must be present and valid UTF-8.
    try {
      main(full, out);
      ADD_FAILURE() << text::join(args, " ");
    } catch (const Error& e) {
      EXPECT_FALSE(e.message().empty());
      EXPECT_TRUE(text::is_valid_utf8(e.message()));
    }
    // Nothing may be printed before the failure, so a caller never sees the start of a report for
    // a run that produced no document.
    EXPECT_TRUE(out.str().empty());
    EXPECT_FALSE(fs::exists(dir.file("o.docx")));
  }
}

// The in-process tests see failures as exceptions; this one checks that the real executable turns
// them into a failing exit status, for a missing paper as well as for a missing output argument.
TEST_F(FixCli, ExecutableStatuses) {
  const std::string exe = std::string(VELMORA_BINARY_DIR) + "/headings-fix";
  if (!fs::exists(exe)) GTEST_SKIP() << "headings-fix not built";
  EXPECT_TRUE(tu::run_program({exe, src, dir.file("ok.docx")}, 60));
  EXPECT_FALSE(tu::run_program({exe, dir.file("missing.docx"), dir.file("no.docx")}, 60));
  EXPECT_FALSE(tu::run_program({exe, src}, 60));
  EXPECT_FALSE(fs::exists(dir.file("no.docx")));
}

}  // namespace
}  // namespace velmora::headings_fix
