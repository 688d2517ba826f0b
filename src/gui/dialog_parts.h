// Pieces the form dialogs share: Tcl commands that live as long as one dialog, and a
// vertically scrolled form (canvas, scrollbar, inner frame, mouse wheel).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/tk.h"

namespace velmora::gui {

// Commands and variables made for one dialog, removed when it is gone.
class DialogScope {
 public:
  explicit DialogScope(tk::Interp& tk);
  ~DialogScope();
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;

  // A new command running `fn` with the words after its name; returns its name.
  std::string command(std::function<void(const tk::Words&)> fn);
  // A new global variable name (removed with the scope) holding `initial`.
  std::string variable(const std::string& initial);
  // A new binding tag whose bindings are removed with the scope.
  std::string tag();

 private:
  tk::Interp& tk_;
  std::string prefix_;
  int next_ = 0;
  std::vector<std::string> commands_;
  std::vector<std::string> variables_;
  std::vector<std::string> tags_;
};

struct ScrolledForm {
  std::string canvas;
  std::string form;       // grid the rows in here
  std::string wheel_tag;  // the binding tag that scrolls the form with the wheel
};

// A canvas with a themed vertical scrollbar on its right inside `area`, and a frame placed at
// its top-left at its natural size; the scroll region follows the frame's size and the wheel
// scrolls it over the canvas and the frame.
ScrolledForm make_scrolled_form(tk::Interp& tk, DialogScope& scope, const std::string& area,
                                const std::string& bg);
// Once the rows are built: the wheel scrolls the form wherever the pointer is over it, over the
// labels and controls of its rows too. A choice box under the pointer is scrolled past, never
// changed by the wheel (a value that changes unseen would be a silent wrong requirement).
void wheel_over_form(tk::Interp& tk, const ScrolledForm& form);

// Sets a local grab on `top` as soon as it can be had (it needs the window to be viewable).
void grab_when_viewable(tk::Interp& tk, DialogScope& scope, const std::string& top);

}  // namespace velmora::gui
