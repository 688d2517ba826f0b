// Guard at the entry of profile data: profiles written by earlier versions or edited by hand
// may map a heading level of `headingStyles` to a bare style id ("1": "Heading1") instead of
// an entry object, and every consumer looks keys up in the entries. The checker and the fixer
// pass each profile they are given through normalize_heading_styles before reading it.
#pragma once

#include "base/json.h"

namespace velmora::docxutils {

// Wraps every string value of profile["headingStyles"] into {"styleId": value}, in place and
// keeping the key order; other values stay as they are. Anything that is not a profile with
// a headingStyles object is left alone. Returns `profile` itself. Idempotent.
Json& normalize_heading_styles(Json& profile);

}  // namespace velmora::docxutils
