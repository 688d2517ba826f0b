// The application icon and the test for the packaged desktop executable.
#pragma once

#include <string>

namespace velmora::gui {

namespace tk {
class Interp;
}

// The folder of the window module's own files: `vlm_app` beside the executable (the shipped
// layout, which the build tree copies).
std::string HERE();
std::string ICON();      // assets/icon.png under HERE
std::string ICON_ICO();  // assets/icon.ico under HERE (Windows only)

struct IconFiles {
  std::string ico;
  std::string png;
};

// Puts the application icon on the toplevel `win`; with `as_default` every toplevel created
// later gets it too. Never raises: a missing or unreadable file leaves Tk's own icon.
// The .ico is only tried by the Windows port of Tk; X11 cannot load it and takes the PNG.
void _apply_app_icon(tk::Interp& tk, const std::string& win, bool as_default = false,
                     const IconFiles& files = {ICON_ICO(), ICON()});
// The photo image that keeps `win`'s icon alive, or empty when it has none.
std::string _app_icon_ref(const std::string& win);

// True only when the program runs as the packaged desktop executable (Windows); a build-tree
// run and every other system give false.
bool _is_frozen_exe();
bool _is_frozen_exe_path(const std::string& exe_path);

}  // namespace velmora::gui
