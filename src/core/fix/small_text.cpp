#include "core/fix/small_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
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
                                      const std::set<std::string>& /*heading_sids*/,
                                      const ParaIndex* given) {
  ParaSet out;
  if (!body_sz_half_pt || *body_sz_half_pt == 0) return out;
  std::optional<ParaIndex> own;
  if (given == nullptr) own.emplace(root);
  const ParaIndex& index = given ? *given : *own;
  const std::vector<FlowItem> flow = _body_flow(root);
  // Each body-level paragraph's place in the index (npos for other flow items).
  std::vector<std::size_t> pos(flow.size(), std::string::npos);
  {
    std::vector<const xml::Element*> body_ps;
    for (const auto& [kind, el] : flow)
      if (kind == "p") body_ps.push_back(el);
    const std::vector<std::size_t> at = index.positions(body_ps);
    for (std::size_t j = 0, k = 0; j < flow.size(); ++j)
      if (flow[j].first == "p") pos[j] = at[k++];
  }
  // A figure may float beside the text it is anchored in.
  auto image_at = [&](std::size_t j) {
    return pos[j] != std::string::npos ? index.drawing(pos[j]) : _holds_drawing(flow[j].second);
  };
  // An object stands at flow position j when is_object[j]; a paragraph is near one at most two
  // places away.
  std::vector<char> is_object(flow.size(), 0);
  for (std::size_t j = 0; j < flow.size(); ++j)
    if (flow[j].first == "tbl" || (flow[j].first == "p" && image_at(j))) is_object[j] = 1;
  for (long j = 0; j < static_cast<long>(flow.size()); ++j) {
    if (flow[j].first != "p") continue;
    const xml::Element* p = flow[j].second;
    if (tbl_ps.count(p)) continue;  // never true for a body-level paragraph
    if (cap_targets.count(p)) continue;
    const std::size_t idx = pos[j];
    if (idx == std::string::npos) continue;
    if (first_chap && idx <= *first_chap) continue;
    if (ref_start && idx >= *ref_start) continue;
    if (index.image(idx)) continue;
    // The tests are plain filters: the text is built only for the few small paragraphs
    // beside an object.
    bool near = false;
    for (long o = std::max(0L, j - 2); o <= j + 2 && o < static_cast<long>(flow.size()); ++o)
      if (o != j && is_object[o]) near = true;
    if (!near) continue;
    if (_is_toc_style(_cur_style_id(p), styles_map) || index.toc_field(idx)) continue;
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
