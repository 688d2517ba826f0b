// The command-line entry every engine offers. argv[0] is the engine's script name; the entry
// prints its result on `out` (a string stream when called in process) and returns a status,
// or throws ExitRequest for a usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velmora {

using EngineEntry = int (*)(const std::vector<std::string>& argv, std::ostream& out);

// Runs an entry as a thin executable would: collects argv, prints to std::cout, turns an
// ExitRequest into its status and a velmora::Error into "kind: message" on stderr with 1;
// any other exception also ends with a message on stderr and status 1, never an abort.
int run_entry_as_program(EngineEntry entry, int argc, char** argv);

// True in a process that ends as soon as its one piece of work is done (a thin executable
// links src/base/thin_program.cpp, which says so): large structures then need not be taken
// apart at the end, exit hands their memory back at once. False everywhere else (the
// program, the service, the tests).
bool process_ends_after_work();
void set_process_ends_after_work(bool ends);

}  // namespace velmora
