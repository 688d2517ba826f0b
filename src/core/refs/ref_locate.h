// The one reference-list locator of the system. The reformatter, the checker and the fixer
// all find a paper's reference list here, so they agree on where it starts and ends and
// which paragraphs make up each entry, for lists with typed "[n]" numbers and for lists
// numbered by Word's own list numbering (w:numPr) alike.
//
// Paragraphs inside text boxes (ParagraphRecord::in_text_box) are invisible to the locator:
// a template's callout is never a heading, an entry, a continuation or the end of the list.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/docx/records.h"
#include "core/refs/ref_reformat.h"
#include "xml/element.h"

namespace velmora::ref_reformat {

// One entry together with the paragraphs it was read from.
struct LocatedRef {
  // For a typed list: the number as written and the text after it. For a list numbered by
  // Word: the position in the list (1, 2, …) and the whole paragraph text, stripped.
  RefEntry entry;
  std::size_t index = 0;                      // paragraph index of the first paragraph
  xml::Element* numbered = nullptr;           // that paragraph's element
  std::vector<std::size_t> continuation_indices;  // later paragraphs joined to the entry
  std::vector<xml::Element*> continuations;       // their elements, in the same order
  // Index one past the entry's last paragraph.
  std::size_t last_index() const {
    return continuation_indices.empty() ? index + 1 : continuation_indices.back() + 1;
  }
};

struct RefListLocation {
  // The reference heading that opens the list; none when the paper has none (then every
  // other field is empty/zero).
  std::optional<std::size_t> heading;
  // Paragraph indices [start, end) of the list: start is the paragraph after the heading,
  // end is one past the last paragraph of the last entry (start when there is no entry).
  // Group subheadings ("期刊", "学位论文") between entries lie inside, text after the last
  // entry does not.
  std::size_t start = 0;
  std::size_t end = 0;
  // The paragraph that ended the scan (a table, a heading-styled paragraph, the next
  // chapter's title); none when the scan ran to the end of the document.
  std::optional<std::size_t> closed_by;
  // Entries in document order: the typed "[n]" entries, or, when the list has none and its
  // items are numbered by Word, those items.
  std::vector<LocatedRef> entries;
  // True when the entries are items numbered by Word's list numbering rather than typed
  // "[n]" numbers. Such a list is not re-laid out by the reformatter (the numbers are not
  // in the text, and rewriting would fight Word's numbering).
  bool auto_numbered = false;

  bool found() const { return heading.has_value(); }
};

// Locates the first reference list among the paragraph records of a paper (document order,
// as docxutils::paragraphs gives them). `styles`, when given, lets styles be recognised by
// name as well as by id: a contents style never opens the list, a heading style ("heading
// 1", "标题 2") ends it, and list numbering set in a paragraph's style counts like numbering
// set on the paragraph.
RefListLocation locate_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                const docxutils::StyleTable* styles = nullptr);

// The first chapter heading of a paper: the first paragraph outside a text box whose text
// reads as a level-1 heading (第一章, 1 绪论 …), is no contents residue, and is not one of the
// chapter-like lines of a hand-typed contents page (one with another within K_CLUSTER
// paragraphs). None when the paper has no such line.
std::optional<std::size_t> first_chapter(const std::vector<docxutils::ParagraphRecord>& paras);

// The reference list of a whole paper, as checker, fixer and reformatter all take it:
// locate_ref_list, except that a list whose heading stands before the first chapter (a line
// of a contents page the contents tests could not tell) gives way to a list after the first
// chapter when there is one. Use this, not locate_ref_list, on a paper.
RefListLocation locate_paper_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const docxutils::StyleTable* styles = nullptr);

// The typed "[n]" entries of locate_ref_list (empty for a list numbered by Word).
std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles);

// True when the paragraph (or, with `styles`, its style chain) is numbered by Word's list
// numbering; numId 0 switches numbering off.
bool has_list_numbering(const docxutils::ParagraphRecord& rec,
                        const docxutils::StyleTable* styles = nullptr);

}  // namespace velmora::ref_reformat
