#include "core/tables/three_line_table.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <unordered_set>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/package.h"

namespace velmora::three_line_table {

namespace {

using xml::Element;

// Widths in eighths of a point, the unit of w:sz.
constexpr int THICK_SZ = 12;  // 1.5 pt: top and bottom rules
constexpr int THIN_SZ = 6;    // 0.75 pt: header rules

// A row whose texts are all this short reads as a header row; data rows run longer.
constexpr std::size_t HDR_CELL_MAXLEN = 12;

constexpr std::array<std::string_view, 8> TBL_BORDER_ORDER = {"top", "start", "left",    "bottom",
                                                              "end", "right", "insideH", "insideV"};
constexpr std::array<std::string_view, 10> TCPR_BORDER_ORDER = {
    "top", "start", "left", "bottom", "end", "right", "insideH", "insideV", "tl2br", "tr2bl"};
constexpr std::array<std::string_view, 2> DIAGONAL_SIDES = {"tl2br", "tr2bl"};

// Children that the schema places after the border box. The tracked-change records come
// last in both property sets; leaving them out would put a new box after them and Word
// would call the file damaged.
const std::vector<std::string_view> TBLPR_AFTER_BORDERS = {
    "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption", "tblDescription", "tblPrChange"};
const std::vector<std::string_view> TCPR_AFTER_BORDERS = {
    "shd",      "noWrap",  "tcMar",   "textDirection", "tcFitText", "vAlign",
    "hideMark", "headers", "cellIns", "cellDel",       "cellMerge", "tcPrChange"};

xml::Name _q(std::string_view name) { return docxutils::w(name); }

using Reading = std::optional<std::string>;

// The reading of one side of a border box. Strict documents and newer producers write the
// logical `start`/`end` for left/right, so each pair answers for the same side.
Reading _read_border(const Element* box, std::string_view side) {
  if (box == nullptr) return std::nullopt;
  const std::string tag = _q(side);
  const std::string alias = side == "left" ? _q("start") : side == "right" ? _q("end") : "";
  for (std::size_t i = 0; i < box->child_count(); ++i) {
    const Element* c = box->child(i);
    if (c->tag == tag || (!alias.empty() && c->tag == alias)) {
      std::string val = c->get_or(_q("val"));
      return val.empty() ? std::string("single") : val;
    }
  }
  return std::nullopt;
}

// Width and colour play no part: Word draws a w:sz="0" single border as a hairline.
bool _border_visible(const Reading& border) {
  if (!border) return false;
  const std::string v = text::lower(*border);
  return v != "nil" && v != "none";
}

const Element* _table_style_borders(const Element* styles_root, const Element* tblPr) {
  if (styles_root == nullptr || tblPr == nullptr) return nullptr;
  const Element* ts = tblPr->find(_q("tblStyle"));
  if (ts == nullptr) return nullptr;
  const std::string sid = ts->get_or(_q("val"));
  if (sid.empty()) return nullptr;
  const std::string style_id_attr = _q("styleId");
  for (const Element* st : styles_root->findall(_q("style"))) {
    if (st->get(style_id_attr) != sid) continue;
    if (const Element* stpr = st->find(_q("tblPr"))) return stpr->find(_q("tblBorders"));
  }
  return nullptr;
}

const Element* _row_ex_box(const Element* row_el) {
  const Element* ex = row_el->find(_q("tblPrEx"));
  return ex == nullptr ? nullptr : ex->find(_q("tblBorders"));
}

const Element* _tc_box(const Element* tcPr) {
  return tcPr == nullptr ? nullptr : tcPr->find(_q("tcBorders"));
}

const Element* _tbl_box(const Element* tblPr) {
  return tblPr == nullptr ? nullptr : tblPr->find(_q("tblBorders"));
}

// The first source holding the side decides, visible or not.
Reading _effective_border(const Element* tblPr, const Element* style_box, const Element* tcPr,
                          std::string_view side, const Element* row_box = nullptr) {
  if (Reading r = _read_border(_tc_box(tcPr), side)) return r;
  if (Reading r = _read_border(row_box, side)) return r;
  if (Reading r = _read_border(_tbl_box(tblPr), side)) return r;
  return _read_border(style_box, side);
}

std::vector<const Element*> _row_tc_prs(const Element* row_el) {
  std::vector<const Element*> out;
  for (const Element* tc : row_el->findall(_q("tc"))) out.push_back(tc->find(_q("tcPr")));
  return out;
}

Element* _row_anchor_p(const Element* row_el) {
  for (const Element* tc : row_el->findall(_q("tc"))) {
    if (Element* p = tc->find(_q("p"))) return p;
  }
  return nullptr;
}

std::string _row_vmerge_state(const Element* row_el) {
  bool any = false;
  for (const Element* tcPr : _row_tc_prs(row_el)) {
    if (tcPr == nullptr) continue;
    const Element* vm = tcPr->find(_q("vMerge"));
    if (vm == nullptr) continue;
    const std::string val = vm->get_or(_q("val"));
    if (val == "restart") return "restart";
    any = true;
  }
  return any ? "continue" : "";
}

bool _row_looks_header(const Element* row_el) {
  std::size_t longest = 0;
  bool any = false;
  for (const Element* tc : row_el->findall(_q("tc"))) {
    std::string joined;
    for (const Element* t : tc->descendants(_q("t"))) joined += t->text;
    const std::string stripped = text::strip(joined);
    if (stripped.empty()) continue;
    any = true;
    longest = std::max(longest, text::length(stripped));
  }
  return any && longest <= HDR_CELL_MAXLEN;
}

// 0-based rows under which a header rule belongs: the last row of each header block. Only
// vertical merges and text length decide.
std::vector<std::size_t> _header_line_rows(const std::vector<Element*>& rows) {
  const std::size_t total = rows.size();
  std::vector<std::string> roles;
  std::vector<bool> looks;
  for (const Element* r : rows) {
    roles.push_back(_row_vmerge_state(r));
    // Only a row in a vertical merge can start or continue a header block, so only such a
    // row's text is read.
    looks.push_back(!roles.back().empty() && _row_looks_header(r));
  }
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 1; i < total; ++i) {
    if (roles[i] == "restart" && looks[i]) starts.push_back(i);
  }
  std::vector<std::size_t> ends;
  for (std::size_t s : starts) {
    std::size_t j = s + 1;
    while (j < total && roles[j] == "continue" && looks[j]) ++j;
    const std::size_t end = j - 1;
    // The last row carries the bottom rule, never a header rule.
    if (end + 1 < total && std::find(ends.begin(), ends.end(), end) == ends.end()) {
      ends.push_back(end);
    }
  }
  std::sort(ends.begin(), ends.end());
  if (ends.empty()) ends.push_back(0);
  return ends;
}

// Whether Word draws a rule along the lower edge of row `r`. An edge between two rows
// takes the upper cell's bottom or the lower cell's top; where the upper cell says
// nothing, the table's insideH answers. The table's `bottom` belongs to the last row only,
// so it never draws a header rule.
bool _lower_edge_drawn(const std::vector<Element*>& rows, std::size_t r, const Element* tblPr,
                       const Element* style_box) {
  const Element* row_box = _row_ex_box(rows[r]);
  const bool last = r + 1 >= rows.size();
  for (const Element* tcPr : _row_tc_prs(rows[r])) {
    Reading own = _read_border(_tc_box(tcPr), "bottom");
    if (!own) {
      own = last ? _effective_border(tblPr, style_box, nullptr, "bottom", row_box)
                 : _effective_border(tblPr, style_box, nullptr, "insideH", row_box);
    }
    if (_border_visible(own)) return true;
  }
  if (!last) {
    for (const Element* tcPr : _row_tc_prs(rows[r + 1])) {
      if (_border_visible(_read_border(_tc_box(tcPr), "top"))) return true;
    }
  }
  return false;
}

// Whether Word draws a vertical edge in `row`: each cell's own left/right decides its side;
// where it says nothing, the table's outer side answers for the first and last cell, and
// its insideV for the edges between cells.
bool _row_draws_vertical(const Element* row, const Element* tblPr, const Element* style_box) {
  const Element* row_box = _row_ex_box(row);
  const std::vector<const Element*> cells = _row_tc_prs(row);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (std::string_view side : {std::string_view("left"), std::string_view("right")}) {
      Reading own = _read_border(_tc_box(cells[i]), side);
      if (!own) {
        const bool outer = side == "left" ? i == 0 : i + 1 == cells.size();
        own = _effective_border(tblPr, style_box, nullptr, outer ? side : "insideV", row_box);
      }
      if (_border_visible(own)) return true;
    }
  }
  return false;
}

std::optional<TableLineSample> _analyze_table(const Element* tbl, const Element* styles_root) {
  const Element* tblPr = tbl->find(_q("tblPr"));
  const std::vector<Element*> rows = tbl->findall(_q("tr"));
  if (rows.size() < 2) return std::nullopt;
  const Element* style_box = _table_style_borders(styles_root, tblPr);

  auto row_shows = [&](const Element* row, std::string_view side) {
    const Element* row_box = _row_ex_box(row);
    for (const Element* tcPr : _row_tc_prs(row)) {
      if (_border_visible(_effective_border(tblPr, style_box, tcPr, side, row_box))) return true;
    }
    return false;
  };

  TableLineSample s;
  s.rows = static_cast<int>(rows.size());
  s.cols = static_cast<int>(rows.front()->findall(_q("tc")).size());
  s.has_top = row_shows(rows.front(), "top");
  s.has_bottom = row_shows(rows.back(), "bottom");
  for (const Element* row : rows) {
    if (_row_draws_vertical(row, tblPr, style_box)) {
      s.has_vertical = true;
      break;
    }
  }
  const std::vector<std::size_t> hdr = _header_line_rows(rows);
  s.has_header_line = true;
  for (std::size_t r : hdr) {
    s.header_rows.push_back(static_cast<int>(r) + 1);
    if (!_lower_edge_drawn(rows, r, tblPr, style_box)) s.has_header_line = false;
  }
  // Inside horizontal lines are the edges between rows that Word draws, header rules aside:
  // a cell's bottom, else the table's insideH, or the next row's top.
  for (std::size_t r = 0; r + 1 < rows.size() && !s.has_inside_h; ++r) {
    if (std::find(hdr.begin(), hdr.end(), r) != hdr.end()) continue;
    s.has_inside_h = _lower_edge_drawn(rows, r, tblPr, style_box);
  }
  s.three_line =
      s.has_top && s.has_bottom && s.has_header_line && !s.has_vertical && !s.has_inside_h;
  return s;
}

// A table that draws no line anywhere lays out a page (a cover's fill-in fields, figures
// side by side); it is no data table and must keep its invisible grid.
bool _shows_any_border(const Element* tbl, const Element* styles_root) {
  const Element* tblPr = tbl->find(_q("tblPr"));
  const Element* style_box = _table_style_borders(styles_root, tblPr);
  static constexpr std::array<std::string_view, 6> SIDES = {"top",   "left",    "bottom",
                                                            "right", "insideH", "insideV"};
  for (const Element* row : tbl->findall(_q("tr"))) {
    const Element* row_box = _row_ex_box(row);
    for (const Element* tcPr : _row_tc_prs(row)) {
      for (std::string_view side : SIDES) {
        if (_border_visible(_effective_border(tblPr, style_box, tcPr, side, row_box))) {
          return true;
        }
      }
      for (std::string_view side : DIAGONAL_SIDES) {
        if (_border_visible(_read_border(_tc_box(tcPr), side))) return true;
      }
    }
  }
  return false;
}

// A cover page's fill-in form (题目 ____ 学号 ____) underlines its fields with cell bottom
// borders, often by switching off the other sides of a grid-styled table cell by cell: as
// resolved, it shows no top rule and no vertical line. A data table, boxed or three-line,
// always opens with a top rule; rewriting a form as one would draw a box round the cover's
// fields and erase its underlines.
bool _is_fill_in_form(const TableLineSample& s) { return !s.has_top && !s.has_vertical; }

// --- writing ---

Element* _ordered_child(Element* parent, std::string_view tag,
                        const std::vector<std::string_view>& after_tags) {
  const std::string qtag = _q(tag);
  if (Element* existing = parent->find(qtag)) return existing;
  std::size_t pos = parent->child_count();
  for (std::size_t i = 0; i < parent->child_count(); ++i) {
    const std::string& t = parent->child(i)->tag;
    if (std::any_of(after_tags.begin(), after_tags.end(),
                    [&](std::string_view a) { return t == _q(a); })) {
      pos = i;
      break;
    }
  }
  return parent->insert(pos, qtag);
}

template <std::size_t N>
std::size_t _rank(const std::array<std::string_view, N>& order, const std::string& tag) {
  for (std::size_t i = 0; i < N; ++i) {
    if (tag == _q(order[i])) return i;
  }
  return 999;
}

// Word declares a file damaged when the sides of a box are out of schema order.
void _sort_border_box(Element* box) {
  const bool cell_box = box->tag == _q("tcBorders");
  std::vector<std::pair<std::size_t, std::unique_ptr<Element>>> kids;
  for (Element* c : box->children()) {
    const std::size_t rank =
        cell_box ? _rank(TCPR_BORDER_ORDER, c->tag) : _rank(TBL_BORDER_ORDER, c->tag);
    kids.emplace_back(rank, box->take(c));
  }
  std::stable_sort(kids.begin(), kids.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& k : kids) box->append(std::move(k.second));
}

void _write_border(Element* box, std::string_view side, std::string_view val, int sz) {
  if (Element* old = box->find(_q(side))) box->remove(old);
  Element* e = box->append(_q(side));
  e->set(_q("val"), val);
  if (val != "nil" && val != "none") {
    e->set(_q("sz"), std::to_string(sz));
    e->set(_q("space"), "0");
    e->set(_q("color"), "auto");
  }
  _sort_border_box(box);
}

bool _is_diagonal(const Element* e) {
  return std::any_of(DIAGONAL_SIDES.begin(), DIAGONAL_SIDES.end(),
                     [&](std::string_view d) { return e->tag == _q(d); });
}

bool _same_tree(const Element& a, const Element& b) {
  if (a.tag != b.tag || a.text != b.text || a.tail != b.tail) return false;
  if (a.attrs.size() != b.attrs.size() || a.child_count() != b.child_count()) return false;
  for (std::size_t i = 0; i < a.attrs.size(); ++i) {
    if (a.attrs[i].name != b.attrs[i].name || a.attrs[i].value != b.attrs[i].value) return false;
  }
  for (std::size_t i = 0; i < a.child_count(); ++i) {
    if (!_same_tree(*a.child(i), *b.child(i))) return false;
  }
  return true;
}

void _rewrite_table(Element* tblPr, const std::vector<Element*>& rows,
                    const std::vector<std::size_t>& hdr) {
  Element* box = _ordered_child(tblPr, "tblBorders", TBLPR_AFTER_BORDERS);
  _write_border(box, "top", "single", THICK_SZ);
  _write_border(box, "bottom", "single", THICK_SZ);
  for (std::string_view side : {"left", "right", "insideH", "insideV"}) {
    _write_border(box, side, "nil", 0);
  }
  // start/end stand for left/right; a visible one left behind would keep the vertical
  // lines and make every later run convert the table again.
  for (std::string_view side : {"start", "end"}) {
    if (box->find(_q(side)) != nullptr) _write_border(box, side, "nil", 0);
  }

  // Old templates repeat a full border set in every row's exceptions; those outrank the
  // table's box, so they must go.
  for (Element* row : rows) {
    Element* ex = row->find(_q("tblPrEx"));
    if (ex == nullptr) continue;
    if (Element* b = ex->find(_q("tblBorders"))) ex->remove(b);
    if (ex->child_count() == 0) row->remove(ex);
  }

  for (Element* row : rows) {
    for (Element* tc : row->findall(_q("tc"))) {
      Element* tcPr = tc->find(_q("tcPr"));
      if (tcPr == nullptr) continue;
      Element* cb = tcPr->find(_q("tcBorders"));
      if (cb == nullptr) continue;
      bool has_diag = false;
      for (const Element* c : cb->children()) has_diag = has_diag || _is_diagonal(c);
      if (!has_diag) {
        tcPr->remove(cb);
        continue;
      }
      for (Element* c : cb->children()) {
        if (!_is_diagonal(c)) cb->remove(c);
      }
      _sort_border_box(cb);
    }
  }

  for (std::size_t r : hdr) {
    for (Element* tc : rows[r]->findall(_q("tc"))) {
      Element* tcPr = tc->find(_q("tcPr"));
      if (tcPr == nullptr) tcPr = tc->insert(0, _q("tcPr"));
      Element* cb = _ordered_child(tcPr, "tcBorders", TCPR_AFTER_BORDERS);
      _write_border(cb, "bottom", "single", THIN_SZ);
    }
  }
}

}  // namespace

std::unique_ptr<xml::Element> _load_styles_root(const std::string& src_path) {
  try {
    const docxutils::Package pkg(src_path);
    return docxutils::_read_zip_xml(pkg, "word/styles.xml");
  } catch (const std::exception&) {
    // Without the styles part the analysis simply runs without the style source.
    return nullptr;
  }
}

std::vector<TableLineSample> sample_table_lines(const xml::Element& root,
                                                const xml::Element* styles_root) {
  return sample_table_lines(root.descendants(_q("tbl")), styles_root);
}

std::vector<TableLineSample> sample_table_lines(const std::vector<xml::Element*>& tables,
                                                const xml::Element* styles_root) {
  docxutils::reg_ns();
  // Judging a table only reads it, so a paper's tables are judged side by side.
  std::vector<std::optional<TableLineSample>> judged(tables.size());
  for_chunks(tables.size(), 4, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) judged[i] = _analyze_table(tables[i], styles_root);
  });
  std::vector<TableLineSample> out;
  int number = 0;
  for (std::optional<TableLineSample>& s : judged) {
    ++number;
    // A fill-in form is no data table: the rewrite leaves it alone, so judging it would
    // report the same table on every run.
    if (!s || _is_fill_in_form(*s)) continue;
    s->index = number;
    out.push_back(std::move(*s));
  }
  return out;
}

std::pair<int, std::vector<ConvertedTableInfo>> apply_three_line_tables(
    xml::Element& root, const xml::Element* styles_root) {
  // Collected first: the rewrite neither adds nor removes tables, so every pointer stays
  // valid and each table is visited once, an outer table before those nested in it.
  return apply_three_line_tables(root, styles_root, root.descendants(_q("tbl")));
}

std::pair<int, std::vector<ConvertedTableInfo>> apply_three_line_tables(
    xml::Element& /*root*/, const xml::Element* styles_root, const std::vector<xml::Element*>& tables) {
  docxutils::reg_ns();
  // Judging only reads a table, so every table is judged first, side by side; the rewrites
  // follow one by one in document order. A table inside one already rewritten is judged
  // again when its turn comes, and a judgement that failed fails there, so the outcome is
  // that of judging each table just before its rewrite.
  struct Judged {
    std::optional<TableLineSample> sample;
    std::exception_ptr failed;
  };
  std::vector<Judged> judged(tables.size());
  for_chunks(tables.size(), 4, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      try {
        judged[i].sample = _analyze_table(tables[i], styles_root);
      } catch (...) {
        judged[i].failed = std::current_exception();
      }
    }
  });
  std::unordered_set<const Element*> rewritten;
  auto inside_rewritten = [&](const Element* tbl) {
    for (const Element* a = tbl->parent(); a != nullptr; a = a->parent())
      if (rewritten.count(a)) return true;
    return false;
  };
  std::vector<ConvertedTableInfo> infos;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    Element* tbl = tables[i];
    Element* tblPr = tbl->find(_q("tblPr"));
    const std::vector<Element*> rows = tbl->findall(_q("tr"));
    if (tblPr == nullptr || rows.size() < 2) continue;
    // Judged once: the sample answers both whether the table conforms and whether it is a form.
    std::optional<TableLineSample> sample;
    if (!rewritten.empty() && inside_rewritten(tbl)) {
      sample = _analyze_table(tbl, styles_root);
    } else {
      if (judged[i].failed) std::rethrow_exception(judged[i].failed);
      sample = std::move(judged[i].sample);
    }
    if (!sample || sample->three_line) continue;
    if (!_shows_any_border(tbl, styles_root)) continue;
    if (_is_fill_in_form(*sample)) continue;
    // A table of one column is a box round a text (a note, a code listing, an algorithm), not
    // a table of data: it has no columns to rule, and its box is what its author drew.
    if (sample->cols <= 1) continue;

    const std::vector<std::size_t> hdr = _header_line_rows(rows);
    const std::unique_ptr<Element> before = tbl->clone();
    rewritten.insert(tbl);
    _rewrite_table(tblPr, rows, hdr);
    // Parts of a table the judgement cannot see (cells inside content controls) can keep
    // it from passing after the rewrite; a rewrite that changed nothing converted nothing.
    if (_same_tree(*before, *tbl)) continue;

    ConvertedTableInfo info;
    info.index = static_cast<int>(infos.size()) + 1;
    info.rows = static_cast<int>(rows.size());
    info.cols = static_cast<int>(rows.front()->findall(_q("tc")).size());
    for (std::size_t r : hdr) info.header_rows.push_back(static_cast<int>(r) + 1);
    info.anchor = _row_anchor_p(rows[hdr.front()]);
    infos.push_back(info);
  }
  const int count = static_cast<int>(infos.size());
  return {count, std::move(infos)};
}

}  // namespace velmora::three_line_table
