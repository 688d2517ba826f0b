/*
 * Pins down how format values from a JSON spec are turned into the values the fixer works with:
 * alignment names, line spacing, plain numbers and centimetre lengths. Each test feeds literal
 * inputs straight to the readers and compares results, with no document involved. The tables
 * matter most for their odd rows, which fix what happens to missing, null, misspelt or unreadable
 * input.
 */
#include "core/fix/fix_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::headings_fix {
namespace {

TEST(FixValuesTest, Align) {
  // Matching is exact: "Center" and " 居中" miss for their capital and leading space, and whatever
  // misses, null and numbers included, becomes "both".
  const std::vector<std::pair<Json, std::string>> cases = {
      {"center", "center"}, {"居中", "center"}, {"both", "both"},   {"两端", "both"},
      {"justify", "both"},  {"left", "left"},   {"左", "left"},     {"right", "right"},
      {"右", "right"},      {"Center", "both"}, {" 居中", "both"},  {"distribute", "distribute"},
      {"start", "left"},    {"end", "right"},   {"thaiDistribute", "thaiDistribute"},
      {"分散", "both"},     {nullptr, "both"},  {3, "both"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in.dump());
    EXPECT_EQ(_align(&in), out);
  }
  // An absent value arrives as a null pointer, unlike the JSON null in the table, yet gives the
  // same default.
  EXPECT_EQ(_align(static_cast<const Json*>(nullptr)), "both");
}

TEST(FixValuesTest, LineSpacing) {
  using L = std::optional<LineSpacing>;
  // Under exact and atLeast, points become twentieths: 12 gives 240, while 20.5 loses its half
  // first and gives 400, not 410. Under auto the value is kept as is, and single yields 240
  // whatever line_val says. A missing or null rule means exact, but an empty one gives no spacing.
  const std::vector<std::pair<std::string, L>> cases = {
      {R"({"line_rule":"exact","line_val":"20磅"})", LineSpacing{"exact", 400}},
      {R"({"line_rule":"exact","line_val":20.5})", LineSpacing{"exact", 400}},
      {R"({"line_rule":"atLeast","line_val":12})", LineSpacing{"atLeast", 240}},
      {R"({"line_rule":"auto","line_val":360})", LineSpacing{"auto", 360}},
      {R"({"line_rule":"exact","line_val":0})", LineSpacing{"exact", 0}},
      {R"({"line_rule":"auto","line_val":0})", LineSpacing{"auto", 0}},
      {R"({"line_rule":"single","line_val":240})", LineSpacing{"auto", 240}},
      {R"({"line_rule":"single","line_val":480})", LineSpacing{"auto", 240}},
      {R"({"line_rule":"single"})", LineSpacing{"auto", 240}},
      {R"({"line_val":22})", LineSpacing{"exact", 440}},
      {R"({"line_val":0})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"line_rule":"exact"})", std::nullopt},
      {R"({"line_rule":"double","line_val":2})", std::nullopt},
      {R"({"line_rule":"","line_val":20})", std::nullopt},
      {R"({"line_rule":null,"line_val":20})", LineSpacing{"exact", 400}},
      {R"({"line_rule":"exact","line_val":"abc"})", std::nullopt},
  };
  for (const auto& [spec, want] : cases) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(_line(parse_json(spec)), want);
  }
}

// The shared readers as the fixer uses them: units stripped, integers kept apart from reals,
// centimetres to twips with ties to the even neighbour.
TEST(FixValuesTest, NumbersAndCentimetres) {
  // The fallback -99 is no case's real reading, so a failed read can't pass for a parsed number.
  auto num = [](const Json& v) { return _num(&v, Number::of_int(-99)); };
  EXPECT_EQ(num(3), Number::of_int(3));
  EXPECT_EQ(num(3.0), Number::of_real(3.0));
  // Text "3.0" reads as an integer, while the JSON real 3.0 above stays real.
  EXPECT_EQ(num("3.0"), Number::of_int(3));
  EXPECT_EQ(num("2字符"), Number::of_int(2));
  EXPECT_EQ(num("1.5倍"), Number::of_real(1.5));
  EXPECT_EQ(num("-0.5cm"), Number::of_real(-0.5));
  EXPECT_EQ(num("１２"), Number::of_int(12));
  EXPECT_EQ(num("磅"), Number::of_int(-99));
  EXPECT_EQ(num("1.2.3"), Number::of_int(-99));
  const Json two_chars = "2字符", abc = "abc";
  EXPECT_EQ(_num_str(&two_chars, "字符"), "2字符");
  EXPECT_EQ(_num_str(&abc), "0");
  // One inch is 2.54 cm or 1440 twips, so 2.5 cm is 1417.3, rounded to 1417. Unlike _num, a unit
  // in the text makes the read fail.
  const std::vector<std::pair<Json, std::optional<long long>>> cm = {
      {2.54, 1440}, {2.5, 1417}, {3, 1701}, {"3", 1701}, {2, 1134}, {3.17, 1797},
      {"3cm", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& [in, out] : cm) {
    SCOPED_TRACE(in.dump());
    EXPECT_EQ(_cm_to_twips(&in), out);
  }
  EXPECT_EQ(round_half_even(12.5), 12);
  EXPECT_EQ(round_half_even(13.5), 14);
  EXPECT_EQ(round_half_even(-0.5), 0);
}

}  // namespace
}  // namespace velmora::headings_fix
