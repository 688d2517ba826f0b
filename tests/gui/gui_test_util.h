// Helpers of the window tests: a display (the one CI gives through xvfb-run, or an Xvfb of the
// test's own), the one Tk interpreter of the test process, a fresh main window, child
// processes with a time limit, and screenshots into the build folder.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/tk.h"

namespace velmora::gui::testing {

// The interpreter of this test process, on a display; created on first use. Tk cannot be
// initialised twice in one process, so every test shares it.
tk::Interp& interp();

// A main window built the way the start-up builds it, after every earlier one was destroyed.
// The dialogs that would wait for a user are replaced by recorders (see `Recorder`).
App& fresh_app();

// What the replaced Tk dialogs saw, and what the file dialog answers next.
struct Recorder {
  static void answer_open_file(const std::string& path);
  static std::vector<std::vector<std::string>> open_file_calls();
  static std::vector<std::vector<std::string>> message_boxes();
  static void clear();
};

// Defines no-op Tcl commands for the methods that later window parts build, so a test can see
// the button states the wizard gives once they exist.
void define_pending_commands(tk::Interp& tk);
void undefine_pending_commands(tk::Interp& tk);

// Handles events until `done` holds or `limit` passes; true when it held.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// Handles events for `d` (lets Tk lay out, map and redraw).
void settle(std::chrono::milliseconds d = std::chrono::milliseconds(200));

struct ProcessResult {
  bool finished = false;  // false: killed at the time limit
  int status = -1;
  std::string out;
  std::string err;
};
// Runs `argv` with the environment changed by `env` (a value of nullopt removes the variable),
// waiting at most `limit`.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env,
                          std::chrono::milliseconds limit);

// A program left running while the test looks at it; killed when this goes out of scope.
class Background {
 public:
  Background(const std::vector<std::string>& argv,
             const std::map<std::string, std::optional<std::string>>& env);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return pid_ > 0; }
  // Exit status once it ended by itself, else nullopt.
  std::optional<int> poll();

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// Saves the screen area of the window at `x`,`y` of size `w` x `h` as `name`.png in the build
// folder and returns its path; empty when ImageMagick's import failed.
std::string screenshot(const std::string& name, int x, int y, int w, int h);

// Windows of other programs on the display, by the X window id xdotool gives.
// The first visible window titled exactly `title`, or "" after `limit`. (xdotool's own name
// search does not match titles in Chinese, so the titles are compared here.)
std::string window_titled(const std::string& title, std::chrono::milliseconds limit);
struct WindowGeometry {
  int x = 0, y = 0, w = 0, h = 0;
};
WindowGeometry window_geometry(const std::string& id);
// Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW); true
// when the request was sent.
bool close_window(const std::string& id);

// An Xvfb of its own with a screen of `width` x `height` at `dpi`, ended with this object.
class XServer {
 public:
  XServer(int width, int height, int dpi);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// The private home and temp folders every window of this test process sees ($HOME, $TMPDIR):
// a user's remembered settings never reach a test, and a test leaves nothing behind.
const std::string& test_home();
const std::string& test_tmp();

// The wizard back at its first step in manual mode, its form filled and `profile` taken.
void show_manual_filled(App& app, const std::string& profile);

// Sets (nullopt: removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// For the scope no per-user temp folder can be had at all: no runtime folder, and a temp folder
// in which nobody (root included) can make a folder.
class NoPrivateTemp {
 public:
  NoPrivateTemp();

 private:
  ScopedEnv run_, tmp_;
};

// The toplevel window titled `title`, or "" when none exists.
std::string find_toplevel(tk::Interp& tk, const std::string& title);
// The first widget under `root` (depth first, in stacking order) whose -text is `text`, or "".
std::string widget_with_text(tk::Interp& tk, const std::string& root, const std::string& text);
// Runs xdotool with `args`, at most 10 s; true when it succeeded.
bool xdo(const std::vector<std::string>& args);
// Moves the pointer to the middle of `widget` and clicks the left button there.
bool click(tk::Interp& tk, const std::string& widget);
// Runs `steps` one after another on the Tk thread, `gap` apart, starting `gap` from now; the
// steps run inside whatever event loop is waiting then (a modal dialog's included).
void run_steps(std::vector<std::function<void()>> steps,
               std::chrono::milliseconds gap = std::chrono::milliseconds(150));

// Mapped text widgets (labels, buttons, check and radio buttons) under `root` that got less
// space than they asked for, or that reach outside the root window: "path: why".
std::vector<std::string> clipped_widgets(tk::Interp& tk, const std::string& root = ".");
// The same for a dialog whose form scrolls in a canvas: rows scrolled out of sight above or
// below are not cut off, but a row wider than the canvas is.
std::vector<std::string> clipped_in_dialog(tk::Interp& tk, const std::string& top);

}  // namespace velmora::gui::testing
