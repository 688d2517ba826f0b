// Program entry: a first argument that names a command runs the command line; any other
// start belongs to the windows.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/docx_boot.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
  try {
    velmora::docx_boot::apply();
  } catch (...) {
    // Without the shipped templates the document layer keeps its own readers.
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (velmora::cli::wants_cli(args)) {
    // Once a command was named, its outcome is the command's (0, 1 or 2): the windows
    // never start after it.
    return velmora::cli::run_cli(args);
  }
  // The windows are not part of this build: name the commands instead.
  std::fputs(velmora::cli::usage_all().c_str(), stderr);
  return 2;
}
