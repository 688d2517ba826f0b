// The check, fix and profile commands.
#include <sys/stat.h>

#include <algorithm>

#include "app/engine.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/profile/profile_validate.h"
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
  files::FileIdentity id;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp(const std::string& p) {
  const auto id = files::identify(p);
  return id ? Stamp{true, *id} : Stamp{};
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

// An output that is the same file as an input or as another output, or that stands where
// it cannot be written: the text of the first such fault, and the option it concerns.
std::optional<std::pair<std::string, std::string>> output_fault(const std::vector<Named>& inputs,
                                                                 const std::vector<Named>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Named& o = outputs[i];
    for (const Named& in : inputs)
      if (files::same_place(o.path, in.path)) return std::pair{o.text() + " is the same file as " + in.text(), o.role};
    for (std::size_t j = 0; j < i; ++j)
      if (files::same_place(o.path, outputs[j].path))
        return std::pair{o.text() + " is the same file as " + outputs[j].text(), o.role};
  }
  for (const Named& o : outputs) {
    const files::OutputTarget t = files::output_target(o.path);
    if (t == files::OutputTarget::other || (o.document && t == files::OutputTarget::stream))
      return std::pair{o.text() + " is not a regular file" + (o.document ? "" : ", a FIFO or a character device"),
                       o.role};
  }
  return std::nullopt;
}

// The files a command was given, judged before any work. In this order: an option word
// where the paper or template goes ("profile --out p.json t.docx") that names no file is said
// as the missing file it is; a missing --out where one is required; an output meeting an
// input or another output, or standing where it cannot be written; a subject that is no file,
// where it must be one. Emits the argument failure (exactly ok, cmd, error) and gives status
// 2; none when all is well. A fault of --json-out itself is not written to it.
std::optional<int> refused(const char* cmd, const Args& args, bool needs_out, bool subject_must_exist,
                           const std::vector<Named>& inputs, const std::vector<Named>& outputs, Io& io) {
  const auto json_out = args.value("--json-out");
  auto fail = [&](const std::string& error, const std::string& option = "") {
    _emit(Json{{"ok", false}, {"cmd", cmd}, {"error", error}},
          option == "--json-out" ? std::nullopt : json_out, io);
    return 2;
  };
  if (is_option_word(args.subject) && !regular_file(args.subject)) return fail("not found: " + args.subject);
  const auto out = args.value("--out");
  if (needs_out && (!out || out->empty())) return fail("--out is required");
  if (auto fault = output_fault(inputs, outputs)) return fail(fault->first, fault->second);
  if (subject_must_exist && !regular_file(args.subject)) return fail("not found: " + args.subject);
  return std::nullopt;
}

// The command's result file as a checked output.
void add_json_out(std::vector<Named>& outputs, const Args& args) {
  if (auto j = args.value("--json-out"); j && !j->empty()) outputs.push_back({"--json-out", *j});
}

// Parts that do not parse and that the engines pass over (a fix copies them unchanged): a
// run that succeeds still names them, as Word may refuse the paper for them.
void add_part_warnings(Json& r, const std::string& paper) {
  Json warnings = Json::array();
  for (const std::string& text : docxutils::package_warnings(paper)) warnings.push_back(text);
  if (!warnings.empty()) r["warnings"] = std::move(warnings);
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
  if (profile && !profile->empty()) io.protect.push_back(*profile);
  std::vector<Named> inputs = {{"the paper", paper}};
  if (profile && !profile->empty()) inputs.push_back({"--profile", *profile});
  std::vector<Named> outputs;
  add_json_out(outputs, args);
  if (auto status = refused("check", args, false, true, inputs, outputs, io)) return *status;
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
  add_part_warnings(r, paper);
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
  if (profile && !profile->empty()) io.protect.push_back(*profile);
  const bool with_refs = !args.has("--no-refs");
  const auto given_refs = args.value("--refs-out");
  const std::string refs_out =
      given_refs && !given_refs->empty() ? *given_refs : default_refs_path(out.value_or(""));

  std::vector<Named> inputs = {{"the paper", paper}};
  if (profile && !profile->empty()) inputs.push_back({"--profile", *profile});
  std::vector<Named> outputs = {{"--out", out.value_or(""), true}};
  if (with_refs) outputs.push_back({"--refs-out", refs_out, true});
  add_json_out(outputs, args);
  // The paper is not looked at here: a missing one is the fix step's failure.
  if (auto status = refused("fix", args, true, false, inputs, outputs, io)) return *status;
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
      // The reference copy is an optional step: the corrected paper is written, and stays
      // the document to use.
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
  add_part_warnings(r, paper);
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
  std::vector<Named> outputs = {{"--out", out.value_or("")}};
  add_json_out(outputs, args);
  if (auto status = refused("profile", args, true, true, {{"the template", tpl}}, outputs, io)) return *status;
  io.protect.push_back(*out);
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
  Json warnings = Json::array();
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
        if (v.is_string()) return !v.get_ref<const std::string&>().empty();
        if (v.is_object() || v.is_array()) return !v.empty();
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number()) return v != 0;
        return true;
      };
      brief["heading_levels"] = keys_of("headingStyles");
      brief["has_body"] = prof.contains("body") && non_empty(prof["body"]);
      brief["levels"] = keys_of("levels");
      // The profile's own annotations, when it carries any: a template's comments are
      // counted under comment_count, not here.
      std::size_t annotations = 0;
      if (auto it = prof.find("annotations"); it != prof.end() && it->is_structured()) annotations = it->size();
      brief["annotation_count"] = annotations;
      // Values the builder read out of range and left out are named to the user.
      if (auto it = prof.find(format_profile::OUT_OF_RANGE_KEY); it != prof.end() && it->is_array())
        for (const Json& note : *it)
          if (note.is_string()) warnings.push_back("模板中 " + note.get<std::string>());
    }
  } catch (const std::exception&) {
    // A profile that does not read back leaves the brief empty; the build itself succeeded.
  }
  Json r = {{"ok", true}, {"cmd", "profile"}, {"template", tpl}, {"out", *out}};
  r["brief"] = brief;
  r["profile_text"] = text;
  if (!warnings.empty()) r["warnings"] = std::move(warnings);
  _emit(r, json_out, io);
  return 0;
}

}  // namespace velmora::cli
