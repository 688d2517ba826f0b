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

// Parts that do not parse and that the engines pass over (a fix copies them unchanged): a
// run that succeeds still names them, as Word may refuse the paper for them.
void add_part_warnings(Json& r, const std::string& paper) {
  Json warnings = Json::array();
  for (const std::string& name : docxutils::unreadable_parts(paper))
    warnings.push_back(name + " 不是有效的 XML，本程序未读取也未修改它；Word 打开此文档时可能报错");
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
  const std::string paper = argv[0];
  const auto profile = _opt(argv, "--profile");
  const auto json_out = _opt(argv, "--json-out");
  io.protect = {paper};
  if (profile) io.protect.push_back(*profile);
  if (!regular_file(paper)) {
    _emit(Json{{"ok", false}, {"cmd", "check"}, {"error", "not found: " + paper}}, json_out, io);
    return 2;
  }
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
  r["metrics"] = _metrics(report);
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
  const std::string paper = argv[0];
  const auto out = _opt(argv, "--out");
  const auto profile = _opt(argv, "--profile");
  const auto json_out = _opt(argv, "--json-out");
  io.protect = {paper};
  if (profile) io.protect.push_back(*profile);
  if (!out || out->empty()) {
    _emit(Json{{"ok", false}, {"cmd", "fix"}, {"error", "--out is required"}}, json_out, io);
    return 2;
  }
  io.protect.push_back(*out);
  Json r = {{"ok", true}, {"cmd", "fix"}, {"input", paper}, {"out", *out},
            {"profile", or_null(profile)}};
  std::optional<bool> three_line;
  if (_has(argv, "--three-line"))
    three_line = true;
  else if (_has(argv, "--no-three-line"))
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
  if (!_has(argv, "--no-refs")) {
    auto given = _opt(argv, "--refs-out");
    const std::string refs_out = given && !given->empty() ? *given : default_refs_path(*out);
    io.protect.push_back(refs_out);
    // Only a file this run wrote is the final document: an older one at that path (from an
    // earlier run, or left when this step failed or found no reference list) is not.
    const Stamp before = stamp(refs_out);
    try {
      r["refs_log"] = engine::run_reformat_refs(*out, refs_out);
      r["refs_out"] = refs_out;
      const Stamp after = stamp(refs_out);
      if (after.exists && !(after == before)) final_doc = refs_out;
    } catch (const std::exception& e) {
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
    recheck = _metrics(engine::run_check(final_doc, profile.value_or("")));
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
  const std::string tpl = argv[0];
  const auto out = _opt(argv, "--out");
  const auto json_out = _opt(argv, "--json-out");
  io.protect = {tpl};
  if (!out || out->empty()) {
    _emit(Json{{"ok", false}, {"cmd", "profile"}, {"error", "--out is required"}}, json_out, io);
    return 2;
  }
  io.protect.push_back(*out);
  if (!regular_file(tpl)) {
    _emit(Json{{"ok", false}, {"cmd", "profile"}, {"error", "not found: " + tpl}}, json_out, io);
    return 2;
  }
  std::string text;
  try {
    text = engine::run_build_profile(tpl, *out);
  } catch (const std::exception& e) {
    Json r = {{"ok", false}, {"cmd", "profile"}};
    add_failure(r, "cli.cmd_profile", e);
    _emit(r, json_out, io);
    return 1;
  }
  Json brief = Json::object();
  try {
    Json prof = parse_json(files::read_file(*out), *out);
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
