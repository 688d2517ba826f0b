/*
 * Asks the shell for the user's folders and writes .lnk files through its COM link object. The
 * folder getters share one lookup that turns failure into an empty string, while saving a link
 * throws at the first step that fails. Saving loads any old link, overwrites target, working
 * folder and icon, then stores it.
 */
#ifdef _WIN32

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>

#include "base/error.h"
#include "platform/shell_link.h"
#include "platform/win_text.h"

namespace velmora::platform {

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  // The shell allocates the buffer, and it must be freed even when the call fails; CoTaskMemFree
  // accepts null.
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

[[noreturn]] void fail(const char* step, HRESULT hr) {
  throw Error("ShortcutError", std::string(step) + "：" + error_text(static_cast<DWORD>(hr)));
}

}  // namespace

std::string known_desktop_dir() { return known_folder(FOLDERID_Desktop); }
std::string known_profile_dir() { return known_folder(FOLDERID_Profile); }
std::string known_roaming_app_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

void save_shell_link(const std::string& link, const std::string& target,
                     const std::string& working_dir, int icon_index) {
  // The shell's objects want an apartment on this thread; one that is already there (Tk's
  // thread may have one) is used as it is.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize; a
  // thread already in another mode returns a failure and is left alone.
  struct Uninit {
    bool active;
    ~Uninit() {
      if (active) CoUninitialize();
    }
  } uninit{SUCCEEDED(init)};
  {
    // Both pointers are released before uninit runs, also when fail throws, because COM objects
    // must not outlive the apartment.
    ComPtr<IShellLinkW> sl;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&sl.p));
    if (FAILED(hr)) fail("无法创建快捷方式对象", hr);
    ComPtr<IPersistFile> file;
    hr = sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
    if (FAILED(hr)) fail("无法创建快捷方式对象", hr);
    const std::wstring wlink = wide(link);
    // Loading has to precede the setters, or the old link's values would replace the new ones.
    const DWORD attrs = GetFileAttributesW(wlink.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
      file->Load(wlink.c_str(), STGM_READ);  // an unreadable old link is simply replaced
    const std::wstring wtarget = wide(target);
    if (FAILED(hr = sl->SetPath(wtarget.c_str()))) fail("无法设置快捷方式目标", hr);
    if (FAILED(hr = sl->SetWorkingDirectory(wide(working_dir).c_str())))
      fail("无法设置快捷方式起始位置", hr);
    if (FAILED(hr = sl->SetIconLocation(wtarget.c_str(), icon_index)))
      fail("无法设置快捷方式图标", hr);
    if (FAILED(hr = file->Save(wlink.c_str(), TRUE))) fail("无法保存快捷方式", hr);
  }
}

}  // namespace velmora::platform

#endif  // _WIN32
