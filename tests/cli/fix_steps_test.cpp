// The steps of the fix command, with stand-in engine entries bound in the facade: what each
// engine is asked, and what the command makes of a failing reference or check step.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/engine.h"
#include "base/error.h"
#include "base/json.h"
#include "cli/cli.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Each test drives the fix command through its command-line entry while plain functions stand in
// for three engines. Those functions carry no object, so they log their arguments here and read
// their failure switches from the two flags below; SetUp resets all three before each test.
std::vector<std::vector<std::string>> g_calls;
bool g_refs_fail = false;
bool g_check_fail = false;

int fixer(const std::vector<std::string>& argv, std::ostream& out) {
  g_calls.push_back(argv);
  // The command describes the document at the output path afterwards, so a real package has to
  // stand there.
  fs::copy_file(argv[1], argv[2], fs::copy_options::overwrite_existing);
  out << "fix report\n";
  return 0;
}

int refs(const std::vector<std::string>& argv, std::ostream& out) {
  g_calls.push_back(argv);
  // Thrown after the call is logged; the type and message come back joined, as "RefReformatError:
  // 坏了".
  if (g_refs_fail) throw Error("RefReformatError", "坏了");
  out << "未检测到参考文献区。\n";
  return 0;
}

int checker(const std::vector<std::string>& argv, std::ostream& out) {
  g_calls.push_back(argv);
  if (g_check_fail) throw Error("CheckError", "查不了");
  // The recheck counts come from this line: the 0 after 检出问题 becomes issues, while high, which the
  // line does not give, is expected to be null.
  out << "- 正文段落：**2** ｜ 可选表格：**0** ｜ 图片：**0** ｜ 检出问题：**0**\n";
  return 0;
}

class FixSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is shared by the whole process, so a copy is taken before its entries are
    // replaced.
    saved_ = engine::engines();
    engine::engines() = {&checker, &fixer, &refs, saved_.format_profile};
    g_calls.clear();
    g_refs_fail = g_check_fail = false;
    paper_ = velmora::testing::make_docx(tmp_.file("p.docx"), {velmora::testing::para("正文")});
  }
  // Restoring the whole table also undoes an entry that a single test replaced.
  void TearDown() override { engine::engines() = saved_; }
  Json run(std::vector<std::string> argv, int want_status = 0) {
    std::ostringstream out, err;
    Io io{&out, &err};
    // Not ASSERT_EQ, which cannot be used in a function that returns a value.
    EXPECT_EQ(main(argv, io), want_status);
    return parse_json(out.str());
  }
  TempDir tmp_;
  engine::EngineTable saved_;
  std::string paper_;
};

TEST_F(FixSteps, WhatEachEngineIsAsked) {
  const std::string out = tmp_.file("o.docx");
  Json r = run({"fix", paper_, "--out", out, "--profile", "p.json", "--no-three-line", "--three-line",
                "--refs-out", tmp_.file("r.docx")});
  // Stops here on a wrong count, since the lines below index the log.
  ASSERT_EQ(g_calls.size(), 3u);
  // Both switches: tables are converted. No change-report document, comments on.
  EXPECT_EQ(g_calls[0], (std::vector<std::string>{"headings-fix", paper_, out, "--profile", "p.json", "--three-line"}));
  EXPECT_EQ(g_calls[1], (std::vector<std::string>{"ref-reformat", out, "-o", tmp_.file("r.docx")}));
  EXPECT_EQ(g_calls[2], (std::vector<std::string>{"format_checker", out, "--profile", "p.json"}));
  EXPECT_EQ(r["fix_log"], "fix report\n");
  EXPECT_EQ(r["refs_log"], "未检测到参考文献区。\n");
  EXPECT_EQ(r["final"], out);  // the reformatter wrote nothing
  EXPECT_EQ(r["recheck"]["issues"], 0);
  EXPECT_EQ(r["recheck"]["high"], nullptr);
}

TEST_F(FixSteps, FailingOptionalStepsAreRecordedAndTheCommandSucceeds) {
  const std::string out = tmp_.file("o.docx");
  // A leftover from an earlier run must not be reported as this run's refs_out or final when the
  // reference step fails.
  std::ofstream(tmp_.file("o_refs.docx")) << "older run";
  g_refs_fail = true;
  g_check_fail = true;
  Json r = run({"fix", paper_, "--out", out});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["refs_error"], "RefReformatError: 坏了");
  EXPECT_FALSE(r.contains("refs_log") || r.contains("refs_out"));
  EXPECT_EQ(r["final"], out);
  EXPECT_EQ(r["recheck_error"], "CheckError: 查不了");
  EXPECT_FALSE(r.contains("recheck"));
  EXPECT_FALSE(r["doc"].contains("error"));
}

TEST_F(FixSteps, UnreadableFinalDocumentGivesTheErrorRecord) {
  // A fixer that "writes" something that is no package.
  engine::engines().headings_fix = [](const std::vector<std::string>& argv, std::ostream&) {
    std::ofstream(argv[2]) << "not a zip";
    return 0;
  };
  Json r = run({"fix", paper_, "--out", tmp_.file("o.docx"), "--no-refs"});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["doc"].size(), 1u);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(r["doc"]["error"].get<std::string>().rfind("cannot open docx: ", 0), 0u);
}

}  // namespace
}  // namespace velmora::cli
