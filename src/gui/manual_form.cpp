/*
 * Lays out the manual format form as rows of label, key and kind, then turns the texts typed into
 * those rows into a format profile. Form keys tie the parts together: the row builder composes
 * each key from a prefix and a field name, and the profile builder and the fault check take the
 * same keys apart again. Typed values are read through one small reader and a few parsers that
 * give nothing for blank or unreadable input, so the builder leaves such entries out, while the
 * fault check reports unreadable numbers. The tail writes values as one-line JSON, used for the
 * hashed profile name and the remembered file.
 */
#include "gui/manual_form.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "base/text.h"
#include "core/docx/values.h"
#include "core/profile/profile_validate.h"
#include "gui/profile_values.h"

namespace velmora::gui {

using Json = nlohmann::ordered_json;

const std::vector<std::string> _MANUAL_ZH_FONTS{"宋体", "黑体", "仿宋", "楷体", "微软雅黑"};
const std::vector<std::string> _MANUAL_EN_FONTS{"Times New Roman", "Arial", "Calibri"};
// Taken from the size table so that a name offered here is one the table knows; the list keeps the
// table's order.
const std::vector<std::string> _MANUAL_SIZES = [] {
  std::vector<std::string> out;
  for (const auto& [name, pt] : _CN_SIZE_PT) out.emplace_back(name);
  return out;
}();
// Holds the display names, not the codes. SpecBuilder::align turns the chosen name back into its
// code.
const std::vector<std::string> _MANUAL_ALIGNS = [] {
  std::vector<std::string> out;
  for (const auto& [code, name] : ALIGN_DISPLAY) out.emplace_back(name);
  return out;
}();
// m_line and manual_value_faults recognise these entries by how they begin ("单倍", "1.5", "2倍",
// "固定", "最小"). Rewording the start of an entry without changing both would make the chosen spacing
// drop out of the profile.
const std::vector<std::string> _MANUAL_LINE_TYPES{"单倍行距", "1.5倍行距", "2倍行距", "固定值(磅)",
                                                  "最小值(磅)"};

// Appends the rows from top to bottom, and that order is also the order in which
// manual_value_faults returns its findings. The field names after each prefix must match those
// SpecBuilder and build_manual_profile ask for, since nothing else links a row to the profile.
std::vector<FormRow> _build_manual_form() {
  std::vector<FormRow> rows;
  // The three empty optionals mark a section header, and the fault check skips a row without key
  // or kind.
  auto header = [&](const std::string& title) {
    rows.push_back({title, std::nullopt, std::nullopt, std::nullopt});
  };
  auto field = [&](const std::string& label, const std::string& key, const std::string& kind,
                   const std::string& hint) { rows.push_back({label, key, kind, hint}); };
  // The five fields the abstract body and the reference entries share.
  auto text_block = [&](const std::string& prefix, const char* zh_hint) {
    field("中文字体", prefix + "zh_font", "zh_font", zh_hint);
    field("英文字体", prefix + "en_font", "en_font", "英文如 Times New Roman");
    field("字号", prefix + "size", "size", "如 小四");
    field("行距类型", prefix + "line_type", "line_type", "");
    field("行距值", prefix + "line_val", "line_val", "固定/最小值时填磅");
  };
  auto title_block = [&](const std::string& prefix, const char* zh_hint, const char* size_hint) {
    field("中文字体", prefix + "zh_font", "zh_font", zh_hint);
    field("英文字体", prefix + "en_font", "en_font", "英文如 Times New Roman");
    field("字号", prefix + "size", "size", size_hint);
  };

  header("全局默认（留空=通用规范）");
  field("英文字体（默认 Times New Roman）", "global_en_font", "en_font",
        "所有类目的英文/拉丁字体默认取值；某类目单独填了则覆盖此项");

  static const std::pair<int, const char*> LEVELS[] = {
      {1, "① 一级标题"}, {2, "② 二级标题"}, {3, "③ 三级标题"}};
  for (const auto& [n, title] : LEVELS) {
    header(title);
    // Gives keys such as "1_zh_font" and "3_line_val". build_manual_profile uses the same "1_" to
    // "3_" prefixes.
    const std::string p = std::to_string(n) + "_";
    field("中文字体", p + "zh_font", "zh_font", "中文如 黑体");
    field("英文字体", p + "en_font", "en_font", "英文如 Times New Roman");
    field("字号", p + "size", "size", "如 小二");
    field("对齐方式", p + "align", "align", "");
    field("加粗", p + "bold", "bold", "是否加粗");
    field("段前间距", p + "before", "before", "单位：磅");
    field("段后间距", p + "after", "after", "单位：磅");
    field("行距类型", p + "line_type", "line_type", "");
    field("行距值", p + "line_val", "line_val", "固定/最小值时填磅");
  }

  header("正文");
  field("中文字体", "body_zh_font", "zh_font", "中文如 宋体");
  field("英文字体", "body_en_font", "en_font", "英文如 Times New Roman");
  field("字号", "body_size", "size", "如 小四");
  field("对齐方式", "body_align", "align", "");
  field("行距类型", "body_line_type", "line_type", "");
  field("行距值", "body_line_val", "line_val", "固定/最小值时填磅");
  field("首行缩进", "body_indent", "indent", "单位：字符");

  header("摘要·标题");
  // "abs_t_" extends "abs_", the prefix of the body rows below. The keys stay apart because no
  // field name begins with "t_": "abs_t_size" is the title's, "abs_size" the body's.
  title_block("abs_t_", "中文如 黑体", "如 小二");
  header("摘要·正文");
  text_block("abs_", "中文如 宋体");

  header("参考文献（引用格式默认 GB/T 7714 顺序编码制）");
  // While this box is ticked, the "ref_t_" and "ref_i_" rows are neither built into the profile
  // nor judged.
  field("引用默认格式（GB/T 7714）", "ref_use_default", "ref_default", "勾选则下方参考文献项无需填写");
  header("参考文献·标题");
  title_block("ref_t_", "中文如 黑体", "如 小四");
  header("参考文献·条目");
  text_block("ref_i_", "中文如 宋体");
  // One hanging indent for each digit count of the entry number: key "ref_i_hanging_2" covers
  // entries 10 to 99 and becomes the tier with digits 2.
  static const char* const TIERS[] = {"1-9 条·悬挂缩进", "10-99 条·悬挂缩进", "100-999 条·悬挂缩进"};
  for (int t = 1; t <= 3; ++t)
    field(TIERS[t - 1], "ref_i_hanging_" + std::to_string(t), "num", "单位：字符");

  header("页面边距（留空用通用规范 2.5 厘米）");
  static const std::pair<const char*, const char*> SIDES[] = {
      {"上", "top"}, {"下", "bottom"}, {"左", "left"}, {"右", "right"}};
  // The labels are bare sides such as "上", which read well under the margin header; a fault
  // message adds "边距" to them because it has no header beside it.
  for (const auto& [label, side] : SIDES) field(label, std::string("page_") + side, "num", "厘米");
  return rows;
}

const std::vector<FormRow>& _MANUAL_FORM() {
  // A function-local static is initialised on the first call, and C++ makes that initialisation
  // run once even when threads race for it.
  static const std::vector<FormRow> form = _build_manual_form();
  return form;
}

namespace {

// Reads the form values with one rule for what counts as filled in, so the builder and the fault
// check agree on it. It keeps a reference, so the JSON must outlive it.
class Values {
 public:
  explicit Values(const Json& v) : v_(v) {}

  // The typed text of `key`; nullopt when absent or empty.
  std::optional<std::string> text(const std::string& key) const {
    // Values that are not an object read as a form with nothing filled in. A key that holds
    // neither null nor text throws, so asking for the text of a ticked box, which holds a boolean,
    // is an error.
    if (!v_.is_object()) return std::nullopt;
    auto it = v_.find(key);
    if (it == v_.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument("表单项 " + key + " 不是文本");
    const std::string& s = it->get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return s;
  }
  bool ticked(const std::string& key) const {
    if (!v_.is_object()) return false;
    auto it = v_.find(key);
    // Unlike text(), another kind of value does not throw here: the string "true" counts as not
    // ticked.
    return it != v_.end() && it->is_boolean() && it->get<bool>();
  }

 private:
  const Json& v_;
};

// Gives nothing both for a blank field and for a text that does not parse. A caller that has to
// tell the two apart must look at the typed text first, as the fault check does.
std::optional<double> m_num(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return text::parse_float(*s);
}

// Size name or points, as half-points with the typed text; none when it is no size or 0.
std::optional<std::pair<long long, std::string>> m_sz(const std::optional<std::string>& s) {
  if (!s || s->empty()) return std::nullopt;
  // The name table is tried before the number, so a list entry and a typed point size both work.
  std::optional<double> pt = size_name_points(*s);
  if (!pt) pt = m_num(s);
  // The limit keeps the doubled value well inside long long; casting an infinite or larger value
  // would be undefined.
  if (!pt || !std::isfinite(*pt) || std::fabs(*pt) > 1e9) return std::nullopt;
  // Half-points are cut, not rounded: "10.5" gives 21, "12.3" gives 24.6 and so 24, and "0.4"
  // gives 0.8 and so 0, which counts as no size.
  long long sz = static_cast<long long>(std::trunc(*pt * 2));
  if (sz == 0) return std::nullopt;
  return std::make_pair(sz, *s);
}

std::optional<std::pair<std::string, Json>> m_line(const std::optional<std::string>& rule,
                                                   const std::optional<std::string>& value) {
  if (!rule || rule->empty()) return std::nullopt;
  if (text::starts_with(*rule, "单倍")) return std::make_pair(std::string("single"), Json(240));
  if (text::starts_with(*rule, "1.5")) return std::make_pair(std::string("auto"), Json(360));
  if (text::starts_with(*rule, "2倍")) return std::make_pair(std::string("auto"), Json(480));
  auto v = m_num(value);
  if (text::starts_with(*rule, "固定")) {
    if (!v) return std::nullopt;
    return std::make_pair(std::string("exact"), Json(*v));
  }
  if (text::starts_with(*rule, "最小")) {
    if (!v) return std::nullopt;
    return std::make_pair(std::string("atLeast"), Json(*v));
  }
  return std::nullopt;
}

// Collects the spec of one category, adding an entry just for what was filled in, so an empty spec
// means the category was left blank. Both reference members point at objects of the caller, which
// must outlive the builder.
struct SpecBuilder {
  const Values& vals;
  const std::optional<std::string>& global_en;
  std::string prefix;
  Json spec = Json::object();

  // Joins prefix and field into the form key: "body_" and "size" read "body_size".
  std::optional<std::string> f(const std::string& field) const { return vals.text(prefix + field); }
  void fonts() {
    if (auto zh = f("zh_font")) spec["zh_font"] = *zh;
    // The category's own Latin font wins over the global one. A global font alone makes the spec
    // non-empty, so typing just "Arial" there writes every category that is built with this
    // method.
    if (auto en = f("en_font")) spec["en_font"] = *en;
    else if (global_en) spec["en_font"] = *global_en;
  }
  void size() {
    if (auto s = m_sz(f("size"))) {
      // Keeps both forms: the half-points as a number and the text as it was typed.
      spec["sz"] = s->first;
      spec["size"] = s->second;
    }
  }
  void align() {
    // A name align_code does not know leaves the alignment out.
    if (auto a = f("align"))
      if (auto code = align_code(*a)) spec["align"] = *code;
  }
  void line() {
    if (auto l = m_line(f("line_type"), f("line_val"))) {
      spec["line_rule"] = l->first;
      spec["line_val"] = l->second;
    }
  }
};

}  // namespace

Json build_manual_profile(const Json& values) {
  const Values vals(values);
  // Read once and shared by all builders below, which refer to this variable, so it must stay in
  // scope until the last of them is done.
  const std::optional<std::string> g = vals.text("global_en_font");
  Json levels = Json::object();

  for (const char* level : {"1", "2", "3"}) {
    SpecBuilder b{vals, g, std::string(level) + "_"};
    b.fonts();
    b.size();
    b.align();
    // Written just when ticked. An unticked box says nothing about bold; it does not ask for plain
    // text.
    if (vals.ticked(b.prefix + "bold")) b.spec["bold"] = true;
    if (auto v = m_num(b.f("before"))) b.spec["before_pt"] = *v;
    if (auto v = m_num(b.f("after"))) b.spec["after_pt"] = *v;
    b.line();
    if (!b.spec.empty()) levels[level] = b.spec;
  }

  {
    SpecBuilder b{vals, g, "body_"};
    b.fonts();
    b.size();
    b.align();
    b.line();
    // A typed 0 is a value like any other and gives indent_chars 0, which differs from a blank
    // field, where neither entry is written.
    if (auto v = m_num(b.f("indent"))) {
      b.spec["indent_chars"] = *v;
      b.spec["indent_type"] = "first";
    }
    if (!b.spec.empty()) levels["body"] = b.spec;
  }
  {
    SpecBuilder b{vals, g, "abs_t_"};
    b.fonts();
    b.size();
    if (!b.spec.empty()) levels["abstract_title"] = b.spec;
  }
  {
    SpecBuilder b{vals, g, "abs_"};
    b.fonts();
    b.size();
    b.line();
    if (!b.spec.empty()) levels["abstract"] = b.spec;
  }

  // The bare citation marker. Each path below puts "reference" into the levels with this style and
  // format, whether or not a reference row was filled in.
  Json marker = Json::object();
  marker["style"] = "gb7714";
  marker["format"] = "sequential";
  if (vals.ticked("ref_use_default")) {
    levels["reference"] = marker;
  } else {
    SpecBuilder t{vals, g, "ref_t_"};
    t.fonts();
    t.size();
    if (!t.spec.empty()) levels["reference_heading"] = t.spec;
    SpecBuilder e{vals, g, "ref_i_"};
    e.fonts();
    e.size();
    e.line();
    Json tiers = Json::array();
    // Blank tiers are skipped, and the digits entry says which tier a value belongs to: filling in
    // just the second row gives one tier with digits 2.
    for (int digits = 1; digits <= 3; ++digits)
      if (auto v = m_num(e.f("hanging_" + std::to_string(digits)))) {
        Json tier = Json::object();
        tier["digits"] = digits;
        tier["chars"] = *v;
        tiers.push_back(tier);
      }
    if (!tiers.empty()) {
      e.spec["hanging_tiers"] = tiers;
      e.spec["indent_type"] = "hanging";
    }
    // Tested before style and format are added, since those would make the spec non-empty.
    if (e.spec.empty()) {
      levels["reference"] = marker;
    } else {
      e.spec["style"] = "gb7714";
      e.spec["format"] = "sequential";
      levels["reference"] = e.spec;
    }
  }

  // Written in full whatever was typed: level 1 maps to styleId "Heading1" and name "标题 1".
  Json heading_styles = Json::object();
  for (int n = 1; n <= 3; ++n) {
    Json entry = Json::object();
    entry["styleId"] = "Heading" + std::to_string(n);
    entry["name"] = "标题 " + std::to_string(n);
    heading_styles[std::to_string(n)] = entry;
  }

  Json page = Json::object();
  static const std::pair<const char*, const char*> MARGINS[] = {
      {"page_top", "top_cm"}, {"page_bottom", "bottom_cm"}, {"page_left", "left_cm"},
      {"page_right", "right_cm"}};
  for (const auto& [key, cm] : MARGINS)
    if (auto v = m_num(vals.text(key))) page[cm] = *v;

  // The categories in their fixed order, whatever order the steps above filled them in.
  Json ordered = Json::object();
  // A category missing from this list is dropped from the profile even if it was filled in above,
  // so a new one has to be added here too. The order holds because ordered_json keeps insertion
  // order.
  for (const char* cat : {"1", "2", "3", "body", "abstract_title", "abstract", "reference_heading",
                          "reference"})
    if (levels.contains(cat)) ordered[cat] = levels[cat];

  Json profile = Json::object();
  profile["source"] = "手动填写格式";
  profile["manual"] = true;
  profile["comment_count"] = 0;
  profile["headingStyles"] = heading_styles;
  profile["levels"] = ordered;
  // The inner braces read as a key and its value, so this makes an object with the one member
  // "page". With no margin typed, "spec" is absent altogether.
  if (!page.empty()) profile["spec"] = Json{{"page", page}};
  return profile;
}

namespace {

// What the margin header of the form promises for a side left blank.
constexpr double BLANK_MARGIN_CM = 2.5;

// The margin rows in pairs, with the extent of the A4 page they share: the form has no paper
// to look at, and A4 is the page Word opens.
struct MarginPair {
  const char* first;
  const char* second;
  const char* name;
  long long extent;
  const char* extent_name;
};
constexpr MarginPair MARGIN_PAIRS[] = {
    {"page_top", "page_bottom", "上下边距", docxutils::A4_HEIGHT_TWIPS, "页高"},
    {"page_left", "page_right", "左右边距", docxutils::A4_WIDTH_TWIPS, "页宽"},
};

}  // namespace

// Judges the typed texts row by row, then looks at opposite margins together. Faults gather in a
// map by key, so a row has one message at most. A value of the wrong kind in a row it reads
// throws, as in the builder.
std::vector<std::pair<std::string, std::string>> manual_value_faults(const Json& values) {
  const Values vals(values);
  const bool default_refs = vals.ticked("ref_use_default");
  std::map<std::string, std::string> found;  // by key; returned in form order
  // The range of `key` in the field's own words: "段后间距应为 0 到 1584 磅".
  auto range_words = [](const FormRow& row, const std::string& key, const Json& spec, double scale,
                        const char* unit) -> std::optional<std::string> {
    // The range may depend on `spec`, as with line spacing. `scale` converts stored units to those
    // of the form: sizes are stored in half-points, so 2 gives points, while the other rows pass
    // 1.
    const std::optional<format_profile::ValueRange> r = format_profile::spec_value_range(key, spec);
    if (!r) return std::nullopt;
    std::string label = row.label;
    if (text::starts_with(*row.key, "page_")) label += "边距";
    // An amount a document cannot hold (an indent below 0.01 character) is refused too, so
    // the words name the smallest one beside 0: "首行缩进应为 0，或 0.01 到 132 字符".
    if (r->step > 0 && r->lo == 0)
      return label + "应为 0，或 " + plain_number(r->step / scale) + " 到 " + plain_number(r->hi / scale) + " " +
             unit;
    return label + "应为 " + plain_number(r->lo / scale) + " 到 " + plain_number(r->hi / scale) + " " + unit;
  };
  // A typed number is refused when it does not read as one ("2字符", "2.5厘米": the builder
  // would drop it without a word) or when the profile check would refuse it.
  auto judge = [&](const FormRow& row, const std::string& key, const std::optional<std::string>& typed,
                   const Json& spec, const char* unit) {
    // A blank field is no fault here; the one case where a value is required, line spacing, is
    // handled by its own branch.
    if (!typed) return;
    const std::optional<double> v = m_num(typed);
    if (v && format_profile::value_passes(key, Json(*v), spec)) return;
    const std::optional<std::string> words = range_words(row, key, spec, 1, unit);
    if (!v) found[*row.key] = words ? *words + "，只填数字" : row.label + "只填数字";
    else if (words) found[*row.key] = *words;
  };
  for (const FormRow& row : _MANUAL_FORM()) {
    if (!row.key || !row.kind) continue;
    const std::string& key = *row.key;
    const std::string& kind = *row.kind;
    // Rows the builder does not read are not judged either.
    if (default_refs && (text::starts_with(key, "ref_t_") || text::starts_with(key, "ref_i_"))) continue;
    static const char* const JUDGED_KINDS[] = {"size", "before", "after", "indent", "line_val", "num"};
    // This filter has to come before the text is read: a ticked "bold" row holds a boolean, and
    // Values::text would throw on it.
    if (std::find(std::begin(JUDGED_KINDS), std::end(JUDGED_KINDS), kind) == std::end(JUDGED_KINDS)) continue;
    const std::optional<std::string> typed = vals.text(key);
    if (kind == "size") {
      if (!typed) continue;
      if (auto s = m_sz(typed)) {
        // Checks the cut half-points, the number that goes into the profile, not the typed points.
        if (!format_profile::value_passes("sz", Json(s->first), Json::object()))
          found[key] = range_words(row, "sz", Json::object(), 2, "磅").value_or("");
      } else if (m_num(typed)) {
        found[key] = range_words(row, "sz", Json::object(), 2, "磅").value_or("");  // 0, or past any size
      } else {
        // Only a hand-edited remembered file holds such a text: the list offers none.
        found[key] = "字号请从列表中选择";
      }
    } else if (kind == "before") {
      judge(row, "before_pt", typed, Json::object(), "磅");
    } else if (kind == "after") {
      judge(row, "after_pt", typed, Json::object(), "磅");
    } else if (kind == "indent") {
      judge(row, "indent_chars", typed, Json::object(), "字符");
    } else if (kind == "line_val") {
      // The value counts only beside a fixed or minimum spacing, in points; there it is needed.
      const std::string prefix = key.substr(0, key.size() - std::string("line_val").size());
      // Cutting the field name off the key leaves the category prefix: "ref_i_line_val" gives
      // "ref_i_", so the rule is read from "ref_i_line_type".
      const std::optional<std::string> rule = vals.text(prefix + "line_type");
      const bool fixed = rule && text::starts_with(*rule, "固定");
      if (!fixed && !(rule && text::starts_with(*rule, "最小"))) continue;
      // The rule goes along because the check and the range are asked for this kind of spacing.
      // The names match those m_line writes.
      const Json spec{{"line_rule", fixed ? "exact" : "atLeast"}};
      if (typed) judge(row, "line_val", typed, spec, "磅");
      else if (auto words = range_words(row, "line_val", spec, 1, "磅"))
        found[key] = *words + (fixed ? "，固定值不能留空" : "，最小值不能留空");
    } else if (kind == "num" && text::starts_with(key, "page_")) {
      // "page_top" without its first five characters is "top", which gives the profile's name
      // "top_cm".
      judge(row, key.substr(5) + "_cm", typed, Json::object(), "厘米");
    } else if (kind == "num") {
      // A hanging indent tier, in characters.
      judge(row, "hanging_chars", typed, Json::object(), "字符");
    }
  }
  // Two opposite margins that leave less than half the page for text make Word lay the text
  // out a few characters wide; a side refused on its own is corrected first.
  for (const MarginPair& pair : MARGIN_PAIRS) {
    const std::optional<std::string> a = vals.text(pair.first), b = vals.text(pair.second);
    // Two blank sides are left alone.
    if ((!a && !b) || found.count(pair.first) || found.count(pair.second)) continue;
    const std::optional<double> cm_a = a ? m_num(a) : BLANK_MARGIN_CM, cm_b = b ? m_num(b) : BLANK_MARGIN_CM;
    if (!cm_a || !cm_b) continue;
    const Json ja(*cm_a), jb(*cm_b);
    // Compares in twips, the unit of the page extent.
    const std::optional<long long> ta = docxutils::_cm_to_twips(&ja), tb = docxutils::_cm_to_twips(&jb);
    if (ta && tb && docxutils::margins_leave_room(pair.extent, *ta, *tb)) continue;
    // Turns half the extent into centimetres, at 1440 twips to the inch: an extent of 16838 halves
    // to 8419, and 8419 * 2.54 / 1440 rounds to 14.85.
    const double half_cm = docxutils::round_half_even(static_cast<double>(pair.extent / 2) * 2.54 / 1440.0, 2);
    const std::string words = std::string(pair.name) + "合计应不超过 " + plain_number(half_cm) + " 厘米（A4 " +
                              pair.extent_name + "的一半）";
    // The message goes to the typed sides. With 18 on the left and the right blank, the sum is
    // 20.5 cm and just the left row is marked.
    if (a) found[pair.first] = words;
    if (b) found[pair.second] = words;
  }
  std::vector<std::pair<std::string, std::string>> faults;
  // Walking the form again turns the map's key order into form order.
  for (const FormRow& row : _MANUAL_FORM())
    if (row.key && found.count(*row.key)) faults.emplace_back(*row.key, found[*row.key]);
  return faults;
}

// Writes objects and arrays itself, to control separators and key order, and leaves scalars to the
// library or format_real. `sort_keys` is passed down, so nested objects are sorted too. Empty
// containers give "{}" and "[]".
std::string compact_json(const Json& v, bool sort_keys) {
  if (v.is_object()) {
    // Points at the values instead of copying them; this holds as `v` is not changed during the
    // call.
    std::vector<std::pair<std::string, const Json*>> items;
    for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(it.key(), &it.value());
    // Byte order of UTF-8 is code-point order.
    if (sort_keys)
      std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // The cast matters where plain char is signed: bytes from 0x80 up would compare as
        // negative and put Chinese keys before ASCII ones.
        return std::lexicographical_compare(
            a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
      });
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      out += Json(items[i].first).dump(-1, ' ', false);
      out += ": ";
      out += compact_json(*items[i].second, sort_keys);
    }
    return out + "}";
  }
  if (v.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += compact_json(v[i], sort_keys);
    }
    return out + "]";
  }
  if (v.is_number_float()) return text::format_real(v.get<double>());
  // Bytes that are not valid UTF-8 in a string value become U+FFFD instead of making dump throw.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The same values give the same name whatever order they were filled in, because the text is
// hashed with sorted keys. Any change to how compact_json writes a value changes the names.
std::string manual_profile_file_name(const Json& values) {
  Json copy = values.is_object() ? values : Json::object();
  // Works on a copy, so the caller's values keep the entry.
  copy.erase("_remember");
  const std::string text = compact_json(copy, true);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 不可用");
  static const char* const HEX = "0123456789abcdef";
  std::string hex;
  // Each byte gives two digits, high half first (0x3f gives "3" and "f"), so five bytes fill the
  // ten digits.
  for (unsigned int i = 0; i < len && hex.size() < 10; ++i) {
    hex += HEX[md[i] >> 4];
    hex += HEX[md[i] & 15];
  }
  return "vlm_manual_profile_" + hex.substr(0, 10) + ".json";
}

// Keeps the keys in the order they were given, unlike the hashed text. "_remember" is taken out of
// the values because the file states it as its own "remember" entry.
std::string manual_config_text(const Json& values) {
  Json doc = Json::object();
  Json v = values.is_object() ? values : Json::object();
  v.erase("_remember");
  doc["values"] = v;
  doc["remember"] = true;
  return compact_json(doc, false);
}

}  // namespace velmora::gui
