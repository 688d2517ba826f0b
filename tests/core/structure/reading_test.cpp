/*
 * Checks how a sequence of document paragraphs is sorted into chapters, captions, listings, front
 * and back matter and a reference list. In the main test, short text specs become paragraph
 * records, read() classifies them together with a style table, and kinds() folds the result into a
 * string of one letter per paragraph, which is compared with the expected one. Two tests call the
 * text predicates directly, away from any flow. The last test starts from XML instead, so that
 * list definitions and paragraph extraction take part as well.
 */
#include "core/structure/structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/docx/paragraphs.h"
#include "core/docx/records.h"
#include "core/structure/text_tests.h"
#include "xml/parse.h"

namespace velmora::structure {
namespace {

using docxutils::ParagraphRecord;

// One paragraph of a flow: its text, and after a '|' what else it is: a style id ("s=H1"),
// "table", "box", "num" (numbered by Word), "pic", "shape" (floating), "inline" (an object in
// the line), "group" (a floating drawing of many shapes), "grid" (floating pictures laid out
// together), "math", "obj" (an Equation Editor object in the line), "break", "mono" (its first
// run set in Consolas), "ol=N" (Word's outline level N set on the paragraph, 0 the top one).
ParagraphRecord P(const std::string& spec) {
  // Splits at the first '|', then walks the comma-separated marks after it. "3.1 Python
  // 实现|s=H2,mono" gives the text "3.1 Python 实现", style H2 and a Consolas run. The text itself can
  // therefore hold no '|', while commas in it do no harm.
  ParagraphRecord r;
  const auto bar = spec.find('|');
  // Without a bar, find gives npos and substr(0, npos) takes the whole spec, so the early return
  // below already has its text.
  r.text = spec.substr(0, bar);
  if (bar == std::string::npos) return r;
  std::string rest = spec.substr(bar + 1);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string f = rest.substr(0, comma);
    // The last mark has no comma after it; rest must become empty then, or the loop would not end.
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    // The tests below are independent and a mark that matches none of them is dropped silently, so
    // a misspelled mark yields a plain paragraph instead of an error.
    if (f.rfind("s=", 0) == 0) r.style = f.substr(2);
    if (f.rfind("ol=", 0) == 0) r.outlineLvl = f.substr(3);
    if (f == "table") r.in_table = true;
    if (f == "box") r.in_text_box = true;
    if (f == "num") r.numId = "5";
    if (f == "pic") r.content |= docxutils::HAS_PICTURE;
    // A floating shape does not claim the words of its paragraph: the flows expect
    // "正文旁有浮动图形。|shape" as text, but the empty "|shape" as a picture. The bits are or-ed in, so
    // several marks can add up on one record.
    if (f == "shape") r.content |= docxutils::HAS_SHAPE | docxutils::HAS_FLOATING;
    if (f == "inline") r.content |= docxutils::HAS_OBJECT | docxutils::HAS_INLINE_DRAWING;
    // Same bits as "shape" plus the group bit, and that one bit turns the answer round:
    // "毕业论文工作流程|group" is expected as a picture although it has text.
    if (f == "group") r.content |= docxutils::HAS_SHAPE | docxutils::HAS_FLOATING | docxutils::HAS_DRAWING_GROUP;
    // The set bit is what separates pictures floating together from a lone one. "|grid" after the
    // chapter is expected as P, a plain "|pic" there as p.
    if (f == "grid")
      r.content |= docxutils::HAS_PICTURE | docxutils::HAS_FLOATING | docxutils::HAS_FLOATING_SET;
    if (f == "math") r.content |= docxutils::HAS_MATH_PARA | docxutils::HAS_MATH;
    // The object matters where the text alone proves nothing: "（2.1）|obj" is expected as an
    // equation, while the bare text "（2.1）" is no formula.
    if (f == "obj") r.content |= docxutils::HAS_EQUATION_OBJECT;
    // The font is a hint and not the whole answer: a Chinese sentence set wholly in it is still
    // expected as text, a heading keeps its level and a table cell stays a cell.
    if (f == "mono") r.rpr.ascii = r.rpr.hAnsi = "Consolas";
    if (f == "break") r.content |= docxutils::HAS_PAGE_BREAK;
  }
  return r;
}

// The styles the flows use: Word's heading styles (H1–H3, H1 numbered by its list as Word
// numbers "第1章"), a style of the paper's own at the top outline level, a contents style and a
// list style.
docxutils::StyleTable styles() {
  docxutils::StyleTable t;
  // Captures the table by reference, so each call adds to t. Without the third argument the
  // record's list number is left at its default, which means a style that brings no numbering.
  auto put = [&](const std::string& id, const std::string& name, const char* num = nullptr) {
    docxutils::StyleRecord rec;
    rec.name = name;
    if (num) rec.numId = num;
    t.put(id, rec);
  };
  put("H1", "heading 1");
  put("H2", "heading 2");
  put("H3", "heading 3");
  // N1 and N2 bear the same names as H1 and H2 and differ from them by the list number alone, so a
  // flow can choose between a heading with its number typed in the text and one whose number comes
  // from Word.
  put("N1", "heading 1", "3");  // numbered by its list
  put("N2", "heading 2", "3");
  // Its name is no heading name, so the outline level is all that marks it as a chapter style.
  // "2需求分析|s=Top" is expected as a chapter, the same text without style or outline level as plain
  // text.
  docxutils::StyleRecord top;
  top.name = "章名";
  top.outlineLvl = "0";
  t.put("Top", top);
  put("TOC1", "toc 1");
  // The list number here is what the flow expecting EntryForm::Word leans on: its entries have no
  // typed "[1]" in their text.
  put("Ref", "参考文献", "8");
  put("Code", "Source Code");
  // Carries a monospace font in the style itself, so a paragraph in it can be a listing with no
  // font set on its own run.
  docxutils::StyleRecord listing;
  listing.name = "程序";
  listing.rPr.ascii = "Courier New";
  t.put("Prog", listing);
  return t;
}

// One letter per paragraph: t text, . blank, x text box, c table cell, p picture (P one whose
// pictures are kept as they stand), e equation, k program listing, o contents, T title, 1–9
// heading, l list item, C caption, N note, R reference heading, E reference entry.
std::string kinds(const Reading& r) {
  // The letters follow paragraph order, so position i of the string is paragraph i and a mismatch
  // points straight at the paragraph that was read wrongly.
  std::string out;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Para& p = r[i];
    // Whether pictures are kept is asked of the Reading by index and is no Kind of its own, so it
    // has to be settled before the switch, which would write 'p' for both cases.
    if (p.kind == Kind::Picture && r.keeps_pictures(i)) {
      out += 'P';
      continue;
    }
    // There is no default: a Kind without a case here adds no letter, the string comes out shorter
    // than the flow and all later letters shift. A new Kind needs a letter here.
    switch (p.kind) {
      case Kind::Text: out += 't'; break;
      case Kind::Blank: out += '.'; break;
      case Kind::TextBox: out += 'x'; break;
      case Kind::TableCell: out += 'c'; break;
      case Kind::Picture: out += 'p'; break;
      case Kind::Equation: out += 'e'; break;
      case Kind::Code: out += 'k'; break;
      case Kind::Contents: out += 'o'; break;
      case Kind::Title: out += 'T'; break;
      // Turns the level into its digit, so level 2 gives '2'. This holds for levels 1 to 9; a
      // larger one would give a character that is no digit.
      case Kind::Heading: out += static_cast<char>('0' + p.level); break;
      case Kind::ListItem: out += 'l'; break;
      // An unconfirmed caption shares its letter with a table cell, so the string alone cannot
      // tell the two apart. In the flows below, each expected 'c' stands for a paragraph marked
      // "table".
      case Kind::Caption: out += p.confirmed ? 'C' : 'c'; break;
      case Kind::Note: out += 'N'; break;
      case Kind::RefHeading: out += 'R'; break;
      case Kind::RefEntry: out += 'E'; break;
    }
  }
  return out;
}

// One flow and what reading it must give. Indices count from 0 over paras, contents lines and
// blanks included. In the flow of a hand-typed contents page, "ToooT1t1tRE" has its first '1' at 5
// and its 'R' at 9, which are the values of first and refs. The rows are filled by position, so
// the order of these fields must match theirs.
struct Flow {
  const char* name;
  std::vector<std::string> paras;
  long first;         // first chapter, -1 for none
  long refs;          // reference heading, -1 for none
  // Entries of the one list that counts. In the flow with a review under an appendix it is 1: the
  // second 参考文献 and its "[1] 乙." are expected as T and t and add nothing.
  std::size_t entries;
  EntryForm form;
  const char* want;   // kinds(), one letter per paragraph
};

// Reads each flow on its own and checks the whole outcome, since most rules here depend on
// neighbours: the same line can be a chapter, a contents line or a list item according to what
// stands around it.
TEST(Reading, FlowsOfRealPapers) {
  const std::vector<Flow> flows = {
      {"a numbered item of the English abstract is no chapter",
       {"ABSTRACT", "The structure of emitters is studied.", "1. Because……", "2. Only ……",
        "KEY WORDS: a; b", "绪论|s=N1", "绪论部分论述选题意义。"},
       5, -1, 0, EntryForm::None, "Ttttt1t"},
      {"a task book's items are no chapter; 第一章 is",
       {"毕业设计（论文）任务书", "1、课题来源：自拟", "4、本设计（论文）各部分内容及时间分配：（共 17 周）",
        "摘  要", "本文研究格式。", "第一章 绪论", "正文。"},
       5, -1, 0, EntryForm::None, "TttTt1t"},
      {"the real chapter three paragraphs after a typed contents page",
       {"目  录", "第一章 绪论……1", "第二章 方法……5", "第五章 结论……28", "致谢……30", "",
        "", "第一章 绪论", "正文。", "第二章 方法", "正文。"},
       7, -1, 0, EntryForm::None, "Toooo..1t1t"},
      {"a hand-typed contents page without page numbers",
       {"目录", "第一章 绪论", "第二章 方法", "参考文献", "摘要", "第一章 绪论", "正文。", "第二章 方法",
        "正文。", "参考文献", "[1] 甲. 题[J]. 刊, 2019."},
       5, 9, 1, EntryForm::Bracketed, "ToooT1t1tRE"},
      {"a sentence is no heading, list items under a section are no chapters",
       {"1 绪论", "第一章一般为绪论，应包括研究的目的和意义，……。", "4.3 系统功能", "1. 数据导入",
        "2. 数据清洗", "5. GIS展示", "2 方法", "正文。"},
       0, -1, 0, EntryForm::None, "1t2ttt1t"},
      {"chapters numbered by Word, with sections under them",
       {"摘要", "本文……", "目录", "研究背景1|s=TOC1", "绪论|s=N1", "正文。", "研究现状|s=N2", "正文。",
        "方法|s=N1", "正文。"},
       4, -1, 0, EntryForm::None, "TtTo1t2t1t"},
      {"typed contents lines are never headings",
       {"目录", "1绪论1", "1.1研究背景5", "五、结论 …… 28", "1 绪论", "1.1 研究背景", "正文。"},
       4, -1, 0, EntryForm::None, "Tooo12t"},
      {"table cells and text boxes are never headings",
       {"第一章 绪论", "3 s|table", "2.52|table", "1.1 研究背景|box", "正文。"},
       0, -1, 0, EntryForm::None, "1ccxt"},
      {"bilingual titles above a table, titles and a note below a figure",
       {"第一章 绪论", "表3.1 样本分布", "Table 3.1 Samples", "甲|table", "乙|table", "正文。", "|pic",
        "图2.1 流程", "Fig. 2.1 Flow", "注：单位为元", "|pic", "图2-2 结构", "近年来得到了广泛关注：本节"},
       0, -1, 0, EntryForm::None, "1CCcctpCCNpCt"},
      {"blank lines, breaks, equations and callouts",
       {"第一章 绪论", "", "|break", "|math", "（2.1）|math", "正文。", "提示|box", "|shape"},
       0, -1, 0, EntryForm::None, "1..eetxp"},
      {"text beside a drawing in the line or anchoring a flowchart is the drawing's; beside a floating box it is text",
       {"第一章 绪论", "流程如下：|inline", "正文旁有浮动图形。|shape", "毕业论文工作流程|group", "正文。"},
       0, -1, 0, EntryForm::None, "1ptpt"},
      {"full-width numbers open a list of typed entries",
       {"第一章 绪论", "正文。", "参考文献", "［1］ 张三. 题目[J]. 期刊, 2020.", "［2］ 李四. 题目[M]. 北京: 出版社, 2019."},
       0, 2, 2, EntryForm::Typed, "1tREE"},
      {"n. entries under an instruction and a heading-styled note",
       {"第一章 绪论", "正文。", "参考文献", "（10 ~ 20篇）|s=H2", "按引用顺序列出。",
        "1. 张三. 题目[J]. 期刊, 2020.", "2. 李四. 题目[M]. 北京: 出版社, 2019."},
       0, 2, 2, EntryForm::Typed, "1tRttEE"},
      {"author–year entries are a list of their own",
       {"第一章 绪论", "正文。", "参考文献", "BAKER S K, JACKSON M E. 1995. The future of resource sharing [M].",
        "杨宗英. 1996. 电子图书馆的现实模型[J]. 中国图书馆学报(2): 24-29."},
       0, 2, 2, EntryForm::AuthorYear, "1tREE"},
      {"a list numbered by Word, then the back matter",
       {"第一章 绪论", "正文。", "参考文献", "张三. 题目[J]. 期刊, 2020.|s=Ref", "李四. 题目[M].|s=Ref", "致  谢",
        "感谢导师。"},
       0, 2, 2, EntryForm::Word, "1tREETt"},
      {"the list after the body chapters, not a review's under an appendix",
       {"第一章 绪论", "正文。", "参考文献", "［1］ 甲.", "附录A 文献综述", "综述正文。", "参考文献", "[1] 乙."},
       0, 2, 1, EntryForm::Typed, "1tRETtTt"},
      {"acknowledgements before the list are back matter",
       {"第一章 绪论", "正文。", "致谢", "感谢导师，感谢同学。", "参考文献", "[1] 甲. 题[J]. 刊, 2020."},
       0, 4, 1, EntryForm::Bracketed, "1tTtRE"},
      {"a preface in a heading style before the abstract is front matter",
       {"前言|s=H1", "致读者。", "摘要", "本文……", "绪论|s=H1", "正文。"},
       4, -1, 0, EntryForm::None, "ttTt1t"},
      {"a deeper typed number in a chapter style is no chapter",
       {"1.2.3.4 细节|s=H1", "正文很长很长很长很长很长很长很长很长很长很长。"},
       0, -1, 0, EntryForm::None, "4t"},
      {"a paper without chapters: nothing is body",
       {"摘要", "本文研究格式。", "关键词：格式"}, -1, -1, 0, EntryForm::None, "Ttt"},
      {"titles whose words are Latin letters or digits, and English titles too long for a Chinese one",
       {"第一章 绪论", "表3-1  Yes,number,left", "甲|table", "正文。", "Table 3.1 Template of the Table", "乙|table",
        "正文。", "丙|table",
        "Table 3.2 Mean squared error of the proposed method and of the three baseline methods on the "
        "training, validation and test sets of all five benchmark datasets",
        "|pic", "图2.1 2019年数据", "|pic", "Fig. 2.2 Flow"},
       0, -1, 0, EntryForm::None, "1CctCctcCpCpC"},
      {"listings: a monospace font or a code style, their Chinese comment lines with them",
       {"第一章 绪论", "import numpy as np|mono", "# 读取数据并划分训练集与测试集|mono", "x = np.zeros(3)|mono", "正文。",
        "1 import os|mono", "print(x)|s=Code", "y = 2|s=Prog", "正文。", "本段全用等宽字体写成，却是中文叙述。|mono",
        "正文。", "3.1 Python 实现|s=H2,mono", "x = 1|table,mono"},
       0, -1, 0, EntryForm::None, "1kkktkkkttt2c"},
      {"typed formulas and formula objects with their numbers; sentences naming them are text",
       {"第一章 绪论", "TGPS-30s<TIC<TGPS+30s 公式 (3-1)", "见式(3-1)，误差小于 1 s。", "E = mc^2 （2.4）",
        "2x + 1 = 0 (3-2)", "研究方法（1）", "（2.1）|obj", "式中 (2.2)|obj",
        "[3] 张三. 题名[J]. 刊, 2020, 1+1(2)"},
       0, -1, 0, EntryForm::None, "1eteeteet"},
      {"pictures floating together are kept, with the text they float from; a lone one is not",
       {"第一章 绪论", "|grid", "图3-1 有无对比", "左列无，右列有。|grid", "|shape", "正文。"},
       0, -1, 0, EntryForm::None, "1PCPpt"},
      {"the pictures before the first chapter are kept",
       {"|pic", "某某大学本科毕业论文", "|break", "第一章 绪论", "|pic", "正文。"},
       3, -1, 0, EntryForm::None, "Pt.1pt"},
      {"without a chapter heading the first page keeps its pictures",
       {"|pic", "某某大学本科毕业论文", "|break", "摘要", "本文研究格式。", "|pic"},
       -1, -1, 0, EntryForm::None, "Pt.Ttp"},
      {"chapters typed without a space, at the top of Word's outline on the paragraph or by its style",
       {"摘  要", "本文研究格式。", "关键词：格式", "目  录", "1引言……1", "2需求分析……3", "|break", "1引言|ol=0",
        "正文。", "1.1选题背景|ol=1", "正文。", "2需求分析|s=Top", "正文。"},
       7, -1, 0, EntryForm::None, "TttToo.1t2t1t"},
      {"the contents page ends where such a chapter starts again, with no page break between",
       {"目  录", "1引言……1", "2需求分析……3", "1引言|ol=0", "正文。"}, 3, -1, 0, EntryForm::None, "Too1t"},
      {"without the outline level such lines are no chapters",
       {"摘  要", "本文研究格式。", "目  录", "1引言……1", "|break", "1引言", "正文。", "2需求分析", "正文。"},
       -1, -1, 0, EntryForm::None, "TtTo.tttt"},
      {"a long abstract paragraph at the top outline level stays the abstract's",
       {"摘  要|ol=0", "1型糖尿病是儿童和青少年中常见的慢性疾病, 其血糖控制依赖长期监测, 本文为此设计了监测系统|ol=0",
        "关键词：糖尿病", "1引言|ol=0", "正文。"},
       3, -1, 0, EntryForm::None, "Ttt1t"},
      {"a list in body text whose third item carries the next chapter's number, before chapter 3 in its heading style",
       {"1 绪论|s=H1", "正文。", "2 系统环境|s=H1", "运行环境如下：", "1. 内存：8 GB；", "2. 硬盘：512 GB；",
        "3. 系统类型：64 位操作系统, 基于 x64 的处理器", "3 系统分析|s=H1", "正文。"},
       0, -1, 0, EntryForm::None, "1t1tttt1t"},
      {"the same list under chapters typed in body text",
       {"1 绪论", "正文。", "2 系统环境", "运行环境如下：", "1. 内存：8 GB；", "2. 硬盘：512 GB；",
        "3. 系统类型：64 位操作系统, 基于 x64 的处理器", "3 系统分析", "正文。"},
       0, -1, 0, EntryForm::None, "1t1tttt1t"},
      {"an item shaped as no label still gives way to the chapter in its heading style after it",
       {"1 绪论|s=H1", "正文。", "2 系统环境|s=H1", "1. 内存：8 GB；", "2. 硬盘：512 GB；", "3. 基于 x64 的处理器",
        "3 系统分析|s=H1", "正文。"},
       0, -1, 0, EntryForm::None, "1t1ttt1t"},
      {"also when that chapter runs its number straight into its title",
       {"1 绪论|s=H1", "正文。", "2 系统环境|s=H1", "1. 内存：8 GB；", "2. 硬盘：512 GB；", "3. 基于 x64 的处理器",
        "3系统分析|s=H1", "正文。"},
       0, -1, 0, EntryForm::None, "1t1ttt1t"},
      {"a chapter in its heading style is no item of the list before it",
       {"1 绪论|s=H1", "正文。", "2 系统环境|s=H1", "1. 内存", "2. 硬盘", "3 系统分析|s=H1", "正文。"},
       0, -1, 0, EntryForm::None, "1t1tt1t"},
      {"a list item at the top of Word's outline is still the list's",
       {"1 绪论", "正文。", "2 系统环境", "1内存：8GB；|ol=0", "2硬盘：512GB；|ol=0", "3系统类型：64位操作系统|ol=0",
        "3 系统分析", "正文。"},
       0, -1, 0, EntryForm::None, "1t1ttt1t"},
      {"items that are sentences do not swallow the next chapter",
       {"1 绪论", "正文。", "2 方法", "1. 本文先采集数据。", "2. 然后清洗数据。", "3 结果", "正文。"},
       0, -1, 0, EntryForm::None, "1t1tt1t"},
      {"front pages and body text under no chapter",
       {"摘  要", "本文研究格式。", "关键词：格式", "随着信息技术的发展，论文格式检查的需求日益增长。",
        "本文研究的对象是学位论文的格式规范。"},
       -1, -1, 0, EntryForm::None, "Ttttt"},
      {"also where the text is taken to start on the cover",
       {"基于深度学习的图像识别方法研究与系统设计实现", "|pic", "|break", "本文研究了很多很多很多很多很多内容的方法。", "|pic"},
       0, -1, 0, EntryForm::None, "tP.tp"},
  };
  // Built once and shared by all flows, which is possible because it is const and no flow adds
  // styles of its own.
  const docxutils::StyleTable st = styles();
  for (const Flow& f : flows) {
    // All flows fail at the same source lines, so the name in the trace is what tells which one it
    // was.
    SCOPED_TRACE(f.name);
    std::vector<ParagraphRecord> recs;
    for (const std::string& s : f.paras) recs.push_back(P(s));
    // No list definitions are passed here, so a flow "numbered by Word" has only the list ids of
    // its styles to go by. Numbers worked out from definitions are covered by the last test.
    const Reading r = read(recs, &st);
    // No paragraph has index -1, so it can stand for "none". The cast to long keeps both sides
    // signed, and the value is looked into only after the check that there is one.
    EXPECT_EQ(r.first_chapter ? static_cast<long>(*r.first_chapter) : -1L, f.first);
    EXPECT_EQ(r.refs.heading ? static_cast<long>(*r.refs.heading) : -1L, f.refs);
    // Compares the number of entries alone; which paragraphs they are is covered by the E letters
    // in the string below.
    EXPECT_EQ(r.refs.entries.size(), f.entries);
    EXPECT_EQ(r.refs.form, f.form);
    EXPECT_EQ(kinds(r), std::string(f.want));
    EXPECT_EQ(r.has_chapter_heading(), std::string(f.want).find('1') != std::string::npos);
  }
}


// Puts the predicates to single lines without neighbours, styles or marks. If a flow fails while
// this test passes, the cause lies more likely in how read() combines the answers.
TEST(Reading, TextTests) {
  // A row states the answer of all five checks, so it also guards against a line being claimed by
  // a second one. The answers need not add up: the English sentence "Table 3.2 shows that …" is
  // expected to be no caption and yet not to count as a sentence either.
  struct Row {
    const char* text;
    bool caption, note, contents, contents_loose, sentence;
  };
  // Near misses sit beside the hits. "注：" makes a note at the start of a line or after an opening
  // bracket, but not as the tail of a longer word, as in "标注：" or "广泛关注：". "图2.1所示为系统结构。" begins
  // like a caption and is still a sentence.
  const Row rows[] = {
      {"表3.1 样本分布", true, false, false, false, false},
      {"表 3-1 样本", true, false, false, false, false},
      {"Table 3.1 Samples", true, false, false, false, false},
      {"Fig. 2.1 Flow", true, false, false, false, false},
      {"图2.1所示为系统结构。", false, false, false, false, true},
      {"Table3 x", false, false, false, false, false},
      {"Table 3.2 Mean squared error of the proposed method and of the three baseline methods on the training, "
       "validation and test sets",
       true, false, false, false, false},
      {"Table 3.2 shows that the proposed method has a lower mean squared error than the three baseline methods "
       "on every set.",
       false, false, false, false, false},
      {"注：单位为元", false, true, false, false, false},
      {"（注：数据来自年鉴）", false, true, false, false, false},
      {"本表（注：单位万元）仅列出", false, true, false, false, false},
      {"近年来得到了广泛关注：本节", false, false, false, false, false},
      {"标注：红色为重点", false, false, false, false, false},
      {"Source: survey", false, true, false, false, false},
      {"五、结论 …… 28", false, false, true, true, false},
      {"摘  要I", false, false, true, true, false},
      {"致谢71", false, false, true, true, false},
      {"1.1研究背景5", false, false, false, true, false},
      {"第一章研究背景1", false, false, false, true, false},
      {"1.1 研究背景", false, false, false, false, false},
      {"第一章一般为绪论，应包括研究的目的和意义，……。", false, false, false, false, true},
      {"4、本设计（论文）各部分内容及时间分配：（共 17 周）", false, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(is_caption_text(r.text), r.caption);
    EXPECT_EQ(is_note_text(r.text), r.note);
    EXPECT_EQ(is_contents_text(r.text), r.contents);
    // The loose form also takes a page number that runs straight on from a numbered title:
    // "1.1研究背景5" fails the strict call and passes this one. "1.1 研究背景", with no number at its end,
    // must fail both.
    EXPECT_EQ(is_contents_text(r.text, true), r.contents_loose);
    EXPECT_EQ(reads_as_sentence(r.text), r.sentence);
  }
  // The two answers exclude each other in these rows: a line with a Front value is no back title,
  // and the last two rows, a chapter and a sentence, are neither.
  struct Title {
    const char* text;
    Front front;
    bool back;
  };
  // Spaces inside a title and a format remark in brackets after it must not hide it, as in "目
  // 录（三号黑体）". A word from a title is not enough, though: the sentence with 声明 in it is expected as
  // Front::None.
  const Title titles[] = {
      {"摘  要", Front::Abstract, false},          {"ABSTRACT(三号新罗马)", Front::EnAbstract, false},
      {"目  录（三号黑体）", Front::Contents, false}, {"学位论文原创性声明", Front::Declaration, false},
      {"毕业设计（论文）任务书", Front::TaskBook, false}, {"主要符号表", Front::Symbols, false},
      {"致  谢", Front::None, true},               {"附录A 调查问卷", Front::None, true},
      {"攻读硕士学位期间取得的科研成果", Front::None, true}, {"作者简介", Front::None, true},
      {"第一章 绪论", Front::None, false},          {"本人声明所呈交的论文是我个人的工作。", Front::None, false},
  };
  for (const Title& t : titles) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(front_title(t.text), t.front);
    EXPECT_EQ(is_back_title(t.text), t.back);
  }
}

// Covers the checks behind equations and listings: formula lines by their text, then listings by
// the name of a font or a style.
TEST(Reading, FormulaAndListingTests) {
  struct Formula {
    const char* text;
    bool math;  // the line holds a formula object
    bool formula;
  };
  // A formula needs its number at the very end and no prose before it: "x = 1 (3) 之后" and "x =
  // 1，因此 (3)" both fail. "（2.1）" appears twice to show the effect of the math flag: with a formula
  // object in the line the number alone is enough, without one it is not. The flag does not excuse
  // prose, as the last row shows.
  const Formula formulas[] = {
      {"TGPS-30s<TIC<TGPS+30s 公式 (3-1)", false, true},
      {"E = mc^2 （2.4）", false, true},
      {"a+b=c\t式(2)", false, true},
      {"f(x) ≤ ax + b (A.2)", false, true},
      {"见式(3-1)", false, false},
      {"如公式(2.1)，(2.2)所示。", false, false},
      {"研究方法（1）", false, false},
      {"[3] 张三. 题名[J]. 刊, 2020, 1+1(2)", false, false},
      {"x = 1，因此 (3)", false, false},
      {"x = 1 (3) 之后", false, false},
      {"（2.1）", true, true},
      {"（2.1）", false, false},
      {"其中，x为速度 (3-1)", true, false},
  };
  for (const Formula& f : formulas) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(is_equation_text(f.text, f.math), f.formula);
  }
  // The same string goes to both checks, once as a font name and once as a style name, which is
  // why "Source Code" is expected to pass both.
  struct Name {
    const char* name;
    bool mono, code_style;
  };
  // "Monotype Corsiva" and "等线" begin like monospace names and are not, so a match on "Mono" or on
  // 等 alone would be too wide.
  const Name names[] = {
      {"Consolas", true, false},         {"Courier New", true, false},      {"DejaVu Sans Mono", true, false},
      {"更纱等宽黑体", true, false},     {"等距更纱黑体 SC", true, false},     {"Monotype Corsiva", false, false}, {"等线", false, false},
      {"Times New Roman", false, false}, {"Source Code", true, true},      {"HTML Preformatted", false, true},
      {"程序代码", false, true},         {"图表标题", false, false},         {"Normal", false, false},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(is_monospace_font(n.name), n.mono);
    EXPECT_EQ(is_code_style_name(n.name), n.code_style);
  }
}

// Headings Word numbers as list paragraphs read with the number Word shows: a number of two
// or more parts or a chapter's makes a heading of its level, a "1." list stays a list, and a
// sentence stays text however it is numbered. In a paragraph's spec, after '|': "w=" and the
// list it is numbered by: "sec" (%1.%2, shown 1.1, 1.2 …), "chap" (第%1章), "dot" (%1.).
TEST(Reading, HeadingsWordNumbersInLists) {
  // Both the numbering and the document are parsed as XML of their own, so each root has to
  // declare the w prefix.
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // Writes one list level that counts from 1 in decimal. The index i starts at 0, while %1 in the
  // text stands for the counter of level 0 and %2 for that of level 1, so lvl(1, "%1.%2") shows
  // chapter and section.
  auto lvl = [](int i, const std::string& text) {
    return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"" + text + "\"/></w:lvl>";
  };
  // Three lists: chapters with sections below them, "1." and "（1）". Paragraphs refer to the w:num
  // ids 1, 2 and 3, which lead to the abstract ids 0, 1 and 2, so the two sets are one apart.
  const auto numbering = xml::parse(
      "<w:numbering " + ns + "><w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "第%1章") + lvl(1, "%1.%2") +
      "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" + lvl(0, "%1.") + "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"2\">" + lvl(0, "（%1）") + "</w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>");
  struct Row {
    const char* name;
    std::vector<std::string> paras;
    long first;
    const char* want;
  };
  // In the second row the texts hold no numbers at all: 绪论 is shown as 第1章, 研究现状 as 1.1 and 方法 as
  // 第2章, which gives "Tt1t21" with the first chapter at 2.
  const Row rows[] = {
      {"sections numbered 1.1 in list paragraphs under a typed chapter",
       {"第1章 绪论", "正文。", "研究现状|w=sec", "正文。", "研究方法|w=sec"}, 0, "1t2t2"},
      {"chapters numbered 第%1章 in list paragraphs, the first after the abstract",
       {"摘要", "本文研究格式。", "绪论|w=chap", "正文。", "研究现状|w=sec", "方法|w=chap"}, 2, "Tt1t21"},
      {"a list numbered 1. stays a list",
       {"第1章 绪论", "正文。", "数据导入|w=dot", "数据清洗|w=dot"}, 0, "1tll"},
      {"a sentence numbered 1.1 stays text of the list",
       {"第1章 绪论", "正文。", "本节介绍系统的总体结构，包括三个部分。|w=sec"}, 0, "1tl"},
      // A regulation's list of a thesis's parts: "（1）致谢" is an item of that list, no title
      // to give the acknowledgements' format; it still closes the body.
      {"a back-matter title word numbered as a list item",
       {"第1章 绪论", "正文。", "致谢|w=par", "感谢导师。"}, 0, "1tlt"},
      {"the same title unnumbered", {"第1章 绪论", "正文。", "致谢", "感谢导师。"}, 0, "1tTt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string body;
    for (const std::string& spec : r.paras) {
      const auto bar = spec.find('|');
      // Skips the three characters "|w=" without checking them, so no other mark works in these
      // specs. The test for npos has to come first, because npos + 3 would wrap round to 2 and cut
      // into the text.
      const std::string list = bar == std::string::npos ? "" : spec.substr(bar + 3);
      std::string ppr;
      // Level 1 of the same list that "chap" uses at level 0, so sections count under the chapters
      // of that list.
      if (list == "sec") ppr = "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";
      if (list == "chap") ppr = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
      if (list == "dot") ppr = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>";
      // "par" is the list shown as （1）, used for the back-matter title that is really a list item.
      if (list == "par") ppr = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>";
      // The properties stand before the run, as the format wants them, and are left out when the
      // paragraph is in no list. The text goes in unescaped, so a spec here must not contain '<'
      // or '&'.
      body += "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t>" + spec.substr(0, bar) +
              "</w:t></w:r></w:p>";
    }
    const auto doc = xml::parse("<w:document " + ns + "><w:body>" + body + "</w:body></w:document>");
    // The records come from the document reader here and not from P(), so the list id and level
    // are taken from the XML.
    const std::vector<ParagraphRecord> recs = docxutils::paragraphs(*doc);
    // No paragraph of these rows names a style, so headings have to be found by their typed or
    // list number alone.
    const docxutils::StyleTable st = styles();
    // The third argument supplies the list definitions from which the shown numbers follow. get()
    // lends the pointer; numbering stays the owner and lives until the end of the test.
    const Reading read_with = read(recs, &st, numbering.get());
    EXPECT_EQ(read_with.first_chapter ? static_cast<long>(*read_with.first_chapter) : -1L, r.first);
    EXPECT_EQ(kinds(read_with), std::string(r.want));
    // Picks the two 致谢 rows by the word "title" in their names, so renaming a row can switch this
    // check on or off. Both expect the body to end at index 2, the 致谢 paragraph itself, whether it
    // is read as an item (l) or as a title (T).
    if (std::string(r.name).find("title") != std::string::npos) {
      EXPECT_EQ(read_with.body_end, 2u);
    }
  }
}

}  // namespace
}  // namespace velmora::structure
