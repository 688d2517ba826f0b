// The two change reports of a fix run, built from its FixResult and the checker's findings
// that the fixer leaves to the user: the Markdown report the command line prints, and the
// change-report document. Both share the change list, the counters, the labels and the row
// rules, so they always tell the same story.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/check/format_checker.h"
#include "core/fix/change_record.h"

namespace velmora::headings_fix {

// Findings left to manual work, as the checker gives them (severity, message), in its order.
using ManualItems = format_checker::Issues;

// Label of a heading level: 0 "正文", 1 "一级", 2 "二级", 3 "三级", anything else "标题".
std::string _lvl(int n);
// Label of a record's kind (falls back to _lvl of its level).
std::string _type_label(const ChangeRecord& r);

// The body of the Markdown change report (lines joined with "\n", none after the last).
// `dst` is the corrected document; only its file name is shown.
std::string _render(const ChangeList& applied, const ChangeList& low_conf, int skipped_residue,
                    const StyleInfo& style_info, const std::string& dst,
                    const ManualItems* manual_items = nullptr);

// The report's section on converted tables, for a run that converted `tl_count` tables.
std::string three_line_section(int tl_count);

// Title, summary paragraphs, columns and rows of the change-report document.
struct ChangeReportContent {
  std::string title;
  std::vector<std::string> summary;
  std::vector<std::pair<std::string, int>> columns;
  std::vector<std::vector<std::string>> rows;
};
ChangeReportContent change_report_content(const ChangeList& applied, const ChangeList& low_conf,
                                          int skipped_residue, const StyleInfo& style_info,
                                          const ManualItems* manual_items = nullptr);

// Writes the change-report document to `dst_docx` (whole or not at all) and returns the path.
std::string _build_change_docx(const ChangeList& applied, const ChangeList& low_conf,
                               int skipped_residue, const StyleInfo& style_info,
                               const std::string& dst_docx,
                               const ManualItems* manual_items = nullptr);

// Report lines for a run whose template style definitions could not be written into the
// output (the headings then point at styles the output does not define).
inline constexpr const char* INJECT_FAILED_LINE =
    "⚠ 标题样式定义未能写入新文档（样式定义注入失败）：标题段落所套样式在新文档中可能没有格式定义，"
    "Word 无法据此一键生成目录。请核对新文档的标题样式，或把本报告连同论文文件发给客服定位。";

}  // namespace velmora::headings_fix
