#include "app/assetpath.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/buildinfo.h"
#include "platform/user_temp.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.0.0"
#endif

namespace velmora::buildinfo {
const std::string_view APP_VERSION = VELMORA_VERSION;
}

namespace velmora::assetpath {

namespace fs = std::filesystem;

std::vector<std::string> _runtime_bases() {
  std::vector<std::string> out;
  std::string dir = platform::executable_dir();
  if (!dir.empty()) out.push_back(dir);
  return out;
}

std::string package_dir() {
  std::string dir = platform::executable_dir();
  return dir.empty() ? std::string() : (fs::path(dir) / "vlm_app").string();
}

std::string _asset_dir() { return package_dir() + "/assets"; }
std::string asset_dir() { return _asset_dir(); }

std::vector<std::string> candidates(const std::string& name) {
  // Without a known program folder there is no place an asset may come from.
  if (package_dir().empty()) return {};
  std::vector<fs::path> raw = {fs::path(package_dir()) / "assets" / name,
                               fs::path(package_dir()) / ".." / "assets" / name};
  for (const auto& base : _runtime_bases()) {
    raw.push_back(fs::path(base) / "assets" / name);
    raw.push_back(fs::path(base) / "vlm_app" / "assets" / name);
    raw.push_back(fs::path(base) / name);
  }
  std::vector<std::string> out;
  for (const auto& p : raw) {
    std::string n;
    try {
      n = p.lexically_normal().string();
    } catch (...) {
      continue;
    }
    bool dup = false;
    for (const auto& x : out) dup = dup || x == n;
    if (!dup) out.push_back(n);
  }
  return out;
}

std::optional<std::string> find_asset(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return std::nullopt;
  for (const auto& c : candidates(name)) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
  }
  return std::nullopt;
}

std::vector<std::string> missing_assets() {
  std::vector<std::string> out;
  for (const auto& n : REQUIRED_ASSETS)
    if (!find_asset(n)) out.push_back(n);
  return out;
}

}  // namespace velmora::assetpath
