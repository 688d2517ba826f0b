/*
 * Runs the profile builder's command line as a standalone program.
 */
#include "base/entry.h"
#include "core/profile/format_profile.h"

int main(int argc, char** argv) {
  return velmora::run_entry_as_program(&velmora::format_profile::main, argc, argv);
}
