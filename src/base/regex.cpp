// Compiles a pattern with PCRE2 and runs it over UTF-8 text. Each match goes through run, which
// copies the spans and the captured text into a Match, so the result does not depend on the
// subject staying alive. match, fullmatch and search differ only in the options they pass;
// find_all and sub_fn walk the subject from match to match, and split and sub are built on them.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.h"

#include <pcre2.h>

#include <stdexcept>

namespace velmora::text {

struct Regex::Impl {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Impl() {
    // Null after a failed compile: the constructor throws, but impl_ already exists and is
    // destroyed.
    if (code) pcre2_code_free(code);
  }
};

std::string Match::str(int i) const {
  if (!has(i)) return {};
  // Spans are offsets into the subject while captured_ begins at base_: with base_ 10, the span
  // [12, 15) is read from offset 2, length 3.
  return captured_.substr(spans_[i].first - base_, spans_[i].second - spans_[i].first);
}

std::optional<std::string> Match::group(int i) const {
  // Keeps a group that took no part apart from one that matched empty text; str returns an empty
  // string for both.
  if (!has(i)) return std::nullopt;
  return str(i);
}

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
  // UTF makes matching go by code points; UCP makes \w, \d and \b follow Unicode properties
  // instead of ASCII.
  uint32_t opts = PCRE2_UTF | PCRE2_UCP;
  if (flags & IGNORECASE) opts |= PCRE2_CASELESS;
  if (flags & MULTILINE) opts |= PCRE2_MULTILINE;
  if (flags & DOTALL) opts |= PCRE2_DOTALL;
  int err = 0;
  PCRE2_SIZE erroff = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), opts,
                              &err, &erroff, nullptr);
  if (!impl_->code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    throw std::logic_error("bad regex '" + std::string(pattern) + "' at " +
                           std::to_string(erroff) + ": " + reinterpret_cast<char*>(buf));
  }
  // A failed JIT compile is no error, since pcre2_match then interprets the pattern.
  impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;

std::optional<Match> Regex::run(std::string_view s, std::size_t pos, unsigned options) const {
  // A start equal to the size is valid, as an empty match can stand at the end.
  if (pos > s.size()) return std::nullopt;
  // Sized from the pattern, so there is a pair of offsets for the whole match and for each group.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  // Subjects are our own UTF-8 strings, but text read from documents may carry invalid
  // sequences; let PCRE2 check them rather than risk undefined behaviour.
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), pos,
                       options, md, nullptr);
  std::optional<Match> out;
  // Negative codes cover both no match and errors such as invalid UTF-8; callers get none either
  // way.
  if (rc >= 0) {
    Match m;
    uint32_t n = pcre2_get_ovector_count(md);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    m.spans_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      if (ov[2 * i] == PCRE2_UNSET) {
        m.spans_[i] = {-1, -1};
      } else {
        m.spans_[i] = {static_cast<long>(ov[2 * i]), static_cast<long>(ov[2 * i + 1])};
      }
    }
    long lo = -1, hi = -1;
    // A group inside a lookaround can reach beyond the whole match, so the copy covers the
    // extremes of all set spans: (?=(abc))a on "abc" matches [0, 1) but keeps [0, 3).
    for (const auto& [b, e] : m.spans_) {
      if (b < 0) continue;
      if (lo < 0 || b < lo) lo = b;
      if (e > hi) hi = e;
    }
    if (lo >= 0) {
      m.base_ = lo;
      m.captured_.assign(s.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
    }
    out = std::move(m);
  }
  pcre2_match_data_free(md);
  return out;
}

std::optional<Match> Regex::match(std::string_view s, std::size_t pos) const {
  return run(s, pos, PCRE2_ANCHORED);
}

std::optional<Match> Regex::fullmatch(std::string_view s) const {
  // Anchoring the end inside the engine lets it try other alternatives: a|ab on "ab" matches fully
  // instead of stopping at "a".
  auto m = run(s, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return m;
}

std::optional<Match> Regex::search(std::string_view s, std::size_t pos) const {
  return run(s, pos, 0);
}

namespace {
// PCRE2 checks the UTF-8 of the subject from the start position to its end on every call,
// which makes a walk over all matches of a long text quadratic. A call that returned a match
// has checked the whole rest of the subject, and later calls of the same walk start behind
// it on character boundaries, so they skip the check.
constexpr unsigned ONCE_CHECKED = PCRE2_NO_UTF_CHECK;

std::size_t next_cp(std::string_view s, std::size_t i) {
  // Moves at least one byte, then past continuation bytes (10xxxxxx). From the end it returns size
  // + 1, which ends the callers' loops.
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
}  // namespace

std::vector<Match> Regex::find_all(std::string_view s) const {
  std::vector<Match> out;
  std::size_t pos = 0;
  unsigned check = 0;
  while (pos <= s.size()) {
    auto m = run(s, pos, check);
    if (!m) break;
    check = ONCE_CHECKED;
    std::size_t e = static_cast<std::size_t>(m->end());
    std::size_t b = static_cast<std::size_t>(m->start());
    out.push_back(*m);
    // An empty match would be found again at the same place forever, so the walk steps one
    // character on: a* on "ba" matches at 0, [1, 2) and 2.
    pos = (e == b) ? next_cp(s, e) : e;
  }
  return out;
}

std::string Regex::sub_fn(const std::function<std::string(const Match&)>& fn, std::string_view s,
                          std::size_t count) const {
  std::string out;
  std::size_t last = 0, pos = 0, done = 0;
  unsigned check = 0;
  while (pos <= s.size() && (count == 0 || done < count)) {
    auto m = run(s, pos, check);
    if (!m) break;
    check = ONCE_CHECKED;
    std::size_t b = static_cast<std::size_t>(m->start());
    std::size_t e = static_cast<std::size_t>(m->end());
    out.append(s.substr(last, b - last));
    out.append(fn(*m));
    last = e;
    ++done;
    if (e == b) {
      std::size_t n = next_cp(s, e);
      // The walk skips this character, so it is copied here: replacing x* by "-" in "ab" gives
      // "-a-b-".
      if (e < s.size()) out.append(s.substr(e, n - e));
      last = n > s.size() ? s.size() : n;
      pos = n;
    } else {
      pos = e;
    }
  }
  if (last < s.size()) out.append(s.substr(last));
  return out;
}

std::string Regex::sub(std::string_view repl, std::string_view s, std::size_t count) const {
  return sub_fn(
      [&](const Match& m) {
        std::string r;
        for (std::size_t i = 0; i < repl.size(); ++i) {
          char c = repl[i];
          if (c != '\\' || i + 1 >= repl.size()) {
            r.push_back(c);
            continue;
          }
          char d = repl[i + 1];
          if (d >= '0' && d <= '9') {
            int g = d - '0';
            ++i;
            // A second digit counts only if that group exists: with m.size() 3, \12 is group 1
            // followed by a literal 2.
            if (i + 1 < repl.size() && repl[i + 1] >= '0' && repl[i + 1] <= '9' &&
                g * 10 + (repl[i + 1] - '0') < m.size()) {
              g = g * 10 + (repl[i + 1] - '0');
              ++i;
            }
            r += m.str(g);
          } else if (d == 'g' && i + 2 < repl.size() && repl[i + 2] == '<') {
            // The brackets end the number, so \g<1>0 is group 1 and then a zero. std::stoi throws
            // if no number stands there.
            auto close = repl.find('>', i + 3);
            int g = std::stoi(std::string(repl.substr(i + 3, close - (i + 3))));
            r += m.str(g);
            i = close;
          } else if (d == 'n') {
            r.push_back('\n');
            ++i;
          } else if (d == 't') {
            r.push_back('\t');
            ++i;
          } else if (d == '\\') {
            r.push_back('\\');
            ++i;
          } else {
            // An unknown escape keeps its backslash; the next turn copies the character after it.
            r.push_back(c);
          }
        }
        return r;
      },
      s, count);
}

std::vector<std::string> Regex::split(std::string_view s) const {
  std::vector<std::string> out;
  std::size_t last = 0;
  for (const auto& m : find_all(s)) {
    std::size_t b = static_cast<std::size_t>(m.start());
    std::size_t e = static_cast<std::size_t>(m.end());
    // An empty match right after a separator would add an empty piece: ,* on "a,b" matches [1, 2)
    // and then empty at 2, which is skipped.
    if (b == e && b == last && b != 0) continue;
    if (b == e && b == 0) continue;
    out.emplace_back(s.substr(last, b - last));
    last = e;
  }
  // The tail is added even when empty, so the result has at least one piece.
  out.emplace_back(s.substr(last));
  return out;
}

}  // namespace velmora::text
