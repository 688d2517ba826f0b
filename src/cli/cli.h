// The command line of the program: `velmora check|fix|profile|selfcheck ...`. Every command
// writes exactly one JSON result (to the --json-out file when named, and to standard
// output) and returns 0 on success, 1 when an engine step failed, 2 on an argument failure.
// Usage texts and diagnostics go to standard error. The commands reach the engines only
// through the engine facade. A command's files are judged before any work: an output that is
// the same file as an input or as another output (links included), or a document aimed at a
// device, a FIFO or a stream, is an argument failure naming both; a text output (the JSON
// result, a profile) is written through a FIFO, a device or /dev/stdout.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace velmora::cli {

inline const std::vector<std::string> COMMANDS = {"check", "fix", "profile", "selfcheck"};

inline constexpr std::string_view USAGE_CHECK =
    "usage: check <docx> [--profile p.json] [--json-out f]";
inline constexpr std::string_view USAGE_FIX =
    "usage: fix <docx> --out dst [--profile p.json] [--no-refs] [--json-out f]";
inline constexpr std::string_view USAGE_PROFILE =
    "usage: profile <template.docx> --out p.json [--json-out f]";

// The options of the commands. A value option takes the argument right after its first
// occurrence, whatever that argument looks like ("--out --no-refs" writes to "--no-refs");
// a later repeat is not read, and "--out=o.docx" is no option at all. A switch counts
// wherever it stands.
inline const std::vector<std::string_view> VALUE_OPTIONS = {"--profile", "--out", "--json-out",
                                                            "--refs-out"};
inline const std::vector<std::string_view> SWITCHES = {"--no-refs", "--three-line", "--no-three-line"};

// True for an option word: exactly one of the options above.
bool is_option_word(std::string_view arg);

// A command's arguments. The subject (the paper or template) is the first argument, whatever
// it looks like, and the options are looked for after it: a paper called "-o" or
// "--profile" is a paper, never also an option. Arguments that are no option are ignored.
struct Args {
  std::string subject;
  std::vector<std::string> rest;  // the arguments after the subject

  std::optional<std::string> value(std::string_view option) const;
  bool has(std::string_view option_switch) const;
};
Args parse_args(const std::vector<std::string>& argv);

// The standard streams of one command-line run (tests pass string streams).
struct Io {
  std::ostream* out;
  std::ostream* err;
  // Files the result file must never replace: the command's input documents.
  std::vector<std::string> protect{};
};

// True when `argv` (without the program name) starts with a command name, exact case.
bool wants_cli(const std::vector<std::string>& argv);

// The dispatcher: argv = command name and its arguments. Returns the command's exit status.
int main(const std::vector<std::string>& argv, Io& io);
// The same on the process's standard streams (set up by _reconfig_out first).
int run_cli(const std::vector<std::string>& args);
void _reconfig_out();


// Writes `payload` to `json_out` (when non-empty) and to io.out, one line end after it.
// False when the file was asked for and could not be written: "cannot write" on io.err, and
// the command keeps its own status (standard output still carries the result).
bool _emit(const Json& payload, const std::optional<std::string>& json_out, Io& io);
// The argument after the first `name`, even when it looks like an option itself, or
// `fallback` when `name` is absent or is the last argument.
std::optional<std::string> _opt(const std::vector<std::string>& argv, std::string_view name,
                                std::optional<std::string> fallback = std::nullopt);
bool _has(const std::vector<std::string>& argv, std::string_view name);
// The six counters of a check report: paragraphs, tables, issues, high, mid, low (null
// when the report does not give them). `paper` is the path the report was made of: its
// name in the report's title is left out, so no file name (one that is not UTF-8, one that
// reads like a counts line) changes a counter.
Json _metrics(std::string_view markdown, std::string_view paper = {});

// The failure members "error" ("Kind: message") and "traceback" (at most 6 entries from the
// command inwards), added to `result`.
void add_failure(Json& result, const std::string& command_frame, const std::exception& e);

// The commands: the arguments after the command name; result the exit status.
int cmd_check(const std::vector<std::string>& argv, Io& io);
int cmd_fix(const std::vector<std::string>& argv, Io& io);
int cmd_profile(const std::vector<std::string>& argv, Io& io);
int cmd_selfcheck(const std::vector<std::string>& argv, Io& io);

// The formatting facts of a finished .docx (DocFacts), or {"error": ...} when it cannot be
// opened. Never throws for a value it cannot read: that value is left out (or null).
Json _doc_facts(const std::string& path);
// Member names of the ZIP archive at `path`, in central-directory order; empty on failure.
std::vector<std::string> _zip_names(const std::string& path);

// "<out without its extension>_refs.docx".
std::string default_refs_path(const std::string& out);

}  // namespace velmora::cli
