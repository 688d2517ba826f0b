// The one reference-list locator of the system. The reformatter, the checker and the fixer
// all find a paper's reference list in the structure reading (core/structure), so they agree
// on where it starts and ends and which paragraphs make up each entry, for lists with typed
// "[n]" numbers, other typed numbers, lists numbered by Word's own list numbering (w:numPr)
// and unnumbered author–year lists alike.
//
// Paragraphs inside text boxes (ParagraphRecord::in_text_box) are invisible to the locator:
// a template's callout is never a heading, an entry, a continuation or the end of the list.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/docx/records.h"
#include "core/refs/ref_reformat.h"
#include "core/structure/structure.h"

namespace velmora::ref_reformat {

using structure::EntryForm;
using structure::LocatedRef;
using structure::RefListLocation;

// The reference list of a paper: the first reference heading after the first chapter opens
// it, even when no entry under it can be read (a contents line never does). `styles`, when
// given, lets styles be recognised by name as well as by id: a contents style never opens
// the list, a heading style ("heading 1", "标题 2") ends it, and list numbering set in a
// paragraph's style counts like numbering set on the paragraph.
RefListLocation locate_paper_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const docxutils::StyleTable* styles = nullptr);
// The same list (a paper has one reference list, the one after its body chapters).
RefListLocation locate_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                const docxutils::StyleTable* styles = nullptr);

// The first chapter heading of a paper, as the structure reading takes it: never in the front
// matter or on a contents page; none when the paper has none.
std::optional<std::size_t> first_chapter(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const docxutils::StyleTable* styles = nullptr);

// The typed "[n]" entries of the list, the ones the reformatter re-lays out (empty for a list
// numbered otherwise or not at all).
std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles);

// True when the paragraph (or, with `styles`, its style chain) is numbered by Word's list
// numbering; numId 0 switches numbering off.
bool has_list_numbering(const docxutils::ParagraphRecord& rec,
                        const docxutils::StyleTable* styles = nullptr);

}  // namespace velmora::ref_reformat
