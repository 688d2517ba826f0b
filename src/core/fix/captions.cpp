/*
 * Turns what the structure reading says about captions and notes into the fixer's targets, keyed
 * by paragraph element. The overloads that take a root list its paragraphs, let structure::read
 * judge those records, and pass the reading with the matching elements to caption_targets, which
 * pairs them by position. The text tests stand apart from that path: they judge a string alone and
 * know nothing of its neighbours.
 */
#include "core/fix/captions.h"

#include <string>
#include <tuple>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"
#include "core/docx/paragraphs.h"
#include "core/structure/structure.h"
#include "core/structure/text_tests.h"

namespace velmora::headings_fix {

namespace {

const text::Regex& en_tbl_re() {
  static const text::Regex r{EN_TBL_START_RE, text::Regex::IGNORECASE};
  return r;
}
const text::Regex& en_fig_re() {
  static const text::Regex r{EN_FIG_START_RE, text::Regex::IGNORECASE};
  return r;
}

}  // namespace

bool _is_table_caption_text(std::string_view t) {
  bool figure = false;
  return structure::names_caption(t, &figure) && !figure;
}

bool _is_figure_caption_text(std::string_view t) {
  bool figure = false;
  return structure::names_caption(t, &figure) && figure;
}

// Title wording is tried before note wording, and only for the kind asked: "Fig. 2" with is_table
// set is no title and goes on to the note test. The word boundary in the patterns keeps "Tables
// show" from passing as a title.
std::optional<CapTarget> _classify_after_caption(std::string_view t, bool is_table) {
  std::string s = text::strip(t);
  if (s.empty()) return std::nullopt;
  if (is_table) {
    if (en_tbl_re().matches(s) || text::starts_with(s, "续表") ||
        text::starts_with(s, "续 表"))
      return CapTarget{"table", "table_caption"};
  } else if (en_fig_re().matches(s)) {
    return CapTarget{"figure", "figure_caption"};
  }
  if (structure::is_note_text(s))
    return is_table ? CapTarget{"table_note", "table_note"} : CapTarget{"figure_note", "figure_note"};
  return std::nullopt;
}

CapTargets caption_targets(const structure::Reading& reading,
                           const std::vector<xml::Element*>& paras) {
  CapTargets out;
  for (std::size_t i = 0; i < reading.size() && i < paras.size(); ++i) {
    const structure::Para& para = reading[i];
    const bool note = para.kind == structure::Kind::Note;
    if ((para.kind != structure::Kind::Caption && !note) || !para.confirmed) continue;
    // A confirmed figure note gives "figure_note" for both fields; a table title gives "table" and
    // "table_caption".
    const std::string cat = std::string(para.figure ? "figure" : "table") + (note ? "_note" : "");
    out[paras[i]] = CapTarget{cat, note ? cat : cat + "_caption"};
  }
  return out;
}

CapTargets _caption_targets(const xml::Element& root) {
  const std::vector<docxutils::ParagraphRecord> recs = docxutils::paragraphs(root);
  std::vector<xml::Element*> paras;
  paras.reserve(recs.size());
  for (const auto& r : recs) paras.push_back(r.elem);
  return caption_targets(structure::read(recs), paras);
}

CapTargets _caption_targets(const xml::Element& root, const ParaIndex& index) {
  // The reading finds every title from the paragraphs' own facts.
  (void)index;
  return _caption_targets(root);
}

}  // namespace velmora::headings_fix
