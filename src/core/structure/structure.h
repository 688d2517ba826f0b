// One reading of a paper's structure, made once per document state from its paragraph records
// and handed on with its tree: the checker, the fixer, the reference engine and the profile
// builder all ask it where the first chapter, the body, the reference list and the back matter
// are, and what each paragraph is (heading, body text, caption, equation, list item, blank
// line, contents line …), so that a report and a fix always describe the same paper. A rule
// that misfires on a real paper is mended here, once.
//
// Regions, in document order: the front matter (cover, declaration, abstracts, task book and
// forms, contents pages, symbol lists) before the first chapter; the body from the first
// chapter to the reference heading or the first back-matter title; the reference list; the
// back matter (acknowledgements, appendices, the author's publications and résumé).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::structure {

// --- the reference list --------------------------------------------------------------------

// A publication year: 1500 to 2099. Years before 1900 must stand alone (not inside a longer
// number such as a page or an ISBN); 19xx and 20xx are taken wherever they start.
inline constexpr const char* YEAR_PATTERN = "(?:19|20)\\d{2}|(?<!\\d)1[5-8]\\d{2}(?!\\d)";

// One entry of the reference list.
struct RefEntry {
  // The number as written ("[07]" -> 7; "（3）" -> 3); for an entry numbered by Word or an
  // unnumbered one, its position in the list (1, 2, …).
  long long num = 0;
  // For a typed entry the text after its number, stripped; else the whole paragraph text,
  // stripped. Continuation paragraphs are joined by " " (by nothing where a line break cut a
  // web address or DOI).
  std::string raw;
  bool operator==(const RefEntry&) const = default;
};

// One entry together with the paragraphs it was read from.
struct LocatedRef {
  RefEntry entry;
  std::size_t index = 0;                          // paragraph index of the first paragraph
  xml::Element* numbered = nullptr;               // that paragraph's element
  std::vector<std::size_t> continuation_indices;  // later paragraphs joined to the entry
  std::vector<xml::Element*> continuations;       // their elements, in the same order
  // An entry that shares its paragraph with other entries, each starting on a line of its own
  // after a line break (w:br, w:cr): the lines of the paragraph it takes, [first_line,
  // end_line) of paragraph_lines. Both 0 for an entry that has its paragraph to itself.
  std::size_t first_line = 0, end_line = 0;
  bool shares_paragraph() const { return end_line > 0; }
  // Index one past the entry's last paragraph.
  std::size_t last_index() const {
    return continuation_indices.empty() ? index + 1 : continuation_indices.back() + 1;
  }
};

// How the entries of a list carry their numbers.
enum class EntryForm {
  None,        // no entry was found
  Bracketed,   // typed "[n]": the form the reference engine re-lays out
  Typed,       // typed otherwise: "［n］", "n.", "n、", "(n)", "（n）"
  Word,        // numbered by Word's list numbering
  AuthorYear,  // unnumbered entries of the author–year system
};

struct RefListLocation {
  // The reference heading that opens the list; none when the paper has none (then every
  // other field is empty/zero).
  std::optional<std::size_t> heading;
  // Paragraph indices [start, end) of the entries: start is the paragraph after the heading,
  // end one past the last paragraph of the last entry (start when there is no entry). Group
  // subheadings between entries lie inside, text after the last entry does not.
  std::size_t start = 0;
  std::size_t end = 0;
  // The paragraph that ended the list (a table, a heading-styled paragraph, the next title);
  // none when the list ran to the end of the document.
  std::optional<std::size_t> closed_by;
  std::vector<LocatedRef> entries;
  EntryForm form = EntryForm::None;
  // True when the entries are numbered by Word's list numbering (form Word).
  bool auto_numbered = false;

  bool found() const { return heading.has_value(); }
};

// One line of a paragraph's own text (paragraph_text, without the text boxes anchored in it):
// what stands between two line breaks (w:br, w:cr) or a break and an end.
struct ParaLine {
  std::string text;
  std::vector<xml::Element*> texts;  // its w:t elements, in order
  // Tabs, positional tabs and optional or non-breaking hyphens standing in it.
  std::vector<xml::Element*> marks;
  xml::Element* end = nullptr;       // the break that ends it; null for the last line
};
// At least one line; the lines' texts joined are the paragraph's text.
std::vector<ParaLine> paragraph_lines(xml::Element& p);

// --- the reading ---------------------------------------------------------------------------

enum class Region : unsigned char { Front, Body, References, Back };

enum class Kind : unsigned char {
  Text,        // running text: body text in the body, the text of a front or back page
  Blank,       // no text, nothing drawn: an empty line, a page or section break, a bookmark
  TextBox,     // a paragraph inside a text box (a callout, a drawing's label)
  TableCell,   // a paragraph inside a table
  Picture,     // pictures or drawings and no text of its own
  Equation,    // a display equation, alone or with its number, or a typed formula line
  Code,        // a line of a program listing: a monospace font or a code style
  Contents,    // a line of a table of contents (or of a list of figures)
  Title,       // a structural title: 摘要, 目录, 致谢, 附录, 结论 …
  Heading,     // a chapter or section heading of the body (level)
  ListItem,    // body text numbered by Word's list numbering, no heading
  Caption,     // a table or figure title
  Note,        // a note or source line under a table or figure
  RefHeading,  // the reference heading
  RefEntry,    // a paragraph of a reference entry (its first or a continuation)
};

// The front-matter page a paragraph before the first chapter lies on.
enum class Front : unsigned char {
  None, Cover, Declaration, Abstract, EnAbstract, TaskBook, Contents, Symbols,
};

struct Para {
  Region region = Region::Front;
  Kind kind = Kind::Text;
  // Heading: 1 … 9. A level from a typed number is 1 … 4; one from the paragraph's heading
  // style (a heading numbered by Word, or not numbered) is the style's level.
  unsigned char level = 0;
  // Heading: the level comes from the heading style, the text carries no number.
  bool by_style = false;
  // Caption / Note: of a figure (else of a table); confirmed: found next to its table or
  // figure, not by its words alone.
  bool figure = false;
  bool confirmed = false;
  Front front = Front::None;
  // Heading: how surely the text's number makes it one (detect_heading); 0.9 by style.
  float conf = 0.0f;
  // Two or more drawings float from this paragraph: laid out together (a grid of sub-figures,
  // pictures with their labels), their arrangement is the figure.
  bool arranged = false;
};

struct Reading {
  std::vector<Para> paras;  // one per paragraph record
  std::optional<std::size_t> first_chapter;
  // One past the body's last paragraph: the reference heading, the first back-matter title,
  // or the end of the paper. 0 without a first chapter.
  std::size_t body_end = 0;
  RefListLocation refs;
  // One past the reference list's region: the paragraph that closed it, or the end. Text
  // there that is no entry (a note, an unparsed entry) is still the list's, never body text.
  std::size_t refs_end = 0;
  // Pictures before this paragraph stay exactly as they stand: the front matter up to and
  // including the first chapter heading; without a chapter heading (none found, or only where
  // the text starts), at least the first page, where a cover's logo sits.
  std::size_t pictures_from = 0;

  std::size_t size() const { return paras.size(); }
  const Para& operator[](std::size_t i) const { return paras[i]; }
  Kind kind(std::size_t i) const { return paras[i].kind; }
  bool in_body(std::size_t i) const { return i < paras.size() && paras[i].region == Region::Body; }
  // Body text the body requirement is for: running text and Word-numbered list items of the
  // body, outside tables and text boxes.
  bool body_text(std::size_t i) const {
    return in_body(i) && (paras[i].kind == Kind::Text || paras[i].kind == Kind::ListItem);
  }
  // A heading of the body, of level 1 … 3 (deeper ones are left as they are).
  std::optional<int> heading_level(std::size_t i) const;
  // Some chapter heading (a level-1 heading of the body) was found. Without one the headings
  // went unread, and so did the body text unless the body is taken to start with the text.
  bool has_chapter_heading() const;
  // The pictures of paragraph i are never moved, made inline or resized.
  bool keeps_pictures(std::size_t i) const {
    return i < pictures_from || (i < paras.size() && paras[i].arranged);
  }
};

// Reads the structure of a paper from its paragraph records (document order, as
// docxutils::paragraphs gives them, their elements alive). `styles` (may be null) lets heading,
// contents and list styles be told by name and through their based-on chain;
// `numbering_root` (the package's numbering part, may be null) lets a heading that Word
// numbers as a list paragraph ("1.1 研究现状" in a List Paragraph) be read with its number.
Reading read(const std::vector<docxutils::ParagraphRecord>& records,
             const docxutils::StyleTable* styles = nullptr,
             const xml::Element* numbering_root = nullptr);

// --- the text tests the reading is made of, for the engines' own use ------------------------

// A reference heading: "参考文献", "References" … alone, at most 24 characters, no contents
// line ("参考文献 …… 45").
bool is_reference_heading_text(std::string_view text);
// A table or figure title: 表3.1, 表 3-1, 续表2, Table 3.1, Tab. 2, 图2.1, Figure 4, Fig. 2.1
// at the start (dot or hyphen numbering, Chinese or English), a short text that is no
// sentence. `figure` tells which.
bool is_caption_text(std::string_view text, bool* figure = nullptr);
// A note or source line: 注, 资料来源, 数据来源, 来源, Source, Note and a colon, at the start
// or right after an opening bracket (never inside a word: "广泛关注：", "标注：" are none).
bool is_note_text(std::string_view text);
// A line of a typed table of contents: a title followed by a page number after dot leaders or
// right after the title ("1.1研究背景5", "五、结论 …… 28", "摘  要I"). `loose` also takes a
// numbered title ending straight in a number, which only a contents page has.
bool is_contents_text(std::string_view text, bool loose = false);
// A heading candidate reads as a sentence: it ends in 。！？； or holds sentence punctuation
// (，。；：！？) beyond its number.
bool reads_as_sentence(std::string_view text);
// A formula typed as text: a short line ending in its equation number ("(3-1)", "（2.4）",
// "公式 (3-1)", "式(2)") whose formula holds a relation or an operator (= < ≤ + × ∑ …) and no
// sentence punctuation. `math`: the line holds a formula object, which shows the formula
// itself, so its text need only be short and end in the number.
bool is_equation_text(std::string_view text, bool math = false);
// A font whose letters all have one width, as program listings are set (Consolas, Courier
// New, Menlo, Monaco, Source Code Pro, … Mono, 等宽 and 等距 fonts).
bool is_monospace_font(std::string_view name);
// A paragraph style meant for program listings ("Code", "Source Code", "代码", "程序清单",
// "HTML Preformatted" …).
bool is_code_style_name(std::string_view name);

}  // namespace velmora::structure
