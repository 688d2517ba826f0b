// Writes the seed corpora of the fuzz targets, made at run time so that no binary package
// lives in the repository: small packages for fuzz_load (deflated and stored) in the first
// folder, and their document, styles and comments parts joined by NUL bytes for
// fuzz_engines in the second. Each seed shows one thing the engines read: headings, body
// text, tables of every kind, a reference list, template comments, text boxes, margins.
// (fuzz_engines and fuzz_profile also read the checked-in seeds beside this file, see
// README.md here.)
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../fuzz_support.h"

namespace {

using velmora::fuzzing::docx_parts;
using velmora::fuzzing::write_zip;

// The constants of this file are initialised in the order they are written, and STYLES, SECT and
// REFS call helpers or join strings while that happens. DECL and NS must therefore stay above
// them: styles() reads DECL when STYLES is built.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// A seed may only use prefixes bound here, or its part is no longer namespace-correct XML. The w14
// binding is needed although no seed has a w14 element, because mc:Ignorable names that prefix.
const std::string NS =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"";

// The body is raw markup. A section's properties must be the last child of w:body, so callers
// append SECT, or their own w:sectPr, after everything else.
std::string doc(const std::string& body) {
  return DECL + "<w:document " + NS + "><w:body>" + body + "</w:body></w:document>";
}
// One paragraph with one run. All four arguments go in unescaped, so a text must not hold a bare
// ampersand or less-than sign. The style is a style id such as "1", not a style name.
std::string p(const std::string& text, const std::string& style = "", const std::string& ppr = "",
              const std::string& rpr = "") {
  std::string s = "<w:p>";
  // Without a style or properties no w:pPr is written, so p("x") gives a paragraph that takes its
  // whole format from the defaults. The style reference goes first because the schema wants it
  // ahead of the other properties.
  if (!style.empty() || !ppr.empty()) {
    s += "<w:pPr>";
    if (!style.empty()) s += "<w:pStyle w:val=\"" + style + "\"/>";
    s += ppr + "</w:pPr>";
  }
  s += "<w:r>";
  if (!rpr.empty()) s += "<w:rPr>" + rpr + "</w:rPr>";
  return s + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
// The text always comes wrapped in a paragraph, since a cell without one is not valid
// WordprocessingML.
std::string cell(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + p(text) + "</w:tc>";
}
// A table of two columns whose first row is the header: rows = 3 gives one header and two data
// rows. Empty borders leave w:tblBorders out, so the table itself then states no lines.
std::string table(const std::string& borders, int rows, const std::string& cell_borders = "") {
  std::string s = "<w:tbl><w:tblPr>" + (borders.empty() ? "" : "<w:tblBorders>" + borders + "</w:tblBorders>") +
                  "</w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  // The cell borders go to the left cell of each row, header included, and never to the right one.
  // The left data text is 16 characters long and the right one a plain number, so both long and
  // numeric cells occur.
  for (int r = 0; r < rows; ++r)
    s += "<w:tr>" + cell(r == 0 ? "项目" : "这是一段超过十二个字符的数据内容", cell_borders) +
         cell(r == 0 ? "数值" : "12.5") + "</w:tr>";
  return s + "</w:tbl>";
}
std::string side(const std::string& name, const std::string& val = "single", int sz = 4) {
  return "<w:" + name + " w:val=\"" + val + "\" w:sz=\"" + std::to_string(sz) + "\" w:space=\"0\" w:color=\"auto\"/>";
}
// Only the w prefix is bound here, unlike in doc() and comments(), so the inner markup must not
// use another one.
std::string styles(const std::string& inner) {
  return DECL + "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</w:styles>";
}
// Ids count from 0 in list order. The comment-markers seed relies on this: its range and reference
// name id 0, the first and only comment.
std::string comments(const std::vector<std::string>& texts) {
  std::string s = DECL + "<w:comments " + NS + ">";
  for (std::size_t i = 0; i < texts.size(); ++i)
    s += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"教务处\" w:date=\"2024-01-01T00:00:00Z\">" +
         p(texts[i]) + "</w:comment>";
  return s + "</w:comments>";
}

// The ids defined here are the ones the seeds pass to p() and w:tblStyle. Sizes are half-points
// and the levels override each other: the default 21 (10.5 pt) becomes 24 (12 pt) in style "a" and
// 32 (16 pt) in "1". Style "2" sets neither alignment nor indent, so it inherits the two-character
// first-line indent of "a".
const std::string STYLES = styles(
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"a\"/>"
    "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>" +
    side("top") + side("left") + side("bottom") + side("right") + side("insideH") + side("insideV") +
    "</w:tblBorders></w:tblPr></w:style>");

// Lengths are twentieths of a point: the page is A4, the top and bottom margins are 1440 (2.54 cm)
// and the side margins 1800 (3.175 cm). The template seed's comment asks for 2.5 cm and 3 cm
// instead, so its page and its comment disagree.
const std::string SECT =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
    "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// The entries differ on purpose in shape: [1] has a hanging indent of 420 (21 pt), [3] has no
// spaces and no closing full stop, [4] carries a web address, and the last paragraph has no number
// at all.
const std::string REFS =
    p("参考文献", "1") + p("[1] 张三, 李四. 论文格式研究[J]. 学报, 2020, 12(3): 45-50.", "", "<w:ind w:hanging=\"420\"/>") +
    p("[2] Smith J. A study of format[M]. Beijing: Press, 2019.") +
    p("[3]王五.学位论文写作[D].北京:某大学,2018") + p("[4] 赵六. 网页[EB/OL]. (2021-01-01)[2022-02-02]. http://example.com/a.") +
    p("续行文字");

// The name becomes a file name in both folders, so it must be unique. Empty styles or comments
// make docx_parts leave out that part and its registration.
struct Seed {
  std::string name, document, styles, comments;
};

// The tables seed holds a fully ruled table, a three-line one, one without borders, and one that
// gets its lines only through the TableGrid style and opens a vertical merge.
std::vector<Seed> seeds() {
  const std::string boxed = side("top") + side("left") + side("bottom") + side("right") + side("insideH") + side("insideV");
  // The table itself supplies just the two 1.5 pt outer lines; the thinner 0.75 pt line comes from
  // the cell borders passed to table().
  const std::string three = side("top", "single", 12) + side("bottom", "single", 12);
  return {
      {"headings", doc(p("摘 要") + p("本文研究论文格式。") + p("目录") + p("第一章 绪论\t1", "TOC1") +
                       p("第一章 绪论", "1") + p("1.1 研究背景", "2") + p("1.1.1 现状") + p("正文内容，包含中文标点，以及English text.") +
                       p("第二章 方法", "1") + p("致谢", "1") + p("附录A", "1") + SECT),
       STYLES, ""},
      {"tables", doc(p("表1 数据") + table(boxed, 3) + p("表2 三线表") +
                     table(three, 3, "<w:tcBorders>" + side("bottom", "single", 6) + "</w:tcBorders>") +
                     table("", 2) + "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tr>" +
                     cell("a") + cell("b") + "</w:tr><w:tr>" + cell("c", "<w:vMerge w:val=\"restart\"/>") + cell("d") +
                     "</w:tr></w:tbl>" + SECT),
       STYLES, ""},
      {"references", doc(p("第一章 绪论", "1") + p("正文引用[1]。") + REFS), STYLES, ""},
      {"template", doc(p("第一章 绪论", "1") + p("1.1 背景", "2") + p("正文。") + REFS + SECT), STYLES,
       comments({"一级标题：黑体小三号，加粗，居中，大纲级别1级，段前24磅，段后18磅，另起一页",
                 "2级标题：4号宋体加粗，左对齐", "正文：宋体小四号，首行缩进2字符，固定值20磅",
                 "参考文献标题黑体三号居中。参考文献内容：宋体五号，编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米",
                 "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm，页眉1.5cm", "表题：五号黑体", "图题：五号宋体"})},
      {"textbox", doc("<w:p><w:r><w:t>锚定段落</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                      "<w:drawing><wp:anchor><wp:extent cx=\"100\" cy=\"100\"/><a:graphic><a:graphicData>"
                      "<wps:wsp><wps:txbx><w:txbxContent>" + p("文本框中的文字") + "</w:txbxContent></wps:txbx></wps:wsp>"
                      "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback/></mc:AlternateContent></w:r></w:p>" +
                      p("[1] 作者. 题名[J]. 刊名, 2020.")),
       "", ""},
      // Numbers no document Word saved holds, of every kind the engines read: huge, at the
      // edges of 64 bits, fractional, empty, in hex, in exponent form, with a unit.
      {"odd-numbers",
       doc(p("第一章 绪论", "1", "<w:spacing w:before=\"99999999999\" w:line=\"1e9\" w:lineRule=\"exact\"/>",
             "<w:sz w:val=\"200000000000000000\"/>") +
           p("正文内容，字号与缩进都是 Word 写不出的数。", "",
             "<w:ind w:firstLine=\"9223372036854775807\" w:firstLineChars=\"-9223372036854775808\"/>",
             "<w:sz w:val=\"24.5\"/><w:szCs w:val=\"\"/>") +
           p("第二段正文。", "", "<w:ind w:hangingChars=\"00F92F15\" w:leftChars=\"99999999999999999999\"/>"
                                "<w:spacing w:after=\"-5\" w:afterLines=\"0x10\"/>",
             "<w:sz w:val=\"0x18\"/>") +
           "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9223372036854775807\" cy=\"12pt\"/><a:graphic>"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"/></a:graphic></wp:inline>"
           "</w:drawing></w:r></w:p>" +
           REFS +
           "<w:sectPr><w:pgSz w:w=\"595pt\" w:h=\"-1\"/><w:pgMar w:top=\"9223372036854775807\" w:right=\"1e3\" "
           "w:bottom=\"-9223372036854775808\" w:left=\"1440.0\" w:header=\"\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>"),
       styles("<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"99999\"/></w:rPr></w:rPrDefault></w:docDefaults>"
              "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
              "<w:pPr><w:spacing w:line=\"-360\"/><w:ind w:firstLineChars=\"200.5\"/></w:pPr></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
              "<w:pPr><w:outlineLvl w:val=\"9223372036854775807\"/></w:pPr><w:rPr><w:sz w:val=\"1\"/></w:rPr></w:style>"),
       comments({"正文：宋体小四号，首行缩进0.0000001字符，段前99999999999磅"})},
      {"minimal", doc(p("x")), "", ""},
      {"comment-markers", doc("<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>有批注</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
                              "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>" + REFS),
       STYLES, comments({"正文：宋体五号"})},
  };
}

// Binary mode keeps line ends and NUL bytes as they are. A file that cannot be opened leaves the
// stream failed, so the result is false.
bool write_text(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 on wrong usage and 1 at the first seed that cannot be written; files written before
// that stay.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fuzz_make_seeds LOAD_CORPUS_DIR ENGINES_CORPUS_DIR\n";
    return 2;
  }
  const std::string load_dir = argv[1], engines_dir = argv[2];
  std::filesystem::create_directories(load_dir);
  std::filesystem::create_directories(engines_dir);
  for (const Seed& s : seeds()) {
    const auto parts = docx_parts(s.document, s.styles, s.comments);
    // The separators are added as characters, because a "\0" literal would append nothing. Both
    // are written even for empty parts, so the minimal seed is its document followed by two NULs,
    // and split_parts still finds every text in its place.
    if (!write_zip(load_dir + "/" + s.name + ".docx", parts) ||
        !write_zip(load_dir + "/" + s.name + "-stored.docx", parts, true) ||
        !write_text(engines_dir + "/" + s.name, s.document + '\0' + s.styles + '\0' + s.comments)) {
      std::cerr << "cannot write seed " << s.name << "\n";
      return 1;
    }
  }
  return 0;
}
