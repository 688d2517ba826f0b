#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/profile/format_profile.h"

namespace velmora::format_profile {
namespace {

TEST(ProfileFileTest, RequirementLookup) {
  const Json profile = {
      {"levels",
       {{"1", {{"sz", 32}}},
        {"2", Json::object()},
        {"3", nullptr},
        {"body", Json::object()},
        {"h1", {{"sz", 99}}},
        {"reference", {{"sz", 21}}}}},
      {"spec",
       {{"page", {{"top_cm", 2.5}}},
        {"cats",
         {{"h1", {{"sz", 30}}},
          {"h2", {{"sz", 28}}},
          {"h3", {{"sz", 24}}},
          {"body", {{"sz", 24}, {"zh_font", "宋体"}}},
          {"abstract", {{"sz", 18}}}}}}},
      {"page", {{"top", "1440"}}}};
  struct Case {
    std::string category;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"1", {{"sz", 32}}},             // own level entry
      {"h1", {{"sz", 32}}},            // same lookup under its category name
      {"2", {{"sz", 28}}},             // empty entry falls back to spec.cats
      {"3", {{"sz", 24}}},             // null entry too
      {"body", {{"sz", 24}, {"zh_font", "宋体"}}},
      {"reference", {{"sz", 21}}},     // other categories: levels only
      {"abstract", Json::object()},    // never spec.cats for them
      {"figure", Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(requirement(profile, c.category), c.expected);
  }
  EXPECT_EQ(heading_requirement(profile, 2), (Json{{"sz", 28}}));
  EXPECT_EQ(heading_requirement(profile, 4), Json::object());
  // Margins come from the comments' spec.page only, never from the template's own page.
  EXPECT_EQ(page_requirement(profile), (Json{{"top_cm", 2.5}}));
  EXPECT_TRUE(page_requirement({{"page", {{"top", "1440"}}}}).is_null());
  // Broken or missing maps read as empty.
  EXPECT_EQ(requirement(nullptr, "1"), Json::object());
  EXPECT_EQ(requirement({{"levels", "x"}, {"spec", {{"cats", 3}}}}, "body"), Json::object());
}

TEST(ProfileFileTest, TypedAccessors) {
  const Json spec = {{"sz", "24"},       {"zh_font", "黑体"}, {"bold", false},
                     {"indent_chars", 2.0}, {"line_val", nullptr}, {"hanging_cm", 0.6},
                     {"before_pt", 2.5}};
  EXPECT_EQ(spec_int(spec, "sz"), 24);  // the confirmation dialog writes sz as text
  EXPECT_EQ(spec_int(spec, "indent_chars"), 2);
  EXPECT_EQ(spec_int(spec, "before_pt"), std::nullopt);
  EXPECT_EQ(spec_int(spec, "line_val"), std::nullopt);
  EXPECT_EQ(spec_int(spec, "zh_font"), std::nullopt);
  EXPECT_EQ(spec_real(spec, "hanging_cm"), 0.6);
  EXPECT_EQ(spec_real(spec, "sz"), 24.0);
  EXPECT_EQ(spec_text(spec, "zh_font"), "黑体");
  EXPECT_EQ(spec_text(spec, "sz"), "24");
  EXPECT_EQ(spec_text(spec, "missing"), std::nullopt);
  EXPECT_EQ(spec_bool(spec, "bold"), false);
  EXPECT_EQ(spec_bool(spec, "sz"), std::nullopt);
  EXPECT_EQ(three_line_verdict({{"tables", {{"threeLine", true}}}}), true);
  EXPECT_EQ(three_line_verdict({{"tables", {{"threeLine", nullptr}}}}), std::nullopt);
  EXPECT_EQ(three_line_verdict(Json::object()), std::nullopt);
  const Json hs = {{"headingStyles", {{"1", {{"styleId", "Heading1"}}}, {"2", "Heading2"}}}};
  EXPECT_EQ(heading_style(hs, 1), (Json{{"styleId", "Heading1"}}));
  EXPECT_EQ(heading_style(hs, 2), Json::object());  // not normalised: no entry to read
  EXPECT_EQ(heading_style(hs, 3), Json::object());
  EXPECT_EQ(heading_style(hs, 0), Json::object());
  EXPECT_TRUE(is_empty_value(nullptr));
  EXPECT_TRUE(is_empty_value(""));
  EXPECT_TRUE(is_empty_value(Json::object()));
  EXPECT_FALSE(is_empty_value(0));
  EXPECT_FALSE(is_empty_value(false));
}

// The file keeps every key, known or not, in its order, and writes Chinese as itself.
TEST(ProfileFileTest, TextRoundTrip) {
  const Json manual = {{"source", "手动填写格式"},
                       {"manual", true},
                       {"comment_count", 0},
                       {"zeta", {{"b", 1}, {"a", 2.0}}},
                       {"levels", {{"reference", {{"hanging_tiers", {{{"digits", 1}, {"cm", 0.6}}}}}}}}};
  const std::string text = profile_text(manual);
  EXPECT_EQ(text.rfind("{\n  \"source\": \"手动填写格式\",\n  \"manual\": true,", 0), 0u);
  EXPECT_NE(text.find("\"a\": 2.0"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(profile_text(parse_json(text)), text);
}

// Only quotes, backslashes and control characters are escaped; reals keep a point or take an
// exponent; empty containers stay on their key's line.
TEST(ProfileFileTest, TextEscapesAndNumbers) {
  const Json p = {{"source", "a\"b\\c\td\ne\x01" "f/模板.docx"},
                  {"nums", {1, 3.0, 0.5, 1e-05, -2, 1e16}},
                  {"empty", {{"o", Json::object()}, {"a", Json::array()}}}};
  const std::string expected = "{\n"
      "  \"source\": \"a\\\"b\\\\c\\td\\ne\\u0001f/模板.docx\",\n"
      "  \"nums\": [\n    1,\n    3.0,\n    0.5,\n    1e-05,\n    -2,\n    1e+16\n  ],\n"
      "  \"empty\": {\n    \"o\": {},\n    \"a\": []\n  }\n"
      "}";
  EXPECT_EQ(profile_text(p), expected);
}

}  // namespace
}  // namespace velmora::format_profile
