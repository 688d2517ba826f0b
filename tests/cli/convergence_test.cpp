// A fix settles what the check reports: a realistic faulty paper checked, fixed with its
// school's profile and checked again has nothing left that the fixer handles, also when the
// same paper was saved by LibreOffice (which puts punctuation into runs of its own and draws a
// table's box on every cell).
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/fix/fix_fixture.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
namespace tu = velmora::testing;

// The lines of the report's list (一), the findings a fix is said to handle.
std::vector<std::string> auto_fixable(const std::string& report) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : text::splitlines(report)) {
    if (text::starts_with(line, "### （一）")) in = true;
    else if (text::starts_with(line, "### （二）")) break;
    else if (in && text::starts_with(line, "- ")) out.push_back(line);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) { return text::join(lines, "\n"); }

struct Converged {
  std::vector<std::string> before, after;
  Json fix;
};

Converged check_fix_check(const std::string& paper, const std::string& profile, const std::string& out) {
  Converged c;
  const Outcome first = run({"check", paper, "--profile", profile});
  EXPECT_EQ(first.status, 0) << first.json.dump();
  c.before = auto_fixable(first.json.value("report", ""));
  const Outcome fixed = run({"fix", paper, "--profile", profile, "--out", out});
  EXPECT_EQ(fixed.status, 0) << fixed.json.dump();
  c.fix = fixed.json;
  const Outcome again = run({"check", c.fix.value("final", out), "--profile", profile});
  EXPECT_EQ(again.status, 0) << again.json.dump();
  c.after = auto_fixable(again.json.value("report", ""));
  return c;
}

class Convergence : public ::testing::Test {
 protected:
  void SetUp() override {
    paper_ = tu::make_docx(tmp_.file("paper.docx"),
                           {.body = tu::realistic_body(),
                            .styles = tu::NORMAL_STYLE,
                            .comments = tu::supervisor_comment(),
                            .extra = {{"word/footnotes.xml", tu::realistic_footnotes()},
                                      {"word/numbering.xml", tu::realistic_numbering()}}});
    profile_ = tmp_.file("p.json");
    std::ofstream(profile_) << tu::REALISTIC_PROFILE;
  }
  tu::TempDir tmp_;
  std::string paper_, profile_;
};

TEST_F(Convergence, AFixWithTheProfileLeavesNothingItHandles) {
  const Converged c = check_fix_check(paper_, profile_, tmp_.file("out.docx"));
  EXPECT_FALSE(c.before.empty());  // the paper is faulty in what a fix handles
  EXPECT_TRUE(c.after.empty()) << joined(c.after);
}

TEST_F(Convergence, TheSamePaperSavedByLibreOffice) {
  const std::string so = tu::soffice_path();
  if (so.empty()) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string conv = tmp_.file("conv");
  fs::create_directories(conv);
  ASSERT_TRUE(tu::run_program({so, "-env:UserInstallation=file://" + conv + "/lo_profile", "--headless",
                               "--convert-to", "docx", "--outdir", conv, paper_},
                              180));
  const std::string saved = conv + "/paper.docx";
  ASSERT_TRUE(fs::exists(saved));
  const Converged c = check_fix_check(saved, profile_, tmp_.file("out_lo.docx"));
  // Its half-width marks and its boxed table are found and settled as in Word's own file.
  EXPECT_NE(joined(c.before).find("半角标点"), std::string::npos) << joined(c.before);
  EXPECT_TRUE(c.after.empty()) << joined(c.after);
}

}  // namespace
}  // namespace velmora::cli
