/*
 * Compares a paper with a format profile and renders the differences as a Markdown report. main
 * checks the command line and the output path, reads the profile, then hands both to check, which
 * loads the paper once and gathers findings for headings, body size, margins, tables and
 * references in that order. _render sorts those findings by severity and numbers them. Profile
 * values are compared as strings, and a value the profile does not give produces no finding.
 * Nothing is kept between calls but constant patterns and an empty object.
 */
#include "core/check/format_check.h"

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/profile/profile_validate.h"
#include "core/tables/three_line_table.h"

namespace velmora::format_check {

using text::Regex;

namespace {

// A profile part as a map: missing, null or of another kind reads as an empty object.
const Json& part(const Json& obj, const char* key) {
  // Static because the function returns a reference, which must stay valid after the call;
  // otherwise the result points into obj, so the caller has to keep the profile alive while using
  // it.
  static const Json empty = Json::object();
  if (!obj.is_object()) return empty;
  auto it = obj.find(key);
  return it != obj.end() && it->is_object() ? *it : empty;
}

// Brings a profile value into the form the document attributes have, so that a size given as the
// number 24 or as the string "24" both compare equal to a w:sz of "24". An empty result means no
// requirement.
std::string text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The numbers missing between the smallest and the largest of `nums`, at most ten: a stray
// huge bracketed number must not build a list as long as its span.
std::vector<long long> gaps_of(std::vector<long long> nums) {
  // The gap loop compares neighbours, so the numbers must be ascending: 5, 1, 2 becomes 1, 2, 5
  // and yields 3 and 4.
  std::sort(nums.begin(), nums.end());
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  std::vector<long long> out;
  // The limit is tested in both loops: the inner test cuts one wide gap short (1 and 5000 yield 2
  // to 11), the outer one stops looking at further pairs.
  for (std::size_t i = 1; i < nums.size() && out.size() < 10; ++i)
    for (long long g = nums[i - 1] + 1; g < nums[i] && out.size() < 10; ++g) out.push_back(g);
  return out;
}

}  // namespace

std::string _lvl_name(int lvl) {
  switch (lvl) {
    case 1: return "一级标题";
    case 2: return "二级标题";
    case 3: return "三级标题";
    default: return "标题";
  }
}

// Works on plain text alone: joins the paragraphs, takes a window from the first "参考文献" on and
// cuts it into entries at each [n] marker. Gaps in the numbering give one finding in total, while
// each entry can give two, one for the year and one for the type mark.
std::vector<DiagnosisItem> _check_refs(const std::vector<docxutils::ParagraphRecord>& paras) {
  static const Regex kMarker("\\[(\\d+)\\]");
  static const Regex kYear("(19|20)\\d{2}");
  static const Regex kType("\\[[JMDCN]\\]");
  std::vector<std::string> texts;
  for (const auto& p : paras) texts.push_back(p.text);
  const std::string joined = text::join(texts, "\n");
  const auto at = joined.find("参考文献");
  if (at == std::string::npos) return {};
  const std::string window = text::left(std::string_view(joined).substr(at), 4000);

  std::vector<long long> nums;
  std::vector<std::string> entries;
  for (const std::string& line : text::split(window, "\n")) {
    const auto marks = kMarker.find_all(line);
    // An entry runs from its marker to the next one on the line or to the line's end, so "[1] A
    // [2] B" gives two entries. Text before the first marker, and lines without one, belong to no
    // entry.
    for (std::size_t k = 0; k < marks.size(); ++k) {
      // Digits that do not parse to a value are left out of the numbering, but the entry is still
      // kept and checked below.
      if (auto v = text::parse_digits(marks[k].str(1))) nums.push_back(*v);
      const auto from = static_cast<std::size_t>(marks[k].start());
      const auto to = k + 1 < marks.size() ? static_cast<std::size_t>(marks[k + 1].start()) : line.size();
      entries.push_back(line.substr(from, to - from));
    }
  }
  std::vector<DiagnosisItem> out;
  const auto gaps = gaps_of(nums);
  if (!gaps.empty()) {
    std::vector<std::string> parts;
    for (long long g : gaps) parts.push_back(std::to_string(g));
    out.push_back({"中", "参考文献", "参考文献编号不连续，缺 [" + text::join(parts, ", ") + "]",
                   "ref-reformat 重排并补连续编号"});
  }
  for (const std::string& e : entries) {
    const std::string ex = text::left(text::strip(e), 30);
    if (!kYear.found_in(e))
      out.push_back({"低", "参考文献", "条目缺出版年：「" + ex + "」", "ref-reformat 补全并规范"});
    if (!kType.found_in(e))
      out.push_back({"低", "参考文献", "条目缺文献类型标记 [J]/[M] 等：「" + ex + "」",
                     "ref-reformat 按 GB/T 7714 标注类型"});
  }
  return out;
}

// Findings are appended in check order, which the stable sort in _render later preserves within
// each severity.
std::vector<DiagnosisItem> check(const std::string& client_path, const Json& profile) {
  static const Regex kStyledName("标题\\s*\\d");
  docxutils::Loaded doc = docxutils::load(client_path);
  const auto paras = docxutils::paragraphs(*doc.root);
  std::vector<DiagnosisItem> out;

  const Json& headings = part(profile, "headings");
  for (const auto& p : paras) {
    const std::string t = text::strip(p.text);
    const auto guess = docxutils::detect_heading(t);
    if (!guess.level) continue;
    const int lvl = *guess.level;
    const std::string sid = p.style.value_or("");
    // A missing style reads as an empty id and counts as unstyled. Beside the three English ids,
    // an id such as "标题 1" or "标题1" is accepted by the pattern.
    const bool styled = sid == "Heading1" || sid == "Heading2" || sid == "Heading3" ||
                        (!sid.empty() && kStyledName.found_in(sid));
    if (!styled) {
      std::string msg = "疑似" + _lvl_name(lvl) + "未套标题样式：「" + text::left(t, 24) + "」";
      // The small addend keeps truncation from losing a percent: 0.29 * 100 is slightly below 29
      // in binary floating point and would otherwise print as 28.
      if (guess.confidence < 0.9)
        msg += "（置信度 " + std::to_string(static_cast<int>(guess.confidence * 100 + 1e-9)) + "%）";
      out.push_back({"高", "标题层级", msg,
                     "headings-fix 自动套 Heading" + std::to_string(lvl) + " 样式，使 Word 可一键生成目录"});
      // An unstyled heading gets this one finding only; its size and font are not compared with
      // the profile as well.
      continue;
    }
    // The profile keys heading levels by their decimal string, "1" for level 1. The temporary key
    // may end with this statement, since the returned reference never points into it.
    const Json& want = part(headings, std::to_string(lvl).c_str());
    if (want.empty()) continue;
    std::vector<std::string> diffs;
    const std::string wsz = text_of(want, "size"), wfont = text_of(want, "font");
    const std::string sz = p.rpr.sz.value_or(""), ea = p.rpr.eastAsia.value_or("");
    // A difference needs a value on both sides; a paragraph that sets no size or font of its own
    // is not reported. Sizes are w:sz half-points, so "24" means 12pt.
    if (!wsz.empty() && !sz.empty() && wsz != sz) diffs.push_back("字号 " + sz + "≠模板 " + wsz);
    if (!wfont.empty() && !ea.empty() && wfont != ea) diffs.push_back("中文字体 " + ea + "≠模板 " + wfont);
    if (!diffs.empty())
      out.push_back({"中", "标题样式", _lvl_name(lvl) + "「" + text::left(t, 20) + "」与模板不符：" +
                                         text::join(diffs, "；"),
                     "按模板标题样式修正字体/字号"});
  }

  const std::string body_size = text_of(part(profile, "body"), "size");
  if (!body_size.empty()) {
    int found = 0;
    for (const auto& p : paras) {
      // Body text here means paragraphs with no style, an empty style id or "Normal"; any other
      // style is passed over.
      const bool plain = !p.style || p.style->empty() || *p.style == "Normal";
      if (!plain || text::strip(p.text).empty() || !docxutils::non_empty(p.rpr.sz)) continue;
      // The dereference relies on the non_empty test just above.
      if (*p.rpr.sz == body_size) continue;
      out.push_back({"中", "正文", "正文段落字号 " + *p.rpr.sz + "≠模板 " + body_size, "按模板正文样式批量修正"});
      // Three examples are enough: a paper set in the wrong size throughout would otherwise list
      // every paragraph.
      if (++found >= 3) break;
    }
  }

  const docxutils::MarginRecord m = docxutils::margins(*doc.root);
  const Json& page = part(profile, "page");
  // The pairs point into m, which therefore has to outlive the loop. In the loop, the first *
  // reaches the optional and the second its string.
  const std::pair<const char*, const docxutils::OptStr*> sides[] = {
      {"top", &m.top}, {"bottom", &m.bottom}, {"left", &m.left}, {"right", &m.right}};
  for (const auto& [key, got] : sides) {
    const std::string want = text_of(page, key);
    if (want.empty() || !docxutils::non_empty(*got) || **got == want) continue;
    out.push_back({"中", "页边距", std::string("页边距 ") + key + ": 实际 " + **got + " ≠ 模板 " + want,
                   "按模板页边距调整"});
  }

  const Json& tables = part(profile, "tables");
  auto tl = tables.find("threeLine");
  // Only a JSON boolean true turns the table check on; a string "true" or a number 1 leaves it
  // off.
  if (tl != tables.end() && tl->is_boolean() && tl->get<bool>()) {
    std::vector<three_line_table::TableLineSample> samples;
    try {
      auto styles_root = three_line_table::_load_styles_root(client_path);
      samples = three_line_table::sample_table_lines(*doc.root, styles_root.get());
    } catch (const std::exception&) {
      samples.clear();  // no table findings rather than no report
    }
    for (const auto& s : samples)
      if (s.has_vertical)
        out.push_back({"中", "表格", "表 " + std::to_string(s.index.value_or(0)) + " 含竖线/左右边线，非标准三线表",
                       "按三线表规范（仅顶/底/栏目线，无竖线）重设边框"});
  }

  for (auto& item : _check_refs(paras)) out.push_back(std::move(item));
  return out;
}

std::string _render(std::vector<DiagnosisItem>& issues, const std::string& client_path) {
  // Lower ranks come first, and a severity outside the three sorts last.
  auto rank = [](const std::string& s) { return s == "高" ? 0 : s == "中" ? 1 : s == "低" ? 2 : 3; };
  // Both separators are recognised, so "a/b.docx" and "a\b.docx" are each shown as "b.docx".
  const auto slash = client_path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? client_path : client_path.substr(slash + 1);
  std::vector<std::string> L = {"# 格式诊断报告（对照学校模板）", "", "论文：" + name, ""};
  if (issues.empty()) {
    L.push_back("✅ 未发现明显格式规范问题。");
    return text::join(L, "\n");
  }
  // Reorders the caller's vector, not a copy. Being stable, it keeps check order among findings of
  // equal severity, and the numbers printed below follow the sorted order.
  std::stable_sort(issues.begin(), issues.end(),
                   [&](const DiagnosisItem& a, const DiagnosisItem& b) { return rank(a.sev) < rank(b.sev); });
  L.push_back("共 " + std::to_string(issues.size()) + " 项问题：");
  L.push_back("");
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto& it = issues[i];
    L.push_back("**" + std::to_string(i + 1) + ". [" + it.sev + "] " + it.cat + "** — " + it.msg);
    L.push_back("   → 修正：" + it.fix);
    L.push_back("");
  }
  return text::join(L, "\n");
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
  // argv[0] is the script name, so three elements are the least that hold a paper and a profile.
  if (argv.size() < 3) {
    out << USAGE << "\n";
    throw ExitRequest(1);
  }
  const std::string& paper = argv[1];
  std::string out_path;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] != "-o") continue;
    // A second "-o" in the value's place counts as a missing path instead of becoming a file name.
    // The first -o found decides, because the loop ends there.
    if (i + 1 >= argv.size() || argv[i + 1] == "-o") throw Error("UsageError", "选项 -o 后缺少报告文件路径。");
    out_path = argv[i + 1];
    break;
  }
  // The report never replaces the paper or the profile it was made from, nor anything but
  // a file or a stream; said before anything is read.
  if (!out_path.empty()) {
    for (const auto& [input, what] : {std::pair{paper, "论文"}, std::pair{argv[2], "格式画像文件"}})
      if (files::same_place(out_path, input))
        throw Error("UsageError", "报告文件 " + out_path + " 与" + what + " " + input +
                                      " 是同一个文件：输入文件从不改写，请另选报告路径。");
    files::check_output_target(out_path, false);
  }
  const Json profile = format_profile::read_profile_file(argv[2]);
  // This checker has nothing to compare without a profile.
  if (!profile.is_object()) throw Error("ProfileError", "格式画像文件不是 JSON 对象：" + argv[2]);
  auto issues = check(paper, profile);
  const std::string report = _render(issues, paper);
  if (!out_path.empty()) {
    // Written before anything is printed, so an exception here leaves the output stream without a
    // report.
    files::write_text_file_atomic(out_path, report);
  }
  out << report << "\n";
  if (!out_path.empty()) out << "\n已写出报告 -> " << out_path << "\n";
  return 0;
}

}  // namespace velmora::format_check
