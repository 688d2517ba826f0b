// Chunked work on several threads: every item once, and failures as an ordered loop meets them.
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(Parallel, EveryItemOnceInItsChunk) {
  for (std::size_t n : {0u, 1u, 7u, 128u, 5000u}) {
    std::vector<std::atomic<int>> seen(n);
    std::vector<std::pair<std::size_t, std::size_t>> spans((n + 63) / 64);
    for_chunks(n, 64, 8, [&](std::size_t c, std::size_t from, std::size_t to) {
      spans[c] = {from, to};
      for (std::size_t i = from; i < to; ++i) ++seen[i];
    });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i].load(), 1) << n << " " << i;
    for (std::size_t c = 0; c < spans.size(); ++c) {
      EXPECT_EQ(spans[c].first, c * 64);
      EXPECT_EQ(spans[c].second, std::min(n, c * 64 + 64));
    }
  }
}

TEST(Parallel, EarliestFailingChunkIsRethrownAfterAllRan) {
  std::atomic<int> ran{0};
  try {
    for_chunks(100 * 16, 16, 8, [&](std::size_t c, std::size_t, std::size_t) {
      ++ran;
      if (c == 71 || c == 30 || c == 95) throw std::runtime_error("chunk " + std::to_string(c));
    });
    FAIL() << "no failure came back";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk 30");
  }
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
}  // namespace velmora
