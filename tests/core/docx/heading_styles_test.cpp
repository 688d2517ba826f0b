/*
 * Checks that normalize_heading_styles edits a profile in place, wrapping each bare string under
 * headingStyles as an object with a styleId, and leaves other shapes untouched.
 */
#include "core/docx/heading_styles.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::docxutils {
namespace {

TEST(HeadingStylesTest, WrapsStyleIdsInPlace) {
  Json profile = {{"source", "x"},
                  {"headingStyles",
                   {{"1", "Heading1"},
                    {"2", {{"level", 2}, {"styleId", "Heading2"}}},
                    {"3", ""},
                    {"4", nullptr},
                    {"5", 7}}},
                  {"levels", Json::object()}};
  // Held across the call to show that an entry already in object form is not rebuilt or moved.
  const Json* entry2 = &profile["headingStyles"]["2"];
  Json& result = normalize_heading_styles(profile);
  EXPECT_EQ(&result, &profile);
  EXPECT_EQ(profile.dump(),
            R"({"source":"x","headingStyles":{"1":{"styleId":"Heading1"},)"
            R"("2":{"level":2,"styleId":"Heading2"},"3":{"styleId":""},"4":null,"5":7},)"
            R"("levels":{}})");
  EXPECT_EQ(&profile["headingStyles"]["2"], entry2);  // the very same entry object
  // The second pass meets only objects, null and 7, so a wrapped entry must not be wrapped again.
  const std::string once = profile.dump();
  normalize_heading_styles(profile);
  EXPECT_EQ(profile.dump(), once);
}

TEST(HeadingStylesTest, LeavesOtherValuesAlone) {
  // Covers roots that are not objects, a missing headingStyles, and one that is not an object.
  const std::vector<Json> cases = {
      Json::array({"Heading1"}),
      nullptr,
      "Heading1",
      {{"source", "x"}},
      {{"headingStyles", Json::array({"Heading1"})}},
      {{"headingStyles", "Heading1"}},
      {{"headingStyles", nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump());
    Json v = c;
    normalize_heading_styles(v);
    EXPECT_EQ(v, c);
  }
}

}  // namespace
}  // namespace velmora::docxutils
