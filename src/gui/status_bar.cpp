// The bottom status bar and the two handlers of a step's outcome.
#include <filesystem>

#include "app/engine.h"
#include "gui/app.h"
#include "gui/look.h"
#include "gui/settings.h"

namespace velmora::gui {

// Asking the engine for the path may throw; the fallback still gives the error box a path to show,
// in the system's temp folder.
std::string _fix_error_log_path() {
  // The box must name the log the engine writes (in the per-user temp folder).
  try {
    return engine::fix_error_log_path();
  } catch (const std::exception&) {
    return (std::filesystem::temp_directory_path() / "vlm_fix_error.log").string();
  }
}

// `hint` counts only for "running", where a missing or empty one gives the standard text. A state
// not listed here shows the idle texts in the muted colour.
void App::_set_bar(const std::string& state, const std::optional<std::string>& hint) {
  std::string idle_left = std::string("就绪 · Velmora v") + APP_VERSION + " · 本机处理";
  std::string color = MUTED, left = idle_left, right = "请按步骤操作";
  if (state == "idle") {
    color = OKC;
  } else if (state == "running") {
    color = RUN;
    left = "处理中…";
    right = hint && !hint->empty() ? *hint : "正在处理";
  } else if (state == "done") {
    color = OKC;
    left = "已完成";
    right = "可再处理一篇";
  } else if (state == "error") {
    color = ERRC;
    left = "出错";
    right = "请重试或联系客服";
  }
  tk.call({bar_left, "configure", "-text", left, "-fg", color});
  tk.call({bar_dot, "configure", "-fg", color});
  tk.call({bar_right, "configure", "-text", right});
}

void App::_on_step_done(int idx, const std::string& mode) {
  // An index outside the wizard's circles skips the marking but not the state change below.
  if (idx >= 0 && idx < static_cast<int>(_step_circle.size())) {
    tk.call({_step_circle[idx], "configure", "-bg", "#ffffff", "-fg", OKC, "-highlightbackground",
             OKC, "-highlightcolor", OKC, "-text", "✔"});
    tk.call({_step_title[idx], "configure", "-fg", INK});
    if (!_step_line[idx].empty()) tk.call({_step_line[idx], "configure", "-bg", OKC});
  }
  // A finished fix keeps step_index where it is, because saving the result still belongs to that
  // step; other modes move on to the next one.
  if (mode == "fix") {
    _fix_phase = "fixed";
    _set_status("修正完成，请点击「保存修正后论文」", OKC);
  } else {
    step_index = idx + 1;
    _set_status("已完成", OKC);
  }
  _set_bar("done");
  _refresh_wizard();
}

// step_index is left alone, so the failed step stays current and can be started again; a failed
// fix also returns to its "idle" phase.
void App::_on_step_error(int /*idx*/, const std::string& mode, const std::string& err) {
  _errored = true;
  if (mode == "fix") _fix_phase = "idle";
  _set_status("未能完成，请查看提示", ERRC);
  _set_bar("error");
  _refresh_wizard();

  std::string title = "处理出错";
  std::string message = err;
  if (mode == "fix") {
    title = "一键修正失败";
    message = "一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n" + err +
              "\n\n完整报错已记录到：\n" + _fix_error_log_path() +
              "\n\n请把这段信息与该日志文件发给客服，以便定位原因。" + HELP_HINT;
  }
  // The box waits for the user, so the status, the bar and the wizard are brought up to date
  // before it opens.
  tk.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", title, "-message", message});
}

}  // namespace velmora::gui
