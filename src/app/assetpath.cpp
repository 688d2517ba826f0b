/*
 * Turns an asset name into the path of an existing file by trying a fixed list of places around
 * the executable. find_asset refuses names that could lead elsewhere, then returns the first path
 * from candidates that files::identify accepts. missing_assets runs the same search for each
 * required name. Nothing is cached here, so every call builds the list and looks at the disk
 * again.
 */
#include "app/assetpath.h"

#include <filesystem>

#include "app/buildinfo.h"
#include "base/files.h"
#include "platform/user_temp.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.0.0"
#endif

namespace velmora::buildinfo {
const std::string_view APP_VERSION = VELMORA_VERSION;
}

namespace velmora::assetpath {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 strings; std::filesystem on Windows would read a narrow string in the ANSI
// code page, which cannot spell every folder name.
fs::path native(const std::string& utf8) { return files::native_path(utf8); }
std::string utf8(const fs::path& p) { return files::utf8_path(p); }

}  // namespace

std::vector<std::string> _runtime_bases() {
  std::vector<std::string> out;
  std::string dir = platform::executable_dir();
  if (!dir.empty()) out.push_back(dir);
  return out;
}

std::string package_dir() {
  std::string dir = platform::executable_dir();
  return dir.empty() ? std::string() : utf8(native(dir) / "vlm_app");
}

std::string _asset_dir() { return package_dir() + "/assets"; }
std::string asset_dir() { return _asset_dir(); }

std::vector<std::string> candidates(const std::string& name) {
  // Without a known program folder there is no place an asset may come from.
  if (package_dir().empty()) return {};
  const fs::path file = native(name);
  // Several entries meet after normalising. With the program in /opt/v, these two become
  // /opt/v/vlm_app/assets and /opt/v/assets, which the loop below adds again, so five raw paths
  // leave three.
  std::vector<fs::path> raw = {native(package_dir()) / "assets" / file,
                               native(package_dir()) / ".." / "assets" / file};
  for (const auto& base : _runtime_bases()) {
    raw.push_back(native(base) / "assets" / file);
    raw.push_back(native(base) / "vlm_app" / "assets" / file);
    raw.push_back(native(base) / file);
  }
  std::vector<std::string> out;
  for (const auto& p : raw) {
    std::string n;
    // A path that cannot be converted drops only itself; the other candidates still count.
    try {
      n = utf8(p.lexically_normal());
    } catch (...) {
      continue;
    }
    bool dup = false;
    for (const auto& x : out) dup = dup || x == n;
    if (!dup) out.push_back(n);
  }
  return out;
}

// Both separators are refused on every platform, so ".." can only matter as the whole name.
std::optional<std::string> find_asset(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    return std::nullopt;
  for (const auto& c : candidates(name)) {
    if (files::identify(c)) return c;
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
