/*
 * Checks how run, paragraph and style properties are read from WordprocessingML and how a style
 * inherits values along its basedOn chain. The property readers get small fragments parsed in
 * memory, the loading functions get packages written to a temporary directory, and most chain
 * tests fill a StyleTable by hand so that cycles and gaps can be placed exactly. The later tests
 * parse whole documents and compare the records made for paragraphs, margins and tables. Two tests
 * hold the result against a second computation: a plain walk up the chain, and the same body read
 * one level deeper. Parsed trees stay in scope while records are used, because several checks go
 * back through a record's elem.
 */
#include "core/docx/styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/punct.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

// The root declares the w prefix, so the inner text can use w: names without declaring them. The
// root also stands in for w:rPr, w:pPr or the styles element, since the readers look at the
// children of the element they are given. The caller owns the tree and must hold it while using
// the raw pointer.
std::unique_ptr<xml::Element> frag(const std::string& inner) {
  return xml::parse("<w:x xmlns:w=\"" + W + "\">" + inner + "</w:x>");
}

TEST(RunProps, ReadsFontsSizeAndBold) {
  struct Case {
    const char* rpr;
    std::optional<bool> bold;
  };
  // Bold has three states. An element without w:val means true, the values 0, false and off mean
  // false, and a missing w:b leaves the field unset. Unset must stay distinct from false, because
  // chain resolution moves on past an unset value but stops at a false one.
  const std::vector<Case> cases = {
      {"<w:b/>", true},          {"<w:b w:val=\"0\"/>", false}, {"<w:b w:val=\"false\"/>", false},
      {"<w:b w:val=\"off\"/>", false}, {"<w:b w:val=\"1\"/>", true},  {"<w:b w:val=\"on\"/>", true},
      {"<w:i/>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rpr);
    auto e = frag(c.rpr);
    EXPECT_EQ(_rpr_to_dict(e.get()).bold, c.bold);
  }
  // One of the font attributes is given, so has_fonts records that w:rFonts was there while the
  // missing names stay unset. Sizes remain strings in half-points, which makes 24 a 12 pt font.
  auto e = frag("<w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"24\"/>");
  RunProps p = _rpr_to_dict(e.get());
  EXPECT_TRUE(p.has_fonts);
  EXPECT_EQ(p.ascii, "Arial");
  EXPECT_FALSE(p.eastAsia);
  EXPECT_FALSE(p.hAnsi);
  EXPECT_EQ(p.sz, "24");
  // Null is accepted and gives an empty record, so the result of a failed find can be passed
  // straight in, as defaults_of does.
  EXPECT_TRUE(_rpr_to_dict(nullptr).empty());
}

TEST(ParaProps, IndentCasesSpacingAndAlignment) {
  // One indent case is chosen per paragraph. hangingChars decides by being present, even with the
  // value 0, so the firstLine of 480 in the same element is not recorded, while leftChars is.
  auto hc = frag("<w:ind w:hangingChars=\"0\" w:leftChars=\"200\" w:firstLine=\"480\"/>");
  ParaProps a = _ppr_to_dict(hc.get());
  EXPECT_EQ(a.indent, IndentCase::HangingChars);
  EXPECT_EQ(a.hangingChars, "0");
  EXPECT_EQ(a.leftChars, "200");
  EXPECT_FALSE(a.firstLine);

  // With neither a hanging nor a first-line attribute the case falls to FirstLine, and the left
  // indent of 420 is not recorded. The hanging case below does keep left.
  auto left_only = frag("<w:ind w:left=\"420\"/>");
  ParaProps b = _ppr_to_dict(left_only.get());
  EXPECT_EQ(b.indent, IndentCase::FirstLine);
  EXPECT_FALSE(b.firstLineChars);
  EXPECT_FALSE(b.left);

  // A w:spacing without w:lineRule sets line and has_spacing but leaves lineRule unset, so a
  // reader can tell a missing rule from a written one.
  auto hanging = frag("<w:ind w:hanging=\"420\" w:left=\"420\"/><w:spacing w:line=\"360\"/>"
                      "<w:jc w:val=\"center\"/>");
  ParaProps c = _ppr_to_dict(hanging.get());
  EXPECT_EQ(c.indent, IndentCase::Hanging);
  EXPECT_EQ(c.hanging, "420");
  EXPECT_EQ(c.left, "420");
  EXPECT_TRUE(c.has_spacing);
  EXPECT_EQ(c.line, "360");
  EXPECT_FALSE(c.lineRule);
  EXPECT_EQ(c.jc, "center");
}

// Holds one awkward case per style: H1 has an empty eastAsia and switches bold off, A and B are
// based on each other, Normal is defined twice, and the last style has no styleId.
const char* STYLES =
    "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"
    "<w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:eastAsia=\"\"/><w:sz w:val=\"32\"/>"
    "<w:b w:val=\"0\"/></w:rPr></w:style>"
    "<w:style w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
    "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:rPr><w:sz w:val=\"18\"/></w:rPr></w:style>"
    "<w:style w:styleId=\"Normal\"><w:name w:val=\"Normal again\"/>"
    "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
    "<w:style><w:name w:val=\"no id\"/></w:style>";

TEST(StyleTable, ChainResolutionAndEffectiveProps) {
  velmora::testing::TempDir dir;
  std::string path = velmora::testing::make_docx(
      dir.file("s.docx"),
      {.body = velmora::testing::para("正文") + velmora::testing::para("标题", "H1") +
               velmora::testing::para("x", "Missing") + velmora::testing::para("y", "A") +
               "<w:p><w:r><w:rPr><w:sz w:val=\"21\"/><w:rFonts w:eastAsia=\"\"/></w:rPr>"
               "<w:t>z</w:t></w:r></w:p>",
       .styles = STYLES});
  // The same package is read twice, here for its styles and further down for its paragraphs, so
  // both sides of the resolution come from one file.
  StyleTable st = load_styles(path);
  // STYLES has six w:style elements and two of them share the id Normal, which leaves 6 - 1 = 5
  // entries.
  ASSERT_EQ(st.size(), 5u);  // repeated Normal keeps its first place
  EXPECT_EQ(st.items()[0].first, "Normal");
  // The repeated id keeps its position but takes the later definition's content. Normal therefore
  // has neither the bold nor the Times New Roman of its first definition.
  EXPECT_EQ(st.get("Normal")->name, "Normal again");
  // A style without an id is stored under the unset key instead of being dropped, and an unset
  // OptStr finds it again.
  EXPECT_EQ(st.items()[4].first, std::nullopt);
  EXPECT_EQ(st.get(OptStr())->name, "no id");

  // H1 sets 32 itself, which hides the 24 of Normal. Its eastAsia is an empty string, which counts
  // as not set, so the font comes from Normal.
  RunProps h1 = _style_chain_rpr(OptStr("H1"), st);
  EXPECT_EQ(h1.sz, "32");
  EXPECT_EQ(h1.eastAsia, "宋体");  // "" in the nearer style falls through
  // A has no run properties, so the walk goes on to B and finds 18 there. B points back to A,
  // whose id was already met.
  EXPECT_EQ(_style_chain_rpr(OptStr("A"), st).sz, "18");  // cycle ends

  auto loaded = load(path);
  auto paras = paragraphs(*loaded.root);
  // Fills eff_sz and eff_font of the records in place, from the paragraph's own run first and its
  // style chain after that. The style table has to be loaded before this call.
  effective_text_props(paras, st);
  ASSERT_EQ(paras.size(), 5u);
  // This paragraph was built without a style name and ends up with the size and font of Normal.
  EXPECT_EQ(paras[0].eff_sz, "24");
  EXPECT_EQ(paras[0].eff_font, "宋体");
  EXPECT_EQ(paras[1].eff_sz, "32");
  EXPECT_EQ(paras[2].eff_sz, "");  // unknown style: no chain, no Normal fallback
  EXPECT_EQ(paras[3].eff_sz, "18");
  // The run's own 21 wins over the 24 of Normal. Its empty eastAsia falls through as it does
  // inside a chain, so the font is the one Normal gives.
  EXPECT_EQ(paras[4].eff_sz, "21");
  EXPECT_EQ(paras[4].eff_font, "宋体");
  // rpr keeps what the run itself says, so bold stays unset here whatever the styles define.
  EXPECT_FALSE(paras[4].rpr.bold);
}

TEST(StyleTable, BoldFalseInNearerStyleWins) {
  StyleTable st;
  StyleRecord base, child;
  base.rPr.bold = true;
  child.rPr.bold = false;
  // The child is tied to its parent by id alone, so the table can be filled in any order as long
  // as both are present when the chain is asked.
  child.basedOn = "base";
  st.put(OptStr("base"), base);
  st.put(OptStr("child"), child);
  // An explicit false ends the search. Testing the value for truth instead of for presence would
  // walk on and return the true of base.
  EXPECT_EQ(_style_chain_rpr(OptStr("child"), st).bold, false);
}

// Cycles, self references and ids the table lacks, asked in every order: what each style
// sees is what the walk from it finds (nearest style first, ending where an id repeats).
TEST(StyleChains, CyclesAndGapsAnswerAsTheWalkFromEachStyle) {
  // Builds a new table on every call. Answers are kept per table, so reusing one for the second
  // order would leave nothing to compute and hide a dependence on the order of the questions.
  auto table = [] {
    StyleTable st;
    auto add = [&st](const char* id, OptStr based, OptStr sz, OptStr east) {
      StyleRecord r;
      r.basedOn = std::move(based);
      r.rPr.sz = std::move(sz);
      r.rPr.eastAsia = std::move(east);
      st.put(OptStr(id), r);
    };
    add("A", "B", std::nullopt, "黑体");  // A -> B -> C -> A
    add("B", "C", std::nullopt, std::nullopt);
    add("C", "A", "28", "宋体");
    add("D", "A", std::nullopt, std::nullopt);  // leads into the cycle
    add("Self", "Self", "20", std::nullopt);
    add("Gap", "Missing", std::nullopt, "楷体");
    return st;
  };
  struct Case {
    const char* from;
    OptStr sz, east;
  };
  // Expected values follow the nearest style. A has its own 黑体 and takes 28 from C two steps on; B
  // meets C before A, so it gets 宋体; D passes through A and sees what A sees. Self finds its own
  // 20 before its id repeats, and Gap keeps its 楷体 although its base is not in the table.
  const Case cases[] = {
      {"A", "28", "黑体"}, {"B", "28", "宋体"}, {"C", "28", "宋体"}, {"D", "28", "黑体"},
      {"Self", "20", std::nullopt}, {"Gap", std::nullopt, "楷体"}, {"Missing", std::nullopt, std::nullopt},
  };
  // Each order leaves different answers known when the next question comes.
  for (bool reverse : {false, true}) {
    const StyleTable st = table();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // For seven cases the reversed index runs from 6 down to 0, so the id the table lacks is
      // asked first and A last.
      const Case& c = cases[reverse ? std::size(cases) - 1 - i : i];
      SCOPED_TRACE(std::string(c.from) + (reverse ? " (asked last to first)" : ""));
      const RunProps r = _style_chain_rpr(OptStr(c.from), st);
      EXPECT_EQ(r.sz, c.sz);
      EXPECT_EQ(r.eastAsia, c.east);
    }
  }
}

// The answers kept for a table follow it: a style added or replaced after a question is seen
// by the next one, and a copy changed on its own leaves the original's answers alone.
TEST(StyleChains, AChangedTableIsAnsweredAfresh) {
  StyleTable st;
  StyleRecord base, child;
  base.rPr.sz = "24";
  child.basedOn = "base";
  st.put(OptStr("base"), base);
  st.put(OptStr("child"), child);
  EXPECT_EQ(_style_chain_rpr(OptStr("child"), st).sz, "24");
  // The copy is taken after child has been answered, so it starts from a table that already knows
  // 24. Both must then go separate ways: the original has to drop that answer, the copy has to
  // keep giving it.
  const StyleTable before = st;
  base.rPr.sz = "32";
  st.put(OptStr("base"), base);
  // The style that changed is base, yet the question is about child. Replacing a style must
  // therefore also renew the answers of the styles that inherit from it.
  EXPECT_EQ(_style_chain_rpr(OptStr("child"), st).sz, "32");
  EXPECT_EQ(_style_chain_rpr(OptStr("child"), before).sz, "24");
  StyleRecord heading;
  heading.name = "heading 2";
  st.put(OptStr("h"), heading);
  // Moves child to another parent. The level now comes from the name "heading 2" of the new
  // parent, while the copy still leads to base, which gives no level.
  child.basedOn = "h";
  st.put(OptStr("child"), child);
  EXPECT_EQ(heading_style_level(OptStr("child"), &st), 2);
  EXPECT_EQ(heading_style_level(OptStr("child"), &before), std::nullopt);
}

// A chain 20,000 styles deep, and a cycle of 20,000: every style of either sees the one style
// far down that sets each value.
TEST(StyleChains, TwentyThousandDeep) {
  // Deep enough that a resolver making one nested call per style would need 20,000 of them, which
  // could exhaust the stack.
  constexpr int N = 20000;
  for (bool cycle : {false, true}) {
    SCOPED_TRACE(cycle ? "cycle" : "chain");
    StyleTable st;
    for (int i = 0; i < N; ++i) {
      StyleRecord r;
      // Every style points to the one numbered just below it. In the cycle s0 also points to
      // s19999, which closes the ring; in the chain s0 has no base.
      if (i > 0 || cycle) r.basedOn = "s" + std::to_string(i > 0 ? i - 1 : N - 1);
      // The comma operators put all three assignments under the one condition, so no style but s0
      // carries values.
      if (i == 0) r.rPr.sz = "21", r.numId = "4", r.outlineLvl = "1";
      st.put(OptStr("s" + std::to_string(i)), r);
    }
    // The style farthest from s0 comes first, when the table has answered nothing yet. The nearer
    // ones are then asked of a table that may already hold their answers.
    for (int i : {N - 1, N / 2, 1, 0}) {
      const OptStr id = "s" + std::to_string(i);
      EXPECT_EQ(_style_chain_rpr(id, st).sz, "21") << i;
      // Outline levels count from 0 and heading levels from 1, so the "1" in s0 reads as level 2.
      EXPECT_EQ(heading_style_level(id, &st), 2) << i;
      EXPECT_TRUE(is_list_numbered(std::nullopt, id, &st)) << i;
    }
  }
}

// Random tables, with cycles, self references and missing ids, asked in a random order: every
// chained answer equals that of a plain walk from the style.
TEST(StyleChains, AnswersEqualAPlainWalkOnRandomTables) {
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be repeated. What std::shuffle does with them is up to the standard library, so the order of
  // questions may differ between platforms.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    const int n = 1 + static_cast<int>(rng() % 60);
    StyleTable st;
    // Gives one of the listed values, an unset value or an empty string, with about equal chance.
    // Three sizes make five outcomes. Unset and empty are kept apart because fonts and sizes skip
    // an empty string while numbering stops at it.
    auto pick = [&](const std::vector<std::string>& from) -> OptStr {
      const std::size_t k = rng() % (from.size() + 2);
      if (k == from.size()) return std::nullopt;
      if (k == from.size() + 1) return std::string();
      return from[k];
    };
    for (int i = 0; i < n; ++i) {
      StyleRecord r;
      // Values below n name a style of the table, possibly this one or one not yet added, which is
      // how self references and cycles arise. The value n gives an id that is not there, and the
      // two values above it give no base.
      const int up = static_cast<int>(rng() % (n + 3));
      if (up < n) r.basedOn = "s" + std::to_string(up);
      else if (up == n) r.basedOn = "missing";
      r.rPr.sz = pick({"20", "24", "32"});
      r.rPr.eastAsia = pick({"宋体", "黑体"});
      r.rPr.eastAsiaTheme = pick({"minorEastAsia"});
      if (rng() % 3 == 0) r.rPr.bold = rng() % 2 == 0;
      r.numId = pick({"0", "5"});
      r.numIlvl = pick({"1"});
      r.outlineLvl = pick({"0", "2", "9", "x"});
      if (rng() % 5 == 0) r.name = "heading " + std::to_string(1 + rng() % 3);
      st.put(OptStr("s" + std::to_string(i)), r);
    }
    // The walk from `id`: the styles met, nearest first, until an id repeats or is missing.
    auto walk = [&](const std::string& id) {
      // These pointers lead into the table, so the walk is used after the table has been filled
      // and nothing is put into it afterwards.
      std::vector<const StyleRecord*> met;
      std::set<std::string> seen;
      // The condition does two jobs: it stops at an unset or empty id, and insert reports false
      // for an id already met, which ends a cycle. The step to the next style is the last
      // statement of the body.
      for (OptStr cur = id; non_empty(cur) && seen.insert(*cur).second;) {
        const StyleRecord* r = st.get(cur);
        if (!r) break;
        met.push_back(r);
        cur = r->basedOn;
      }
      return met;
    };
    // A shuffled list of the indices asks about each style once, so answers may be known from any
    // part of a chain when the next question comes.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) {
      const std::string id = "s" + std::to_string(i);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + id);
      const std::vector<const StyleRecord*> met = walk(id);
      OptStr sz, east, num, ilvl;
      std::optional<bool> bold;
      // The outer optional tells whether some style has settled the question, the inner one holds
      // the level. A style can settle it with "no level", and that must stop the search just as a
      // number does.
      std::optional<std::optional<int>> level;
      for (const StyleRecord* r : met) {
        // Size and font skip empty strings, while bold, numId and ilvl take the first value that
        // is set, whether false or empty. Using one test for both groups would give different
        // answers.
        if (!non_empty(sz) && non_empty(r->rPr.sz)) sz = r->rPr.sz;
        if (!non_empty(east) && non_empty(r->rPr.eastAsia)) east = r->rPr.eastAsia;
        if (!bold) bold = r->rPr.bold;
        if (!num) num = r->numId;
        if (!ilvl) ilvl = r->numIlvl;
        if (!level) {
          // The name is looked at before the outline level, so "heading 2" decides even in a style
          // with outlineLvl "0". The 8 is the length of "heading " with its space, which leaves
          // the digit. An outline level of "9" settles on no level, while "x" settles nothing and
          // the walk goes on.
          if (r->name) level = std::optional<int>(std::stoi(r->name->substr(8)));
          else if (r->outlineLvl == "0") level = std::optional<int>(1);
          else if (r->outlineLvl == "2") level = std::optional<int>(3);
          else if (r->outlineLvl == "9") level = std::optional<int>();
        }
      }
      const RunProps chain = _style_chain_rpr(OptStr(id), st);
      EXPECT_EQ(chain.sz, sz);
      EXPECT_EQ(chain.eastAsia, east);
      EXPECT_EQ(chain.bold, bold);
      const ChainNumbering& numbering = style_chain_numbering(OptStr(id), st);
      EXPECT_EQ(numbering.num_id, num);
      EXPECT_EQ(numbering.ilvl, ilvl);
      // Joins the two ways of having no level, never settled and settled as none, into the one
      // unset value the function returns.
      EXPECT_EQ(heading_style_level(OptStr(id), &st), level.value_or(std::nullopt));
    }
  }
}

TEST(StyleXml, StandsAloneAndMatchesIdExactly) {
  velmora::testing::TempDir dir;
  std::string path = velmora::testing::make_docx(dir.file("s.docx"), {.body = "", .styles = STYLES});
  // The w prefix is declared outside the style in the part, so the returned text has to carry the
  // declaration itself. The parse below would fail without it.
  std::string h1 = style_xml(path, "H1");
  ASSERT_FALSE(h1.empty());
  auto e = xml::parse(h1);
  EXPECT_EQ(e->get(w("styleId")), "H1");
  // Ids are compared with their case. An id that is not found gives an empty string, not an
  // exception.
  EXPECT_EQ(style_xml(path, "h1"), "");
  // A package built without any styles text loads as an empty table.
  EXPECT_EQ(load_styles(velmora::testing::make_docx(dir.file("n.docx"), {})).size(), 0u);
}

TEST(Fonts, ChineseFontTest) {
  struct Case {
    const char* name;
    bool cjk;
  };
  // Spaces around a name are ignored, the ideographic space U+3000 included, and so is letter
  // case. A name that is empty or blank is not a Chinese font.
  const std::vector<Case> cases = {
      {" 宋体\u3000", true},   {"SimSun", true},      {"SIMSUN", true},
      {"Microsoft YaHei UI", true}, {"Fahrenheit", true}, {"仿宋_GB2312", true},
      {"楷体_GB2312", true},   {"方正小标宋简体", true}, {"Arial", false},
      {"Times New Roman", false}, {"", false},        {"   ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_cjk_font(c.name), c.cjk);
  }
  // A Chinese or empty name gives no Latin font. Other names come back unchanged, and a single
  // space counts as one of them because nothing is trimmed here.
  EXPECT_EQ(normalize_en_font(OptStr("宋体")), std::nullopt);
  EXPECT_EQ(normalize_en_font(OptStr("")), std::nullopt);
  EXPECT_EQ(normalize_en_font(OptStr("Times New Roman")), "Times New Roman");
  EXPECT_EQ(normalize_en_font(OptStr(" ")), " ");
}

TEST(Paragraphs, RecordsMarginsAndTables) {
  auto root = xml::parse(velmora::testing::document_xml(
      "<w:p/>"
      "<w:p><w:r><w:drawing/></w:r><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t></w:r>"
      "<w:r><w:rPr><w:b/></w:rPr><w:delText>gone</w:delText><w:instrText>TOC</w:instrText></w:r></w:p>"
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"NONE\"/>"
      "<w:left w:val=\"nil\"/><w:insideH/></w:tblBorders></w:tblPr>"
      "<w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:hyperlink><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
      "<w:t>cell</w:t></w:r></w:hyperlink></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>"
      "<w:sectPr><w:pgMar w:top=\"-1440\" w:left=\"1800\"/></w:sectPr>"));
  auto paras = paragraphs(*root);
  // The paragraph in the inner table is found although it lies two tables deep, and the empty w:p
  // gets a record too.
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].text, "");
  EXPECT_FALSE(paras[0].style);
  EXPECT_TRUE(paras[0].rpr.empty());
  // The tab, the deleted text and the field instruction add nothing to the text, so A and B stand
  // next to each other.
  EXPECT_EQ(paras[1].text, "AB");
  EXPECT_TRUE(paras[1].rpr.empty());  // first run without a drawing has no w:rPr
  EXPECT_FALSE(paras[1].in_table);
  EXPECT_EQ(paras[2].text, "cell");
  EXPECT_TRUE(paras[2].in_table);
  // The run sits inside a w:hyperlink and still serves as the paragraph's first run.
  EXPECT_EQ(paras[2].rpr.sz, "18");

  // Margins stay strings as written, the minus sign included. The gutter attribute is absent and
  // therefore unset, not 0.
  MarginRecord m = margins(*root);
  EXPECT_EQ(m.top, "-1440");
  EXPECT_EQ(m.left, "1800");
  EXPECT_FALSE(m.gutter);

  // The outer table comes before the one nested in it. A border counts when its w:val names a
  // line: nil, NONE in any case and a missing w:val all read as no border.
  auto t = tables(*root);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].top, "single");
  EXPECT_FALSE(t[0].bottom);
  EXPECT_FALSE(t[0].left);
  EXPECT_FALSE(t[0].insideH);
  EXPECT_FALSE(t[1].top);
  EXPECT_TRUE(margins(*xml::parse("<a/>")).empty());
}

// A paragraph that opens with a field (an auto-numbered ① written as = 1 \* GB3) shows its
// size in the field's result and the text after it: the begin/separate/end marks and the code
// show nothing, and the fixer does not format them, so they must not stand for the paragraph.
TEST(Paragraphs, FirstRunIsNotAFieldCodeRun) {
  // Runs that must not stand for the paragraph get 32 and the visible ones 24, so the size read
  // shows which run was chosen. The third paragraph turns this round: its empty first run has 32
  // and is the right choice.
  const std::string big = "<w:rPr><w:sz w:val=\"32\"/></w:rPr>";
  const std::string small = "<w:rPr><w:sz w:val=\"24\"/></w:rPr>";
  auto root = xml::parse(velmora::testing::document_xml(
      "<w:p><w:r>" + big + "<w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r>" + big + "<w:instrText xml:space=\"preserve\">= 1 \\* GB3</w:instrText></w:r>"
      "<w:r>" + big + "<w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r>" + small + "<w:t>①</w:t></w:r>"
      "<w:r>" + big + "<w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:r>" + small + "<w:t>专著</w:t></w:r></w:p>"
      "<w:p><w:r>" + big + "<w:fldChar w:fldCharType=\"begin\"/></w:r></w:p>"
      "<w:p><w:r>" + big + "</w:r><w:r>" + small + "<w:t>x</w:t></w:r></w:p>"));
  const std::vector<ParagraphRecord> paras = paragraphs(*root);
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].rpr.sz, "24");
  EXPECT_TRUE(paras[1].rpr.empty());  // nothing but a field mark: no run to read
  EXPECT_EQ(paras[2].rpr.sz, "32");   // an empty run is still the first run
}

// A text box anchored in a paragraph (written twice, as Word does) holds paragraphs of its own:
// their text is not the anchor's, their records say where they are, the anchor's first run
// is never one of theirs, and punctuation normalisation of the anchor leaves them alone.
TEST(Paragraphs, TextBoxesAreTheirOwnParagraphs) {
  // The callout has half-width parentheses and a size of its own, so a read or a replacement that
  // strays into the box shows up in the checks below.
  const std::string callout = velmora::testing::para("参考文献：三号黑体(居中)", "", "<w:sz w:val=\"32\"/>");
  auto root = xml::parse(velmora::testing::document_xml(
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr></w:pPr>" +
      velmora::testing::text_box_run(callout) +
      "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>第一章 绪论(一)</w:t></w:r></w:p>"));
  const std::vector<ParagraphRecord> paras = paragraphs(*root);
  // One anchor and the two copies of the box make three records, with the anchor first.
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].text, "第一章 绪论(一)");
  EXPECT_FALSE(paras[0].in_text_box);
  EXPECT_EQ(paras[0].rpr.sz, "21");
  // The numbering belongs to the anchor. The box paragraphs lie inside the same w:p but must not
  // pick it up, as the loop checks.
  EXPECT_EQ(paras[0].numId, "4");
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(paras[i].text, "参考文献：三号黑体(居中)");
    EXPECT_TRUE(paras[i].in_text_box);
    EXPECT_FALSE(paras[i].numId);
  }
  EXPECT_EQ(paragraph_text(*paras[0].elem), paras[0].text);
  EXPECT_EQ(own_text_elements(*paras[0].elem).size(), 1u);

  // Changes the tree in place through elem, so the texts are read again from the elements. The
  // text fields of the records still hold what was read before.
  replace_punct_in_paragraph(*paras[0].elem);
  EXPECT_EQ(paragraph_text(*paras[0].elem), "第一章 绪论（一）");
  EXPECT_EQ(paragraph_text(*paras[1].elem), "参考文献：三号黑体(居中)");
  EXPECT_EQ(paragraph_text(*paras[2].elem), "参考文献：三号黑体(居中)");
}

// What a paragraph shows besides its text, as Word, WPS and LibreOffice write it. Whether a
// drawing sits in the text line decides whether a line-height rule would cut it.
TEST(Paragraphs, WhatAParagraphShows) {
  const std::string v = "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
  const std::string pic = "<a:graphic><a:graphicData><pic:pic/></a:graphicData></a:graphic>";
  struct Case {
    const char* name;
    std::string inner;
    unsigned want;
  };
  // Whether a drawing is in the line follows from wp:inline or wp:anchor, and for VML from the
  // position in its style attribute. Anchored drawings carry HAS_FLOATING, while an absolutely
  // positioned VML shape is marked by lacking HAS_INLINE_DRAWING. The ProgID separates equations
  // from other embedded objects, and a second floating picture adds HAS_FLOATING_SET.
  const Case cases[] = {
      {"an inline picture", "<w:r><w:drawing><wp:inline>" + pic + "</wp:inline></w:drawing></w:r>",
       HAS_PICTURE | HAS_INLINE_DRAWING},
      {"a floating picture", "<w:r><w:drawing><wp:anchor>" + pic + "</wp:anchor></w:drawing></w:r>",
       HAS_PICTURE | HAS_FLOATING},
      {"a VML picture in the line",
       "<w:r><w:pict " + v + "><v:shapetype/><v:shape style=\"width:100pt;height:50pt\"><v:imagedata/>"
       "</v:shape></w:pict></w:r>",
       HAS_PICTURE | HAS_INLINE_DRAWING},
      {"a VML shape positioned on the page",
       "<w:r><w:pict " + v + "><v:rect style=\"position: absolute;width:100pt\"/></w:pict></w:r>", HAS_SHAPE},
      {"an embedded drawing object",
       "<w:r><w:object " + v + "><v:shape><v:imagedata/></v:shape><o:OLEObject ProgID=\"Visio.Drawing.15\"/>"
       "</w:object></w:r>",
       HAS_OBJECT | HAS_INLINE_DRAWING},
      {"an equation object is no drawing",
       "<w:r><w:object " + v + "><v:shape><v:imagedata/></v:shape><o:OLEObject ProgID=\"Equation.DSMT4\"/>"
       "</w:object></w:r>",
       HAS_EQUATION_OBJECT},
      {"alternate content counts its primary form once",
       "<w:r><mc:AlternateContent><mc:Choice><w:drawing><wp:anchor>" + pic +
           "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict " + v +
           "><v:shape style=\"width:9pt\"><v:imagedata/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>",
       HAS_PICTURE | HAS_FLOATING},
      {"a floating group of shapes",
       "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData><wpg:wgp xmlns:wpg=\"http://schemas.microsoft.com/"
       "office/word/2010/wordprocessingGroup\"><wps:wsp xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/"
       "wordprocessingShape\"/></wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r><w:r><w:t>流程</w:t></w:r>",
       HAS_SHAPE | HAS_DRAWING_GROUP | HAS_FLOATING},
      {"pictures floating together",
       "<w:r><w:drawing><wp:anchor>" + pic + "</wp:anchor></w:drawing></w:r><w:r><w:drawing><wp:anchor>" + pic +
           "</wp:anchor></w:drawing></w:r>",
       HAS_PICTURE | HAS_FLOATING | HAS_FLOATING_SET},
      {"a floating text box",
       "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp xmlns:wps=\"http://schemas.microsoft.com/"
       "office/word/2010/wordprocessingShape\"/></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>",
       HAS_SHAPE | HAS_FLOATING},
      {"a VML group on the page",
       "<w:r><w:pict " + v + "><v:group style=\"position:absolute;width:400pt\"><v:rect/><v:line/></v:group>"
       "</w:pict></w:r>",
       HAS_SHAPE | HAS_DRAWING_GROUP},
      {"a page break", "<w:r><w:t>末行</w:t><w:br w:type=\"page\"/></w:r>", HAS_PAGE_BREAK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = xml::parse(velmora::testing::document_xml("<w:p>" + c.inner + "</w:p>"));
    const std::vector<ParagraphRecord> paras = paragraphs(*root);
    ASSERT_EQ(paras.size(), 1u);
    // Compares the whole set of flags, so a flag too many fails as surely as a missing one.
    EXPECT_EQ(paras[0].content, c.want);
  }
}

// A body of many children is read on several threads: the records must be those of one walk,
// in document order, with the same table and text-box flags. The same body one level deeper
// (below a wrapper with one child) is read in one walk, so the two must agree.
TEST(Paragraphs, WideBodyReadInRunsGivesTheRecordsOfOneWalk) {
  const std::string callout = velmora::testing::para("框内", "", "<w:sz w:val=\"32\"/>");
  std::string body;
  // Five kinds of children take turns, so neighbouring threads meet tables, text boxes and content
  // controls alike. The number in the text makes a swapped or lost record visible.
  for (int i = 0; i < 3000; ++i) {
    switch (i % 5) {
      case 0:
        body += "<w:p><w:pPr><w:pStyle w:val=\"" + std::to_string(i % 7) +
                "\"/><w:spacing w:line=\"400\"/></w:pPr><w:r><w:t>段" + std::to_string(i) + "</w:t></w:r></w:p>";
        break;
      case 1:
        body += "<w:tbl><w:tr><w:tc><w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr><w:t>格" +
                std::to_string(i) + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
        break;
      case 2:
        body += "<w:p>" + velmora::testing::text_box_run(callout) + "<w:r><w:t>锚" + std::to_string(i) +
                "</w:t></w:r></w:p>";
        break;
      case 3:
        body += "<w:sdt><w:sdtContent><w:p><w:pPr><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr>"
                "<w:r><w:t>控" + std::to_string(i) + "</w:t></w:r></w:p></w:sdtContent></w:sdt>";
        break;
      default:
        body += "<w:bookmarkStart w:id=\"" + std::to_string(i) + "\"/>";
    }
  }
  std::string doc = velmora::testing::document_xml(body);
  auto wide = xml::parse(doc);
  const std::string open_body = "<w:body>";
  // Puts w:x around the body, so the root has a single child and the many paragraphs lie one level
  // further down. The closing tag is searched from the end, and 9 is its length.
  doc.replace(doc.find(open_body), open_body.size(), "<w:x><w:body>");
  doc.replace(doc.rfind("</w:body>"), 9, "</w:body></w:x>");
  auto deep = xml::parse(doc);
  const std::vector<ParagraphRecord> a = paragraphs(*wide), b = paragraphs(*deep);
  ASSERT_EQ(a.size(), b.size());
  // Five children in a row give 1 + 1 + 3 + 1 + 0 = 6 records, the 3 being an anchor and its two
  // box paragraphs. 3000 children make 600 such rows and 3600 records. Two equal but short lists
  // would pass without this check.
  ASSERT_EQ(a.size(), 3000u / 5 * 6);
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].style, b[i].style);
    EXPECT_EQ(a[i].pPr, b[i].pPr);
    EXPECT_EQ(a[i].rpr, b[i].rpr);
    EXPECT_EQ(a[i].numId, b[i].numId);
    EXPECT_EQ(a[i].in_table, b[i].in_table);
    EXPECT_EQ(a[i].in_text_box, b[i].in_text_box);
    // Reads the text again from the element, which shows that each record points to its own
    // paragraph and not to that of a neighbour.
    EXPECT_EQ(paragraph_text(*a[i].elem), a[i].text);
  }
}

// The fonts a paragraph starts from, with theme references resolved as Word resolves them.
// The document defaults' run properties with their theme fonts resolved.
RunProps defaults_of(const xml::Element* styles, const xml::Element* theme) {
  // Each step passes a null on, so a missing styles root, docDefaults, rPrDefault or rPr ends in
  // an empty record.
  const xml::Element* d = styles ? styles->find(w("docDefaults")) : nullptr;
  const xml::Element* rd = d ? d->find(w("rPrDefault")) : nullptr;
  return resolve_theme_fonts(_rpr_to_dict(rd ? rd->find(w("rPr")) : nullptr), theme);
}

TEST(DocumentDefaults, ThemeFontsStandInForFontNames) {
  // The a:ea typeface is empty in both groups, so the font has to come from the script list. Jpan
  // stands before Hans, and taking the first entry would give a Japanese font instead of 宋体 or 等线
  // Light.
  const std::string theme = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">
    <a:themeElements><a:fontScheme name="Office">
      <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/>
        <a:font script="Jpan" typeface="游ゴシック Light"/><a:font script="Hans" typeface="等线 Light"/></a:majorFont>
      <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>
        <a:font script="Jpan" typeface="游明朝"/><a:font script="Hans" typeface="宋体"/></a:minorFont>
    </a:fontScheme></a:themeElements></a:theme>)";
  const auto theme_root = xml::parse(theme);
  struct Case {
    const char* what;
    std::string rfonts;
    OptStr east, ascii;
  };
  const std::vector<Case> cases = {
      {"minor theme; the Latin theme font is not claimed",
       R"(<w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"/>)", "宋体",
       std::nullopt},
      {"major theme", R"(<w:rFonts w:eastAsiaTheme="majorEastAsia"/>)", "等线 Light", std::nullopt},
      {"a named font wins", R"(<w:rFonts w:eastAsia="黑体" w:eastAsiaTheme="minorEastAsia"/>)",
       "黑体", std::nullopt},
      {"unknown reference", R"(<w:rFonts w:eastAsiaTheme="minorBidi"/>)", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto styles = frag("<w:docDefaults><w:rPrDefault><w:rPr>" + c.rfonts +
                             "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>");
    // The size is set next to the font reference in each case and must come through untouched when
    // the reference is resolved, or when it cannot be.
    const RunProps r = defaults_of(styles.get(), theme_root.get());
    EXPECT_EQ(r.eastAsia, c.east);
    EXPECT_EQ(r.ascii, c.ascii);
    EXPECT_EQ(r.sz, OptStr("21"));
  }
  // Without a theme part a reference names nothing; without defaults nothing is set.
  const auto styles = frag(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia"/></w:rPr></w:rPrDefault></w:docDefaults>)");
  EXPECT_EQ(defaults_of(styles.get(), nullptr).eastAsia, std::nullopt);
  EXPECT_TRUE(defaults_of(frag("").get(), theme_root.get()).empty());
}

// Numbering set in a style reaches the styles based on it; the paragraph's own numPr and a
// numId of 0 decide before it.
TEST(ListNumbering, ParagraphThenStyleChain) {
  StyleTable styles;
  StyleRecord h1;
  h1.numId = "3";
  styles.put(OptStr("1"), h1);
  StyleRecord h2;
  h2.basedOn = "1";
  styles.put(OptStr("2"), h2);
  StyleRecord loop;
  // A style based on itself and without numbering: the search has to end there with no answer.
  loop.basedOn = "L";
  styles.put(OptStr("L"), loop);
  EXPECT_TRUE(is_list_numbered(std::nullopt, OptStr("2"), &styles));
  EXPECT_FALSE(is_list_numbered(OptStr("0"), OptStr("2"), &styles));
  // The paragraph's own 7 settles it, so the looping style has no say.
  EXPECT_TRUE(is_list_numbered(OptStr("7"), OptStr("L"), &styles));
  EXPECT_FALSE(is_list_numbered(std::nullopt, OptStr("L"), &styles));
  // Without a table the style id cannot be followed, so the paragraph counts as not numbered.
  EXPECT_FALSE(is_list_numbered(std::nullopt, OptStr("2"), nullptr));
}

}  // namespace
}  // namespace velmora::docxutils
