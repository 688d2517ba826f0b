// A system error message that needs no window toolkit.
#pragma once

#include <string>

namespace velmora::platform {

// Windows: MessageBoxW with no owner, the stop icon and one OK button; returns when the user
// closed it. Returns false when no such box can be shown (any other system), so the caller
// writes the message elsewhere.
bool show_error_box(const std::string& caption, const std::string& message) noexcept;

}  // namespace velmora::platform
