// The main job on every real school template: its profile, and a fix of the template itself
// taken as a paper, through the command line. Whatever a template holds, each command gives
// one JSON result with its status, the facts of the output read, and the input is unchanged.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/md_to_docx.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/docx/package.h"
#include "platform/office.h"
#include "test_util.h"
#include "xml/parse.h"
#include "xml/serialize.h"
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

// The texts the tool's comments begin with, kind by kind, and the reference step's hints.
const std::vector<std::string> COMMENT_STARTS = {
    "标题样式：", "正文格式：按模板统一字体/字号/缩进/行距", "图片处理：", "参考文献条目：", "参考文献标题：",
    "自动编号已转为正文（移除 numPr，保留文字）", "标点修正：半角→全角（", "题注格式：按模板修正",
    "表格三线化：已改为学术三线表（顶线/底线 1.5 磅、表头栏目线 0.75 磅，取消竖线与内部横线）。栏目线加在",
    // a suspected caption: its note, or the general text; both begin so
    "此段", "附录：已按模板修正标题格式。", "关键词：此行格式未自动修改。", "格式修正：按模板调整",
    "此条缺出版年份，请人工核对补全（引擎不编造年份）", "此条格式解析不确定，已做基本标点/空格归一，请人工核对",
    "此条已按 GB/T 7714 规范化标点与空格，文献内容未改动（如需逐处对照见修改明细）"};

std::string text_of(const xml::Element& e) {
  std::string t;
  for (const xml::Element* te : e.descendants(docxutils::w("t"))) t += te->text;
  return t;
}

std::unique_ptr<xml::Element> part_of(const std::string& docx, const std::string& part) {
  for (const auto& [name, data] : velmora::testing::read_zip(docx))
    if (name == part) return xml::parse(data, name);
  return nullptr;
}

// Each numbered paragraph ("[n] …") by its text, with its markup and the comments it anchors.
struct Entry {
  std::string markup;
  std::set<std::string> comments;
};
std::map<std::string, Entry> numbered_paragraphs(const std::string& docx) {
  std::map<std::string, Entry> out;
  const auto doc = part_of(docx, "word/document.xml");
  for (const xml::Element* p : doc->descendants(docxutils::w("p"))) {
    const std::string t = text::strip(text_of(*p));
    if (t.empty() || t[0] != '[' || out.count(t)) continue;
    Entry e{xml::serialize(*p), {}};
    for (const xml::Element* c : p->descendants(docxutils::w("commentRangeStart"))) e.comments.insert(c->get_or(docxutils::w("id")));
    out[t] = e;
  }
  return out;
}

// The samples and the real documents, fixed without a profile and with their own: every
// comment of the tool starts with its kind's text, and a reference entry the re-layout leaves
// unchanged is the same markup, run for run, before and after it.
TEST(RealTemplates, CommentTextsAndUntouchedReferenceEntries) {
  velmora::testing::TempDir tmp;
  std::vector<std::pair<std::string, std::string>> papers = {
      {VELMORA_SOURCE_DIR "/samples/sample_paper.docx", VELMORA_SOURCE_DIR "/samples/sample_template.docx"}};
  for (const std::string& path : real_templates()) papers.emplace_back(path, path);
  int comments_seen = 0, entries_compared = 0;
  for (const auto& [paper, tpl] : papers) {
    const std::string stem = fs::path(paper).stem().string();
    const std::string prof = tmp.file(stem + ".json");
    ASSERT_EQ(run({"profile", tpl, "--out", prof}).status, 0) << tpl;
    for (const bool with_profile : {false, true}) {
      SCOPED_TRACE(paper + (with_profile ? " with its profile" : " without a profile"));
      const std::string out = tmp.file(stem + (with_profile ? "_p" : "_g") + ".docx");
      std::vector<std::string> argv = {"fix", paper, "--out", out};
      if (with_profile) argv.insert(argv.end(), {"--profile", prof});
      const Outcome r = run(argv);
      ASSERT_EQ(r.status, 0) << r.json.dump();
      const std::string final_doc = r.json["final"];
      if (const auto comments = part_of(final_doc, "word/comments.xml")) {
        for (const xml::Element* c : comments->findall(docxutils::w("comment"))) {
          const std::string author = c->get_or(docxutils::w("author"));
          if (author != "Velmora" && author != "Velmora·提示") continue;
          const std::string t = text_of(*c);
          ++comments_seen;
          EXPECT_TRUE(std::any_of(COMMENT_STARTS.begin(), COMMENT_STARTS.end(),
                                  [&](const std::string& start) { return text::starts_with(t, start); }))
              << t;
        }
      }
      if (final_doc == out) continue;  // no reference copy: nothing re-laid out
      const auto before = numbered_paragraphs(out);
      for (const auto& [t, entry] : numbered_paragraphs(final_doc)) {
        auto it = before.find(t);
        // A changed entry reads differently; one the step hints at gains its comment.
        if (it == before.end() || it->second.comments != entry.comments) continue;
        ++entries_compared;
        EXPECT_EQ(entry.markup, it->second.markup) << t;
      }
    }
  }
  EXPECT_GT(comments_seen, 0);
  EXPECT_GT(entries_compared, 0);
}

}  // namespace
}  // namespace velmora::cli
