/*
 * Drives the GUI under test on an X display, both inside the test process and in child programs,
 * and reads back what appeared. One Tk interpreter, one display and one set of private folders
 * serve the whole process; interp() builds them on first use, and fresh_app() swaps a new App into
 * that interpreter for a test. Child programs get a copy of the current environment, so the
 * display and folders have to be set before they start. Clicks and window lookups go through
 * xdotool in a separate process, so their effect on the test's own widgets shows only after the
 * caller runs the Tk event loop, for instance with pump_until() or settle().
 */
#include "gui_test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gui/startup.h"

extern char** environ;

namespace velmora::gui::testing {

namespace {

using namespace std::chrono_literals;

// An Xvfb of this process's own, started when no display was given; ended at exit.
struct OwnDisplay {
  pid_t pid = 0;
  ~OwnDisplay() {
    // Zero means no server was started. The test matters because kill(0, ...) would signal the
    // whole process group, this test included.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};
OwnDisplay own_display;

// Starts an Xvfb with `screen` ("WxHxD") and `dpi`; its pid goes to `pid`, its display
// (":N") is returned.
std::string start_xvfb(const std::string& screen, int dpi, pid_t& pid_out) {
  // The server picks a free display number itself and writes it to descriptor 3, which the child
  // connects to this pipe.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-dpi",
                                std::to_string(dpi), "-nolisten", "tcp"};
  // These pointers refer to the strings in `args`, so `args` must not change or go away before the
  // exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The server ends with this test process, however the test process ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    dup2(fds[1], 3);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    // _exit skips the static destructors copied by the fork; a normal exit here would let the
    // child delete the private folders the parent still uses.
    _exit(127);
  }
  // The parent has to drop its copy of the write end. Otherwise read() would never report end of
  // file when the server dies or the exec fails, and the loop below would wait out its full ten
  // seconds.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  // Stored before the wait, so that own_display can still end the server at exit if no display
  // number arrives and this function throws.
  pid_out = pid;
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      // The number may come in pieces, so bytes are gathered until a newline: "9" and then "9\n"
      // give ":99".
      number.append(buf, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display in time");
  return ":" + number;
}

// Keeps a display the caller already has. Otherwise it starts one and records it in DISPLAY, which
// makes later calls return at once and lets child programs find the same server.
void ensure_display() {
  const char* d = std::getenv("DISPLAY");
  if (d && *d) return;
  std::string display = start_xvfb("1280x1024x24", 96, own_display.pid);
  setenv("DISPLAY", display.c_str(), 1);
}

// The one App alive at a time, owned here. Its interpreter is never destroyed, so it is still
// there when this App is torn down at exit.
std::unique_ptr<App> current_app;

// Tk's dialogs wait for a person; these stand-ins record what they were asked and answer at
// once.
const char* const RECORDERS = R"tcl(
namespace eval ::test {
  variable open_answer ""
  variable open_calls {}
  variable boxes {}
}
proc ::tk_getOpenFile {args} {
  lappend ::test::open_calls $args
  return $::test::open_answer
}
proc ::tk_messageBox {args} {
  lappend ::test::boxes $args
  return ok
}
)tcl";

// Names of App commands that define_pending_commands() replaces with do-nothing stubs and
// undefine_pending_commands() removes.
const char* const PENDING[] = {"_run_step", "_go_prev", "_export_fix", "_reset_wizard"};

}  // namespace

namespace {

struct PrivateFolders {
  std::string home, tmp;
  PrivateFolders() {
    // The temp folder is looked up before TMPDIR changes below, so the base lands in the outer
    // one. Later lookups in this process, such as run_process() makes, give the private `tmp`.
    std::string base = (std::filesystem::temp_directory_path() / "vlm_guitest_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `base` itself, so the paths may be built only
    // after it.
    if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    root = base;
    home = base + "/home";
    tmp = base + "/tmp";
    run = base + "/run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(run);
    // The XDG rules want a runtime folder that only its owner can enter.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    // The session's runtime folder comes before the temp folder: a private one of the test's.
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  }
  ~PrivateFolders() {
    // With an error code remove_all does not throw on a file system error, which in a destructor
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root, run;
};

// A function-local static is built on the first call, so it does not matter which initializer or
// test asks first.
PrivateFolders& private_folders() {
  static PrivateFolders f;
  return f;
}

// Before any test runs: programs the tests start inherit the private folders too.
const bool folders_ready = (private_folders(), true);

}  // namespace

// A second server beside the shared one, for a given screen size and density: 800 by 600 becomes
// "800x600x24". DISPLAY is left alone, so whoever wants this server must pass its name on.
XServer::XServer(int width, int height, int dpi) {
  display_ = start_xvfb(std::to_string(width) + "x" + std::to_string(height) + "x24", dpi, pid_);
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

const std::string& test_home() { return private_folders().home; }
const std::string& test_tmp() { return private_folders().tmp; }

// Writes the wizard's state straight into App instead of clicking through it. The three refresh
// calls come last so that they work from the final values.
void show_manual_filled(App& app, const std::string& profile) {
  app.step_index = 0;
  app._fix_phase = "idle";
  app._errored = false;
  app.input_mode.set("manual");
  app._set_input_mode();
  app._manual_filled = true;
  app.profile_path.set(profile);
  app._refresh_manual_status();
  app._update_profile_box();
  app._refresh_wizard();
}

// Sets the variable, or removes it when `value` is empty of any string, until this object ends.
// `old_` stays unset if the variable did not exist, so the destructor can tell "was absent" from
// "was blank".
ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : name_(name) {
  if (const char* old = std::getenv(name.c_str())) old_ = old;
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// Leaves no usable place for temporary files: the runtime folder is unset, and TMPDIR names a path
// under /proc, where folders cannot be created. The two members put both variables back when this
// object ends.
NoPrivateTemp::NoPrivateTemp() : run_("XDG_RUNTIME_DIR", std::nullopt), tmp_("TMPDIR", "/proc/vlm_no_temp") {}

// Looks only at direct children of the root window and returns the path of the first match, so a
// dialog nested under another one is not found.
std::string find_toplevel(tk::Interp& tk, const std::string& title) {
  for (const auto& w : tk.split_list(tk.call({"winfo", "children", "."}))) {
    if (tk.call({"winfo", "class", w}) != "Toplevel") continue;
    std::string t;
    if (tk.try_call({"wm", "title", w}, &t) && t == title) return w;
  }
  return "";
}

// Depth first: each child is tested before its own descendants, and `root` itself is not tested.
// try_call is needed because classes such as Frame have no -text option and cget fails on them.
std::string widget_with_text(tk::Interp& tk, const std::string& root, const std::string& text) {
  for (const auto& c : tk.split_list(tk.call({"winfo", "children", root}))) {
    std::string t;
    if (tk.try_call({c, "cget", "-text"}, &t) && t == text) return c;
    std::string inner = widget_with_text(tk, c, text);
    if (!inner.empty()) return inner;
  }
  return "";
}

bool xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = run_process(argv, {}, 10s);
  return r.finished && r.status == 0;
}

// Aims at the middle of the widget: left edge 100 and width 80 give x = 140. The widget must
// already be laid out. run_process() blocks without running Tk events, so the widget's handler has
// not run yet when this returns.
bool click(tk::Interp& tk, const std::string& widget) {
  int x = std::stoi(tk.call({"winfo", "rootx", widget})) + std::stoi(tk.call({"winfo", "width", widget})) / 2;
  int y = std::stoi(tk.call({"winfo", "rooty", widget})) + std::stoi(tk.call({"winfo", "height", widget})) / 2;
  return xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// Runs the steps one by one from Tk timers, so the caller must keep the event loop going. The next
// timer is set only after a step returns: with a gap of 100 ms, a step that takes 300 ms puts the
// following one 400 ms after its own start. A step that blocks in a nested loop therefore holds
// back all later steps.
void run_steps(std::vector<std::function<void()>> steps, std::chrono::milliseconds gap) {
  if (steps.empty()) return;
  auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  *next = [shared, next, gap](std::size_t i) {
    (*shared)[i]();
    // The closure holds a reference to itself, which keeps it alive between timers. After the last
    // step the clearing is posted rather than done on the spot, because it would destroy the
    // closure while it is still running.
    if (i + 1 < shared->size()) {
      std::weak_ptr<std::function<void(std::size_t)>> weak = next;
      interp().after(static_cast<int>(gap.count()), [weak, i] {
        if (auto n = weak.lock()) (*n)(i + 1);
      });
    } else {
      // The chain is done: break the cycle that kept it alive.
      interp().post([next] { *next = nullptr; });
    }
  };
  interp().after(static_cast<int>(gap.count()), [next] { (*next)(0); });
}

// Builds the interpreter on the first call. If that throws, the static stays uninitialized and the
// next call tries again.
tk::Interp& interp() {
  // Never destroyed: windows still alive at exit keep referring to it.
  static tk::Interp* tk = [] {
    // Folders and display come first because Tk connects to DISPLAY while it is being created. The
    // recorders are evaluated after that, so that they replace Tk's own dialog commands.
    private_folders();
    ensure_display();
    std::string why;
    auto made = tk::Interp::create("velmora_gui_tests", &why);
    if (!made) throw std::runtime_error("Tk unavailable: " + why);
    _prepare_root(*made);
    made->eval(RECORDERS);
    return made.release();
  }();
  return *tk;
}

// The returned reference is good until the next call, which destroys this App. Stubs and recorded
// calls are wiped as well, so define_pending_commands() and answer_open_file() belong after this
// call.
App& fresh_app() {
  tk::Interp& tk = interp();
  // The old App goes while its widgets still exist; then whatever is left under the root window is
  // destroyed, and update() lets Tk finish that before the new App is built.
  current_app.reset();
  for (const auto& w : tk.split_list(tk.call({"winfo", "children", "."})))
    tk.try_call({"destroy", w});
  undefine_pending_commands(tk);
  Recorder::clear();
  tk.call({"wm", "geometry", ".", ""});
  tk.update();
  current_app = std::make_unique<App>(tk, ".");
  tk.update();
  return *current_app;
}

// The answer holds for every later open dialog until it is changed or clear() runs.
void Recorder::answer_open_file(const std::string& path) { interp().set_var("::test::open_answer", path); }

std::vector<std::vector<std::string>> Recorder::open_file_calls() {
  std::vector<std::vector<std::string>> out;
  tk::Interp& tk = interp();
  // Two levels of Tcl lists: the outer has one entry per call, the inner the words of that call,
  // such as "-title" followed by its value.
  for (const auto& call : tk.split_list(tk.get_var("::test::open_calls")))
    out.push_back(tk.split_list(call));
  return out;
}

std::vector<std::vector<std::string>> Recorder::message_boxes() {
  std::vector<std::vector<std::string>> out;
  tk::Interp& tk = interp();
  for (const auto& call : tk.split_list(tk.get_var("::test::boxes")))
    out.push_back(tk.split_list(call));
  return out;
}

void Recorder::clear() {
  tk::Interp& tk = interp();
  tk.set_var("::test::open_answer", "");
  tk.set_var("::test::open_calls", "");
  tk.set_var("::test::boxes", "");
}

void define_pending_commands(tk::Interp& tk) {
  for (const char* m : PENDING)
    tk.command(App::cmd(m), [](const tk::Words&) { return std::string(); });
}

void undefine_pending_commands(tk::Interp& tk) {
  for (const char* m : PENDING) tk.delete_command(App::cmd(m));
}

// The condition is tested before the deadline, so it is checked at least once even with a limit of
// zero. The limit is looked at only between events, so a slow handler can overrun it.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  tk::Interp& tk = interp();
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!tk.do_one_event(false)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

void settle(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  // The extra 100 ms lets the condition end the wait rather than the limit.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, d + 100ms);
  interp().update();
}

namespace {

// Starts from this process's current variables and lays `env` over them: a value sets or replaces,
// nullopt removes. Callers keep the returned vector alive while their envp pointers refer to its
// strings.
std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Split at the first '=' only, so "OPTS=a=b" gives the name OPTS and the value "a=b".
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v) vars[k] = *v;
    else vars.erase(k);
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  return env_strings;
}

}  // namespace

// Runs a program to its end and returns its output; `args` must hold at least the program name. No
// Tk events are handled meanwhile, so a child that waits for an answer from this process's windows
// will not get one.
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env,
                          std::chrono::milliseconds limit) {
  ensure_display();
  namespace fs = std::filesystem;
  // The names depend only on the process id, so successive calls reuse them and two calls must not
  // overlap within one process. Files rather than pipes also mean that a child with much output
  // does not stall while nobody reads.
  std::string base = (fs::temp_directory_path() / ("vlm_guitest_" + std::to_string(getpid()))).string();
  std::string out_path = base + ".out", err_path = base + ".err";
  std::vector<std::string> env_strings = environment_with(env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  std::vector<char*> argv;
  for (auto& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ProcessResult result;
  // A program that could not be started yields a default result, without `finished` being set
  // here.
  if (rc != 0) return result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      result.finished = true;
      // A death by signal is reported the way shells do it: SIGTERM, number 15, gives 143.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Past the limit the child is killed and reaped, and `finished` is left as it was. What it had
    // written up to then is still returned.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  std::error_code ec;
  fs::remove(out_path, ec);
  fs::remove(err_path, ec);
  return result;
}

// Starts a program without waiting for it. Its standard output is dropped, while its error output
// still goes to the test's own. `pid_` is set only if the start succeeded, and poll() and the
// destructor rely on that.
Background::Background(const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
  ensure_display();
  std::vector<std::string> env_strings = environment_with(env);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  std::vector<char*> argv;
  for (auto& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&fa);
}

std::optional<int> Background::poll() {
  // waitpid hands out an exit status only once, so the first one is kept and returned from then
  // on. No value means that no exit has been seen.
  if (pid_ <= 0 || status_) return status_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_)
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

Background::~Background() {
  // This tests whether a status is present, not what it is: a program that ended with 0 counts as
  // ended and is not killed.
  if (pid_ > 0 && !poll()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Searches repeatedly, at least once, and can overrun `limit` because each xdotool call has a time
// limit of its own. The id returned is the decimal text that close_window() parses.
std::string window_titled(const std::string& title, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto r = run_process({"xdotool", "search", "--onlyvisible", "--name", ""}, {}, 5s);
    std::istringstream ids(r.out);
    std::string id;
    while (std::getline(ids, id)) {
      auto n = run_process({"xdotool", "getwindowname", id}, {}, 5s);
      // xdotool ends the name with a newline, hence the one added to the title; the whole title
      // has to match. A window that vanished since the search makes the call fail and is passed
      // over.
      if (n.finished && n.status == 0 && n.out == title + "\n") return id;
    }
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(150ms);
  }
}

// Reads lines of the form KEY=number, so "WIDTH=640" sets `w` to 640. Other keys are ignored, and
// a failed call leaves the fields at their defaults.
WindowGeometry window_geometry(const std::string& id) {
  WindowGeometry g;
  auto r = run_process({"xdotool", "getwindowgeometry", "--shell", id}, {}, 5s);
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") g.x = v;
    if (k == "Y") g.y = v;
    if (k == "WIDTH") g.w = v;
    if (k == "HEIGHT") g.h = v;
  }
  return g;
}

std::string screenshot(const std::string& name, int x, int y, int w, int h) {
  std::string dir = std::string(VELMORA_BINARY_DIR) + "/gui_screenshots";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + name + ".png";
  // ImageMagick's crop form is size, then offset: x 10, y 20, w 300, h 200 give "300x200+10+20".
  std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                     std::to_string(y);
  ProcessResult r = run_process({"import", "-window", "root", "-crop", crop, path}, {}, 20s);
  if (!r.finished || r.status != 0) return "";
  return path;
}

// Walks the widget tree and reports three things: managed widgets that are not shown, text widgets
// smaller than they asked to be, and text widgets reaching past `root`. The figures come from Tk's
// current layout, so pending layout work has to be done before the call. clipped_in_dialog() takes
// these reports apart, so their wording must change in both places.
std::vector<std::string> clipped_widgets(tk::Interp& tk, const std::string& root) {
  std::vector<std::string> out;
  int root_x = std::stoi(tk.call({"winfo", "rootx", root}));
  int root_y = std::stoi(tk.call({"winfo", "rooty", root}));
  int root_w = std::stoi(tk.call({"winfo", "width", root}));
  int root_h = std::stoi(tk.call({"winfo", "height", root}));
  std::vector<std::string> todo{root};
  while (!todo.empty()) {
    std::string w = todo.back();
    todo.pop_back();
    for (const auto& c : tk.split_list(tk.call({"winfo", "children", w}))) todo.push_back(c);
    std::string cls = tk.call({"winfo", "class", w});
    static const std::vector<std::string> TEXT_CLASSES{"Label", "Button", "TButton",
                                                       "Checkbutton", "Radiobutton"};
    // The packer unmaps a slave that gets no room at all: that is clipping too.
    bool mapped = tk.call({"winfo", "ismapped", w}) == "1";
    // A widget without a manager was never placed, so it is not counted. Requiring a mapped parent
    // means only the topmost hidden widget is reported, not everything beneath it.
    if (w != root && !mapped && !tk.call({"winfo", "manager", w}).empty() &&
        tk.call({"winfo", "ismapped", tk.call({"winfo", "parent", w})}) == "1") {
      out.push_back(w + " (" + cls + "): managed but not shown");
      continue;
    }
    if (std::find(TEXT_CLASSES.begin(), TEXT_CLASSES.end(), cls) == TEXT_CLASSES.end()) continue;
    if (!mapped) continue;
    std::string text;
    tk.try_call({w, "cget", "-text"}, &text);
    std::string var;
    tk.try_call({w, "cget", "-textvariable"}, &var);
    // With neither text nor a text variable there are no words to cut off.
    if (text.empty() && var.empty()) continue;
    int width = std::stoi(tk.call({"winfo", "width", w}));
    int height = std::stoi(tk.call({"winfo", "height", w}));
    int req_w = std::stoi(tk.call({"winfo", "reqwidth", w}));
    int req_h = std::stoi(tk.call({"winfo", "reqheight", w}));
    int x = std::stoi(tk.call({"winfo", "rootx", w})) - root_x;
    int y = std::stoi(tk.call({"winfo", "rooty", w})) - root_y;
    std::string shown = text.empty() ? "$" + var : text;
    if (width < req_w || height < req_h)
      out.push_back(w + " '" + shown + "': " + std::to_string(width) + "x" + std::to_string(height) +
                    " < requested " + std::to_string(req_w) + "x" + std::to_string(req_h));
    // Positions are relative to `root`: x 380 and width 50 reach 430, which is outside a window
    // 400 wide. A widget can be reported both here and for its size.
    if (x < 0 || y < 0 || x + width > root_w || y + height > root_h)
      out.push_back(w + " '" + shown + "': outside the window");
  }
  return out;
}

// Filters the reports of clipped_widgets() for dialogs with a scrolled form, then checks the width
// of what is visible inside each canvas.
std::vector<std::string> clipped_in_dialog(tk::Interp& tk, const std::string& top) {
  auto num = [&](const std::string& w, const char* what) { return std::stoi(tk.call({"winfo", what, w})); };
  std::vector<std::string> out;
  for (const auto& c : clipped_widgets(tk, top)) {
    // A report starts with the widget's path, followed by a space.
    std::string w = c.substr(0, c.find(' '));
    std::string canvas;
    // The climb goes on up to `top`, and later finds overwrite earlier ones, so with nested
    // canvases the outermost one counts.
    for (std::string p = w; p != top && p != "."; p = tk.call({"winfo", "parent", p}))
      if (tk.call({"winfo", "class", p}) == "Canvas") canvas = p;
    // Only "outside the window" can be excused by scrolling. A widget that is too small or not
    // shown stays reported, inside a canvas or not.
    if (canvas.empty() || c.find("outside the window") == std::string::npos) {
      out.push_back(c);
      continue;
    }
    // Above or below the visible part of the form, wholly or in part, is scrolled away, not cut
    // off: the wheel or the bar brings it in. Only a row wider than the form is cut.
    int x = num(w, "rootx"), wd = num(w, "width"), cx = num(canvas, "rootx"), cw = num(canvas, "width");
    // For a canvas from 100 to 500, a widget at 120 that is 300 wide ends at 420 and is dropped
    // from the list; at 250 it would end at 550 and stay.
    if (x >= cx && x + wd <= cx + cw) continue;
    out.push_back(c);
  }
  // Everything in sight inside a scrolled canvas must fit its width.
  std::vector<std::string> todo{top};
  while (!todo.empty()) {
    std::string w = todo.back();
    todo.pop_back();
    auto kids = tk.split_list(tk.call({"winfo", "children", w}));
    todo.insert(todo.end(), kids.begin(), kids.end());
    if (tk.call({"winfo", "class", w}) != "Canvas") continue;
    int cx = num(w, "rootx"), cw = num(w, "width"), cy = num(w, "rooty"), ch = num(w, "height");
    std::vector<std::string> inner = kids;
    while (!inner.empty()) {
      std::string i = inner.back();
      inner.pop_back();
      for (const auto& k : tk.split_list(tk.call({"winfo", "children", i}))) inner.push_back(k);
      // Frames are skipped as such, but their children were queued just above and are still
      // checked.
      if (tk.call({"winfo", "ismapped", i}) != "1" || tk.call({"winfo", "class", i}) == "Frame") continue;
      int y = num(i, "rooty"), h = num(i, "height");
      // Rows wholly above or below the view are skipped; a row partly in sight is checked. With
      // the view starting at 100, a row at 90 that is 20 high ends at 110 and counts.
      if (y + h <= cy || y >= cy + ch) continue;
      int x = num(i, "rootx"), wd = num(i, "width");
      if (x < cx || x + wd > cx + cw) out.push_back(i + ": reaches outside the visible form");
    }
  }
  return out;
}

}  // namespace velmora::gui::testing
