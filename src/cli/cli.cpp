#include "cli/cli.h"

#include <algorithm>
#include <csignal>
#include <iostream>

#include "app/engine.h"
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"

namespace velmora::cli {

namespace {

// The first line of a check report, before the paper's name.
constexpr std::string_view REPORT_TITLE = "# 论文格式校验报告：";

Json count_or_null(const std::optional<std::string>& digits) {
  if (!digits) return nullptr;
  auto n = text::parse_digits(*digits);
  if (!n) return nullptr;
  return *n;
}

}  // namespace

bool wants_cli(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  for (const auto& c : COMMANDS)
    if (argv[0] == c) return true;
  return false;
}

int main(const std::vector<std::string>& argv, Io& io) {
  const std::string& name = argv.at(0);
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  int status = 2;
  if (name == "check") {
    status = cmd_check(rest, io);
  } else if (name == "fix") {
    status = cmd_fix(rest, io);
  } else if (name == "profile") {
    status = cmd_profile(rest, io);
  } else if (name == "selfcheck") {
    status = cmd_selfcheck(rest, io);
  } else {
    *io.err << "unknown command: " << name << " (available: " << text::join(COMMANDS, ", ") << ")\n";
    return 2;
  }
  return status;
}

void _reconfig_out() {
  // The streams carry UTF-8 bytes as they are (invalid text inside a result is replaced when
  // it is serialised, so a Chinese report never fails on its way out). A reader that went
  // away must not end the process by a signal: the write fails quietly and the command's
  // own status stands.
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);  // Windows has no such signal: a failed write just fails
#endif
}

int run_cli(const std::vector<std::string>& args) {
  _reconfig_out();
  Io io{&std::cout, &std::cerr};
  try {
    int status = main(args, io);
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    // A failure no command turned into its own result still ends as one: the failure JSON
    // and status 1 (the result of a command is never lost to a crash or to the windows).
    Json r = {{"ok", false}, {"cmd", args.empty() ? std::string() : args[0]}};
    add_failure(r, "cli.main", e);
    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    _emit(r, _opt(rest, "--json-out"), io);
    return 1;
  }
}

bool _emit(const Json& payload, const std::optional<std::string>& json_out, Io& io) {
  const std::string text = dump_json(payload);
  bool written = true;
  if (json_out && !json_out->empty()) {
    bool is_input = false;
    for (const auto& p : io.protect) is_input = is_input || files::same_place(*json_out, p);
    if (is_input) {
      *io.err << "cannot write " << *json_out << ": it is an input document of this command\n";
      written = false;
    } else {
      try {
        files::write_text_file_atomic(*json_out, text);
      } catch (const std::exception& e) {
        *io.err << "cannot write " << *json_out << ": " << e.what() << "\n";
        written = false;
      }
    }
  }
  *io.out << text << "\n";
  io.out->flush();
  return written;
}

bool is_option_word(std::string_view arg) {
  for (std::string_view o : SWITCHES)
    if (arg == o) return true;
  for (std::string_view o : VALUE_OPTIONS)
    if (arg == o) return true;
  return false;
}

std::optional<std::string> Args::value(std::string_view option) const { return _opt(rest, option); }

bool Args::has(std::string_view option_switch) const { return _has(rest, option_switch); }

Args parse_args(const std::vector<std::string>& argv) {
  Args a;
  if (argv.empty()) return a;
  a.subject = argv[0];
  a.rest.assign(argv.begin() + 1, argv.end());
  return a;
}

std::optional<std::string> _opt(const std::vector<std::string>& argv, std::string_view name,
                                std::optional<std::string> fallback) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (argv[i] != name) continue;
    if (i + 1 < argv.size()) return argv[i + 1];
    return fallback;
  }
  return fallback;
}

bool _has(const std::vector<std::string>& argv, std::string_view name) {
  for (const auto& a : argv)
    if (a == name) return true;
  return false;
}

Json _metrics(std::string_view markdown, std::string_view paper) {
  static const text::Regex COUNTS(
      R"(正文段落：\*\*(\d+)\*\*.*?表格：\*\*(\d+)\*\*.*?检出问题：\*\*(\d+)\*\*)", text::Regex::DOTALL);
  static const text::Regex SEVERITY(R"(高危\s*\*\*(\d+)\*\*.*?中危\s*\*\*(\d+)\*\*.*?低危\s*\*\*(\d+)\*\*)",
                              text::Regex::DOTALL);
  Json m = Json::object();
  for (const char* k : {"paragraphs", "tables", "issues", "high", "mid", "low"}) m[k] = nullptr;
  // The title names the paper as the checker shows it: by the last part of its path.
  if (!paper.empty()) {
    const auto cut = paper.find_last_of("/\\");
    const std::string title =
        std::string(REPORT_TITLE) + std::string(cut == std::string_view::npos ? paper : paper.substr(cut + 1));
    if (markdown.substr(0, title.size()) == title) markdown.remove_prefix(title.size());
  }
  // Text the patterns cannot read as UTF-8 (a name from another code page, anywhere) is
  // read with its faulty bytes replaced.
  std::string repaired;
  if (!text::is_valid_utf8(markdown)) {
    repaired = text::from_u32(text::to_u32(markdown));
    markdown = repaired;
  }
  if (auto c = COUNTS.search(markdown)) {
    m["paragraphs"] = count_or_null(c->group(1));
    m["tables"] = count_or_null(c->group(2));
    m["issues"] = count_or_null(c->group(3));
  }
  if (auto s = SEVERITY.search(markdown)) {
    m["high"] = count_or_null(s->group(1));
    m["mid"] = count_or_null(s->group(2));
    m["low"] = count_or_null(s->group(3));
  }
  return m;
}

void add_failure(Json& result, const std::string& command_frame, const std::exception& e) {
  std::vector<std::string> frames = {command_frame};
  for (const auto& f : engine::last_failure_frames()) frames.push_back(f);
  result["error"] = engine::error_kind(e) + ": " + e.what();
  result["traceback"] = engine::trace_text(frames, e, 6);
}

}  // namespace velmora::cli
