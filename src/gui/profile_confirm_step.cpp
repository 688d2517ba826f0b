// Which profile a check or fix step uses: called by the step runner on its worker thread.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "gui/app.h"
#include "gui/profile_review.h"

namespace velmora::gui {

namespace {

// Reads a Tk variable on the Tk thread while the calling worker waits.
std::string read_on_tk_thread(tk::Interp& tk, const tk::Var& var) {
  struct Box {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string value;
  };
  auto box = std::make_shared<Box>();
  tk.post([&var, box] {
    std::string v;
    try {
      v = var.get();
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> lock(box->m);
      box->value = std::move(v);
      box->done = true;
    }
    box->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(box->m);
  box->cv.wait(lock, [&] { return box->done; });
  return box->value;
}

}  // namespace

std::optional<std::string> App::_confirm_profile_if_needed() {
  // A profile typed into the manual form is the student's own: nothing to confirm.
  if (read_on_tk_thread(tk, input_mode) == "manual" && _manual_filled && !manual_profile_path.empty())
    return manual_profile_path;
  return confirm_profile_file(
      _ensure_profile_ready(), _profile_confirmed, _profile_abandoned,
      [this](const nlohmann::ordered_json& profile) { return _ask_profile_confirm(profile); },
      [this](const std::string& line) { _debug(line); });
}

}  // namespace velmora::gui
