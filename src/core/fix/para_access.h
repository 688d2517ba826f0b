// The fixer's basic access to one paragraph of a document tree and to the paper's style
// table: style id and text of a paragraph, contents-paragraph tests (by style and by field
// code), setting a style, and mapping a profile's heading style id to one the paper defines.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using docxutils::OptStr;
using docxutils::StyleTable;

// w:val of the paragraph's w:pPr/w:pStyle; nullopt when any of the three is missing.
OptStr _cur_style_id(const xml::Element* p);

// Texts of every w:t at any depth below `e`, in document order, joined without separator,
// except those of a text box anchored in it: the one paragraph text of every engine
// (docxutils::paragraph_text), so that fixer and checker read the same words. w:delText is
// not text.
std::string _text_of(const xml::Element* e);

// True for a contents style: its name matches "^toc\b" ignoring case, contains "目录", or
// contains "table of contents" in any case. A style the profile names as a heading style
// (`heading_sids`) is never one: some templates call their heading styles "toc 1". An absent
// or empty id, an id the table lacks and a style without a name give false.
bool _is_toc_style(const OptStr& sid, const StyleTable& styles_map,
                   const std::set<std::string>& heading_sids = {});

// True when a field instruction (w:instrText) below the paragraph contains "TOC" in any
// case: the TOC field itself and the PAGEREF/HYPERLINK fields of generated contents lines,
// which point at "_Toc…" bookmarks. Simple fields are not looked at.
bool _para_has_toc_field(const xml::Element* p);

// Sets the paragraph's w:pPr/w:pStyle/@w:val, creating w:pPr (first child of the paragraph)
// and w:pStyle (first child of w:pPr) when missing. Nothing else changes.
void _set_style(xml::Element* p, const std::string& style_val);

// A style id the paper really defines for heading level `lvl`: `target` itself when it is
// empty or a style of the paper; else the first style (in styles-part order) whose whole
// name, trimmed and lower-cased, is "heading N", "标题 N", "headingN", "标题N" or "N级标题"
// (names holding "toc" or "目录" are passed over); else `target` unchanged.
std::string _resolve_heading_style(const std::string& target, const StyleTable& styles_map,
                                   int lvl);

// Level -> style id from the profile's headingStyles (entries already normalised to maps);
// entries without a styleId are left out. A level key that is not an integer throws
// velmora::Error ("ProfileError").
std::map<int, std::string> _style_map_from_profile(const Json& profile);

}  // namespace velmora::headings_fix
