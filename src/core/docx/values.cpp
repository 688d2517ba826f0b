#include "core/docx/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace velmora::docxutils {

const Json* find_value(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

namespace {

// Integral reals within the range of long long come back as integers, like Python's
// `int(f) if f.is_integer() else f`.
Number from_real(double f) {
  if (std::isfinite(f) && std::floor(f) == f && std::fabs(f) < 9.2e18)
    return Number::of_int(static_cast<long long>(f));
  return Number::of_real(f);
}

}  // namespace

std::optional<Number> read_num(const Json* v) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (v->is_boolean()) return Number::of_int(v->get<bool>() ? 1 : 0);
  if (v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      auto u = v->get<unsigned long long>();
      if (u > 9223372036854775807ULL) return Number::of_real(static_cast<double>(u));
    }
    return Number::of_int(v->get<long long>());
  }
  if (v->is_number_float()) return Number::of_real(v->get<double>());
  if (!v->is_string()) return std::nullopt;
  // Keep decimal digits of every script, points and minus signs; units and words go.
  std::string kept;
  for (char32_t cp : text::to_u32(v->get<std::string>())) {
    if (text::is_decimal(cp) || cp == U'.' || cp == U'-') text::append_utf8(kept, cp);
  }
  if (kept.empty()) return std::nullopt;
  // parse_float would also take an exponent or white space, neither of which survives the
  // filter; a minus sign anywhere but in front, or two points, fail there as they should.
  auto f = text::parse_float(kept);
  if (!f) return std::nullopt;
  return from_real(*f);
}

Number _num(const Json* v, Number def) { return read_num(v).value_or(def); }

std::string fmt_g(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string _num_str(const Json* v, std::string_view suffix, double def) {
  Number n = _num(v, from_real(def));
  std::string out = fmt_g(n.value());
  out += suffix;
  return out;
}

std::string py_str(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_number_float()) return text::format_real(v.get<double>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.dump();
}

std::string fmt_round2(double v) { return text::format_real(round_half_even(v, 2)); }

double round_half_even(double v) { return std::nearbyint(v); }

double round_half_even(double v, int digits) {
  // Python rounds the exact binary value; printing with enough digits and reading back the
  // rounded decimal text gives the same answer for the small magnitudes reports show.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return std::strtod(buf, nullptr);
}

std::optional<long long> _cm_to_twips(const Json* v) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  std::optional<double> cm;
  if (v->is_boolean()) {
    cm = v->get<bool>() ? 1.0 : 0.0;
  } else if (v->is_number()) {
    cm = v->get<double>();
  } else if (v->is_string()) {
    cm = text::parse_float(v->get<std::string>());
  }
  if (!cm || !std::isfinite(*cm)) return std::nullopt;
  double tw = round_half_even(*cm * 1440.0 / 2.54);
  if (std::fabs(tw) > 9.2e18) return std::nullopt;
  return static_cast<long long>(tw);
}

std::string _align(std::string_view val) {
  if (val == "center" || val == "居中") return "center";
  if (val == "left" || val == "左" || val == "start") return "left";
  if (val == "right" || val == "右" || val == "end") return "right";
  if (val == "distribute") return "distribute";
  // The other alignments Word writes stand for themselves: a template's own w:jc must compare
  // equal to the same w:jc in a paper.
  static constexpr std::string_view OTHER_JC[] = {"thaiDistribute", "mediumKashida", "highKashida",
                                                  "lowKashida", "numTab"};
  for (std::string_view jc : OTHER_JC)
    if (val == jc) return std::string(jc);
  return "both";
}

std::string _align(const Json* val) {
  if (val == nullptr || !val->is_string()) return "both";
  return _align(std::string_view(val->get_ref<const std::string&>()));
}

std::string jc_as_align(std::string_view jc) {
  if (jc == "start") return "left";
  if (jc == "end") return "right";
  if (jc == "justify") return "both";
  return std::string(jc);
}

bool is_given(const Json* v) {
  if (v == nullptr || v->is_null()) return false;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_object() || v->is_array()) return !v->empty();
  return true;
}

bool asks(const Json* v) {
  if (v == nullptr || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

namespace {

// The names of each font, its Chinese name first, the others lower-case.
struct FontNames {
  const char* identity;
  std::initializer_list<const char*> others;
};

const FontNames FONT_NAMES[] = {
    {"黑体", {"simhei", "黑体_gb2312"}},
    {"宋体", {"simsun", "宋体_gb2312"}},
    {"新宋体", {"nsimsun"}},
    {"楷体", {"kaiti", "楷体_gb2312", "kaiti_gb2312"}},
    {"仿宋", {"fangsong", "仿宋_gb2312", "fangsong_gb2312"}},
    {"微软雅黑", {"microsoft yahei"}},
    {"等线", {"dengxian"}},
    {"隶书", {"lisu"}},
    {"幼圆", {"youyuan"}},
    {"华文中宋", {"stzhongsong"}},
    {"华文宋体", {"stsong"}},
    {"华文楷体", {"stkaiti"}},
    {"华文仿宋", {"stfangsong"}},
    {"华文黑体", {"stheiti"}},
    {"华文细黑", {"stxihei"}},
};

}  // namespace

std::string font_identity(std::string_view name) {
  const std::string n = text::lower(text::strip(name));
  for (const FontNames& f : FONT_NAMES) {
    if (n == f.identity) return f.identity;
    for (const char* o : f.others)
      if (n == o) return f.identity;
  }
  return n;
}

bool same_font(std::string_view a, std::string_view b) { return font_identity(a) == font_identity(b); }

}  // namespace velmora::docxutils
