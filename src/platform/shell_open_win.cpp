// The shell's open operation: the program the user chose for the file type, the folder
// window, the default browser or mail client.
#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include "platform/shell_open.h"
#include "platform/win_text.h"

namespace velmora::platform {

bool open_with_desktop(const std::string& target) {
  if (target.empty() || target.front() == '-') return false;
  // ShellExecute answers a value above 32 when it handed the target on.
  const HINSTANCE r = ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr,
                                    SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

}  // namespace velmora::platform

#endif  // _WIN32
