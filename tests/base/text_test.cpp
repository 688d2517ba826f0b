#include "base/text.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "base/json.h"
#include "base/regex.h"

namespace velmora::text {
namespace {

TEST(Text, StripUsesUnicodeWhiteSpace) {
  EXPECT_EQ(strip("\u3000 宋体\t\u00a0"), "宋体");
  EXPECT_EQ(strip("\u3000\u3000"), "");
  EXPECT_EQ(lstrip("  a b "), "a b ");
  EXPECT_EQ(rstrip("  a b \u3000"), "  a b");
  EXPECT_EQ(remove_space("参 考\u3000文\t献"), "参考文献");
  // A bounded removal stops past the bound: enough to tell a title from a body line.
  EXPECT_EQ(remove_space("参 考\u3000文\t献", 6), "参考文");
  EXPECT_EQ(remove_space("参 考\u3000文\t献", 12), "参考文献");
  EXPECT_EQ(remove_space("a b", 0), "a");
  EXPECT_EQ(strip_view(" \u3000标题 \t"), "标题");
  EXPECT_EQ(strip_view("\u3000 "), "");
  // U+200B is not white space.
  EXPECT_EQ(strip("\u200bx"), "\u200bx");
}

// is_space answers for the code points past U+3000 without asking the Unicode tables; the
// tables agree that none of them is white space.
TEST(Text, NoWhiteSpacePastTheIdeographicSpace) {
  EXPECT_TRUE(is_space(0x3000));
  for (utf8proc_int32_t cp = 0x3001; cp <= 0x10FFFF; ++cp) {
    const auto cat = utf8proc_category(cp);
    ASSERT_FALSE(cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
                 cat == UTF8PROC_CATEGORY_ZP)
        << std::hex << cp;
  }
}

TEST(Text, CodePointLengthAndSlices) {
  EXPECT_EQ(length("摘要abc"), 5u);
  EXPECT_EQ(slice("摘要abc", 1, 3), "要a");
  EXPECT_EQ(slice("摘要abc", -2), "bc");
  EXPECT_EQ(slice("摘要", 5), "");
  EXPECT_EQ(left("第一章绪论", 3), "第一章");
  EXPECT_EQ(last_cp("绪论。"), U'。');
  EXPECT_EQ(first_cp(""), 0u);
}

TEST(Text, LowerIsUnicode) {
  EXPECT_EQ(lower("ABSTRACT Ä"), "abstract ä");
  EXPECT_EQ(lower("ＡＢＣ"), "ａｂｃ");
}

TEST(Text, DigitsIncludeFullWidthAndOtherScripts) {
  EXPECT_EQ(digit_value(U'３'), 3);
  EXPECT_EQ(digit_value(U'٧'), 7);
  EXPECT_EQ(digit_value(U'𝟗'), 9);  // mathematical digits run in adjacent blocks of ten
  EXPECT_EQ(digit_value(U'一'), -1);
  EXPECT_EQ(parse_digits("１２"), 12);
  EXPECT_FALSE(parse_digits("12a"));
  EXPECT_FALSE(parse_digits(""));
  EXPECT_EQ(parse_int(" -42 "), -42);
  EXPECT_FALSE(parse_int("99999999999999999999999"));
  EXPECT_DOUBLE_EQ(*parse_float("2.54"), 2.54);
  EXPECT_DOUBLE_EQ(*parse_float("３.５"), 3.5);
  EXPECT_FALSE(parse_float("3cm"));
  EXPECT_FALSE(parse_float("inf"));
}

TEST(Text, SplitLinesLikePython) {
  EXPECT_EQ(splitlines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(splitlines("a\u2028b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitlines("").empty());
  EXPECT_EQ(split("a//b//", "//"), (std::vector<std::string>{"a", "b", ""}));
}

TEST(Text, InvalidUtf8NeverCrashes) {
  std::string bad = "ab\xff\xfe" "c";
  EXPECT_FALSE(is_valid_utf8(bad));
  EXPECT_EQ(length(bad), 5u);
  EXPECT_EQ(strip(bad), bad);
  EXPECT_TRUE(is_valid_utf8("宋体"));
}

// strip reads the end backwards; every ending must come out as reading the text forward
// (invalid bytes one U+FFFD each) makes it.
TEST(Text, StripFromTheEndReadsSequencesAsForward) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ideographic space", "文\u3000\u3000", "文"},
      {"four-byte character kept", "a \U0001F600 ", "a \U0001F600"},
      {"no-break space after a stray byte", "a\xff\u00a0", "a\xff"},
      {"space bytes taken by a broken sequence stay", "a\xe3\x80", "a\xe3\x80"},
      {"stray continuation byte after a space", "a \x80", "a \x80"},
      {"a valid space then extra continuation", "a\xe3\x80\x80\x80", "a\xe3\x80\x80\x80"},
      {"lone lead byte", " \xe3", "\xe3"},
      {"only continuation bytes", "\x80\x80\x80\x80 ", "\x80\x80\x80\x80"},
      {"overlong space is no space", "a\xc0\xa0", "a\xc0\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip(c.in), c.out);
  }
  EXPECT_EQ(strip_chars("：标题：:", U"：:"), "标题");
}

TEST(Text, FoldedHeadIsTheStartOfTheFoldedText) {
  EXPECT_EQ(folded_head(" R e\u3000FERENCES and notes", 10), "references");
  EXPECT_EQ(folded_head("参 考", 10), "参考");
  EXPECT_EQ(folded_head("\u3000 ", 4), "");
  EXPECT_EQ(folded_head("ab\xff", 3), "ab\ufffd");
  const std::string long_text = "参考文献" + std::string(100000, 'x');
  EXPECT_EQ(folded_head(long_text, 5), "参考文献x");
}

TEST(Text, RealsKeepAPoint) {
  EXPECT_EQ(format_real(3.0), "3.0");
  EXPECT_EQ(format_real(420.0 / 567.0), "0.7407407407407407");
  EXPECT_EQ(format_real(2.54), "2.54");
  // Whole tens keep their positional form, as Python prints them.
  EXPECT_EQ(format_real(20.0), "20.0");
  EXPECT_EQ(format_real(-120.0), "-120.0");
  EXPECT_EQ(format_real(1e15), "1000000000000000.0");
  EXPECT_EQ(format_real(1e16), "1e+16");
  EXPECT_EQ(format_real(1.5e-5), "1.5e-05");
  EXPECT_EQ(format_real(0.0001), "0.0001");
  EXPECT_EQ(format_real(0.0), "0.0");
  EXPECT_EQ(format_real(123.456), "123.456");
  Json j = Json::object();
  j["a"] = 3.0;
  j["b"] = "宋体";
  j["c"] = 12;
  EXPECT_EQ(dump_json(j), "{\n  \"a\": 3.0,\n  \"b\": \"宋体\",\n  \"c\": 12\n}");
  EXPECT_THROW(parse_json("{", "配置"), std::exception);
}

TEST(Regex, UnicodeClassesAndAnchoring) {
  static const Regex heading(R"(^(\d{1,3})(?:\.(\d{1,3}))?)");
  auto m = heading.match("１.２ 研究");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), "１");
  EXPECT_EQ(m->str(2), "２");
  static const Regex space(R"(\s+)");
  EXPECT_EQ(space.sub("", "参\u3000考 文献"), "参考文献");
  static const Regex word("b");
  EXPECT_FALSE(word.match("ab"));
  EXPECT_TRUE(word.search("ab"));
  static const Regex end_dollar("x$");
  EXPECT_TRUE(end_dollar.search("ax\n"));  // $ also before a final line feed
  static const Regex grp(R"((\d)(\w)?)");
  auto g = grp.match("1");
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->has(2));
  EXPECT_EQ(g->str(2), "");
}

TEST(Regex, SubFindAllAndSplit) {
  static const Regex r(R"((\d+)\.(\d+))");
  EXPECT_EQ(r.sub(R"(\2.\1)", "1.5 and 2.25"), "5.1 and 25.2");
  EXPECT_EQ(r.count("1.5 2.5 x"), 2u);
  static const Regex empty("x*");
  EXPECT_EQ(empty.sub("-", "ab"), "-a-b-");
  static const Regex comma("[，,]");
  EXPECT_EQ(comma.split("a，b,c"), (std::vector<std::string>{"a", "b", "c"}));
  static const Regex ci("abc", Regex::IGNORECASE);
  EXPECT_TRUE(ci.match("ABC"));
  // A subject with invalid UTF-8 does not match rather than crash.
  EXPECT_FALSE(r.search("1.5\xff"));
}

// A walk over all matches checks the subject's UTF-8 once, not at every match: the results
// over a valid text are those of single searches, and a broken byte anywhere still means no
// match at all (never a match read past a bad sequence).
TEST(Regex, WalksOverAllMatchesCheckTheSubjectOnce) {
  static const Regex han(R"([\x{4e00}-\x{9fff}]+|(?<=a)b)");
  std::string s, replaced;
  for (int i = 0; i < 2000; ++i) {
    s += "中文 ab ";
    replaced += "字 a字 ";
  }
  const auto all = han.find_all(s);
  ASSERT_EQ(all.size(), 4000u);
  EXPECT_EQ(all[1].str(), "b");
  EXPECT_EQ(all.back().str(), "b");
  EXPECT_EQ(han.sub("字", s), replaced);
  EXPECT_EQ(han.sub_fn([](const Match& m) { return "<" + m.str() + ">"; }, "x中文ab"), "x<中文>a<b>");
  for (const std::string bad : {"\xff中文 ab", "中文 ab\xe4\xb8", "中\xc0\x80文"}) {
    EXPECT_TRUE(han.find_all(bad).empty());
    EXPECT_EQ(han.sub("-", bad), bad);
  }
  // Empty matches step over whole characters.
  static const Regex empty("x*");
  EXPECT_EQ(empty.sub("-", "中文"), "-中-文-");
}

}  // namespace
}  // namespace velmora::text
