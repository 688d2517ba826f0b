#include "base/entry.h"

#include <iostream>

#include "base/error.h"

namespace velmora {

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
  }
}

}  // namespace velmora
