// Running one piece of work on several threads at once, for the few steps (writing and
// deflating a large part) that split a single job into independent pieces.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace velmora {

// Cores this process may run on (its affinity mask, which a container or taskset narrows),
// so that a parallel step starts no more threads than can run at once. At least 1.
unsigned usable_cores();

// Calls `work` on up to `threads` threads, this one included, and returns when every call
// has returned. `work` pulls its pieces from shared state, so a thread the system refuses
// to start only means fewer hands. `work` must not throw.
void run_on_threads(std::size_t threads, const std::function<void()>& work);

// Calls work(c, from, to) for each chunk c = [from, to) of [0, n), `chunk` items long, on up to
// `threads` threads (this one included), at least `per_thread` chunks to a thread (a chunk of
// little work is not worth a thread of its own); for a job of few chunks, on this thread alone. The
// chunks must be independent of each other. A chunk that throws ends only itself; when all
// are done the failure of the earliest failing chunk is rethrown, which is the failure a loop
// in order would have met first.
void for_chunks(std::size_t n, std::size_t chunk, std::size_t threads,
                const std::function<void(std::size_t c, std::size_t from, std::size_t to)>& work,
                std::size_t per_thread = 2);

// Runs independent jobs side by side, one to a thread, on up to `threads` threads (this one
// included); as with for_chunks, the failure of the earliest failing job is rethrown once all
// are done.
void side_by_side(std::span<const std::function<void()>> jobs, std::size_t threads);

// Starts `work` on a helper thread of its own when fewer than four such are running, and
// says whether it did; on false `work` was not run. For taking apart large structures (a
// document tree, a paper's paragraph records), which the step after need not wait for.
// `work` must not throw.
bool start_in_background(std::function<void()> work);

// Returns once no work started by start_in_background is still running (a benchmark keeps
// its runs from overlapping with the clean-up of the one before).
void wait_for_background();

// `v` is destroyed on a helper thread when one is free, else here and now.
template <class T>
void let_go(T&& v) {
  auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(v));
  if (!start_in_background([held]() mutable { held.reset(); })) held.reset();
}

}  // namespace velmora
