// The main window at its minimum size 1040 x 660 in every state a student sees: nothing may be
// cut off, and each state is saved as a picture in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui/app.h"
#include "gui_test_util.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using testing::fresh_app;
using testing::interp;
using testing::Recorder;

void expect_whole(const std::string& name) {
  testing::settle(std::chrono::milliseconds(300));
  tk::Interp& tk = interp();
  EXPECT_EQ(tk.call({"winfo", "width", "."}), "1040") << name;
  EXPECT_EQ(tk.call({"winfo", "height", "."}), "660") << name;
  for (const auto& c : testing::clipped_widgets(tk)) ADD_FAILURE() << name << ": " << c;
  EXPECT_FALSE(testing::screenshot(name, 0, 0, 1040, 660).empty()) << name;
}

TEST(Screenshots, EveryWizardStateFitsTheMinimumSize) {
  App& app = fresh_app();
  tk::Interp& tk = interp();
  testing::define_pending_commands(tk);
  tk.call({"wm", "geometry", ".", "1040x660+0+0"});
  app._refresh_wizard();
  expect_whole("01_start");

  velmora::testing::TempDir dir;
  Recorder::answer_open_file(dir.file("张三_本科毕业论文_终稿（修改版）.docx"));
  app._pick_input();
  Recorder::answer_open_file(dir.file("某某大学本科毕业论文模板2024版.docx"));
  app._pick_template();
  std::string profile = dir.file("vlm_profile_0123456789.json");
  std::ofstream(profile) << R"({"tables": {"threeLine": true}})";
  app.profile_path.set(profile);
  app._update_profile_box();
  expect_whole("02_paper_and_template");

  app._on_step_error(0, "profile", "模板无法读取");
  expect_whole("03_step1_failed");
  app._on_step_done(0, "profile");
  expect_whole("04_step2");
  app._on_step_error(1, "check", "论文无法读取");
  expect_whole("05_step2_failed");
  app._on_step_done(1, "check");
  expect_whole("06_step3");
  app._on_step_error(2, "fix", "写入失败");
  expect_whole("07_step3_failed");
  app._on_step_done(2, "fix");
  expect_whole("08_fixed");
  app._fix_phase = "saved";
  app._refresh_wizard();
  expect_whole("09_saved");

  // Manual mode with its frame and the profile box both on the card.
  testing::show_manual_filled(app, profile);
  expect_whole("10_manual_filled");
  testing::undefine_pending_commands(tk);
}

}  // namespace
}  // namespace velmora::gui
