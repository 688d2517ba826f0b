// The one small layer between the windows and Tcl/Tk 8.6.
//
// Tcl and Tk are opened at run time (dlopen), so a machine without the Tk libraries or without
// a display gets a plain message instead of a program that the loader refuses to start. Once
// the interpreter exists every call goes through the libraries' stub tables.
//
// Rules this layer keeps for its callers:
// - Tcl code is never built by pasting user text (a file path, a message) into a script:
//   `call` hands each word to Tcl as its own object, so brackets, braces, `$` and blanks in a
//   path stay plain text.
// - The interpreter and every widget belong to the thread that created the interpreter (the Tk
//   thread). `post` and `post_and_wait` are the only members another thread may use: they
//   queue a callback on the Tk thread's event queue and wake its notifier.
// - A C++ exception never crosses a Tcl frame: commands turn it into a Tcl error, posted and
//   timer callbacks report it as a background error on standard error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct Tcl_Interp;

namespace velmora::gui::tk {

// A Tcl command or script failed; the message is Tcl's own result text.
class TclError : public velmora::Error {
 public:
  explicit TclError(const std::string& message) : velmora::Error("TclError", message) {}
};

// Where the shared libraries are looked for, first match wins. Tests name missing files to see
// the refusal.
struct Libraries {
#ifdef _WIN32
  // The names of the threaded and the older unthreaded builds.
  std::vector<std::string> tcl{"tcl86t.dll", "tcl86.dll"};
  std::vector<std::string> tk{"tk86t.dll", "tk86.dll"};
#else
  std::vector<std::string> tcl{"libtcl8.6.so", "libtcl8.6.so.0"};
  std::vector<std::string> tk{"libtk8.6.so", "libtk8.6.so.0"};
#endif
};

using Words = std::vector<std::string>;
using CommandFn = std::function<std::string(const Words& args)>;

inline constexpr std::string_view TK_INIT_FAILED = "Tk_Init: ";

class Interp {
 public:
  // Opens Tcl and Tk, creates the interpreter and initialises Tk on it (which needs a display).
  // Returns null with the reason in `why` when any of that fails; nothing is shown then. When
  // the libraries are there and Tk itself cannot start (no display, or one that does not
  // answer), the reason begins with TK_INIT_FAILED.
  static std::unique_ptr<Interp> create(const std::string& argv0, std::string* why,
                                        const Libraries& libs = Libraries());
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command whose words are given one by one; returns its result, throws TclError.
  std::string call(const Words& words);
  // The same, for callers that only want to know whether it worked (a refused window-manager
  // request, a widget that may be gone).
  bool try_call(const Words& words, std::string* result = nullptr) noexcept;
  // Runs a script written in this program's source (never one that holds outside text).
  std::string eval(const char* script);

  // A proper Tcl list of `items` (for option values such as -filetypes).
  std::string list(const Words& items);
  // The elements of the Tcl list `text`; throws TclError when it is not a list.
  Words split_list(const std::string& text);

  // Defines (or replaces) the Tcl command `name`; the function gets the words after the name.
  void command(const std::string& name, CommandFn fn);
  void delete_command(const std::string& name) noexcept;
  bool has_command(const std::string& name);

  // Global Tcl variables (the Tk variables that widgets display).
  std::string get_var(const std::string& name);
  void set_var(const std::string& name, const std::string& value);

  // Creates a widget of `type` as a new child of `parent` with the given options and returns its
  // path. Children get generated names, so two rows built by one routine never collide.
  std::string widget(const std::string& type, const std::string& parent, const Words& options);

  // Queues `fn` to run on the Tk thread when its event loop next handles events. Safe from any
  // thread; callbacks run in the order they were posted.
  void post(std::function<void()> fn);
  // Runs `fn` on the Tk thread and returns once it has run (at once when the caller is the Tk
  // thread), rethrowing what it threw. For a worker thread's reads and writes of the window's
  // Tk variables: a value it has set is seen by its next read. The Tk thread must never wait
  // for that worker, or both would wait for ever.
  void post_and_wait(const std::function<void()>& fn);
  // True on the thread that created the interpreter.
  bool on_tk_thread() const;
  // Runs `fn` on the Tk thread after `ms` milliseconds (Tk thread only).
  void after(int ms, std::function<void()> fn);
  // Handles one pending event; with `wait` it blocks until there is one. True when one ran.
  bool do_one_event(bool wait);
  // Handles every pending event, including idle redraws (Tcl's `update`).
  void update();
  // Runs the event loop until the last main window is closed.
  void main_loop();

  Tcl_Interp* raw() const { return interp_; }

 private:
  Interp() = default;
  struct Impl;
  Tcl_Interp* interp_ = nullptr;
  std::unique_ptr<Impl> impl_;
  unsigned long next_id_ = 0;
};

// A Tk variable with a fixed global name; widgets bound to it follow every `set`.
class Var {
 public:
  Var() = default;
  Var(Interp* interp, std::string name, const std::string& initial);
  const std::string& name() const { return name_; }
  std::string get() const;
  void set(const std::string& value) const;
  // Tk boolean convention: "1"/"0" written, any Tcl boolean read.
  bool get_bool() const;
  void set_bool(bool value) const;
  // The same from any thread: carried out on the Tk thread while the caller waits.
  std::string get_sync() const;
  void set_sync(const std::string& value) const;
  bool get_bool_sync() const;

 private:
  Interp* interp_ = nullptr;
  std::string name_;
};

// Child path `name` under `parent` ("." has no separator of its own).
std::string child_path(const std::string& parent, std::string_view name);

}  // namespace velmora::gui::tk
