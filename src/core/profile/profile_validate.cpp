// The profile's judgement: shape, ranges, names and size limits.
#include "core/profile/profile_validate.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/values.h"
#include "core/profile/format_profile.h"

namespace velmora::format_profile {

namespace {

// Units and their ranges. The upper ends are what Word itself accepts (font sizes up to 1638
// pt, spacing up to 1584 pt, line spacing up to 132 lines, indents and margins up to 22
// inches), so every value inside them converts to an attribute a document can hold.
constexpr ValueRange HALF_POINTS{0, 3276, "半磅"};
constexpr ValueRange POINTS{0, 1584, "磅"};
constexpr ValueRange LINE_240THS{0, 31680, "1/240 行"};
constexpr ValueRange CENTIMETRES{0, 55.87, "厘米"};
constexpr ValueRange CHARACTERS{0, 132, "字符"};
constexpr ValueRange OUTLINE_LEVEL{0, 9, "级"};
constexpr ValueRange DIGITS{1, 9, "位"};

// FormatSpec keys whose value the fixer writes as a text (attribute values, font names).
constexpr std::string_view TEXT_KEYS[] = {"zh_font", "en_font", "size", "align", "indent_type", "line_rule"};
// Keys that name a font or a style: what reaches a document as a name must hold no control
// character (a reader cannot tell "A\u0001B" from "AB", and XML cannot hold most of them).
constexpr std::string_view NAME_KEYS[] = {"zh_font", "en_font", "font", "styleId", "name"};

const std::string ADVICE = "，请修改该项或重新提取模板画像。";

// Where in the profile a value stands, as the message names it (levels.body.sz).
class Where {
 public:
  explicit Where(std::vector<std::string>& path) : path_(path) {}
  std::string str() const { return text::join(path_, "."); }
  std::string with(std::string_view key) const {
    return path_.empty() ? std::string(key) : str() + "." + std::string(key);
  }

 private:
  std::vector<std::string>& path_;
};

// Steps into a key for as long as it lives.
class Step {
 public:
  Step(std::vector<std::string>& path, std::string key) : path_(path) { path_.push_back(std::move(key)); }
  ~Step() { path_.pop_back(); }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  std::vector<std::string>& path_;
};

[[noreturn]] void bad(const std::string& where, const std::string& want) {
  throw Error("ProfileError", "格式画像内容有误：" + where + " 应为" + want + ADVICE);
}

// A value as the message shows it: numbers in general format, texts cut short.
std::string shown(const Json& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    return "“" + (text::length(s) > 24 ? text::left(s, 24) + "…" : s) + "”";
  }
  if (v.is_number_float()) return docxutils::fmt_g(v.get<double>());
  return docxutils::py_str(v);
}

std::string range_text(const ValueRange& r) {
  return " " + docxutils::fmt_g(r.lo) + " 到 " + docxutils::fmt_g(r.hi) + " 之间的数值（单位：" +
         std::string(r.unit) + "）";
}

// Every number an engine may read out of `v`: the checker's and fixer's lenient reader, and
// for a text also its plain decimal reading, which the margins and the windows use ("1e3"
// is 1000 there, 13 to the lenient reader).
std::vector<double> readings(const Json& v) {
  std::vector<double> out;
  if (auto n = docxutils::read_num(&v)) out.push_back(n->value());
  if (v.is_string())
    if (auto f = text::parse_float(v.get_ref<const std::string&>())) out.push_back(*f);
  return out;
}

void check_range(const Json& v, const ValueRange& r, const std::string& where) {
  for (double x : readings(v))
    if (!std::isfinite(x) || x < r.lo || x > r.hi)
      throw Error("ProfileError", "格式画像内容有误：" + where + " 应为" + range_text(r) + "，现为 " +
                                      shown(v) + ADVICE);
}

bool has_control_char(std::string_view s) {
  for (char32_t cp : text::to_u32(s))
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  return false;
}

void want_object(const Json& v, const std::string& where) {
  if (!v.is_null() && !v.is_object()) bad(where, "对象（{…}）");
}

void want_text(const Json& v, const std::string& where) {
  if (!v.is_null() && !v.is_string()) bad(where, "文本");
}

// The names and numbers of one object that may carry FormatSpec keys (a requirement, a
// style summary, a heading style entry).
void check_keys(const Json& obj, const Where& at) {
  for (std::string_view key : TEXT_KEYS) want_text(member(obj, key), at.with(key));
  for (std::string_view key : NAME_KEYS) {
    const Json& v = member(obj, key);
    if (v.is_string() && has_control_char(v.get_ref<const std::string&>()))
      throw Error("ProfileError", "格式画像内容有误：" + at.with(key) + " 含有控制字符，不是有效的名称" + ADVICE);
  }
  for (const auto& [key, v] : obj.items())
    if (auto r = spec_value_range(key, obj)) check_range(v, *r, at.with(key));
}

void check_spec(const Json& spec, std::vector<std::string>& path) {
  const Where at(path);
  want_object(spec, at.str());
  if (!spec.is_object()) return;
  check_keys(spec, at);
  const Json& tiers = member(spec, "hanging_tiers");
  if (tiers.is_null()) return;
  if (!tiers.is_array()) bad(at.with("hanging_tiers"), "列表");
  Step into(path, "hanging_tiers[]");
  for (const Json& t : tiers) {
    want_object(t, at.str());
    if (!t.is_object()) continue;
    check_range(member(t, "digits"), DIGITS, at.with("digits"));
    check_range(member(t, "cm"), CENTIMETRES, at.with("cm"));
    check_range(member(t, "chars"), CHARACTERS, at.with("chars"));
  }
}

// An object of FormatSpecs by category (levels, spec.cats).
void check_spec_map(const Json& m, std::vector<std::string>& path) {
  want_object(m, Where(path).str());
  if (!m.is_object()) return;
  for (const auto& [k, v] : m.items()) {
    Step into(path, k);
    check_spec(v, path);
  }
}

// A style summary (headings.N, body) or a heading style entry (headingStyles.N): names,
// the back-filled requirement keys, and an outline level as a comment states it.
void check_style_entry(const Json& e, std::vector<std::string>& path) {
  const Where at(path);
  want_object(e, at.str());
  if (!e.is_object()) return;
  for (std::string_view key : {"styleId", "name", "xml"}) want_text(member(e, key), at.with(key));
  const Json& ol = member(e, "outline_level");
  if (!ol.is_null() && !ol.is_number()) bad(at.with("outline_level"), "数字");
  // The heading level the entry is for: its key's text, or the number.
  const Json& level = member(e, "level");
  if (!level.is_null() && !level.is_string() && !level.is_number()) bad(at.with("level"), "文本或数字");
  if (level.is_number()) check_range(level, OUTLINE_LEVEL, at.with("level"));
  check_keys(e, at);
}

// Object and list sizes and the depth, over the whole tree: a profile read from a file is no
// deeper than the parser allows, but one handed over in memory has not been through it.
void check_sizes(const Json& v, std::vector<std::string>& path) {
  if (!v.is_structured()) return;
  if (path.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH))
    throw Error("ProfileError", "格式画像内容有误：" + Where(path).str() + " 嵌套过深" + ADVICE);
  if (v.size() > MAX_PROFILE_ENTRIES)
    throw Error("ProfileError", "格式画像内容有误：" + (path.empty() ? std::string("格式画像") : Where(path).str()) +
                                    " 含 " + std::to_string(v.size()) + " 项，超过上限 " +
                                    std::to_string(MAX_PROFILE_ENTRIES) + " 项（没有学校的格式要求有这么多项）" +
                                    ADVICE);
  if (v.is_object()) {
    for (const auto& [k, c] : v.items()) {
      Step into(path, k);
      check_sizes(c, path);
    }
  } else {
    Step into(path, "[]");
    for (const Json& c : v) check_sizes(c, path);
  }
}

}  // namespace

std::optional<ValueRange> spec_value_range(std::string_view key, const Json& spec) {
  if (key == "sz") return HALF_POINTS;
  if (key == "before_pt" || key == "after_pt") return POINTS;
  if (key == "indent_chars" || key == "hanging_chars") return CHARACTERS;
  if (key == "hanging_cm") return CENTIMETRES;
  if (key == "outline_level") return OUTLINE_LEVEL;
  if (key == "line_val") {
    // Exact and minimum spacing and a value without a rule are points; automatic spacing
    // counts 240ths of a line, and so does the widest reading of a rule no engine knows.
    const Json& rule = member(spec, "line_rule");
    if (rule.is_null() || rule == "exact" || rule == "atLeast") return POINTS;
    return LINE_240THS;
  }
  return std::nullopt;
}

void validate_profile(const Json& profile) {
  if (profile.is_null()) return;
  if (!profile.is_object()) bad("格式画像", "对象（{…}）");
  std::vector<std::string> path;
  check_sizes(profile, path);

  want_text(member(profile, "source"), "source");
  const Json& hs = member(profile, "headingStyles");
  want_object(hs, "headingStyles");
  if (hs.is_object())
    for (const auto& [k, e] : hs.items()) {
      // A bare style id is an older form of the entry.
      if (e.is_string()) {
        if (has_control_char(e.get_ref<const std::string&>()))
          throw Error("ProfileError", "格式画像内容有误：headingStyles." + k + " 含有控制字符，不是有效的名称" + ADVICE);
        continue;
      }
      Step a(path, "headingStyles"), b(path, k);
      check_style_entry(e, path);
    }
  {
    const Json& headings = member(profile, "headings");
    want_object(headings, "headings");
    if (headings.is_object())
      for (const auto& [k, e] : headings.items()) {
        Step a(path, "headings"), b(path, k);
        check_style_entry(e, path);
      }
    Step a(path, "body");
    check_style_entry(member(profile, "body"), path);
  }
  {
    Step a(path, "levels");
    check_spec_map(member(profile, "levels"), path);
  }
  want_object(member(profile, "page"), "page");

  const Json& spec = member(profile, "spec");
  want_object(spec, "spec");
  if (spec.is_object()) {
    Step a(path, "spec");
    {
      Step b(path, "cats");
      check_spec_map(member(spec, "cats"), path);
    }
    const Json& page = member(spec, "page");
    want_object(page, "spec.page");
    if (page.is_object())
      for (std::string_view side : {"top_cm", "bottom_cm", "left_cm", "right_cm", "header_cm", "footer_cm"})
        check_range(member(page, side), CENTIMETRES, "spec.page." + std::string(side));
    // The copies of the categories beside `cats` (spec.h1, spec.body …).
    for (const auto& [k, v] : spec.items()) {
      if (k == "cats" || k == "page" || !v.is_object()) continue;
      Step b(path, k);
      check_spec(v, path);
    }
  }

  const Json& tables = member(profile, "tables");
  want_object(tables, "tables");
  const Json& tl = member(tables, "threeLine");
  if (!tl.is_null() && !tl.is_boolean()) bad("tables.threeLine", " true、false 或 null");
  const Json& refs = member(profile, "refExample");
  if (!refs.is_null() && !refs.is_array()) bad("refExample", "列表");
}

Json read_profile_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw Error("FileError", "输入路径是一个文件夹，不是文件：" + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("FileError", "无法读取格式画像文件：" + path);
  // Read in blocks and stop past the limit: the file may be a pipe, or larger than it said.
  std::string data;
  char block[64 * 1024];
  while (in) {
    in.read(block, sizeof block);
    data.append(block, static_cast<std::size_t>(in.gcount()));
    if (data.size() > MAX_PROFILE_FILE_BYTES)
      throw Error("ProfileError", "格式画像文件过大（超过 " + std::to_string(MAX_PROFILE_FILE_BYTES / (1024 * 1024)) +
                                      " MiB），不是有效的格式画像：" + path);
  }
  if (in.bad()) throw Error("FileError", "读取格式画像文件失败：" + path);
  Json profile = parse_json(data, "格式画像文件 " + path);
  if (!profile.is_null() && !profile.is_object())
    throw Error("ProfileError", "格式画像文件不是 JSON 对象：" + path);
  validate_profile(profile);
  return profile;
}

}  // namespace velmora::format_profile
