// The fixer's command line. The engine facade runs it in process with a string stream as
// `out` and keeps what it prints as the Markdown change report.
#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/fix/fix_report.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/profile/profile_validate.h"

namespace velmora::headings_fix {

namespace {

const std::vector<std::string> OPTION_WORDS = {"--profile", "--report", "--no-comments",
                                               "--three-line", "--no-three-line"};

bool is_option_word(const std::string& a) {
  return std::find(OPTION_WORDS.begin(), OPTION_WORDS.end(), a) != OPTION_WORDS.end();
}

[[noreturn]] void usage(std::ostream& out, const std::string& reason = "") {
  if (!reason.empty()) out << reason << "\n";
  out << USAGE << "\n";
  throw ExitRequest(1);
}

using files::same_place;

bool has(const std::vector<std::string>& argv, const std::string& word) {
  return std::find(argv.begin(), argv.end(), word) != argv.end();
}

// The value after the first occurrence of `option`; usage when it is missing or is itself an
// option word.
std::optional<std::string> value_of(const std::vector<std::string>& argv, const std::string& option,
                                    std::ostream& out) {
  for (std::size_t i = 3; i < argv.size(); ++i) {
    if (argv[i] != option) continue;
    if (i + 1 >= argv.size() || is_option_word(argv[i + 1])) usage(out, option + " 后缺少文件路径。");
    return argv[i + 1];
  }
  return std::nullopt;
}

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
  if (argv.size() < 3) usage(out);
  const std::string& src = argv[1];
  const std::string& dst = argv[2];
  // Input and output are positional: an option word there would be taken as a file name and
  // the run would write (or read) a file called "--profile".
  if (is_option_word(src) || is_option_word(dst) || is_option_word(argv[0]))
    usage(out, "输入与输出文件必须写在选项之前。");
  const std::optional<std::string> profile_path = value_of(argv, "--profile", out);
  const std::optional<std::string> report_path = value_of(argv, "--report", out);
  if (same_place(src, dst)) usage(out, "输出文件不能与输入文件相同：输入文件从不改写，请另选输出路径。");
  if (report_path && same_place(*report_path, src))
    usage(out, "修改明细报告不能写到输入文件上：输入文件从不改写，请另选报告路径。");
  if (report_path && same_place(*report_path, dst))
    usage(out, "修改明细报告不能与输出文件相同，请另选报告路径。");
  if (profile_path && (same_place(*profile_path, dst) || (report_path && same_place(*profile_path, *report_path))))
    usage(out, "输出文件不能覆盖格式画像文件，请另选输出路径。");
  // Documents are only ever written as whole files: a device or a stream is refused before
  // the paper is read.
  files::check_output_target(dst, true);
  if (report_path) files::check_output_target(*report_path, true);

  const bool add_comments = !has(argv, "--no-comments");
  std::optional<bool> three_line;
  if (has(argv, "--three-line"))
    three_line = true;
  else if (has(argv, "--no-three-line"))
    three_line = false;

  Json profile = nullptr;
  if (profile_path) profile = format_profile::read_profile_file(*profile_path);

  // The check below reads the copy just written: it takes the tree the fixer wrote out
  // instead of parsing the document part again.
  docxutils::TreeReuse reuse;
  FixResult res = fix(src, dst, profile, add_comments, std::nullopt, three_line);

  // Findings the fixer does not correct, judged on the written copy; the checker gives an
  // empty list when it cannot say.
  ManualItems manual_items;
  try {
    manual_items = format_checker::collect_manual_items(dst, profile);
  } catch (const std::exception&) {
    manual_items.clear();
  }

  std::string report = _render(res.applied, res.low_conf, res.skipped_residue, res.style_info, dst,
                               &manual_items);
  if (res.tl_count != 0) report += three_line_section(res.tl_count);
  if (profile.is_object() && !profile.empty()) {
    try {
      report = format_profile::profile_summary_block(profile) + report;
    } catch (const std::exception&) {
      // A summary that cannot be rendered leaves the report without it.
    }
  }
  out << report << "\n";
  if (report_path) {
    _build_change_docx(res.applied, res.low_conf, res.skipped_residue, res.style_info, *report_path,
                       &manual_items);
    out << "\n[已生成修改明细报告] " << *report_path << "\n";
  }
  let_go(std::move(res));  // thousands of change records on a long paper
  return 0;
}

}  // namespace velmora::headings_fix
