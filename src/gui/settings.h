// Constants and settings of the desktop program shared by its windows.
#pragma once

#include <string>

namespace velmora::gui {

// The desktop program's version (the build's one version number), shown in the status bar and
// compared by the update check.
extern const char* const APP_VERSION;

// The public account where users leave a message (a setting).
inline constexpr const char* WECHAT_NAME = "Velmora论文助手";

// Appended to the error boxes of the fix step and of the export: a paragraph of its own.
inline const std::string HELP_HINT =
    std::string("\n\n遇到问题？看帮助或关注公众号【") + WECHAT_NAME + "】留言。";

}  // namespace velmora::gui
