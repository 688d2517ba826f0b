/*
 * Checks how table borders are resolved into a three-line verdict and how the rewrite turns other
 * data tables into such tables. String builders assemble a table, document() and styles() parse
 * the markup, and the two functions under test work on the resulting trees. The judgement half
 * compares flags, header rows and table numbers with fixed expectations; the rewrite half looks at
 * the changed elements and often judges the tree again. The judge cases serve both halves: the
 * last test rewrites each of them twice, so a case added there is tested in both.
 */
#include "core/tables/three_line_table.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/docx/package.h"
#include "xml/element.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::three_line_table {
namespace {

using docxutils::w;
using xml::Element;

// --- small WordprocessingML builders ---

const std::string NS_DECL =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// <w:{name}> with one side element per (side, val); an empty val writes a bare element.
std::string box(const std::string& name,
                std::initializer_list<std::pair<const char*, const char*>> sides) {
  std::string s = "<w:" + name + ">";
  for (const auto& [side, val] : sides) {
    s += "<w:" + std::string(side);
    // An empty val is told by its first character and leaves out all four attributes, so the side
    // exists but says nothing. For top and single, the side gets val single, size 4, space 0 and
    // colour auto.
    if (*val) s += " w:val=\"" + std::string(val) + "\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"";
    s += "/>";
  }
  return s + "</w:" + name + ">";
}

// Works for both tblBorders and tcBorders. The order of the sides is that of the schema, and a val
// of nil or none gives a box that switches everything off.
std::string all_sides(const std::string& name, const char* val) {
  return box(name, {{"top", val},
                    {"left", val},
                    {"bottom", val},
                    {"right", val},
                    {"insideH", val},
                    {"insideV", val}});
}

const std::string TOP_BOTTOM = box("tblBorders", {{"top", "single"}, {"bottom", "single"}});
const std::string CELL_BOTTOM = box("tcBorders", {{"bottom", "single"}});
const std::string CELL_TOP = box("tcBorders", {{"top", "single"}});
// 21 characters, above the 12 that a header-like row may hold, so a row with this text ends a
// header block.
const std::string LONG = "这是一段超过十二个字符的数据单元格文字内容";

// A cell with one paragraph holding `text`; `tcpr` is the inner markup of w:tcPr.
std::string cell(const std::string& text, const std::string& tcpr = "") {
  std::string s = "<w:tc>";
  if (!tcpr.empty()) s += "<w:tcPr>" + tcpr + "</w:tcPr>";
  return s + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

std::string row(const std::vector<std::string>& cells, const std::string& prex = "") {
  std::string s = "<w:tr>";
  // The row exception goes before the cells, where the schema places it; its borders apply to this
  // row and outrank the table's own.
  if (!prex.empty()) s += "<w:tblPrEx>" + prex + "</w:tblPrEx>";
  for (const auto& c : cells) s += c;
  return s + "</w:tr>";
}

std::string header_row(const std::string& tcpr = "") {
  return row({cell("序号", tcpr), cell("名称", tcpr)});
}
std::string data_row(const std::string& tcpr = "", const std::string& prex = "") {
  return row({cell(LONG, tcpr), cell(LONG, tcpr)}, prex);
}

// `tblpr` is the inner markup of w:tblPr; nullptr gives a table without one.
std::string table(const char* tblpr, const std::vector<std::string>& rows) {
  std::string s = "<w:tbl>";
  // A null pointer and an empty string differ: the first leaves tblPr out, and the rewrite then
  // leaves the table alone, while the second writes an empty tblPr.
  if (tblpr != nullptr) s += "<w:tblPr>" + std::string(tblpr) + "</w:tblPr>";
  s += "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  for (const auto& r : rows) s += r;
  return s + "</w:tbl>";
}
std::string table(const std::string& tblpr, const std::vector<std::string>& rows) {
  return table(tblpr.c_str(), rows);
}

// Declares the w prefix that the fragments need and closes the body with its section properties.
// The caller owns the tree, and elements found in it are valid as long as it lives.
std::unique_ptr<Element> document(const std::string& body) {
  return xml::parse("<w:document" + NS_DECL + "><w:body>" + body +
                    "<w:sectPr/></w:body></w:document>");
}

std::unique_ptr<Element> styles(const std::string& inner) {
  if (inner.empty()) return nullptr;
  return xml::parse("<w:styles" + NS_DECL + ">" + inner + "</w:styles>");
}

// Draws all six sides. Tables refer to it by the id TableGrid, so a case sees the grid only if it
// passes this styles tree too.
const std::string GRID_STYLE =
    "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr>" +
    all_sides("tblBorders", "single") + "</w:tblPr></w:style>";

// Local names of the children of `e`, e.g. "top,left,bottom".
std::string child_names(const Element* e) {
  std::string s;
  for (const Element* c : e->children()) {
    if (!s.empty()) s += ",";
    s += std::string(c->local());
  }
  return s;
}

std::string attrs_of(const Element* e) {
  std::string s;
  for (const auto& a : e->attrs) {
    if (!s.empty()) s += " ";
    // Attribute names come as a namespace in braces followed by the local name. Cutting after the
    // brace leaves the local part; for a name without one, find gives npos, and npos + 1 wraps to
    // 0, which keeps the whole name.
    s += a.name.substr(a.name.find('}') + 1) + "=" + a.value;
  }
  return s;
}

Element* first_table(const Element& root) { return root.find_descendant(w("tbl")); }

// --- judgement ---

struct JudgeCase {
  // Also read by the last test, which looks for the words "content control" in it, so renaming
  // such a case changes what that test expects.
  const char* name;
  std::string tbl;
  std::string styles;  // inner markup of w:styles, "" for no styles part
  // Set by position in the cases, so the order of these six is fixed. The sampled flag comes last
  // because of its default and is written out just for the tables that are passed over.
  bool top, bottom, header_line, vertical, inside_h, three_line;
  // Judged as a data table; a fill-in form or an empty grid (no top rule, no vertical line),
  // which the rewrite leaves alone, is not sampled.
  bool sampled = true;
};

// An algorithm box: a caption row over a body row, in one column.
std::string column_table(const std::string& tblpr) {
  // Built by hand because table() always writes two columns. In the case that uses it, insideH
  // draws the one edge between the two rows, which is the header rule, so header_line is true and
  // inside_h false.
  return "<w:tbl><w:tblPr>" + tblpr + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid>" +
         row({cell("算法3.1")}) + row({cell(LONG)}) + "</w:tbl>";
}

// Cases for the border lookup, which the expectations rank as cell, row exception, table, then
// style. A side set to nil at a higher level hides the lower ones, while an absent side lets them
// through. The grid has to stay first, because another test takes element 0.
std::vector<JudgeCase> judge_cases() {
  // Holds top and bottom only, so the header rule is left to the case. With cell bottoms on rows 1
  // and 2 of three, the edge under row 1 counts as the header rule and the edge under row 2 sets
  // inside_h, so the verdict is false.
  const std::string three_line_pr = TOP_BOTTOM;
  return {
      {"grid", table(all_sides("tblBorders", "single"), {header_row(), data_row(), data_row()}), "",
       true, true, true, true, true, false},
      {"boxed",
       table(box("tblBorders", {{"top", "single"},
                                {"left", "single"},
                                {"bottom", "single"},
                                {"right", "single"},
                                {"insideH", "nil"},
                                {"insideV", "nil"}}),
             {header_row(), data_row(), data_row()}),
       "", true, true, false, true, false, false},
      {"borderless", table("<w:tblW w:w=\"0\" w:type=\"auto\"/>", {header_row(), data_row()}), "",
       false, false, false, false, false, false, false},
      {"a header and rows with only inside rules is a form",
       table(box("tblBorders", {{"insideH", "single"}}), {header_row(), data_row(), data_row()}),
       "", false, false, true, false, true, false, false},
      {"three-line with the header rule on the header cells",
       table(three_line_pr, {header_row(CELL_BOTTOM), data_row(), data_row()}), "", true, true,
       true, false, false, true},
      // Word draws no rule under the header from the table's outer bottom.
      {"only table-level top and bottom",
       table(three_line_pr, {header_row(), data_row(), data_row()}), "", true, true, false, false,
       false, false},
      {"header rule from the next row's cell tops",
       table(three_line_pr, {header_row(), data_row(CELL_TOP), data_row()}), "", true, true, true,
       false, false, true},
      // The header row's exception draws the edge under it, and no other.
      {"header rule from a row exception's insideH",
       table(three_line_pr,
             {row({cell("序号"), cell("名称")}, box("tblBorders", {{"insideH", "single"}})),
              data_row(), data_row()}),
       "", true, true, true, false, false, true},
      {"header cell bottom nil hides the table's insideH",
       table(box("tblBorders", {{"top", "single"}, {"bottom", "single"}, {"insideH", "single"}}),
             {header_row(box("tcBorders", {{"bottom", "nil"}})), data_row()}),
       "", true, true, false, false, false, false},
      {"the table's insideH draws the edges between data rows",
       table(box("tblBorders", {{"top", "single"}, {"bottom", "single"}, {"insideH", "single"}}),
             {header_row(), data_row(), data_row()}),
       "", true, true, true, false, true, false},
      {"cell-level nil top hides the table's top",
       table(three_line_pr,
             {header_row(box("tcBorders", {{"top", "nil"}, {"bottom", "single"}})), data_row()}),
       "", false, true, true, false, false, false, false},
      {"side without w:val and side of width 0 are visible",
       table("<w:tblBorders><w:top/><w:bottom w:val=\"single\" w:sz=\"0\"/></w:tblBorders>",
             {header_row("<w:tcBorders><w:bottom w:val=\"\"/></w:tcBorders>"), data_row()}),
       "", true, true, true, false, false, true},
      {"NIL and None in capitals are invisible",
       table(box("tblBorders", {{"top", "single"},
                                {"left", "NIL"},
                                {"bottom", "single"},
                                {"right", "None"},
                                {"insideH", "NONE"},
                                {"insideV", "Nil"}}),
             {header_row(CELL_BOTTOM), data_row()}),
       "", true, true, true, false, false, true},
      {"start and end draw vertical lines",
       table(box("tblBorders",
                 {{"top", "single"}, {"start", "single"}, {"bottom", "single"}, {"end", "nil"}}),
             {header_row(CELL_BOTTOM), data_row()}),
       "", true, true, true, true, false, false},
      {"cell-level left and right draw vertical lines",
       table(three_line_pr,
             {header_row(CELL_BOTTOM), data_row(box("tcBorders", {{"right", "single"}}))}),
       "", true, true, true, true, false, false},
      // Edges between rows as Word draws them: a cell's bottom, or the next row's top.
      {"inside rules drawn through cell bottoms",
       table(three_line_pr, {header_row(CELL_BOTTOM), data_row(CELL_BOTTOM), data_row()}), "", true,
       true, true, false, true, false},
      {"inside rules drawn through the next row's tops",
       table(three_line_pr, {header_row(CELL_BOTTOM), data_row(), data_row(CELL_TOP)}), "", true,
       true, true, false, true, false},
      // A three-line table drawn entirely with cell borders inside a boxed grid, as Word
      // writes one when the rules are set cell by cell.
      {"three-line table made of cell borders",
       table(all_sides("tblBorders", "single"),
             {header_row(box("tcBorders", {{"top", "single"},
                                          {"left", "nil"},
                                          {"bottom", "single"},
                                          {"right", "nil"}})),
              data_row(box("tcBorders",
                           {{"top", "nil"}, {"left", "nil"}, {"bottom", "nil"}, {"right", "nil"}})),
              data_row(box("tcBorders", {{"top", "nil"},
                                        {"left", "nil"},
                                        {"bottom", "single"},
                                        {"right", "nil"}}))}),
       "", true, true, true, false, false, true},
      {"a cell's own left and right come before the table's insideV",
       table(box("tblBorders", {{"top", "single"}, {"bottom", "single"}, {"insideV", "single"}}),
             {header_row(box("tcBorders", {{"left", "nil"}, {"bottom", "single"}, {"right", "nil"}})),
              data_row(box("tcBorders", {{"left", "nil"}, {"right", "nil"}}))}),
       "", true, true, true, false, false, true},
      {"a box made of cell borders stays boxed",
       table("", {header_row(all_sides("tcBorders", "single")),
                  data_row(all_sides("tcBorders", "single"))}),
       "", true, true, true, true, false, false},
      // One column has no edge between cells: insideV draws nothing there.
      {"algorithm box of one column",
       column_table(box("tblBorders", {{"top", "single"},
                                       {"left", "none"},
                                       {"bottom", "single"},
                                       {"right", "none"},
                                       {"insideH", "single"},
                                       {"insideV", "single"}})),
       "", true, true, true, false, false, true},
      {"double border counts like single",
       table(box("tblBorders", {{"top", "double"}, {"bottom", "thickThinSmallGap"}}),
             {header_row(box("tcBorders", {{"bottom", "dotted"}})), data_row()}),
       "", true, true, true, false, false, true},
      {"grid from the table style",
       table("<w:tblStyle w:val=\"TableGrid\"/>", {header_row(), data_row(), data_row()}),
       GRID_STYLE, true, true, true, true, true, false},
      {"style id is case-sensitive",
       table("<w:tblStyle w:val=\"tablegrid\"/>", {header_row(), data_row()}), GRID_STYLE, false,
       false, false, false, false, false, false},
      {"basedOn of the table style contributes nothing",
       table("<w:tblStyle w:val=\"Child\"/>", {header_row(), data_row()}),
       GRID_STYLE + "<w:style w:type=\"table\" w:styleId=\"Child\"><w:basedOn "
                    "w:val=\"TableGrid\"/></w:style>",
       false, false, false, false, false, false, false},
      {"table-level nil outranks the style",
       table("<w:tblStyle w:val=\"TableGrid\"/>" + box("tblBorders", {{"top", "single"},
                                                                      {"left", "nil"},
                                                                      {"bottom", "single"},
                                                                      {"right", "nil"},
                                                                      {"insideH", "nil"},
                                                                      {"insideV", "nil"}}),
             {header_row(CELL_BOTTOM), data_row()}),
       GRID_STYLE, true, true, true, false, false, true},
      {"row exception outranks the table",
       table(all_sides("tblBorders", "single"),
             {row({cell("序号", CELL_BOTTOM), cell("名称", CELL_BOTTOM)},
                  box("tblBorders", {{"top", "single"},
                                     {"left", "nil"},
                                     {"right", "nil"},
                                     {"insideH", "nil"},
                                     {"insideV", "nil"}})),
              data_row("", box("tblBorders", {{"left", "nil"},
                                              {"right", "nil"},
                                              {"bottom", "single"},
                                              {"insideH", "nil"},
                                              {"insideV", "nil"}}))}),
       "", true, true, true, false, false, true},
      {"first row inside a content control has no cells",
       table(three_line_pr, {"<w:tr><w:sdt><w:sdtContent>" + cell("序号", CELL_BOTTOM) +
                                 "</w:sdtContent></w:sdt></w:tr>",
                             data_row()}),
       "", false, true, false, false, false, false, false},
  };
}

// Runs each case against its own tree. An unsampled table has to give an empty list, and the other
// cases one sample whose flags are compared one by one, so a wrong verdict can be traced to the
// side that caused it.
TEST(ThreeLineJudge, ResolvesBordersPerCase) {
  for (const JudgeCase& c : judge_cases()) {
    SCOPED_TRACE(c.name);
    const auto root = document(c.tbl);
    const auto st = styles(c.styles);
    const auto samples = sample_table_lines(*root, st.get());
    if (!c.sampled) {
      EXPECT_TRUE(samples.empty());
      // The rewrite leaves such a table alone too.
      EXPECT_EQ(apply_three_line_tables(*document(c.tbl), st.get()).first, 0);
      continue;
    }
    ASSERT_EQ(samples.size(), 1u);
    const TableLineSample& s = samples[0];
    EXPECT_EQ(s.has_top, c.top);
    EXPECT_EQ(s.has_bottom, c.bottom);
    EXPECT_EQ(s.has_header_line, c.header_line);
    EXPECT_EQ(s.has_vertical, c.vertical);
    EXPECT_EQ(s.has_inside_h, c.inside_h);
    EXPECT_EQ(s.three_line, c.three_line);
    EXPECT_EQ(s.index, 1);
  }
}

// The judge may resolve borders only by reading. Comparing the text before and after would reveal
// a property element added on the way.
TEST(ThreeLineJudge, JudgingLeavesTheTreeUnchanged) {
  const auto root = document(judge_cases()[0].tbl);
  const std::string before = xml::serialize(*root);
  sample_table_lines(*root, nullptr);
  EXPECT_EQ(xml::serialize(*root), before);
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<int> expect;
};

// All cases use the same frame, so just merges and text lengths decide. A header block grows past
// its first row while the next row continues the merge and its text is short but not blank, and
// the rule goes under the block's last row. In a table of two merged rows the rule stays under row
// 1, for the table's last row takes none.
TEST(ThreeLineJudge, PlacesHeaderRulesByMergesAndTextLength) {
  // Opens a vertical merge; the bare element below carries it on into the next row.
  const std::string restart = "<w:vMerge w:val=\"restart\"/>";
  const std::string cont = "<w:vMerge/>";
  // Exactly 12 characters, though 36 bytes in UTF-8, so the limit has to be counted in characters.
  // With this text in row 2 the block reaches that row and the result is {2}; one character more
  // ends the block early and gives {1}.
  const std::string twelve = "一二三四五六七八九十一二";
  const std::vector<HeaderCase> cases = {
      {"two rows without merges", {header_row(), data_row()}, {1}},
      {"two rows, the second continues a short merge",
       {row({cell("类别", restart), cell("甲")}), row({cell("", cont), cell("乙")})},
       {1}},
      {"two-level header",
       {row({cell("类别", restart), cell("指标")}), row({cell("", cont), cell("数值")}),
        data_row()},
       {2}},
      {"first-row merge running into long data",
       {row({cell("类别", restart), cell("指标")}), row({cell("", cont), cell(LONG)}), data_row()},
       {1}},
      {"a short merge opening in the middle starts a block",
       {header_row(), data_row(), row({cell("小计", restart), cell("合计")}),
        row({cell("", cont), cell("总数")}), data_row()},
       {1, 4}},
      {"12 characters still look like a header",
       {row({cell("类别", restart), cell("指标")}), row({cell("", cont), cell(twelve)}),
        data_row()},
       {2}},
      {"13 characters do not",
       {row({cell("类别", restart), cell("指标")}), row({cell("", cont), cell(twelve + "三")}),
        data_row()},
       {1}},
      {"white space and ideographic spaces count as empty",
       {row({cell("类别", restart), cell("指标")}),
        row({cell("", cont), cell(" \u3000 " + twelve + "\u3000 ")}), data_row()},
       {2}},
      {"a row of empty cells never looks like a header",
       {row({cell("类别", restart), cell("指标")}), row({cell("", cont), cell("\u3000")}),
        data_row()},
       {1}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = document(table(TOP_BOTTOM, c.rows));
    const auto samples = sample_table_lines(*root);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].header_rows, c.expect);
  }
}

TEST(ThreeLineJudge, HeaderRuleNeededUnderEveryBlock) {
  const std::string restart = "<w:vMerge w:val=\"restart\"/>";
  const std::string cont = "<w:vMerge/>";
  // Five rows with a second block in rows 3 and 4. The argument goes on the cells of row 4, the
  // block's last row, and follows the merge mark as the schema orders.
  const auto rows_with = [&](const std::string& second_block_bottom) {
    return std::vector<std::string>{
        header_row(CELL_BOTTOM), data_row(), row({cell("小计", restart), cell("合计")}),
        row({cell("", cont + second_block_bottom), cell("总数", second_block_bottom)}), data_row()};
  };
  // Row 1 has its rule but row 4 has none, so one of the two header edges is missing.
  const auto only_first = document(table(TOP_BOTTOM, rows_with("")));
  EXPECT_FALSE(sample_table_lines(*only_first)[0].has_header_line);
  const auto both = document(table(TOP_BOTTOM, rows_with(CELL_BOTTOM)));
  const auto s = sample_table_lines(*both)[0];
  // The vector needs its own parentheses, or the macro would take the comma in it as the end of an
  // argument. The rule under row 4 belongs to the second block and does not count as an inside
  // rule, so the verdict holds.
  EXPECT_EQ(s.header_rows, (std::vector<int>{1, 4}));
  EXPECT_TRUE(s.three_line);
}

TEST(ThreeLineJudge, NumbersTablesInDocumentOrder) {
  // A one-row table keeps its number; a nested table follows its outer table, and its text
  // counts in the outer cell (so the outer header block stops at the first row).
  const std::string restart = "<w:vMerge w:val=\"restart\"/>";
  // Becomes table 3 of the document. Its long cells add their text to the outer cell, whose own
  // text is a single character that would have passed as a header.
  const std::string nested = table(TOP_BOTTOM, {header_row(), data_row()});
  const std::string outer =
      table(TOP_BOTTOM, {row({cell("类别", restart), cell("指标")}),
                         row({cell("", "<w:vMerge/>"), "<w:tc><w:p><w:r><w:t>短</w:t></w:r></w:p>" +
                                                           nested + "<w:p/></w:tc>"}),
                         data_row()});
  const auto root = document(table(TOP_BOTTOM, {header_row()}) + "<w:p/>" + outer);
  const auto samples = sample_table_lines(*root);
  // Three tables give two samples: number 1 has one row and is left out, and the next sample still
  // gets index 2.
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].index, 2);
  EXPECT_EQ(samples[0].rows, 3);
  EXPECT_EQ(samples[0].cols, 2);
  EXPECT_EQ(samples[0].header_rows, std::vector<int>{1});
  EXPECT_EQ(samples[1].index, 3);
  EXPECT_EQ(samples[1].rows, 2);
}

// The first path does not exist, and the second names a file that is not a package. Both have to
// end in null rather than an exception.
TEST(ThreeLineJudge, UnreadableStylesPartGivesNull) {
  EXPECT_EQ(_load_styles_root("/nonexistent/velmora/none.docx"), nullptr);
  EXPECT_EQ(_load_styles_root(VELMORA_SOURCE_DIR "/CMakeLists.txt"), nullptr);
}

// --- rewrite ---

TEST(ThreeLineRewrite, ConvertsAGridTable) {
  const auto root = document(
      table("<w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" +
                all_sides("tblBorders", "single") + "<w:tblLook w:val=\"04A0\"/>",
            {header_row("<w:tcW w:w=\"2000\" w:type=\"dxa\"/>" + all_sides("tcBorders", "single")),
             data_row(all_sides("tcBorders", "single")), data_row()}));
  const auto [count, infos] = apply_three_line_tables(*root);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].index, 1);
  EXPECT_EQ(infos[0].rows, 3);
  EXPECT_EQ(infos[0].cols, 2);
  EXPECT_EQ(infos[0].header_rows, std::vector<int>{1});
  // The anchor is a paragraph inside root, not a copy, so it may be used only while root lives.
  // Here it is the first paragraph of the first header cell.
  ASSERT_NE(infos[0].anchor, nullptr);
  EXPECT_EQ(infos[0].anchor->itertext(), "序号");

  const Element* tblPr = first_table(*root)->find(w("tblPr"));
  // The box has to keep its place between tblW and tblLook, since the schema fixes the order of
  // these children.
  EXPECT_EQ(child_names(tblPr), "tblStyle,tblW,tblBorders,tblLook");
  const Element* b = tblPr->find(w("tblBorders"));
  EXPECT_EQ(child_names(b), "top,left,bottom,right,insideH,insideV");
  // Border sizes are eighths of a point: 12 gives the outer rules 1.5 pt, and 6 gives the header
  // rule 0.75 pt.
  EXPECT_EQ(attrs_of(b->find(w("top"))), "val=single sz=12 space=0 color=auto");
  EXPECT_EQ(attrs_of(b->find(w("bottom"))), "val=single sz=12 space=0 color=auto");
  EXPECT_EQ(attrs_of(b->find(w("insideV"))), "val=nil");

  const auto rows = first_table(*root)->findall(w("tr"));
  for (const Element* tc : rows[0]->findall(w("tc"))) {
    // The cell's old top, left and right have to go, leaving just the header rule; otherwise they
    // would outrank the table's new box.
    const Element* cb = tc->find(w("tcPr"))->find(w("tcBorders"));
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(child_names(cb), "bottom");
    EXPECT_EQ(attrs_of(cb->find(w("bottom"))), "val=single sz=6 space=0 color=auto");
  }
  EXPECT_EQ(child_names(rows[0]->find(w("tc"))->find(w("tcPr"))), "tcW,tcBorders");
  for (const Element* tc : rows[1]->findall(w("tc"))) {
    EXPECT_EQ(tc->find(w("tcPr"))->find(w("tcBorders")), nullptr);  // emptied tcPr stays
  }

  // The rewrite ran without a styles tree, yet the table still names TableGrid. With the style
  // present the verdict holds because the nil sides written on the table outrank the style's grid.
  const auto st = styles(GRID_STYLE);
  EXPECT_TRUE(sample_table_lines(*root, st.get())[0].three_line);
}

TEST(ThreeLineRewrite, LeavesNonDataAndConformingTablesAlone) {
  // Each table is left alone for a reason of its own: no tblPr, a single row, a passing verdict,
  // or neither a top rule nor a vertical line. In the grid-styled form the cells switch off the
  // outer top and the verticals, so just the underlines of the fields show through from the style.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no tblPr", table(nullptr, {header_row(), data_row()})},
      {"one row", table(all_sides("tblBorders", "single"), {header_row()})},
      {"already three-line", table(TOP_BOTTOM, {header_row(CELL_BOTTOM), data_row()})},
      {"borderless layout table",
       table("<w:tblW w:w=\"0\" w:type=\"auto\"/>",
             {row({cell("学号"), cell("")}), row({cell(LONG), cell("")})})},
      {"cover fill-in form underlined by cell bottoms",
       table("<w:tblW w:w=\"0\" w:type=\"auto\"/>",
             {row({cell("学号"), cell("", CELL_BOTTOM)}), row({cell("姓名"), cell("", CELL_BOTTOM)})})},
      {"grid-styled form whose cells keep only the fields' underlines",
       table("<w:tblStyle w:val=\"TableGrid\"/>",
             {row({cell("题 目", all_sides("tcBorders", "nil")),
                   cell("", box("tcBorders", {{"top", "nil"}, {"left", "nil"}, {"right", "nil"}}))}),
              row({cell("", all_sides("tcBorders", "nil")),
                   cell("", box("tcBorders", {{"left", "nil"}, {"right", "nil"}}))})})},
      {"every side switched off", table(all_sides("tblBorders", "nil"),
                                        {header_row(all_sides("tcBorders", "none")), data_row()})},
      {"style grid switched off",
       table("<w:tblStyle w:val=\"TableGrid\"/>" + all_sides("tblBorders", "nil"),
             {header_row(), data_row()})},
  };
  const auto st = styles(GRID_STYLE);
  for (const auto& [name, tbl] : cases) {
    SCOPED_TRACE(name);
    const auto root = document(tbl);
    const std::string before = xml::serialize(*root);
    const auto [count, infos] = apply_three_line_tables(*root, st.get());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(xml::serialize(*root), before);
  }
}

TEST(ThreeLineRewrite, TopAndBottomOnlyGetsAHeaderRule) {
  const auto root = document(table(TOP_BOTTOM, {header_row(), data_row(), data_row()}));
  const auto [count, infos] = apply_three_line_tables(*root);
  ASSERT_EQ(count, 1);
  // The cells of this table are built without a tcPr, so the rewrite has to make both it and the
  // box for the rule.
  const Element* hdr_cell = first_table(*root)->find(w("tr"))->find(w("tc"));
  EXPECT_EQ(child_names(hdr_cell), "tcPr,p");  // new tcPr goes first
  EXPECT_EQ(attrs_of(hdr_cell->find(w("tcPr"))->find(w("tcBorders"))->find(w("bottom"))),
            "val=single sz=6 space=0 color=auto");
  EXPECT_TRUE(sample_table_lines(*root)[0].three_line);
}

TEST(ThreeLineRewrite, ClearsRowExceptionsButKeepsTheirOtherSettings) {
  // Rows 1 and 2 carry the full grid as a row exception, which outranks the table's frame and so
  // brings vertical lines into a table that has none itself.
  const std::string full = all_sides("tblBorders", "single");
  const auto root = document(table(
      TOP_BOTTOM, {row({cell("序号"), cell("名称")}, full),
                   data_row("", "<w:tblW w:w=\"5000\" w:type=\"pct\"/>" + full), data_row()}));
  ASSERT_FALSE(sample_table_lines(*root)[0].three_line);
  ASSERT_EQ(apply_three_line_tables(*root).first, 1);
  const auto rows = first_table(*root)->findall(w("tr"));
  // This exception held borders alone, so the whole element goes. The one on row 2 also sets a
  // width: its borders are removed and the width stays.
  EXPECT_EQ(rows[0]->find(w("tblPrEx")), nullptr);
  ASSERT_NE(rows[1]->find(w("tblPrEx")), nullptr);
  EXPECT_EQ(child_names(rows[1]->find(w("tblPrEx"))), "tblW");
  EXPECT_TRUE(sample_table_lines(*root)[0].three_line);
}

// Diagonals do not count in the verdict, so the rewrite keeps them. In the header cell the rule
// has to come before tl2br to match the schema; in the data cell top and bottom go, and tr2bl is
// all that remains.
TEST(ThreeLineRewrite, KeepsDiagonalsAfterTheHeaderRule) {
  const auto root = document(table(
      all_sides("tblBorders", "single"),
      {row({cell("",
                 box("tcBorders", {{"top", "single"}, {"bottom", "single"}, {"tl2br", "single"}})),
            cell("名称")}),
       data_row(
           box("tcBorders", {{"top", "single"}, {"tr2bl", "single"}, {"bottom", "single"}}))}));
  ASSERT_EQ(apply_three_line_tables(*root).first, 1);
  const auto rows = first_table(*root)->findall(w("tr"));
  const auto box_of = [](const Element* tc) { return tc->find(w("tcPr"))->find(w("tcBorders")); };
  EXPECT_EQ(child_names(box_of(rows[0]->find(w("tc")))), "bottom,tl2br");
  EXPECT_EQ(child_names(box_of(rows[1]->find(w("tc")))), "tr2bl");
  EXPECT_TRUE(sample_table_lines(*root)[0].three_line);
}

TEST(ThreeLineRewrite, KeepsSchemaOrderWithTrackedChanges) {
  struct OrderCase {
    const char* name;
    std::string tblpr;
    std::string header_tcpr;
    const char* tblpr_order;
    const char* tcpr_order;
  };
  const std::string grid = all_sides("tblBorders", "single");
  // The change record keeps an old tblPr with a box of its own. That box is not in force: the
  // rewrite has to create a new one as a direct child of the live tblPr and put it before the
  // record, which comes last.
  const std::string tbl_change =
      "<w:tblPrChange w:id=\"1\" w:author=\"a\"><w:tblPr>" + grid + "</w:tblPr></w:tblPrChange>";
  const std::string tc_change =
      "<w:tcPrChange w:id=\"2\" w:author=\"a\"><w:tcPr><w:tcW w:w=\"1\" w:type=\"dxa\"/>"
      "</w:tcPr></w:tcPrChange>";
  // Each case puts an element after the place of tcBorders, so appending the box at the end would
  // give the wrong order. With tcW, shd and vAlign present, the box has to land between tcW and
  // shd.
  const std::vector<OrderCase> cases = {
      // The grid comes from the style, so the table's box has to be created.
      {"tblPrChange and tcPrChange",
       "<w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" + tbl_change,
       "<w:tcW w:w=\"1\" w:type=\"dxa\"/>" + tc_change, "tblStyle,tblW,tblBorders,tblPrChange",
       "tcW,tcBorders,tcPrChange"},
      {"headers", grid, "<w:tcW w:w=\"1\" w:type=\"dxa\"/><w:headers w:val=\"h1\"/>", "tblBorders",
       "tcW,tcBorders,headers"},
      {"cellIns", grid, "<w:vMerge/><w:cellIns w:id=\"3\" w:author=\"a\"/>", "tblBorders",
       "vMerge,tcBorders,cellIns"},
      {"cellDel", grid, "<w:cellDel w:id=\"3\" w:author=\"a\"/>", "tblBorders",
       "tcBorders,cellDel"},
      {"cellMerge", grid, "<w:gridSpan w:val=\"1\"/><w:cellMerge w:id=\"3\" w:author=\"a\"/>",
       "tblBorders", "gridSpan,tcBorders,cellMerge"},
      {"shading and vertical alignment", grid,
       "<w:tcW w:w=\"1\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:fill=\"EEEEEE\"/>"
       "<w:vAlign w:val=\"center\"/>",
       "tblBorders", "tcW,tcBorders,shd,vAlign"},
  };
  // Needed by the first case, whose grid comes from the style; without this tree its table would
  // look borderless and not be converted.
  const auto st = styles(GRID_STYLE);
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = document(table(c.tblpr, {row({cell("序号", c.header_tcpr), cell("名称", c.header_tcpr)}), data_row()}));
    ASSERT_EQ(apply_three_line_tables(*root, st.get()).first, 1);
    const Element* tbl = first_table(*root);
    EXPECT_EQ(child_names(tbl->find(w("tblPr"))), c.tblpr_order);
    EXPECT_EQ(child_names(tbl->find(w("tr"))->find(w("tc"))->find(w("tcPr"))), c.tcpr_order);
  }
}

TEST(ThreeLineRewrite, SwitchesOffStartAndEndSides) {
  // The sides are given out of order and without bottom. The rewrite has to sort them, add what is
  // missing and switch start and end to nil, for they draw vertical lines just as left and right
  // do.
  const auto root =
      document(table(box("tblBorders", {{"end", "single"}, {"top", "single"}, {"start", "single"}}),
                     {header_row(), data_row()}));
  ASSERT_EQ(apply_three_line_tables(*root).first, 1);
  const Element* b = first_table(*root)->find(w("tblPr"))->find(w("tblBorders"));
  // Three sides go in and eight come out: start and end stay beside left and right, each in its
  // schema place.
  EXPECT_EQ(child_names(b), "top,start,left,bottom,end,right,insideH,insideV");
  EXPECT_EQ(attrs_of(b->find(w("start"))), "val=nil");
  EXPECT_EQ(attrs_of(b->find(w("end"))), "val=nil");
  EXPECT_FALSE(sample_table_lines(*root)[0].has_vertical);
  EXPECT_EQ(apply_three_line_tables(*root).first, 0);
}

TEST(ThreeLineRewrite, RecordsConversionsInOrder) {
  const std::string restart = "<w:vMerge w:val=\"restart\"/>";
  const std::string grid = all_sides("tblBorders", "single");
  const std::string nested = table(grid, {header_row(), data_row()});
  // The first two rows form one header block, so the rule goes under row 2; row 3 does not
  // continue the merge and ends the block.
  const std::string two_level =
      table(grid, {row({cell("类别", restart), cell("指标")}),
                   row({cell("", "<w:vMerge/>"), cell("数值")}),
                   row({cell(LONG), "<w:tc>" + nested + "<w:p/></w:tc>"})});
  // Header cells whose paragraphs sit inside content controls give no anchor.
  const std::string sdt_p =
      "<w:tc><w:sdt><w:sdtContent><w:p><w:r><w:t>序号</w:t></w:r></w:p>"
      "</w:sdtContent></w:sdt></w:tc>";
  // The cells themselves are direct children of the row, so the table can be judged and converted
  // although no paragraph is found for the anchor.
  const std::string no_anchor = table(grid, {row({sdt_p, sdt_p}), data_row()});
  const auto root = document(table(TOP_BOTTOM, {header_row(CELL_BOTTOM), data_row()}) + "<w:p/>" +
                             two_level + "<w:p/>" + no_anchor);
  const auto [count, infos] = apply_three_line_tables(*root);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(infos.size(), 3u);
  // These numbers count conversions, not tables: the first table in the document already passes
  // and gets no entry, so the second one is number 1 here, while the judge would call it 2.
  EXPECT_EQ(infos[0].index, 1);
  EXPECT_EQ(infos[0].rows, 3);
  EXPECT_EQ(infos[0].header_rows, std::vector<int>{2});
  ASSERT_NE(infos[0].anchor, nullptr);
  EXPECT_EQ(infos[0].anchor->itertext(), "");  // first paragraph of the second row
  // Two steps up from the paragraph are its cell and its row. Since findall looks at direct
  // children, the first [1] is the second table of the body, nested ones not counted, and the next
  // [1] is its second row.
  EXPECT_EQ(infos[0].anchor->parent()->parent(),
            first_table(*root)->parent()->findall(w("tbl"))[1]->findall(w("tr"))[1]);
  EXPECT_EQ(infos[1].index, 2);  // the nested table, right after its outer table
  EXPECT_EQ(infos[1].rows, 2);
  EXPECT_EQ(infos[2].index, 3);
  EXPECT_EQ(infos[2].anchor, nullptr);
  for (const TableLineSample& s : sample_table_lines(*root)) {
    SCOPED_TRACE(*s.index);
    EXPECT_TRUE(s.three_line);
  }
}

TEST(ThreeLineRewrite, SecondRunChangesNothing) {
  for (const JudgeCase& c : judge_cases()) {
    SCOPED_TRACE(c.name);
    const auto root = document(c.tbl);
    const auto cst = styles(c.styles);
    const int first = apply_three_line_tables(*root, cst.get()).first;
    const auto after = sample_table_lines(*root, cst.get());
    // Cells hidden in a content control stay out of reach of judgement and rewrite alike.
    const bool reachable = std::string(c.name).find("content control") == std::string::npos;
    // When first is 0 the new sample list may be empty, so element 0 is read only after a
    // conversion.
    if (first == 1 && reachable) {
      EXPECT_TRUE(after[0].three_line);
    }
    // Taken after the first run, so that the comparison below measures the second run alone.
    const std::string once = xml::serialize(*root);
    const auto [count, infos] = apply_three_line_tables(*root, cst.get());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(xml::serialize(*root), once);
  }
}

}  // namespace
}  // namespace velmora::three_line_table
