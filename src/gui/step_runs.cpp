// The step runner: the next button starts the current wizard step on one worker thread, the
// worker hands every effect back to the Tk thread, and the previous button and the reset move
// the wizard back.
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "app/conversion.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"

namespace velmora::gui {

namespace {

const std::map<std::string, std::string> STATUS_TEXT = {
    {"profile", "正在提取学校模板要求…"},
    {"check", "正在检查论文格式…"},
    {"fix", "正在按学校要求修正论文…"},
};

constexpr const char* MANUAL_MISSING =
    "您选择了「手动填写格式」，但尚未填写格式要求。\n\n请点击「手动填写格式要求 ›」按钮，录入标题 / "
    "正文 / 页边距等格式，再继续。";

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void App::_message(const std::string& icon, const std::string& title, const std::string& text) {
  tk.call({"tk_messageBox", "-parent", root, "-icon", icon, "-type", "ok", "-title", title,
           "-message", text});
}

void App::_post_message(const std::string& icon, const std::string& title,
                        const std::string& text) {
  tk.post([this, icon, title, text] { _message(icon, title, text); });
}

void App::_run_step() {
  if (running) {
    _message("info", "正在处理", "上一步还在处理中，请稍候…");
    return;
  }
  const int idx = step_index;
  if (idx < 0 || idx >= static_cast<int>(step_defs.size())) return;
  const std::string mode = step_defs[idx].first;
  const std::string src = text::strip(thesis_path.get());
  if (!is_regular_file(src)) {
    _message("error", "缺少输入", "请先选择“待处理论文”。");
    return;
  }
  if (idx == 0 && input_mode.get() == "manual" && !_manual_filled) {
    _message("info", "请先填写格式要求", MANUAL_MISSING);
    return;
  }
  // A new fix replaces the results held from an earlier one; their folder goes now.
  if (mode == "fix") _discard_fix_results();
  _errored = false;
  running = true;
  _set_running(true);
  _set_status(mode == "fix" && _general_rules() ? "正在按通用规范修正论文…" : STATUS_TEXT.at(mode), RUN);
  _set_bar("running", step_defs[idx].second);
  tk.call({_step_circle[idx], "configure", "-bg", "#ffffff", "-fg", ACCENT, "-highlightbackground",
           ACCENT, "-highlightcolor", ACCENT, "-text", std::to_string(idx + 1)});
  tk.call({_step_title[idx], "configure", "-fg", INK});
  std::thread([this, idx, mode, src] { _worker(idx, mode, src); }).detach();
}

void App::_worker(int idx, std::string mode, std::string src) {
  try {
    if (mode == "profile") {
      if (_do_profile(src)) {
        tk.post([this, idx, mode] { _on_step_done(idx, mode); });
      } else {
        // No profile to take over: the step stays current, without an error mark.
        tk.post([this] {
          _set_status("请按步骤操作", MUTED);
          _set_bar("idle");
        });
      }
    } else {
      engine::NormalizedInput in = engine::normalize_input(src);
      if (in.note && !in.note->empty()) _debug(*in.note);
      // The student confirms (or gives up) an extracted profile before it is used; the worker
      // waits here while the Tk thread shows the dialog.
      if (!_confirm_profile_if_needed()) {
        profile_path.set_sync("");
        // Given up (or none at all): the profile box says so instead of a profile in force.
        tk.post([this] { _update_profile_box(); });
      }
      if (mode == "check") {
        std::string report = _do_check(src, in.docx_path);
        tk.post([this, report, idx] { _save_check_report(report, idx); });
      } else {
        _do_fix(src, in.docx_path);
        tk.post([this, idx, mode] { _on_step_done(idx, mode); });
      }
    }
  } catch (const std::exception& e) {
    std::string msg = e.what();
    _debug("[错误] " + msg);
    tk.post([this, idx, mode, msg] { _on_step_error(idx, mode, msg); });
  } catch (...) {
    std::string msg = "未知错误";
    _debug("[错误] " + msg);
    tk.post([this, idx, mode, msg] { _on_step_error(idx, mode, msg); });
  }
  // The converted copies go first: a step started as soon as the flag is clear makes its own
  // conversion folder, which a later clean-up would take from under it.
  engine::cleanup_conv_dirs();
  tk.post([this] {
    running = false;
    _set_running(false);
  });
}

void App::_set_running(bool on) {
  tk.post([this, on] {
    if (on) {
      std::string status_row;
      tk.try_call({"winfo", "parent", status_lbl}, &status_row);
      tk::Words pack{"pack", progress, "-fill", "x", "-padx", "14", "-pady", "4 2"};
      if (!status_row.empty()) pack.insert(pack.end(), {"-before", status_row});
      tk.call(pack);
      tk.call({progress, "start", "12"});
      tk.call({_next_btn, "configure", "-state", "disabled"});
    } else {
      tk.call({progress, "stop"});
      tk.call({"pack", "forget", progress});
      // The redraw gives both buttons the state of the phase the step left behind (a done
      // check enables the previous button, a saved export keeps "完成" disabled).
      _refresh_wizard();
    }
  });
}

void App::_go_prev() {
  if (running || step_index <= 0) return;
  const int last = static_cast<int>(step_defs.size()) - 1;
  if (step_index == last && _fix_phase != "idle") {
    _fix_phase = "idle";
    _errored = false;
  } else {
    step_index -= 1;
    _errored = false;
    _profile_abandoned = false;
    _update_profile_box();
  }
  _set_status("请按步骤操作", MUTED);
  _set_bar("idle");
  _refresh_wizard();
}

bool App::_general_rules() {
  if (_profile_abandoned) return true;
  if (input_mode.get() == "manual" && _manual_filled) return false;
  return text::strip(profile_path.get()).empty() && !is_regular_file(text::strip(template_path.get()));
}

void App::_reset_wizard() {
  step_index = 0;
  _errored = false;
  _profile_confirmed = false;
  _profile_abandoned = false;
  _check_report_saved.reset();
  _discard_fix_results();
  _fix_phase = "idle";
  thesis_path.set("");
  template_path.set("");
  profile_path.set("");
  _manual_filled = false;
  manual_profile_path.clear();
  _three_line_touched = false;
  three_line_var.set_bool(true);
  _set_input_mode();
  tk.call({_thesis_name, "configure", "-text", "Word 文档 .docx / .doc / .wps", "-fg", MUTED});
  tk.call({_template_name, "configure", "-text", "用于按学校要求检查 / 修正，更贴合要求", "-fg", MUTED});
  tk.call({_thesis_dot, "configure", "-text", "○", "-fg", MUTED});
  tk.call({_thesis_lbl, "configure", "-text", "未选择论文", "-fg", MUTED});
  tk.call({_tpl_dot, "configure", "-text", "○", "-fg", MUTED});
  tk.call({_tpl_lbl, "configure", "-text", "模板未选（可选）", "-fg", MUTED});
  _update_profile_box();
  _set_status("请按步骤操作", MUTED);
  _set_bar("idle");
  _refresh_wizard();
}

}  // namespace velmora::gui
