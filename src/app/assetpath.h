// Asset files (icons, images, the CA bundle) of the installed program. They are looked up
// only in places derived from the real path of the running executable: never beside
// argument 0 or in the working folder, which whoever starts the program can choose (a CA
// bundle planted there would decide whom the update check trusts). A missing asset is no
// error here; the caller decides.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::assetpath {

inline const std::vector<std::string> REQUIRED_ASSETS = {
    "brand_mark.png",  "icon.png",       "icon.ico",           "icon.icns",
    "qrcode.png",      "gz_qrcode.png",  "kf_qrcode.png",      "miniapp_qrcode.png",
    "cacert.pem",      "student_background.png", "seal_student.png"};

// Files that must not ship with this edition, and names of layout mock-up images: lists for
// the release checks, read by nothing in the program and empty in this edition.
inline const std::vector<std::string> FORBIDDEN_ASSETS = {};
inline const std::vector<std::string> MOCKUP_UPLOAD_NAMES = {};

// The package folder "vlm_app" beside the executable, absolute ("" when the system does not
// tell where the executable is).
std::string package_dir();
// package_dir() + "/assets" (not normalised, not tested).
std::string asset_dir();
std::string _asset_dir();
// The executable's folder (one entry; none when the system does not tell).
std::vector<std::string> _runtime_bases();

// Candidate paths for `name`, absolute and normalised, most likely first, without duplicates.
std::vector<std::string> candidates(const std::string& name);
// The first candidate that is a regular file, or none. A name with a folder part or ".." is
// no asset name and gives none.
std::optional<std::string> find_asset(const std::string& name);
// REQUIRED_ASSETS that find_asset does not find, in table order.
std::vector<std::string> missing_assets();

}  // namespace velmora::assetpath
