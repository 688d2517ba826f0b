// The profile-driven checks judge what Word shows: a value a paragraph inherits from its style,
// the style's based-on chain or the document defaults is a value, one font under two names is
// one font, and a finding the report files as one a fix settles names a property the fix then
// changes on that paragraph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/shown.h"
#include "core/docx/styles.h"
#include "core/docx/values.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/structure/structure.h"
#include "test_util.h"

namespace velmora::format_checker {
namespace {

using testing::DocxSpec;
using testing::TempDir;

// One paper read as the check run reads it, with its profile-driven findings before merging.
struct Checked {
  docxutils::Loaded doc;
  std::vector<ParagraphRecord> paras;
  docxutils::StyleTable styles;
  std::unique_ptr<xml::Element> styles_root, theme_root;
  structure::Reading reading;
  std::unique_ptr<PaperViews> views;
  Issues findings;

  Checked(const std::string& path, const Json& profile) : doc(docxutils::load(path)) {
    paras = docxutils::paragraphs(*doc.root);
    styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
    styles = docxutils::styles_from_root(styles_root.get());
    theme_root = docxutils::load_theme_root(*doc.pkg);
    reading = structure::read(paras, &styles);
    views = std::make_unique<PaperViews>(styles_root.get(), theme_root.get(), styles, profile);
    const std::vector<bool> kept =
        profile.empty() ? std::vector<bool>{} : kept_beside_objects(*doc.root, paras, reading, profile, styles);
    findings = template_driven_checks(
        paras, PaperStats{}, profile, reading, &styles, [&](std::size_t i) { return i < kept.size() && kept[i]; },
        &views->views());
  }
  docxutils::ShownPara shown(std::size_t i) const { return views->views().paper->shown_para(paras[i]); }
};

// The property a finding names, by its words.
std::string property_of(const std::string& message) {
  for (const char* p : {"中文字体", "字号", "首行缩进", "对齐方式", "段前", "段后", "行距"})
    if (text::contains(message, p)) return p;
  return "";
}

// The paragraphs of the body a finding quotes (its excerpt is the first 24 characters).
std::vector<std::size_t> quoted(const Checked& c, const std::string& message) {
  static const text::Regex kQuote("「([^」]*)」");
  std::vector<std::size_t> out;
  const auto m = kQuote.search(message);
  if (!m) return out;
  std::string excerpt = m->str(1);
  if (text::ends_with(excerpt, "…")) excerpt.resize(excerpt.size() - std::string("…").size());
  for (std::size_t i = 0; i < c.paras.size(); ++i)
    if (c.reading.in_body(i) && text::left(text::strip(c.paras[i].text), 24) == excerpt) out.push_back(i);
  return out;
}

// What a paragraph shows of one property, as a value to compare.
std::string shown_value(const docxutils::ShownPara& s, const std::string& prop) {
  std::vector<std::string> parts;
  if (prop == "中文字体")
    for (const auto& r : s.runs) parts.push_back(docxutils::font_identity(r.east_face()));
  if (prop == "字号")
    for (const auto& r : s.runs) parts.push_back(std::to_string(r.size()));
  if (prop == "首行缩进")
    parts = {std::to_string(static_cast<int>(s.special())), std::to_string(s.special_amount()),
             s.special_in_chars() ? "chars" : "twips"};
  if (prop == "对齐方式") parts = {docxutils::jc_as_align(s.jc.empty() ? "left" : s.jc)};
  auto spacing = [&](bool autos, const std::optional<long long>& lines, const std::optional<long long>& pts) {
    parts = {autos ? "auto" : "", std::to_string(lines.value_or(0)), std::to_string(pts.value_or(0))};
  };
  if (prop == "段前") spacing(s.before_auto, s.before_lines, s.before);
  if (prop == "段后") spacing(s.after_auto, s.after_lines, s.after);
  if (prop == "行距") parts = {s.line_rule_value(), std::to_string(s.line_value())};
  return text::join(parts, " ");
}

// The requirement a finding on paragraph `i` holds it to differs from what the paragraph shows.
bool shows_otherwise(const Checked& c, std::size_t i, const std::string& prop, const Json& req) {
  const docxutils::ShownPara s = c.shown(i);
  const auto num = [&](const char* key) { return docxutils::read_num(docxutils::find_value(req, key)); };
  if (prop == "中文字体") {
    const std::string want = docxutils::py_str(req.at("zh_font"));
    return std::any_of(s.runs.begin(), s.runs.end(),
                       [&](const auto& r) { return !docxutils::same_font(r.east_face(), want); });
  }
  if (prop == "字号")
    return std::any_of(s.runs.begin(), s.runs.end(),
                       [&](const auto& r) { return static_cast<double>(r.size()) != num("sz")->value(); });
  if (prop == "首行缩进") {
    if (s.special() != docxutils::SpecialIndent::FirstLine) return true;
    const double chars = s.special_in_chars() ? s.special_amount() / 100.0
                                              : s.special_amount() / (10.0 * s.runs.at(0).size());
    return std::fabs(chars - num("indent_chars")->value()) > 0.2;
  }
  if (prop == "对齐方式")
    return docxutils::jc_as_align(s.jc.empty() ? "left" : s.jc) != docxutils::_align(docxutils::find_value(req, "align"));
  if (prop == "段前" || prop == "段后") {
    // Spacing shown in lines or as automatic is never the points asked for.
    const auto pts = prop == "段前" ? s.before_points() : s.after_points();
    return !pts || std::fabs(static_cast<double>(*pts) - num(prop == "段前" ? "before_pt" : "after_pt")->value() * 20) > 20;
  }
  if (prop == "行距") {
    const auto want = _want_line(req);
    return want && (s.line_value() != want->first || s.line_rule_value() != want->second);
  }
  return false;
}

const Json& requirement_of(const Json& profile, const std::string& message) {
  for (int n = 1; n <= 3; ++n) {
    static const char* const NAMES[] = {"一级标题", "二级标题", "三级标题"};
    if (text::starts_with(message, NAMES[n - 1])) return _eff_level_spec(profile, std::to_string(n), "h" + std::to_string(n));
  }
  return _eff_level_spec(profile, "body", "body");
}

// --- inherited values ---------------------------------------------------------------------

const std::string DEFAULTS =
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia="宋体" w:ascii="Times New Roman"/>)"
    R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="400")"
    R"( w:lineRule="exact"/><w:jc w:val="both"/></w:pPr></w:pPrDefault></w:docDefaults>)";

const std::string STYLES =
    DEFAULTS +
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>)"
    R"(<w:pPr><w:ind w:firstLineChars="200" w:firstLine="480"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="body2"><w:name w:val="正文二"/><w:basedOn w:val="a"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="twips"><w:name w:val="缅甸正文"/><w:basedOn w:val="a"/>)"
    R"(<w:pPr><w:ind w:firstLine="465"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>)"
    R"(<w:pPr><w:jc w:val="center"/><w:spacing w:before="240" w:after="240" w:line="360" w:lineRule="auto"/>)"
    R"(<w:ind w:firstLineChars="0" w:firstLine="0"/><w:outlineLvl w:val="0"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:eastAsia="SimHei"/><w:sz w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="1"/>)"
    R"(<w:pPr><w:jc w:val="left"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:sz w:val="28"/></w:rPr></w:style>)";

std::string styled(const std::string& text, const std::string& style, const std::string& ppr = "",
                   const std::string& rpr = "") {
  return "<w:p><w:pPr>" + (style.empty() ? "" : "<w:pStyle w:val=\"" + style + "\"/>") + ppr + "</w:pPr><w:r>" +
         (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r></w:p>";
}

const Json PROFILE = {
    {"headingStyles", {{"1", {{"styleId", "1"}, {"name", "heading 1"}}}, {"2", {{"styleId", "2"}, {"name", "heading 2"}}}}},
    {"levels",
     {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}, {"before_pt", 12}, {"after_pt", 12},
             {"line_rule", "auto"}, {"line_val", 360}}},
      {"2", {{"zh_font", "黑体"}, {"sz", 28}, {"align", "left"}, {"before_pt", 12}, {"line_rule", "auto"},
             {"line_val", 360}}},
      {"body", {{"zh_font", "宋体"}, {"sz", 24}, {"indent_chars", 2}, {"align", "both"}, {"after_pt", 0},
                {"line_rule", "exact"}, {"line_val", 20}}}}}};

TEST(ShownChecks, InheritedValuesAreValues) {
  struct Case {
    const char* what;
    std::string para;  // placed as the second paragraph of the body
    std::string want;  // the finding about it, "" for none
  };
  const std::vector<Case> cases = {
      // Everything from the default paragraph style and the document defaults.
      {"body from the default style and the defaults", styled("本段正文的格式全部继承而来。", ""), ""},
      {"body from a style based on the default one", styled("本段正文的样式基于正文样式。", "body2"), ""},
      // A first-line indent in twips is that many characters of the paragraph's size.
      {"twips indent of two characters", styled("本段正文的缩进以缇为单位。", "twips"), ""},
      {"direct indent of 2.25 characters",
       styled("本段正文的缩进为二点二五字符。", "", "<w:ind w:firstLineChars=\"225\"/>"),
       "正文「本段正文的缩进为二点二五字符。…」首行缩进应为 2 字符，当前约 2.3 字符。"},
      {"direct indent of three characters", styled("本段正文的缩进为三个字符。", "", "<w:ind w:firstLineChars=\"300\"/>"),
       "正文「本段正文的缩进为三个字符。…」首行缩进应为 2 字符，当前约 3 字符。"},
      {"inherited indent switched off", styled("本段正文没有首行缩进。", "", "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>"),
       "正文「本段正文没有首行缩进。…」未设置首行缩进，模板要求首行缩进 2 字符。"},
      {"direct line over the defaults'", styled("本段正文的行距直接设置。", "", "<w:spacing w:line=\"360\"/>"),
       "正文「本段正文的行距直接设置。…」行距应为 exact 20（模板）。"},
      {"direct alignment over the defaults'", styled("本段正文的对齐直接设置。", "", "<w:jc w:val=\"center\"/>"),
       "正文「本段正文的对齐直接设置。…」对齐方式应为 both（模板），实为 center。"},
      {"inherited size shown, direct font", styled("本段正文用了楷体。", "", "", "<w:rFonts w:eastAsia=\"楷体\"/>"),
       "正文「本段正文用了楷体。…」中文字体应为 宋体（模板），实为 楷体。"},
      {"one font under its English name", styled("本段正文用了英文名的宋体。", "", "", "<w:rFonts w:eastAsia=\"SimSun\"/>"), ""},
      {"inherited after 0 against a direct 6 pt", styled("本段正文段后六磅。", "", "<w:spacing w:after=\"120\"/>"),
       "正文「本段正文段后六磅。…」段后应为 0 磅（模板），实为 6 磅。"},
      // Headings: SimHei from the style is 黑体; spacing, line and alignment from the style chain.
      {"heading 2 through heading 1", styled("1.1 研究背景", "2"), ""},
      {"heading 2 with a direct size", styled("1.2 研究现状", "2", "", "<w:sz w:val=\"24\"/>"),
       "二级标题「1.2 研究现状」字号应为 14pt（模板），实为 12pt。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string body = styled("第一章 绪论", "1") + c.para + styled("本章其余正文。", "") +
                             "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, STYLES});
    const Checked checked(path, PROFILE);
    std::vector<std::string> got;
    for (const FormatIssue& is : checked.findings) got.push_back(is.message);
    EXPECT_EQ(got, c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want});
  }
}

// Without a profile the general indent check counts what Word shows: a style's indent in twips
// indents every body paragraph.
TEST(ShownChecks, GeneralIndentCheckSeesTheStylesIndent) {
  TempDir dir;
  std::string body = styled("第一章 绪论", "1");
  for (int i = 0; i < 6; ++i) body += styled("本段正文由样式缩进。", "twips");
  const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, STYLES});
  const Diagnosis d = _diagnose(path);
  EXPECT_EQ(d.st.body_total, 6);
  EXPECT_EQ(d.st.body_no_indent, 0);
  for (const FormatIssue& is : d.all_issues) EXPECT_EQ(is.message.find("首行缩进"), std::string::npos) << is.message;
}

// Spacing Word shows in lines or as automatic (the style's, its chain's or the document
// defaults') is not the points a requirement asks for: the check names it among the findings a
// fix settles, the fix writes the points with the inherited unit at 0, and the corrected copy
// shows the points and is found conforming.
TEST(ShownChecks, SpacingShownInLinesIsAFindingAFixSettles) {
  const std::string lines_defaults =
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia="宋体" w:ascii="Times New Roman"/>)"
      R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:beforeLines="50")"
      R"( w:afterLines="50" w:after="0" w:line="400" w:lineRule="exact"/><w:jc w:val="both"/></w:pPr>)"
      R"(</w:pPrDefault></w:docDefaults>)";
  const std::string more =
      R"(<w:style w:type="paragraph" w:styleId="lines"><w:name w:val="论文正文"/><w:basedOn w:val="a"/>)"
      R"(<w:pPr><w:spacing w:afterLines="50" w:after="156"/></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="autos"><w:name w:val="网页正文"/><w:basedOn w:val="a"/>)"
      R"(<w:pPr><w:spacing w:afterAutospacing="1"/></w:pPr></w:style>)";
  const struct {
    const char* what;
    std::string styles;
    std::string para;  // the second paragraph of the body
    std::string want;
    long long before, after;  // twips shown after the fix (-1: not asked)
  } cases[] = {
      {"body style in lines", STYLES + more, styled("本段正文的段后以行计。", "lines"),
       "正文「本段正文的段后以行计。…」段后应为 0 磅（模板），实为 0.5 行。", -1, 0},
      {"body style automatic", STYLES + more, styled("本段正文的段后自动。", "autos"),
       "正文「本段正文的段后自动。…」段后应为 0 磅（模板），实为 自动。", -1, 0},
      {"heading under document defaults in lines", text::replace_all(STYLES, DEFAULTS, lines_defaults),
       styled("1.1 研究背景", "2"), "二级标题「1.1 研究背景」段前应为 12 磅（模板），实为 0.5 行。", 240, -1},
      {"heading with points of its own under lines", text::replace_all(STYLES, DEFAULTS, lines_defaults),
       styled("1.1 研究背景", "2", "<w:spacing w:before=\"240\"/>"),
       "二级标题「1.1 研究背景」段前应为 12 磅（模板），实为 0.5 行。", 240, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string body = styled("第一章 绪论", "1") + c.para + styled("本章其余正文。", "") +
                             "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, c.styles});
    const Checked before(path, PROFILE);
    const auto named = std::find_if(before.findings.begin(), before.findings.end(),
                                    [&](const FormatIssue& is) { return is.message == c.want; });
    ASSERT_NE(named, before.findings.end());
    EXPECT_FALSE(named->manual);

    const std::string out = dir.file("fixed.docx");
    headings_fix::fix(path, out, PROFILE, false);
    const Checked after(out, PROFILE);
    for (const FormatIssue& is : after.findings)
      EXPECT_FALSE(text::contains(is.message, "段前") || text::contains(is.message, "段后")) << is.message;
    const docxutils::ShownPara shown = after.shown(1);
    if (c.before >= 0) {
      EXPECT_EQ(shown.before_points(), std::optional<long long>(c.before));
    }
    if (c.after >= 0) {
      EXPECT_EQ(shown.after_points(), std::optional<long long>(c.after));
    }
  }
}

// A heading definition in the profile that is no XML fails a fix, never the check: its
// findings stand as they are.
TEST(ShownChecks, ABrokenHeadingDefinitionLeavesTheCheckStanding) {
  TempDir dir;
  const std::string body = styled("第一章 绪论", "1") + styled("1.1 研究背景", "2", "", "<w:sz w:val=\"24\"/>");
  const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, STYLES});
  Json profile = PROFILE;
  profile["headingStyles"]["2"]["xml"] = "<w:style w:styleId=";
  profile["headingStyles"]["2"]["outline_level"] = 2;
  Diagnosis d;
  ASSERT_NO_THROW(d = _diagnose(path, profile));
  EXPECT_TRUE(std::any_of(d.all_issues.begin(), d.all_issues.end(), [](const FormatIssue& is) {
    return is.message == "二级标题「1.1 研究背景」字号应为 14pt（模板），实为 12pt。" && !is.manual;
  }));
}

// --- the school templates against their own profiles -----------------------------------------

TEST(ShownChecks, TemplatesAgainstTheirOwnProfiles) {
  const std::vector<std::string> paths = testing::real_documents();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Json profile = format_profile::extract(path);
    const Checked c(path, profile);
    for (const FormatIssue& is : c.findings) {
      const std::string prop = property_of(is.message);
      if (prop.empty()) continue;  // a heading's style, a margin
      const std::vector<std::size_t> at = quoted(c, is.message);
      ASSERT_FALSE(at.empty()) << is.message;
      const Json& req = requirement_of(profile, is.message);
      // A finding about a paragraph whose shown value is the profile's would name the
      // requirement as the fault.
      EXPECT_TRUE(std::any_of(at.begin(), at.end(), [&](std::size_t i) { return shows_otherwise(c, i, prop, req); }))
          << is.message;
    }
  }
}

// --- check and fix agree ----------------------------------------------------------------------

// Every finding a check files as one a fix settles names a property that the fix then changes
// on that paragraph, as Word shows it.
void expect_fix_changes_what_check_names(const std::string& path, const Json& profile, const std::string& out) {
  const Checked before(path, profile);
  headings_fix::fix(path, out, profile, false);
  const Checked after(out, profile);
  ASSERT_EQ(before.paras.size(), after.paras.size());
  for (const FormatIssue& is : before.findings) {
    const std::string prop = property_of(is.message);
    if (prop.empty() || is.manual) continue;
    const std::vector<std::size_t> at = quoted(before, is.message);
    ASSERT_FALSE(at.empty()) << is.message;
    EXPECT_TRUE(std::any_of(at.begin(), at.end(), [&](std::size_t i) {
      return shown_value(before.shown(i), prop) != shown_value(after.shown(i), prop);
    })) << is.message;
  }
}

TEST(ShownChecks, CheckAndFixAgreeOnAFixture) {
  TempDir dir;
  std::string body = styled("第一章 绪论", "1", "<w:spacing w:before=\"0\"/>");
  body += styled("本段正文的行距直接设置。", "", "<w:spacing w:line=\"360\"/>");
  body += styled("本段正文用了楷体。", "", "", "<w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"21\"/>");
  body += styled("本段正文的缩进为三个字符。", "body2", "<w:ind w:firstLineChars=\"300\"/><w:jc w:val=\"center\"/>");
  body += styled("1.1 研究背景", "2", "<w:spacing w:after=\"600\"/>");
  body += styled("1.2 研究现状", "1");  // a level-2 heading in the level-1 style
  body += styled("本章其余正文。", "");
  body += "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
  const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, STYLES});
  expect_fix_changes_what_check_names(path, PROFILE, dir.file("fixed.docx"));
  const Checked c(path, PROFILE);
  EXPECT_GE(c.findings.size(), 6u);
  for (const FormatIssue& is : c.findings) EXPECT_FALSE(is.manual) << is.message;
}

// A heading in the style a fix gives it, whose style shows another value than the school's
// requirement while its runs and paragraph contradict nothing: the requirement wins. The
// finding is one a fix settles, the fix writes the value on the heading, the check then finds
// nothing, and a second fix changes nothing.
TEST(ShownChecks, StyleValuesThatContradictTheRequirementAreFixed) {
  struct Case {
    const char* what;
    Json level2;  // over a requirement the style shows in full
    std::string finding;
  };
  const std::vector<Case> cases = {
      {"size", {{"sz", 30}}, "二级标题「1.1 研究背景」字号应为 15pt（模板），实为 14pt。"},
      {"alignment", {{"align", "center"}}, "二级标题「1.1 研究背景」对齐方式应为 center（模板），实为 left。"},
      {"Chinese font", {{"zh_font", "宋体"}}, "二级标题「1.1 研究背景」中文字体应为 宋体（模板），实为 SimHei。"},
      {"spacing before", {{"before_pt", 6}}, "二级标题「1.1 研究背景」段前应为 6 磅（模板），实为 12 磅。"},
      {"nothing contradicts", Json::object(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string body = styled("第一章 绪论", "1") + styled("1.1 研究背景", "2") + styled("本章正文。", "");
    const std::string path = testing::make_docx(dir.file("p.docx"), DocxSpec{body, STYLES});
    Json profile = PROFILE;
    profile["levels"]["2"] = {{"zh_font", "黑体"}, {"sz", 28}, {"align", "left"}, {"before_pt", 12}};
    for (const auto& [k, v] : c.level2.items()) profile["levels"]["2"][k] = v;
    const Checked before(path, profile);
    std::vector<std::string> got;
    for (const FormatIssue& is : before.findings) {
      got.push_back(is.message);
      EXPECT_FALSE(is.manual) << is.message;
    }
    EXPECT_EQ(got, c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding});
    headings_fix::fix(path, dir.file("fixed.docx"), profile, false);
    const Checked after(dir.file("fixed.docx"), profile);
    for (const FormatIssue& is : after.findings) ADD_FAILURE() << "left after the fix: " << is.message;
    headings_fix::fix(dir.file("fixed.docx"), dir.file("again.docx"), profile, false);
    EXPECT_EQ(docxutils::Package(dir.file("fixed.docx")).read("word/document.xml"),
              docxutils::Package(dir.file("again.docx")).read("word/document.xml"));
  }
}

// The school's comment asks 左对齐 for level 3 while its own level-3 heading style, the one a
// fix gives the paper's headings, is justified: the check names the headings as a fix settles
// them, the fix makes them show the requirement, and after it the check finds nothing.
TEST(ShownChecks, ACommentOverTheSchoolsOwnHeadingStyle) {
  TempDir dir;
  const std::string heading_styles =
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>)"
      R"(<w:pPr><w:jc w:val="both"/></w:pPr><w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>)"
      R"(<w:pPr><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="3"><w:name w:val="heading 3"/><w:basedOn w:val="a"/>)"
      R"(<w:pPr><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr></w:style>)";
  const std::string body = styled("第一章 绪论", "1") + styled("1.1.1 研究对象", "3") + styled("本节正文。", "") +
                           styled("1.1.2 研究方法", "3") + styled("本节正文。", "");
  DocxSpec tpl{body, heading_styles};
  tpl.comments = R"(<w:comment w:id="0" w:author="教务处"><w:p><w:r><w:t>三级标题：黑体小四，左对齐</w:t></w:r></w:p></w:comment>)";
  const Json profile = format_profile::extract(testing::make_docx(dir.file("t.docx"), tpl));
  ASSERT_EQ(profile["levels"]["3"].value("align", ""), "left") << profile["levels"].dump();
  const std::string paper = testing::make_docx(dir.file("p.docx"), DocxSpec{body, heading_styles});

  auto heading_findings = [&](const std::string& path) {
    std::vector<FormatIssue> out;
    for (const FormatIssue& is : _diagnose(path, profile).all_issues)
      if (text::starts_with(is.message, "三级标题")) out.push_back(is);
    return out;
  };
  const std::vector<FormatIssue> before = heading_findings(paper);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_FALSE(before[0].manual) << before[0].message;
  EXPECT_TRUE(text::starts_with(before[0].message, "三级标题对齐方式应为 left（模板），实为 both")) << before[0].message;
  headings_fix::fix(paper, dir.file("fixed.docx"), profile, false);
  for (const FormatIssue& is : heading_findings(dir.file("fixed.docx"))) ADD_FAILURE() << "left after the fix: " << is.message;
  headings_fix::fix(dir.file("fixed.docx"), dir.file("again.docx"), profile, false);
  EXPECT_EQ(docxutils::Package(dir.file("fixed.docx")).read("word/document.xml"),
            docxutils::Package(dir.file("again.docx")).read("word/document.xml"));
}

TEST(ShownChecks, CheckAndFixAgreeOnTheTemplates) {
  const std::vector<std::string> paths = testing::real_documents();
  if (paths.empty()) GTEST_SKIP() << "no real templates in " << VELMORA_REAL_DATA_DIR;
  std::vector<Json> profiles;
  for (const std::string& p : paths) profiles.push_back(format_profile::extract(p));
  TempDir dir;
  // Each template with its own profile and with every other one's.
  for (std::size_t k = 0; k < paths.size(); ++k)
    for (std::size_t other = 0; other < paths.size(); ++other) {
      SCOPED_TRACE(paths[k] + " with the profile of " + paths[other]);
      expect_fix_changes_what_check_names(paths[k], profiles[other], dir.file(std::to_string(k) + "_" + std::to_string(other) + ".docx"));
    }
}

}  // namespace
}  // namespace velmora::format_checker
