/*
 * Runs the format checker's own main as a standalone command-line program.
 */
#include "base/entry.h"
#include "core/check/format_checker.h"

int main(int argc, char** argv) {
  return velmora::run_entry_as_program(&velmora::format_checker::main, argc, argv);
}
