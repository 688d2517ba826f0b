// The check run, the report and the command line on small packages built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/check/format_check.h"
#include "core/check/format_checker.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "test_util.h"

namespace velmora::format_checker {
namespace {

using testing::DocxSpec;
using testing::TempDir;

// The size and font the tests expect hang on this set. Normal gives plain paragraphs 宋体 at 24
// half-points (12 pt), so a paragraph with no run properties already meets a profile that asks for
// those. Both Heading1 and the bare id 1 are named "heading 1", a5 is a custom style with no
// outline level, and TOC1 marks contents lines. No style has the id 2, which one test uses on
// purpose.
const std::string STYLES =
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
    R"(<w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:sz w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>)"
    // Chinese-locale Word saves the built-in headings under bare numbers.
    R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="a5"><w:name w:val="我的标题"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/></w:style>)";

std::string sect(int top, int bottom, int left, int right) {
  return "<w:sectPr><w:pgMar w:top=\"" + std::to_string(top) + "\" w:right=\"" + std::to_string(right) +
         "\" w:bottom=\"" + std::to_string(bottom) + "\" w:left=\"" + std::to_string(left) +
         "\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
}

// A paragraph with the expected first-line indent: firstLineChars counts hundredths of a
// character, so 200 is two characters, and 480 twentieths of a point is the same 24 pt at 12 pt
// type. The extra properties follow the indent inside the same w:pPr. The text goes in unescaped,
// so it must hold no XML special characters.
std::string body_para(const std::string& text, const std::string& extra_ppr = "") {
  return "<w:p><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>" + extra_ppr +
         "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A table of two rows and two cells. Its borders are set on the table alone, with no cell
// overriding them, so the flag by itself decides whether it has vertical lines: false leaves only
// top and bottom rules, true adds a left edge and inner verticals.
std::string table(bool vertical) {
  std::string borders = "<w:top w:val=\"single\"/><w:bottom w:val=\"single\"/>";
  if (vertical) borders += "<w:left w:val=\"single\"/><w:insideV w:val=\"single\"/>";
  auto cell = [](const char* t) { return std::string("<w:tc><w:p><w:r><w:t>") + t + "</w:t></w:r></w:p></w:tc>"; };
  return "<w:tbl><w:tblPr><w:tblBorders>" + borders + "</w:tblBorders></w:tblPr><w:tr>" + cell("项") +
         cell("说明") + "</w:tr><w:tr>" + cell("值") + cell("数") + "</w:tr></w:tbl>";
}

// A paper that meets every general rule.
std::string clean_body() {
  // Tests count on the details here: three numbered headings in built-in styles, one table without
  // vertical lines under its own 表1-1 caption, entries [1] and [2] each with a year, and margins
  // equal top to bottom and left to right. The only section element stands at the very end, which
  // lets a caller cut it off and append more content.
  std::string b;
  b += testing::para("第一章 绪论", "Heading1");
  for (int i = 0; i < 6; ++i) b += body_para("本章介绍研究的背景与意义。");
  b += testing::para("1.1 研究背景", "Heading2");
  b += body_para("研究背景如下。");
  b += testing::para("表1-1 样本", "");
  b += table(false);
  b += testing::para("第二章 方法", "Heading1");
  b += body_para("本章说明研究方法。");
  b += testing::para("参考文献", "Heading1");
  b += testing::para("[1] 张三. 题名[J]. 刊名, 2020, 1(2): 3-4.");
  b += testing::para("[2] 李四. 书名[M]. 北京: 出版社, 2019.");
  b += sect(1440, 1440, 1800, 1800);
  return b;
}

// A paper that breaks a rule in every dimension.
std::string faulty_body() {
  // Each finding the report test looks for has its cause here: chapters jump from 一 to 三, sections
  // from 1.2 to 1.4, entries from [1] to [3], and the first entry has no year. The table has
  // vertical lines and no caption, and no paragraph has a first-line indent. The margins differ by
  // 720 top to bottom and 666 left to right.
  std::string b;
  b += testing::para("第一章 绪论", "a5", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>");
  // The body text itself mixes fonts and sizes.
  const char* const looks[] = {"<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>",
                               "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>",
                               "<w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"28\"/>",
                               "<w:sz w:val=\"21\"/>"};
  // With i % 4 the six paragraphs take looks 0, 1, 2, 3, 0, 1. That gives 宋体 twice, 黑体 twice and
  // 楷体 once; the two headings with a font of their own raise 黑体 to 3 and 楷体 to 2, the totals the
  // JSON test compares. Each paragraph also holds one half-width comma, hence the six the report
  // counts.
  for (int i = 0; i < 6; ++i) b += testing::para("本文研究格式,问题很多。", "", looks[i % 4]);
  b += testing::para("1.1 背景", "a5", "<w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"28\"/>");
  b += testing::para("1.2 意义", "a5");
  b += testing::para("1.4 内容", "a5", "<w:sz w:val=\"21\"/>");
  b += table(true);
  b += testing::para("第三章 结论", "a5");
  b += testing::para("参考文献");
  b += testing::para("[1] 张三. 题名[J]. 刊名.");
  b += testing::para("[3] 李四. 书名[M]. 2019.");
  b += sect(1440, 2160, 1800, 1134);
  return b;
}

// Gives each test a fresh temporary directory, since gtest builds a new fixture object per test,
// so file names may repeat between tests. Papers are made with make and then either diagnosed
// directly or passed through the command line with run.
class CheckerPackageTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Writes the paper into the test's directory and returns its path. Passing an empty string for
  // the styles gives a paper without a styles part. Using the same name twice in one test replaces
  // the earlier file.
  std::string make(const std::string& name, const std::string& body, const std::string& styles = STYLES) {
    return testing::make_docx(dir.file(name), DocxSpec{body, styles});
  }
  // Calls the tool's main with a program name put in front, as a real argument list has, and
  // returns what it printed. Exceptions pass through, so tests of failing commands call main
  // themselves in order to look at the output afterwards.
  std::string run(std::vector<std::string> args) {
    args.insert(args.begin(), "format_checker");
    std::ostringstream out;
    main(args, out);
    return out.str();
  }
};

// The two lines the command line reads back, with its own patterns.
struct Counts {
  // The fields start at -1, a value no count can have, so a line missing from the report shows up
  // as a mismatch instead of passing for a zero.
  long long paras = -1, tables = -1, issues = -1, high = -1, mid = -1, low = -1;
};
// Searches the report for the totals line and the severity line separately, because a paper
// without findings has no severity line; high, mid and low then stay at -1. DOTALL lets the lazy
// gaps run over line ends, so the counts need not share one line, but their order is fixed. A
// change to these labels in the report has to be made here too.
Counts read_counts(const std::string& report) {
  static const text::Regex kCounts("正文段落：\\*\\*(\\d+)\\*\\*.*?表格：\\*\\*(\\d+)\\*\\*.*?检出问题：\\*\\*(\\d+)\\*\\*",
                                   text::Regex::DOTALL);
  static const text::Regex kSev("高危\\s*\\*\\*(\\d+)\\*\\*.*?中危\\s*\\*\\*(\\d+)\\*\\*.*?低危\\s*\\*\\*(\\d+)\\*\\*",
                                text::Regex::DOTALL);
  Counts c;
  if (auto m = kCounts.search(report)) {
    c.paras = *text::parse_int(m->str(1));
    c.tables = *text::parse_int(m->str(2));
    c.issues = *text::parse_int(m->str(3));
  }
  if (auto m = kSev.search(report)) {
    c.high = *text::parse_int(m->str(1));
    c.mid = *text::parse_int(m->str(2));
    c.low = *text::parse_int(m->str(3));
  }
  return c;
}

TEST_F(CheckerPackageTest, CleanPaperPasses) {
  const std::string paper = make("clean.docx", clean_body());
  const Diagnosis d = _diagnose(paper);
  EXPECT_TRUE(d.all_issues.empty()) << (d.all_issues.empty() ? "" : d.all_issues[0].message);
  const std::string report = run({paper});
  EXPECT_TRUE(text::starts_with(report, "# 论文格式校验报告：clean.docx\n\n> ⚠️ 本报告为【通用规范体检】"));
  EXPECT_NE(report.find("> ✨ 格式已达标，无需修正。"), std::string::npos);
  EXPECT_EQ(report.find("严重程度分布"), std::string::npos);
  EXPECT_NE(report.find("✅ 无（相关维度已符合模板要求）。"), std::string::npos);
  // The clean paper has four paragraphs in heading styles, yet three are expected: 第一章, 1.1 and
  // 第二章. The 参考文献 heading carries no number and is not part of this count.
  EXPECT_NE(report.find("- 标题样式：内置 Heading **3** 处 / 自定义样式 **0** 处（影响一键出目录）"), std::string::npos);
  // These are the twips of sect turned into centimetres: 1440 gives 2.54, 1800 gives 3.175 and is
  // shown as 3.17, 851 gives 1.5 and 992 gives 1.75.
  EXPECT_NE(report.find("- 页边距：top=2.54cm ｜ bottom=2.54cm ｜ left=3.17cm ｜ right=3.17cm ｜ header=1.5cm ｜ "
                        "footer=1.75cm ｜ gutter=0.0cm"),
            std::string::npos);
  EXPECT_EQ(report.back(), '\n');
  const Counts c = read_counts(report);
  EXPECT_EQ(c.tables, 1);
  EXPECT_EQ(c.issues, 0);
}

TEST_F(CheckerPackageTest, FaultyPaperGetsFindingsInEveryDimension) {
  const std::string paper = make("faulty.docx", faulty_body());
  const std::string report = run({paper});
  for (const char* part : {"缺少第2章标题", "编号疑似跳号：1 下从 1.1 到 1.4，未见 1.3", "处使用「自定义样式」",
                           "个表格含左右边线或竖线", "中文字体疑似随意混用：检测到 3 种", "字号种类较多（4 种",
                           "均未设置首行缩进", "页边距上下不对称（上 2.54cm / 下 3.81cm）",
                           "页边距左右不对称（左 3.17cm / 右 2.0cm）", "中文正文检测到 6 处半角标点",
                           "参考文献编号不连续，缺 [n]：[2]", "有 1/2 条参考文献未检测到出版年",
                           "检测到 1 个表格，但仅 0 处\"表X-X\"题注"})
    EXPECT_NE(report.find(part), std::string::npos) << part;
  EXPECT_EQ(report.find("格式已达标"), std::string::npos);

  // The JSON summary tells the same story as the report.
  const Json j = parse_json(run({paper, "--json"}));
  // The numbers from the report text are compared with those from a second run in JSON, so the two
  // outputs check each other. A severity absent from the JSON reads as 0, while one not found in
  // the text stays -1, so a lost severity line still fails.
  const Counts c = read_counts(report);
  EXPECT_EQ(j["issue_count"].get<long long>(), c.issues);
  EXPECT_EQ(j["table_count"].get<long long>(), c.tables);
  EXPECT_EQ(j["para_count"].get<long long>(), c.paras);
  EXPECT_EQ(j["severity_counts"].value("高", 0), c.high);
  EXPECT_EQ(j["severity_counts"].value("中", 0), c.mid);
  EXPECT_EQ(j["severity_counts"].value("低", 0), c.low);
  EXPECT_EQ(j["font_count"], Json({{"黑体", 3}, {"宋体", 2}, {"楷体", 2}}));
  EXPECT_FALSE(j["template_driven"].get<bool>());
  EXPECT_FALSE(j.contains("spec_headings"));
  // Pins the order of the keys as well as their names: the list is not alphabetical, so the
  // summary has to keep the order in which its fields were added.
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "table_count", "image_count", "para_count", "margins",
                                            "heading_builtin", "heading_custom", "font_count", "sz_count",
                                            "template_driven", "issues", "issue_count", "severity_counts",
                                            "structural_pages"}));
}

// Borders set on the table and switched off by every cell (left/right nil) draw no vertical
// line: the three-line rewrite leaves such a table alone, so the check must not call it boxed,
// or the finding survives every fix. A table whose cells keep the box is still reported, and
// the numbers name tables by their place in the document.
TEST_F(CheckerPackageTest, TableWhoseCellsSwitchOffTheBoxIsNotReportedAsBoxed) {
  // Hides the file's own table helper inside this test. Here the table itself always has the full
  // box, and the argument goes into every cell's properties, where a border setting overrides the
  // one from the table; an empty argument leaves the box in force.
  auto table = [](const std::string& cell_borders, const std::string& tag) {
    const std::string box =
        "<w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/><w:bottom w:val=\"single\"/>"
        "<w:right w:val=\"single\"/><w:insideH w:val=\"single\"/><w:insideV w:val=\"single\"/></w:tblBorders>";
    std::string cell = "<w:tc><w:tcPr>" + cell_borders + "</w:tcPr>" + testing::para(tag) + "</w:tc>";
    std::string row = "<w:tr>" + cell + cell + "</w:tr>";
    return "<w:tbl><w:tblPr>" + box + "</w:tblPr>" + row + row + row + "</w:tbl>";
  };
  const std::string open =
      "<w:tcBorders><w:top w:val=\"single\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"single\"/>"
      "<w:right w:val=\"nil\"/></w:tcBorders>";
  const std::string body = testing::para("第1章 绪论", "Heading1") + testing::para("表1-1 开放") +
                           table(open, "a") + testing::para("表1-2 方框") + table("", "b");
  const Diagnosis d = _diagnose(make("tables.docx", body));
  std::vector<std::string> boxed;
  for (const auto& i : d.all_issues)
    if (i.message.find("左右边线或竖线") != std::string::npos) boxed.push_back(i.message);
  // Only the second table may be reported, and the text has to call it 表 2, its place among all
  // the tables. Numbering only the boxed ones would make it 表 1.
  ASSERT_EQ(boxed.size(), 1u);
  EXPECT_TRUE(text::starts_with(boxed[0], "共 1 个表格含左右边线或竖线（非标准三线表特征，表 2）")) << boxed[0];

  const Diagnosis open_only = _diagnose(make("open.docx", testing::para("第1章 绪论", "Heading1") + table(open, "a")));
  for (const auto& i : open_only.all_issues)
    EXPECT_EQ(i.message.find("左右边线或竖线"), std::string::npos) << i.message;
}

// The note on a boxed table says how a fix treats it, and it is true on every road: where the
// school's template shows no three-line tables a fix converts the table only when asked (the
// window's box, --three-line), and where it shows them a fix converts it unasked.
TEST_F(CheckerPackageTest, BoxedTableNoteIsTrueOfTheFix) {
  // The table already in the clean body has no vertical lines, so the one added here is the only
  // source of the finding.
  const std::string paper = make("boxed.docx", clean_body() + testing::para("表1-2 方框") + table(true));
  // Returns a pointer into the diagnosis it is given, or null when there is no such finding. The
  // diagnosis has to outlive any use of the pointer, which is why the first one is kept in a named
  // variable; the later call on a temporary only compares with null within the same expression.
  auto boxed = [](const Diagnosis& d) -> const FormatIssue* {
    for (const auto& i : d.all_issues)
      if (i.message.find("左右边线或竖线") != std::string::npos) return &i;
    return nullptr;
  };
  struct Case {
    const char* what;
    Json profile;
    bool converts_unasked;
  };
  // The threeLine value has three states: null when the template showed no tables to learn from,
  // false for boxed tables, true for three-line ones. Only true makes a fix convert without being
  // asked.
  const std::vector<Case> cases = {
      {"no profile", nullptr, false},
      {"a template without table samples", {{"tables", {{"threeLine", nullptr}}}}, false},
      {"a template with boxed tables", {{"tables", {{"threeLine", false}}}}, false},
      {"a template with three-line tables", {{"tables", {{"threeLine", true}}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Diagnosis before = _diagnose(paper, c.profile);
    const FormatIssue* note = boxed(before);
    ASSERT_NE(note, nullptr);
    // A finding the fix will not clear by itself has to be marked manual, so the flag is the
    // opposite of converting unasked.
    EXPECT_EQ(note->manual, !c.converts_unasked) << note->message;
    EXPECT_EQ(note->message.find("默认不改"), std::string::npos) << note->message;
    if (!c.converts_unasked) {
      EXPECT_NE(note->message.find("仅在选择转为三线表时"), std::string::npos) << note->message;
      EXPECT_NE(note->message.find("勾选“表格转为学术三线表”"), std::string::npos) << note->message;
      EXPECT_NE(note->message.find("--three-line"), std::string::npos) << note->message;
    }
    // An empty optional stands for a user who said nothing, true for one who asked for the
    // conversion. The checks below test whether the optional holds a value, not what the value is,
    // so an entry holding false would count as asked.
    for (const std::optional<bool> asked : {std::optional<bool>(), std::optional<bool>(true)}) {
      const std::string out = dir.file(std::string(asked ? "asked" : "unasked") + ".docx");
      headings_fix::fix(paper, out, c.profile, false, std::nullopt, asked);
      // Checks the note against the real outcome: the fixed file is diagnosed again, and the
      // finding must be gone exactly when the conversion was asked for or the template calls for
      // it.
      EXPECT_EQ(boxed(_diagnose(out, c.profile)) == nullptr, asked || c.converts_unasked)
          << (asked ? "asked" : "unasked");
    }
  }
}

TEST_F(CheckerPackageTest, ContentsLineOfTheReferenceHeadingDoesNotHideTheBody) {
  // With the contents line taken as the list's start, every check of the body saw nothing.
  std::string b = testing::para("目录") + testing::para("第一章 绪论 1") + testing::para("参考文献45") +
                  testing::para("参考文献……………9", "TOC1") + testing::para("参考文献", "TOC1");
  // The real body starts here, after three contents lines for the references: one with the page
  // number joined on, one with leader dots, and one in TOC1 that is the bare word. The last has
  // the same text as the real heading, so only its style tells them apart.
  b += testing::para("第一章 绪论");
  for (int i = 0; i < 6; ++i) b += testing::para("本文研究格式,问题很多。");
  // The gap from [1] to [3] shows that the true list was found, while the punctuation and indent
  // findings show that the text before it was still judged.
  b += testing::para("参考文献") + testing::para("[1] a 2019.") + testing::para("[3] b 2019.");
  const Diagnosis d = _diagnose(make("toc.docx", b));
  std::string all;
  for (const auto& is : d.all_issues) all += is.message + "\n";
  EXPECT_NE(all.find("半角标点"), std::string::npos) << all;
  EXPECT_NE(all.find("均未设置首行缩进"), std::string::npos) << all;
  EXPECT_NE(all.find("缺 [n]：[2]"), std::string::npos) << all;
}

TEST_F(CheckerPackageTest, ChineseLocaleBuiltInHeadingsAreNotCustom) {
  std::string b = testing::para("第一章 绪论", "1") + body_para("正文。") + testing::para("第二章 方法", "Heading1");
  const Diagnosis d = _diagnose(make("zh.docx", b));
  // Style id 1 counts as built in because the styles part names it "heading 1", so both chapters
  // are built in. Without that part the same id cannot be looked up and the split becomes one and
  // one.
  EXPECT_EQ(d.st.heading_builtin, 2);
  EXPECT_EQ(d.st.heading_custom, 0);
  EXPECT_EQ(d.st.heading_styled, 2);
  // Without a styles part only Word's English ids are known.
  const Diagnosis bare = _diagnose(make("bare.docx", b, ""));
  EXPECT_EQ(bare.st.heading_builtin, 1);
  EXPECT_EQ(bare.st.heading_custom, 1);
  // Headings that carry a heading style without a number still make a table of contents.
  const Diagnosis unnumbered = _diagnose(make("un.docx", testing::para("绪论", "Heading1") + body_para("正文。")));
  bool info = false;
  for (const auto& is : unnumbered.struct_issues)
    info = info || is.message == "检测到 1 处使用标题样式的段落，Word 可据此生成目录。";
  EXPECT_TRUE(info);
}

TEST_F(CheckerPackageTest, ProfileDrivenFindingsNameTheTemplateValues) {
  std::string b;
  // The cover section has 1440 (2.54 cm) at the top against the 3 cm the profile asks for, so
  // judging it by mistake would raise the top-margin finding that must not appear.
  b += "<w:p><w:pPr>" + sect(1440, 1440, 1440, 1440) + "</w:pPr><w:r><w:t>封面</w:t></w:r></w:p>";  // cover section
  // The styles part has no style 2, so the finding names the current style by its bare id.
  b += testing::para("第一章 绪论", "2");
  // Each property misses the profile in its own way: 120 before is 6 pt instead of 0, and 170
  // hundredths is reported as about 1 character instead of 2. The line value 400 would be 20 pt,
  // but with no lineRule it counts as a multiple of single spacing and not as an exact height.
  b += "<w:p><w:pPr><w:spacing w:before=\"120\" w:line=\"400\"/><w:ind w:firstLineChars=\"170\"/></w:pPr>"
       "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>本章介绍研究背景和意义。</w:t></w:r></w:p>";
  // The same 400 with the exact rule is the 20 pt asked for, the indent is two characters, and
  // font and size come from Normal, so this paragraph has to draw no finding.
  b += body_para("第二段正文内容。", "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>");
  b += testing::para("表2-1 变量定义");
  b += sect(1701, 1701, 1701, 1701);
  const std::string paper = make("prof.docx", b);
  // Values are numbers in some places and text in others, and both forms have to work: "3.0" is a
  // usable margin and "24" a usable size. The entries "abc" and "x" cannot be read as numbers and
  // must not stop the check.
  Json profile = {{"source", "学校模板.docx"},
                  {"comment_count", 3},
                  {"headingStyles", {{"1", {{"styleId", "Heading1"}, {"name", "标题 1"}}}}},
                  {"levels",
                   {{"body",
                     {{"zh_font", "宋体"}, {"sz", "24"}, {"indent_chars", "2"}, {"before_pt", 0},
                      {"line_rule", "exact"}, {"line_val", "20"}, {"after_pt", "abc"}}}}},
                  {"spec", {{"page", {{"top_cm", 3}, {"bottom_cm", "3.0"}, {"left_cm", 2.5}, {"right_cm", "x"}}}}}};
  const Diagnosis d = _diagnose(paper, profile);
  std::vector<std::string> msgs;
  for (const auto& is : d.all_issues) msgs.push_back(is.message);
  // Matches whole messages, so a change of one character in the wording fails here. The loops for
  // findings that must be absent search for a fragment, which also catches a reworded message.
  auto has = [&](const std::string& m) { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); };
  // The body section (the last one, which the fixer writes) is judged, not the cover's.
  EXPECT_TRUE(has("页边距左边应为 2.5cm（批注要求），当前约 3.0cm，不符。"));
  for (const auto& m : msgs) EXPECT_EQ(m.find("页边距上边"), std::string::npos) << m;
  EXPECT_TRUE(has("标题「第一章 绪论」未使用学校指定样式（应为 标题 1 / Heading1），当前样式 2。"));
  EXPECT_TRUE(has("正文「本章介绍研究背景和意义。…」中文字体应为 宋体（模板），实为 黑体。"));
  EXPECT_TRUE(has("正文「本章介绍研究背景和意义。…」首行缩进应为 2 字符，当前约 1 字符。"));
  EXPECT_TRUE(has("正文「本章介绍研究背景和意义。…」段前应为 0 磅（模板），实为 6 磅。"));
  EXPECT_TRUE(has("正文「本章介绍研究背景和意义。…」行距应为 exact 20（模板）。"));
  for (const auto& m : msgs) EXPECT_EQ(m.find("第二段"), std::string::npos) << m;  // conforms
  for (const auto& m : msgs) EXPECT_EQ(m.find("表2-1"), std::string::npos) << m;   // caption

  const std::string profile_path = dir.file("profile.json");
  files::write_file_atomic(profile_path, dump_json(profile));
  const std::string report = run({paper, "--profile", profile_path});
  EXPECT_NE(report.find("### 学校模板画像摘要（来源：`学校模板.docx`）"), std::string::npos);
  EXPECT_NE(report.find("> （模板 `学校模板.docx` 共提取批注 3 条；用户要求以批注写明为准）。"), std::string::npos);
  const Json j = parse_json(run({paper, "--json", "--profile", profile_path}));
  EXPECT_TRUE(j["template_driven"].get<bool>());
  EXPECT_EQ(j["spec_comment_count"], 3);
  // The profile gives level 1 a style but no font, size or outline, and the summary shows these as
  // null instead of leaving the keys out.
  EXPECT_EQ(j["spec_headings"]["1"], Json({{"font", nullptr}, {"size", nullptr}, {"outline", nullptr}}));
}

// A line that keeps a heading style but carries no number in its text (numbered by the
// style's list) is a heading the fixer leaves alone: judged as body text it would draw
// findings that no fix clears. A heading-styled sentence is still body text.
TEST_F(CheckerPackageTest, HeadingStyledLineWithoutNumberIsNotJudgedAsBody) {
  std::string b = testing::para("第一章 绪论", "Heading1");
  // At 32 and 28 half-points these two lines would break the body size of 24 if judged as body
  // text, so their absence from the findings shows they were taken as headings.
  b += testing::para("研究方法", "1", "<w:sz w:val=\"32\"/>");       // Chinese-locale heading 1
  b += testing::para("研究背景与意义", "Heading2", "<w:sz w:val=\"28\"/>");
  b += testing::para("正文段落内容。", "", "<w:sz w:val=\"28\"/>");
  b += testing::para("本节正文。", "", "<w:sz w:val=\"24\"/>") + testing::para("本节正文。", "", "<w:sz w:val=\"24\"/>");
  // Has a heading style and even a chapter number, but reads as a sentence and ends in a full
  // stop. It is judged as body text, and its size of 28 gives the finding expected below.
  b += testing::para("第二章 综上所述本文认为方法有效。", "Heading1", "<w:sz w:val=\"28\"/>");
  Json profile = {{"levels", {{"body", {{"sz", 24}}}}}};
  const Diagnosis d = _diagnose(make("styled.docx", b), profile);
  std::string all;
  for (const auto& is : d.all_issues) all += is.message + "\n";
  EXPECT_EQ(all.find("研究方法"), std::string::npos) << all;
  EXPECT_EQ(all.find("研究背景与意义"), std::string::npos) << all;
  EXPECT_NE(all.find("「第二章 综上所述"), std::string::npos) << all;
  EXPECT_NE(all.find("正文段落内容"), std::string::npos) << all;
}

TEST_F(CheckerPackageTest, EmptyAndNullProfiles) {
  const std::string paper = make("p.docx", clean_body());
  files::write_file_atomic(dir.file("empty.json"), "{}");
  files::write_file_atomic(dir.file("null.json"), "null");
  EXPECT_NE(run({paper, "--profile", dir.file("empty.json")}).find("通用规范体检"), std::string::npos);
  // An empty profile is still a profile for the JSON summary, though the written report falls back
  // to the general check. A null profile counts as none at all.
  const Json e = parse_json(run({paper, "--json", "--profile", dir.file("empty.json")}));
  EXPECT_TRUE(e["template_driven"].get<bool>());
  EXPECT_FALSE(e.contains("spec_comment_count"));
  const Json n = parse_json(run({paper, "--json", "--profile", dir.file("null.json")}));
  EXPECT_FALSE(n["template_driven"].get<bool>());
}

TEST_F(CheckerPackageTest, CommandLineOutputsAndFailures) {
  const std::string paper = make("p.docx", clean_body());
  std::ostringstream usage;
  // With no arguments the tool prints its usage and then leaves by throwing ExitRequest with
  // status 1. Getting past the call is therefore a failure in itself.
  try {
    main({"format_checker"}, usage);
    ADD_FAILURE() << "no exit request";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(usage.str(), USAGE + "\n");
  EXPECT_TRUE(text::starts_with(usage.str(), "\n文档格式自动校验脚本"));
  EXPECT_TRUE(text::ends_with(usage.str(), " 10. 图/表题编号与表格数匹配\n\n"));

  const std::string md = dir.file("r.md");
  EXPECT_EQ(run({paper, "-o", md}), "已写入 " + md + "\n");
  // The saved report is the printed one without the final newline that printing adds.
  EXPECT_EQ(testing::read_file(md) + "\n", run({paper}));
  const std::string md2 = dir.file("r2.md");
  // With --json the result goes to the output stream even when -o is given, and no file is
  // written.
  EXPECT_TRUE(text::starts_with(run({paper, "--json", "-o", md2}), "{\n  \"file\": "));
  EXPECT_FALSE(files::exists(md2));

  files::write_file_atomic(dir.file("bad.json"), "{not json");
  files::write_file_atomic(dir.file("list.json"), "[1, 2]");
  files::write_file_atomic(dir.file("notdocx.docx"), "plain text");
  const std::string out = dir.file("never.md");
  // The rows cover a paper that does not exist, one that is no package, a profile that is not
  // JSON, one of the wrong JSON kind, one that does not exist, an option without its value, and an
  // output path that is the paper itself.
  const std::vector<std::vector<std::string>> failing = {
      {dir.file("missing.docx"), "-o", out},
      {dir.file("notdocx.docx"), "-o", out},
      {paper, "-o", out, "--profile", dir.file("bad.json")},
      {paper, "-o", out, "--profile", dir.file("list.json")},
      {paper, "-o", out, "--profile", dir.file("nope.json")},
      {paper, "--profile"},
      {paper, "-o", paper},
  };
  for (const auto& args : failing) {
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), "format_checker");
    std::ostringstream o;
    try {
      main(argv, o);
      ADD_FAILURE() << args[0];
    } catch (const Error& e) {
      EXPECT_FALSE(e.message().empty());
      EXPECT_TRUE(text::contains(e.message(), "文件") || text::contains(e.message(), "选项") ||
                  text::contains(e.message(), "不是") || text::contains(e.message(), "无法") ||
                  text::contains(e.message(), "不能"))
          << e.message();
    }
    // A failing command has to fail before it prints or writes anything. All rows share one output
    // path, so a file left by any of them is noticed.
    EXPECT_TRUE(o.str().empty());
    EXPECT_FALSE(files::exists(out));
  }
  // The last row names the paper as its own output; had the report been written there, the file
  // would no longer open as a zip with its five parts.
  EXPECT_EQ(testing::read_zip(paper).size(), 5u);  // the paper is untouched
}

TEST_F(CheckerPackageTest, ManualItemsAreTheReportsSecondList) {
  const std::string paper = make("m.docx", clean_body());
  // A paper that cannot be opened gives an empty list here, where the command line throws an
  // error.
  EXPECT_TRUE(collect_manual_items(dir.file("missing.docx")).empty());
  // A profile as the fixer passes it, not normalised, with values of the wrong kind (and the
  // spacing the clean paper's headings show).
  const Json odd = {{"headingStyles", {{"1", "Heading1"}}},
                    {"levels", {{"1", {{"sz", "三号"}, {"before_pt", "0磅"}, {"line_rule", 3}}}, {"body", "宋体"}}},
                    {"spec", {{"page", {{"top_cm", nullptr}}}}}};
  Diagnosis d;
  EXPECT_NO_THROW(d = _diagnose(paper, odd));
  for (const auto& is : d.all_issues) EXPECT_EQ(is.message.find("三号"), std::string::npos) << is.message;
  // The clean paper leaves only the structural pages to the author (it has no cover,
  // abstract or declaration), and they are what the manual list names.
  const Diagnosis plain = _diagnose(paper);
  for (const Issues& items : {collect_manual_items(paper, odd), collect_manual_items(paper)})
    for (const FormatIssue& is : items) {
      EXPECT_TRUE(is.manual);
      // The issue is built again from severity and text only, leaving manual at its default,
      // because the entries of the manual list have that flag set.
      EXPECT_NE(std::find(plain.struct_issues.begin(), plain.struct_issues.end(), FormatIssue{is.severity, is.message}),
                plain.struct_issues.end())
          << is.message;
    }
  EXPECT_EQ(collect_manual_items(paper), manual_items(plain));
}

// A check against a profile that found no chapter heading judged no heading, and without a
// start of the body no body text either: the report says so in its manual list rather than
// count the paper as conforming. The rest of the report stays as it is.
TEST_F(CheckerPackageTest, WithoutChaptersTheReportSaysWhatWentUnchecked) {
  std::string abstract = testing::para("摘  要") + testing::para("本文研究论文格式的检查方法。") +
                         testing::para("关键词：格式；检查");
  std::string body_text;
  for (int i = 0; i < 30; ++i) body_text += testing::para("正文段落未设首行缩进，行距为单倍，字体与字号也未按模板设置。");
  // 1440 is the 2.54 cm the profile asks for at top and bottom, so no margin finding gets into the
  // first list, which has to be empty when nothing was judged.
  const std::string margins = sect(1440, 1440, 1800, 1800);
  const Json profile = {{"levels", {{"1", {{"zh_font", "黑体"}}}, {"body", {{"indent_chars", 2}}}}},
                        {"spec", {{"page", {{"top_cm", 2.54}, {"bottom_cm", 2.54}}}}}};
  const std::string none = "标题格式及正文格式均未按模板核对";
  const std::string headings_only = "标题格式未按模板核对（正文格式已核对）";
  struct Row {
    const char* name;
    std::string body;
    Json profile;
    std::string item;  // what the manual item says; "" for no item
    bool body_checked;
  };
  // The abstract makes the difference between the first two rows. With front pages and no chapter,
  // nothing shows where the body starts, so the body goes unchecked; without them the text is
  // taken to start at once, and only the headings go unchecked.
  const std::vector<Row> rows = {
      {"front pages and body text under no chapter", abstract + body_text + margins, profile, none, false},
      {"body text alone, taken to start with the text", body_text + margins, profile, headings_only, true},
      {"chapters found", abstract + testing::para("第一章 绪论") + body_text + margins, profile, "", true},
      {"no profile", abstract + body_text + margins, Json(), "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string paper = make("nochap.docx", r.body);
    const Diagnosis d = _diagnose(paper, r.profile);
    const Issues manual = manual_items(d);
    std::vector<std::string> unchecked;
    for (const FormatIssue& is : manual)
      if (text::contains(is.message, "未识别到章标题")) unchecked.push_back(is.message);
    const std::string report = render_report(paper, d, r.profile);
    if (r.item.empty()) {
      // The streamed message is evaluated only when the check fails, and then the list has an
      // entry, so front is never called on an empty one.
      EXPECT_TRUE(unchecked.empty()) << unchecked.front();
    } else {
      ASSERT_EQ(unchecked.size(), 1u);
      EXPECT_NE(unchecked[0].find(r.item), std::string::npos) << unchecked[0];
      EXPECT_EQ(collect_manual_items(paper, r.profile), manual);
      // The item stands under (二); (一), empty where nothing was judged, and the note on what
      // is not listed keep their words.
      const std::size_t second = report.find("### （二）"), item = report.find(unchecked[0]);
      EXPECT_LT(second, item);
      // The tick for an empty first list may stand only where the body was not judged; once it
      // was, the missing indents fill that list.
      EXPECT_EQ(report.find("✅ 无（相关维度已符合模板要求）。") != std::string::npos, !r.body_checked);
      EXPECT_NE(report.find("未列出的维度表示已符合模板要求"), std::string::npos);
      EXPECT_EQ(report.find("格式已达标"), std::string::npos);
    }
    bool body_finding = false;
    for (const FormatIssue& is : d.all_issues) body_finding = body_finding || text::contains(is.message, "未设置首行缩进");
    // The thirty paragraphs have no indent, so a finding about it shows that body text was really
    // judged. It must turn up in just the rows that say so.
    EXPECT_EQ(body_finding, r.body_checked && !r.profile.is_null());
  }
}

// A short line in small type under a picture (a sub-figure's labels) keeps its own format in a
// fix, so what the template asks of body text there is the author's to settle; the same fault
// in running text is the fix's.
TEST_F(CheckerPackageTest, SmallLinesBesideAPictureAreTheAuthorsToSettle) {
  const std::string picture =
      "<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic/></a:graphicData></a:graphic>"
      "</wp:inline></w:drawing></w:r></w:p>";
  std::string b = testing::para("第一章 绪论", "Heading1");
  for (int i = 0; i < 3; ++i) b += body_para("本章介绍研究的背景与意义。");
  b += picture;
  // 18 half-points is 9 pt against the 12 pt asked for, and there is no indent. The running text
  // below has the same two faults, so only the place beside the picture can explain a different
  // result.
  b += testing::para("(a) 速度集合      (b) 碰撞集合", "", "<w:sz w:val=\"18\"/>");
  b += testing::para("图1-1 速度选择");
  b += testing::para("正文未缩进且字号偏小。", "", "<w:sz w:val=\"18\"/>");
  b += sect(1440, 1440, 1800, 1800);
  const std::string paper = make("beside.docx", b);
  const Json profile = {{"levels", {{"body", {{"sz", 24}, {"indent_chars", 2}}}}}};
  const Diagnosis d = _diagnose(paper, profile);
  int labels = 0, running = 0;
  for (const FormatIssue& is : d.all_issues) {
    if (is.message.find("速度集合") != std::string::npos) {
      ++labels;
      EXPECT_TRUE(is.manual) << is.message;
      EXPECT_NE(is.message.find("一键修正保留其原格式"), std::string::npos) << is.message;
    }
    if (is.message.find("正文未缩进") != std::string::npos) {
      ++running;
      EXPECT_FALSE(is.manual) << is.message;
    }
  }
  // The checks inside the loop run only for messages that were found, so these two make sure that
  // both lines were reported at all.
  EXPECT_GT(labels, 0);
  EXPECT_GT(running, 0);
}

// Entries that stand one per line in one paragraph, after a line break, are entries of their
// own for the numbering check: [10] after [9] in the same paragraph is no gap.
TEST_F(CheckerPackageTest, ReferenceEntriesAfterLineBreaksAreEntries) {
  std::string b = clean_body();
  // Cuts the section element off so that the new entries join the reference list of the clean
  // paper, and it is added again after them.
  b = b.substr(0, b.find("<w:sectPr>"));
  const auto entry = [](int n) { return "[" + std::to_string(n) + "] 作者. 题名[J]. 刊名, 2020."; };
  // One paragraph holds [3], [4] and [5], split once by w:br within a run and once by w:cr at the
  // start of the next. If the breaks were ignored, 4 and 5 would be reported missing along with 6.
  b += "<w:p><w:r><w:t>" + entry(3) + "</w:t><w:br/><w:t>" + entry(4) + "</w:t></w:r><w:r><w:cr/><w:t>" +
       entry(5) + "</w:t></w:r></w:p>";
  b += testing::para(entry(7));
  b += sect(1440, 1440, 1800, 1800);
  std::vector<std::string> refs;
  // The loop reads a data member of a temporary, which keeps the whole diagnosis alive until the
  // loop ends. A function returning a reference would not do so before C++23.
  for (const auto& is : _diagnose(make("br.docx", b)).all_issues)
    if (text::contains(is.message, "参考文献编号")) refs.push_back(is.message);
  EXPECT_EQ(refs, std::vector<std::string>{"参考文献编号不连续，缺 [n]：[6]"});
}

TEST(CheckerRealTemplates, EveryTemplateChecksAgainstItsOwnProfile) {
  const std::vector<std::string> paths = testing::real_documents();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    Json profile = format_profile::extract(p);
    // Each document is checked twice, once with no profile and once with the profile taken from
    // itself, so both kinds of report are covered.
    for (const Json& prof : {Json(), profile}) {
      const Diagnosis d = _diagnose(p, prof);
      const std::string report = render_report(p, d, prof);
      const Counts c = read_counts(report);
      EXPECT_EQ(c.issues, static_cast<long long>(d.all_issues.size()));
      EXPECT_EQ(c.paras, d.st.para_count);
      EXPECT_GE(d.struct_issues.size(), 6u);
      EXPECT_NE(report.find(prof.is_null() ? "【通用规范体检】" : "【模板驱动诊断】"), std::string::npos);
      // Findings have to come in order of severity rank; neighbours of equal rank are allowed.
      for (std::size_t i = 1; i < d.all_issues.size(); ++i)
        EXPECT_LE(sev_order(d.all_issues[i - 1].severity), sev_order(d.all_issues[i].severity));
    }
  }
}

}  // namespace
}  // namespace velmora::format_checker
