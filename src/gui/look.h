// The shared look of every window: palette, named fonts and their scaling, themed widget
// styles, and the small sizing helpers of dialogs and scrolled panes.
//
// Widgets name a font (`-font F_BODY`), never a size of their own, so one rescale of the named
// fonts reaches every window at once.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::gui {

namespace tk {
class Interp;
}

// --- palette ---
inline constexpr const char* PAPER = "#f6f2ea";
inline constexpr const char* PANEL = "#fdfbf6";
inline constexpr const char* INK = "#222222";
inline constexpr const char* BODY = "#444444";
inline constexpr const char* MUTED = "#666666";
inline constexpr const char* LINE = "#e0d9c8";
inline constexpr const char* ACCENT = "#46586f";
inline constexpr const char* CINNABAR = "#9e4233";
inline constexpr const char* CINNABAR_D = "#8a382b";
inline constexpr const char* OKC = "#5f7d5c";
inline constexpr const char* ERRC = "#a0402f";
inline constexpr const char* WARNC = "#9a6a1e";
inline constexpr const char* RUN = ACCENT;

// --- named fonts ---
struct FontSpec {
  const char* name;
  const char* family;
  int size;  // points
  bool bold;
};

// In this order the fonts are created.
inline constexpr std::array<FontSpec, 13> FONT_BASE{{
    {"F_TITLE", "KaiTi", 20, true},
    {"F_SUB", "Microsoft YaHei", 12, false},
    {"F_HDR", "KaiTi", 13, true},
    {"F_BODY", "Microsoft YaHei", 12, false},
    {"F_SMALL", "Microsoft YaHei", 10, false},
    {"F_SMALL_B", "Microsoft YaHei", 10, true},
    {"F_BTN", "Microsoft YaHei", 12, true},
    {"F_STAT", "KaiTi", 12, false},
    {"F_SUBTITLE", "Microsoft YaHei", 11, false},
    {"F_CARD_HDR", "KaiTi", 13, true},
    {"F_FOOT", "Microsoft YaHei", 10, false},
    {"F_DIALOG_TITLE", "KaiTi", 14, true},
    {"F_ICON", "KaiTi", 12, true},
}};

// Font names as widgets use them (the Tk named font is called exactly this).
inline constexpr const char* F_TITLE = "F_TITLE";
inline constexpr const char* F_SUB = "F_SUB";
inline constexpr const char* F_HDR = "F_HDR";
inline constexpr const char* F_BODY = "F_BODY";
inline constexpr const char* F_SMALL = "F_SMALL";
inline constexpr const char* F_SMALL_B = "F_SMALL_B";
inline constexpr const char* F_BTN = "F_BTN";
inline constexpr const char* F_STAT = "F_STAT";
inline constexpr const char* F_SUBTITLE = "F_SUBTITLE";
inline constexpr const char* F_CARD_HDR = "F_CARD_HDR";
inline constexpr const char* F_FOOT = "F_FOOT";
inline constexpr const char* F_DIALOG_TITLE = "F_DIALOG_TITLE";
inline constexpr const char* F_ICON = "F_ICON";

inline constexpr int BASE_W = 900;
inline constexpr int WHEEL_UNITS = 2;
inline constexpr int WHEEL_INCREMENT = 20;

// Fonts created by `_init_fonts`: (font name, base size), in creation order.
extern std::vector<std::pair<std::string, int>> FONTS;
// The scale last applied by `_apply_scale`, already clamped to 0.8 .. 1.0.
extern double CUR_SCALE;
// Pixels of a point on this display over pixels of a point at 96 dpi (1.0 at 96 dpi, 1.5 at
// 144 dpi), read from Tk when the fonts are made.
extern double DPI_FACTOR;
// How large the named fonts draw, in pixels, against the 96-dpi design: DPI_FACTOR while the
// window has room for text at the display's own size, less while it has not (`_apply_fit`).
extern double FONT_PX;

// The family to ask Tk for: the asked one when installed, else this system's replacement when
// that is installed, else the asked one unchanged (Tk then substitutes). `os_name` is the
// system name as uname reports it ("Linux", "Darwin", "Windows" ...).
std::string _pick_family(const std::string& asked, const std::string& os_name,
                         const std::set<std::string>& installed);
// Creates the named fonts on the interpreter; runs once, before any widget exists.
void _init_fonts(tk::Interp& tk);
// The size a font of `base` points gets at scale `f`: base x f to the nearest whole number,
// halves to even, never below 9.
int _scaled_size(int base, double f);
// Clamps `factor` to 0.8 .. 1.0, stores it in CUR_SCALE and resizes every named font in place.
void _apply_scale(tk::Interp& tk, double factor);
// The window's layout is drawn for 96 dpi at its minimum size; at a higher dpi text of the
// display's own size no longer fits a small window and its lower parts would be cut. `fit`
// is how much larger than that minimum the window is (the smaller of both directions): the
// named fonts draw at no more than `fit` times their 96-dpi pixel size, never larger than the
// display's own size. Resizes every named font in place.
void _apply_fit(tk::Interp& tk, double fit);
// The -size Tk gets for a font of `base` points at scale `scale`: points when the display's
// own size fits (`fit` >= `dpi`), else the pixels of the 96-dpi design times `fit` (negative,
// as Tk writes pixel sizes).
int _font_size(int base, double scale, double fit, double dpi);
// Switches to the "clam" theme (when there is one) and configures the program's button and
// scrollbar styles. Registering again changes nothing.
void _register_app_styles(tk::Interp& tk);

// Width to give a themed button for `text`, in average Latin character widths: CJK and
// full-width characters count two, every other one.
int _btn_display_width(std::string_view text, int pad = 2);

// A dialog's geometry text "WxH" at the current scale, never below 420 x 380. The sizes are
// those of the 96-dpi design and grow with fonts drawn larger than that.
std::string _geo(double w, double h);
// The factor `_geo` applies to a design size: the font scale, times the fonts' pixel size
// against the 96-dpi design where that is larger.
double _dialog_scale();

// Where a window of `w` x `h` wanted at `x`,`y` goes on a screen of `sw` x `sh`: shrunk and
// moved so that it lies wholly on the screen, its frame and a panel of the desktop included.
struct Placement {
  int w, h, x, y;
};
Placement _fit_on_screen(int w, int h, int x, int y, int sw, int sh);
// Gives the toplevel `top` the size `w` x `h` (its own requested size when 0) at `x`,`y`,
// both kept on the screen it is on. Returns what it gave.
Placement _place_on_screen(tk::Interp& tk, const std::string& top, int w, int h, int x, int y);
// A dialog `top` of the design size `w` x `h` (`_geo`; its natural size when 0) placed `dx`,`dy`
// from the top-left corner of `parent`, kept on the screen.
Placement _place_dialog(tk::Interp& tk, const std::string& top, const std::string& parent,
                        double w, double h, int dx, int dy);
// The largest size a window may have on the screen of `top`.
std::pair<int, int> _screen_room(tk::Interp& tk, const std::string& top);
// Scroll units for a wheel delta (120 per notch; positive scrolls down).
int _wheel_steps(std::optional<double> delta);
// A mouse-wheel event as Tk reports it: X11 sends buttons 4 and 5 with no delta, Windows and
// macOS a delta without a button.
struct WheelEvent {
  std::optional<int> num;
  std::optional<double> delta;
};
// Scroll units for a wheel event: the button number decides first, else the delta.
int _wheel_steps_event(const WheelEvent& e);

}  // namespace velmora::gui
