// Writing the paragraph part of a requirement into one paragraph's w:pPr: style, alignment,
// indentation, spacing with line spacing, page break before. Alignment and spacing are owned:
// always removed and written again only from the requirement, so a requirement without them
// hands them back to the style. Indentation is removed when the requirement asks for none,
// when a style is applied, or when a new one is written; otherwise the paragraph's own stays.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "core/docx/shown.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// Edits the paragraph's w:pPr in place (creating it as the first child when missing).
// Writes, each at its schema place: w:pStyle = style_val (when given); w:jc = _align(align)
// when align asks; w:ind: hanging (w:left/w:hanging = hanging_cm * 567, w:leftChars/
// w:hangingChars = hanging_chars * 100, half to even) or first line (w:firstLineChars =
// indent_chars * 100, truncated) when indent_chars asks and indent_type is not "none";
// w:spacing (w:line, w:lineRule from _line; w:before/w:after = whole points * 20);
// w:pageBreakBefore when page_break_before asks. A numeric value that does not read is not
// asked. With `shown` (the styles as the output has them), a value written in points or twips
// that the paragraph's style chain or the document defaults give in a unit Word prefers
// (w:beforeLines/w:afterLines, automatic spacing; w:firstLineChars, w:hangingChars,
// w:leftChars) carries that unit set to 0 beside it, so Word shows what was written.
// Applying the same requirement twice gives the same XML.
void _set_para_format(xml::Element* p, const FormatSpec& spec,
                      const std::optional<std::string>& style_val = std::nullopt,
                      const docxutils::ShownStyles* shown = nullptr);

}  // namespace velmora::headings_fix
