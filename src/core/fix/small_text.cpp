#include "core/fix/small_text.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"

namespace velmora::headings_fix {

ParaSet _find_small_text_near_objects(const xml::Element& root,
                                      std::optional<double> body_sz_half_pt,
                                      const CapTargets& cap_targets,
                                      std::optional<std::size_t> first_chap,
                                      std::optional<std::size_t> ref_start,
                                      const ParaSet& tbl_ps,
                                      const docxutils::StyleTable& styles_map,
                                      const std::set<std::string>& /*heading_sids*/) {
  ParaSet out;
  if (!body_sz_half_pt || *body_sz_half_pt == 0) return out;
  const std::vector<FlowItem> flow = _body_flow(root);
  std::unordered_map<const xml::Element*, std::size_t> pos;
  {
    std::size_t i = 0;
    for (const xml::Element* p : root.descendants(docxutils::w("p"))) pos.emplace(p, i++);
  }
  std::vector<long> objects;
  for (long j = 0; j < static_cast<long>(flow.size()); ++j) {
    if (flow[j].first == "tbl" || (flow[j].first == "p" && _has_image(flow[j].second)))
      objects.push_back(j);
  }
  for (long j = 0; j < static_cast<long>(flow.size()); ++j) {
    if (flow[j].first != "p") continue;
    const xml::Element* p = flow[j].second;
    if (tbl_ps.count(p)) continue;  // never true for a body-level paragraph
    if (cap_targets.count(p)) continue;
    const std::size_t idx = pos.at(p);
    if (first_chap && idx <= *first_chap) continue;
    if (ref_start && idx >= *ref_start) continue;
    if (_has_image(p)) continue;
    if (_is_toc_style(_cur_style_id(p), styles_map) || _para_has_toc_field(p)) continue;
    // The tests are plain filters: the text is built only for the few small paragraphs
    // beside an object.
    bool near = false;
    for (long o : objects)
      if (o != j && std::labs(o - j) <= 2) near = true;
    if (!near) continue;
    std::optional<int> psz = _para_font_size_half_pt(*p);
    if (!psz || !(*psz < *body_sz_half_pt - 1)) continue;
    const std::string t = text::strip(_text_of(p));
    if (docxutils::is_structural_title(t)) continue;
    if (text::length(t) > 80) continue;
    out.insert(p);
  }
  return out;
}

}  // namespace velmora::headings_fix
