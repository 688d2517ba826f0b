// Writing the character part of a requirement (Chinese font, Latin font, size, bold) into the
// runs of one paragraph. The fixer owns only these run properties: it removes them and writes
// them anew from the requirement; every other property the author set stays the very element
// it was. Runs holding a picture and runs carrying a comment reference are never touched.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The run properties the fixer owns (local names in the WordprocessingML namespace).
inline constexpr std::array<std::string_view, 5> MANAGED_RPR = {"rFonts", "b", "bCs", "sz",
                                                                "szCs"};

// Chinese text: CJK symbols and punctuation, ideographs (extension A to the end of the
// unified block), half-width and full-width forms.
inline constexpr std::string_view CJK_TEXT_RE =
    "[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]";

// Applies _set_run_rpr to every w:r below the paragraph (hyperlinks, fields, content controls,
// revisions and text boxes included) except runs with a w:commentReference, w:fldChar,
// w:footnoteReference or w:endnoteReference child, which keep their properties.
void _format_runs(xml::Element* p, const FormatSpec& spec);

// Rebuilds the run's w:rPr from the requirement: managed properties removed; w:rFonts
// (w:eastAsia when zh_font asks, w:ascii/w:hAnsi/w:cs = _eff_en, the old w:hint kept or
// "eastAsia" for a run with Chinese text) when zh_font or en_font asks; a bare w:b when bold
// asks; w:sz and w:szCs when sz reads as a whole number of half-points above 0 (truncated).
// Kept properties keep their order; the result is in schema order and is the run's first
// child. A picture run, or a requirement asking for none of the four keys, leaves the run
// exactly as it was.
void _set_run_rpr(xml::Element* run, const FormatSpec& spec);

// The Latin font to write: en_font when it asks and is no Chinese font, else
// "Times New Roman". A null spec counts as empty.
std::string _eff_en(const FormatSpec* spec);
inline std::string _eff_en(const FormatSpec& spec) { return _eff_en(&spec); }

// True for a run _format_runs passes over: one holding a w:commentReference, w:fldChar,
// w:footnoteReference or w:endnoteReference.
bool _run_is_mark(const xml::Element* run);
// True when a w:drawing or w:pict lies anywhere below the run.
bool _run_has_image(const xml::Element* run);
// True when some w:t below the run holds a character of CJK_TEXT_RE.
bool _run_has_cjk_text(const xml::Element* run);

// Position of a run property in the schema sequence of run properties (docxutils::RPR_SEQ);
// unknown names rank last.
std::size_t _rpr_order(std::string_view tag_local);
// Inserts `child` into `rpr` ahead of the first child of strictly greater position.
void _insert_rpr_child(xml::Element* rpr, std::unique_ptr<xml::Element> child);

}  // namespace velmora::headings_fix
