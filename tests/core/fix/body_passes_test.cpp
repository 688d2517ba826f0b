// The punctuation pass, the numbering removal and the small-text search over one body region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/styles.h"
#include "core/fix/numbering.h"
#include "core/fix/para_access.h"
#include "core/fix/punct_pass.h"
#include "core/fix/small_text.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::DOC;
using testing::X;
using testing::para;
using testing::picture;
using testing::table;

// The table maps style ids to names, and the passes get it together with a set of the profile's
// heading style ids. "Tpl" sets the two against each other: its name looks like a contents style,
// but tests that list it in the set expect it to be treated as a heading.
docxutils::StyleTable styles() {
  docxutils::StyleTable t;
  auto put = [&](const std::string& id, const std::string& name) {
    docxutils::StyleRecord r;
    r.name = name;
    t.put(id, r);
  };
  put("Normal", "Normal");
  put("TOC1", "toc 1");
  put("H2", "heading 2");
  put("Tpl", "toc 2");  // a template heading style named like a contents style
  return t;
}

// root owns the tree, while ps and tbl_ps hold plain pointers into it, so they are valid only as
// long as the Doc lives. Moving a Doc keeps them valid, because the nodes themselves stay where
// they are.
struct Doc {
  std::unique_ptr<xml::Element> root;
  std::vector<xml::Element*> ps;
  ParaSet tbl_ps;
};

// ps lists paragraphs in document order, including those inside table cells, so a table takes up
// an index too. The numbers in the tests' comments and the chapter and reference positions all
// count this way.
Doc make(const std::string& body) {
  Doc d{DOC(body), {}, {}};
  d.ps = d.root->descendants(docxutils::w("p"));
  for (xml::Element* t : d.root->descendants(docxutils::w("tbl")))
    for (xml::Element* p : t->descendants(docxutils::w("p"))) d.tbl_ps.insert(p);
  return d;
}

TEST(PunctuationPassTest, BodyProseOnly) {
  Doc d = make(para("摘要,前言") +                       // 0 before the first chapter
               para("第一章 绪论") +                      // 1 first chapter
               para("研究表明,效果显著(见表1).") +        // 2
               para("English, only; here: yes?") +       // 3
               para("结论:本文可行") +                     // 4 structural title
               para("1.1 背景,说明") +                     // 5 numbered heading text
               para("目录行,x", "<w:pStyle w:val=\"TOC1\"/>") +  // 6 contents style
               para("模板标题,x", "<w:pStyle w:val=\"Tpl\"/>") +  // 7 profile heading style
               para("表1 数据,说明") +                    // 8 caption target (given below)
               table("格内,不改") +                       // 9
               "<w:p><w:r><w:t>前,</w:t></w:r><w:r><w:t>,后</w:t></w:r></w:p>" +  // 10
               para("参考文献") +                         // 11 ref_start
               para("[1] 张三,论文"));                    // 12
  CapTargets caps = {{d.ps[8], CapTarget{"table", "table_caption"}}};
  // The body runs from the first chapter at 1 up to the reference heading at 11, which is why the
  // commas in 0 and 12 survive. Three records are expected, for paragraphs 2, 7 and 10.
  ChangeList recs = _punctuation_pass(*d.root, 1, 11, d.tbl_ps, caps, styles(), {"Tpl"});
  ASSERT_EQ(recs.size(), 3u);
  // One comma and two brackets make the count of 3. The closing full stop is still half-width, and
  // the record carries the text as it reads after the change.
  EXPECT_EQ(recs[0].text, "研究表明，效果显著（见表1）.");
  EXPECT_EQ(recs[0].count, 3);
  EXPECT_EQ(recs[0].new_, "半角逗号→全角逗号 ×1；半角括号→全角括号 ×2");
  EXPECT_EQ(recs[0].new_name, recs[0].new_);
  EXPECT_EQ(recs[0].old, "半角标点");
  EXPECT_EQ(recs[0].para_index, 2);
  EXPECT_EQ(recs[0]._para, d.ps[2]);
  EXPECT_EQ(recs[1].text, "模板标题，x");
  // Each w:t is judged by its own characters. The comma after 前 has a Chinese character before it
  // and changes, while the one that opens the second w:t has nothing before it there and stays.
  EXPECT_EQ(recs[2].text, "前，,后");  // never across two w:t
  for (int untouched : {0, 1, 3, 4, 5, 6, 8, 9, 11, 12})
    EXPECT_EQ(_text_of(d.ps[untouched]).find("，"), std::string::npos) << untouched;
  // The first call rewrote the tree in place, so a second one finds nothing left to change.
  EXPECT_TRUE(_punctuation_pass(*d.root, 1, 11, d.tbl_ps, caps, styles(), {"Tpl"}).empty());

  Doc e = make(para("第一章") + para("正文,逗号"));
  // Without a first chapter there is no body and nothing changes; equal start and end give an
  // empty range. A missing reference heading, by contrast, lets the range run to the end of the
  // document.
  EXPECT_TRUE(_punctuation_pass(*e.root, std::nullopt, std::nullopt, {}, {}, styles(), {}).empty());
  EXPECT_TRUE(_punctuation_pass(*e.root, 1, 1, {}, {}, styles(), {}).empty());
  EXPECT_EQ(_punctuation_pass(*e.root, 0, std::nullopt, {}, {}, styles(), {}).size(), 1u);
}

TEST(NumberingPassTest, BodyListItemsLoseTheirNumbers) {
  // List 3 numbers the body items; list 4 everything the pass must leave numbered, so that
  // they never share counters with the items that become text.
  const std::string num = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>";
  const std::string kept = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr>";
  // Both lists start at 1 in decimal, but list 3 prints "1." and list 4 prints "1)", so a number
  // taken from the wrong list would show in the expected texts.
  auto numbering = X("<w:numbering>"
                     "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                     "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                     "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                     "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1)\"/></w:lvl></w:abstractNum>"
                     "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/></w:num>"
                     "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>");
  Doc d = make(para("前言", kept) +                                       // 0
               para("第一章 绪论", "<w:pStyle w:val=\"H2\"/>" + kept) +    // 1 first chapter
               para("（1）化妆品市场规模", "<w:pStyle w:val=\"Normal\"/>" + num) +  // 2
               para("二级标题", "<w:pStyle w:val=\"H2\"/>" + kept) +       // 3 heading style
               para("模板", "<w:pStyle w:val=\"Tpl\"/>" + kept) +           // 4 profile heading
               para("", kept) +                                            // 5 empty
               para("致谢", kept) +                                         // 6 structural title
               para("图1 x", kept) +                                        // 7 caption
               para("编号零", "<w:numPr><w:numId w:val=\"0\"/></w:numPr>") +  // 8
               para("样式编号", "<w:pStyle w:val=\"Normal\"/>") +          // 9 no own numPr
               para(std::string(50, 'a'), num) +                          // 10 long
               para("参考文献", kept) + para("[1] x", kept));             // 11, 12
  CapTargets caps = {{d.ps[7], CapTarget{"figure", "figure_caption"}}};
  ChangeList recs = _remove_numbering_pass(*d.root, 1, 11, d.tbl_ps, caps, styles(), {"Tpl"}, numbering.get());
  std::vector<std::string> texts;
  for (const auto& r : recs) texts.push_back(r.text);
  // Paragraphs 2 and 10 get the numbers 1 and 2 of list 3 as typed text; paragraph 8 changes
  // without taking a number. The record's text is cut at 40 characters: "2. " is 3, which leaves
  // 37 of the 50 letters.
  EXPECT_EQ(texts, (std::vector<std::string>{"1. （1）化妆品市场规模", "编号零", "2. " + std::string(37, 'a')}));
  // The record names the number the student saw, and a reference that showed none as such.
  EXPECT_EQ(recs[0].old, "Word 自动编号“1.”");
  EXPECT_EQ(recs[0].new_, "键入的文字“1.”（编号照旧显示）");
  // note holds the bare number that was turned into text, and stays unset where no number was
  // shown.
  EXPECT_EQ(recs[0].note, "1.");
  EXPECT_EQ(recs[1].old, "自动编号设置（未显示编号）");  // numId 0 showed no number
  EXPECT_EQ(recs[1].new_, "普通段落（显示效果未变）");
  EXPECT_FALSE(recs[1].note);
  EXPECT_DOUBLE_EQ(recs[0].conf, 0.95);
  EXPECT_FALSE(recs[0].count);
  // The style reference stays; the w:pPr stays even when emptied.
  EXPECT_EQ(_cur_style_id(d.ps[2]), "Normal");
  // Paragraph 8 had nothing but numPr in its pPr, so this is the case where removal leaves an
  // empty pPr behind.
  EXPECT_NE(d.ps[8]->find(docxutils::w("pPr")), nullptr);
  for (int kept_idx : {0, 1, 3, 4, 5, 6, 7, 11, 12})
    EXPECT_NE(d.ps[kept_idx]->find(docxutils::w("pPr"))->find(docxutils::w("numPr")), nullptr) << kept_idx;
  // The converted paragraphs no longer have a numPr, so a second run must not type a second number
  // in front of them.
  EXPECT_TRUE(_remove_numbering_pass(*d.root, 1, 11, d.tbl_ps, caps, styles(), {"Tpl"}, numbering.get()).empty());
  EXPECT_TRUE(_remove_numbering_pass(*d.root, std::nullopt, 11, {}, {}, styles(), {}, numbering.get()).empty());
}

// Sizes are in half-points, so 21 is 10.5 pt. A line is found when it is clearly smaller than the
// body size, lies within two items of a table or picture, and is not a caption target or a
// structural title.
TEST(SmallTextTest, ShortSmallLinesNextToObjects) {
  const std::string small = "<w:sz w:val=\"21\"/>";
  Doc d = make(para("第一章") +                                  // 0 first chapter
               para("单位：元", "", small) +                      // 1 above the table
               table() +
               para("数据来源：年鉴", "", small) +                 // 3 caption target
               para("下方小字", "", small) +                      // 4 two items below
               para("远处小字", "", small) +                      // 5 three items below
               para("大小23", "", "<w:sz w:val=\"23\"/>") +        // 6
               para("正文") +                                     // 7 size from its style
               picture() +                                        // 8
               "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/>" +
               para("", "", small) +                              // 9 empty, two items after picture
               para("参考文献", "", small));                       // 10 structural / ref_start
  CapTargets caps = {{d.ps[3], CapTarget{"table_note", "table_note"}}};
  // fc is the first chapter's index and rs the reference heading's. The lambda turns the resulting
  // set into indexes by walking ps, so they come out in ascending order whatever order the set
  // has.
  auto find = [&](std::optional<double> body, std::optional<std::size_t> fc,
                  std::optional<std::size_t> rs) {
    ParaSet got = _find_small_text_near_objects(*d.root, body, caps, fc, rs, d.tbl_ps, styles(), {});
    std::vector<int> idx;
    for (std::size_t i = 0; i < d.ps.size(); ++i)
      if (got.count(d.ps[i])) idx.push_back(static_cast<int>(i));
    return idx;
  };
  // ps: 0 第一章, 1 单位, 2 cell, 3 来源, 4 下方, 5 远处, 6 大小23, 7 正文, 8 picture,
  // 9 empty, 10 参考文献
  EXPECT_EQ(find(24, 0, std::nullopt), (std::vector<int>{1, 4, 9}));
  // Unlike the two passes above, the search does not need a first chapter: without one it covers
  // the paragraphs from the start.
  EXPECT_EQ(find(24, std::nullopt, std::nullopt), (std::vector<int>{1, 4, 9}));
  // Both limits are exclusive: a chapter index of 1 drops paragraph 1 itself, and on the next line
  // a reference index of 4 drops paragraph 4.
  EXPECT_EQ(find(24, 1, std::nullopt), (std::vector<int>{4, 9}));
  EXPECT_EQ(find(24, 0, 4), (std::vector<int>{1}));
  EXPECT_EQ(find(24, 5, 5), (std::vector<int>{}));
  // An unknown or zero body size leaves nothing to compare with, so the result is empty.
  EXPECT_TRUE(find(std::nullopt, 0, std::nullopt).empty());
  EXPECT_TRUE(find(0, 0, std::nullopt).empty());
  // Paragraph 6 has size 23 and shows the threshold: one half-point below a body of 24 is not
  // small, two below 25 is.
  EXPECT_EQ(find(25, 0, std::nullopt), (std::vector<int>{1, 4, 6, 9}));
}

TEST(SmallTextTest, LengthLimit) {
  const std::string small = "<w:sz w:val=\"18\"/>";
  // 80 characters is the longest text accepted and 81 is too long. The cell of the first table is
  // ps[0], so the accepted line is ps[1].
  Doc d = make(table() + para(std::string(80, 'x'), "", small) + table() +
               para(std::string(81, 'y'), "", small));
  ParaSet got = _find_small_text_near_objects(*d.root, 24, {}, std::nullopt, std::nullopt,
                                              d.tbl_ps, styles(), {});
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.count(d.ps[1]));
}

}  // namespace
}  // namespace velmora::headings_fix
