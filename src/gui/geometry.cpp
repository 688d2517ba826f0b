#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/look.h"

namespace velmora::gui {

std::string _geo(double w, double h) {
  double s = CUR_SCALE;
  int width = std::max(420, static_cast<int>(w * s));
  int height = std::max(380, static_cast<int>(h * s));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%dx%d", width, height);
  return buf;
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
