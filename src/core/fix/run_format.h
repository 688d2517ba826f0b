// Writing the character part of a requirement (Chinese font, Latin font, size, bold) into the
// runs of one paragraph. The fixer owns fonts and size: it removes them and writes them anew
// from the requirement. Bold is the author's emphasis and is owned only where the requirement
// names it: "bold": true makes every run bold, "bold": false takes bold away from a heading or
// title (also the bold its style shows) and leaves bold words in body text alone. Every other
// property the author set (italic, underline, super/subscript, colour …) stays the very element
// it was. Runs holding a picture, mark runs (comment, field, note references) and the runs of a
// text box anchored in the paragraph are never touched.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The run properties the fixer may own (local names in the WordprocessingML namespace); b and
// bCs only where the requirement names bold for the paragraph (see RunScope).
inline constexpr std::array<std::string_view, 5> MANAGED_RPR = {"rFonts", "b", "bCs", "sz",
                                                                "szCs"};

// What the formatted paragraph is. A heading or title (structural page title, caption,
// reference heading) is the template's line as a whole, so its requirement's "bold": false
// takes bold away; body text (body paragraphs, notes, structural pages' text, keywords labels,
// reference entries, footnotes) keeps the bold its author gave single words.
enum class RunRole { body, title };

struct RunScope {
  RunRole role = RunRole::body;
  // For a title: the paper's styles, through which a run shows bold its own properties do not
  // state (its character style, else the paragraph style chain). Null: no style shows bold.
  const docxutils::StyleTable* styles = nullptr;
  // The paragraph style the title shows once formatted (a heading's new style); absent: the
  // paragraph's own w:pStyle, else "Normal".
  docxutils::OptStr para_style;
  // The definition (one w:style element as text) that `para_style` will have in the output
  // when the fix writes one into the styles part; it decides over `styles`. Empty: none.
  std::string_view para_style_def;
};

// The scope of body text.
inline RunScope body_runs() { return RunScope{}; }
// The scope of a heading or title shown through `styles`, with the style it will carry and
// that style's definition in the output when the fix writes one (null: none).
inline RunScope title_runs(const docxutils::StyleTable& styles,
                           docxutils::OptStr para_style = std::nullopt,
                           const std::string* para_style_def = nullptr) {
  return RunScope{RunRole::title, &styles, std::move(para_style),
                  para_style_def ? std::string_view(*para_style_def) : std::string_view()};
}

// Whether a title's runs show bold from styles alone: worked out once per paragraph (the
// paragraph style chain), then asked per run (its character style decides first).
class StyleBold {
 public:
  StyleBold(const xml::Element& p, const RunScope& scope);
  bool of(const xml::Element& run) const;

 private:
  const docxutils::StyleTable* styles_;
  bool para_bold_ = false;
};

// Chinese text: CJK symbols and punctuation, ideographs (extension A to the end of the
// unified block), half-width and full-width forms.
inline constexpr std::string_view CJK_TEXT_RE =
    "[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]";

// The runs of the paragraph's own text, in document order: every w:r below it (hyperlinks,
// fields, content controls, revisions included) except those inside a text box anchored in it
// (w:txbxContent), which belong to the box, and those of a fallback branch of alternate
// content (mc:Fallback), which only repeats the chosen branch for older readers.
std::vector<xml::Element*> _paragraph_runs(const xml::Element& p);

// Applies _set_run_rpr to the paragraph's own runs (_paragraph_runs) except runs with a
// w:commentReference, w:fldChar, w:footnoteReference or w:endnoteReference child, which keep
// their properties. `scope` says whether the paragraph is a heading or title or body text.
void _format_runs(xml::Element* p, const FormatSpec& spec, const RunScope& scope);

// Rebuilds the run's w:rPr from the requirement: fonts and size removed; w:rFonts
// (w:eastAsia when zh_font asks, else the run's own w:eastAsia/w:eastAsiaTheme kept;
// w:ascii/w:hAnsi/w:cs = _eff_en; the old w:hint kept or "eastAsia" for a run with Chinese
// text) when zh_font or en_font asks; w:sz and w:szCs when sz
// reads as a whole number of half-points above 0 (truncated). Bold: "bold": true replaces the
// run's w:b/w:bCs by a bare w:b; "bold": false on a title removes them and writes
// w:b w:val="0" where `style_bold` (the bold its styles show) is true; otherwise the run's bold
// stays as it is. Kept properties keep their order; the result is in schema order and is the
// run's first child. A picture run, or a requirement that changes none of these, leaves the
// run exactly as it was.
void _set_run_rpr(xml::Element* run, const FormatSpec& spec, RunRole role = RunRole::body,
                  bool style_bold = false);

// The Latin font to write: en_font when it asks and is no Chinese font, else
// "Times New Roman". A null spec counts as empty.
std::string _eff_en(const FormatSpec* spec);
inline std::string _eff_en(const FormatSpec& spec) { return _eff_en(&spec); }

// True for a run _format_runs passes over: one holding a w:commentReference, w:fldChar,
// w:footnoteReference or w:endnoteReference.
bool _run_is_mark(const xml::Element* run);
// True when a w:drawing or w:pict lies anywhere below the run.
bool _run_has_image(const xml::Element* run);
// True when some w:t below the run holds a character of CJK_TEXT_RE.
bool _run_has_cjk_text(const xml::Element* run);

// Position of a run property in the schema sequence of run properties (docxutils::RPR_SEQ);
// unknown names rank last.
std::size_t _rpr_order(std::string_view tag_local);
// Inserts `child` into `rpr` ahead of the first child of strictly greater position.
void _insert_rpr_child(xml::Element* rpr, std::unique_ptr<xml::Element> child);

}  // namespace velmora::headings_fix
