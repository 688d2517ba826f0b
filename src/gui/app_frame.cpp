// The main window's frame: construction, link bar, header, the two columns, footer and status
// bar, and the rescaling of the named fonts with the window's width.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "gui/app.h"
#include "gui/icon.h"
#include "gui/look.h"
#include "gui/side_windows.h"

namespace velmora::gui {

namespace {

constexpr const char* WINDOW_TITLE = "Velmora · 桌面版";
constexpr int MIN_W = 1040;
constexpr int MIN_H = 660;
// Text never shrinks below this share of its 96-dpi size to make the window's content fit.
constexpr double MIN_FONT_PX = 0.7;
// How long after a change of the layout the window looks whether its content still fits.
constexpr int OVERFLOW_LOOK_MS = 50;

}  // namespace

InitialGeometry _initial_geometry(int sw, int sh) {
  int w = std::min(1180, static_cast<int>(sw * 0.86));
  int h = std::min(880, static_cast<int>(sh * 0.88));
  // The minimum size bounds the initial size too, and the screen bounds both: a window larger
  // than its screen has parts nobody can reach.
  return {std::min(std::max(MIN_W, w), sw), std::min(std::max(MIN_H, h), sh),
          sw >= 1440 && sh >= 900};
}

bool _zoom(tk::Interp& tk, const std::string& win) {
  // "zoomed" is a window state only on Windows and macOS; X11 maximises through the window
  // attribute, and asking for the state there is an error. A refusal is ignored.
  std::string ws;
  if (!tk.try_call({"tk", "windowingsystem"}, &ws)) return false;
  if (ws == "win32" || ws == "aqua") return tk.try_call({"wm", "state", win, "zoomed"});
  return tk.try_call({"wm", "attributes", win, "-zoomed", "1"});
}

std::string App::cmd(const std::string& method) { return "::vlm::" + method; }

App::App(tk::Interp& interp, std::string root_path)
    : tk(interp),
      root(std::move(root_path)),
      thesis_path(&interp, "::vlm::thesis_path", ""),
      template_path(&interp, "::vlm::template_path", ""),
      profile_path(&interp, "::vlm::profile_path", ""),
      three_line_var(&interp, "::vlm::three_line_var", "1"),
      status_var(&interp, "::vlm::status_var", "请按步骤操作"),
      input_mode(&interp, "::vlm::input_mode", "template"),
      profile_info_var(&interp, "::vlm::profile_info_var", "已载入模板格式") {
  tk.call({"wm", "title", root, WINDOW_TITLE});

  int sw = std::stoi(tk.call({"winfo", "screenwidth", root}));
  int sh = std::stoi(tk.call({"winfo", "screenheight", root}));
  InitialGeometry g = _initial_geometry(sw, sh);
  tk.call({"wm", "geometry", root, std::to_string(g.width) + "x" + std::to_string(g.height)});
  tk.call({"wm", "minsize", root, std::to_string(std::min(MIN_W, sw)), std::to_string(std::min(MIN_H, sh))});
  bool win32 = tk.call({"tk", "windowingsystem"}) == "win32";
  if (g.zoomed) _zoom(tk, root);
  std::error_code ec;
  if (win32 && std::filesystem::is_regular_file(ICON_ICO(), ec))
    tk.try_call({"wm", "iconbitmap", root, ICON_ICO()});

  _last_scale.reset();
  _register_commands();
  tk.call({"bind", root, "<Configure>", cmd("_on_resize")});

  _build_style();
  _build_widgets();
  _restore_manual_config();
  _shortcut_after = tk.call({"after", "800", cmd("_maybe_auto_shortcut")});
}

App::~App() {
  // The window is going away (the program ends): unexported fix results are of no further use,
  // and each work folder holds a copy of the thesis.
  {
    std::lock_guard<std::mutex> lock(_fix_work_lock);
    for (const auto& dir : _fix_work_dirs) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
    _fix_work_dirs.clear();
  }
  tk.try_call({"bind", root, "<Configure>", ""});
  if (!_tpl_after.empty()) tk.try_call({"after", "cancel", _tpl_after});
  if (!_shortcut_after.empty()) tk.try_call({"after", "cancel", _shortcut_after});
  if (!_offer_after.empty()) tk.try_call({"after", "cancel", _offer_after});
  if (!_shrink_after.empty()) tk.try_call({"after", "cancel", _shrink_after});
  for (const auto& name : _commands) tk.delete_command(name);
}

void App::_register_commands() {
  auto add = [&](const std::string& method, std::function<void()> fn) {
    std::string name = cmd(method);
    tk.command(name, [fn = std::move(fn)](const tk::Words&) {
      fn();
      return std::string();
    });
    _commands.push_back(name);
  };
  add("_on_resize", [this] { _on_resize(); });
  add("_pick_input", [this] { _pick_input(); });
  add("_pick_template", [this] { _pick_template(); });
  add("_clear_profile", [this] { _clear_profile(); });
  add("_set_input_mode", [this] { _set_input_mode(); });
  add("_on_three_line_toggle", [this] { _on_three_line_toggle(); });
  add("_resize_tpl", [this] { _resize_tpl(); });
  add("_open_manual_dialog", [this] { _open_manual_dialog(); });
  add("_run_step", [this] { _run_step(); });
  add("_go_prev", [this] { _go_prev(); });
  add("_export_fix", [this] { _export_fix(); });
  add("_reset_wizard", [this] { _reset_wizard(); });
  add("_feedback_dialog", [this] { _feedback_dialog(); });
  add("show_about", [this] { show_about(tk, root); });
  add("show_help", [this] { show_help(tk, root); });
  add("_create_desktop_shortcut", [this] { _create_desktop_shortcut(false); });
  add("_offer_when_viewable", [this] { _offer_when_viewable(); });
  add("_shrink_to_fit", [this] { _shrink_to_fit(); });
  add("_maybe_auto_shortcut", [this] {
    _shortcut_after.clear();
    _maybe_auto_shortcut();
  });
}

bool App::_is_packed(const std::string& w) {
  std::string manager;
  return tk.try_call({"winfo", "manager", w}, &manager) && manager == "pack";
}

void App::_on_resize() {
  // Tk delivers the <Configure> of every widget inside the window here, so the common path is
  // two size reads and two comparisons.
  std::string wtext, htext;
  if (!tk.try_call({"winfo", "width", root}, &wtext) || !tk.try_call({"winfo", "height", root}, &htext))
    return;
  int width = 0, height = 0;
  try {
    width = std::stoi(wtext);
    height = std::stoi(htext);
  } catch (const std::exception&) {
    return;
  }
  if (width < 60 || height < 60) return;
  double factor = static_cast<double>(width) / BASE_W;
  // The layout is drawn to fit the minimum size at 96 dpi; how much more room there is decides
  // how large the text of a high-dpi display may draw.
  double fit = std::min(static_cast<double>(width) / MIN_W, static_cast<double>(height) / MIN_H);
  bool scale_changed = !_last_scale || std::fabs(factor - *_last_scale) >= 0.02;
  bool fit_changed = !_last_fit || std::fabs(fit - *_last_fit) >= 0.01;
  if (scale_changed) {
    _last_scale = factor;
    _apply_scale(tk, factor);
  }
  if (fit_changed) {
    _last_fit = fit;
    _apply_fit(tk, fit);
    _fit_fixed_fonts();
  }
  _watch_overflow();
}

bool App::_overflows() {
  // The root's requested size is what its content asks for; the window's own size is what it
  // has. More asked than had: the packer cuts the last parts of a column (the step mark, the
  // three-line option) or drops them.
  auto read = [&](const char* what, int& out) {
    std::string v;
    if (!tk.try_call({"winfo", what, root}, &v)) return false;
    try {
      out = std::stoi(v);
    } catch (const std::exception&) {
      return false;
    }
    return true;
  };
  int rw = 0, rh = 0, w = 0, h = 0;
  if (!read("reqwidth", rw) || !read("reqheight", rh) || !read("width", w) || !read("height", h)) return false;
  if (w < 60 || h < 60) return false;  // not laid out yet
  return rh > h || rw > w;
}

void App::_watch_overflow() {
  if (!_shrink_after.empty() || FONT_PX <= MIN_FONT_PX) return;
  // A change inside a column reaches the root's requested size only after the geometry
  // managers have passed it up, after this event: look once things have settled. One look per
  // burst of events.
  _shrink_after = tk.call({"after", std::to_string(OVERFLOW_LOOK_MS), cmd("_shrink_to_fit")});
}

void App::_shrink_to_fit() {
  _shrink_after.clear();
  // Rounded pixel sizes and parts that do not follow the fonts (check marks, borders) keep
  // the layout from shrinking exactly with the text: shrink in small steps until it fits.
  tk.try_call({"update", "idletasks"});
  for (int i = 0; i < 12 && FONT_PX > MIN_FONT_PX && _overflows(); ++i) {
    _apply_fit(tk, std::max(MIN_FONT_PX, FONT_PX * 0.96));
    _fit_fixed_fonts();
    tk.try_call({"update", "idletasks"});
  }
}

void App::_refit() {
  // Fonts shrunk for content that has gone again (a profile box hidden) may grow back.
  if (!_last_fit || FONT_PX >= std::min(*_last_fit, DPI_FACTOR) - 0.005) return;
  _apply_fit(tk, *_last_fit);
  _fit_fixed_fonts();
  _shrink_to_fit();
}

void App::_fit_fixed_fonts() {
  // The link bar keeps its own size with the window's width, but like every text it must not
  // outgrow a window too small for a high-dpi display's own size.
  for (const FixedFont& f : _fixed_fonts)
    tk.try_call({f.widget, "configure", "-font",
                 tk.list({f.family, std::to_string(_font_size(f.points, 1.0, FONT_PX, DPI_FACTOR))})});
}

void App::_build_style() { _register_app_styles(tk); }

std::string App::_link(const std::string& parent, const std::string& text,
                       const std::string& command) {
  // Links keep a fixed font: the link bar does not rescale with the window.
  std::string lbl = tk.widget("label", parent,
                              {"-text", text, "-fg", ACCENT, "-bg", PAPER, "-font",
                               tk.list({"KaiTi", "13"})});
  _fixed_fonts.push_back({lbl, "KaiTi", 13});
  if (!_has(command)) {
    tk.call({lbl, "configure", "-state", "disabled", "-disabledforeground", "#b8b0a0"});
    return lbl;
  }
  tk.call({lbl, "configure", "-cursor", "hand2"});
  tk.call({"bind", lbl, "<Button-1>", command});
  tk.call({"bind", lbl, "<Enter>", tk.list({lbl, "configure", "-fg", "#33465c"})});
  tk.call({"bind", lbl, "<Leave>", tk.list({lbl, "configure", "-fg", ACCENT})});
  return lbl;
}

void App::_build_widgets() {
  tk.call({root, "configure", "-bg", PAPER});
  auto frame = [&](const std::string& parent, const std::string& bg) {
    return tk.widget("frame", parent, {"-bg", bg});
  };
  auto sep = [&](const std::string& parent) {
    std::string s = tk.widget("label", parent,
                              {"-text", "｜", "-fg", "#c9c0ae", "-bg", PAPER, "-font",
                               tk.list({"Microsoft YaHei", "12"})});
    _fixed_fonts.push_back({s, "Microsoft YaHei", 12});
    tk.call({"pack", s, "-side", "right", "-padx", "0 8"});
  };

  // 1. Link bar, packed from the right edge leftwards.
  std::string topbar = frame(root, PAPER);
  tk.call({"pack", topbar, "-fill", "x", "-padx", "20", "-pady", "6 0"});
  tk.call({"pack", tk.widget("label", topbar, {"-bg", PAPER}), "-side", "left", "-fill", "x",
           "-expand", "1"});
  tk.call({"pack", _link(topbar, "反 馈", cmd("_feedback_dialog")), "-side", "right"});
  sep(topbar);
  tk.call({"pack", _link(topbar, "帮 助", cmd("show_help")), "-side", "right"});
  sep(topbar);
  tk.call({"pack", _link(topbar, "关 于", cmd("show_about")), "-side", "right", "-padx", "0 8"});
  if (_is_frozen_exe()) {
    sep(topbar);
    tk.call({"pack", _link(topbar, "桌面图标", cmd("_create_desktop_shortcut")), "-side",
             "right", "-padx", "0 8"});
  }

  // 2. Header.
  std::string header = frame(root, PAPER);
  tk.call({"pack", header, "-fill", "x", "-padx", "20", "-pady", "6 6"});
  tk.call({"pack", tk.widget("label", header, {"-text", "V e l m o r a", "-fg", INK, "-bg", PAPER,
                                               "-font", F_TITLE})});
  tk.call({"pack",
           tk.widget("label", header, {"-text", "QUILLMARK · 高校论文格式规范引擎", "-fg",
                                       "#8b8378", "-bg", PAPER, "-font", F_SUBTITLE}),
           "-pady", "2 0"});

  // 3. Rule under the header.
  tk.call({"pack", tk.widget("frame", root, {"-bg", CINNABAR, "-height", "2"}), "-fill", "x",
           "-padx", "20"});

  // 4. Main area: two columns of equal width.
  std::string main = frame(root, PAPER);
  tk.call({"pack", main, "-fill", "both", "-expand", "1", "-padx", "20", "-pady", "10 8"});
  tk.call({"grid", "rowconfigure", main, "0", "-weight", "1"});
  for (const char* col : {"0", "1"})
    tk.call({"grid", "columnconfigure", main, col, "-weight", "1", "-minsize", "470", "-uniform",
             "cols"});
  std::string left = frame(main, PAPER);
  std::string right = frame(main, PAPER);
  tk.call({"grid", left, "-row", "0", "-column", "0", "-sticky", "nsew", "-padx", "0 12"});
  tk.call({"grid", right, "-row", "0", "-column", "1", "-sticky", "nsew"});
  _build_left(left);
  _build_right(right);

  // 5. Bottom strip, packed from the bottom edge upwards. It goes into the packing order
  // before the main area: the packer serves its slaves in order, so at the minimum height the
  // columns give up space rather than the status bar and the footer vanishing.
  std::string footer = frame(root, PAPER);
  tk.call({"pack", footer, "-side", "bottom", "-fill", "x", "-pady", "0 8", "-before", main});
  tk.call({"pack", tk.widget("label", footer,
                             {"-text", "Velmora · 桌面版 — 本机处理，文件不会上传任何服务器", "-fg",
                              MUTED, "-bg", PAPER, "-font", F_FOOT})});
  std::string f2 = frame(footer, PAPER);
  tk.call({"pack", f2, "-pady", "1 0"});
  std::string site = _site_label(tk, f2);
  tk.call({site, "configure", "-pady", "0"});
  tk.call({"pack", site});

  tk.call({"pack", tk.widget("frame", root, {"-bg", LINE, "-height", "1"}), "-side", "bottom",
           "-fill", "x", "-padx", "20", "-before", main});

  std::string statusbar = frame(root, PANEL);
  tk.call({"pack", statusbar, "-side", "bottom", "-fill", "x", "-padx", "20", "-pady", "4",
           "-before", main});
  bar_dot = tk.widget("label", statusbar, {"-text", "●", "-fg", OKC, "-bg", PANEL, "-font", F_FOOT});
  tk.call({"pack", bar_dot, "-side", "left", "-padx", "0 6"});
  bar_left = tk.widget("label", statusbar,
                       {"-text", "Velmora · 桌面版", "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
  tk.call({"pack", bar_left, "-side", "left"});
  bar_right = tk.widget("label", statusbar,
                        {"-text", "请按步骤操作", "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
  tk.call({"pack", bar_right, "-side", "right"});

  // 6.
  _set_bar("idle");
}

}  // namespace velmora::gui
