/*
 * Shows an error in the system's own message box on Windows, and on other systems reports that
 * none was shown.
 */
#include "platform/message_box.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora::platform {

#ifdef _WIN32
namespace {
std::wstring widen(const std::string& s) {
  // The first call only counts the UTF-16 units and the second fills the string; empty input gives
  // n = 0 and an empty result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace
#endif

bool show_error_box(const std::string& caption, const std::string& message) noexcept {
#ifdef _WIN32
  try {
    MessageBoxW(nullptr, widen(message).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
    return true;
  } catch (...) {
    return false;
  }
#else
  (void)caption;
  (void)message;
  return false;
#endif
}

}  // namespace velmora::platform
