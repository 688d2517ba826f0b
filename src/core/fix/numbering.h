// Automatic (list) numbering removed from the body paragraphs: the paragraph's own
// w:pPr/w:numPr goes, its text and other properties stay. Headings keep their numbering, and
// so do table and picture paragraphs, contents material, structural titles and captions.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "core/docx/records.h"
#include "core/fix/change_record.h"
#include "core/fix/fix_run.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// One "numbering" record per paragraph whose numbering reference was removed, in document
// order. Nothing happens without a first chapter heading.
ChangeList _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids);
// The same over a run's paragraph index.
ChangeList _remove_numbering_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids);

}  // namespace velmora::headings_fix
