// The check report, the JSON summary and the command line. The counts line and the severity
// line are read back by the command line with fixed patterns: their labels, bold markers and
// number order must not change.
#include <cmath>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/heading_styles.h"
#include "core/docx/values.h"
#include "core/profile/format_profile.h"
#include "core/profile/profile_validate.h"

namespace velmora::format_checker {

// Printed by main when no paper is named. It is a raw string, so its line breaks and indentation
// reach the user exactly as typed here.
const std::string USAGE = R"(
文档格式自动校验脚本（纯标准库，零第三方依赖，复用 docxutils 单一真源）

用法：
  format-checker 论文.docx
  format-checker 论文.docx --json        # 输出 JSON，便于平台展示/计费
  format-checker 论文.docx -o report.md  # 报告写文件

【通用规范体检】——不依赖学校模板，按学术通用红线检查。
  注意：通用检查只能覆盖"各校普遍要求"的规则（全角标点、标题层级、目录能力、
  三线表、文献格式、字体/字号/缩进/页边距的明显异常）。学校特有的精确数值
  （如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）
  需【上传模板】做"模板驱动诊断"才能逐项核对。无模板时本报告对"学校特有
  规则"存在漏报可能，建议补传模板复检。

检查维度（10 项）：
  1. 章节标题层级与编号连续性（第N章 / 1.1 / 1.1.1 缺章、跳号）
  2. 标题样式与"一键出目录"能力（内置 Heading vs 自定义样式）
  3. 三线表规范（仅 顶/底/栏目 三条横线）
  4. 中文字体分布（≥3 种疑似随意混用）
  5. 字号分布（正文与标题是否明显分层）
  6. 首行缩进（中文正文通常 2 字符 = firstLineChars 200）
  7. 页边距（上下/左右对称）
  8. 中文半角标点（排除参考文献区，降低误报）
  9. 参考文献 [n] 连续性 + GB/T 7714 出版年
 10. 图/表题编号与表格数匹配
)";

namespace {

std::string n(long long v) { return std::to_string(v); }

// Gives one list item, such as "- icon **[中]** message". All three finding lists of the report go
// through here, so a change of layout shows in each of them.
std::string finding_line(const FormatIssue& is) {
  return "- " + std::string(sev_icon(is.severity)) + " **[" + is.severity + "]** " + is.message;
}

// Twips as centimetres for the statistics: 1440 -> "2.54cm"; a value that is no integer is
// shown as it stands.
std::string cm(const std::string& twips) {
  auto v = text::parse_int(twips);
  if (!v) return twips;
  // A twip is 1/1440 of an inch and an inch is 2.54 cm: 720 twips are half an inch, 1.27 cm.
  return docxutils::fmt_round2(static_cast<double>(*v) / 1440.0 * 2.54) + "cm";
}

// Halves a size in half-points and rounds down: "24" gives "12", and "21" gives 10.5 and so "10".
// Text that is no integer comes back unchanged. The report prints the raw value beside the result,
// so the lost half point can still be read there.
std::string half_points_floor(const std::string& sz) {
  if (auto v = text::parse_int(sz)) return n(static_cast<long long>(std::floor(*v / 2.0)));
  return sz;
}

// Cuts after the last slash or backslash, whichever comes later: "a/b\c.docx" gives "c.docx". A
// path with neither is returned whole, and one ending in a separator gives an empty name.
std::string base_name(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// A null value and an empty object both count as no profile, so the report then takes its general
// wording and the summary leaves out the spec fields.
bool has_profile(const Json& profile) { return profile.is_object() && !profile.empty(); }

// Pairs each margin that is set with its name, in the order the report shows them. Unset margins
// are left out rather than given as zero, and the values stay raw twips text: the report converts
// them, the JSON summary does not.
std::vector<std::pair<std::string, std::string>> margin_items(const docxutils::MarginRecord& m) {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const char* k, const docxutils::OptStr& v) {
    if (v) out.emplace_back(k, *v);
  };
  add("top", m.top);
  add("bottom", m.bottom);
  add("left", m.left);
  add("right", m.right);
  add("header", m.header);
  add("footer", m.footer);
  add("gutter", m.gutter);
  return out;
}

// Keeps the severity and message of each finding, in order. The manual flag is not passed on, so
// readers of the JSON cannot tell the two report lists apart by it.
Json issues_json(const Issues& list) {
  Json arr = Json::array();
  for (const auto& is : list) arr.push_back(Json{{"severity", is.severity}, {"msg", is.message}});
  return arr;
}

}  // namespace

// Collects the report line by line in L and joins it at the end. An empty string stands for a
// blank line, which Markdown needs between blocks, so the pushes of "" are part of the layout.
std::string render_report(const std::string& paper_path, const Diagnosis& d, const Json& profile) {
  const bool prof = has_profile(profile);
  const PaperStats& st = d.st;
  std::vector<std::string> L;
  L.push_back("# 论文格式校验报告：" + base_name(paper_path));
  L.push_back("");
  if (prof) {
    try {
      // If the summary throws, it does so while the argument is being evaluated, before anything
      // is pushed. The report then simply goes on without the block and its blank line.
      L.push_back(text::rstrip(format_profile::profile_summary_block(profile)));
      L.push_back("");
    } catch (const std::exception&) {
      // The summary is a courtesy; a profile it cannot show still gets its check.
    }
    const Json& source = format_profile::member(profile, "source");
    const Json& count = format_profile::member(profile, "comment_count");
    L.push_back("> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板**批注**中的权威规范逐项核对");
    // A null source is shown as an empty name and a null comment count as 0, so the sentence stays
    // whole for a profile without these members.
    L.push_back("> （模板 `" + (source.is_null() ? std::string() : docxutils::py_str(source)) +
                "` 共提取批注 " + (count.is_null() ? std::string("0") : docxutils::py_str(count)) +
                " 条；用户要求以批注写明为准）。");
    L.push_back("> 以下\"与批注不符\"项即为需整改点；未列出的维度表示已符合模板要求。");
  } else {
    L.push_back("> ⚠️ 本报告为【通用规范体检】——未提供学校/单位格式模板，仅按学术通用红线检查。");
    L.push_back("> 学校特有的**精确数值**（如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）");
    L.push_back("> 需【上传模板】做\"模板驱动诊断\"才能逐项核对，否则可能漏报。建议补传模板复检。");
  }
  L.push_back("");
  const auto& all = d.all_issues;
  // Only these three severities are tallied. A finding with any other severity still counts in the
  // total of the counts line, so the three numbers may add up to less than that total.
  long long high = 0, mid = 0, low = 0;
  for (const auto& is : all) {
    if (is.severity == "高") ++high;
    if (is.severity == "中") ++mid;
    if (is.severity == "低") ++low;
  }
  L.push_back("- 正文段落：**" + n(st.para_count) + "** ｜ 可选表格：**" +
              n(static_cast<long long>(st.tables.size())) + "** ｜ 图片：**" + n(st.media) +
              "** ｜ 检出问题：**" + n(static_cast<long long>(all.size())) + "**");
  // With no findings the whole severity line is left out, so code that reads it back must accept
  // its absence.
  if (!all.empty())
    L.push_back("- 严重程度分布：🔴高危 **" + n(high) + "** · 🟡中危 **" + n(mid) + "** · 🟢低危 **" + n(low) +
                "**");
  L.push_back("");
  L.push_back("## 一、问题清单（按严重度）");
  L.push_back("");
  L.push_back("> 本工具自动处理：标题样式、正文格式、题注、半角标点、页边距、参考文献重排（GB/T 7714）、表格三线化（一键修正会把含框线/竖线的表格转为学术三线表）；暂不自动处理：结构页（封面/声明/目录/附录），需对照模板手动调整。");
  L.push_back("");
  L.push_back("### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）");
  L.push_back("");
  // The first list is the part of the split with neither a manual flag nor a structure-page word
  // such as 封面 or 附录 in the finding's own words. The second comes from manual_items, which takes
  // the whole diagnosis, so the two lists need not add up to the count above.
  const Issues autofix = _split_issues(all).first;
  const Issues manual = manual_items(d);
  for (const auto& is : autofix) L.push_back(finding_line(is));
  if (autofix.empty()) L.push_back("✅ 无（相关维度已符合模板要求）。");
  L.push_back("");
  L.push_back("### （二）需手动处理（本工具暂不自动修正，建议对照模板）");
  L.push_back("");
  for (const auto& is : manual) L.push_back(finding_line(is));
  if (manual.empty()) L.push_back("✅ 无。");
  L.push_back("");
  L.push_back("## 二、当前格式画像（统计，供参考/复检）");
  L.push_back("");
  if (!st.font_c.empty()) {
    std::vector<std::string> parts;
    // Shows at most the eight most frequent fonts; the JSON summary carries the full counts.
    for (const auto& [f, c] : st.font_c.most_common(8)) parts.push_back("`" + f + "`×" + n(c));
    L.push_back("- 中文字体分布：" + text::join(parts, "、"));
  } else {
    L.push_back("- 中文字体：未提取到显式设置（可能继承自样式默认值）。");
  }
  if (!st.sz_c.empty()) {
    std::vector<std::string> parts;
    // A size "21" found five times reads "10pt(sz=21)×5".
    for (const auto& [s, c] : st.sz_c.most_common(8))
      parts.push_back(half_points_floor(s) + "pt(sz=" + s + ")×" + n(c));
    L.push_back("- 字号分布：" + text::join(parts, "、"));
  }
  if (!st.firstline_c.empty()) {
    std::vector<std::string> parts;
    for (const auto& [k, c] : st.firstline_c.most_common(6))
      parts.push_back("firstLineChars=" + k + "×" + n(c));
    L.push_back("- 首行缩进：" + text::join(parts, "、"));
  }
  const auto margins = margin_items(st.margins);
  if (!margins.empty()) {
    std::vector<std::string> parts;
    for (const auto& [k, v] : margins) parts.push_back(k + "=" + cm(v));
    L.push_back("- 页边距：" + text::join(parts, " ｜ "));
  } else {
    L.push_back("- 页边距：未提取到。");
  }
  L.push_back("- 标题样式：内置 Heading **" + n(st.heading_builtin) + "** 处 / 自定义样式 **" +
              n(st.heading_custom) + "** 处（影响一键出目录）");
  L.push_back("");
  L.push_back("## 三、结构页检查（只读诊断，不自动修改）");
  L.push_back("");
  for (const auto& is : d.struct_issues) L.push_back(finding_line(is));
  L.push_back("");
  L.push_back("> 📌 结构页（封面/摘要/声明/目录）各校差异大，建议对照学校模板手动确认，技能暂不自动修正。");
  L.push_back("");
  L.push_back("---");
  L.push_back("> 报告由 Quillmark · 格式校验脚本生成（仅诊断不修改文档）。");
  if (all.empty()) L.push_back("> ✨ 格式已达标，无需修正。");
  if (!manual.empty())
    L.push_back("> 💡 （二）\"需手动处理\"项为结构页（封面/声明/目录/附录）等本工具暂不自动修正的类别，可对照学校模板手动调整。");
  if (!autofix.empty())
    L.push_back("> ℹ️ （一）\"可自动修正\"项（标题样式、正文格式、题注、半角标点、页边距、参考文献重排）已在一键修正中处理；若仍列出，说明本次未覆盖，可再次修正或反馈。");
  return text::join(L, "\n");
}

// Builds the machine-readable counterpart of the report from the same diagnosis. The
// profile_passed flag alone sets template_driven, while the spec fields depend on the profile's
// content, so an empty profile can be reported as passed and still add no spec fields.
Json check_summary(const std::string& paper_path, const Diagnosis& d, const Json& profile,
                   bool profile_passed) {
  const PaperStats& st = d.st;
  Json j = Json::object();
  j["file"] = paper_path;
  j["table_count"] = st.tables.size();
  j["image_count"] = st.media;
  j["para_count"] = st.para_count;
  Json m = Json::object();
  for (const auto& [k, v] : margin_items(st.margins)) m[k] = v;
  j["margins"] = m;
  j["heading_builtin"] = st.heading_builtin;
  j["heading_custom"] = st.heading_custom;
  Json fonts = Json::object(), sizes = Json::object();
  for (const auto& [k, c] : st.font_c.items()) fonts[k] = c;
  for (const auto& [k, c] : st.sz_c.items()) sizes[k] = c;
  j["font_count"] = fonts;
  j["sz_count"] = sizes;
  j["template_driven"] = profile_passed;
  j["issues"] = issues_json(d.all_issues);
  j["issue_count"] = d.all_issues.size();
  // Holds only severities that occur: each starts at 0 when first met and is then raised, so two 中
  // and one 低 give {"中": 2, "低": 1}. Readers must take a missing key as zero.
  Json sev = Json::object();
  for (const auto& is : d.all_issues) {
    if (!sev.contains(is.severity)) sev[is.severity] = 0;
    sev[is.severity] = sev[is.severity].get<long long>() + 1;
  }
  j["severity_counts"] = sev;
  j["structural_pages"] = issues_json(d.struct_issues);
  // These keys exist only with a non-empty profile, so test for them before reading. Unlike in the
  // report, a null comment count is passed on as null, not turned into 0.
  if (has_profile(profile)) {
    const Json& cc = format_profile::member(profile, "comment_count");
    j["spec_comment_count"] = cc;
    Json heads = Json::object();
    for (int lvl = 1; lvl <= 3; ++lvl) {
      const Json& e = format_profile::heading_style(profile, lvl);
      heads[std::to_string(lvl)] = Json{{"font", format_profile::member(e, "font")},
                                        {"size", format_profile::member(e, "size")},
                                        {"outline", format_profile::member(e, "outline_level")}};
    }
    j["spec_headings"] = heads;
  }
  return j;
}

namespace {

// The argument right after the first occurrence of `flag`, whatever it looks like; none when
// the flag is absent. A flag at the very end has no value: a usage error, before any work.
std::optional<std::string> option(const std::vector<std::string>& argv, std::string_view flag) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] != flag) continue;
    if (i + 1 >= argv.size()) throw Error("UsageError", "选项 " + std::string(flag) + " 后缺少取值。");
    return argv[i + 1];
  }
  return std::nullopt;
}

}  // namespace

// Settles the options and the output path first, then loads the profile, diagnoses the paper and
// writes one of the two outputs. Failures leave as exceptions; a normal return is 0 even when the
// paper has findings.
int main(const std::vector<std::string>& argv, std::ostream& out) {
  if (argv.size() < 2) {
    out << USAGE << "\n";
    throw ExitRequest(1);
  }
  // The paper is taken by position, so options have to come after it.
  const std::string& paper = argv[1];
  bool as_json = false;
  for (std::size_t i = 1; i < argv.size(); ++i) as_json = as_json || argv[i] == "--json";
  // An absent -o becomes an empty path, which below means writing to the stream. The option is
  // looked up with --json too, so an -o lacking its value is an error in both modes.
  const std::string out_path = option(argv, "-o").value_or("");
  const auto profile_path = option(argv, "--profile");

  // The report never replaces what it reports on, nor anything but a file or a stream;
  // said before the check runs.
  if (!as_json && !out_path.empty()) {
    if (files::same_place(out_path, paper))
      throw Error("UsageError", "报告文件 " + out_path + " 与论文 " + paper + " 是同一个文件：输入文件从不改写，请另选报告路径。");
    if (profile_path && files::same_place(out_path, *profile_path))
      throw Error("UsageError", "报告文件 " + out_path + " 与格式画像文件 " + *profile_path +
                                    " 是同一个文件：输入文件从不改写，请另选报告路径。");
    files::check_output_target(out_path, false);
  }

  Json profile;  // null: none given
  bool passed = false;
  if (profile_path) profile = format_profile::read_profile_file(*profile_path, &passed);
  // Has to come before the diagnosis, so that the check and both outputs work from the same
  // normalized profile.
  docxutils::normalize_heading_styles(profile);

  const Diagnosis d = _diagnose(paper, profile);
  if (as_json) {
    // JSON goes to the stream whether or not -o was given, which is why the path checks above are
    // skipped for it.
    out << dump_json(check_summary(paper, d, profile, passed)) << "\n";
    return 0;
  }
  const std::string report = render_report(paper, d, profile);
  if (!out_path.empty()) {
    files::write_text_file_atomic(out_path, report);
    // With -o the stream receives only this confirmation, not the report.
    out << "已写入 " << out_path << "\n";
  } else {
    out << report << "\n";
  }
  return 0;
}

}  // namespace velmora::format_checker
