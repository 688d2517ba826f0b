#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/records.h"
#include "core/refs/ref_locate.h"
#include "core/refs/ref_reformat.h"
#include "xml/parse.h"

namespace velmora::ref_reformat {
namespace {

using docxutils::ParagraphRecord;

ParagraphRecord rec(const std::string& text, const std::string& style = "",
                    bool in_table = false) {
  ParagraphRecord r;
  r.text = text;
  if (!style.empty()) r.style = style;
  r.in_table = in_table;
  return r;
}

struct ParseCase {
  std::string raw;
  RefFields fields;
  double conf;
};

TEST(RefParse, SplitsGbt7714Entries) {
  const std::vector<ParseCase> cases = {
      {"Zhang San. Title[J]. Journal, 2020.",
       {"Zhang San", "Title", "J", ". Journal, 2020.", "2020", ""}, 1.0},
      {"张三, 李四. 深度学习研究[J]. 计算机学报, 2020, 43(1): 1-10.",
       {"张三, 李四", "深度学习研究", "J", ". 计算机学报, 2020, 43(1): 1-10.", "2020", ""}, 1.0},
      {"王五. 某方法[C]//第十届会议论文集. 北京: 出版社, 2019: 10-15.",
       {"王五", "某方法", "C", "第十届会议论文集. 北京: 出版社, 2019: 10-15.", "2019", "//"},
       1.0},
      {"王五. 某方法[C] //会议录. 2019.", {"王五", "某方法", "C", "会议录. 2019.", "2019", "//"},
       1.0},
      {"Smith J, Brown K. Deep learning[EB/OL]. (2021-03-01)[2022-01-02].",
       {"Smith J, Brown K", "Deep learning", "EB/OL", ". (2021-03-01)[2022-01-02].", "2021", ""},
       1.0},
      {"Smith J. A study of things. Journal, 2018.",
       {"Smith J", "A study of things. Journal, 2018", "", "", "2018", ""}, 0.8},
      {"Smith J, et al. title of work[J]. J Chem, 2001.",
       {"", "Smith J, et al. title of work", "J", ". J Chem, 2001.", "2001", ""}, 0.9},
      {"Smith J, et al. Title of work[J]. J Chem, 2001.",
       {"Smith J, et al", "Title of work", "J", ". J Chem, 2001.", "2001", ""}, 1.0},
      {"[J] 仅类型", {"", "", "J", "仅类型", "", ""}, 0.65},
      {"无标记无年份的条目", {"", "无标记无年份的条目", "", "", "", ""}, 0.5},
      {"周志华. 机器学习[M]. 北京: 清华大学出版社, 2016: 23-45.",
       {"周志华", "机器学习", "M", ". 北京: 清华大学出版社, 2016: 23-45.", "2016", ""}, 1.0},
      {"刘某. 基于深度学习的图像识别研究[D]. 北京: 北京大学, 2019.",
       {"刘某", "基于深度学习的图像识别研究", "D", ". 北京: 北京大学, 2019.", "2019", ""}, 1.0},
      {"国家标准化管理委员会. GB/T 7714—2015 信息与文献 参考文献著录规则[S]. 北京: 中国标准出版社, "
       "2015.",
       {"国家标准化管理委员会", "GB/T 7714—2015 信息与文献 参考文献著录规则", "S",
        ". 北京: 中国标准出版社, 2015.", "2015", ""},
       1.0},
      {"张三. 一种数据处理方法: CN102345678A[P]. 2012-05-16.",
       {"张三", "一种数据处理方法: CN102345678A", "P", ". 2012-05-16.", "2012", ""}, 1.0},
      {"国家统计局. 2020年国民经济统计公报[EB/OL]. (2021-02-28)[2021-03-15]. "
       "http://www.stats.gov.cn/tjsj/.",
       {"国家统计局", "2020年国民经济统计公报", "EB/OL",
        ". (2021-02-28)[2021-03-15]. http://www.stats.gov.cn/tjsj/.", "2021", ""},
       1.0},
      {"LeCun Y, Bengio Y, Hinton G. Deep learning[J]. Nature, 2015, 521(7553): 436-444.",
       {"LeCun Y, Bengio Y, Hinton G", "Deep learning", "J", ". Nature, 2015, 521(7553): 436-444.",
        "2015", ""},
       1.0},
      {"李四. 题目[J/OL]. 期刊, 2021(3).", {"李四", "题目", "J/OL", ". 期刊, 2021(3).", "2021", ""},
       1.0},
      // Missing year: everything else is found, the year stays empty.
      {"张三. 论文题目[D].", {"张三", "论文题目", "D", ".", "", ""}, 1.0},
      {"某某机构. 标准名称[S]. 北京: 中国标准出版社.",
       {"某某机构", "标准名称", "S", ". 北京: 中国标准出版社.", "", ""}, 1.0},
      // Full-width brackets and unknown codes make no mark.
      {"张三. 题目［J］. 期刊, 2020.", {"张三", "题目［J］. 期刊, 2020", "", "", "2020", ""}, 0.8},
      {"孙八. 数据集[X/OL].", {"孙八", "数据集[X/OL]", "", "", "", ""}, 0.65},
      // The GB/T 7714-2015 codes A, CM, DS, DB and CP are codes.
      {"孙八. 数据集[DB/OL].", {"孙八", "数据集", "DB/OL", ".", "", ""}, 1.0},
      {"李四. 地图名[CM]. 北京: 出版社, 2010.",
       {"李四", "地图名", "CM", ". 北京: 出版社, 2010.", "2010", ""}, 1.0},
      {"王五. 数据集名[DS]. 2018.", {"王五", "数据集名", "DS", ". 2018.", "2018", ""}, 1.0},
      {"赵六. 软件名[CP]. 2019.", {"赵六", "软件名", "CP", ". 2019.", "2019", ""}, 1.0},
      {"钱七. 档案名[A]. 1936.", {"钱七", "档案名", "A", ". 1936.", "1936", ""}, 1.0},
      // The full-width full stop is a full stop: it splits the title and ends the source.
      {"中国图书馆学会．图书馆学通讯[J]．1957(1)-1990(4)．",
       {"中国图书馆学会", "图书馆学通讯", "J", "．1957(1)-1990(4)．", "1957", ""}, 1.0},
      // A full stop between digits or inside joined initials is no title split.
      {"U.S. Department of Transportation. Guidelines[R]. Springfield: NTIS, 1990.",
       {"U.S. Department of Transportation", "Guidelines", "R", ". Springfield: NTIS, 1990.",
        "1990", ""},
       1.0},
      {"Python 3.1 手册[M]. 2009.", {"", "Python 3.1 手册", "M", ". 2009.", "2009", ""}, 0.9},
      // Years from 1500 on; before 1900 only as a number of their own.
      {"司马迁. 史记[M]. 北京: 中华书局, 1530.",
       {"司马迁", "史记", "M", ". 北京: 中华书局, 1530.", "1530", ""}, 1.0},
      {"某某. 题名[M]. 北京: 出版社: 158101.",
       {"某某", "题名", "M", ". 北京: 出版社: 158101.", "", ""}, 1.0},
      {"某某. 题名[M]. 出版社, 1499.", {"某某", "题名", "M", ". 出版社, 1499.", "", ""}, 1.0},
      {"张三。题目[J]。期刊，2020。", {"张三", "题目", "J", "。期刊，2020。", "2020", ""}, 1.0},
      // Line feeds and ideographic spaces fold into single spaces.
      {"张三.\n题目[J].  期刊,\u3000 2020.", {"张三", "题目", "J", ". 期刊, 2020.", "2020", ""},
       1.0},
      {"", {}, 0.5},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto [fields, conf] = parse_ref(c.raw);
    EXPECT_EQ(fields.author, c.fields.author);
    EXPECT_EQ(fields.title, c.fields.title);
    EXPECT_EQ(fields.type, c.fields.type);
    EXPECT_EQ(fields.source, c.fields.source);
    EXPECT_EQ(fields.year, c.fields.year);
    EXPECT_EQ(fields.joiner, c.fields.joiner);
    EXPECT_DOUBLE_EQ(conf, c.conf);
  }
}

struct CleanCase {
  std::string (*fn)(std::string_view);
  std::string in;
  std::string out;
};

TEST(RefParse, CleanUps) {
  const std::vector<CleanCase> cases = {
      {_clean, "Zhang S,. Li", "Zhang S, Li"},
      {_clean, "a ，。。 d.", "a ， d."},
      {_clean, "  a\n b\u3000\u3000c  ", "a b c"},
      {_clean, "", ""},
      {_clean_author, "Chen , X ;  Li ,Y", "Chen, X; Li,Y"},
      {_clean_author, "张三 ， 李四", "张三， 李四"},
      // Full stops belong to the tokens they sit in: decimals, addresses, DOIs, abbreviations.
      {_fallback_normalize, "Vol.3 改为1.5倍", "Vol. 3 改为1.5倍"},
      {_fallback_normalize, "Zhang S.Title of work.Journal", "Zhang S. Title of work. Journal"},
      {_fallback_normalize, "出版社,2020.Beijing", "出版社,2020. Beijing"},
      {_fallback_normalize, "见 www.example.com 与 http://a.b.org/x.html?q=1.2",
       "见 www.example.com 与 http://a.b.org/x.html?q=1.2"},
      {_fallback_normalize, "HTTPS://Example.Org/A.B", "HTTPS://Example.Org/A.B"},
      {_fallback_normalize, "doi:10.1016/j.patcog.2020.107", "doi:10.1016/j.patcog.2020.107"},
      {_fallback_normalize, "DOI: 10.1016/j.Neunet.2015.09", "DOI: 10.1016/j.Neunet.2015.09"},
      {_fallback_normalize, "期刊,2015.DOI 10.1145/3065386.X", "期刊,2015. DOI 10.1145/3065386.X"},
      {_fallback_normalize, "联系 a.b@x.edu.cn 或 cnki.net/kns", "联系 a.b@x.edu.cn 或 cnki.net/kns"},
      {_fallback_normalize, "U.S.Army i.e.the", "U.S. Army i.e. the"},
      {_fallback_normalize, "版本2.0 第3.2节 2020.10", "版本2.0 第3.2节 2020.10"},
      {_fallback_normalize, "张三,.李四.Title", "张三,李四. Title"},
      {_fallback_normalize, "题目。A", "题目。 A"},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.fn(c.in), c.out);
  }
}

TEST(RefParse, FallbackNormalizeIsStable) {
  for (const std::string s : {"Vol.3 改为1.5倍", "Zhang S.Title.J", "a,.b.C http://x.org/a.B"}) {
    SCOPED_TRACE(s);
    const std::string once = _fallback_normalize(s);
    EXPECT_EQ(_fallback_normalize(once), once);
  }
}

struct ExtractCase {
  std::string name;
  std::vector<ParagraphRecord> paras;
  std::vector<RefEntry> want;
};

TEST(RefExtract, FindsTheListAndItsEntries) {
  const std::vector<ExtractCase> cases = {
      {"plain list",
       {rec("正文"), rec("参考文献", "1"), rec("[3]Zhang San. Title[J]. Journal, 2020."),
        rec("[07] 张三. 题目[J]. 期刊, 2020.")},
       {{3, "Zhang San. Title[J]. Journal, 2020."}, {7, "张三. 题目[J]. 期刊, 2020."}}},
      {"contents lines never open the list",
       {rec("目录"), rec("1 绪论 1"), rec("参考文献45"), rec("致谢47"), rec("1 绪论"),
        rec("参考文献"), rec("[1] A. B[J]. C, 2020.")},
       {{1, "A. B[J]. C, 2020."}}},
      {"contents line with spaced or dotted page number",
       {rec("参考文献 45"), rec("[9] 目录里的假条目"), rec("References……………12"), rec("致谢 47"),
        rec("参考文献"), rec("[1] x")},
       {{1, "x"}}},
      {"contents-styled heading by id",
       {rec("参考文献", "TOC1"), rec("致谢", "TOC1"), rec("参考文献"), rec("[1] x")},
       {{1, "x"}}},
      {"a body paragraph opens the list even when it is short", {rec("参 考 文 献"), rec("[1] x")},
       {{1, "x"}}},
      {"continuation paragraphs join the last entry",
       {rec("参考文献"), rec("前言文字被丢弃"), rec("[1] 张三. 很长的题目[J]. 计算机学报,"),
        rec("  2018.  "), rec(""), rec("[2]"), rec("李四. 题目[M].")},
       {{1, "张三. 很长的题目[J]. 计算机学报, 2018."}, {2, " 李四. 题目[M]."}}},
      // An entry that ends in a full stop is complete: what follows is no part of it.
      {"group subheadings and a title after the list stay apart",
       {rec("参考文献"), rec("期刊"), rec("[1] 张三. 题目[J]. 期刊, 2020."), rec("学位论文"),
        rec("[2] 李四. 题目[D]. 北京: 大学, 2019．"), rec("攻读硕士学位期间发表的学术论文"),
        rec("王五. 我的论文[J]. 期刊, 2021。"), rec("赵六. 另一篇")},
       {{1, "张三. 题目[J]. 期刊, 2020."}, {2, "李四. 题目[D]. 北京: 大学, 2019．"}}},
      // Numbering that starts again under a title of its own is the next list.
      {"a second list under its own title ends the list",
       {rec("参考文献"), rec("[1] a."), rec("[2] b."), rec("科研情况目录"), rec("[1] 我的论文."),
        rec("[3] c.")},
       {{1, "a."}, {2, "b."}}},
      {"group subheadings do not restart a list",
       {rec("参考文献"), rec("期刊"), rec("[1] a."), rec("图书"), rec("[2] b.")},
       {{1, "a."}, {2, "b."}}},
      // A web address cut by a line break joins without a space and stays whole.
      {"broken web address",
       {rec("参考文献"), rec("[1] 王明亮. 进展[EB/OL]. http://www.cajcd.edu.cn/pub/wml."),
        rec("txt/980810-2.html."), rec("[2] 某某. 题名[EB/OL]. https://doi.org/10.1000/"),
        rec("abc.123"), rec("[3] 张三. 题名[EB/OL]. (2020-01-01). 见 http://a.cn/x.html,"),
        rec("并参阅附录.")},
       {{1, "王明亮. 进展[EB/OL]. http://www.cajcd.edu.cn/pub/wml.txt/980810-2.html."},
        {2, "某某. 题名[EB/OL]. https://doi.org/10.1000/abc.123"},
        {3, "张三. 题名[EB/OL]. (2020-01-01). 见 http://a.cn/x.html, 并参阅附录."}}},
      {"a sentence that begins with the keyword opens no list",
       {rec("参考文献标题的行距为1.5倍行距，其他标题为单倍行距，参考文献正文的字体为五号。"),
        rec("[9] 不是条目"), rec("参考文献"), rec("[1] x")},
       {{1, "x"}}},
      // The first reference heading opens the list whatever stands under it: instructions
      // and a heading-styled note do not end it, and a second heading is no new list.
      {"notes under the first heading do not end the list",
       {rec("参考文献"), rec("参考文献的管理建议依托软件。"), rec("展望", "标题 2"),
        rec("正文"), rec("参考文献"), rec("[1] x")},
       {{1, "x"}}},
      // Full-width brackets number entries too: such a list is found, but not re-laid out.
      {"full-width brackets make a typed list",
       {rec("参考文献"), rec("［0］ 丢弃"), rec("[1] a"), rec("［2］ b"), rec("[１２] c")},
       {}},
      {"end tests: table", {rec("参考文献"), rec("[1] a", "", true), rec("[2] b")}, {}},
      {"end tests: 标题 style", {rec("参考文献"), rec("[1] a"), rec("附", "标题 1"), rec("[2] b")},
       {{1, "a"}}},
      {"Heading2 style id does not end the list",
       {rec("参考文献"), rec("[1] a"), rec("x", "Heading2"), rec("[2] b")},
       {{1, "a x"}, {2, "b"}}},
      {"end tests: next-section titles",
       {rec("参考文献"), rec("[1] a"), rec("附录A"), rec("[2] b")},
       {{1, "a"}}},
      {"致谢 ends", {rec("参考文献"), rec("致谢"), rec("[1] a")}, {}},
      {"五、结论 ends", {rec("参考文献"), rec("五、结论"), rec("[1] a")}, {}},
      {"7.结论 ends", {rec("参考文献"), rec("7. 结论"), rec("[1] a")}, {}},
      {"Appendix ends", {rec("参考文献"), rec("Appendix"), rec("[1] a")}, {}},
      // A heading with no entry under it is passed over, so an English heading right under
      // the Chinese one opens the list itself.
      {"References right under the heading", {rec("参考文献"), rec("References"), rec("[1] a")},
       {{1, "a"}}},
      {"第五章 结论 and long keyword paragraphs continue",
       {rec("参考文献"), rec("[1] a"), rec("第五章 结论"),
        rec("致谢这一段文字很长很长很长很长很长很长很长很长很长的")},
       {{1, "a 第五章 结论 致谢这一段文字很长很长很长很长很长很长很长很长很长的"}}},
      // A second reference heading is a heading, not text of the entry before it.
      {"second heading is skipped",
       {rec("参考文献"), rec("[1] a"), rec("参考文献（续）"), rec("[2] b")},
       {{1, "a"}, {2, "b"}}},
      {"only the first list is read",
       {rec("参考文献"), rec("[1] a"), rec("致谢"), rec("参考文献"), rec("[2] b")},
       {{1, "a"}}},
      {"no heading", {rec("[1] a"), rec("[2] b")}, {}},
  };
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract_refs(c.paras), c.want);
  }
}

TEST(RefExtract, StylesByName) {
  docxutils::StyleTable styles;
  docxutils::StyleRecord toc;
  toc.name = "toc 1";
  styles.put(std::string("11"), toc);
  docxutils::StyleRecord heading;
  heading.name = "heading 1";
  styles.put(std::string("1"), heading);
  const std::vector<ParagraphRecord> paras = {rec("参考文献", "11"), rec("致谢", "11"),
                                               rec("参考文献", "1"), rec("[1] x")};
  EXPECT_EQ(extract_refs(paras, &styles), (std::vector<RefEntry>{{1, "x"}}));
  // Without the style table the contents line cannot be told: it opens the list, which 致谢
  // closes with no entry.
  EXPECT_TRUE(extract_refs(paras).empty());

  // A chapter in a heading style after the list ends it; its text joins no entry.
  const std::vector<ParagraphRecord> tail = {rec("参考文献", "1"), rec("[1] x"),
                                              rec("攻读学位期间发表的学术论文", "1"),
                                              rec("[1] 我的论文")};
  EXPECT_EQ(extract_refs(tail, &styles), (std::vector<RefEntry>{{1, "x"}}));
}

// Items of a word-processor list carry their number in the list, not in the text: each is a
// paragraph of its own and never the tail of a text-numbered entry; numId 0 switches the
// numbering off, also over a numbered style.
TEST(RefExtract, ListNumberedParagraphsJoinNoEntry) {
  ParagraphRecord item = rec("周志华. 机器学习[M]. 北京: 清华大学出版社, 2016.");
  item.numId = "3";
  ParagraphRecord tail = rec("北京: 出版社, 2016.", "List");
  tail.numId = "0";
  docxutils::StyleTable styles;
  docxutils::StyleRecord list;
  list.numId = "4";
  styles.put(std::string("List"), list);
  const std::vector<ParagraphRecord> paras = {rec("参考文献"), rec("[1] 张三. 题目[J]"), tail, item,
                                               rec("[2] b")};
  EXPECT_EQ(extract_refs(paras, &styles),
            (std::vector<RefEntry>{{1, "张三. 题目[J] 北京: 出版社, 2016."}, {2, "b"}}));
  const RefListLocation loc = locate_ref_list(paras, &styles);
  EXPECT_FALSE(loc.auto_numbered);
  ASSERT_EQ(loc.entries.size(), 2u);
  EXPECT_EQ(loc.entries[0].continuation_indices, (std::vector<std::size_t>{2}));
}

// A list numbered by Word alone is found with its items and said to be so; the reformatter's
// typed entries stay empty. Numbering may come from the paragraph or from its style chain.
TEST(RefLocate, WordNumberedList) {
  docxutils::StyleTable styles;
  docxutils::StyleRecord base;
  base.numId = "7";
  styles.put(std::string("RefBase"), base);
  docxutils::StyleRecord ref;
  ref.basedOn = "RefBase";
  styles.put(std::string("Ref"), ref);
  ParagraphRecord a = rec("张三. 题目[J]. 期刊, 2020.", "Ref");
  ParagraphRecord b = rec("李四. 很长的题目[M]. 北京:");
  b.numId = "2";
  const std::vector<ParagraphRecord> paras = {rec("正文"), rec("参考文献", "标题1"), rec("期刊"), a,
                                               b, rec("出版社, 2019."), rec(""), rec("致谢")};
  const RefListLocation loc = locate_ref_list(paras, &styles);
  ASSERT_TRUE(loc.found());
  EXPECT_EQ(*loc.heading, 1u);
  EXPECT_TRUE(loc.auto_numbered);
  EXPECT_EQ(loc.start, 2u);
  EXPECT_EQ(loc.end, 6u);
  EXPECT_EQ(loc.closed_by, std::optional<std::size_t>(7));
  ASSERT_EQ(loc.entries.size(), 2u);
  EXPECT_EQ(loc.entries[0].entry, (RefEntry{1, "张三. 题目[J]. 期刊, 2020."}));
  EXPECT_EQ(loc.entries[1].entry, (RefEntry{2, "李四. 很长的题目[M]. 北京: 出版社, 2019."}));
  EXPECT_EQ(loc.entries[1].index, 4u);
  EXPECT_TRUE(extract_refs(paras, &styles).empty());
  // Without the style table only the paragraph's own numbering counts.
  EXPECT_EQ(locate_ref_list(paras).entries.size(), 1u);
}

// Text-box paragraphs (a template's callouts) are neither heading, entry, continuation nor
// end of the list; the typed list's range is reported around its entries.
TEST(RefLocate, TextBoxParagraphsAreInvisible) {
  auto box = [](const std::string& t) {
    ParagraphRecord r = rec(t);
    r.in_text_box = true;
    return r;
  };
  const std::vector<ParagraphRecord> paras = {
      rec("正文"), box("参考文献：上下各空1行，三号黑体"), rec("参考文献"),
      box("[5] 框内的示例条目"), rec("[1] 张三. 题目[J]. 期刊,"), box("致谢"),
      box("宋体五号。"), rec("2020."), rec("[2] 李四. 题目[M]. 北京: 出版社, 2019."),
      rec("附录A")};
  const RefListLocation loc = locate_ref_list(paras);
  ASSERT_TRUE(loc.found());
  EXPECT_EQ(*loc.heading, 2u);
  EXPECT_FALSE(loc.auto_numbered);
  EXPECT_EQ(loc.start, 3u);
  EXPECT_EQ(loc.end, 9u);
  EXPECT_EQ(loc.closed_by, std::optional<std::size_t>(9));
  ASSERT_EQ(loc.entries.size(), 2u);
  EXPECT_EQ(loc.entries[0].entry, (RefEntry{1, "张三. 题目[J]. 期刊, 2020."}));
  EXPECT_EQ(loc.entries[0].continuation_indices, (std::vector<std::size_t>{7}));
  EXPECT_EQ(loc.entries[1].index, 8u);
  // No heading at all: nothing is found.
  EXPECT_FALSE(locate_ref_list({rec("[1] a")}).found());
}

}  // namespace
}  // namespace velmora::ref_reformat

namespace velmora::ref_reformat {
namespace {

TEST(RefLocate, PaperListIsTheOneAfterTheFirstChapter) {
  // A hand-typed contents page without page numbers names the reference heading before
  // chapter one; the reformatter must take the same list as the checker and the fixer.
  std::vector<docxutils::ParagraphRecord> paras;
  for (const char* t : {"目录", "第一章 绪论", "第二章 方法", "参考文献", "[9] 目录里的假条目", "摘要",
                        "第一章 绪论", "正文。", "正文。", "正文。", "正文。", "参考文献", "[1] 甲. 题[J]. 刊, 2019."}) {
    docxutils::ParagraphRecord r;
    r.text = t;
    paras.push_back(r);
  }
  EXPECT_EQ(first_chapter(paras), 6u);  // the contents page's chapter lines cluster
  const RefListLocation loc = locate_paper_ref_list(paras);
  ASSERT_TRUE(loc.found());
  EXPECT_EQ(*loc.heading, 11u);
  ASSERT_EQ(loc.entries.size(), 1u);
  EXPECT_EQ(loc.entries[0].index, 12u);
  EXPECT_EQ(extract_refs(paras), (std::vector<RefEntry>{{1, "甲. 题[J]. 刊, 2019."}}));
  // A reference line of the contents page is never the list, even with no list after the
  // first chapter.
  paras.resize(11);
  EXPECT_FALSE(locate_paper_ref_list(paras).found());
}

}  // namespace
}  // namespace velmora::ref_reformat
