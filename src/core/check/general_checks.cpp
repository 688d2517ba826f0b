// The checks that need no school profile: heading numbering, heading styles, three-line
// tables, font and size variety, first-line indents, margin symmetry, half-width
// punctuation, reference numbering and years, caption counts.
#include <algorithm>
#include <cmath>
#include <map>

#include "base/regex.h"
#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/headings.h"
#include "core/docx/punct.h"
#include "core/docx/values.h"
#include "core/structure/structure.h"

namespace velmora::format_checker {

using text::Regex;

namespace {

constexpr int GAP_MIN_SIBLINGS = 3;
constexpr int GAP_MAX_MISSING = 2;
constexpr int GAP_MAX_SPAN = 30;
// A numbering message lists no more holes than a reader can act on.
constexpr std::size_t MAX_LISTED_GAPS = 10;

std::string num(long long v) { return std::to_string(v); }

// The first `limit` integers between the smallest and the largest of `nums` that are not
// among them, ascending. Walks the distinct numbers, so a stray huge number costs nothing.
std::vector<long long> first_gaps(std::vector<long long> nums, std::size_t limit) {
  std::sort(nums.begin(), nums.end());
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  std::vector<long long> gaps;
  for (std::size_t i = 1; i < nums.size() && gaps.size() < limit; ++i)
    for (long long g = nums[i - 1] + 1; g < nums[i] && gaps.size() < limit; ++g) gaps.push_back(g);
  return gaps;
}

std::string bracket_list(const std::vector<long long>& v) {
  std::vector<std::string> parts;
  for (long long x : v) parts.push_back(num(x));
  return "[" + text::join(parts, ", ") + "]";
}

}  // namespace

std::string _fmt_nums(const std::vector<long long>& nums) {
  std::vector<std::string> parts;
  for (long long x : nums) parts.push_back(num(x));
  return text::join(parts, "、");
}

namespace {

// The numbering of the paragraphs `counts` takes as headings.
template <typename Counts>
Issues heading_numbering(const std::vector<ParagraphRecord>& paras, Counts counts) {
  static const Regex kChapter("^第([0-9一二三四五六七八九十]+)章");
  static const Regex kNumbered(
      "^(\\d{1,3})(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?[\\s、.．]");
  std::vector<long long> chapters;
  std::vector<std::vector<long long>> parent_order;
  std::map<std::vector<long long>, std::vector<long long>> siblings;
  for (std::size_t idx = 0; idx < paras.size(); ++idx) {
    const ParagraphRecord& rec = paras[idx];
    if (!counts(idx)) continue;
    const std::string_view t = text::strip_view(rec.text);
    // Cheap first-character tests spare the patterns (and the contents-line test) most
    // paragraphs of a long paper: only a line opening with 第 or a digit can count.
    const bool chapter_form = text::starts_with(t, "第");
    const bool numbered_form = !t.empty() && text::is_decimal(text::first_cp(t));
    if (!chapter_form && !numbered_form) continue;
    if (docxutils::is_toc_residue(t)) continue;
    if (chapter_form)
      if (auto m = kChapter.match(t)) chapters.push_back(docxutils::cn2int(m->str(1)));
    if (!numbered_form) continue;
    if (auto m = kNumbered.match(t)) {
      std::vector<long long> tuple;
      for (int g = 1; g <= 4 && m->has(g); ++g)
        tuple.push_back(text::parse_digits(m->str(g)).value_or(0));
      if (tuple.size() < 2) continue;
      std::vector<long long> parent(tuple.begin(), tuple.end() - 1);
      auto [it, fresh] = siblings.try_emplace(parent);
      if (fresh) parent_order.push_back(parent);
      it->second.push_back(tuple.back());
    }
  }

  Issues out;
  if (!chapters.empty()) {
    const long long hi = *std::max_element(chapters.begin(), chapters.end());
    std::vector<long long> seen = chapters;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    long long present = 0;
    for (long long c : seen)
      if (c >= 1 && c <= hi) ++present;
    // Counted rather than enumerated: a long digit string between 第 and 章 must not build
    // a list of millions of chapters.
    const long long missing = hi - present;
    std::vector<long long> listed;  // the first five missing chapters
    long long expect = 1;
    for (long long c : seen) {
      if (c < 1) continue;
      while (expect < c && listed.size() < 5) listed.push_back(expect++);
      if (listed.size() >= 5) break;
      expect = c + 1;
    }
    // Numbers are the author's: no fix adds a missing chapter.
    if (missing >= 1 && missing <= 2) {
      for (long long c : listed)
        out.push_back({"高", "缺少第" + num(c) + "章标题（检测到章节跨度 1–" + num(hi) + " 但有缺）", true});
    } else if (missing >= 3) {
      out.push_back({"中", "章节编号疑似不连续：1–" + num(hi) + " 中缺 " + num(missing) + " 章（" +
                               _fmt_nums(listed) + "等），请人工核对目录。", true});
    }
  }
  for (const auto& parent : parent_order) {
    std::vector<long long> sib = siblings[parent];
    std::sort(sib.begin(), sib.end());
    sib.erase(std::unique(sib.begin(), sib.end()), sib.end());
    if (static_cast<int>(sib.size()) < GAP_MIN_SIBLINGS) continue;
    const long long first = sib.front(), last = sib.back();
    if (last - first + 1 > GAP_MAX_SPAN) continue;
    const std::vector<long long> gaps = first_gaps(sib, GAP_MAX_MISSING + 1);
    if (gaps.empty() || static_cast<int>(gaps.size()) > GAP_MAX_MISSING) continue;
    std::vector<std::string> pp;
    for (long long x : parent) pp.push_back(num(x));
    const std::string p = text::join(pp, ".");
    std::vector<std::string> written;
    for (long long g : gaps) written.push_back(p + "." + num(g));
    out.push_back({"低", "编号疑似跳号：" + p + " 下从 " + p + "." + num(first) + " 到 " + p + "." +
                             num(last) + "，未见 " + text::join(written, "、") +
                             "（若该层本就如此请忽略）。", true});
  }
  return out;
}

}  // namespace

Issues check_headings(const std::vector<ParagraphRecord>& paras) {
  return heading_numbering(paras, [&](std::size_t i) { return !paras[i].in_text_box; });
}

Issues check_headings(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading) {
  // Only the body's headings: a list item "1." under "4.3", a contents line or a table cell
  // numbers no chapter.
  return heading_numbering(paras, [&](std::size_t i) {
    return reading.in_body(i) && reading.kind(i) == structure::Kind::Heading;
  });
}

Issues check_heading_styles(const PaperStats& st) {
  const int builtin = st.heading_builtin, custom = st.heading_custom, total = builtin + custom;
  if (total > 0 && custom > 0)
    return {{"中", "检测到 " + num(total) + " 处文本层级标题，其中 " + num(custom) +
                       " 处使用「自定义样式」、仅 " + num(builtin) +
                       " 处使用 Word 内置 Heading 样式 → 文档大概率无法直接自动生成目录，建议用 "
                       "headings-fix 套标题样式。"}};
  return {};
}

Issues check_three_line(const std::vector<docxutils::TableBorderRecord>& tables) {
  std::vector<long long> flagged;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i];
    if (t.left || t.right || t.insideV) flagged.push_back(static_cast<long long>(i + 1));
  }
  if (flagged.empty()) return {};
  const std::size_t n = flagged.size();
  std::vector<long long> head(flagged.begin(), flagged.begin() + std::min<std::size_t>(n, 8));
  std::string list = _fmt_nums(head);
  if (n > 8) list += " 等 " + num(static_cast<long long>(n)) + " 个";
  return {{"中", "共 " + num(static_cast<long long>(n)) + " 个表格含左右边线或竖线（非标准三线表特征，表 " +
                     list + "）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。"}};
}

Issues check_fonts(const Counter& font_c) {
  if (font_c.size() < 3) return {};
  std::vector<std::string> parts;
  for (const auto& [f, c] : font_c.most_common(6)) parts.push_back(f + "(" + num(c) + ")");
  return {{"中", "中文字体疑似随意混用：检测到 " + num(static_cast<long long>(font_c.size())) + " 种（" +
                     text::join(parts, "、") +
                     "）。中文正文通常应统一（如正文宋体、英文 Times New Roman），标题可用黑体。"}};
}

namespace {

// Whole points of a half-point size text ("21" -> "10"); the text itself when it is no
// whole number.
std::string whole_points(const std::string& sz) {
  if (auto v = text::parse_int(sz)) return num(static_cast<long long>(std::floor(*v / 2.0)));
  return sz;
}

}  // namespace

Issues check_sizes(const Counter& sz_c) {
  if (sz_c.size() <= 3) return {};
  std::vector<std::string> parts;
  for (const auto& [s, c] : sz_c.most_common(6)) parts.push_back(whole_points(s) + "pt");
  return {{"低", "字号种类较多（" + num(static_cast<long long>(sz_c.size())) + " 种：" +
                     text::join(parts, "、") +
                     "），正文与标题应明显分层（如正文小四/12pt、一级标题小二/18pt）。"}};
}

Issues check_indent(int body_total, int body_no_indent) {
  if (body_total >= 5 && body_no_indent == body_total)
    return {{"中", "正文段落（共 " + num(body_total) +
                       " 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。"}};
  if (body_total >= 10 && body_no_indent > 0.9 * body_total)
    return {{"中", "绝大多数正文段落（" + num(body_no_indent) + "/" + num(body_total) +
                       "）未设置首行缩进，中文正文通常需首行缩进 2 字符。"}};
  return {};
}

Issues check_margins(const docxutils::MarginRecord& m) {
  auto cm = [](const docxutils::OptStr& v) -> std::optional<double> {
    if (!v) return std::nullopt;
    auto t = text::parse_int(*v);
    if (!t) return std::nullopt;
    return docxutils::round_half_even(static_cast<double>(*t) / 1440.0 * 2.54, 2);
  };
  Issues out;
  const auto top = cm(m.top), bottom = cm(m.bottom), left = cm(m.left), right = cm(m.right);
  auto apart = [](double a, double b) { return std::fabs(a - b) >= 0.5; };
  // Without a school's margins a fix sets none: the author sets them, or gives the template.
  if (top && bottom && apart(*top, *bottom))
    out.push_back({"中", "页边距上下不对称（上 " + text::format_real(*top) + "cm / 下 " +
                             text::format_real(*bottom) + "cm），多数学校要求上下一致（常见 2.5–3cm）。", true});
  if (left && right && apart(*left, *right))
    out.push_back({"中", "页边距左右不对称（左 " + text::format_real(*left) + "cm / 右 " +
                             text::format_real(*right) + "cm），通常要求左右一致。", true});
  return out;
}

namespace {

// The marks the fixer's punctuation rule changes (a mark right after a Chinese character in the
// paragraph, brackets round Chinese text), counted on the paragraphs `counts` takes, with up
// to five examples of eight characters on either side.
template <typename Counts>
std::pair<long long, std::vector<std::string>> marks_to_change(const std::vector<ParagraphRecord>& paras,
                                                               Counts counts) {
  long long count = 0;
  std::vector<std::string> examples;
  for (std::size_t idx = 0; idx < paras.size(); ++idx) {
    if (!counts(idx)) continue;
    // The marks are ASCII, and a UTF-8 byte below 0x80 is always a character of its own: a
    // paragraph without one of those bytes has nothing to count.
    const std::string& raw = paras[idx].text;
    if (std::none_of(raw.begin(), raw.end(), [](char ch) {
          return ch == ';' || ch == ',' || ch == ')' || ch == '!' || ch == ':' || ch == '?' || ch == '(';
        }))
      continue;
    const auto [changed, found] = docxutils::replace_punct_in_text(raw);
    if (found.empty()) continue;
    count += docxutils::punct_total(found);
    if (examples.size() >= 5) continue;
    const std::u32string before = text::to_u32(raw), after = text::to_u32(changed);
    for (std::size_t i = 0; i < before.size() && i < after.size() && examples.size() < 5; ++i) {
      if (before[i] == after[i]) continue;
      const std::size_t a = i >= 8 ? i - 8 : 0, b = std::min(before.size(), i + 8);
      std::u32string ex = before.substr(a, b - a);
      std::replace(ex.begin(), ex.end(), U'\n', U' ');
      examples.push_back(text::from_u32(ex));
    }
  }
  return {count, std::move(examples)};
}

template <typename Counts>
Issues half_width_marks(const std::vector<ParagraphRecord>& paras, Counts counts) {
  const auto [count, examples] = marks_to_change(paras, counts);
  if (count == 0) return {};
  return {{"中", "中文正文检测到 " + num(count) + " 处半角标点（应为全角 ，。；：！？（））。示例：" +
                     text::join(examples, " │ ")}};
}

}  // namespace

Issues check_punct(const std::vector<ParagraphRecord>& paras, std::optional<std::size_t> ref_start) {
  return half_width_marks(paras, [&](std::size_t i) { return !ref_start || i < *ref_start; });
}

Issues check_punct(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading) {
  // The marks of the body text, the paragraphs the fixer's punctuation pass goes over.
  return half_width_marks(paras, [&](std::size_t i) { return reading.body_text(i); });
}

Issues check_punct_elsewhere(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading) {
  // A reference list keeps the marks its rules ask for; a contents line is Word's; a program
  // listing and a formula keep the marks of their notation.
  const auto [count, examples] = marks_to_change(paras, [&](std::size_t i) {
    if (reading.body_text(i) || reading[i].region == structure::Region::References) return false;
    const structure::Kind k = reading.kind(i);
    return k != structure::Kind::Contents && k != structure::Kind::RefHeading && k != structure::Kind::RefEntry &&
           k != structure::Kind::Code && k != structure::Kind::Equation;
  });
  if (count == 0) return {};
  return {{"低", "正文以外（封面、摘要、标题、题注、表格、文本框等）检测到 " + num(count) +
                     " 处中文后的半角标点，一键修正不改动这些位置，请对照学校要求手动核对。示例：" +
                     text::join(examples, " │ "),
           true}};
}

Issues check_references(const ref_reformat::RefListLocation& refs) {
  static const Regex kYear(structure::YEAR_PATTERN);
  if (!refs.found() || refs.entries.empty()) return {};
  std::vector<long long> numbers;
  long long total = 0, no_year = 0;
  for (const auto& e : refs.entries) {
    numbers.push_back(e.entry.num);
    ++total;
    if (!kYear.found_in(e.entry.raw)) ++no_year;
  }
  Issues out;
  // Word's own list numbering has no holes to find; only typed numbers can skip.
  if (!refs.auto_numbered) {
    const auto gaps = first_gaps(numbers, MAX_LISTED_GAPS);
    if (!gaps.empty()) out.push_back({"中", "参考文献编号不连续，缺 [n]：" + bracket_list(gaps), true});
  }
  // The entries' numbers and years are the author's to supply; the re-layout invents none.
  if (no_year > 0)
    out.push_back({"低", "有 " + num(no_year) + "/" + num(total) +
                             " 条参考文献未检测到出版年（GB/T 7714 通常需含年份）", true});
  return out;
}

namespace {

template <typename Counts>
Issues table_titles(const std::vector<ParagraphRecord>& paras, std::size_t table_count, Counts counts) {
  static const Regex kCaption(
      "表\\s*[0-9一二三四五六七八九十]+\\s*[-\\.]\\s*[0-9一二三四五六七八九十]+");
  long long count = 0;
  for (std::size_t i = 0; i < paras.size(); ++i)
    if (counts(i) && kCaption.found_in(paras[i].text)) ++count;
  if (count < static_cast<long long>(table_count))
    return {{"低", "检测到 " + num(static_cast<long long>(table_count)) + " 个表格，但仅 " + num(count) +
                       " 处\"表X-X\"题注，部分表可能缺题注或未按章编号。", true}};
  return {};
}

}  // namespace

Issues check_captions(const std::vector<ParagraphRecord>& paras, std::size_t table_count) {
  return table_titles(paras, table_count, [](std::size_t) { return true; });
}

Issues check_captions(const std::vector<ParagraphRecord>& paras, std::size_t table_count,
                      const structure::Reading& reading) {
  // A table's title, not a sentence that names one ("见表2-1。") or a list of tables line.
  return table_titles(paras, table_count, [&](std::size_t i) {
    return reading.kind(i) == structure::Kind::Caption && !reading[i].figure;
  });
}

namespace {

// Empty for a text too long to be a page title, which spares lower-casing the body text.
std::string title_form(const std::string& t) {
  const std::string compact = text::remove_space(t, 64);
  if (compact.size() > 64) return "";
  return text::strip_chars(text::lower(compact), U"：:；;");
}

}  // namespace

namespace {

// `scan` holds the texts of the paragraphs the front pages are looked for in, white space
// removed, so that a spaced-out label ("姓    名", "摘  要") reads as the word it is.
Issues structural_findings(const std::vector<std::string>& scan,
                           const std::vector<ParagraphRecord>& paras, const PaperStats& st) {
  static const std::initializer_list<std::string_view> kCover = {"毕业论文", "学位论文", "分类号",
                                                                 "密级", "UDC", "学校代码"};
  static const std::vector<std::pair<std::vector<std::string_view>, std::string>> kFields = {
      {{"大学", "学院", "学校", "单位", "研究院"}, "学校/单位名"},
      {{"论文题目", "题目", "题名"}, "论文题目"},
      {{"作者姓名", "姓名", "作者", "研究生姓名"}, "作者姓名"},
      {{"指导教师", "导师", "导师姓名", "指导老师"}, "导师姓名"},
      {{"专业", "学科", "学科专业", "专业学位"}, "专业/学科"},
      {{"日期", "年", "月"}, "日期"}};
  static const std::initializer_list<std::string_view> kDecl = {
      "原创性声明", "学位论文版权使用授权书", "版权使用授权", "学术诚信声明", "原创声明"};
  static const std::initializer_list<std::string_view> kAbstract = {"摘要", "ABSTRACT", "Abstract"};
  static const std::initializer_list<std::string_view> kKeywords = {"关键词", "KeyWords", "Keywords",
                                                                    "KEYWORDS", "关键字"};
  static const Regex kAppendix("^附录[a-z0-9一二三四五六七八九十]?$");

  auto any_scan = [&](auto pred) { return std::any_of(scan.begin(), scan.end(), pred); };

  Issues out;
  if (!any_scan([&](const std::string& s) { return text::contains_any(s, kCover); })) {
    out.push_back({"info", "未在前30段检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"});
  } else {
    std::vector<std::string> missing;
    // Plain names, not a structured binding: clang before 16 cannot capture one.
    for (const auto& field : kFields) {
      const auto& words = field.first;
      const std::string& label = field.second;
      const bool present = any_scan([&](const std::string& s) {
        for (std::string_view w : words)
          if (text::contains(s, w)) return true;
        return false;
      });
      if (!present) missing.push_back(label);
    }
    if (missing.empty())
      out.push_back({"info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"});
    else
      out.push_back({"低", "封面区域可能缺少：" + text::join(missing, "、") +
                               "（结构页各校差异大，建议对照学校模板确认）。"});
  }

  std::optional<std::size_t> title;
  for (std::size_t i = 0; i < scan.size() && !title; ++i)
    if (text::starts_with_any(scan[i], kAbstract)) title = i;
  if (!title) {
    out.push_back({"info", "未在前30段检测到「摘要/Abstract」标题。"});
  } else {
    bool keywords = false;
    std::string body;
    for (std::size_t i = *title + 1; i < scan.size() && i <= *title + 14; ++i) {
      const std::string& s = scan[i];
      if (text::contains_any(s, kKeywords)) {
        keywords = true;
        continue;
      }
      if (text::starts_with_any(s, {"ABSTRACT", "Abstract"})) continue;
      body += s;
    }
    const long long len = static_cast<long long>(text::length(text::remove_space(body)));
    if (!keywords)
      out.push_back({"低", "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。"});
    if (len < 100)
      out.push_back({"低", "摘要正文较短（约 " + num(len) + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"});
    else if (keywords)
      out.push_back({"info", "摘要区域检测到关键词，摘要正文约 " + num(len) + " 字。"});
  }

  if (any_scan([&](const std::string& s) { return text::contains_any(s, kDecl); }))
    out.push_back({"info", "检测到声明页（原创性声明/版权授权书）。"});
  else
    out.push_back({"低", "未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。"});

  // Word builds its contents from heading styles, so the paragraphs carrying one are what
  // counts here, numbered or not.
  const int n = st.heading_styled;
  if (n == 0)
    out.push_back({"低", "未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。建议使用 headings-fix 套标题样式。"});
  else
    out.push_back({"info", "检测到 " + num(n) + " 处使用标题样式的段落，Word 可据此生成目录。"});

  bool ack = false, appendix = false;
  for (const auto& p : paras) {
    const std::string f = title_form(p.text);
    if (f.empty()) continue;
    if (f == "致谢" || f == "acknowledgements" || f == "acknowledgment" || f == "acknowledgments")
      ack = true;
    if (f == "附录" || f == "appendix" || f == "appendices" || kAppendix.matches(f)) appendix = true;
  }
  if (ack)
    out.push_back({"info", "检测到「致谢」页（修正工具可按学校模板套用其格式）。"});
  else
    out.push_back({"低", "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。"});
  if (appendix)
    out.push_back({"info", "检测到「附录」页（修正工具可按学校模板套用其格式）。"});
  else
    out.push_back({"低", "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"});
  return out;
}

std::vector<std::string> compact_texts(const std::vector<ParagraphRecord>& paras, std::size_t n) {
  std::vector<std::string> scan;
  for (std::size_t i = 0; i < paras.size() && i < n; ++i) scan.push_back(text::remove_space(paras[i].text));
  return scan;
}

}  // namespace

Issues check_structural_pages(const std::vector<ParagraphRecord>& paras, const PaperStats& st) {
  return structural_findings(compact_texts(paras, 30), paras, st);
}

Issues check_structural_pages(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const structure::Reading& reading) {
  // The cover, the abstract and the declaration stand anywhere before the first chapter.
  const std::size_t front = reading.first_chapter ? *reading.first_chapter : 30;
  return structural_findings(compact_texts(paras, std::max<std::size_t>(front, 30)), paras, st);
}

}  // namespace velmora::format_checker
