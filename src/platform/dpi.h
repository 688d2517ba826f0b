// High-resolution displays: asks the system to treat the process as DPI-aware.
#pragma once

namespace velmora::platform {

// Windows: SetProcessDpiAwareness(1) of shcore (system-DPI aware). Elsewhere Tk already reads
// the display's resolution, so there is nothing to ask. True when the request was made and
// accepted; every failure is swallowed.
bool set_process_dpi_aware() noexcept;

}  // namespace velmora::platform
