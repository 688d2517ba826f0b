// The fix results the window holds between the fix and its export: they belong to the paper
// that was fixed, they go when a new paper, a new fix, a reset or the end of the program makes
// them useless, and nothing the window did not make is ever removed with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui/app.h"
#include "gui_test_util.h"
#include "platform/user_temp.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fresh_app;
using testing::interp;
using testing::Recorder;
using velmora::testing::TempDir;

// The save dialog records what it was asked and is cancelled.
void record_save_dialogs() {
  interp().eval(R"tcl(
namespace eval ::test { variable save_calls {} }
proc ::tk_getSaveFile {args} {
  lappend ::test::save_calls $args
  return ""
}
)tcl");
  interp().set_var("::test::save_calls", "");
}

std::string save_option(const std::string& name) {
  auto calls = interp().split_list(interp().get_var("::test::save_calls"));
  if (calls.empty()) return "";
  auto call = interp().split_list(calls.back());
  for (std::size_t i = 0; i + 1 < call.size(); ++i)
    if (call[i] == name) return call[i + 1];
  return "";
}

// A work folder as a fix run of `paper` leaves it, held by `app` in the phase "fixed".
std::string hold_results(App& app, const std::string& parent, const std::string& paper) {
  const std::string stem = fs::path(paper).stem().string();
  const std::string work = parent + "/vlm_fix_test" + std::to_string(fs::exists(parent + "/vlm_fix_test1") ? 2 : 1);
  fs::create_directories(work);
  for (const char* part : {"_已修正.docx", "_修改报告.docx", "_检查报告.docx"})
    std::ofstream(work + "/" + stem + part) << "x";
  app._track_work_dir(work);
  app._fix_out = FixOut{work + "/" + stem + "_已修正.docx", work + "/" + stem + "_检查报告.docx",
                        work + "/" + stem + "_修改报告.docx", paper};
  app.thesis_path.set(paper);
  app.step_index = 2;
  app._fix_phase = "fixed";
  app._refresh_wizard();
  return work;
}

TEST(FixResults, TheExportProposesThePaperThatWasFixed) {
  App& app = fresh_app();
  TempDir dir;
  record_save_dialogs();
  hold_results(app, dir.path(), dir.file("论文A.docx"));
  // The paper path changed since without going through the file card.
  app.thesis_path.set(dir.file("另一篇B.docx"));
  app._export_fix();
  EXPECT_EQ(save_option("-initialfile"), "论文A_已修正.docx");
  EXPECT_EQ(save_option("-initialdir"), dir.path());
}

TEST(FixResults, ANewPaperDropsThemAndStartsAtTheCheck) {
  App& app = fresh_app();
  TempDir dir;
  const std::string work = hold_results(app, dir.path(), dir.file("论文A.docx"));
  app._check_report_saved = dir.file("论文A_格式检查报告.docx");
  Recorder::answer_open_file(dir.file("论文B.docx"));
  app._pick_input();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(app._fix_out.has_value());
  EXPECT_FALSE(app._check_report_saved.has_value());
  EXPECT_EQ(app.step_index, 1);
  EXPECT_EQ(app._fix_phase, "idle");
  EXPECT_EQ(interp().call({app._next_btn, "cget", "-text"}), "② 开始检查");
  EXPECT_EQ(interp().call({app._step_circle[2], "cget", "-text"}), "3");
}

TEST(FixResults, WorkFoldersGoWhenTheyCanNoLongerBeExported) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(App&)> then;
  };
  const Case cases[] = {
      {"the wizard is reset", [](App& app) { app._reset_wizard(); }},
      {"the window goes (the program ends)", [](App&) { fresh_app(); }},
      {"a new template starts over", [&](App& app) {
         Recorder::answer_open_file(dir.file("新模板.docx"));
         app._pick_template();
       }},
  };
  for (const auto& c : cases) {
    App& app = fresh_app();
    const std::string work = hold_results(app, dir.path(), dir.file("论文A.docx"));
    c.then(app);
    EXPECT_FALSE(fs::exists(work)) << c.what;
  }
  // What the window did not make is never removed, whatever the results name.
  App& app = fresh_app();
  const std::string foreign = dir.file("学生自己的文件夹");
  fs::create_directories(foreign);
  std::ofstream(foreign + "/论文A_已修正.docx") << "mine";
  app._fix_out = FixOut{foreign + "/论文A_已修正.docx", std::nullopt, std::nullopt, dir.file("论文A.docx")};
  app._reset_wizard();
  EXPECT_TRUE(fs::is_regular_file(foreign + "/论文A_已修正.docx"));
}

TEST(FixResults, ANewFixRemovesTheOldFolderAndAFailedOneLeavesNone) {
  App& app = fresh_app();
  TempDir dir;
  const std::string paper = dir.file("论文A.docx");
  const std::string old_work = hold_results(app, dir.path(), paper);
  std::ofstream(paper) << "no Word document";  // the fixer fails on it
  app._fix_phase = "idle";
  auto fix_folders = [] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(platform::system_temp_dir()))
      n += e.path().filename().string().rfind("vlm_fix_", 0) == 0;
    return n;
  };
  const int before = fix_folders();
  app._run_step();
  ASSERT_TRUE(app.running);
  EXPECT_FALSE(fs::exists(old_work));
  ASSERT_TRUE(testing::pump_until([&] { return !app.running.load(); }, 60s));
  testing::settle(200ms);
  EXPECT_TRUE(app._errored);
  EXPECT_EQ(fix_folders(), before);  // the failed run's folder, with its copy, is gone too
}

}  // namespace
}  // namespace velmora::gui
