// Small operations that keep the wizard's shared state consistent: the status line of the
// steps card, the diagnostic list, the profile box and the three-line default.
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"

namespace velmora::gui {

namespace {

constexpr std::size_t MAX_MSGS = 200;

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// JSON truth as the profile writer means it: null, false, 0, "" and empty containers are false.
bool truthy(const nlohmann::ordered_json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

}  // namespace

void App::_on_three_line_toggle() { _three_line_touched = true; }

void App::_sync_three_line_default() {
  if (_three_line_touched) return;
  // An unknown verdict counts as a request to convert: only an explicit false from the
  // profile turns the option off.
  bool value = true;
  try {
    std::string path = text::strip(profile_path.get());
    if (is_regular_file(path)) {
      auto root_doc = parse_json(files::read_file(path), path);
      if (!truthy(root_doc)) root_doc = nlohmann::ordered_json::object();
      if (!root_doc.is_object()) throw std::runtime_error("profile root is not an object");
      nlohmann::ordered_json tables = root_doc.contains("tables") ? root_doc["tables"]
                                                                 : nlohmann::ordered_json::object();
      if (!tables.is_object()) throw std::runtime_error("tables is not an object");
      if (tables.contains("threeLine") && !tables["threeLine"].is_null())
        value = truthy(tables["threeLine"]);
    }
  } catch (const std::exception&) {
    value = true;
  }
  three_line_var.set_bool(value);
}

void App::_update_profile_box() {
  _sync_three_line_default();
  std::string path = text::strip(profile_path.get());
  const bool loaded = is_regular_file(path);
  if (loaded || _profile_abandoned) {
    // A profile the student gave up is no longer in force: the box says which rules apply
    // now, and there is nothing left to clear.
    if (loaded) {
      profile_info_var.set(input_mode.get() == "manual" && _manual_filled ? "已填写手动格式"
                                                                           : "已载入模板格式");
    } else {
      profile_info_var.set("已放弃模板格式，按通用规范检查 / 修正");
    }
    tk.call({_profile_dot, "configure", "-fg", loaded ? OKC : MUTED});
    if (loaded && !_is_packed(_profile_clear))
      tk.call({"pack", _profile_clear, "-side", "right", "-padx", "8", "-pady", "3", "-after",
               _profile_dot});
    else if (!loaded && _is_packed(_profile_clear))
      tk.call({"pack", "forget", _profile_clear});
    if (!_is_packed(profile_box)) {
      std::string after = _is_packed(_manual_frame)    ? _manual_frame
                          : _is_packed(_template_box) ? _template_box
                                                      : _mode_frame;
      tk.call({"pack", profile_box, "-fill", "x", "-padx", "14", "-pady", "2 4", "-after", after});
    }
  } else if (_is_packed(profile_box)) {
    tk.call({"pack", "forget", profile_box});
  }
  _refit();
}

void App::_debug(const std::string& text) {
  std::lock_guard<std::mutex> lock(_msgs_lock);
  _msgs.push_back(text);
  if (_msgs.size() > MAX_MSGS) _msgs.erase(_msgs.begin(), _msgs.end() - MAX_MSGS);
}

void App::_set_status(const std::string& s, const std::string& color) {
  // Any thread may call this: the change is posted to the Tk thread and touches only the
  // interpreter, never this object, so it stays valid however late it runs.
  tk::Interp* interp = &tk;
  tk.post([interp, var = status_var.name(), lbl = status_lbl, dot = status_dot, s, color] {
    interp->set_var(var, s);
    interp->try_call({lbl, "configure", "-fg", color});
    interp->try_call({dot, "configure", "-fg", color});
  });
}

}  // namespace velmora::gui
