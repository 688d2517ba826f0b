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

}  // namespace velmora
