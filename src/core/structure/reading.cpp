// The reading itself: what each paragraph is on its own, then the front matter and the first
// chapter, the body's headings, captions and list items, the reference list and the back
// matter, in that order, each step standing on the ones before it.
#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/parallel.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/docx/values.h"
#include "core/structure/reading_steps.h"
#include "core/structure/text_tests.h"

namespace velmora::structure {

using docxutils::ParagraphRecord;
using text::Regex;

std::optional<int> Reading::heading_level(std::size_t i) const {
  if (!in_body(i) || paras[i].kind != Kind::Heading) return std::nullopt;
  if (paras[i].level < 1 || paras[i].level > 3) return std::nullopt;
  return paras[i].level;
}

bool Reading::has_chapter_heading() const {
  for (std::size_t i = 0; i < paras.size(); ++i)
    if (heading_level(i) == 1) return true;
  return false;
}

namespace detail {

namespace {

// A heading number at the start of a text and its form.
Number parse_number(std::string_view s) {
  static const Regex kChapter(R"(^第([一二三四五六七八九十百千\d]+)[章篇编])");
  static const Regex kSection(R"(^第([一二三四五六七八九十百千\d]+)节)");
  static const Regex kCnEnum(R"(^([一二三四五六七八九十百千]+)、)");
  static const Regex kMulti(R"(^(\d{1,3})((?:[.．]\d{1,3})+))");
  static const Regex kSpaced(R"(^(\d{1,3})(?=[\s\t])(?![\s\t]*[.．、)）]))");
  static const Regex kDotted(R"(^(\d{1,3})(?:[.．](?!\d)|[、：:（(]))");
  Number out;
  const text::CodePoint first = text::first_cp(s);
  if (first == U'第') {
    if (auto m = kChapter.match(s)) return {Form::Chapter, docxutils::cn2int(m->str(1)), 1};
    if (auto m = kSection.match(s)) return {Form::Section, docxutils::cn2int(m->str(1)), 2};
    return out;
  }
  if (!text::is_decimal(first)) {
    if (auto m = kCnEnum.match(s)) return {Form::CnEnum, docxutils::cn2int(m->str(1)), 1};
    return out;
  }
  if (auto m = kMulti.match(s)) {
    const std::string rest = m->str(2);
    int parts = 1;
    for (char c : rest) parts += c == '.';
    parts += static_cast<int>(text::split(rest, "．").size()) - 1;
    return {Form::Multi, text::parse_digits(m->str(1)).value_or(0), parts};
  }
  if (auto m = kSpaced.match(s)) return {Form::Spaced, text::parse_digits(m->str(1)).value_or(0), 1};
  if (auto m = kDotted.match(s)) return {Form::Dotted, text::parse_digits(m->str(1)).value_or(0), 1};
  return out;
}

// An equation paragraph shows its formula and at most its number: "（2.1）", "(3-2)".
bool only_a_number(std::string_view s) {
  for (text::CodePoint cp : text::to_u32(s)) {
    if (text::is_space(cp) || text::is_decimal(cp)) continue;
    static const std::u32string kMarks = U"（）()[]【】.．-－—、,，式Eeq";
    if (kMarks.find(cp) == std::u32string::npos) return false;
  }
  return true;
}

// The words a caption or a note cannot do without, looked for as bytes before any pattern.
bool names_a_caption_word(std::string_view s) {
  if (s.find("表") != std::string_view::npos || s.find("图") != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    const char a = static_cast<char>(s[i] | 0x20), b = static_cast<char>(s[i + 1] | 0x20),
               c = static_cast<char>(s[i + 2] | 0x20);
    if ((a == 't' && b == 'a' && c == 'b') || (a == 'f' && b == 'i' && c == 'g')) return true;
  }
  return false;
}

bool names_a_note_word(std::string_view s) {
  return s.find("注") != std::string_view::npos || s.find("来源") != std::string_view::npos ||
         s.find("ource") != std::string_view::npos || s.find("ote") != std::string_view::npos;
}

// A paragraph in a heading style reads as body text only when it is plainly a sentence or a
// list item: a long title, or one with commas, is still the heading its style (and the number
// Word shows for it) makes it.
bool styled_reads_as_body(std::string_view s) {
  static const std::u32string kEnds = U"。！？；.!?;";
  if (kEnds.find(text::last_cp(s)) != std::u32string::npos) return true;
  static const Regex kListItem(R"(^\d+\.[^\d\s])");
  return kListItem.matches(s);
}

// The Latin font a run's own properties name, if any.
const docxutils::OptStr* run_latin_font(const docxutils::RunProps& r) {
  if (docxutils::non_empty(r.ascii)) return &r.ascii;
  if (docxutils::non_empty(r.hAnsi)) return &r.hAnsi;
  return nullptr;
}

// Whether every run of the paragraph that shows Latin text (letters, digits, signs) shows it in
// a monospace font, its own or, where it names none, its paragraph style's (`style_mono`).
// Runs of Chinese text alone are set in the East Asian font whatever the Latin one is.
bool latin_runs_monospace(const xml::Element& p, bool style_mono) {
  static const xml::Name r_tag = docxutils::w("r"), t_tag = docxutils::w("t"), rpr_tag = docxutils::w("rPr"),
                         fonts_tag = docxutils::w("rFonts"), ascii = docxutils::w("ascii"),
                         hansi = docxutils::w("hAnsi"), txbx = docxutils::w("txbxContent");
  static const xml::Name fallback = "{http://schemas.openxmlformats.org/markup-compatibility/2006}Fallback";
  bool ok = true;
  const std::function<void(const xml::Element&)> walk = [&](const xml::Element& e) {
    for (std::size_t i = 0; i < e.child_count() && ok; ++i) {
      const xml::Element& c = *e.child(i);
      if (c.tag == txbx || c.tag == fallback) continue;
      if (c.tag != r_tag) {
        if (c.child_count()) walk(c);
        continue;
      }
      bool latin = false;
      for (const xml::Element* t : c.findall(t_tag))
        for (text::CodePoint cp : text::to_u32(t->text))
          if (!text::is_space(cp) && !text::is_cjk_ideograph(cp) && !(cp >= 0x3000 && cp <= 0x303F) &&
              !(cp >= 0xFF00 && cp <= 0xFFEF))
            latin = true;
      if (!latin) continue;
      std::string font;
      if (const xml::Element* rpr = c.find(rpr_tag))
        if (const xml::Element* f = rpr->find(fonts_tag)) {
          font = f->get_or(ascii);
          if (font.empty()) font = f->get_or(hansi);
        }
      ok = font.empty() ? style_mono : is_monospace_font(font);
    }
  };
  walk(p);
  return ok;
}

// More Chinese characters than anything else that is not white space.
bool mostly_chinese(std::string_view s) {
  std::size_t cjk = 0, other = 0;
  for (text::CodePoint cp : text::to_u32(s)) {
    if (text::is_space(cp)) continue;
    ++(text::is_cjk_ideograph(cp) ? cjk : other);
  }
  return cjk > other;
}

// A program listing's line by its own look: a code style, or Latin text all in a monospace
// font (never a paragraph in a heading style, whose font is the heading's).
void probe_code(const ParagraphRecord& rec, const StyleFacts& sf, Probe& p) {
  if (sf.code) {
    p.code = p.mono = true;
    return;
  }
  if (p.style_level) return;
  const docxutils::OptStr* own = run_latin_font(rec.rpr);
  if (!(own ? is_monospace_font(**own) : sf.mono)) return;
  p.mono = rec.elem == nullptr || latin_runs_monospace(*rec.elem, sf.mono);
  p.code = p.mono && !mostly_chinese(p.text);
}

}  // namespace

namespace {

// What a style's based-on chain says of program listings: some style of it is named for code;
// the nearest style that names a Latin font names a monospace one (none when no style names
// one).
struct CodeFacts {
  bool code = false;
  std::optional<bool> mono;
};

CodeFacts own_code_facts(const std::string&, const docxutils::StyleRecord& rec) {
  CodeFacts c;
  c.code = rec.name && is_code_style_name(*rec.name);
  if (const docxutils::OptStr* font = run_latin_font(rec.rPr)) c.mono = is_monospace_font(**font);
  return c;
}

void fill_code_facts(CodeFacts& near, const CodeFacts& far) {
  near.code = near.code || far.code;
  if (!near.mono) near.mono = far.mono;
}

}  // namespace

struct StyleLookup::Known {
  std::mutex m;
  std::unordered_map<std::string, StyleFacts> facts;
  docxutils::ChainMemo<CodeFacts> code{own_code_facts, fill_code_facts};
};

StyleLookup::StyleLookup(const docxutils::StyleTable* styles)
    : styles_(styles), known_(std::make_unique<Known>()) {}

StyleLookup::~StyleLookup() = default;

StyleFacts StyleLookup::compute(const docxutils::OptStr& id) const {
  StyleFacts f;
  f.level = docxutils::heading_style_level(id, styles_);
  const docxutils::StyleRecord* rec = styles_ ? styles_->get(id) : nullptr;
  f.contents = id && docxutils::is_contents_style(*id, rec && rec->name ? *rec->name : "");
  f.numbered = docxutils::is_list_numbered(std::nullopt, id, styles_);
  // A contents style is never a heading style, whatever outline level it carries.
  if (f.contents) f.level.reset();
  // A listing's style: named for code by its id or somewhere along its based-on chain, or set
  // in a monospace Latin font by the nearest style that names one.
  if (is_code_style_name(*id)) f.code = true;
  if (styles_) {
    const CodeFacts& chain = known_->code.get(*styles_, id);
    f.code = f.code || chain.code;
    f.mono = chain.mono.value_or(false);
  }
  return f;
}

StyleFacts StyleLookup::of(const docxutils::OptStr& id) const {
  if (!docxutils::non_empty(id)) return {};
  {
    std::lock_guard<std::mutex> lock(known_->m);
    if (auto it = known_->facts.find(*id); it != known_->facts.end()) return it->second;
  }
  const StyleFacts f = compute(id);
  std::lock_guard<std::mutex> lock(known_->m);
  known_->facts.emplace(*id, f);
  return f;
}

// A number typed straight against the text that follows it ("1引言", "3内存"): one to three
// digits, then a letter.
static std::optional<long long> joined_number(std::string_view t) {
  static const Regex kJoined(R"(^(\d{1,3})(?=\p{L}))");
  if (auto m = kJoined.match(t)) return text::parse_digits(m->str(1));
  return std::nullopt;
}

// The outline level set on the paragraph itself (1 … 9); none for body text or when it sets
// none. (A style's outline level is what StyleFacts::level reads.)
static std::optional<int> own_outline_level(const ParagraphRecord& rec) {
  if (!docxutils::non_empty(rec.outlineLvl)) return std::nullopt;
  const auto v = text::parse_int(*rec.outlineLvl);
  if (!v || *v < 0 || *v > 8) return std::nullopt;
  return static_cast<int>(*v) + 1;
}

// A number Word draws that marks an item of a list, never a chapter: enclosed in brackets
// ("（八）", "(3)"), ended by an enumeration comma ("八、"), circled ("①") or a letter ("a)").
static bool is_list_label(std::string_view label) {
  static const text::Regex LIST_LABEL(
      R"(^\s*(?:[（(［\[].{1,6}[）)］\]]|\S{1,6}、|[①-⑳⑴-⒇]|[A-Za-z][.)）])\s*$)");
  return !label.empty() && LIST_LABEL.matches(label);
}

Probe probe(const ParagraphRecord& rec, const StyleLookup& styles, std::string_view word_number) {
  Probe p;
  const std::string_view t = text::strip_view(rec.text);
  p.text = t;
  const unsigned c = rec.content;
  const StyleFacts sf = styles.of(rec.style);
  p.style_level = sf.level;
  p.contents_style = sf.contents;
  p.numbered = rec.numId ? text::strip(*rec.numId) != "0" : sf.numbered;
  using namespace docxutils;
  const bool draws = (c & (HAS_PICTURE | HAS_SHAPE | HAS_OBJECT)) != 0;
  const bool formula = (c & (HAS_MATH | HAS_EQUATION_OBJECT)) != 0;
  p.equation = (c & HAS_MATH_PARA) != 0 || (formula && (only_a_number(t) || is_equation_text(t, true)));
  p.blank = t.empty() && !draws && !formula;
  // A drawing in the text line makes the paragraph a picture's, whatever text stands beside it:
  // a body rule's exact line height would cut the drawing (a floating one leaves the line free).
  // So does a drawing of many shapes anchored in it (a flowchart drawn in Word, usually under a
  // title of its own): LibreOffice lays such a drawing out again when the text of its anchor
  // changes size, and its boxes and arrows part.
  // So do pictures floating together from one paragraph: their places make up the figure.
  p.picture = !p.equation && draws &&
              (t.empty() || (c & (HAS_INLINE_DRAWING | HAS_DRAWING_GROUP | HAS_FLOATING_SET)));
  // A table's cells and a text box's lines are read as what they are, never as titles,
  // headings or contents lines of the paper.
  if (t.empty() || rec.in_table || rec.in_text_box) return p;

  const int contents_kind = contents_line_kind(t);
  p.contents_text = (c & HAS_TOC_FIELD) || contents_kind == 2;
  p.contents = sf.contents || p.contents_text;
  p.contents_loose = !p.contents && contents_kind == 1;
  p.number = parse_number(t);
  // A heading that Word numbers as a list paragraph ("1.1 研究现状" in a List Paragraph
  // numbered "%1.%2", "第1章 绪论") reads with the number Word shows, as a typed one would.
  // Only numbers no list of body items shows qualify: two or more parts, a chapter or a
  // section; "1." and "一、" lists stay lists. A heading style's own numbering is its
  // style's matter.
  std::string shown;
  if (p.number.form == Form::None && !word_number.empty() && !p.style_level) {
    shown = std::string(word_number) + " " + std::string(t);
    const Number n = parse_number(shown);
    if (n.form == Form::Multi || n.form == Form::Chapter || n.form == Form::Section) {
      p.number = n;
      p.word_numbered = true;
    } else {
      shown.clear();
    }
  }
  const std::string_view numbered_text = p.word_numbered ? std::string_view(shown) : t;
  if (p.number.form != Form::None && !docxutils::is_toc_residue(numbered_text)) {
    const HeadingGuess g = docxutils::detect_heading(numbered_text);
    if (g.level) {
      p.typed = *g.level;
      p.conf = static_cast<float>(g.confidence);
    }
  }
  // Word's number counts only for a heading; a list item keeps to its own text.
  if (p.word_numbered && !p.typed) {
    p.word_numbered = false;
    p.number = Number{};
  }
  // A chapter typed without a space after its number ("1引言") looks, by its text, like a count
  // opening a sentence ("3种方法"); the outline level set on the paragraph tells them apart: a
  // short line at the top level, no sentence and no contents line, is the chapter so numbered.
  // Deeper numbers ("1.1选题背景") read as headings by their text already, and a heading style
  // (an outline level in the style among what makes one) makes its paragraphs headings itself.
  if (p.number.form == Form::None) {
    if (auto n = joined_number(t)) {
      p.item_no = *n;
      static const std::u32string kEnds = U"。！？；";
      if (!p.style_level && !p.contents && !p.contents_loose && own_outline_level(rec) == 1 &&
          text::length(t) <= 30 &&
          kEnds.find(text::last_cp(t)) == std::u32string::npos) {
        p.number = {Form::Joined, *n, 1};
        p.typed = 1;
        p.conf = 0.9f;
      }
    }
  }
  if (p.number.form == Form::Dotted || p.number.form == Form::Spaced) p.item_no = p.number.n;
  if (p.item_no) {
    static const Regex kItem(R"(^\d{1,3}[.．、]?\s*[^\s：:，。；！？][^：:，。；！？]{0,11}[：:]\s*\S)");
    p.item_shape = kItem.matches(t);
  }
  if (p.typed || p.style_level) {
    p.sentence = reads_as_sentence(numbered_text);
    p.body_like = docxutils::_looks_like_body_despite_heading_style(numbered_text);
  }
  if (p.style_level) p.styled_body_like = styled_reads_as_body(t);
  probe_code(rec, sf, p);
  p.formula = !formula && !p.code && is_equation_text(t);
  // Titles, captions and notes are short, and their words are few: a paragraph of running text
  // is spared the tests that cannot hold for it (every paragraph of a long paper is probed).
  const std::string head = text::folded_head(t, 8);
  p.keywords = text::starts_with(head, "关键词") || text::starts_with(head, "关键字") ||
               text::starts_with(head, "keyword");
  // Bytes first: a hundred characters take at most 400 of them.
  if (t.size() <= 4 * 100) {
    const std::string key = title_key(t);
    if (!key.empty()) {
      p.front = front_title_of(key, t);
      p.back = p.front == Front::None && back_title_of(key, t);
      // A section of a chapter about references ("4.1 参考文献" numbered by its heading
      // style) is no heading of the paper's list.
      p.ref_heading = is_reference_heading_text(t) && !(p.style_level && *p.style_level >= 2);
      p.structural = key.size() <= 4 * 16 && text::length(key) <= 16 && docxutils::is_structural_title(t);
      // A title word Word numbers as an item of a list ("（八）致谢" in a regulation's list of
      // the parts of a thesis) shows as that item, as the same line typed "（七）附录" would: a
      // paper's own titles carry no list label, so it is given no title's format.
      p.list_labelled = (p.front != Front::None || p.back || p.structural) && !p.style_level &&
                        is_list_label(word_number);
    }
    if (names_a_caption_word(t)) {
      p.caption = is_caption_text(t, &p.caption_figure);
      p.near_caption = names_caption(t, &p.near_figure);
    }
  }
  p.note = names_a_note_word(t) && is_note_text(t);
  return p;
}

}  // namespace detail

namespace {

using detail::Form;
using detail::Probe;

bool skipped_in_flow(const ParagraphRecord& rec, const Probe& p) {
  return rec.in_text_box || rec.in_table || p.blank || p.picture || p.equation;
}

// The basic kind of a paragraph, before its place in the paper is known.
Kind basic_kind(const ParagraphRecord& rec, const Probe& p) {
  if (rec.in_text_box) return Kind::TextBox;
  if (rec.in_table) return Kind::TableCell;
  if (p.blank) return Kind::Blank;
  if (p.equation) return Kind::Equation;
  if (p.picture) return Kind::Picture;
  return Kind::Text;
}

// A new page starts at paragraph i: it breaks before itself, or the paragraph before it ends
// a page or a section.
bool starts_page(const std::vector<ParagraphRecord>& recs, std::size_t i) {
  using namespace docxutils;
  if (recs[i].content & HAS_BREAK_BEFORE) return true;
  for (std::size_t k = i; k-- > 0;) {
    if (recs[k].in_text_box) continue;
    return (recs[k].content & (HAS_PAGE_BREAK | HAS_SECTION_BREAK)) != 0;
  }
  return false;
}

// The compact title of a contents entry or heading: white space, dot leaders and a trailing
// page number left out, so that a contents line and the heading it names compare equal.
std::string entry_key(std::string_view t) {
  static const Regex kTail(R"([\s.…·．_⋯]*(?:\d{1,4}|[IVX]{1,6})?$)");
  std::string s = kTail.sub("", text::remove_space(t, 4 * 80), 1);
  return text::length(s) > 80 ? std::string() : s;
}

class Reader {
 public:
  Reader(const std::vector<ParagraphRecord>& recs, const docxutils::StyleTable* styles,
         const xml::Element* numbering_root)
      : recs_(recs), styles_(styles), numbering_(numbering_root), lookup_(styles), n_(recs.size()) {}

  Reading run() {
    read_word_numbers();
    probes_.resize(n_);
    // Each paragraph is probed on its own, so a long paper is probed in stretches side by side.
    constexpr std::size_t kStretch = 512;
    for_chunks(n_, kStretch, n_ >= 4 * kStretch ? usable_cores() : 1,
               [&](std::size_t, std::size_t from, std::size_t to) {
                 for (std::size_t i = from; i < to; ++i)
                   probes_[i] = detail::probe(recs_[i], lookup_,
                                              word_numbers_.empty() ? std::string_view() : std::string_view(word_numbers_[i]));
               });
    out_.paras.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) {
      out_.paras[i].kind = basic_kind(recs_[i], probes_[i]);
      out_.paras[i].arranged = (recs_[i].content & docxutils::HAS_FLOATING_SET) != 0;
    }
    find_listings();
    on_contents_.assign(n_, 0);
    mark_clustered_contents();
    find_first_chapter();
    keep_front_pictures();
    find_captions();
    read_body();
    out_.refs = detail::locate_references(recs_, probes_, on_contents_, out_, styles_);
    read_after_body();
    return std::move(out_);
  }

 private:
  const Probe& P(std::size_t i) const { return probes_[i]; }

  // The numbers Word's list numbering draws, counted over the whole paper (every numbered
  // paragraph counts, wherever it stands).
  void read_word_numbers() {
    if (numbering_ == nullptr || n_ == 0) return;
    std::vector<xml::Element*> elems;
    elems.reserve(n_);
    bool any = false;
    for (const ParagraphRecord& rec : recs_) {
      if (rec.elem == nullptr) return;  // records without their tree: nothing to count on
      elems.push_back(rec.elem);
      any = any || rec.numId || (rec.style && lookup_.of(rec.style).numbered);
    }
    if (!any) return;
    const docxutils::StyleTable none;
    const auto labels = docxutils::list_labels(elems, numbering_, styles_ ? *styles_ : none);
    word_numbers_.resize(n_);
    for (std::size_t i = 0; i < n_; ++i)
      if (labels[i]) word_numbers_[i] = labels[i]->number;
  }

  bool contents_line(std::size_t i) const { return on_contents_[i] || P(i).contents; }

  // The nearest paragraph with text before (step -1) or after (+1) paragraph i in the running
  // text, tables and text boxes passed over; n_ when there is none.
  std::size_t text_neighbour(std::size_t i, int step) const {
    for (std::size_t k = i;;) {
      if (step < 0 ? k == 0 : k + 1 >= n_) return n_;
      k = step < 0 ? k - 1 : k + 1;
      if (recs_[k].in_table || recs_[k].in_text_box || P(k).blank) continue;
      return k;
    }
  }

  // A listing's comment line in Chinese is set like the code around it: a monospace line next
  // to a line of code is one, down and up the listing. Chinese prose alone in such a font is
  // no listing.
  void find_listings() {
    auto joins = [&](std::size_t i, int step) {
      const std::size_t k = text_neighbour(i, step);
      return k < n_ && P(k).code;
    };
    for (std::size_t i = 0; i < n_; ++i)
      if (P(i).mono && !P(i).code && joins(i, -1)) probes_[i].code = true;
    for (std::size_t i = n_; i-- > 0;)
      if (P(i).mono && !P(i).code && joins(i, +1)) probes_[i].code = true;
  }

  // Where the pictures the fix leaves alone end: the front matter and the first chapter
  // heading; a paper whose chapters the reading does not find keeps at least its first page,
  // where a cover's logo sits among the cover's lines.
  void keep_front_pictures() {
    if (out_.first_chapter && !fallback_) {
      out_.pictures_from = *out_.first_chapter + 1;
      return;
    }
    std::size_t page_end = n_;
    for (std::size_t i = 1; i < n_ && page_end == n_; ++i)
      if (!recs_[i].in_text_box && starts_page(recs_, i)) page_end = i;
    out_.pictures_from = std::max(out_.first_chapter ? *out_.first_chapter + 1 : 0, page_end);
  }

  // Typed contents without a contents title and without page numbers: chapter lines standing
  // close together whose titles come again later in the paper, where the chapters are.
  void mark_clustered_contents() {
    std::vector<std::size_t> cands;
    for (std::size_t i = 0; i < n_; ++i) {
      const Probe& p = P(i);
      if (skipped_in_flow(recs_[i], p) || p.contents || p.sentence) continue;
      if (p.typed && *p.typed <= 3) cands.push_back(i);
    }
    if (cands.size() < 3) return;
    std::unordered_map<std::string, std::size_t> last_at;
    for (std::size_t i : cands) {
      std::string k = entry_key(P(i).text);
      if (!k.empty()) last_at[k] = i;
    }
    const std::size_t reach = static_cast<std::size_t>(docxutils::K_CLUSTER);
    for (std::size_t a = 0; a < cands.size(); ++a) {
      const bool near = (a > 0 && cands[a] - cands[a - 1] <= reach) ||
                        (a + 1 < cands.size() && cands[a + 1] - cands[a] <= reach);
      if (!near) continue;
      auto it = last_at.find(entry_key(P(cands[a]).text));
      if (it != last_at.end() && it->second > cands[a] + reach) on_contents_[cands[a]] = 1;
    }
  }

  // The lines of a contents page opened by the title at `at`, as far as the page reaches:
  // contents lines, blank lines and numbered titles, until a new page starts or the chapter
  // numbers start again (the text has begun).
  void mark_contents_page(std::size_t at) {
    long long last_chapter = 0;
    bool started = false;
    for (std::size_t j = at + 1; j < n_; ++j) {
      const ParagraphRecord& rec = recs_[j];
      const Probe& p = P(j);
      if (rec.in_text_box) continue;
      if (started && starts_page(recs_, j)) return;
      if (p.blank || rec.in_table) {
        on_contents_[j] = 1;
        continue;
      }
      if (p.front != Front::None) return;  // the next page's title (CONTENTS, 图目录 …)
      const Form f = p.number.form;
      const bool chapter = single_number(f) || f == Form::Chapter;
      if (p.contents || p.contents_loose) {
        on_contents_[j] = 1;
        started = true;
        if (chapter) last_chapter = std::max(last_chapter, p.number.n);
        // An entry may run its number into the title ("1引言……1"), as its chapter may.
        else if (p.item_no && f == Form::None) last_chapter = std::max(last_chapter, p.item_no);
        continue;
      }
      if ((p.typed || p.back || p.ref_heading || p.structural) && !p.sentence) {
        if (chapter && p.number.n <= last_chapter) return;
        on_contents_[j] = 1;
        started = true;
        if (chapter) last_chapter = p.number.n;
        continue;
      }
      return;
    }
  }

  // A chapter heading by its typed number: 第一章, "1 绪论", "1引言" at level 1 of Word's outline.
  static bool typed_chapter(const Probe& p) {
    return p.typed == 1 && p.number.n == 1 &&
           (p.number.form == Form::Chapter || p.number.form == Form::Spaced || p.number.form == Form::Joined);
  }

  // The forms a chapter number shares with the items of a typed list.
  static bool single_number(Form f) {
    return f == Form::Spaced || f == Form::Dotted || f == Form::CnEnum || f == Form::Joined;
  }

  void find_first_chapter() {
    // For every paragraph, where the next abstract or contents title and the next typed
    // chapter heading stand after it (n when none).
    std::vector<std::size_t> next_front(n_ + 1, n_), next_typed(n_ + 1, n_);
    for (std::size_t i = n_; i-- > 0;) {
      const Probe& p = P(i);
      const bool flow = !recs_[i].in_text_box && !recs_[i].in_table;
      next_front[i] = next_front[i + 1];
      next_typed[i] = next_typed[i + 1];
      if (i + 1 < n_ && flow) {
        const Probe& q = P(i + 1);
        const bool q_flow = !recs_[i + 1].in_text_box && !recs_[i + 1].in_table;
        if (q_flow && !q.contents_text &&
            (q.front == Front::Abstract || q.front == Front::EnAbstract || q.front == Front::Contents))
          next_front[i] = i + 1;
        if (q_flow && typed_chapter(q) && !q.sentence && !q.contents) next_typed[i] = i + 1;
      }
      (void)p;
    }
    Front state = Front::Cover;
    bool any_front = false;
    std::optional<std::size_t> strong, weak;
    for (std::size_t i = 0; i < n_ && !strong; ++i) {
      const ParagraphRecord& rec = recs_[i];
      const Probe& p = P(i);
      if (skipped_in_flow(rec, p)) continue;
      // A page title in a contents-ish style ("TOC Heading" for 摘要) is the title it reads.
      if (p.front != Front::None && !on_contents_[i] && !p.contents_text) {
        state = p.front;
        any_front = true;
        out_.paras[i].front = state;
        if (state == Front::Contents) mark_contents_page(i);
        continue;
      }
      if (contents_line(i) || p.back || p.ref_heading) continue;
      if (is_strong_chapter(p)) {
        // A title in a heading style that an abstract or a contents page still follows (a
        // preface, a dedication) belongs to the front matter.
        if (!typed_chapter(p) && next_front[i] < next_typed[i]) continue;
        strong = i;
        break;
      }
      const bool front_page = state != Front::Cover;
      if (!weak && !front_page && is_weak_chapter(p)) weak = i;
    }
    out_.first_chapter = strong ? strong : weak;
    if (!out_.first_chapter && !any_front) {
      out_.first_chapter = fallback_start();
      fallback_ = out_.first_chapter.has_value();
    }
    // Front pages of everything before the first chapter.
    const std::size_t stop = out_.first_chapter.value_or(n_);
    Front f = Front::Cover;
    for (std::size_t i = 0; i < stop; ++i) {
      const Probe& p = P(i);
      const bool title = !recs_[i].in_text_box && !recs_[i].in_table && !on_contents_[i] &&
                         !p.contents_text && p.front != Front::None;
      if (title) f = p.front;
      Para& para = out_.paras[i];
      para.region = Region::Front;
      para.front = f;
      if (para.kind != Kind::Text) continue;
      if (title) para.kind = title_kind(p);
      else if (contents_line(i)) para.kind = Kind::Contents;
      else if (p.back || p.ref_heading || p.structural) para.kind = title_kind(p);
    }
  }

  // A chapter heading that nothing in the front matter is mistaken for: 第一章, "1 绪论",
  // or a paragraph in a level-1 heading style that is no page title.
  bool is_strong_chapter(const Probe& p) const {
    if (typed_chapter(p) && !p.sentence && !p.body_like) return true;
    // A level-1 heading style, unless the typed number says a deeper level ("1.2.3.4 细节").
    if (p.style_level == 1 && (!p.typed || p.typed == 1) && !p.styled_body_like && !p.structural &&
        !p.keywords && !p.caption && !cover_title(p.text))
      return true;
    return false;
  }

  // The cover's own title in a heading style ("博士研究生学位论文", "本科毕业设计（论文）"):
  // the school's name of the document, never a chapter.
  static bool cover_title(std::string_view t) {
    const std::string k = title_key(t);
    for (std::string_view w : {"学位论文", "毕业论文", "毕业设计", "研究生", "本科生", "硕士", "博士", "大学",
                               "学院", "thesis", "dissertation", "university"})
      if (text::contains(k, w)) return true;
    return false;
  }

  // "1." "1、" "一、": a chapter only when the paper has no stronger one, and never an item of
  // an abstract, a task book or a form.
  bool is_weak_chapter(const Probe& p) const {
    if (p.sentence || p.body_like || p.typed != 1 || p.number.n != 1) return false;
    if (p.number.form != Form::Dotted && p.number.form != Form::CnEnum) return false;
    // A colon after the title belongs to a form's item ("1、课题来源：").
    return !text::contains(p.text, "：") && !text::contains(p.text, ":");
  }

  // A paper without any front-matter page and without a chapter heading: its text starts at
  // its first numbered heading or first paragraph of running text before the references.
  std::optional<std::size_t> fallback_start() const {
    for (std::size_t i = 0; i < n_; ++i) {
      const Probe& p = P(i);
      if (skipped_in_flow(recs_[i], p) || contents_line(i)) continue;
      if (p.ref_heading) return std::nullopt;
      if (p.structural || p.back) continue;
      if ((p.typed && !p.sentence) || text::length(p.text) >= 20) return i;
    }
    return std::nullopt;
  }

  void set_caption(std::size_t i, bool figure, bool note, bool confirmed) {
    Para& para = out_.paras[i];
    para.kind = note ? Kind::Note : Kind::Caption;
    para.figure = figure;
    para.confirmed = para.confirmed || confirmed;
  }

  // The nearest paragraph with text before (step -1) or after (+1) `from`, outside text boxes;
  // none when a table stands between.
  std::optional<std::size_t> neighbour(std::size_t from, int step) const {
    for (std::size_t k = from;;) {
      if (step < 0) {
        if (k == 0) return std::nullopt;
        --k;
      } else {
        if (++k >= n_) return std::nullopt;
      }
      if (recs_[k].in_text_box) continue;
      if (recs_[k].in_table) return std::nullopt;
      if (P(k).text.empty()) {
        if (P(k).picture || P(k).equation) return std::nullopt;
        continue;
      }
      return k;
    }
  }

  // After a figure's title: its English title, then a note.
  void after_figure_title(std::size_t k) {
    auto next = neighbour(k, +1);
    if (!next) return;
    bool fig = false;
    (void)fig;
    if (P(*next).near_caption && P(*next).near_figure &&
        !text::is_cjk_ideograph(text::first_cp(P(*next).text))) {
      set_caption(*next, true, false, true);
      next = neighbour(*next, +1);
    }
    if (next && P(*next).note) set_caption(*next, true, true, true);
  }

  void find_captions() {
    for (std::size_t i = 0; i < n_;) {
      if (recs_[i].in_table && !recs_[i].in_text_box) {
        const std::size_t a = i;
        bool drawn = false;
        while (i < n_ && recs_[i].in_table) {
          drawn = drawn || P(i).picture;
          ++i;
        }
        table_captions(a, i, drawn);
        continue;
      }
      // A figure may also float beside the text it is anchored in: its title still follows.
      using namespace docxutils;
      const bool figure = P(i).picture || (recs_[i].content & (HAS_PICTURE | HAS_SHAPE)) != 0;
      if (!recs_[i].in_text_box && figure) {
        if (auto k = neighbour(i, +1)) {
          if (P(*k).near_caption && P(*k).near_figure) {
            set_caption(*k, true, false, true);
            after_figure_title(*k);
          } else if (P(*k).note) {
            set_caption(*k, true, true, true);
          }
        }
      }
      ++i;
    }
    // Titles standing alone (a figure in a text box, a table pasted as a picture) are titles
    // all the same: never body text, though only the confirmed ones are formatted as titles.
    for (std::size_t i = 0; i < n_; ++i) {
      Para& para = out_.paras[i];
      if (para.kind != Kind::Text || !P(i).caption) continue;
      set_caption(i, P(i).caption_figure, false, false);
    }
  }

  // The table of paragraphs [a, b): its title above (with an English one before or after
  // it), a continued title or a note below; a table holding pictures has a figure's title
  // below it.
  void table_captions(std::size_t a, std::size_t b, bool drawn) {
    if (auto k = neighbour(a, -1); k && P(*k).near_caption && !P(*k).near_figure) {
      set_caption(*k, false, false, true);
      // A bilingual pair stands above the table: the Chinese title, then the English one.
      if (auto k2 = neighbour(*k, -1); k2 && P(*k2).caption && !P(*k2).caption_figure)
        set_caption(*k2, false, false, true);
    }
    if (b == 0) return;
    auto k = neighbour(b - 1, +1);
    if (!k) return;
    const Probe& p = P(*k);
    if (drawn && p.near_caption && p.near_figure) {
      set_caption(*k, true, false, true);
      after_figure_title(*k);
    } else if (p.caption && !p.caption_figure &&
               (text::starts_with(p.text, "续") || !text::is_cjk_ideograph(text::first_cp(p.text)))) {
      set_caption(*k, false, false, true);
      if (auto k2 = neighbour(*k, +1); k2 && P(*k2).note) set_caption(*k2, false, true, true);
    } else if (p.note) {
      set_caption(*k, false, true, true);
    }
  }

  void read_body() {
    if (!out_.first_chapter) return;
    const std::size_t fc = *out_.first_chapter;
    const Probe& first = P(fc);
    // The form the chapters take: a paper whose chapters read 第N章 numbers its sections 一、.
    const Form chapter_form = first.typed == 1 ? first.number.form : Form::None;
    long long chapter_no = first.typed == 1 ? first.number.n : 0;
    // The typed list running in the text: its last item's number, and whether every item so far
    // read as a title ("1. 数据导入"). Items that read as sentences ("1. 内存：8 GB；") count
    // too, and then only an item shaped as one of theirs goes on with the list.
    bool list_open = false, list_titled = false;
    long long list_last = 0;
    const std::vector<std::size_t> next_chapter_like = chapter_like_after(fc);
    out_.body_end = n_;
    for (std::size_t i = fc; i < n_; ++i) {
      const Probe& p = P(i);
      Para& para = out_.paras[i];
      if (i > fc && !recs_[i].in_text_box && !recs_[i].in_table && !p.contents &&
          (p.ref_heading || p.back)) {
        out_.body_end = i;
        return;
      }
      para.region = Region::Body;
      if (para.kind != Kind::Text) continue;
      if (p.contents || on_contents_[i]) {
        para.kind = Kind::Contents;
        continue;
      }
      // The first chapter is the level-1 heading it was found as; where the text only starts
      // there (a paper without chapter headings), it is read like the rest.
      if (i == fc && !fallback_) {
        heading(para, p, 1);
        if (p.style_level == 1 && !p.typed) para.by_style = true;
        continue;
      }
      if (listing_or_formula(para, p)) continue;
      const bool chapter_candidate = p.typed && !p.sentence && !p.body_like;
      if (!chapter_candidate && !p.style_level && p.item_no) {
        // An item that reads as a sentence is none of the chapters, but its number is the list's.
        if (p.item_no == 1) {
          list_open = true;
          list_titled = false;
          list_last = 1;
        } else if (list_open && p.item_no == list_last + 1) {
          list_titled = false;
          list_last = p.item_no;
        }
      }
      if (chapter_candidate) {
        const int lvl = *p.typed;
        const Form f = p.number.form;
        if (lvl == 1 && single_number(f)) {
          const long long num = p.number.n;
          // In the paper's own chapter style the number is the chapter's, whatever list item
          // before it carries the same.
          const bool styled = p.style_level == 1 && !p.styled_body_like;
          if (chapter_form == Form::Chapter && f == Form::CnEnum) {
            heading(para, p, 2);
          } else if (chapter_form == Form::Chapter) {
            para.kind = Kind::Text;  // a typed list under chapters that read 第N章
          } else if (list_open && num == list_last + 1 && !(styled && num == chapter_no + 1) &&
                     (list_titled || p.item_shape)) {
            list_last = num;  // the typed list goes on
          } else if (f == Form::Joined ||
                     (num == chapter_no + 1 && (styled || !chapter_in_style_follows(next_chapter_like[i], num)))) {
            heading(para, p, 1);
            chapter_no = num;
            list_open = false;
          } else if (num == 1) {
            list_open = true;
            list_titled = true;
            list_last = 1;
          } else if (list_open && num == list_last + 1) {
            list_last = num;  // the list's next item all the same: its number is no chapter's here
          }
          continue;
        }
        heading(para, p, lvl);
        if (lvl == 1) chapter_no = p.number.n, list_open = false;
        continue;
      }
      if (p.style_level && !p.styled_body_like && !p.caption) {
        heading(para, p, *p.style_level);
        para.by_style = true;
        if (*p.style_level == 1) ++chapter_no, list_open = false;
        continue;
      }
      if (p.structural && !p.typed) {
        para.kind = title_kind(p);
        continue;
      }
      if (p.numbered) para.kind = Kind::ListItem;
    }
  }

  // For every paragraph from `from` on, the next one after it that may open a chapter: a
  // paragraph in a level-1 heading style, or one whose typed number makes it a level-1
  // heading; n when none follows.
  std::vector<std::size_t> chapter_like_after(std::size_t from) const {
    std::vector<std::size_t> next(n_ + 1, n_);
    for (std::size_t i = n_; i-- > from;) {
      next[i] = next[i + 1];
      if (i + 1 >= n_ || recs_[i + 1].in_table || recs_[i + 1].in_text_box) continue;
      const Probe& q = P(i + 1);
      if (q.contents) continue;
      if ((q.style_level == 1 && !q.styled_body_like) || (q.typed == 1 && !q.sentence && !q.body_like))
        next[i] = i + 1;
    }
    return next;
  }

  // The paragraph at `k` (n when none) is a chapter in the paper's own level-1 heading style
  // numbered `num`: a typed item of that number standing before it is the list's.
  bool chapter_in_style_follows(std::size_t k, long long num) const {
    if (k >= n_) return false;
    const Probe& q = P(k);
    // Its number as typed, also straight against the title ("3系统分析").
    const long long shown = q.typed == 1 && single_number(q.number.form) ? q.number.n : q.item_no;
    return q.style_level == 1 && !q.styled_body_like && !q.sentence && !q.body_like && shown == num;
  }

  // A program listing's line and a formula typed as text keep the layout their author gave
  // them, whatever number they start with ("1 import numpy", "2x+1=0 (3-1)").
  static bool listing_or_formula(Para& para, const Probe& p) {
    if (p.code) para.kind = Kind::Code;
    else if (p.formula) para.kind = Kind::Equation;
    else return false;
    return true;
  }

  static Kind title_kind(const Probe& p) { return p.list_labelled ? Kind::ListItem : Kind::Title; }

  static void heading(Para& para, const Probe& p, int level) {
    para.kind = Kind::Heading;
    para.level = static_cast<unsigned char>(std::clamp(level, 1, 9));
    para.conf = p.typed ? p.conf : 0.9f;
  }

  // The reference list and the back matter: everything after the body.
  void read_after_body() {
    const RefListLocation& refs = out_.refs;
    std::size_t refs_from = n_, refs_to = n_;
    if (refs.found()) {
      refs_from = *refs.heading;
      refs_to = refs.closed_by.value_or(n_);
      out_.refs_end = refs_to;
    }
    const std::size_t back_from = out_.first_chapter ? out_.body_end : n_;
    for (std::size_t i = std::min(back_from, refs_from); i < n_; ++i) {
      Para& para = out_.paras[i];
      if (i >= refs_from && i < refs_to) {
        para.region = Region::References;
        continue;
      }
      if (i < back_from) continue;  // a list before the body (a paper without chapters)
      para.region = Region::Back;
      const Probe& p = P(i);
      if (para.kind != Kind::Text) continue;
      if (contents_line(i)) para.kind = Kind::Contents;
      else if (p.back || p.structural || p.style_level || p.ref_heading) para.kind = title_kind(p);
      else listing_or_formula(para, p);
    }
    if (refs.found()) {
      out_.paras[refs_from].region = Region::References;
      out_.paras[refs_from].kind = Kind::RefHeading;
      for (const LocatedRef& e : refs.entries) {
        out_.paras[e.index].kind = Kind::RefEntry;
        for (std::size_t c : e.continuation_indices) out_.paras[c].kind = Kind::RefEntry;
      }
    }
  }

  const std::vector<ParagraphRecord>& recs_;
  const docxutils::StyleTable* styles_;
  const xml::Element* numbering_;
  detail::StyleLookup lookup_;
  std::vector<std::string> word_numbers_;  // empty: none told
  std::size_t n_;
  std::vector<Probe> probes_;
  std::vector<char> on_contents_;
  bool fallback_ = false;  // the first chapter is only where the text starts
  Reading out_;
};

}  // namespace

Reading read(const std::vector<docxutils::ParagraphRecord>& records,
             const docxutils::StyleTable* styles, const xml::Element* numbering_root) {
  return Reader(records, styles, numbering_root).run();
}

}  // namespace velmora::structure
