// The numbers a paper writes into its formatting, and the one reading of them that every
// engine shares.
//
// Word writes font sizes, spacing, indents, page margins, the page size and a picture's extent
// as whole numbers within what it accepts. A value that is no whole number ("24.5", "", "0x18",
// "00F92F15") or lies outside that range (w:sz="200000000000000000") is nothing Word saved: it
// comes from a damaged or forged file. Every reader (the checker, the fixer, the facts of a
// finished paper, the profile builder) takes such a value as not written, before any
// arithmetic is done on it, so that no reader overflows on it or fails the paper for it, and
// all of them read the same paper. paper_number_faults names the values so read, for the
// `warnings` of the results.
//
// The ranges are those the profile check takes for the same property
// (core/profile/profile_validate.h), in the document's units, so that a value a paper may hold
// is one a profile may ask for and the other way round.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::docxutils {

// The limits of the properties both a paper and a profile state, in the profile's units:
// Word takes font sizes from 1 to 1638 pt, spacing up to 1584 pt, line spacing up to 132 lines,
// indents up to 132 characters, and lengths (indents, margins, the page's sides) up to 22
// inches.
inline constexpr long long MIN_SIZE_HALF_POINTS = 2;
inline constexpr long long MAX_SIZE_HALF_POINTS = 3276;
inline constexpr long long MAX_SPACING_POINTS = 1584;
inline constexpr long long MAX_LINE_240THS = 31680;  // 132 lines
inline constexpr long long MAX_INDENT_CHARS = 132;
inline constexpr long long MAX_LENGTH_TWIPS = 31680;  // 22 inches
// MAX_LENGTH_TWIPS in centimetres, rounded down so that it converts back within the limit.
inline constexpr double MAX_LENGTH_CM = 55.87;

// What a number of a paper measures, each with its range.
enum class PaperNumber : unsigned char {
  Size,             // w:sz, w:szCs: half-points
  SpaceBefore,      // w:spacing/@w:before: twips; a template's style may make it negative
  SpaceAfter,       // w:spacing/@w:after: twips
  LinesBefore,      // w:spacing/@w:beforeLines: hundredths of a line, negative like SpaceBefore
  LinesAfter,       // w:spacing/@w:afterLines: hundredths of a line
  Line,             // w:spacing/@w:line: twips, or 240ths of a line for automatic spacing
  Indent,           // w:ind/@w:firstLine, @w:hanging: twips
  SideIndent,       // w:ind/@w:left, @w:right, @w:start, @w:end: twips, negative into the margin
  IndentChars,      // w:ind/@w:firstLineChars, @w:hangingChars: hundredths of a character
  SideIndentChars,  // w:ind/@w:leftChars and the like: hundredths of a character, signed
  TopMargin,        // w:pgMar/@w:top, @w:bottom: twips; negative keeps the text off the header
  Margin,           // w:pgMar/@w:left, @w:right, @w:header, @w:footer, @w:gutter: twips
  PageSide,         // w:pgSz/@w:w, @w:h: twips
  Extent,           // wp:extent/@cx, @cy: EMU
  ListStart,        // w:start/@w:val, w:startOverride/@w:val of a list level: its first number
};

struct PaperRange {
  long long lo = 0;
  long long hi = 0;
  std::string_view unit;  // as a message names it
};
const PaperRange& paper_range(PaperNumber kind);

// `raw` as a number of that kind: decimal digits with an optional sign, white space around
// them allowed, within the kind's range. None for anything else.
std::optional<long long> paper_int(std::string_view raw, PaperNumber kind);
// The same within `range`, for a number of a paper outside this table (an outline level).
std::optional<long long> paper_int(std::string_view raw, const PaperRange& range);
// The attribute `attr` of `e` (either may be missing) read so.
std::optional<long long> paper_int(const xml::Element* e, const xml::Name& attr, PaperNumber kind);
// A raw attribute text kept only when it reads so: what a record holds of such a number.
OptStr paper_text(const OptStr& raw, PaperNumber kind);

// The kind of number the WordprocessingML attribute `attr` of the element `element` (local
// names) holds: w:sz/@w:val a size, w:ind/@w:left a side indent and so on; none for an
// attribute that holds no number of this table.
std::optional<PaperNumber> paper_number_kind(std::string_view element, std::string_view attr);

// A number a part holds that its readers take as not written: the first such value of one
// attribute of one element, and how many values of it the part holds.
struct PaperNumberFault {
  std::string element;    // "w:sz"
  std::string attribute;  // "w:val"
  std::string value;      // the first one, as written
  PaperNumber kind;
  std::size_t count = 1;
};

// The numbers of the part text `xml` that are read as not written, in the order each
// attribute is first met, one entry per element and attribute. Empty for a text that does not
// parse (the readers refuse or pass over such a part on their own).
std::vector<PaperNumberFault> paper_number_faults(std::string_view xml);

// The parts whose numbers the engines read: the document, its styles, its footnotes, and its
// list numbering (the numbers a heading shows).
inline constexpr std::string_view NUMBER_PARTS[] = {"word/document.xml", "word/styles.xml", "word/footnotes.xml",
                                                    "word/numbering.xml"};

// One line naming a fault of `part`:
// word/document.xml：w:sz 的 w:val 为“200000000000000000”，不是 2 到 3276 之间的整数（单位：半磅），
// 本程序按未设置读取（共 2 处）
std::string paper_number_note(std::string_view part, const PaperNumberFault& fault);

}  // namespace velmora::docxutils
