// Constants and settings of the desktop program shared by its windows.
#pragma once

#include <string>

namespace velmora::gui {

// The desktop program's version (the build's one version number), shown in the status bar and
// compared by the update check.
extern const char* const APP_VERSION;

// The public account where users leave a message (a setting).
inline constexpr const char* WECHAT_NAME = "Velmora论文助手";

// Its identifier, the product's web site and the link text that names it (settings). The
// contact mail address is the one the feedback fallback writes to (online::about_mail()).
inline constexpr const char* WECHAT_ID = "velmora_lunwen";
inline constexpr const char* OFFICIAL_SITE = "https://velmora.cn";
inline constexpr const char* OFFICIAL_SITE_TEXT = "官网：velmora.cn";

// The Windows-only notes of the about and help windows (SmartScreen) are shown on Windows.
#ifdef _WIN32
inline constexpr bool _IS_WINDOWS = true;
#else
inline constexpr bool _IS_WINDOWS = false;
#endif

// The desktop shortcut's name and the program's folder for its first-start flag.
inline constexpr const char* APP_SHORTCUT_NAME = "Velmora";
inline constexpr const char* SHORTCUT_FLAG_TAG = "Corvessa";

// Appended to the error boxes of the fix step and of the export: a paragraph of its own.
inline const std::string HELP_HINT =
    std::string("\n\n遇到问题？看帮助或关注公众号【") + WECHAT_NAME + "】留言。";

}  // namespace velmora::gui
