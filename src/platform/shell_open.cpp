// POSIX; the Windows form is in shell_open_win.cpp.
#ifndef _WIN32
#include "platform/shell_open.h"

#include <optional>

#include "platform/process.h"

namespace velmora::platform {

namespace {

std::optional<std::string> opener_for(const std::string& target) {
  if (target.empty() || target.front() == '-') return std::nullopt;
  return find_executable("xdg-open");
}

}  // namespace

bool open_with_desktop(const std::string& target) {
  auto opener = opener_for(target);
  return opener && spawn_detached({*opener, target});
}

bool open_with_desktop_checked(const std::string& target, int wait_ms) {
  auto opener = opener_for(target);
  return opener && spawn_detached_checked({*opener, target}, wait_ms);
}

}  // namespace velmora::platform

#endif  // _WIN32
