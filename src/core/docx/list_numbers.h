// The numbers Word draws in front of list paragraphs, spelt out as the reader sees them: for
// each paragraph of a document, the label its list numbering shows ("（1）", "1.2", "第一章",
// "①"), computed from the numbering part and the style table. Anything that must know what
// number a paragraph shows (the fixer typing it before it removes the numbering, the checker,
// the profile builder) asks here, so that all of them count alike.
//
// How the counting follows Word:
// - A paragraph is numbered by its own w:pPr/w:numPr, each of its w:numId and w:ilvl taken
//   from the paragraph when it writes them, else from the nearest style of its based-on chain
//   that does; a level whose w:pStyle names one of those styles gives the level when no ilvl is
//   written. A w:numId of 0 switches numbering off; the level is 0 when nothing names one.
// - Counters belong to the abstract definition: every w:num that refers to it continues the
//   same count. A w:num's w:lvlOverride with a w:startOverride restarts that level where the
//   w:num is first used, and its start counts again whenever the level restarts; a w:lvl
//   inside the override replaces the level's definition for that w:num.
// - Every numbered paragraph counts, whatever else it is (heading, table cell, bullet item),
//   in document order. A level restarts after a higher level is used unless its w:lvlRestart
//   says otherwise (0: never; n: only after a use of level n or a higher one).
// - Text boxes are stories of their own: their paragraphs count apart from the main text,
//   and the second copy of a text box that markup-compatibility fallbacks (mc:Fallback) carry
//   counts apart again, so it shows the same numbers as the first.
// - w:isLgl shows the numbers of the other levels in the level's text as decimal. A number
//   the level itself shows under isLgl is only given for a decimal level: whether Word keeps
//   another format there is not certain, and a wrong number is worse than none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::docxutils {

// What Word shows in front of one list paragraph.
struct ListLabel {
  // The level's text with its counters filled in: "（1）", "1.2", "第一章", "①"; "" for a
  // level that shows no number (format "none", an empty level text).
  std::string number;
  // What Word puts between the number and the text, as typed text: " " for a tab or a space,
  // "" for nothing and after an empty number.
  std::string suffix;
  std::string num_id;       // the list instance (w:num)
  std::string abstract_id;  // the definition whose counters it shares
  int ilvl = 0;

  std::string text() const { return number + suffix; }
  bool operator==(const ListLabel&) const = default;
};

// Root of the package's numbering part (named by the document's relationships, else
// word/numbering.xml), or null when there is none or it does not read: without its
// definitions no list number can be told, which is no reason to refuse a package.
std::unique_ptr<xml::Element> load_numbering_root(const Package& pkg);

// For each of `paras`, every w:p of one document tree in document order (as descendants()
// gives them), the label Word shows in front of it; none for a paragraph without numbering,
// for a bullet (a picture bullet too), and wherever the number cannot be told: no numbering
// part (`numbering_root` null), a reference to a missing list or level, an unknown format.
std::vector<std::optional<ListLabel>> list_labels(const std::vector<xml::Element*>& paras,
                                                  const xml::Element* numbering_root,
                                                  const StyleTable& styles);
// The same for every w:p below `root`.
std::vector<std::optional<ListLabel>> list_labels(const xml::Element& root,
                                                  const xml::Element* numbering_root,
                                                  const StyleTable& styles);

// The list a paragraph belongs to and its level there, as Word resolves them (its own numId
// and ilvl, else its style chain's, else the level linked to a style of the chain, else 0).
// Two paragraphs with equal references count in the same list at the same level, so a
// document whose paragraphs keep their references (the numbering part unchanged) shows the
// same numbers: a bullet's, a picture bullet's and those of formats list_labels cannot spell
// included.
struct NumberingRef {
  std::string num_id;  // as written, white space trimmed; never "0"
  int ilvl = 0;
  bool operator==(const NumberingRef&) const = default;
};

// For each of `paras` (as for list_labels) its reference, none for a paragraph that nothing
// numbers or whose numId is "0"; also for a list the numbering part lacks (`numbering_root`
// null: the level comes from the paragraph and its styles alone). None too for a level
// written that no list can have (outside 0 … 8).
std::vector<std::optional<NumberingRef>> numbering_refs(const std::vector<xml::Element*>& paras,
                                                        const xml::Element* numbering_root,
                                                        const StyleTable& styles);

// One counter value in a w:numFmt format: decimal, decimalZero, decimalFullWidth,
// lowerLetter, upperLetter, lowerRoman, upperRoman, chineseCounting,
// chineseCountingThousand, ideographTraditional (甲…癸), decimalEnclosedCircle and
// decimalEnclosedCircleChinese (①…⑳), decimalEnclosedParen (⑴…⒇), decimalEnclosedFullstop
// (⒈…⒛), and "none" (""). None for a bullet, another format, or a value the format has no
// sign for (a negative value, zero for letters and Roman numerals, 21 for an enclosed number).
std::optional<std::string> format_list_number(long long value, std::string_view fmt);

}  // namespace velmora::docxutils
