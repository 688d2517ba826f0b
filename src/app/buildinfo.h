// The program's version text, set by the build from the project version (the VERSION file and
// the windows' constant come from the same place).
#pragma once

#include <string_view>

namespace velmora::buildinfo {

extern const std::string_view APP_VERSION;

}  // namespace velmora::buildinfo
