// The reference list of the reading: the first reference heading after the first chapter
// opens it, whatever follows; its entries are typed ("[n]", "［n］", "n.", "（n）"), numbered
// by Word, or unnumbered in the author–year system; an entry's wrapped lines are joined to it,
// and entries typed one per line in one paragraph (after line breaks) are entries of their own.
#include <string>
#include <string_view>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "core/structure/reading_steps.h"

namespace velmora::structure::detail {

namespace {

using docxutils::ParagraphRecord;
using text::Regex;

constexpr std::size_t kMaxHeadingChars = 24;
// Heading-styled paragraphs right after the heading, before any entry (a note on how many
// entries to give, "（10 ~ 20篇）"), do not end the list; more of them, or one after an entry,
// do.
constexpr int kNotesBeforeEntries = 2;

// A heading style by id ("标题 2") or by name ("heading 1", "标题 2"): Word writes ids such as
// "1" or "Heading1" for them, which the id test cannot see.
bool heading_styled(const ParagraphRecord& rec, const docxutils::StyleTable* styles) {
  static const Regex kHeadingId("标题\\s*\\d");
  static const Regex kHeadingName("^(?:heading|标题)\\s*\\d", Regex::IGNORECASE);
  if (!rec.style || rec.style->empty()) return false;
  if (kHeadingId.found_in(*rec.style)) return true;
  const docxutils::StyleRecord* st = styles ? styles->get(*rec.style) : nullptr;
  return st && st->name && kHeadingName.matches(text::strip(*st->name));
}

// The next page's title ("致谢", "附录 A", "攻读学位期间发表的论文"): the list ends there.
bool next_section(const Probe& p) {
  static const Regex kNextSection(
      "^(?:第?[0-9一二三四五六七八九十百]+[\\.、\\s]*)?"
      "(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|"
      "bibliograph)",
      Regex::IGNORECASE);
  if (p.back) return true;
  const std::string c = text::remove_space(p.text, 4 * kMaxHeadingChars);
  return !c.empty() && text::length(c) <= kMaxHeadingChars && kNextSection.matches(c);
}

// The entry rules' full stops: ASCII, ideographic and full-width.
bool ends_in_full_stop(std::string_view s) {
  const std::string t = text::rstrip(s);
  if (t.empty()) return false;
  const text::CodePoint c = text::last_cp(t);
  return c == U'.' || c == U'。' || c == U'．';
}

// The entry ends in a web address or DOI that a line break may have cut: the last token
// starts like one and holds only characters of an address.
bool ends_in_address(std::string_view raw) {
  static const Regex kAddressTail(
      "(?:^|\\s)(?:(?i:https?|ftps?)://|(?i:www)\\.|(?i:doi):\\s?|10\\.[0-9]{4,9}/)"
      "[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*$");
  return kAddressTail.found_in(text::rstrip(raw));
}

// The paragraph reads as the rest of an address: its first token holds only address
// characters and either is the whole paragraph or carries a path ("txt/980810-2.html.").
bool continues_address(std::string_view s) {
  static const Regex kToken("^[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+");
  const auto m = kToken.match(s);
  if (!m) return false;
  const std::string tok = m->str();
  return tok.size() == s.size() || tok.find('/') != std::string::npos;
}

struct Typed {
  long long num = 0;
  std::string rest;
  bool bracketed = false;
};

// A number typed in front of the entry: [n], ［n］, (n), （n）, n., n．, n、.
std::optional<Typed> typed_number(std::string_view s) {
  static const Regex kBracketed(R"(^\[(\d+)\]\s*(.*))", Regex::DOTALL);
  static const Regex kOther(R"(^(?:［(\d+)］|[(（](\d{1,3})[)）]|(\d{1,3})[.．、](?!\d))\s*(.*))",
                            Regex::DOTALL);
  if (auto m = kBracketed.match(s))
    if (auto num = text::parse_digits(m->str(1))) return Typed{*num, text::strip(m->str(2)), true};
  if (auto m = kOther.match(s)) {
    const std::string digits = m->has(1) ? m->str(1) : m->has(2) ? m->str(2) : m->str(3);
    const std::string rest = text::strip(m->str(4));
    if (rest.empty()) return std::nullopt;
    if (auto num = text::parse_digits(digits)) return Typed{*num, rest, false};
  }
  return std::nullopt;
}

// The entries of a paragraph that holds several, one per line after a line break: its lines
// when at least two of them begin with a typed number and the first line with text does;
// lines without a number continue the entry above them. Empty for any other paragraph.
struct LineEntry {
  Typed typed;
  std::size_t first = 0, end = 0;
};

std::vector<LineEntry> entries_by_line(const ParagraphRecord& rec) {
  static const xml::Name br = docxutils::w("br"), cr = docxutils::w("cr");
  std::vector<LineEntry> out;
  if (!rec.elem || (!rec.elem->find_descendant(br) && !rec.elem->find_descendant(cr))) return out;
  const std::vector<ParaLine> lines = paragraph_lines(*rec.elem);
  int numbered = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string t = text::strip(lines[k].text);
    if (t.empty()) continue;  // an empty line stays between the entries
    if (auto typed = typed_number(t)) {
      out.push_back({std::move(*typed), k, k + 1});
      ++numbered;
      continue;
    }
    if (out.empty()) return {};  // the paragraph does not begin with an entry
    out.back().typed.rest += " " + t;
    out.back().end = k + 1;
  }
  if (numbered < 2) return {};
  return out;
}

// An unnumbered entry of the author–year system: a year, and the shape of an entry (a type
// mark, or the authors followed by the year), never an instruction sentence.
bool author_year_entry(std::string_view s) {
  static const Regex kYear(YEAR_PATTERN);
  static const Regex kMark(R"(\[(?:[A-Z]{1,2})(?:/[A-Z]{1,2})?\])");
  static const Regex kAuthorsYear(
      R"(^[^。]{1,80}?[.．,，]\s*[(（]?(?:1[5-9]|20)\d{2}[a-z]?[)）]?\s*[.．,，:：])");
  static const Regex kYearInBrackets(R"([(（](?:1[5-9]|20)\d{2}[a-z]?[)）])");
  if (text::length(s) < 10) return false;
  const text::CodePoint last = text::last_cp(s);
  if (last == U'。' || last == U'：' || last == U':') return false;
  if (!kYear.found_in(s)) return false;
  return kMark.found_in(s) || kAuthorsYear.matches(s) || kYearInBrackets.found_in(s);
}

}  // namespace

RefListLocation locate_references(const std::vector<ParagraphRecord>& recs,
                                  const std::vector<Probe>& probes,
                                  const std::vector<char>& on_contents, const Reading& reading,
                                  const docxutils::StyleTable* styles) {
  RefListLocation loc;
  const std::size_t n = recs.size();
  const std::size_t from = reading.first_chapter ? *reading.first_chapter + 1 : 0;
  for (std::size_t i = from; i < n && !loc.heading; ++i) {
    const ParagraphRecord& rec = recs[i];
    const Probe& p = probes[i];
    // Callouts, table cells and contents lines name the list too; none of them opens it.
    if (rec.in_text_box || rec.in_table || !p.ref_heading || p.contents || on_contents[i] ||
        p.contents_style)
      continue;
    loc.heading = i;
  }
  if (!loc.heading) return loc;
  loc.start = loc.end = *loc.heading + 1;

  std::vector<LocatedRef> typed, listed, plain;
  bool all_bracketed = true;
  // The entry the next unnumbered paragraph may continue; null after a paragraph left alone,
  // so a group subheading never swallows what follows it either.
  LocatedRef* last = nullptr;
  bool set_apart = false;  // a paragraph stood apart since the last entry
  int notes = 0;           // heading-styled notes before the first entry
  for (std::size_t i = loc.start; i < n; ++i) {
    const ParagraphRecord& rec = recs[i];
    const Probe& p = probes[i];
    // A callout in a text box is the template's note about the list, not part of it.
    if (rec.in_text_box) continue;
    const bool any = !typed.empty() || !listed.empty() || !plain.empty();
    // A second reference heading (a bilingual list, a repeated title, the English heading right
    // under the Chinese one) is no text of the entry before it and ends nothing.
    if (p.ref_heading && !rec.in_table) {
      last = nullptr;
      continue;
    }
    const bool styled = heading_styled(rec, styles);
    if (rec.in_table || styled || next_section(p)) {
      // A heading-styled note under the heading ("（10 ~ 20篇）") is no next section.
      if (!any && styled && !rec.in_table && !next_section(p) && notes < kNotesBeforeEntries) {
        ++notes;
        continue;
      }
      loc.closed_by = i;
      break;
    }
    const std::string_view s = p.text;
    if (s.empty()) continue;
    if (auto t = typed_number(s)) {
      // Numbering that starts again under a title of its own ("科研情况目录") is the next
      // list, not more references.
      if (set_apart && !typed.empty() && t->num <= typed.back().entry.num) {
        loc.closed_by = i;
        break;
      }
      set_apart = false;
      // Entries one per line in one paragraph are entries of their own.
      std::vector<LineEntry> by_line = entries_by_line(rec);
      if (by_line.empty()) by_line.push_back({std::move(*t), 0, 0});
      for (LineEntry& e : by_line) {
        all_bracketed = all_bracketed && e.typed.bracketed;
        typed.push_back({RefEntry{e.typed.num, e.typed.rest}, i, rec.elem, {}, {}, e.first, e.end});
      }
      last = &typed.back();
      continue;
    }
    // A paragraph numbered by Word's own list numbering is an item of its own, never the
    // tail of the entry before it.
    if (p.numbered) {
      listed.push_back({RefEntry{static_cast<long long>(listed.size() + 1), std::string(s)}, i,
                        rec.elem, {}, {}});
      last = &listed.back();
      continue;
    }
    if (typed.empty() && listed.empty() && author_year_entry(s)) {
      plain.push_back({RefEntry{static_cast<long long>(plain.size() + 1), std::string(s)}, i,
                       rec.elem, {}, {}});
      last = &plain.back();
      continue;
    }
    if (!last) {
      set_apart = true;
      continue;
    }
    // A line break inside a web address or DOI: the halves join without a space.
    if (ends_in_address(last->entry.raw) && continues_address(s)) {
      last->entry.raw += s;
    } else if (!ends_in_full_stop(last->entry.raw)) {
      last->entry.raw += " ";
      last->entry.raw += s;
    } else {
      // The entry is complete: a group subheading ("期刊") or a title after the list stays
      // as it is.
      last = nullptr;
      set_apart = true;
      continue;
    }
    last->continuation_indices.push_back(i);
    last->continuations.push_back(rec.elem);
  }
  // Typed numbers make the list the reformatter's; a list without them is Word's, or one of
  // the author–year system.
  if (!typed.empty()) {
    loc.form = all_bracketed ? EntryForm::Bracketed : EntryForm::Typed;
    loc.entries = std::move(typed);
  } else if (!listed.empty()) {
    loc.form = EntryForm::Word;
    loc.auto_numbered = true;
    loc.entries = std::move(listed);
  } else if (!plain.empty()) {
    loc.form = EntryForm::AuthorYear;
    loc.entries = std::move(plain);
  }
  if (!loc.entries.empty()) loc.end = loc.entries.back().last_index();
  return loc;
}

}  // namespace velmora::structure::detail

namespace velmora::structure {

namespace {

struct LineTags {
  xml::Name t = docxutils::w("t"), br = docxutils::w("br"), cr = docxutils::w("cr"),
            txbx = docxutils::w("txbxContent"), tab = docxutils::w("tab"), ptab = docxutils::w("ptab"),
            soft = docxutils::w("softHyphen"), hard = docxutils::w("noBreakHyphen");
};

void collect_lines(xml::Element& e, const LineTags& tags, std::vector<ParaLine>& out) {
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    xml::Element* c = e.child(i);
    if (c->tag == tags.txbx) continue;
    if (c->tag == tags.t) {
      out.back().text += c->text;
      out.back().texts.push_back(c);
    } else if (c->tag == tags.br || c->tag == tags.cr) {
      out.back().end = c;
      out.emplace_back();
    } else if (c->tag == tags.tab || c->tag == tags.ptab || c->tag == tags.soft || c->tag == tags.hard) {
      out.back().marks.push_back(c);
    }
    collect_lines(*c, tags, out);
  }
}

}  // namespace

std::vector<ParaLine> paragraph_lines(xml::Element& p) {
  static const LineTags tags;
  std::vector<ParaLine> out(1);
  collect_lines(p, tags, out);
  return out;
}

}  // namespace velmora::structure
