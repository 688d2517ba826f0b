/*
 * Narrows a reference requirement with several hanging indents to the one that suits a given
 * entry. The entry's leading number is measured first, and its width in digits then selects the
 * tier.
 */
#include "core/fix/ref_tiers.h"

#include "base/regex.h"
#include "base/text.h"

namespace velmora::headings_fix {

std::optional<int> _ref_number_digits(std::string_view t) {
  static const text::Regex num{REF_NUM_RE};
  std::string s = text::lstrip(t);
  std::optional<text::Match> m = num.match(s);
  if (!m) return std::nullopt;
  std::string digits = m->str(1);
  for (char32_t cp : text::to_u32(digits))
    if (!text::is_decimal(cp)) return std::nullopt;
  return static_cast<int>(text::length(digits));
}

FormatSpec _ref_entry_spec_for_text(std::string_view t, const FormatSpec& base_spec) {
  if (!base_spec.is_object()) return base_spec;
  auto it = base_spec.find("hanging_tiers");
  if (it == base_spec.end() || !it->is_array() || it->empty()) return base_spec;
  const Json& tiers = *it;
  std::optional<int> width = _ref_number_digits(t);
  const Json* tier = nullptr;
  if (!width) {
    tier = &tiers.front();
  } else {
    // The first match wins: with tiers for 1, 2 and 3 digits, "[12]" takes the second, while
    // "[1024]" matches none and gets the last.
    for (const Json& c : tiers) {
      if (c.is_object() && c.contains("digits") && c["digits"].is_number() &&
          c["digits"].get<double>() == *width) {
        tier = &c;
        break;
      }
    }
    if (tier == nullptr) tier = &tiers.back();
  }
  // tier points into base_spec, not into this copy, so the erasures leave it valid.
  FormatSpec out = base_spec;
  out.erase("hanging_cm");
  out.erase("hanging_chars");
  // chars wins over cm; with neither, hanging_cm becomes null.
  const Json* chars = tier->is_object() && tier->contains("chars") ? &(*tier)["chars"] : nullptr;
  if (chars != nullptr && !chars->is_null()) {
    out["hanging_chars"] = *chars;
  } else {
    const Json* cm = tier->is_object() && tier->contains("cm") ? &(*tier)["cm"] : nullptr;
    out["hanging_cm"] = cm != nullptr ? *cm : Json(nullptr);
  }
  return out;
}

}  // namespace velmora::headings_fix
