// Automatic (list) numbering turned into plain body text without changing what the reader
// sees: the number Word shows in front of a body paragraph is typed at the start of its text,
// then the paragraph's own w:pPr/w:numPr goes; its other properties stay. Headings keep their
// numbering (the driver also passes over every paragraph the structure reading takes for no
// body text, so a heading Word numbers as a list paragraph, "1.1" in a List Paragraph, keeps
// the number Word draws), and so do table and picture paragraphs, paragraphs in text boxes,
// blank lines, contents material, structural titles and captions. Lists whose numbers cannot be typed
// (bullets, a missing numbering part, an unknown format, broken references) stay lists, and
// so does a whole list of which a paragraph keeping its numbering would count differently
// once the others were plain text.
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
// order; `note` holds the number typed in its place, when it showed one. Nothing happens
// without a first chapter heading. `numbering_root` is the package's numbering part (null
// when it has none).
ChangeList _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids,
                                  const xml::Element* numbering_root);
// The same over a run's paragraph index.
ChangeList _remove_numbering_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids,
                                  const xml::Element* numbering_root);

}  // namespace velmora::headings_fix
