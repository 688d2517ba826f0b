#include "gui/startup.h"

#include <thread>

#include "app/online.h"
#include "gui/app.h"
#include "gui/icon.h"
#include "gui/look.h"
#include "gui/side_windows.h"
#include "gui/tk.h"
#include "platform/dpi.h"

namespace velmora::gui {

void _prepare_root(tk::Interp& tk) {
  platform::set_process_dpi_aware();  // a refusal leaves the system default
  // Tk maps its root window at the first idle moment; hide it before that happens.
  tk.call({"wm", "withdraw", "."});
  _init_fonts(tk);
  // The icon must be the default before the first window is mapped, or that window and the
  // task bar keep Tk's own icon.
  _apply_app_icon(tk, ".", true);
  _register_app_styles(tk);
  tk.call({"wm", "deiconify", "."});
}

void main(tk::Interp& tk) {
  _prepare_root(tk);
  App app(tk, ".");
  // Nothing waits for the update check; it posts its answer, if any, to the Tk thread. A build
  // without a service address asks nobody.
  if (online::service_configured())
    std::thread([&tk, &app] { _launch_update_check(tk, app); }).detach();
  tk.main_loop();
}

}  // namespace velmora::gui
