// Linked into the thin executables only (see velmora_tool in CMakeLists.txt): each runs one
// engine entry and ends, so the trees of a large document are left to the end of the
// process instead of being taken apart element by element first, and the heap grows in
// large steps: a large part is parsed on several threads, each growing its own heap, and
// growing it a little at a time makes them queue in the kernel.
#include <malloc.h>

#include "base/entry.h"

namespace {

bool mark() {
  velmora::set_process_ends_after_work(true);
#ifdef M_TOP_PAD
  mallopt(M_TOP_PAD, 64 << 20);
#endif
  return true;
}

const bool marked = mark();

}  // namespace
