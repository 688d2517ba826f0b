// Hostile packages through the check and fix commands: styles based on one another 20,000
// deep, parts that relationships or content types name and the package lacks, and member
// names an unzipper could turn into files outside its folder. For each: the status, the
// warnings, and the member names of the copy the fix writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli_run.h"
#include "core/docx/package.h"
#include "core/fix/fix_fixture.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

namespace tu = velmora::testing;

const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::vector<std::string> member_names(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& [name, data] : tu::read_zip(path)) out.push_back(name);
  return out;
}

std::string member(const std::string& path, const std::string& wanted) {
  for (const auto& [name, data] : tu::read_zip(path))
    if (name == wanted) return data;
  return "";
}

std::vector<std::string> names_of(const tu::Parts& parts) {
  std::vector<std::string> out;
  for (const auto& [name, data] : parts) out.push_back(name);
  return out;
}

// The faulty thesis's parts, its styles `styles`, with `rels` added to the document's
// relationships and `overrides` to the content types.
tu::Parts thesis(const std::string& styles, const std::string& rels = "", const std::string& overrides = "") {
  tu::Parts parts = tu::docx_parts({.body = tu::faulty_body(), .styles = styles});
  for (auto& [name, data] : parts) {
    if (name == "word/_rels/document.xml.rels") data.insert(data.rfind("</Relationships>"), rels);
    if (name == "[Content_Types].xml") data.insert(data.rfind("</Types>"), overrides);
  }
  return parts;
}

std::string relationship(const std::string& id, const std::string& type, const std::string& target,
                         const std::string& mode = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + REL + type + "\" Target=\"" + target + "\"" +
         (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

Json warnings_of(const Outcome& o) { return o.json.contains("warnings") ? o.json["warnings"] : Json::array(); }

// The last key of a result is where its warnings stand, when it has any.
std::string last_key(const Json& result) {
  std::string last;
  for (auto it = result.begin(); it != result.end(); ++it) last = it.key();
  return last;
}

TEST(HostilePackages, StylesChainedTwentyThousandDeepReadAsTheirOwnStyles) {
  tu::TempDir dir;
  constexpr int DEPTH = 20000;
  std::string chain;
  for (int i = 0; i < DEPTH; ++i)
    chain += "<w:style w:type=\"paragraph\" w:styleId=\"C" + std::to_string(i) + "\"><w:name w:val=\"chain " +
             std::to_string(i) + "\"/>" + (i ? "<w:basedOn w:val=\"C" + std::to_string(i - 1) + "\"/>" : "") +
             "</w:style>";
  // The paper's root style stands on top of the chain: every style of the paper is based on it.
  std::string normal = tu::NORMAL_STYLE;
  normal.insert(normal.find("</w:style>"), "<w:basedOn w:val=\"C" + std::to_string(DEPTH - 1) + "\"/>");
  const std::string plain = dir.file("plain.docx"), chained = dir.file("chained.docx");
  tu::write_zip(plain, thesis(tu::NORMAL_STYLE + tu::HEADING_STYLES));
  const tu::Parts chained_parts = thesis(normal + tu::HEADING_STYLES + chain);
  tu::write_zip(chained, chained_parts);

  const Outcome plain_check = run({"check", plain});
  const Outcome checked = run({"check", chained});
  ASSERT_EQ(checked.status, 0) << checked.json.dump(2);
  EXPECT_FALSE(checked.json.contains("warnings"));
  // Styles that set nothing change nothing of what the check finds.
  EXPECT_EQ(checked.json["metrics"], plain_check.json["metrics"]);

  const std::string out = dir.file("fixed.docx");
  const Outcome plain_fix = run({"fix", plain, "--out", dir.file("plain_fixed.docx"), "--no-refs"});
  const Outcome fixed = run({"fix", chained, "--out", out, "--no-refs"});
  ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
  EXPECT_FALSE(fixed.json.contains("warnings"));
  EXPECT_EQ(fixed.json["recheck"], plain_fix.json["recheck"]);
  // The copy keeps every member, with the comments the fix added, and every style of the chain.
  std::vector<std::string> expected = names_of(chained_parts);
  expected.push_back("word/comments.xml");
  EXPECT_EQ(member_names(out), expected);
  EXPECT_NE(member(out, "word/styles.xml").find("w:styleId=\"C" + std::to_string(DEPTH - 1) + "\""),
            std::string::npos);
}

TEST(HostilePackages, PartsNamedButMissingAreWarnedOfAndNotWritten) {
  tu::TempDir dir;
  const std::string missing_text =
      " 登记在文档的关系或内容类型中，但文档里没有这个部件，本程序未补写它，也不新增对它的引用；Word 打开此文档时可能报错";
  const std::string styles = tu::NORMAL_STYLE + tu::HEADING_STYLES;
  struct Case {
    const char* what;
    tu::Parts parts;
    std::vector<std::string> warnings;
  };
  auto with_member = [](tu::Parts parts, const std::string& name, const std::string& data) {
    parts.emplace_back(name, data);
    return parts;
  };
  tu::Parts no_styles = thesis(styles);
  std::erase_if(no_styles, [](const auto& p) { return p.first == "word/styles.xml"; });
  const std::vector<Case> cases = {
      {"a numbering part and a header",
       thesis(styles, relationship("rId20", "numbering", "numbering.xml") + relationship("rId21", "header", "header3.xml")),
       {"word/numbering.xml" + missing_text, "word/header3.xml" + missing_text}},
      {"a picture only the content types name",
       thesis(styles, "", "<Override PartName=\"/word/media/image1.png\" ContentType=\"image/png\"/>"),
       {"word/media/image1.png" + missing_text}},
      {"a target that climbs out of the package",
       thesis(styles, relationship("rId22", "image", "../../outside.png")), {"../../outside.png" + missing_text}},
      {"the styles part", no_styles,
       {"word/styles.xml 登记在文档的关系或内容类型中，但文档里没有这个部件，本程序按文档没有样式处理；Word 打开此文档时可能报错"}},
      // Named as the packaging rules allow: escaped, in other letter case, with a fragment,
      // or outside the package altogether.
      {"parts that are there",
       with_member(with_member(thesis(styles,
                                      relationship("rId23", "image", "media/image%201.png") +
                                          relationship("rId24", "image", "Media/Pic.PNG#frag") +
                                          relationship("rId25", "hyperlink", "https://example.org/a", "External")),
                               "word/media/image 1.png", "png"),
                   "word/media/pic.png", "png"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string paper = dir.file("paper.docx"), out = dir.file("fixed.docx");
    std::filesystem::remove(out);
    tu::write_zip(paper, c.parts);
    const Outcome checked = run({"check", paper});
    ASSERT_EQ(checked.status, 0) << checked.json.dump(2);
    EXPECT_EQ(warnings_of(checked), Json(c.warnings));
    const Outcome fixed = run({"fix", paper, "--out", out});
    ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
    EXPECT_EQ(warnings_of(fixed), Json(c.warnings));
    if (!c.warnings.empty()) {
      EXPECT_EQ(last_key(checked.json), "warnings");
      EXPECT_EQ(last_key(fixed.json), "warnings");
    }
    // The copy holds the paper's members and the comments the fix added, and still lacks
    // what the paper lacked.
    std::vector<std::string> expected = names_of(c.parts);
    expected.push_back("word/comments.xml");
    EXPECT_EQ(member_names(out), expected);
    EXPECT_EQ(docxutils::missing_parts(out), docxutils::missing_parts(paper));
  }
}

// A heading numbered through its style keeps its number when the fix gives it another style,
// by the numbering written onto the paragraph; without the numbering part there is no number
// to keep, and a list id would name the part the package lacks.
TEST(HostilePackages, NoListNumberIsWrittenForAMissingNumberingPart) {
  tu::TempDir dir;
  const std::string chapter_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"chapter title\"/>"
      "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";
  std::string body = tu::faulty_body();
  const std::string chapter = tu::para("第二章 方法");
  body.replace(body.find(chapter), chapter.size(), tu::para("第二章 方法", "Chapter"));
  auto parts = [&](bool with_numbering) {
    tu::Parts p = tu::docx_parts({.body = body, .styles = tu::NORMAL_STYLE + tu::HEADING_STYLES + chapter_style});
    for (auto& [name, data] : p)
      if (name == "word/_rels/document.xml.rels")
        data.insert(data.rfind("</Relationships>"), relationship("rId20", "numbering", "numbering.xml"));
    if (with_numbering) p.emplace_back("word/numbering.xml", tu::realistic_numbering());
    return p;
  };
  for (bool with_numbering : {true, false}) {
    SCOPED_TRACE(with_numbering ? "with its numbering part" : "without it");
    const std::string paper = dir.file("paper.docx"), out = dir.file("fixed.docx");
    tu::write_zip(paper, parts(with_numbering));
    const Outcome fixed = run({"fix", paper, "--out", out, "--no-refs"});
    ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
    EXPECT_EQ(fixed.json.contains("warnings"), !with_numbering);
    const std::string document = member(out, "word/document.xml");
    const std::size_t at = document.find("第二章 方法</w:t>");  // not the contents line
    ASSERT_NE(at, std::string::npos);
    // The chapter heading's paragraph, from its start tag to its text.
    std::size_t start = 0;
    for (const char* tag : {"<w:p>", "<w:p "})
      if (std::size_t t = document.rfind(tag, at); t != std::string::npos) start = std::max(start, t);
    const std::string paragraph = document.substr(start, at - start);
    EXPECT_NE(paragraph.find("Heading1"), std::string::npos) << paragraph;  // the style changed
    EXPECT_EQ(paragraph.find("w:numId w:val=\"1\"") != std::string::npos, with_numbering) << paragraph;
  }
}

TEST(HostilePackages, UnsafeMemberNamesAreNeverWritten) {
  tu::TempDir dir;
  const std::vector<std::string> unsafe = {"../x", "/abs/x", "C:\\x", "a\\..\\..\\x", "word/../../y.xml", "d:z",
                                          "word//x.xml"};
  tu::Parts parts = thesis(tu::NORMAL_STYLE + tu::HEADING_STYLES);
  const std::vector<std::string> safe = names_of(parts);
  std::vector<std::string> warnings;
  for (const std::string& name : unsafe) {
    parts.emplace_back(name, "<x/>");
    warnings.push_back("压缩包成员名 " + name +
                       " 不安全（绝对路径、含“..”或空的路径段、反斜杠或盘符，解压时可能写到文件夹之外或与其他成员重名），"
                       "本程序写出的文档都不含这个成员");
  }
  const std::string paper = dir.file("paper.docx"), out = dir.file("fixed.docx");
  tu::write_zip(paper, parts);
  ASSERT_EQ(member_names(paper).size(), safe.size() + unsafe.size());  // the fixture holds them

  const Outcome checked = run({"check", paper});
  ASSERT_EQ(checked.status, 0) << checked.json.dump(2);
  EXPECT_EQ(checked.json["warnings"], Json(warnings));
  const Outcome fixed = run({"fix", paper, "--out", out});
  ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
  EXPECT_EQ(fixed.json["warnings"], Json(warnings));
  std::vector<std::string> expected = safe;
  expected.push_back("word/comments.xml");
  EXPECT_EQ(member_names(out), expected);
  // The reference list's copy is made from the fixed paper and holds none of them either.
  ASSERT_TRUE(fixed.json["refs_out"].is_string()) << fixed.json.dump(2);
  for (const std::string& name : member_names(fixed.json["refs_out"].get<std::string>()))
    EXPECT_FALSE(docxutils::unsafe_member_name(name)) << name;
}

}  // namespace
}  // namespace velmora::cli
