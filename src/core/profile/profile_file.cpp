// The profile as a file and as a source of requirements: its text form and the lookups that
// every reader goes through.
#include <cmath>

#include "base/text.h"
#include "core/profile/format_profile.h"

namespace velmora::format_profile {

namespace {

// Lookups return references, so "nothing found" needs an object that outlives the call; the static
// provides it.
const Json& null_value() {
  static const Json v = nullptr;
  return v;
}

const Json& empty_object() {
  static const Json v = Json::object();
  return v;
}

// An entry that is not an object cannot state a requirement; treat it as empty rather than
// failing a whole check on one hand-edited value.
const Json& spec_or_empty(const Json& v) { return v.is_object() ? v : empty_object(); }

}  // namespace

std::string profile_text(const Json& profile) { return dump_json(profile); }

// A missing key, a stored null and a non-object `obj` all give the same null, so lookups can be
// chained unchecked. A found value is a reference into `obj`, valid only while that entry stays in
// place.
const Json& member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return null_value();
  auto it = obj.find(key);
  return it == obj.end() ? null_value() : *it;
}

const Json& object_member(const Json& obj, std::string_view key) {
  return spec_or_empty(member(obj, key));
}

// Only null, "" and {} count as empty; false, 0 and [] are values.
bool is_empty_value(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_object()) return v.empty();
  return false;
}

// "2" and "h2" are the same request: both read levels["2"] first, then spec.cats["h2"].
const FormatSpec& requirement(const Json& profile, std::string_view category) {
  const Json& levels = object_member(profile, "levels");
  std::string level_key;
  std::string cat_key;
  if (category == "1" || category == "2" || category == "3") {
    level_key = std::string(category);
    cat_key = "h" + level_key;
  } else if (category == "h1" || category == "h2" || category == "h3") {
    level_key = std::string(category.substr(1));
    cat_key = std::string(category);
  } else if (category == "body") {
    level_key = cat_key = "body";
  } else {
    // Other categories are looked up in `levels` alone, with no fallback to spec.cats.
    return spec_or_empty(member(levels, category));
  }
  const Json& own = member(levels, level_key);
  // The two sources are never merged: a `levels` entry with a single key hides the whole spec.cats
  // entry.
  if (own.is_object() && !own.empty()) return own;
  const Json& cats = object_member(object_member(profile, "spec"), "cats");
  return spec_or_empty(member(cats, cat_key));
}

const FormatSpec& heading_requirement(const Json& profile, int level) {
  if (level < 1 || level > 3) return empty_object();
  return requirement(profile, std::to_string(level));
}

// Gives null, not an empty object, so a caller can tell an absent page from one stated as {}.
const Json& page_requirement(const Json& profile) {
  const Json& page = member(object_member(profile, "spec"), "page");
  return page.is_object() ? page : null_value();
}

std::optional<std::string> spec_text(const FormatSpec& spec, std::string_view key) {
  const Json& v = member(spec, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<long long> spec_int(const FormatSpec& spec, std::string_view key) {
  const Json& v = member(spec, key);
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 12.0 reads as 12, while 12.5 gives nothing rather than being rounded. The bound stays under
    // 2^53, where doubles still hold every integer exactly and the cast cannot overflow.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
      return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) return text::parse_int(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> spec_real(const FormatSpec& spec, std::string_view key) {
  const Json& v = member(spec, key);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
  return std::nullopt;
}

// Nothing is converted: 1 or "true" gives no value.
std::optional<bool> spec_bool(const FormatSpec& spec, std::string_view key) {
  const Json& v = member(spec, key);
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

// An entry that is a bare style id string comes back as an empty object.
const Json& heading_style(const Json& profile, int level) {
  if (level < 1 || level > 3) return empty_object();
  return object_member(object_member(profile, "headingStyles"), std::to_string(level));
}

// No value means the profile states no verdict, which differs from false.
std::optional<bool> three_line_verdict(const Json& profile) {
  return spec_bool(object_member(profile, "tables"), "threeLine");
}

}  // namespace velmora::format_profile
