// The Markdown change report and the change-report content: fixed lines, counters, labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/fix/fix_report.h"

namespace velmora::headings_fix {
namespace {

// Builds a record from the fields the report prints. The defaults for new_ and new_name are equal,
// so such a row shows the new value once, without a name in brackets.
ChangeRecord rec(std::string kind, double conf, int level = 0, std::string old = "o",
                 std::string nw = "n", std::string nn = "n", std::string txt = "t") {
  ChangeRecord r;
  r.kind = std::move(kind);
  r.conf = conf;
  r.level = level;
  r.old = std::move(old);
  r.new_ = std::move(nw);
  r.new_name = std::move(nn);
  r.text = std::move(txt);
  return r;
}

// A punctuation record stands for count marks in one paragraph. Without an index the row leaves
// out the "[第N段]" prefix.
ChangeRecord punct(int count, std::optional<int> idx) {
  ChangeRecord r = rec("punctuation", 0.9, 0, "半角", "全角", "全角", "文本");
  r.count = count;
  r.para_index = idx;
  return r;
}

// Only the name is set, so template_exact keeps its default and the report is written in generic
// mode.
StyleInfo generic_info() {
  StyleInfo si;
  si.tmpl_name = "通用 Heading 样式";
  return si;
}

std::vector<std::string> lines_of(const std::string& s) { return text::split(s, "\n"); }

// Fixes the whole text for a run without changes: the folder is cut from the path, the hints on
// possible causes appear, the table has a header but no rows, and no newline follows the last
// line.
TEST(FixReport, EmptyRunGolden) {
  const std::string md = _render({}, {}, 0, generic_info(), "/tmp/out/论文_已修正.docx");
  const std::string want =
      "# 标题样式套用报告\n"
      "\n"
      "模式：【通用 Heading 样式】（通用 Heading 样式）\n"
      "已写出新文档：论文_已修正.docx\n"
      "\n"
      "## 逐条修改清单（共 0 条记录、0 处：标题 0 / 正文 0 / 页边距 0）\n"
      "> 另有 0 处标题经核对已符合学校样式，无需改动。\n"
      "⚠ 未检测到需要修正的段落（修改清单为空）。\n"
      "  可能原因：① 论文已符合学校模板格式，确实无需改动；\n"
      "  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；\n"
      "  ③ 学校模板画像为空（未提取到明确的格式要求）。\n"
      "  若确认论文需要修正，请把本报告连同论文文件发给客服定位。\n"
      "\n"
      "| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |\n"
      "|---|------|--------|--------|----------|--------|";
  EXPECT_EQ(md, want);
}

TEST(FixReport, CountsLabelsAndRows) {
  // The confidences lie on both sides of the limit between the labels: 0.9 still prints as 高,
  // while 0.85 already prints as 低.
  ChangeList applied = {rec("heading", 0.95, 2, "（无/自定义样式）", "Heading2", "标题2", "1.1 背景"),
                        punct(3, 12), punct(5, 0), rec("table_note", 0.85)};
  ChangeRecord plain = punct(1, std::nullopt);
  applied.push_back(plain);
  // A punctuation record that does not say how many marks: one place, none in its counter.
  ChangeRecord uncounted = rec("punctuation", 0.9, 0, "半角", "全角", "全角", "文本");
  applied.push_back(uncounted);
  ChangeList low = {rec("suspected_caption", 0.6)};
  StyleInfo si = generic_info();
  si.already_ok = 4;
  si.comment_count = 6;
  // The path has backslashes, and the file name must be found after the last one whatever the
  // platform.
  const auto lines = lines_of(_render(applied, low, 2, si, "a\\b\\out.docx"));
  EXPECT_EQ(lines[3], "已写出新文档：out.docx");
  // The specified pieces in their order, "页边距" last; records of kinds without a counter
  // (the suspected caption) count in the totals only.
  EXPECT_EQ(lines[5], "## 逐条修改清单（共 7 条记录、13 处：标题 1 / 正文 0 / 题注 1 / 标点修正 9 / 页边距 0）");
  // Comes from already_ok, which is not part of the totals above: 1 heading, 1 note, 3 + 5 + 1
  // marks, 1 uncounted record and 1 suspected caption make 13 places. The counters add up to 11,
  // as the last two belong to none.
  EXPECT_EQ(lines[6], "> 另有 4 处标题经核对已符合学校样式，无需改动。");
  // This line appears only when comments were added, and it moves the table down by one, so the
  // first row is at 11.
  EXPECT_EQ(lines[7],
            "> 已在文档中添加 6 条 Word 批注，说明每处修改（可在 Word 中「删除所有批注」清理）。");
  EXPECT_EQ(lines[11], "| 1 | 二级 | （无/自定义样式） | Heading2（标题2） | 1.1 背景 | 高 |");
  EXPECT_EQ(lines[12], "| 2 | 标点修正 | 半角 | 全角 | [第12段] 文本 | 高 |");
  // Index 0 is a real paragraph and must be printed. Only a missing index drops the prefix, as in
  // row 5.
  EXPECT_EQ(lines[13], "| 3 | 标点修正 | 半角 | 全角 | [第0段] 文本 | 高 |");
  EXPECT_EQ(lines[14], "| 4 | 表/图注 | o | n | t | 低（建议复核） |");
  EXPECT_EQ(lines[15], "| 5 | 标点修正 | 半角 | 全角 | 文本 | 高 |");
  EXPECT_EQ(lines[16], "| 6 | 标点修正 | 半角 | 全角 | 文本 | 高 |");
  // Low-confidence records follow the applied ones in the same table and continue its numbering. A
  // kind without a label of its own falls back to 正文.
  EXPECT_EQ(lines[17], "| 7 | 正文 | o | n | t | 低（建议复核） |");
  EXPECT_EQ(lines[18], "");
  EXPECT_EQ(lines[19], "## 已跳过 2 处目录域/书签残留（脏数据，未套样式）");
}

TEST(FixReport, TypeLabels) {
  // The level matters for headings only. Levels 1 to 3 have their own labels, level 4 gets the
  // general 标题, and an empty or unlisted kind counts as body text.
  const std::vector<std::pair<ChangeRecord, std::string>> cases = {
      {rec("margin", 1), "页边距"},          {rec("image", 1), "图片"},
      {rec("reference", 1), "参考文献条目"},  {rec("reference_heading", 1), "参考文献标题"},
      {rec("numbering", 1), "自动编号转正文"}, {rec("figure_caption", 1), "题注"},
      {rec("figure_note", 1), "表/图注"},     {rec("structural_title", 1), "结构页标题"},
      {rec("structural", 1), "结构页正文"},   {rec("table", 1), "表格三线化"},
      {rec("heading", 1, 1), "一级"},         {rec("heading", 1, 3), "三级"},
      {rec("heading", 1, 4), "标题"},         {rec("keywords_note", 1), "正文"},
      {rec("", 1, 0), "正文"}};
  for (const auto& [r, label] : cases) EXPECT_EQ(_type_label(r), label) << r.kind;
}

TEST(FixReport, ModeOutlineStyleIdsAndManualItems) {
  StyleInfo si;
  // Exact mode turns on the lines about the school's own styles: the outline warning and the list
  // of style ids. Both stay away in generic mode, as the end of this test shows.
  si.template_exact = true;
  si.tmpl_name = "模板.docx";
  si.used_styles = {"a1", "b2"};
  ManualItems manual = {{"高", "封面缺少学号"}, {"info", "请核对页眉"}};

  auto lines = lines_of(_render({}, {}, 0, si, "out.docx", &manual));
  EXPECT_EQ(lines[2], "模式：【按学校模板真实样式】（模板.docx）");
  EXPECT_EQ(lines[3], "已写出新文档：out.docx");
  EXPECT_TRUE(text::starts_with(lines[4], "⚠ 提示：所套用的学校标题样式未含 Word 大纲级别"));
  EXPECT_EQ(lines[5], "套用的模板样式 ID：a1, b2");
  // Manual items close the report in the order given. Their severity is printed as it stands, so
  // "info" is not translated.
  EXPECT_EQ(lines[lines.size() - 2], "- **[高]** 封面缺少学号");
  EXPECT_EQ(lines.back(), "- **[info]** 请核对页眉");

  // Styles with an outline level but no paragraph in the outline: no contents can be made of
  // the paper, and nothing is missing from the styles either.
  si.has_outline = true;
  lines = lines_of(_render({}, {}, 0, si, "out.docx"));
  EXPECT_EQ(lines[3], "已写出新文档：out.docx");
  EXPECT_EQ(lines[4], "套用的模板样式 ID：a1, b2");
  for (const auto& line : change_report_content({}, {}, 0, si).summary) {
    EXPECT_EQ(line.find("一键生成目录"), std::string::npos) << line;
    EXPECT_EQ(line.find("⚠"), std::string::npos) << line;
  }
  // Headings in the outline: contents can be made, whatever this run changed.
  si.outline_headings = true;
  // The new value already contains the style name, so the row must not repeat the name in
  // brackets.
  ChangeRecord styled = rec("heading", 0.95, 1, "样式 正文", "样式 论文一级标题", "论文一级标题", "第一章 绪论");
  ChangeRecord formatted_only = rec("heading", 0.95, 1);
  // The contents hint depends on the two outline flags and not on the changes, so an empty run, a
  // restyled heading and a heading with formatting alone must all show it.
  for (const ChangeList& changes : {ChangeList{}, ChangeList{styled}, ChangeList{formatted_only}}) {
    lines = lines_of(_render(changes, {}, 0, si, "out.docx"));
    EXPECT_EQ(lines[3], "已写出新文档：out.docx（Word 现可一键插入目录）");
    EXPECT_EQ(lines[4], "套用的模板样式 ID：a1, b2");
    EXPECT_EQ(change_report_content(changes, {}, 0, si).summary.back(),
              "✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。");
  }
  lines = lines_of(_render({styled}, {}, 0, si, "out.docx"));
  // The style id line takes the place that the comment line has in the earlier test, so the first
  // row is again at 11.
  EXPECT_EQ(lines[11], "| 1 | 一级 | 样式 正文 | 样式 论文一级标题 | 第一章 绪论 | 高 |");  // the name said once
  // Without an outline level the change report says so too.
  si.has_outline = false;
  si.outline_headings = false;
  EXPECT_TRUE(text::starts_with(change_report_content({}, {}, 0, si).summary.back(),
                                "⚠ 提示：所套用的学校标题样式未含 Word 大纲级别"));

  // Generic mode never warns about the school's styles and never lists style ids.
  StyleInfo g = generic_info();
  // A style id is set on purpose, to show that generic mode ignores it.
  g.used_styles = {"Heading1"};
  lines = lines_of(_render({}, {}, 0, g, "out.docx"));
  EXPECT_EQ(lines[4], "");
  for (const auto& line : change_report_content({}, {}, 0, g).summary) EXPECT_EQ(line.find("⚠"), std::string::npos);
}

TEST(FixReport, FailedInjectionIsNotReportedAsSuccess) {
  StyleInfo si;
  si.template_exact = true;
  si.tmpl_name = "模板.docx";
  // The flag must replace the messages about applied styles with the failure line, in the Markdown
  // report and in the change report alike.
  si.style_inject_failed = true;  // the driver then leaves used_styles empty, has_outline false
  const std::string md = _render({}, {}, 0, si, "out.docx");
  EXPECT_NE(md.find(INJECT_FAILED_LINE), std::string::npos);
  EXPECT_EQ(md.find("套用的模板样式 ID"), std::string::npos);
  // With its closing bracket, this is the end of the note that a successful run adds after the
  // file name.
  EXPECT_EQ(md.find("一键插入目录）"), std::string::npos);

  const auto c = change_report_content({}, {}, 0, si);
  EXPECT_EQ(c.summary.back(), INJECT_FAILED_LINE);
  for (const auto& s : c.summary) EXPECT_FALSE(text::starts_with(s, "套用样式：")) << s;
}

TEST(FixReport, ThreeLineSection) {
  // The section brings its own two leading newlines, which leaves a blank line when it follows a
  // report that ends without one.
  EXPECT_EQ(three_line_section(2),
            "\n\n## 表格三线化（已自动修正，共 2 张）\n"
            "> 已将含框线 / 竖线的数据表转为学术三线表：仅保留顶线、底线与表头栏目线，去除全部竖线与内部横线。\n"
            "> 单行 / 1×1 布局表（如摘要框）不视为数据表，未改动；已是三线表的表跳过（幂等）。\n");
}

TEST(ChangeReportContent, EmptyRunSummaryAndColumns) {
  const auto c = change_report_content({}, {}, 0, generic_info());
  EXPECT_EQ(c.title, "论文格式修改明细（标题与正文）");
  // The counters for headings, body and margins are printed even at zero. Others, such as pictures
  // and punctuation, appear once they have something to count.
  const std::vector<std::string> want = {
      "修改模式：通用 Heading 样式（通用 Heading 样式）",
      "共修改 0 处（0 条记录：标题 0 处 / 正文 0 处 / 页边距 0 处）：按「通用 Heading "
      "样式」批注与样式统一字体、字号、首行缩进、行距与页边距",
      "另有 0 处标题经核对已符合学校样式，无需改动。",
      "已跳过目录域/书签残留 0 处（脏数据，未改动，不影响正文）"};
  EXPECT_EQ(c.summary, want);
  EXPECT_TRUE(c.rows.empty());
  const std::vector<std::pair<std::string, int>> cols = {
      {"序号", 700}, {"类型", 1000}, {"修改前", 2100}, {"修改后", 2100}, {"内容摘要", 2260}, {"置信度", 900}};
  EXPECT_EQ(c.columns, cols);
}

TEST(ChangeReportContent, TotalsSuffixesAndManualRows) {
  // A record without a count is worth one place: 3 + 5 marks and 1 picture make 9 places in 3
  // records. The picture and punctuation records each add a clause to the end of the summary line.
  ChangeList applied = {punct(3, 1), punct(5, 2), rec("image", 0.9)};
  ManualItems manual = {{"中", "页眉不符"}, {"低", "页码不符"}};
  StyleInfo si = generic_info();
  si.comment_count = 3;
  si.has_outline = true;
  si.outline_headings = true;
  const auto c = change_report_content(applied, {}, 0, si, &manual);
  EXPECT_EQ(c.summary[1],
            "共修改 9 处（3 条记录：标题 0 处 / 正文 0 处 / 图片 1 处 / 标点修正 8 处 / 页边距 0 "
            "处）：按「通用 Heading 样式」批注与样式统一字体、字号、首行缩进、行距与页边距，"
            "并归一化图片布局（浮动→内嵌/超宽缩放/居中/去固定行距），"
            "并自动修正中文半角标点（半角逗号/分号/冒号/问号/感叹号/括号→全角）");
  // Optional lines follow the four fixed ones in a set order: comments at 4, outline at 5, manual
  // items at 6.
  EXPECT_EQ(c.summary[4],
            "已在文档中添加 3 条 Word 批注，说明每处修改；可在 Word 中「审阅→删除→删除所有批注」一键清理。");
  EXPECT_EQ(c.summary[5], "✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。");
  EXPECT_EQ(c.summary[6],
            "另有 2 项本工具暂不自动修正（结构页等），已列于表格末尾「待手动处理」行，需对照学校模板手动调整。");
  // Three changes and two manual items share the table, and the numbering runs on, so the second
  // manual item is row 5. Its severity stands in the confidence column.
  ASSERT_EQ(c.rows.size(), 5u);
  EXPECT_EQ(c.rows[0], (std::vector<std::string>{"1", "标点修正", "半角", "全角", "[第1段] 文本", "高"}));
  EXPECT_EQ(c.rows[4], (std::vector<std::string>{"5", "待手动处理", "—", "需对照模板手动处理", "页码不符", "低"}));
}

}  // namespace
}  // namespace velmora::headings_fix
