/*
 * Runs the engine's command-line entry as a program, returning the runner's result as exit status.
 */
#include "base/entry.h"
#include "core/fix/headings_fix.h"

int main(int argc, char** argv) {
  return velmora::run_entry_as_program(&velmora::headings_fix::main, argc, argv);
}
