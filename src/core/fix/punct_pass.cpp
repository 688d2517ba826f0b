/*
 * Rewrites half-width marks in body prose and returns one record per changed paragraph. The three
 * overloads form a chain: the first indexes the tree, the second turns the region limits and the
 * table, caption and style tests into a predicate over index positions, and the third does the
 * replacing wherever a predicate accepts. Positions are those of the ParaIndex throughout, so the
 * limits must be counted over the same paragraph list.
 */
#include "core/fix/punct_pass.h"

#include <iterator>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/punct.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"

namespace velmora::headings_fix {

namespace {

// Both ends are exclusive: with first_chap 10 and ref_start 50, positions 11 to 49 pass. Without
// ref_start the region runs to the last paragraph.
bool in_body(std::size_t idx, std::optional<std::size_t> first_chap,
             std::optional<std::size_t> ref_start) {
  if (!first_chap || idx <= *first_chap) return false;
  return !ref_start || idx < *ref_start;
}

}  // namespace

ChangeList _punctuation_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                             std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                             const CapTargets& cap_targets,
                             const docxutils::StyleTable& styles_map,
                             const std::set<std::string>& heading_sids) {
  // The temporary index lives until the whole call returns, so references to it stay valid.
  return _punctuation_pass(ParaIndex(root), first_chap, ref_start, tbl_ps, cap_targets, styles_map,
                           heading_sids);
}

ChangeList _punctuation_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                             std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                             const CapTargets& cap_targets,
                             const docxutils::StyleTable& styles_map,
                             const std::set<std::string>& heading_sids) {
  return _punctuation_pass(index, [&](std::size_t idx) {
    xml::Element* p = index[idx];
    // Every test is a plain filter: the cheap position tests go first so that no text is
    // built for a paragraph outside the body.
    if (!in_body(idx, first_chap, ref_start)) return false;
    // Tables and captions are looked up by element pointer, so both sets must come from the tree
    // that was indexed.
    if (tbl_ps.count(p)) return false;
    if (cap_targets.count(p)) return false;
    if (index.image(idx)) return false;
    const std::string t = text::strip(_text_of(p));
    if (t.empty()) return false;
    if (docxutils::is_toc_residue(t) || index.toc_field(idx)) return false;
    if (_is_toc_style(_cur_style_id(p), styles_map, heading_sids)) return false;
    if (docxutils::is_structural_title(t)) return false;
    return !docxutils::detect_heading(t).level;
  });
}

// body_text may be called for several stretches at once, so it must not change shared state.
ChangeList _punctuation_pass(const ParaIndex& index, const std::function<bool(std::size_t)>& body_text) {
  // A paragraph's marks are replaced within its own text elements, so stretches of the paper
  // are done side by side and their records joined in document order.
  return records_in_stretches(index.size(), 128, [&](std::size_t idx, ChangeList& out) {
    if (!body_text(idx)) return;
    xml::Element* p = index[idx];
    docxutils::PunctCounts counts = docxutils::replace_punct_in_paragraph(*p);
    if (counts.empty()) return;
    ChangeRecord rec;
    rec.kind = "punctuation";
    // Read after the replacement, so the record quotes the paragraph with its new marks.
    rec.text = text::left(text::strip(_text_of(p)), 40);
    rec.level = 0;
    rec.old = "半角标点";
    rec.new_ = docxutils::punct_counts_summary(counts);
    rec.new_name = rec.new_;
    rec.conf = 0.9;
    rec.count = docxutils::punct_total(counts);
    rec.counts = counts;
    rec.para_index = static_cast<int>(idx);
    rec._para = p;
    out.push_back(std::move(rec));
  });
}

}  // namespace velmora::headings_fix
