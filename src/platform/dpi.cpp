#include "platform/dpi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora::platform {

bool set_process_dpi_aware() noexcept {
#ifdef _WIN32
  // Looked up at run time: Windows before 8.1 has no shcore.
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (!shcore) return false;
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  // Through the generic function type: GetProcAddress's own type matches no real entry.
  auto fn = reinterpret_cast<SetAwarenessFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
  bool ok = fn && SUCCEEDED(fn(1));
  FreeLibrary(shcore);
  return ok;
#else
  return false;
#endif
}

}  // namespace velmora::platform
