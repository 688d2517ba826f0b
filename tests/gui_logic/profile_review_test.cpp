// Corrections of the confirmation dialog and how they land in the profile file.
#include "gui/profile_review.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "base/text.h"
#include "test_util.h"

namespace velmora::gui {
namespace {

using Json = nlohmann::ordered_json;

const EditField& field(const std::string& label) {
  for (const auto& f : EDIT_FIELDS())
    if (f.label == label) return f;
  throw std::runtime_error("no field " + label);
}

ProfileEdits edit(const std::string& label, const std::string& typed, const std::string& initial = "") {
  return edits_from_fields({{&field(label), initial, typed}});
}

using E = ProfileEdits;

TEST(EditFields, TwentySixRowsCorrectionsGoToTheFirstPath) {
  ASSERT_EQ(EDIT_FIELDS().size(), 26u);
  EXPECT_EQ(EDIT_FIELDS()[6].kind, "align");
  EXPECT_EQ(EDIT_FIELDS()[15].kind, "ref");
  EXPECT_EQ(field("首行缩进(字符)").paths.back(), (KeyPath{"body", "firstLineChars"}));
}

TEST(ConfirmEdits, EachRowKindFormsItsCorrection) {
  EXPECT_EQ(edit("正文字号", "小四"), (E{{{"levels", "body", "sz"}, "24"}}));
  EXPECT_EQ(edit("正文字号", "12.25"), (E{{{"levels", "body", "sz"}, "24"}}));  // 24.5 to the even 24
  EXPECT_EQ(edit("正文字号", "10.5"), (E{{{"levels", "body", "sz"}, "21"}}));
  EXPECT_EQ(edit("正文字号", "大号"), E{});
  EXPECT_EQ(edit("正文字号", "12", "12"), E{});  // unchanged
  EXPECT_EQ(edit("正文行距(磅)", "20"),
            (E{{{"levels", "body", "line_val"}, "20"}, {{"levels", "body", "line_rule"}, "exact"}}));
  EXPECT_EQ(edit("首行缩进(字符)", " 2 "),
            (E{{{"levels", "body", "indent_chars"}, "2"}, {{"levels", "body", "indent_type"}, "first"}}));
  EXPECT_EQ(edit("页边距 上(厘米)", "abc"), E{});
  EXPECT_EQ(edit("页边距 上(厘米)", "2.5"), (E{{{"spec", "page", "top_cm"}, "2.5"}}));
  EXPECT_EQ(edit("一级标题对齐", "两端对齐"), (E{{{"levels", "1", "align"}, "both"}}));
  EXPECT_EQ(edit("一级标题对齐", "justify", "justify"), E{});
  EXPECT_EQ(edit("一级标题字体", "黑体"), (E{{{"levels", "1", "zh_font"}, "黑体"}}));
  EXPECT_EQ(edit("正文字体", "   ", "宋体"), E{});  // cleared: the extracted value stays
  EXPECT_EQ(edit("参考文献格式", "x"), E{});
  // A value the profile check would refuse is bad input too: no edit for the row.
  for (const auto& [label, typed] : std::vector<std::pair<std::string, std::string>>{
           {"正文字号", "0.5"}, {"正文字号", "2000"}, {"正文行距(磅)", "5000"}, {"正文行距(磅)", "-5"},
           {"首行缩进(字符)", "200"}, {"页边距 上(厘米)", "100"}, {"页边距 左(厘米)", "-1"}})
    EXPECT_EQ(edit(label, typed), E{}) << label << " " << typed;
  EXPECT_EQ(edit("正文字号", "1"), (E{{{"levels", "body", "sz"}, "2"}}));  // the smallest size Word takes
  // Table order, whatever order the rows come in.
  std::vector<FieldState> rows;
  for (const auto& f : EDIT_FIELDS()) rows.push_back({&f, "", ""});
  rows[11].current = "3";
  rows[0].current = "仿宋";
  EXPECT_EQ(edits_from_fields(rows),
            (E{{{"levels", "body", "zh_font"}, "仿宋"}, {{"spec", "page", "top_cm"}, "3"}}));
}

TEST(ApplyEdits, NumbersAreStoredAsNumbers) {
  Json p = Json::parse(R"J({"levels": {"body": {"sz": 21, "line_rule": "auto", "line_val": 360}}, "spec": null})J");
  apply_profile_edits(p, {{{"levels", "body", "sz"}, "24"},
                          {{"levels", "body", "line_val"}, "20"},
                          {{"levels", "body", "line_rule"}, "exact"},
                          {{"levels", "body", "indent_chars"}, "1.5"},
                          {{"spec", "page", "top_cm"}, "2.5"},
                          {{"spec", "page", "left_cm"}, "3"},
                          {{"levels", "1", "zh_font"}, "123"}});
  EXPECT_EQ(dump_json(p), dump_json(Json::parse(R"J({
    "levels": {"body": {"sz": 24, "line_rule": "exact", "line_val": 20, "size": "小四", "indent_chars": 1.5},
               "1": {"zh_font": "123"}},
    "spec": {"page": {"top_cm": 2.5, "top": 1417, "left_cm": 3, "left": 1701}}})J")));
  EXPECT_TRUE(p["levels"]["body"]["sz"].is_number_integer());
  EXPECT_TRUE(p["spec"]["page"]["top_cm"].is_number_float());
  EXPECT_TRUE(p["spec"]["page"]["left_cm"].is_number_integer());
  // No margins of the template's own: none are made up.
  EXPECT_FALSE(p.contains("page"));
}

TEST(ApplyEdits, EveryValueThatStatesTheSameThingIsWritten) {
  // The reports read the size name before the half-points and the template's own margins
  // before the corrected ones: each twin must state the corrected value.
  Json p = Json::parse(R"J({
    "levels": {"body": {"sz": 24, "size": "小四"}, "1": {"sz": 32, "size": "三号"}, "2": {"size": "四号"}},
    "page": {"top": "1440", "bottom": "1440", "left": 1800, "header": "851"},
    "spec": {"page": {"top_cm": 2.54}}})J");
  apply_profile_edits(p, {{{"levels", "body", "sz"}, "21"},
                          {{"levels", "1", "sz"}, "25"},
                          {{"levels", "2", "sz"}, "28"},
                          {{"spec", "page", "top_cm"}, "3"},
                          {{"spec", "page", "left_cm"}, "2.5"},
                          {{"spec", "page", "right_cm"}, "2"}});
  struct Case {
    KeyPath path;
    Json want;
  } cases[] = {
      {{"levels", "body", "size"}, "五号"},   // 10.5 points is a named size
      {{"levels", "1", "size"}, "12.5pt"},    // no name: points as template comments write them
      {{"levels", "2", "sz"}, 28},            // a row with a name only gets both
      {{"levels", "2", "size"}, "四号"},
      {{"spec", "page", "top"}, 1701},
      {{"page", "top"}, "1701"},              // document twips, as the fixer writes 3 cm
      {{"page", "bottom"}, "1440"},           // untouched sides stay
      {{"page", "left"}, 1417},               // a number stays a number
      {{"page", "right"}, "1134"},            // a side the template lacked
      {{"page", "header"}, "851"},
  };
  for (const auto& c : cases) EXPECT_EQ(_deep_get(p, c.path), c.want) << text::join(c.path, ".");
}

// The confirmation step over a profile file, with the dialog replaced by a fixed answer.
struct Step {
  velmora::testing::TempDir dir;
  std::string path = dir.file("vlm_profile_0123456789.json");
  bool confirmed = false;
  bool abandoned = false;
  int asked = 0;
  std::vector<std::string> debug;
  std::pair<bool, ProfileEdits> answer{true, {}};

  std::optional<std::string> run(std::optional<std::string> p) {
    return confirm_profile_file(
        p, confirmed, abandoned,
        [this](const Json&) {
          ++asked;
          return answer;
        },
        [this](const std::string& l) { debug.push_back(l); });
  }
  void write(const std::string& text) { std::ofstream(path) << text; }
};

TEST(ConfirmStep, AskedOnceThenTheConfirmedPathIsUsed) {
  Step s;
  s.write(R"J({"source": "模板", "levels": {}})J");
  EXPECT_EQ(s.run(std::nullopt), std::nullopt);
  EXPECT_EQ(s.run(s.dir.file("none.json")), s.dir.file("none.json"));
  EXPECT_EQ(s.asked, 0);
  auto before = std::filesystem::last_write_time(s.path);
  EXPECT_EQ(s.run(s.path), s.path);
  EXPECT_EQ(s.asked, 1);
  EXPECT_TRUE(s.confirmed);
  EXPECT_EQ(std::filesystem::last_write_time(s.path), before);  // no edit: not rewritten
  EXPECT_EQ(s.run(s.path), s.path);
  EXPECT_EQ(s.asked, 1);
}

TEST(ConfirmStep, GivingUpReturnsNothingAndAnUnreadableFileAsksNothing) {
  Step s;
  s.write(R"J({"levels": {}})J");
  s.answer = {false, {}};
  EXPECT_EQ(s.run(s.path), std::nullopt);
  EXPECT_TRUE(s.abandoned);
  EXPECT_FALSE(s.confirmed);
  Step broken;
  broken.write("{not json");
  EXPECT_EQ(broken.run(broken.path), broken.path);
  EXPECT_EQ(broken.asked, 0);
  EXPECT_FALSE(broken.confirmed);
}

TEST(ConfirmStep, EditsAreWrittenWholeAndAFailedWriteKeepsTheOldFile) {
  Step s;
  s.write(R"J({"source": "某某大学", "levels": {}})J");
  s.answer = {true, {{{"spec", "page", "top_cm"}, "2.5"}}};
  EXPECT_EQ(s.run(s.path), s.path);
  std::string text = velmora::testing::read_file(s.path);
  EXPECT_NE(text.find("\"source\": \"某某大学\""), std::string::npos);  // Chinese kept, indent 2
  EXPECT_NE(text.find("\n      \"top_cm\": 2.5,\n      \"top\": 1417"), std::string::npos) << text;

  // A name so long that no temporary file can be made beside it: the write fails for any
  // user, root included.
  Step ro;
  ro.path = ro.dir.file(std::string(240, 'p') + ".json");
  const std::string old = R"J({"levels": {}})J";
  ro.write(old);
  ro.answer = {true, {{{"levels", "body", "zh_font"}, "宋体"}}};
  EXPECT_EQ(ro.run(ro.path), ro.path);
  EXPECT_TRUE(ro.confirmed);
  EXPECT_EQ(velmora::testing::read_file(ro.path), old);
  ASSERT_EQ(ro.debug.size(), 1u);
  EXPECT_EQ(ro.debug[0].rfind("[画像修改保存失败] ", 0), 0u);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(ro.dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(ProfileFile, ALinkIsNotFollowed) {
  velmora::testing::TempDir dir;
  std::string real = dir.file("real.json");
  std::ofstream(real) << R"J({"a": 1})J";
  std::string link = dir.file("vlm_manual_profile_autoload.json");
  std::filesystem::create_symlink(real, link);
  EXPECT_EQ(read_profile_file(link), std::nullopt);
  EXPECT_EQ(read_profile_file(real), Json::parse(R"J({"a": 1})J"));
  // Writing replaces the link itself; the file it pointed to stays as it was.
  write_profile_file(link, Json::parse(R"J({"b": 2})J"));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(velmora::testing::read_file(real), R"J({"a": 1})J");
}

}  // namespace
}  // namespace velmora::gui
