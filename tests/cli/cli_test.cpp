/*
 * Tests the command layer, from its helpers up to whole commands. Some cases call a helper
 * directly, to pick the command, look up options, read counters, write the result or derive a
 * path; the others go through run, which captures the status and both output streams. Wrong use
 * gives status 2 in two forms: plain text on standard error, or a JSON result on standard output
 * that --json-out also sends to a file.
 */
#include "cli/cli.h"

#include <filesystem>
#include <optional>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "base/json.h"
#include "base/text.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Only the first word decides, and its case counts: "check" after a paper's name does not make a
// command line.
TEST(Dispatcher, WhatIsACommandLine) {
  EXPECT_FALSE(wants_cli({}));
  EXPECT_FALSE(wants_cli({"CHECK"}));
  EXPECT_TRUE(wants_cli({"check"}));
  EXPECT_FALSE(wants_cli({"paper.docx", "check"}));
  EXPECT_FALSE(wants_cli({"--help"}));
}

TEST(Dispatcher, UnknownCommandAndUsageTexts) {
  Outcome r = run({"foo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "unknown command: foo (available: check, fix, profile, selfcheck)\n");
  struct Case {
    std::string cmd, usage;
  };
  for (const Case& c : std::vector<Case>{{"check", "usage: check <docx> [--profile p.json] [--json-out f]\n"},
                                          {"fix", "usage: fix <docx> --out dst [--profile p.json] [--no-refs] [--json-out f]\n"},
                                          {"profile", "usage: profile <template.docx> --out p.json [--json-out f]\n"}}) {
    Outcome u = run({c.cmd});
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(u.err, c.usage);
  }
}

TEST(Options, Lookup) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> fallback, want;
  };
  // In the first two rows --out is the last word and has no value to take, so the lookup gives the
  // fallback: nothing, then "d".
  const std::vector<Case> cases = {
      {{"a", "--out"}, std::nullopt, std::nullopt},
      {{"a", "--out"}, "d", "d"},
      // The word after the option is its value, whatever it looks like.
      {{"--out", "--profile"}, std::nullopt, "--profile"},
      {{"--out", "-x.docx"}, std::nullopt, "-x.docx"},
      // The first of a repeated option wins.
      {{"--out", "1", "--out", "2"}, std::nullopt, "1"},
      // A value joined by "=" is no option.
      {{"--out=x"}, std::nullopt, std::nullopt},
      {{"--out=x", "--out", "y"}, std::nullopt, "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(_opt(c.argv, "--out", c.fallback), c.want) << text::join(c.argv, " ");
}

TEST(Options, TheSubjectIsNeverAnOption) {
  // A paper called like an option is the paper; the options are looked for after it.
  const Args a = parse_args({"--profile", "--out", "o.docx", "--no-refs"});
  EXPECT_EQ(a.subject, "--profile");
  EXPECT_EQ(a.value("--profile"), std::nullopt);
  EXPECT_EQ(a.value("--out"), "o.docx");
  EXPECT_TRUE(a.has("--no-refs"));
  // Here --no-refs comes first and becomes the subject, so the flag stays unset.
  const Args b = parse_args({"--no-refs", "--out", "o.docx"});
  EXPECT_FALSE(b.has("--no-refs"));
}

TEST(Metrics, ReadBackFromTheReport) {
  // A counter missing from the report is null, not 0, so an unread report cannot pass for one
  // without findings.
  Json nulls = {{"paragraphs", nullptr}, {"tables", nullptr}, {"issues", nullptr},
                {"high", nullptr},       {"mid", nullptr},    {"low", nullptr}};
  EXPECT_EQ(_metrics(""), nulls);
  // With no severity line, issues is a real 0 while high, mid and low stay null.
  Json clean = _metrics("# 报告\n- 正文段落：**40** ｜ 可选表格：**0** ｜ 图片：**1** ｜ 检出问题：**0**\n");
  EXPECT_EQ(clean, (Json{{"paragraphs", 40}, {"tables", 0}, {"issues", 0},
                         {"high", nullptr}, {"mid", nullptr}, {"low", nullptr}}));
  Json full = _metrics(
      "- 正文段落：**12** ｜ 可选表格：**3** ｜ 图片：**2** ｜ 检出问题：**5**\n"
      "- 严重程度分布：🔴高危 **1** · 🟡中危 **3** · 🟢低危 **1**\n");
  EXPECT_EQ(full, (Json{{"paragraphs", 12}, {"tables", 3}, {"issues", 5}, {"high", 1}, {"mid", 3}, {"low", 1}}));
}

TEST(Emit, JsonFormAndChannels) {
  TempDir tmp;
  std::ostringstream out, err;
  Io io{&out, &err};
  // 12.0 must keep its decimal, Chinese must stay unescaped, and empty containers must stay on one
  // line.
  Json payload = {{"ok", true}, {"n", 12.0}, {"s", "中文\t\n\x01"}, {"e", Json::object()}, {"a", Json::array()}};
  _emit(payload, tmp.file("r.json"), io);
  const std::string want =
      "{\n  \"ok\": true,\n  \"n\": 12.0,\n  \"s\": \"中文\\t\\n\\u0001\",\n  \"e\": {},\n  \"a\": []\n}";
  EXPECT_EQ(out.str(), want + "\n");
  EXPECT_EQ(velmora::testing::read_file(tmp.file("r.json")), want);
  // A folder that does not exist: a message, the result still on standard output.
  std::ostringstream out2, err2;
  Io io2{&out2, &err2};
  EXPECT_FALSE(_emit(payload, tmp.file("no/such/r.json"), io2));
  EXPECT_EQ(out2.str(), want + "\n");
  EXPECT_EQ(err2.str().rfind("cannot write " + tmp.file("no/such/r.json") + ": ", 0), 0u);
  EXPECT_NE(err2.str().find("没有那个文件或目录"), std::string::npos) << err2.str();
  // A full disk is named as one.
  std::ostringstream out3, err3;
  Io io3{&out3, &err3};
  // On Linux /dev/full opens normally and only the write fails, so checking the opening alone
  // would miss this error.
  EXPECT_FALSE(_emit(payload, "/dev/full", io3));
  EXPECT_NE(err3.str().find("磁盘已满"), std::string::npos) << err3.str();
  EXPECT_EQ(out3.str(), want + "\n");
}

TEST(Emit, NeverOverwritesTheCommandsInput) {
  TempDir tmp;
  const std::string paper = tmp.file("paper.docx");
  std::ofstream(paper) << "the paper";
  std::ostringstream out, err;
  Io io{&out, &err, {paper}};
  // The extra "/./" makes the paths differ as strings though they lead to the same file; comparing
  // text alone would not protect the paper.
  _emit(Json{{"ok", true}}, tmp.path() + "/./paper.docx", io);
  EXPECT_EQ(velmora::testing::read_file(paper), "the paper");
  EXPECT_NE(err.str().find("cannot write"), std::string::npos);
}

// "_refs.docx" replaces the extension, or is added where there is none. A dot in a folder name or
// at the start of the file name begins no extension.
TEST(RefsPath, Derivation) {
  EXPECT_EQ(default_refs_path("/p/thesis_fixed.docx"), "/p/thesis_fixed_refs.docx");
  EXPECT_EQ(default_refs_path("thesis"), "thesis_refs.docx");
  EXPECT_EQ(default_refs_path("/term.2024/thesis"), "/term.2024/thesis_refs.docx");
  EXPECT_EQ(default_refs_path("/p/.hidden"), "/p/.hidden_refs.docx");
}

TEST(Commands, ArgumentFailures) {
  TempDir tmp;
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string error;
  };
  // A trailing option without a value and one joined by "=" both count as not given, and a folder
  // counts as not found.
  const std::vector<Case> cases = {
      {{"check", tmp.file("none.docx")}, 2, "not found: " + tmp.file("none.docx")},
      {{"check", tmp.path()}, 2, "not found: " + tmp.path()},
      {{"fix", "a.docx"}, 2, "--out is required"},
      {{"fix", "a.docx", "--out"}, 2, "--out is required"},
      {{"profile", "--out", "p.json", "t.docx"}, 2, "not found: --out"},
      {{"profile", "none.docx", "--out"}, 2, "--out is required"},
      {{"fix", "a.docx", "--out="}, 2, "--out is required"},
      {{"fix", "a.docx", "--out=o.docx"}, 2, "--out is required"},
      {{"check", tmp.file("none.docx"), "--profile"}, 2, "not found: " + tmp.file("none.docx")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.argv;
    // Inserted right after the subject, because at the end it would become the value of a trailing
    // --out. Each case therefore needs at least a command and a subject.
    argv.insert(argv.begin() + 2, {"--json-out", tmp.file("r.json")});
    Outcome r = run(argv);
    EXPECT_EQ(r.status, c.status) << c.argv[0];
    Json j = parse_json(r.out);
    // Exactly three keys: unlike an engine failure with status 1, an argument failure carries no
    // traceback.
    EXPECT_EQ(j, (Json{{"ok", false}, {"cmd", c.argv[0]}, {"error", c.error}}));
    EXPECT_EQ(parse_json(velmora::testing::read_file(tmp.file("r.json"))), j);
  }
}

}  // namespace
}  // namespace velmora::cli
