#include "cli/cli.h"

#include <filesystem>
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
  EXPECT_EQ(_opt({"a", "--out"}, "--out"), std::nullopt);
  EXPECT_EQ(_opt({"a", "--out"}, "--out", "d"), "d");
  // An option word is never another option's value.
  EXPECT_EQ(_opt({"--out", "--profile"}, "--out"), std::nullopt);
  EXPECT_EQ(_opt({"--out", "--profile=p.json"}, "--out"), std::nullopt);
  EXPECT_EQ(_opt({"--out", "-x.docx"}, "--out"), "-x.docx");
  EXPECT_EQ(_opt({"--out", "1", "--out", "2"}, "--out"), "1");
  EXPECT_EQ(_opt({"--out=x"}, "--out"), "x");
  EXPECT_EQ(_opt({"--outx=y"}, "--out"), std::nullopt);
}

TEST(Options, ReadOnceForACommand) {
  struct Case {
    std::vector<std::string> argv;
    std::string subject;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> switches;
    std::string error, error_option;
  };
  const std::vector<Case> cases = {
      // The first argument is the paper whatever it looks like; the options come after it.
      {{"-o", "--out", "o.docx"}, "-o", {{"--out", "o.docx"}}, {}, "", ""},
      {{"--profile", "--out=o.docx", "--three-line"}, "--profile", {{"--out", "o.docx"}}, {"--three-line"}, "", ""},
      {{"p.docx", "--out=", "--refs-out=r=1.docx"}, "p.docx", {{"--out", ""}, {"--refs-out", "r=1.docx"}}, {}, "", ""},
      {{"p.docx", "--out", "-x.docx", "stray", "--json"}, "p.docx", {{"--out", "-x.docx"}}, {}, "", ""},
      // An option word is never a value.
      {{"p.docx", "--profile", "--out", "o.docx"}, "p.docx", {{"--out", "o.docx"}}, {}, "--profile requires a value",
       "--profile"},
      {{"p.docx", "--json-out", "--profile=p.json"}, "p.docx", {{"--profile", "p.json"}}, {},
       "--json-out requires a value", "--json-out"},
      {{"p.docx", "--json-out"}, "p.docx", {}, {}, "--json-out requires a value", "--json-out"},
      // A missing --out is left to the command, which says it is required.
      {{"p.docx", "--out", "--no-refs"}, "p.docx", {}, {"--no-refs"}, "", ""},
      // Given twice: which one was meant is not guessed.
      {{"p.docx", "--out", "a", "--out", "b"}, "p.docx", {{"--out", "a"}}, {}, "--out given more than once", "--out"},
      {{"p.docx", "--out=a", "--out", "b"}, "p.docx", {{"--out", "a"}}, {}, "--out given more than once", "--out"},
      {{"p.docx", "--no-refs", "--no-refs"}, "p.docx", {}, {"--no-refs"}, "--no-refs given more than once",
       "--no-refs"},
      {{"p.docx", "--no-refs=yes"}, "p.docx", {}, {}, "--no-refs takes no value", "--no-refs"},
  };
  for (const Case& c : cases) {
    const Args a = parse_args(c.argv);
    SCOPED_TRACE(text::join(c.argv, " "));
    EXPECT_EQ(a.subject, c.subject);
    EXPECT_EQ(a.values, c.values);
    EXPECT_EQ(a.switches, c.switches);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(a.error_option, c.error_option);
  }
}

TEST(Metrics, ReadBackFromTheReport) {
  Json nulls = {{"paragraphs", nullptr}, {"tables", nullptr}, {"issues", nullptr},
                {"high", nullptr},       {"mid", nullptr},    {"low", nullptr}};
  EXPECT_EQ(_metrics(""), nulls);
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
  // A full disk is named as one; a success whose result file failed does not end as one.
  std::ostringstream out3, err3;
  Io io3{&out3, &err3};
  EXPECT_FALSE(_emit(payload, "/dev/full", io3));
  EXPECT_NE(err3.str().find("磁盘已满"), std::string::npos) << err3.str();
  EXPECT_EQ(out3.str(), want + "\n");
  EXPECT_TRUE(io3.result_file_failed);
  // Every command, selfcheck too, then ends with 1; an argument failure keeps its 2.
  EXPECT_EQ(run({"selfcheck", "--json-out", "/dev/full"}).status, 1);
  EXPECT_EQ(run({"check", tmp.file("none.docx"), "--json-out", "/dev/full"}).status, 2);
  EXPECT_EQ(run({"selfcheck", "--json-out", tmp.file("s.json")}).status, 0);
}

TEST(Emit, NeverOverwritesTheCommandsInput) {
  TempDir tmp;
  const std::string paper = tmp.file("paper.docx");
  std::ofstream(paper) << "the paper";
  std::ostringstream out, err;
  Io io{&out, &err, {paper}};
  _emit(Json{{"ok", true}}, tmp.path() + "/./paper.docx", io);
  EXPECT_EQ(velmora::testing::read_file(paper), "the paper");
  EXPECT_NE(err.str().find("cannot write"), std::string::npos);
}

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
  const std::vector<Case> cases = {
      {{"check", tmp.file("none.docx")}, 2, "not found: " + tmp.file("none.docx")},
      {{"check", tmp.path()}, 2, "not found: " + tmp.path()},
      {{"fix", "a.docx"}, 2, "--out is required"},
      {{"fix", "a.docx", "--out"}, 2, "--out is required"},
      {{"profile", "--out", "p.json", "t.docx"}, 2, "not found: --out"},
      {{"profile", "none.docx", "--out"}, 2, "--out is required"},
      {{"fix", "a.docx", "--out", "a", "--out", "b"}, 2, "--out given more than once"},
      {{"fix", "a.docx", "--profile", "--out", "o.docx"}, 2, "--profile requires a value"},
      {{"fix", "a.docx", "--out="}, 2, "--out is required"},
      {{"check", tmp.file("none.docx"), "--profile"}, 2, "--profile requires a value"},
      {{"check", tmp.file("none.docx"), "--no-refs=1"}, 2, "--no-refs takes no value"},
      {{"profile", "t.docx", "--out", "p.json", "--out=q.json"}, 2, "--out given more than once"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.argv;
    argv.insert(argv.begin() + 2, {"--json-out", tmp.file("r.json")});
    Outcome r = run(argv);
    EXPECT_EQ(r.status, c.status) << c.argv[0];
    Json j = parse_json(r.out);
    EXPECT_EQ(j, (Json{{"ok", false}, {"cmd", c.argv[0]}, {"error", c.error}}));
    EXPECT_EQ(parse_json(velmora::testing::read_file(tmp.file("r.json"))), j);
  }
}

}  // namespace
}  // namespace velmora::cli
