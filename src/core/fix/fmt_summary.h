// One-line Chinese descriptions of a format for the old and new columns of change records.
#pragma once

#include <string>

#include "base/json.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The requirement: "字体…", "字号…" (size as written), "首行缩进N字符", "固定值N磅", joined
// by " / "; "（同模板）" when none applies. Throws velmora::Error when zh_font or size is not
// text.
std::string _fmt_summary(const FormatSpec& spec);

// The paragraph's explicit format: first Chinese font and first non-zero size of its runs
// ("字号Npt"), and "有缩进" / "无缩进" for a first-line character indent. `spec` plays no
// part. Throws velmora::Error ("FixError") for a w:sz that is not a whole number.
std::string _current_fmt(const xml::Element* p, const FormatSpec& spec = FormatSpec());

}  // namespace velmora::headings_fix
