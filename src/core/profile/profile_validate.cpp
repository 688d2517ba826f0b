// The profile's judgement: shape, ranges, names and size limits.
#include "core/profile/profile_validate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/schema_order.h"
#include "core/docx/values.h"
#include "core/profile/format_profile.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::format_profile {

namespace {

// Units and their ranges. The upper ends are what Word itself accepts (font sizes from 1 to
// 1638 pt, spacing up to 1584 pt, line spacing up to 132 lines, indents and margins up to 22
// inches), so every value inside them converts to an attribute a document can hold; a paper's
// own numbers are read within the same limits (core/docx/paper_numbers.h). Spacing before may
// be negative: a template's style can say so (w:before="-30"), and the builder reads it as it
// stands. Where a document counts in steps that a small amount falls below (hundredths of a
// character, twips, the whole points and 240ths of a line the line spacing is written in), an
// amount below the step other than 0 is refused: it would be written as none.
constexpr ValueRange HALF_POINTS{docxutils::MIN_SIZE_HALF_POINTS, docxutils::MAX_SIZE_HALF_POINTS, "半磅"};
constexpr ValueRange POINTS{0, docxutils::MAX_SPACING_POINTS, "磅"};
constexpr ValueRange POINTS_BEFORE{-docxutils::MAX_SPACING_POINTS, docxutils::MAX_SPACING_POINTS, "磅"};
constexpr ValueRange LINE_POINTS{0, docxutils::MAX_SPACING_POINTS, "磅", 1};
constexpr ValueRange LINE_240THS{0, docxutils::MAX_LINE_240THS, "1/240 行", 1};
constexpr ValueRange CENTIMETRES{0, docxutils::MAX_LENGTH_CM, "厘米"};
constexpr ValueRange HANGING_CENTIMETRES{0, docxutils::MAX_LENGTH_CM, "厘米", 0.001};
constexpr ValueRange CHARACTERS{0, docxutils::MAX_INDENT_CHARS, "字符", 0.01};
constexpr ValueRange OUTLINE_LEVEL{0, 9, "级"};
constexpr ValueRange DIGITS{1, 9, "位"};

// FormatSpec keys whose value the fixer writes as a text (attribute values, font names).
constexpr std::string_view TEXT_KEYS[] = {"zh_font", "en_font", "size", "align", "indent_type", "line_rule"};
// Keys that name a font or a style: what reaches a document as a name must hold no control
// character (a reader cannot tell "A\u0001B" from "AB", and XML cannot hold most of them).
constexpr std::string_view NAME_KEYS[] = {"zh_font", "en_font", "font", "styleId", "name"};

const std::string PREFIX = "格式画像内容有误：";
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
  throw Error("ProfileError", PREFIX + where + " 应为" + want + ADVICE);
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

bool in_range(const Json& v, const ValueRange& r) {
  for (double x : readings(v))
    if (!std::isfinite(x) || x < r.lo || x > r.hi) return false;
  return true;
}

bool below_step(const Json& v, const ValueRange& r) {
  for (double x : readings(v))
    if (x != 0 && std::fabs(x) < r.step) return true;
  return false;
}

std::string step_text(const ValueRange& r) {
  return " 0，或 " + docxutils::fmt_g(r.step) + " 到 " + docxutils::fmt_g(r.hi) + " 之间的数值（单位：" +
         std::string(r.unit) + "；更小的值文档中写作 0）";
}

bool has_control_char(std::string_view s) {
  for (char32_t cp : text::to_u32(s))
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  return false;
}

// The place the engines read a requirement's value from, for a value found at `where` (the
// dotted path of its object and key): levels.<category>.<key>, with the comment categories
// h1 to h3 under the heading levels "1" to "3"; spec.page and the hanging tiers as they stand.
std::string canonical_place(std::string_view key, const std::string& where) {
  const std::vector<std::string> parts = text::split(where, ".");
  std::string cat;
  if (parts.size() == 3 && (parts[0] == "headingStyles" || parts[0] == "headings" || parts[0] == "levels"))
    cat = parts[1];
  else if (parts.size() == 2 && parts[0] == "body")
    cat = "body";
  else if (parts.size() == 4 && parts[0] == "spec" && parts[1] == "cats")
    cat = parts[2];
  else if (parts.size() == 3 && parts[0] == "spec" && parts[1] != "page")
    cat = parts[1];
  if (cat.empty()) return where;
  if (cat == "h1" || cat == "h2" || cat == "h3") cat = cat.substr(1);
  return "levels." + cat + "." + std::string(key);
}

// --- heading style definitions ---

// What Word knows inside a paragraph style, by parent element (local names of
// WordprocessingML): the style's own children but a table style's parts, paragraph properties
// as a style holds them (no run properties or section inside), run properties, and the few
// property elements that hold elements of their own. Every other property element holds
// attributes only.
bool known_child(std::string_view parent, std::string_view child) {
  auto listed = [&](std::span<const std::string_view> seq) {
    return std::find(seq.begin(), seq.end(), child) != seq.end();
  };
  if (parent == "style") {
    const auto table_parts = std::find(docxutils::STYLE_SEQ.begin(), docxutils::STYLE_SEQ.end(), "tblPr");
    return std::find(docxutils::STYLE_SEQ.begin(), table_parts, child) != table_parts;
  }
  if (parent == "pPr") return child != "rPr" && child != "sectPr" && listed(docxutils::PPR_SEQ);
  if (parent == "rPr") return listed(docxutils::RPR_SEQ);
  static constexpr std::string_view NUM_PR[] = {"ilvl", "numId", "numberingChange", "ins"};
  static constexpr std::string_view BORDERS[] = {"top", "left", "bottom", "right", "between", "bar"};
  if (parent == "numPr") return listed(NUM_PR);
  if (parent == "pBdr") return listed(BORDERS);
  if (parent == "tabs") return child == "tab";
  if (parent == "pPrChange") return child == "pPr";
  if (parent == "rPrChange") return child == "rPr";
  return false;
}

// Word's own extension namespaces (w14, w15, w16…), whose elements it reads wherever it
// writes them.
bool word_extension(std::string_view uri) { return text::starts_with(uri, "http://schemas.microsoft.com/office/word/"); }

// An element as a message names it: w:pPr, or its namespace and local name.
std::string element_name(const xml::Element& e) {
  if (e.ns() == docxutils::W) return "w:" + std::string(e.local());
  return e.prefix.empty() ? std::string(e.tag.str()) : std::string(e.prefix.str()) + ":" + std::string(e.local());
}

// The range of a number a definition states in the attribute `attr` of the element `element`
// (WordprocessingML local names): the paper's own limits, and the outline level; none for an
// attribute that holds no number the engines read.
std::optional<docxutils::PaperRange> definition_number(std::string_view element, std::string_view attr) {
  if (element == "outlineLvl" && attr == "val") return docxutils::PaperRange{0, 9, "级"};
  if (auto kind = docxutils::paper_number_kind(element, attr)) return docxutils::paper_range(*kind);
  return std::nullopt;
}

// One walk over the places of a profile the engines read. A judge that refuses throws at the
// first fault; a judge that drops (the builder's own profile) takes the numbers out of range
// and what a heading style's definition may not hold away, names them, and leaves every other
// fault for the refusing walk.
class Judge {
 public:
  explicit Judge(bool drop) : drop_(drop) {}

  void profile(const Json& p);

  // The values to remove, found by a dropping walk: (object, key), and the notes naming them.
  std::vector<std::pair<const Json*, std::string>> dropped;
  std::vector<std::string> notes;
  // Heading style entries whose definition a dropping walk rewrote, with the new text.
  std::vector<std::pair<const Json*, std::string>> rewritten;

 private:
  bool drop_;
  std::vector<std::string> path_;

  void object(const Json& v, const std::string& where) {
    if (!drop_ && !v.is_null() && !v.is_object()) bad(where, "对象（{…}）");
  }
  void text_value(const Json& v, const std::string& where) {
    if (!drop_ && !v.is_null() && !v.is_string()) bad(where, "文本");
  }
  void entries(const Json& v, const std::string& where);
  void number(const Json& obj, std::string_view key, const ValueRange& r, const std::string& where);
  void keys(const Json& obj, const Where& at);
  void spec(const Json& s);
  void spec_map(const Json& m);
  void style_entry(const Json& e);
  void definition(const Json& e);
  bool definition_element(xml::Element& el, const std::string& where);
  void note(std::string text) {
    if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(std::move(text));
  }
  void depth(const Json& v, std::size_t level);
};

// The engines look keys up in these objects once per paragraph.
void Judge::entries(const Json& v, const std::string& where) {
  if (drop_ || !v.is_object() || v.size() <= MAX_LOOKUP_ENTRIES) return;
  throw Error("ProfileError", PREFIX + (where.empty() ? std::string("格式画像") : where) + " 含 " +
                                  std::to_string(v.size()) + " 项，超过上限 " + std::to_string(MAX_LOOKUP_ENTRIES) +
                                  " 项（没有学校的格式要求有这么多项）" + ADVICE);
}

// What is wrong with a number of the profile, when anything is.
enum class NumberFault { none, boolean, size_text, range, below_step };

NumberFault number_fault(std::string_view key, const Json& v, const ValueRange& r) {
  if (v.is_null()) return NumberFault::none;
  if (v.is_boolean()) return NumberFault::boolean;
  if (key == "sz" && v.is_string() && !text::parse_int(v.get_ref<const std::string&>())) return NumberFault::size_text;
  if (!in_range(v, r)) return NumberFault::range;
  return below_step(v, r) ? NumberFault::below_step : NumberFault::none;
}

void Judge::number(const Json& obj, std::string_view key, const ValueRange& r, const std::string& where) {
  const Json& v = member(obj, key);
  const NumberFault fault = number_fault(key, v, r);
  if (fault == NumberFault::none) return;
  if (fault == NumberFault::boolean) {
    if (!drop_) bad(where, "数值，现为 " + shown(v));
    return;
  }
  if (fault == NumberFault::size_text) {
    if (!drop_) bad(where, "整数（单位：半磅；写成文本时只能是整数的十进制数字），现为 " + shown(v));
    return;
  }
  const bool small = fault == NumberFault::below_step;
  if (!drop_)
    throw Error("ProfileError", PREFIX + where + " 应为" + (small ? step_text(r) : range_text(r)) + "，现为 " +
                                    shown(v) + ADVICE);
  dropped.emplace_back(&obj, std::string(key));
  // One statement of a template reaches several places (the heading style entry, the style
  // summary, levels, the comment categories and their copies): it is named once, where the
  // engines read it.
  note(canonical_place(key, where) + " 为 " + shown(v) + "，" +
       (small ? "小于文档中能写出的最小值 " + docxutils::fmt_g(r.step) + "（单位：" + std::string(r.unit) + "）"
              : "超出" + range_text(r)) +
       "，未采用");
}

// The names and numbers of one object that may carry FormatSpec keys (a requirement, a
// style summary, a heading style entry).
void Judge::keys(const Json& obj, const Where& at) {
  for (std::string_view key : TEXT_KEYS) text_value(member(obj, key), at.with(key));
  if (!drop_)
    for (std::string_view key : NAME_KEYS) {
      const Json& v = member(obj, key);
      if (v.is_string() && has_control_char(v.get_ref<const std::string&>()))
        throw Error("ProfileError", PREFIX + at.with(key) + " 含有控制字符，不是有效的名称" + ADVICE);
    }
  for (const auto& [key, v] : obj.items())
    if (auto r = spec_value_range(key, obj)) number(obj, key, *r, at.with(key));
}

void Judge::spec(const Json& s) {
  const Where at(path_);
  object(s, at.str());
  if (!s.is_object()) return;
  entries(s, at.str());
  keys(s, at);
  const Json& tiers = member(s, "hanging_tiers");
  if (tiers.is_null()) return;
  if (!tiers.is_array()) {
    if (!drop_) bad(at.with("hanging_tiers"), "列表");
    return;
  }
  Step into(path_, "hanging_tiers[]");
  for (const Json& t : tiers) {
    object(t, at.str());
    if (!t.is_object()) continue;
    number(t, "digits", DIGITS, at.with("digits"));
    number(t, "cm", HANGING_CENTIMETRES, at.with("cm"));
    number(t, "chars", CHARACTERS, at.with("chars"));
  }
}

// An object of FormatSpecs by category (levels, spec.cats).
void Judge::spec_map(const Json& m) {
  object(m, Where(path_).str());
  if (!m.is_object()) return;
  entries(m, Where(path_).str());
  for (const auto& [k, v] : m.items()) {
    Step into(path_, k);
    spec(v);
  }
}

// A style summary (headings.N, body) or a heading style entry (headingStyles.N): names,
// the back-filled requirement keys, and an outline level as a comment states it.
void Judge::style_entry(const Json& e) {
  const Where at(path_);
  object(e, at.str());
  if (!e.is_object()) return;
  entries(e, at.str());
  for (std::string_view key : {"styleId", "name", "xml"}) text_value(member(e, key), at.with(key));
  const Json& ol = member(e, "outline_level");
  if (!drop_ && !ol.is_null() && !ol.is_number()) bad(at.with("outline_level"), "数字");
  // The heading level the entry is for: its key's text, or the number.
  const Json& level = member(e, "level");
  if (!drop_ && !level.is_null() && !level.is_string() && !level.is_number()) bad(at.with("level"), "文本或数字");
  if (level.is_number()) number(e, "level", OUTLINE_LEVEL, at.with("level"));
  keys(e, at);
}

// The definition the fixer writes into the paper's styles part as it stands (and reads the
// heading's formatting from): it must be one paragraph style Word can open.
void Judge::definition(const Json& e) {
  const Json& x = member(e, "xml");
  if (!x.is_string() || x.get_ref<const std::string&>().empty()) return;
  const std::string where = Where(path_).with("xml");
  std::unique_ptr<xml::Element> st;
  try {
    st = xml::parse(x.get_ref<const std::string&>(), where);
  } catch (const Error&) {
    st.reset();
  }
  const bool style = st && st->tag == docxutils::w("style");
  const std::string type = style ? st->get_or(docxutils::w("type")) : std::string();
  // No w:type is a paragraph style, as Word reads it.
  if (!style || (!type.empty() && type != "paragraph")) {
    if (!drop_) {
      if (style) bad(where, "段落样式的定义（w:type=\"paragraph\"），现为 w:type=\"" + type + "\"");
      bad(where, "单个 w:style 元素的 XML 文本（一个段落样式的定义），现为 " + shown(x));
    }
    rewritten.emplace_back(&e, "");
    note(where + " 不是一个段落样式的定义，未采用");
    return;
  }
  if (definition_element(*st, where)) {
    docxutils::reg_ns();
    rewritten.emplace_back(&e, xml::serialize(*st, docxutils::w("t")));
  }
}

// The first attribute of `el` (a WordprocessingML element) holding a number out of range: its
// local name and range.
std::optional<std::pair<std::string, docxutils::PaperRange>> first_bad_number(const xml::Element& el) {
  for (const xml::Attribute& a : el.attrs) {
    if (!text::starts_with(a.name.str(), docxutils::WR)) continue;
    const std::string local = a.name.str().substr(docxutils::WR.size());
    const std::optional<docxutils::PaperRange> r = definition_number(el.local(), local);
    if (r && !docxutils::paper_int(a.value, *r)) return std::make_pair(local, *r);
  }
  return std::nullopt;
}

// Judges what one WordprocessingML element of a definition holds; a dropping walk takes away
// what a refusing one refuses. True when it took something away.
bool Judge::definition_element(xml::Element& el, const std::string& where) {
  bool changed = false;
  for (xml::Element* c : el.children()) {
    if (c->ns() != docxutils::W || !known_child(el.local(), c->local())) {
      if (word_extension(c->ns())) continue;
      if (!drop_) bad(where, "只含 Word 样式中可有的元素，现含 " + element_name(el) + " 下的 " + element_name(*c));
      note(where + " 中 " + element_name(el) + " 下的 " + element_name(*c) + " 不是 Word 样式中可有的元素，未采用");
      el.remove(c);
      changed = true;
      continue;
    }
    bool kept = true;
    while (const auto fault = first_bad_number(*c)) {
      const auto& [local, r] = *fault;
      const xml::Name attr = docxutils::w(local);
      if (!drop_)
        throw Error("ProfileError", PREFIX + where + " 中 " + element_name(*c) + " 的 w:" + local + " 应为 " +
                                        std::to_string(r.lo) + " 到 " + std::to_string(r.hi) + " 之间的整数（单位：" +
                                        std::string(r.unit) + "），现为 " + shown(Json(c->get_or(attr))) + ADVICE);
      // Read out of the template's styles part, where extract has named it already. An
      // element whose w:val goes says nothing any more (and Word wants the value): it goes.
      changed = true;
      if (local == "val") {
        el.remove(c);
        kept = false;
        break;
      }
      if (!c->remove_attr(attr.str())) break;
    }
    if (kept) changed = definition_element(*c, where) || changed;
  }
  return changed;
}

// The depth over the whole tree: a profile read from a file is no deeper than the parser
// allows, but one handed over in memory has not been through it.
void Judge::depth(const Json& v, std::size_t level) {
  if (!v.is_structured()) return;
  if (level >= static_cast<std::size_t>(MAX_JSON_DEPTH))
    throw Error("ProfileError", PREFIX + Where(path_).str() + " 嵌套过深" + ADVICE);
  if (v.is_object()) {
    for (const auto& [k, c] : v.items()) {
      Step into(path_, k);
      depth(c, level + 1);
    }
  } else {
    Step into(path_, "[]");
    for (const Json& c : v) depth(c, level + 1);
  }
}

void Judge::profile(const Json& p) {
  if (p.is_null()) return;
  if (!p.is_object()) {
    if (!drop_) bad("格式画像", "对象（{…}）");
    return;
  }
  if (!drop_) depth(p, 0);
  entries(p, "");

  text_value(member(p, "source"), "source");
  const Json& hs = member(p, "headingStyles");
  object(hs, "headingStyles");
  if (hs.is_object()) {
    entries(hs, "headingStyles");
    for (const auto& [k, e] : hs.items()) {
      // An entry that names a style is a heading level's: the fixer counts levels by the key,
      // so a key that is no level would be refused by the fix alone.
      const bool names_style =
          (e.is_string() && !e.get_ref<const std::string&>().empty()) ||
          (e.is_object() && e.contains("styleId") && e["styleId"].is_string() &&
           !e["styleId"].get_ref<const std::string&>().empty());
      if (!drop_ && names_style) {
        const std::optional<long long> lvl = text::parse_int(k);
        if (!lvl || *lvl < INT_MIN || *lvl > INT_MAX) bad("headingStyles." + k, "以标题级别（整数）为键的条目");
      }
      // A bare style id is an older form of the entry.
      if (e.is_string()) {
        if (!drop_ && has_control_char(e.get_ref<const std::string&>()))
          throw Error("ProfileError", PREFIX + "headingStyles." + k + " 含有控制字符，不是有效的名称" + ADVICE);
        continue;
      }
      Step a(path_, "headingStyles"), b(path_, k);
      style_entry(e);
      if (e.is_object()) definition(e);
    }
  }
  {
    const Json& headings = member(p, "headings");
    object(headings, "headings");
    if (headings.is_object()) {
      entries(headings, "headings");
      for (const auto& [k, e] : headings.items()) {
        Step a(path_, "headings"), b(path_, k);
        style_entry(e);
      }
    }
    Step a(path_, "body");
    style_entry(member(p, "body"));
  }
  {
    Step a(path_, "levels");
    spec_map(member(p, "levels"));
  }
  object(member(p, "page"), "page");

  const Json& sp = member(p, "spec");
  object(sp, "spec");
  if (sp.is_object()) {
    entries(sp, "spec");
    Step a(path_, "spec");
    {
      Step b(path_, "cats");
      spec_map(member(sp, "cats"));
    }
    const Json& page = member(sp, "page");
    object(page, "spec.page");
    if (page.is_object())
      for (std::string_view side : {"top_cm", "bottom_cm", "left_cm", "right_cm", "header_cm", "footer_cm"})
        number(page, side, CENTIMETRES, "spec.page." + std::string(side));
    // The copies of the categories beside `cats` (spec.h1, spec.body …).
    for (const auto& [k, v] : sp.items()) {
      if (k == "cats" || k == "page" || !v.is_object()) continue;
      Step b(path_, k);
      spec(v);
    }
  }

  const Json& tables = member(p, "tables");
  object(tables, "tables");
  const Json& tl = member(tables, "threeLine");
  if (!drop_ && !tl.is_null() && !tl.is_boolean()) bad("tables.threeLine", " true、false 或 null");
  const Json& refs = member(p, "refExample");
  if (!drop_ && !refs.is_null() && !refs.is_array()) bad("refExample", "列表");
}

}  // namespace

std::optional<ValueRange> spec_value_range(std::string_view key, const Json& spec) {
  if (key == "sz") return HALF_POINTS;
  if (key == "before_pt") return POINTS_BEFORE;
  if (key == "after_pt") return POINTS;
  if (key == "indent_chars" || key == "hanging_chars") return CHARACTERS;
  if (key == "hanging_cm") return HANGING_CENTIMETRES;
  if (key == "outline_level") return OUTLINE_LEVEL;
  for (std::string_view side : {"top_cm", "bottom_cm", "left_cm", "right_cm", "header_cm", "footer_cm"})
    if (key == side) return CENTIMETRES;
  if (key == "line_val") {
    // Exact and minimum spacing and a value without a rule are points; automatic spacing
    // counts 240ths of a line, and so does the widest reading of a rule no engine knows.
    const Json& rule = member(spec, "line_rule");
    if (rule.is_null() || rule == "exact" || rule == "atLeast") return LINE_POINTS;
    return LINE_240THS;
  }
  return std::nullopt;
}

bool value_passes(std::string_view key, const Json& v, const Json& spec) {
  const std::optional<ValueRange> r = spec_value_range(key, spec);
  return !r || number_fault(key, v, *r) == NumberFault::none;
}

void validate_profile(const Json& profile) { Judge(false).profile(profile); }

std::size_t drop_out_of_range(Json& profile) {
  Judge judge(true);
  judge.profile(profile);
  for (const auto& [entry, text] : judge.rewritten) const_cast<Json&>(*entry)["xml"] = text;
  for (const auto& [obj, key] : judge.dropped) {
    // The walk only read the tree; the profile itself is the caller's to change.
    Json& o = const_cast<Json&>(*obj);
    o.erase(key);
    // The display of a size says the same as the size: it goes with it.
    if (key == "sz" && o.contains("size")) o["size"] = "";
  }
  if (!judge.notes.empty()) {
    Json& notes = profile[std::string(OUT_OF_RANGE_KEY)];
    if (!notes.is_array()) notes = Json::array();
    for (const std::string& n : judge.notes) notes.push_back(n);
  }
  return judge.dropped.size() + judge.rewritten.size();
}

namespace {

// What a profile file may hold besides an object and null: the empty values that count as
// no profile (false, 0, "", []).
bool empty_value(const Json& v) {
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) return v.get<double>() == 0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array()) return v.empty();
  return false;
}

}  // namespace

Json read_profile_file(const std::string& path, bool* held) {
  if (held) *held = false;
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
  if (held) *held = !profile.is_null();
  if (empty_value(profile)) return nullptr;
  if (!profile.is_null() && !profile.is_object())
    throw Error("ProfileError", "格式画像文件不是 JSON 对象：" + path);
  validate_profile(profile);
  return profile;
}

}  // namespace velmora::format_profile
