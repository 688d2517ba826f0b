#include "app/engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <sstream>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/times.h"
#include "core/check/format_checker.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/refs/ref_reformat.h"
#include "platform/user_temp.h"

namespace velmora::engine {

namespace {

thread_local std::vector<std::string> t_frames;
thread_local std::string t_operation;

// A run starts with its own frame, so a failure before the entry runs names the operation.
void begin(const char* operation) {
  t_operation = operation;
  t_frames = {operation};
}

// Text files are written with the platform's line ends.
std::string platform_lines(const std::string& s) {
#ifdef _WIN32
  return text::replace_all(s, "\n", "\r\n");
#else
  return s;
#endif
}

EngineEntry bound(EngineEntry e, const char* what) {
  if (!e) throw Error("EngineUnavailable", std::string(what) + "未编入本程序");
  return e;
}

// Identity of a file, to tell a file written by a run from one that was there before.
struct FileStamp {
  bool exists = false;
  files::FileIdentity id;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp(const std::string& p) {
  const auto id = files::identify(p);
  return id ? FileStamp{true, *id} : FileStamp{};
}

void refuse_overwrite(const std::string& out, const std::string& input, const char* what) {
  if (files::same_place(out, input))
    throw Error("OutputError", std::string("输出文件不能是") + what + "本身：" + out);
}

// A path as an engine's argument vector carries it: one that starts with "-" (a paper
// called "-o" or "--profile") gets "./" in front, so the engine cannot read it as an option.
std::string operand(const std::string& path) {
  if (!path.empty() && path[0] == '-') return "./" + path;
  return path;
}

// A write after the engine ran is a step of its own: a failure names it in the trace.
void write_step(const std::string& path, const std::string& text) {
  t_frames = {t_operation, "files.write_text_file_atomic"};
  files::write_text_file_atomic(path, text);
  t_frames.clear();
}

}  // namespace

EngineTable& engines() {
  static EngineTable table{&format_checker::main, &headings_fix::main, &ref_reformat::main,
                           &format_profile::main};
  return table;
}

bool all_engines_bound() {
  const EngineTable& t = engines();
  return t.format_checker && t.headings_fix && t.ref_reformat && t.format_profile;
}

std::string _run_module_main(EngineEntry entry, const std::vector<std::string>& argv) {
  std::ostringstream buffer;
  try {
    entry(argv, buffer);
  } catch (const ExitRequest& req) {
    if (req.status() != 0) {
      t_frames = {t_operation, (argv.empty() ? std::string("engine") : argv[0]) + ".main"};
      throw Error("UsageError", text::strip(buffer.str()));
    }
  } catch (...) {
    t_frames = {t_operation, (argv.empty() ? std::string("engine") : argv[0]) + ".main"};
    throw;
  }
  t_frames.clear();
  return buffer.str();
}

std::string run_check(const std::string& path, const std::string& profile_path,
                      const std::string& out_md) {
  begin("engine.run_check");
  if (!out_md.empty()) {
    refuse_overwrite(out_md, path, "论文");
    if (!profile_path.empty()) refuse_overwrite(out_md, profile_path, "格式画像文件");
  }
  std::vector<std::string> argv = {"format_checker", operand(path)};
  if (!profile_path.empty()) {
    argv.push_back("--profile");
    argv.push_back(operand(profile_path));
  }
  std::string text = _run_module_main(bound(engines().format_checker, "格式检查引擎"), argv);
  if (!out_md.empty()) write_step(out_md, text);
  return text;
}

std::string run_fix_headings(const std::string& src, const std::string& dst,
                             const std::string& profile_path, const std::string& report_docx,
                             bool add_comments, std::optional<bool> three_line) {
  begin("engine.run_fix_headings");
  EngineEntry fixer = bound(engines().headings_fix, "一键修正引擎");
  std::vector<std::string> base = {"headings-fix", operand(src), operand(dst)};
  if (!profile_path.empty()) {
    base.push_back("--profile");
    base.push_back(operand(profile_path));
  }
  if (!add_comments) base.push_back("--no-comments");
  if (three_line) base.push_back(*three_line ? "--three-line" : "--no-three-line");

  struct Attempt {
    std::vector<std::string> argv;
    std::string_view label;
  };
  std::vector<Attempt> attempts;
  if (!report_docx.empty()) {
    auto with_report = base;
    with_report.push_back("--report");
    with_report.push_back(operand(report_docx));
    attempts.push_back({with_report, FIX_LABEL_WITH_REPORT});
  }
  attempts.push_back({base, FIX_LABEL_PLAIN});

  std::exception_ptr last;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const bool writes_report = !report_docx.empty() && i == 0;
    const FileStamp before = writes_report ? stamp(report_docx) : FileStamp{};
    try {
      return _run_module_main(fixer, attempts[i].argv);
    } catch (const std::exception& e) {
      _log_fix_error(src, attempts[i].label, e);
      last = std::current_exception();
    }
    // The retry runs without the change report: one the failed attempt wrote must not
    // survive beside the new output as if it described it. A file that was there before the
    // attempt and that it did not touch is left alone, and the paper itself never goes.
    if (writes_report) {
      const FileStamp after = stamp(report_docx);
      if (after.exists && !(after == before) && !files::same_file(report_docx, src) &&
          !files::same_file(report_docx, dst))
        ::unlink(report_docx.c_str());
    }
  }
  std::rethrow_exception(last);
}

std::string run_reformat_refs(const std::string& src, const std::string& dst) {
  begin("engine.run_reformat_refs");
  return _run_module_main(bound(engines().ref_reformat, "参考文献重排引擎"),
                          {"ref-reformat", operand(src), "-o", operand(dst)});
}

std::string run_build_profile(const std::string& template_path, const std::string& out_json) {
  begin("engine.run_build_profile");
  refuse_overwrite(out_json, template_path, "模板");
  std::string text = _run_module_main(bound(engines().format_profile, "格式画像引擎"),
                                      {"format-profile", operand(template_path)});
  write_step(out_json, text);
  return text;
}

// --- the fix error log ---

std::string fix_error_log_path() {
  return platform::user_temp_file(std::string(FIX_ERROR_LOG_NAME));
}

void _log_fix_error(const std::string& src, std::string_view label, const std::exception& exc) {
  try {
    const std::string path = fix_error_log_path();
    std::time_t now = std::time(nullptr);
    const std::tm tm = times::local(now);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string trace = trace_text(t_frames, exc, 16);
    std::string rec = std::string(60, '=') + "\n";
    rec += "时间: " + std::string(when) + "\n";
    rec += "输入: " + src + "\n";
    rec += "尝试模式: " + std::string(label) + "\n";
    rec += "异常: " + error_repr(exc) + "\n";
    rec += trace + "\n\n";
    rec = platform_lines(rec);
    int fd = platform::open_user_temp_append(std::string(FIX_ERROR_LOG_NAME));
    std::size_t off = 0;
    while (off < rec.size()) {
      ssize_t n = ::write(fd, rec.data() + off, rec.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::cerr << "[一键修正异常·已记录到 " << path << "]\n" << trace << "\n" << std::flush;
  } catch (...) {
    // The log is a help for support, never a reason for the fix run to fail differently.
  }
}

// --- failures ---

std::string error_kind(const std::exception& e) {
  if (auto* v = dynamic_cast<const Error*>(&e)) return v->kind();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  return "Error";
}

std::string error_repr(const std::exception& e) {
  std::string msg = e.what();
  return error_kind(e) + (msg.empty() ? "()" : "('" + msg + "')");
}

const std::vector<std::string>& last_failure_frames() { return t_frames; }

std::string trace_text(const std::vector<std::string>& frames, const std::exception& e,
                       std::size_t limit) {
  std::string s = "Traceback (most recent call last):\n";
  for (std::size_t i = 0; i < frames.size() && i < limit; ++i) s += "  in " + frames[i] + "\n";
  s += error_kind(e) + ": " + e.what();
  return s;
}

}  // namespace velmora::engine
