// What the engines put into a tree may hold characters XML forbids, and what a forged part
// holds may be far more than the engines can keep: the serialiser writes only text a reader
// opens, and the parser stops at its bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "xml/element.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::xml {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(XmlForbiddenCharacters, WrittenTextAlwaysParsesBack) {
  struct Case {
    const char* name;
    std::string put;   // the value an engine sets
    std::string back;  // what a reader of the written text gets
  };
  const Case cases[] = {
      {"a control character is dropped", "A\x01" "B", "AB"},
      {"NUL and escape too", std::string("x\0y\x1b" "z", 5), "xyz"},
      {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"DEL and C1 controls are allowed", "a\x7F" "b\xC2\x85" "c", "a\x7F" "b\xC2\x85" "c"},
      {"the noncharacters U+FFFE and U+FFFF are dropped", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "abc"},
      {"U+FFFD itself stays", "a" + FFFD, "a" + FFFD},
      {"a stray byte becomes U+FFFD", "a\xFF" "b", "a" + FFFD + "b"},
      {"a cut-off sequence becomes one U+FFFD per byte", "宋\xE4\xB8", "宋" + FFFD + FFFD},
      {"an encoded surrogate is no character", "a\xED\xA0\x80" "b", "a" + FFFD + FFFD + FFFD + "b"},
      {"an overlong form is no character", "a\xC0\xAF" "b", "a" + FFFD + FFFD + "b"},
      {"Chinese and four-byte characters stay", "宋体𠀀😀", "宋体𠀀😀"},
      {"markup characters are escaped", "<&>\"'", "<&>\"'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Element root("r");
    root.text = c.put;
    Element* child = root.append("c");
    child->set("v", c.put);
    child->tail = c.put;
    const std::string written = serialize(root);
    std::unique_ptr<Element> read;
    ASSERT_NO_THROW(read = parse(written, "写出的部件")) << written;
    EXPECT_EQ(read->text, c.back);
    EXPECT_EQ(read->child(0)->get("v"), c.back);
    EXPECT_EQ(read->child(0)->tail, c.back);
  }
}

TEST(XmlForbiddenCharacters, EscapeHelpersGiveTheSameText) {
  std::string text, attr;
  escape_text(text, "A\x01<\xFF\n");
  escape_attr(attr, "A\x01<\xFF\n");
  EXPECT_EQ(text, "A&lt;" + FFFD + "\n");
  EXPECT_EQ(attr, "A&lt;" + FFFD + "&#10;");
}

// `n` children of the root, each `child`.
std::string doc(std::size_t n, const std::string& child = "<a/>") {
  std::string s = "<r>";
  for (std::size_t i = 0; i < n; ++i) s += child;
  return s + "</r>";
}

// "tree" or the message of the failure.
std::string outcome(const std::function<std::unique_ptr<Element>()>& parse_it) {
  try {
    parse_it();
    return "tree";
  } catch (const Error& e) {
    return e.kind() + ": " + e.message();
  }
}

TEST(XmlLimits, BudgetCountsElementsAttributesWeightsAndText) {
  Limits limits;
  limits.max_units = 100;
  limits.weights = {{"p", 10}};
  limits.counted_label = "段落和元素";
  const std::string refused = "XmlError: 部件 的段落和元素过多，超出本程序能处理的范围，拒绝处理（可能是损坏或恶意构造的文件）";
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {"root and 99 elements: 100 units", doc(99), true},
      {"root and 100 elements", doc(100), false},
      {"attributes count as much", doc(49, "<a b=''/>"), true},
      {"one attribute more", doc(50, "<a b=''/>"), false},
      {"a weighted element counts its weight", doc(9, "<p/>"), true},
      {"ten of them pass the bound", doc(10, "<p/>"), false},
      {"16 bytes of text make a unit", "<r>" + std::string(16 * 99, 'x') + "</r>", true},
      {"one unit of text more", "<r>" + std::string(16 * 100, 'x') + "</r>", false},
      {"attribute values are text", "<r v='" + std::string(16 * 100, 'x') + "'/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = outcome([&] { return parse(c.text, "部件", 1, limits); });
    EXPECT_EQ(whole, c.parses ? "tree" : refused);
    // Read in pieces, the same bound holds.
    std::size_t at = 0;
    auto next = [&]() -> std::string_view {
      if (at >= c.text.size()) return {};
      const std::string_view piece = std::string_view(c.text).substr(at, 7);
      at += piece.size();
      return piece;
    };
    EXPECT_EQ(outcome([&] { return parse_pieces(next, "部件", limits); }), whole);
  }
}

TEST(XmlLimits, ParsingInRunsStopsAtTheSameBound) {
  // Large enough to be parsed in runs: 150,000 paragraphs of one letter under a body, that is
  // 300,002 elements and 150,000 bytes of text, 309,377 units.
  std::string text = "<d><b>";
  for (int i = 0; i < 150000; ++i) text += "<p><t>x</t></p>";
  text += "</b></d>";
  for (std::size_t max_units : {309377u, 309376u, 200000u}) {
    SCOPED_TRACE(max_units);
    Limits limits;
    limits.max_units = max_units;
    const std::string whole = outcome([&] { return parse(text, "部件", 1, limits); });
    EXPECT_EQ(whole == "tree", max_units == 309377u) << whole;
    for (unsigned threads : {2u, 4u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(outcome([&] { return parse(text, "部件", threads, limits); }), whole);
    }
  }
}

TEST(XmlLimits, WellFormedJudgesWithoutATree) {
  EXPECT_TRUE(well_formed("<a><b c='1'/>text</a>"));
  for (const char* bad : {"", "<a>", "<a></b>", "<a>\xff</a>", "<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>", "<w:a/>"})
    EXPECT_FALSE(well_formed(bad)) << bad;
}

}  // namespace
}  // namespace velmora::xml
