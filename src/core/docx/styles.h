// The style table of a package and the text-property records read from w:rPr / w:pPr.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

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
ParaProps _ppr_to_dict(const xml::Element* ppr);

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

// Run properties along the based-on chain from `style_id` as Word shows them: per font slot
// the nearest style that names a font or a theme font decides (a heading style whose
// w:eastAsiaTheme="minorEastAsia" is not shown in the 黑体 of the style it is based on), and
// the East Asian theme font is resolved through `theme_root` (see resolve_theme_fonts; null:
// the slot stays unset).
RunProps style_chain_rpr_as_shown(const OptStr& style_id, const StyleTable& styles,
                                  const xml::Element* theme_root);

// `rpr` with its East Asian slot, when it names no font but a theme font, given that theme
// font. The Latin slots keep their theme references unresolved: the theme's Latin fonts
// (Calibri, Cambria) are Word's defaults, hardly ever what a Chinese school asks for, and a
// profile that claimed them would have the fixer spread them over every Latin word.
RunProps resolve_theme_fonts(RunProps rpr, const xml::Element* theme_root);

// The run properties every paragraph starts from (w:docDefaults/w:rPrDefault/w:rPr of the
// styles part), as Word shows them: a slot that names a theme font instead of a font
// (w:eastAsiaTheme="minorEastAsia") gets that font of the theme part: <a:ea typeface>, else
// the Simplified Chinese <a:font script="Hans">; Latin slots as resolve_theme_fonts leaves
// them. Null roots and unknown references leave a slot unset.
RunProps document_default_rpr(const xml::Element* styles_root, const xml::Element* theme_root);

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
