// Hanging indent of one reference entry, chosen by the width of its number: schools may ask
// entries 1–9, 10–99 and 100+ to line up behind their numbers with growing indents
// (`hanging_tiers` of the reference requirement).
#pragma once

#include <optional>
#include <string_view>

#include "base/json.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The leading entry number: optional bracket, one to four digits (any script), optional
// closing bracket and separator.
inline constexpr std::string_view REF_NUM_RE =
    "^\\s*[\\[（(]?\\s*(\\d{1,4})\\s*[\\]）)]?\\s*[\\.、,，]?\\s*";

// Width in digits (1 to 4) of the entry's leading number, or nullopt when it has none.
std::optional<int> _ref_number_digits(std::string_view text);

// The requirement for one entry: `base_spec` itself without tiers; otherwise a copy whose
// single hanging indent (hanging_chars from the tier's chars, else hanging_cm from its cm) is
// that of the tier serving the number's width: the first tier for an entry without a number,
// the last when no tier serves the width. `base_spec` is never changed.
FormatSpec _ref_entry_spec_for_text(std::string_view text, const FormatSpec& base_spec);

}  // namespace velmora::headings_fix
