// Pictures brought into the text: a floating picture in a paragraph of pictures alone becomes
// inline, and a picture wider than the text area is scaled down to its width (aspect kept). A
// paragraph whose picture was made inline is centred and loses an exact line height and its
// own first-line indent; every other picture paragraph keeps the layout its author gave it. Pictures are pic:pic and charts (c:chart) in a w:drawing, and VML images;
// text boxes, shapes, groups, canvases and diagrams (with both branches of their alternate
// content) are their author's layout and are never touched, nor is a picture floating beside
// text or laid behind it (a decoration), nor anything inside a text box.
#pragma once

#include "base/json.h"
#include "core/fix/change_record.h"
#include "core/fix/fix_run.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// Half of the default text width: no text area is taken to be narrower.
inline constexpr long long MIN_TEXT_WIDTH_EMU = docxutils::DEFAULT_TEXT_WIDTH_EMU / 2;
// A side margin neither the profile nor the document gives.
inline constexpr long long DEFAULT_SIDE_MARGIN_TWIPS = 1800;

// Page width minus the side margins, in EMU: margins from the profile's spec.page first, then
// from the first sections that state them; the width from the first w:pgSz; the default text
// width when no section gives a width; never below MIN_TEXT_WIDTH_EMU. Throws
// velmora::Error ("FixError") for a profile margin that is no number or a section measure
// that is no whole number.
long long _text_area_width_emu(const xml::Element& root, const Json& profile = Json());
// The same from the tree's section properties (every w:sectPr, in document order).
long long _text_area_width_emu(const std::vector<const xml::Element*>& sections,
                               const Json& profile = Json());
// The w:sectPr elements of a tree whose paragraphs are `index`, in document order: those of the
// paragraphs' properties and those standing directly in w:body, each followed by any it holds
// (the earlier properties of a tracked change).
std::vector<const xml::Element*> _section_properties(const xml::Element& root, const ParaIndex& index);

// A floating picture or chart (wp:anchor) made inline, keeping its extent, effect extent,
// properties, frame locks and graphic. False when there is nothing to convert, and for a
// drawing that shows anything else (text box, shape, group, canvas).
bool _convert_anchor_to_inline(xml::Element* drawing_el);

// Scales a picture or chart wider than `max_width_emu` down to that width, keeping its aspect;
// the effect extent is zeroed and a picture's own shape size follows. Any other drawing is
// left alone (false). `container` is the wp:inline or wp:anchor to work on (found when null).
// Throws ("FixError") for an extent that is not whole numbers.
bool _scale_oversized_drawing(xml::Element* drawing_el, long long max_width_emu,
                              xml::Element* container = nullptr);

// A paragraph holding pictures and no text: centred, an exact line height made single, its own
// first-line indent removed (an emptied w:ind with it). False when nothing changed or the
// paragraph has text.
bool _normalize_image_para_format(xml::Element* p);

// The pass over every paragraph holding a picture (table cells included; text boxes' own
// paragraphs never) except `skip_paras` (in a fix run, those whose pictures the structure
// reading keeps as they stand: the front matter, the first page of a paper without chapters,
// pictures floating together): pictures scaled wherever they stand, floating ones made inline
// and the paragraph's format normalised only in a paragraph that holds nothing but pictures
// (no text of its own, no text box, shape or formula). One "image" record per changed
// paragraph, in document order. Everything it reads is checked before the first edit: when it
// throws, the tree is unchanged.
ChangeList _normalize_images(xml::Element& root, const Json& profile = Json(),
                             const ParaSet& skip_paras = {});
// The same with a run's paragraph index of the tree; `shown` gives the styles the records
// read the paragraphs' look through (direct formatting alone when null).
ChangeList _normalize_images(xml::Element& root, const ParaIndex& index, const Json& profile,
                             const ParaSet& skip_paras, const FormatSource* shown = nullptr);

}  // namespace velmora::headings_fix
