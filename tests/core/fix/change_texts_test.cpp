// What a student reads after a fix: the change reports' rows say what changed from what to
// what, in Word's words, for every kind of change a run makes; each change's comment is the
// fixed text of its kind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/docx/package.h"
#include "core/fix/change_comments.h"
#include "core/fix/fix_fixture.h"
#include "core/fix/fix_report.h"
#include "core/fix/headings_fix.h"
#include "core/fix/images.h"
#include "fix_test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
using docxutils::w;

// The starting look that the expected "before" texts are built on: sizes are in half-points, so
// Normal's 21 is 10.5 pt (五号) and affa's 28 is 14 pt (四号). affa inherits its fonts from Normal,
// which is why the heading record shows 宋体 as its old font.
const std::string STYLES =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"affa\"><w:name w:val=\"章标题\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";

// sz is in half-points and size is the Chinese name of the same size, for example 32 = 16 pt = 三号.
// Change one and the other must follow, along with the expected texts below. Paragraphs whose
// level leaves a property out, such as table_note with its size alone, get no record piece for it.
const char* const PROFILE = R"({
  "levels": {
    "1": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "body": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first", "indent_chars": 2,
             "line_rule": "exact", "line_val": 20},
    "table": {"zh_font": "黑体", "sz": 21, "size": "五号", "align": "center"},
    "figure": {"zh_font": "黑体", "sz": 21, "size": "五号", "align": "center"},
    "table_note": {"sz": 18, "size": "小五"},
    "abstract_title": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "abstract": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first", "indent_chars": 2},
    "reference_heading": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "reference": {"zh_font": "宋体", "sz": 21, "size": "五号", "hanging_cm": 0.74}
  },
  "spec": {"page": {"top_cm": 2.5}},
  "tables": {"threeLine": true}
})";

// A small paper with a paragraph or object for each kind of record expected below. The page
// matters too: 11906 - 1800 - 1800 = 8306 twips of text width is 14.65 cm, and the picture's
// 9000000 EMU is 25 cm at 360000 per cm, so it has to shrink to 14.65. The top margin of 1440
// twips is the 2.54 cm that becomes 2.50.
std::string body() {
  return tu::para("摘要") + tu::p_sz("本文研究论文格式的自动修正方法并给出实现。", "楷体", 21) +
         tu::para("关键词：格式；修正") + tu::para("第一章 绪论", "affa") +
         tu::para("本文介绍研究背景与意义，全文共分为五章。") +
         tu::para("随着信息技术的发展,论文格式检查的需求日益增长。") + tu::para("表1 变量定义") +
         tu::table(tu::BOXED_TBLPR, {{"变量", "含义"}, {"x", "输入"}, {"y", "输出"}}) +
         tu::para("注：数据来自问卷调查。") + tu::picture(true, 9000000) + tu::para("图1 系统结构") +
         tu::para("参考文献") + tu::para("[1] 张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.") +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
         "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
}

// The texts of the comments anchored on each paragraph of the written document, by the
// paragraph's text.
std::map<std::string, std::vector<std::string>> comments_by_paragraph(const std::string& docx) {
  std::string doc_xml, comments_xml;
  for (const auto& [n, d] : tu::read_zip(docx)) {
    if (n == "word/document.xml") doc_xml = d;
    if (n == "word/comments.xml") comments_xml = d;
  }
  auto comments = xml::parse(comments_xml);
  // Comment texts and their anchors live in separate parts of the package, joined by w:id, so the
  // texts are collected by id first and looked up when the ranges in the document are met.
  std::map<std::string, std::string> by_id;
  for (const xml::Element* c : comments->findall(w("comment"))) {
    std::string t;
    for (const xml::Element* te : c->descendants(w("t"))) t += te->text;
    by_id[c->get_or(w("id"))] = t;
  }
  auto doc = xml::parse(doc_xml);
  std::map<std::string, std::vector<std::string>> out;
  for (const xml::Element* p : doc->descendants(w("p"))) {
    std::string t;
    // Text is gathered from the paragraph's direct runs. Paragraphs with the same text, including
    // those with none, share one entry in the result.
    for (const xml::Element* r : p->findall(w("r")))
      for (const xml::Element* te : r->findall(w("t"))) t += te->text;
    for (const xml::Element* s : p->findall(w("commentRangeStart"))) out[t].push_back(by_id[s->get_or(w("id"))]);
  }
  return out;
}

// What a record says changed: its shown properties, else its two display values.
std::string changed(const ChangeRecord& r) {
  if (!r.shown.empty()) return shown_text(r.shown);
  return r.old.empty() ? r.new_ : r.old + " → " + r.new_;
}

TEST(ChangeTexts, EveryKindSaysWhatChangedFromWhatToWhat) {
  tu::TempDir dir;
  const std::string src = tu::make_docx(dir.file("paper.docx"), {.body = body(), .styles = STYLES});
  const std::string out = dir.file("out.docx");
  const FixResult r = fix(src, out, parse_json(PROFILE), true, std::nullopt, std::nullopt);
  // A change may land in either list depending on its confidence, so the cases are searched in
  // both. The lists are copied, which leaves r whole for the reports rendered further down.
  ChangeList all = r.applied;
  all.insert(all.end(), r.low_conf.begin(), r.low_conf.end());

  struct Case {
    std::string kind, text, changed, comment;
  };
  // The full old and new looks of the chapter heading are used twice: heading_old inside the
  // expected comment, and both as neighbouring cells of a report row.
  const std::string heading_old = "样式 章标题；中文字体 宋体；字号 四号；字形 常规；对齐 左对齐";
  const std::string heading_new = "样式 标题 1；中文字体 黑体；字号 三号；字形 加粗；对齐 居中";
  // The changed column lists just the properties that differ. The caption 表1, for instance,
  // already has size 21 from Normal, so no 字号 piece appears, while the note drops from 21 to 18
  // and shows nothing else.
  const std::vector<Case> cases = {
      {"structural_title", "摘要", "中文字体 宋体 → 黑体；字号 五号 → 三号；对齐 左对齐 → 居中", "格式修正：按模板调整"},
      {"structural", "本文研究论文格式", "中文字体 楷体 → 宋体；字号 五号 → 小四；首行缩进 0 → 2 字符",
       "格式修正：按模板调整"},
      {"heading", "第一章 绪论",
       "样式 章标题 → 标题 1；中文字体 宋体 → 黑体；字号 四号 → 三号；字形 常规 → 加粗；对齐 左对齐 → 居中",
       "标题样式：" + heading_old + " → 标题 1，套样式后可生成目录"},
      {"body", "本文介绍研究背景", "字号 五号 → 小四；首行缩进 0 → 2 字符；行距 单倍 → 固定值 20 磅",
       "正文格式：按模板统一字体/字号/缩进/行距"},
      {"punctuation", "随着信息技术的发展", "半角标点 → 半角逗号→全角逗号 ×1", "标点修正：半角→全角（1处）"},
      {"table_caption", "表1 变量定义", "中文字体 宋体 → 黑体；对齐 左对齐 → 居中", "题注格式：按模板修正"},
      {"table_note", "注：数据来自问卷调查。", "字号 五号 → 小五", "题注格式：按模板修正"},
      {"image", "（图片段落）", "版式 浮动 → 嵌入型；宽度 25 厘米 → 14.65 厘米；对齐 左对齐 → 居中",
       "图片处理：版式 嵌入型；宽度 14.65 厘米；对齐 居中"},
      {"figure_caption", "图1 系统结构", "中文字体 宋体 → 黑体；对齐 左对齐 → 居中", "题注格式：按模板修正"},
      {"reference_heading", "参考文献", "中文字体 宋体 → 黑体；字号 五号 → 三号；对齐 左对齐 → 居中",
       "参考文献标题：中文字体 黑体；字号 三号；对齐 居中"},
      {"reference", "[1] 张三", "悬挂缩进 0 → 0.74 厘米", "参考文献条目：悬挂缩进 0.74 厘米"},
      {"margin", "上边距", "2.54cm → 2.50cm", ""},
      {"table", "表1（3行×2列）", "含框线/竖线（非标准三线表） → 三线表（顶/底线+表头栏目线）",
       "表格三线化：已改为学术三线表（顶线/底线 1.5 磅、表头栏目线 0.75 磅，取消竖线与内部横线）。"
       "栏目线加在第1行下方；如与学校模板不符请核对此处。"},
  };
  const auto comments = comments_by_paragraph(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.text);
    // Kind and text are both needed, since one paragraph can have several records: the one
    // starting 随着信息技术的发展 is body text and also has a comma to convert.
    auto it = std::find_if(all.begin(), all.end(), [&](const ChangeRecord& rec) {
      return rec.kind == c.kind && text::starts_with(rec.text, c.text);
    });
    // Without this stop, the lines below would dereference the end iterator.
    ASSERT_NE(it, all.end());
    EXPECT_EQ(changed(*it), c.changed);
    if (it->_para == nullptr) continue;  // a margin belongs to no paragraph
    EXPECT_EQ(_comment_text_for_change(*it), c.comment);
    bool found = false;
    // The comment is looked for under all paragraphs instead of by the record's text, because
    // labels such as （图片段落） or 表1（3行×2列） are not the text of a paragraph.
    for (const auto& [para_text, texts] : comments)
      for (const std::string& t : texts) found = found || t == c.comment;
    EXPECT_TRUE(found);
  }
  // No row of the reports is left with words that say nothing of the change.
  for (const ChangeRecord& rec : all) {
    // Besides the empty phrases, the list holds the style ids Heading1 and affa and the XML name
    // numPr: a record must use the names a reader sees, such as 标题 1 and 章标题. These phrases may
    // still appear in comments, so just old and new_ are checked.
    for (const char* vague : {"按模板统一", "（同模板）", "按模板修正", "按模板调整", "Heading1", "affa", "numPr"}) {
      EXPECT_EQ(rec.old.find(vague), std::string::npos) << rec.old;
      EXPECT_EQ(rec.new_.find(vague), std::string::npos) << rec.new_;
    }
  }

  // The reports show the pieces: before in one column, after in the next.
  const std::string md = _render(r.applied, r.low_conf, r.skipped_residue, r.style_info, out);
  // The same pieces that changed() joins with arrows are split here: 字号 五号 → 小四 puts 五号 in the
  // first column and 小四 in the second.
  EXPECT_NE(md.find("| 正文 | 字号 五号；首行缩进 0；行距 单倍 | 字号 小四；首行缩进 2 字符；行距 固定值 20 磅 | "
                    "本文介绍研究背景与意义，全文共分为五章。 | 高 |"),
            std::string::npos)
      << md;
  const ChangeReportContent doc = change_report_content(r.applied, r.low_conf, r.skipped_residue, r.style_info);
  bool row_found = false;
  // Columns 2 and 3 of a row hold the look before and after.
  for (const auto& row : doc.rows) row_found = row_found || (row[2] == heading_old && row[3] == heading_new);
  EXPECT_TRUE(row_found);
  // The header must count the low-confidence records along with the applied ones.
  const std::string header = "## 逐条修改清单（共 " + std::to_string(all.size()) + " 条记录、";
  EXPECT_NE(md.find(header), std::string::npos) << md;
  EXPECT_NE(md.find("（Word 现可一键插入目录）"), std::string::npos);
}

// A paragraph that already looked as required but carried the look through its style only:
// the record says its look stayed and names what was written into it.
TEST(ChangeTexts, UnchangedLookSaysSo) {
  tu::TempDir dir;
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr>"
      "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
      "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/>"
      "<w:sz w:val=\"24\"/></w:rPr></w:style>";
  const std::string src = tu::make_docx(
      dir.file("paper.docx"),
      {.body = tu::para("第一章 绪论") + tu::para("本文介绍研究背景与意义，全文共分为五章。"), .styles = styles});
  const Json profile = parse_json(
      R"({"levels": {"body": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first",
                              "indent_chars": 2, "line_rule": "exact", "line_val": 20}}})");
  const FixResult r = fix(src, dir.file("out.docx"), profile, true, std::nullopt, std::nullopt);
  auto it = std::find_if(r.applied.begin(), r.applied.end(), [](const ChangeRecord& c) { return c.kind == "body"; });
  ASSERT_NE(it, r.applied.end());
  // With no visible difference there are no before and after pieces, so old and new_ have to carry
  // the message: old says the look is unchanged and new_ lists what was written into the
  // paragraph.
  EXPECT_TRUE(it->shown.empty());
  EXPECT_EQ(it->new_,
            "直接写入：中文字体 宋体；西文字体 Times New Roman；字号 小四；首行缩进 2 字符；行距 固定值 20 磅");
  EXPECT_EQ(it->old, "显示效果未变");
}

// A picture made inline in a paragraph its style centres already: what the image pass wrote
// into the paragraph shows nothing new, and the record names just that, not every setting the
// pass could have written.
TEST(ChangeTexts, PictureParagraphCentredByItsStyle) {
  // Namespace prefixes are registered before the XML is parsed, because this test builds its tree
  // directly and does not go through fix.
  docxutils::reg_ns();
  auto styles = xml::parse(tu::styles_xml(
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "<w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"));
  const FormatSource src(styles.get(), nullptr);
  // 360000 EMU is 1 cm, narrow enough for the page, so no width change is expected in either
  // record.
  auto root = testing::DOC(tu::picture(true, 360000) + tu::picture(true, 360000));
  xml::Element* second = root->find(w("body"))->findall(w("p"))[1];
  // w:pPr has to be the first child of its paragraph, hence the insert at 0. The spacing of 400
  // twentieths, exact, is 20 pt, a fixed height that would cut off a taller inline picture.
  second->insert(0, w("pPr"))->append(w("spacing"))->set(w("lineRule"), "exact");
  second->find(w("pPr"))->find(w("spacing"))->set(w("line"), "400");
  const ChangeList recs = _normalize_images(*root, ParaIndex(*root), Json(), {}, &src);
  ASSERT_EQ(recs.size(), 2u);
  // The centring it wrote shows nothing new beside the style's and goes unnamed.
  EXPECT_EQ(changed(recs[0]), "版式 浮动 → 嵌入型");
  // The second picture differs from the first by its own line spacing alone, so that reset to
  // single is the one extra piece.
  EXPECT_EQ(changed(recs[1]), "版式 浮动 → 嵌入型；行距 固定值 20 磅 → 单倍");
}

}  // namespace
}  // namespace velmora::headings_fix
