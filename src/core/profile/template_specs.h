// Reading format requirements out of a template itself, for templates whose comments say
// nothing (or not everything): a style definition or a real template paragraph becomes a
// FormatSpec of the same shape a comment rule has, so that the two merge key by key with the
// comment winning. All functions read their arguments and return new values.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "core/docx/comment_rules.h"
#include "core/docx/records.h"
#include "core/docx/shown.h"
#include "xml/element.h"

namespace velmora::format_profile {

using docxutils::FormatSpec;

// Heading level read from a style id, else its name: "(?:标题|Heading)\s*(\d)" anywhere,
// ignoring case (Heading1 -> 1, 标题 2 -> 2, Heading 12 -> 1). 0..9, or empty.
std::optional<int> _style_level(const docxutils::OptStr& sid, const docxutils::OptStr& name);

// The FormatSpec of a style's own run and paragraph properties (not its based-on chain):
// zh_font, en_font, sz, bold, align, one kind of indent, line spacing, before/after in points.
// A key whose source is missing or does not parse is left out, never null.
FormatSpec _style_spec(const docxutils::RunProps& rpr, const docxutils::ParaProps& ppr);
FormatSpec _style_spec(const docxutils::StyleRecord& info);

// Direct formatting of one w:p: the first direct run's w:rPr that yields anything, and the
// paragraph's w:jc / w:ind / w:spacing. Only attributes that are present and non-empty are
// set; of one w:ind only the first of hangingChars, hanging, firstLineChars, firstLine counts.
using DirectFormat = std::pair<docxutils::RunProps, docxutils::ParaProps>;
DirectFormat _para_direct_fmt(const xml::Element& p);

// True for the coloured instruction paragraphs template authors leave in templates: some run
// at any depth has a w:color other than auto, 000000, 00000000 or ffffff.
bool _is_hint_para(const xml::Element& p);

// The paragraph's direct formatting laid key by key over its own style's definition (no
// based-on chain; no style id, or an empty table, means no base), as a FormatSpec.
// `default_style`, when not empty, is the style of a paragraph without w:pStyle (the
// template's default paragraph style), so that such a paragraph reads as Word shows it.
FormatSpec _para_xml_spec(const xml::Element& p, const docxutils::StyleTable& styles,
                          const std::string& default_style = "");

// A template paragraph as Word shows it (core/docx/shown.h), as a FormatSpec of the keys
// _style_spec gives: the fonts, size and bold of the run formatting most of its text shows (the
// paragraph's base run formatting when no run shows text), its alignment, first-line or
// hanging indent, line spacing and spacing before and after. Only what some level writes
// counts (a run, its character style, the paragraph, its style chain, the document defaults,
// the theme's East Asian font); what Word falls back to where nothing is written, and a Latin
// font the theme gives, are no requirement. `bold` is always given: Word shows a run bold or not.
FormatSpec _shown_spec(const xml::Element& p, const docxutils::ShownStyles& shown);

// `base` with every non-null value of `override` put over it; new keys follow in the
// override's order. Null arguments count as empty. Neither argument changes. A line spacing
// is one value: where the override names a rule or an amount (line_rule or line_val, null
// included), or `line_stated` says its source speaks of line spacing, the base's rule and
// amount both give way to the override's, so that a stated 单倍行距 never carries the base's
// 276 along.
FormatSpec _merge_specs(const Json& base, const Json& override_spec, bool line_stated = false);

}  // namespace velmora::format_profile
