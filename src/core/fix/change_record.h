// What one fix run hands to its readers: one ChangeRecord per change (the comment step anchors
// a Word comment on its paragraph, both change reports list it), and the FixResult with the
// records split by confidence, two counters and the style summary of the run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/docx/punct.h"
#include "xml/element.h"

namespace velmora::headings_fix {

// Records with a confidence below this go to the low-confidence list (they still get their
// comment).
inline constexpr double LOW_CONF_BELOW = 0.8;

// One property a change made look different, in the words of Word's dialogs: what
// ("字号"), before ("五号") and after ("小四").
struct ShownChange {
  std::string what, before, after;
  bool operator==(const ShownChange&) const = default;
};

// One change made by the fixer. Kinds: "heading", "body", "suspected_caption",
// "table_caption", "figure_caption", "table_note", "figure_note", "structural_title",
// "structural", "keywords_note", "appendix_note", "reference_heading", "reference", "margin",
// "table", "image", "punctuation", "numbering".
struct ChangeRecord {
  std::string kind;
  std::string text;      // excerpt of the paragraph (cut by the maker), or a fixed label
  int level = 0;         // heading level 1..4 for "heading", else 0
  std::string old;       // display of the state before
  std::string new_;      // display of what was applied (a heading: the style id)
  std::string new_name;  // display name of what was applied
  double conf = 1.0;     // 0..1
  // The paragraph the change belongs to; the comment is anchored there. Null: no comment.
  xml::Element* _para = nullptr;
  std::optional<std::string> note;             // "body", "suspected_caption"
  std::optional<int> count;                    // "punctuation": marks replaced
  std::optional<docxutils::PunctCounts> counts;  // "punctuation": by mark
  std::optional<int> para_index;               // "punctuation": 0-based paragraph position
  std::optional<std::vector<int>> header_rows;  // "table": rows under a header rule, from 1
  // The properties the change made look different, in display order; `old` and `new_` are
  // made from them (set_shown).
  std::vector<ShownChange> shown;
  // For a formatting change that left the look as it was: the requirement, in words, that
  // was written into the paragraph (what the style had shown until then).
  std::string written;
  // "heading": the heading stands outside Word's outline after the change (the template's
  // comment asks its level to be body text), so no table of contents lists it.
  bool off_outline = false;
};

using ChangeList = std::vector<ChangeRecord>;

inline const std::string STYLE_WHAT = "样式";

// Sets `shown` and the display values made from it: `old` "字号 五号；行距 单倍", `new_` (and
// `new_name` unless it is already set) "字号 小四；行距 固定值 20 磅". With nothing shown as
// changed, `written` (the requirement in words) says what was written down instead.
void set_shown(ChangeRecord& r, std::vector<ShownChange> shown, const std::string& written = "");

// "字号 五号 → 小四；行距 单倍 → 固定值 20 磅".
std::string shown_text(const std::vector<ShownChange>& shown);

// The style summary of one run.
struct StyleInfo {
  // Sorted ids of the template heading styles whose definitions went into the output
  // (empty in generic mode, and empty when the injection failed).
  std::vector<std::string> used_styles;
  bool template_exact = false;  // the school template's own heading styles were applied
  bool has_outline = false;     // an injected definition carries an outline level
  // The written paper has a paragraph Word puts in its outline (at an outline level of its own
  // or its style's): only then can Word make a table of contents of it.
  bool outline_headings = false;
  std::string tmpl_name;        // template file name, "学校模板" or "通用 Heading 样式"
  int already_ok = 0;           // detected headings that already conformed
  int comment_count = 0;        // Word comments added
  // The style definitions the headings point at could not be written into the output: the
  // reports must say so instead of naming the styles as applied.
  bool style_inject_failed = false;
};

struct FixResult {
  ChangeList applied;   // conf >= 0.8
  ChangeList low_conf;  // conf < 0.8
  int skipped_residue = 0;
  StyleInfo style_info;
  int tl_count = 0;     // tables converted to three-line tables
};

// Splits `changes` at LOW_CONF_BELOW, each list keeping the order of `changes`.
void split_changes(const ChangeList& changes, ChangeList& applied, ChangeList& low_conf);

// Calls one(i, out) for every i of [0, n) in stretches of `stretch` side by side (the calls
// must be independent of each other) and joins what they appended in the order of i.
ChangeList records_in_stretches(std::size_t n, std::size_t stretch,
                                const std::function<void(std::size_t, ChangeList&)>& one);
// The same, moving the records out of `changes`.
void split_changes(ChangeList&& changes, ChangeList& applied, ChangeList& low_conf);

}  // namespace velmora::headings_fix
