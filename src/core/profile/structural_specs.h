// The two steps of profile extraction that read the template document itself: the formats of
// the structural pages (abstract, keywords, English abstract and keywords, acknowledgements,
// appendix, reference list) from their real title and text paragraphs, and the choice of the
// template's real body style among the styles whose names look like body text.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/docx/headings.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::format_profile {

// The structural page categories, each with a "<cat>_title" companion for its title.
inline constexpr std::array<std::string_view, 6> STRUCT_CATS = {
    "abstract", "keywords", "en_abstract", "en_keywords", "ack", "appendix"};

// The text of a paragraph (docxutils::paragraph_text: text boxes left out), stripped.
std::string paragraph_text(const xml::Element& p);

// The paragraphs of a template's document part as the extraction steps read them, collected
// once per template: every w:p below the root at any depth, in document order (table cells
// and text boxes included). A paragraph's text is its own (docxutils::paragraph_text): the
// text of a text box anchored in it belongs to the text box's paragraphs.
struct TemplateParagraphs {
  std::vector<const xml::Element*> elems;
  std::vector<std::string> raw;    // the w:t texts joined, as written
  std::vector<std::string> text;   // the same, stripped
  std::vector<std::string> style;  // w:val of the paragraph's own w:pPr/w:pStyle, "" when none
  std::vector<char> in_table;      // the paragraph lies in a table
  std::vector<char> in_text_box;   // the paragraph lies in a text box (a callout, never a title)
  // The paragraph records the vectors above were read from (their texts moved into `raw`),
  // for the structure reading of the template.
  std::vector<docxutils::ParagraphRecord> records;
  std::size_t size() const { return elems.size(); }
};
TemplateParagraphs template_paragraphs(const xml::Element& root);

// is_reference_heading of a paragraph text, without normalising all of a long text: the
// keyword test ignores white space and compares at most 14 characters, so the first few
// non-space characters decide.
bool starts_as_reference_heading(std::string_view text);
// docxutils::classify_structural_title, with a quick answer for the long texts that can be
// no title.
std::optional<std::string> structural_title_of(std::string_view text, bool seen_en_abstract);

// The contents-style test the reference reformatter shares (see core/docx/headings.h).
using docxutils::is_contents_style;

// True for a line of a table of contents, which repeats the titles of the thesis and must
// never stand in for them: a paragraph in a contents style (style id starting with "toc" or
// "contents", or a style name containing "toc" or "目录"), contents residue
// (docxutils::is_toc_residue), or a reference keyword followed only by a page number
// ("参考文献45", "References ...... 45"). `text` is the stripped paragraph text.
bool is_contents_line(const xml::Element& p, std::string_view text,
                      const docxutils::StyleTable& styles);

// Fills the structural and reference categories of `cats` that are still empty (missing,
// null or {}) from the first title paragraph of each in the template and the first text or
// entry paragraph after it. Categories already filled (from comments) are never touched, and a
// category of `line_stated` (its comments speak of line spacing) takes no line spacing from
// the paragraphs. The reference heading is the title the template's entries follow, the
// list's own: a section heading named 参考文献 in a chapter of instructions, with no entry
// under it, is passed over for it; only a template without entries takes its first reference
// heading.
void _extract_structural_dual_specs(const xml::Element& root, Json& cats,
                                    const docxutils::StyleTable& styles,
                                    const std::set<std::string>& line_stated = {});
void _extract_structural_dual_specs(const TemplateParagraphs& paras, Json& cats,
                                    const docxutils::StyleTable& styles,
                                    const std::set<std::string>& line_stated = {});

// True when the style id, else the name, lower-cased and without white space, is one of the
// exact body style names (正文, normal, bodytext, …): "Body Text" is, "Body Text 2" is not.
bool _is_exact_body_name(const docxutils::OptStr& sid, const docxutils::OptStr& name);

// Paragraphs per style id below `root`. Paragraphs without a style use the default paragraph
// style and count under its id, `default_style` (localised templates call it "a", not
// "Normal").
std::map<std::string, int> _body_style_usage(const xml::Element& root,
                                             const std::string& default_style = "Normal");
std::map<std::string, int> _body_style_usage(const TemplateParagraphs& paras,
                                             const std::string& default_style = "Normal");

// Index into `cands` (each an object with at least styleId and name) of the real body style:
// exact body names first, then the most used, then the earliest. -1 when `cands` is empty.
int _pick_body_style(const std::vector<Json>& cands, const xml::Element& root,
                     const std::string& default_style = "Normal");
int _pick_body_style(const std::vector<Json>& cands, const TemplateParagraphs& paras,
                     const std::string& default_style = "Normal");

// Id of the default paragraph style of a parsed styles part (w:type="paragraph" with
// w:default), or "Normal" when there is none.
std::string default_paragraph_style(const xml::Element* styles_root);

}  // namespace velmora::format_profile
