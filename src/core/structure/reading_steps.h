// The steps of the reading, shared between its files. Internal to the structure module.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/docx/records.h"
#include "core/structure/structure.h"

namespace velmora::structure::detail {

// How a heading number is written.
enum class Form : unsigned char {
  None,
  Chapter,  // 第N章 (篇, 编)
  Section,  // 第N节
  CnEnum,   // 一、
  Multi,    // 1.2, 1.2.3
  Spaced,   // "1 绪论": the number, then white space
  Dotted,   // "1." "1、" "1：" "1（"
  // "1引言": the number runs straight into the title. Read as a number only where Word's
  // outline level vouches for the heading; elsewhere a count opening a sentence looks the same.
  Joined,
};

struct Number {
  Form form = Form::None;
  long long n = 0;  // the first number
  int parts = 0;
};

// What a paragraph's style says, through its based-on chain.
struct StyleFacts {
  std::optional<int> level;  // heading level (name, Word's ids or outline level)
  bool contents = false;     // a contents style
  bool numbered = false;     // numbered by a list the style sets
  bool code = false;         // named for program listings
  bool mono = false;         // its Latin font is a monospace one
};

// The facts of the styles of a table, each found once when a paragraph first asks for it: a
// paper has many paragraphs in few styles, and a styles part may hold thousands more that no
// paragraph uses. Safe to ask from several threads.
class StyleLookup {
 public:
  explicit StyleLookup(const docxutils::StyleTable* styles);
  ~StyleLookup();
  StyleLookup(const StyleLookup&) = delete;
  StyleLookup& operator=(const StyleLookup&) = delete;
  StyleFacts of(const docxutils::OptStr& id) const;

 private:
  StyleFacts compute(const docxutils::OptStr& id) const;
  const docxutils::StyleTable* styles_;
  struct Known;  // the facts found so far (reading.cpp)
  std::unique_ptr<Known> known_;
};

// What a paragraph is on its own, before its place in the paper is known.
struct Probe {
  std::string_view text;  // stripped, a view of the record's text
  bool blank = false, picture = false, equation = false;
  bool contents = false;        // a contents line by itself (style, field, typed with a page)
  bool contents_text = false;   // … told by its text or its field, not by its style alone
  bool contents_loose = false;  // a numbered title running into a number: contents on a contents page
  std::optional<int> typed;     // heading level of its typed number (detect_heading)
  // The number of `typed` is the one Word's list numbering draws in front of the text.
  bool word_numbered = false;
  // A front- or back-matter title word that Word numbers as an item of a list ("（八）致谢"):
  // it still closes the body, but the line is that list's item, not a title to format.
  bool list_labelled = false;
  float conf = 0.0f;
  Number number;
  // The number a typed list gives its item at the start of the text ("1." "2 " "3内存"),
  // whatever follows it; 0 for none.
  long long item_no = 0;
  // Shaped as a list item: the number, a short label, a colon and what it states ("3. 系统
  // 类型：64 位操作系统").
  bool item_shape = false;
  bool sentence = false;        // tested for heading candidates only
  // Reads as body text though numbered or heading-styled ("1.本文…", "第三章通过分析得出…").
  bool body_like = false;
  // For a heading-styled paragraph: plainly a sentence or a list item (a long title or one
  // with commas is still a heading).
  bool styled_body_like = false;
  std::optional<int> style_level;
  bool contents_style = false;
  bool numbered = false;        // Word's list numbering, on the paragraph or its style
  Front front = Front::None;    // a front-matter title
  bool back = false;            // a back-matter title
  bool ref_heading = false;
  bool structural = false;      // a short structural title (摘要, 结论, 致谢 …)
  bool caption = false, caption_figure = false;  // a title by its words alone
  bool near_caption = false, near_figure = false;  // a title when it stands by its table or figure
  bool note = false;
  bool keywords = false;        // "关键词：…"
  // A line of a program listing: a code style, or Latin text set in a monospace font. A line
  // set so that is mostly Chinese (a comment of the listing, or prose in an odd font) is
  // `mono` only, and code when it stands by a listing's line (Reader).
  bool code = false, mono = false;
  bool formula = false;         // a formula typed as text, ending in its number
};

// `word_number`: the number Word's list numbering draws in front of the paragraph ("1.1",
// "第1章"), empty when it draws none or it cannot be told.
Probe probe(const docxutils::ParagraphRecord& rec, const StyleLookup& styles,
            std::string_view word_number = {});

// The reference list of a paper whose front matter, first chapter and body are read.
RefListLocation locate_references(const std::vector<docxutils::ParagraphRecord>& recs,
                                  const std::vector<Probe>& probes,
                                  const std::vector<char>& on_contents, const Reading& reading,
                                  const docxutils::StyleTable* styles);

}  // namespace velmora::structure::detail
