// The plain records through which the engines see a document's formatting. Values are the
// raw attribute texts in Office Open XML units; a missing attribute is nullopt, and so is a
// size, spacing, indent or margin that no document Word saved holds (core/docx/paper_numbers.h),
// so every number a record holds reads as an integer in Word's range. Nothing here converts or
// defaults.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xml/element.h"

namespace velmora::docxutils {

using OptStr = std::optional<std::string>;

// True when the value is present and not "".
inline bool non_empty(const OptStr& v) { return v.has_value() && !v->empty(); }

// Run properties read from the direct children of one w:rPr.
struct RunProps {
  bool has_fonts = false;  // w:rFonts exists (then ascii/eastAsia/hAnsi are "set", maybe null)
  OptStr ascii;
  OptStr eastAsia;
  OptStr hAnsi;
  // w:rFonts theme references ("minorEastAsia", "majorHAnsi"), as written. In Word a named
  // font in the same slot wins over them.
  OptStr eastAsiaTheme, asciiTheme, hAnsiTheme;
  bool has_sz = false;     // w:sz exists
  OptStr sz;               // half-points
  std::optional<bool> bold;  // present when w:b exists

  bool empty() const { return !has_fonts && !has_sz && !bold.has_value(); }
  bool operator==(const RunProps&) const = default;
};

// Which of the three indentation cases a w:ind fell into.
enum class IndentCase { None, HangingChars, Hanging, FirstLine };

// Paragraph properties read from the direct children w:ind, w:spacing and w:jc of one w:pPr.
struct ParaProps {
  IndentCase indent = IndentCase::None;
  OptStr hangingChars, leftChars;  // IndentCase::HangingChars
  OptStr hanging, left;            // IndentCase::Hanging
  OptStr firstLineChars, firstLine;  // IndentCase::FirstLine (both "set", maybe null)
  bool has_spacing = false;        // w:spacing exists (then the four below are "set")
  OptStr line, before, after, lineRule;
  bool has_jc = false;
  OptStr jc;

  bool empty() const { return indent == IndentCase::None && !has_spacing && !has_jc; }
  bool operator==(const ParaProps&) const = default;
};

struct StyleRecord {
  OptStr name;     // w:name/@w:val; see load_styles for the fallbacks
  OptStr basedOn;
  RunProps rPr;
  ParaProps pPr;
  // w:pPr/w:numPr/w:numId/@w:val: list numbering set in the style ("0" switches it off).
  OptStr numId;
  // w:pPr/w:numPr/w:ilvl/@w:val: the list level the style gives (a style based on another
  // may name only the level and take the list from it).
  OptStr numIlvl;
  // w:pPr/w:outlineLvl/@w:val: the outline level the style gives (0 is level 1, 9 is body).
  OptStr outlineLvl;
  // w:style/@w:type ("paragraph", "character", "table", "numbering"), absent when not written.
  OptStr type;
  // w:link/@w:val: the style this one is paired with. Word pairs each paragraph style it
  // formats runs with ("标题 1 字符" with "heading 1"); the pair stands for one style.
  OptStr link;
};

// What the based-on chains of a table's styles resolve to, each style worked out once when
// first asked for (styles.cpp).
struct StyleChains;

// Style id -> StyleRecord, in the order of first occurrence in styles.xml. A w:style without
// w:styleId is entered under the null id.
class StyleTable {
 public:
  // Inserts or replaces (a repeated id keeps its first position, takes the later record).
  void put(const OptStr& id, StyleRecord rec);
  void reserve(std::size_t n);
  const StyleRecord* get(const OptStr& id) const;
  // Where the style of a (non-null) id stands in items(); none when the table lacks it.
  std::optional<std::size_t> position(const std::string& id) const;
  const StyleRecord* get(const std::string& id) const { return get(OptStr(id)); }
  const StyleRecord* get(const char* id) const { return get(OptStr(id)); }
  bool contains(const std::string& id) const { return get(id) != nullptr; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<std::pair<OptStr, StyleRecord>>& items() const { return items_; }
  // The chains resolved so far. Kept with the table (a copy shares them) and dropped when
  // the table changes.
  StyleChains& chains() const;

 private:
  std::vector<std::pair<OptStr, StyleRecord>> items_;
  std::unordered_map<std::string, std::size_t> index_;  // position of each non-null id
  std::optional<std::size_t> null_at_;                  // position of the style without an id
  std::shared_ptr<StyleChains> chains_;
};

// What a paragraph shows besides its text, read from its own runs (the paragraphs of a text
// box anchored in it are records of their own; the fallback copy of alternate content is not
// read). Bits of ParagraphRecord::content.
enum ParaContent : unsigned {
  HAS_PICTURE = 1u << 0,          // a picture or chart (pic:pic, c:chart, a VML image)
  HAS_SHAPE = 1u << 1,            // a text box, shape, group, canvas or diagram
  HAS_FLOATING = 1u << 2,         // a drawing anchored in the paragraph (wp:anchor)
  HAS_MATH = 1u << 3,             // an OMML formula (m:oMath)
  HAS_MATH_PARA = 1u << 4,        // a display formula (m:oMathPara)
  HAS_OBJECT = 1u << 5,           // an embedded object (w:object) that is no equation
  HAS_EQUATION_OBJECT = 1u << 6,  // an Equation Editor or MathType object
  HAS_TOC_FIELD = 1u << 7,        // a field code naming TOC (the contents field, its PAGEREFs)
  HAS_PAGE_BREAK = 1u << 8,       // a page break inside (w:br w:type="page")
  HAS_BREAK_BEFORE = 1u << 9,     // w:pPr/w:pageBreakBefore: the paragraph starts a page
  HAS_SECTION_BREAK = 1u << 10,   // w:pPr/w:sectPr: the paragraph ends a section
  HAS_INLINE_DRAWING = 1u << 11,  // a drawing, VML object or embedded object in the text line
  HAS_DRAWING_GROUP = 1u << 12,   // a drawing of several shapes: a group, a canvas or a diagram
  HAS_FLOATING_SET = 1u << 13,    // two or more drawings anchored in the paragraph (a picture grid)
};

// One paragraph of the document part (table cells and text boxes included).
struct ParagraphRecord {
  // The paragraph's own text: every w:t below it except those inside a text box anchored in
  // it (w:txbxContent), which are the text box's paragraphs' own.
  std::string text;
  OptStr style;
  RunProps rpr;     // of the first run without a drawing
  ParaProps pPr;
  bool in_table = false;
  // The paragraph lies inside a text box (w:txbxContent) at any depth. Such a paragraph is a
  // callout or a drawing's caption, never part of the paper's running text.
  bool in_text_box = false;
  // w:pPr/w:numPr/w:numId/@w:val as written: the paragraph is numbered by Word's list
  // numbering unless it is "0". Absent when the paragraph sets no numbering itself.
  OptStr numId;
  // w:pPr/w:outlineLvl/@w:val as written: the outline level set on the paragraph itself (0 is
  // level 1, 9 body text). Absent when the paragraph sets none (its style may).
  OptStr outlineLvl;
  // ParaContent bits.
  unsigned content = 0;
  // Set by effective_text_props: "" when nothing was found.
  std::string eff_sz;
  std::string eff_font;
  // The w:p element the record was read from (valid while its tree lives).
  xml::Element* elem = nullptr;
};

// Attributes of the first section's w:pgMar, as written (twips); absent when not written.
struct MarginRecord {
  OptStr top, bottom, left, right, header, footer, gutter;
  // The page size of the same section (w:pgSz w:w, w:h), twips as written.
  OptStr page_w = std::nullopt, page_h = std::nullopt;
  // Whether a margin side is stated (the page size aside).
  bool empty() const {
    return !top && !bottom && !left && !right && !header && !footer && !gutter;
  }
};

// The table's own drawn table-level borders: w:val per side, absent when not drawn.
struct TableBorderRecord {
  OptStr top, left, bottom, right, insideH, insideV;
};

}  // namespace velmora::docxutils
