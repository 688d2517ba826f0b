// The profile summary block of the check and change reports.
#include <cstdio>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/styles.h"
#include "core/profile/format_profile.h"
#include "core/profile/summary_format.h"

namespace velmora::format_profile {

namespace {

const std::string DASH = "—";
const std::string SEP = " ｜ ";

// The block's own notion of "nothing there": it also skips zero, false and empty lists, so
// that a size of 0 or an empty tier list shows as "—" instead of a meaningless value.
bool counts_absent(const Json& v) {
  // A number is absent at exactly zero, but a text is absent only when it has no characters: the
  // text "0" counts as present and is shown. An object counts as absent only when it has no keys,
  // whatever its values hold.
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return true;
    case Json::value_t::string:
      return v.get_ref<const std::string&>().empty();
    case Json::value_t::boolean:
      return !v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return v.get<double>() == 0.0;
    case Json::value_t::array:
    case Json::value_t::object:
      return v.empty();
    default:
      return false;
  }
}

const Json& get(const Json& obj, std::string_view key) { return member(obj, key); }

// First candidate that does not count as absent, else null.
const Json& first_present(std::initializer_list<const Json*> candidates) {
  for (const Json* c : candidates)
    if (!counts_absent(*c)) return *c;
  // Static because the caller gets a reference: a local null would be gone once the function
  // returns.
  static const Json none = nullptr;
  return none;
}

// A map the block reads: absent counts as empty; any other kind is a broken profile, and the
// callers (who catch it and leave the block out) need to hear about it rather than get a
// summary that silently misreports.
const Json& map_at(const Json& obj, std::string_view key, std::string_view where) {
  static const Json empty = Json::object();
  const Json& v = get(obj, key);
  // This test comes before the kind check, so null, false, 0, "" and [] all pass as an empty map;
  // a value such as 5 or a list with entries reaches the throw below.
  if (counts_absent(v)) return empty;
  if (!v.is_object())
    throw Error("ProfileError",
                "格式画像中的 " + std::string(where) + std::string(key) + " 不是对象，无法生成画像摘要");
  return v;
}

// Numbers pass through and texts go to the lenient parser; a boolean, a list or an object gives
// none, as does a text the parser cannot read.
std::optional<double> as_number(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
  return std::nullopt;
}

// `fmt` must consume exactly one double. Output longer than 63 characters is cut off, not overrun.
std::string c_format(const char* fmt, double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, d);
  return buf;
}

struct LevelName {
  const char* key;
  const char* name;
};
// The keys are looked up in both `headingStyles` and `levels`, so one row joins the two sources of
// a heading's format.
constexpr LevelName LEVEL_NAMES[] = {{"1", "一级标题"}, {"2", "二级标题"}, {"3", "三级标题"}};

std::string en_font_fragment(const Json& spec) {
  const Json& en = get(spec, "en_font");
  std::string font = counts_absent(en) ? std::string(docxutils::DEFAULT_EN_FONT) +
                                             "（默认，模板未指定）"
                                       : text_form(en);
  return "英文字体 " + font;
}

// The absence test runs on the raw value, before `_pt` turns it into text: a 0 would become the
// text "0", which no longer counts as absent.
std::string size_fragment(const Json& size) {
  return "字号 " + (counts_absent(size) ? DASH : text_form(_pt(size)));
}

// The requirement under `levels` wins over the style read into `headingStyles`, which only fills
// what the requirement leaves absent. With levels.1 = {"sz": 32} and a style size of 15, `sz` is
// chosen and shown as 16.
std::string heading_line(const LevelName& lv, const Json& heading_styles, const Json& levels) {
  const Json& entry = map_at(heading_styles, lv.key, "headingStyles 的 ");
  const Json& spec = map_at(levels, lv.key, "levels 的 ");
  std::vector<std::string> parts;
  const Json& sid = get(entry, "styleId");
  parts.push_back(counts_absent(sid) ? "样式（未提取）" : "样式 `" + text_form(sid) + "`");
  const Json& zh = first_present({&get(spec, "zh_font"), &get(spec, "font"), &get(entry, "font")});
  parts.push_back("中文字体 " + (counts_absent(zh) ? DASH : text_form(zh)));
  parts.push_back(en_font_fragment(spec));
  parts.push_back(
      size_fragment(first_present({&get(spec, "size"), &get(spec, "sz"), &get(entry, "size")})));
  const Json& align = get(spec, "align");
  if (!counts_absent(align)) parts.push_back("对齐 " + text_form(align));
  return "- " + std::string(lv.name) + " L" + lv.key + "：" + text::join(parts, SEP);
}

// Unlike a heading row, this has no style entry to fall back on: a missing `body` entry still
// gives the line, with a dash for each value but the English font, which shows the default.
std::string body_line(const Json& levels) {
  const Json& spec = map_at(levels, "body", "levels 的 ");
  std::vector<std::string> parts;
  const Json& zh = first_present({&get(spec, "zh_font"), &get(spec, "font")});
  parts.push_back("中文字体 " + (counts_absent(zh) ? DASH : text_form(zh)));
  parts.push_back(en_font_fragment(spec));
  parts.push_back(size_fragment(first_present({&get(spec, "size"), &get(spec, "sz")})));
  const Json& indent = first_present({&get(spec, "indent_chars"), &get(spec, "firstLineChars")});
  parts.push_back("首行缩进 " + (counts_absent(indent) ? DASH : text_form(indent)));
  const Json& line = first_present({&get(spec, "line_val"), &get(spec, "line")});
  parts.push_back("行距 " + (counts_absent(line) ? DASH : text_form(line)));
  return "- 正文：" + text::join(parts, SEP);
}

// Only null gives the dash, not `counts_absent`: a margin of 0 is a real setting and shows as
// 0.00cm.
std::string margin_side(const Json& page, std::string_view side) {
  // A MarginRecord read from a document always has all four sides; a hand-edited one may not.
  const Json& v = get(page, side);
  return v.is_null() ? DASH : _cm(v);
}

// A single value that is neither list nor object, such as one example kept as plain text, counts
// as one entry.
std::size_t entry_count(const Json& v) {
  if (counts_absent(v)) return 0;
  return v.is_array() || v.is_object() ? v.size() : 1;
}

}  // namespace

// Strings are returned directly because `dump` would put them in quotes.
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return text::format_real(v.get<double>());
  return v.dump();
}

// A number above 20 is taken as half-points and halved, any other as points: 21 gives "10.5", 24
// gives "12", 12 stays "12". A value that reads as no number comes back unchanged, for `text_form`
// to show as it stands.
Json _pt(const Json& v) {
  std::optional<double> n = as_number(v);
  if (!n) return v;
  if (*n > 20) {
    // One decimal is always written, so stripping zeros stops at the point at the latest: 40 goes
    // "20.0", "20.", "20" and keeps its own zero.
    std::string s = c_format("%.1f", *n / 2.0);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return c_format("%g", *n);
}

// 1134 gives "2.00cm" (1134 / 567); a value that reads as no number is shown unconverted.
std::string _cm(const Json& v) {
  std::optional<double> n = as_number(v);
  if (!n) return text_form(v);
  return c_format("%.2fcm", *n / 567.0);
}

// Throws ProfileError when a map it reads is of another kind. The lines are gathered locally and
// joined at the end, so a caller never receives half a summary.
std::string profile_summary_block(const Json& profile) {
  if (counts_absent(profile))
    return "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
           "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";
  if (!profile.is_object())
    throw Error("ProfileError", "格式画像不是 JSON 对象，无法生成画像摘要");

  const Json& heading_styles = map_at(profile, "headingStyles", "");
  const Json& levels = map_at(profile, "levels", "");
  const Json& page = map_at(profile, "page", "");
  const Json& spec = map_at(profile, "spec", "");

  const Json& source = get(profile, "source");
  const Json& count = get(profile, "comment_count");
  // Kept apart from the value because a `comment_count` holding null also prints as 0, yet does
  // not lead to the no-comments warning below.
  bool count_missing = !profile.contains("comment_count");

  std::vector<std::string> lines;
  lines.push_back("### 学校模板画像摘要（来源：`" +
                  (counts_absent(source) ? std::string("（未知）") : text_form(source)) + "`）");
  lines.push_back("> 批注 " + (count.is_null() ? std::string("0") : text_form(count)) +
                  " 条 ｜ 标题样式 " + std::to_string(heading_styles.size()) +
                  " 级 ｜ per-level 要素 " + std::to_string(levels.size()) + " 组");
  for (const LevelName& lv : LEVEL_NAMES) lines.push_back(heading_line(lv, heading_styles, levels));
  lines.push_back(body_line(levels));
  if (!page.empty())
    lines.push_back("- 页边距：上 " + margin_side(page, "top") + SEP + "下 " +
                    margin_side(page, "bottom") + SEP + "左 " + margin_side(page, "left") + SEP +
                    "右 " + margin_side(page, "right"));

  std::size_t examples = entry_count(get(profile, "refExample"));
  // A requirement under `levels` or `spec` is enough, so the line can say the format was extracted
  // with 0 examples.
  bool ref_found = examples > 0 || !counts_absent(get(levels, "reference")) ||
                   !counts_absent(get(spec, "reference"));
  lines.push_back("- 参考文献格式：" +
                  (ref_found ? "已提取（" + std::to_string(examples) + " 条例）"
                             : std::string("未提取")));

  bool no_comments =
      count_missing || (count.is_number() && !count.is_null() && count.get<double>() == 0.0);
  // A template profile always carries the level entries, often empty; what warning A is for
  // is a template that yielded no heading format at all, from styles or from comments.
  bool no_heading_format = true;
  for (const char* lv : {"1", "2", "3"})
    if (!counts_absent(get(levels, lv))) no_heading_format = false;
  // At most one warning is added. A template with neither heading formats nor comments gets this
  // one, since the comment warning speaks of values taken from its styles.
  if (heading_styles.empty() && no_heading_format) {
    lines.push_back("");
    lines.push_back("⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。");
    lines.push_back("> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。");
    lines.push_back("> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。");
  } else if (no_comments) {
    lines.push_back("");
    lines.push_back("⚠️ 该模板**未检测到批注**：以下要素来自模板样式定义，可能与学校要求有出入。");
    lines.push_back("> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。");
  }
  return text::join(lines, "\n") + "\n";
}

}  // namespace velmora::format_profile
