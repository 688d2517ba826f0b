// Linked into the thin executables only (see velmora_tool in CMakeLists.txt): each runs one
// engine entry and ends, so the trees of a large document are left to the end of the
// process instead of being taken apart element by element first.
#include "base/entry.h"

namespace {

const bool marked = (velmora::set_process_ends_after_work(true), true);

}  // namespace
