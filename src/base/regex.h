// Regular expressions over UTF-8 text: PCRE2 with UTF and UCP, so \d, \s and \w are Unicode.
// A pattern is compiled once (construct it as a static const) and JIT-compiled when the
// platform allows. Offsets in Match are byte offsets into the subject.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::text {

class Match {
 public:
  // Byte offsets of group `i` (0 = whole match); -1 when the group did not take part.
  long start(int i = 0) const { return spans_[i].first; }
  long end(int i = 0) const { return spans_[i].second; }
  bool has(int i) const { return i < static_cast<int>(spans_.size()) && spans_[i].first >= 0; }
  // Text of group `i`; "" when it did not take part.
  std::string str(int i = 0) const;
  std::optional<std::string> group(int i) const;
  int size() const { return static_cast<int>(spans_.size()); }

 private:
  friend class Regex;
  // A copy of the matched stretch of the subject, so a match outlives a temporary subject
  // (a `value_or("")` passed straight in is the common case).
  std::string captured_;
  long base_ = 0;
  std::vector<std::pair<long, long>> spans_;
};

class Regex {
 public:
  enum Flags : unsigned { NONE = 0, IGNORECASE = 1, MULTILINE = 2, DOTALL = 4 };
  // Throws std::logic_error on a bad pattern (a programming fault, not user input).
  explicit Regex(std::string_view pattern, unsigned flags = NONE);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Anchored at the start of `s` (from byte `pos`); need not reach the end.
  std::optional<Match> match(std::string_view s, std::size_t pos = 0) const;
  // Anchored at both ends.
  std::optional<Match> fullmatch(std::string_view s) const;
  // First match anywhere from byte `pos`.
  std::optional<Match> search(std::string_view s, std::size_t pos = 0) const;
  bool matches(std::string_view s) const { return match(s).has_value(); }
  bool found_in(std::string_view s) const { return search(s).has_value(); }
  // All non-overlapping matches, left to right (an empty match advances one code point).
  std::vector<Match> find_all(std::string_view s) const;
  std::size_t count(std::string_view s) const { return find_all(s).size(); }
  // Replaces matches (all when count == 0). The template uses Python syntax: \1, \g<1>, \\.
  std::string sub(std::string_view repl, std::string_view s, std::size_t count = 0) const;
  std::string sub_fn(const std::function<std::string(const Match&)>& fn, std::string_view s,
                     std::size_t count = 0) const;
  // Python re.split (captured groups are not kept).
  std::vector<std::string> split(std::string_view s) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::optional<Match> run(std::string_view s, std::size_t pos, unsigned options) const;
};

}  // namespace velmora::text
