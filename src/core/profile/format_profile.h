// Format profiles: one school's formatting requirements, derived from its thesis template and
// carried as one JSON object (velmora::Json, key order kept) to everything that checks or
// repairs a paper.
//
// Root keys of a profile built from a template, in this order: source, headings,
// headingStyles, body, levels, page, tables, refExample, spec, comment_count. A manual profile
// holds fewer. Readers must look every key up with a default (a missing or null object is an
// empty object); the accessors below do that, and `requirement` is the one place that decides
// which entry of a profile governs a part of the thesis, so checker and fixer agree.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/docx/comment_rules.h"

namespace velmora::format_profile {

using docxutils::FormatSpec;

// --- building and writing ---

// The profile of the template package at `path`. Comments rule first, then style
// definitions, then the template's real paragraphs (which only fill categories the comments
// left empty). Reads only; errors of reading the package (not a ZIP, no document part, a
// broken part) reach the caller as velmora::Error.
Json extract(const std::string& path);

// The profile's file text: indent 2, Chinese unescaped, reals always with a point or an
// exponent, no trailing line feed.
std::string profile_text(const Json& profile);

// The command-line entry "format-profile 模板.docx [-o profile.json]": prints the profile
// text and one line feed, or with -o writes the file (atomically) and prints a confirmation.
// A usage error prints the usage line and throws ExitRequest(1); a profile that fails
// validate_profile (profile_validate.h) throws its ProfileError, and nothing is written.
int main(const std::vector<std::string>& argv, std::ostream& out);

inline constexpr std::string_view USAGE = "用法: format-profile 模板.docx [-o profile.json]";
inline constexpr std::string_view WRITTEN_PREFIX = "已写出格式画像 -> ";

// The Markdown block the check and change reports carry under their title: template name,
// comment count, the three heading levels, body text, margins, reference format, and a
// warning when the profile holds no requirement (A) or none from comments (B). Ends with one
// line feed. Throws velmora::Error when a map the block reads holds a value of another kind.
std::string profile_summary_block(const Json& profile);

// --- requirement lookup (the same in checker and fixer) ---

// The FormatSpec that governs `category`:
//   heading levels ("1", "2", "3", or "h1", "h2", "h3"): levels[N] when it is a non-empty
//     object, else spec.cats["hN"];
//   "body": levels["body"] when non-empty, else spec.cats["body"];
//   any other category: levels[category] only.
// An empty object when nothing applies. The reference points into `profile` (or to a static
// empty object) and lives as long as `profile` is not changed.
const FormatSpec& requirement(const Json& profile, std::string_view category);
// requirement() of heading level 1 to 3; an empty object for any other level.
const FormatSpec& heading_requirement(const Json& profile, int level);
// Page margins in centimetres (PageMarginSpec) from spec.page, the only source of margin
// requirements; null when the profile states none. Never the root `page`, which is the
// template's own section and is kept for display.
const Json& page_requirement(const Json& profile);

// --- typed accessors ---

// obj[key] when obj is an object holding key, else a null value.
const Json& member(const Json& obj, std::string_view key);
// obj[key] when it is an object, else a static empty object.
const Json& object_member(const Json& obj, std::string_view key);
// True for a missing value, null, "" and an empty object: an entry that imposes nothing.
bool is_empty_value(const Json& v);

// FormatSpec values, absent when the key is missing, null, or of an unusable kind.
std::optional<std::string> spec_text(const FormatSpec& spec, std::string_view key);
// An integer; also an integral real and the decimal text of an integer (the confirmation
// dialog writes `sz` as text).
std::optional<long long> spec_int(const FormatSpec& spec, std::string_view key);
// Any number, or the decimal text of one.
std::optional<double> spec_real(const FormatSpec& spec, std::string_view key);
std::optional<bool> spec_bool(const FormatSpec& spec, std::string_view key);

// headingStyles[level] (a HeadingStyleEntry: styleId, name, xml, …) for level 1 to 3 when it
// is an object, else a static empty object. Profiles read from disk go through
// docxutils::normalize_heading_styles first, so a bare style id reads as {"styleId": id}.
const Json& heading_style(const Json& profile, int level);

// tables.threeLine: true, false, or absent when the template could not tell.
std::optional<bool> three_line_verdict(const Json& profile);

}  // namespace velmora::format_profile
