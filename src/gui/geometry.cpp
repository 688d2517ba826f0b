#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/look.h"
#include "gui/tk.h"

namespace velmora::gui {

namespace {

// What the desktop takes around a window: its frame at the sides, the title bar above and a
// panel (task bar) along one edge. A window kept clear of them is whole on screen under any
// window manager.
constexpr int FRAME_SIDE = 8;
constexpr int TITLE_BAR = 32;
constexpr int DESKTOP_PANEL = 40;

int number(tk::Interp& tk, const tk::Words& words, int fallback) {
  std::string text;
  if (!tk.try_call(words, &text)) return fallback;
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

double _dialog_scale() {
  // Fonts drawn larger than the design (a high-dpi display with room to show them) need a
  // larger dialog; fonts drawn at or below it keep the design size.
  return CUR_SCALE * (FONT_PX > 1.01 ? FONT_PX : 1.0);
}

std::string _geo(double w, double h) {
  double s = _dialog_scale();
  int width = std::max(420, static_cast<int>(w * s));
  int height = std::max(380, static_cast<int>(h * s));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%dx%d", width, height);
  return buf;
}

Placement _fit_on_screen(int w, int h, int x, int y, int sw, int sh) {
  Placement p;
  p.w = std::max(1, std::min(w, sw - 2 * FRAME_SIDE));
  p.h = std::max(1, std::min(h, sh - TITLE_BAR - DESKTOP_PANEL));
  p.x = std::clamp(x, 0, std::max(0, sw - p.w - 2 * FRAME_SIDE));
  p.y = std::clamp(y, 0, std::max(0, sh - p.h - TITLE_BAR - DESKTOP_PANEL));
  return p;
}

std::pair<int, int> _screen_room(tk::Interp& tk, const std::string& top) {
  Placement p = _fit_on_screen(1 << 20, 1 << 20, 0, 0, number(tk, {"winfo", "screenwidth", top}, 1024),
                               number(tk, {"winfo", "screenheight", top}, 768));
  return {p.w, p.h};
}

Placement _place_on_screen(tk::Interp& tk, const std::string& top, int w, int h, int x, int y) {
  const bool natural = w <= 0 || h <= 0;
  if (natural) {
    tk.try_call({"update", "idletasks"});
    if (w <= 0) w = number(tk, {"winfo", "reqwidth", top}, 420);
    if (h <= 0) h = number(tk, {"winfo", "reqheight", top}, 380);
  }
  Placement p = _fit_on_screen(w, h, x, y, number(tk, {"winfo", "screenwidth", top}, 1024),
                               number(tk, {"winfo", "screenheight", top}, 768));
  std::string at = "+" + std::to_string(p.x) + "+" + std::to_string(p.y);
  // A window of its own natural size keeps following its content (a status line that appears
  // later) as long as it fits; only one too large for the screen gets a size.
  if (natural && p.w == w && p.h == h)
    tk.call({"wm", "geometry", top, at});
  else
    tk.call({"wm", "geometry", top, std::to_string(p.w) + "x" + std::to_string(p.h) + at});
  return p;
}

Placement _place_dialog(tk::Interp& tk, const std::string& top, const std::string& parent,
                        double w, double h, int dx, int dy) {
  int x = number(tk, {"winfo", "rootx", parent}, 0) + dx;
  int y = number(tk, {"winfo", "rooty", parent}, 0) + dy;
  int width = 0, height = 0;
  if (w > 0 && h > 0) std::sscanf(_geo(w, h).c_str(), "%dx%d", &width, &height);
  return _place_on_screen(tk, top, width, height, x, y);
}

int _wheel_steps(std::optional<double> delta) {
  long d = delta ? static_cast<long>(*delta) : 0;
  if (d == 0) return 0;
  // Precision touchpads report fractions of a notch (±40, ±100); each still scrolls one notch.
  double notches = std::max(1.0, static_cast<double>(std::labs(d)) / 120.0);
  int n = static_cast<int>(std::nearbyint(notches));
  return d < 0 ? n * WHEEL_UNITS : -(n * WHEEL_UNITS);
}

int _wheel_steps_event(const WheelEvent& e) {
  // X11 delivers the wheel as presses of buttons 4 and 5 whose delta is always 0.
  if (e.num == 4) return -WHEEL_UNITS;
  if (e.num == 5) return WHEEL_UNITS;
  return _wheel_steps(e.delta);
}

}  // namespace velmora::gui
