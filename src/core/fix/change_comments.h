// Word comments for the fixer's changes. Every change record that names a paragraph gets one
// comment anchored on the whole paragraph: change comments under the author base ("Velmora",
// initials "QMVR"), hints (note kinds and suspected captions) under the base followed by
// "·提示" (initials "TS"). Before a run adds its comments, the comments an earlier run left
// (author equal to the base, or the base followed by "·") are removed with their range and
// reference marks, so fixing the corrected copy again leaves one current set; everyone
// else's comments stay where they are.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/docx/comments.h"
#include "core/docx/package.h"
#include "core/fix/change_record.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// The comment text of one record, by its kind.
std::string _comment_text_for_change(const ChangeRecord& c);

// True for the records that get a hint comment rather than a change comment.
bool is_hint_kind(const std::string& kind);

// Texts of the source package's comments anchored on `p` by a reference mark inside it
// (empty when the source has no readable comments part).
std::set<std::string> _existing_comment_texts(const docxutils::Package& z, const xml::Element& p);

// One comment per record of `changes` that names a paragraph, in record order, ids from one
// above the source's highest; a hint whose text another author already put on the paragraph
// is passed over. Stores the comments part (and its registration) in `replacements` when at
// least one record names a paragraph. Returns the number of comments added.
// With `written`, the comments part's tree (as stored in `replacements`) and name are moved
// there, for a later step of the same command to take instead of parsing the part again.
int _apply_comments(const docxutils::Package& z, xml::Element& root, const ChangeList& changes,
                    docxutils::PartReplacements& replacements,
                    const std::optional<std::string>& author = std::nullopt,
                    docxutils::CommentsPart* written = nullptr);

// Removes the tool's own earlier comments from the comments part (stored in `replacements`)
// and their marks from every paragraph of `root`. Returns the number of comment ids removed;
// 0 (and nothing touched) when the source has none or its comments part does not read.
int _strip_our_comments(const docxutils::Package& z, xml::Element& root,
                        docxutils::PartReplacements& replacements,
                        const std::optional<std::string>& author = std::nullopt);

}  // namespace velmora::headings_fix
