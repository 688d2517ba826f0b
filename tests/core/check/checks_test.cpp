// The checks as pure functions over paragraph records and statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/check/format_checker.h"

namespace velmora::format_checker {
namespace {

// Sets just the text and the table flag and leaves the other fields at their defaults, so a test
// that needs a font, a style, a list number or a picture sets it on the record afterwards.
ParagraphRecord rec(const std::string& text, bool in_table = false) {
  ParagraphRecord r;
  r.text = text;
  r.in_table = in_table;
  return r;
}

// Keeps the order of the texts, so a text's position here is the paragraph index the tests pass in
// (the reference start 1 in CheckPunct) or expect back (13 in FindRefStart).
std::vector<ParagraphRecord> recs(const std::vector<std::string>& texts) {
  std::vector<ParagraphRecord> out;
  for (const auto& t : texts) out.push_back(rec(t));
  return out;
}

// Joins severity and message so that one comparison pins the wording, the severity, the order and
// the number of findings; an empty list means that the check stayed silent.
std::vector<std::string> messages(const Issues& is) {
  std::vector<std::string> out;
  for (const auto& i : is) out.push_back(i.severity + "|" + i.message);
  return out;
}

// The chapter span is counted from 1, so chapters 2 and 3 alone report chapter 1 as missing, yet a
// lone chapter 3 reports nothing. One missing chapter is named with severity 高; with three missing
// (1 and 5) the finding drops to 中 and asks for a manual look. That list stops at five numbers: 1
// to 10 lacks 8 and names 2 to 6.
TEST(CheckHeadings, MissingChaptersAndSiblingGaps) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> want;
  };
  // For numbered sections the rows mark out when a gap counts. Three siblings with one or two
  // numbers missing are reported (1.1, 1.2, 1.5 names 1.3 and 1.4), but two siblings (2.1, 2.3) or
  // three missing numbers (1.3 to 1.7) are not. The count starts at the first sibling seen, so
  // 3.2, 3.3, 3.5 misses 3.4 and not 3.1. Numbers run straight into the text, plain "1 " or "2、"
  // numbers and year-like ones such as 2019.5 give nothing.
  const std::vector<Case> cases = {
      {{"第1章 绪论", "第2章 方法", "第4章 结论"}, {"高|缺少第3章标题（检测到章节跨度 1–4 但有缺）"}},
      {{"第二章 甲", "第三章 乙"}, {"高|缺少第1章标题（检测到章节跨度 1–3 但有缺）"}},
      {{"第1章 甲", "第五章 乙"},
       {"中|章节编号疑似不连续：1–5 中缺 3 章（2、3、4等），请人工核对目录。"}},
      {{"第1章", "第十章"}, {"中|章节编号疑似不连续：1–10 中缺 8 章（2、3、4、5、6等），请人工核对目录。"}},
      // Digits and numerals compare by value; repeats change nothing.
      {{"第3章 a", "第三章 b", "第一章", "第二章", "第1章"}, {}},
      // Contents residue does not mask a missing chapter.
      {{"第一章 绪论 1", "第二章 方法 5", "第三章 结论 9", "第一章 绪论", "第三章 结论"},
       {"高|缺少第2章标题（检测到章节跨度 1–3 但有缺）"}},
      {{"第 3 章 甲"}, {}},
      {{"2.1 甲", "2.2 乙", "2.4 丙"}, {"低|编号疑似跳号：2 下从 2.1 到 2.4，未见 2.3（若该层本就如此请忽略）。"}},
      {{"1.1 a", "1.2 b", "1.5 c"}, {"低|编号疑似跳号：1 下从 1.1 到 1.5，未见 1.3、1.4（若该层本就如此请忽略）。"}},
      {{"1.1 a", "1.2 b", "1.3 c", "1.7 d"}, {}},
      {{"2.1 a", "2.3 b"}, {}},
      {{"3.2 a", "3.3 b", "3.5 c"}, {"低|编号疑似跳号：3 下从 3.2 到 3.5，未见 3.4（若该层本就如此请忽略）。"}},
      {{"1.1 a", "1.2 b", "1.40 c"}, {}},
      {{"2.1.1 a", "2.1.2 b", "2.1.4 c"},
       {"低|编号疑似跳号：2.1 下从 2.1.1 到 2.1.4，未见 2.1.3（若该层本就如此请忽略）。"}},
      {{"1.1本文", "1.2本文", "1.4本文"}, {}},
      {{"1 绪论", "2、方法", "4 结论"}, {}},
      {{"2019.5 a", "2019.6 b", "2019.8 c"}, {}},
      // A chapter number beyond any real paper is counted, not enumerated.
      {{"第1章", "第2000000000章"},
       {"中|章节编号疑似不连续：1–2000000000 中缺 1999999998 章（2、3、4、5、6等），请人工核对目录。"}},
      {{"第99999999999999999999999章"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(messages(check_headings(recs(c.texts))), c.want) << c.texts[0];
}

TEST(GeneralStyleChecks, ThresholdsAndFormats) {
  PaperStats st;
  // The total in the message is the sum of both counters, 40 + 1 = 41. A single custom-styled
  // heading is enough for the finding, and with none it disappears.
  st.heading_builtin = 40;
  st.heading_custom = 1;
  EXPECT_EQ(messages(check_heading_styles(st)),
            std::vector<std::string>{"中|检测到 41 处文本层级标题，其中 1 处使用「自定义样式」、仅 40 处使用 Word 内置 "
                                     "Heading 样式 → 文档大概率无法直接自动生成目录，建议用 headings-fix 套标题样式。"});
  st.heading_custom = 0;
  EXPECT_TRUE(check_heading_styles(st).empty());

  // Table 1 gets its three horizontal lines and the other ten have no borders set at all. Neither
  // sort is reported, because the finding rests on side or vertical lines, not on missing
  // horizontal ones.
  std::vector<docxutils::TableBorderRecord> tables(11);
  tables[0].top = "single";
  tables[0].bottom = "single";
  tables[0].insideH = "single";
  EXPECT_TRUE(check_three_line(tables).empty());
  // Indices 1 to 9 are tables 2 to 10 in the message, which counts from one. Nine tables are
  // affected but eight are listed, so the text closes with "等 9 个".
  for (int i = 1; i < 10; ++i) tables[i].insideV = "single";
  EXPECT_EQ(check_three_line(tables)[0].message,
            "共 9 个表格含左右边线或竖线（非标准三线表特征，表 2、3、4、5、6、7、8、9 等 9 个）；"
            "三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。");
  // Dropping to nine tables leaves exactly eight affected, 2 to 9. The list is then complete, and
  // the closing bracket must follow the 9 directly without the "等" ending.
  tables.resize(9);
  EXPECT_NE(check_three_line(tables)[0].message.find("表 2、3、4、5、6、7、8、9）"), std::string::npos);

  // Two fonts pass and seven are reported. The message names six with their counts, so 隶书, added
  // last with the same count as its neighbours, is counted in the 7 but not listed.
  Counter fonts;
  fonts.add("宋体", 5);
  fonts.add("黑体", 2);
  EXPECT_TRUE(check_fonts(fonts).empty());
  for (const char* f : {"楷体", "仿宋", "等线", "微软雅黑", "隶书"}) fonts.add(f, 2);
  EXPECT_EQ(check_fonts(fonts)[0].message,
            "中文字体疑似随意混用：检测到 7 种（宋体(5)、黑体(2)、楷体(2)、仿宋(2)、等线(2)、微软雅黑(2)）。"
            "中文正文通常应统一（如正文宋体、英文 Times New Roman），标题可用黑体。");

  // Sizes are keyed in half-points and listed by falling count, so "32" with 4 uses comes before
  // "21" and "20" with 3 each. The display halves to whole points: 21 and 20 both print as 10pt,
  // which is why that value stands twice. Three sizes pass, four do not.
  Counter sizes;
  sizes.add("24", 9);
  sizes.add("21", 3);
  sizes.add("20", 3);
  EXPECT_TRUE(check_sizes(sizes).empty());
  sizes.add("32", 4);
  EXPECT_EQ(check_sizes(sizes)[0].message,
            "字号种类较多（4 种：12pt、16pt、10pt、10pt），正文与标题应明显分层（如正文小四/12pt、一级标题小二/18pt）。");

  // The arguments are the number of body paragraphs and how many of them lack an indent. Four
  // paragraphs are too few to judge; five of five gives the "均未" wording. Below a full count the
  // share decides: 19 of 20 (95%) is reported, while 18 of 20 and 9 of 10 (both 90%) are not.
  EXPECT_TRUE(check_indent(4, 4).empty());
  EXPECT_EQ(check_indent(5, 5)[0].message,
            "正文段落（共 5 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。");
  EXPECT_EQ(check_indent(20, 19)[0].message, "绝大多数正文段落（19/20）未设置首行缩进，中文正文通常需首行缩进 2 字符。");
  EXPECT_TRUE(check_indent(20, 18).empty());
  EXPECT_TRUE(check_indent(10, 9).empty());
}

TEST(GeneralStyleChecks, MarginSymmetry) {
  struct Case {
    docxutils::MarginRecord m;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"1440", "2160", {}, {}, {}, {}, {}},
       {"中|页边距上下不对称（上 2.54cm / 下 3.81cm），多数学校要求上下一致（常见 2.5–3cm）。"}},
      {{"1418", "1701", {}, {}, {}, {}, {}},
       {"中|页边距上下不对称（上 2.5cm / 下 3.0cm），多数学校要求上下一致（常见 2.5–3cm）。"}},
      {{"1418", "1696", {}, {}, {}, {}, {}}, {}},  // 2.5 and 2.99
      {{{}, {}, "1800", "1134", {}, {}, {}}, {"中|页边距左右不对称（左 3.17cm / 右 2.0cm），通常要求左右一致。"}},
      {{"1440.5", "3000", "abc", "1134", {}, {}, {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(messages(check_margins(c.m)), c.want);
}

TEST(CheckPunct, CountsMarksNextToChineseBeforeTheReferenceList) {
  // The second argument is where the reference list starts, and std::nullopt means there is none,
  // so the whole text is searched.
  EXPECT_EQ(messages(check_punct(recs({"本文,研究"}), std::nullopt)),
            std::vector<std::string>{"中|中文正文检测到 1 处半角标点（应为全角 ，。；：！？（））。示例：本文,研究"});
  // The comma here stands between Latin letters and the dots belong to a number and an
  // abbreviation. None of them touches a Chinese character, so Chinese elsewhere in the paragraph
  // does not matter.
  EXPECT_TRUE(check_punct(recs({"中文 Hello, world 3.14 e.g. 中文"}), std::nullopt).empty());
  // The list starts at index 1, so the comma at index 2 falls behind it and is not counted.
  EXPECT_TRUE(check_punct(recs({"引言", "参考文献", "作者,题名"}), 1).empty());
  // Seven marks are counted but five are shown, which is why splitting at the separator gives five
  // parts. ASSERT guards the indexing below, since an empty result would be read out of bounds.
  const auto seven = check_punct(recs({"甲,乙,丙,丁,戊,己,庚,辛"}), std::nullopt);
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_NE(seven[0].message.find("检测到 7 处"), std::string::npos);
  EXPECT_EQ(text::split(seven[0].message, " │ ").size(), 5u);
  // Each example reaches seven characters past its mark and is cut at the paragraph's start: the
  // first comma, at position 1, shows up to 戊 at 8, and the second, at 3, up to 己 at 10.
  EXPECT_NE(seven[0].message.find("示例：甲,乙,丙,丁,戊 │ 甲,乙,丙,丁,戊,己 │ "), std::string::npos);
  // A line feed inside the window shows as a blank; table cells count like any paragraph.
  std::vector<ParagraphRecord> cell = {rec("第一行\n中文,后文", true)};
  EXPECT_NE(check_punct(cell, std::nullopt)[0].message.find("示例：第一行 中文,后文"), std::string::npos);
}

// Half-width marks after Chinese text outside the body text are the user's to check; a
// program listing and a formula keep the marks of their notation, so neither list names them.
TEST(CheckPunct, ListingsAndFormulasKeepTheirMarks) {
  // Four paragraphs hold a half-width mark beside Chinese: body text (1), listing (2), formula (3)
  // and figure title (5). The body check must count just index 1 and the other check just index 5,
  // so both counts of 1 also prove that 2 and 3 were left out.
  std::vector<ParagraphRecord> paras =
      recs({"第一章 绪论", "正文,内容", "y = f(x)  # 计算,结果", "E=mc^2 公式(3-1)", "", "图1-1 结构,组成"});
  paras[2].rpr.ascii = "Consolas";
  paras[4].content = docxutils::HAS_PICTURE;  // the figure above its title
  const structure::Reading reading = structure::read(paras);
  // These are ASSERTs because the counts below mean something only if the reading really took
  // these two paragraphs for code and formula.
  ASSERT_EQ(reading.kind(2), structure::Kind::Code);
  ASSERT_EQ(reading.kind(3), structure::Kind::Equation);
  const auto body = messages(check_punct(paras, reading));
  ASSERT_EQ(body.size(), 1u);
  EXPECT_NE(body[0].find("检测到 1 处"), std::string::npos) << body[0];
  const auto elsewhere = messages(check_punct_elsewhere(paras, reading));
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_NE(elsewhere[0].find("检测到 1 处"), std::string::npos) << elsewhere[0];
  EXPECT_NE(elsewhere[0].find("结构,组成"), std::string::npos) << elsewhere[0];
}

// Runs the real locator first, so the reference tests cover finding the list and checking it in
// one go, and a change in either can break them.
ref_reformat::RefListLocation located(const std::vector<std::string>& texts) {
  return locate_references(recs(texts));
}

TEST(CheckReferences, GapsAndYears) {
  // Without the 参考文献 heading no list is located, so a well-formed entry alone yields no finding.
  EXPECT_TRUE(check_references(located({"[1] 甲. 题[J]. 2019."})).empty());  // no heading
  // Numbers 1, 2 and 4 leave the hole 3, and the last entry has no year, hence 1/3. The numbering
  // finding comes before the one about years.
  EXPECT_EQ(messages(check_references(located({"参考文献", "[1] 甲. 题[J]. 刊, 2019.", "[2] 乙. 题[M]. 2020.",
                                               "[4] 丙. 题[J]. 刊."}))),
            (std::vector<std::string>{"中|参考文献编号不连续，缺 [n]：[3]",
                                      "低|有 1/3 条参考文献未检测到出版年（GB/T 7714 通常需含年份）"}));
  // Between 1 and 14 twelve numbers are missing, 2 to 13, but the message stops after ten, at 11.
  EXPECT_EQ(messages(check_references(located({"参考文献", "[1] a 2019.", "[14] b 2019."}))),
            std::vector<std::string>{"中|参考文献编号不连续，缺 [n]：[2, 3, 4, 5, 6, 7, 8, 9, 10, 11]"});
  // A typed number that a date got into builds no list of millions of gaps.
  EXPECT_EQ(messages(check_references(located({"参考文献", "[1] a 2019.", "[20190101] b 2019."}))),
            std::vector<std::string>{"中|参考文献编号不连续，缺 [n]：[2, 3, 4, 5, 6, 7, 8, 9, 10, 11]"});
  // A number too long for a 64-bit integer must neither throw nor count as the end of the range,
  // so no hole is reported after [1].
  EXPECT_TRUE(check_references(located({"参考文献", "[1] a 2019.", "[99999999999999999999999] b 2019."})).empty());
  // The contents line of the heading never opens the list.
  EXPECT_EQ(messages(check_references(located({"目录", "参考文献45", "第一章 绪论", "正文", "参考文献",
                                               "[1] a 2019.", "[3] b 2020."}))),
            std::vector<std::string>{"中|参考文献编号不连续，缺 [n]：[2]"});
}

TEST(CheckReferences, ListNumberedByWord) {
  // The numbers are Word's, not in the text: there are no holes to find, only years.
  std::vector<ParagraphRecord> paras = recs({"参考文献", "张三. 题名[J]. 刊名, 2019.", "李四. 书名[M]. 北京."});
  // Both entries carry the same list id while the heading keeps none; that is how the locator can
  // tell Word's numbering from typed [n] marks.
  paras[1].numId = "3";
  paras[2].numId = "3";
  const auto loc = locate_references(paras);
  ASSERT_TRUE(loc.auto_numbered);
  EXPECT_EQ(messages(check_references(loc)),
            std::vector<std::string>{"低|有 1/2 条参考文献未检测到出版年（GB/T 7714 通常需含年份）"});
}

TEST(FindRefStart, PrefersTheHeadingAfterTheFirstChapter) {
  // A hand-typed contents page without page numbers names the heading before chapter one.
  const auto paras = recs({"目录", "第一章 绪论", "第二章 方法", "参考文献", "摘要", "正文。", "正文。",
                           "第一章 绪论", "正文。", "正文。", "正文。", "正文。", "第二章 方法", "参考文献",
                           "[1] a 2019."});
  // The heading text stands at index 3, inside the typed contents, and again at 13, after the real
  // first chapter at 7. The later one wins, and its first entry is index 14.
  EXPECT_EQ(find_ref_start(paras), 13u);
  EXPECT_EQ(locate_references(paras).entries.at(0).index, 14u);
  // With no chapter heading in the paper there is nothing to come after, so the heading at index 0
  // is accepted.
  EXPECT_EQ(find_ref_start(recs({"参考文献", "[1] a"})), 0u);
  // Dot leaders or a page number behind the word mark a contents line, and if no other heading
  // exists the result is empty rather than a wrong start.
  EXPECT_EQ(find_ref_start(recs({"参考文献……45", "参考文献 12", "正文"})), std::nullopt);
}

TEST(CheckCaptions, TableCaptionsNumberedByChapter) {
  EXPECT_TRUE(check_captions(recs({"表1-1 a", "表 1.2 b", "表二-一 c"}), 3).empty());
  // The second argument is the number of tables. The finding comes from the shortfall, two
  // recognised captions for three tables, and is worded as a possibility; with zero tables below
  // nothing is expected.
  EXPECT_EQ(messages(check_captions(recs({"表1-1 a", "见表2-1。", "表1 x", "Table 1-1"}), 3)),
            std::vector<std::string>{"低|检测到 3 个表格，但仅 2 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"});
  EXPECT_TRUE(check_captions(recs({"正文"}), 0).empty());
}

TEST(StructuralPages, EveryPageKindGetsOneFinding) {
  PaperStats st;
  // An empty paper fixes the order of the findings: cover, abstract, declaration, contents,
  // acknowledgements, appendix. The assertions below index into it. Since the abstract can give
  // two findings, the last three are addressed from the end.
  EXPECT_EQ(messages(check_structural_pages({}, st)),
            (std::vector<std::string>{
                "info|未在前30段检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。",
                "info|未在前30段检测到「摘要/Abstract」标题。",
                "低|未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。",
                "低|未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。建议使用 "
                "headings-fix 套标题样式。",
                "低|未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。",
                "低|未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"}));

  std::vector<std::string> cover = {"XX大学", "本科毕业论文", "题目：甲", "作者姓名：乙", "指导教师：丙",
                                    "专业：丁", "2024年5月"};
  EXPECT_EQ(check_structural_pages(recs(cover), st)[0].message, "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。");
  // Removes the 指导教师 line, so exactly one cover element is missing and the message has to name it.
  cover.erase(cover.begin() + 4);
  EXPECT_EQ(check_structural_pages(recs(cover), st)[0].message,
            "封面区域可能缺少：导师姓名（结构页各校差异大，建议对照学校模板确认）。");
  // Thirty filler paragraphs push the cover keyword to index 30, the 31st paragraph, just outside
  // the range searched for a cover.
  std::vector<std::string> late(30, "正文");
  late.push_back("毕业论文");
  EXPECT_EQ(check_structural_pages(recs(late), st)[0].severity, "info");

  const std::string body120(120, 'x');
  // The reported length is 120, that of the middle paragraph alone: neither the text behind "摘要："
  // on the heading line nor the keywords line adds to it.
  const auto abs = check_structural_pages(recs({"摘要：本文研究了很多内容", body120, "关键词：格式；论文"}), st);
  EXPECT_EQ(abs[1].message, "摘要区域检测到关键词，摘要正文约 120 字。");
  // One abstract can bring two findings, here the missing keywords and a length of 80 against the
  // limit of 100, so the later entries move down by one.
  const auto short_abs = check_structural_pages(recs({"摘要", std::string(80, 'y')}), st);
  EXPECT_EQ(short_abs[1].message, "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。");
  EXPECT_EQ(short_abs[2].message, "摘要正文较短（约 80 字，<100字），多数学校要求中文摘要 300–500 字以上。");

  st.heading_styled = 3;
  // Blanks inside the word and a colon after it still make a heading, and so does an appendix
  // letter. Both findings turn into info.
  const auto tail = check_structural_pages(recs({"致  谢：", "附录A"}), st);
  EXPECT_EQ(tail[tail.size() - 3].message, "检测到 3 处使用标题样式的段落，Word 可据此生成目录。");
  EXPECT_EQ(tail[tail.size() - 2].severity, "info");
  EXPECT_EQ(tail.back().severity, "info");
  // Near misses must not count as the page: a longer word, the singular English form, a
  // two-character numeral and an appendix line with a title each leave the finding at 低.
  const auto none = check_structural_pages(recs({"致谢词", "ACKNOWLEDGEMENT", "附录十一", "附录A 调查问卷"}), st);
  EXPECT_EQ(none[none.size() - 2].severity, "低");
  EXPECT_EQ(none.back().severity, "低");
}

TEST(MergeAndSplit, RepeatedFindingsFoldIntoOneCountedLine) {
  // Findings fold when severity and text agree once the 「」 quotation is taken out. The three 中
  // lines become one with a count of 3, though 甲 is given once as an example. The 低 line has the
  // same text but another severity, so it stays alone and unchanged.
  const Issues in = {{"中", "正文「甲…」未设置首行缩进，模板要求首行缩进 2 字符。"},
                     {"中", "正文「乙…」未设置首行缩进，模板要求首行缩进 2 字符。"},
                     {"中", "正文「甲…」未设置首行缩进，模板要求首行缩进 2 字符。"},
                     {"低", "正文「甲…」未设置首行缩进，模板要求首行缩进 2 字符。"},
                     {"低", "单条「丙」。"}};
  EXPECT_EQ(messages(_merge_similar_issues(in)),
            (std::vector<std::string>{"中|正文未设置首行缩进，模板要求首行缩进 2 字符：共 3 处（例如 「甲…」、「乙…」）",
                                      "低|正文「甲…」未设置首行缩进，模板要求首行缩进 2 字符。",
                                      "低|单条「丙」。"}));
  // Five findings fold into one that shows three examples. The closing "；。" is dropped before the
  // count is appended, which leaves "xy".
  Issues five;
  for (const char* e : {"a", "b", "c", "d", "e"}) five.push_back({"低", std::string("x「") + e + "」y；。"});
  EXPECT_EQ(_merge_similar_issues(five)[0].message, "xy：共 5 处（例如 「a」、「b」、「c」）");
  // An empty quotation groups with a line that has none and supplies no example, so the bracketed
  // part is missing. The closing "，" is kept, unlike "；" and "。".
  EXPECT_EQ(_merge_similar_issues({{"低", "「」 z，"}, {"低", "z，"}})[0].message, "z，：共 2 处");
  EXPECT_EQ(_merge_similar_issues({{"低", "「q」"}, {"低", "「r」"}})[0].message, "：共 2 处（例如 「q」、「r」）");
  EXPECT_TRUE(_merge_similar_issues({}).empty());

  // Routing must look at the finding's own words and not at text quoted from the paper: 声明 inside
  // 「」 or behind "示例：" does not make a finding manual. Just the first item, whose own wording
  // speaks of the declaration, goes there.
  const auto [autofix, manual] = _split_issues({{"低", "未检测到原创性声明"},
                                                {"中", "标题样式影响目录"},
                                                {"中", "正文「本人声明本论文…」未设置首行缩进。"},
                                                {"中", "中文正文检测到 1 处半角标点。示例：封面,声明"}});
  EXPECT_EQ(messages(manual), std::vector<std::string>{"低|未检测到原创性声明"});
  EXPECT_EQ(autofix.size(), 3u);
}

TEST(Conversions, SizesLinesCaptionsAndContentsClusters) {
  // Whole numbers are half-points, as number or as text: 24 gives 12pt and "21" gives 10.5pt. The
  // value 21.7 is cut to 21 first. Text that is no whole number, such as "10.5" or "小四", is shown
  // as it stands, while a null pointer, JSON null and empty text all read 未设置.
  const Json v24 = 24, s21 = "21", v21_7 = 21.7, s105 = "10.5", xiaosi = "小四", empty = "", null;
  EXPECT_EQ(_sz_disp(&v24), "12pt");
  EXPECT_EQ(_sz_disp(&s21), "10.5pt");
  EXPECT_EQ(_sz_disp(&v21_7), "10.5pt");
  EXPECT_EQ(_sz_disp(&s105), "10.5");
  EXPECT_EQ(_sz_disp(&xiaosi), "小四");
  EXPECT_EQ(_sz_disp(&empty), "未设置");
  EXPECT_EQ(_sz_disp(&null), "未设置");
  EXPECT_EQ(_sz_disp(nullptr), "未设置");

  using Want = std::optional<std::pair<long long, std::string>>;
  auto want = [](const Json& cs) { return _want_line(cs); };
  // Exact and atLeast heights are given in points and returned in twentieths, 20 × 20 = 400. The
  // fraction is cut before multiplying, so 20.5 gives 400 and not 410. An auto value such as 360
  // passes through unchanged, and single stands for 240. A missing value or an unknown rule gives
  // no requirement at all.
  EXPECT_EQ(want({{"line_rule", "exact"}, {"line_val", 20}}), Want({400, "exact"}));
  EXPECT_EQ(want({{"line_rule", "exact"}, {"line_val", 20.5}}), Want({400, "exact"}));
  EXPECT_EQ(want({{"line_rule", "exact"}, {"line_val", "20.5"}}), Want({400, "exact"}));  // edited text
  EXPECT_EQ(want({{"line_rule", "atLeast"}, {"line_val", 12}}), Want({240, "atLeast"}));
  EXPECT_EQ(want({{"line_rule", "auto"}, {"line_val", 360}}), Want({360, "auto"}));
  EXPECT_EQ(want({{"line_rule", "single"}}), Want({240, "auto"}));
  EXPECT_EQ(want({{"line_rule", "exact"}}), std::nullopt);
  EXPECT_EQ(want({{"line_rule", "double"}, {"line_val", 2}}), std::nullopt);

  for (const char* t : {"表1-1 样本分布", "续表 2 变量说明", "Fig. 3 流程", "figure 2 results", "注：数据来自年鉴", "Source: survey"})
    EXPECT_TRUE(_is_caption_para(t)) << t;
  for (const char* t : {"表格说明", "", "   "}) EXPECT_FALSE(_is_caption_para(t)) << t;
  // Four characters plus 57 make 61: a paragraph this long is not taken for a caption even though
  // it starts like one.
  EXPECT_FALSE(_is_caption_para("表1-1" + std::string(57, 'x')));

  // Chapter lines close together, at 5 and 7, are taken for a contents page and demoted; the one
  // at 30 stands alone and keeps its rank.
  std::vector<ParagraphRecord> paras(40);
  paras[5].text = "第1章 a";
  paras[7].text = " 第一篇 b";
  paras[30].text = "第二编 c";
  EXPECT_EQ(_demoted_chapter_indices(paras), (std::set<std::size_t>{5, 7}));
  // Neither 部分 nor 节 counts as a chapter line, so index 5 loses its neighbour and no group is left
  // to demote.
  paras[7].text = "第一部分";
  paras[9].text = "第三节";
  EXPECT_TRUE(_demoted_chapter_indices(paras).empty());

  // The entry under levels wins whole when it has content: body gives sz 24 without the zh_font
  // from spec. Level 1 is an empty object there, so the h1 entry in spec is used instead.
  Json profile = {{"levels", {{"1", Json::object()}, {"body", {{"sz", 24}}}}},
                  {"spec", {{"cats", {{"h1", {{"sz", 32}}}, {"body", {{"zh_font", "宋体"}}}}}}}};
  EXPECT_EQ(_eff_level_spec(profile, "1", "h1"), Json({{"sz", 32}}));
  EXPECT_EQ(_eff_level_spec(profile, "body", "body"), Json({{"sz", 24}}));
  EXPECT_TRUE(_eff_level_spec(Json::object(), "2", "h2").empty());
}

}  // namespace
}  // namespace velmora::format_checker

namespace velmora::format_checker {
namespace {

TEST(TemplateChecks, AlignmentInTheFixersVocabulary) {
  // The fixer writes "居中" as center and "两端" as both: a paragraph it fixed must pass.
  struct Row {
    const char* want;
    const char* jc;
    bool finding;
  };
  // An alignment outside the four words compares as itself: a template's own "distribute"
  // matches the same w:jc in the paper and nothing else.
  const Row rows[] = {{"居中", "center", false},         {"center", "center", false}, {"两端", "both", false},
                      {"justify", "both", false},       {"左", "start", false},      {"居中", "left", true},
                      {"right", "center", true},        {"distribute", "distribute", false},
                      {"justify", "justify", false},    {"both", "distribute", true},
                      {"distribute", "both", true},     {"right", "end", false}};
  for (const auto& r : rows) {
    ParagraphRecord body;
    body.text = "这是一段足够长的正文文字，用来检查对齐方式是否与模板一致。";
    body.pPr.has_jc = true;
    body.pPr.jc = r.jc;
    ParagraphRecord chapter;
    chapter.text = "第一章 绪论";
    const std::vector<ParagraphRecord> paras = {chapter, body};
    const Json profile = {{"levels", {{"body", {{"align", r.want}}}}}};
    // Searches for the alignment message alone, so any other finding on the same two paragraphs
    // cannot change the row's result.
    bool found = false;
    for (const auto& i : template_driven_checks(paras, PaperStats{}, profile, std::nullopt))
      found = found || i.message.find("对齐方式应为") != std::string::npos;
    EXPECT_EQ(found, r.finding) << r.want << " / " << r.jc;
  }
}

// A requirement the confirmation dialog stored as text with its unit prints the unit once.
TEST(TemplateChecks, RequirementUnitStandsOnce) {
  struct Row {
    Json spec;
    std::string ppr_first_line_chars, before;
    std::string want;
  };
  // The two strings after the spec are the paper's own values, where empty means not set.
  // First-line indent is in hundredths of a character, so "100" reads as 1 字符; spacing is in
  // twentieths of a point, so "240" reads as 12 磅. A template value of 0.0 is still a requirement
  // and is printed as 0.0.
  const std::vector<Row> rows = {
      {{{"indent_chars", "2字符"}}, "", "", "正文「这是一段足够长的正文文字…」未设置首行缩进，模板要求首行缩进 2 字符。"},
      {{{"indent_chars", "2"}}, "100", "", "正文「这是一段足够长的正文文字…」首行缩进应为 2 字符，当前约 1 字符。"},
      {{{"indent_chars", 1.5}}, "", "", "正文「这是一段足够长的正文文字…」未设置首行缩进，模板要求首行缩进 1.5 字符。"},
      {{{"before_pt", "12磅"}}, "", "0", "正文「这是一段足够长的正文文字…」段前应为 12 磅（模板），实为 0 磅。"},
      {{{"before_pt", 0.0}}, "", "240", "正文「这是一段足够长的正文文字…」段前应为 0.0 磅（模板），实为 12 磅。"},
  };
  for (const auto& r : rows) {
    ParagraphRecord body;
    body.text = "这是一段足够长的正文文字";
    if (!r.ppr_first_line_chars.empty()) {
      body.pPr.indent = docxutils::IndentCase::FirstLine;
      body.pPr.firstLineChars = r.ppr_first_line_chars;
    }
    // "0" is not empty, so it sets an explicit zero, which the 12磅 row needs in order to report 0
    // 磅 as the actual value.
    if (!r.before.empty()) {
      body.pPr.has_spacing = true;
      body.pPr.before = r.before;
    }
    ParagraphRecord chapter;
    chapter.text = "第一章 绪论";
    const Json profile = {{"levels", {{"body", r.spec}}}};
    std::vector<std::string> got;
    for (const auto& i : template_driven_checks({chapter, body}, PaperStats{}, profile, std::nullopt))
      got.push_back(i.message);
    // Compares the whole list, so each row must give exactly this one finding and nothing else.
    EXPECT_EQ(got, std::vector<std::string>{r.want}) << r.spec.dump();
  }
}

}  // namespace
}  // namespace velmora::format_checker

namespace velmora::format_checker {
namespace {

TEST(TemplateChecks, ContentsStyledLinesAreNoHeadings) {
  // A contents page whose lines run straight into their page numbers ("第一章研究背景1")
  // escapes the contents-residue test; its contents style still says what it is.
  auto p = [](const char* text, const char* style) {
    ParagraphRecord r;
    r.text = text;
    if (*style) r.style = style;
    return r;
  };
  // Indices 1 and 2 carry contents styles, and the real headings follow at 6 and 7 with the style
  // ids named in the profile. If a contents line were treated as a heading, its TOC style would
  // turn up in a message, which is what the loop looks for.
  const std::vector<ParagraphRecord> paras = {p("目录", ""), p("第一章研究背景1", "TOC1"),
                                              p("1.1准备工作1", "TOC2"), p("摘要", ""),
                                              p("摘要正文。", ""), p("关键词：格式", ""),
                                              p("第一章 研究背景", "1"), p("1.1 准备工作", "2")};
  const Json profile = {{"headingStyles", {{"1", {{"styleId", "1"}}}, {"2", {{"styleId", "2"}}}}},
                        {"levels", {{"1", {{"zh_font", "黑体"}}}, {"2", {{"zh_font", "黑体"}}}}}};
  for (const auto& i : template_driven_checks(paras, PaperStats{}, profile, std::nullopt))
    EXPECT_EQ(i.message.find("TOC"), std::string::npos) << i.message;
  EXPECT_EQ(ref_reformat::first_chapter(paras), 6u);
}

}  // namespace
}  // namespace velmora::format_checker
