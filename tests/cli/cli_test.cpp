#include "cli/cli.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "base/json.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& argv) {
  std::ostringstream out, err;
  Io io{&out, &err};
  int s = main(argv, io);
  return {s, out.str(), err.str()};
}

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
  _emit(payload, tmp.file("no/such/r.json"), io2);
  EXPECT_EQ(out2.str(), want + "\n");
  EXPECT_EQ(err2.str().rfind("cannot write " + tmp.file("no/such/r.json") + ": ", 0), 0u);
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
