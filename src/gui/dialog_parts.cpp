/*
 * Gives each dialog its own Tcl names and builds a wheel-scrolled form on top of them. DialogScope
 * records each name it hands out and removes them all in its destructor; the form and the delayed
 * grab take their callbacks from it, so the scope must last as long as the dialog uses them. Those
 * callbacks hold the interpreter by reference, so it must outlive the scope. Once the rows exist,
 * wheel_over_form has to run again to reach them.
 */
#include "gui/dialog_parts.h"

#include "base/text.h"
#include "gui/look.h"

namespace velmora::gui {

namespace {
int dialog_serial = 0;
}  // namespace

// The serial keeps names of different dialogs apart, and next_ is shared by the three kinds: in
// the first scope a tag and then a command are "::vlm::dlg1_t0" and "::vlm::dlg1_c1".
DialogScope::DialogScope(tk::Interp& tk)
    : tk_(tk), prefix_("::vlm::dlg" + std::to_string(++dialog_serial) + "_") {}

DialogScope::~DialogScope() {
  // Tags go first because their scripts call the commands deleted below. Binding an event to an
  // empty script removes that binding; a list that cannot be split is skipped, as nothing may be
  // thrown out of a destructor.
  for (const auto& t : tags_) {
    std::string events;
    if (!tk_.try_call({"bind", t}, &events)) continue;
    try {
      for (const auto& e : tk_.split_list(events)) tk_.try_call({"bind", t, e, ""});
    } catch (const std::exception&) {
    }
  }
  for (const auto& c : commands_) tk_.delete_command(c);
  for (const auto& v : variables_) tk_.try_call({"unset", "-nocomplain", v});
}

std::string DialogScope::tag() {
  std::string name = prefix_ + "t" + std::to_string(next_++);
  tags_.push_back(name);
  return name;
}

std::string DialogScope::command(std::function<void(const tk::Words&)> fn) {
  std::string name = prefix_ + "c" + std::to_string(next_++);
  tk_.command(name, [fn = std::move(fn)](const tk::Words& args) {
    fn(args);
    return std::string();
  });
  commands_.push_back(name);
  return name;
}

std::string DialogScope::variable(const std::string& initial) {
  std::string name = prefix_ + "v" + std::to_string(next_++);
  tk_.set_var(name, initial);
  variables_.push_back(name);
  return name;
}

ScrolledForm make_scrolled_form(tk::Interp& tk, DialogScope& scope, const std::string& area,
                                const std::string& bg) {
  ScrolledForm out;
  out.canvas = tk.widget("canvas", area,
                         {"-bg", bg, "-highlightthickness", "0", "-yscrollincrement",
                          std::to_string(WHEEL_INCREMENT)});
  std::string bar = tk.widget("ttk::scrollbar", area,
                              {"-orient", "vertical", "-command", out.canvas + " yview"});
  tk.call({out.canvas, "configure", "-yscrollcommand", bar + " set"});
  tk.call({"pack", out.canvas, "-side", "left", "-fill", "both", "-expand", "1"});
  tk.call({"pack", bar, "-side", "right", "-fill", "y"});
  out.form = tk.widget("frame", out.canvas, {"-bg", bg});
  tk.call({out.canvas, "create", "window", "0", "0", "-anchor", "nw", "-window", out.form});

  // A copy of the name, since the callbacks run long after the local out is gone.
  std::string canvas = out.canvas;
  std::string region = scope.command([&tk, canvas](const tk::Words&) {
    std::string box;
    if (tk.try_call({canvas, "bbox", "all"}, &box))
      tk.try_call({canvas, "configure", "-scrollregion", box});
  });
  tk.call({"bind", out.form, "<Configure>", region});

  std::string wheel = scope.command([&tk, canvas](const tk::Words& args) {
    WheelEvent e;
    // The bindings below pass "d" with the wheel delta, or "b" with button 4 or 5, which is how
    // X11 has traditionally reported the wheel.
    if (args.size() == 2 && args[0] == "b") e.num = text::parse_int(args[1]).value_or(0);
    if (args.size() == 2 && args[0] == "d")
      if (auto d = text::parse_float(args[1])) e.delta = *d;
    int steps = _wheel_steps_event(e);
    if (steps != 0) tk.try_call({canvas, "yview", "scroll", std::to_string(steps), "units"});
  });
  // "break": the class bindings after the tag (a choice box's own wheel) never see the event.
  out.wheel_tag = scope.tag();
  tk.call({"bind", out.wheel_tag, "<MouseWheel>", wheel + " d %D\nbreak"});
  tk.call({"bind", out.wheel_tag, "<Button-4>", wheel + " b 4\nbreak"});
  tk.call({"bind", out.wheel_tag, "<Button-5>", wheel + " b 5\nbreak"});
  // Tags the canvas and the still empty form.
  wheel_over_form(tk, out);
  return out;
}

void wheel_over_form(tk::Interp& tk, const ScrolledForm& sf) {
  std::vector<std::string> todo{sf.canvas};
  while (!todo.empty()) {
    std::string w = todo.back();
    todo.pop_back();
    // Children are queued before the tag test, so a second call still descends through widgets
    // tagged earlier and finds new rows.
    for (const auto& c : tk.split_list(tk.call({"winfo", "children", w}))) todo.push_back(c);
    tk::Words tags = tk.split_list(tk.call({"bindtags", w}));
    // In front, the tag's "break" comes before the class bindings; the test also keeps a repeated
    // call from adding it twice.
    if (!tags.empty() && tags.front() == sf.wheel_tag) continue;
    tags.insert(tags.begin(), sf.wheel_tag);
    tk.call({"bindtags", w, tk.list(tags)});
  }
}

void grab_when_viewable(tk::Interp& tk, DialogScope& scope, const std::string& top) {
  if (tk.try_call({"grab", "set", top})) return;
  std::string once = scope.command([&tk, top](const tk::Words&) {
    // The binding removes itself only after a successful grab, so a failed one is tried again at
    // the next <Map>.
    if (tk.try_call({"grab", "set", top})) tk.try_call({"bind", top, "<Map>", ""});
  });
  tk.call({"bind", top, "<Map>", once});
}

}  // namespace velmora::gui
