// The program itself, started as a user starts it.
#include <filesystem>
#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/process.h"
#include "test_util.h"

namespace velmora {
namespace {

const std::string PROGRAM = VELMORA_BINARY_DIR "/velmora";

platform::ProcessResult velmora_run(std::vector<std::string> args) {
  args.insert(args.begin(), PROGRAM);
  return platform::run_process(args, 120);
}

TEST(Program, CommandStatusesAndOneJsonResult) {
  if (!std::filesystem::exists(PROGRAM)) GTEST_SKIP() << "program not built";
  velmora::testing::TempDir tmp;
  // A failing command: its failure JSON on standard output and status 1, nothing else.
  auto failed = velmora_run({"check", VELMORA_SOURCE_DIR "/samples/sample_paper.docx", "--profile",
                             tmp.file("missing.json")});
  EXPECT_EQ(failed.exit_status, 1);
  Json j = parse_json(failed.out);
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["cmd"], "check");
  auto ok = velmora_run({"selfcheck"});
  EXPECT_EQ(ok.exit_status, 0);
  Json s = parse_json(ok.out);
  EXPECT_EQ(s["header_create"], "ok");
  EXPECT_EQ(s["engine_import"], "ok");
  EXPECT_EQ(s["executable"], std::filesystem::canonical(PROGRAM).string());
  EXPECT_EQ(velmora_run({"check"}).exit_status, 2);
}

}  // namespace
}  // namespace velmora
