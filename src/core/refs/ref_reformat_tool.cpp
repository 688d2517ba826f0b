// The program ref-reformat: the reference reformatter's command line as an executable.
#include "base/entry.h"
#include "core/refs/ref_reformat.h"

int main(int argc, char** argv) {
  return velmora::run_entry_as_program(&velmora::ref_reformat::main, argc, argv);
}
