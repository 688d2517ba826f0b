// Line breaks for texts that hold file paths. Tk wraps a label only at blanks, so a long path
// (which has none) is cut wherever the wrap length falls, often inside a folder or file name;
// these breaks go after a path separator instead.
#pragma once

#include <functional>
#include <string>

namespace velmora::gui {

// `text` with every line that is wider than `width` pixels broken into lines no wider than
// that, after a path separator ("/" or "\") or a blank. A piece wider than `width` on its own
// (one very long name) stays whole. `measure` gives the pixel width of a text.
std::string wrap_at_separators(const std::string& text, int width,
                               const std::function<int(const std::string&)>& measure);

}  // namespace velmora::gui
