#include "gui/tk.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>

#define USE_TCL_STUBS
#define USE_TK_STUBS
#include <tcl.h>
#include <tk.h>

#ifdef _WIN32
#include "platform/win_text.h"
#endif

namespace velmora::gui::tk {

namespace {

// The only entry points taken from the libraries by name; everything after them goes through
// the stub tables that Tcl_InitStubs and Tk_InitStubs fill from the interpreter.
using FindExecutableFn = void (*)(const char*);
using CreateInterpFn = Tcl_Interp* (*)();
using TkInitFn = int (*)(Tcl_Interp*);

#ifdef _WIN32
void* open_library(const std::string& name, std::string* error) {
  if (HMODULE h = LoadLibraryW(platform::wide(name).c_str())) return reinterpret_cast<void*>(h);
  *error = name + ": " + platform::error_text(GetLastError());
  return nullptr;
}

void* symbol(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
void* open_library(const std::string& name, std::string* error) {
  if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL)) return h;
  const char* e = dlerror();
  *error = e ? e : name;
  return nullptr;
}

void* symbol(void* lib, const char* name) { return dlsym(lib, name); }
#endif

void* open_first(const std::vector<std::string>& names, std::string* why) {
  std::string errors;
  for (const auto& name : names) {
    std::string e;
    if (void* h = open_library(name, &e)) return h;
    if (!errors.empty()) errors += "; ";
    errors += e;
  }
  *why = errors.empty() ? "no library names given" : errors;
  return nullptr;
}

void report_background(const char* what) noexcept {
  // Once the main window is gone, what was still running fails on its way out (see
  // end_waits_with_main_window): that is the program ending, not an error to report.
  if (Tk_GetNumMainWindows() == 0) return;
  std::cerr << "velmora: background error: " << what << "\n";
}

// When the main window is destroyed (its close box, or the program itself) while something
// waits inside it (a dialog's own event loop: Tk's file dialogs, message boxes, ours), that
// wait may never end: Tk's file dialog, used a second time, no longer notices that its window
// is gone and waits for ever, invisible. So every evaluation in progress is cancelled then,
// down to the outermost one; the code that waited unwinds, the main loop sees no window left
// and ends, and the program ends as after any other close, with the same clean-up.
void end_waits_with_main_window(ClientData data, XEvent* event) {
  if (event->type != DestroyNotify) return;
  auto* interp = static_cast<Tcl_Interp*>(data);
  if (Tcl_InterpActive(interp)) Tcl_CancelEval(interp, nullptr, nullptr, TCL_CANCEL_UNWIND);
}

void run_guarded(const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    report_background(e.what());
  } catch (...) {
    report_background("unknown exception");
  }
}

struct PostedEvent {
  Tcl_Event header;  // must stay first: Tcl hands this address back to the event proc
  std::function<void()>* fn;
};

int run_posted(Tcl_Event* ev, int flags) {
  // Only a full pass of the event loop runs a posted callback. Tk services the queue with
  // window events alone while it waits inside its own work (mapping a toplevel, say); a
  // callback that opened a dialog there would leave that dialog deaf to the pointer.
  if (!(flags & TCL_FILE_EVENTS)) return 0;  // kept in the queue for the next full pass
  auto* posted = reinterpret_cast<PostedEvent*>(ev);
  std::unique_ptr<std::function<void()>> fn(posted->fn);
  posted->fn = nullptr;
  if (fn) run_guarded(*fn);
  return 1;  // handled: Tcl frees the event
}

void run_timer(ClientData data) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  run_guarded(*fn);
}

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* fn = static_cast<CommandFn*>(data);
  Words args;
  args.reserve(objc > 0 ? static_cast<std::size_t>(objc - 1) : 0);
  for (int i = 1; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
  try {
    std::string result = (*fn)(args);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
    return TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown exception", -1));
  }
  return TCL_ERROR;
}

void delete_command_fn(ClientData data) { delete static_cast<CommandFn*>(data); }

Tcl_Obj* new_obj(const std::string& s) {
  return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

}  // namespace

struct Interp::Impl {
  void* tcl_lib = nullptr;
  void* tk_lib = nullptr;
  Tcl_ThreadId thread{};
};

std::unique_ptr<Interp> Interp::create(const std::string& argv0, std::string* why,
                                       const Libraries& libs) {
  std::string reason;
  auto fail = [&](std::string r) -> std::unique_ptr<Interp> {
    if (why) *why = std::move(r);
    return nullptr;
  };
  void* tcl_lib = open_first(libs.tcl, &reason);
  if (!tcl_lib) return fail("cannot load Tcl: " + reason);
  void* tk_lib = open_first(libs.tk, &reason);
  if (!tk_lib) return fail("cannot load Tk: " + reason);
  auto find_exe = reinterpret_cast<FindExecutableFn>(symbol(tcl_lib, "Tcl_FindExecutable"));
  auto create_interp = reinterpret_cast<CreateInterpFn>(symbol(tcl_lib, "Tcl_CreateInterp"));
  auto tk_init = reinterpret_cast<TkInitFn>(symbol(tk_lib, "Tk_Init"));
  if (!find_exe || !create_interp || !tk_init) return fail("Tcl/Tk libraries lack their entry points");

  find_exe(argv0.c_str());
  Tcl_Interp* interp = create_interp();
  if (!interp) return fail("Tcl_CreateInterp failed");
  if (!Tcl_InitStubs(interp, "8.6", 0)) return fail("Tcl 8.6 stubs unavailable");

  std::unique_ptr<Interp> self(new Interp());
  self->interp_ = interp;
  self->impl_ = std::make_unique<Impl>();
  self->impl_->tcl_lib = tcl_lib;
  self->impl_->tk_lib = tk_lib;
  self->impl_->thread = Tcl_GetCurrentThread();

  if (Tcl_Init(interp) != TCL_OK) return fail(std::string("Tcl_Init: ") + Tcl_GetStringResult(interp));
  if (tk_init(interp) != TCL_OK) return fail(std::string(TK_INIT_FAILED) + Tcl_GetStringResult(interp));
  if (!Tk_InitStubs(interp, "8.6", 0)) return fail("Tk 8.6 stubs unavailable");

  Tk_CreateEventHandler(Tk_MainWindow(interp), StructureNotifyMask, end_waits_with_main_window, interp);

  // Tk's own background-error handler opens a modal dialog; a desktop program with a test
  // suite under Xvfb wants the report on standard error instead.
  self->eval(
      "namespace eval ::vlm {}\n"
      "interp bgerror {} [list apply {{msg opts} {"
      "catch {puts stderr \"velmora: background error: $msg\"}}}]");
  return self;
}

Interp::~Interp() {
  // The interpreter is not deleted: Tk keeps process-wide state (fonts, the display
  // connection) that does not survive a second Tk_Init in one process, and the process ends
  // with the window anyway.
}

std::string Interp::call(const Words& words) {
  std::string result;
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const auto& w : words) {
    Tcl_Obj* o = new_obj(w);
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  int rc = Tcl_EvalObjv(interp_, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
  result = Tcl_GetStringResult(interp_);
  if (rc != TCL_OK) throw TclError(result);
  return result;
}

bool Interp::try_call(const Words& words, std::string* result) noexcept {
  try {
    std::string r = call(words);
    if (result) *result = std::move(r);
    return true;
  } catch (const std::exception& e) {
    if (result) *result = e.what();
    return false;
  }
}

std::string Interp::eval(const char* script) {
  int rc = Tcl_EvalEx(interp_, script, -1, TCL_EVAL_GLOBAL);
  std::string result = Tcl_GetStringResult(interp_);
  if (rc != TCL_OK) throw TclError(result);
  return result;
}

std::string Interp::list(const Words& items) {
  Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(l);
  for (const auto& item : items) Tcl_ListObjAppendElement(nullptr, l, new_obj(item));
  std::string out = Tcl_GetString(l);
  Tcl_DecrRefCount(l);
  return out;
}

Words Interp::split_list(const std::string& text) {
  Tcl_Obj* l = new_obj(text);
  Tcl_IncrRefCount(l);
  int n = 0;
  Tcl_Obj** elems = nullptr;
  if (Tcl_ListObjGetElements(interp_, l, &n, &elems) != TCL_OK) {
    Tcl_DecrRefCount(l);
    throw TclError(Tcl_GetStringResult(interp_));
  }
  Words out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(elems[i]));
  Tcl_DecrRefCount(l);
  return out;
}

void Interp::command(const std::string& name, CommandFn fn) {
  Tcl_CreateObjCommand(interp_, name.c_str(), run_command, new CommandFn(std::move(fn)),
                       delete_command_fn);
}

void Interp::delete_command(const std::string& name) noexcept {
  Tcl_DeleteCommand(interp_, name.c_str());
}

bool Interp::has_command(const std::string& name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp_, name.c_str(), &info) != 0;
}

std::string Interp::get_var(const std::string& name) {
  const char* v = Tcl_GetVar2(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
  return v ? v : "";
}

void Interp::set_var(const std::string& name, const std::string& value) {
  if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, new_obj(value),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    throw TclError(Tcl_GetStringResult(interp_));
}

std::string Interp::widget(const std::string& type, const std::string& parent,
                           const Words& options) {
  std::string path = child_path(parent, "w" + std::to_string(++next_id_));
  Words words{type, path};
  words.insert(words.end(), options.begin(), options.end());
  call(words);
  return path;
}

void Interp::post(std::function<void()> fn) {
  auto* ev = reinterpret_cast<PostedEvent*>(Tcl_Alloc(sizeof(PostedEvent)));
  ev->header.proc = run_posted;
  ev->header.nextPtr = nullptr;
  ev->fn = new std::function<void()>(std::move(fn));
  Tcl_ThreadQueueEvent(impl_->thread, &ev->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(impl_->thread);
}

bool Interp::on_tk_thread() const { return Tcl_GetCurrentThread() == impl_->thread; }

void Interp::post_and_wait(const std::function<void()>& fn) {
  if (on_tk_thread()) {
    fn();
    return;
  }
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto wait = std::make_shared<Wait>();
  post([wait, &fn] {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(wait->m);
    wait->error = error;
    wait->done = true;
    wait->cv.notify_one();
  });
  std::unique_lock<std::mutex> lock(wait->m);
  wait->cv.wait(lock, [&] { return wait->done; });
  if (wait->error) std::rethrow_exception(wait->error);
}

void Interp::after(int ms, std::function<void()> fn) {
  Tcl_CreateTimerHandler(ms, run_timer, new std::function<void()>(std::move(fn)));
}

bool Interp::do_one_event(bool wait) {
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : (TCL_ALL_EVENTS | TCL_DONT_WAIT)) != 0;
}

void Interp::update() { eval("update"); }

void Interp::main_loop() { Tk_MainLoop(); }

Var::Var(Interp* interp, std::string name, const std::string& initial)
    : interp_(interp), name_(std::move(name)) {
  interp_->set_var(name_, initial);
}

std::string Var::get() const { return interp_->get_var(name_); }
void Var::set(const std::string& value) const { interp_->set_var(name_, value); }

bool Var::get_bool() const {
  int b = 0;
  std::string v = get();
  if (Tcl_GetBoolean(nullptr, v.c_str(), &b) != TCL_OK) return false;
  return b != 0;
}

void Var::set_bool(bool value) const { set(value ? "1" : "0"); }

std::string Var::get_sync() const {
  std::string out;
  interp_->post_and_wait([&] { out = get(); });
  return out;
}

void Var::set_sync(const std::string& value) const {
  interp_->post_and_wait([&] { set(value); });
}

bool Var::get_bool_sync() const {
  bool out = false;
  interp_->post_and_wait([&] { out = get_bool(); });
  return out;
}

std::string child_path(const std::string& parent, std::string_view name) {
  if (parent == ".") return "." + std::string(name);
  return parent + "." + std::string(name);
}

}  // namespace velmora::gui::tk
