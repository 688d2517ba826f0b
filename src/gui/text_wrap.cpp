/*
 * Breaks over-wide lines greedily: a line that fits is kept as it is, and any other is cut into
 * pieces that keep their separator, which are added to the current line until the next one would
 * push it past the limit.
 */
#include "gui/text_wrap.h"

#include <vector>

#include "base/text.h"

namespace velmora::gui {

namespace {

// The pieces of `line`, each ending after a separator or a blank (the last one may not).
std::vector<std::string> pieces(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    cur += c;
    if (c == '/' || c == '\\' || c == ' ') {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string wrap_at_separators(const std::string& text, int width,
                               const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> out;
  for (const std::string& line : text::split(text, "\n")) {
    if (measure(line) <= width) {
      out.push_back(line);
      continue;
    }
    std::string cur;
    for (const std::string& p : pieces(line)) {
      // Trailing blanks are dropped at a break, so they don't count towards the width. The empty
      // check keeps an over-wide first piece from leaving an empty line before it.
      if (!cur.empty() && measure(without_trailing_blanks(cur + p)) > width) {
        out.push_back(without_trailing_blanks(cur));
        cur.clear();
      }
      cur += p;
    }
    out.push_back(cur);
  }
  return text::join(out, "\n");
}

}  // namespace velmora::gui
