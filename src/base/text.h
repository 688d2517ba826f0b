// UTF-8 text helpers with code-point semantics. Strings are UTF-8 std::string everywhere;
// lengths, positions and slices count code points. White space is Unicode white space
// (U+3000 included), as Python's str.isspace defines it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::text {

using CodePoint = char32_t;

// Decodes UTF-8 into code points. Invalid bytes decode as U+FFFD, one per byte.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);
void append_utf8(std::string& out, CodePoint cp);
std::string from_cp(CodePoint cp);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

bool is_space(CodePoint cp);
// Unicode decimal digit (category Nd).
bool is_decimal(CodePoint cp);
// Decimal value of a Unicode decimal digit, or -1.
int digit_value(CodePoint cp);
// CJK ideograph (the unified ideograph blocks and extensions, compatibility ideographs).
bool is_cjk_ideograph(CodePoint cp);

std::string strip(std::string_view s);
// The same as a view into `s`, for a test that needs no copy.
std::string_view strip_view(std::string_view s);
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
// Strip any of the code points of `chars` from both ends.
std::string strip_chars(std::string_view s, std::u32string_view chars);
// Removes every white-space code point; with `stop_after`, gives up once the result holds more
// than that many bytes (the result is then cut there, at a code point boundary).
std::string remove_space(std::string_view s, std::size_t stop_after = std::string::npos);
bool is_blank(std::string_view s);

std::string lower(std::string_view s);
std::string upper(std::string_view s);
// The first `n` code points of remove_space(lower(s)), reading no more of `s` than they take:
// what a test of a keyword at the start of a long text needs.
std::string folded_head(std::string_view s, std::size_t n);

// Number of code points.
std::size_t length(std::string_view s);
// Python-style slice by code points: negative indices count from the end; clamped.
std::string slice(std::string_view s, long start, std::optional<long> end = std::nullopt);
// First `n` code points.
std::string left(std::string_view s, std::size_t n);
// Last code point, or 0 for the empty text.
CodePoint last_cp(std::string_view s);
CodePoint first_cp(std::string_view s);

// Splits at \n, \r\n, \r and the other line boundaries of Python's str.splitlines.
std::vector<std::string> splitlines(std::string_view s);
// Splits at `sep` (a non-empty byte sequence); keeps empty fields.
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
bool contains(std::string_view s, std::string_view part);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// Whether `s` holds (starts with) one of `parts`.
bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts);
bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes);

// Integer from a text made only of Unicode decimal digits (after an optional sign for
// parse_int); nullopt otherwise or on overflow.
std::optional<long long> parse_digits(std::string_view s);
// Like Python int(): optional surrounding white space, optional sign, Unicode digits.
std::optional<long long> parse_int(std::string_view s);
// Like Python float(): optional white space, sign, digits (Unicode digits allowed), point,
// exponent; also "inf"/"nan" are refused. nullopt on anything else.
std::optional<double> parse_float(std::string_view s);

// Python's repr-like shortest text of a double that always shows a point or an exponent
// (3.0, 0.7407407407407407, 1e-05).
std::string format_real(double v);

}  // namespace velmora::text
