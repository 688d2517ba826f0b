/*
 * Pins down how loosely typed JSON settings become usable values: numbers read from text with
 * units, centimetres turned into twips, supplied versus absent values, page margin limits, chapter
 * titles and font names. The readers take a pointer to the JSON value and accept a null pointer,
 * so a value that does not exist gives an empty result just as an unreadable one does. The tests
 * share no state and can run in any order.
 */
#include "core/docx/values.h"

#include <gtest/gtest.h>

#include "base/regex.h"

namespace velmora::docxutils {
namespace {

TEST(Values, LenientNumberReader) {
  struct Row {
    Json in;
    std::optional<Number> want;
  };
  // The kind of result counts as well as its size: the JSON real 3.0 stays real, while the text
  // "3.0" becomes the integer 3. A trailing unit is dropped, but numeric leftovers, as in "1-2" or
  // "1.2.3", reject the whole text.
  const Row rows[] = {
      {3, Number::of_int(3)},
      {3.0, Number::of_real(3.0)},
      {"3.0", Number::of_int(3)},
      {"2字符", Number::of_int(2)},
      {"20磅", Number::of_int(20)},
      {"1.5倍", Number::of_real(1.5)},
      {"-0.5cm", Number::of_real(-0.5)},
      {".5", Number::of_real(0.5)},
      {"１２", Number::of_int(12)},
      {true, Number::of_int(1)},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"磅", std::nullopt},
      {"1-2", std::nullopt},
      {"1.2.3", std::nullopt},
      {"-", std::nullopt},
      {nullptr, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in.dump());
    auto got = read_num(&r.in);
    // ASSERT ends the test on a mismatch, so past this line got and want are both set or both
    // empty and want can be dereferenced.
    ASSERT_EQ(got.has_value(), r.want.has_value());
    if (got) {
      EXPECT_EQ(got->is_int, r.want->is_int);
      EXPECT_DOUBLE_EQ(got->value(), r.want->value());
    }
  }
  EXPECT_FALSE(read_num(nullptr).has_value());
  Json bad = "x";
  EXPECT_EQ(_num(&bad, Number::of_int(7)).i, 7);
}

TEST(Values, NumberTextAndRounding) {
  Json two = "2字符", two_real = 2.0, one_half = 1.5, million = 1000000, abc = "abc";
  EXPECT_EQ(_num_str(&two, "字符"), "2字符");
  EXPECT_EQ(_num_str(&two_real), "2");
  EXPECT_EQ(_num_str(&one_half), "1.5");
  EXPECT_EQ(_num_str(&million), "1e+06");
  EXPECT_EQ(_num_str(&abc), "0");
  EXPECT_EQ(round_half_even(2.5), 2.0);
  EXPECT_EQ(round_half_even(3.5), 4.0);
  EXPECT_EQ(round_half_even(-0.5), -0.0);
  // 10.25 is exact in binary and lies halfway between 10.2 and 10.3, so the even last digit wins.
  EXPECT_DOUBLE_EQ(round_half_even(10.25, 1), 10.2);
}

TEST(Values, CentimetresToTwips) {
  struct Row {
    Json in;
    std::optional<long long> want;
  };
  // A twip is 1/1440 inch, so the result is cm / 2.54 * 1440, rounded: 2.5 gives 1417.3, hence
  // 1417. Unlike read_num, this reader refuses a number with a unit, such as "3cm".
  const Row rows[] = {{2.54, 1440}, {"2.5", 1417}, {3, 1701},       {2, 1134},
                      {3.17, 1797}, {0.12, 68},    {"3cm", std::nullopt}, {"", std::nullopt},
                      {"abc", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in.dump());
    EXPECT_EQ(_cm_to_twips(&r.in), r.want);
  }
  EXPECT_EQ(_cm_to_twips(nullptr), std::nullopt);
}

TEST(Values, PresenceAndAsking) {
  Json obj = {{"zero", 0}, {"zero_text", "0"}, {"empty", ""}, {"null", nullptr},
              {"no", false}, {"map", Json::object()}, {"yes", "宋体"}};
  EXPECT_FALSE(is_given(find_value(obj, "missing")));
  EXPECT_FALSE(is_given(find_value(obj, "null")));
  EXPECT_FALSE(is_given(find_value(obj, "empty")));
  EXPECT_FALSE(is_given(find_value(obj, "map")));
  EXPECT_TRUE(is_given(find_value(obj, "zero")));
  EXPECT_TRUE(is_given(find_value(obj, "zero_text")));
  // The two questions part at zero: a numeric 0 is given but asks for nothing, while the text "0"
  // is a non-empty string and does ask.
  EXPECT_FALSE(asks(find_value(obj, "zero")));
  EXPECT_FALSE(asks(find_value(obj, "no")));
  EXPECT_FALSE(asks(find_value(obj, "empty")));
  EXPECT_TRUE(asks(find_value(obj, "zero_text")));
  EXPECT_TRUE(asks(find_value(obj, "yes")));
  ASSERT_NE(find_value(obj, "null"), nullptr);  // a present null is not a missing key
}

TEST(Values, MarginPairsLeaveHalfThePage) {
  struct Row {
    long long extent, a, b;
    bool fits;
  };
  // The two margins, taken by size, may use up to half the extent: 2976 + 2976 = 5952 fits in A4
  // width and 5954 does not. The rows with the largest long long would overflow a plain signed
  // sum, and they must still answer false.
  const Row rows[] = {
      {A4_WIDTH_TWIPS, 1701, 1417, true},     // 3 cm and 2.5 cm
      {A4_WIDTH_TWIPS, 2976, 2976, true},     // exactly half the width left
      {A4_WIDTH_TWIPS, 2977, 2977, false},    // a twip past it
      {A4_WIDTH_TWIPS, 17008, 1417, false},   // 30 cm typed for 3
      {A4_HEIGHT_TWIPS, -1440, 1440, true},   // a negative top counts by its size
      {A4_HEIGHT_TWIPS, -9000, 0, false},
      {A4_WIDTH_TWIPS, 0, 0, true},
      {0, 0, 0, false},
      {A4_WIDTH_TWIPS, 9223372036854775807LL, 0, false},
      {9223372036854775807LL, 9223372036854775807LL, 9223372036854775807LL, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(margins_leave_room(r.extent, r.a, r.b), r.fits) << r.extent << " " << r.a << " " << r.b;
}

TEST(Values, ChapterCandidates) {
  const text::Regex re(CHAP_CAND);
  for (const char* yes : {"第1章 绪论", "第一篇", "第二编", "第三节", "第１２章"}) {
    EXPECT_TRUE(re.matches(yes)) << yes;
  }
  EXPECT_FALSE(re.matches("第一部分"));
}

// The Chinese and English names of one font are that font; names of other fonts stay apart.
TEST(Values, FontsCompareByIdentity) {
  struct Row {
    const char *a, *b;
    bool same;
  };
  // Case and outer blanks are ignored and a _GB2312 suffix does not make another font, yet
  // "Microsoft YaHei UI" stays apart from "Microsoft YaHei", so a shared prefix is not enough.
  const Row rows[] = {
      {"黑体", "SimHei", true},          {"宋体", " simsun ", true},         {"楷体", "KaiTi", true},
      {"楷体_GB2312", "楷体", true},     {"KaiTi_GB2312", "KaiTi", true},    {"仿宋", "FangSong", true},
      {"仿宋_GB2312", "FangSong", true}, {"微软雅黑", "Microsoft YaHei", true}, {"Times New Roman", "times new roman", true},
      {"黑体", "宋体", false},           {"SimHei", "SimSun", false},         {"楷体", "仿宋", false},
      {"Microsoft YaHei", "Microsoft YaHei UI", false}, {"Arial", "Times New Roman", false},
  };
  for (const Row& r : rows) EXPECT_EQ(same_font(r.a, r.b), r.same) << r.a << " / " << r.b;
  EXPECT_EQ(font_identity("SimHei"), "黑体");
}

}  // namespace
}  // namespace velmora::docxutils
