// The comment-rule language: the Chinese formatting instructions schools write into Word
// comments of their thesis templates ("黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅…").
// Turns one comment text into a FormatSpec holding only what the text states, splits a
// reference-list comment into its heading and entries parts, and reads page margins.
// Also owns the shared table of Chinese font-size names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora::docxutils {

// One format requirement: a flat JSON object, every key optional (zh_font, en_font, size, sz,
// bold, align, indent_type, indent_chars, hanging_cm, hanging_chars, hanging_tiers, before_pt,
// after_pt, outline_level, line_rule, line_val, page_break_before …). Kept as JSON because the
// profile file stores it as is and specs merge key by key in key order.
using FormatSpec = Json;
// Page margins in centimetres: top_cm, bottom_cm, left_cm, right_cm, header_cm, footer_cm
// (reals), each present only when stated.
using PageMarginSpec = Json;

// A Chinese font-size name with its size in half-points and in points.
struct SizeName {
  std::string_view name;
  int half_points;
  double points;
};

// The 16 size names from 初号 (42 pt) to 八号 (5 pt).
inline constexpr std::array<SizeName, 16> SIZE_MAP = {{
    {"初号", 84, 42},  {"小初", 72, 36}, {"一号", 52, 26},  {"小一", 48, 24},
    {"二号", 44, 22},  {"小二", 36, 18}, {"三号", 32, 16},  {"小三", 30, 15},
    {"四号", 28, 14},  {"小四", 24, 12}, {"五号", 21, 10.5}, {"小五", 18, 9},
    {"六号", 15, 7.5}, {"小六", 13, 6.5}, {"七号", 11, 5.5}, {"八号", 10, 5},
}};

// The order in which a text is searched for size names: each 小 name before its plain name,
// so 小四号 reads as 小四, never 四号. 小七 and 小八 are searched but have no SIZE_MAP row.
inline constexpr std::array<std::string_view, 18> SIZE_ORDER = {
    "小初", "初号", "小一", "一号", "小二", "二号", "小三", "三号", "小四",
    "四号", "小五", "五号", "小六", "六号", "小七", "七号", "小八", "八号"};

// The SIZE_MAP row of a size name, or nullptr.
const SizeName* find_size(std::string_view name);

// Many templates write size names with Arabic numerals (小3号, 4号字, 小5): the text with
// every such numeral written as its Chinese numeral (小三号, 四号字, 小五), so that the size
// names of SIZE_ORDER find them. Only a numeral 1 to 8 that stands in a size name changes:
// directly before 号, or directly after 小 and not followed by a unit (20磅, 1.5倍, 2字符,
// 12号 and 小2磅 stay as they are). One character replaces one, so character positions keep.
std::string with_chinese_size_numerals(std::string_view text);

// The same for heading-level words: 1级标题, 2级节标题 become 一级标题, 二级节标题 (a single
// Arabic numeral directly before 级标题 or 级节). Character positions keep.
std::string with_chinese_level_numerals(std::string_view text);

// The FormatSpec a comment text states; keys in a fixed order (fonts, size, bold, outline
// level, alignment, indents, hanging indent and tiers, spacing, line spacing, page break).
// A text that states nothing gives an empty object. Size names written with Arabic numerals
// count as the same sizes, and `size` always holds the name as SIZE_ORDER spells it (小3号
// gives "小三"), so profiles and summaries show one form whatever the template wrote.
FormatSpec parse_comment_spec(std::string_view text);

// Whether a comment text speaks of line spacing (行距 in any form: 单倍行距, 1.5倍行距, 多倍行距;
// 固定值, 最小值), whether or not parse_comment_spec reads a value from it.
bool states_line_spacing(std::string_view text);

// A reference-list comment split at its separator ("参考文献内容：", "正文：", "条目：" …).
struct ReferenceCommentParts {
  std::optional<std::string> heading;  // text before the separator; empty when none was found
  std::string entries;                 // text after it, or the whole text without separator
};
ReferenceCommentParts split_reference_comment(std::string_view text);

// The page margins a page-margin comment states ("上—2.8 cm，下2.5cm，页眉1.5cm").
PageMarginSpec parse_page_spec(std::string_view text);

}  // namespace velmora::docxutils
