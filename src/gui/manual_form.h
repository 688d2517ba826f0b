// The manual format form for students without a school template: its rows and choice lists,
// the format profile built from the typed values, and the text forms of the files that keep
// them (the profile's hashed name, the per-user remembered values). No widget, no file access.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::gui {

// One row of the form. A section header has no key, kind or hint.
struct FormRow {
  std::string label;
  std::optional<std::string> key;
  std::optional<std::string> kind;
  std::optional<std::string> hint;
};

std::vector<FormRow> _build_manual_form();
// The form, built once.
const std::vector<FormRow>& _MANUAL_FORM();

extern const std::vector<std::string> _MANUAL_ZH_FONTS;
extern const std::vector<std::string> _MANUAL_EN_FONTS;
extern const std::vector<std::string> _MANUAL_SIZES;
extern const std::vector<std::string> _MANUAL_ALIGNS;
extern const std::vector<std::string> _MANUAL_LINE_TYPES;

// The format profile of the typed values (form key to trimmed text, or true for a ticked
// box): only what was filled in is written, plus the heading styles and the reference marker.
// Values of another kind (a hand-edited remembered file) throw std::invalid_argument.
nlohmann::ordered_json build_manual_profile(const nlohmann::ordered_json& values);

// The typed values the form refuses, one for each such row, in form order: the row's key and
// what is shown next to the field, in the field's own words ("段后间距应为 0 到 1584 磅"). Refused
// are a number the profile check would refuse once built into the profile, a text that does
// not read as a number ("2字符", which the builder would drop without a word), a fixed or
// minimum line spacing without its value, and two opposite margins that leave an A4 page less
// than half its width or height for text (a blank side counting as the 2.5 cm the form
// promises). When it is empty, the profile that build_manual_profile makes of `values`
// passes the check every command makes of it.
std::vector<std::pair<std::string, std::string>> manual_value_faults(const nlohmann::ordered_json& values);

// Compact JSON with ", " and ": " between items, non-ASCII kept; keys sorted by code point
// when `sort_keys`.
std::string compact_json(const nlohmann::ordered_json& v, bool sort_keys);
// "vlm_manual_profile_<10 hex digits of SHA-1>.json" of the values (without "_remember").
std::string manual_profile_file_name(const nlohmann::ordered_json& values);
inline constexpr const char* MANUAL_AUTOLOAD_NAME = "vlm_manual_profile_autoload.json";

// The remembered file's text: {"values": ..., "remember": true} on one line.
std::string manual_config_text(const nlohmann::ordered_json& values);

}  // namespace velmora::gui
