// The check and fix commands on the real engines: the bundled sample paper, and small papers
// built in code for the paths the sample does not take.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/conversion.h"
#include "app/engine.h"
#include "base/json.h"
#include "cli/cli.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;
using velmora::testing::para;

struct Outcome {
  int status;
  Json json;
  std::string err;
};

Outcome run(const std::vector<std::string>& argv) {
  std::ostringstream out, err;
  Io io{&out, &err};
  int s = main(argv, io);
  return {s, out.str().empty() ? Json() : parse_json(out.str()), err.str()};
}

const std::string SAMPLE_PAPER = VELMORA_SOURCE_DIR "/samples/sample_paper.docx";
const std::string SAMPLE_TEMPLATE = VELMORA_SOURCE_DIR "/samples/sample_template.docx";

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> k;
  for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
  return k;
}

class FixAndCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    paper_ = tmp_.file("paper.docx");
    fs::copy_file(SAMPLE_PAPER, paper_);
    original_ = velmora::testing::read_file(paper_);
    profile_ = tmp_.file("p.json");
    ASSERT_EQ(run({"profile", SAMPLE_TEMPLATE, "--out", profile_}).status, 0);
  }
  void TearDown() override { EXPECT_EQ(velmora::testing::read_file(paper_), original_) << "input changed"; }
  TempDir tmp_;
  std::string paper_, original_, profile_;
};

TEST_F(FixAndCheck, CheckGivesReportAndCounters) {
  Outcome r = run({"check", paper_, "--profile", profile_, "--json-out", tmp_.file("c.json")});
  ASSERT_EQ(r.status, 0) << r.json.dump();
  EXPECT_EQ(keys(r.json), (std::vector<std::string>{"ok", "cmd", "input", "profile", "metrics", "report"}));
  EXPECT_EQ(r.json["metrics"], _metrics(r.json["report"].get<std::string>()));
  EXPECT_GT(r.json["metrics"]["issues"].get<int>(), 0);
  EXPECT_EQ(parse_json(velmora::testing::read_file(tmp_.file("c.json"))), r.json);
  Outcome general = run({"check", paper_});
  EXPECT_EQ(general.status, 0);
  EXPECT_EQ(general.json["profile"], nullptr);
}

TEST_F(FixAndCheck, CheckFailuresOfTheEngine) {
  std::ofstream(tmp_.file("text.docx")) << "not a package";
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"check", paper_, "--profile", tmp_.file("missing.json")}, {"check", tmp_.file("text.docx")}}) {
    Outcome r = run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(keys(r.json), (std::vector<std::string>{"ok", "cmd", "error", "traceback"}));
    EXPECT_EQ(r.json["cmd"], "check");
    const std::string tb = r.json["traceback"];
    EXPECT_NE(tb.find("in cli.cmd_check"), std::string::npos);
    EXPECT_EQ(tb.substr(tb.rfind('\n') + 1), r.json["error"].get<std::string>());
  }
}

TEST_F(FixAndCheck, FixCorrectsReferencesAndRechecksWithFewerFindings) {
  const int before = run({"check", paper_, "--profile", profile_}).json["metrics"]["issues"];
  const std::string out = tmp_.file("fixed.docx");
  Outcome r = run({"fix", paper_, "--out", out, "--profile", profile_, "--json-out", tmp_.file("f.json")});
  ASSERT_EQ(r.status, 0) << r.json.dump(2);
  EXPECT_EQ(keys(r.json), (std::vector<std::string>{"ok", "cmd", "input", "out", "profile", "fix_log", "refs_log",
                                                    "refs_out", "final", "doc", "recheck"}));
  EXPECT_EQ(r.json["refs_out"], tmp_.file("fixed_refs.docx"));
  EXPECT_EQ(r.json["final"], tmp_.file("fixed_refs.docx"));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(r.json["doc"].contains("error"));
  EXPECT_LT(r.json["recheck"]["issues"].get<int>(), before);
  EXPECT_EQ(parse_json(velmora::testing::read_file(tmp_.file("f.json"))), r.json);
  // The corrected copy opens in a word processor.
  if (!velmora::testing::soffice_path().empty()) {
    EXPECT_TRUE(velmora::testing::converts_to_pdf(r.json["final"].get<std::string>(), tmp_.path()));
  }
  // A second run into the same paths overwrites them.
  EXPECT_EQ(run({"fix", paper_, "--out", out, "--profile", profile_}).status, 0);
}

TEST_F(FixAndCheck, FixWithoutReferenceStep) {
  const std::string out = tmp_.file("fixed.docx");
  Outcome r = run({"fix", paper_, "--out", out, "--no-refs", "--three-line", "--no-three-line"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(keys(r.json), (std::vector<std::string>{"ok", "cmd", "input", "out", "profile", "fix_log", "final",
                                                    "doc", "recheck"}));
  EXPECT_EQ(r.json["final"], out);
  EXPECT_FALSE(fs::exists(tmp_.file("fixed_refs.docx")));
}

TEST_F(FixAndCheck, StaleReferenceCopyIsNeverTheFinalDocument) {
  // A paper without a reference list, and a *_refs.docx left by an earlier run.
  const std::string plain = velmora::testing::make_docx(
      tmp_.file("plain.docx"), {para("第一章 绪论") + para("本文研究格式检查的方法与实现，正文若干。")});
  const std::string out = tmp_.file("plain_fixed.docx");
  fs::copy_file(SAMPLE_PAPER, tmp_.file("plain_fixed_refs.docx"));
  Outcome r = run({"fix", plain, "--out", out});
  ASSERT_EQ(r.status, 0) << r.json.dump(2);
  EXPECT_EQ(r.json["refs_out"], tmp_.file("plain_fixed_refs.docx"));
  EXPECT_EQ(r.json["final"], out);
  EXPECT_EQ(r.json["recheck"], _metrics(engine::run_check(out)));
}

TEST_F(FixAndCheck, FixFailures) {
  struct Case {
    std::string name;
    std::vector<std::string> argv;
  };
  fs::create_directories(tmp_.file("ro"));
  std::ofstream(tmp_.file("text.docx")) << "not a package";
  const std::vector<Case> cases = {
      {"missing paper", {"fix", tmp_.file("none.docx"), "--out", tmp_.file("o1.docx")}},
      {"not a docx", {"fix", tmp_.file("text.docx"), "--out", tmp_.file("o2.docx")}},
      {"missing output folder", {"fix", paper_, "--out", tmp_.file("no/such/o.docx")}},
      {"missing profile", {"fix", paper_, "--out", tmp_.file("o3.docx"), "--profile", tmp_.file("none.json")}},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.argv);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.json["ok"], false) << c.name;
    EXPECT_TRUE(r.json.contains("input") && r.json.contains("out") && r.json.contains("profile")) << c.name;
    EXPECT_FALSE(r.json.contains("fix_log")) << c.name;
    EXPECT_TRUE(r.json.contains("error") && r.json.contains("traceback")) << c.name;
  }
  for (const char* o : {"o1.docx", "o2.docx", "o3.docx", "no"}) EXPECT_FALSE(fs::exists(tmp_.file(o))) << o;
  // Nothing but the fixture files: no partial output or temp file beside them.
  for (const auto& e : fs::directory_iterator(tmp_.path()))
    EXPECT_EQ(e.path().filename().string().find(".vlm_tmp"), std::string::npos) << e.path();
}

// A legacy .doc made by LibreOffice is converted by the facade and then checked. The command
// line itself takes its input as given: a .doc is an engine failure there.
TEST_F(FixAndCheck, LegacyDocIsConvertedAndChecked) {
  const std::string so = velmora::testing::soffice_path();
  if (so.empty()) GTEST_SKIP() << "LibreOffice not installed";
  ASSERT_TRUE(velmora::testing::run_program({so, "-env:UserInstallation=file://" + tmp_.path() + "/lo",
                                             "--headless", "--convert-to", "doc", "--outdir", tmp_.path(), paper_},
                                            180));
  const std::string doc = tmp_.file("paper.doc");
  const engine::NormalizedInput n = engine::normalize_input(doc);
  ASSERT_TRUE(n.note);
  const Json m = _metrics(engine::run_check(n.docx_path, profile_));
  EXPECT_GT(m["paragraphs"].get<int>(), 0);
  EXPECT_NE(m["issues"], nullptr);
  engine::cleanup_conv_dirs();
  EXPECT_EQ(run({"check", doc}).status, 1);
}

}  // namespace
}  // namespace velmora::cli
