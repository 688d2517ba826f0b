// Profiles with values at and past the edge of what a document holds, through the check and
// fix commands as the command line runs them: both commands refuse a profile or both accept
// it, with the same message, and every value the fixer writes lies in the range the
// document format (and Word) allows.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/fix/fix_fixture.h"
#include "test_util.h"
#include "xml/parse.h"
#include "cli_run.h"

namespace velmora::cli {
namespace {

using velmora::testing::TempDir;

const std::string W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}";

// The ranges of the attributes the fixer writes from a profile, as Word accepts them: sizes 1
// to 1638 pt, spacing and indents up to 22 inches (never negative: a template's negative
// spacing before, which a profile keeps, is written as none), outline levels 0 to 9.
struct AttrRange {
  const char* element;
  const char* attr;
  long long lo, hi;
};
const AttrRange RANGES[] = {
    {"sz", "val", 1, 3276},          {"szCs", "val", 1, 3276},
    {"spacing", "before", 0, 31680}, {"spacing", "after", 0, 31680},
    {"spacing", "line", 0, 31680},   {"ind", "left", 0, 31680},
    {"ind", "hanging", 0, 31680},    {"ind", "firstLine", 0, 31680},
    {"ind", "leftChars", 0, 13200},  {"ind", "hangingChars", 0, 13200},
    {"ind", "firstLineChars", 0, 13200}, {"pgMar", "top", -31680, 31680},
    {"pgMar", "bottom", -31680, 31680},  {"pgMar", "left", 0, 31680},
    {"pgMar", "right", 0, 31680},    {"outlineLvl", "val", 0, 9},
};

// Every attribute of RANGES in `root` that is not a whole number in its range.
void out_of_range(const xml::Element& root, const std::string& part, std::vector<std::string>& bad) {
  for (const AttrRange& r : RANGES)
    for (const xml::Element* e : root.iter(W + r.element)) {
      const auto v = e->get(W + r.attr);
      if (!v) continue;
      const auto n = text::parse_int(*v);
      if (!n || *n < r.lo || *n > r.hi) bad.push_back(part + ": w:" + r.element + " w:" + r.attr + "=" + *v);
    }
}

// A profile every value of which the cases below replace in turn: a heading level with its
// template style (whose outline level the fixer writes into the definition), body text,
// references with hanging tiers, margins.
Json base_profile() {
  Json p = parse_json(velmora::testing::REALISTIC_PROFILE);
  p["headingStyles"] = {{"1", {{"styleId", "a1"}, {"name", "论文一级标题"}, {"outline_level", 1},
                               {"xml", "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                       "w:type=\"paragraph\" w:styleId=\"a1\"><w:name w:val=\"论文一级标题\"/></w:style>"}}}};
  p["levels"]["1"] = {{"zh_font", "黑体"}, {"en_font", "Times New Roman"}, {"sz", 32}, {"before_pt", 24}, {"after_pt", 18},
                      {"line_rule", "exact"}, {"line_val", 20}, {"align", "center"}};
  return p;
}

const char* const STYLE_OPEN = "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" ";

// `profile` with `value` at the dotted `path` ("" replaces the whole profile).
Json with(Json profile, const std::string& path, const Json& value) {
  if (path.empty()) return value;
  Json* at = &profile;
  for (const std::string& key : text::split(path, ".")) at = &(*at)[key];
  *at = value;
  return profile;
}

TEST(ProfileRanges, CheckAndFixJudgeAlikeAndWriteOnlyValuesInRange) {
  TempDir tmp;
  const std::string paper = velmora::testing::make_docx(
      tmp.file("paper.docx"),
      {.body = velmora::testing::faulty_body(),
       .styles = velmora::testing::NORMAL_STYLE + velmora::testing::HEADING_STYLES});
  struct Case {
    const char* path;
    Json value;
    bool accepted;
    // An attribute the accepted value must have reached: element, attribute, value.
    std::array<const char*, 3> written{};
  };
  const std::vector<Case> cases = {
      {"levels.body.sz", 3276, true, {"sz", "val", "3276"}},
      // The body at 12 pt, however the size is written; a size no integer's digits give is
      // refused, never read as some other size.
      {"levels.body.sz", 24, true, {"sz", "val", "24"}},
      {"levels.body.sz", "24", true, {"sz", "val", "24"}},
      {"levels.body.sz", true, false},
      {"levels.body.sz", "12磅", false},
      {"levels.body.sz", "1e3", false},
      {"levels.body.sz", "0x18", false},
      {"levels.body.sz", "", false},
      {"levels.body.sz", "24.0", false},
      {"levels.body.sz", 1, false},
      {"levels.body.sz", 4000, false},
      {"levels.body.sz", 3277, false},
      {"levels.body.sz", 2147483648LL, false},
      {"levels.body.sz", std::string(30, '9'), false},
      {"levels.1.before_pt", 1584, true, {"spacing", "before", "31680"}},
      {"levels.1.before_pt", 1e18, false},
      {"levels.1.before_pt", -2, true, {"spacing", "before", "0"}},
      {"levels.1.after_pt", -2, false},
      {"levels.1.after_pt", "1e3", true},
      {"levels.1.after_pt", "1e5", false},
      {"levels.body.line_val", 1584, true, {"spacing", "line", "31680"}},
      {"levels.body.line_val", 1e300, false},
      {"levels.body.indent_chars", 132, true, {"ind", "firstLineChars", "13200"}},
      {"levels.body.indent_chars", 1e10, false},
      {"levels.reference.hanging_cm", 55.87, true},
      {"levels.reference.hanging_tiers", Json::array({{{"digits", 1}, {"cm", 1e300}}}), false},
      // The largest margin Word takes is accepted; on this A4 paper it would leave the text no
      // room, so the fix leaves that pair to the user and writes a margin that fits.
      {"spec.page.top_cm", 55.87, true},
      {"spec.page.top_cm", 10, true, {"pgMar", "top", "5669"}},
      {"spec.page.left_cm", "2.5", true},
      {"spec.page.top_cm", 1e300, false},
      {"headingStyles.1.outline_level", 9, true, {"outlineLvl", "val", "8"}},
      {"headingStyles.1.outline_level", 1e300, false},
      // The definition the fixer injects is judged as every other entry.
      {"headingStyles.1.xml", "24", false},
      {"headingStyles.1.xml", std::string(STYLE_OPEN) + "w:type=\"character\" w:styleId=\"a1\"/>", false},
      {"headingStyles.1.xml", std::string(STYLE_OPEN) + "w:type=\"paragraph\" w:styleId=\"a1\"><w:rPr><w:sz w:val=\"99999999\"/>"
                              "</w:rPr></w:style>", false},
      {"headingStyles.1.xml", std::string(STYLE_OPEN) + "w:type=\"paragraph\" w:styleId=\"a1\"><w:pPr><w:spacing "
                              "w:before=\"-999999999999\"/></w:pPr></w:style>", false},
      {"headingStyles.1.xml", std::string(STYLE_OPEN) + "w:type=\"paragraph\" w:styleId=\"a1\"><w:pPr><w:foo/></w:pPr>"
                              "</w:style>", false},
      {"headingStyles.1.xml", std::string(STYLE_OPEN) + "w:type=\"paragraph\" w:styleId=\"a1\"><w:name "
                              "w:val=\"论文一级标题\"/><w:rPr><w:sz w:val=\"3276\"/></w:rPr></w:style>", true, {"sz", "val", "3276"}},
      // A requirement the document would hold as none.
      {"levels.body.indent_chars", 1e-320, false},
      {"levels.body.indent_chars", 0.01, true, {"ind", "firstLineChars", "1"}},
      {"levels.body.line_val", 0.5, false},
      {"levels.reference.hanging_cm", 0.0005, false},
      {"levels.body.zh_font", "A\u0001B", false},
      {"levels.1.en_font", "Times\u007f", false},
      {"tables.threeLine", "yes", false},
      // Keys no engine reads are kept whatever their length.
      {"annotations", Json(std::vector<Json>(70, Json{{"text", "批注"}})), true},
      // The empty values count as no profile.
      {"", false, true},
      {"", 0, true},
      {"", "", true},
      {"", Json::array(), true},
      {"", nullptr, true},
      {"", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " = " + c.value.dump());
    const std::string profile = tmp.file("p" + std::to_string(n) + ".json");
    const std::string out = tmp.file("fixed" + std::to_string(n++) + ".docx");
    files::write_file_atomic(profile, dump_json(with(base_profile(), c.path, c.value)));
    const Outcome checked = run({"check", paper, "--profile", profile});
    const Outcome fixed = run({"fix", paper, "--out", out, "--profile", profile, "--no-refs"});
    EXPECT_EQ(checked.status, c.accepted ? 0 : 1) << checked.json.dump(2);
    EXPECT_EQ(fixed.status, checked.status) << fixed.json.dump(2);
    if (!c.accepted) {
      const std::string error = checked.json.value("error", "");
      EXPECT_EQ(fixed.json.value("error", ""), error);
      EXPECT_TRUE(text::starts_with(error, "ProfileError: 格式画像")) << error;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    std::vector<std::string> bad;
    bool reached = c.written[0] == nullptr;
    for (const auto& [name, data] : velmora::testing::read_zip(out)) {
      if (name != "word/document.xml" && name != "word/styles.xml") continue;
      std::unique_ptr<xml::Element> root;
      ASSERT_NO_THROW(root = xml::parse(data, name)) << name;
      out_of_range(*root, name, bad);
      if (!reached)
        for (const xml::Element* e : root->iter(W + c.written[0]))
          reached = reached || e->get(W + c.written[1]) == std::optional<std::string>(c.written[2]);
    }
    EXPECT_TRUE(bad.empty()) << text::join(bad, "\n");
    EXPECT_TRUE(reached) << "no w:" << c.written[0] << " w:" << c.written[1] << "=" << c.written[2];
  }
}

}  // namespace
}  // namespace velmora::cli
