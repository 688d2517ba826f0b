// Page margins of the paper's body. Only the last section's properties are changed: the
// sections ahead of it hold the cover, declaration and abstract pages, which the fixer never
// modifies.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// One corrected side: label ("上", "下", "左", "右"), old value as shown ("%.2fcm", or
// "（默认）" when the side was not set) and new value as shown ("%.2fcm").
struct MarginRow {
  std::string side;
  std::string old_value;
  std::string new_value;
  bool operator==(const MarginRow&) const = default;
};

struct MarginFix {
  bool changed = false;  // rows is not empty
  std::vector<MarginRow> rows;
};

// Sets w:top, w:bottom, w:left and w:right of the last section's w:pgMar (created in schema
// place when missing) to the profile's spec.page centimetres (1440/2.54 twips per cm, half to
// even). A side without a readable profile value is skipped; a side already holding the
// value is left alone. Every present side is read before any is written: a margin attribute
// that is not an integer throws velmora::Error ("FixError") and nothing changes.
MarginFix _fix_sect_margins(xml::Element& root, const Json& profile);

}  // namespace velmora::headings_fix
