// The style table of a package and the text-property records read from w:rPr / w:pPr.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::docxutils {

inline const std::string DEFAULT_EN_FONT = "Times New Roman";

// Style id -> StyleRecord of the package's word/styles.xml (empty table when it has none).
StyleTable load_styles(const std::string& path);
// The same, from an already parsed styles root (nullptr gives the empty table).
StyleTable styles_from_root(const xml::Element* styles_root);

// RunProps of a w:rPr element (nullptr gives the empty record).
RunProps _rpr_to_dict(const xml::Element* rpr);
// ParaProps of a w:pPr element (nullptr gives the empty record).
// A size, spacing or indent that no document Word saved holds (paper_numbers.h) is recorded as
// not written, in both.
ParaProps _ppr_to_dict(const xml::Element* ppr);

// What the based-on chain from a style says about one thing, for every style of a table,
// each style worked out once and kept: the walk from a style stops at the first style whose
// answer is known, so a styles part costs what its size costs, however deep its chains run.
// `own(id, record)` is what one style says by itself (a V that says nothing when it is
// silent); `fill(near, far)` completes `near` with what `far`, the rest of the chain, says
// where `near` says nothing, so the nearest style that says a thing decides it. The chain is
// the walk readers have always made: it ends at an empty id, at an id the table lacks, and
// where an id repeats (a cycle of based-on references), so each style of a cycle sees the
// whole cycle from itself on. A table that changes needs a fresh memo.
template <class V>
class ChainMemo {
 public:
  using Own = std::function<V(const std::string& id, const StyleRecord& rec)>;
  using Fill = std::function<void(V& near, const V& far)>;
  ChainMemo(Own own, Fill fill) : own_(std::move(own)), fill_(std::move(fill)) {}
  ChainMemo(const ChainMemo&) = delete;
  ChainMemo& operator=(const ChainMemo&) = delete;

  // What the chain from `id` says; the silent V for an empty id or one the table lacks. The
  // answer stays valid as long as the memo.
  const V& get(const StyleTable& styles, const OptStr& id) {
    if (!non_empty(id)) return none_;
    const std::optional<std::size_t> at = styles.position(*id);
    if (!at) return none_;
    std::lock_guard<std::mutex> lock(m_);
    if (done_.empty()) {
      done_.resize(styles.size());
      seen_.assign(styles.size(), 0);
      place_.assign(styles.size(), 0);
    }
    if (*at >= done_.size()) return none_;  // not the table this memo serves
    if (!done_[*at]) resolve(styles, *at);
    return *done_[*at];
  }

 private:
  void resolve(const StyleTable& styles, std::size_t from) {
    if (++walk_ == 0) {  // the marks wrapped round: start them afresh
      seen_.assign(seen_.size(), 0);
      walk_ = 1;
    }
    // The styles from `from` on whose answers are not known yet, nearest first.
    std::vector<std::size_t> path;
    const V* tail = &none_;  // what the chain says beyond the last of them
    std::optional<std::size_t> cycle_from;
    for (std::size_t cur = from;;) {
      if (done_[cur]) {
        tail = &*done_[cur];
        break;
      }
      if (seen_[cur] == walk_) {
        cycle_from = place_[cur];
        break;
      }
      seen_[cur] = walk_;
      place_[cur] = path.size();
      path.push_back(cur);
      const OptStr& up = styles.items()[cur].second.basedOn;
      const std::optional<std::size_t> next = non_empty(up) ? styles.position(*up) : std::nullopt;
      if (!next || *next >= done_.size()) break;
      cur = *next;
    }
    auto own = [&](std::size_t k) {
      const auto& [id, rec] = styles.items()[path[k]];
      return own_(*id, rec);
    };
    auto keep = [&](std::size_t k, const V& beyond) -> const V* {
      V v = own(k);
      fill_(v, beyond);
      return &done_[path[k]].emplace(std::move(v));
    };
    std::size_t end = path.size();
    if (cycle_from) {
      // The style where the cycle closes sees the whole cycle; each later one of it sees the
      // rest of the cycle and then that whole again, whose repeats add nothing.
      const std::size_t j = *cycle_from;
      V whole = own(j);
      for (std::size_t k = j + 1; k < end; ++k) fill_(whole, own(k));
      const V* closing = &done_[path[j]].emplace(std::move(whole));
      tail = closing;
      for (std::size_t k = end; k-- > j + 1;) tail = keep(k, *tail);
      tail = closing;
      end = j;
    }
    for (std::size_t k = end; k-- > 0;) tail = keep(k, *tail);
  }

  Own own_;
  Fill fill_;
  const V none_{};
  std::mutex m_;
  // By position in the table: the answer once known; the walk that last passed a style and
  // where on its path.
  std::vector<std::optional<V>> done_;
  std::vector<unsigned> seen_;
  std::vector<std::size_t> place_;
  unsigned walk_ = 0;
};

// Run properties merged along the based-on chain from `style_id`, the nearest style winning;
// a cycle or an unknown id ends the chain. Values that are null or "" count as absent.
RunProps _style_chain_rpr(const OptStr& style_id, const StyleTable& styles);

// The heading level (1 to 9) a paragraph style gives, as Word decides it: by the built-in
// name ("heading 1", which Chinese-locale Word saves under the id "1"; WPS writes "标题 1")
// or by the outline level, the nearest style of the based-on chain deciding. Without a
// style table only the ids "Heading1" … "Heading9" are known. None for body styles.
std::optional<int> heading_style_level(const OptStr& style_id, const StyleTable* styles);

// The heading level a style name states by itself: "heading 2", "标题2", "2级标题" -> 2; 0 for
// any other name (a contents style's "toc 2" or "目录 2" among them).
int heading_level_of_style_name(const std::string& name);
// Two style names stand for the same heading role: equal (trimmed, any case), or naming the
// same heading level.
bool same_heading_role(const std::string& a, const std::string& b);

// True when a paragraph is numbered by Word's list numbering: its own w:numPr numId
// (`num_id`, as written; absent when it sets none) decides, else the nearest style of the
// based-on chain from `style_id` that sets one. The numId "0" switches numbering off.
bool is_list_numbered(const OptStr& num_id, const OptStr& style_id, const StyleTable* styles);

// The list numbering a paragraph style gives through its based-on chain: w:numId and w:ilvl,
// each from the nearest style that writes one (as written; absent when none does).
struct ChainNumbering {
  OptStr num_id, ilvl;
};
const ChainNumbering& style_chain_numbering(const OptStr& style_id, const StyleTable& styles);

// The outline level (w:outlineLvl as written: 0 for level 1, 9 for body text) of the nearest
// style of the based-on chain from `style_id` whose value reads as a number; none when none
// does.
std::optional<long long> style_chain_outline_level(const OptStr& style_id, const StyleTable& styles);

// `rpr` with its East Asian slot, when it names no font but a theme font, given that theme
// font. The Latin slots keep their theme references unresolved: the theme's Latin fonts
// (Calibri, Cambria) are Word's defaults, hardly ever what a Chinese school asks for, and a
// profile that claimed them would have the fixer spread them over every Latin word.
RunProps resolve_theme_fonts(RunProps rpr, const xml::Element* theme_root);

// Root of the package's theme part (found through the document's relationships, else at
// word/theme/theme1.xml), or nullptr when there is none or it cannot be read: the theme is
// only ever a source of fonts, never a reason to refuse a package.
std::unique_ptr<xml::Element> load_theme_root(const Package& pkg);

// Sets eff_sz and eff_font on every record ("" when nothing is found).
void effective_text_props(std::vector<ParagraphRecord>& paras, const StyleTable& styles);

// The w:style element with exactly this id, serialised to stand alone, or "".
std::string style_xml(const std::string& path, const std::string& sid);
// The same, from an already parsed styles part (null gives "").
std::string style_xml(const xml::Element* styles_root, const std::string& sid);

// True when the font name names a Chinese font.
bool is_cjk_font(std::string_view name);
// The name, or nullopt when it is empty or names a Chinese font.
OptStr normalize_en_font(const OptStr& name);

}  // namespace velmora::docxutils
