#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/profile/format_profile.h"
#include "test_util.h"

namespace velmora::format_profile {
namespace {

namespace fs = std::filesystem;

const std::string USAGE_LINE = "用法: format-profile 模板.docx [-o profile.json]\n";

struct RunResult {
  int status;
  std::string out;
};

// Runs the entry as the engine facade does: an exit request is a normal end with its status.
RunResult run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::vector<std::string> argv = {"format-profile"};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    return {main(argv, out), out.str()};
  } catch (const ExitRequest& e) {
    return {e.status(), out.str()};
  }
}

class ProfileCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::DocxSpec t;
    t.body = testing::para("参考文献", "") + testing::para("[1] 张三. 书[M]. 2020.");
    // The body style's hanging indent of 3 characters is a real and must be written as 3.0.
    t.styles = R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>
        <w:pPr><w:ind w:hangingChars="300"/></w:pPr><w:rPr><w:rFonts w:eastAsia="宋体"/></w:rPr></w:style>)";
    tpl = testing::make_docx(dir.file("模板.docx"), t);
    expected_text = profile_text(extract(tpl));
  }
  testing::TempDir dir;
  std::string tpl;
  std::string expected_text;
};

TEST_F(ProfileCliTest, UsageErrors) {
  // Only the script name; -o with nothing after it (also when it stands in the template's
  // place) is a usage error too, not a crash.
  const std::vector<std::vector<std::string>> cases = {{}, {tpl, "-o"}, {"-o"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, USAGE_LINE);
  }
}

TEST_F(ProfileCliTest, PrintsTheProfileText) {
  const RunResult r = run({tpl, "--verbose", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected_text + "\n");
  // The text form: indent 2, Chinese as itself, reals with a point, no trailing line feed.
  EXPECT_EQ(expected_text.rfind("{\n  \"source\": \"模板.docx\",\n  \"headings\": {},", 0), 0u);
  EXPECT_NE(expected_text.find("\"zh_font\": \"宋体\""), std::string::npos);
  EXPECT_NE(expected_text.find("\"hanging_chars\": 3.0"), std::string::npos);
  EXPECT_EQ(expected_text.find("\\u"), std::string::npos);
  EXPECT_NE(expected_text.back(), '\n');
  EXPECT_EQ(parse_json(expected_text), extract(tpl));
}

TEST_F(ProfileCliTest, WritesTheFileWithDashO) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string written;  // file name under dir; "" when the text goes to standard output
  };
  const std::vector<Case> cases = {
      {"-o after the template", {tpl, "-o", dir.file("p.json")}, "p.json"},
      {"-o twice: the first counts", {tpl, "-o", dir.file("a.json"), "-o", dir.file("b.json")},
       "a.json"},
      {"-o with an empty value prints", {tpl, "-o", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0);
    if (c.written.empty()) {
      EXPECT_EQ(r.out, expected_text + "\n");
      continue;
    }
    EXPECT_EQ(r.out, "已写出格式画像 -> " + dir.file(c.written) + "\n");
    EXPECT_EQ(testing::read_file(dir.file(c.written)), expected_text);
  }
  EXPECT_FALSE(fs::exists(dir.file("b.json")));
}

TEST_F(ProfileCliTest, FailuresWriteNothing) {
  const std::string before = testing::read_file(tpl);
  testing::DocxSpec broken;
  broken.body = testing::para("正文");
  broken.comments = "<w:comment w:id=\"0\">";
  const std::string broken_path = testing::make_docx(dir.file("broken.docx"), broken);
  const std::string out_json = dir.file("out.json");
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"missing template", {dir.file("missing.docx"), "-o", out_json}},
      {"-o as the template path", {"-o", out_json, tpl}},
      {"broken comments part", {broken_path, "-o", out_json}},
      {"unwritable output", {tpl, "-o", dir.file("no/such/folder/p.json")}},
      {"output over the template", {tpl, "-o", tpl}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    std::vector<std::string> argv = {"format-profile"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_THROW(main(argv, out), Error);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists(out_json));
  }
  EXPECT_EQ(testing::read_file(tpl), before);
  // No temporary file is left behind either.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().extension(), ".docx") << e.path();
}

}  // namespace
}  // namespace velmora::format_profile
