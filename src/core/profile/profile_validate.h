// The one judgement of a format profile before any engine reads it: its shape (which entries
// are objects, texts, lists), the range of every number that reaches a document, names free
// of control characters, and limits on its size. The checker, the older checker and the
// fixer all take their profile through here, so a profile one command refuses is refused by
// every command with the same message, and no value outside what a document can hold ever
// reaches the writers.
//
// Numbers are judged as the engines read them: a JSON number, or a text the lenient readers
// turn into one ("24", "2.5", "2字符", "20磅"); a text that reads as no number asks for
// nothing and is let through, as the engines pass it over. Two exceptions: a JSON boolean is
// never a number, and a size (`sz`, half-points) written as text must be the decimal text of
// an integer ("24", as the confirmation dialog writes it), since the lenient reader would
// make "12磅", "1e3" or "0x18" into sizes nobody meant.
//
// The range of each key is what the profile builder itself can write from a real template
// (a heading style's w:before="-30" is -2 points before) and what Word accepts; the builder
// drops a value read out of that range instead of refusing the whole template
// (`drop_out_of_range`), while a hand-written profile holding one is refused.
//
// Keys the judgement does not know are kept and not looked into: they are bounded only as the
// whole file is (its size and its depth).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace velmora::format_profile {

// A profile file is read only up to this size: a profile built from a template, its style
// definitions included, takes a few kilobytes.
inline constexpr std::size_t MAX_PROFILE_FILE_BYTES = 4 * 1024 * 1024;
// No object the engines look requirements up in (the root, levels, spec, spec.cats, the
// heading style maps and each requirement) holds more entries than this: a thesis has about
// thirty parts and a requirement fewer than twenty keys, and every engine searches these
// objects once per paragraph. Lists and the entries under keys no engine reads are not
// counted here.
inline constexpr std::size_t MAX_LOOKUP_ENTRIES = 256;

// The numbers a key may hold, in the key's own unit, both ends included.
struct ValueRange {
  double lo = 0;
  double hi = 0;
  std::string_view unit;  // as the message names it
  // The smallest amount other than 0 a document holds of it, 0 where any amount is written:
  // an indent of 0.001 character is written as none, which asks for something else than the
  // requirement, so the checker and the fixer would judge it apart.
  double step = 0;
};

// The range of the FormatSpec key `key` in `spec` (line_val depends on the spec's
// line_rule), or of a page margin of spec.page (top_cm …), or none for a key that holds no
// number.
std::optional<ValueRange> spec_value_range(std::string_view key, const Json& spec);

// True when `v`, as the value of `key` beside the other keys of `spec`, passes the judgement
// validate_profile makes of it: no boolean, a size as text only as an integer's digits, a
// number in the key's range and, unless 0, not below its step. A key that holds no number
// passes. The forms that write a profile judge a typed value with it before they write it.
bool value_passes(std::string_view key, const Json& v, const Json& spec);

// Throws velmora::Error ("ProfileError") naming the first entry that is of the wrong kind or
// out of range. Null is no profile and passes; any other value that is not an object fails.
// A heading style's definition (headingStyles.N.xml), which the fixer writes into the paper
// as it stands, is judged like every other entry: one w:style element of a paragraph style,
// holding only what Word knows in a style (its own children, paragraph and run properties,
// and Word's extension elements), its sizes, spacing, indents and outline level in range.
void validate_profile(const Json& profile);

// The builder's step over the profile it made: every number out of its range is removed (a
// size's display text `size` beside a dropped `sz` is emptied with it), and the removed
// values are named, one text each, in the list `out_of_range` at the end of the profile, for
// the summaries to show. A heading style's definition loses what validate_profile would
// refuse in it: elements Word does not know in a style (named), numbers out of range (named
// already, with the template's styles part, by extract), or the whole definition when it is
// none of a paragraph style (named). Values of the wrong kind are left for validate_profile
// to refuse. Returns the number of values removed.
std::size_t drop_out_of_range(Json& profile);
inline constexpr std::string_view OUT_OF_RANGE_KEY = "out_of_range";

// Reads, parses and validates the profile file at `path`: FileError when it cannot be read,
// ProfileError when it is larger than MAX_PROFILE_FILE_BYTES or fails validate_profile,
// JsonError when it is no JSON (or nested deeper than MAX_JSON_DEPTH). A file holding null or
// an empty value (false, 0, "", []) gives null: no profile. `held`, when given, tells whether
// the file held any value but null (the checker's summary says a profile was passed even when
// it was empty).
Json read_profile_file(const std::string& path, bool* held = nullptr);

}  // namespace velmora::format_profile
