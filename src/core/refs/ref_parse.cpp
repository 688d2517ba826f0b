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

// Strips last, so the single space that folding leaves at either end goes too; text of white space
// alone becomes empty.
std::string fold_space(std::string_view s) {
  static const Regex kSpaceRun("\\s+");
  return text::strip(kSpaceRun.sub(" ", text::replace_all(s, "\n", " ")));
}

// The spans are half-open: a position equal to a span's end counts as outside. Position and spans
// must be offsets into the same string.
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
  // The lookahead needs a following character, so a stop at the very end never separates. "al.
  // the" is passed over, "al. Deep" matches.
  static const Regex kTitleStop("[.。．](?=\\s*[^a-z\\s.。．])");
  // At least two joined letters are needed, so "Smith J. Deep nets" still splits after the lone J.
  // In "U.S. Department. Report" the span takes in the closing stop of U.S., and the split falls
  // after Department.
  static const Regex kInitials("(?<![A-Za-z])[A-Za-z](?:\\.[A-Za-z])+\\.?(?![A-Za-z])");
  std::vector<std::pair<long, long>> initials;
  for (const text::Match& m : kInitials.find_all(head)) initials.emplace_back(m.start(), m.end());
  for (const text::Match& m : kTitleStop.find_all(head)) {
    const std::string_view h(head);
    const auto at = static_cast<std::size_t>(m.start());
    const auto past = static_cast<std::size_t>(m.end());
    const bool digit_before = at > 0 && text::is_decimal(text::last_cp(h.substr(0, at)));
    // Only the directly adjacent character counts: the stop in "2019. 5G" is followed by a space,
    // so it can still separate.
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

// Each call runs a complete structure reading, as the locators below do, so asking for the chapter
// and the list separately reads the paper twice.
std::optional<std::size_t> first_chapter(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const docxutils::StyleTable* styles) {
  return structure::read(paras, styles).first_chapter;
}

RefListLocation locate_paper_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const docxutils::StyleTable* styles) {
  return structure::read(paras, styles).refs;
}

RefListLocation locate_ref_list(const std::vector<docxutils::ParagraphRecord>& paras,
                                const docxutils::StyleTable* styles) {
  return locate_paper_ref_list(paras, styles);
}

std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles) {
  RefListLocation loc = locate_paper_ref_list(paras, styles);
  if (loc.form != EntryForm::Bracketed) return {};
  return std::move(loc.entries);
}

std::vector<RefEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                   const docxutils::StyleTable* styles) {
  std::vector<RefEntry> out;
  // The returned vector lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (LocatedRef& loc : locate_refs(paras, styles)) out.push_back(std::move(loc.entry));
  return out;
}

std::string _clean(std::string_view text) {
  // Keeps the comma, semicolon or colon and drops the stops after it: "Nature,. 2019" becomes
  // "Nature, 2019".
  static const Regex kStrandedStop("([,，、;；:：])\\s*[.。．]+");
  if (text.empty()) return "";
  return text::strip(kStrandedStop.sub("\\1", fold_space(text)));
}

// Works on text _clean has already folded: "Li , Wang ; Zhao" becomes "Li, Wang; Zhao".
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
  // Cleaning must come before the search for protected tokens: the spans are offsets into this
  // cleaned text, and the substitution below must run over the same unchanged string.
  const std::string s = _clean(raw);
  std::vector<std::pair<long, long>> spans;
  for (const text::Match& m : kProtected.find_all(s)) spans.emplace_back(m.start(), m.end());
  // In "U.S.A.Report" the protected span ends before the last stop, so only that one gains a
  // space: "U.S.A. Report".
  const std::string out = kStopBeforeWord.sub_fn(
      [&](const text::Match& m) {
        const long at = m.start();
        if (in_spans(at, spans)) return m.str();
        // A full stop between two digits is a decimal point, a version or a DOI prefix.
        const bool digit_before =
            at > 0 && text::is_decimal(text::last_cp(std::string_view(s).substr(0, at)));
        // The lookahead of kStopBeforeWord guarantees an ASCII letter or digit here, so the index
        // is in range and one byte is the whole character.
        const char next = s[static_cast<std::size_t>(m.end())];
        if (digit_before && next >= '0' && next <= '9') return m.str();
        return m.str() + " ";
      },
      s);
  return text::strip(out);
}

// Cuts the folded text at the first type mark, then looks for the year after it and for the author
// and title before it. Without a mark the whole text is the head, source stays empty and the year
// may come from anywhere.
std::pair<RefFields, double> parse_ref(std::string_view raw) {
  // Spaces after the bracket are part of the match, so "[C] //" also yields the joiner and the
  // tail starts after it.
  static const Regex kMark(
      "\\[((?:EB|CM|CP|DB|DS|J|M|C|D|N|R|S|P|G|Z|K|A)(?:/[A-Z]{1,3})*)\\][ ]*(//)?");
  static const Regex kYear(YEAR_PATTERN);
  static const Regex kTrailingStops("[.。． ]+$");

  const std::string t = fold_space(raw);
  RefFields f;
  // Mark, year and author-title split add 0.15 each. Without a mark the score therefore cannot
  // pass 0.8.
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
  // Searching only the tail when there is a mark keeps a year inside the title from being taken as
  // the publication year.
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
        // For "Deep nets.[J]" this drops the stop before the mark, giving "Deep nets".
        f.title = kTrailingStops.sub("", b);
        conf += 0.15;
      }
    } else {
      // No separating stop: the whole head becomes the title and author stays empty, which limits
      // the bonus below to 0.1.
      f.title = _clean(head);
    }
  }
  if (!tail.empty()) f.source = _clean(tail);
  // A full split with a mark reaches the 1.0 cap even without a year (0.5 + 0.15 + 0.15 + 0.2), so
  // a missing year must be read from the year field, not the score. Title and type alone give
  // 0.75, or 0.9 with a year.
  if (!f.author.empty() && !f.title.empty() && !f.type.empty()) {
    conf = std::min(conf + 0.2, 1.0);
  } else if (!f.title.empty() && !f.type.empty()) {
    conf = std::min(conf + 0.1, 1.0);
  }
  // Rounding removes the binary residue of the additions, so scores compare cleanly at two
  // decimals.
  return {f, std::round(conf * 100.0) / 100.0};
}

}  // namespace velmora::ref_reformat
