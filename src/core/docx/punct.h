// Half-width punctuation after Chinese text made full-width. Conservative on purpose: a mark
// changes only when the character right before it in the paragraph is a Chinese ideograph,
// and round brackets only when the text between them holds one, so English, numbers, times
// and web addresses keep their marks. The checker counts the marks by the same rule.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/element.h"

namespace velmora::docxutils {

// Replacements made, by kind key ("comma", "semicolon", "colon", "question", "exclaim",
// "parenthesis"), in the order each kind was first replaced; only kinds with a count > 0.
class PunctCounts {
 public:
  void add(const std::string& key, int n = 1);
  // 0 when the kind is absent.
  int get(const std::string& key) const;
  bool contains(const std::string& key) const;
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, int>>& items() const { return items_; }
  // Adds every count of `other`, key by key.
  void merge(const PunctCounts& other);
  bool operator==(const PunctCounts&) const = default;

 private:
  std::vector<std::pair<std::string, int>> items_;
};

// Readable label of each kind, in the fixed order of the summary.
inline const std::vector<std::pair<std::string, std::string>> PUNCT_LABELS = {
    {"comma", "半角逗号→全角逗号"},     {"semicolon", "半角分号→全角分号"},
    {"colon", "半角冒号→全角冒号"},     {"question", "半角问号→全角问号"},
    {"exclaim", "半角感叹号→全角感叹号"}, {"parenthesis", "半角括号→全角括号"},
};

// True when `ch` is not empty and its first character is in U+3400..U+9FFF.
bool _is_cjk(std::string_view ch);

// The text with its half-width marks after Chinese text made full-width, and the counts.
// The result has as many characters as `text`.
std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text);

// Applies replace_punct_in_text to the paragraph's own text (its w:t elements, a text box's
// left aside) as one text, so a mark in a run of its own is judged by the character before it
// in the run before; each w:t takes back its own stretch (runs are never joined, so
// formatting stays) and only w:t elements with a replacement are rewritten. Returns the
// counts.
PunctCounts replace_punct_in_paragraph(xml::Element& p);

int punct_total(const PunctCounts& counts);

// "半角逗号→全角逗号 ×3；半角分号→全角分号 ×1" in the fixed kind order; "" when empty.
std::string punct_counts_summary(const PunctCounts& counts);

}  // namespace velmora::docxutils
