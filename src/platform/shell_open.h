// Opening a file, folder or web address with the desktop's default program.
#pragma once

#include <string>

namespace velmora::platform {

// Hands `target` to the desktop opener (xdg-open found on the absolute entries of PATH) as
// one argument, never through a shell, so no character of it can become a command. A target
// starting with "-" is refused (it would read as an option). Returns at once, without waiting
// for the opener (which may take seconds to start a browser or file manager): true when the
// opener was started.
bool open_with_desktop(const std::string& target);

// The same, but waits at most `wait_ms` for the opener to report a failure: false when it
// could not be started or ended within that time with a failure status. For a caller that
// must tell the user whether the program it needs could be started (the mail client).
bool open_with_desktop_checked(const std::string& target, int wait_ms);

}  // namespace velmora::platform
