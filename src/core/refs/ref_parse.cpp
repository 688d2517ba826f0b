// Reading half of the reference reformatter: finding the list, collecting its entries and
// splitting one entry at its GB/T 7714 document-type mark.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/styles.h"
#include "core/docx/headings.h"
#include "core/docx/values.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/refs/ref_reformat.h"
#include "core/refs/ref_locate.h"

namespace velmora::ref_reformat {

namespace {

using text::Regex;

// The longest reference heading, white space left out; the next-section test uses the same.
constexpr std::size_t kMaxHeadingChars = 24;

using docxutils::is_contents_styled;

// Only a heading in the body opens the list: table-of-contents lines name the heading too,
// and the contents line after it ("致谢47") would close the list at once.
bool opens_list(const docxutils::ParagraphRecord& rec, const docxutils::StyleTable* styles) {
  // A heading is short: a sentence of running text that begins with the keyword
  // ("参考文献标题的行距为…") is no heading of the list. Tested first, on no more of the text
  // than can decide it (a character is at most four bytes), since every paragraph before
  // the list is asked.
  constexpr std::size_t kBytes = 4 * kMaxHeadingChars;
  const std::string compact = text::remove_space(rec.text, kBytes);
  if (compact.size() > kBytes || text::length(compact) > kMaxHeadingChars) return false;
  if (!docxutils::is_reference_heading(rec.text)) return false;
  if (docxutils::is_toc_residue(rec.text)) return false;
  if (is_contents_styled(rec, styles)) return false;
  if (docxutils::is_reference_contents_entry(rec.text)) return false;
  return true;
}

// A heading style by name ("heading 1", "标题 2"): Word writes ids such as "1" or "Heading1"
// for them, which the id test cannot see.
bool is_heading_styled(const docxutils::ParagraphRecord& rec,
                       const docxutils::StyleTable* styles) {
  static const Regex kHeadingName("^(?:heading|标题)\\s*\\d", Regex::IGNORECASE);
  if (!styles || !rec.style) return false;
  const docxutils::StyleRecord* st = styles->get(*rec.style);
  return st && st->name && kHeadingName.matches(text::strip(*st->name));
}

bool closes_list(const docxutils::ParagraphRecord& rec, const docxutils::StyleTable* styles) {
  static const Regex kHeadingStyle("标题\\s*\\d");
  static const Regex kNextSection(
      "^(?:第?[0-9一二三四五六七八九十百]+[\\.、\\s]*)?"
      "(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|"
      "bibliograph)",
      Regex::IGNORECASE);
  if (rec.in_table) return true;
  if (rec.style && !rec.style->empty() && kHeadingStyle.found_in(*rec.style)) return true;
  // The next chapter (a list of the author's own papers, say) must not be folded into the
  // last entry, which would move it out of its place in the write-back.
  if (is_heading_styled(rec, styles)) return true;
  const std::string c = text::remove_space(text::strip(rec.text));
  return !c.empty() && text::length(c) <= kMaxHeadingChars && kNextSection.matches(c);
}

std::string fold_space(std::string_view s) {
  static const Regex kSpaceRun("\\s+");
  return text::strip(kSpaceRun.sub(" ", text::replace_all(s, "\n", " ")));
}

bool in_spans(long pos, const std::vector<std::pair<long, long>>& spans) {
  for (const auto& [a, b] : spans) {
    if (pos >= a && pos < b) return true;
  }
  return false;
}

// The first full stop that separates the author part from the title: one followed, after
// optional white space, by something other than a lower-case word or another full stop, and
// not part of a number ("version 1.1") or of initials joined by full stops ("U.S.").
std::optional<text::Match> title_stop(const std::string& head) {
  static const Regex kTitleStop("[.。．](?=\\s*[^a-z\\s.。．])");
  static const Regex kInitials("(?<![A-Za-z])[A-Za-z](?:\\.[A-Za-z])+\\.?(?![A-Za-z])");
  std::vector<std::pair<long, long>> initials;
  for (const text::Match& m : kInitials.find_all(head)) initials.emplace_back(m.start(), m.end());
  for (const text::Match& m : kTitleStop.find_all(head)) {
    const std::string_view h(head);
    const auto at = static_cast<std::size_t>(m.start());
    const auto past = static_cast<std::size_t>(m.end());
    const bool digit_before = at > 0 && text::is_decimal(text::last_cp(h.substr(0, at)));
    const bool digit_after = past < h.size() && text::is_decimal(text::first_cp(h.substr(past)));
    if (digit_before && digit_after) continue;
    if (in_spans(m.start(), initials)) continue;
    return m;
  }
  return std::nullopt;
}

}  // namespace

bool has_list_numbering(const docxutils::ParagraphRecord& rec,
                        const docxutils::StyleTable* styles) {
  return docxutils::is_list_numbered(rec.numId, rec.style, styles);
}

namespace {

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

}  // namespace

std::optional<std::size_t> first_chapter(const std::vector<docxutils::ParagraphRecord>& paras) {
  static const text::Regex kChap{std::string(docxutils::CHAP_CAND)};
  auto chapter_like = [&](std::size_t j) { return kChap.matches(text::strip(paras[j].text)); };
  // An entry of a hand-typed contents page: a chapter-like line with another within reach
  // (the membership test of _demoted_chapter_indices, asked only of the candidates).
  auto demoted = [&](std::size_t i) {
    if (!chapter_like(i)) return false;
    const std::size_t k = static_cast<std::size_t>(docxutils::K_CLUSTER);
    const std::size_t lo = i >= k ? i - k : 0, hi = std::min(paras.size() - 1, i + k);
    for (std::size_t j = lo; j <= hi; ++j)
      if (j != i && chapter_like(j)) return true;
    return false;
  };
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (paras[i].in_text_box || is_contents_styled(paras[i])) continue;
    const std::string t = text::strip(paras[i].text);
    if (t.empty() || docxutils::is_toc_residue(t)) continue;
    if (docxutils::detect_heading(t).level == 1 && !demoted(i)) return i;
  }
  return std::nullopt;
}

namespace {
RefListLocation locate_from(const std::vector<docxutils::ParagraphRecord>& paras, std::size_t from,
                            const docxutils::StyleTable* styles);
}  // namespace

RefListLocation locate_paper_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const docxutils::StyleTable* styles) {
  RefListLocation loc = locate_ref_list(paras, styles);
  if (!loc.found()) return loc;
  const auto chap = first_chapter(paras);
  if (!chap || *loc.heading >= *chap) return loc;
  // The heading found lies before the main text: a contents line the shared tests could not
  // tell (a hand-typed contents page without page numbers). A list after the first chapter
  // is the real one. Without one the early list stands: the locator passes over a heading
  // with no entries under it, so what it found there holds real entries.
  RefListLocation later = locate_from(paras, *chap, styles);
  if (!later.found()) return loc;
  return later;
}

RefListLocation locate_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                const docxutils::StyleTable* styles) {
  return locate_from(paras, 0, styles);
}

namespace {

// The list among paras[from...], with indices into `paras`.
RefListLocation locate_from(const std::vector<docxutils::ParagraphRecord>& paras, std::size_t from,
                            const docxutils::StyleTable* styles) {
  static const Regex kNumbered("^\\[(\\d+)\\]\\s*(.*)", Regex::DOTALL);
  RefListLocation loc;
  std::vector<LocatedRef> typed, listed;
  // The entry the next unnumbered paragraph may continue; null after a paragraph that was
  // left alone, so a group subheading never swallows what follows it either.
  LocatedRef* last = nullptr;
  // A paragraph was left standing apart since the last entry (a subheading or a title).
  bool set_apart = false;
  for (std::size_t i = from; i < paras.size(); ++i) {
    const docxutils::ParagraphRecord& rec = paras[i];
    // A callout in a text box is the template's note about the list, not part of it.
    if (rec.in_text_box) continue;
    if (!loc.heading) {
      if (opens_list(rec, styles)) {
        loc.heading = i;
        loc.start = loc.end = i + 1;
      }
      continue;
    }
    if (closes_list(rec, styles)) {
      // A heading with no entry under it (a section about references in a guide, a
      // template's empty list) is no reference list: look on for the next heading.
      if (typed.empty() && listed.empty()) {
        loc = RefListLocation{};
        last = nullptr;
        set_apart = false;
        if (opens_list(rec, styles)) loc.heading = i, loc.start = loc.end = i + 1;
        continue;
      }
      loc.closed_by = i;
      break;
    }
    const std::string s = text::strip(rec.text);
    if (s.empty()) continue;
    // A second reference heading (a bilingual list, a repeated title) is no text of the
    // entry before it: joining it would put the heading into that entry's body.
    if (docxutils::is_reference_heading(s)) {
      last = nullptr;
      continue;
    }
    if (auto m = kNumbered.match(s)) {
      if (auto num = text::parse_digits(m->str(1))) {
        // Numbering that starts again under a title of its own ("科研情况目录", "攻读学位
        // 期间发表的论文") is the next list, not more references.
        if (set_apart && !typed.empty() && *num <= typed.back().entry.num) {
          loc.closed_by = i;
          break;
        }
        set_apart = false;
        typed.push_back({RefEntry{*num, text::strip(m->str(2))}, i, rec.elem, {}, {}});
        last = &typed.back();
        continue;
      }
    }
    // A paragraph numbered by Word's own list numbering is an item of its own, never the
    // tail of the entry before it.
    if (has_list_numbering(rec, styles)) {
      listed.push_back({RefEntry{static_cast<long long>(listed.size() + 1), s}, i, rec.elem,
                        {}, {}});
      last = &listed.back();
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
      last->entry.raw += " " + s;
    } else {
      // The entry is complete: a group subheading ("期刊") or a title after the list
      // ("攻读硕士学位期间发表的学术论文") stays as it is.
      last = nullptr;
      set_apart = true;
      continue;
    }
    last->continuation_indices.push_back(i);
    last->continuations.push_back(rec.elem);
  }
  // Typed numbers make the list the reformatter's; a list without them is Word's.
  loc.auto_numbered = typed.empty() && !listed.empty();
  loc.entries = std::move(loc.auto_numbered ? listed : typed);
  if (!loc.entries.empty()) loc.end = loc.entries.back().last_index();
  return loc;
}

}  // namespace

std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles) {
  RefListLocation loc = locate_paper_ref_list(paras, styles);
  if (loc.auto_numbered) return {};
  return std::move(loc.entries);
}

std::vector<RefEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                   const docxutils::StyleTable* styles) {
  std::vector<RefEntry> out;
  for (LocatedRef& loc : locate_refs(paras, styles)) out.push_back(std::move(loc.entry));
  return out;
}

std::string _clean(std::string_view text) {
  static const Regex kStrandedStop("([,，、;；:：])\\s*[.。．]+");
  if (text.empty()) return "";
  return text::strip(kStrandedStop.sub("\\1", fold_space(text)));
}

std::string _clean_author(std::string_view author) {
  static const Regex kSpaceBefore("\\s+([,，;；])");
  static const Regex kSpaceAfter("([,，;；])\\s+");
  std::string s = _clean(author);
  s = kSpaceBefore.sub("\\1", s);
  s = kSpaceAfter.sub("\\1 ", s);
  return text::strip(s);
}

std::string _fallback_normalize(std::string_view raw) {
  static const Regex kStopBeforeWord("[.。．](?=[A-Za-z0-9])");
  // Tokens whose full stops belong to them: web addresses, DOIs, e-mail addresses, bare
  // domain names and letter-by-letter abbreviations (e.g, U.S.A).
  static const Regex kProtected(
      "(?i:https?|ftps?)://[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
      "|(?i:www)\\.[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
      "|(?i:doi):\\s*[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
      "|(?<![0-9])10\\.[0-9]{4,9}/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
      "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+"
      "|(?<![A-Za-z0-9\\-])[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*"
      "\\.(?:com|org|net|edu|gov|int|mil|info|cn|io)(?![A-Za-z0-9])"
      "(?:/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*)?"
      "|(?<![A-Za-z])[A-Za-z](?:\\.[A-Za-z])+(?![A-Za-z])");
  const std::string s = _clean(raw);
  std::vector<std::pair<long, long>> spans;
  for (const text::Match& m : kProtected.find_all(s)) spans.emplace_back(m.start(), m.end());
  const std::string out = kStopBeforeWord.sub_fn(
      [&](const text::Match& m) {
        const long at = m.start();
        if (in_spans(at, spans)) return m.str();
        // A full stop between two digits is a decimal point, a version or a DOI prefix.
        const bool digit_before =
            at > 0 && text::is_decimal(text::last_cp(std::string_view(s).substr(0, at)));
        const char next = s[static_cast<std::size_t>(m.end())];
        if (digit_before && next >= '0' && next <= '9') return m.str();
        return m.str() + " ";
      },
      s);
  return text::strip(out);
}

std::pair<RefFields, double> parse_ref(std::string_view raw) {
  static const Regex kMark(
      "\\[((?:EB|CM|CP|DB|DS|J|M|C|D|N|R|S|P|G|Z|K|A)(?:/[A-Z]{1,3})*)\\][ ]*(//)?");
  static const Regex kYear(YEAR_PATTERN);
  static const Regex kTrailingStops("[.。． ]+$");

  const std::string t = fold_space(raw);
  RefFields f;
  double conf = 0.5;
  std::string head = t;
  std::string tail;
  const auto mark = kMark.search(t);
  if (mark) {
    f.type = mark->str(1);
    f.joiner = mark->has(2) ? "//" : "";
    conf += 0.15;
    head = text::strip(std::string_view(t).substr(0, static_cast<std::size_t>(mark->start())));
    tail = text::strip(std::string_view(t).substr(static_cast<std::size_t>(mark->end())));
  }
  if (auto y = kYear.search(mark ? tail : t)) {
    f.year = y->str();
    conf += 0.15;
  }
  if (!head.empty()) {
    if (auto stop = title_stop(head)) {
      const std::string a =
          text::strip(std::string_view(head).substr(0, static_cast<std::size_t>(stop->start())));
      const std::string b =
          text::strip(std::string_view(head).substr(static_cast<std::size_t>(stop->end())));
      if (!a.empty() && !b.empty()) {
        f.author = _clean_author(a);
        f.title = kTrailingStops.sub("", b);
        conf += 0.15;
      }
    } else {
      f.title = _clean(head);
    }
  }
  if (!tail.empty()) f.source = _clean(tail);
  if (!f.author.empty() && !f.title.empty() && !f.type.empty()) {
    conf = std::min(conf + 0.2, 1.0);
  } else if (!f.title.empty() && !f.type.empty()) {
    conf = std::min(conf + 0.1, 1.0);
  }
  return {f, std::round(conf * 100.0) / 100.0};
}

}  // namespace velmora::ref_reformat
