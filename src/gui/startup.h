// The windowed start-up: what the program entry runs when no command was asked for.
#pragma once

namespace velmora::gui {

namespace tk {
class Interp;
}

// Prepares the hidden root window (DPI awareness, named fonts, application icon, widget
// styles) and shows it; no window is ever shown with default fonts, buttons or icon.
void _prepare_root(tk::Interp& tk);
// Builds the main window on the root of `tk` and runs the event loop until it is closed.
void main(tk::Interp& tk);

}  // namespace velmora::gui
