// The fixer engine `headings_fix`: one fix run turns a paper into a corrected copy after a
// format profile (or after general rules without one): heading styles applied, body text,
// captions, structural pages and the reference list formatted, margins, punctuation,
// numbering and tables repaired, every change recorded and marked with a Word comment. The
// input is only read; the output is written whole or not at all.
//
// This header is the engine's contract: the run itself and its command-line entry. The
// formatting primitives, the repair passes and the reports have headers of their own in this
// folder.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/fix/change_record.h"

namespace velmora::headings_fix {

inline constexpr std::string_view SCRIPT_NAME = "headings-fix";
inline constexpr std::string_view USAGE =
    "用法: headings-fix 输入.docx 输出.docx [--profile 模板画像.json] [--report 修改明细.docx] "
    "[--no-comments] [--three-line | --no-three-line]";

// Fixes `src` into a new package `dst` (created or replaced; never `src` itself).
//   profile:      a FormatProfile object, or null for general rules
//   add_comments: remove the tool's earlier comments and comment every change
//   author:       comment author base; none means the product name "Velmora"
//   three_line:   true forces the three-line-table conversion, false forbids it, none follows
//                 the profile's tables.threeLine verdict
// Throws velmora::Error on an unreadable or broken input, a malformed profile or a failing
// pass; nothing is written then. Optional steps fail soft with a tagged message on stderr.
FixResult fix(const std::string& src, const std::string& dst, Json profile = nullptr,
              bool add_comments = true, std::optional<std::string> author = std::nullopt,
              std::optional<bool> three_line = std::nullopt);

// Where a fix of `src` takes the paper's structure (its set-up alone; nothing is written):
// for checks that every engine reads a paper alike.
struct FixStructure {
  std::optional<std::size_t> first_chapter;
  std::optional<std::size_t> ref_heading;
  std::optional<std::size_t> body_end;
  std::size_t ref_entries = 0;
};
FixStructure _fix_structure(const std::string& src, Json profile = nullptr);

// The command-line entry: headings-fix 输入.docx 输出.docx [options] (see USAGE). Prints the
// Markdown change report (profile summary in front) on `out`, and with --report writes the
// change-report document and names it. Usage errors (too few arguments, an option word in
// place of a path, an output or report path that names the input, a report path equal to
// the output) print USAGE and throw ExitRequest(1) before any work; other failures throw
// velmora::Error.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace velmora::headings_fix
