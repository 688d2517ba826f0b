// A format requirement in the words the change records use for what they write (see
// shown_format.h for a paragraph's own format in the same words).
#pragma once

#include <string>

#include "base/json.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The requirement's pieces, joined by "；", in the order of Word's dialogs: "中文字体 宋体",
// "西文字体 …", "字号 小四" (the size as written, else the size in half-points in words),
// "字形 加粗", "对齐 居中", "首行缩进 2 字符" / "悬挂缩进 …" / "首行缩进 0", "段前 N 磅",
// "段后 N 磅", "行距 固定值 20 磅", "段前分页 是". Only what the writers really write appears;
// "" for a requirement that asks for nothing. Throws velmora::Error when zh_font or size is
// not text.
std::string _fmt_summary(const FormatSpec& spec);

}  // namespace velmora::headings_fix
