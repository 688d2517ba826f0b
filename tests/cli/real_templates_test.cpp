// The main job on every real school template: its profile, and a fix of the template itself
// taken as a paper, through the command line. Whatever a template holds, each command gives
// one JSON result with its status, the facts of the output read, and the input is unchanged.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "app/md_to_docx.h"
#include "base/json.h"
#include "cli/cli.h"
#include "platform/office.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> real_templates() { return velmora::testing::real_documents(); }

TEST(RealTemplates, ProfileCheckAndFixThroughTheCommandLine) {
  const auto paths = real_templates();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  velmora::testing::TempDir tmp;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string stem = fs::path(path).stem().string();
    const std::string before = velmora::testing::read_file(path);
    const std::string prof = tmp.file(stem + ".json");
    Outcome rp = run({"profile", path, "--out", prof});
    ASSERT_EQ(rp.status, 0) << rp.json.dump();
    Json& p = rp.json;
    EXPECT_TRUE(p["brief"].is_object());

    Outcome rc = run({"check", path, "--profile", prof});
    ASSERT_EQ(rc.status, 0) << rc.json.dump();
    Json& c = rc.json;
    EXPECT_NE(c["metrics"]["paragraphs"], nullptr);
    // The report becomes a Word document that is a valid package.
    const std::string report = tmp.file(stem + "_report.docx");
    engine::md_to_docx(c["report"].get<std::string>(), report);
    EXPECT_TRUE(platform::_is_valid_docx(report));

    Outcome rf = run({"fix", path, "--profile", prof, "--out", tmp.file(stem + "_fixed.docx")});
    ASSERT_EQ(rf.status, 0) << rf.json.dump();
    Json& f = rf.json;
    EXPECT_FALSE(f["doc"].contains("error")) << f["doc"].dump();
    EXPECT_TRUE(f.contains("recheck")) << f.dump();
    EXPECT_EQ(velmora::testing::read_file(path), before);
  }
}

}  // namespace
}  // namespace velmora::cli
