// The reference reformatter: finds the numbered reference list of a paper, splits each entry
// at its GB/T 7714 document-type mark ([J], [M], [C]//, [EB/OL] …), lays the entries out
// again, and writes them back into a copy of the document with a hint comment on every entry
// it changed or doubts. Entry numbers are kept as the paper has them, so citations in the
// body keep pointing at the same entries; hints never go into the body text.
//
// Everything but the write-back and `main` is a pure function of its arguments.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/docx/records.h"
#include "core/structure/structure.h"
#include "xml/element.h"

namespace velmora::ref_reformat {

// Hint for an entry laid out from its fields that has no publication year (never invented).
inline const std::string NO_YEAR_HINT = "此条缺出版年份，请人工核对补全（引擎不编造年份）";
// Hint for an entry that could not be split reliably and was only normalised.
inline const std::string UNCERTAIN_HINT = "此条格式解析不确定，已做基本标点/空格归一，请人工核对";
// Comment on a changed entry that carries no hint.
inline const std::string CLEAN_NOTE =
    "此条已按 GB/T 7714 规范化标点与空格，文献内容未改动（如需逐处对照见修改明细）";
// Notice for a list numbered by Word's own list numbering, around the number of its items:
// the numbers are not in the text, so the list is left as it is.
inline const std::string AUTO_NUMBERED_NOTE_HEAD = "参考文献列表使用 Word 自动编号（共 ";
inline const std::string AUTO_NUMBERED_NOTE_TAIL = " 条），未重排，条目格式请人工核对。";
// Notice for an unnumbered list of the author–year system, which has no numbers to lay out by.
inline const std::string AUTHOR_YEAR_NOTE = "参考文献为著者-出版年制，未按顺序编码制重排。";
// Notice for a list whose numbers are typed in another form than "[n]" ("1.", "（1）", "［1］"),
// around the number of its entries: rewriting them as "[n]" would change what the reader sees.
inline const std::string TYPED_NOTE_HEAD = "参考文献条目编号不是 [n] 形式（共 ";
inline const std::string TYPED_NOTE_TAIL = " 条），未重排，条目格式请人工核对。";
inline const std::string USAGE = "用法: ref-reformat 输入.docx [-o 输出.docx]";

// A publication year (1500 to 2099), as the reading's reference list and the checker's
// reference check take it.
using structure::YEAR_PATTERN;

// One entry of the reference list: the number between the brackets, read by digit values
// ([07] -> 7), and the text after it.
using structure::RefEntry;

// The parse of one entry; every field is "" until found.
struct RefFields {
  std::string author;  // before the first title-separating full stop
  std::string title;   // between that full stop and the type mark
  std::string type;    // type code with carrier suffixes as written: J, EB/OL, J/OL …
  std::string source;  // everything after the mark (and its "//")
  std::string year;    // first year (YEAR_PATTERN) after the mark
  std::string joiner;  // "//" for a part within a whole (a paper in proceedings), else ""
  bool operator==(const RefFields&) const = default;
};

// One re-laid-out entry. `new_text` is the whole entry, number included ("[7] …").
struct RefResult {
  long long num = 0;
  std::string old;       // the entry's raw text, without its number
  std::string new_text;
  double conf = 0.0;     // the confidence of parse_ref
  std::optional<std::string> warn;  // NO_YEAR_HINT, UNCERTAIN_HINT or none
  bool operator==(const RefResult&) const = default;
};

// The Markdown report of one run.
using RefReport = std::string;

// --- reading ---

// The typed "[n]" entries of the first reference list among the paragraph records (document
// order), as locate_ref_list (core/refs/ref_locate.h) finds them; empty for a list numbered
// by Word's list numbering. Contents lines (contents residue, contents-styled paragraphs,
// "参考文献 45") and sentences that begin with the keyword never open the list, and a heading
// with no entry under it is passed over. An unnumbered paragraph continues the last entry
// only while that entry does not yet end in a full stop (". 。 ．"). `styles`, when given,
// lets styles be recognised by name as well as by id: a contents style never opens the list,
// a heading style ("heading 1", "标题 2") ends it.
std::vector<RefEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                   const docxutils::StyleTable* styles = nullptr);

// Splits one entry into its fields and rates the split with a confidence from 0.5 to 1.0
// (two decimals). Never fails.
std::pair<RefFields, double> parse_ref(std::string_view raw);

// White-space folding and removal of full stops stranded after a comma, semicolon or colon.
std::string _clean(std::string_view text);
// _clean plus "a, b; c" spacing around commas and semicolons, for an author part.
std::string _clean_author(std::string_view author);
// _clean plus a space after a full stop that runs straight into a letter or digit, except
// inside decimals, web addresses, DOIs and abbreviations, which are left as written.
std::string _fallback_normalize(std::string_view raw);

// --- writing ---

// One result per entry, in order.
std::vector<RefResult> reformat(const std::vector<RefEntry>& refs);

// The report text (ends with one line feed).
RefReport _render(const std::vector<RefResult>& results);

// Writes `dst` as a copy of `src` with the reference entries rewritten and the hint comments
// added. Results are matched to the entries of `src` in order. An entry that already carries
// the same hint comment of an earlier run is left alone, so a second run changes nothing.
// Entries that share a paragraph, one per line after a line break, are each rewritten on
// their own lines, the breaks between them kept where they stand, and each one's hint begins
// with its number ("[10] 此条…").
void _replace_in_docx(const std::string& src, const std::string& dst,
                      const std::vector<RefResult>& results);

// Replaces the text of paragraph `p` in place: the text goes into the first w:t that holds
// text (one in a run of the paragraph itself before one in a hyperlink or field), every other
// w:t below the paragraph is emptied, tabs and line breaks of the old text go with it, and
// runs without text (footnote and comment references, drawings, field characters) stay.
void _set_para_text(xml::Element& p, std::string_view text);

// Command line: ref-reformat 输入.docx [-o 输出.docx]. Prints the report, and writes the
// document when -o is given. Usage errors print USAGE and throw ExitRequest(1).
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace velmora::ref_reformat
