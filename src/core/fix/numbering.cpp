#include "core/fix/numbering.h"

#include <iterator>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"

namespace velmora::headings_fix {

using docxutils::w;

ChangeList _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids) {
  return _remove_numbering_pass(ParaIndex(root), first_chap, ref_start, tbl_ps, cap_targets,
                                styles_map, heading_sids);
}

ChangeList _remove_numbering_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids) {
  static const xml::Name ppr_tag{w("pPr")}, num_tag{w("numPr")};
  // Only a paragraph's own numbering reference goes, so stretches are done side by side.
  return records_in_stretches(index.size(), 256, [&](std::size_t idx, ChangeList& out) {
    xml::Element* p = index[idx];
    // Only a numbered paragraph in the body can change, and every test below is a plain
    // filter: the cheap position and numPr tests go first so that the text of the many
    // other paragraphs is never built.
    if (!first_chap || idx <= *first_chap || (ref_start && idx >= *ref_start)) return;
    xml::Element* ppr = p->find(ppr_tag);
    if (ppr == nullptr) return;
    xml::Element* num = ppr->find(num_tag);
    if (num == nullptr) return;
    if (tbl_ps.count(p)) return;
    if (index.image(idx)) return;
    const std::string t = text::strip(_text_of(p));
    // An empty numbered paragraph is a stray list item wherever it stands; only text can make
    // a paragraph contents material or a structural title.
    if (!t.empty() && (docxutils::is_toc_residue(t) || index.toc_field(idx) ||
                       _is_toc_style(_cur_style_id(p), styles_map, heading_sids) ||
                       docxutils::is_structural_title(t)))
      return;
    if (cap_targets.count(p)) return;
    if (_is_heading_para(*p, styles_map, heading_sids)) return;
    ppr->remove(num);

    ChangeRecord rec;
    rec.kind = "numbering";
    rec.text = t.empty() ? "（空段）" : text::left(t, 40);
    rec.level = 0;
    rec.old = "Word 自动编号";
    rec.new_ = "普通段落（不再自动编号）";
    rec.new_name = rec.new_;
    rec.conf = 0.95;
    rec._para = p;
    out.push_back(std::move(rec));
  });
}

}  // namespace velmora::headings_fix
