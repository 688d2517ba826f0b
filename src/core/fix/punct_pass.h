// Half-width punctuation after Chinese text made full-width in the prose of the body region
// (after the first chapter heading, before the reference heading). Headings (numbered text),
// table and picture paragraphs, contents material, structural titles and captions are left
// alone; a mark is judged by the text before it in the paragraph, and each w:t keeps its own
// stretch, so no formatting changes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/docx/records.h"
#include "core/fix/change_record.h"
#include "core/fix/fix_run.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// One "punctuation" record per paragraph in which a mark was replaced (count, counts and
// para_index set), in document order. Nothing happens without a first chapter heading.
ChangeList _punctuation_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                             std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                             const CapTargets& cap_targets,
                             const docxutils::StyleTable& styles_map,
                             const std::set<std::string>& heading_sids);
// The same over a run's paragraph index (the paragraphs of the tree, as the set-up found them).
ChangeList _punctuation_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                             std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                             const CapTargets& cap_targets,
                             const docxutils::StyleTable& styles_map,
                             const std::set<std::string>& heading_sids);
// The same over the paragraphs `body_text` names by their position in the index: a run whose
// structure reading decided what is body text hands that on, so that the fix changes the marks
// the check counts, no more and no fewer.
ChangeList _punctuation_pass(const ParaIndex& index, const std::function<bool(std::size_t)>& body_text);

}  // namespace velmora::headings_fix
