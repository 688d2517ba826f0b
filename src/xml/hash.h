// A cheap hash for the qualified names of one document. They share long namespace URIs and
// differ near the end (the local name) or, between versions of one vocabulary, in the middle
// ("…/2010/wordml" against "…/2012/wordml"), so the length, the middle word and the last 16
// bytes make a good key; the tables using it compare whole names, so a collision only costs
// a probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::xml::detail {

inline std::size_t name_hash(const char* s, std::size_t n) {
  std::uint64_t a = 0, b = 0, c = 0;
  if (n >= 16) {
    std::memcpy(&a, s + n - 8, 8);
    std::memcpy(&b, s + n - 16, 8);
    std::memcpy(&c, s + n / 2 - 4, 8);
  } else if (n >= 8) {
    std::memcpy(&a, s + n - 8, 8);
    std::memcpy(&b, s, 8);
  } else {
    std::memcpy(&a, s, n);
  }
  std::uint64_t h = (a ^ 0x9e3779b97f4a7c15ull) * 0xff51afd7ed558ccdull;
  h ^= (b + n) * 0xc4ceb9fe1a85ec53ull;
  h ^= (c ^ 0x2545f4914f6cdd1dull) * 0x100000001b3ull;
  h ^= h >> 31;
  h *= 0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace velmora::xml::detail
