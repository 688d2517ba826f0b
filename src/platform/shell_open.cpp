// POSIX; the Windows form is in shell_open_win.cpp.
#ifndef _WIN32
#include "platform/shell_open.h"

#include "platform/process.h"

namespace velmora::platform {

bool open_with_desktop(const std::string& target) {
  if (target.empty() || target.front() == '-') return false;
  auto opener = find_executable("xdg-open");
  if (!opener) return false;
  return spawn_detached({*opener, target});
}

}  // namespace velmora::platform

#endif  // _WIN32
