/*
 * Runs extract over Word packages and checks the Json profile it returns: heading styles, formats
 * per level, body, page, tables, sample references and the rules read from comments. Small
 * builders join WordprocessingML fragments as strings, a DocxSpec gathers them into styles, body
 * and comments, make_docx writes the package into a temporary directory, and the assertions read
 * what extract gives back. Some tests compare a whole profile as text, others pick out the fields
 * their template was built to decide. The fixtures are constants and fresh objects, so the tests
 * can run in any order. Tests on real templates skip themselves when those templates are not on
 * the machine.
 */
#include "core/profile/format_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "base/regex.h"
#include "core/docx/shown.h"
#include "core/docx/styles.h"
#include "core/profile/extract_steps.h"
#include "core/profile/template_specs.h"
#include "core/tables/three_line_table.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::format_profile {
namespace {

using testing::para;

// --- template builders ---

std::string comment(int id, const std::string& text) {
  // The text goes into the XML as it stands, so it must hold no bare "<" or "&". Results are
  // joined by "+" into DocxSpec::comments; the caller picks the ids, which have to differ within
  // one template and match the commentReference ids where the body anchors them.
  return "<w:comment w:id=\"" + std::to_string(id) +
         "\" w:author=\"教务处\"><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:comment>";
}

// A paragraph with direct paragraph properties and one run.
std::string para_ppr(const std::string& text, const std::string& ppr, const std::string& style = "") {
  // Here ppr is raw XML and follows the style, because w:pStyle has to be the first child of
  // w:pPr. The xml:space attribute keeps leading blanks in the run, which the entry " [2] 李四…" in
  // commented_template needs: its blank must reach extract and be gone from refExample.
  std::string s = "<w:p><w:pPr>";
  if (!style.empty()) s += "<w:pStyle w:val=\"" + style + "\"/>";
  return s + ppr + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Without borders the cell gets no w:tcPr at all, rather than an empty one, so the table-level
// borders are all that speaks for it. The result is a complete w:tc with the one paragraph a cell
// must end with.
std::string cell(const std::string& text, const std::string& borders = "") {
  std::string s = "<w:tc>";
  if (!borders.empty()) s += "<w:tcPr><w:tcBorders>" + borders + "</w:tcBorders></w:tcPr>";
  return s + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// One border element, usable both in w:tblBorders and in w:tcBorders because the two share their
// child names. Here w:sz counts eighths of a point, unlike the half-points of a run's w:sz, so 4
// is a half-point line.
std::string side(const std::string& name, const std::string& val = "single") {
  return "<w:" + name + " w:val=\"" + val + "\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
}

// 21 characters, past the twelve its own text speaks of, which sets the data rows apart from the
// two-character header cells. It has to stay above the table constants: they call table() while
// the file's globals are initialised in order of definition, and table() reads this string.
const std::string LONG_CELL = "这是一段超过十二个字符的数据单元格文字内容";

// Two columns, a short header row and two data rows; `tbl_borders` is the table-level box.
std::string table(const std::string& tbl_borders, const std::string& header_cell_borders = "") {
  // An empty tbl_borders leaves w:tblBorders out, which is how the borderless sample is made. The
  // header cells alone take header_cell_borders, so a rule under the header row can be drawn
  // without ruling the data rows. The grid declares two columns and each row must keep two cells
  // to fit it.
  std::string s = "<w:tbl><w:tblPr>";
  if (!tbl_borders.empty()) s += "<w:tblBorders>" + tbl_borders + "</w:tblBorders>";
  s += "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  s += "<w:tr>" + cell("序号", header_cell_borders) + cell("名称", header_cell_borders) + "</w:tr>";
  for (int i = 0; i < 2; ++i) s += "<w:tr>" + cell(LONG_CELL) + cell(LONG_CELL) + "</w:tr>";
  return s + "</w:tbl>";
}

// The table gives the top and bottom rules and the header cells' bottom border gives the middle
// one; no side or inside border is set. Take away the header cells' border and two lines are left,
// so the fixture would no longer be a three-line table.
const std::string THREE_LINE_TABLE = table(side("top", "single") + side("bottom", "single"),
                                           side("bottom", "single"));
// All six table-level borders are on, so the vertical lines and the inner grid rule out a
// three-line table. It is the counterpart that must give the verdict false, not null.
const std::string BOXED_TABLE =
    table(side("top") + side("left") + side("bottom") + side("right") + side("insideH") +
          side("insideV"));
// A table with the same cells and no borders anywhere. ThreeLineVerdict expects null for it, the
// same answer as for a template without a table, because it tells nothing about which kind of
// ruling is wanted.
const std::string BORDERLESS_TABLE = table("");

// A4 in twips, with margins of 1440 (2.54 cm) and 1800 (about 3.17 cm). They differ on purpose
// from the margins in the template's comment (2.5 and 3 cm), so the expected profile shows the two
// sources apart: "page" repeats these twips as strings, spec.page holds the comment's centimetres.
// As the body's own section it has to come last in the body.
const std::string SECT =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
    "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// A template with comments on headings, body, references (with hanging tiers) and margins;
// a contents page; a three-line table; reference entries.
testing::DocxSpec commented_template() {
  // Style values and comment values disagree where it matters: Heading1 is 32 half-points (16 pt)
  // while the comment asks for 小三 (15 pt, 30 half-points). An expected sz of 30 therefore proves
  // that the comment won, and line spacing or the space before and after, which no heading comment
  // mentions, must still come from the style.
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
  // The contents lines "参考文献45" and "1 绪论 1" stand before the real headings and carry page numbers
  // at their ends. Taking the first for the reference heading would give TOC1's size and no
  // entries after it. The first-line indent of the paragraph under 摘要 is direct formatting and is
  // what the expected "abstract" entry holds.
  t.body = para("摘要", "Heading1") +
           para_ppr("本文研究论文格式。", "<w:ind w:firstLineChars=\"200\"/>") +
           para("目录") + para("参考文献45", "TOC1") + para("1 绪论 1", "TOC1") +
           para("第一章 绪论", "Heading1") + para("1.1 研究背景", "Heading2") +
           para("正文内容。") + THREE_LINE_TABLE + para("第二章 方法", "Heading1") +
           para("参考文献", "Heading1") +
           para_ppr("[1] 张三. 论文格式[M]. 北京: 出版社, 2020.", "<w:ind w:hanging=\"340\"/>") +
           para_ppr(" [2] 李四. 排版[J]. 学报, 2021.", "<w:ind w:hanging=\"340\"/>") + SECT;
  // Comment 1 names two parts and must be split between reference_heading and reference, with one
  // hanging indent per digit count: 0.6 cm for [1] to [9], 0.74 cm for [10] to [99]. Comment 4
  // states no format: it counts towards comment_count, 5 in all, and adds no category.
  t.comments = comment(0, "一级标题：黑体小三号，加粗，居中，大纲级别1级") +
               comment(1, "参考文献标题黑体三号居中。参考文献内容：宋体五号，"
                          "编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米") +
               comment(2, "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm") +
               comment(3, "正文：宋体小四号，首行缩进2字符") + comment(4, "请在此处填写学院名称");
  return t;
}

// The colour is direct formatting on the run and the paragraph names no style, so the colour is
// what sets an instruction line apart from ordinary text. TemplateWithoutComments expects the
// abstract's format to come from the paragraph after such a line.
std::string red(const std::string& text) {
  return "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
}

// A template without comments, as localised word processors write them: heading styles with
// the ids 1 and 2, a used Body Text style, a contents page far ahead of the reference list,
// a boxed table and no section properties.
testing::DocxSpec plain_template() {
  // The style ids "1", "2" and "a7" say nothing a reader could rely on, so levels and body have to
  // be found through w:name. "Body Text 2" is a near miss for the body style: it is used once, at
  // size 18, against the many paragraphs in "Body Text" at 24.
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
  // 65 paragraphs separate the contents line "参考文献45" from the real reference heading, more than
  // the 60 the test below speaks of. A search that stops 60 paragraphs after the first mention
  // would find no entries, so shortening this loop would empty the test of its point.
  std::string filler;
  for (int i = 0; i < 65; ++i) filler += para("研究内容段落。", "a7");
  // "摘 要" has a blank inside and no heading style, only direct centring, which is all that the
  // expected abstract_title holds. Between the reference heading and entry [1] stands a remark in
  // another style, so the list has to be found although it does not follow its heading at once.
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
  // The profile is taken by value, so the caller's copy keeps its XML. The loop variable is a
  // reference, which lets the placeholder below reach the copy that is returned; iterating by
  // value would leave the long strings in the text to be compared.
  for (auto& [k, e] : profile["headingStyles"].items()) {
    (void)k;
    const std::string xml = e["xml"].get<std::string>();
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test: the stored text must be the style element itself, without an XML declaration or a
    // wrapper before it.
    EXPECT_EQ(xml.rfind("<w:style", 0), 0u) << xml;
    EXPECT_NO_THROW(xml::parse(xml));
    // Ties the stored XML to its entry: a definition copied from another style would parse well
    // and pass the two checks above, and would then vanish behind the placeholder.
    EXPECT_NE(xml.find("w:styleId=\"" + e["styleId"].get<std::string>() + "\""), std::string::npos);
    e["xml"] = "…";
  }
  return profile;
}

// The file name is a parameter because the profile repeats it under "source". The package is
// deleted with the directory when the function returns, which is fine since extract has finished
// by then. The result is text, so a comparison with it covers the order of the keys and the
// spelling of numbers (3.0 against 3) as well as the values.
std::string profile_of(const testing::DocxSpec& spec, const std::string& name = "t.docx") {
  testing::TempDir dir;
  return dump_json(without_style_xml(extract(testing::make_docx(dir.file(name), spec))));
}

// Comments rule; the style of the headings in use is the base; the contents line
// "参考文献45" is passed over; the abstract pages, which no comment names, come from the
// template's own paragraphs.
TEST(ExtractTest, CommentedTemplate) {
  // "size" in "headings" stays the style's raw "32", while "sz" carries the comment's 30. Spacing
  // is converted from twips to points: before 240 gives 12, after 120 gives 6. A line of rule
  // "auto" keeps its raw 360, which is 240ths of a line and so one and a half lines. Level 2 has
  // no comment, hence no from_comment mark and the style's 28.
  const char* const expected = R"json({
  "source": "学校模板.docx",
  "headings": {
    "1": {
      "styleId": "Heading1",
      "name": "heading 1",
      "font": "黑体",
      "size": "32",
      "firstLineChars": "",
      "line": "",
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 30,
      "bold": true,
      "align": "center",
      "line_rule": "auto",
      "line_val": 360,
      "before_pt": 12,
      "after_pt": 6,
      "outline_level": 1
    },
    "2": {
      "styleId": "Heading2",
      "name": "heading 2",
      "font": "黑体",
      "size": "28",
      "firstLineChars": "",
      "line": "",
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 28,
      "bold": false,
      "align": "both",
      "line_rule": "auto",
      "line_val": 360
    }
  },
  "headingStyles": {
    "1": {
      "level": 1,
      "styleId": "Heading1",
      "name": "heading 1",
      "font": "黑体",
      "size": "小三",
      "xml": "…",
      "from_comment": true,
      "outline_level": 1,
      "outline_from_comment": true,
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 30,
      "bold": true,
      "align": "center",
      "line_rule": "auto",
      "line_val": 360,
      "before_pt": 12,
      "after_pt": 6
    },
    "2": {
      "level": 2,
      "styleId": "Heading2",
      "name": "heading 2",
      "font": "黑体",
      "size": "28",
      "xml": "…",
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 28,
      "bold": false,
      "align": "both",
      "line_rule": "auto",
      "line_val": 360
    }
  },
  "body": {
    "styleId": "a",
    "name": "Normal",
    "font": "宋体",
    "size": "24",
    "firstLineChars": "",
    "line": "360",
    "zh_font": "宋体",
    "en_font": "Times New Roman",
    "sz": 24,
    "bold": false,
    "align": "both",
    "line_rule": "auto",
    "line_val": 360,
    "indent_chars": 2,
    "indent_type": "first"
  },
  "levels": {
    "1": {
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 30,
      "bold": true,
      "align": "center",
      "line_rule": "auto",
      "line_val": 360,
      "before_pt": 12,
      "after_pt": 6,
      "size": "小三",
      "outline_level": 1
    },
    "2": {
      "zh_font": "黑体",
      "en_font": "Times New Roman",
      "sz": 28,
      "bold": false,
      "align": "both",
      "line_rule": "auto",
      "line_val": 360
    },
    "3": {},
    "body": {
      "zh_font": "宋体",
      "en_font": "Times New Roman",
      "sz": 24,
      "bold": false,
      "align": "both",
      "line_rule": "auto",
      "line_val": 360,
      "size": "小四",
      "indent_chars": 2,
      "indent_type": "first"
    },
    "h1": {
      "zh_font": "黑体",
      "size": "小三",
      "sz": 30,
      "bold": true,
      "outline_level": 1,
      "align": "center"
    },
    "reference_heading": {
      "zh_font": "黑体",
      "size": "三号",
      "sz": 32,
      "align": "center"
    },
    "reference": {
      "zh_font": "宋体",
      "size": "五号",
      "sz": 21,
      "hanging_cm": 0.6,
      "hanging_tiers": [
        {
          "digits": 1,
          "cm": 0.6
        },
        {
          "digits": 2,
          "cm": 0.74
        }
      ]
    },
    "abstract_title": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center",
      "before_pt": 12,
      "after_pt": 6
    },
    "abstract": {
      "indent_type": "first",
      "indent_chars": 2
    }
  },
  "page": {
    "top": "1440",
    "bottom": "1440",
    "left": "1800",
    "right": "1800",
    "header": "851",
    "footer": "992",
    "gutter": "0"
  },
  "tables": {
    "threeLine": true,
    "note": "模板含三线表样例（判定为三线表规范）"
  },
  "refExample": [
    "[1] 张三. 论文格式[M]. 北京: 出版社, 2020.",
    "[2] 李四. 排版[J]. 学报, 2021."
  ],
  "spec": {
    "authoritative_source": "comments",
    "comment_count": 5,
    "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。",
    "page": {
      "top_cm": 2.5,
      "bottom_cm": 2.5,
      "left_cm": 3.0,
      "right_cm": 2.5
    },
    "cats": {
      "h1": {
        "zh_font": "黑体",
        "size": "小三",
        "sz": 30,
        "bold": true,
        "outline_level": 1,
        "align": "center"
      },
      "reference_heading": {
        "zh_font": "黑体",
        "size": "三号",
        "sz": 32,
        "align": "center"
      },
      "reference": {
        "zh_font": "宋体",
        "size": "五号",
        "sz": 21,
        "hanging_cm": 0.6,
        "hanging_tiers": [
          {
            "digits": 1,
            "cm": 0.6
          },
          {
            "digits": 2,
            "cm": 0.74
          }
        ]
      },
      "body": {
        "zh_font": "宋体",
        "size": "小四",
        "sz": 24,
        "indent_chars": 2,
        "indent_type": "first"
      },
      "abstract_title": {
        "zh_font": "黑体",
        "sz": 32,
        "bold": true,
        "align": "center",
        "before_pt": 12,
        "after_pt": 6
      },
      "abstract": {
        "indent_type": "first",
        "indent_chars": 2
      }
    },
    "h1": {
      "zh_font": "黑体",
      "size": "小三",
      "sz": 30,
      "bold": true,
      "outline_level": 1,
      "align": "center"
    },
    "h2": null,
    "h3": null,
    "body": {
      "zh_font": "宋体",
      "size": "小四",
      "sz": 24,
      "indent_chars": 2,
      "indent_type": "first"
    },
    "abstract": {
      "indent_type": "first",
      "indent_chars": 2
    },
    "abstract_title": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center",
      "before_pt": 12,
      "after_pt": 6
    },
    "keywords": null,
    "toc": null,
    "reference": {
      "zh_font": "宋体",
      "size": "五号",
      "sz": 21,
      "hanging_cm": 0.6,
      "hanging_tiers": [
        {
          "digits": 1,
          "cm": 0.6
        },
        {
          "digits": 2,
          "cm": 0.74
        }
      ]
    },
    "reference_heading": {
      "zh_font": "黑体",
      "size": "三号",
      "sz": 32,
      "align": "center"
    },
    "figure": null,
    "table": null,
    "footnote": null,
    "title": null,
    "conclusion": null,
    "ack": null,
    "ack_title": null,
    "appendix": null,
    "appendix_title": null,
    "en_abstract": null,
    "en_keywords": null
  },
  "comment_count": 5
})json";
  // A file name in Chinese characters checks that "source" keeps it unharmed on the way through
  // the file system and into the JSON text.
  EXPECT_EQ(profile_of(commented_template(), "学校模板.docx"), expected);
}

// Without comments: Word's built-in heading styles saved under localised ids ("1" named
// heading 1) are the heading styles of their level; the body's Chinese font comes from the
// style it is based on; the real body style is the used Body Text; the reference heading and the sample
// entries are found although the contents page names the reference list more than 60
// paragraphs earlier; the coloured instruction line is no abstract sample.
TEST(ExtractTest, TemplateWithoutComments) {
  // With rule "exact" the line is given in points, 400 twips / 20 = 20, unlike the raw value under
  // "auto". The body's "font" is empty since Body Text names none itself, while "zh_font" shows
  // the 宋体 inherited from Normal. Hanging and first-line indents of 200 hundredths of a character
  // become 2.0 and 2. No section properties give an empty "page", and no comments give a null
  // spec.page.
  const char* const expected = R"json({
  "source": "plain.docx",
  "headings": {
    "1": {
      "styleId": "1",
      "name": "heading 1",
      "font": "黑体",
      "size": "32",
      "firstLineChars": "",
      "line": "",
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "2": {
      "styleId": "2",
      "name": "heading 2",
      "font": "黑体",
      "size": "28",
      "firstLineChars": "",
      "line": "",
      "zh_font": "黑体",
      "sz": 28,
      "bold": false
    }
  },
  "headingStyles": {
    "1": {
      "level": 1,
      "styleId": "1",
      "name": "heading 1",
      "font": "黑体",
      "size": "32",
      "xml": "…",
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "2": {
      "level": 2,
      "styleId": "2",
      "name": "heading 2",
      "font": "黑体",
      "size": "28",
      "xml": "…",
      "zh_font": "黑体",
      "sz": 28,
      "bold": false
    }
  },
  "body": {
    "styleId": "a7",
    "name": "Body Text",
    "font": "",
    "size": "24",
    "firstLineChars": "200",
    "line": "400",
    "zh_font": "宋体",
    "sz": 24,
    "bold": false,
    "indent_type": "first",
    "indent_chars": 2,
    "line_rule": "exact",
    "line_val": 20
  },
  "levels": {
    "1": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "2": {
      "zh_font": "黑体",
      "sz": 28,
      "bold": false
    },
    "3": {},
    "body": {
      "zh_font": "宋体",
      "sz": 24,
      "bold": false,
      "indent_type": "first",
      "indent_chars": 2,
      "line_rule": "exact",
      "line_val": 20
    },
    "abstract_title": {
      "align": "center"
    },
    "abstract": {
      "sz": 24,
      "indent_type": "first",
      "indent_chars": 2,
      "line_rule": "exact",
      "line_val": 20
    },
    "reference_heading": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "reference": {
      "indent_type": "hanging",
      "hanging_chars": 2.0
    },
    "ack_title": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "ack": {
      "sz": 24,
      "indent_type": "first",
      "indent_chars": 2,
      "line_rule": "exact",
      "line_val": 20
    }
  },
  "page": {},
  "tables": {
    "threeLine": false,
    "note": "模板含框线/竖线表格样例（非标准三线表）"
  },
  "refExample": [
    "[1] 张三. 论文格式[M]. 北京: 出版社, 2020.",
    "[2] 李四. 排版[J]. 学报, 2021."
  ],
  "spec": {
    "authoritative_source": "comments",
    "comment_count": 0,
    "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。",
    "page": null,
    "cats": {
      "abstract_title": {
        "align": "center"
      },
      "abstract": {
        "sz": 24,
        "indent_type": "first",
        "indent_chars": 2,
        "line_rule": "exact",
        "line_val": 20
      },
      "reference_heading": {
        "zh_font": "黑体",
        "sz": 32,
        "bold": true,
        "align": "center"
      },
      "reference": {
        "indent_type": "hanging",
        "hanging_chars": 2.0
      },
      "ack_title": {
        "zh_font": "黑体",
        "sz": 32,
        "bold": true,
        "align": "center"
      },
      "ack": {
        "sz": 24,
        "indent_type": "first",
        "indent_chars": 2,
        "line_rule": "exact",
        "line_val": 20
      }
    },
    "h1": null,
    "h2": null,
    "h3": null,
    "body": null,
    "abstract": {
      "sz": 24,
      "indent_type": "first",
      "indent_chars": 2,
      "line_rule": "exact",
      "line_val": 20
    },
    "abstract_title": {
      "align": "center"
    },
    "keywords": null,
    "toc": null,
    "reference": {
      "indent_type": "hanging",
      "hanging_chars": 2.0
    },
    "reference_heading": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "figure": null,
    "table": null,
    "footnote": null,
    "title": null,
    "conclusion": null,
    "ack": {
      "sz": 24,
      "indent_type": "first",
      "indent_chars": 2,
      "line_rule": "exact",
      "line_val": 20
    },
    "ack_title": {
      "zh_font": "黑体",
      "sz": 32,
      "bold": true,
      "align": "center"
    },
    "appendix": null,
    "appendix_title": null,
    "en_abstract": null,
    "en_keywords": null
  },
  "comment_count": 0
})json";
  EXPECT_EQ(profile_of(plain_template(), "plain.docx"), expected);
}

// Fixes the shape readers of a profile can count on when there is nothing to read. The four basic
// levels are empty objects, so they can be indexed without a check, whereas "body" and the parts
// under "spec" are null. A null threeLine means undecided and must not be read as false.
TEST(ExtractTest, EmptyTemplateHoldsEveryRootKey) {
  testing::DocxSpec t;  // no styles part, no comments part, an empty body
  const char* const expected = R"json({
  "source": "t.docx",
  "headings": {},
  "headingStyles": {},
  "body": null,
  "levels": {
    "1": {},
    "2": {},
    "3": {},
    "body": {}
  },
  "page": {},
  "tables": {
    "threeLine": null,
    "note": "模板未检测到数据表样例（无法判定三线表规范）"
  },
  "refExample": [],
  "spec": {
    "authoritative_source": "comments",
    "comment_count": 0,
    "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。",
    "page": null,
    "cats": {},
    "h1": null,
    "h2": null,
    "h3": null,
    "body": null,
    "abstract": null,
    "abstract_title": null,
    "keywords": null,
    "toc": null,
    "reference": null,
    "reference_heading": null,
    "figure": null,
    "table": null,
    "footnote": null,
    "title": null,
    "conclusion": null,
    "ack": null,
    "ack_title": null,
    "appendix": null,
    "appendix_title": null,
    "en_abstract": null,
    "en_keywords": null
  },
  "comment_count": 0
})json";
  EXPECT_EQ(profile_of(t), expected);
}

// The verdict has three values: true as soon as one three-line table is found, false when the
// ruled samples are all of the boxed kind, null when no sample decides. The first case puts a
// boxed table beside the three-line one to show that a single good sample is enough.
TEST(ExtractTest, ThreeLineVerdict) {
  struct Case {
    std::string name, body;
    Json verdict;
  };
  const std::vector<Case> cases = {
      {"one three-line table is enough", THREE_LINE_TABLE + BOXED_TABLE,
       {{"threeLine", true}, {"note", "模板含三线表样例（判定为三线表规范）"}}},
      {"boxed tables only", BOXED_TABLE,
       {{"threeLine", false}, {"note", "模板含框线/竖线表格样例（非标准三线表）"}}},
      {"borderless table", BORDERLESS_TABLE,
       {{"threeLine", nullptr}, {"note", "模板未检测到数据表样例（无法判定三线表规范）"}}},
      {"no table", para("正文"),
       {{"threeLine", nullptr}, {"note", "模板未检测到数据表样例（无法判定三线表规范）"}}},
  };
  // One directory serves all cases and each pass writes its package to the same name, so extract
  // has to be called right after make_docx, before the next case replaces the file.
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DocxSpec t;
    t.body = c.body;
    const Json profile = extract(testing::make_docx(dir.file("t.docx"), t));
    EXPECT_EQ(profile["tables"], c.verdict);
  }
}

// Checks which style is taken for a level when the body's paragraphs are counted, and what is left
// in "levels" when no style qualifies. An entry in headingStyles needs real heading paragraphs; a
// comment or a style definition alone gives none.
TEST(ExtractTest, HeadingStylesInUse) {
  // Heading1 is the one style with a size, which makes it traceable: "sz":32 in level 1 appears
  // when Heading1 was chosen and is absent otherwise. Two styles compete for level 2, the built-in
  // "heading 2" and "Heading 2 Alt".
  const std::string styles = R"(
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:rPr><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="a1"><w:name w:val="标题 1"/></w:style>
    <w:style w:type="paragraph" w:styleId="H2a"><w:name w:val="heading 2"/></w:style>
    <w:style w:type="paragraph" w:styleId="H2b"><w:name w:val="Heading 2 Alt"/></w:style>
    <w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/></w:style>
    <w:style w:type="paragraph" w:styleId="zw"><w:name w:val="正文"/></w:style>)";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string name, body, comments;
    // Pairs such as "1:Heading1", joined by commas in the profile's order; an empty string means
    // that headingStyles must have no entry at all.
    std::string expected_hs;      // level:styleId pairs
    std::string expected_level1;  // levels "1"
  };
  const std::vector<Case> cases = {
      {"contents style outnumbering the headings is skipped",
       repeat(para("第一章 绪论", "TOC1"), 12) + repeat(para("第一章 绪论", "Heading1"), 5), "",
       "1:Heading1", R"({"sz":32,"bold":false})"},
      {"equal counts: first counted wins",
       repeat(para("1.1 背景", "H2b") + para("1.2 方法", "H2a"), 4), "", "2:H2b", R"({"bold":false})"},
      {"headings in the body style give no entry; the comment alone rules",
       repeat(para("第一章 绪论", "zw"), 3) + para("第二章 方法"),
       comment(0, "一级标题：黑体三号"), "",
       R"({"bold":false,"zh_font":"黑体","size":"三号","sz":32})"},
      {"a comment for a level without heading paragraphs", para("正文"),
       comment(0, "二级标题：黑体四号"), "", R"({"bold":false})"},
      {"level 4 numbers and contents residue are no headings",
       para("1.2.3.4 细节", "Heading1") + para("1 绪论 1", "Heading1"), "", "", R"({"bold":false})"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DocxSpec t;
    t.styles = styles;
    t.body = c.body;
    t.comments = c.comments;
    const Json profile = extract(testing::make_docx(dir.file("t.docx"), t));
    std::vector<std::string> hs;
    for (const auto& [k, e] : profile["headingStyles"].items()) {
      // The key and the "level" field store the same number twice, as a string and as an integer,
      // and must agree. A key that is no number would make stoi throw and fail the test as well.
      EXPECT_EQ(e["level"], std::stoi(k));
      hs.push_back(k + ":" + e["styleId"].get<std::string>());
    }
    EXPECT_EQ(text::join(hs, ","), c.expected_hs);
    // Comparing the dumped text rather than single fields also catches values that should not be
    // there, such as a size 32 leaking in from Heading1 when that style was not chosen.
    EXPECT_EQ(profile["levels"]["1"].dump(), c.expected_level1);
  }
}

// The template's own paragraphs as Word shows them: headings that carry 黑体 三号 as direct
// formatting give 三号, not the style's 二号; the body starts from the first plain paragraph
// after the first chapter heading; "1.X 本章小结" in a section style says nothing about
// chapters; callouts in text boxes hide no heading and open no reference list.
TEST(ExtractTest, TemplateParagraphsAsWordShowsThem) {
  // Each paragraph below is a trap for a reader that looks at the raw XML instead of the page:
  // direct formatting that overrules a style, instructions and captions ahead of the body text,
  // and text boxes whose words do not belong to the paragraph that anchors them.
  testing::DocxSpec t;
  t.styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:rFonts w:ascii="Times New Roman"/><w:sz w:val="21"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/>
      <w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:sz w:val="44"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/>
      <w:rPr><w:sz w:val="30"/></w:rPr></w:style>)";
  // 32 half-points are 16 pt (三号), against the 44 (22 pt, 二号) of style "1". Both chapter headings
  // carry this run formatting, so level 1 must show 32 and 黑体, and keep bold and centring, which
  // it leaves alone, from the style.
  const std::string direct_h1 = R"(<w:rFonts w:ascii="黑体" w:eastAsia="黑体"/><w:sz w:val="32"/>)";
  // Four copies go into the body, more than the two chapter headings and the one real section
  // heading. Counted as level 2 they would bring in the style's size 30; the expected 28 is the
  // direct size of "1.1 背景", so they must not count there either.
  const std::string summary = para("1.X 本章小结", "2");
  // After the first section heading come a red instruction and a figure caption, then the
  // paragraph whose exact 20 pt line and two-character indent are the expected body. The later
  // "正文。" has neither. Its text box holds a reference title and an entry "[1] 框内示例[J].", which
  // must not turn up in refExample; the true reference heading has its own box ahead of its text.
  t.body =
      para("摘要") + para("第一章 绪论", "1", direct_h1) +
      // The callout's "第一章、第二章" would make the heading read as running text.
      "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr>" + direct_h1 +
      "</w:rPr><w:t>第二章 方法</w:t></w:r>" +
      testing::text_box_run(para("章标题：第一章、第二章均为黑体三号", "", "<w:sz w:val=\"44\"/>")) +
      "</w:p>" + para("1.1 背景", "2", "<w:sz w:val=\"28\"/>") +
      "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>（此段为说明，请删除）</w:t></w:r></w:p>" +
      para("图1-1 示意图") +
      para_ppr("正文第一段。", R"(<w:ind w:firstLineChars="200"/><w:spacing w:line="400" w:lineRule="exact"/>)") +
      summary + summary + summary + summary +
      "<w:p><w:r><w:t>正文。</w:t></w:r>" +
      testing::text_box_run(para("参考文献：上下各空1行，三号黑体", "", "<w:sz w:val=\"32\"/>") +
                            para("[1] 框内示例[J].")) +
      "</w:p><w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr>" +
      testing::text_box_run(para("宋体五号", "", "<w:sz w:val=\"21\"/>")) +
      "<w:r><w:t>参考文献</w:t></w:r></w:p>" + para("[1] 张三. 题目[J]. 期刊, 2020.");
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  EXPECT_EQ(p["headingStyles"]["1"]["styleId"], "1");
  EXPECT_EQ(p["headingStyles"]["2"]["styleId"], "2");
  // A mixed result: font and size come from the runs' direct formatting, bold and alignment from
  // the style. A profile built from either source alone would miss half of it.
  EXPECT_EQ(p["levels"]["1"].dump(), R"({"zh_font":"黑体","sz":32,"bold":true,"align":"center"})");
  EXPECT_EQ(p["levels"]["2"].dump(), R"({"sz":28,"bold":false})");
  // The default style names only a Latin font: no Chinese font comes of it.
  EXPECT_EQ(p["levels"]["body"].dump(),
            R"({"en_font":"Times New Roman","sz":21,"bold":false,"indent_type":"first","indent_chars":2,)"
            R"("line_rule":"exact","line_val":20})");
  EXPECT_EQ(p["refExample"], Json::array({"[1] 张三. 题目[J]. 期刊, 2020."}));
  // The reference heading's format is the heading's own, not the callout's.
  EXPECT_EQ(p["levels"]["reference_heading"]["sz"], 44);
}

// A comment's outline level 0 (body text) is a value like any other, and a comment that sets
// neither size nor font leaves the style's own values and adds no from_comment mark.
TEST(ExtractTest, OutlineLevelZeroFromAComment) {
  // The profile counts outline levels from 1 and keeps 0 for body text: 大纲级别1级 gives 1 in
  // CommentedTemplate although Heading1's own w:outlineLvl is 0. Code that tests the value for
  // being non-zero instead of testing whether the key is there would lose the 0 checked here.
  testing::DocxSpec t;
  t.styles = R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>
      <w:rPr><w:sz w:val="28"/></w:rPr></w:style>)";
  t.body = para("1.1 背景", "Heading2");
  t.comments = comment(0, "二级标题：大纲级别正文文本，居中");
  testing::TempDir dir;
  Json profile = extract(testing::make_docx(dir.file("t.docx"), t));
  // A reference into the profile, so erasing "xml" below changes the profile itself. That is
  // harmless to the last check, which reads "levels", and it keeps the long style definition out
  // of the expected text.
  Json& e = profile["headingStyles"]["2"];
  e.erase("xml");
  // The mark outline_from_comment is there while from_comment is not, because the comment speaks
  // of outline and alignment but of neither font nor size. Size 28 is the style's, "center" the
  // comment's.
  EXPECT_EQ(e.dump(), R"({"level":2,"styleId":"Heading2","name":"heading 2","font":"","size":"28",)"
                      R"("outline_level":0,"outline_from_comment":true,"sz":28,"bold":false,"align":"center"})");
  EXPECT_EQ(profile["levels"]["2"].dump(), R"({"sz":28,"bold":false,"outline_level":0,"align":"center"})");
}

// Comment rules written with Arabic numerals (小3号, 2级标题) and anchored at a point, as WPS
// writes them, give the profile the same template written with Chinese numerals and ranged
// comments gives; sizes show under the table's names in both.
TEST(ExtractTest, ArabicNumeralCommentsGiveTheSameProfile) {
  // Anchors a comment at a single point: a commentReference run after the text and no range around
  // it. The style id and the comment id are put in unchecked, so they must exist in what build
  // writes.
  const auto point = [](const std::string& text, const std::string& style, int id) {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r><w:r><w:commentReference w:id=\"" + std::to_string(id) +
           "\"/></w:r></w:p>";
  };
  // The same paragraph with the commented text enclosed between range start and range end. All
  // three id attributes must be equal, or the range and the reference would belong to different
  // comments.
  const auto ranged = [](const std::string& text, const std::string& style, int id) {
    const std::string n = std::to_string(id);
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:commentRangeStart w:id=\"" +
           n + "\"/><w:r><w:t>" + text + "</w:t></w:r><w:commentRangeEnd w:id=\"" + n +
           "\"/><w:r><w:commentReference w:id=\"" + n + "\"/></w:r></w:p>";
  };
  // The anchor is a generic parameter because the two lambdas above have different types. The
  // numbers 0 to 4 given to it are positions in rules: each rule is written as the comment of that
  // number, so the rules have to come in the order level 1, 2, 3, body, reference entries.
  const auto build = [](const auto& anchor, const std::vector<std::string>& rules) {
    testing::DocxSpec t;
    t.styles = R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/></w:style>
      <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/></w:style>
      <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/></w:style>
      <w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="a"/></w:style>)";
    t.body = anchor("第一章 绪论", "Heading1", 0) + anchor("1.1 背景", "Heading2", 1) +
             anchor("1.1.1 现状", "Heading3", 2) + anchor("本文研究论文格式。", "a", 3) +
             para("参考文献", "Heading1") + anchor("[1] 张三. 论文格式[M]. 北京: 出版社, 2020.", "a", 4);
    for (std::size_t i = 0; i < rules.size(); ++i)
      t.comments += comment(static_cast<int>(i), rules[i]);
    return t;
  };
  // This list and the next state the same five rules and differ in the numerals alone, for example
  // "小3号" against "小三号". A change to one wording has to be made in the other too, or the equality
  // below would compare different requirements.
  const testing::DocxSpec arabic = build(point, {
      "1级标题  小3号 标宋黑体。居中。每个一级标题需新起一页。",
      "2级标题：4号宋体加粗标题与上文之间空一行，居中。",
      "3级标题：小4号楷体，左对齐。",
      "正文：宋体小4号，首行缩进2字符，固定值20磅",
      "参考文献内容：宋体5号",
  });
  const testing::DocxSpec chinese = build(ranged, {
      "一级标题  小三号 标宋黑体。居中。每个一级标题需新起一页。",
      "二级标题：四号宋体加粗标题与上文之间空一行，居中。",
      "三级标题：小四号楷体，左对齐。",
      "正文：宋体小四号，首行缩进2字符，固定值20磅",
      "参考文献内容：宋体五号",
  });
  // Two directories allow both packages to be called t.docx. The profile contains the file name,
  // so different names would make the two texts differ in "source" for a reason that has nothing
  // to do with the comments.
  testing::TempDir dir_a, dir_c;
  const Json a = extract(testing::make_docx(dir_a.file("t.docx"), arabic));
  const Json c = extract(testing::make_docx(dir_c.file("t.docx"), chinese));
  EXPECT_EQ(dump_json(a), dump_json(c));
  // Equality alone would also hold if both templates were read equally badly, so a few values are
  // checked by name: 小3号 must appear as "小三", and 5号 as 21 half-points, which is 10.5 pt.
  EXPECT_EQ(a["levels"]["1"]["size"], "小三");
  EXPECT_EQ(a["levels"]["2"]["size"], "四号");
  EXPECT_EQ(a["levels"]["3"]["size"], "小四");
  EXPECT_EQ(a["spec"]["cats"]["reference"]["sz"], 21);
  const std::string summary = profile_summary_block(a);
  EXPECT_EQ(summary, profile_summary_block(c));
  EXPECT_TRUE(text::contains(summary, "字号 小三")) << summary;
  EXPECT_TRUE(text::contains(summary, "字号 小四")) << summary;
}

TEST(ExtractTest, StyleDefinitionsGiveHeadingSummaries) {
  // Both pass the heading test at level 1; the later one in the styles part describes it.
  // Word's built-in heading style keeps its level under a localised id ("1" named heading 2).
  testing::DocxSpec t;
  // The styles "heading 1" and "标题 1" collide at level 1 and the later definition is kept, so
  // "headings" names a1. The id "1" belongs to a level 2 style, so reading the level from the id
  // would go wrong. "TOC 标题1" holds the word for heading and a 1, and still must not replace a1
  // although it comes last.
  t.styles = R"(
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>
    <w:style w:type="paragraph" w:styleId="a1"><w:name w:val="标题 1"/></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 2"/></w:style>
    <w:style w:type="paragraph" w:styleId="TOC10"><w:name w:val="TOC 标题1"/></w:style>)";
  t.body = para("1.1 背景", "1");
  testing::TempDir dir;
  const Json profile = extract(testing::make_docx(dir.file("t.docx"), t));
  // An ASSERT, so that the lookups below do not run unless both levels are there; the count also
  // shows that the contents title made no third entry.
  ASSERT_EQ(profile["headings"].size(), 2u);
  EXPECT_EQ(profile["headings"]["1"]["styleId"], "a1");
  EXPECT_EQ(profile["headings"]["2"]["styleId"], "1");
  EXPECT_EQ(profile["headingStyles"]["2"]["styleId"], "1");
  EXPECT_EQ(profile["headingStyles"]["2"]["name"], "heading 2");
}

// Templates as Word saves them: character styles paired with the heading styles, appendix
// and unnumbered variants beside the built-in ones, chapter numbers from list numbering.
TEST(ExtractTest, HeadingStylesAsWordPairsAndNumbersThem) {
  // Style "2" gives an indent level but no numId and takes the list from style "1" through
  // basedOn, as it takes 黑体. The character styles "10" and "20" have heading names too and point
  // back by w:link. Styles 21, A1 and F have a heading word in their names, and 21 and F an
  // outline level as well; they must lose to the built-in pair.
  const std::string heading_styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:link w:val="10"/>
      <w:pPr><w:numPr><w:numId w:val="3"/></w:numPr><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="1"/>
      <w:link w:val="20"/><w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr><w:outlineLvl w:val="1"/></w:pPr>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="character" w:styleId="10"><w:name w:val="标题 1 字符"/><w:link w:val="1"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="character" w:styleId="20"><w:name w:val="标题 2 字符"/><w:link w:val="2"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="21"><w:name w:val="无编号标题2"/>
      <w:pPr><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="A1"><w:name w:val="附录标题 1"/><w:basedOn w:val="1"/>
      <w:pPr><w:numPr><w:numId w:val="9"/></w:numPr></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="F"><w:name w:val="前置部分标题"/>
      <w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:sz w:val="44"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="T"><w:name w:val="表格文字"/></w:style>)";
  // In WordprocessingML numId 0 takes a paragraph out of its style's list. The 摘要 title uses it:
  // it wears style "1" like a chapter but shows no number, which is what keeps it from being taken
  // for one.
  const std::string numbered_off = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr>";
  // A measured value in a table cell that looks like a typed section number. Two copies go into
  // the body against one real level 2 heading, "准备工作", so counting them would make style "T" the
  // level 2 style.
  const std::string cell_number =
      "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr><w:r><w:t>2.52</w:t>"
      "</w:r></w:p></w:tc></w:tr></w:tbl>";
  testing::DocxSpec t;
  t.styles = heading_styles;
  // None of the chapter titles has a typed number, so "研究背景" is known as a chapter through the
  // list in its style. The three titles ahead of it are front matter. The sentence after it, not
  // something after 前言 or 摘要, has to be the first sample of the body.
  t.body = para("前言", "F") + para("目录", "F") + para_ppr("摘  要", numbered_off, "1") +
           "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr>"
           "<w:t>研究背景</w:t></w:r></w:p>" +
           para("本章介绍研究的背景。") + para("准备工作", "2") + cell_number + cell_number +
           para("期刊论文", "21") + para("方法", "1") + para("附录标题", "A1");
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  // The character style stands for its paragraph style; the built-in heading style beats the
  // unnumbered and appendix variants.
  EXPECT_EQ(p["headings"]["1"]["styleId"], "1");
  EXPECT_EQ(p["headings"]["2"]["styleId"], "2");
  // The numbered chapter heading decides, as Word shows it: its style, its direct size.
  EXPECT_EQ(p["headingStyles"]["1"]["styleId"], "1");
  // Style "1" defines 32 and the later chapter "方法" shows just that, so 30 can come only from the
  // direct size of "研究背景".
  EXPECT_EQ(p["levels"]["1"]["sz"], 30);
  EXPECT_EQ(p["levels"]["1"]["zh_font"], "黑体");
  EXPECT_EQ(p["levels"]["1"]["align"], "center");
  // Level 2 inherits its Chinese font from heading 1; the numbers in table cells are no
  // section headings.
  EXPECT_EQ(p["headingStyles"]["2"]["styleId"], "2");
  EXPECT_EQ(p["levels"]["2"]["sz"], 28);
  EXPECT_EQ(p["levels"]["2"]["zh_font"], "黑体");
  EXPECT_EQ(p["levels"]["2"]["en_font"], "Times New Roman");
  // The body starts after the numbered chapter heading, not after 前言 or 摘要.
  EXPECT_EQ(p["levels"]["body"]["sz"], 24);
  EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
}

// The body's Chinese font comes from the theme when the document defaults name it there.
// A heading style's own theme reference beats the named font of the style it is based on.
TEST(ExtractTest, BodyFontFromTheThemeAsWordShowsIt) {
  // Fonts are given by three routes: the document defaults and Heading2 refer to the theme,
  // Heading1 names 黑体 directly. Heading2 is based on Heading1, so its own theme reference has to
  // beat an inherited name, while its size 32 is still inherited.
  testing::DocxSpec t;
  t.styles = R"(<w:docDefaults><w:rPrDefault><w:rPr>
      <w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia" w:hAnsiTheme="minorHAnsi"/>
      <w:sz w:val="21"/></w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>
      <w:basedOn w:val="Heading1"/><w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia"/></w:rPr></w:style>)";
  t.body = para("第1章 绪论", "Heading1") + para("本章介绍研究的背景。") +
           para("1.1 背景", "Heading2");
  // An additional package part, stored under its path. The theme's minor font, in its Hans entry,
  // is the one place in this package that names 宋体, so finding 宋体 in the profile proves that the
  // eastAsiaTheme reference was followed into this part.
  t.extra = {{"word/theme/theme1.xml",
              R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
              R"(<a:fontScheme name="x"><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/></a:majorFont>)"
              R"(<a:minorFont><a:latin typeface="Times New Roman"/><a:ea typeface=""/>)"
              R"(<a:font script="Hans" typeface="宋体"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)"}};
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
  EXPECT_EQ(p["levels"]["body"]["sz"], 24);
  EXPECT_EQ(p["levels"]["1"]["zh_font"], "黑体");
  EXPECT_EQ(p["levels"]["2"]["zh_font"], "宋体");
  EXPECT_EQ(p["levels"]["2"]["sz"], 32);
  // The theme's Latin font is Word's default, not a requirement the template states.
  EXPECT_FALSE(p["levels"]["body"].contains("en_font"));
  EXPECT_FALSE(p["levels"]["1"].contains("en_font"));
}

// The heading "绪论" has no number in its text, so its level rests on style "1" and on whether a
// list numbers it. The middle case differs from the first only in that the paragraph leaves the
// list, and that is enough for it to count no longer as a chapter.
TEST(ExtractTest, HeadingLevelFromTheStyleAlone) {
  struct Case {
    const char* what;
    std::string ppr;   // of the paragraph in style "1"
    bool counted;      // the paragraph makes "1" the level-1 heading style
  };
  const std::vector<Case> cases = {
      {"numbered through its style", "", true},
      {"numbering switched off", "<w:numPr><w:numId w:val=\"0\"/></w:numPr>", false},
      {"numbered by the paragraph", "<w:numPr><w:numId w:val=\"4\"/></w:numPr>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::DocxSpec t;
    // Style "1" has no numPr of its own and gets its list through basedOn from "N". The first case
    // therefore passes only when numbering is looked up along the style chain and not just in the
    // style the paragraph names.
    t.styles = R"(
      <w:style w:type="paragraph" w:styleId="N"><w:name w:val="Numbered"/>
        <w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="N"/>
        <w:rPr><w:sz w:val="32"/></w:rPr></w:style>)";
    t.body = para_ppr("绪论", c.ppr, "1");
    testing::TempDir dir;
    const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
    EXPECT_EQ(p["headingStyles"].contains("1"), c.counted);
    // The size is checked only where the heading counts. In the switched-off case the test claims
    // no more than that headingStyles has no entry for level 1.
    if (c.counted) {
      EXPECT_EQ(p["levels"]["1"]["sz"], 32);
    }
  }
}

// Reading errors end the build with a Chinese message and leave the template as it was.
TEST(ExtractTest, BadInputIsAChineseError) {
  // Four ways to fail, each at a different step: no file, a file that is no zip, a package whose
  // comments part is not well-formed XML, and a zip without the main document part.
  testing::TempDir dir;
  const std::string not_zip = dir.file("not_zip.docx");
  {
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before extract opens the file.
    std::ofstream(not_zip) << "这不是压缩包";
  }
  testing::DocxSpec broken_comments;
  broken_comments.body = para("正文");
  broken_comments.comments = "<w:comment w:id=\"0\"><w:p><w:r><w:t>未闭合";
  const std::string broken = testing::make_docx(dir.file("broken.docx"), broken_comments);
  const std::string no_document = dir.file("no_document.docx");
  testing::write_zip(no_document, {{"[Content_Types].xml", testing::content_types_xml()}});

  const std::vector<std::string> paths = {dir.file("missing.docx"), not_zip, broken, no_document};
  static const text::Regex CJK(R"(\p{Han})");
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    // Read before the call and compared after it, so an extract that repaired, emptied or created
    // the file while failing would be noticed.
    const std::string before = testing::read_file(path);
    try {
      extract(path);
      // Non-fatal, so the remaining paths are still tried. Only Error is caught below; another
      // exception type would leave the loop and fail the test, which is intended, as users are
      // meant to see the Chinese message an Error carries.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(CJK.found_in(e.message())) << e.message();
    }
    EXPECT_EQ(testing::read_file(path), before);
  }
}

// Every real school template yields a well-formed profile.
TEST(ExtractTest, RealTemplates) {
  namespace fs = std::filesystem;
  const fs::path dir = VELMORA_REAL_DATA_DIR;
  // A missing directory skips the test, but a directory without a .docx file fails it at the count
  // after the loop, so a wrong path cannot pass unnoticed as success.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no real templates at " << dir;
  static const text::Regex ENTRY(R"(^\[\d+\])");
  static const text::Regex TWIPS(R"(^-?\d+$)");
  const std::vector<std::string> root_keys = {"source", "headings", "headingStyles", "body",
                                              "levels", "page", "tables", "refExample",
                                              "spec", "comment_count"};
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".docx") continue;
    ++seen;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    const std::string before = testing::read_file(path);
    const Json p = extract(path);
    EXPECT_EQ(testing::read_file(path), before);

    // The keys are collected in the profile's own order and compared as a list, so this checks
    // their sequence and not just that they are present.
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    EXPECT_EQ(keys, root_keys);
    EXPECT_EQ(p["source"], entry.path().filename().string());

    std::vector<std::string> level_keys;
    for (const auto& [k, v] : p["levels"].items()) {
      level_keys.push_back(k);
      EXPECT_TRUE(v.is_object()) << k;
    }
    ASSERT_GE(level_keys.size(), 4u);
    // The first four levels are fixed in order, whatever the template holds; parts such as
    // "abstract" or "reference" may follow and differ from one template to the next, so only the
    // beginning is compared.
    EXPECT_EQ(std::vector<std::string>(level_keys.begin(), level_keys.begin() + 4),
              (std::vector<std::string>{"1", "2", "3", "body"}));

    std::string last;
    for (const auto& [k, e] : p["headingStyles"].items()) {
      EXPECT_TRUE(k == "1" || k == "2" || k == "3") << k;
      // Compares strings, which agrees with numeric order because the keys are single digits. The
      // empty start value is less than any key, and the strict comparison makes the levels
      // strictly ascending.
      EXPECT_GT(k, last);
      last = k;
      EXPECT_EQ(e["level"], std::stoi(k));
      EXPECT_FALSE(e["xml"].get<std::string>().empty()) << k;
      EXPECT_NO_THROW(xml::parse(e["xml"].get<std::string>()));
    }
    for (const auto& [k, e] : p["headings"].items()) EXPECT_TRUE(e.contains("styleId")) << k;
    for (const auto& [k, v] : p["page"].items()) EXPECT_TRUE(TWIPS.matches(v.get<std::string>())) << k;
    EXPECT_TRUE(p["tables"].contains("threeLine"));

    ASSERT_TRUE(p["refExample"].is_array());
    EXPECT_LE(p["refExample"].size(), 8u);
    for (const auto& r : p["refExample"]) EXPECT_TRUE(ENTRY.matches(r.get<std::string>())) << r;

    // Five general keys (authoritative_source, comment_count, note, page, cats) and 21 document
    // parts from h1 to en_keywords. Parts without a rule are null rather than absent, so the
    // number is the same for each template; adding a part means changing it here and in the
    // expected texts above.
    EXPECT_EQ(p["spec"].size(), 26u);
    EXPECT_EQ(p["spec"]["comment_count"], p["comment_count"]);
    for (const auto& [k, v] : p["spec"]["cats"].items()) {
      EXPECT_NE(k, "page");
      EXPECT_NE(k, "misc");
      // A category may have no key of its own directly under "spec", so the copy there is compared
      // only when it exists. The "cats" exclusion keeps a category of that name from being
      // compared with the container. The copy in "levels" has to exist for each category.
      if (p["spec"].contains(k) && k != "cats") {
        EXPECT_EQ(p["spec"][k], v) << k;
      }
      EXPECT_EQ(p["levels"][k], v) << k;
    }
    // Heading sizes and body sizes are plausible half-point values.
    for (const char* k : {"1", "2", "3", "body"})
      if (p["levels"][k].contains("sz")) {
        // The bounds are in half-points, so 10 to 84 means 5 to 42 pt. A size mistakenly taken in
        // points or twips would tend to fall outside; a level without a size is allowed.
        EXPECT_GE(p["levels"][k]["sz"].get<int>(), 10) << k;
        EXPECT_LE(p["levels"][k]["sz"].get<int>(), 84) << k;
      }
    EXPECT_FALSE(profile_summary_block(p).empty());
  }
  EXPECT_GT(seen, 0);
}

// Real templates whose headings take their numbers from Word's list numbering, whose heading
// styles Chinese Word saves under the ids 1, 2, 3 beside linked "标题 N 字符" character
// styles, or beside appendix styles named "附录标题 N". Values as their styles part says.
TEST(ExtractTest, RealTemplateHeadingLevels) {
  namespace fs = std::filesystem;
  const fs::path dir = VELMORA_REAL_DATA_DIR;
  // The arrays run by level: index 0 is level 1, index 2 is level 3, which is why the key below is
  // i + 1.
  struct Case {
    const char* file;
    const char* sid[3];
    int sz[3];
    const char* zh[3];
  };
  const std::vector<Case> cases = {
      {"pku_template.docx", {"1", "2", "3"}, {32, 28, 26}, {"黑体", "黑体", "黑体"}},
      {"ucas_grad.docx", {"1", "2", "3"}, {28, 24, 24}, {"黑体", "黑体", "黑体"}},
      // No font in its heading styles: the document defaults' 宋体 shows.
      {"xjtu_grad_2022.docx", {"10", "20", "30"}, {32, 30, 28}, {"宋体", "宋体", "宋体"}},
  };
  int seen = 0;
  for (const Case& c : cases) {
    const fs::path path = dir / c.file;
    // Files are optional one by one. The test runs on those that are there and is reported as
    // skipped only when none was found, which the counter decides after the loop.
    if (!fs::exists(path)) continue;
    ++seen;
    SCOPED_TRACE(c.file);
    const Json p = extract(path.string());
    for (int i = 0; i < 3; ++i) {
      const std::string key = std::to_string(i + 1);
      SCOPED_TRACE(key);
      EXPECT_EQ(p["headings"][key]["styleId"], c.sid[i]);
      // Fatal, because the style id is read from this entry on the next line; a missing level ends
      // the whole test, including the files that have not been read yet.
      ASSERT_TRUE(p["headingStyles"].contains(key));
      EXPECT_EQ(p["headingStyles"][key]["styleId"], c.sid[i]);
      EXPECT_EQ(p["levels"][key]["sz"], c.sz[i]);
      EXPECT_EQ(p["levels"][key]["zh_font"], c.zh[i]);
    }
  }
  if (seen == 0) GTEST_SKIP() << "real templates missing";
}

// What the real templates show about the contents page and the default paragraph style.
TEST(ExtractTest, RealTemplateFacts) {
  namespace fs = std::filesystem;
  const fs::path dir = VELMORA_REAL_DATA_DIR;
  const fs::path dlnu = dir / "dlnu_acad_2023.docx";
  const fs::path lzu = dir / "lzu_ug_2020.docx";
  // Needs both files: with one of them missing nothing is checked, unlike the test above, which
  // takes whatever files it finds.
  if (!fs::exists(dlnu) || !fs::exists(lzu)) GTEST_SKIP() << "real templates missing";
  const Json d = extract(dlnu.string());
  // Its contents page ("参考文献11") stands more than 60 paragraphs before the list.
  EXPECT_FALSE(d["refExample"].empty());
  // 169 unstyled paragraphs use the default style "a"; the cover's Body Text (22 pt, bold,
  // centred) is used twice and must not become the body requirement.
  EXPECT_EQ(d["body"]["styleId"], "a");
  EXPECT_EQ(d["levels"]["body"]["sz"], 24);
  // Passes when level 1 has no heading summary at all as well as when it has one from another
  // style; what it excludes is a contents title standing in for chapter headings.
  EXPECT_FALSE(d["headings"].contains("1") && d["headings"]["1"]["styleId"] == "TOC10");
  // The only paragraph reading 参考文献 is a line of the contents page.
  EXPECT_FALSE(extract(lzu.string())["levels"].contains("reference_heading"));
}


// The body and heading requirements come from what the template's real paragraphs share: an
// equation number set flush right is no body sample, a level's real headings outweigh the
// style it defines, and "居左" is an alignment as "居中" is.
TEST(ExtractTest, RequirementsFromWhatTheRealParagraphsShare) {
  // Heading 2 is defined with size 32 but no paragraph uses it: the section headings in the body
  // are unstyled runs at 24. The two sources thus give different numbers, and the expected 24
  // shows that the real paragraphs win.
  const std::string styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:rPr><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:rPr><w:sz w:val="32"/></w:rPr></w:style>)";
  // 400 twips under rule "exact" are 20 pt, the line_val expected below. Four paragraphs share
  // this formatting, against one equation number set flush right without it.
  const std::string line20 = "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:firstLineChars=\"200\"/>";
  const std::string right = "<w:jc w:val=\"right\"/>";
  testing::DocxSpec t;
  t.styles = styles;
  // "（2-1）" comes directly after the chapter heading, where a search for the first body paragraph
  // would meet it. Taken as the sample it would bring align "right" and no line spacing, which is
  // why the test demands that "align" be absent.
  t.body = para("第一章 绪论", "1") + para_ppr("（2-1）", right) +
           para_ppr("正文第一段，说明研究的背景。", line20) + para_ppr("正文第二段，说明研究的意义。", line20) +
           "<w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>1.1 研究背景</w:t></w:r></w:p>" +
           para_ppr("正文第三段，说明研究的方法。", line20) +
           "<w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>1.2 研究内容</w:t></w:r></w:p>" +
           para_ppr("正文第四段。", line20);
  t.comments = comment(0, "3级标题：小4号楷体，居左");
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  const Json& body = p["levels"]["body"];
  EXPECT_FALSE(body.contains("align")) << body.dump();
  EXPECT_EQ(body["line_rule"], "exact") << body.dump();
  EXPECT_EQ(body["line_val"], 20) << body.dump();
  // The real section headings are 小四 (12 pt) whatever heading 2 defines.
  EXPECT_EQ(p["levels"]["2"]["sz"], 24) << p["levels"]["2"].dump();
  EXPECT_EQ(p["spec"]["cats"]["h3"]["align"], "left") << p["spec"]["cats"].dump();
}


// Each level's style is the one the body chapters' headings of that level use, named by its
// level word ("2级标题1" is level 2); the appendix's own heading styles never stand for a body
// level, however many appendix headings use them. The body is what the running text shows in
// whatever style it is written, while the body summary keeps the body-style choice.
TEST(ExtractTest, LevelsAndBodyFromTheStylesTheBodyUses) {
  testing::DocxSpec t;
  // Size 24 stands in the document defaults alone, so L1 to L3 and Z get it without being based on
  // Normal. Normal's justified alignment on the other hand must not reach them. F3 is based on L3
  // and has a 3 in its name, which makes it the rival for level 3.
  t.styles = R"(
    <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:pPr><w:jc w:val="both"/></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="L1"><w:name w:val="1级标题"/>
      <w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="L2"><w:name w:val="2级标题1"/>
      <w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="28"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="L3"><w:name w:val="标题 3"/><w:basedOn w:val="L2"/>
      <w:rPr><w:sz w:val="26"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="F3"><w:name w:val="附录标题3"/><w:basedOn w:val="L3"/>
      <w:rPr><w:sz w:val="21"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Z"><w:name w:val="学校正文"/>
      <w:pPr><w:spacing w:line="312" w:lineRule="auto"/><w:ind w:firstLineChars="200"/></w:pPr>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/></w:rPr></w:style>)";
  // Four appendix headings numbered 1.1.1 to 1.1.4 in F3 face a single body heading "1.1.1 国内研究"
  // in L3. Counting over the whole document would choose F3 and size 21; the expected L3 and 26
  // require the count to stop where the body chapters end.
  std::string appendix = para("附录A 程序清单", "L1");
  for (int i = 1; i <= 4; ++i) appendix += para("1.1." + std::to_string(i) + " 附录细节", "F3");
  t.body = para("第一章 绪论", "L1") + para("本章说明研究的背景。", "Z") +
           para("1.1 研究背景", "L2") + para("研究背景的说明。", "Z") +
           para("1.1.1 国内研究", "L3") + para("国内研究的说明。", "Z") +
           para("1.2 研究内容", "L2") + para("研究内容的说明。", "Z") + para("参考文献", "L1") +
           para("[1] 张三. 题目[J]. 期刊, 2020.") + appendix;
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  // Only the first element spells out std::pair; the type of the list is deduced from it and the
  // other braces convert to it, so it cannot be shortened like the rest.
  for (const auto& [level, sid] : {std::pair{"1", "L1"}, {"2", "L2"}, {"3", "L3"}}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(p["headingStyles"][level]["styleId"], sid);
    EXPECT_EQ(p["headings"][level]["styleId"], sid);
  }
  EXPECT_EQ(p["levels"]["1"].dump(), R"({"zh_font":"黑体","sz":32,"bold":false,"align":"center"})");
  // Styles based on no other style show nothing of Normal's.
  EXPECT_EQ(p["levels"]["2"].dump(), R"({"zh_font":"黑体","sz":28,"bold":false})");
  EXPECT_EQ(p["levels"]["3"]["sz"], 26);
  // Two answers that may differ: "body" names the style chosen as body style, here the default
  // "a", while levels.body below shows what the running text in style "Z" looks like, with its
  // first-line indent and its line of 312 (1.3 lines).
  EXPECT_EQ(p["body"]["styleId"], "a");
  EXPECT_EQ(p["levels"]["body"].dump(),
            R"({"zh_font":"宋体","en_font":"Times New Roman","sz":24,"bold":false,)"
            R"("indent_type":"first","indent_chars":2,"line_rule":"auto","line_val":312})");
}


// On every real template, each value of levels "1"-"3" and "body" is what a comment states
// for that part, or what the most of the template's own paragraphs of that part show (its
// body headings of the level, its running body text); a part with such paragraphs has values.
TEST(ExtractTest, RealTemplateLevelsAreWhatTheirParagraphsShow) {
  // A cross-check without fixed expectations: it gathers the paragraphs of each part itself, with
  // the same helpers for shown formatting and document structure, and asks whether each value in
  // the profile is backed either by a comment or by the majority of those paragraphs.
  const auto docs = testing::real_documents();
  if (docs.empty()) GTEST_SKIP() << "real templates missing";
  for (const std::string& path : docs) {
    SCOPED_TRACE(path);
    const Json profile = extract(path);
    const docxutils::Loaded loaded = docxutils::load(path);
    const auto styles_root = three_line_table::_load_styles_root(path);
    const auto theme_root = docxutils::load_theme_root(*loaded.pkg);
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const docxutils::ShownStyles shown(styles_root.get(), theme_root.get());
    // elems, text, style and records run in parallel, one item per paragraph. The reading is made
    // from these same records, so an index i means the same paragraph in all of them.
    const TemplateParagraphs paras = template_paragraphs(*loaded.root);
    const structure::Reading reading = structure::read(paras.records, &styles);

    for (const std::string part : {"1", "2", "3", "body"}) {
      SCOPED_TRACE(part);
      std::vector<FormatSpec> shown_specs;
      for (std::size_t i = 0; i < paras.size(); ++i) {
        // Instruction lines and empty paragraphs have formatting too, but nobody reads them as a
        // sample of the part, so they must not vote on its values.
        if (_is_hint_para(*paras.elems[i]) || paras.text[i].empty()) continue;
        const docxutils::StyleRecord* rec = styles.get(paras.style[i]);
        // Body text has to lie in the body chapters, be read as plain text and not wear a heading
        // style; the last condition drops a heading that the structure took for text. For "1" to
        // "3" the structure's own heading level decides, whatever the style is called.
        const bool of_part =
            part == "body" ? reading.in_body(i) && reading.kind(i) == structure::Kind::Text &&
                                 !_is_heading_style_id(paras.style[i], rec)
                           : reading.heading_level(i) == std::stoi(part);
        if (of_part) shown_specs.push_back(_shown_spec(*paras.elems[i], shown));
      }
      const Json& level = profile["levels"][part];
      const Json& cats = profile["spec"]["cats"];
      const std::string cat = part == "body" ? "body" : "h" + part;
      // What comments state, under "h1" to "h3" or "body". An empty object stands in for a part no
      // comment mentions, so the lookups below need no special case.
      const Json stated = cats.contains(cat) ? cats[cat] : Json::object();
      // Starts at two paragraphs; with a single one the test does not insist on values, since one
      // sample may not be enough to show what the part requires.
      if (shown_specs.size() >= 2) {
        EXPECT_FALSE(level.empty());
      }
      for (const auto& [key, value] : level.items()) {
        SCOPED_TRACE(key);
        // A stated value needs no support from the paragraphs: the comment rules even where the
        // template's own text is set differently, so the vote is skipped for this key.
        if (stated.contains(key) && !stated[key].is_null()) {
          EXPECT_EQ(value, stated[key]);
          continue;
        }
        if (shown_specs.empty()) continue;  // from the level's style alone
        // How many paragraphs show each value; the profile's is one of the most shown.
        std::vector<std::pair<Json, int>> counts;
        // Paragraphs that do not show the key cast no vote. With sizes 24, 24 and 21 the counts
        // are 2 and 1, so the profile must say 24; if two values are shown equally often, either
        // is accepted, because the test asks for one of the most shown and not for a certain one.
        for (const FormatSpec& s : shown_specs) {
          if (!s.contains(key)) continue;
          auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == s[key]; });
          if (it == counts.end()) {
            counts.emplace_back(s[key], 1);
          } else {
            ++it->second;
          }
        }
        // If no paragraph shows the profile's value, mine stays 0 and the first expectation fails.
        // The second catches a value that does occur but is outvoted by another.
        int most = 0, mine = 0;
        for (const auto& [v, n] : counts) {
          most = std::max(most, n);
          if (v == value) mine = n;
        }
        EXPECT_GT(mine, 0) << value.dump();
        EXPECT_EQ(mine, most) << value.dump();
      }
    }
  }
}


// A comment that names several parts gives each its own clause: the page number's centring
// and the body's indent never reach the headings, the reference heading's size and page break
// never reach the entries, and a label's bold stays the label's.
// A template whose instructions chapter has a section "4.1 参考文献" (heading 2, numbered by
// Word) before its reference list under a centred 黑体 三号 title: the list's title is the
// reference heading's requirement.
TEST(ExtractTest, ReferenceHeadingFromTheTitleTheEntriesFollow) {
  // Two paragraphs read 参考文献. The first wears style "2" (28 half-points, justified) and is
  // followed by prose; the second is unstyled, centred at 32 and followed by the entries. The
  // expected values belong to the second, so being followed by entries counts for more than coming
  // first or wearing a heading style.
  testing::DocxSpec t;
  t.styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>
      <w:pPr><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/>
      <w:pPr><w:jc w:val="both"/><w:outlineLvl w:val="1"/></w:pPr>
      <w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/><w:sz w:val="28"/></w:rPr></w:style>)";
  const std::string title_rpr = "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>";
  t.body = para("第一章 绪论", "1") + para("论文正文。") + para("第四章 撰写规范", "1") +
           para("参考文献", "2") + para("参考文献按 GB/T 7714 著录，示例见文后。") +
           para("第五章 结论", "1") + para("结论正文。") +
           "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>" + title_rpr +
           "</w:rPr><w:t>参考文献</w:t></w:r></w:p>" +
           para("[1] 张三. 论文格式[M]. 北京: 出版社, 2020.") + para("[2] 李四. 排版[J]. 学报, 2021.");
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  const Json& heading = p["levels"]["reference_heading"];
  // value() with a default turns a missing key into "" or 0, so an absent field shows up as a
  // failed comparison with the dump beside it.
  EXPECT_EQ(heading.value("zh_font", ""), "黑体") << heading.dump();
  EXPECT_EQ(heading.value("sz", 0), 32) << heading.dump();
  EXPECT_EQ(heading.value("align", ""), "center") << heading.dump();
}

// A line spacing is one value: a comment that states one gives rule and amount (or its rule
// alone, or nothing the rule language reads), and the template's paragraphs add no amount to
// it; their value stands only where no comment speaks of line spacing.
TEST(ExtractTest, LineSpacingFromOneSource) {
  // Guards against mixing sources. If a comment says 单倍行距 and the paragraphs have 276, filling the
  // gap from the paragraphs would give rule "single" with amount 276, a spacing that neither of
  // them asks for.
  testing::DocxSpec t;
  // 276 is in 240ths of a line, so 1.15 lines. It is used in Normal, which Heading1 is based on,
  // and once directly in the acknowledgement, so all three parts checked below show the same value
  // when no comment interferes.
  const std::string spacing = "<w:spacing w:line=\"276\" w:lineRule=\"auto\"/>";
  t.styles = R"(
    <w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>
      <w:pPr>)" + spacing + R"(</w:pPr><w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>
      <w:pPr><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/></w:rPr></w:style>)";
  t.body = para("第一章 绪论", "Heading1") + para("正文第一段。") + para("第二章 方法", "Heading1") +
           para("正文第二段。") + para("致谢") +
           para_ppr("感谢导师。", spacing + "<w:ind w:firstLineChars=\"200\"/>");
  struct Case {
    std::string name;
    std::vector<std::string> comments;
    std::string level;
    std::string rule;  // "" for none
    std::optional<long long> val;
  };
  // Read each row as comments, level and expected pair. "1.5倍行距" must yield nothing, not the
  // paragraphs' 276, since the comment did speak of line spacing even though its value is not
  // understood. With two comments the later "单倍行距" also removes the 20 of the earlier one.
  const std::vector<Case> cases = {
      {"no comment: the headings' own", {}, "1", "auto", 276},
      {"no comment: the body's own", {}, "body", "auto", 276},
      {"no comment: the acknowledgement's own", {}, "ack", "auto", 276},
      {"a comment about other things", {"一级标题：黑体三号"}, "1", "auto", 276},
      {"单倍行距 gives its rule alone", {"一级标题：黑体三号，单倍行距"}, "1", "single", std::nullopt},
      {"固定值 20 磅 gives both", {"一级标题：黑体三号，固定值20磅"}, "1", "exact", 20},
      {"固定值 without an amount gives its rule alone", {"一级标题：黑体三号，固定值"}, "1", "exact", std::nullopt},
      {"1.5 倍行距, which the rules do not read, gives nothing", {"一级标题：黑体三号，1.5倍行距"}, "1", "",
       std::nullopt},
      {"a comment stating only what the rules do not read", {"一级标题：1.5倍行距"}, "1", "", std::nullopt},
      {"the body's comment", {"正文：宋体小四，单倍行距"}, "body", "single", std::nullopt},
      {"a later comment's line spacing replaces the earlier", {"一级标题：固定值20磅", "一级标题：单倍行距"}, "1",
       "single", std::nullopt},
      {"a structural page's comment", {"致谢：1.5倍行距"}, "ack", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The template object is reused for all cases and comments are appended to it, so without this
    // line each case would inherit the rules of those before it and repeat their ids.
    t.comments.clear();
    for (std::size_t i = 0; i < c.comments.size(); ++i) t.comments += comment(static_cast<int>(i), c.comments[i]);
    testing::TempDir dir;
    const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
    const Json& spec = p["levels"][c.level];
    ASSERT_TRUE(spec.is_object()) << p["levels"].dump();
    // A missing line_rule reads as "", which is also how a case says that no rule is expected, so
    // one comparison covers both.
    EXPECT_EQ(spec.value("line_rule", ""), c.rule) << spec.dump();
    // For a case without an amount the key itself must be absent; a null or a zero in its place
    // would fail. The -1 default belongs to the other branch, where it turns a missing amount into
    // a mismatch.
    if (c.val)
      EXPECT_EQ(spec.value("line_val", -1LL), *c.val) << spec.dump();
    else
      EXPECT_FALSE(spec.contains("line_val")) << spec.dump();
  }
}

TEST(ExtractTest, CommentsNamingSeveralPartsReachEachPart) {
  testing::DocxSpec t;
  // Heading3 is centred by its style and the page number's clause in comment 0 says 居中 as well, so
  // "left" at level 3 can come only from the clause about headings of levels one to three.
  t.styles = R"(<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/>
      <w:pPr><w:jc w:val="center"/></w:pPr></w:style>)";
  t.body = para("第一章 绪论") + para("1.1 背景") + para("1.1.1 细节", "Heading3") + para("正文。") +
           para("参考文献") + para("[1] 张三. 题目[J]. 期刊, 2020.");
  // Comment 0 separates its clauses by number, 1 for the page number, 2 for three heading levels
  // at once, 3 for the body. In comment 1 the full stop divides the title, 二号 bold with a page
  // break, from the entries in 四号. Comment 2 is about the label "关键词", not about the keywords
  // behind it.
  t.comments = comment(0, "1、页码小五居中 2、一至三级标题宋体四号左对齐 3、正文首行缩进2字符") +
               comment(1, "另起一页，“参考文献”四个字黑体二号加粗居中。所列文献宋体四号") +
               comment(2, "“关键词”三字加粗");
  testing::TempDir dir;
  const Json p = extract(testing::make_docx(dir.file("t.docx"), t));
  const Json& levels = p["levels"];
  EXPECT_EQ(levels["3"]["align"], "left") << levels["3"].dump();
  EXPECT_FALSE(levels["3"].contains("indent_chars")) << levels["3"].dump();
  EXPECT_EQ(levels["3"]["sz"], 28);
  EXPECT_EQ(levels["body"]["indent_chars"], 2);
  // Comparing the whole text shows that nothing of the title's clause leaked in: no bold, no
  // centring, no page break, and 28 (四号) instead of the title's 44 (二号).
  EXPECT_EQ(levels["reference"].dump(), R"({"zh_font":"宋体","size":"四号","sz":28})");
  EXPECT_EQ(levels["reference_heading"]["sz"], 44);
  EXPECT_EQ(levels["reference_heading"]["page_break_before"], true);
  // The label has a part of its own, keywords_title, holding just the bold. The next check accepts
  // a profile with no "keywords" at all, as long as an existing one does not carry the label's
  // bold.
  EXPECT_EQ(levels["keywords_title"].dump(), R"({"bold":true})");
  EXPECT_FALSE(levels.contains("keywords") && levels["keywords"].contains("bold"));
}

}  // namespace
}  // namespace velmora::format_profile
