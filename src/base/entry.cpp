#include "base/entry.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <new>

#include "base/error.h"

namespace velmora {

namespace {
std::atomic<bool> ends_after_work{false};
}  // namespace

bool process_ends_after_work() { return ends_after_work.load(std::memory_order_relaxed); }

void set_process_ends_after_work(bool ends) { ends_after_work.store(ends, std::memory_order_relaxed); }

int run_entry_as_program(EngineEntry entry, int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    int rc = entry(args, std::cout);
    std::cout.flush();
    return rc;
  } catch (const ExitRequest& e) {
    std::cout.flush();
    return e.status();
  } catch (const Error& e) {
    std::cout.flush();
    std::cerr << e.kind() << ": " << e.message() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "MemoryError: 内存不足，无法完成处理。\n";
    return 1;
  } catch (const std::exception& e) {
    // A fault of ours, not of the input: still end with a message and a status rather
    // than an abort, so a wrapper script sees a plain failure.
    std::cout.flush();
    std::cerr << "InternalError: 处理时发生内部错误：" << e.what() << "\n";
    return 1;
  }
}

}  // namespace velmora
