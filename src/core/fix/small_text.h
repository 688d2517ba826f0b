// Short lines in small type right next to a table or a picture (a unit line, a source, an
// unlabelled title): they keep their own format instead of taking the body format, and the
// user is asked to check them.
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

// Body-level paragraphs at most two flow items from a table or a picture paragraph, whose
// explicit size is below the body size minus one half-point and whose text has at most 80
// characters; recognised captions, contents material and structural titles excluded. Bounds
// that are null are no bounds. Empty when the body size is absent or 0. Changes nothing.
// `index`, when given, is the run's paragraph index of the tree.
ParaSet _find_small_text_near_objects(const xml::Element& root,
                                      std::optional<double> body_sz_half_pt,
                                      const CapTargets& cap_targets,
                                      std::optional<std::size_t> first_chap,
                                      std::optional<std::size_t> ref_start,
                                      const ParaSet& tbl_ps,
                                      const docxutils::StyleTable& styles_map,
                                      const std::set<std::string>& heading_sids,
                                      const ParaIndex* index = nullptr);

}  // namespace velmora::headings_fix
