/*
 * Creates the named Tk fonts with families the system has, rescales them in place, and registers
 * the ttk styles that refer to them by name. Font creation fills the shared list of names and base
 * sizes, and scaling walks that list, so fonts must be created first: with an empty list, scaling
 * would only store the factor.
 */
#include "gui/look.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <cmath>

#include "gui/tk.h"

namespace velmora::gui {

std::vector<std::pair<std::string, int>> FONTS;
double CUR_SCALE = 1.0;

namespace {

std::string os_name() {
#ifdef _WIN32
  return "Windows";
#else
  struct utsname u;
  // An empty name matches no replacement, so the asked family is kept.
  if (uname(&u) != 0) return "";
  return u.sysname;
#endif
}

// Systems without the Chinese Windows families get a family that ships with them. Windows
// (and any system not named here) keeps the family asked for.
std::optional<std::string> replacement(const std::string& asked, const std::string& os) {
  bool kai = asked == "KaiTi";
  if (os == "Darwin") return kai ? "STKaiti" : "PingFang SC";
  if (os == "Linux") return kai ? "Noto Serif CJK SC" : "Noto Sans CJK SC";
  return std::nullopt;
}

}  // namespace

// For KaiTi on Linux, an installed KaiTi wins, then an installed Noto Serif CJK SC; with neither,
// KaiTi itself is returned.
std::string _pick_family(const std::string& asked, const std::string& os_name,
                         const std::set<std::string>& installed) {
  if (installed.count(asked)) return asked;
  auto repl = replacement(asked, os_name);
  if (repl && installed.count(*repl)) return *repl;
  return asked;
}

void _init_fonts(tk::Interp& tk) {
  std::string os = os_name();
  std::set<std::string> installed;
  for (auto& f : tk.split_list(tk.call({"font", "families"}))) installed.insert(std::move(f));
  // Tk refuses to create a font whose name is taken, so names already present are configured
  // instead.
  std::set<std::string> existing;
  for (auto& f : tk.split_list(tk.call({"font", "names"}))) existing.insert(std::move(f));

  // Emptied first so that a repeated call does not list a font twice.
  FONTS.clear();
  for (const FontSpec& spec : FONT_BASE) {
    std::string family = _pick_family(spec.family, os, installed);
    tk::Words words{"font", existing.count(spec.name) ? "configure" : "create", spec.name,
                    "-family", family, "-size", std::to_string(spec.size),
                    "-weight", spec.bold ? "bold" : "normal"};
    tk.call(words);
    FONTS.emplace_back(spec.name, spec.size);
  }
  // The fonts were just set to their base sizes, which is scale 1.0.
  CUR_SCALE = 1.0;
}

// Base 12 at 0.8 is 9.6 and gives 10; base 10 at 0.8 is 8 and is raised to 9.
int _scaled_size(int base, double f) {
  return std::max(9, static_cast<int>(std::nearbyint(base * f)));
}

void _apply_scale(tk::Interp& tk, double factor) {
  double f = std::clamp(factor, 0.8, 1.0);
  CUR_SCALE = f;
  // Sizes are computed from the stored base, not the current size, so repeated scaling does not
  // accumulate: 12 goes to 10 at 0.8 and back to 12 at 1.0.
  for (const auto& [name, base] : FONTS)
    tk.call({"font", "configure", name, "-size", std::to_string(_scaled_size(base, f))});
}

void _register_app_styles(tk::Interp& tk) {
  // A failure to switch the theme is tolerated, and the styles below are then set on the current
  // theme.
  tk.try_call({"ttk::style", "theme", "use", "clam"});
  auto configure = [&](const std::string& style, tk::Words opts) {
    tk::Words words{"ttk::style", "configure", style};
    words.insert(words.end(), opts.begin(), opts.end());
    tk.call(words);
  };
  // Configure sets the resting look, while map overrides an option in given widget states; its
  // state and value pairs must reach Tk as one list word.
  auto map = [&](const std::string& style, tk::Words opts) {
    tk::Words words{"ttk::style", "map", style};
    words.insert(words.end(), opts.begin(), opts.end());
    tk.call(words);
  };
  configure("TButton", {"-font", F_BODY, "-padding", "12 6", "-background", "#eae3d3",
                        "-foreground", INK});
  map("TButton", {"-background", tk.list({"active", "#ded6c2", "disabled", "#f0ece1"})});
  // A dotted style name falls back to TButton for options it does not set.
  configure("Action.TButton", {"-font", F_BTN, "-padding", "12 10", "-background", "#eae3d3",
                               "-foreground", INK});
  map("Action.TButton", {"-background", tk.list({"active", "#ded6c2", "disabled", "#f0ece1"})});
  configure("Primary.TButton", {"-font", F_BTN, "-padding", "12 10", "-background", CINNABAR,
                                "-foreground", "white"});
  map("Primary.TButton", {"-background", tk.list({"active", CINNABAR_D, "disabled", "#c8a79f"}),
                          "-foreground", tk.list({"disabled", "#f5e9e6"})});
  configure("Ghost.TButton", {"-font", F_SMALL, "-padding", "8 5", "-background", PANEL,
                              "-foreground", ACCENT});
  map("Ghost.TButton", {"-background", tk.list({"active", "#efe9db", "disabled", "#f4f0e6"})});
  configure("Vertical.TScrollbar",
            {"-background", "#d5ccb8", "-troughcolor", PAPER, "-bordercolor", PAPER,
             "-arrowcolor", ACCENT, "-arrowsize", "10", "-gripcount", "0", "-width", "9"});
  map("Vertical.TScrollbar", {"-background", tk.list({"active", "#bfb39a", "pressed", ACCENT})});
}

}  // namespace velmora::gui
