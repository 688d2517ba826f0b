// The change-report document: a small .docx with a bold title, summary paragraphs and one
// bordered table, assembled from text templates (no document library involved) and written
// whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::report_docx {

inline const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string EASTASIA = "宋体";
inline const std::string ASCII = "Calibri";

// Header text and width (twentieths of a point) of one table column.
using Column = std::pair<std::string, int>;
using Row = std::vector<std::string>;

// "&", "<", ">" escaped; quotes and everything else kept.
std::string _esc(std::string_view s);
// One paragraph with one run; `bold` adds w:b, a `size` in half-points (0: none) adds w:sz.
std::string _para(std::string_view text, bool bold = false, int size = 0);
// One table cell of width `width` holding one paragraph.
std::string _cell(std::string_view text, int width, bool bold = false);

// The seven package members in their order: content types, package relationships, document,
// styles, document relationships, core and extended properties.
std::vector<std::pair<std::string, std::string>> change_report_parts(
    const std::string& title, const std::vector<std::string>& summary,
    const std::vector<Column>& columns, const std::vector<Row>& rows);

// Writes the package to `path` (replacing a file there; missing folders are created) and
// returns `path`. Rows shorter than the columns are padded with empty cells, longer ones cut.
// Throws velmora::Error ("FileError") when the folder or the file cannot be written; the
// file is written through a temporary sibling, so a failure never leaves half a package.
std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<Column>& columns, const std::vector<Row>& rows);

}  // namespace velmora::report_docx
