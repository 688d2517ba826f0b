// The older stand-alone checker: six mechanical comparisons of a paper with a school's
// format profile (unstyled headings, heading style values, body size, page margins, vertical
// lines in tables, the reference list), each finding with a hint that names the tool that
// corrects it. Nothing in the system calls it; it keeps its own records, report and command
// line, separate from the format checker.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/docx/records.h"

namespace velmora::format_check {

// One finding: severity ("高", "中", "低"), category, message and correction hint.
struct DiagnosisItem {
  std::string sev;
  std::string cat;
  std::string msg;
  std::string fix;
  bool operator==(const DiagnosisItem&) const = default;
};

// The findings for the paper at `client_path` against `profile`, in check order. Errors of
// reading the package reach the caller as velmora::Error.
std::vector<DiagnosisItem> check(const std::string& client_path, const Json& profile);
std::vector<DiagnosisItem> _check_refs(const std::vector<docxutils::ParagraphRecord>& paras);
std::string _lvl_name(int lvl);
// The Markdown diagnosis report; sorts `issues` by severity (stable) first.
std::string _render(std::vector<DiagnosisItem>& issues, const std::string& client_path);

inline constexpr const char* USAGE = "用法: format-check 客户论文.docx profile.json [-o 报告.md]";

// Command line, script name "format-check": format-check 论文.docx profile.json [-o 报告.md].
// A usage error prints USAGE and throws ExitRequest(1); a paper or profile that cannot be
// read throws velmora::Error, and nothing is printed or written.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace velmora::format_check
