// Every real document, fixed without a profile and with the profile of every other one (the
// wizard's main road: another school's template applied to a paper): each heading and title
// shows the number it showed (typed, or drawn by Word from the numbering part), and every
// heading the fix styled stands in Word's outline.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/docx/styles.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "shown_headings.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

namespace fs = std::filesystem;
namespace tu = velmora::testing;

struct FixedPaper {
  std::string name;  // paper + profile
  tu::ShownPaper before, after;
  int styled = 0;    // heading records of the fix
  bool outline_from_comment = false;  // the profile's comments state outline levels
  // Styles of the output whose based-on chain comes back to them: LibreOffice never finishes
  // laying out such a paper, and Word drops the chain.
  std::vector<std::string> cyclic_styles;
};

std::vector<std::string> cyclic_styles(const std::string& docx) {
  const docxutils::StyleTable styles = docxutils::load_styles(docx);
  std::vector<std::string> out;
  for (const auto& [id, rec] : styles.items()) {
    if (!id) continue;
    std::set<std::string> seen = {*id};
    for (docxutils::OptStr up = rec.basedOn; docxutils::non_empty(up);) {
      if (!seen.insert(*up).second) {
        if (*up == *id) out.push_back(*id);
        break;
      }
      const docxutils::StyleRecord* next = styles.get(up);
      if (next == nullptr) break;
      up = next->basedOn;
    }
  }
  return out;
}

bool heading_like(const structure::Reading& r, std::size_t i) {
  const structure::Kind k = r.kind(i);
  return k == structure::Kind::Heading || k == structure::Kind::Title || k == structure::Kind::RefHeading;
}

class RealHeadings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runs_ = new std::vector<FixedPaper>();
    const std::vector<std::string> docs = tu::real_documents();
    std::vector<std::pair<std::string, Json>> profiles;
    for (const std::string& d : docs) profiles.emplace_back(fs::path(d).stem().string(), format_profile::extract(d));
    tu::TempDir tmp;
    std::ostringstream sink;
    auto* old = std::cerr.rdbuf(sink.rdbuf());
    for (const std::string& d : docs) {
      const std::string stem = fs::path(d).stem().string();
      const tu::ShownPaper before = tu::shown_paper(d);
      std::vector<std::pair<std::string, const Json*>> with = {{"none", nullptr}};
      for (const auto& [name, prof] : profiles)
        if (name != stem) with.emplace_back(name, &prof);
      for (const auto& [name, prof] : with) {
        FixedPaper run;
        run.name = stem + " + " + name;
        const std::string out = tmp.file(stem + "__" + name + ".docx");
        const FixResult r = fix(d, out, prof ? *prof : Json(nullptr), true, std::nullopt, std::nullopt);
        for (const ChangeList* l : {&r.applied, &r.low_conf})
          for (const ChangeRecord& c : *l) run.styled += c.kind == "heading";
        if (prof)
          for (const auto& [k, e] : (*prof)["headingStyles"].items())
            run.outline_from_comment = run.outline_from_comment || e.contains("outline_from_comment");
        run.before = before;
        run.after = tu::shown_paper(out);
        run.cyclic_styles = cyclic_styles(out);
        runs_->push_back(std::move(run));
      }
    }
    std::cerr.rdbuf(old);
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
  }
  void SetUp() override {
    if (runs_->empty()) GTEST_SKIP() << "no real documents in " << VELMORA_REAL_DATA_DIR;
  }
  static std::vector<FixedPaper>* runs_;
};

std::vector<FixedPaper>* RealHeadings::runs_ = nullptr;

TEST_F(RealHeadings, EachHeadingShowsTheNumberItShowed) {
  int headings = 0;
  for (const FixedPaper& run : *runs_) {
    SCOPED_TRACE(run.name);
    ASSERT_EQ(run.before.paras.size(), run.after.paras.size());
    for (std::size_t i = 0; i < run.before.paras.size(); ++i) {
      if (!heading_like(run.before.reading, i) && !heading_like(run.after.reading, i)) continue;
      ++headings;
      EXPECT_EQ(run.after.paras[i].shown, run.before.paras[i].shown)
          << "paragraph " << i << ": " << run.before.paras[i].shown << " → " << run.after.paras[i].shown;
    }
  }
  EXPECT_GT(headings, 0);
}

TEST_F(RealHeadings, EveryStyledHeadingStandsInTheOutline) {
  for (const FixedPaper& run : *runs_) {
    if (run.outline_from_comment) continue;  // the comment is the authority there
    SCOPED_TRACE(run.name);
    int outlined = 0;
    for (const tu::ShownPara& p : run.after.paras) outlined += p.outline <= 2;
    EXPECT_GE(outlined, run.styled);
    // Nor does a fix take a heading out of the outline it stood in.
    for (std::size_t i = 0; i < run.before.paras.size(); ++i) {
      if (!run.before.reading.heading_level(i) || run.before.paras[i].outline > 2) continue;
      EXPECT_LE(run.after.paras[i].outline, 2) << "paragraph " << i << ": " << run.before.paras[i].shown;
    }
  }
}

// A template's heading style based on an id that names another style in the paper (xjtu's
// "附录标题 1", itself based on the heading style, under lzu's "heading 1" based on "1") closed a
// loop of styles.
TEST_F(RealHeadings, NoStyleIsBasedOnItself) {
  for (const FixedPaper& run : *runs_) {
    SCOPED_TRACE(run.name);
    EXPECT_TRUE(run.cyclic_styles.empty()) << ::testing::PrintToString(run.cyclic_styles);
  }
}

}  // namespace
}  // namespace velmora::headings_fix
