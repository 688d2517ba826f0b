// Program entry: a first argument that names a command runs the command line and ends with
// its status; any other start belongs to the windows.
#include <cstdio>
#include <string>
#include <vector>

#include "app/docx_boot.h"
#include "cli/cli.h"

#ifdef VELMORA_HAS_GUI
namespace velmora::gui {
int run_windows(int argc, char** argv);  // the windowed start-up (Tk check, main window, loop)
}
#endif

int main(int argc, char** argv) {
  try {
    velmora::docx_boot::apply();
  } catch (...) {
    // Without the shipped templates the document layer keeps its own readers.
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Once a command is named, its outcome is the command's (0, 1 or 2, a failure as its JSON
  // result): the windows never start after it.
  if (velmora::cli::wants_cli(args)) return velmora::cli::run_cli(args);
#ifdef VELMORA_HAS_GUI
  return velmora::gui::run_windows(argc, argv);
#else
  std::fputs(velmora::cli::usage_all().c_str(), stderr);
  return 2;
#endif
}
