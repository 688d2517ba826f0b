#include "core/docx/headings.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/regex.h"
#include "base/text.h"

namespace velmora::docxutils {

namespace {

using text::Regex;

// Value of one Chinese numeral character, or nullopt (零, 两, 百, 千 have none).
std::optional<int> numeral_value(std::string_view s) {
  static constexpr std::array<std::string_view, 10> NUMERALS = {"一", "二", "三", "四", "五",
                                                                "六", "七", "八", "九", "十"};
  for (std::size_t i = 0; i < NUMERALS.size(); ++i)
    if (NUMERALS[i] == s) return static_cast<int>(i) + 1;
  return std::nullopt;
}

// Bracketed asides: a chapter mentioned only inside brackets is not a second chapter.
std::string without_bracketed(std::string_view s) {
  static const Regex BRACKETED(R"([（(][^（）()]*[）)])");
  return BRACKETED.sub("", s);
}

// Shared shape of the chapter and section tests: a heading mark at the start, unless the mark
// is followed by enumeration punctuation or the text (brackets aside) names two or more marks,
// both of which are signs of running text about several chapters.
bool numbered_mark_is_heading(std::string_view s, const Regex& followed_by_punct,
                              const Regex& mark) {
  if (followed_by_punct.matches(s)) return false;
  return mark.count(without_bracketed(s)) < 2;
}

}  // namespace

HeadingGuess detect_heading(std::string_view raw) {
  const std::string_view s = text::strip_view(raw);
  if (s.empty()) return {};
  // Every numbering below opens with 第, a Chinese numeral or a digit: the first character
  // settles most paragraphs of a paper without running a pattern.
  static const std::u32string OPENERS = U"第一二三四五六七八九十百千";
  const text::CodePoint first = text::first_cp(s);
  if (!text::is_decimal(first) && OPENERS.find(first) == std::u32string::npos) return {};

  static const Regex CHAPTER(R"(^第[一二三四五六七八九十百千\d]+[章篇编])");
  static const Regex CHAPTER_PUNCT(R"(^第[一二三四五六七八九十百千\d]+[章篇编][、，；,])");
  static const Regex CHAPTER_ANY(R"(第[一二三四五六七八九十百千\d]+[章篇编])");
  if (CHAPTER.matches(s)) {
    if (numbered_mark_is_heading(s, CHAPTER_PUNCT, CHAPTER_ANY)) return {1, 0.95};
    return {};
  }

  static const Regex SECTION(R"(^第[一二三四五六七八九十百千\d]+节)");
  static const Regex SECTION_PUNCT(R"(^第[一二三四五六七八九十百千\d]+节[、，；,])");
  static const Regex SECTION_ANY(R"(第[一二三四五六七八九十百千\d]+节)");
  if (SECTION.matches(s)) {
    if (numbered_mark_is_heading(s, SECTION_PUNCT, SECTION_ANY)) return {2, 0.9};
    return {};
  }

  static const Regex CN_ENUM(R"(^[一二三四五六七八九十百千]+、)");
  static const Regex CN_ENUM_ANY(R"([一二三四五六七八九十百千]+、)");
  if (CN_ENUM.matches(s)) {
    if (CN_ENUM_ANY.count(without_bracketed(s)) >= 2) return {};
    return {1, 0.85};
  }

  static const Regex MULTI(R"(^\d{1,3}(?:\.\d{1,3})+)");
  static const Regex MULTI_PARTS(
      R"(^(\d{1,3})(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?)");
  if (MULTI.matches(s)) {
    const auto m = MULTI_PARTS.match(s);
    int count = 0;
    bool in_range = true;
    for (int g = 1; g <= 4 && m && m->has(g); ++g) {
      const long long value = text::parse_digits(m->str(g)).value_or(0);
      // Chapter numbers stay small; 51.2 or 1.100 are quantities, not headings.
      if (value > (g == 1 ? 50 : 99)) in_range = false;
      ++count;
    }
    if (in_range && count >= 2) return {count, 0.95};
    return {};
  }

  static const Regex SINGLE(R"(^(\d{1,3})(?=[\s、：:（(\t]|\.(?!\d)))");
  if (SINGLE.matches(s)) return {1, 0.95};
  return {};
}

bool is_toc_residue(std::string_view s) {
  static const Regex TC_FIELD(R"(TC\s)");
  static const Regex L_SWITCH(R"(\\l[\s"])");
  // Plain substring tests first: the patterns need these bytes, and most paragraphs lack them.
  if (text::contains(s, "TC") && TC_FIELD.found_in(s)) return true;
  if (text::contains(s, "\"Chapter") || text::contains(s, "Chapter ")) return true;
  if (text::contains(s, "\\l") && L_SWITCH.found_in(s)) return true;
  // A contents entry carried into the body: heading number, title, lone page number. A real
  // heading never ends in a page number, and a four-digit year is no page number.
  static const Regex ENTRY(
      R"(^(?:\d+(?:\.\d+)*|第[一二三四五六七八九十百千\d]+[章篇节])\s+[^\d\s].*?(?<!\d)\d{1,3}\s*$)");
  const std::string_view t = text::strip_view(s);
  const text::CodePoint first = text::first_cp(t);
  if (first != U'第' && !text::is_decimal(first)) return false;
  return ENTRY.matches(t);
}

bool _looks_like_body_despite_heading_style(std::string_view raw) {
  const std::string s = text::strip(raw);
  if (s.empty()) return false;

  static const Regex CHAPTER_MARK(R"(^第[一二三四五六七八九十百千\d]+[章篇编节]\s*)");
  static const Regex ARGUMENT(
      R"((通过.{0,12}分析|得出|因此|从而|综上所述|本文认为|本文|笔者|可见|研究发现|我们(认为|发现)))");
  if (const auto m = CHAPTER_MARK.match(s)) {
    // A chapter title, unless what follows the mark opens a conclusion or an argument.
    if (!ARGUMENT.found_in(std::string_view(s).substr(static_cast<std::size_t>(m->end()))))
      return false;
  }

  static const Regex LIST_ITEM(R"(^\d+\.[^\d\s])");
  static const Regex MULTI(R"(^\d+\.\d+)");
  static const Regex CN_ENUM(R"(^[一二三四五六七八九十百千]+、)");
  if (LIST_ITEM.matches(s)) return true;
  if (MULTI.matches(s)) return false;
  if (CN_ENUM.matches(s)) return false;

  static const std::u32string SENTENCE_END = U"。！？；.!?;";
  if (SENTENCE_END.find(text::last_cp(s)) != std::u32string::npos) return true;
  return text::length(s) > 30;
}

namespace {

// Keywords folded as the text is, and the longest of them in code points: only that much of
// the head of a text can decide the test, however long the paragraph.
struct FoldedKeywords {
  std::vector<std::string> folded;
  std::size_t longest = 0;
  explicit FoldedKeywords(std::span<const std::string_view> keywords) {
    for (const auto kw : keywords) {
      folded.push_back(text::remove_space(text::lower(text::strip(kw))));
      longest = std::max(longest, text::length(folded.back()));
    }
  }
};

bool kw_hit(std::string_view raw, const FoldedKeywords& kws) {
  const std::string s = text::folded_head(raw, kws.longest);
  if (s.empty()) return false;
  for (const std::string& k : kws.folded)
    if (text::starts_with(s, k)) return true;
  return false;
}

}  // namespace

bool _kw_hit(std::string_view raw, std::span<const std::string_view> keywords) {
  return kw_hit(raw, FoldedKeywords(keywords));
}

bool is_reference_heading(std::string_view text) {
  static const FoldedKeywords kws(REFERENCE_KEYWORDS);
  return kw_hit(text, kws);
}
bool is_structural_title(std::string_view text) {
  static const FoldedKeywords kws(STRUCTURAL_KEYWORDS);
  return kw_hit(text, kws);
}
bool is_body_style_name(std::string_view name) {
  static const FoldedKeywords kws(BODY_STYLE_NAMES);
  return kw_hit(name, kws);
}

std::optional<std::string> classify_structural_title(std::string_view raw,
                                                     bool seen_en_abstract) {
  const std::string t =
      text::strip_chars(text::lower(text::remove_space(text::strip(raw))), U"：:；;,.，。");

  if (t == "摘要" || (text::starts_with(t, "摘要") && text::length(t) <= 8)) return "abstract";
  if (t == "关键词" || t == "keywords")
    return seen_en_abstract ? "en_keywords" : "keywords";
  if (t == "英文摘要" || t == "abstract") return "en_abstract";
  if (t == "致谢" || t == "acknowledgements" || t == "acknowledgment" || t == "acknowledgments")
    return "ack";
  static const Regex APPENDIX_NAMED(R"(^附录[a-z0-9一二三四五六七八九十])");
  if (t == "附录" || t == "appendix" || t == "appendices" ||
      (APPENDIX_NAMED.matches(t) && text::length(t) <= 10))
    return "appendix";
  return std::nullopt;
}

int cn2int(std::string_view s) {
  if (s.empty()) return 0;
  if (const auto digits = text::parse_digits(s)) {
    if (*digits > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(*digits);
  }
  if (s == "十") return 10;
  if (text::contains(s, "十")) {
    const auto parts = text::split(s, "十");
    const int left = parts[0].empty() ? 1 : numeral_value(parts[0]).value_or(1);
    const int right = parts[1].empty() ? 0 : numeral_value(parts[1]).value_or(0);
    return left * 10 + right;
  }
  return numeral_value(s).value_or(0);
}

bool is_contents_style(std::string_view style_id, std::string_view style_name) {
  const std::string id = text::lower(style_id);
  return text::starts_with(id, "toc") || text::starts_with(id, "contents") ||
         text::contains(text::lower(style_name), "toc") || text::contains(style_name, "目录");
}

bool is_reference_contents_entry(std::string_view text) {
  static const Regex KEYWORD_PAGE(R"(^(.*?)[\s.…·．_\-—–⋯]*\d{1,4}$)");
  const auto m = KEYWORD_PAGE.match(text::strip(text));
  if (!m) return false;
  const std::string head = text::remove_space(text::lower(m->str(1)));
  for (std::string_view k : REFERENCE_KEYWORDS)
    if (head == text::remove_space(text::lower(k))) return true;
  return false;
}

}  // namespace velmora::docxutils
