// The Windows shell's side of the desktop shortcut: the folders it names for the user, and
// shell links (.lnk). Windows only: elsewhere the desktop program writes a .desktop launcher
// (gui/shortcut.cpp) and finds the folders by the desktop's own rules.
#pragma once
#ifdef _WIN32

#include <string>

namespace velmora::platform {

// The user's folders as the shell names them, redirected ones included (a desktop moved into
// a synchronised folder, say); "" when the shell does not say.
std::string known_desktop_dir();
std::string known_profile_dir();
std::string known_roaming_app_data_dir();

// Writes the shell link `link` to `target`, started in `working_dir`, showing the icon
// `icon_index` of `target`. An existing link of that name is loaded first, so that it keeps
// every property besides these three. Throws velmora::Error ("ShortcutError") with the
// system's reason.
void save_shell_link(const std::string& link, const std::string& target,
                     const std::string& working_dir, int icon_index);

}  // namespace velmora::platform

#endif  // _WIN32
