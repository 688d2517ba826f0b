// Which profile a check or fix step uses: called by the step runner on its worker thread.
#include "gui/app.h"
#include "gui/profile_review.h"

namespace velmora::gui {

std::optional<std::string> App::_confirm_profile_if_needed() {
  // A profile typed into the manual form is the student's own: nothing to confirm.
  if (input_mode.get_sync() == "manual" && _manual_filled && !manual_profile_path.empty())
    return manual_profile_path;
  return confirm_profile_file(
      _ensure_profile_ready(), _profile_confirmed, _profile_abandoned,
      [this](const nlohmann::ordered_json& profile) { return _ask_profile_confirm(profile); },
      [this](const std::string& line) { _debug(line); });
}

}  // namespace velmora::gui
