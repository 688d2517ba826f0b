// Reading half of the reference reformatter: finding the list, collecting its entries and
// splitting one entry at its GB/T 7714 document-type mark.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/refs/ref_reformat.h"
#include "core/refs/ref_locate.h"

namespace velmora::ref_reformat {

namespace {

using text::Regex;

bool is_contents_styled(const docxutils::ParagraphRecord& rec,
                        const docxutils::StyleTable* styles) {
  if (!rec.style) return false;
  const docxutils::StyleRecord* st = styles ? styles->get(*rec.style) : nullptr;
  return docxutils::is_contents_style(*rec.style, st && st->name ? *st->name : "");
}

// Only a heading in the body opens the list: table-of-contents lines name the heading too,
// and the contents line after it ("致谢47") would close the list at once.
bool opens_list(const docxutils::ParagraphRecord& rec, const docxutils::StyleTable* styles) {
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
  return !c.empty() && text::length(c) <= 24 && kNextSection.matches(c);
}

// A paragraph numbered by the word processor's own list numbering is an item of its own,
// never the tail of the entry before it (numId 0 switches numbering off).
bool has_own_list_number(const xml::Element* p) {
  const xml::Element* ppr = p ? p->find(docxutils::w("pPr")) : nullptr;
  const xml::Element* num_pr = ppr ? ppr->find(docxutils::w("numPr")) : nullptr;
  if (!num_pr) return false;
  const xml::Element* num_id = num_pr->find(docxutils::w("numId"));
  return !num_id || text::strip(num_id->get_or(docxutils::w("val"))) != "0";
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

}  // namespace

std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles) {
  static const Regex kNumbered("^\\[(\\d+)\\]\\s*(.*)", Regex::DOTALL);
  std::vector<LocatedRef> out;
  bool started = false;
  for (const docxutils::ParagraphRecord& rec : paras) {
    if (!started) {
      started = opens_list(rec, styles);
      continue;
    }
    if (closes_list(rec, styles)) break;
    const std::string s = text::strip(rec.text);
    if (s.empty()) continue;
    // A second reference heading (a bilingual list, a repeated title) is no text of the
    // entry before it: joining it would put the heading into that entry's body.
    if (docxutils::is_reference_heading(s)) continue;
    if (auto m = kNumbered.match(s)) {
      if (auto num = text::parse_digits(m->str(1))) {
        out.push_back({RefEntry{*num, text::strip(m->str(2))}, rec.elem, {}});
        continue;
      }
    }
    if (has_own_list_number(rec.elem)) continue;
    if (!out.empty()) {
      out.back().entry.raw += " " + s;
      out.back().continuations.push_back(rec.elem);
    }
  }
  return out;
}

std::vector<RefEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                   const docxutils::StyleTable* styles) {
  std::vector<RefEntry> out;
  for (LocatedRef& loc : locate_refs(paras, styles)) out.push_back(std::move(loc.entry));
  return out;
}

std::string _clean(std::string_view text) {
  static const Regex kStrandedStop("([,，、;；:：])\\s*[.。]+");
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
  static const Regex kStopBeforeWord("[.。](?=[A-Za-z0-9])");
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
  static const Regex kMark("\\[((?:J|M|C|D|N|R|S|P|G|Z|K|EB)(?:/[A-Z]{1,3})*)\\][ ]*(//)?");
  static const Regex kYear("(?:19|20)\\d{2}");
  static const Regex kTitleStop("[.。](?=\\s*[^a-z\\s.。])");
  static const Regex kTrailingStops("[.。 ]+$");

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
    if (auto stop = kTitleStop.search(head)) {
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
