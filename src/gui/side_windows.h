// The side windows (about, help) and the layout functions they share with the main window's
// footer: the web-site link, a scrolling page and labels that rewrap with their window.
// Tk thread only.
#pragma once

#include <optional>
#include <string>

#include "gui/look.h"
#include "gui/settings.h"
#include "gui/tk.h"

namespace velmora::gui {

class App;

// A link label (not placed) that opens OFFICIAL_SITE in the browser.
std::string _site_label(tk::Interp& tk, const std::string& parent,
                        const std::string& text = OFFICIAL_SITE_TEXT,
                        const std::string& bg = PAPER);
// A canvas with a permanent vertical scroll bar gridded into `parent`; returns the inner frame
// the caller packs its content into. The wheel scrolls it wherever the pointer is in `parent`.
std::string _scroll_frame(tk::Interp& tk, const std::string& parent, const std::string& bg = PAPER);
// Lets the wrap length of `lbl` follow the width of `container` minus 2 * padx + extra.
void _auto_wrap(tk::Interp& tk, const std::string& lbl, const std::string& container, int padx,
                int extra = 0);
// The subsample factor that shows a picture `width` pixels wide at about 150 pixels.
int _qr_subsample(int width);

// Each call opens a further, independent window owned by `parent`; returns its path.
std::string show_about(tk::Interp& tk, const std::string& parent);
std::string show_help(tk::Interp& tk, const std::string& parent);

// The launch update check, on a thread of its own: asks the version service and posts the
// answer to `app` on the Tk thread; every failure ends silently.
// `ca_bundle` none: the shipped "cacert.pem" found beside the program (else the system store).
void _launch_update_check(tk::Interp& tk, App& app,
                          const std::optional<std::string>& ca_bundle = std::nullopt);

}  // namespace velmora::gui
