// The format checker: reads a paper once, judges it against a school's format profile (or,
// without one, against the general rules most schools share), folds repeated findings and
// renders the Markdown check report or a JSON summary.
//
// Two callers build on this module: the engine facade runs `main` in process and reads the
// counts and severity lines back from the report, and the fixer's reports list the manual
// items of `collect_manual_items`. Both go through the one check run `_diagnose`, so every
// output describes a paper the same way.
//
// Every check is a pure function over paragraph records or the paper's statistics; none of
// them changes the paper or keeps state between calls.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/docx/records.h"
#include "core/refs/ref_locate.h"
#include "core/structure/structure.h"

namespace velmora::docxutils {
class ShownStyles;
}
namespace velmora::headings_fix {
struct HeadingPlan;
}

namespace velmora::format_checker {

using docxutils::ParagraphRecord;

// Version of the checker module and its report format (C++ reserves the double-underscore
// spelling other tools give this constant).
inline constexpr std::string_view MODULE_VERSION = "1.3.5";

// One finding: a severity ("高", "中", "低" or "info") and a Chinese message. A message that
// names a paragraph quotes its excerpt between 「 and 」, which the merge step relies on.
struct FormatIssue {
  std::string severity;
  std::string message;
  // The fixer leaves what the finding names (a missing chapter number, a year to look up, a
  // table a fix does not convert): the finding belongs to the manual list whatever its words.
  bool manual = false;
  bool operator==(const FormatIssue&) const = default;
};
using Issues = std::vector<FormatIssue>;

// Order value of a severity: "高" 0, "中" 1, "低" 2, anything else 3.
int sev_order(std::string_view severity);
// Report icon of a severity ("" for one outside the four).
std::string_view sev_icon(std::string_view severity);

// A counter that remembers the order in which its keys were first met; rankings by count
// break ties by that order.
class Counter {
 public:
  void add(const std::string& key, int n = 1);
  int get(const std::string& key) const;
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<std::pair<std::string, int>>& items() const { return items_; }
  // The `n` most frequent entries, most first, ties in first-met order.
  std::vector<std::pair<std::string, int>> most_common(std::size_t n) const;

 private:
  std::vector<std::pair<std::string, int>> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The statistics of one paper, computed once per check run.
struct PaperStats {
  Counter font_c;       // East Asian font set on a run -> runs
  Counter sz_c;         // w:sz value set on a run -> runs
  // The same over the body text alone (the reading's), the text a fix brings to one look, as
  // Word shows it (every text run, its font by identity): the variety checks judge it, the
  // statistics show the whole paper as written.
  Counter body_font_c, body_sz_c;
  Counter firstline_c;  // firstLineChars, else firstLine, else "None" -> paragraphs
  int heading_builtin = 0;  // detected headings whose style is a built-in heading style
  int heading_custom = 0;   // detected headings with any other style or none
  // Paragraphs carrying a heading style (by id, name or outline level), whatever their text:
  // what Word builds a table of contents from.
  int heading_styled = 0;
  int body_total = 0;
  int body_no_indent = 0;  // body paragraphs Word shows without a first-line indent
  // Margins of the body section: the last w:sectPr, the one the fixer writes.
  docxutils::MarginRecord margins;
  std::vector<docxutils::TableBorderRecord> tables;
  int media = 0;
  int para_count = 0;
};

// What one check run gives: merged and ordered findings, the structural-page findings kept
// apart (never merged, sorted or split), and the statistics.
struct Diagnosis {
  Issues all_issues;
  Issues struct_issues;
  PaperStats st;
};

// --- the check run ---

// Reads the paper at `path` and runs every check. `profile` counts as given when it is a
// non-empty object (null and {} mean general rules). Errors of reading the package reach
// the caller as velmora::Error.
Diagnosis _diagnose(const std::string& path, const Json& profile = Json());

// The paragraph records and statistics of an open paper, as the check run sees them.
// `styles` (may be null) lets built-in heading styles be recognised by name and outline
// level through the style chain, as Word itself does.
// `ref_start` is where the reference list opens (find_ref_start).
// `tables`, when given, receives the w:tbl elements the walk met, in document order (the
// elements behind PaperStats::tables), so a later step needs no walk of its own.
PaperStats collect_stats(const std::vector<std::string>& member_names,
                         const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                         std::optional<std::size_t> ref_start,
                         const docxutils::StyleTable* styles = nullptr,
                         std::vector<xml::Element*>* tables = nullptr);
// The same with the paper's structure reading, which says which paragraphs are the body's
// headings and body text (`ref_start` above is only kept for callers that have none). The body
// text's fonts, sizes and first-line indents are counted as Word shows them through `shown`
// (null: what each paragraph states itself over Word's defaults); the whole part's counters
// (font_c, sz_c, firstline_c) keep the values written on runs and paragraphs.
PaperStats collect_stats(const std::vector<std::string>& member_names,
                         const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                         const structure::Reading& reading,
                         const docxutils::StyleTable* styles = nullptr,
                         std::vector<xml::Element*>* tables = nullptr,
                         const docxutils::ShownStyles* shown = nullptr);

// The paper's reference list as the reference engine locates it, so check, fix and
// re-layout agree. Contents lines ("参考文献45", contents-styled paragraphs, contents
// residue) never open it; when a reference heading stands before the first chapter (a
// hand-typed contents page) and another one after it, the one after the chapter wins.
ref_reformat::RefListLocation locate_references(const std::vector<ParagraphRecord>& paras,
                                                const docxutils::StyleTable* styles = nullptr);
// The heading index of locate_references, or none.
std::optional<std::size_t> find_ref_start(const std::vector<ParagraphRecord>& paras,
                                          const docxutils::StyleTable* styles = nullptr);
// The first chapter heading of the main text, as the structure reading takes it: never in the
// front matter (cover, abstracts, task book, forms) or on a contents page; none without one.
std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras,
                                         const docxutils::StyleTable* styles = nullptr);

// --- the checks (each returns a new list, empty when the rule holds) ---

Issues check_headings(const std::vector<ParagraphRecord>& paras);
// The numbering of the body's headings only (the reading's), as the check run counts it.
Issues check_headings(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading);
std::string _fmt_nums(const std::vector<long long>& nums);

Issues check_heading_styles(const PaperStats& st);
Issues check_three_line(const std::vector<docxutils::TableBorderRecord>& tables);
Issues check_fonts(const Counter& font_c);
Issues check_sizes(const Counter& sz_c);
Issues check_indent(int body_total, int body_no_indent);
Issues check_margins(const docxutils::MarginRecord& margins);

// `ref_start` is where the reference list opens (find_ref_start), none without one.
Issues check_punct(const std::vector<ParagraphRecord>& paras,
                   std::optional<std::size_t> ref_start);
// The marks of the body text only: the paragraphs the fixer's punctuation pass goes over.
Issues check_punct(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading);
// The same marks everywhere else (cover, abstract, headings, captions, tables, text boxes; the
// reference list and contents lines aside): no fix changes them, so the finding is a manual
// one.
Issues check_punct_elsewhere(const std::vector<ParagraphRecord>& paras, const structure::Reading& reading);
// The [n] numbering and the publication years of the located list's entries.
Issues check_references(const ref_reformat::RefListLocation& refs);
Issues check_captions(const std::vector<ParagraphRecord>& paras, std::size_t table_count);
// Counting only the tables' titles the reading found.
Issues check_captions(const std::vector<ParagraphRecord>& paras, std::size_t table_count,
                      const structure::Reading& reading);

Issues check_structural_pages(const std::vector<ParagraphRecord>& paras, const PaperStats& st);
// Looking for the cover, abstract and declaration everywhere before the first chapter.
Issues check_structural_pages(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const structure::Reading& reading);

// The paper's formatting as Word shows it, for the profile-driven checks. `paper`: the paper
// as it is (null: what each paragraph record states itself over Word's defaults); `fixed`: as
// a fix with the profile leaves a paragraph it does not rewrite, the paper's styles with the
// heading definitions the fix writes (null: as `paper`); `plan`: the fix's heading styles
// (null: every finding counts as one a fix settles).
struct ShownViews {
  const docxutils::ShownStyles* paper = nullptr;
  const docxutils::ShownStyles* fixed = nullptr;
  const headings_fix::HeadingPlan* plan = nullptr;
};

// The views of one paper, built from its styles part (`styles_root`, may be null, and its
// table `styles`), its theme part (may be null) and the profile (null or {} for none: then
// only `paper` is set). Holds what the views point to; nothing of the trees it was given.
class PaperViews {
 public:
  PaperViews(const xml::Element* styles_root, const xml::Element* theme_root,
             const docxutils::StyleTable& styles, const Json& profile);
  ~PaperViews();
  PaperViews(const PaperViews&) = delete;
  PaperViews& operator=(const PaperViews&) = delete;
  const ShownViews& views() const { return views_; }

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  ShownViews views_;
};

// `styles` tells the paragraphs that keep a heading style; without it only Word's English
// heading ids are told.
Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const Json& profile, std::optional<std::size_t> ref_start,
                              const docxutils::StyleTable* styles = nullptr);
// The same over the body's headings and body text as the reading has them. A heading passes
// the style check in the template's style or in the paper's own style of the same heading
// role, the style a fix gives it.
// Every property is judged as Word shows it (`views`): an inherited value is a value. A
// finding is filed as one a fix settles only where the fix changes what it names; where the
// fixer's own conformance test leaves the paragraph and its styles still show the value, the
// finding is the user's (FormatIssue::manual).
// `kept` (may be empty) tells by paragraph index the body paragraphs a fix leaves in their own
// format: their findings are the user's to settle. It is asked only of paragraphs with a
// finding, so a costly answer is found only when there is something to file.
Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const Json& profile, const structure::Reading& reading,
                              const docxutils::StyleTable* styles = nullptr,
                              const std::function<bool(std::size_t)>& kept = {},
                              const ShownViews* views = nullptr);

// By paragraph: the body text a fix with `profile` leaves in its own format, the short lines in
// small type beside a table or a picture (a sub-figure's labels, a unit or source line), as the
// fixer finds them. `paras` are the records of `root`.
std::vector<bool> kept_beside_objects(const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                                      const structure::Reading& reading, const Json& profile,
                                      const docxutils::StyleTable& styles);

// --- requirement lookup and conversions of the profile-driven checks ---

// levels[key] when a non-empty object, else spec.cats[cat_key], else an empty object.
const Json& _eff_level_spec(const Json& profile, std::string_view key, std::string_view cat_key);
// A half-point size for the user: 24 -> "12pt", 21 -> "10.5pt", none -> "未设置".
std::string _sz_disp(const Json* sz);
// (line value, rule) that a document stores for the requirement's line spacing, or none.
std::optional<std::pair<long long, std::string>> _want_line(const Json& cs);
bool _is_caption_para(std::string_view text);
// Positions of chapter-like lines that stand within K_CLUSTER of another one: the entries
// of a hand-typed table of contents.
std::set<std::size_t> _demoted_chapter_indices(const std::vector<ParagraphRecord>& paras);

// --- merging, ordering and manual items ---

Issues _merge_similar_issues(const Issues& issues, std::size_t examples = 3);
// (automatically fixable, manual)
std::pair<Issues, Issues> _split_issues(const Issues& all_issues);
// The manual list of a check run, section (二) of its report: the manual findings, then what
// the structural pages check finds beyond its notes.
Issues manual_items(const Diagnosis& d);

// The findings of the check run on `path` that the fixer does not correct, in the checker's
// order; the same list as section (二) of the check report. `profile` is used as given (null
// for none). Never throws: a paper that cannot be checked gives an empty list.
Issues collect_manual_items(const std::string& path, const Json& profile = Json());

// --- report and command line ---

// The Markdown check report (lines joined by "\n", no final line end). `profile` is the
// normalised profile (null or {} for none).
std::string render_report(const std::string& paper_path, const Diagnosis& d,
                          const Json& profile);
// The JSON summary. `profile_passed` is false only when no profile was given at all.
Json check_summary(const std::string& paper_path, const Diagnosis& d, const Json& profile,
                   bool profile_passed);

// Command-line entry, script name "format_checker":
//   format_checker 论文.docx [--json] [-o report.md] [--profile profile.json]
// Prints the report (or the JSON summary) on `out`; with -o writes the report file
// atomically and prints "已写入 " + path. Only a missing paper path is a usage error: it
// prints USAGE and throws ExitRequest(1). A paper or profile that cannot be read throws
// velmora::Error with a Chinese message, and nothing is printed or written.
int main(const std::vector<std::string>& argv, std::ostream& out);

extern const std::string USAGE;

}  // namespace velmora::format_checker
