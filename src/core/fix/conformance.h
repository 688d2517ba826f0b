// Whether a paragraph already meets its requirement, judged in the units the writers write,
// so that a paragraph written once is found conforming on the next run and left alone. Fonts
// compare by identity (docxutils::same_font): a run in SimHei meets a requirement of 黑体, as
// the checker sees it.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "core/docx/shown.h"
#include "core/fix/run_format.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// Body-type paragraphs (body text, captions, notes, footnotes, structural pages, reference
// heading and entries): true when the paragraph must be rewritten. Only direct formatting
// counts: every property the requirement names must be present explicitly on the text runs
// (the paragraph's own runs with visible text and no mark) or the w:pPr and match; spacing
// within 20 twips, hanging indents within 10. Bold as the run writer owns it for `scope`:
// "bold": true wants every text run bold; "bold": false wants a title's runs to show no bold
// (their own or their styles'), and asks nothing of body text. With `shown` (the styles as the
// output has them) the spacing and indents must also be what Word shows: a value stated in
// points or twips under an inherited one in lines, characters or automatic spacing, which
// Word prefers, is not met. An attribute holding what no document Word saved holds (not a
// whole number, or out of range) reads as not written.
bool _para_needs_fix(const xml::Element* p, const FormatSpec& spec,
                     const RunScope& scope = body_runs(),
                     const docxutils::ShownStyles* shown = nullptr);

// Headings: true when the paragraph's style differs from `target`, or explicit formatting on
// it or its text runs contradicts an explicit requirement (zh_font, en_font, sz, align,
// before_pt, after_pt); line spacing must be present explicitly, and bold as for
// _para_needs_fix with `scope` (a heading is a title: pass title_runs with `target`).
// With `shown` (the paper's styles as the fix leaves them) spacing a style gives in lines or
// as automatic against a requirement in points, which no point value can meet, is a
// difference. Formatting the style supplies is otherwise a heading's normal state, except
// where it contradicts a requirement the school states (`stated`: a profile's requirement,
// not the general rules nor the style's own definition): a Chinese font, size, alignment or
// spacing before or after that the heading shows otherwise than required, as the checker
// compares them, is a difference too, so that a heading the fix leaves passes the check.
bool _heading_needs_fix(const xml::Element* p, const FormatSpec& hspec,
                        const std::optional<std::string>& target,
                        const RunScope& scope = body_runs(),
                        const docxutils::ShownStyles* shown = nullptr, bool stated = true);

}  // namespace velmora::headings_fix
