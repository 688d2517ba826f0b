#include "base/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/error.h"

namespace velmora {
namespace {

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string objects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"k\":";
  s += "1";
  for (int i = 0; i < depth; ++i) s += "}";
  return s;
}

// The kind and message of the failure of parsing `text`, or "" when it parses.
std::string failure(const std::string& text) {
  try {
    parse_json(text, "画像");
    return "";
  } catch (const Error& e) {
    return e.kind() + ": " + e.message();
  }
}

TEST(Json, NestingIsBoundedAtParseTime) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {"arrays at the limit", arrays(MAX_JSON_DEPTH), true},
      {"objects at the limit", objects(MAX_JSON_DEPTH), true},
      {"arrays one deeper", arrays(MAX_JSON_DEPTH + 1), false},
      {"objects one deeper", objects(MAX_JSON_DEPTH + 1), false},
      {"mixed one deeper", "{\"a\":" + arrays(MAX_JSON_DEPTH) + "}", false},
      {"deep inside a wide document", "[1, 2, {\"x\": " + arrays(MAX_JSON_DEPTH) + "}]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = failure(c.text);
    if (c.parses) {
      EXPECT_EQ(f, "");
    } else {
      EXPECT_EQ(f.rfind("JsonError: 画像 嵌套超过 64 层", 0), 0u) << f;
    }
  }
}

TEST(Json, AHundredThousandBracketsAreRefusedAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(failure(arrays(100000)).find("嵌套超过"), std::string::npos);
  // An unclosed run of brackets is refused by depth, before the parser reaches its end.
  EXPECT_NE(failure(std::string(100000, '[')).find("嵌套超过"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Json, BadTextAndNumbersBeyondADoubleAreJsonErrors) {
  EXPECT_EQ(failure("{\"a\": 1e400}").rfind("JsonError: 画像 含有超出范围的数字", 0), 0u);
  EXPECT_EQ(failure("{not json").rfind("JsonError: 画像 不是有效的 JSON 文本", 0), 0u);
  // What stays inside a double is kept as it is.
  EXPECT_EQ(parse_json("{\"a\": 1e300, \"b\": 18446744073709551615}")["a"].get<double>(), 1e300);
  // Keys keep their order and Chinese text round-trips unescaped.
  EXPECT_EQ(dump_json(parse_json("{\"z\":\"手动\",\"a\":[1]}")), "{\n  \"z\": \"手动\",\n  \"a\": [\n    1\n  ]\n}");
}

}  // namespace
}  // namespace velmora
