// Requirement values as they reach the checker and the fixer. A FormatSpec value can be a
// number written by the profile builder, a text typed into the manual form or stored by the
// confirmation dialog ("2", "20.5", "2字符", "20磅"), null, or missing altogether; each of those
// means something different, and a value that cannot be read never stops a run: it is simply
// not asked. Checker and fixer read values only through these helpers so that what one
// demands the other writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora::docxutils {

// An integer or a real, as Python keeps them apart (2 and 2.0 print differently).
struct Number {
  bool is_int = true;
  long long i = 0;
  double d = 0.0;

  static Number of_int(long long v) { return Number{true, v, static_cast<double>(v)}; }
  static Number of_real(double v) { return Number{false, 0, v}; }
  double value() const { return is_int ? static_cast<double>(i) : d; }
  bool operator==(const Number& o) const { return is_int == o.is_int && value() == o.value(); }
};

// The value of `key` in `obj`, or nullptr when `obj` is not an object or has no such key.
// A present null is returned as a pointer to that null: absent and null are different.
const Json* find_value(const Json& obj, std::string_view key);

// Lenient number reader: a JSON number (or boolean) as it is; anything else is taken as text,
// every character that is not a decimal digit (any script), "." or "-" is deleted and the
// rest read as a real, integral results coming back as integers. nullopt for a missing value,
// null, or a rest that does not read ("", "abc", "1-2", "1.2.3").
std::optional<Number> read_num(const Json* v);
Number _num(const Json* v, Number def = Number::of_int(0));

// printf's "%g" (six significant digits, no trailing zeros).
std::string fmt_g(double v);
// _num(v, def) formatted with fmt_g, followed by `suffix`.
std::string _num_str(const Json* v, std::string_view suffix = "", double def = 0.0);

// A value as a report prints it "as stored", the way Python's str() shows it: text as it
// is, 3 as "3", 3.0 as "3.0", true as "True", null as "None"; other values as JSON text.
std::string py_str(const Json& v);
// v rounded to two decimals (half to even) in the shortest form that reads back the same,
// with at least one decimal: 3.0, 2.54, 3.17.
std::string fmt_round2(double v);

// Round to the nearest integer, a tie going to the even neighbour (Python's round()).
double round_half_even(double v);
// Round to `digits` decimals the way Python's round(v, digits) does on its decimal text.
double round_half_even(double v, int digits);

// Centimetres (a number or a numeric text such as "2.5"; "2.5cm" does not read) to twips at
// 1440/2.54 per centimetre, rounded half to even. nullopt when the value does not read.
std::optional<long long> _cm_to_twips(const Json* v);

// A page Word opens for a new document: A4 portrait in twips. The manual form judges its
// margins on it, having no paper to look at.
inline constexpr long long A4_WIDTH_TWIPS = 11906;
inline constexpr long long A4_HEIGHT_TWIPS = 16838;

// Whether two opposite margins (left and right, or top and bottom, in twips) leave at least
// half of the page's extent (in twips) for text. A pair that leaves less makes Word lay the
// text out a few characters wide or not at all, so neither the fixer nor the manual form
// writes it. A negative top or bottom margin (Word's "text starts here whatever the header
// holds") takes its magnitude.
inline bool margins_leave_room(long long extent, long long a, long long b) {
  if (extent <= 0 || a < -extent || a > extent || b < -extent || b > extent) return false;
  const unsigned long long used = static_cast<unsigned long long>(a < 0 ? -a : a) +
                                  static_cast<unsigned long long>(b < 0 ? -b : b);
  return used <= static_cast<unsigned long long>(extent / 2);
}

// w:jc value of an alignment word: "center"/"居中" -> center, "left"/"左"/"start" -> left,
// "right"/"右"/"end" -> right, "distribute" -> distribute, Word's other w:jc values (thaiDistribute, the kashida ones, numTab) as they
// are; anything else ("both", "两端", "justify", absent, other case, surrounding blanks) ->
// both. What the fixer writes and what the checker demands, so a fixed paragraph passes the
// check.
std::string _align(const Json* val);
std::string _align(std::string_view val);
// A paragraph's w:jc as that vocabulary sees it: start/end are left/right, justify is both.
std::string jc_as_align(std::string_view jc);

// Presence as the reports see it: missing, null, "", {} and [] are not given; "0" and 0 are.
bool is_given(const Json* v);
// Whether a requirement key asks for something: present and not null, false, 0 or "".
bool asks(const Json* v);

// One font under its several names: the Chinese name, the English one and the GB2312 forms
// name the same typeface (黑体 and SimHei; 楷体, KaiTi and 楷体_GB2312; 微软雅黑 and Microsoft
// YaHei). font_identity gives the name all names of a font map to (its Chinese name), any other
// name trimmed and, for comparison, lower-cased; same_font compares two names so. Checker and
// fixer compare fonts only through these, so a font the one accepts the other does not rewrite.
std::string font_identity(std::string_view name);
bool same_font(std::string_view a, std::string_view b);

// A line that starts like a chapter, part or section line (第三章, 第1节), and the largest
// distance in paragraph positions between two such lines that makes both of them entries of
// a hand-typed table of contents. Checker and fixer must agree on both.
inline constexpr std::string_view CHAP_CAND = "^第[一二三四五六七八九十百千\\d]+[章篇编节]";
inline constexpr int K_CLUSTER = 3;

}  // namespace velmora::docxutils
