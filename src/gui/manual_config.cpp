// The manual form values remembered per user, and their restore at start-up. Nothing here
// reaches the user: failures end up in the diagnostic list at most.
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "gui/app.h"
#include "gui/manual_form.h"
#include "gui/profile_review.h"
#include "platform/user_temp.h"
#ifdef _WIN32
#include "platform/shell_link.h"
#endif

namespace velmora::gui {

using Json = nlohmann::ordered_json;

namespace {

std::string home_dir() {
#ifdef _WIN32
  // The user's profile folder; Windows sets no HOME of its own.
  if (std::string p = platform::known_profile_dir(); !p.empty()) return p;
  const char* h = std::getenv("USERPROFILE");
  if (h && *h) return h;
#else
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
#endif
  return ".";
}

// Only a hand-edited file holds anything but form keys with texts or true; such a file is
// not used (the form starts empty) rather than half understood.
bool usable_values(const Json& values) {
  if (!values.is_object()) return false;
  for (const auto& [key, v] : values.items())
    if (!v.is_string() && !v.is_boolean()) return false;
  return true;
}

bool truthy(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

}  // namespace

std::string App::_manual_config_path() {
  return (std::filesystem::path(home_dir()) / ".vlm_desktop" / "manual_profile.json").string();
}

void App::_save_manual_config(const Json& values) {
  try {
    std::filesystem::path path(_manual_config_path());
    std::filesystem::create_directories(path.parent_path());
    // Written beside and renamed over the old file: a failed save keeps the old one whole.
    files::write_text_file_atomic(path.string(), manual_config_text(values));
  } catch (const std::exception& e) {
    _debug(std::string("[手动配置保存失败] ") + e.what());
  }
}

std::optional<Json> App::_load_manual_config() {
  try {
    std::string path = _manual_config_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return parse_json(files::read_file(path), path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void App::_delete_manual_config() {
  std::error_code ec;
  std::string path = _manual_config_path();
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

void App::_restore_manual_config() {
  std::optional<Json> cfg = _load_manual_config();
  if (!cfg || !truthy(*cfg)) return;
  Json values = Json::object();
  if (cfg->is_object() && cfg->contains("values")) values = (*cfg)["values"];
  if (!cfg->is_object() || !usable_values(values)) {
    _debug("[手动配置读取失败] 记住的手动配置不是有效的表单内容，已忽略");
    return;
  }
  _manual_form_values = values;
  _manual_remember = true;
  input_mode.set("manual");
  _set_input_mode();
  // Values kept by an earlier version that the profile check refuses are not used by
  // themselves: the form opens with them, and says what to correct, when the student opens it.
  if (auto faults = manual_value_faults(_manual_form_values); !faults.empty()) {
    _debug("[手动配置未自动载入] " + faults.front().second);
    _refresh_wizard();
    _refresh_manual_status();
    return;
  }
  Json profile = _build_manual_profile(_manual_form_values);
  try {
    std::string path = platform::user_temp_dir() + "/" + MANUAL_AUTOLOAD_NAME;
    write_profile_file(path, profile);
    manual_profile_path = path;
    _manual_filled = true;
    profile_path.set(path);
    _profile_confirmed = true;
  } catch (const std::exception& e) {
    _debug(std::string("[手动配置自动载入失败] ") + e.what());
  }
  _update_profile_box();
  _refresh_wizard();
  _refresh_manual_status();
}

}  // namespace velmora::gui
