// Opening a file, folder or web address with the desktop's default program.
#pragma once

#include <string>

namespace velmora::platform {

// Hands `target` to the desktop opener (xdg-open found on the absolute entries of PATH) as
// one argument, never through a shell, so no character of it can become a command. A target
// starting with "-" is refused (it would read as an option). True when the opener started
// and did not report a failure.
bool open_with_desktop(const std::string& target);

}  // namespace velmora::platform
