// A format in one line of Chinese text, for the change records and the change reports.
#pragma once

#include <string>

#include "base/json.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using FormatSpec = Json;

// The requirement in short: "字体…", "字号…" (the size as written), "首行缩进N字符",
// "固定值N磅", joined by " / " ("字体宋体 / 字号小四 / 首行缩进2字符 / 固定值20磅");
// "（同模板）" when none of them applies. Throws velmora::Error when zh_font or size is not
// text.
std::string _fmt_summary(const FormatSpec& spec);

// The paragraph's own explicit format in short: the first Chinese font and the first
// non-zero size of its runs ("字号Npt", whole points), and "有缩进" / "无缩进" for a
// first-line character indent, joined by " / ". `spec` plays no part. Throws velmora::Error
// ("FixError") for a w:sz that is not a whole number.
std::string _current_fmt(const xml::Element* p, const FormatSpec& spec = FormatSpec());

// The requirement's pieces in the words of Word's dialogs, joined by "；": "中文字体 宋体",
// "西文字体 …", "字号 小四" (the size as written, else the size in half-points in words),
// "字形 加粗", "对齐 居中", "首行缩进 2 字符" / "悬挂缩进 …" / "首行缩进 0", "段前 N 磅",
// "段后 N 磅", "行距 固定值 20 磅", "段前分页 是". Only what the writers really write appears;
// "" for a requirement that asks for nothing. What a record names as written into a paragraph
// whose look it did not change. Throws velmora::Error when zh_font or size is not text.
std::string requirement_words(const FormatSpec& spec);

}  // namespace velmora::headings_fix
