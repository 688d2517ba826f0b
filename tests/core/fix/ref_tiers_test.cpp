/*
 * Checks how a reference entry gets its hanging indent from the number it starts with. The digits
 * of that number are counted, the count selects a tier of the spec, and the tier's indent replaces
 * the general one in a copy, leaving the spec itself untouched. A spec without tiers comes back
 * unchanged.
 */
#include "core/fix/ref_tiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::headings_fix {
namespace {

TEST(RefTiersTest, TierByNumberWidth) {
  const Json base = parse_json(
      R"({"sz":21,"hanging_cm":0.6,"hanging_chars":2,"hanging_tiers":[{"digits":1,"cm":0.6},{"digits":2,"cm":0.74},{"digits":3,"cm":0.9}]})");
  const std::string before = base.dump();
  // Full-width digits and leading zeros count as digits. Four digits exceed the widest tier and
  // take it, 0.9. An entry without a number gets the one-digit tier.
  const std::vector<std::pair<std::string, double>> cases = {
      {"[1] 张三", 0.6},      {"[12] 李四", 0.74},   {"[123] 王五", 0.9},  {"12. x", 0.74},
      {"（12）x", 0.74},      {"12、x", 0.74},       {"[ 12 ] x", 0.74},  {"[1234] x", 0.9},
      {"Smith J. x", 0.6},    {"2020年 报告", 0.9},  {"１２. 全角", 0.74}, {"01 x", 0.74},
  };
  for (const auto& [t, cm] : cases) {
    SCOPED_TRACE(t);
    Json got = _ref_entry_spec_for_text(t, base);
    EXPECT_EQ(got["hanging_cm"].get<double>(), cm);
    EXPECT_FALSE(got.contains("hanging_chars"));
    EXPECT_EQ(got["sz"], 21);
    EXPECT_TRUE(got.contains("hanging_tiers"));
  }
  EXPECT_EQ(base.dump(), before);
  EXPECT_EQ(_ref_number_digits("12345 x"), 4);
  EXPECT_EQ(_ref_number_digits("  [7]"), 1);
  EXPECT_FALSE(_ref_number_digits("abc"));
}

TEST(RefTiersTest, CharsTiersAndNoTiers) {
  // The two-digit tier has both units, and chars wins over cm.
  Json chars = parse_json(
      R"({"hanging_cm":0.6,"hanging_tiers":[{"digits":2,"chars":3,"cm":1},{"digits":1,"chars":2}]})");
  Json got = _ref_entry_spec_for_text("[5] x", chars);  // out of order: matched by digits
  EXPECT_EQ(got["hanging_chars"], 2);
  EXPECT_FALSE(got.contains("hanging_cm"));
  EXPECT_EQ(_ref_entry_spec_for_text("[15] x", chars)["hanging_chars"], 3);

  // A tier with no indent still sets hanging_cm, to null.
  Json neither = parse_json(R"({"hanging_tiers":[{"digits":1}]})");
  Json n = _ref_entry_spec_for_text("[1] x", neither);
  EXPECT_TRUE(n.contains("hanging_cm"));
  EXPECT_TRUE(n["hanging_cm"].is_null());

  for (const char* s : {R"({"hanging_cm":0.74})", R"({"hanging_cm":0.74,"hanging_tiers":[]})",
                        "null", "{}"}) {
    SCOPED_TRACE(s);
    Json b = parse_json(s);
    EXPECT_EQ(_ref_entry_spec_for_text("[12] x", b), b);
  }
}

}  // namespace
}  // namespace velmora::headings_fix
