// The check, fix and profile commands.
#include <sys/stat.h>

#include <algorithm>

#include "app/engine.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "cli/cli.h"

namespace velmora::cli {

namespace {

bool regular_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Json or_null(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  return *v;
}

// Identity of what stands at a path, to tell a file this run wrote from an older one.
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp(const std::string& p) {
  Stamp s;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

std::string short_failure(const std::exception& e) {
  return engine::error_kind(e) + ": " + e.what();
}

// A file a command reads or writes, as its result names it: "the paper x.docx",
// "--profile p.json".
struct Named {
  std::string role;
  std::string path;
  bool document = false;  // an output that is a .docx (text outputs may be streams)
  std::string text() const { return role + " " + path; }
};

// What stops a command before any work because of the files it was given: an output that
// is the same file as an input or as another output, or that stands where it cannot be
// written. The first fault is said; `option` tells which output it concerns.
struct Refusal {
  std::string error;
  std::string option;
};

std::optional<Refusal> refuse_outputs(const std::vector<Named>& inputs, const std::vector<Named>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Named& o = outputs[i];
    for (const Named& in : inputs)
      if (files::same_place(o.path, in.path)) return Refusal{o.text() + " is the same file as " + in.text(), o.role};
    for (std::size_t j = 0; j < i; ++j)
      if (files::same_place(o.path, outputs[j].path))
        return Refusal{o.text() + " is the same file as " + outputs[j].text(), o.role};
  }
  for (const Named& o : outputs) {
    const files::OutputTarget t = files::output_target(o.path);
    if (t == files::OutputTarget::other || (o.document && t == files::OutputTarget::stream))
      return Refusal{o.text() + " is not a regular file" +
                         (o.document ? std::string() : std::string(", a FIFO or a character device")),
                     o.role};
  }
  return std::nullopt;
}

// The result file of a command whose arguments were refused: none when the refusal concerns
// the result file itself.
std::optional<std::string> json_out_unless(const std::optional<std::string>& json_out, const std::string& option) {
  if (option == "--json-out") return std::nullopt;
  return json_out;
}

// An option word where the paper or template goes ("profile --out p.json t.docx") that
// names no file: said as the missing file it is, before the options are judged, which then
// read as if one were missing.
bool misplaced_option(const std::string& subject) { return is_option_word(subject) && !regular_file(subject); }

// The argument failure of a command: exactly ok, cmd, error; status 2.
int argument_failure(const char* cmd, const std::string& error, const std::optional<std::string>& json_out, Io& io) {
  _emit(Json{{"ok", false}, {"cmd", cmd}, {"error", error}}, json_out, io);
  return 2;
}

}  // namespace

std::string default_refs_path(const std::string& out) {
  auto slash = out.find_last_of("/\\");
  std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  auto dot = out.rfind('.');
  if (dot != std::string::npos && dot > name_at) return out.substr(0, dot) + "_refs.docx";
  return out + "_refs.docx";
}

int cmd_check(const std::vector<std::string>& argv, Io& io) {
  if (argv.empty()) {
    *io.err << USAGE_CHECK << "\n";
    return 2;
  }
  const Args args = parse_args(argv);
  const std::string& paper = args.subject;
  const auto profile = args.value("--profile");
  const auto json_out = args.value("--json-out");
  io.protect = {paper};
  if (profile) io.protect.push_back(*profile);
  if (misplaced_option(args.subject)) return argument_failure("check", "not found: " + args.subject, json_out, io);
  if (!args.error.empty()) return argument_failure("check", args.error, json_out_unless(json_out, args.error_option), io);
  std::vector<Named> inputs = {{"the paper", paper}};
  if (profile && !profile->empty()) inputs.push_back({"--profile", *profile});
  std::vector<Named> outputs;
  if (json_out && !json_out->empty()) outputs.push_back({"--json-out", *json_out});
  if (auto refused = refuse_outputs(inputs, outputs))
    return argument_failure("check", refused->error, json_out_unless(json_out, refused->option), io);
  if (!regular_file(paper)) return argument_failure("check", "not found: " + paper, json_out, io);
  std::string report;
  try {
    report = engine::run_check(paper, profile.value_or(""));
  } catch (const std::exception& e) {
    Json r = {{"ok", false}, {"cmd", "check"}};
    add_failure(r, "cli.cmd_check", e);
    _emit(r, json_out, io);
    return 1;
  }
  Json r = {{"ok", true}, {"cmd", "check"}, {"input", paper}, {"profile", or_null(profile)}};
  r["metrics"] = _metrics(report, paper);
  r["report"] = report;
  _emit(r, json_out, io);
  return 0;
}

int cmd_fix(const std::vector<std::string>& argv, Io& io) {
  if (argv.empty()) {
    *io.err << USAGE_FIX << "\n";
    return 2;
  }
  const Args args = parse_args(argv);
  const std::string& paper = args.subject;
  const auto out = args.value("--out");
  const auto profile = args.value("--profile");
  const auto json_out = args.value("--json-out");
  io.protect = {paper};
  if (profile) io.protect.push_back(*profile);
  if (misplaced_option(args.subject)) return argument_failure("fix", "not found: " + args.subject, json_out, io);
  if (!args.error.empty()) return argument_failure("fix", args.error, json_out_unless(json_out, args.error_option), io);
  if (!out || out->empty()) return argument_failure("fix", "--out is required", json_out, io);
  const bool with_refs = !args.has("--no-refs");
  const auto given_refs = args.value("--refs-out");
  const std::string refs_out = given_refs && !given_refs->empty() ? *given_refs : default_refs_path(*out);

  std::vector<Named> inputs = {{"the paper", paper}};
  if (profile && !profile->empty()) inputs.push_back({"--profile", *profile});
  std::vector<Named> outputs = {{"--out", *out, true}};
  if (with_refs) outputs.push_back({"--refs-out", refs_out, true});
  if (json_out && !json_out->empty()) outputs.push_back({"--json-out", *json_out});
  if (auto refused = refuse_outputs(inputs, outputs))
    return argument_failure("fix", refused->error, json_out_unless(json_out, refused->option), io);
  io.protect.push_back(*out);
  if (with_refs) io.protect.push_back(refs_out);

  Json r = {{"ok", true}, {"cmd", "fix"}, {"input", paper}, {"out", *out},
            {"profile", or_null(profile)}};
  std::optional<bool> three_line;
  if (args.has("--three-line"))
    three_line = true;
  else if (args.has("--no-three-line"))
    three_line = false;

  // Each step reads the package the step before it wrote: the tree it wrote is handed on
  // instead of parsed again.
  docxutils::TreeReuse reuse;

  // The facade raises no argument-type error, so the fix step is one call.
  try {
    r["fix_log"] = engine::run_fix_headings(paper, *out, profile.value_or(""), "", true, three_line);
  } catch (const std::exception& e) {
    r["ok"] = false;
    add_failure(r, "cli.cmd_fix", e);
    _emit(r, json_out, io);
    return 1;
  }

  std::string final_doc = *out;
  if (with_refs) {
    // Only a file this run wrote is the final document: an older one at that path (from an
    // earlier run, or left when this step failed or found no reference list) is not.
    const Stamp before = stamp(refs_out);
    try {
      r["refs_log"] = engine::run_reformat_refs(*out, refs_out);
      r["refs_out"] = refs_out;
      const Stamp after = stamp(refs_out);
      if (after.exists && !(after == before)) final_doc = refs_out;
    } catch (const std::exception& e) {
      // A re-laid-out list that could not reach the disk is a result the user asked for and
      // did not get; a reformatter that could not read the list stays a note.
      if (engine::error_kind(e) == "FileError") {
        r["ok"] = false;
        add_failure(r, "cli.cmd_fix", e);
        _emit(r, json_out, io);
        return 1;
      }
      r["refs_error"] = short_failure(e);
    }
  }
  r["final"] = final_doc;
  // The re-check runs before the facts are read, so that both take the one tree; the
  // results keep their order.
  r["doc"] = nullptr;
  std::optional<Json> recheck;
  std::string recheck_error;
  try {
    recheck = _metrics(engine::run_check(final_doc, profile.value_or("")), final_doc);
  } catch (const std::exception& e) {
    recheck_error = short_failure(e);
  }
  r["doc"] = _doc_facts(final_doc);
  if (recheck)
    r["recheck"] = std::move(*recheck);
  else
    r["recheck_error"] = recheck_error;
  _emit(r, json_out, io);
  return 0;
}

int cmd_profile(const std::vector<std::string>& argv, Io& io) {
  if (argv.empty()) {
    *io.err << USAGE_PROFILE << "\n";
    return 2;
  }
  const Args args = parse_args(argv);
  const std::string& tpl = args.subject;
  const auto out = args.value("--out");
  const auto json_out = args.value("--json-out");
  io.protect = {tpl};
  if (misplaced_option(args.subject)) return argument_failure("profile", "not found: " + args.subject, json_out, io);
  if (!args.error.empty()) return argument_failure("profile", args.error, json_out_unless(json_out, args.error_option), io);
  if (!out || out->empty()) return argument_failure("profile", "--out is required", json_out, io);
  std::vector<Named> outputs = {{"--out", *out}};
  if (json_out && !json_out->empty()) outputs.push_back({"--json-out", *json_out});
  if (auto refused = refuse_outputs({{"the template", tpl}}, outputs))
    return argument_failure("profile", refused->error, json_out_unless(json_out, refused->option), io);
  io.protect.push_back(*out);
  if (!regular_file(tpl)) return argument_failure("profile", "not found: " + tpl, json_out, io);
  std::string text;
  try {
    text = engine::run_build_profile(tpl, *out);
  } catch (const std::exception& e) {
    Json r = {{"ok", false}, {"cmd", "profile"}};
    add_failure(r, "cli.cmd_profile", e);
    _emit(r, json_out, io);
    return 1;
  }
  // The brief is made of the text written to --out, which is what reading the file back
  // gives, also when --out is a stream that cannot be read back.
  Json brief = Json::object();
  try {
    Json prof = parse_json(text, *out);
    if (prof.is_object()) {
      auto keys_of = [&](const char* key) {
        std::vector<std::string> keys;
        auto it = prof.find(key);
        if (it != prof.end() && it->is_object())
          for (auto k = it->begin(); k != it->end(); ++k) keys.push_back(k.key());
        std::sort(keys.begin(), keys.end());  // byte order of UTF-8 is code-point order
        return keys;
      };
      auto non_empty = [](const Json& v) {
        if (v.is_null()) return false;
        if (v.is_object() || v.is_array() || v.is_string()) return !v.empty();
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number()) return v != 0;
        return true;
      };
      brief["heading_levels"] = keys_of("headingStyles");
      brief["has_body"] = prof.contains("body") && non_empty(prof["body"]);
      brief["levels"] = keys_of("levels");
      // The template's comments are counted under comment_count: that is the count of
      // formatting annotations a profile carries.
      long long comments = 0;
      if (auto it = prof.find("comment_count"); it != prof.end() && it->is_number_integer())
        comments = it->get<long long>();
      brief["annotation_count"] = comments;
    }
  } catch (const std::exception&) {
    // A profile that does not read back leaves the brief empty; the build itself succeeded.
  }
  Json r = {{"ok", true}, {"cmd", "profile"}, {"template", tpl}, {"out", *out}};
  r["brief"] = brief;
  r["profile_text"] = text;
  _emit(r, json_out, io);
  return 0;
}

}  // namespace velmora::cli
