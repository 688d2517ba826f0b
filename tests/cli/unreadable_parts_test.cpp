// Papers with parts that cannot be read, through the check and fix commands: a part every
// engine reads fails both commands alike; a part the engines copy unread is named in both
// results as a warning, and the fix keeps it as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/docx/package.h"
#include "core/fix/fix_fixture.h"
#include "test_util.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

namespace tu = velmora::testing;

std::string styles() { return tu::NORMAL_STYLE + tu::HEADING_STYLES; }

// The faulty thesis with `extra` members; its styles part is `styles_part` when given.
std::string paper(const tu::TempDir& dir, const std::string& name, tu::Parts extra,
                  const std::optional<std::string>& styles_part = std::nullopt) {
  tu::DocxSpec spec{.body = tu::faulty_body(), .styles = styles(), .extra = std::move(extra)};
  tu::Parts parts = tu::docx_parts(spec);
  if (styles_part)
    for (auto& [n, data] : parts)
      if (n == "word/styles.xml") data = *styles_part;
  tu::write_zip(dir.file(name), parts);
  return dir.file(name);
}

TEST(UnreadableParts, APartEveryEngineReadsFailsCheckAndFixAlike) {
  tu::TempDir dir;
  const std::string bomb_body = [] {
    std::string s;
    for (std::size_t i = 0; i <= docxutils::MAX_PART_UNITS / docxutils::PARAGRAPH_UNITS; ++i) s += "<w:p/>";
    return s;
  }();
  struct Case {
    const char* name;
    std::string paper;
    const char* error;  // the start of both commands' error
  };
  const Case cases[] = {
      {"broken styles part", paper(dir, "broken.docx", {}, tu::styles_xml(styles()).substr(0, 200)),
       "XmlError: 文档部件 word/styles.xml 不是有效的 XML"},
      {"empty styles part", paper(dir, "empty.docx", {}, ""), "XmlError: 文档部件 word/styles.xml 不是有效的 XML"},
      {"a document part that inflates past the bound", tu::make_docx(dir.file("bomb.docx"), {.body = bomb_body}),
       "XmlError: 文档部件 word/document.xml 的段落、文字和元素过多"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome checked = run({"check", c.paper});
    const Outcome fixed = run({"fix", c.paper, "--out", dir.file("out.docx")});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(fixed.status, 1);
    const std::string error = checked.json.value("error", "");
    EXPECT_TRUE(text::starts_with(error, c.error)) << error;
    EXPECT_EQ(fixed.json.value("error", ""), error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.docx")));
  }
}

TEST(UnreadableParts, PartsCopiedUnreadAreNamedAndKept) {
  tu::TempDir dir;
  const std::string numbering = "<w:numbering xmlns:w=\"" + docxutils::W + "\"><w:abstractNum w:abstractNumId=";
  const std::string broken = paper(dir, "p.docx", {{"word/numbering.xml", numbering}});
  const std::vector<std::string> warning = {
      "word/numbering.xml 不是有效的 XML，本程序未读取也未修改它；Word 打开此文档时可能报错"};

  const Outcome checked = run({"check", broken});
  ASSERT_EQ(checked.status, 0) << checked.json.dump(2);
  EXPECT_EQ(checked.json["warnings"], Json(warning));
  const std::string out = dir.file("fixed.docx");
  const Outcome fixed = run({"fix", broken, "--out", out});
  ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
  EXPECT_EQ(fixed.json["warnings"], Json(warning));
  bool kept = false;
  for (const auto& [name, data] : tu::read_zip(out))
    kept = kept || (name == "word/numbering.xml" && data == numbering);
  EXPECT_TRUE(kept);

  // A paper whose parts all read has no warnings at all.
  const std::string clean = paper(dir, "clean.docx", {{"word/numbering.xml", "<w:numbering xmlns:w=\"" + docxutils::W + "\"/>"}});
  EXPECT_FALSE(run({"check", clean}).json.contains("warnings"));
  EXPECT_FALSE(run({"fix", clean, "--out", dir.file("clean_fixed.docx")}).json.contains("warnings"));
}

}  // namespace
}  // namespace velmora::cli
