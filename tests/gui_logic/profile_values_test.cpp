// Reading a profile for the confirmation dialog: key paths, size names, field texts, summary.
#include "gui/profile_values.h"

#include <gtest/gtest.h>

namespace velmora::gui {
namespace {

using Json = nlohmann::ordered_json;

// Reading and writing treat a broken path differently: _deep_get stops and gives null without
// changing anything, while _deep_set builds or replaces whatever blocks the way.
TEST(DeepPath, GetAndSetWalkOnlyObjects) {
  Json p = Json::parse(R"J({"levels": {"body": null}, "spec": null, "x": 3})J");
  // "body" is null, so the walk ends one key early and the missing "sz" reads as null instead of
  // throwing.
  EXPECT_TRUE(_deep_get(p, {"levels", "body", "sz"}).is_null());
  // With no keys to follow, the result is the whole document.
  EXPECT_EQ(_deep_get(p, {}), p);
  EXPECT_TRUE(_deep_get(p, {"x", "y"}).is_null());

  _deep_set(p, {"spec", "page", "top_cm"}, 2.5);  // a null on the way becomes an object
  EXPECT_EQ(p["spec"], Json::parse(R"J({"page": {"top_cm": 2.5}})J"));
  _deep_set(p, {"spec", "page", "left_cm"}, 3);
  EXPECT_EQ(p["spec"]["page"].size(), 2u);  // siblings stay
  _deep_set(p, {"x", "y"}, "v");            // a number on the way is replaced
  EXPECT_EQ(p["x"], Json::parse(R"J({"y": "v"})J"));
  Json fresh = Json::object();
  _deep_set(fresh, {"a", "b"}, true);
  EXPECT_EQ(fresh, Json::parse(R"J({"a": {"b": true}})J"));
}

// A typed size is either a bare number, taken as points, or a Chinese size name; anything else
// gives nullopt, which differs from a typed 0.
TEST(SizeNames, TypedSizesToPoints) {
  // Full-width digits count as digits, and text after a known name is tolerated, so 一号半 gives the
  // 26 points of 一号. A digit in place of the Chinese numeral (5号), a unit suffix (12pt), and the
  // words nan and inf are refused.
  const struct {
    std::optional<std::string> in;
    std::optional<double> pt;
  } cases[] = {
      {std::nullopt, std::nullopt}, {"   ", std::nullopt}, {" 10.5 ", 10.5}, {"１２", 12.0},
      {"小四", 12}, {"小四号", 12}, {"四号", 14}, {"四号字", 14}, {"五号", 10.5},
      {"5号", std::nullopt}, {"小七", std::nullopt}, {"小七号", std::nullopt}, {"一号半", 26},
      {"0", 0.0}, {"-3", -3.0}, {"12pt", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_cn_size_to_pt(c.in), c.pt) << c.in.value_or("<none>");
}

// The path that supplies the value also decides its unit: 21 half-points show as 10.5, 1440 twips
// as 2.54 cm, and a body line of 360 twentieths of a point as 18.
TEST(FieldValue, ShowsEachValueInTheUnitOfItsField) {
  const Json p = Json::parse(R"J({
    "levels": {"body": {"sz": 21, "size": "五号", "line_rule": "auto", "line_val": 360, "zh_font": ""},
               "1": {"sz": "25", "line_rule": "exact", "line_val": 20},
               "2": {"sz": "24.0"}, "3": {"sz": "二十"}},
    "spec": {"body": {"zh_font": 0}, "page": {"top_cm": 2.5}},
    "page": {"top": "1440", "left": 1418, "right": "宽"},
    "body": {"line": "360", "firstLineChars": "200", "font": "宋体"}
  })J");
  // Candidates are tried in order. In the automatic spacing row the search ends at line_val:
  // body.line alone would show 18, but the expected text is empty.
  const struct {
    std::vector<KeyPath> paths;
    std::string shown;
  } cases[] = {
      // 五号 is 10.5 points, not 10; the first candidate decides.
      {{{"levels", "body", "sz"}, {"levels", "body", "size"}}, "10.5"},
      {{{"levels", "1", "sz"}}, "12.5"},
      {{{"levels", "2", "sz"}}, "12"},    // half-points stored as text with a decimal part
      {{{"levels", "3", "sz"}}, "二十"},  // no number: shown as stored
      // An automatic spacing is in 240ths of a line: a points field stays empty.
      {{{"levels", "body", "line_val"}, {"body", "line"}}, ""},
      {{{"levels", "1", "line_val"}}, "20"},
      // The empty text passes to the next candidate; zero is a value.
      {{{"levels", "body", "zh_font"}, {"spec", "body", "zh_font"}}, "0"},
      {{{"spec", "page", "top_cm"}}, "2.5"},
      {{{"page", "top"}}, "2.54"},
      {{{"page", "left"}}, "2.50"},
      {{{"page", "right"}}, "宽"},
      {{{"body", "line"}}, "18"},
      // firstLineChars counts hundredths of a character.
      {{{"body", "firstLineChars"}}, "2"},
      {{{"levels", "abstract", "sz"}, {"headings", "1", "font"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(_field_value(p, c.paths), c.shown) << c.paths.front().back();
}

// Paths are handled as text, so both slash styles and a bare drive prefix must work on whichever
// platform runs the test.
TEST(BaseNoExt, CutsOnlyTheLastComponentsExtension) {
  EXPECT_EQ(_base_no_ext("C:\\论文\\初稿.final.docx"), "C:\\论文\\初稿.final");
  // The only dot belongs to a folder name, so nothing is cut.
  EXPECT_EQ(_base_no_ext("/home/a.b/paper"), "/home/a.b/paper");
  // A leading dot marks a hidden file, not an extension.
  EXPECT_EQ(_base_no_ext("/home/a/.hidden"), "/home/a/.hidden");
  EXPECT_EQ(_base_no_ext("C:paper.doc"), "C:paper");
  EXPECT_EQ(_base_no_ext("paper.docx"), "paper");
}

std::vector<std::string> summary(const char* json) { return _profile_summary(Json::parse(json)); }

TEST(ProfileSummary, LinesForEachPartOfAProfile) {
  EXPECT_EQ(summary("{}"), std::vector<std::string>{"（未从模板提取到明确的格式要求，将按通用规范处理。）"});
  // Neither style nor format appears in the line; the reference entry shows just the default Latin
  // font.
  EXPECT_EQ(summary(R"J({"levels": {"reference": {"style": "gb7714", "format": "sequential"}}})J"),
            std::vector<std::string>{"· 参考文献：英文 Times New Roman(默认)"});
  EXPECT_EQ(summary(R"J({"spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5}}})J"),
            std::vector<std::string>{"· 页边距：上 2.5 下 2.5 左 3.0 右 2.5（厘米）"});
  // Twips become centimetres with two decimals: 1440 / 1440 * 2.54 = 2.54, and 1800 gives 3.175,
  // which prints as 3.17.
  EXPECT_EQ(summary(R"J({"page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"}})J"),
            std::vector<std::string>{"· 页边距：上 2.54 下 2.54 左 3.17 右 3.17（厘米）"});
  // With one twips side missing, the line only says that margins were extracted and shows no
  // numbers.
  EXPECT_EQ(summary(R"J({"page": {"top": "1440", "bottom": "1440", "right": "1800"}})J"),
            std::vector<std::string>{"· 页边距：已提取"});
  // Only some sides given: the missing ones are marked, not invented.
  EXPECT_EQ(summary(R"J({"spec": {"page": {"top_cm": 3}}})J"),
            std::vector<std::string>{"· 页边距：上 3 下 — 左 — 右 —（厘米）"});
  // A left margin alone yields no margin line, unlike the top margin above, so the summary falls
  // back to the notice.
  EXPECT_EQ(summary(R"J({"spec": {"page": {"left_cm": 3}}})J"),
            std::vector<std::string>{"（未从模板提取到明确的格式要求，将按通用规范处理。）"});
  // Values the builder left out are named.
  EXPECT_EQ(summary(R"J({"levels": {"1": {"zh_font": "黑体"}}, "out_of_range": ["levels.1.before_pt 为 2000"]})J"),
            (std::vector<std::string>{"· 一级标题：字体 黑体，英文 Times New Roman(默认)",
                                      "· 未采用（超出范围）：levels.1.before_pt 为 2000"}));
}

TEST(ProfileSummary, BodyAndHeadingsInReadableUnits) {
  // Stored floats keep their decimal (2.0, 20.0), and a line_val without a rule is read as points.
  EXPECT_EQ(summary(R"J({"levels": {"body": {"zh_font": "宋体", "sz": 21, "indent_chars": 2.0, "line_val": 20.0}}})J"),
            std::vector<std::string>{"· 正文：字体 宋体，英文 Times New Roman(默认)，字号 10.5，首行缩进 2.0 字符，行距 20.0 磅"});
  // Automatic spacing counts 240ths of a line: 360 / 240 = 1.5 times.
  EXPECT_EQ(summary(R"J({"levels": {"body": {"line_rule": "auto", "line_val": 360}}})J"),
            std::vector<std::string>{"· 正文：英文 Times New Roman(默认)，行距 1.5 倍"});
  // The template's raw style summary keeps document units: half-points, hundredths, twips.
  EXPECT_EQ(summary(R"J({"body": {"font": "宋体", "size": "24", "firstLineChars": "200", "line": "360"}})J"),
            std::vector<std::string>{"· 正文：字体 宋体，英文 Times New Roman(默认)，字号 12，首行缩进 2 字符，行距 18 磅"});
  // A zero line_val gives no spacing text, and the "line" key beside it is not used instead.
  EXPECT_EQ(summary(R"J({"levels": {"body": {"line_val": 0, "line": "360"}}})J"),
            std::vector<std::string>{"· 正文：英文 Times New Roman(默认)"});
  // Level 2 is empty in both places and gets no line. A size name is shown as stored when there is
  // no sz.
  EXPECT_EQ(summary(R"J({"levels": {"1": {"zh_font": "黑体", "size": "小二", "align": "center", "bold": true},
                                   "2": {}, "3": {"align": "justify"}},
                        "headings": {"2": {}}})J"),
            (std::vector<std::string>{"· 一级标题：字体 黑体，英文 Times New Roman(默认)，字号 小二，对齐 居中，加粗",
                                      "· 三级标题：英文 Times New Roman(默认)，对齐 justify"}));
  // An empty levels entry does not hide the heading's values under spec.h2.
  EXPECT_EQ(summary(R"J({"levels": {"2": {}}, "spec": {"h2": {"zh_font": "楷体"}}})J"),
            std::vector<std::string>{"· 二级标题：字体 楷体，英文 Times New Roman(默认)"});
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "字";
  // Here the level is plain text instead of an object; its leading blanks are dropped before the
  // length limit applies.
  auto lines = _profile_summary(Json{{"levels", {{"toc", "  " + sixty}}}});
  ASSERT_EQ(lines.size(), 1u);
  // The limit is 40 characters, not bytes: 字 takes three bytes in UTF-8, so 120 bytes remain and
  // no character is split.
  EXPECT_EQ(lines[0], "· 目录：" + sixty.substr(0, 40 * 3));
}

}  // namespace
}  // namespace velmora::gui
