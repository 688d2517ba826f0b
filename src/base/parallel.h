// Running one piece of work on several threads at once, for the few steps (writing and
// deflating a large part) that split a single job into independent pieces.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

// Cores this process may run on (its affinity mask, which a container or taskset narrows),
// so that a parallel step starts no more threads than can run at once. At least 1.
unsigned usable_cores();

// Calls `work` on up to `threads` threads, this one included, and returns when every call
// has returned. `work` pulls its pieces from shared state, so a thread the system refuses
// to start only means fewer hands. `work` must not throw.
void run_on_threads(std::size_t threads, const std::function<void()>& work);

}  // namespace velmora
