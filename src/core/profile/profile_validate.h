// The one judgement of a format profile before any engine reads it: its shape (which entries
// are objects, texts, lists), the range of every number that reaches a document, names free
// of control characters, and limits on its size. The checker, the older checker and the
// fixer all take their profile through here, so a profile one command refuses is refused by
// every command with the same message, and no value outside what a document can hold ever
// reaches the writers.
//
// Numbers are judged as the engines read them: a JSON number, or a text the lenient readers
// turn into one ("24", "24.0", "2字符", "20磅"); a text that reads as no number asks for
// nothing and is let through, as the engines pass it over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora::format_profile {

// A profile file is read only up to this size: a profile built from a template, its style
// definitions included, takes a few kilobytes.
inline constexpr std::size_t MAX_PROFILE_FILE_BYTES = 4 * 1024 * 1024;
// No object or list of a profile holds more entries than this (a thesis has about thirty
// parts, a FormatSpec fewer than twenty keys); every engine walks them once per paragraph.
inline constexpr std::size_t MAX_PROFILE_ENTRIES = 64;

// The numbers a key may hold, in the key's own unit, both ends included.
struct ValueRange {
  double lo = 0;
  double hi = 0;
  std::string_view unit;  // as the message names it
};

// The range of the FormatSpec key `key` in `spec` (line_val depends on the spec's
// line_rule), or none for a key that holds no number.
std::optional<ValueRange> spec_value_range(std::string_view key, const Json& spec);

// Throws velmora::Error ("ProfileError") naming the first entry that is of the wrong kind or
// out of range. Null is no profile and passes; any other value that is not an object fails.
void validate_profile(const Json& profile);

// Reads, parses and validates the profile file at `path`: FileError when it cannot be read,
// ProfileError when it is larger than MAX_PROFILE_FILE_BYTES or fails validate_profile,
// JsonError when it is no JSON (or nested deeper than MAX_JSON_DEPTH). A file holding null
// gives null: no profile.
Json read_profile_file(const std::string& path);

}  // namespace velmora::format_profile
