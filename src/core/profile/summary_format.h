// The two number formatters of the profile summary block, exposed for tests.
#pragma once

#include <string>

#include "base/json.h"

namespace velmora::format_profile {

// A font size for display. Numbers (and numeric texts) above 20 are half-points: 24 -> "12",
// 21 -> "10.5"; 20 and below are points as "%g": 15 -> "15". Anything that is no number (a
// size name such as 小四, "12pt", null) is returned unchanged.
Json _pt(const Json& v);

// A twips value as centimetres for display, divided by 567: 1440 -> "2.54cm". A value that is
// no number gives its text form.
std::string _cm(const Json& v);

// The text form a report shows for a value: a text unchanged, an integer in decimal, a real
// in its shortest form with a point or an exponent (2.0, 1e-05).
std::string text_form(const Json& v);

}  // namespace velmora::format_profile
