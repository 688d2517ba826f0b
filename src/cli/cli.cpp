#include "cli/cli.h"

#include <csignal>
#include <iostream>

#include "app/engine.h"
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"

namespace velmora::cli {

namespace {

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
  if (name == "check") return cmd_check(rest, io);
  if (name == "fix") return cmd_fix(rest, io);
  if (name == "profile") return cmd_profile(rest, io);
  if (name == "selfcheck") return cmd_selfcheck(rest, io);
  *io.err << "unknown command: " << name << " (available: " << text::join(COMMANDS, ", ")
          << ")\n";
  return 2;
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
    io.protect.clear();
    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    _emit(r, _opt(rest, "--json-out"), io);
    return 1;
  }
}

void _emit(const Json& payload, const std::optional<std::string>& json_out, Io& io) {
  const std::string text = dump_json(payload);
  if (json_out && !json_out->empty()) {
    bool is_input = false;
    for (const auto& p : io.protect) is_input = is_input || *json_out == p || files::same_file(*json_out, p);
    if (is_input) {
      *io.err << "cannot write " << *json_out << ": it is an input document of this command\n";
    } else {
      try {
#ifdef _WIN32
        files::write_file_atomic(*json_out, text::replace_all(text, "\n", "\r\n"));
#else
        files::write_file_atomic(*json_out, text);
#endif
      } catch (const std::exception& e) {
        *io.err << "cannot write " << *json_out << ": " << e.what() << "\n";
      }
    }
  }
  *io.out << text << "\n";
  io.out->flush();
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

Json _metrics(std::string_view markdown) {
  static const text::Regex COUNTS(
      R"(正文段落：\*\*(\d+)\*\*.*?表格：\*\*(\d+)\*\*.*?检出问题：\*\*(\d+)\*\*)", text::Regex::DOTALL);
  static const text::Regex SEVERITY(R"(高危\s*\*\*(\d+)\*\*.*?中危\s*\*\*(\d+)\*\*.*?低危\s*\*\*(\d+)\*\*)",
                              text::Regex::DOTALL);
  Json m = Json::object();
  for (const char* k : {"paragraphs", "tables", "issues", "high", "mid", "low"}) m[k] = nullptr;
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
