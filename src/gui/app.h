// The main window of the desktop program and the wizard state every window part shares.
//
// One `App` exists per run, built on the Tk root window after the named fonts, the icon and the
// widget styles exist. Its methods are spread over one source file per area:
//   app_frame.cpp     window frame, link bar, header, footer, resize rescaling
//   file_card.cpp     file card and input modes (left column)
//   wizard.cpp        steps card, timeline and the one wizard redraw (right column)
//   status_bar.cpp    bottom status bar and the step outcome handlers
//   wizard_state.cpp  status line, diagnostic list, profile box and three-line default
//   step_runs.cpp     the step runner, stepping back and the wizard reset
//   profile_step.cpp, check_fix_steps.cpp   the three step bodies and the export
//   dialogs.cpp       the modal dialog, folder opening, feedback and the update offer
//   shortcut.cpp      the packaged program's desktop shortcut
// The manual form and profile review are declared here with the rest of `App` and built in
// sources of their own; until a method is built its Tcl command does not exist, and every
// control bound to it is shown disabled.
//
// Threads: everything here runs on the Tk thread except `_set_status` and `_debug`, which any
// thread may call. `running` is the one flag a worker thread writes.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/online.h"
#include "gui/tk.h"

namespace velmora::gui {

// The three files one fix run leaves in its work folder.
struct FixOut {
  std::string paper;
  std::optional<std::string> check_report;
  std::optional<std::string> change_report;
};

// What the update check answers.
struct VersionInfo {
  std::string latest_version;
  std::string download_url;
  std::string min_version;
  bool update_available = false;
};

// A profile correction of the confirmation dialog: key path and text value.
using ProfileEdits = std::vector<std::pair<std::vector<std::string>, std::string>>;

class App {
 public:
  // Builds the whole main window on `root` (".") of `tk`.
  App(tk::Interp& tk, std::string root = ".");
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Tcl name of the command that runs `method` of this window ("::vlm::_run_step").
  static std::string cmd(const std::string& method);

  // --- frame (app_frame.cpp) ---
  void _on_resize();
  void _build_style();
  void _build_widgets();
  std::string _link(const std::string& parent, const std::string& text,
                    const std::string& command);

  // --- file card and input modes (file_card.cpp) ---
  void _build_left(const std::string& parent);
  std::pair<std::string, std::string> _file_row(const std::string& parent, const std::string& icon,
                                                const std::string& title, const std::string& mark,
                                                const std::string& mark_color,
                                                const std::string& desc,
                                                const std::string& btn_text,
                                                const std::string& command);
  void _resize_tpl();
  void _pick_input();
  void _pick_template();
  void _clear_profile();
  void _set_input_mode();
  void _refresh_manual_status();

  // --- steps card (wizard.cpp) ---
  void _build_right(const std::string& parent);
  void _build_timeline(const std::string& parent);
  void _set_btn_text(const std::string& btn, const std::string& text,
                     const tk::Words& options = {});
  void _refresh_wizard();

  // --- status bar and outcomes (status_bar.cpp) ---
  void _set_bar(const std::string& state, const std::optional<std::string>& hint = std::nullopt);
  void _on_step_done(int idx, const std::string& mode);
  void _on_step_error(int idx, const std::string& mode, const std::string& err);

  // --- shared wizard state (wizard_state.cpp) ---
  void _on_three_line_toggle();
  void _sync_three_line_default();
  void _update_profile_box();
  void _debug(const std::string& text);
  void _set_status(const std::string& s, const std::string& color);

  // --- wizard state, step runs and export (built with the step runs) ---
  void _reset_wizard();
  void _go_prev();
  void _run_step();
  void _worker(int idx, std::string mode, std::string src);
  void _set_running(bool running);
  std::optional<std::string> _extract_profile(const std::string& src);
  std::optional<std::string> _ensure_profile_ready();
  // False when step one has no profile to take over (manual form not filled): the step stays.
  bool _do_profile(const std::string& src);
  std::string _do_check(const std::string& src, const std::string& docx_path);
  void _save_check_report(const std::string& report, int idx);
  void _show_check_done(const std::string& out_md);
  bool _do_fix(const std::string& src, const std::string& docx_path);
  void _show_fix_done(const std::string& dst, const std::optional<std::string>& chk,
                      const std::optional<std::string>& rep);
  void _export_fix();
  std::optional<std::string> _modal(const std::string& title, const std::string& text,
                                    const std::vector<std::pair<std::string, std::string>>& buttons);
  void _open_folder(const std::string& path);

  // --- manual format entry and profile review (built with the manual form) ---
  void _open_manual_dialog();
  std::pair<bool, nlohmann::ordered_json> _manual_profile_dialog(const nlohmann::ordered_json& init);
  nlohmann::ordered_json _build_manual_profile(const nlohmann::ordered_json& values);
  std::string _manual_config_path();
  void _save_manual_config(const nlohmann::ordered_json& values);
  std::optional<nlohmann::ordered_json> _load_manual_config();
  void _delete_manual_config();
  void _restore_manual_config();
  std::optional<std::string> _confirm_profile_if_needed();
  std::pair<bool, ProfileEdits> _ask_profile_confirm(const nlohmann::ordered_json& profile);
  std::pair<bool, ProfileEdits> _profile_confirm_dialog(const nlohmann::ordered_json& profile);

  // --- side windows and update check (built with the side windows) ---
  std::string _desktop_dir();
  std::string _desktop_shortcut_path();
  bool _desktop_shortcut_exists();
  bool _create_desktop_shortcut(bool silent = false);
  void _maybe_auto_shortcut();
  static bool _is_valid_email(const std::string& email);
  static bool _feedback_post(const std::string& email, const std::string& message,
                             const std::string& version);
  // True when the mail client could be started.
  static bool _feedback_mailto(const std::string& email, const std::string& message);
  static online::FeedbackOutcome _feedback_deliver(const std::optional<std::string>& email,
                                                   const std::optional<std::string>& message,
                                                   const std::optional<std::string>& version);
  void _feedback_dialog();
  void _on_launch_check(const VersionInfo& res);
  void _offer_update(const std::string& latest, const std::string& url);

  // A modal message box over the main window (Tk thread), and the same posted from a worker.
  void _message(const std::string& icon, const std::string& title, const std::string& text);
  void _post_message(const std::string& icon, const std::string& title, const std::string& text);

  // --- fields, in the order the constructor creates them ---
  tk::Interp& tk;
  std::string root;
  std::optional<double> _last_scale;
  tk::Var thesis_path;
  tk::Var template_path;
  tk::Var profile_path;
  tk::Var three_line_var;
  bool _three_line_touched = false;
  tk::Var status_var;
  std::atomic<bool> running{false};
  bool _dialog_open = false;
  bool _profile_confirmed = false;
  bool _profile_abandoned = false;
  std::optional<std::string> _check_report_saved;
  std::set<std::string> _fix_saved;
  std::optional<FixOut> _fix_out;
  std::string _fix_phase = "idle";
  bool _errored = false;
  std::vector<std::string> _msgs;
  std::mutex _msgs_lock;
  std::array<std::pair<std::string, std::string>, 3> step_defs{{
      {"profile", "提取学校模板要求"},
      {"check", "论文格式检查"},
      {"fix", "一键格式修正"},
  }};
  std::array<std::string, 3> step_desc{{
      "识别字号、页边距与格式规范",
      "快速定位格式问题与待修正项",
      "确认后生成符合规范的论文文件",
  }};
  int step_index = 0;
  tk::Var input_mode;
  std::string manual_profile_path;
  nlohmann::ordered_json _manual_form_values = nlohmann::ordered_json::object();
  bool _manual_remember = false;
  bool _manual_filled = false;
  std::string _manual_frame;
  std::string _manual_btn;
  std::string _manual_status;

  // Status bar (frame).
  std::string bar_dot, bar_left, bar_right;
  // File card.
  std::string _thesis_box, _thesis_name, _mode_frame, _template_box, _template_name, _tpl_info;
  std::string _thesis_row, _thesis_dot, _thesis_lbl, _tpl_row, _tpl_dot, _tpl_lbl;
  std::string profile_box, _three_line_chk;
  tk::Var profile_info_var;
  // Steps card.
  std::string _step_counter;
  std::vector<std::string> _step_circle, _step_title, _step_line;  // empty entry: no connector
  std::string progress, status_dot, status_lbl, _prev_btn, _next_btn;

 private:
  // Registers the Tcl commands of the methods built so far.
  void _register_commands();
  // A button or link bound to a command that does not exist yet cannot be pressed.
  bool _has(const std::string& command) { return tk.has_command(command); }
  bool _is_packed(const std::string& w);

  // The priority note's canvas pieces (redrawn by `_resize_tpl`).
  std::string _tpl_body, _tpl_rect, _tpl_win, _tpl_after;
  std::string _shortcut_after;  // the start-up timer of the automatic desktop shortcut
  std::vector<std::string> _commands;
};

// Initial window size for a screen of `sw` x `sh` pixels, and whether to maximise.
struct InitialGeometry {
  int width;
  int height;
  bool zoomed;
};
InitialGeometry _initial_geometry(int sw, int sh);
// Maximises the toplevel `win` the way its windowing system knows; false when refused.
bool _zoom(tk::Interp& tk, const std::string& win);

// The flat list of 12 corner points of a box with curved corners of radius `r`.
std::vector<double> _round_pts(double x1, double y1, double x2, double y2, double r);

// Where the fix step's failed attempts are logged: "vlm_fix_error.log" in the temp folder.
std::string _fix_error_log_path();

// The profile file of a template path: "vlm_profile_<10 hex digits of its SHA-1>.json" in the
// per-user temp folder.
std::string _profile_file_for(const std::string& template_path);
// The per-user config folder ($XDG_CONFIG_HOME, else ~/.config; "" when there is no home). On
// Windows the roaming application-data folder (%APPDATA%).
std::string _user_config_dir();
// The first-start flag of the automatic desktop shortcut ("" when there is no config folder).
std::string _shortcut_flag_path();
// The text of the desktop launcher of `exe`.
std::string _desktop_entry(const std::string& exe, const std::string& icon);
// What the feedback window's status line says about one submission, and in which colour.
std::string _feedback_status_text(const online::FeedbackOutcome& out, std::string* color);

}  // namespace velmora::gui
