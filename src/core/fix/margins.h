// Page margins of the paper's body. Only the last section's properties are changed: the
// sections ahead of it hold the cover, declaration and abstract pages, which the fixer never
// modifies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/docx/values.h"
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
  // Labels of the sides the profile gives that were left unwritten because their pair would
  // not fit the page (see crowded_pairs), in table order.
  std::vector<std::string> unwritten;
};

// A page's size in twips: a section's w:pgSz (w:w, w:h), A4 portrait for what it does not
// state as a number above 0.
struct PageSize {
  long long width = docxutils::A4_WIDTH_TWIPS;
  long long height = docxutils::A4_HEIGHT_TWIPS;
};
PageSize page_size_of(const xml::Element* sect_pr);

// A paper's margins in twips per side; absent: the section does not state the side.
struct PaperMargins {
  std::optional<long long> top, bottom, left, right;
};

// The opposite pairs of a page requirement (`page`, spec.page in centimetres) that a fix
// leaves unwritten, both sides together: a pair the requirement gives a side of, whose
// margins after the fix (the requirement's where it gives a readable side, else the
// paper's, else Word's default) would leave less than half the page's height (top and
// bottom) or width (left and right) for text (docxutils::margins_leave_room). Checker and
// fixer ask here, so what the one leaves to the user the other does not write.
struct CrowdedPairs {
  bool vertical = false;    // top and bottom
  bool horizontal = false;  // left and right
  // The two margins of each pair after the fix, added up, in twips.
  long long vertical_sum = 0, horizontal_sum = 0;
};
CrowdedPairs crowded_pairs(const Json& page, const PaperMargins& paper, const PageSize& size);

// Sets w:top, w:bottom, w:left and w:right of the last section's w:pgMar (created in schema
// place when missing) to the profile's spec.page centimetres (1440/2.54 twips per cm, half to
// even). A side without a readable profile value is skipped; a side already holding the
// value is left alone; the sides of a pair crowded_pairs names on the section's own page are
// left as they are. Every present side is read before any is written: a margin attribute
// that is not an integer throws velmora::Error ("FixError") and nothing changes.
MarginFix _fix_sect_margins(xml::Element& root, const Json& profile);

}  // namespace velmora::headings_fix
