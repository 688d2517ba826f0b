#include "core/docx/comment_rules.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"

namespace velmora::docxutils {

namespace {

using text::Regex;

// Chinese fonts recognised without an explicit "中文字体为" phrase, in order of preference.
constexpr std::array<std::string_view, 10> KNOWN_ZH_FONTS = {
    "微软雅黑", "方正小标宋", "华文行楷", "华文新魏", "黑体",
    "宋体",     "楷体",       "仿宋",     "隶书",     "幼圆"};

// Phrases that turn bold off. They all contain 加粗 or 加黑, so they are tested before the
// plain phrase.
constexpr std::array<std::string_view, 5> NOT_BOLD_PHRASES = {"不加粗", "不要加粗", "非加粗",
                                                              "无需加粗", "不加黑"};

// Byte offset of the first size name in the text, or npos.
std::size_t first_size_name_pos(std::string_view s) {
  std::size_t best = std::string_view::npos;
  for (const auto name : SIZE_ORDER) best = std::min(best, s.find(name));
  return best;
}

bool has_format_signal(std::string_view s) {
  return text::contains(s, "号") || text::contains(text::lower(s), "pt") ||
         text::contains(s, "加粗") || first_size_name_pos(s) != std::string_view::npos;
}

// The font named after "中文字体为": the ideographs that follow, ending before a size name, 号
// or 加粗 (中文字体为宋体小四号 names 宋体, not 宋体小四). At most four ideographs are taken,
// except that a known font name is never cut and a directly following 简体/繁体 belongs to the
// name (方正小标宋简体 stays whole).
std::string explicit_zh_font(std::string_view run) {
  std::size_t cut = run.size();
  for (const auto name : SIZE_ORDER) cut = std::min(cut, run.find(name));
  cut = std::min(cut, run.find("号"));
  cut = std::min(cut, run.find("加粗"));
  std::string font(run.substr(0, cut));
  if (font.empty()) return font;

  std::size_t keep = 0;  // code points
  for (const auto known : KNOWN_ZH_FONTS)
    if (text::starts_with(font, known)) keep = std::max(keep, text::length(known));
  keep = std::max<std::size_t>(keep, 4);
  std::string head = text::left(font, keep);
  const std::string rest = font.substr(head.size());
  for (const std::string_view variant : {"简体", "繁体"})
    if (text::starts_with(rest, variant)) head += variant;
  return head;
}

std::optional<std::string> zh_font_of(std::string_view s) {
  static const Regex EXPLICIT(R"(中文字体(?:为|是|[:：])\s*([\x{4e00}-\x{9fff}]+))");
  if (const auto m = EXPLICIT.search(s)) {
    std::string font = explicit_zh_font(m->str(1));
    if (!font.empty()) return font;
  }
  if (!has_format_signal(s)) return std::nullopt;
  // A font named after the first size name describes something else (宋体小四号，标题黑体).
  const std::size_t first_size = first_size_name_pos(s);
  for (const auto font : KNOWN_ZH_FONTS) {
    const std::size_t pos = s.find(font);
    if (pos != std::string_view::npos && pos < first_size) {
      // 方正小标宋简体 is the font's whole name; cutting it names a font nobody has.
      std::string name(font);
      const std::string_view rest = s.substr(pos + font.size());
      for (const std::string_view variant : {"简体", "繁体"})
        if (text::starts_with(rest, variant)) name += variant;
      return name;
    }
  }
  return std::nullopt;
}

// A captured integer, or nullopt when it does not fit.
std::optional<long long> captured_int(const text::Match& m, int group) {
  return text::parse_digits(m.str(group));
}

// A captured "[\d.]+" number; strings such as "1.2.3" or "." carry no value.
std::optional<double> captured_real(const text::Match& m, int group) {
  auto v = text::parse_float(m.str(group));
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// "%g" of a point size (12.0 -> 12, 10.5 -> 10.5), independent of the process locale.
std::string general_number(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

// Number of significant decimal digits of a digit string (leading zeros dropped, 0 is one).
int digit_count(std::string_view digits) {
  const std::u32string cps = text::to_u32(digits);
  std::size_t i = 0;
  while (i + 1 < cps.size() && text::digit_value(cps[i]) == 0) ++i;
  return static_cast<int>(cps.size() - i);
}

void add_size(FormatSpec& spec, std::string_view s) {
  for (const auto name : SIZE_ORDER) {
    if (!text::contains(s, name)) continue;
    // 小七 and 小八 have no known size; the search still stops so 小七号 never reads as 七号.
    if (const SizeName* row = find_size(name)) {
      spec["size"] = std::string(name);
      spec["sz"] = row->half_points;
    }
    return;
  }
}

void add_point_size(FormatSpec& spec, std::string_view s) {
  static const Regex POINTS(R"((\d+(?:\.\d+)?)\s*[pP][tT])");
  const auto m = POINTS.search(s);
  if (!m) return;
  const auto p = text::parse_float(m->str(1));
  if (!p || !std::isfinite(*p)) return;
  const double half_points = std::nearbyint(*p * 2);  // ties to even
  if (half_points > std::numeric_limits<int>::max()) return;
  spec["size"] = general_number(*p) + "pt";
  spec["sz"] = static_cast<int>(half_points);
}

void add_bold(FormatSpec& spec, std::string_view s) {
  for (const auto phrase : NOT_BOLD_PHRASES) {
    if (text::contains(s, phrase)) {
      spec["bold"] = false;
      return;
    }
  }
  if (text::contains(s, "加粗")) spec["bold"] = true;
}

void add_outline_level(FormatSpec& spec, std::string_view s) {
  static const Regex LEVEL(R"(大纲级别\s*([0-9一二三四五])\s*级)");
  if (const auto m = LEVEL.search(s))
    spec["outline_level"] = cn2int(m->str(1));
  else if (text::contains(s, "大纲级别正文"))  // also covers 大纲级别正文文本
    spec["outline_level"] = 0;
}

void add_align(FormatSpec& spec, std::string_view s) {
  // "居左" and "居右" say the same as "左对齐" and "右对齐" ("3级标题：小4号楷体…居左").
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ALIGNS = {{
      {"居中", "center"}, {"两端对齐", "both"}, {"左对齐", "left"}, {"右对齐", "right"},
      {"居左", "left"}, {"居右", "right"}}};
  for (const auto& [phrase, value] : ALIGNS) {
    if (text::contains(s, phrase)) {
      spec["align"] = std::string(value);
      return;
    }
  }
}

void add_first_line_indent(FormatSpec& spec, std::string_view s) {
  static const Regex CHARS(R"(首行缩进\s*(\d+)\s*字符)");
  if (text::contains(s, "首行缩进")) {
    const auto m = CHARS.search(s);
    const auto chars = m ? captured_int(*m, 1) : std::nullopt;
    spec["indent_chars"] = chars ? Json(*chars) : Json(nullptr);
    spec["indent_type"] = "first";
  } else if (text::contains(s, "无缩进")) {
    spec["indent_chars"] = 0;
    spec["indent_type"] = "none";
  }
}

void add_hanging(FormatSpec& spec, std::string_view s) {
  static const Regex CM(R"(悬挂缩进\s*([\d.]+)\s*厘米)");
  static const Regex CHARS(R"(悬挂缩进\s*([\d.]+)\s*字符)");
  if (const auto m = CM.search(s))
    if (const auto v = captured_real(*m, 1)) spec["hanging_cm"] = *v;
  if (const auto m = CHARS.search(s))
    if (const auto v = captured_real(*m, 1)) spec["hanging_chars"] = *v;
}

void add_hanging_tiers(FormatSpec& spec, std::string_view s) {
  static const Regex RANGE(
      R"(编号\s*(\d+)\s*[-~—–]\s*(?:\d+|以上)?\s*悬挂缩进\s*([\d.]+)\s*厘米)");
  static const Regex OPEN_END(R"(编号\s*(\d+)\s*以上\s*悬挂缩进\s*([\d.]+)\s*厘米)");
  struct Tier {
    int digits;
    double cm;
  };
  std::vector<Tier> tiers;
  for (const auto& m : RANGE.find_all(s))
    if (const auto cm = captured_real(m, 2)) tiers.push_back({digit_count(m.str(1)), *cm});
  for (const auto& m : OPEN_END.find_all(s)) {
    const int digits = digit_count(m.str(1));
    const auto cm = captured_real(m, 2);
    const bool known = std::any_of(tiers.begin(), tiers.end(),
                                   [&](const Tier& t) { return t.digits == digits; });
    if (cm && !known) tiers.push_back({digits, *cm});
  }
  if (tiers.empty()) return;
  std::stable_sort(tiers.begin(), tiers.end(),
                   [](const Tier& a, const Tier& b) { return a.digits < b.digits; });
  Json list = Json::array();
  int last = -1;
  for (const auto& t : tiers) {
    if (t.digits == last) continue;
    last = t.digits;
    list.push_back(Json{{"digits", t.digits}, {"cm", t.cm}});
  }
  spec["hanging_tiers"] = std::move(list);
}

void add_spacing(FormatSpec& spec, std::string_view s) {
  static const Regex BEFORE(R"(段前\s*空?\s*(\d+)\s*磅)");
  static const Regex AFTER(R"(段后\s*空?\s*(\d+)\s*磅)");
  static const Regex BOTH(R"(段前段后均\s*空?\s*(\d+)\s*磅)");
  if (const auto m = BEFORE.search(s))
    if (const auto v = captured_int(*m, 1)) spec["before_pt"] = *v;
  if (const auto m = AFTER.search(s))
    if (const auto v = captured_int(*m, 1)) spec["after_pt"] = *v;
  if (const auto m = BOTH.search(s)) {
    if (const auto v = captured_int(*m, 1)) {
      spec["before_pt"] = *v;
      spec["after_pt"] = *v;
    }
  }
}

void add_line_spacing(FormatSpec& spec, std::string_view s) {
  static const Regex EXACT(R"(固定值\s*(\d+)\s*磅)");
  static const Regex AT_LEAST(R"(最小值\s*(\d+)\s*磅)");
  auto with_value = [&](const char* rule, const Regex& re) {
    spec["line_rule"] = rule;
    const auto m = re.search(s);
    const auto v = m ? captured_int(*m, 1) : std::nullopt;
    spec["line_val"] = v ? Json(*v) : Json(nullptr);
  };
  if (text::contains(s, "单倍行距"))
    spec["line_rule"] = "single";
  else if (text::contains(s, "固定值"))
    with_value("exact", EXACT);
  else if (text::contains(s, "最小值"))
    with_value("atLeast", AT_LEAST);
}

}  // namespace

bool states_line_spacing(std::string_view s) {
  return text::contains(s, "行距") || text::contains(s, "固定值") || text::contains(s, "最小值");
}

namespace {

// The Chinese numeral of a single Unicode decimal digit in `digit`, or nullopt outside 1..9.
std::optional<std::string_view> chinese_numeral(std::string_view digit) {
  static constexpr std::array<std::string_view, 10> NUMERALS = {
      "", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  const std::u32string cps = text::to_u32(digit);
  if (cps.size() != 1) return std::nullopt;
  const int v = text::digit_value(cps[0]);
  if (v < 1 || v > 9) return std::nullopt;
  return NUMERALS[static_cast<std::size_t>(v)];
}

}  // namespace

const SizeName* find_size(std::string_view name) {
  for (const auto& s : SIZE_MAP)
    if (s.name == name) return &s;
  return nullptr;
}

std::string with_chinese_size_numerals(std::string_view s) {
  // 小N is a size only when no unit follows: 小2磅 or 小1.5倍 are numbers of another phrase.
  static const Regex AFTER_SMALL(
      R"(小(\d)(?![\d.．])(?!\s*(?:磅|厘米|毫米|cm|mm|字符|倍|行|pt|PT|级|%|％)))");
  // N号 with a lone digit: 12号 or 1.5号 are no size names.
  static const Regex BEFORE_HAO(R"((?<![\d.．])(\d)(?=号))");
  auto size_numeral = [](std::string_view prefix) {
    return [prefix](const text::Match& m) {
      const auto cn = chinese_numeral(m.str(1));
      // 0 and 9 name no size (初号 is never written 0号).
      if (!cn || *cn == "九") return m.str(0);
      return std::string(prefix) + std::string(*cn);
    };
  };
  return BEFORE_HAO.sub_fn(size_numeral(""), AFTER_SMALL.sub_fn(size_numeral("小"), s));
}

std::string with_chinese_level_numerals(std::string_view s) {
  static const Regex LEVEL_WORD(R"((?<![\d.．])(\d)(?=级(?:标题|节)))");
  return LEVEL_WORD.sub_fn(
      [](const text::Match& m) {
        const auto cn = chinese_numeral(m.str(1));
        return cn ? std::string(*cn) : m.str(0);
      },
      s);
}

FormatSpec parse_comment_spec(std::string_view comment) {
  // Every step reads the size names in the one form SIZE_ORDER spells.
  const std::string normalised = with_chinese_size_numerals(comment);
  const std::string_view s = normalised;
  FormatSpec spec = Json::object();
  if (auto font = zh_font_of(s)) spec["zh_font"] = std::move(*font);

  static const Regex EN_FONT(R"(西文字体(?:为|是|[:：])\s*([A-Za-z ]+?)(?:[，,。；;]|$))");
  if (const auto m = EN_FONT.search(s)) {
    const std::string font = text::strip_chars(m->str(1), U" ");
    if (!font.empty()) spec["en_font"] = font;
  }

  add_size(spec, s);
  if (!spec.contains("size")) add_point_size(spec, s);
  add_bold(spec, s);
  add_outline_level(spec, s);
  add_align(spec, s);
  add_first_line_indent(spec, s);
  add_hanging(spec, s);
  add_hanging_tiers(spec, s);
  add_spacing(spec, s);
  add_line_spacing(spec, s);

  static const Regex PAGE_BREAK(R"(另起.?一页|另起页|新起.?一页)");
  if (PAGE_BREAK.found_in(s)) spec["page_break_before"] = true;
  return spec;
}

ReferenceCommentParts split_reference_comment(std::string_view s) {
  static const Regex REF_SPLIT(
      R"((?:参考文献|参考资料|引用文献|References|Bibliography)?\s*(?:内容|正文|条目)\s*[：:])");
  const auto m = REF_SPLIT.search(s);
  if (!m) return {std::nullopt, std::string(s)};
  const auto start = static_cast<std::size_t>(m->start());
  const auto end = static_cast<std::size_t>(m->end());
  // Only the end of the heading part loses its closing punctuation.
  static constexpr std::u32string_view CLOSING = U"。.，,；; \t";
  std::u32string heading = text::to_u32(s.substr(0, start));
  while (!heading.empty() && CLOSING.find(heading.back()) != std::u32string_view::npos)
    heading.pop_back();
  return {text::from_u32(heading), text::strip(s.substr(end))};
}

PageMarginSpec parse_page_spec(std::string_view s) {
  static const std::array<std::pair<const char*, Regex>, 6> SIDES = {{
      {"top_cm", Regex(R"(上[—\-~]?\s*([\d.]+)\s*cm)")},
      {"bottom_cm", Regex(R"(下[—\-~]?\s*([\d.]+)\s*cm)")},
      {"left_cm", Regex(R"(左[—\-~]?\s*([\d.]+)\s*cm)")},
      {"right_cm", Regex(R"(右[—\-~]?\s*([\d.]+)\s*cm)")},
      {"header_cm", Regex(R"(页眉[边距]?\s*([\d.]+)\s*cm)")},
      {"footer_cm", Regex(R"(页脚[边距]?\s*([\d.]+)\s*cm)")},
  }};
  PageMarginSpec spec = Json::object();
  for (const auto& [key, re] : SIDES)
    if (const auto m = re.search(s))
      if (const auto v = captured_real(*m, 1)) spec[key] = *v;
  return spec;
}

}  // namespace velmora::docxutils
