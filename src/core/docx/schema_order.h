// Where a property element goes among its siblings. Word refuses a part whose property
// children are out of schema sequence (paragraph properties, run properties, section
// properties, a style's own children), so every writer that creates such a child places it
// through this one table instead of appending it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "xml/element.h"

namespace velmora::docxutils {

// The element sequences of Office Open XML (local names in the WordprocessingML namespace).
// Paragraph properties (CT_PPr).
extern const std::span<const std::string_view> PPR_SEQ;
// Run properties (CT_RPr), rPrChange last.
extern const std::span<const std::string_view> RPR_SEQ;
// Section properties (CT_SectPr); header and footer references share the first place.
extern const std::span<const std::string_view> SECTPR_SEQ;
// A style's own children (CT_Style).
extern const std::span<const std::string_view> STYLE_SEQ;

// Position of `e` in `seq`: its index when it is a WordprocessingML element listed there,
// else seq.size() (unknown children and extension elements rank after every listed one, as
// Word writes them).
std::size_t schema_rank(std::span<const std::string_view> seq, const xml::Element& e);
std::size_t schema_rank(std::span<const std::string_view> seq, std::string_view w_local);

// Inserts `child` into `parent` directly ahead of the first existing child whose rank is
// strictly greater than the child's own (so children of equal rank keep their order), or
// at the end. Returns the inserted element.
xml::Element* insert_in_order(xml::Element& parent, std::unique_ptr<xml::Element> child,
                              std::span<const std::string_view> seq);
// The same for a new empty child named WR + `w_local`.
xml::Element* insert_in_order(xml::Element& parent, std::string_view w_local,
                              std::span<const std::string_view> seq);

}  // namespace velmora::docxutils
