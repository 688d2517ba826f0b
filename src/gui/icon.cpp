/*
 * Locates the icon files in a folder beside the running program, gives one of them to Tk as a
 * window's icon, and judges from a program path whether it is a packaged copy. Applying an icon
 * takes the .ico route or the PNG route, depending on the windowing system Tk reports. Only the
 * PNG route records its photo image in a shared map keyed by window, which the lookup function
 * reads.
 */
#include "gui/icon.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "base/text.h"
#include "gui/tk.h"
#include "platform/user_temp.h"

namespace velmora::gui {

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string>& icon_refs() {
  static std::map<std::string, std::string> refs;
  return refs;
}

std::string exe_path() { return platform::executable_path(); }

// The error_code overload makes an unreadable path count as no file instead of throwing.
bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

// With the program at /opt/x/velmora this gives /opt/x/vlm_app; an empty program path falls back
// to the current directory.
std::string HERE() {
  std::string exe = exe_path();
  fs::path dir = exe.empty() ? fs::current_path() : fs::path(exe).parent_path();
  return (dir / "vlm_app").string();
}

std::string ICON() { return (fs::path(HERE()) / "assets" / "icon.png").string(); }
std::string ICON_ICO() { return (fs::path(HERE()) / "assets" / "icon.ico").string(); }

void _apply_app_icon(tk::Interp& tk, const std::string& win, bool as_default,
                     const IconFiles& files) {
  try {
    bool win32 = tk.call({"tk", "windowingsystem"}) == "win32";
    // A win32 run without the .ico falls through to the PNG.
    if (win32 && is_file(files.ico)) {
      tk::Words words{"wm", "iconbitmap", win};
      if (as_default) words.insert(words.end(), {"-default", files.ico});
      else words.push_back(files.ico);
      tk.call(words);
      return;
    }
    if (!is_file(files.png)) return;
    std::string image = tk.call({"image", "create", "photo", "-file", files.png});
    tk.call({"wm", "iconphoto", win, image});
    if (as_default) tk.call({"wm", "iconphoto", win, "-default", image});
    // Reached only after the Tk calls succeed, so a failure leaves any earlier entry for this
    // window as it was.
    icon_refs()[win] = image;
  } catch (const std::exception&) {
    // Tk's default icon stays; nothing is reported.
  }
}

std::string _app_icon_ref(const std::string& win) {
  auto it = icon_refs().find(win);
  return it == icon_refs().end() ? std::string() : it->second;
}

bool _is_frozen_exe_path(const std::string& exe) {
  if (exe.empty()) return false;
  fs::path p(exe);
  std::error_code ec;
  // On Linux the packaged program is the bare "velmora" with its package folder beside it.
  bool packaged_name = text::ends_with(text::lower(p.filename().string()), ".exe") ||
                       (p.filename() == "velmora" && fs::is_directory(p.parent_path() / "vlm_app", ec));
  if (!packaged_name) return false;
  // A build tree (development run) has the build system's cache beside the program.
  return !fs::exists(p.parent_path() / "CMakeCache.txt", ec);
}

bool _is_frozen_exe() { return _is_frozen_exe_path(exe_path()); }

}  // namespace velmora::gui
