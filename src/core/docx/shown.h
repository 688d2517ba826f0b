// A paragraph's formatting as Word shows it: the paragraph's and its runs' own properties over
// their character styles, the paragraph style with everything it is based on, the document
// defaults (w:docDefaults) and Word's own defaults, with theme fonts resolved. Every engine
// that judges or reports what a student sees asks here, so an inherited value is a value for
// the checker, the fixer and the profile builder alike.
//
// Contract:
// - `ShownStyles` is built once per styles part. Building it resolves every style's based-on
//   chain once and keeps the result, so a style's values cost the same however deep its
//   chain; a cycle of based-on references ends where it closes, and each style of the cycle
//   reads the styles after it in chain order, whichever of them comes first in the part. A
//   based-on id the part does not define ends the chain there.
// - Built, it holds no pointer into the trees it was given (styles root, theme root,
//   replacing definitions may go away) and only reads: one reader may serve any number of
//   threads at once.
// - Values come in Office Open XML units, as numbers: sizes in half-points, indents and spacing
//   in twips, character indents in hundredths of a character, spacing in lines in hundredths of
//   a line, automatic line spacing in 240ths of a line. An attribute that does not read as a
//   number of the paper (a whole number in Word's range, core/docx/paper_numbers.h) counts as
//   not written at its level, so the next level decides.
// - Each property is decided by the nearest level that writes it: the run, its character
//   style chain, the paragraph, the paragraph style chain, the document defaults. Word reads
//   each unit of an indent on its own: the first-line/hanging indent in twips (the nearest
//   level writing firstLine or hanging gives both) and in characters (firstLineChars or
//   hangingChars), the left indent in twips (left or start) and in characters (leftChars or
//   startChars); what a level writes in one unit leaves the other unit to the levels beyond
//   it. Spacing attributes each on their own, except that the level writing w:line also gives
//   its w:lineRule (absent: auto). Where both units hold a value, Word shows the characters
//   (or lines, or automatic spacing) unless they are 0. A paragraph whose
//   style id the part does not define shows the default paragraph style (w:default="1", else
//   the id "Normal").
// - Nothing here converts for display or judges against a requirement: the callers put values
//   into words (core/fix/shown_format.h) or compare them with a profile.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::docxutils {

// What Word shows when no level names a value at all.
inline constexpr long long WORD_DEFAULT_SZ = 20;  // 10 pt
inline const std::string WORD_DEFAULT_EAST_FONT = "宋体";
// (The Latin one is DEFAULT_EN_FONT of core/docx/styles.h, "Times New Roman".)

// One font slot of a run as shown.
struct ShownFont {
  // The typeface: the font the deciding level names, or the theme's typeface for the theme
  // font it names. "" when no level names one (Word's fallback shows) or when the theme font
  // it names is not in the package's theme.
  std::string name;
  // The theme font reference ("minorEastAsia", "majorHAnsi") when the deciding level names one
  // instead of a font; "" otherwise.
  std::string theme;

  // A level decided the slot (a font or a theme font).
  bool decided() const { return !name.empty() || !theme.empty(); }
  bool operator==(const ShownFont&) const = default;
};

// The formatting of one run as shown.
struct ShownRun {
  ShownFont east;   // w:eastAsia / w:eastAsiaTheme: Chinese text
  ShownFont ascii;  // w:ascii / w:asciiTheme
  ShownFont hansi;  // w:hAnsi / w:hAnsiTheme
  // The run's Latin font as the check and the fixer's records read one: the nearest level
  // that names w:ascii or w:hAnsi (a font or a theme font) decides, its w:ascii before its
  // w:hAnsi.
  ShownFont latin;
  std::optional<long long> sz;  // half-points; none: no level sets one
  bool bold = false;

  long long size() const { return sz.value_or(WORD_DEFAULT_SZ); }
  // The typeface Word shows for Chinese text / Latin text, Word's fallback where nothing names
  // one. "" only for a theme font the theme does not resolve.
  std::string east_face() const;
  std::string latin_face() const;
  bool operator==(const ShownRun&) const = default;
};

enum class SpecialIndent { None, FirstLine, Hanging };

// The formatting of one paragraph as shown.
struct ShownPara {
  // The paragraph style Word applies: the paragraph's own id when the part defines it, else the
  // default paragraph style's id; "" when the part defines neither.
  std::string style;
  // w:jc as written at the deciding level; "" when none does (Word shows left alignment).
  std::string jc;

  // The first-line/hanging indent: the twips pair of the level deciding twips, the characters
  // pair of the level deciding characters (none set when no level writes one).
  std::optional<long long> first_line, first_line_chars, hanging, hanging_chars;
  // The left indent (w:left or w:start; w:leftChars or w:startChars), each unit from the level
  // deciding it. A hanging paragraph's left indent holds its hanging amount, as Word writes it.
  std::optional<long long> left, left_chars;

  // Spacing, each attribute by its own nearest level.
  std::optional<long long> before, before_lines, after, after_lines;
  bool before_auto = false, after_auto = false;  // w:beforeAutospacing / w:afterAutospacing
  std::optional<long long> line;                  // none: single (240)
  std::string line_rule;                          // of the level writing w:line; "": auto

  bool page_break_before = false;
  // w:outlineLvl as written (0 is the top level, 9 body text); none when no level writes one.
  std::optional<int> outline_level;

  // The run formatting of the paragraph below its runs' own: its style's and the defaults'
  // (what a run without properties of its own shows, and what the paragraph mark shows).
  ShownRun base;
  // One per run given (shown_para with runs), in the same order.
  std::vector<ShownRun> runs;

  // Which of first-line and hanging indent Word shows, and how much: characters where a
  // characters value is not 0, else twips; within one unit hanging before first line. A 0
  // amount is no indent.
  SpecialIndent special() const;
  // The shown amount of special(): hundredths of a character when special_in_chars(), else
  // twips; 0 for none.
  long long special_amount() const;
  bool special_in_chars() const;
  long long line_value() const { return line.value_or(240); }
  std::string line_rule_value() const { return line_rule.empty() ? "auto" : line_rule; }
  // Spacing in twips where it is shown in points; none where Word shows it in lines
  // (before_lines/after_lines not 0) or automatic, which no twips value overrides.
  std::optional<long long> before_points() const;
  std::optional<long long> after_points() const;
};

class ShownStyles {
 public:
  // No styles part: what a paragraph sets itself over Word's own defaults.
  ShownStyles();
  // `styles_root` (may be null) is the root of word/styles.xml; `theme_root` (may be null) the
  // root of the package's theme part, which resolves theme font references. `replacing` are
  // style definitions (w:style elements) that stand in for the part's definitions of the given
  // ids, or are added under them: a fix that injects a template's heading styles reads its
  // output through them.
  explicit ShownStyles(const xml::Element* styles_root, const xml::Element* theme_root = nullptr,
                       const std::vector<std::pair<std::string, const xml::Element*>>& replacing = {});
  ~ShownStyles();
  ShownStyles(ShownStyles&&) noexcept;
  ShownStyles& operator=(ShownStyles&&) noexcept;

  // The paragraph `p` (a w:p) without its runs: its properties and base run formatting.
  ShownPara shown_para(const xml::Element& p) const;
  // The same with `runs` (w:r elements, normally the paragraph's own) resolved in order into
  // ShownPara::runs.
  ShownPara shown_para(const xml::Element& p, const std::vector<const xml::Element*>& runs) const;
  // The paragraph with its text runs (shown_text_runs).
  ShownPara shown_para_with_text_runs(const xml::Element& p) const;
  // A paragraph record: read from its element when it has one (with its text runs); else from
  // the record's own raw values, its first run standing for its runs.
  ShownPara shown_para(const ParagraphRecord& rec) const;
  // One run `r` of a paragraph already resolved as `para`.
  ShownRun shown_run(const xml::Element& r, const ShownPara& para) const;

  // Whether the part (or a replacing definition) defines a style of this id.
  bool has_style(const std::string& id) const;
  // The style's w:name as written (its id when it has none); "" for an id it does not define.
  std::string style_name(const std::string& id) const;
  // The default paragraph style's id (w:default="1", else "Normal"), defined or not.
  const std::string& default_paragraph_style() const;
  // The typeface a theme font reference names ("minorEastAsia" -> "宋体"), "" when the theme
  // does not name one or there is no theme.
  std::string theme_face(const std::string& ref) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The reader of a package's styles: its styles part as given (`styles_root`, may be null, the
// caller's parse) and its theme part, read from `pkg` when it has one. A theme part that does
// not read resolves no theme font; it never makes the package unreadable.
ShownStyles shown_styles_of(const Package& pkg, const xml::Element* styles_root,
                            const std::vector<std::pair<std::string, const xml::Element*>>& replacing = {});

// The runs of paragraph `p` that show text, in document order: its own runs (those inside a
// hyperlink, field, content control or revision included; those of a text box anchored in it
// and of the fallback branch of alternate content not), each with text in a w:t of its own that
// is not white space alone, and none that is a mark (comment, field character, footnote or
// endnote reference) or holds a picture.
std::vector<const xml::Element*> shown_text_runs(const xml::Element& p);

}  // namespace velmora::docxutils
