/*
 * Turns the fixer's change records into two reports for the user: Markdown text, and the title,
 * summary lines and table of a Word document. Both start by chaining the applied and the
 * low-confidence changes into one list and counting over it, so their totals and row numbers
 * agree. Shared helpers then word the type, new value, excerpt and confidence of each row.
 * StyleInfo supplies the facts about the styles used, and the list of manual items may be null.
 * Nothing here changes a record or the paper; the Word report goes to disk through the report_docx
 * writer.
 */
#include "core/fix/fix_report.h"

#include "base/text.h"
#include "core/fix/report_docx.h"

namespace velmora::headings_fix {

namespace {

// The counters both reports show, taken over applied followed by low_conf.
struct Counts {
  // One record is one table row, while places are the spots it stands for: a heading record
  // without a count plus a punctuation record with count 4 give 2 records and 5 places.
  std::size_t records = 0;
  long long places = 0;
  // Except for punctuation, which sums the counts its records carry, these count records, not
  // places.
  long long heading = 0, body = 0, image = 0, ref_heading = 0, ref_entry = 0, caption = 0,
            numbering = 0, punctuation = 0, table = 0, margin = 0;
};

// The changes a report lists: applied, then low_conf (pointers: a long paper has thousands).
using Listed = std::vector<const ChangeRecord*>;

// Records of the kinds without a counter of their own (structural pages, the hints) count in
// the records and the places only, so the pieces need not add up to the totals.
Counts count_all(const Listed& all) {
  Counts c;
  c.records = all.size();
  for (const ChangeRecord* rp : all) {
    const ChangeRecord& r = *rp;
    // A record without a count stands for one place; a count that is present is taken as it is, so
    // an explicit 0 adds nothing.
    c.places += r.count ? *r.count : 1;
    const std::string& k = r.kind;
    if (k == "heading") ++c.heading;
    else if (k == "body") ++c.body;
    else if (k == "image") ++c.image;
    else if (k == "reference_heading") ++c.ref_heading;
    else if (k == "reference") ++c.ref_entry;
    else if (k == "table_caption" || k == "figure_caption" || k == "table_note" ||
             k == "figure_note")
      ++c.caption;
    else if (k == "numbering") ++c.numbering;
    else if (k == "punctuation") c.punctuation += r.count.value_or(0);
    else if (k == "table") ++c.table;
    else if (k == "margin") ++c.margin;
  }
  return c;
}

// "标题 3", "正文 0", the non-zero optional pieces in their order, "页边距 0"; `unit` follows
// each count (" 处" in the document, nothing in the Markdown report).
std::vector<std::string> count_pieces(const Counts& c, const std::string& unit) {
  // The labels end in a space and the unit brings its own, so 3 with the unit " 处" reads "标题 3 处"
  // and with an empty unit "标题 3".
  auto piece = [&](const char* label, long long n) { return label + std::to_string(n) + unit; };
  // Headings, body and, at the end, margins are listed even at zero, so the reader sees that they
  // were looked at; the pieces between them appear only when something was counted.
  std::vector<std::string> out = {piece("标题 ", c.heading), piece("正文 ", c.body)};
  const std::pair<const char*, long long> optional[] = {
      {"图片 ", c.image},           {"参考文献标题 ", c.ref_heading},
      {"参考文献条目 ", c.ref_entry}, {"题注 ", c.caption},
      {"自动编号转正文 ", c.numbering}, {"标点修正 ", c.punctuation},
      {"三线表 ", c.table}};
  for (const auto& [label, n] : optional)
    if (n != 0) out.push_back(piece(label, n));
  out.push_back(piece("页边距 ", c.margin));
  return out;
}

// The pointers lead into the two lists passed in, so both must outlive the result and must not
// grow or shrink while it is in use. The order fixes the row numbers: low_conf continues where
// applied stops.
Listed all_changes(const ChangeList& applied, const ChangeList& low_conf) {
  Listed all;
  all.reserve(applied.size() + low_conf.size());
  for (const ChangeRecord& r : applied) all.push_back(&r);
  for (const ChangeRecord& r : low_conf) all.push_back(&r);
  return all;
}

// The bound is inclusive: a record with exactly 0.9 shows as high, and anything below it asks the
// reader to check again.
std::string conf_label(double conf) { return conf >= 0.9 ? "高" : "低（建议复核）"; }

// The new value, with its name where the value does not already say it (a heading's new
// style is named in its value).
std::string new_display(const ChangeRecord& r) {
  // With the value "宋体 小四" and the name "正文" the cell reads "宋体 小四（正文）"; a name that is empty,
  // equal to the value or already part of it is dropped.
  if (r.new_name.empty() || r.new_name == r.new_ || text::contains(r.new_, r.new_name)) return r.new_;
  return r.new_ + "（" + r.new_name + "）";
}

std::string text_display(const ChangeRecord& r) {
  // Only punctuation records show their paragraph number, and only when they have one: index 12
  // gives "[第12段] " before the excerpt.
  if (r.kind == "punctuation" && r.para_index)
    return "[第" + std::to_string(*r.para_index) + "段] " + r.text;
  return r.text;
}

// Cuts after the last slash or backslash, whichever comes later, so paths of both styles work and
// the report shows no folders. A path without either comes back whole.
std::string file_name(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Levels outside 0 to 3 get the general word for a heading, so a level 4 heading still has a
// label.
std::string _lvl(int n) {
  switch (n) {
    case 0: return "正文";
    case 1: return "一级";
    case 2: return "二级";
    case 3: return "三级";
    default: return "标题";
  }
}

// Kinds with a label of their own are matched first. The rest, headings and body text among them,
// are named by their level, so such a record needs its level set.
std::string _type_label(const ChangeRecord& r) {
  const std::string& k = r.kind;
  if (k == "margin") return "页边距";
  if (k == "image") return "图片";
  if (k == "punctuation") return "标点修正";
  if (k == "reference") return "参考文献条目";
  if (k == "reference_heading") return "参考文献标题";
  if (k == "numbering") return "自动编号转正文";
  if (k == "table_caption" || k == "figure_caption") return "题注";
  if (k == "table_note" || k == "figure_note") return "表/图注";
  if (k == "structural_title") return "结构页标题";
  if (k == "structural") return "结构页正文";
  if (k == "table") return "表格三线化";
  return _lvl(r.level);
}

// Builds the lines from top to bottom and joins them at the end. A null manual_items and an empty
// one both leave out the manual section.
std::string _render(const ChangeList& applied, const ChangeList& low_conf, int skipped_residue,
                    const StyleInfo& si, const std::string& dst, const ManualItems* manual_items) {
  const Listed all = all_changes(applied, low_conf);
  const Counts c = count_all(all);
  std::vector<std::string> lines;
  lines.push_back("# 标题样式套用报告");
  lines.push_back("");
  lines.push_back(std::string("模式：") +
                  (si.template_exact ? "【按学校模板真实样式】" : "【通用 Heading 样式】") + "（" +
                  si.tmpl_name + "）");
  // The failure is tested before outline_headings, so a paper whose styles could not be written is
  // not promised a contents even when that flag is set.
  if (si.style_inject_failed) {
    // The headings point at styles the output does not define: no contents can come of them.
    lines.push_back("已写出新文档：" + file_name(dst));
    lines.push_back(INJECT_FAILED_LINE);
  } else if (si.outline_headings) {
    lines.push_back("已写出新文档：" + file_name(dst) + "（Word 现可一键插入目录）");
  } else {
    lines.push_back("已写出新文档：" + file_name(dst));
    // Only the school's own styles can be said to lack an outline level: without a template
    // the headings get Word's built-in Heading styles (the paper's own, or definitions that
    // carry one), of which no injected definition tells.
    if (si.template_exact && !si.has_outline)
      lines.push_back(
          "⚠ 提示：所套用的学校标题样式未含 Word 大纲级别（outlineLvl），Word "
          "可能无法据此自动生成目录。如需一键出目录，请改用内置 Heading 样式或手动建目录。");
  }
  if (si.template_exact && !si.used_styles.empty())
    lines.push_back("套用的模板样式 ID：" + text::join(si.used_styles, ", "));
  lines.push_back("");
  lines.push_back("## 逐条修改清单（共 " + std::to_string(c.records) + " 条记录、" +
                  std::to_string(c.places) + " 处：" + text::join(count_pieces(c, ""), " / ") +
                  "）");
  lines.push_back("> 另有 " + std::to_string(si.already_ok) +
                  " 处标题经核对已符合学校样式，无需改动。");
  // The hints are added to the report, not put in its place: the table header below still follows,
  // with no rows under it.
  if (all.empty()) {
    lines.push_back("⚠ 未检测到需要修正的段落（修改清单为空）。");
    lines.push_back("  可能原因：① 论文已符合学校模板格式，确实无需改动；");
    lines.push_back("  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；");
    lines.push_back("  ③ 学校模板画像为空（未提取到明确的格式要求）。");
    lines.push_back("  若确认论文需要修正，请把本报告连同论文文件发给客服定位。");
  }
  if (si.comment_count != 0)
    lines.push_back("> 已在文档中添加 " + std::to_string(si.comment_count) +
                    " 条 Word 批注，说明每处修改（可在 Word 中「删除所有批注」清理）。");
  lines.push_back("");
  lines.push_back("| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |");
  lines.push_back("|---|------|--------|--------|----------|--------|");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ChangeRecord& r = *all[i];
    lines.push_back("| " + std::to_string(i + 1) + " | " + _type_label(r) + " | " + r.old +
                    " | " + new_display(r) + " | " + text_display(r) + " | " +
                    conf_label(r.conf) + " |");
  }
  if (skipped_residue != 0) {
    lines.push_back("");
    lines.push_back("## 已跳过 " + std::to_string(skipped_residue) +
                    " 处目录域/书签残留（脏数据，未套样式）");
  }
  if (manual_items != nullptr && !manual_items->empty()) {
    lines.push_back("");
    lines.push_back("## 待手动处理（本工具暂不自动修正，共 " +
                    std::to_string(manual_items->size()) + " 项）");
    lines.push_back("");
    lines.push_back(
        "> 以下项本工具暂不自动修正，请对照学校模板手动调整；与「格式校验报告」的（二）需手动处理项一一对应。");
    lines.push_back("");
    for (const auto& item : *manual_items) lines.push_back("- **[" + item.severity + "]** " + item.message);
  }
  // The lines are joined by line breaks, and the section for three-line tables starts with two of
  // its own, so it can be put straight after this text.
  return text::join(lines, "\n");
}

// Starts with a blank line because a Markdown heading should stand apart from the text before it.
// The count is printed as given, zero included, so whether the section belongs in the report is
// for the caller to decide.
std::string three_line_section(int tl_count) {
  return "\n\n## 表格三线化（已自动修正，共 " + std::to_string(tl_count) + " 张）\n" +
         "> 已将含框线 / 竖线的数据表转为学术三线表：仅保留顶线、底线与表头栏目线，" +
         "去除全部竖线与内部横线。\n" +
         "> 单行 / 1×1 布局表（如摘要框）不视为数据表，未改动；已是三线表的表跳过（幂等）。\n";
}

// Collects the content only and writes no file, so the wording can be examined without opening a
// document. A condition changed here usually has its counterpart in _render, and the two should
// stay in step.
ChangeReportContent change_report_content(const ChangeList& applied, const ChangeList& low_conf,
                                          int skipped_residue, const StyleInfo& si,
                                          const ManualItems* manual_items) {
  const Listed all = all_changes(applied, low_conf);
  const Counts c = count_all(all);
  ChangeReportContent out;
  out.title = "论文格式修改明细（标题与正文）";
  out.summary.push_back(std::string("修改模式：") +
                        (si.template_exact ? "按学校模板真实样式" : "通用 Heading 样式") + "（" +
                        si.tmpl_name + "）");
  if (si.template_exact && !si.used_styles.empty())
    out.summary.push_back("套用样式：" + text::join(si.used_styles, ", "));
  // The sentence grows by clauses: the image, numbering and punctuation parts are added only when
  // their counter is not zero, so it claims no kind of change that was not made.
  std::string totals = "共修改 " + std::to_string(c.places) + " 处（" +
                       std::to_string(c.records) + " 条记录：" +
                       text::join(count_pieces(c, " 处"), " / ") + "）：按「" + si.tmpl_name +
                       "」批注与样式统一字体、字号、首行缩进、行距与页边距";
  if (c.image != 0) totals += "，并归一化图片布局（浮动→内嵌/超宽缩放/居中/去固定行距）";
  if (c.numbering != 0) totals += "，并将正文自动编号转为普通文本";
  if (c.punctuation != 0)
    totals += "，并自动修正中文半角标点（半角逗号/分号/冒号/问号/感叹号/括号→全角）";
  out.summary.push_back(totals);
  out.summary.push_back("另有 " + std::to_string(si.already_ok) +
                        " 处标题经核对已符合学校样式，无需改动。");
  out.summary.push_back("已跳过目录域/书签残留 " + std::to_string(skipped_residue) +
                        " 处（脏数据，未改动，不影响正文）");
  if (si.comment_count != 0)
    out.summary.push_back("已在文档中添加 " + std::to_string(si.comment_count) +
                          " 条 Word 批注，说明每处修改；可在 Word 中「审阅→删除→删除所有批注」一键清理。");
  if (si.style_inject_failed)
    out.summary.push_back(INJECT_FAILED_LINE);
  else if (si.outline_headings)
    out.summary.push_back("✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。");
  else if (si.template_exact && !si.has_outline)  // as in the Markdown report
    out.summary.push_back(
        "⚠ 提示：所套用的学校标题样式未含 Word "
        "大纲级别，Word 可能无法据此自动生成目录；如需一键出目录请告知，我可改用「套样式+补大纲级别」方案。");
  if (manual_items != nullptr && !manual_items->empty())
    out.summary.push_back("另有 " + std::to_string(manual_items->size()) +
                          " 项本工具暂不自动修正（结构页等），已列于表格末尾「待手动处理」行，需对照学校模板手动调整。");
  // Each row below must hold six cells in this order, the rows for manual items included.
  out.columns = {{"序号", 700},   {"类型", 1000},     {"修改前", 2100},
                 {"修改后", 2100}, {"内容摘要", 2260}, {"置信度", 900}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ChangeRecord& r = *all[i];
    out.rows.push_back({std::to_string(i + 1), _type_label(r), r.old, new_display(r),
                        text_display(r), conf_label(r.conf)});
  }
  if (manual_items != nullptr) {
    // Numbering goes on from the changes: after 12 of them the first manual item is row 13, since
    // n is raised before it is printed.
    std::size_t n = all.size();
    for (const auto& item : *manual_items)
      out.rows.push_back({std::to_string(++n), "待手动处理", "—", "需对照模板手动处理", item.message, item.severity});
  }
  return out;
}

// Returns the path it was given, unchanged, once the writer has returned.
std::string _build_change_docx(const ChangeList& applied, const ChangeList& low_conf,
                               int skipped_residue, const StyleInfo& style_info,
                               const std::string& dst_docx, const ManualItems* manual_items) {
  const ChangeReportContent c =
      change_report_content(applied, low_conf, skipped_residue, style_info, manual_items);
  report_docx::write_change_report(dst_docx, c.title, c.summary, c.columns, c.rows);
  return dst_docx;
}

}  // namespace velmora::headings_fix
