// The packaged program's desktop shortcut: a shell link (.lnk) on Windows, a .desktop
// launcher on Linux, on the user's desktop; made once by itself shortly after the first start
// and again from the "桌面图标" link.
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/assetpath.h"
#include "base/files.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/icon.h"
#include "gui/settings.h"
#include "platform/user_temp.h"
#ifdef _WIN32
#include "platform/shell_link.h"
#endif

namespace fs = std::filesystem;

namespace velmora::gui {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

#ifdef _WIN32
// The user's profile folder, as the shell names it.
std::string home_dir() {
  std::string h = platform::known_profile_dir();
  return h.empty() ? env("USERPROFILE") : h;
}

// A folder path named by a variable: only a full one ("C:\...", "\\server\..."), never one
// relative to the working folder that whoever starts the program chooses.
bool absolute_windows_path(const std::string& p) {
  return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) ||
         (p.size() >= 2 && p[0] == '\\' && p[1] == '\\');
}

constexpr const char* SHORTCUT_SUFFIX = ".lnk";
#else
// The user's home folder: $HOME when it is absolute, else the account's entry.
std::string home_dir() {
  std::string h = env("HOME");
  if (!h.empty() && h.front() == '/') return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return "";
}

constexpr const char* SHORTCUT_SUFFIX = ".desktop";
#endif

// A value of the Exec key: quoted, with the characters the desktop-entry format reserves
// inside quotes escaped, and "%" doubled (it introduces field codes).
std::string exec_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += "\\\\";
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Other string values: backslash, line breaks and tabs escaped.
std::string entry_value(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

std::string _user_config_dir() {
#ifdef _WIN32
  // The roaming application-data folder: %APPDATA%, else where the shell says it is.
  std::string a = env("APPDATA");
  if (absolute_windows_path(a)) return a;
  return platform::known_roaming_app_data_dir();
#else
  std::string x = env("XDG_CONFIG_HOME");
  if (!x.empty() && x.front() == '/') return x;
  std::string h = home_dir();
  return h.empty() ? std::string() : h + "/.config";
#endif
}

std::string _shortcut_flag_path() {
  // Never the working folder: whoever starts the program chooses that one.
  std::string base = _user_config_dir();
  if (base.empty()) return "";
  return files::utf8_path(files::native_path(base) / SHORTCUT_FLAG_TAG / "shortcut_auto.txt");
}

std::string _desktop_entry(const std::string& exe, const std::string& icon) {
  std::string s = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" +
                  entry_value(APP_SHORTCUT_NAME) + "\nExec=" + exec_quoted(exe) +
                  "\nPath=" + entry_value(fs::path(exe).parent_path().string()) + "\n";
  if (!icon.empty()) s += "Icon=" + entry_value(icon) + "\n";
  s += "Terminal=false\nCategories=Office;\n";
  return s;
}

std::string App::_desktop_dir() {
  // The desktop the user's session names (also when it is moved elsewhere), else ~/Desktop.
  std::string home = home_dir();
#ifdef _WIN32
  if (std::string d = platform::known_desktop_dir(); !d.empty()) return d;
#else
  try {
    std::string dirs = _user_config_dir() + "/user-dirs.dirs";
    std::error_code ec;
    if (fs::is_regular_file(dirs, ec)) {
      for (const auto& raw : text::split(files::read_file(dirs), "\n")) {
        std::string line = text::strip(raw);
        const std::string key = "XDG_DESKTOP_DIR=";
        if (!text::starts_with(line, key)) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (text::starts_with(v, "$HOME")) v = home + v.substr(5);
        if (!v.empty() && v.front() == '/') return v;
      }
    }
  } catch (const std::exception&) {
    // Fall back to the home folder's desktop.
  }
#endif
  return files::utf8_path(files::native_path(home) / "Desktop");
}

std::string App::_desktop_shortcut_path() {
  // UTF-8 both ways: a Windows desktop lies under the user's name, often a Chinese one.
  return files::utf8_path(files::native_path(_desktop_dir()) /
                          (std::string(APP_SHORTCUT_NAME) + SHORTCUT_SUFFIX));
}

bool App::_desktop_shortcut_exists() {
  try {
    std::error_code ec;
    return fs::is_regular_file(files::native_path(_desktop_shortcut_path()), ec);
  } catch (...) {
    return false;
  }
}

bool App::_create_desktop_shortcut(bool silent) {
  if (!_is_frozen_exe()) return false;
  try {
    std::string exe = platform::executable_path();
    if (exe.empty()) throw Error("FileError", "无法确定程序所在位置");
    std::string link = _desktop_shortcut_path();
    fs::create_directories(files::native_path(link).parent_path());
#ifdef _WIN32
    // Target, start folder and the program's own first icon; nothing else is set.
    platform::save_shell_link(link, exe, exe.substr(0, exe.find_last_of("\\/")), 0);
#else
    std::string icon;
    if (auto p = assetpath::find_asset("icon.png")) icon = *p;
    files::write_file_atomic(link, _desktop_entry(exe, icon));
    // Desktops start only launchers their owner may execute.
    fs::permissions(link, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
#endif
    if (!silent)
      _message("info", "桌面快捷方式",
               std::string("已创建「") + APP_SHORTCUT_NAME + "」桌面快捷方式，双击即可打开。");
    return true;
  } catch (const std::exception& e) {
    if (!silent)
      _message("error", "创建失败",
               std::string("自动创建失败：") + e.what() +
                   "\n\n请手动：右键主程序 → 发送到 → 桌面快捷方式。");
    return false;
  }
}

void App::_maybe_auto_shortcut() {
  try {
    if (!_is_frozen_exe()) return;
    if (_desktop_shortcut_exists()) return;
    std::string flag = _shortcut_flag_path();
    if (flag.empty()) return;
    std::error_code ec;
    if (fs::is_regular_file(files::native_path(flag), ec)) return;
    fs::create_directories(files::native_path(flag).parent_path());
    files::write_file_atomic(flag, "1");
    _create_desktop_shortcut(true);
  } catch (...) {
    // The automatic path is silent.
  }
}

}  // namespace velmora::gui
