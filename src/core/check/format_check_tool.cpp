/*
 * Makes format_check::main a stand-alone program, with run_entry_as_program supplying the exit
 * status.
 */
#include "base/entry.h"
#include "core/check/format_check.h"

int main(int argc, char** argv) {
  return velmora::run_entry_as_program(&velmora::format_check::main, argc, argv);
}
