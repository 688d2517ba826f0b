// The profile and selfcheck commands, on the real profile builder and the built layout.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/docx_boot.h"
#include "base/json.h"
#include "cli/cli.h"
#include "docxobj/templates.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

const std::string SAMPLE_TEMPLATE = VELMORA_SOURCE_DIR "/samples/sample_template.docx";

TEST(ProfileCommand, BuildsWritesAndSummarises) {
  TempDir tmp;
  const std::string out = tmp.file("p.json");
  Outcome r = run({"profile", SAMPLE_TEMPLATE, "--out", out, "--json-out", tmp.file("r.json")});
  ASSERT_EQ(r.status, 0) << r.json.dump();
  EXPECT_EQ(r.json["ok"], true);
  EXPECT_EQ(r.json["template"], SAMPLE_TEMPLATE);
  EXPECT_EQ(r.json["profile_text"], velmora::testing::read_file(out));
  Json prof = parse_json(velmora::testing::read_file(out));
  const Json& b = r.json["brief"];
  std::vector<std::string> keys;
  for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"heading_levels", "has_body", "levels", "annotation_count"}));
  // The count is of the profile's annotations: a template's comments are counted under
  // comment_count, and no profile this system builds carries annotations.
  EXPECT_GT(prof["comment_count"].get<int>(), 0);
  EXPECT_EQ(b["annotation_count"], 0);
  std::vector<std::string> levels = b["levels"];
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_EQ(parse_json(velmora::testing::read_file(tmp.file("r.json"))), r.json);
}

TEST(ProfileCommand, Failures) {
  TempDir tmp;
  // Not a package: the builder fails, status 1 with error and traceback, no profile file.
  std::ofstream(tmp.file("t.docx")) << "plain text";
  Outcome bad = run({"profile", tmp.file("t.docx"), "--out", tmp.file("p.json")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.json["ok"], false);
  EXPECT_TRUE(bad.json.contains("traceback"));
  EXPECT_FALSE(bad.json.contains("brief"));
  EXPECT_FALSE(fs::exists(tmp.file("p.json")));
  // A missing output folder.
  Outcome nofolder = run({"profile", SAMPLE_TEMPLATE, "--out", tmp.file("no/p.json")});
  EXPECT_EQ(nofolder.status, 1);
  // The trace names the step that failed, the write, and the error keeps the system's reason.
  const std::string tb = nofolder.json["traceback"];
  EXPECT_NE(tb.find("in cli.cmd_profile\n  in engine.run_build_profile\n  in files.write_text_file_atomic\n"),
            std::string::npos)
      << tb;
  EXPECT_NE(nofolder.json["error"].get<std::string>().find("没有那个文件或目录"), std::string::npos);
  // The output is the template itself: refused before any work, the template unchanged.
  fs::copy_file(SAMPLE_TEMPLATE, tmp.file("tpl.docx"));
  const std::string before = velmora::testing::read_file(tmp.file("tpl.docx"));
  Outcome same = run({"profile", tmp.file("tpl.docx"), "--out", tmp.path() + "/./tpl.docx"});
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(velmora::testing::read_file(tmp.file("tpl.docx")), before);
}

// A template whose comments state values out of range: the profile is written all the same,
// each such value left out and named once, the template's other requirements kept.
TEST(ProfileCommand, ValuesReadOutOfRangeAreLeftOutAndNamed) {
  TempDir tmp;
  auto comment = [](int id, const std::string& text) {
    return "<w:comment w:id=\"" + std::to_string(id) + "\" w:author=\"教务处\"><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:comment>";
  };
  const std::string tpl = velmora::testing::make_docx(
      tmp.file("t.docx"),
      {.body = velmora::testing::para("第一章 绪论", "Heading1") + velmora::testing::para("正文内容。"),
       .styles = "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                 "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>",
       .comments = comment(0, "一级标题：黑体三号，段前2000磅") + comment(1, "正文：宋体小四号，首行缩进200字符") +
                   comment(2, "二级标题：黑体，字号2000pt")});
  const Outcome r = run({"profile", tpl, "--out", tmp.file("p.json")});
  ASSERT_EQ(r.status, 0) << r.json.dump(2);
  EXPECT_EQ(r.json["warnings"],
            (Json{"模板中 levels.1.before_pt 为 2000，超出 -1584 到 1584 之间的数值（单位：磅），未采用",
                  "模板中 levels.2.sz 为 4000，超出 2 到 3276 之间的数值（单位：半磅），未采用",
                  "模板中 levels.body.indent_chars 为 200，超出 0 到 132 之间的数值（单位：字符），未采用"}));
  const Json p = parse_json(velmora::testing::read_file(tmp.file("p.json")));
  EXPECT_EQ(p["levels"]["1"]["zh_font"], "黑体");
  EXPECT_EQ(p["levels"]["1"]["sz"], 32);
  EXPECT_FALSE(p["levels"]["1"].contains("before_pt"));
  EXPECT_EQ(p["levels"]["body"]["sz"], 24);
  EXPECT_FALSE(p["levels"]["body"].contains("indent_chars"));
  // Every command takes the written profile.
  const std::string paper = velmora::testing::make_docx(tmp.file("paper.docx"),
                                                        {.body = velmora::testing::para("第一章 绪论") +
                                                                 velmora::testing::para("正文。")});
  EXPECT_EQ(run({"check", paper, "--profile", tmp.file("p.json")}).status, 0);
  EXPECT_EQ(run({"fix", paper, "--out", tmp.file("o.docx"), "--profile", tmp.file("p.json"), "--no-refs"}).status, 0);
}

TEST(SelfcheckCommand, ReportsTheRuntimeAndNeverFails) {
  docx_boot::apply(std::string(VELMORA_BINARY_DIR));
  TempDir tmp;
  Outcome r = run({"selfcheck", "extra.docx", "--json-out", tmp.file("s.json")});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> keys;
  for (auto it = r.json.begin(); it != r.json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "cmd", "runtime", "platform", "executable", "argv0", "cwd",
                                            "packaged", "docx_boot", "docx_library", "docx_dir",
                                            "docx_templates_ok", "header_create", "engine_import",
                                            "missing_assets"}));
  EXPECT_EQ(r.json["docx_templates_ok"], true);
  EXPECT_EQ(r.json["header_create"], "ok");
  EXPECT_EQ(r.json["docx_boot"]["patched"].size(), 5u);
  // The build makes the CA bundle and the icons; the pictures nobody has drawn are named.
  EXPECT_EQ(r.json["missing_assets"],
            Json({"brand_mark.png", "qrcode.png", "gz_qrcode.png", "kf_qrcode.png",
                  "miniapp_qrcode.png", "student_background.png", "seal_student.png"}));
  EXPECT_TRUE(fs::exists(tmp.file("s.json")));
}

TEST(SelfcheckCommand, FailingHeaderTestIsReportedInItsKey) {
  docxobj::TemplateReader* slot =
      docxobj::find_reader("docxobj.parts.hdrftr", "HeaderPart", "_default_header_xml");
  docxobj::TemplateReader saved = *slot;
  *slot = []() -> std::string { throw std::runtime_error("no header template"); };
  Outcome r = run({"selfcheck", "--json-out"});
  *slot = saved;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.json["docx_templates_ok"], true);
  const std::string h = r.json["header_create"];
  EXPECT_NE(h.find("no header template"), std::string::npos);
  EXPECT_FALSE(r.json.contains("docx_error"));
}

}  // namespace
}  // namespace velmora::cli
