// The structure reading on the real school templates and the samples: every engine takes the
// same first chapter and reference list, and a fix keeps to what the reading says.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/refs/ref_locate.h"
#include "core/structure/structure.h"
#include "test_util.h"

namespace velmora::structure {
namespace {

namespace fs = std::filesystem;

// Joins the shared document list with whichever of the two bundled samples exist on disk. A
// missing file is passed over, so the list can come back empty, and both tests then skip. Sorting
// fixes the order in which failures are reported.
std::vector<std::string> papers() {
  std::vector<std::string> out = velmora::testing::real_documents();
  for (const char* s : {"/samples/sample_paper.docx", "/samples/sample_template.docx"})
    if (fs::exists(std::string(VELMORA_SOURCE_DIR) + s)) out.push_back(std::string(VELMORA_SOURCE_DIR) + s);
  std::sort(out.begin(), out.end());
  return out;
}

// One document parsed into the inputs that read() takes. The loaded package and the styles tree
// are members, so both live as long as the table and the records built from them.
struct Opened {
  docxutils::Loaded doc;
  std::unique_ptr<xml::Element> styles_root;
  docxutils::StyleTable styles;
  std::vector<docxutils::ParagraphRecord> recs;
  explicit Opened(const std::string& path) : doc(docxutils::load(path)) {
    styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
    styles = docxutils::styles_from_root(styles_root.get());
    recs = docxutils::paragraphs(*doc.root);
  }
};

TEST(RealPapers, EveryEngineReadsTheSameStructure) {
  const auto paths = papers();
  if (paths.empty()) GTEST_SKIP() << "no papers";
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Opened o(path);
    const Reading reading = read(o.recs, &o.styles);
    // The fixer is given the path rather than these records, so its figures come from a reading of
    // its own and could drift from the one above.
    const auto fixer = headings_fix::_fix_structure(path);
    EXPECT_EQ(format_checker::first_chapter(o.recs, &o.styles), reading.first_chapter);
    EXPECT_EQ(fixer.first_chapter, reading.first_chapter);
    const ref_reformat::RefListLocation checker = format_checker::locate_references(o.recs, &o.styles);
    const ref_reformat::RefListLocation locator = ref_reformat::locate_paper_ref_list(o.recs, &o.styles);
    EXPECT_EQ(checker.heading, reading.refs.heading);
    EXPECT_EQ(locator.heading, reading.refs.heading);
    EXPECT_EQ(fixer.ref_heading, reading.refs.heading);
    EXPECT_EQ(checker.entries.size(), reading.refs.entries.size());
    EXPECT_EQ(locator.entries.size(), reading.refs.entries.size());
    EXPECT_EQ(fixer.ref_entries, reading.refs.entries.size());
    EXPECT_EQ(locator.end, reading.refs.end);
    // Every reference heading after the first chapter opens the list (the first of them).
    if (reading.first_chapter)
      for (std::size_t i = *reading.first_chapter + 1; i < o.recs.size(); ++i) {
        // Skips what may look like a reference heading without opening the list: table and text
        // box paragraphs, contents entries and headings of level 2 or deeper. A paragraph without
        // a heading level counts as level 1 through value_or(1), so a plain one is still held to
        // the rule.
        const auto& r = o.recs[i];
        if (r.in_table || r.in_text_box || !is_reference_heading_text(r.text) ||
            reading.kind(i) == Kind::Contents || docxutils::heading_style_level(r.style, &o.styles).value_or(1) >= 2)
          continue;
        // Has to stop here when no list was found, since the next line dereferences the heading.
        // That line allows an earlier heading, because i also runs over later ones.
        ASSERT_TRUE(reading.refs.found()) << "heading at " << i;
        EXPECT_LE(*reading.refs.heading, i);
      }
  }
}

// A fix, with the general rules and with the template's own profile, gives no paragraph of
// the front matter a heading style, and leaves no heading its check calls unstyled.
TEST(RealPapers, FixKeepsTheFrontMatterAndSettlesTheHeadingStyles) {
  const auto paths = papers();
  if (paths.empty()) GTEST_SKIP() << "no papers";
  velmora::testing::TempDir tmp;
  for (const std::string& path : paths) {
    const std::string stem = fs::path(path).stem().string();
    const Json profile = format_profile::extract(path);
    for (const bool with_profile : {false, true}) {
      SCOPED_TRACE(path + (with_profile ? " with its profile" : " with the general rules"));
      const std::string out = tmp.file(stem + (with_profile ? "_p.docx" : "_g.docx"));
      headings_fix::fix(path, out, with_profile ? profile : Json());
      Opened before(path), after(out);
      const Reading reading = read(before.recs, &before.styles);
      // Paragraphs are paired by index below, which means something only while the fix neither
      // adds nor removes a record.
      ASSERT_EQ(before.recs.size(), after.recs.size());
      // Without a first chapter the whole document counts as front matter, so the loop covers
      // every record.
      const std::size_t front = reading.first_chapter.value_or(before.recs.size());
      for (std::size_t i = 0; i < front; ++i) {
        const auto& was = before.recs[i].style;
        const auto& now = after.recs[i].style;
        // Only changed styles are judged: a heading style that the paragraph had before the fix is
        // no failure.
        if (was == now) continue;
        EXPECT_FALSE(docxutils::heading_style_level(now, &after.styles).has_value())
            << "paragraph " << i << " 「" << before.recs[i].text << "」 got heading style " << now.value_or("");
      }
      if (!with_profile) continue;
      // The profile was extracted from the unfixed source, and the fixed copy is checked against
      // it. The text searched for says that the style the school prescribes is not used.
      const format_checker::Diagnosis d = format_checker::_diagnose(out, profile);
      for (const auto& issue : d.all_issues)
        EXPECT_EQ(issue.message.find("未使用学校指定样式"), std::string::npos) << issue.message;
    }
  }
}

}  // namespace
}  // namespace velmora::structure
