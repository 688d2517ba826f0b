// The one shared definition of "heading" for profiling, checking and fixing: numbering-based
// heading detection, table-of-contents residue, heading-styled body text, and keyword tests
// for structural titles (abstract, references, acknowledgements …). All functions look at
// plain paragraph text only and are pure; callers combine them with style, size and position.
// A null text from a caller is passed as "" and behaves as the empty text.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::docxutils {

// Result of detect_heading. `level` is 1..4 or empty; level 4 comes only from numbers of four
// or more parts (1.2.3.4), and callers that know three heading levels drop it. `confidence`
// is 0.95, 0.9 or 0.85 with a level and exactly 0.0 without one.
struct HeadingGuess {
  std::optional<int> level;
  double confidence = 0.0;

  bool operator==(const HeadingGuess&) const = default;
};

inline constexpr std::array<std::string_view, 7> REFERENCE_KEYWORDS = {
    "参考文献", "参考资料", "引用文献", "references", "reference", "bibliography", "bibliographies"};

inline constexpr std::array<std::string_view, 18> STRUCTURAL_KEYWORDS = {
    "结论",        "致谢",       "附录",          "参考文献",        "目录",
    "摘要",        "abstract",   "references",    "reference",       "bibliography",
    "conclusion",  "acknowledgement", "acknowledgments", "acknowledgment", "appendix",
    "appendices",  "contents",   "summary"};

// Also matched exactly against style names by the profile builder, so every entry matters
// even where a shorter one already covers it as a prefix.
inline constexpr std::array<std::string_view, 9> BODY_STYLE_NAMES = {
    "正文", "正文文本", "normal", "body text", "bodytext", "body", "standard",
    "default paragraph font", "text body"};

// Guesses from its numbering whether a text is a heading and of which level (第一章 → 1,
// 第二节 → 2, 一、 → 1, 1.2 → 2, 1 绪论 → 1). Running text that mentions several chapters is
// refused. Does not exclude contents residue: test is_toc_residue first.
HeadingGuess detect_heading(std::string_view text);

// True for text left behind by table-of-contents fields and entries ("TC " / "\l" field
// switches, "Chapter " entries, "1.1 研究背景 12" with a trailing page number). Such
// paragraphs look like headings but must never be styled as headings.
bool is_toc_residue(std::string_view text);

// True for the styles of a table of contents and its title: the id starts with "toc" or
// "contents" (any case), or the name contains "toc" (any case) or "目录".
bool is_contents_style(std::string_view style_id, std::string_view style_name);

// True for the contents-page line of the reference heading: a reference keyword followed
// only by dot leaders and a page number ("参考文献45", "参考文献 ……… 45"). A real heading
// never ends in a page number. is_toc_residue does not catch it (no numbering in front).
bool is_reference_contents_entry(std::string_view text);

// For a paragraph carrying a heading style: true when its text really reads as body text
// (a list item "1.本文…", a sentence ending in 。, a long unnumbered text).
bool _looks_like_body_despite_heading_style(std::string_view text);

// Keyword prefix test: the text, stripped, lower-cased and with all white space removed,
// equals or begins with one of the keywords (normalised the same way). Empty text never hits.
bool _kw_hit(std::string_view text, std::span<const std::string_view> keywords);

bool is_reference_heading(std::string_view text);  // _kw_hit with REFERENCE_KEYWORDS
bool is_structural_title(std::string_view text);   // _kw_hit with STRUCTURAL_KEYWORDS
bool is_body_style_name(std::string_view name);    // _kw_hit with BODY_STYLE_NAMES

// Category key of a structural page title: "abstract", "keywords", "en_keywords",
// "en_abstract", "ack", "appendix", or empty. `seen_en_abstract` is true once an English
// abstract title was met earlier in the document, so a later keywords title is English.
std::optional<std::string> classify_structural_title(std::string_view text,
                                                     bool seen_en_abstract = false);

// A small Chinese numeral (一 … 九十九) or a string of decimal digits (full-width included)
// as an integer; 0 for anything else, including a digit string beyond the int range.
int cn2int(std::string_view s);

}  // namespace velmora::docxutils
