// What callers of the command line rely on, one table per command: the exit status, and the
// keys of the JSON result with the kind of each value, in order. Results may end with
// `warnings` (parts the engines could not read, values a profile left out), after the keys a
// command always gives.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/check/format_checker.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::para;
using velmora::testing::TempDir;


// The order of the tests matters: is_number() is also true for integers, so is_number_integer()
// has to come first. A count of 3 reads as "int", while 3.0 reads as "real". What no test catches
// falls through to "object".
std::string kind(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "bool";
  if (v.is_number_integer()) return "int";
  if (v.is_number()) return "real";
  if (v.is_string()) return "text";
  if (v.is_array()) return "list";
  return "object";
}

// "key:kind" of every member, in order; a trailing list of warning texts is left out.
std::vector<std::string> shape(const Json& j) {
  std::vector<std::string> out;
  // A result that is not an object still gives a list, with one entry that no expected shape
  // equals, so the comparison fails and its message shows the value itself.
  if (!j.is_object()) return {"not an object: " + j.dump()};
  for (auto it = j.begin(); it != j.end(); ++it) {
    // The list is dropped only when it is the last member, not empty and made up of texts. {"ok":
    // true, "warnings": ["x"]} gives just "ok:bool"; an empty list, or one followed by another
    // key, stays in the shape and fails the comparison.
    if (it.key() == "warnings" && std::next(it) == j.end() && it->is_array() && !it->empty()) {
      bool texts = true;
      // One entry that is not a text turns this false for good, and the member is then listed as
      // "warnings:list".
      for (const Json& w : *it) texts = texts && w.is_string();
      if (texts) continue;
    }
    out.push_back(it.key() + ":" + kind(*it));
  }
  return out;
}

using Shape = std::vector<std::string>;
// Goes with exit status 2 in the tables below: the arguments were refused, so there is an error
// but no traceback.
const Shape ARG_FAILURE = {"ok:bool", "cmd:text", "error:text"};
// Goes with exit status 1: the command started its work and failed in it, which is what the
// traceback tells.
const Shape EXEC_FAILURE = {"ok:bool", "cmd:text", "error:text", "traceback:text"};
// The two shapes differ only in the kind of `profile`: the path as text when one was given, null
// when none was. The key itself stays in both.
const Shape CHECKED = {"ok:bool", "cmd:text", "input:text", "profile:text", "metrics:object", "report:text"};
const Shape CHECKED_NO_PROFILE = {"ok:bool", "cmd:text", "input:text", "profile:null", "metrics:object", "report:text"};

// One command line and what it must give. `keys` is compared whole and in order, so a new, missing
// or moved key in a result fails the row.
struct Case {
  std::string name;
  std::vector<std::string> argv;
  int status;
  Shape keys;  // empty: nothing on standard output
  std::vector<std::pair<std::string, Json>> values{};  // members that must hold these values
};

// Runs each test with a temporary folder of its own as the current directory, so relative names in
// the tables, such as "p2.json" or "--no-refs", are created there. The current directory belongs
// to the whole process, so tests of this fixture must not run in parallel threads.
class ResultShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the change below, since TearDown has nothing else to return to.
    cwd_ = fs::current_path();
    fs::current_path(tmp_.path());
    fs::copy_file(SAMPLE_PAPER, tmp_.file("paper.docx"));
    // A fatal failure here skips the test body, so no table runs without p.json; TearDown still
    // runs.
    ASSERT_EQ(run({"profile", SAMPLE_TEMPLATE, "--out", tmp_.file("p.json")}).status, 0);
    std::ofstream(tmp_.file("false.json")) << "false";
    // The file exists, so it gets past the "not found" check (status 2) and fails only when it is
    // opened as a package (status 1).
    std::ofstream(tmp_.file("text.docx")) << "not a package";
    // A paper with no reference list, for the row where the fixer names a reference copy but
    // writes none.
    velmora::testing::make_docx(tmp_.file("norefs.docx"),
                                {para("第一章 绪论") + para("本文研究格式检查的方法与实现，正文若干。")});
  }
  // Runs before tmp_ is destroyed, so the process has already left the folder by then.
  void TearDown() override { fs::current_path(cwd_); }

  // Runs the rows in order in the same folder, so files written by one row are there for the next.
  // The checks do not stop at a failure, and the trace names the row.
  void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ": " + text::join(c.argv, " "));
      const Outcome r = run(c.argv);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      // Without keys only the status and the empty standard output are checked; any `values` of
      // such a row would be ignored.
      if (c.keys.empty()) {
        EXPECT_EQ(r.out, "");
        continue;
      }
      EXPECT_EQ(shape(r.json), c.keys) << r.json.dump(2);
      EXPECT_EQ(r.json.value("cmd", ""), c.argv[0]);
      // A missing member reads as null here, so it fails against any wanted value other than null.
      for (const auto& [key, want] : c.values) EXPECT_EQ(r.json.value(key, Json()), want) << key;
    }
  }

  TempDir tmp_;
  fs::path cwd_;
};

TEST_F(ResultShapes, Check) {
  const std::string paper = tmp_.file("paper.docx"), profile = tmp_.file("p.json");
  // A real file with the name of an option. The last row finds it as plain "-o" because the
  // fixture made this folder the current directory.
  fs::copy_file(SAMPLE_PAPER, tmp_.file("-o"));
  // A file holding false counts as no profile, yet its path is still reported, hence CHECKED and
  // not CHECKED_NO_PROFILE. A result file that cannot be written leaves both status and result as
  // they are.
  check_cases({
      {"no arguments", {"check"}, 2, {}},
      {"no such paper", {"check", tmp_.file("none.docx")}, 2, ARG_FAILURE,
       {{"ok", false}, {"error", "not found: " + tmp_.file("none.docx")}}},
      {"a folder", {"check", tmp_.path()}, 2, ARG_FAILURE},
      {"checked", {"check", paper, "--profile", profile}, 0, CHECKED, {{"ok", true}, {"profile", profile}}},
      {"general rules", {"check", paper}, 0, CHECKED_NO_PROFILE},
      {"no such profile", {"check", paper, "--profile", tmp_.file("none.json")}, 1, EXEC_FAILURE, {{"ok", false}}},
      {"not a package", {"check", tmp_.file("text.docx")}, 1, EXEC_FAILURE},
      {"a profile file holding false is no profile", {"check", paper, "--profile", tmp_.file("false.json")}, 0, CHECKED},
      {"--profile without a value", {"check", paper, "--profile"}, 0, CHECKED_NO_PROFILE},
      {"the first of two profiles", {"check", paper, "--profile", profile, "--profile", tmp_.file("none.json")}, 0,
       CHECKED, {{"profile", profile}}},
      {"result file that cannot be written", {"check", paper, "--json-out", tmp_.file("no/r.json")}, 0,
       CHECKED_NO_PROFILE},
      {"a paper named like an option", {"check", "-o"}, 0, CHECKED_NO_PROFILE, {{"input", "-o"}}},
  });
  const Json m = run({"check", paper}).json["metrics"];
  EXPECT_EQ(shape(m), (Shape{"paragraphs:int", "tables:int", "issues:int", "high:int", "mid:int", "low:int"}));
}

TEST_F(ResultShapes, Fix) {
  const std::string paper = tmp_.file("paper.docx"), profile = tmp_.file("p.json");
  const std::string out = tmp_.file("o.docx");
  const Shape head = {"ok:bool", "cmd:text", "input:text", "out:text", "profile:null", "fix_log:text"};
  // Builds a full shape from the common head and one of the tails below. Index 4 is the `profile`
  // entry of `head`, so a key added before it there has to move this index too.
  auto with = [&](Shape tail, const std::string& profile_kind = "null") {
    Shape s = head;
    s[4] = "profile:" + profile_kind;
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
  };
  // The tails follow the reference step: skipped, done, or failed. In the failed one refs_error
  // stands in place of refs_log and refs_out, while the run keeps status 0 and `final` falls back
  // to the file of --out.
  const Shape tail = {"final:text", "doc:object", "recheck:object"};
  const Shape refs = {"refs_log:text", "refs_out:text", "final:text", "doc:object", "recheck:object"};
  const Shape refs_failed = {"refs_error:text", "final:text", "doc:object", "recheck:object"};
  // Without --refs-out the copy is named after the output: o.docx gives o_refs.docx. In the row
  // with "--out", "--no-refs" the last word counts twice, as the output name and as the option, so
  // the result has no refs keys. Opening /dev/full succeeds but writing to it fails for want of
  // space, which tests a late failure.
  check_cases({
      {"no arguments", {"fix"}, 2, {}},
      {"no --out", {"fix", paper}, 2, ARG_FAILURE, {{"error", "--out is required"}}},
      {"--out as the last argument", {"fix", paper, "--out"}, 2, ARG_FAILURE, {{"error", "--out is required"}}},
      {"--out joined by =", {"fix", paper, "--out=" + out}, 2, ARG_FAILURE, {{"error", "--out is required"}}},
      {"no such paper", {"fix", tmp_.file("none.docx"), "--out", out}, 1,
       {"ok:bool", "cmd:text", "input:text", "out:text", "profile:null", "error:text", "traceback:text"}},
      {"fixed, with a reference copy", {"fix", paper, "--out", out, "--profile", profile}, 0, with(refs, "text"),
       {{"ok", true}, {"refs_out", tmp_.file("o_refs.docx")}, {"final", tmp_.file("o_refs.docx")}}},
      {"no reference list: the path named, no copy", {"fix", tmp_.file("norefs.docx"), "--out", tmp_.file("n.docx")},
       0, with(refs), {{"refs_out", tmp_.file("n_refs.docx")}, {"final", tmp_.file("n.docx")}}},
      {"no reference step", {"fix", paper, "--out", out, "--no-refs"}, 0, with(tail), {{"final", out}}},
      {"a reference copy that cannot be written",
       {"fix", paper, "--out", out, "--refs-out", tmp_.file("no/r.docx")}, 0, with(refs_failed),
       {{"ok", true}, {"final", out}}},
      {"the first of two outputs", {"fix", paper, "--out", out, "--out", tmp_.file("second.docx"), "--no-refs"}, 0,
       with(tail), {{"out", out}}},
      {"the word after --out is its value", {"fix", paper, "--out", "--no-refs"}, 0, with(tail),
       {{"out", "--no-refs"}, {"final", "--no-refs"}}},
      {"result file that cannot be written", {"fix", paper, "--out", out, "--no-refs", "--json-out", "/dev/full"}, 0,
       with(tail)},
  });
  // The result named this path as refs_out, but with no reference list nothing may be written to
  // it.
  EXPECT_FALSE(fs::exists(tmp_.file("n_refs.docx")));
  EXPECT_FALSE(fs::exists(tmp_.file("second.docx")));
  EXPECT_TRUE(fs::exists(tmp_.file("--no-refs")));
}

TEST_F(ResultShapes, Profile) {
  const Shape built = {"ok:bool", "cmd:text", "template:text", "out:text", "brief:object", "profile_text:text"};
  // The word right after the command is taken as the template, even when it looks like an option.
  // A missing --out is reported before a missing template, as the row with both faults shows.
  check_cases({
      {"no arguments", {"profile"}, 2, {}},
      {"no --out", {"profile", SAMPLE_TEMPLATE}, 2, ARG_FAILURE, {{"error", "--out is required"}}},
      {"no --out and no template", {"profile", "none.docx", "--out"}, 2, ARG_FAILURE, {{"error", "--out is required"}}},
      {"options first", {"profile", "--out", "p2.json", SAMPLE_TEMPLATE}, 2, ARG_FAILURE,
       {{"error", "not found: --out"}}},
      {"no such template", {"profile", "none.docx", "--out", "p2.json"}, 2, ARG_FAILURE,
       {{"error", "not found: none.docx"}}},
      {"built", {"profile", SAMPLE_TEMPLATE, "--out", "p2.json"}, 0, built, {{"ok", true}, {"out", "p2.json"}}},
      {"not a package", {"profile", tmp_.file("text.docx"), "--out", "p3.json"}, 1, EXEC_FAILURE},
      {"no such folder", {"profile", SAMPLE_TEMPLATE, "--out", tmp_.file("no/p.json")}, 1, EXEC_FAILURE},
      {"result file that cannot be written", {"profile", SAMPLE_TEMPLATE, "--out", "p4.json", "--json-out", "/dev/full"},
       0, built},
  });
  const Json brief = run({"profile", SAMPLE_TEMPLATE, "--out", "p2.json"}).json["brief"];
  EXPECT_EQ(shape(brief), (Shape{"heading_levels:list", "has_body:bool", "levels:list", "annotation_count:int"}));
  EXPECT_EQ(brief["annotation_count"], 0);
}

TEST_F(ResultShapes, Selfcheck) {
  // The same keys are expected in every row: neither stray arguments nor an unwritable result file
  // may change the result or its status.
  const Shape keys = {"ok:bool", "cmd:text", "runtime:text", "platform:text", "executable:text", "argv0:text",
                      "cwd:text", "packaged:bool", "docx_boot:object", "docx_library:text", "docx_dir:text",
                      "docx_templates_ok:bool", "header_create:text", "engine_import:text", "missing_assets:list"};
  check_cases({
      {"plain", {"selfcheck"}, 0, keys, {{"ok", true}}},
      {"other arguments change nothing", {"selfcheck", "paper.docx", "--out", "x"}, 0, keys},
      {"--json-out without a value", {"selfcheck", "--json-out"}, 0, keys},
      {"result file that cannot be written", {"selfcheck", "--json-out", "/dev/full"}, 0, keys},
      {"result file in no folder", {"selfcheck", "--json-out", tmp_.file("no/s.json")}, 0, keys},
  });
}

// The checker's own entry, as the facade and direct users call it.
TEST_F(ResultShapes, FormatChecker) {
  const std::string paper = tmp_.file("paper.docx");
  std::ofstream(tmp_.file("empty.json")) << "{}";
  std::ofstream(tmp_.file("null.json")) << "null";
  // Puts the script name, the paper and --json before the given options and parses all the output,
  // so any text printed beside the JSON makes the parse fail. `argv` is a copy because it is
  // extended here.
  auto summary = [&](std::vector<std::string> argv) {
    std::ostringstream out;
    argv.insert(argv.begin(), {"format_checker", paper, "--json"});
    format_checker::main(argv, out);
    return parse_json(out.str());
  };
  // The two flags are separate because a profile can count as given without holding any
  // requirements.
  struct Driven {
    std::string profile;
    bool driven, spec_keys;
  };
  // false and {} count as a given profile but add no spec keys; null counts as none at all; the
  // profile built from the sample template sets both.
  for (const Driven& d : {Driven{"false.json", true, false}, Driven{"empty.json", true, false},
                          Driven{"null.json", false, false}, Driven{"p.json", true, true}}) {
    SCOPED_TRACE(d.profile);
    const Json j = summary({"--profile", tmp_.file(d.profile)});
    EXPECT_EQ(j["template_driven"], d.driven);
    EXPECT_EQ(j.contains("spec_comment_count"), d.spec_keys);
    EXPECT_EQ(j.contains("spec_headings"), d.spec_keys);
  }
  // Although false is reported as template-driven above, the written report is still the one for
  // the general rules.
  std::ostringstream report;
  format_checker::main({"format_checker", paper, "--profile", tmp_.file("false.json")}, report);
  EXPECT_NE(report.str().find("通用规范体检"), std::string::npos);

  // The word after -o is the file, whatever it looks like; the first -o wins; with --json no
  // file is written.
  std::ostringstream written;
  format_checker::main({"format_checker", paper, "-o", "-r.md", "-o", "second.md"}, written);
  EXPECT_EQ(written.str(), "已写入 -r.md\n");
  EXPECT_TRUE(fs::exists(tmp_.file("-r.md")));
  EXPECT_FALSE(fs::exists(tmp_.file("second.md")));
  summary({"-o", "j.md"});
  EXPECT_FALSE(fs::exists(tmp_.file("j.md")));
  // An option at the very end has no value: the run fails before any work.
  std::ostringstream none;
  // The check command accepts the same trailing --profile and runs without a profile; this entry
  // throws instead.
  EXPECT_THROW(format_checker::main({"format_checker", paper, "--profile"}, none), Error);
  EXPECT_EQ(none.str(), "");
  // Only the script name: the usage text and an exit request of status 1.
  std::ostringstream usage;
  // Any other exception passes the handler and fails the test, and ADD_FAILURE covers a normal
  // return. The usage text is read after the catch, so it must have been written before the throw.
  try {
    format_checker::main({"format_checker"}, usage);
    ADD_FAILURE() << "no exit request";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_NE(usage.str().find("用法："), std::string::npos);
}

}  // namespace
}  // namespace velmora::cli
