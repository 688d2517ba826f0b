// Three-line tables: judging a table's borders against the academic three-line rule (a top
// rule, a header rule under the header rows, a bottom rule; no vertical lines and no inside
// horizontal lines) and rewriting the tables that break it.
//
// This module is the only place that decides whether a table is a three-line table and
// under which rows its header rules belong. The profile builder samples a template's
// tables with `sample_table_lines`, the checker samples the paper's, and the fixer rewrites
// the paper with `apply_three_line_tables`; since all of them share this judgement, a table
// the fixer converted passes every later check and a second fix run converts nothing.
//
// A cell side is resolved through four sources, first one holding that side wins (visible
// or not): the cell's w:tcBorders, the row's w:tblPrEx/w:tblBorders, the table's
// w:tblPr/w:tblBorders, then the w:tblBorders of the table's own style (no basedOn chain, no
// conditional formats). `w:start`/`w:end` count as left/right.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xml/element.h"

namespace velmora::three_line_table {

// The border judgement of one table.
struct TableLineSample {
  int rows = 0;                  // w:tr children (at least 2)
  int cols = 0;                  // w:tc children of the first row (a spanning cell counts once)
  bool has_top = false;          // some first-row cell shows a top rule
  bool has_bottom = false;       // some last-row cell shows a bottom rule
  bool has_header_line = false;  // every header rule row shows a rule along its lower edge
  std::vector<int> header_rows;  // rows under which a header rule belongs, from 1, never empty
  bool has_vertical = false;     // some vertical edge is drawn (cell sides, outer sides, insideV)
  bool has_inside_h = false;     // some edge between rows is drawn, header rules aside
  bool three_line = false;       // top, bottom and header rules, no vertical, no inside lines
  // Position among all tables of the document part, from 1 (tables of fewer than two rows
  // are skipped but keep their number). Set only by sample_table_lines.
  std::optional<int> index;
};

// One table converted by apply_three_line_tables.
struct ConvertedTableInfo {
  int index = 0;  // number of the conversion in this call, from 1
  int rows = 0;
  int cols = 0;
  std::vector<int> header_rows;  // from 1, ascending
  // First w:p of the first cell (of the first header rule row) that has one; where the
  // fixer hangs the table's change comment. Points into the rewritten tree; may be null.
  xml::Element* anchor = nullptr;
};

// Root of the package's word/styles.xml, or null when the file is missing, is not a ZIP
// archive, lacks the part, or the part is not valid UTF-8 XML. Never throws for these.
std::unique_ptr<xml::Element> _load_styles_root(const std::string& src_path);

// One sample per data table below `root` (a parsed document part): every w:tbl with at least
// two rows, in document order, nested tables and tables in text boxes included, each with
// `index`, except fill-in forms (no top rule and no vertical line: a cover's underlined
// fields), which apply_three_line_tables leaves alone as well.
//
// Edges are judged as Word draws them: a cell's own left/right decides its vertical sides
// before the table's outer sides or insideV; an edge between two rows is the upper cell's
// bottom, else the table's insideH, or the lower cell's top.
// `styles_root` is what _load_styles_root gave for the same package (may be null). Reads only.
std::vector<TableLineSample> sample_table_lines(const xml::Element& root,
                                                const xml::Element* styles_root = nullptr);
// The same for a caller that has walked the part already: `tables` is every w:tbl under the
// root, in document order (as root.descendants(w:tbl) gives them).
std::vector<TableLineSample> sample_table_lines(const std::vector<xml::Element*>& tables,
                                                const xml::Element* styles_root);

// Turns every data table of `root` that is not yet a three-line table into one, in place:
// top and bottom rules of 1.5 pt at table level, vertical and inside lines switched off,
// row border exceptions and cell borders cleared (diagonals kept), and a 0.75 pt rule under
// each header rule row. Left as they are: tables without w:tblPr, of fewer than two rows,
// already three-line, or showing no border at all (layout tables). Every element written
// goes to its schema position. A table of one column (a box round a note or a listing) is
// no data table and stays as drawn. Returns (number converted, one record per conversion).
// `tables` are the tables of `root` to judge, in document order (an outer table before those
// nested in it), when the caller has them at hand; without, every w:tbl below `root`.
std::pair<int, std::vector<ConvertedTableInfo>> apply_three_line_tables(
    xml::Element& root, const xml::Element* styles_root, const std::vector<xml::Element*>& tables);
std::pair<int, std::vector<ConvertedTableInfo>> apply_three_line_tables(
    xml::Element& root, const xml::Element* styles_root = nullptr);

}  // namespace velmora::three_line_table
