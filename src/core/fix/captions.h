// Caption and note paragraphs of the body: the title above a table, the title below a figure,
// and a source line or note after either, found by position next to the object in the body's
// top-level flow and confirmed by the text. Conservative: a paragraph whose text does not look
// like a caption or a note stays ordinary text.
#pragma once

#include <optional>
#include <string_view>

#include "core/fix/fix_run.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// Table and figure title markers: 表3-1, 续表 3-1, Table 2, Tab.2, 图4, Figure 4, Fig.4, at the
// start of the text or after white space or an opening bracket; any letter case.
inline constexpr std::string_view CAP_TABLE_RE =
    "(?:^|[\\s（(])(?:续\\s*)?(?:表\\s*\\d|Table\\s+\\d|Tab\\.?\\s*\\d)";
inline constexpr std::string_view CAP_FIGURE_RE =
    "(?:^|[\\s（(])(?:图\\s*\\d|Figure\\s+\\d|Fig\\.?\\s*\\d)";
// The English title of a bilingual pair, after a table or after a figure's Chinese title.
inline constexpr std::string_view EN_TBL_START_RE = "^\\s*(?:Tab\\.?|Table)\\b";
inline constexpr std::string_view EN_FIG_START_RE = "^\\s*(?:Fig\\.?|Figure)\\b";
// Note keywords, found anywhere in the text, case as written.
inline constexpr std::string_view NOTE_KEYWORDS[] = {
    "资料来源", "数据来源", "来源：", "来源:",  "注：",    "注:",    "Source：",
    "Source:",  "source：", "source:", "Note：", "Note:", "note：", "note:"};

bool _is_table_caption_text(std::string_view text);
bool _is_figure_caption_text(std::string_view text);

// The paragraph after a table (`is_table`) or after a figure title: an English title or a
// 续表 line gives the title's target, a note keyword the note's; anything else none.
std::optional<CapTarget> _classify_after_caption(std::string_view text, bool is_table);

// Caption and note paragraphs among the direct children of w:body. Of two objects that claim
// one paragraph, the later one decides.
CapTargets _caption_targets(const xml::Element& root);
// The same with a run's paragraph index of the tree.
CapTargets _caption_targets(const xml::Element& root, const ParaIndex& index);

}  // namespace velmora::headings_fix
