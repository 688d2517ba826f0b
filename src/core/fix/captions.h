// Caption and note paragraphs of the body: the title above a table, the title below a figure,
// and a source line or note after either, found by position next to the object in the body's
// top-level flow and confirmed by the text. Conservative: a paragraph whose text does not look
// like a caption or a note stays ordinary text.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/fix/fix_run.h"
#include "core/structure/structure.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// The English title of a bilingual pair, after a table or after a figure's Chinese title.
inline constexpr std::string_view EN_TBL_START_RE = "^\\s*(?:Tab\\.?|Table)\\b";
inline constexpr std::string_view EN_FIG_START_RE = "^\\s*(?:Fig\\.?|Figure)\\b";

// Table and figure title marks (表3-1, 表3.1, 续表 3-1, Table 2, Tab.2, 图4, Figure 4, Fig.4) at the
// start of the text or after white space or an opening bracket; any letter case.
bool _is_table_caption_text(std::string_view text);
bool _is_figure_caption_text(std::string_view text);

// The paragraph after a table (`is_table`) or after a figure title: an English title or a
// 续表 line gives the title's target, a note keyword the note's; anything else none.
std::optional<CapTarget> _classify_after_caption(std::string_view text, bool is_table);

// The confirmed titles and notes of a structure reading (found next to their tables and
// figures), by the paragraphs `paras` (indexed like the reading).
CapTargets caption_targets(const structure::Reading& reading, const std::vector<xml::Element*>& paras);

// Caption and note paragraphs next to the tables and figures of the body, as the structure
// reading finds them. Of two objects that claim one paragraph, the later one decides.
CapTargets _caption_targets(const xml::Element& root);
// The same with a run's paragraph index of the tree.
CapTargets _caption_targets(const xml::Element& root, const ParaIndex& index);

}  // namespace velmora::headings_fix
