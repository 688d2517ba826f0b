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
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;
using velmora::testing::para;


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
  // The step was given that path; the old copy there is not this run's, so not the final one.
  EXPECT_EQ(r.json["refs_out"], tmp_.file("plain_fixed_refs.docx"));
  EXPECT_EQ(r.json["final"], out);
  EXPECT_EQ(r.json["recheck"], _metrics(engine::run_check(out)));
}

TEST_F(FixAndCheck, AListWordNumbersLeavesNoReferenceCopy) {
  // Word numbers the entries itself: the re-layout leaves the list alone and writes no copy.
  const std::string num = "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>";
  auto entry = [&](const std::string& t) { return "<w:p>" + num + "<w:r><w:t>" + t + "</w:t></w:r></w:p>"; };
  const std::string paper = velmora::testing::make_docx(
      tmp_.file("numbered.docx"),
      {para("第一章 绪论") + para("本文研究格式检查的方法与实现，正文若干。") + para("参考文献") +
       entry("张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.") + entry("李四. 排版方法[M]. 北京: 出版社, 2019.")});
  const std::string out = tmp_.file("numbered_fixed.docx");
  Outcome r = run({"fix", paper, "--out", out});
  ASSERT_EQ(r.status, 0) << r.json.dump(2);
  EXPECT_FALSE(fs::exists(tmp_.file("numbered_fixed_refs.docx")));
  EXPECT_EQ(r.json["refs_out"], tmp_.file("numbered_fixed_refs.docx"));
  EXPECT_EQ(r.json["final"], out);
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

// The counters are the same whatever the paper is called: a Chinese name, one in GBK bytes
// (not UTF-8, as archives from Chinese Windows unpack), one that reads like a counts line.
TEST_F(FixAndCheck, CountersNeverDependOnTheFileName) {
  const Json want = run({"check", paper_, "--profile", profile_}).json["metrics"];
  ASSERT_NE(want["high"], nullptr);
  const std::string fixed_plain = tmp_.file("fixed_plain.docx");
  ASSERT_EQ(run({"fix", paper_, "--out", fixed_plain, "--profile", profile_, "--no-refs"}).status, 0);
  const Json want_recheck = _metrics(engine::run_check(fixed_plain, profile_));
  for (const std::string name : {"论文.docx", "\xC2\xDB\xCE\xC4.docx",
                                 "正文段落：**1** ｜ 可选表格：**2** ｜ 检出问题：**3** 高危 **4** 中危 **5** 低危 **6**.docx"}) {
    SCOPED_TRACE(name);
    const std::string named = tmp_.file(name);
    fs::copy_file(paper_, named, fs::copy_options::overwrite_existing);
    EXPECT_EQ(run({"check", named, "--profile", profile_}).json["metrics"], want);
    const Outcome f = run({"fix", named, "--out", tmp_.file("fixed_" + name), "--profile", profile_, "--no-refs"});
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.json["recheck"], want_recheck);
  }
}

// A paper named like an option is a paper, for check as for fix.
TEST_F(FixAndCheck, PaperNamedLikeAnOption) {
  const auto cwd = fs::current_path();
  fs::current_path(tmp_.path());
  for (const std::string name : {"-o", "--profile", "--json"}) {
    SCOPED_TRACE(name);
    fs::copy_file(paper_, tmp_.file(name));
    const Outcome c = run({"check", name, "--profile", profile_});
    EXPECT_EQ(c.status, 0) << c.json.dump(2);
    EXPECT_EQ(c.json["input"], name);
    EXPECT_GT(c.json["metrics"]["paragraphs"].get<int>(), 0);
    const Outcome f = run({"fix", name, "--out", "fixed" + name + ".docx", "--no-refs"});
    EXPECT_EQ(f.status, 0) << f.json.dump(2);
    EXPECT_TRUE(fs::exists(tmp_.file("fixed" + name + ".docx")));
  }
  fs::current_path(cwd);
}

// Outputs that meet an input before any work: refused with status 2 and both named.
TEST_F(FixAndCheck, OutputsMeetingAnInputAreRefusedBeforeAnyWork) {
  // A paper whose default reference copy would be the paper itself.
  const std::string refs_named = tmp_.file("x_refs.docx");
  fs::copy_file(paper_, refs_named);
  const std::string refs_before = velmora::testing::read_file(refs_named);
  struct Case {
    std::vector<std::string> argv;
    std::string error;
    bool result_file;  // the result also went to --json-out
  };
  const std::string json = tmp_.file("r.json");
  const std::vector<Case> cases = {
      {{"fix", refs_named, "--out", tmp_.file("x.docx"), "--json-out", json},
       "--refs-out " + refs_named + " is the same file as the paper " + refs_named, true},
      {{"fix", paper_, "--out", tmp_.path() + "/./paper.docx"},
       "--out " + tmp_.path() + "/./paper.docx is the same file as the paper " + paper_, false},
      {{"fix", paper_, "--out", tmp_.file("o.docx"), "--json-out", paper_},
       "--json-out " + paper_ + " is the same file as the paper " + paper_, false},
      {{"check", paper_, "--profile", profile_, "--json-out", profile_},
       "--json-out " + profile_ + " is the same file as --profile " + profile_, false},
      {{"profile", SAMPLE_TEMPLATE, "--out", json, "--json-out", json},
       "--json-out " + json + " is the same file as --out " + json, false},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(json, ec);
    Outcome r = run(c.argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.json, (Json{{"ok", false}, {"cmd", c.argv[0]}, {"error", c.error}}));
    EXPECT_EQ(fs::exists(json), c.result_file) << c.error;
    EXPECT_FALSE(fs::exists(tmp_.file("x.docx")) || fs::exists(tmp_.file("o.docx")));
  }
  EXPECT_EQ(velmora::testing::read_file(refs_named), refs_before);
  EXPECT_EQ(parse_json(velmora::testing::read_file(profile_)).is_object(), true);
}

// Optional outputs that cannot be written leave the command's work and status as they are:
// a reference copy that cannot be written is named under refs_error, the corrected paper is
// the document to use; a result file that cannot be written is said on standard error.
TEST_F(FixAndCheck, OptionalOutputsThatCannotBeWrittenFailSoft) {
  const std::string out = tmp_.file("fixed.docx");
  Outcome refs = run({"fix", paper_, "--out", out, "--refs-out", tmp_.file("no/such/refs.docx")});
  EXPECT_EQ(refs.status, 0) << refs.json.dump(2);
  EXPECT_EQ(refs.json["ok"], true);
  EXPECT_EQ(keys(refs.json), (std::vector<std::string>{"ok", "cmd", "input", "out", "profile", "fix_log",
                                                       "refs_error", "final", "doc", "recheck"}));
  const std::string error = refs.json["refs_error"];
  EXPECT_EQ(error.rfind("FileError: ", 0), 0u) << error;
  EXPECT_NE(error.find("没有那个文件或目录"), std::string::npos) << error;
  EXPECT_EQ(refs.json["final"], out);
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(refs.json["doc"].contains("error"));
  EXPECT_EQ(refs.json["recheck"], _metrics(engine::run_check(out)));

  Outcome check = run({"check", paper_, "--json-out", tmp_.file("no/such/c.json")});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.json["ok"], true);
  EXPECT_NE(check.err.find("cannot write " + tmp_.file("no/such/c.json") + ": "), std::string::npos);
  EXPECT_EQ(run({"fix", paper_, "--out", out, "--no-refs", "--json-out", "/dev/full"}).status, 0);
  EXPECT_EQ(run({"profile", SAMPLE_TEMPLATE, "--out", tmp_.file("p2.json"), "--json-out", "/dev/full"}).status, 0);
  EXPECT_EQ(run({"check", tmp_.file("none.docx"), "--json-out", "/dev/full"}).status, 2);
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
