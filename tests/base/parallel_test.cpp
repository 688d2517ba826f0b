// Chunked work on several threads: every item once, and failures as an ordered loop meets them;
// work handed to the background.
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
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

// What is let go is destroyed, on a helper thread or, past the few helpers, at once; waiting
// for the background returns only when every one is gone.
std::atomic<int> alive{0};
struct Tracked {
  Tracked() { ++alive; }
  Tracked(Tracked&&) noexcept { ++alive; }
  Tracked(const Tracked&) = delete;
  ~Tracked() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --alive;
  }
};

TEST(Parallel, EverythingLetGoIsDestroyed) {
  for (int i = 0; i < 12; ++i) let_go(Tracked{});
  std::vector<Tracked> many(3);
  let_go(std::move(many));
  wait_for_background();
  EXPECT_EQ(alive.load(), 0);
}

}  // namespace
}  // namespace velmora
