// Whether a paragraph already meets its requirement, judged in the units the writers write,
// so that a paragraph written once is found conforming on the next run and left alone.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// Body-type paragraphs (body text, captions, notes, footnotes, structural pages, reference
// heading and entries): true when the paragraph must be rewritten. Only direct formatting
// counts: every property the requirement names must be present explicitly on the text runs
// (runs with visible text and no comment reference) or the w:pPr and match; spacing within
// 20 twips, hanging indents within 10. Throws velmora::Error ("FixError") for a property
// attribute read as an integer that is not a whole number.
bool _para_needs_fix(const xml::Element* p, const FormatSpec& spec);

// Headings: true when the paragraph's style differs from `target`, or explicit formatting on
// it or its text runs contradicts an explicit requirement (zh_font, en_font, sz, align,
// before_pt, after_pt); line spacing and bold must be present explicitly. Formatting the style
// supplies never counts. Throws as _para_needs_fix does.
bool _heading_needs_fix(const xml::Element* p, const FormatSpec& hspec,
                        const std::optional<std::string>& target);

}  // namespace velmora::headings_fix
