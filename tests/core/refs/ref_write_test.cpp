/*
 * Tests the ref-reformat command at three levels: reformat and _render on literal texts,
 * _set_para_text on single paragraphs parsed from fragments, and main on .docx packages. A package
 * test builds its input in a temporary directory, runs main with the report going to a string
 * stream, then unzips the written document and checks its paragraphs, comments and package parts.
 * Several of them feed the output back in and expect the document and comments parts to come out
 * identical, so a rewrite has to settle after one run. The helpers at the top share no mutable
 * state, and the fixtures are tied together by literal ids for comments, footnotes and
 * relationships.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/entry.h"
#include "base/error.h"
#include "core/docx/comments.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/refs/ref_reformat.h"
#include "test_util.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::ref_reformat {
namespace {

using docxutils::w;
namespace t = velmora::testing;

// The fragments in these tests use the prefixes w, r and wp. A fragment parsed on its own has no
// document root to inherit them from, so the wrapping paragraph must declare all three.
const char* const P_NS =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";

// Wraps the inner markup in a w:p of its own. The caller owns the returned tree, and element
// pointers taken from it are good only while it lives.
std::unique_ptr<xml::Element> parse_p(const std::string& inner) {
  return xml::parse(std::string("<w:p ") + P_NS + ">" + inner + "</w:p>");
}

// Joins the w:t texts below the element in document order, however deep they sit, so link text
// counts too. Tabs and breaks add nothing: a contents line of heading, tab and page number reads
// "参考文献45".
std::string text_of(const xml::Element& e) {
  std::string s;
  for (const xml::Element* x : e.descendants(w("t"))) s += x->text;
  return s;
}

// Counts at any depth below the element. For "tab" that takes in both the tab stops in w:pPr and
// the tab marks in runs, since they share one element name.
std::size_t count(const xml::Element& e, const std::string& local) {
  return e.descendants(w(local)).size();
}

// Reads the package again on each call. A part that does not exist gives an empty string, so
// comparing two packages that both lack the part succeeds; where presence itself matters,
// has_member is the one to use.
std::string member(const std::string& path, const std::string& name) {
  for (const auto& [n, data] : t::read_zip(path)) {
    if (n == name) return data;
  }
  return "";
}

// Moves on by one character after a hit, so overlapping matches count separately: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

bool has_member(const std::string& path, const std::string& name) {
  for (const auto& [n, data] : t::read_zip(path)) {
    if (n == name) return true;
  }
  return false;
}

// Takes the paragraphs in document order, nested ones included, so one inside a content control
// has its own slot. Emptied paragraphs appear as "", which lets a test tell an emptied paragraph
// from a removed one.
std::vector<std::string> para_texts(const std::string& docx) {
  const auto root = xml::parse(member(docx, "word/document.xml"));
  std::vector<std::string> out;
  for (const xml::Element* p : root->descendants(w("p"))) out.push_back(text_of(*p));
  return out;
}

t::DocxSpec spec_of(const std::string& body, const std::string& comments = "") {
  t::DocxSpec spec;
  spec.body = body;
  spec.comments = comments;
  return spec;
}

// If main throws, the exception passes through and the collected report is lost with it. Tests
// that look at the output after a failure therefore call main with a stream of their own.
std::string run_main(const std::vector<std::string>& argv, int* status = nullptr) {
  std::ostringstream out;
  const int rc = main(argv, out);
  if (status) *status = rc;
  return out.str();
}

// The raw text comes without its "[n]", which is passed as num; want includes the printed number.
// An empty warn means that the entry must come back without a hint.
struct LayoutCase {
  std::string raw;
  long long num;
  std::string want;
  std::optional<std::string> warn;
};

// Checks text and hint together, since they are independent: an entry may keep its wording and
// still get a hint for its missing year. In the case numbered 7, spaces appear after the full
// stops and the closing "。" becomes ".", while the comma in "期刊,2019" stays tight.
TEST(RefLayout, LaysEntriesOutAfterGbt7714) {
  const std::vector<LayoutCase> cases = {
      {"张三, 李四. 深度学习研究[J]. 计算机学报, 2020, 43(1): 1-10.", 1,
       "[1] 张三, 李四. 深度学习研究[J]. 计算机学报, 2020, 43(1): 1-10.", std::nullopt},
      // A part within a whole runs straight on after "//", as GB/T 7714 writes it.
      {"王五. 某方法[C]//第十届会议论文集. 北京: 出版社, 2019: 10-15.", 2,
       "[2] 王五. 某方法[C]//第十届会议论文集. 北京: 出版社, 2019: 10-15.", std::nullopt},
      {"王五. 某方法[C] // 第十届会议论文集. 2019.", 2, "[2] 王五. 某方法[C]//第十届会议论文集. 2019.",
       std::nullopt},
      {"张三. 论文题目[D].", 3, "[3] 张三. 论文题目[D].", NO_YEAR_HINT},
      {"某某机构. 标准名称[S]. 北京: 中国标准出版社.", 4, "[4] 某某机构. 标准名称[S]. 北京: 中国标准出版社.",
       NO_YEAR_HINT},
      {"Smith J, et al. title of work[J]. J Chem, 2001.", 5,
       "[5] Smith J, et al. title of work[J]. J Chem, 2001.", UNCERTAIN_HINT},
      {"孙八. 数据集[DB/OL].", 6, "[6] 孙八. 数据集[DB/OL].", NO_YEAR_HINT},
      // The full-width full stop ends the title and the source like any full stop.
      {"中国图书馆学会．图书馆学通讯[J]．1957(1)-1990(4)．", 10,
       "[10] 中国图书馆学会. 图书馆学通讯[J]. 1957(1)-1990(4).", std::nullopt},
      {"U.S. Department of Transportation Federal Highway Administration. Guidelines for "
       "handling excavated acid-producing materials[R]. Springfield: U.S. Department of "
       "Commerce National Information Service, 1990.",
       11,
       "[11] U.S. Department of Transportation Federal Highway Administration. Guidelines for "
       "handling excavated acid-producing materials[R]. Springfield: U.S. Department of "
       "Commerce National Information Service, 1990.",
       std::nullopt},
      {"王五.某方法[J].期刊,2019。", 7, "[7] 王五. 某方法[J]. 期刊,2019.", std::nullopt},
      // The source keeps its wording and its marks, full-width ones included: an entry laid
      // out that way is no case for a hint, and one that reads the same is left alone.
      {"张三. 深度学习研究[J]. 计算机学报，2020，43（1）：1-10.", 12,
       "[12] 张三. 深度学习研究[J]. 计算机学报，2020，43（1）：1-10.", std::nullopt},
      {"李四. 数据分析[M]. 北京：清华大学出版社，2019：12-30.", 14,
       "[14] 李四. 数据分析[M]. 北京：清华大学出版社，2019：12-30.", std::nullopt},
      {"张三. 论文题目[D]. 北京：大学.", 13, "[13] 张三. 论文题目[D]. 北京：大学.", NO_YEAR_HINT},
      {"Zhang S.Title of work.Journal, 2019, 1.5(2).", 8,
       "[8] Zhang S. Title of work. Journal, 2019, 1.5(2).", UNCERTAIN_HINT},
      {"国家统计局. 公报[EB/OL]. (2021-02-28)[2021-03-15]. http://www.stats.gov.cn/tjsj/.", 9,
       "[9] 国家统计局. 公报[EB/OL]. (2021-02-28)[2021-03-15]. http://www.stats.gov.cn/tjsj/.",
       std::nullopt},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.raw);
    // Each entry goes in as a list of one, so its result cannot depend on its neighbours. The size
    // check is an ASSERT because the lines after it index rs[0].
    const std::vector<RefResult> rs = reformat({{c.num, c.raw}});
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].num, c.num);
    EXPECT_EQ(rs[0].old, c.raw);
    EXPECT_EQ(rs[0].new_text, c.want);
    EXPECT_EQ(rs[0].warn, c.warn);
    // Laying out a laid-out entry again changes nothing.
    const std::string body = c.want.substr(c.want.find("] ") + 2);
    // The first "] " in the expected text is the one closing the printed number, so body is what
    // follows it. For "[7] 王五. 某方法[J]. 期刊,2019." the second pass gets "王五. 某方法[J]. 期刊,2019." and
    // must print the same line again.
    EXPECT_EQ(reformat({{c.num, body}})[0].new_text, c.want);
  }
}

// Examples of the GB/T 7714-2015 standard itself are correct by definition: laid out again
// they come out as they stand, with no hint.
TEST(RefLayout, StandardExamplesStandAsTheyAre) {
  const std::vector<std::string> examples = {
      "陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.",
      "哈里森, 沃尔德伦. 经济数学与金融数学[M]. 谢远涛, 译. 北京: 中国人民大学出版社, 2012: 235-236.",
      "程根伟. 1998年长江洪水的成因与减灾对策[M]//许厚泽, 赵其国. 长江流域洪涝灾害与科技对策. "
      "北京: 科学出版社, 1999: 32-36.",
      "BAKER S K, JACKSON M E. The future of resource sharing[M]. New York: The Haworth Press, 1995.",
      "中国图书馆学会. 图书馆学通讯[J]. 1957(1)-1990(4). 北京: 北京图书馆, 1957-1990.",
      "中国地质学会. 地质评论[J]. 1936, 1(1)-. 北京: 地质出版社, 1936-.",
      "张志祥. 间断动力系统的随机扰动及其在守恒律方程中的应用[D]. 北京: 北京大学数学学院, 1998.",
      "邓一刚. 全智能节电器: 200610171314.3[P]. 2006-12-13.",
      "袁训来, 陈哲, 肖书海, 等. 蓝田生物群: 一个认识多细胞生物起源和早期演化的新窗口[J]. 科学通报, "
      "2012, 55(34): 3219.",
      "KANAMORI H. Shaking without quaking[J]. Science, 1998, 279(5359): 2063.",
      "中国互联网络信息中心. 第29次中国互联网络发展现状统计报告[R/OL]. (2012-01-16)[2013-03-26]. "
      "http://www.cnnic.net.cn/hlwfzyj/hlwxzbg/201201/P020120709345264469680.pdf.",
      "U.S. Department of Transportation Federal Highway Administration. Guidelines for handling "
      "excavated acid-producing materials[R]. Springfield: U.S. Department of Commerce National "
      "Information Service, 1990.",
      "全国信息与文献标准化技术委员会. 信息与文献 参考文献著录规则: GB/T 7714—2015[S]. 北京: "
      "中国标准出版社, 2015: 15.",
      "汪昂. 增订本草备要: 四卷[M]. 刻本. 京都: 老二酉堂, 1881.",
      "北京市人民政府办公厅. 关于转发北京市企业投资项目核准暂行实施办法的通知: 京政办发〔2005〕37号"
      "[A/OL]. (2005-07-12)[2011-07-12]. http://china.findlaw.cn/fagui/p_1/39934.html.",
      "Scholarly Publishing and Academic Resources Coalition. Digital repositories[DB/OL]. "
      "[2012-05-12]. http://www.arl.org/sparc/repositories.",
      "ROBERSON J A, BURNESON E G. Drinking water standards, regulations and goals[M/CD]//American "
      "Water Works Association. Water quality and treatment: a handbook on drinking water. 6th ed. "
      "New York: McGraw-Hill, 2011: 1.1-1.36.",
      "萧钰. 出版业信息化迈入快车道[EB/OL]. (2001-12-19)[2002-04-15]. "
      "http://www.creader.com/news/20011219/200112190019.html.",
  };
  for (std::size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE(examples[i]);
    // The position in the list plus one serves as the number, so the expected text is that number
    // in brackets, a space and the example untouched.
    const RefResult r = reformat({{static_cast<long long>(i + 1), examples[i]}})[0];
    EXPECT_EQ(r.new_text, "[" + std::to_string(i + 1) + "] " + examples[i]);
    EXPECT_EQ(r.warn, std::nullopt);
  }
}

// The number travels as an integer, so a rewritten entry has no leading zeros: 7 prints as "[7]"
// even where the document had "[07]".
TEST(RefLayout, NumberIsPrintedPlain) {
  EXPECT_EQ(reformat({{7, "A. B[J]. C, 2020."}})[0].new_text, "[7] A. B[J]. C, 2020.");
}

// The results are built by hand, which keeps the report format apart from how reformat judges an
// entry. Confidence prints without padding (1.0, 0.65, 0.8), and the warning sign goes with a
// hint.
TEST(RefReport, RendersEachResult) {
  // Eighty characters overrun both cuts in the report. The old text is cut to 60 characters; the
  // new one is cut to 70 with its number counted in, so "[2] " leaves room for 66 of the b's.
  const std::string long_old(80, 'a');
  const std::vector<RefResult> rs = {
      {1, "A. B[J]. C, 2020.", "[1] A. B[J]. C, 2020.", 1.0, std::nullopt},
      {2, long_old, "[2] " + std::string(80, 'b'), 0.65, UNCERTAIN_HINT},
      {3, "甲. 乙[D].", "[3] 甲. 乙[D].", 0.8, NO_YEAR_HINT},
  };
  // A blank line separates the title and the entries from one another but does not follow the last
  // entry. The hint line also tells the reader that the hint sits in a Word comment and not in the
  // body.
  const std::string want =
      "# 参考文献重排报告（GB/T 7714）\n"
      "\n"
      "✅ [1] (置信度 1.0)\n"
      "   原：A. B[J]. C, 2020.\n"
      "   新：[1] A. B[J]. C, 2020.\n"
      "\n"
      "⚠ [2] (置信度 0.65)\n"
      "   原：" + std::string(60, 'a') + "\n"
      "   新：[2] " + std::string(66, 'b') + "\n"
      "   提示：" + UNCERTAIN_HINT + "（已挂 Word 批注，正文未写入该文字）\n"
      "\n"
      "⚠ [3] (置信度 0.8)\n"
      "   原：甲. 乙[D].\n"
      "   新：[3] 甲. 乙[D].\n"
      "   提示：" + NO_YEAR_HINT + "（已挂 Word 批注，正文未写入该文字）\n";
  EXPECT_EQ(_render(rs), want);
  // With no results the title line stands alone, without the blank line that would otherwise
  // introduce the first entry.
  EXPECT_EQ(_render({}), "# 参考文献重排报告（GB/T 7714）\n");
}

struct SetTextCase {
  std::string name;
  std::string inner;
  std::vector<std::string> kept;  // element local names whose count must not change
};

// Each case counts the elements named in kept, replaces the text and counts again. The cases place
// something other than text between, around or instead of the text runs, because that is where a
// plain "drop the runs and write one" would lose content.
TEST(RefSetParaText, TextOnceAndNothingElseLost) {
  // A run without any w:t. It stands between text runs in the first case and alone in the last,
  // where the new text has no existing w:t to go into.
  const std::string fn_run =
      "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr>"
      "<w:footnoteReference w:id=\"1\"/></w:r>";
  const std::vector<SetTextCase> cases = {
      {"footnote reference between text runs",
       "<w:pPr><w:pStyle w:val=\"Ref\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>[1]</w:t></w:r>"
       "<w:r><w:t>张三.题目</w:t></w:r>" + fn_run + "<w:r><w:t>[J].期刊,2020.</w:t></w:r>",
       {"footnoteReference", "pPr", "b"}},
      {"supervisor's comment",
       "<w:commentRangeStart w:id=\"3\"/><w:r><w:t>[1] 张三.</w:t></w:r>"
       "<w:r><w:t>题目[J].</w:t></w:r><w:commentRangeEnd w:id=\"3\"/>"
       "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr>"
       "<w:commentReference w:id=\"3\"/></w:r>",
       {"commentRangeStart", "commentRangeEnd", "commentReference"}},
      {"hyperlink",
       "<w:r><w:t xml:space=\"preserve\">[2] 张三. 网页[EB/OL]. </w:t></w:r>"
       "<w:hyperlink r:id=\"rId5\"><w:r><w:t>http://x.org/a</w:t></w:r></w:hyperlink>"
       "<w:r><w:t>.</w:t></w:r>",
       {"hyperlink"}},
      {"text starting inside a hyperlink",
       "<w:hyperlink r:id=\"rId5\"><w:r><w:t>[2]</w:t></w:r></w:hyperlink>"
       "<w:r><w:t>张三. 网页[EB/OL].</w:t></w:r>",
       {"hyperlink"}},
      {"field with result",
       "<w:r><w:t>[3] 李四. 题目[J]. </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
       "<w:r><w:instrText xml:space=\"preserve\"> REF _Ref1 \\h </w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>期刊</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>, 2020.</w:t></w:r>",
       {"fldChar", "instrText"}},
      {"drawing and bookmark",
       "<w:bookmarkStart w:id=\"0\" w:name=\"_Ref1\"/><w:r><w:drawing><wp:inline/></w:drawing></w:r>"
       "<w:r><w:t>[4]</w:t></w:r><w:r><w:t>王五.</w:t></w:r><w:bookmarkEnd w:id=\"0\"/>",
       {"drawing", "bookmarkStart", "bookmarkEnd"}},
      {"no runs", "<w:pPr><w:jc w:val=\"left\"/></w:pPr>", {"pPr", "jc"}},
      {"only a text-less run", fn_run, {"footnoteReference"}},
  };
  const std::string new_text = "[1] 新的 文献 文本.";
  for (const SetTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_p(c.inner);
    std::vector<std::size_t> before;
    for (const std::string& k : c.kept) before.push_back(count(*p, k));
    // Taken before the change, as a lower bound. The "no runs" case starts at zero and has to gain
    // a run to hold the text, so the check below allows growth but no loss.
    const std::size_t runs_before = p->findall(w("r")).size();
    _set_para_text(*p, new_text);
    // text_of also collects link texts and field results, so equality here proves that no old
    // wording is left anywhere in the paragraph and that the new text was written once.
    EXPECT_EQ(text_of(*p), new_text);
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(count(*p, c.kept[i]), before[i]) << c.kept[i];
    }
    // Runs are never removed; a new one is added only when no w:t could take the text.
    EXPECT_GE(p->findall(w("r")).size(), runs_before);
    // The text goes into a run of the paragraph itself, not into the hyperlink.
    for (const xml::Element* h : p->descendants(w("hyperlink"))) EXPECT_EQ(text_of(*h), "");
  }
}

// A tab or line break of the old wording would otherwise trail after the new text; page
// breaks and the tab stops of the paragraph are layout and stay.
TEST(RefSetParaText, SpacingMarksGoWithTheOldText) {
  auto p = parse_p(
      "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs></w:pPr>"
      "<w:r><w:br w:type=\"page\"/><w:t>[1]</w:t></w:r><w:r><w:tab/></w:r>"
      "<w:r><w:t>张三.</w:t><w:br/><w:t>题目[J].</w:t><w:softHyphen/></w:r>");
  // The fragment holds both kinds of w:tab, a tab stop in w:pPr and a mark in a run, and both
  // kinds of w:br, a page break and a line break. One of each has to go and the other has to stay.
  _set_para_text(*p, "[1] 张三. 题目[J].");
  EXPECT_EQ(text_of(*p), "[1] 张三. 题目[J].");
  EXPECT_EQ(count(*p, "tab"), 1u);  // the tab stop
  // An ASSERT, since the next line takes the first break that is left and reads its type.
  ASSERT_EQ(count(*p, "br"), 1u);
  EXPECT_EQ(p->descendants(w("br"))[0]->get(w("type")), "page");
  EXPECT_EQ(count(*p, "softHyphen"), 0u);
  // The middle run held nothing but a tab. It stays as a run without content, so the count is
  // still three.
  EXPECT_EQ(p->findall(w("r")).size(), 3u);
}

// The new text starts and ends with a space and goes into the first run, whose italics it takes
// on. The second run has no formatting, so finding rPr on the first shows which run received the
// text.
TEST(RefSetParaText, KeepsSpacesAndFirstRunFormatting) {
  auto p = parse_p("<w:r><w:rPr><w:i/></w:rPr><w:t>[1]</w:t></w:r><w:r><w:t>x</w:t></w:r>");
  _set_para_text(*p, " [1] a ");
  const xml::Element* t = p->findall(w("r"))[0]->find(w("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, " [1] a ");
  // Without xml:space="preserve" a word processor may drop the outer spaces of a w:t. The
  // attribute is looked up by its full name, the namespace in braces followed by the local name.
  EXPECT_EQ(t->get("{" + docxutils::XML_NS + "}space"), "preserve");
  EXPECT_NE(p->findall(w("r"))[0]->find(w("rPr")), nullptr);
}

// A small thesis: a table of contents naming the reference heading with its page number,
// then the list with entries in the shapes that matter for the write-back.
std::string thesis_body() {
  // The ids in this body are matched elsewhere: footnote 1 and link rId7 in make_thesis, comment 5
  // in SUPERVISOR_COMMENT. Changing one here without its partner leaves a reference that points at
  // nothing.
  const std::string fn_run =
      "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr>"
      "<w:footnoteReference w:id=\"1\"/></w:r>";
  // Two traps frame the list. The contents line starts with the heading's words but must not open
  // the list, and the bracketed "[9]" after the acknowledgements heading must not be read as an
  // entry. Tests address these paragraphs by position, so a paragraph added here shifts their
  // indexes.
  return t::para("目录") +
         "<w:p><w:r><w:t>参考文献</w:t></w:r>"
         "<w:r><w:tab/></w:r><w:r><w:t>45</w:t></w:r></w:p>" +
         "<w:p><w:r><w:t>致谢</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>47</w:t></w:r></w:p>" +
         t::para("正文引用[1]。") + t::para("参考文献", "1") +
         // 1: already correct, in two runs: must stay byte for byte.
         "<w:p><w:r><w:t>[1]</w:t></w:r><w:r><w:t>张三, 李四. 深度学习研究[J]. 计算机学报, 2020, 43(1): "
         "1-10.</w:t></w:r></w:p>" +
         // 2: correct part within a whole.
         t::para("[2] 王五. 某方法[C]//第十届会议论文集. 北京: 出版社, 2019: 10-15.") +
         // 3: needs spacing, and carries a footnote and a supervisor's comment.
         "<w:p><w:commentRangeStart w:id=\"5\"/><w:r><w:t>[3]王五.某方法</w:t></w:r>" + fn_run +
         "<w:r><w:t>[J].期刊,2019.</w:t></w:r><w:commentRangeEnd w:id=\"5\"/>"
         "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr>"
         "<w:commentReference w:id=\"5\"/></w:r></w:p>" +
         // 4: no year.
         t::para("[4] 张三. 论文题目[D].") +
         // 5: continued in a second paragraph.
         t::para("[5] 李四. 很长的题目[J]. 计算机学报,") + t::para("2018, 3(2): 1-9.") +
         // 6: a link inside the entry.
         "<w:p><w:r><w:t xml:space=\"preserve\">[6]国家统计局.公报[EB/OL].(2021-02-28)[2021-03-15]. "
         "</w:t></w:r><w:hyperlink r:id=\"rId7\"><w:r><w:t>http://www.stats.gov.cn/tjsj/</w:t></w:r>"
         "</w:hyperlink><w:r><w:t>.</w:t></w:r></w:p>" +
         t::para("致谢", "1") + t::para("[9] 致谢里的方括号不是文献。");
}

// The thesis as a complete package: the footnote and the link it refers to exist, so a word
// processor opens it.
std::string make_thesis(const std::string& path, const std::string& comments) {
  t::Parts parts = t::docx_parts(spec_of(thesis_body(), comments));
  // The binding is by reference, so the inserts change the part inside parts. By value they would
  // alter a copy and the package would lack the footnotes and the link.
  for (auto& [name, data] : parts) {
    if (name == "[Content_Types].xml") {
      // Goes in just before the closing tag. If the tag were not found, insert would throw
      // std::out_of_range, so a changed fixture shows up here at once.
      data.insert(data.find("</Types>"),
                  "<Override PartName=\"/word/footnotes.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>");
    } else if (name == "word/_rels/document.xml.rels") {
      // rId7 is the id that the hyperlink in thesis_body names. The body does not mention rId5,
      // because footnotes are reached through the relationship's type. The link's target is
      // external, as it is not a part of the package.
      data.insert(data.find("</Relationships>"),
                  "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/"
                  "officeDocument/2006/relationships/footnotes\" Target=\"footnotes.xml\"/>"
                  "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/"
                  "officeDocument/2006/relationships/hyperlink\" "
                  "Target=\"http://www.stats.gov.cn/tjsj/\" TargetMode=\"External\"/>");
    }
  }
  // Added after the loop, since growing the container while the loop walks it could invalidate the
  // iterators. The footnote's id 1 is the one that entry 3 refers to.
  parts.emplace_back("word/footnotes.xml",
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<w:footnotes ") +
                         t::DOC_NS +
                         "><w:footnote w:id=\"1\"><w:p><w:r><w:t>脚注</w:t></w:r></w:p>"
                         "</w:footnote></w:footnotes>");
  t::write_zip(path, parts);
  return path;
}

// Id 5 matches the range marks around entry 3 in thesis_body. It is also the highest comment id
// present, so the first hint added next to it is expected to be 6.
const char* const SUPERVISOR_COMMENT =
    "<w:comment w:id=\"5\" w:author=\"导师\" w:date=\"2024-01-01T00:00:00Z\" w:initials=\"DS\">"
    "<w:p><w:r><w:t>请核对</w:t></w:r></w:p></w:comment>";

// Runs the whole path once on the thesis and then checks it from several sides: the source file,
// paragraph texts, marks inside the paragraphs, the comments part, the parts merely copied, and
// the report.
TEST(RefWriteBack, RewritesOnlyWhatNeedsIt) {
  t::TempDir dir;
  const std::string src = make_thesis(dir.file("in.docx"), SUPERVISOR_COMMENT);
  const std::string src_bytes = t::read_file(src);
  const std::string out = dir.file("out.docx");

  std::ostringstream log;
  ASSERT_EQ(main({"ref-reformat", src, "-o", out}, log), 0);
  EXPECT_EQ(t::read_file(src), src_bytes);

  const std::vector<std::string> texts = para_texts(out);
  // Entry 1 still reads "[1]张三" without a space: its own wording is already right, and a missing
  // space after the number alone does not cause a rewrite. Entry 5 took in its second paragraph,
  // so the 14 paragraphs of the source become 13.
  const std::vector<std::string> want = {
      "目录",
      "参考文献45",
      "致谢47",
      "正文引用[1]。",
      "参考文献",
      "[1]张三, 李四. 深度学习研究[J]. 计算机学报, 2020, 43(1): 1-10.",
      "[2] 王五. 某方法[C]//第十届会议论文集. 北京: 出版社, 2019: 10-15.",
      "[3] 王五. 某方法[J]. 期刊,2019.",
      "[4] 张三. 论文题目[D].",
      "[5] 李四. 很长的题目[J]. 计算机学报, 2018, 3(2): 1-9.",
      "[6] 国家统计局. 公报[EB/OL]. (2021-02-28)[2021-03-15]. http://www.stats.gov.cn/tjsj/.",
      "致谢",
      "[9] 致谢里的方括号不是文献。",
  };
  EXPECT_EQ(texts, want);

  const auto doc = xml::parse(member(out, "word/document.xml"));
  // Indexes into ps are the positions in want: entry 1 is at 5, entry 3 at 7 and entry 6 at 10,
  // because the continuation of entry 5 is gone.
  const std::vector<xml::Element*> ps = doc->descendants(w("p"));
  // Entry 1 is untouched: still its two runs, no comment mark.
  EXPECT_EQ(ps[5]->findall(w("r")).size(), 2u);
  EXPECT_EQ(ps[5]->descendants(w("commentRangeStart")).size(), 0u);
  EXPECT_EQ(ps[6]->descendants(w("commentRangeStart")).size(), 0u);
  // Entry 3 keeps its footnote and the supervisor's comment, and gains one hint.
  EXPECT_EQ(ps[7]->descendants(w("footnoteReference")).size(), 1u);
  // One reference is the supervisor's and the other belongs to the new hint.
  EXPECT_EQ(ps[7]->descendants(w("commentReference")).size(), 2u);
  // The link element outlives the rewrite even though the address is now part of the entry's new
  // text.
  EXPECT_EQ(ps[10]->descendants(w("hyperlink")).size(), 1u);

  const auto comments = xml::parse(member(out, "word/comments.xml"));
  const std::vector<xml::Element*> cs = comments->findall(w("comment"));
  // The supervisor's comment plus one hint each for entries 3, 4, 5 and 6. Entries 1 and 2 were
  // correct and get none.
  ASSERT_EQ(cs.size(), 5u);
  EXPECT_EQ(cs[0]->get(w("author")), "导师");
  // Ids go on from the highest one in use, 5, in the order of the entries. Entry 4 keeps its
  // wording and is told about the missing year; the other three were laid out anew and carry the
  // note for that. Since cs[0] is the supervisor's, hint i is found at cs[i + 1].
  const std::vector<std::pair<std::string, std::string>> hints = {
      {"6", CLEAN_NOTE}, {"7", NO_YEAR_HINT}, {"8", CLEAN_NOTE}, {"9", CLEAN_NOTE}};
  for (std::size_t i = 0; i < hints.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cs[i + 1]->get(w("id")), hints[i].first);
    EXPECT_EQ(cs[i + 1]->get(w("author")), "Velmora·提示");
    EXPECT_EQ(cs[i + 1]->get(w("initials")), "TS");
    EXPECT_EQ(text_of(*cs[i + 1]), hints[i].second);
  }
  // The hint never goes into the body text.
  for (const std::string& s : texts) EXPECT_EQ(s.find("已挂 Word 批注"), std::string::npos);

  // Every part the run does not own is copied byte for byte.
  const std::vector<std::string> owned = {"word/document.xml", "word/comments.xml",
                                          "[Content_Types].xml", "word/_rels/document.xml.rels"};
  // Guards the loop against passing without having compared anything, as would happen if the
  // source held no parts outside the owned list.
  std::size_t copied = 0;
  for (const auto& [name, data] : t::read_zip(src)) {
    if (std::find(owned.begin(), owned.end(), name) != owned.end()) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(member(out, name), data);
    ++copied;
  }
  EXPECT_GE(copied, 2u);  // package relationships and footnotes

  // The report went out, followed by the line naming the document.
  EXPECT_NE(log.str().find("✅ [1] (置信度 1.0)"), std::string::npos);
  // The report ends with a newline and a blank line follows, so the line naming the document
  // stands apart. It comes last, after the file has been written.
  EXPECT_TRUE(log.str().ends_with("\n\n已写出重排后文档 -> " + out + "\n"));
}

// Uses the thesis because it contains the cases that could pile up. Entry 4 has no year in the
// second run either, so its hint has to be recognised as already present rather than added again.
TEST(RefWriteBack, SecondRunChangesNothing) {
  t::TempDir dir;
  const std::string src = make_thesis(dir.file("in.docx"), SUPERVISOR_COMMENT);
  const std::string once = dir.file("once.docx");
  const std::string twice = dir.file("twice.docx");
  run_main({"ref-reformat", src, "-o", once});
  run_main({"ref-reformat", once, "-o", twice});
  for (const std::string part : {"word/document.xml", "word/comments.xml", "[Content_Types].xml",
                                 "word/_rels/document.xml.rels"}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(member(twice, part), member(once, part));
  }
  const auto rels = xml::parse(member(twice, "word/_rels/document.xml.rels"));
  std::size_t comment_rels = 0;
  for (const xml::Element* r : rels->iter()) {
    if (r->get_or("Type").ends_with("/comments")) ++comment_rels;
  }
  // A second relationship of this type would mean that the run had registered the comments part
  // again instead of using the one from the first run.
  EXPECT_EQ(comment_rels, 1u);
}

// A comments part is made only when there is a hint to put in it. Without one, the content types
// must also stay byte for byte, because there is no new part to declare.
TEST(RefWriteBack, CleanListGainsNoCommentsPart) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") +
                           t::para("[1] 张三. 题目[J]. 期刊, 2020.") +
                           t::para("[07] 李四. 题目[M]. 北京: 出版社, 2019.");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});
  EXPECT_FALSE(has_member(out, "word/comments.xml"));
  EXPECT_EQ(member(out, "[Content_Types].xml"), member(src, "[Content_Types].xml"));
  // [07] needs no change, so it keeps its written number.
  EXPECT_EQ(para_texts(out)[2], "[07] 李四. 题目[M]. 北京: 出版社, 2019.");
}

// Chinese entries that read as GB/T 7714 lays them out, full-width marks in their source
// included, stay exactly as they were: the italic title keeps its run, nothing is emptied,
// no comment is added.
TEST(RefWriteBack, UnchangedChineseEntriesKeepTheirRuns) {
  t::TempDir dir;
  const std::string italic_entry =
      "<w:p><w:r><w:t xml:space=\"preserve\">[1] 李四. </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>数据分析</w:t>"
      "</w:r><w:r><w:t>[M]. 北京：清华大学出版社，2019：12-30.</w:t></w:r></w:p>";
  const std::string plain_entry = t::para("[2] 张三. 深度学习研究[J]. 计算机学报，2020，43（1）：1-10.");
  const std::string body = t::para("参考文献") + italic_entry + plain_entry;
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});
  EXPECT_FALSE(has_member(out, "word/comments.xml"));
  // The paragraph pointers taken below belong to these two trees, so both have to stay alive until
  // the comparison is done.
  const auto before = xml::parse(member(src, "word/document.xml"));
  const auto after = xml::parse(member(out, "word/document.xml"));
  const auto ps_before = before->descendants(w("p"));
  const auto ps_after = after->descendants(w("p"));
  // An ASSERT, because the loop indexes ps_after by the length of ps_before. The paragraphs are
  // compared as serialized markup, so a split run, an emptied w:t or lost italics would show even
  // where the text is equal.
  ASSERT_EQ(ps_after.size(), ps_before.size());
  for (std::size_t i = 0; i < ps_before.size(); ++i)
    EXPECT_EQ(xml::serialize(*ps_after[i]), xml::serialize(*ps_before[i])) << i;
}

// Covers numbering from nothing: with no comment to count on from, the first hint takes id 0, and
// the new part has to be declared in the content types.
TEST(RefWriteBack, FirstHintIdIsZeroWithoutComments) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[07]李四.题目[M].北京:出版社,2019.");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});
  // Here the entry does need spacing, so it is printed anew and "[07]" becomes "[7]". Full stops
  // gain a space, while the colon and comma in "北京:出版社,2019" belong to the source and stay as
  // written.
  EXPECT_EQ(para_texts(out)[1], "[7] 李四. 题目[M]. 北京:出版社,2019.");
  const auto comments = xml::parse(member(out, "word/comments.xml"));
  ASSERT_EQ(comments->findall(w("comment")).size(), 1u);
  EXPECT_EQ(comments->findall(w("comment"))[0]->get(w("id")), "0");
  EXPECT_NE(member(out, "[Content_Types].xml").find("/word/comments.xml"), std::string::npos);
}

// Checks what the XML comparisons cannot: that a real word processor accepts the package. Where
// soffice is not installed the test is skipped, not failed.
TEST(RefWriteBack, OutputOpensInLibreOffice) {
  if (t::soffice_path().empty()) GTEST_SKIP() << "soffice not installed";
  t::TempDir dir;
  const std::string src = make_thesis(dir.file("in.docx"), SUPERVISOR_COMMENT);
  const std::string out = dir.file("refs_out.docx");
  run_main({"ref-reformat", src, "-o", out});
  EXPECT_TRUE(t::converts_to_pdf(out, dir.path()));
}

TEST(RefCommandLine, UsageErrors) {
  // The second case has an -o with no path after it, which counts as a usage error and not as a
  // run without output. The vectors are spelled out because nested braces alone would give the
  // loop no type to deduce.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"ref-reformat"},
        std::vector<std::string>{"ref-reformat", "in.docx", "-o"}}) {
    SCOPED_TRACE(argv.size());
    std::ostringstream out;
    try {
      main(argv, out);
      // Reached only if main returns normally. A usage error has to print the usage line to the
      // given stream and then leave by throwing ExitRequest with status 1.
      ADD_FAILURE() << "no exit request";
    } catch (const ExitRequest& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(out.str(), USAGE + "\n");
  }
}

// The input is offered as output under four names: its own path, a path with "/./", a hard link
// and a symbolic link. Comparing path strings would miss three of them, and resolving paths would
// still miss the hard link, so the files themselves have to be compared.
TEST(RefCommandLine, RefusesToOverwriteItsInput) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[1]李四.题目[M].北京:出版社,2019.");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string bytes = t::read_file(src);
  std::filesystem::create_hard_link(src, dir.file("hard.docx"));
  std::filesystem::create_symlink(src, dir.file("soft.docx"));
  for (const std::string& out :
       {src, dir.path() + "/./in.docx", dir.file("hard.docx"), dir.file("soft.docx")}) {
    SCOPED_TRACE(out);
    std::ostringstream log;
    try {
      main({"ref-reformat", src, "-o", out}, log);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.message().find("输入文件"), std::string::npos);
    }
    // The refusal comes before the report, so nothing has been printed when the error is raised.
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(t::read_file(src), bytes);
  }
}

TEST(RefCommandLine, ReportOnlyWithoutOutput) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[1] 张三. 论文题目[D].");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  int rc = -1;
  const std::string log = run_main({"ref-reformat", src}, &rc);
  EXPECT_EQ(rc, 0);
  // The entry is given to reformat without its "[1] ", as the number is passed separately. The
  // extra newline is what main puts after the rendered report.
  EXPECT_EQ(log, _render(reformat({{1, "张三. 论文题目[D]."}})) + "\n");
  // The warning sign appears beside a confidence of 1.0: it follows from the hint for the missing
  // year, not from a low score.
  EXPECT_NE(log.find("⚠ [1] (置信度 1.0)"), std::string::npos);
  // Counts what is in the directory. One means the input alone, so a run without -o left no
  // document or helper file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The text has a "[1]" but no reference heading, and the number alone does not make a list. This
// is a normal outcome, not an error: the status is 0, a message is printed and the requested
// output is not created.
TEST(RefCommandLine, NoListWritesNothing) {
  t::TempDir dir;
  const std::string src = t::make_docx(dir.file("in.docx"),
                                       spec_of(t::para("正文") + t::para("[1] 不是文献")));
  int rc = -1;
  EXPECT_EQ(run_main({"ref-reformat", src, "-o", dir.file("out.docx")}, &rc), "未检测到参考文献区。\n");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.docx")));
}

// The package has to be read before anything is printed, so a file that is no zip leaves both the
// stream and the output path empty.
TEST(RefCommandLine, BrokenInputFailsBeforePrinting) {
  t::TempDir dir;
  const std::string src = dir.file("in.docx");
  { std::ofstream(src) << "not a zip"; }
  std::ostringstream log;
  EXPECT_THROW(main({"ref-reformat", src, "-o", dir.file("out.docx")}, log), Error);
  EXPECT_EQ(log.str(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.docx")));
}

// Word sometimes names the comments part "comments1.xml": the hints go into that part, under
// the relationship it already has, and no second comments part appears.
TEST(RefWriteBack, FollowsTheDocumentsOwnCommentsPart) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[1]李四.题目[M].北京:出版社,2019.");
  // The spec has no comments, so the package starts without a comments part and the test adds its
  // own under the other name.
  t::Parts parts = t::docx_parts(spec_of(body));
  for (auto& [name, data] : parts) {
    if (name == "[Content_Types].xml") {
      // A part needs a declared content type as well as a relationship from the document. Both are
      // added by hand here, and the part itself follows after the loop.
      data.insert(data.find("</Types>"),
                  "<Override PartName=\"/word/comments1.xml\" ContentType=\"" +
                      docxutils::COMMENTS_CT + "\"/>");
    } else if (name == "word/_rels/document.xml.rels") {
      data.insert(data.find("</Relationships>"),
                  "<Relationship Id=\"rId4\" Type=\"" + docxutils::COMMENTS_REL +
                      "\" Target=\"comments1.xml\"/>");
    }
  }
  parts.emplace_back("word/comments1.xml", t::comments_xml(SUPERVISOR_COMMENT));
  const std::string src = dir.file("in.docx");
  t::write_zip(src, parts);
  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});

  EXPECT_FALSE(has_member(out, "word/comments.xml"));
  const auto comments = xml::parse(member(out, "word/comments1.xml"));
  const std::vector<xml::Element*> cs = comments->findall(w("comment"));
  ASSERT_EQ(cs.size(), 2u);
  // Numbering goes on from the comments in the part actually used: the supervisor's 5 is found in
  // comments1.xml, so the hint gets 6.
  EXPECT_EQ(cs[1]->get(w("id")), "6");
  EXPECT_EQ(cs[1]->get(w("author")), "Velmora·提示");
  const std::string rels = member(out, "word/_rels/document.xml.rels");
  // The closing quote in the search text ends the attribute value, so relationship types that
  // merely begin with "comments" are not counted.
  EXPECT_EQ(occurrences(rels, "/relationships/comments\""), 1u);
  // This search text is left open at the end on purpose: it matches both comments.xml and
  // comments1.xml, so a count of one rules out a second part under either name.
  EXPECT_EQ(occurrences(member(out, "[Content_Types].xml"), "PartName=\"/word/comments"), 1u);

  // Its own output is left as it is.
  const std::string twice = dir.file("twice.docx");
  run_main({"ref-reformat", out, "-o", twice});
  EXPECT_EQ(member(twice, "word/comments1.xml"), member(out, "word/comments1.xml"));
  EXPECT_EQ(member(twice, "word/document.xml"), member(out, "word/document.xml"));
  if (!t::soffice_path().empty()) {
    EXPECT_TRUE(t::converts_to_pdf(out, dir.path()));
  }
}

// An entry continued over several paragraphs is written once, into its numbered paragraph.
// The continuations go, unless something besides text holds them in place (a bookmark, a
// content control that needs a block): those stay, emptied.
TEST(RefWriteBack, ContinuationsLeaveNoTextBehind) {
  t::TempDir dir;
  // Entry 1 runs over three paragraphs, the second held by a bookmark and the third by a content
  // control. Entry 2 has a plain continuation, which nothing holds, so the test sees both outcomes
  // in one document.
  const std::string body =
      t::para("参考文献") + t::para("[1] 李四. 很长的题目[J]") +
      "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_Ref9\"/><w:r><w:t>计算机学报,</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"0\"/></w:p>" +
      "<w:sdt><w:sdtPr/><w:sdtContent>" + t::para("2018, 3(2): 1-9.") +
      "</w:sdtContent></w:sdt>" + t::para("[2] 王五. 题目[M]. 北京:") + t::para("出版社, 2019.") +
      t::para("致谢", "1");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});

  // Seven paragraphs go in and six come out. The two empty strings are the bookmarked paragraph
  // and the one in the content control; the plain continuation of entry 2 is gone. The joined
  // halves are separated by a space, as in "北京: 出版社".
  const std::vector<std::string> want = {"参考文献",
                                         "[1] 李四. 很长的题目[J]. 计算机学报, 2018, 3(2): 1-9.",
                                         "",
                                         "",
                                         "[2] 王五. 题目[M]. 北京: 出版社, 2019.",
                                         "致谢"};
  EXPECT_EQ(para_texts(out), want);
  const auto doc = xml::parse(member(out, "word/document.xml"));
  EXPECT_EQ(doc->descendants(w("bookmarkStart")).size(), 1u);
  ASSERT_EQ(doc->descendants(w("sdtContent")).size(), 1u);
  // The control must keep its one paragraph although the text has moved out, since it was placed
  // around a block and needs one inside.
  EXPECT_EQ(doc->descendants(w("sdtContent"))[0]->findall(w("p")).size(), 1u);

  const std::string twice = dir.file("twice.docx");
  run_main({"ref-reformat", out, "-o", twice});
  EXPECT_EQ(member(twice, "word/document.xml"), member(out, "word/document.xml"));
  EXPECT_EQ(member(twice, "word/comments.xml"), member(out, "word/comments.xml"));
  if (!t::soffice_path().empty()) {
    EXPECT_TRUE(t::converts_to_pdf(out, dir.path()));
  }
}

// Entries one per line in one paragraph (a line break, w:br or w:cr, after each) are entries of
// their own: each is re-laid out on its own lines, the breaks between them stay where they
// stand, and each hint names the entry it is about. A break inside one entry is no new entry.
TEST(RefWriteBack, EntriesOnLinesOfOneParagraph) {
  t::TempDir dir;
  // Four entries share this paragraph, and their limits do not follow the runs: the first run ends
  // inside entry 10. Both kinds of break are used, and entry 10 has a tab in its old wording.
  const std::string shared =
      "<w:p><w:r><w:t>[9]张三.题目甲[J].期刊,2020.</w:t><w:br/><w:t>[10]李四.</w:t></w:r>"
      "<w:r><w:tab/><w:t>题目乙[M].北京:出版社,2019.</w:t><w:cr/></w:r>"
      "<w:r><w:t>[11] 王五. 题目丙[J]. 学报.</w:t><w:br/></w:r><w:r><w:t>[12] 无标记的条目</w:t></w:r></w:p>";
  const std::string body = t::para("参考文献") + shared +
                           "<w:p><w:r><w:t>[13] 赵六. 题目丁[J].</w:t><w:br/><w:t>期刊, 2018.</w:t></w:r></w:p>" +
                           t::para("致谢", "1");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const docxutils::Loaded loaded = docxutils::load(src);
  std::vector<long long> nums;
  // Asks the extraction step directly, before the rewrite, so that a failure here points at
  // finding the entries and not at writing them. Entry 12 has no type mark but still counts,
  // because its line opens with a number.
  for (const RefEntry& e : extract_refs(docxutils::paragraphs(*loaded.root))) nums.push_back(e.num);
  EXPECT_EQ(nums, (std::vector<long long>{9, 10, 11, 12, 13}));

  const std::string out = dir.file("out.docx");
  run_main({"ref-reformat", src, "-o", out});
  const auto doc = xml::parse(member(out, "word/document.xml"));
  const std::vector<xml::Element*> ps = doc->descendants(w("p"));
  // Heading, shared paragraph, entry 13 and the acknowledgements heading. Neither splitting the
  // entries nor joining entry 13 may change the number of paragraphs.
  ASSERT_EQ(ps.size(), 4u);
  // The shared paragraph keeps its three breaks; each line holds its entry's new text.
  EXPECT_EQ(count(*ps[1], "br") + count(*ps[1], "cr"), 3u);
  // The tab was spacing within the old wording of entry 10 and goes with it, while the breaks
  // divide entries and stay.
  EXPECT_EQ(count(*ps[1], "tab"), 0u);
  std::vector<std::string> lines;
  std::string line;
  // Rebuilds the visible lines by visiting the elements in document order: texts add to the
  // current line, and a break stores it and starts an empty one. This shows that each new text
  // sits between the right breaks, which the joined paragraph text could not show.
  ps[1]->walk([&](xml::Element& e) {
    if (e.tag == w("t")) line += e.text;
    if (e.tag == w("br") || e.tag == w("cr")) lines.push_back(std::exchange(line, ""));
    return true;
  });
  // No break follows the last entry, so its line is still pending when the walk ends.
  lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"[9] 张三. 题目甲[J]. 期刊,2020.", "[10] 李四. 题目乙[M]. 北京:出版社,2019.",
                                             "[11] 王五. 题目丙[J]. 学报.", "[12] 无标记的条目"}));
  // A break inside one entry joins its halves, as a continuation does.
  EXPECT_EQ(text_of(*ps[2]), "[13] 赵六. 题目丁[J]. 期刊, 2018.");
  // Entries that share a paragraph have their number put in front of the hint, because the comment
  // alone could not tell which line is meant. Entry 13 has its paragraph to itself and gets the
  // bare note.
  const auto comments = xml::parse(member(out, "word/comments.xml"));
  std::vector<std::string> notes;
  for (const xml::Element* c : comments->findall(w("comment"))) notes.push_back(text_of(*c));
  EXPECT_EQ(notes, (std::vector<std::string>{"[9] " + CLEAN_NOTE, "[10] " + CLEAN_NOTE, "[11] " + NO_YEAR_HINT,
                                             "[12] " + UNCERTAIN_HINT, CLEAN_NOTE}));

  const std::string twice = dir.file("twice.docx");
  run_main({"ref-reformat", out, "-o", twice});
  EXPECT_EQ(member(twice, "word/document.xml"), member(out, "word/document.xml"));
  EXPECT_EQ(member(twice, "word/comments.xml"), member(out, "word/comments.xml"));
}

// Own texts (text boxes left out) of the paper's paragraphs, and the texts of the paragraphs
// inside text boxes, of a written package.
std::pair<std::vector<std::string>, std::vector<std::string>> own_and_box_texts(
    const std::string& docx) {
  const auto root = xml::parse(member(docx, "word/document.xml"));
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  // The two lists keep document order within themselves, but not how body and box paragraphs
  // alternate.
  for (const docxutils::ParagraphRecord& r : docxutils::paragraphs(*root))
    (r.in_text_box ? out.second : out.first).push_back(r.text);
  return out;
}

// A thesis as templates leave it: callouts in text boxes beside the list, group subheadings
// inside it, a title after it, and a web address cut by a line break. The list is found and
// re-laid out; the callouts, the subheadings and the title stay exactly as they were.
TEST(RefWriteBack, CalloutsGroupsAndBrokenAddresses) {
  t::TempDir dir;
  // The callouts hold the very signs the search looks for: one begins with the heading's words,
  // another with "[9]" and sits in the heading paragraph itself. The subheadings "期刊" and "学位论文"
  // stand where a continuation could stand, and the last paragraph reads like an entry but comes
  // after the list.
  const std::string body =
      "<w:p><w:r><w:t>正文段落。</w:t></w:r>" +
      t::text_box_run(t::para("参考文献：上下各空1行，三号黑体")) + "</w:p>" +
      "<w:p>" + t::text_box_run(t::para("[9] 示例条目：宋体五号。")) +
      "<w:r><w:t>参考文献</w:t></w:r></w:p>" + t::para("期刊") +
      "<w:p><w:r><w:t>[1]张三.题目[J].期刊,2020.</w:t></w:r>" +
      t::text_box_run(t::para("条目：五号宋体") + t::para("悬挂缩进2字符")) + "</w:p>" +
      t::para("学位论文") + t::para("[2] 王明亮. 进展[EB/OL]. http://www.cajcd.edu.cn/pub/wml.") +
      t::para("txt/980810-2.html.") + t::para("攻读硕士学位期间发表的学术论文") +
      t::para("王五. 我的论文[J]. 期刊, 2021.");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  const std::string out = dir.file("out.docx");
  const std::string log = run_main({"ref-reformat", src, "-o", out});
  EXPECT_NE(log.find("⚠ [2] (置信度 1.0)"), std::string::npos) << log;

  const auto [own, boxes] = own_and_box_texts(out);
  // The halves of the address are joined without a space, giving "wml.txt/980810-2.html", where
  // other continuations get one. The title after the list is not drawn into entry 2, and neither
  // is the paragraph below it.
  EXPECT_EQ(own, (std::vector<std::string>{
                     "正文段落。", "参考文献", "期刊", "[1] 张三. 题目[J]. 期刊,2020.", "学位论文",
                     "[2] 王明亮. 进展[EB/OL]. http://www.cajcd.edu.cn/pub/wml.txt/980810-2.html.",
                     "攻读硕士学位期间发表的学术论文", "王五. 我的论文[J]. 期刊, 2021."}));
  // Every text box keeps its text, in both of its forms.
  EXPECT_EQ(boxes, own_and_box_texts(src).second);
  // The callouts hold four paragraphs, one each in the first two boxes and two in the third. A
  // text box is stored in two forms, so each paragraph is found twice.
  EXPECT_EQ(boxes.size(), 8u);
  // Exactly the two entries are commented.
  const auto comments = xml::parse(member(out, "word/comments.xml"));
  EXPECT_EQ(comments->findall(w("comment")).size(), 2u);
}

// A list numbered by Word's own list numbering is found and said to be so; it is not
// re-laid out and no document is written.
TEST(RefCommandLine, WordNumberedListIsNamedNotRewritten) {
  // The items have no "[n]" in their text, since the number comes from w:numPr. The whole output
  // is one message giving the number of items, here 2, with no report before it.
  t::TempDir dir;
  const std::string item =
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
      "<w:r><w:t>张三. 题目[J]. 期刊, 2020.</w:t></w:r></w:p>";
  const std::string src =
      t::make_docx(dir.file("in.docx"), spec_of(t::para("参考文献") + item + item));
  const std::string out = dir.file("out.docx");
  EXPECT_EQ(run_main({"ref-reformat", src, "-o", out}),
            AUTO_NUMBERED_NOTE_HEAD + "2" + AUTO_NUMBERED_NOTE_TAIL + "\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Looks at single bytes of UTF-8. "未" is E6 9C AA, so its first byte matches; continuation bytes
// lie in 80 to BF and cannot. The loop variable is unsigned because a signed char would hold E6 as
// a negative number and fail the comparison.
bool has_cjk(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0xE4 && c <= 0xE9) return true;  // lead byte of U+4000..U+9FFF
  }
  return false;
}

// Unreadable input or an unwritable output: a Chinese message, no output file, no stray
// temporary file, and the input untouched. A write failure comes after the report, without
// the line that names a written document.
TEST(RefCommandLine, BadInputOrOutputWritesNothing) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[1]李四.题目[M].北京:出版社,2019.");
  const std::string good = t::make_docx(dir.file("good.docx"), spec_of(body));
  { std::ofstream(dir.file("plain.txt")) << "not a zip"; }
  std::filesystem::create_directory(dir.file("ro"));
  // Readable and searchable but not writable: no file can be made inside, yet the recursive count
  // below can still enter the folder.
  chmod(dir.file("ro").c_str(), 0555);
  std::filesystem::create_directory(dir.file("outdir"));
  // report_first separates the two stages. Failures of the input come before anything is printed;
  // failures of the output come once the report is out.
  struct Case {
    std::string name, input, output;
    bool report_first;
  };
  const std::vector<Case> cases = {
      {"not a zip", dir.file("plain.txt"), dir.file("a.docx"), false},
      {"missing input", dir.file("missing.docx"), dir.file("b.docx"), false},
      {"input is a folder", dir.file("outdir"), dir.file("c.docx"), false},
      {"output folder missing", good, dir.file("nowhere/d.docx"), true},
      {"output below a file", good, dir.file("plain.txt") + "/e.docx", true},
      {"output is a folder", good, dir.file("outdir"), true},
      {"output folder read-only", good, dir.file("ro/f.docx"), true},
  };
  const std::string good_bytes = t::read_file(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root is not bound by the folder's mode bits, so the write would succeed and the case would
    // prove nothing.
    if (c.name == "output folder read-only" && geteuid() == 0) continue;  // root writes anyway
    // Counts the whole tree before the run and again after it, so a temporary file left in any
    // subfolder is noticed as well as one beside the output.
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(dir.path()),
                                      std::filesystem::recursive_directory_iterator());
    std::ostringstream log;
    try {
      main({"ref-reformat", c.input, "-o", c.output}, log);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(has_cjk(e.message())) << e.message();
    }
    // The stream must be empty exactly when the failure belongs to the input stage.
    EXPECT_EQ(log.str().empty(), !c.report_first);
    EXPECT_EQ(log.str().find("已写出"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path()),
                            std::filesystem::recursive_directory_iterator()),
              before);
    // The folder is also used as an output path itself, and a write aimed at it must not leave a
    // file inside.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("outdir")));
  }
  EXPECT_EQ(t::read_file(good), good_bytes);
}

// The executable's exit statuses: 0 for a run, 1 for a usage error and for a failure, which
// goes to standard error as "kind: message".
TEST(RefCommandLine, ExecutableExitStatus) {
  t::TempDir dir;
  const std::string body = t::para("参考文献") + t::para("[1] 张三. 论文题目[D].");
  const std::string src = t::make_docx(dir.file("in.docx"), spec_of(body));
  // out_start and err_start are prefixes, so the cases need not repeat a whole report or message.
  // An empty prefix matches any text; for standard error it is backed by a stricter check at the
  // end of the loop.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_start, err_start;
  };
  const std::vector<Case> cases = {
      {{"ref-reformat", src, "-o", dir.file("out.docx")}, 0, "# 参考文献重排报告", ""},
      {{"ref-reformat"}, 1, USAGE + "\n", ""},
      {{"ref-reformat", src, "-o"}, 1, USAGE + "\n", ""},
      {{"ref-reformat", dir.file("missing.docx")}, 1, "", "PackageError: "},
      {{"ref-reformat", src, "-o", src}, 1, "", "RefReformatError: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args.back() : c.args[0]);
    std::vector<std::string> args = c.args;
    // The entry point takes char* arguments, which need writable strings. The pointers lead into
    // args, so that copy must stay unchanged until the call has returned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    // Sends std::cout and std::cerr into local buffers, since this path writes to the standard
    // streams. The old buffers have to be put back before out and err go out of scope, or the
    // global streams would point at destroyed ones.
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    // Unlike the direct calls to main, this wrapper turns exceptions into an exit status and a
    // line on standard error. The first argument is the command's own name.
    const int rc = run_entry_as_program(&main, static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    EXPECT_EQ(rc, c.status);
    EXPECT_TRUE(out.str().starts_with(c.out_start)) << out.str();
    EXPECT_TRUE(err.str().starts_with(c.err_start)) << err.str();
    // Runs that finish and usage errors must leave standard error empty, which the prefix check
    // alone would not show.
    if (c.err_start.empty()) {
      EXPECT_EQ(err.str(), "");
    }
  }
}

// The real school templates: the engine must get through each without failing, and a second
// run over its own output must change nothing.
TEST(RefRealTemplates, RunCleanlyAndSettle) {
  const std::filesystem::path real = VELMORA_REAL_DATA_DIR;
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real templates";
  t::TempDir dir;
  // Counts the templates tried, so that a folder without .docx files fails the test instead of
  // passing with nothing checked.
  int seen = 0;
  for (const auto& f : std::filesystem::directory_iterator(real)) {
    if (f.path().extension() != ".docx") continue;
    ++seen;
    SCOPED_TRACE(f.path().filename().string());
    // Named after the template, so results from different templates do not overwrite one another
    // in the shared directory.
    const std::string once = dir.file(f.path().stem().string() + "_once.docx");
    const std::string twice = dir.file(f.path().stem().string() + "_twice.docx");
    std::string log;
    ASSERT_NO_THROW(log = run_main({"ref-reformat", f.path().string(), "-o", once}));
    if (!std::filesystem::exists(once)) {
      // No list, or one numbered by Word, which is said so and left alone.
      EXPECT_TRUE(log == "未检测到参考文献区。\n" || log.starts_with(AUTO_NUMBERED_NOTE_HEAD)) << log;
      continue;
    }
    ASSERT_NO_THROW(run_main({"ref-reformat", once, "-o", twice}));
    EXPECT_EQ(member(twice, "word/document.xml"), member(once, "word/document.xml"));
    // Also holds for a template without a comments part, as member gives an empty string for both
    // sides.
    EXPECT_EQ(member(twice, "word/comments.xml"), member(once, "word/comments.xml"));
  }
  EXPECT_GT(seen, 0);
}

// A numbered list written into each real template right under its reference heading: the
// real package (its styles, contents, comments and relationships) is rewritten, settles after
// one run, and still opens in a word processor.
TEST(RefRealTemplates, ListWrittenIntoTemplateIsRewritten) {
  const std::filesystem::path real = VELMORA_REAL_DATA_DIR;
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real templates";
  t::TempDir dir;
  int rewritten = 0;
  for (const auto& f : std::filesystem::directory_iterator(real)) {
    if (f.path().extension() != ".docx") continue;
    SCOPED_TRACE(f.path().filename().string());
    const std::string stem = f.path().stem().string();
    const std::string in = dir.file(stem + "_in.docx");
    {
      docxutils::Loaded doc = docxutils::load(f.path().string());
      // The loop does not stop at a match, so the last paragraph reading exactly "参考文献" wins.
      // Contents lines normally come earlier than the heading itself. A template without such a
      // paragraph is passed over.
      xml::Element* heading = nullptr;
      for (xml::Element* p : doc.root->descendants(w("p"))) {
        if (text_of(*p) == "参考文献") heading = p;
      }
      if (!heading) continue;
      xml::Element* parent = heading->parent();
      // One past the heading. The index moves on after each insertion, so with the heading at 4
      // the entries land at 5 and 6 in their written order. The first needs new spacing, while the
      // second has the right form but no year.
      std::size_t at = static_cast<std::size_t>(parent->index_of(heading)) + 1;
      for (const std::string entry : {"[1]王五.某方法[J].期刊,2019.", "[2] 张三. 论文题目[D]."}) {
        auto p = xml::parse(std::string("<w:p ") + P_NS + "><w:r><w:t>" + entry + "</w:t></w:r></w:p>");
        parent->insert(at++, std::move(p));
      }
      // Only the document part is replaced, with the tree serialized after the insertions. The
      // rest comes from the template, so the test runs against its real styles and relationships.
      docxutils::PartReplacements repl;
      repl.set("word/document.xml", docxutils::to_doc_xml(*doc.root));
      docxutils::write_docx_files(f.path().string(), in, repl);
    }
    const std::string once = dir.file(stem + "_once.docx");
    const std::string twice = dir.file(stem + "_twice.docx");
    ASSERT_NO_THROW(run_main({"ref-reformat", in, "-o", once}));
    if (!std::filesystem::exists(once)) continue;  // the heading found was a contents line
    ++rewritten;
    const std::vector<std::string> texts = para_texts(once);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[1] 王五. 某方法[J]. 期刊,2019."), texts.end());
    ASSERT_NO_THROW(run_main({"ref-reformat", once, "-o", twice}));
    EXPECT_EQ(member(twice, "word/document.xml"), member(once, "word/document.xml"));
    EXPECT_EQ(member(twice, "word/comments.xml"), member(once, "word/comments.xml"));
    if (!t::soffice_path().empty()) {
      EXPECT_TRUE(t::converts_to_pdf(once, dir.path()));
    }
  }
  // Templates may drop out along the way, for want of a heading or because no output was written.
  // At least one has to be rewritten for the test to mean anything.
  EXPECT_GT(rewritten, 0);
}

}  // namespace
}  // namespace velmora::ref_reformat
