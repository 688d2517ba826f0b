// A small thesis built in code for the fixer's tests: cover, a hand-typed contents page,
// chapters with sections, body text in the wrong format, a heading-styled sentence, a
// supervisor's comment and a reference list.
#pragma once

#include <string>
#include <vector>

#include "test_util.h"

namespace velmora::testing {

// Builds a paragraph with direct run formatting. The font goes into the eastAsia slot alone, so no
// font is set here for Latin letters. The size is in half-points: 21 means 10.5 pt and 24 means 12
// pt. Text and font are pasted in unescaped, so they must already be valid inside XML.
inline std::string p_sz(const std::string& text, const std::string& font, int sz) {
  return para(text, "", "<w:rFonts w:eastAsia=\"" + font + "\"/><w:sz w:val=\"" + std::to_string(sz) + "\"/>");
}

// A paragraph anchoring comment `id` of someone else.
inline std::string p_commented(const std::string& text, const std::string& id) {
  // The same id has to appear on the range start, the range end and the reference run, and must
  // match a w:comment with that id, or the anchor points at nothing. Both bodies pass "3", the id
  // used in supervisor_comment().
  return "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t>" + text +
         "</w:t></w:r><w:commentRangeEnd w:id=\"" + id +
         "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" +
         id + "\"/></w:r></w:p>";
}

// w:default="1" makes this the style of every paragraph that names none, which covers nearly all
// paragraphs the bodies below build.
inline const std::string NORMAL_STYLE =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
// Both styles are based on the id "Normal", so they belong in a styles part together with
// NORMAL_STYLE. Outline levels count from zero: Heading1 has 0 and Heading2 has 1.
inline const std::string HEADING_STYLES =
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>";

// The real headings are plain paragraphs without a style, while the one paragraph in Heading2 is a
// full sentence of body text, so neither the style nor its absence tells what a paragraph is. The
// body paragraphs differ in font and size (21, 24 and 28 half-points), which gives a fixer both
// wrong and possibly right formatting to tell apart.
inline std::string faulty_body() {
  // Chapter titles occur twice, first in the typed contents with dots and a page number ("第一章
  // 绪论……1") and again as the real heading after the empty paragraph. Code that searches by title
  // text must not stop at the contents line. The w:sectPr stays last because a body's closing
  // section properties follow all its content.
  return para("某某大学本科毕业论文") +                    // cover
         para("目录") +
         para("第一章 绪论……1") +                          // hand-typed contents
         para("1.1 研究背景……2") +
         para("第二章 方法……5") +
         para("参考文献……45") +
         para("致谢……48") +
         "<w:p/>" +
         para("第一章 绪论") +
         p_commented("随着信息技术的发展，论文格式检查的需求日益增长。", "3") +
         p_sz("本文研究的对象是学位论文的格式规范与自动修正方法。", "楷体", 21) +
         para("1.1 研究背景") +
         para("通过前期调研我们发现，大多数学生在排版上花费了大量时间。", "Heading2") +
         para("1.1.1 国内研究") +
         p_sz("国内已有若干工具支持格式检查。", "宋体", 24) +
         para("第二章 方法") +
         p_sz("本章介绍方法。", "黑体", 28) +
         para("参考文献") +
         para("[1] 张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.") +
         para("[2] 李四. 排版方法[M]. 北京: 出版社, 2019.") +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
}

// A bare w:comment element without a root or namespace declaration; whoever builds the comments
// part has to supply both. Its id 3 ties it to the p_commented() paragraph in either body.
inline std::string supervisor_comment() {
  return "<w:comment w:id=\"3\" w:author=\"王老师\" w:initials=\"W\"><w:p><w:r><w:t>这里要展开</w:t></w:r></w:p></w:comment>";
}

}  // namespace velmora::testing

namespace velmora::testing {

// Borders of a boxed data table (every edge and inside line).
inline const std::string BOXED_TBLPR =
    "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>";

// Assembles the table as raw XML: the properties string first, as the schema orders it, then one
// w:tr per inner vector. Rows may differ in length, since nothing pads them, and an empty list
// gives a table with properties but no rows.
inline std::string table(const std::string& tblpr, const std::vector<std::vector<std::string>>& rows) {
  std::string s = "<w:tbl>" + tblpr;
  for (const auto& r : rows) {
    s += "<w:tr>";
    // Each cell wraps its text in a paragraph because a w:tc must contain one, even when the text
    // is empty.
    for (const auto& c : r) s += "<w:tc>" + para(c) + "</w:tc>";
    s += "</w:tr>";
  }
  return s + "</w:tbl>";
}

// A picture: floating (wp:anchor) or inline, `cx` EMU wide.
inline std::string picture(bool floating, long long cx, long long cy = 1800000) {
  // Sizes are in EMU, 360000 to the centimetre, so the default height of 1800000 is 5 cm. The same
  // numbers are written again in a:ext below; change both together or the frame and the picture
  // disagree.
  const std::string ext = "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";
  // The blipFill is empty, so no image file or relationship is needed in the package. The wp, a
  // and pic prefixes are not declared here and must come from the document root.
  const std::string graphic =
      "<wp:docPr id=\"1\" name=\"图片 1\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
      "<pic:cNvPr id=\"1\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill/><pic:spPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic>";
  // An anchor needs its children in schema order: positions, extent, wrapping, then docPr and the
  // graphic. That is why extent and graphic are separate strings, with wrapSquare set between
  // them.
  if (floating)
    return "<w:p><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>" +
           ext + "<wp:wrapSquare wrapText=\"bothSides\"/>" + graphic + "</wp:anchor></w:drawing></w:r></w:p>";
  // An inline picture has no position or wrapping, so the extent is followed directly by docPr.
  return "<w:p><w:r><w:drawing><wp:inline>" + ext + graphic + "</wp:inline></w:drawing></w:r></w:p>";
}

// The numbering part of realistic_body(): list 1 numbers "1.", list 2 "1.1" at its second level.
inline std::string realistic_numbering() {
  // A paragraph's numId reaches its format through w:num: numId 1 leads to abstractNum 0 and numId
  // 2 to abstractNum 1, so the ids differ by one. All w:abstractNum elements must precede the
  // w:num elements.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
         "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
         "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
         "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1\"/></w:lvl><w:lvl w:ilvl=\"1\">"
         "<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl>"
         "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
         "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
}

// A whole thesis with something wrong in every dimension the fixer repairs.
inline std::string realistic_body() {
  // The boxed cover form and the data table share BOXED_TBLPR, so borders cannot tell them apart;
  // position and the caption 表1 can. The second picture is 9000000 EMU, 25 cm, against a text
  // width of 11906 - 2 * 1800 = 8306 twips, about 14.65 cm. The paragraph "1.1 研究背景" has its
  // number typed and also gets one from list 2, and entry [10] brings in a two-digit reference
  // label. Use it with realistic_numbering() and a comment of id 3.
  return picture(true, 1200000, 600000) +                                     // cover logo
         para("某某大学本科毕业论文") +
         table("<w:tblPr/>", {{"姓名", "张三"}, {"学号", "2020001"}}) +          // cover form
         table(BOXED_TBLPR, {{"指导教师", "李四"}, {"学院", "信息学院"}}) +      // boxed cover form
         para("摘要") +
         p_sz("本文研究论文格式(排版)的自动修正,并给出实现.", "楷体", 21) +
         para("关键词：格式；修正") +
         para("Abstract") +
         p_sz("This thesis studies formatting.", "Arial", 21) +
         para("目录") +
         para("第一章 绪论……1") +
         para("参考文献……9") +
         "<w:p/><w:p/>" +
         para("第一章 绪论") +
         p_commented("随着信息技术的发展,论文格式检查的需求日益增长(见表1).", "3") +
         "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
         "<w:r><w:t>自动编号的正文段落,需要转为普通文本.</w:t></w:r></w:p>" +
         "<w:p><w:r><w:t>设变量</w:t></w:r><w:r><w:object><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\">"
         "<v:imagedata/></v:shape><o:OLEObject xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "ProgID=\"Equation.DSMT4\"/></w:object></w:r><w:r><w:t>为输入,则结果成立.</w:t></w:r></w:p>" +
         para("表1 统计数据") +
         table(BOXED_TBLPR, {{"项目", "数值"}, {"甲", "1"}, {"乙", "2"}}) +
         p_sz("资料来源：调查", "宋体", 18) +
         picture(true, 9000000) +
         para("图1 系统结构") +
         "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr>"
         "<w:r><w:t>1.1 研究背景</w:t></w:r></w:p>" +
         p_sz("国内已有若干工具支持格式检查,但效果有限.", "宋体", 24) +
         para("第二章 方法") +
         p_sz("本章介绍方法.", "黑体", 28) +
         para("参考文献") +
         para("[1] 张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.") +
         para("[2] 李四. 排版方法[M]. 北京: 出版社, 2019.") +
         para("[10] 王五. 文献[D]. 上海: 大学, 2018.") +
         para("致谢") +
         "<w:p><w:pPr><w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr><w:r><w:t>感谢导师的指导.</w:t></w:r></w:p>" +
         "<w:p><w:pPr><w:ind w:left=\"840\" w:hanging=\"420\"/></w:pPr><w:r><w:t>感谢同学的帮助.</w:t></w:r></w:p>" +
         para("附录A 调查问卷") +
         para("问卷内容如下.") +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
         "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
}

inline std::string realistic_footnotes() {
  // Notes -1 and 0 are typed separators that Word draws above footnotes, not text of the thesis.
  // Note 1 is the real one, and its run is set to 24 half-points where REALISTIC_PROFILE asks for
  // 18.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
         "w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"
         "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>"
         "<w:footnote w:id=\"1\"><w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>脚注内容。</w:t></w:r></w:p></w:footnote>"
         "</w:footnotes>";
}

// The sz values are half-points, so 24 is 12 pt, while hanging indents and page margins are in
// centimetres. The margins differ slightly from those in realistic_body(): 1440 twips is 2.54 cm
// against 2.5 here, and 1800 is about 3.18 cm against 3.0 on the left. The second hanging tier
// applies to two-digit labels such as [10]. The text is unparsed JSON and must not contain the
// sequence that closes the raw string.
inline const char* const REALISTIC_PROFILE = R"({
  "source": "学校模板.docx",
  "levels": {
    "body": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first", "indent_chars": 2, "line_rule": "exact", "line_val": 20},
    "table": {"zh_font": "黑体", "sz": 21, "size": "五号", "align": "center"},
    "figure": {"zh_font": "黑体", "sz": 21, "size": "五号", "align": "center"},
    "table_note": {"zh_font": "宋体", "sz": 18, "size": "小五"},
    "footnote": {"zh_font": "宋体", "sz": 18, "size": "小五"},
    "abstract_title": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "abstract": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first", "indent_chars": 2},
    "en_abstract": {"en_font": "Times New Roman", "sz": 24, "size": "小四"},
    "ack_title": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "ack": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_type": "first", "indent_chars": 2},
    "appendix_title": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "appendix": {"zh_font": "宋体", "sz": 24},
    "reference_heading": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center"},
    "reference": {"zh_font": "宋体", "sz": 21, "size": "五号", "hanging_cm": 0.74,
                  "hanging_tiers": [{"digits": 1, "cm": 0.74}, {"digits": 2, "cm": 0.95}]}
  },
  "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5}},
  "tables": {"threeLine": true}
})";

}  // namespace velmora::testing
