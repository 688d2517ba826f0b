// A paragraph's format as Word shows it, in words, and the difference between two states of it.
#include "core/fix/shown_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/fix/heading_styles.h"
#include "core/fix/fix_fixture.h"
#include "fix_test_util.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;

// `<w:p>inner</w:p>` with every namespace a Word document part declares.
std::unique_ptr<xml::Element> P(const std::string& inner) {
  docxutils::reg_ns();
  return xml::parse(std::string("<w:p ") + tu::DOC_NS + ">" + inner + "</w:p>");
}

// Defaults and styles as a WPS-saved paper has them: the default paragraph style's id is "a",
// the body style's a generated id with a name of its own.
const std::string STYLES =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"等线\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" "
    "w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"affa\"><w:name w:val=\"论文正文\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>"
    "</w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:spacing w:before=\"340\" w:beforeLines=\"100\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"em\"><w:name w:val=\"Strong\"/><w:rPr><w:b/>"
    "<w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"loop1\"><w:name w:val=\"loop1\"/><w:basedOn w:val=\"loop2\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"loop2\"><w:name w:val=\"loop2\"/><w:basedOn w:val=\"loop1\"/>"
    "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>";

std::unique_ptr<xml::Element> styles_root(const std::string& styles = STYLES) {
  docxutils::reg_ns();
  return xml::parse(tu::styles_xml(styles));
}

std::string run(const std::string& text, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r>";
}

std::string ppr(const std::string& inner) { return "<w:pPr>" + inner + "</w:pPr>"; }

// One property of a snapshot by the name its change is shown under.
std::string field(const ShownFormat& f, const std::string& name) {
  const std::map<std::string, std::function<std::string()>> by_name = {
      {"样式", [&] { return f.style; }},
      {"中文字体", [&] { return f.zh_font; }},
      {"西文字体", [&] { return f.en_font; }},
      {"字号", [&] { return f.size; }},
      {"字形", [&] { return f.weight; }},
      {"对齐", [&] { return f.align; }},
      {"缩进", [&] {
         return f.special == 0 ? std::string("无") : (f.special == 1 ? "首行 " : "悬挂 ") + f.special_amount;
       }},
      {"左缩进", [&] { return f.left; }},
      {"段前", [&] { return f.before; }},
      {"段后", [&] { return f.after; }},
      {"行距", [&] { return f.line; }},
      {"段前分页", [&] { return f.page_break; }}};
  return by_name.at(name)();
}

TEST(ShownFormat, WhatWordShows) {
  struct Case {
    std::string para, what, want;
  };
  const std::vector<Case> cases = {
      // Nothing of its own: the default style over the document defaults.
      {run("正文"), "样式", "正文"},
      {run("正文"), "中文字体", "等线"},
      {run("正文"), "西文字体", "Calibri"},
      {run("正文"), "字号", "五号"},
      {run("正文"), "对齐", "两端对齐"},
      {run("正文"), "行距", "1.08 倍"},
      {run("正文"), "段后", "8 磅"},
      {run("正文"), "段前", "0"},
      {run("正文"), "缩进", "无"},
      // The style chain: a generated id is shown by its name, its values by the nearest style.
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("正文"), "样式", "论文正文"},
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("正文"), "字号", "小四"},
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("正文"), "缩进", "首行 2 字符"},
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("正文"), "行距", "固定值 20 磅"},
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("正文"), "对齐", "两端对齐"},
      {ppr("<w:pStyle w:val=\"1\"/>") + run("绪论"), "样式", "标题 1"},
      {ppr("<w:pStyle w:val=\"1\"/>") + run("绪论"), "字形", "加粗"},
      {ppr("<w:pStyle w:val=\"1\"/>") + run("绪论"), "字号", "三号"},
      {ppr("<w:pStyle w:val=\"1\"/>") + run("绪论"), "段前", "1 行"},  // lines win over points
      {ppr("<w:pStyle w:val=\"zzz\"/>") + run("正文"), "样式", "正文"},  // unknown: the default
      {ppr("<w:pStyle w:val=\"loop1\"/>") + run("正文"), "字号", "四号"},  // a cycle ends the chain
      // Indents: characters, twips, none, hanging with the left indent that holds it.
      {ppr("<w:pStyle w:val=\"affa\"/><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>") + run("正文"), "缩进", "无"},
      {ppr("<w:ind w:firstLine=\"480\"/>") + run("正文"), "缩进", "首行 0.85 厘米"},
      {ppr("<w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/>") + run("正文"), "缩进", "首行 0.74 厘米"},
      {ppr("<w:ind w:firstLineChars=\"150\"/>") + run("正文"), "缩进", "首行 1.5 字符"},
      {ppr("<w:ind w:left=\"420\" w:hanging=\"420\"/>") + run("正文"), "缩进", "悬挂 0.74 厘米"},
      {ppr("<w:ind w:left=\"420\" w:hanging=\"420\"/>") + run("正文"), "左缩进", "0"},
      {ppr("<w:ind w:leftChars=\"200\" w:left=\"420\" w:hangingChars=\"200\" w:hanging=\"420\"/>") + run("正文"),
       "缩进", "悬挂 2 字符"},
      {ppr("<w:ind w:leftChars=\"200\" w:left=\"420\" w:hangingChars=\"200\" w:hanging=\"420\"/>") + run("正文"),
       "左缩进", "0"},
      {ppr("<w:ind w:left=\"840\"/>") + run("正文"), "左缩进", "1.48 厘米"},
      {ppr("<w:ind w:start=\"567\"/>") + run("正文"), "左缩进", "1 厘米"},
      // Spacing and line spacing in Word's words.
      {ppr("<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>") + run("正文"), "行距", "单倍"},
      {ppr("<w:spacing w:line=\"360\"/>") + run("正文"), "行距", "1.5 倍"},
      {ppr("<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>") + run("正文"), "行距", "最小值 15 磅"},
      {ppr("<w:spacing w:before=\"120\"/>") + run("正文"), "段前", "6 磅"},
      {ppr("<w:spacing w:beforeAutospacing=\"1\" w:before=\"120\"/>") + run("正文"), "段前", "自动"},
      {ppr("<w:spacing w:afterLines=\"50\"/>") + run("正文"), "段后", "0.5 行"},
      {ppr("<w:jc w:val=\"distribute\"/>") + run("正文"), "对齐", "分散对齐"},
      {ppr("<w:jc w:val=\"start\"/>") + run("正文"), "对齐", "左对齐"},
      {ppr("<w:jc w:val=\"center\"/>") + run("正文"), "对齐", "居中"},
      {ppr("<w:jc w:val=\"right\"/>") + run("正文"), "对齐", "右对齐"},
      {ppr("<w:pageBreakBefore/>") + run("正文"), "段前分页", "是"},
      {ppr("<w:pageBreakBefore w:val=\"0\"/>") + run("正文"), "段前分页", "否"},
      // Runs: every run that shows text counts, the ones of a text box anchored here do not.
      {run("甲", "<w:rFonts w:eastAsia=\"楷体\"/>") + run("乙", "<w:rFonts w:eastAsia=\"宋体\"/>"), "中文字体",
       "楷体、宋体"},
      {run("甲", "<w:b/>") + run("乙"), "字形", "部分加粗"},
      {run("甲", "<w:b w:val=\"0\"/>"), "字形", "常规"},
      {run("甲", "<w:rStyle w:val=\"em\"/>"), "字形", "加粗"},
      {run("甲", "<w:rStyle w:val=\"em\"/>"), "中文字体", "黑体"},
      {run("甲", "<w:rStyle w:val=\"em\"/><w:rFonts w:eastAsia=\"仿宋\"/>"), "中文字体", "仿宋"},
      {run("甲", "<w:sz w:val=\"25\"/>"), "字号", "12.5 磅"},
      {run("甲", "<w:rFonts w:hAnsi=\"Arial\"/>"), "西文字体", "Arial"},
      {run("甲") + run(" ", "<w:sz w:val=\"44\"/>"), "字号", "五号"},  // a blank run shows nothing
      {run("甲") + tu::text_box_run(tu::para("框", "", "<w:rFonts w:eastAsia=\"黑体\"/>")), "中文字体", "等线"},
      {run("甲", "<w:sz w:val=\"24\"/>") + run("乙", "<w:sz w:val=\"28\"/>") + run("丙", "<w:sz w:val=\"32\"/>") +
           run("丁", "<w:sz w:val=\"36\"/>"),
       "字号", "小四、四号、三号 等"},
      // No text at all: what the paragraph's style gives.
      {ppr("<w:pStyle w:val=\"affa\"/>"), "字号", "小四"},
  };
  auto root = styles_root();
  const FormatSource src(root.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.para);
    EXPECT_EQ(field(shown_format(*P(c.para), src), c.what), c.want);
  }
}

// Without any styles part Word falls back to its own defaults: 宋体, Times New Roman, 10 pt.
TEST(ShownFormat, WithoutStyles) {
  const FormatSource none;
  const ShownFormat f = shown_format(*P(run("正文")), none);
  EXPECT_EQ(f.style, "正文");
  EXPECT_EQ(f.zh_font, "宋体");
  EXPECT_EQ(f.en_font, "Times New Roman");
  EXPECT_EQ(f.size, "10 磅");
  EXPECT_EQ(f.align, "左对齐");
  EXPECT_EQ(f.line, "单倍");
  EXPECT_EQ(shown_format(*P(ppr("<w:pStyle w:val=\"Heading1\"/>") + run("x")), none).style, "Heading1");
}

// Theme fonts are shown as the theme names them, also through the defaults.
TEST(ShownFormat, ThemeFonts) {
  tu::TempDir dir;
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
      "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:font script=\"Hans\" typeface=\"黑体\"/>"
      "</a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
      "<a:font script=\"Hans\" typeface=\"宋体\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";
  const std::string styles =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\"/>"
      "</w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"标题样式\"/><w:rPr>"
      "<w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr></w:style>";
  const std::string path = tu::make_docx(dir.file("t.docx"), {.body = tu::para("x"), .styles = styles,
                                                               .extra = {{"word/theme/theme1.xml", theme}}});
  docxutils::Package pkg(path);
  auto root = styles_root(styles);
  const FormatSource src(root.get(), &pkg);
  const ShownFormat plain = shown_format(*P(run("正文")), src);
  EXPECT_EQ(plain.zh_font, "宋体");
  EXPECT_EQ(plain.en_font, "Calibri");
  EXPECT_EQ(shown_format(*P(ppr("<w:pStyle w:val=\"T\"/>") + run("标题")), src).zh_font, "黑体");
  // A named font in the same slot wins over the theme reference.
  EXPECT_EQ(shown_format(*P(run("x", "<w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"minorEastAsia\"/>")), src).zh_font,
            "楷体");
}

// The definitions a run injects are what the output shows for their ids.
TEST(FormatSource, InjectedDefinitionsReplaceThePapers) {
  NeedDefs defs;
  defs.set("1",
           "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
           "w:styleId=\"x9\"><w:name w:val=\"论文一级标题\"/><w:basedOn w:val=\"a\"/><w:rPr><w:sz w:val=\"36\"/></w:rPr>"
           "</w:style>");
  defs.set("Heading2", "not xml");  // never injected, so never shown
  auto root = styles_root();
  const FormatSource src(root.get(), nullptr, &defs);
  EXPECT_EQ(src.style_name(std::string("1")), "论文一级标题");
  EXPECT_FALSE(src.has_style("Heading2"));
  EXPECT_TRUE(src.has_style("affa"));
  const ShownFormat f = shown_format(*P(ppr("<w:pStyle w:val=\"1\"/>") + run("绪论")), src);
  EXPECT_EQ(f.size, "小二");
  EXPECT_EQ(f.weight, "常规");   // the paper's own "1" made it bold; the injected one does not
  EXPECT_EQ(f.align, "两端对齐");  // from the paper's default style it is based on
  EXPECT_EQ(src.style_name(std::nullopt), "正文");
}

TEST(ShownChanges, NamesOnlyWhatDiffers) {
  struct Case {
    std::string before, after, want;
  };
  const std::vector<Case> cases = {
      {run("甲"), run("甲"), ""},
      {run("甲"),
       ppr("<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>") +
           run("甲", "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"),
       "中文字体 等线 → 宋体；字号 五号 → 小四；首行缩进 0 → 2 字符；行距 1.08 倍 → 固定值 20 磅"},
      // The same look from another source is no change.
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("甲"),
       ppr("<w:pStyle w:val=\"affa\"/><w:ind w:firstLineChars=\"200\"/>") + run("甲", "<w:sz w:val=\"24\"/>"), ""},
      {ppr("<w:ind w:firstLine=\"480\"/>") + run("甲"), ppr("<w:ind w:firstLineChars=\"200\"/>") + run("甲"),
       "首行缩进 0.85 厘米 → 2 字符"},
      {run("甲"), ppr("<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>") + run("甲"), "悬挂缩进 0 → 2 字符"},
      {ppr("<w:ind w:firstLineChars=\"200\"/>") + run("甲"), ppr("<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>") + run("甲"),
       "缩进 首行缩进 2 字符 → 悬挂缩进 2 字符"},
      {ppr("<w:pStyle w:val=\"affa\"/>") + run("绪论"), ppr("<w:pStyle w:val=\"1\"/>") + run("绪论"),
       "样式 论文正文 → 标题 1；中文字体 宋体 → 等线；字号 小四 → 三号；字形 常规 → 加粗；首行缩进 2 字符 → 0；"
       "段前 0 → 1 行；行距 固定值 20 磅 → 1.08 倍"},
      {run("甲", "<w:b/>") + run("乙"), run("甲") + run("乙"), "字形 部分加粗 → 常规"},
      {ppr("<w:jc w:val=\"center\"/><w:pageBreakBefore/>") + run("甲"), run("甲"), "对齐 居中 → 两端对齐；段前分页 是 → 否"},
  };
  auto root = styles_root();
  const FormatSource src(root.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " | " + c.after);
    EXPECT_EQ(shown_text(shown_changes(shown_format(*P(c.before), src), shown_format(*P(c.after), src))), c.want);
  }
}

TEST(PictureChanges, LayoutAndWidth) {
  using S = std::vector<PictureState>;
  struct Case {
    S before, after;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{{true, 5940000}}, {{false, 5940000}}, "版式 浮动 → 嵌入型"},
      {{{false, 9000000}}, {{false, 5274310}}, "宽度 25 厘米 → 14.65 厘米"},
      {{{true, 9000000}, {false, 360000}}, {{false, 5274310}, {false, 360000}},
       "版式 1 张浮动、1 张嵌入型 → 嵌入型；宽度 25 厘米 → 14.65 厘米"},
      {{{false, 360000}}, {{false, 360000}}, ""},
      {{{false, 0}}, {{false, 360000}}, ""},  // an unknown width is never shown as a change
  };
  for (const Case& c : cases) EXPECT_EQ(shown_text(picture_changes(c.before, c.after)), c.want);

  // Read from a paragraph: a floating picture and an inline one, with their widths.
  auto doc = testing::DOC(tu::picture(true, 9000000));
  const S read = picture_states(*doc->find(docxutils::w("body"))->find(docxutils::w("p")));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].floating);
  EXPECT_EQ(read[0].cx, 9000000);
}

TEST(ShownWords, SizesAlignmentsLinesStyles) {
  EXPECT_EQ(size_words(21), "五号");
  EXPECT_EQ(size_words(84), "初号");
  EXPECT_EQ(size_words(23), "11.5 磅");
  EXPECT_EQ(align_words("both"), "两端对齐");
  EXPECT_EQ(align_words("justify"), "两端对齐");
  EXPECT_EQ(align_words("end"), "右对齐");
  EXPECT_EQ(line_words("auto", 480), "2 倍");
  EXPECT_EQ(line_words("exact", 500), "固定值 25 磅");
  EXPECT_EQ(style_display_name("heading 3"), "标题 3");
  EXPECT_EQ(style_display_name("Normal"), "正文");
  EXPECT_EQ(style_display_name("toc 2"), "目录 2");
  EXPECT_EQ(style_display_name("论文正文"), "论文正文");
}

}  // namespace
}  // namespace velmora::headings_fix
