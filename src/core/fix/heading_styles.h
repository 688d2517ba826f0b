// The template's heading style definitions: read one back as a heading requirement, give it
// the outline level the template's comments demand, free it of its indentation, and merge
// the definitions into the paper's styles part. A definition text is one w:style element
// serialised to stand alone (its own namespace declarations, no XML declaration).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// Style id -> definition text, in insertion order.
class NeedDefs {
 public:
  // Inserts or replaces (a replaced id keeps its position).
  void set(const std::string& id, std::string xml);
  const std::string* get(const std::string& id) const;
  bool contains(const std::string& id) const { return get(id) != nullptr; }
  bool erase(const std::string& id);
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The heading requirement a definition states itself: zh_font (w:eastAsia), en_font (w:ascii,
// else w:hAnsi, unless empty or a Chinese font), sz (integer half-points), bold (true only),
// align (mapped to a w:jc value). nullopt for an empty text, text that is not XML, or a
// definition stating none of them.
std::optional<FormatSpec> _style_xml_to_hspec(std::string_view xml_str);

// The definition with exactly one w:outlineLvl of value `level` (0 = first level) in its
// w:pPr (created in schema place when missing). Throws velmora::Error ("XmlError") for text
// that is not XML.
std::string inject_outline(std::string_view xml_snippet, int level);

// The definition without the first w:ind of its w:pPr. Throws for text that is not XML.
std::string _remove_indent_from_style_xml(std::string_view xml_snippet);

// The w:styleId of a definition ("" when it has none or the text is not XML).
std::string _style_def_id(std::string_view xml_snippet);

// Settles, per heading level, the style id the headings get and the id their definition is
// injected under, so that both agree and the next run resolves to the same id:
//   - a level whose template id has a definition in `need_defs` keeps the template id, unless
//     the paper already uses that id for an unrelated style (another w:name), or the paper has
//     a paragraph style of the definition's name (its heading role) under another id; then the
//     definition moves (its w:styleId rewritten) to the paper's own style of that name or
//     heading level (found by name, as _resolve_heading_style does), or, when the id is taken
//     and there is none, to a free id. So no two styles of the output share a name;
//   - any other level gets _resolve_heading_style of its id.
// `level_ids` is level -> wanted id; the result is level -> id to apply. Edits `need_defs`.
std::map<int, std::string> _heading_targets(const std::map<int, std::string>& level_ids,
                                            const docxutils::StyleTable& styles_map,
                                            NeedDefs& need_defs);

// A template heading definition in the paper it goes into: its id there (after
// _heading_targets) and the outline level its headings must have (0-based, 9 for body text).
struct DefPlan {
  std::string id;
  int outline = 0;
};

// Rewrites template definitions for the paper, since every id inside one means another style
// (or nothing) in each package: for each plan's definition in `need_defs`,
//   - w:basedOn and w:next name the paper id of the template heading style they named
//     (`template_ids`: template id -> paper id), else the paper's default paragraph style
//     (`default_style`; dropped when the paper lacks it), never the definition itself;
//   - w:link keeps the pairing of the paper's style it replaces, else goes;
//   - the template's w:numPr goes: its numId names another list, or none, in the paper. A
//     definition that replaces a paper style which numbers its paragraphs takes that
//     numbering (its own or through its chain, as numId and ilvl), so what those paragraphs
//     show stays; one whose new based-on chain would number them switches numbering off;
//   - exactly one w:outlineLvl of the plan's value.
// Definitions without a plan, and those that are not XML, stay as they are (the injection
// refuses the latter).
void _adapt_template_defs(NeedDefs& need_defs, const std::vector<DefPlan>& plans,
                          const std::map<std::string, std::string>& template_ids,
                          const docxutils::StyleTable& paper, const std::string& default_style);

// The paper's styles part with `need_defs` merged into it as _inject_style_defs merges them
// (a copy; `styles_root` is left unchanged).
std::unique_ptr<xml::Element> _injected_styles(const xml::Element& styles_root, const NeedDefs& need_defs);

// The new text of word/styles.xml (with the XML declaration): for every definition of
// `need_defs` in order, the paper's style of the same id is removed and the definition
// appended at the end of w:styles. A paper style of that id with another name is kept and the
// definition skipped. Every definition must be exactly one w:style element; anything else
// throws velmora::Error ("StyleError") before anything is merged. Throws also when the package
// cannot be opened, has no styles part, or a part is not XML. The package is only read.
std::string _inject_style_defs(const std::string& src, const NeedDefs& need_defs);
// The same from an already parsed styles part (left unchanged).
std::string _inject_style_defs(const xml::Element& styles_root, const NeedDefs& need_defs);

}  // namespace velmora::headings_fix
