#include "base/text.h"

#include <utf8proc.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmora::text {

namespace {

// Decodes one code point at s[i]; advances i. Invalid sequences yield U+FFFD for one byte.
CodePoint decode_at(std::string_view s, std::size_t& i) {
  // Most of what is read is ASCII, which is its own code point.
  if (const auto c = static_cast<unsigned char>(s[i]); c < 0x80) {
    ++i;
    return c;
  }
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(n);
  return static_cast<CodePoint>(cp);
}

// Byte offset of the first code point not in the set, from the left / right.
template <typename Pred>
std::size_t left_end(std::string_view s, Pred pred) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    CodePoint cp = decode_at(s, j);
    if (!pred(cp)) break;
    i = j;
  }
  return i;
}

// Steps back from `end` over one code point as decode_at reads it going forward; returns its
// start and sets `cp`. A trailing byte that is no complete, valid sequence is one U+FFFD, as
// decode_at makes it: no sequence read forward can take in a lead or single byte, so the
// last valid sequence ending at `end` is the one the forward reading ends with.
std::size_t back_one(std::string_view s, std::size_t end, CodePoint& cp) {
  std::size_t k = end - 1;
  const auto cont = [&](std::size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  while (k > 0 && end - k < 4 && cont(k)) --k;
  if (cont(k) || static_cast<unsigned char>(s[k]) < 0x80) {
    cp = static_cast<unsigned char>(s[end - 1]) < 0x80 ? static_cast<CodePoint>(s[end - 1]) : 0xFFFD;
    return end - 1;
  }
  std::size_t j = k;
  CodePoint got = decode_at(s, j);
  if (j != end) {
    cp = 0xFFFD;
    return end - 1;
  }
  cp = got;
  return k;
}

template <typename Pred>
std::size_t right_end(std::string_view s, Pred pred) {
  // From the end: a long text with nothing to strip costs one code point, not a walk.
  std::size_t end = s.size();
  while (end > 0) {
    CodePoint cp = 0;
    std::size_t start = back_one(s, end, cp);
    if (!pred(cp)) break;
    end = start;
  }
  return end;
}

// Byte offsets of the start of every code point, plus the end.
std::vector<std::size_t> cp_offsets(std::string_view s) {
  std::vector<std::size_t> off;
  off.reserve(s.size() + 1);
  std::size_t i = 0;
  while (i < s.size()) {
    off.push_back(i);
    decode_at(s, i);
  }
  off.push_back(s.size());
  return off;
}

}  // namespace

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) out.push_back(decode_at(s, i));
  return out;
}

void append_utf8(std::string& out, CodePoint cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  if (n <= 0) {
    n = utf8proc_encode_char(0xFFFD, buf);
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (CodePoint cp : s) append_utf8(out, cp);
  return out;
}

std::string from_cp(CodePoint cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

bool is_space(CodePoint cp) {
  if (cp < 0x80) return (cp >= 9 && cp <= 13) || cp == ' ' || (cp >= 0x1C && cp <= 0x1F);
  if (cp == 0x85) return true;
  // U+3000, the ideographic space, is the last white space in Unicode: Chinese text, read
  // far more than anything else, needs no table look-up.
  if (cp > 0x3000) return false;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
         cat == UTF8PROC_CATEGORY_ZP;
}

bool is_decimal(CodePoint cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_ND;
}

int digit_value(CodePoint cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (!is_decimal(cp)) return -1;
  // Unicode lays out every block of decimal digits as ten consecutive code points starting
  // at a zero; blocks that run together (mathematical digits) hold ten digits each, so the
  // distance to the first digit of the run, modulo ten, is the value.
  CodePoint base = cp;
  while (base > 0 && is_decimal(base - 1)) --base;
  return static_cast<int>((cp - base) % 10);
}

bool is_cjk_ideograph(CodePoint cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x20000 && cp <= 0x2A6DF) || (cp >= 0x2A700 && cp <= 0x2EBEF) ||
         (cp >= 0x30000 && cp <= 0x3134F) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x2F800 && cp <= 0x2FA1F) || cp == 0x3007;
}

std::string strip(std::string_view s) { return std::string(strip_view(s)); }

std::string_view strip_view(std::string_view s) {
  std::size_t b = left_end(s, is_space);
  std::string_view rest = s.substr(b);
  return rest.substr(0, right_end(rest, is_space));
}

std::string lstrip(std::string_view s) { return std::string(s.substr(left_end(s, is_space))); }

std::string rstrip(std::string_view s) { return std::string(s.substr(0, right_end(s, is_space))); }

std::string strip_chars(std::string_view s, std::u32string_view chars) {
  auto in = [&](CodePoint cp) { return chars.find(cp) != std::u32string_view::npos; };
  std::size_t b = left_end(s, in);
  std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, right_end(rest, in)));
}

std::string remove_space(std::string_view s, std::size_t stop_after) {
  std::string out;
  out.reserve(std::min(s.size(), stop_after == std::string::npos ? s.size() : stop_after + 8));
  std::size_t i = 0;
  while (i < s.size() && out.size() <= stop_after) {
    std::size_t j = i;
    CodePoint cp = decode_at(s, j);
    if (!is_space(cp)) out.append(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool is_blank(std::string_view s) { return left_end(s, is_space) == s.size(); }

namespace {
template <typename Map>
std::string map_cps(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    CodePoint cp = decode_at(s, i);
    append_utf8(out, static_cast<CodePoint>(map(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}
}  // namespace

std::string lower(std::string_view s) { return map_cps(s, utf8proc_tolower); }

std::string upper(std::string_view s) { return map_cps(s, utf8proc_toupper); }

std::string folded_head(std::string_view s, std::size_t n) {
  std::string out;
  std::size_t i = 0, got = 0;
  while (i < s.size() && got < n) {
    const CodePoint cp = static_cast<CodePoint>(utf8proc_tolower(static_cast<utf8proc_int32_t>(decode_at(s, i))));
    if (is_space(cp)) continue;
    append_utf8(out, cp);
    ++got;
  }
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    decode_at(s, i);
    ++n;
  }
  return n;
}

std::string slice(std::string_view s, long start, std::optional<long> end) {
  auto off = cp_offsets(s);
  long n = static_cast<long>(off.size()) - 1;
  auto norm = [n](long v) {
    if (v < 0) v += n;
    if (v < 0) v = 0;
    if (v > n) v = n;
    return v;
  };
  long b = norm(start);
  long e = end ? norm(*end) : n;
  if (e <= b) return {};
  return std::string(s.substr(off[b], off[e] - off[b]));
}

std::string left(std::string_view s, std::size_t n) {
  std::size_t i = 0, k = 0;
  while (i < s.size() && k < n) {
    decode_at(s, i);
    ++k;
  }
  return std::string(s.substr(0, i));
}

CodePoint last_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  std::size_t j = i;
  return decode_at(s, j);
}

CodePoint first_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return decode_at(s, i);
}

std::vector<std::string> splitlines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    std::size_t j = i;
    CodePoint cp = decode_at(s, j);
    bool brk = cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x1C ||
               cp == 0x1D || cp == 0x1E || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
    if (brk) {
      out.emplace_back(s.substr(start, i - start));
      if (cp == '\r' && j < s.size() && s[j] == '\n') ++j;
      start = j;
    }
    i = j;
  }
  if (start < s.size()) out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      break;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(from, start);
    if (pos == std::string_view::npos) break;
    out.append(s.substr(start, pos - start));
    out.append(to);
    start = pos + from.size();
  }
  out.append(s.substr(start));
  return out;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}
bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts)
    if (contains(s, p)) return true;
  return false;
}
bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

std::optional<long long> parse_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  long long v = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    int d = digit_value(decode_at(s, i));
    if (d < 0) return std::nullopt;
    if (v > (std::numeric_limits<long long>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<long long> parse_int(std::string_view s) {
  std::string t = strip(s);
  std::string_view v = t;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  // Python allows single underscores between digits; theses never write them, so refuse.
  auto r = parse_digits(v);
  if (!r) return std::nullopt;
  return neg ? -*r : *r;
}

std::optional<double> parse_float(std::string_view s) {
  std::string t = strip(s);
  // Map Unicode digits to ASCII so from_chars can read them.
  std::string ascii;
  std::size_t i = 0;
  while (i < t.size()) {
    CodePoint cp = decode_at(t, i);
    int d = digit_value(cp);
    if (d >= 0) {
      ascii.push_back(static_cast<char>('0' + d));
    } else if (cp < 0x80) {
      ascii.push_back(static_cast<char>(cp));
    } else {
      return std::nullopt;
    }
  }
  if (ascii.empty()) return std::nullopt;
  std::string_view v = ascii;
  if (v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  for (char c : v) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
          c == '-' || c == '+'))
      return std::nullopt;
  }
  double out = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), out);
  if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return std::nullopt;
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

std::string format_real(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Shortest digits that read back to the same double, then laid out the way Python's repr
  // does: positional for decimal exponents -4 to 15 (20.0, not 2e+01), else an exponent.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  std::string sign;
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  const std::size_t e = s.find('e');
  const int exp = std::atoi(s.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exp >= -4 && exp < 16) {
    if (exp >= 0) {
      std::string whole = digits.substr(0, std::min(digits.size(), static_cast<std::size_t>(exp) + 1));
      whole.append(static_cast<std::size_t>(exp) + 1 - whole.size(), '0');
      std::string frac = digits.size() > whole.size() ? digits.substr(whole.size()) : "";
      out = whole + "." + (frac.empty() ? "0" : frac);
    } else {
      out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
  } else {
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + ebuf;
  }
  return sign + out;
}

}  // namespace velmora::text
