/*
 * Reads the formatting numbers of a document against fixed ranges and reports the values that
 * fail. One table gives the range and unit of each kind of number, another the element and
 * attribute where each kind stands. The paper_int overloads that take a kind look up its range and
 * end in the same digit parser, which paper_number_faults also uses on the start tags of a part,
 * so a value is reported exactly when that parser turns it down. paper_number_note then words a
 * fault with the bounds that were applied. Nothing here keeps state between calls.
 */
#include "core/docx/paper_numbers.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "core/docx/package.h"
#include "xml/parse.h"

namespace velmora::docxutils {

namespace {

// Brings the point limits to the document's twips: 1584 pt * 20 = 31680. Line limits become
// hundredths by a similar step: 31680 / 240 * 100 = 13200.
constexpr long long TWIPS_PER_POINT = 20;

// Indexed by PaperNumber.
constexpr std::array<PaperRange, 15> RANGES = {{
    {MIN_SIZE_HALF_POINTS, MAX_SIZE_HALF_POINTS, "半磅"},
    {-MAX_SPACING_POINTS * TWIPS_PER_POINT, MAX_SPACING_POINTS * TWIPS_PER_POINT, "1/20 磅"},
    {0, MAX_SPACING_POINTS * TWIPS_PER_POINT, "1/20 磅"},
    {-MAX_LINE_240THS / 240 * 100, MAX_LINE_240THS / 240 * 100, "1/100 行"},
    {0, MAX_LINE_240THS / 240 * 100, "1/100 行"},
    // Exact and minimum spacing in twips and automatic spacing in 240ths of a line share
    // one upper end: 1584 pt and 132 lines.
    {0, MAX_LINE_240THS, "1/20 磅或 1/240 行"},
    {0, MAX_LENGTH_TWIPS, "1/20 磅"},
    {-MAX_LENGTH_TWIPS, MAX_LENGTH_TWIPS, "1/20 磅"},
    {0, MAX_INDENT_CHARS * 100, "1/100 字符"},
    {-MAX_INDENT_CHARS * 100, MAX_INDENT_CHARS * 100, "1/100 字符"},
    {-MAX_LENGTH_TWIPS, MAX_LENGTH_TWIPS, "1/20 磅"},
    {0, MAX_LENGTH_TWIPS, "1/20 磅"},
    {0, MAX_LENGTH_TWIPS, "1/20 磅"},
    // The largest coordinate of DrawingML.
    {0, 27273042316900LL, "EMU"},
    // What Word's list dialog takes.
    {0, 32767, "编号"},
}};

// Where each kind stands in a part: element and attribute, both local names, in the
// WordprocessingML namespace unless `drawing` (the extent of a drawing, whose attributes
// have no namespace).
struct Place {
  std::string_view element, attribute;
  PaperNumber kind;
  bool drawing = false;
};

// The pairs of element and attribute are unique, so a lookup can stop at its first match. Row
// order also decides which of several faults in one tag is listed first.
constexpr Place PLACES[] = {
    {"sz", "val", PaperNumber::Size},
    {"szCs", "val", PaperNumber::Size},
    {"spacing", "before", PaperNumber::SpaceBefore},
    {"spacing", "after", PaperNumber::SpaceAfter},
    {"spacing", "beforeLines", PaperNumber::LinesBefore},
    {"spacing", "afterLines", PaperNumber::LinesAfter},
    {"spacing", "line", PaperNumber::Line},
    {"ind", "firstLine", PaperNumber::Indent},
    {"ind", "hanging", PaperNumber::Indent},
    {"ind", "left", PaperNumber::SideIndent},
    {"ind", "right", PaperNumber::SideIndent},
    {"ind", "start", PaperNumber::SideIndent},
    {"ind", "end", PaperNumber::SideIndent},
    {"ind", "firstLineChars", PaperNumber::IndentChars},
    {"ind", "hangingChars", PaperNumber::IndentChars},
    {"ind", "leftChars", PaperNumber::SideIndentChars},
    {"ind", "rightChars", PaperNumber::SideIndentChars},
    {"ind", "startChars", PaperNumber::SideIndentChars},
    {"ind", "endChars", PaperNumber::SideIndentChars},
    {"pgMar", "top", PaperNumber::TopMargin},
    {"pgMar", "bottom", PaperNumber::TopMargin},
    {"pgMar", "left", PaperNumber::Margin},
    {"pgMar", "right", PaperNumber::Margin},
    {"pgMar", "header", PaperNumber::Margin},
    {"pgMar", "footer", PaperNumber::Margin},
    {"pgMar", "gutter", PaperNumber::Margin},
    {"pgSz", "w", PaperNumber::PageSide},
    {"pgSz", "h", PaperNumber::PageSide},
    {"extent", "cx", PaperNumber::Extent, true},
    {"extent", "cy", PaperNumber::Extent, true},
    {"start", "val", PaperNumber::ListStart},
    {"startOverride", "val", PaperNumber::ListStart},
};

// The four characters XML counts as white space, whatever the locale.
bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The enum value is the index, unchecked: a new PaperNumber needs its row in RANGES at the same
// position.
const PaperRange& paper_range(PaperNumber kind) { return RANGES[static_cast<std::size_t>(kind)]; }

std::optional<long long> paper_int(std::string_view raw, PaperNumber kind) {
  return paper_int(raw, paper_range(kind));
}

std::optional<long long> paper_int(std::string_view raw, const PaperRange& r) {
  while (!raw.empty() && xml_space(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && xml_space(raw.back())) raw.remove_suffix(1);
  bool negative = false;
  if (!raw.empty() && (raw.front() == '-' || raw.front() == '+')) {
    negative = raw.front() == '-';
    raw.remove_prefix(1);
  }
  // Catches blank text and a lone sign, which would otherwise pass the loop and read as 0.
  if (raw.empty()) return std::nullopt;
  // Every range lies far inside long long: stop counting once past it, however many digits
  // follow.
  const long long limit = std::max(r.hi, -r.lo);
  long long v = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return std::nullopt;
    // For a size the limit is 3276, so "200000000000000000" stops growing at 20000. Later
    // characters are still checked to be digits.
    if (v <= limit) v = v * 10 + (c - '0');
  }
  if (v > limit) return std::nullopt;
  if (negative) v = -v;
  // The limit covers only the larger side of the range, so the signed value is tested again: "-5"
  // as a size passes the limit but lies below 2.
  if (v < r.lo || v > r.hi) return std::nullopt;
  return v;
}

// A null element, an absent attribute and a refused value all give the same empty result.
std::optional<long long> paper_int(const xml::Element* e, const xml::Name& attr, PaperNumber kind) {
  if (e == nullptr) return std::nullopt;
  for (const xml::Attribute& a : e->attrs)
    if (a.name == attr) return paper_int(a.value, kind);
  return std::nullopt;
}

// The text comes back as written, not normalised: " +24 " keeps its spaces and sign, so it still
// has to go through paper_int to become a number.
OptStr paper_text(const OptStr& raw, PaperNumber kind) {
  if (!raw || !paper_int(*raw, kind)) return std::nullopt;
  return raw;
}

std::optional<PaperNumber> paper_number_kind(std::string_view element, std::string_view attr) {
  for (const Place& place : PLACES)
    if (!place.drawing && place.element == element && place.attribute == attr) return place.kind;
  return std::nullopt;
}

std::vector<PaperNumberFault> paper_number_faults(std::string_view text) {
  std::vector<PaperNumberFault> out;
  // Index into `out` per place, once a fault of it was met.
  std::array<std::size_t, std::size(PLACES)> at;
  // The row count serves as "no fault yet": `out` gets at most one entry per row, so this index is
  // never below out.size().
  at.fill(std::size(PLACES));
  const bool read = xml::scan_start_tags(text, [&](const xml::StartTag& tag) {
    const bool main = tag.uri == W;
    if (!main && tag.uri != WP) return;
    for (std::size_t i = 0; i < std::size(PLACES); ++i) {
      const Place& place = PLACES[i];
      // Skips rows of the other namespace: a w: tag takes only the plain rows, a wp: tag only the
      // drawing ones.
      if (place.element != tag.local || place.drawing == main) continue;
      for (const xml::StartTag::Attr& a : tag.attrs) {
        if (a.local != place.attribute || a.uri != (place.drawing ? std::string_view() : std::string_view(W))) continue;
        if (paper_int(a.value, place.kind)) continue;
        if (at[i] < out.size()) {
          ++out[at[i]].count;
          continue;
        }
        const std::string prefix = place.drawing ? "wp:" : "w:";
        // Taken before the push, so it is the index of the new entry. A second bad w:sz raises
        // that entry's count to 2, while w:szCs has its own row and entry.
        at[i] = out.size();
        out.push_back({prefix + std::string(place.element), (place.drawing ? "" : "w:") + std::string(place.attribute),
                       std::string(a.value), place.kind, 1});
      }
    }
  });
  // Drops the faults gathered before the scan failed.
  if (!read) return {};
  return out;
}

std::string paper_number_note(std::string_view part, const PaperNumberFault& f) {
  const PaperRange& r = paper_range(f.kind);
  // A forged value may be of any length: its beginning names it.
  const std::string shown = text::length(f.value) > 24 ? text::left(f.value, 24) + "…" : f.value;
  std::string note = std::string(part) + "：" + f.element + " 的 " + f.attribute + " 为“" + shown + "”，不是 " +
                     std::to_string(r.lo) + " 到 " + std::to_string(r.hi) + " 之间的整数（单位：" + std::string(r.unit) +
                     "），本程序按未设置读取";
  if (f.count > 1) note += "（共 " + std::to_string(f.count) + " 处）";
  return note;
}

}  // namespace velmora::docxutils
