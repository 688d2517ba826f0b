/*
 * Reads values out of a format profile whose records may be missing, of another type or in another
 * unit, and turns them into text for a person. Lookups answer with null instead of failing, so the
 * callers can chain them and test the result once. _field_value supplies the editable text of one
 * dialog field, while _profile_summary picks a record for each topic and lets the add_ helpers
 * append its parts. _deep_set is the one function here that changes a profile; apply_profile_edits
 * uses it to store corrections. The size and alignment tables serve both directions, display and
 * typed input.
 */
#include "gui/profile_values.h"

#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "core/docx/values.h"
#include "core/profile/profile_validate.h"

namespace velmora::gui {

using Json = nlohmann::ordered_json;

namespace {

// One shared null lets `get` return a reference even when the key is missing.
const Json& null_json() {
  static const Json n;
  return n;
}

// The result refers into `obj`, so `obj` must outlive it and must not be changed while the result
// is in use. A value that is no object gives null, which makes nested calls possible without
// checks between them.
const Json& get(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return null_json();
  auto it = obj.find(key);
  return it == obj.end() ? null_json() : *it;
}

// A value as this system's reports print it "as stored": text as is, 3 and 3.0 kept apart.
std::string text_form(const Json& v) { return docxutils::py_str(v); }

// A number, or the text of one.
std::optional<double> as_number(const Json& v) {
  // A boolean counts as 1 or 0 here. Callers for which true is no measurement, such as the
  // margins, test is_boolean themselves.
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
  return std::nullopt;
}

// Half-points as points: the whole number of half-points, halved; a half stays a half, since
// 五号 (21) is 10.5 points and not 10.
std::optional<std::string> half_points_text(const Json& v) {
  auto n = as_number(v);
  // A value that is no finite number yields no text, and the caller then leaves the size out.
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return plain_number(std::trunc(*n) / 2.0);
}

// Two places hide the truncation to whole twips: 1417 / 567 is 2.499 and prints as 2.50. The
// buffer size bounds the output, so a huge value is cut short.
std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

bool is_auto_rule(const Json& rule) {
  // Both names mean that line_val counts 240ths of a line. A missing rule or another one leaves it
  // in points.
  return rule.is_string() && (rule.get_ref<const std::string&>() == "auto" ||
                              rule.get_ref<const std::string&>() == "single");
}

// Empty as the summary means it: absent, null, false, zero, "", {} or [].
bool empty_value(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) return v.get<double>() == 0.0;
  // Only the length counts: the text "0" is not empty, though the number 0 is.
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  return v.empty();
}

const Json& object_or_empty(const Json& v) {
  static const Json empty = Json::object();
  return v.is_object() ? v : empty;
}

// One requirement record of the summary; `raw` for the template's own style summaries at the
// profile's root, which keep the document's units (size in half-points).
struct Record {
  // Stays null when no candidate held anything, so test `j` before using it.
  const Json* j = nullptr;
  bool raw = false;
};

// The first non-empty candidate wins as a whole; records are not merged. A levels.body that holds
// just a font therefore hides a size in spec.body. Each candidate must point to a value, which
// `get` guarantees through its shared null.
Record first_record(std::initializer_list<Record> candidates) {
  for (const Record& r : candidates)
    if (!empty_value(*r.j)) return r;
  return {};
}

void add_font_parts(const Json& r, std::vector<std::string>& parts, const char* zh_label) {
  // zh_font takes precedence, and `font` is the fallback for records that name a single font.
  const Json& zh = !empty_value(get(r, "zh_font")) ? get(r, "zh_font") : get(r, "font");
  if (!empty_value(zh)) parts.push_back(std::string(zh_label) + " " + text_form(zh));
  const Json& en = get(r, "en_font");
  // This part is added even without an English font, so the joined line has at least one entry.
  parts.push_back("英文 " + (!empty_value(en) ? text_form(en) : std::string("Times New Roman(默认)")));
}

// `size` is preferred to `sz`, which is why apply_profile_edits rewrites `size` whenever it
// changes `sz`.
void add_size_part(const Record& rec, std::vector<std::string>& parts) {
  const Json& r = *rec.j;
  const Json& size = get(r, "size");
  if (!empty_value(size)) {
    // A style summary stores the raw w:sz (half-points); a requirement stores the size as
    // the school wrote it ("小四").
    if (rec.raw) {
      // A raw size of 21 prints as 10.5. An unreadable one ends the search too, without trying
      // `sz`.
      if (auto pts = half_points_text(size)) parts.push_back("字号 " + *pts);
      return;
    }
    parts.push_back("字号 " + text_form(size));
    return;
  }
  const Json& sz = get(r, "sz");
  if (!empty_value(sz))
    if (auto pts = half_points_text(sz)) parts.push_back("字号 " + *pts);
}

void add_indent_part(const Json& r, std::vector<std::string>& parts) {
  const Json& chars = get(r, "indent_chars");
  if (!empty_value(chars)) {
    parts.push_back("首行缩进 " + text_form(chars) + " 字符");
    return;
  }
  // w:firstLineChars counts hundredths of a character.
  const Json& hundredths = get(r, "firstLineChars");
  if (empty_value(hundredths)) return;
  // 200 prints as 2 characters; text that is no number is shown as stored.
  auto n = as_number(hundredths);
  parts.push_back("首行缩进 " + (n ? plain_number(*n / 100.0) : text_form(hundredths)) + " 字符");
}

void add_line_part(const Json& r, std::vector<std::string>& parts) {
  const Json& val = get(r, "line_val");
  // The test is for null, not for empty: a stored line_val of 0 gives no part and does not fall
  // back to the template's `line`.
  if (val.is_null()) {
    const Json& raw = get(r, "line");
    if (empty_value(raw)) return;
    auto n = as_number(raw);
    if (!n || !std::isfinite(*n)) return;
    // `line` is in twentieths of a point, so 560 prints as 28. Less than one whole point becomes 0
    // and is left out.
    double pts = std::trunc(*n / 20.0);
    if (pts != 0.0) parts.push_back("行距 " + plain_number(pts) + " 磅");
    return;
  }
  if (empty_value(val)) return;
  if (is_auto_rule(get(r, "line_rule"))) {
    // Automatic spacing is counted in 240ths of a line: 360 is one and a half lines.
    auto n = as_number(val);
    // Dividing by 240 gives a multiple of the line height, so the unit printed is 倍 and not
    // points.
    if (n && std::isfinite(*n)) parts.push_back("行距 " + plain_number(*n / 240.0) + " 倍");
    return;
  }
  parts.push_back("行距 " + text_form(val) + " 磅");
}

}  // namespace

std::string plain_number(double v) {
  // The checks for a finite value and for its size come before the cast, which is undefined for a
  // double outside the range of long long.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  std::string s = text::format_real(v);
  return s;
}

// Matches the whole name. "小四号" finds nothing here; looser matching is left to _cn_size_to_pt.
std::optional<double> size_name_points(std::string_view name) {
  for (const auto& [n, pt] : _CN_SIZE_PT)
    if (n == name) return pt;
  return std::nullopt;
}

// An unknown code gives nullopt, and _profile_summary then prints the code itself.
std::optional<std::string> align_display(std::string_view code) {
  for (const auto& [c, n] : ALIGN_DISPLAY)
    if (c == code) return std::string(n);
  return std::nullopt;
}

// Takes the exact display name. A code such as "center" is not recognised, so edits_from_fields
// keeps it unchanged.
std::optional<std::string> align_code(std::string_view name) {
  for (const auto& [n, c] : ALIGN_CODE)
    if (n == name) return std::string(c);
  return std::nullopt;
}

// Returns a copy, so the result stays usable after `d` changes. Arrays are not entered: a path
// that leads into one ends in null.
Json _deep_get(const Json& d, const KeyPath& path) {
  const Json* cur = &d;
  for (const auto& key : path) {
    if (!cur->is_object()) return Json();
    auto it = cur->find(key);
    if (it == cur->end()) return Json();
    cur = &*it;
  }
  return *cur;
}

void _deep_set(Json& d, const KeyPath& path, Json value) {
  if (path.empty()) return;
  // Even the root is replaced when it is no object, losing what it held.
  if (!d.is_object()) d = Json::object();
  Json* cur = &d;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    // operator[] creates a missing key. ordered_json keeps members in a vector, so an insert can
    // move siblings; `cur` stays valid because each later insert happens inside the child it
    // points to. On an empty object, levels.body.sz creates levels, then body, then sz.
    Json& next = (*cur)[path[i]];
    if (!next.is_object()) next = Json::object();
    cur = &next;
  }
  (*cur)[path.back()] = std::move(value);
}

std::optional<double> _cn_size_to_pt(const std::optional<std::string>& text) {
  const std::string t = text::strip(text.value_or(""));
  if (t.empty()) return std::nullopt;
  // Plain numbers are taken as points, before any name is looked for.
  if (auto n = text::parse_float(t)) return *n;
  if (auto pt = size_name_points(t)) return pt;
  // "小四号" also contains 四号, so searching the full table first would give 14 points instead of 12.
  static const char* const SMALL[] = {"小初", "小一", "小二", "小三", "小四", "小五", "小六", "小七"};
  for (const char* name : SMALL)
    if (text::contains(t, name)) return size_name_points(name);  // 小七 has no size: none
  // Accepts a name inside longer text: "三号字" gives 16.
  for (const auto& [name, pt] : _CN_SIZE_PT)
    if (text::contains(t, name)) return pt;
  return std::nullopt;
}

// The first candidate holding a value decides, even if that value cannot be converted; it is then
// shown as stored and later paths are not tried. The last key of the path tells which unit the
// value has.
std::string _field_value(const Json& profile, const std::vector<KeyPath>& candidates) {
  for (const KeyPath& path : candidates) {
    const Json v = _deep_get(profile, path);
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) continue;
    const std::string s = text_form(v);
    const std::string& last = path.empty() ? std::string() : path.back();
    if (last == "sz") {
      // Stays empty when the stored size is no usable number; the field then shows the stored
      // text.
      std::optional<long long> whole;
      if (v.is_number()) {
        double d = v.get<double>();
        if (std::isfinite(d)) whole = static_cast<long long>(std::trunc(d));
      } else if (v.is_string()) {
        // A hand-edited or older profile may hold the half-points as text, "24" or "24.0".
        auto d = text::parse_float(v.get_ref<const std::string&>());
        // The limit keeps the cast within long long.
        if (d && std::isfinite(*d) && std::fabs(*d) < 9e15) whole = static_cast<long long>(std::trunc(*d));
      }
      return whole ? plain_number(static_cast<double>(*whole) / 2.0) : s;
    }
    // This matches just the template's own page.top and its siblings, held in twips: 1701 shows as
    // 3.00. A path such as spec.page.top_cm has three keys and passes through as centimetres.
    if (path.size() == 2 && path[0] == "page" &&
        (last == "top" || last == "bottom" || last == "left" || last == "right")) {
      auto n = as_number(v);
      // A boolean is shown as stored and not as 1 or 0 twips.
      return n && !v.is_boolean() ? two_decimals(*n / _TWIPS_PER_CM) : s;
    }
    if (path == KeyPath{"body", "line"}) {
      auto n = as_number(v);
      // Twentieths of a point again: 560 shows as 28, with any fraction of a point dropped.
      return n && !v.is_boolean() ? plain_number(std::trunc(*n / 20.0)) : s;
    }
    if (last == "firstLineChars") {
      auto n = as_number(v);
      return n && !v.is_boolean() ? plain_number(*n / 100.0) : s;
    }
    if (last == "line_val") {
      // A field counted in points cannot show a spacing in 240ths of a line; it stays empty,
      // and a value typed there sets an exact spacing.
      KeyPath rule = path;
      // The rule is looked up in the same record as the value, since another record's rule says
      // nothing about this number.
      rule.back() = "line_rule";
      // Returning here also keeps a lower-ranked path from filling the field with a spacing that
      // is not in force.
      if (is_auto_rule(_deep_get(profile, rule))) return "";
    }
    return s;
  }
  return "";
}

std::string _base_no_ext(const std::string& path) {
  std::size_t start = 0;
  // Both slash styles separate components, and a colon does so just after a drive letter, so
  // "C:a.docx" has the name "a.docx".
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\' || (path[i] == ':' && i == 1)) start = i + 1;
  std::size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder: "v1.2/draft" is returned unchanged.
  if (dot == std::string::npos || dot < start) return path;
  // Dots at the start of the name do not begin an extension.
  std::size_t first = start;
  while (first < path.size() && path[first] == '.') ++first;
  // For ".profile" the one dot is a leading dot, so the name is kept whole.
  if (dot < first) return path;
  return path.substr(0, dot);
}

// Lines come in a fixed order, and a topic without a usable record is skipped. Lookups return
// references into `profile`, which must stay unchanged during the call.
std::vector<std::string> _profile_summary(const Json& profile) {
  std::vector<std::string> lines;
  const Json& spec = object_or_empty(get(profile, "spec"));
  const Json& levels = object_or_empty(get(profile, "levels"));
  const Json& headings = object_or_empty(get(profile, "headings"));

  // 1. Margins.
  const Json* page = &object_or_empty(get(spec, "page"));
  // The top margin alone decides which page record is used, and the four sides then come from that
  // one record, so the two sources are not mixed.
  if (empty_value(get(*page, "top_cm")) && empty_value(get(*page, "top")))
    page = &object_or_empty(get(profile, "page"));
  static const char* const CM[] = {"top_cm", "bottom_cm", "left_cm", "right_cm"};
  static const char* const TW[] = {"top", "bottom", "left", "right"};
  if (!get(*page, "top_cm").is_null()) {
    std::string sides[4];
    for (int i = 0; i < 4; ++i) {
      const Json& v = get(*page, CM[i]);
      // In the centimetre form a missing side shows as a dash and the others are still printed.
      sides[i] = v.is_null() ? "—" : text_form(v);
    }
    lines.push_back("· 页边距：上 " + sides[0] + " 下 " + sides[1] + " 左 " + sides[2] + " 右 " +
                    sides[3] + "（厘米）");
  } else if (!get(*page, "top").is_null()) {
    std::string sides[4];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      const Json& v = get(*page, TW[i]);
      auto n = v.is_boolean() ? std::nullopt : as_number(v);
      // In the twips form one unreadable side drops the figures for all four, and the line just
      // says that margins were extracted.
      if (!n || !std::isfinite(*n)) ok = false;
      else sides[i] = two_decimals(*n / _TWIPS_PER_CM);
    }
    lines.push_back(ok ? "· 页边距：上 " + sides[0] + " 下 " + sides[1] + " 左 " + sides[2] + " 右 " +
                             sides[3] + "（厘米）"
                       : "· 页边距：已提取");
  }

  // 2. Body text.
  Record body = first_record({{&get(levels, "body"), false},
                              {&get(spec, "body"), false},
                              {&get(profile, "body"), true}});
  // A body given as plain text or a list has no keys to read and gets no line.
  if (body.j && body.j->is_object()) {
    std::vector<std::string> parts;
    add_font_parts(*body.j, parts, "字体");
    add_size_part(body, parts);
    add_indent_part(*body.j, parts);
    add_line_part(*body.j, parts);
    lines.push_back("· 正文：" + text::join(parts, "，"));
  }

  // 3. Headings.
  static const struct {
    const char* spec_key;
    const char* num;
    const char* label;
  } LEVELS[] = {{"h1", "1", "一级标题"}, {"h2", "2", "二级标题"}, {"h3", "3", "三级标题"}};
  for (const auto& lv : LEVELS) {
    // Only the root `headings` entry is marked raw, so its size is halved while the other two
    // print theirs as written.
    Record h = first_record({{&get(levels, lv.num), false},
                             {&get(spec, lv.spec_key), false},
                             {&get(headings, lv.num), true}});
    if (!h.j || !h.j->is_object()) continue;
    std::vector<std::string> parts;
    add_font_parts(*h.j, parts, "字体");
    add_size_part(h, parts);
    const Json& align = get(*h.j, "align");
    if (!empty_value(align)) {
      std::string code = text_form(align);
      parts.push_back("对齐 " + align_display(code).value_or(code));
    }
    if (!empty_value(get(*h.j, "bold"))) parts.push_back("加粗");
    lines.push_back(std::string("· ") + lv.label + "：" + text::join(parts, "，"));
  }

  // 4. Further parts.
  static const std::pair<const char*, const char*> CATS[] = {
      {"abstract", "摘要"}, {"keywords", "关键词"}, {"toc", "目录"},   {"reference", "参考文献"},
      {"title", "论文题目"}, {"table", "表格"},     {"figure", "插图"}, {"footnote", "脚注"}};
  for (const auto& [key, label] : CATS) {
    // The record under `levels` wins whenever it is not empty; `spec` is the fallback.
    const Json& v = !empty_value(get(levels, key)) ? get(levels, key) : get(spec, key);
    if (v.is_object() && !v.empty()) {
      std::vector<std::string> parts;
      add_font_parts(v, parts, "中文字体");
      lines.push_back(std::string("· ") + label + "：" + text::join(parts, "，"));
    } else if (v.is_string() && !text::strip(v.get_ref<const std::string&>()).empty()) {
      // Some parts are stored as free text, such as a sample reference; it is trimmed and
      // shortened to keep the summary line short.
      lines.push_back(std::string("· ") + label + "：" +
                      text::left(text::strip(v.get_ref<const std::string&>()), 40));
    }
  }

  // This runs before the out-of-range notes are added, so a profile with nothing but such notes
  // still says that the general rules apply.
  if (lines.empty()) lines.push_back("（未从模板提取到明确的格式要求，将按通用规范处理。）");
  // What the builder read out of range and left out: the student checks those against the
  // school's rules too.
  const Json& dropped = get(profile, std::string(format_profile::OUT_OF_RANGE_KEY));
  // Entries that are not text are passed over, and a profile without the list adds nothing.
  if (dropped.is_array())
    for (const Json& note : dropped)
      if (note.is_string()) lines.push_back("· 未采用（超出范围）：" + note.get<std::string>());
  return lines;
}

}  // namespace velmora::gui
