#include "core/fix/captions.h"

#include <string>
#include <tuple>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"

namespace velmora::headings_fix {

namespace {

const text::Regex& table_re() {
  static const text::Regex r{CAP_TABLE_RE, text::Regex::IGNORECASE};
  return r;
}
const text::Regex& figure_re() {
  static const text::Regex r{CAP_FIGURE_RE, text::Regex::IGNORECASE};
  return r;
}
const text::Regex& en_tbl_re() {
  static const text::Regex r{EN_TBL_START_RE, text::Regex::IGNORECASE};
  return r;
}
const text::Regex& en_fig_re() {
  static const text::Regex r{EN_FIG_START_RE, text::Regex::IGNORECASE};
  return r;
}

struct Neighbour {
  xml::Element* p = nullptr;
  std::string text;
  long pos = -1;
};

// The nearest paragraph with text after (step +1) or before (step -1) flow position `start`;
// tables and other items are passed over.
Neighbour nonempty_p(const std::vector<FlowItem>& flow, long start, long step) {
  for (long k = start + step; k >= 0 && k < static_cast<long>(flow.size()); k += step) {
    if (flow[k].first != "p") continue;
    std::string t = text::strip(_text_of(flow[k].second));
    if (t.empty()) continue;
    return Neighbour{flow[k].second, std::move(t), k};
  }
  return Neighbour{};
}

}  // namespace

bool _is_table_caption_text(std::string_view t) {
  std::string s = text::strip(t);
  return !s.empty() && table_re().found_in(s);
}

bool _is_figure_caption_text(std::string_view t) {
  std::string s = text::strip(t);
  return !s.empty() && figure_re().found_in(s);
}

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
  for (std::string_view kw : NOTE_KEYWORDS) {
    if (text::contains(s, kw))
      return is_table ? CapTarget{"table_note", "table_note"} : CapTarget{"figure_note", "figure_note"};
  }
  return std::nullopt;
}

CapTargets _caption_targets(const xml::Element& root) { return _caption_targets(root, ParaIndex(root)); }

CapTargets _caption_targets(const xml::Element& root, const ParaIndex& index) {
  CapTargets out;
  const std::vector<FlowItem> flow = _body_flow(root);
  std::vector<const xml::Element*> body_ps;
  for (const auto& [kind, el] : flow)
    if (kind == "p") body_ps.push_back(el);
  const std::vector<std::size_t> at = index.positions(body_ps);
  std::size_t k = 0;  // the body-level paragraph flow[j] is, when it is one
  for (long j = 0; j < static_cast<long>(flow.size()); ++j) {
    const auto& [kind, el] = flow[j];
    const std::size_t pos = kind == "p" ? at[k++] : std::string::npos;
    if (kind == "tbl") {
      Neighbour prev = nonempty_p(flow, j, -1);
      if (prev.p && _is_table_caption_text(prev.text)) out[prev.p] = CapTarget{"table", "table_caption"};
      Neighbour next = nonempty_p(flow, j, +1);
      if (next.p) {
        if (auto c = _classify_after_caption(next.text, true)) out[next.p] = *c;
      }
    } else if (kind == "p" && (pos != std::string::npos ? index.drawing(pos) : _holds_drawing(el))) {
      // A figure may float beside the text it is anchored in: its caption still follows.
      Neighbour title = nonempty_p(flow, j, +1);
      if (title.p && _is_figure_caption_text(title.text)) {
        out[title.p] = CapTarget{"figure", "figure_caption"};
        Neighbour after = nonempty_p(flow, title.pos, +1);
        if (after.p) {
          if (auto c = _classify_after_caption(after.text, false)) out[after.p] = *c;
        }
      }
    }
  }
  return out;
}

}  // namespace velmora::headings_fix
