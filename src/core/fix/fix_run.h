// The values one fix run computes once, before its first pass, and hands to every pass under
// these names; no pass recomputes them, and no pass adds or removes paragraphs, so positions
// stay valid for the whole run. Internal to the fixer engine.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/docx/comments.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/records.h"
#include "core/fix/change_record.h"
#include "core/fix/heading_styles.h"
#include "core/fix/para_tests.h"
#include "core/fix/run_format.h"
#include "core/fix/shown_format.h"
#include "core/refs/ref_locate.h"
#include "core/structure/structure.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using ParaSet = std::unordered_set<const xml::Element*>;

// A caption or note paragraph: its category key ("table", "figure", "table_note",
// "figure_note") and its kind ("table_caption", "figure_caption", "table_note",
// "figure_note").
struct CapTarget {
  std::string cat;
  std::string kind;
};
using CapTargets = std::unordered_map<const xml::Element*, CapTarget>;

// The generic heading style per level, and its display in change records.
inline const std::map<int, std::string> STYLE_FOR = {{1, "Heading1"}, {2, "Heading2"}, {3, "Heading3"}};
inline const std::map<int, std::pair<std::string, std::string>> DISP_GENERIC = {
    {1, {"Heading1", "标题1"}}, {2, {"Heading2", "标题2"}}, {3, {"Heading3", "标题3"}}};
inline const std::string GENERIC_TMPL_NAME = "通用 Heading 样式";

// The body requirement without a profile: 小四 宋体, first-line indent of two characters,
// 1.5 lines.
const Json& GENERIC_BODY();
// The heading requirement of generic mode.
const Json& GENERIC_HEADING();

// A structural page title the profile has a requirement for, and the body paragraphs below
// it that take the page's requirement.
struct StructPage {
  std::size_t idx = 0;
  std::string cat;
  Json spec;
  xml::Element* p = nullptr;
  std::vector<std::size_t> body;
  // The closing lines of the body (a signature and a date that end the acknowledgement's
  // text, set right or centred), body[closing_from] up to body[closing_to]: they keep their
  // alignment and indentation. An empty range when there are none.
  std::size_t closing_from = 0, closing_to = 0;
};

struct FixRun {
  // --- the call ---
  std::string src, dst;
  Json profile;  // null without a profile
  bool add_comments = true;
  std::optional<std::string> author;
  std::optional<bool> three_line;

  // --- package ---
  docxutils::Loaded doc;                      // pkg (z) and root
  std::unique_ptr<xml::Element> styles_root;  // the source's styles part, or null
  docxutils::StyleTable styles_map;
  bool has_numbering_part = false;  // list numbers have a part to refer to
  // The styles as Word shows them (the injected definitions included), for the records.
  FormatSource shown_src;

  // --- style mode ---
  std::set<std::string> heading_sids;
  std::map<int, std::string> style_for;  // level -> style id wanted
  // level -> style id written (resolved against the paper, agreeing with need_defs)
  std::map<int, std::string> targets;
  bool template_exact = false;
  std::map<int, std::pair<std::string, std::string>> disp;
  std::string tmpl_name;
  NeedDefs need_defs;
  // Ids among need_defs that are the minimal generic heading definitions (not the template's).
  std::set<std::string> generic_defs;
  // The outline level (0-based, 9 body text) the headings styled as level 1 … 3 must have.
  std::map<int, int> outline_for;
  // The paper's styles with need_defs merged in, as the output has them.
  docxutils::StyleTable styles_after;

  // --- records ---
  ChangeList changes;
  int skipped_residue = 0;
  int already_ok = 0;

  // --- document structure ---
  std::vector<xml::Element*> paras_list;
  ParaIndex index;  // paras_list with the facts of each paragraph that no pass changes
  std::vector<docxutils::ParagraphRecord> records;  // one per entry of paras_list
  std::vector<std::string> texts;  // _text_of of each paragraph, stripped
  ParaSet tbl_ps;
  ParaSet textbox_ps;  // paragraphs inside text boxes: never headings, body text or entries
  // The paper's structure, read once from the records (indices into paras_list): the
  // checker reads the same, so a fix settles what a check reports.
  structure::Reading reading;
  std::optional<std::size_t> first_chap;  // reading.first_chapter
  std::optional<std::size_t> ref_start;   // the reference heading, reading.refs.heading
  // One past the body: the reference heading, the first back-matter title, or the end.
  std::optional<std::size_t> body_end;
  // Paragraphs of the body that are no body text (headings, titles, captions, equations,
  // pictures, blank lines, contents lines), with the tables' and text boxes': the passes that
  // edit body text (punctuation, numbering) go over none of them.
  ParaSet not_body_text;
  Json spec_cats = Json::object();
  Json levels = Json::object();
  Json body_spec;
  CapTargets cap_targets;
  ParaSet cover_paras;
  std::optional<double> body_sz;
  ParaSet suspected_small;
  // The structural pages and every paragraph they format (titles and bodies): those take
  // their page's requirement, never the body text's, so one run cannot undo the other.
  std::vector<StructPage> struct_pages;
  ParaSet struct_owned;

  // The package's numbering part (null when it has none), and the list and level every
  // paragraph of paras_list had before any pass: what it shows stays what it showed.
  std::unique_ptr<xml::Element> numbering_root;
  std::vector<std::optional<docxutils::NumberingRef>> numbering_before;

  // --- closing ---
  docxutils::PartReplacements replacements;
  docxutils::CommentsPart comments_written;  // the comments part as written, for a later step
  int tl_count = 0;
  int comment_count = 0;
  bool has_outline = false;
  // Headings the run put into Word's outline by an outline level of their own.
  int outlined_paras = 0;
  // Some paragraph of the written paper stands in Word's outline.
  bool outline_headings = false;
  bool style_inject_failed = false;

  // The requirement of a category: levels[key] when non-empty, else spec.cats[cat_key] when
  // non-empty, else an empty object.
  Json _lvl_spec(const std::string& key, const std::string& cat_key) const;
  bool in_body(std::size_t idx) const;  // strictly after first_chap, inside the body region
  const ref_reformat::RefListLocation& ref_list() const { return reading.refs; }
};

// The heading and body pass over paras_list.
void heading_body_pass(FixRun& run);
// After the passes that restyle paragraphs: every paragraph shows the list number it showed
// (its list and level pinned on it where its new style would change them, numbering switched
// off where its new style would add one), and every heading the run styled stands in Word's
// outline at its level (an outline level set on the paragraph where its style gives another);
// then notes whether any paragraph (text boxes aside) stands in the outline.
void keep_numbers_and_outline(FixRun& run);
// Captions and notes after their categories; then the footnotes (no records).
void caption_pass(FixRun& run);
void footnote_pass(FixRun& run);
// Abstract, keywords, acknowledgements and appendix titles and bodies: found in the set-up
// (plan), formatted after the caption pass.
void plan_structural_pages(FixRun& run);
void structural_pass(FixRun& run);
// The reference heading and entries, then the leftover hanging indents after the list.
void reference_pass(FixRun& run);

// Formats one paragraph after `spec` when it does not conform: the record (kind, excerpt of
// `excerpt_len` characters, old and new display, `conf`) is appended to run.changes and the
// function returns true; a conforming paragraph is left alone and gets no record. `role`: a
// title (its style as the paper defines it) or body text, for the runs' bold.
bool format_para(FixRun& run, xml::Element* p, const Json& spec, const std::string& kind,
                 std::size_t excerpt_len, double conf, RunRole role);

}  // namespace velmora::headings_fix
