/*
 * Defines APP_VERSION once for all windows, taking its value from VELMORA_VERSION.
 */
#include "gui/settings.h"

namespace velmora::gui {

const char* const APP_VERSION = VELMORA_VERSION;

}  // namespace velmora::gui
