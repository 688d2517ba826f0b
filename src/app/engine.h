// The engine facade: the one door through which the command line and the windows reach the
// four engines (checker, fixer, reference reformatter, profile builder). Each engine's
// command-line entry is run in process with an argument vector built here and a string
// stream as its output; callers deal only in paths and the returned text.
//
// One engine run at a time in the whole process: the callers run their engine calls one
// after another (the windows on one worker thread).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/entry.h"

namespace velmora::engine {

// The entries the facade runs. Bound to the engines linked into the program; an engine that
// is not linked in is null and its run fails with "EngineUnavailable".
struct EngineTable {
  EngineEntry format_checker = nullptr;
  EngineEntry headings_fix = nullptr;
  EngineEntry ref_reformat = nullptr;
  EngineEntry format_profile = nullptr;
};
EngineTable& engines();
// True when all four engines are bound (what the selfcheck reports as the engines loading).
bool all_engines_bound();

inline const std::vector<std::pair<std::string_view, std::string_view>> MODES = {
    {"check", "格式体检（不修改，出报告）"},
    {"fix", "一键套标题样式（生成新文档）"},
    {"ref", "参考文献重排（生成新文档）"},
    {"profile", "从模板生成格式画像(.json)"},
};

inline constexpr std::string_view FIX_LABEL_WITH_REPORT = "模板+修改报告";
inline constexpr std::string_view FIX_LABEL_PLAIN = "模板（无修改报告）";
inline constexpr std::string_view FIX_ERROR_LOG_NAME = "vlm_fix_error.log";

// Runs `entry` with `argv` (argv[0] its script name) and returns what it printed. An exit
// request of status 0 is a normal end. An exit request with another status means the entry
// refused its arguments and did no work: that is a failure (velmora::Error "UsageError" with
// the printed text), never a result. Other failures propagate unchanged.
std::string _run_module_main(EngineEntry entry, const std::vector<std::string>& argv);

// The Markdown check report of `path`. With `out_md`, also writes it there (never over the
// paper itself).
std::string run_check(const std::string& path, const std::string& profile_path = "",
                      const std::string& out_md = "");

// The fixer's Markdown change report. With `report_docx`, a first attempt also writes the
// change-report document; when it fails, the change report it may have left is removed and
// the fix is retried without it. Each failed attempt is logged; the last error propagates.
std::string run_fix_headings(const std::string& src, const std::string& dst,
                             const std::string& profile_path = "",
                             const std::string& report_docx = "", bool add_comments = true,
                             std::optional<bool> three_line = std::nullopt);

// The reformatter's reference report; it writes `dst` only when it finds a reference list.
std::string run_reformat_refs(const std::string& src, const std::string& dst);

// The profile JSON text of a template, also written to `out_json` (never over the template).
std::string run_build_profile(const std::string& template_path, const std::string& out_json);

// --- the fix error log ---

// Path of the log: in the per-user temp folder on POSIX, %TEMP%\vlm_fix_error.log on Windows.
std::string fix_error_log_path();
// Appends one record and echoes it on stderr; every failure of its own is swallowed.
void _log_fix_error(const std::string& src, std::string_view label, const std::exception& exc);

// --- failures as the command line and the log show them ---

// The kind name of a failure ("PackageError", ...; "Error" for one without a kind).
std::string error_kind(const std::exception& e);
// "Kind('message')" (or "Kind()" without a message).
std::string error_repr(const std::exception& e);
// The call entries the last failing engine run passed through, outermost first, e.g.
// {"engine.run_check", "format_checker.main"}; cleared when a run succeeds.
const std::vector<std::string>& last_failure_frames();
// A trace text: a header, up to `limit` of `frames` (outermost first), then "Kind: message".
std::string trace_text(const std::vector<std::string>& frames, const std::exception& e,
                       std::size_t limit);

}  // namespace velmora::engine
