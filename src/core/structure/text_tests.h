// Text tests of the structure reading that only the reading and its tests use; the ones the
// engines share are declared in structure.h.
#pragma once

#include <string>
#include <string_view>

#include "core/structure/structure.h"

namespace velmora::structure {

// A title as the title tests compare it: white space removed, lower-cased, a bracketed aside
// at its end and the punctuation at its edges dropped; "" for a text too long to be a title.
std::string title_key(std::string_view text);
// The front-matter page a title opens ("摘  要", "ABSTRACT", "学位论文原创性声明", "毕业设计
// （论文）任务书", "目  录", "主要符号表" …), or Front::None.
Front front_title(std::string_view text);
// The same for a title_key already made of `text`.
Front front_title_of(const std::string& key, std::string_view text);
// A table's or figure's number mark anywhere after white space or an opening bracket: what a
// paragraph right above a table or below a figure needs to show to be its title ("数据
// (Table 2)"). `figure` tells which.
bool names_caption(std::string_view text, bool* figure = nullptr);
// is_contents_text in one pass: 2 for a contents line, 1 for a numbered title running
// straight into a number (a contents line only on a contents page), 0 for neither.
int contents_line_kind(std::string_view text);
// A title of the back matter: 致谢, 附录 A …, 攻读学位期间取得的研究成果, 作者简介 ….
bool is_back_title(std::string_view text);
bool back_title_of(const std::string& key, std::string_view text);

}  // namespace velmora::structure
