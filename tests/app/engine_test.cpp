// The facade runs engine entries in process. These tests bind stand-in entries that record
// their argument vectors and fail on demand, to show the attempts, the retry, the log and
// the treatment of exit requests; the real engines are exercised by the command tests.
#include "app/engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/user_temp.h"
#include "test_util.h"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// The engine table holds plain function pointers, which cannot carry state, so the entries and the
// tests share these globals. SetUp resets them before each Facade test.
std::vector<std::vector<std::string>> g_calls;
int g_fail_first = 0;  // how many of the next calls fail
// Works as a switch: any non-empty value turns the partial report on, and the value itself is not
// written.
std::string g_write_report_then_fail;

// The call is recorded before anything can fail, so failed attempts count too. The number in the
// returned text is the count since g_calls was last cleared; "report of call 2" therefore proves
// that the second attempt supplied the result.
int recording_entry(const std::vector<std::string>& argv, std::ostream& out) {
  g_calls.push_back(argv);
  // An attempt with --report writes a partial report before it fails.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == "--report" && !g_write_report_then_fail.empty())
      std::ofstream(argv[i + 1]) << "partial";
  if (g_fail_first > 0) {
    --g_fail_first;
    // Output written before the throw must not leak into the text of the retry, which the tests
    // compare in full.
    out << "half a report";
    throw Error("FixError", "第 " + std::to_string(g_calls.size()) + " 次失败");
  }
  out << "report of call " << g_calls.size() << "\n";
  return 0;
}

int usage_entry(const std::vector<std::string>&, std::ostream& out) {
  out << "用法: something\n";
  throw ExitRequest(1);
}

int clean_exit_entry(const std::vector<std::string>&, std::ostream& out) {
  out << "done\n";
  throw ExitRequest(0);
}

class Facade : public ::testing::Test {
 protected:
  // engines() gives access to the shared table itself, so the assignment rebinds the engines for
  // the whole process until TearDown puts the saved table back.
  void SetUp() override {
    saved_ = engines();
    engines() = EngineTable{&recording_entry, &recording_entry, &recording_entry, &recording_entry};
    g_calls.clear();
    g_fail_first = 0;
    g_write_report_then_fail.clear();
    // The log goes to this test's own temp folder.
    old_tmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    engines() = saved_;
    if (old_tmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_tmp_.c_str(), 1);
  }
  std::string log_text() { return velmora::testing::read_file(fix_error_log_path()); }
  std::size_t log_records() {
    std::string s = log_text();
    std::size_t n = 0;
    // Each log record carries this label once, so counting the label counts the attempts that were
    // logged.
    for (auto p = s.find("尝试模式: "); p != std::string::npos; p = s.find("尝试模式: ", p + 1)) ++n;
    return n;
  }

  TempDir tmp_;
  EngineTable saved_;
  std::string old_tmp_;
};

TEST_F(Facade, FixVectorsAndAttempts) {
  struct Case {
    std::string profile, report;
    bool comments;
    std::optional<bool> three;
    std::vector<std::string> first;
  };
  // The three-line setting has three states: unset adds no option and leaves the choice to the
  // engine, true adds --three-line, false adds --no-three-line. The options keep a fixed order
  // with --report last, because the vectors are compared as a whole.
  const std::vector<Case> cases = {
      {"", "", true, std::nullopt, {"headings-fix", "a.docx", "b.docx"}},
      {"p.json", "", false, true,
       {"headings-fix", "a.docx", "b.docx", "--profile", "p.json", "--no-comments", "--three-line"}},
      {"", "", true, false, {"headings-fix", "a.docx", "b.docx", "--no-three-line"}},
      {"p.json", "r.docx", false, true,
       {"headings-fix", "a.docx", "b.docx", "--profile", "p.json", "--no-comments", "--three-line",
        "--report", "r.docx"}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    std::string text = run_fix_headings("a.docx", "b.docx", c.profile, c.report, c.comments, c.three);
    EXPECT_EQ(text, "report of call 1\n");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], c.first);
  }
}

TEST_F(Facade, FailedReportAttemptIsLoggedAndRetriedWithoutItsPartialReport) {
  const std::string report = tmp_.file("r.docx");
  g_fail_first = 1;
  g_write_report_then_fail = "yes";
  // The first call carries --profile and --report, writes "partial" to the report path and throws.
  // The second drops --report but keeps the profile, and its text is what the caller gets.
  std::string text = run_fix_headings("a.docx", "b.docx", "p.json", report);
  EXPECT_EQ(text, "report of call 2\n");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1], (std::vector<std::string>{"headings-fix", "a.docx", "b.docx", "--profile", "p.json"}));
  // The report the failed attempt left must not pass for the report of the retry.
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(log_records(), 1u);
  EXPECT_NE(log_text().find("尝试模式: 模板+修改报告\n"), std::string::npos);
  EXPECT_NE(log_text().find("异常: FixError('第 1 次失败')\n"), std::string::npos);
}

// Counterpart of the previous test: a report that was there before and that the failed attempt did
// not change belongs to the user, so preparing the retry must leave it in place.
TEST_F(Facade, ReportFileTheAttemptDidNotTouchStays) {
  const std::string report = tmp_.file("r.docx");
  std::ofstream(report) << "an older report";
  g_fail_first = 1;  // fails without writing the report
  run_fix_headings("a.docx", "b.docx", "", report);
  EXPECT_EQ(velmora::testing::read_file(report), "an older report");
}

TEST_F(Facade, BothAttemptsFailTheLastErrorReachesTheCaller) {
  // Two failures use up both attempts, the one with the report and the one without; each leaves
  // its own record, in that order.
  g_fail_first = 2;
  try {
    run_fix_headings("a.docx", "b.docx", "", tmp_.file("r.docx"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "第 2 次失败");
  }
  EXPECT_EQ(log_records(), 2u);
  std::string log = log_text();
  EXPECT_LT(log.find("模板+修改报告"), log.find("模板（无修改报告）"));
  // A record opens with a rule of 60 equals signs and a line feed, 61 characters together.
  EXPECT_EQ(log.substr(0, 61), std::string(60, '=') + "\n");
  EXPECT_NE(log.find("输入: a.docx\n"), std::string::npos);
  EXPECT_NE(log.find("FixError: 第 2 次失败\n\n"), std::string::npos);
}

TEST_F(Facade, LogLivesInAPrivateFolderAndNeverFollowsALink) {
  g_fail_first = 1;
  // Without a report there is nothing to drop for a second attempt, so one failure is enough to
  // reach the caller.
  EXPECT_THROW(run_fix_headings("a.docx", "b.docx"), Error);
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and report the mode of its target.
  ASSERT_EQ(::lstat(platform::user_temp_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted under the log's name is not written through.
  const std::string target = tmp_.file("victim.txt");
  std::ofstream(target) << "keep";
  // The log of the first failure has to go first, since create_symlink fails when the name is
  // taken.
  fs::remove(fix_error_log_path());
  fs::create_symlink(target, fix_error_log_path());
  g_fail_first = 1;
  EXPECT_THROW(run_fix_headings("a.docx", "b.docx"), Error);
  EXPECT_EQ(velmora::testing::read_file(target), "keep");
}

TEST_F(Facade, UnusablePrivateFolderYieldsNoRecordButTheFixErrorStill) {
  // Something that is not our private folder stands where it would be made.
  const std::string dir = platform::system_temp_dir() + "/vlm-" + std::to_string(::getuid());
  // A plain file now holds the name the private folder needs. Logging gives up without replacing
  // it, and the caller still gets an error from the failed run.
  std::ofstream(dir) << "not a folder";
  g_fail_first = 1;
  EXPECT_THROW(run_fix_headings("a.docx", "b.docx"), Error);
  EXPECT_EQ(velmora::testing::read_file(dir), "not a folder");
}

TEST_F(Facade, CheckAndProfileVectorsAndFiles) {
  const std::string paper = tmp_.file("paper.docx");
  std::ofstream(paper) << "x";
  EXPECT_EQ(run_check(paper, "", ""), "report of call 1\n");
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"format_checker", paper}));
  const std::string md = tmp_.file("r.md");
  // The output path does not appear in the engine's vector: the facade writes the returned text to
  // the file itself, so the file and the return value must agree.
  const std::string checked = run_check(paper, "p.json", md);
  EXPECT_EQ(checked, velmora::testing::read_file(md));
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"format_checker", paper, "--profile", "p.json"}));
  const std::string prof = tmp_.file("p.json");
  const std::string built = run_build_profile("t.docx", prof);
  EXPECT_EQ(built, velmora::testing::read_file(prof));
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"format-profile", "t.docx"}));
  run_reformat_refs("a.docx", "b.docx");
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"ref-reformat", "a.docx", "-o", "b.docx"}));
}

// A path that starts with "-" reaches the engine in a form it cannot read as an option.
TEST_F(Facade, PathsThatLookLikeOptionsAreNoOptions) {
  // A relative path with a leading "-" gains "./", which names the same file. Options added by the
  // facade stay bare, so in the expected vector "--profile" is the option and "./--profile" its
  // value. An absolute path starts with "/" and is passed on as it is.
  run_check("-o", "--profile");
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"format_checker", "./-o", "--profile", "./--profile"}));
  run_fix_headings("--profile", "-b.docx", "-p.json", "-r.docx");
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"headings-fix", "./--profile", "./-b.docx", "--profile",
                                                      "./-p.json", "--report", "./-r.docx"}));
  run_reformat_refs("-o", "/abs/-b.docx");
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"ref-reformat", "./-o", "-o", "/abs/-b.docx"}));
  run_build_profile("-t.docx", tmp_.file("p.json"));
  EXPECT_EQ(g_calls.back(), (std::vector<std::string>{"format-profile", "./-t.docx"}));
}

TEST_F(Facade, AFailedWriteIsAStepOfItsOwnInTheTrace) {
  // The engine succeeds and the write fails, because the parent folder does not exist. The frames
  // run from the outer call to the step that failed.
  EXPECT_THROW(run_build_profile("t.docx", tmp_.file("no/such/p.json")), Error);
  EXPECT_EQ(last_failure_frames(),
            (std::vector<std::string>{"engine.run_build_profile", "files.write_text_file_atomic"}));
  EXPECT_THROW(run_check("a.docx", "", tmp_.file("no/such/r.md")), Error);
  EXPECT_EQ(last_failure_frames(), (std::vector<std::string>{"engine.run_check", "files.write_text_file_atomic"}));
}

TEST_F(Facade, OutputsNeverReplaceTheirInput) {
  const std::string paper = tmp_.file("paper.docx");
  std::ofstream(paper) << "the only copy";
  const std::string profile = tmp_.file("p.json");
  std::ofstream(profile) << "{}";
  EXPECT_THROW(run_check(paper, "", paper), Error);
  // The output is the profile under another spelling, so comparing the path strings would not
  // notice the clash. The profile is guarded as well as the paper.
  EXPECT_THROW(run_check(paper, profile, tmp_.path() + "/./p.json"), Error);
  EXPECT_EQ(velmora::testing::read_file(profile), "{}");
  EXPECT_THROW(run_build_profile(paper, tmp_.path() + "/./paper.docx"), Error);
  EXPECT_EQ(velmora::testing::read_file(paper), "the only copy");
  // The refusal comes before the engine is called, not merely before the result is written.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Facade, ExitRequests) {
  // A refusal (status 1) did no work: a failure, not a report made of the usage text.
  try {
    // The text printed before the exit request becomes the error message, without its final line
    // feed. With status 0, below, the same kind of text is returned as a normal result and keeps
    // its line feed.
    _run_module_main(&usage_entry, {"headings-fix"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "UsageError");
    EXPECT_STREQ(e.what(), "用法: something");
  }
  EXPECT_EQ(_run_module_main(&clean_exit_entry, {"x"}), "done\n");
  // After a failure the next run works normally.
  EXPECT_EQ(run_reformat_refs("a", "b"), "report of call 1\n");
}

TEST_F(Facade, UnboundEngineFailsPlainly) {
  // TearDown restores the full table, so the gap ends with this test.
  engines().format_checker = nullptr;
  try {
    run_check("a.docx");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "EngineUnavailable");
  }
  EXPECT_FALSE(all_engines_bound());
}

TEST(FailureText, KindReprAndTrace) {
  Error e("PackageError", "不是 zip");
  EXPECT_EQ(error_repr(e), "PackageError('不是 zip')");
  std::runtime_error plain("");
  // An exception that is not an Error has no kind of its own and is shown as "Error"; an empty
  // message leaves the brackets empty.
  EXPECT_EQ(error_repr(plain), "Error()");
  // The limit of 2 keeps the first two frames, "a" and "b", and drops "c"; the line with the kind
  // and message follows in any case.
  std::string t = trace_text({"a", "b", "c"}, e, 2);
  EXPECT_EQ(t, "Traceback (most recent call last):\n  in a\n  in b\nPackageError: 不是 zip");
}

}  // namespace
}  // namespace velmora::engine
