#include "core/profile/format_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/regex.h"
#include "core/profile/extract_steps.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::format_profile {
namespace {

using testing::para;

// --- template builders ---

std::string comment(int id, const std::string& text) {
  return "<w:comment w:id=\"" + std::to_string(id) +
         "\" w:author=\"教务处\"><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:comment>";
}

// A paragraph with direct paragraph properties and one run.
std::string para_ppr(const std::string& text, const std::string& ppr, const std::string& style = "") {
  std::string s = "<w:p><w:pPr>";
  if (!style.empty()) s += "<w:pStyle w:val=\"" + style + "\"/>";
  return s + ppr + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string cell(const std::string& text, const std::string& borders = "") {
  std::string s = "<w:tc>";
  if (!borders.empty()) s += "<w:tcPr><w:tcBorders>" + borders + "</w:tcBorders></w:tcPr>";
  return s + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

std::string side(const std::string& name, const std::string& val = "single") {
  return "<w:" + name + " w:val=\"" + val + "\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
}

const std::string LONG_CELL = "这是一段超过十二个字符的数据单元格文字内容";

// Two columns, a short header row and two data rows; `tbl_borders` is the table-level box.
std::string table(const std::string& tbl_borders, const std::string& header_cell_borders = "") {
  std::string s = "<w:tbl><w:tblPr>";
  if (!tbl_borders.empty()) s += "<w:tblBorders>" + tbl_borders + "</w:tblBorders>";
  s += "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  s += "<w:tr>" + cell("序号", header_cell_borders) + cell("名称", header_cell_borders) + "</w:tr>";
  for (int i = 0; i < 2; ++i) s += "<w:tr>" + cell(LONG_CELL) + cell(LONG_CELL) + "</w:tr>";
  return s + "</w:tbl>";
}

const std::string THREE_LINE_TABLE = table(side("top", "single") + side("bottom", "single"),
                                           side("bottom", "single"));
const std::string BOXED_TABLE =
    table(side("top") + side("left") + side("bottom") + side("right") + side("insideH") +
          side("insideV"));
const std::string BORDERLESS_TABLE = table("");

const std::string SECT =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
    "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// A template with comments on headings, body, references (with hanging tiers) and margins;
// a contents page; a three-line table; reference entries.
testing::DocxSpec commented_template() {
  testing::DocxSpec t;
  t.styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:pPr><w:spacing w:line="360" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>
      <w:pPr><w:spacing w:before="240" w:after="120"/><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:rPr><w:sz w:val="20"/></w:rPr></w:style>)";
  t.body = para("摘要", "Heading1") +
           para_ppr("本文研究论文格式。", "<w:ind w:firstLineChars=\"200\"/>") +
           para("目录") + para("参考文献45", "TOC1") + para("1 绪论 1", "TOC1") +
           para("第一章 绪论", "Heading1") + para("1.1 研究背景", "Heading2") +
           para("正文内容。") + THREE_LINE_TABLE + para("第二章 方法", "Heading1") +
           para("参考文献", "Heading1") +
           para_ppr("[1] 张三. 论文格式[M]. 北京: 出版社, 2020.", "<w:ind w:hanging=\"340\"/>") +
           para_ppr(" [2] 李四. 排版[J]. 学报, 2021.", "<w:ind w:hanging=\"340\"/>") + SECT;
  t.comments = comment(0, "一级标题：黑体小三号，加粗，居中，大纲级别1级") +
               comment(1, "参考文献标题黑体三号居中。参考文献内容：宋体五号，"
                          "编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米") +
               comment(2, "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm") +
               comment(3, "正文：宋体小四号，首行缩进2字符") + comment(4, "请在此处填写学院名称");
  return t;
}

std::string red(const std::string& text) {
  return "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
}

// A template without comments, as localised word processors write them: heading styles with
// the ids 1 and 2, a used Body Text style, a contents page far ahead of the reference list,
// a boxed table and no section properties.
testing::DocxSpec plain_template() {
  testing::DocxSpec t;
  t.styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="21"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>
      <w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="a7"><w:name w:val="Body Text"/><w:basedOn w:val="a"/>
      <w:pPr><w:spacing w:line="400" w:lineRule="exact"/><w:ind w:firstLineChars="200"/></w:pPr>
      <w:rPr><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="a8"><w:name w:val="Body Text 2"/><w:rPr><w:sz w:val="18"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:rPr><w:sz w:val="20"/></w:rPr></w:style>)";
  std::string filler;
  for (int i = 0; i < 65; ++i) filler += para("研究内容段落。", "a7");
  t.body = para_ppr("摘 要", "<w:jc w:val=\"center\"/>") + red("（摘要内容宋体小四，此段删除）") +
           para("本文研究论文的格式。", "a7") + para("参考文献45", "TOC1") +
           para("第一章 绪论 1", "TOC1") + para("第一章 绪论", "1") + filler +
           para("1.1 研究背景", "2") + BOXED_TABLE + para("参考文献", "1") +
           para("（按正文引用顺序排列）", "a8") +
           para_ppr("[1] 张三. 论文格式[M]. 北京: 出版社, 2020.", "<w:ind w:hangingChars=\"200\"/>") +
           para_ppr("[2] 李四. 排版[J]. 学报, 2021.", "<w:ind w:hangingChars=\"200\"/>") +
           para("致谢", "1") + para("感谢导师。", "a7");
  return t;
}

// The `xml` of a heading style entry is long; it is checked on its own and then stood in for.
Json without_style_xml(Json profile) {
  for (auto& [k, e] : profile["headingStyles"].items()) {
    (void)k;
    const std::string xml = e["xml"].get<std::string>();
    EXPECT_EQ(xml.rfind("<w:style", 0), 0u) << xml;
    EXPECT_NO_THROW(xml::parse(xml));
    EXPECT_NE(xml.find("w:styleId=\"" + e["styleId"].get<std::string>() + "\""), std::string::npos);
    e["xml"] = "…";
  }
  return profile;
}

TEST(ExtractTest, Scratch) {
  testing::TempDir dir;
  const std::string path = testing::make_docx(dir.file("学校模板.docx"), commented_template());
  std::cout << dump_json(without_style_xml(extract(path))) << "\n";
  const std::string p2 = testing::make_docx(dir.file("plain.docx"), plain_template());
  std::cout << dump_json(without_style_xml(extract(p2))) << "\n";
}

}  // namespace
}  // namespace velmora::format_profile
