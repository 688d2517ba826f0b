// What a fix with a profile does to a paper's heading styles, worked out by the fixer's own
// set-up without fixing anything: the style each heading level is given and the definitions
// the fix writes into the paper's styles part. The checker asks it, so that it files a
// heading's finding as one a fix settles only where the fix does.
#pragma once

#include <map>
#include <set>
#include <string>

#include "base/json.h"
#include "core/docx/records.h"
#include "core/fix/heading_styles.h"

namespace velmora::headings_fix {

struct HeadingPlan {
  std::map<int, std::string> style_for;  // level -> style id wanted
  std::map<int, std::string> targets;    // level -> style id written
  bool template_exact = false;           // the template's own heading styles are applied
  // The definitions the fix writes (under the ids they take in the output), the template's
  // and the minimal generic ones (generic_defs).
  NeedDefs need_defs;
  std::set<std::string> generic_defs;

  // The style id the heading pass gives a heading of level `lvl` (1 to 4) whose style is now
  // `cur`, in the paper whose styles are `styles`; "" when the pass leaves such a heading alone.
  std::string target_for(const docxutils::OptStr& cur, int lvl, const docxutils::StyleTable& styles) const;
};

// The plan of a fix with `profile` (null or {} for general rules) of a paper whose styles are
// `styles`.
HeadingPlan plan_heading_styles(const Json& profile, const docxutils::StyleTable& styles);

}  // namespace velmora::headings_fix
