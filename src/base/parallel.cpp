/*
 * Spreads a job over short-lived threads, or hands one piece of work to a detached thread. In
 * for_chunks the threads draw chunk numbers from one atomic counter, so a slow chunk holds up only
 * the thread that took it. Background work shares a process-wide count, raised before its thread
 * starts and lowered as its last step; wait_for_background polls that count.
 */
#include "base/parallel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

unsigned usable_cores() {
#ifdef _WIN32
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    int n = 0;
    // Each turn clears the lowest set bit, so the loop runs once per core: 1011 takes three turns.
    for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++n;
    if (n > 0) return static_cast<unsigned>(n);
  }
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::atomic<int> background_running{0};
constexpr int kMaxBackground = 4;
}  // namespace

bool start_in_background(std::function<void()> work) {
  // Counting first and undoing on refusal keeps two callers from both taking the last slot.
  if (background_running.fetch_add(1) >= kMaxBackground) {
    background_running.fetch_sub(1);
    return false;
  }
  try {
    std::thread([w = std::move(work)]() mutable {
      w();
      w = nullptr;  // what the work holds goes before the count says it is done
      background_running.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    // The lambda never ran, so its own decrement is missing; without this one wait_for_background
    // would never return.
    background_running.fetch_sub(1);
    return false;
  }
  return true;
}

void wait_for_background() {
  while (background_running.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void run_on_threads(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; this thread does the rest
    }
  }
  // An exception here would skip the joins, and destroying a joinable thread terminates the
  // process.
  work();
  for (auto& t : helpers) t.join();
}

void for_chunks(std::size_t n, std::size_t chunk, std::size_t threads,
                const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
                std::size_t per_thread) {
  if (n == 0) return;
  chunk = std::max<std::size_t>(chunk, 1);
  // Rounded up: 10 items in chunks of 4 make 3 chunks, the last being [8, 10).
  const std::size_t chunks = (n + chunk - 1) / chunk;
  std::vector<std::exception_ptr> failed(chunks);
  std::atomic<std::size_t> next{0};
  auto pull = [&] {
    for (;;) {
      const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= chunks) return;
      try {
        work(c, c * chunk, std::min(n, (c + 1) * chunk));
      } catch (...) {
        // Each chunk has its own slot, so no lock is needed.
        failed[c] = std::current_exception();
      }
    }
  };
  // With per_thread 2, 5 chunks get at most 2 threads and 3 chunks stay on this one.
  const std::size_t hands = std::min(threads, chunks / std::max<std::size_t>(per_thread, 1));
  if (hands > 1)
    run_on_threads(hands, pull);
  else
    pull();
  for (auto& f : failed)
    if (f) std::rethrow_exception(f);
}

void side_by_side(std::span<const std::function<void()>> jobs, std::size_t threads) {
  for_chunks(jobs.size(), 1, threads, [&](std::size_t c, std::size_t, std::size_t) { jobs[c](); }, 1);
}

}  // namespace velmora
