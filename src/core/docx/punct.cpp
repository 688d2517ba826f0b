#include "core/docx/punct.h"

#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"

namespace velmora::docxutils {

namespace {

// Chinese ideographs as the rule understands them: Extension A and the unified block only,
// so full-width forms, Chinese punctuation and kana never count as "Chinese text".
bool is_cjk_cp(text::CodePoint cp) { return cp >= 0x3400 && cp <= 0x9FFF; }

struct MarkRule {
  char32_t half;
  char32_t full;
  const char* key;
};

// Marks that change when a Chinese character stands right before them.
constexpr MarkRule AFTER_CJK_RULES[] = {
    {U',', U'\uFF0C', "comma"},    {U';', U'\uFF1B', "semicolon"}, {U':', U'\uFF1A', "colon"},
    {U'?', U'\uFF1F', "question"}, {U'!', U'\uFF01', "exclaim"},
};

}  // namespace

void PunctCounts::add(const std::string& key, int n) {
  if (n <= 0) return;
  for (auto& [k, v] : items_) {
    if (k == key) {
      v += n;
      return;
    }
  }
  items_.emplace_back(key, n);
}

int PunctCounts::get(const std::string& key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return 0;
}

bool PunctCounts::contains(const std::string& key) const { return get(key) > 0; }

void PunctCounts::merge(const PunctCounts& other) {
  for (const auto& [k, v] : other.items_) add(k, v);
}

bool _is_cjk(std::string_view ch) { return !ch.empty() && is_cjk_cp(text::first_cp(ch)); }

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text_in) {
  PunctCounts counts;
  if (text_in.empty()) return {std::string(text_in), counts};
  std::u32string cps = text::to_u32(text_in);
  const std::size_t n = cps.size();

  // Prefix counts of Chinese characters make "does the span between two brackets hold one"
  // a constant-time question, so long texts with many brackets stay linear.
  std::vector<std::size_t> cjk_before(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) cjk_before[i + 1] = cjk_before[i] + (is_cjk_cp(cps[i]) ? 1 : 0);

  // Pairs are decided on the original text, before any mark is replaced.
  std::vector<bool> bracket_to_replace(n, false);
  std::vector<std::size_t> open_stack;
  for (std::size_t i = 0; i < n; ++i) {
    if (cps[i] == U'(') {
      open_stack.push_back(i);
    } else if (cps[i] == U')' && !open_stack.empty()) {
      std::size_t open = open_stack.back();
      open_stack.pop_back();
      if (cjk_before[i] - cjk_before[open + 1] > 0) {
        bracket_to_replace[open] = true;
        bracket_to_replace[i] = true;
      }
    }
  }

  std::u32string out = cps;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = cps[i];
    // The previous character is the original one: a mark that was just replaced is still a
    // mark, so of "中文?!" only the first changes.
    const bool after_cjk = i > 0 && is_cjk_cp(cps[i - 1]);
    bool done = false;
    if (after_cjk) {
      for (const MarkRule& r : AFTER_CJK_RULES) {
        if (c == r.half) {
          out[i] = r.full;
          counts.add(r.key);
          done = true;
          break;
        }
      }
    }
    if (!done && bracket_to_replace[i]) {
      out[i] = c == U'(' ? U'\uFF08' : U'\uFF09';
      counts.add("parenthesis");
    }
  }
  if (counts.empty()) return {std::string(text_in), counts};
  return {text::from_u32(out), counts};
}

PunctCounts replace_punct_in_paragraph(xml::Element& p) {
  // A mark is judged by the character before it in the paragraph, whichever run holds either:
  // Word and LibreOffice put a mark into a run of its own ("得到了广泛关注" | ":" | "本节"), and
  // a bracket may open in one run and close in another. The paragraph's text is judged whole
  // and each text element takes back its own stretch, so runs are never joined and formatting
  // stays. A text box anchored in the paragraph has paragraphs of its own, normalised as such.
  const std::vector<xml::Element*> texts = own_text_elements(p);
  std::string whole;
  for (const xml::Element* t : texts) whole += t->text;
  auto [new_text, counts] = replace_punct_in_text(whole);
  if (counts.empty()) return counts;
  // Every replacement is one character for one, so each element keeps its length.
  const std::u32string changed = text::to_u32(new_text);
  std::size_t at = 0;
  for (xml::Element* t : texts) {
    const std::size_t n = text::to_u32(t->text).size();
    std::string piece = text::from_u32(std::u32string_view(changed).substr(at, n));
    if (piece != t->text) t->text = std::move(piece);
    at += n;
  }
  return counts;
}

int punct_total(const PunctCounts& counts) {
  int sum = 0;
  for (const auto& [k, v] : counts.items()) sum += v;
  return sum;
}

std::string punct_counts_summary(const PunctCounts& counts) {
  std::vector<std::string> pieces;
  for (const auto& [key, label] : PUNCT_LABELS) {
    int n = counts.get(key);
    if (n > 0) pieces.push_back(label + " \u00D7" + std::to_string(n));
  }
  return text::join(pieces, "；");
}

}  // namespace velmora::docxutils
