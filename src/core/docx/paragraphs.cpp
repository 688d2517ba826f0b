#include "core/docx/paragraphs.h"

#include "core/docx/headings.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/styles.h"

namespace velmora::docxutils {

namespace {

// Shared names: comparing one with an element's name compares two pointers.
const xml::Name& txbx_tag() {
  static const xml::Name t = w("txbxContent");
  return t;
}

// A text box anchored in a paragraph (Word writes it twice, as the primary and the fallback
// form of alternate content) holds paragraphs of its own; its text is theirs, not the anchor's.
void collect_text(const xml::Element* e, const xml::Name& t_tag, std::string& out) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    const xml::Element* c = e->child(i);
    if (c->tag == txbx_tag()) continue;
    if (c->tag == t_tag) out += c->text;
    // A w:t holds only text, but walk its children anyway for odd producers.
    if (c->child_count()) collect_text(c, t_tag, out);
  }
}

void collect_text_elems(xml::Element* e, const xml::Name& t_tag,
                        std::vector<xml::Element*>& out) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    xml::Element* c = e->child(i);
    if (c->tag == txbx_tag()) continue;
    if (c->tag == t_tag) out.push_back(c);
    if (c->child_count()) collect_text_elems(c, t_tag, out);
  }
}

bool draws_line(const xml::Element* border) {
  auto v = border->get(w("val"));
  if (!v || v->empty()) return false;
  std::string l = text::lower(*v);
  return l != "none" && l != "nil";
}

}  // namespace

namespace {

struct Tags {
  xml::Name p = w("p"), r = w("r"), t = w("t"), tbl = w("tbl"), ppr = w("pPr"),
            pstyle = w("pStyle"), val = w("val"), rpr = w("rPr"), drawing = w("drawing"),
            pict = w("pict"), txbx = w("txbxContent"), numpr = w("numPr"),
            numid = w("numId"), fldchar = w("fldChar"), instr = w("instrText"),
            outline = w("outlineLvl");
  // What a paragraph shows besides its text (ParaContent).
  xml::Name object = w("object"), br = w("br"), type = w("type"), fld_simple = w("fldSimple"),
            instr_attr = w("instr"), sect = w("sectPr"), break_before = w("pageBreakBefore");
  static constexpr const char* kMc = "{http://schemas.openxmlformats.org/markup-compatibility/2006}";
  static constexpr const char* kWpd =
      "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}";
  static constexpr const char* kVml = "{urn:schemas-microsoft-com:vml}";
  static constexpr const char* kMath = "{http://schemas.openxmlformats.org/officeDocument/2006/math}";
  xml::Name fallback = std::string(kMc) + "Fallback", anchor = std::string(kWpd) + "anchor",
            inline_ = std::string(kWpd) + "inline",
            pic = "{http://schemas.openxmlformats.org/drawingml/2006/picture}pic",
            chart = "{http://schemas.openxmlformats.org/drawingml/2006/chart}chart",
            wsp = "{http://schemas.microsoft.com/office/word/2010/wordprocessingShape}wsp",
            wgp = "{http://schemas.microsoft.com/office/word/2010/wordprocessingGroup}wgp",
            wpc = "{http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas}wpc",
            dgm = "{http://schemas.openxmlformats.org/drawingml/2006/diagram}relIds",
            imagedata = std::string(kVml) + "imagedata", vtextbox = std::string(kVml) + "textbox",
            vshape = std::string(kVml) + "shape", vrect = std::string(kVml) + "rect",
            vroundrect = std::string(kVml) + "roundrect", voval = std::string(kVml) + "oval",
            vline = std::string(kVml) + "line", vpolyline = std::string(kVml) + "polyline",
            vgroup = std::string(kVml) + "group", math = std::string(kMath) + "oMath",
            math_para = std::string(kMath) + "oMathPara",
            ole = "{urn:schemas-microsoft-com:office:office}OLEObject", prog_id = "ProgID";
};

// A run that holds only a field's begin/separate/end mark or its code shows nothing: the
// paragraph's text starts in a later run, and its size is what the reader sees. The fixer
// leaves such runs alone, so reading them would report a size no fix can clear.
bool is_field_code_run(const xml::Element* r, const Tags& t) {
  bool field = false;
  for (std::size_t i = 0; i < r->child_count(); ++i) {
    const xml::Name& tag = r->child(i)->tag;
    if (tag == t.rpr) continue;
    if (tag != t.fldchar && tag != t.instr) return false;
    field = true;
  }
  return field;
}

const Tags& tags() {
  static const Tags t;
  return t;
}

bool names_toc(std::string_view code) {
  for (std::size_t i = 0; i + 3 <= code.size(); ++i)
    if ((code[i] | 0x20) == 't' && (code[i + 1] | 0x20) == 'o' && (code[i + 2] | 0x20) == 'c') return true;
  return false;
}

// One walk of a paragraph's own subtree gives its text (as paragraph_text reads it) and what
// else it shows. A text box's paragraphs are records of their own; the fallback copy of
// alternate content repeats its primary form, so only its text is read, never its objects.
// Inside a shape or an embedded object, pictures are part of that shape or object.
void collect_own(const xml::Element* e, const Tags& t, ParagraphRecord& rec, bool facts,
                 bool in_shape = false) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    const xml::Element* c = e->child(i);
    const xml::Name& tag = c->tag;
    if (tag == t.txbx) continue;
    if (tag == t.t) rec.text += c->text;
    bool shape = in_shape;
    bool read_facts = facts;
    if (facts) {
      if (tag == t.fallback) {
        read_facts = false;
      } else if (tag == t.br) {
        if (c->get_or(t.type) == "page") rec.content |= HAS_PAGE_BREAK;
      } else if (tag == t.instr) {
        if (names_toc(c->text)) rec.content |= HAS_TOC_FIELD;
      } else if (tag == t.fld_simple) {
        if (names_toc(c->get_or(t.instr_attr))) rec.content |= HAS_TOC_FIELD;
      } else if (tag == t.anchor) {
        if (rec.content & HAS_FLOATING) rec.content |= HAS_FLOATING_SET;
        rec.content |= HAS_FLOATING;
      } else if (tag == t.inline_) {
        rec.content |= HAS_INLINE_DRAWING;
      } else if (tag == t.pict) {
        // A VML object floats when its shape is positioned absolutely; else it sits in the line.
        for (std::size_t k = 0; k < c->child_count(); ++k) {
          const xml::Element* shape = c->child(k);
          if (shape->local() == "shapetype") continue;
          const std::string style = text::lower(text::remove_space(shape->get_or("style")));
          if (!text::contains(style, "position:absolute")) rec.content |= HAS_INLINE_DRAWING;
          break;
        }
      } else if (tag == t.math_para) {
        rec.content |= HAS_MATH_PARA | HAS_MATH;
      } else if (tag == t.math) {
        rec.content |= HAS_MATH;
      } else if (tag == t.object) {
        // What an object shows is its own preview: an equation, or some other embedded thing.
        const xml::Element* ole = c->find(t.ole);
        const std::string prog = ole ? text::lower(ole->get_or(t.prog_id)) : std::string();
        const bool equation = text::starts_with(prog, "equation") || text::contains(prog, "mathtype") ||
                              text::contains(prog, "dsmt");
        rec.content |= equation ? HAS_EQUATION_OBJECT : HAS_OBJECT | HAS_INLINE_DRAWING;
        shape = true;
      } else if (tag == t.wsp || tag == t.wgp || tag == t.wpc || tag == t.dgm) {
        if (!in_shape) rec.content |= tag == t.wsp ? HAS_SHAPE : HAS_SHAPE | HAS_DRAWING_GROUP;
        shape = true;
      } else if (tag == t.pic || tag == t.chart) {
        if (!in_shape) rec.content |= HAS_PICTURE;
      } else if (tag == t.vshape || tag == t.vrect || tag == t.vroundrect || tag == t.voval ||
                 tag == t.vline || tag == t.vpolyline || tag == t.vgroup) {
        if (!in_shape) {
          // A VML shape that only frames an image is a picture; anything else draws.
          bool image = false, box = false;
          for (std::size_t k = 0; k < c->child_count(); ++k) {
            image = image || c->child(k)->tag == t.imagedata;
            box = box || c->child(k)->tag == t.vtextbox;
          }
          rec.content |= image && !box && tag == t.vshape ? HAS_PICTURE
                         : tag == t.vgroup                   ? HAS_SHAPE | HAS_DRAWING_GROUP
                                                             : HAS_SHAPE;
        }
        shape = true;
      }
    }
    // A w:t holds only text, but walk its children anyway for odd producers.
    if (c->child_count()) collect_own(c, t, rec, read_facts, shape);
  }
}

// The first run below `e` (document order) that holds no drawing and is no field-code run,
// outside text boxes.
const xml::Element* first_text_run(const xml::Element* e, const Tags& t) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    const xml::Element* c = e->child(i);
    if (c->tag == t.txbx) continue;
    if (c->tag == t.r && !c->find_descendant(t.drawing) && !c->find_descendant(t.pict) &&
        !is_field_code_run(c, t))
      return c;
    if (c->child_count())
      if (const xml::Element* r = first_text_run(c, t)) return r;
  }
  return nullptr;
}

// One pre-order walk (the order of descendants()), carrying whether it is inside a table or
// a text box, so a large paper is read once rather than once per question.
void collect_paragraphs(xml::Element* e, bool in_table, bool in_box, const Tags& t,
                        std::vector<ParagraphRecord>& out);

// The walk's step for one child `c` of an element: its record when it is a paragraph, then
// its subtree.
void collect_child(xml::Element* c, bool in_table, bool in_box, const Tags& t,
                   std::vector<ParagraphRecord>& out) {
  if (c->tag == t.p) {
    ParagraphRecord rec;
    rec.elem = c;
    collect_own(c, t, rec, true);
    if (const xml::Element* ppr = c->find(t.ppr)) {
      if (const xml::Element* ps = ppr->find(t.pstyle)) rec.style = ps->get(t.val);
      rec.pPr = _ppr_to_dict(ppr);
      if (const xml::Element* np = ppr->find(t.numpr))
        if (const xml::Element* ni = np->find(t.numid)) rec.numId = ni->get(t.val);
      if (const xml::Element* ol = ppr->find(t.outline)) rec.outlineLvl = ol->get(t.val);
      if (ppr->find(t.sect)) rec.content |= HAS_SECTION_BREAK;
      if (const xml::Element* bb = ppr->find(t.break_before)) {
        const std::string v = bb->get_or(t.val);
        if (v != "0" && v != "false" && v != "off") rec.content |= HAS_BREAK_BEFORE;
      }
    }
    if (const xml::Element* r = first_text_run(c, t)) rec.rpr = _rpr_to_dict(r->find(t.rpr));
    rec.in_table = in_table;
    rec.in_text_box = in_box;
    out.push_back(std::move(rec));
  }
  if (c->child_count())
    collect_paragraphs(c, in_table || c->tag == t.tbl, in_box || c->tag == t.txbx, t, out);
}

void collect_paragraphs(xml::Element* e, bool in_table, bool in_box, const Tags& t,
                        std::vector<ParagraphRecord>& out) {
  for (std::size_t i = 0; i < e->child_count(); ++i) collect_child(e->child(i), in_table, in_box, t, out);
}

// An element with this many children (a document body) has them read side by side.
constexpr std::size_t kWide = 512;

// The records of the children of `e`, read in runs on several threads and joined in order:
// the same records as collect_paragraphs(e, ...). False (and `out` as it was) when a run
// could not finish.
bool collect_wide(xml::Element* e, bool in_table, bool in_box, const Tags& t,
                  std::vector<ParagraphRecord>& out) {
  const std::size_t n = e->child_count();
  const std::size_t runs = std::min<std::size_t>(std::size_t{usable_cores()} * 4, n / 128);
  if (runs < 2) return false;
  std::vector<std::vector<ParagraphRecord>> got(runs);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&]() {
    for (std::size_t k; (k = next.fetch_add(1)) < runs;) {
      try {
        for (std::size_t i = n * k / runs, to = n * (k + 1) / runs; i < to; ++i)
          collect_child(e->child(i), in_table, in_box, t, got[k]);
      } catch (...) {
        failed = true;  // read again on this thread, where the error surfaces
      }
    }
  };
  run_on_threads(std::min<std::size_t>(usable_cores(), runs), work);
  if (failed) return false;
  std::size_t total = out.size();
  for (const auto& g : got) total += g.size();
  out.reserve(total);
  for (auto& g : got)
    for (ParagraphRecord& r : g) out.push_back(std::move(r));
  return true;
}

}  // namespace

std::string paragraph_text(const xml::Element& p) {
  std::string out;
  collect_text(&p, tags().t, out);
  return out;
}

std::vector<xml::Element*> own_text_elements(xml::Element& p) {
  std::vector<xml::Element*> out;
  collect_text_elems(&p, tags().t, out);
  return out;
}

std::vector<ParagraphRecord> paragraphs(const xml::Element& root) {
  std::vector<ParagraphRecord> out;
  // The walk hands out non-const element pointers in the records, as descendants() does.
  xml::Element* r = const_cast<xml::Element*>(&root);
  const Tags& t = tags();
  // A large document's body is read on several threads; everything else in one walk.
  for (std::size_t i = 0; i < r->child_count(); ++i) {
    xml::Element* c = r->child(i);
    if (c->child_count() >= kWide && c->tag != t.p &&
        collect_wide(c, c->tag == t.tbl, c->tag == t.txbx, t, out))
      continue;
    collect_child(c, false, false, t, out);
  }
  return out;
}

namespace {

MarginRecord margins_of(const xml::Element* sect) {
  MarginRecord m;
  if (!sect) return m;
  if (const xml::Element* sz = sect->find(w("pgSz"))) {
    m.page_w = sz->get(w("w"));
    m.page_h = sz->get(w("h"));
  }
  const xml::Element* pg = sect->find(w("pgMar"));
  if (!pg) return m;
  // A margin no document Word saved holds is not written.
  m.top = paper_text(pg->get(w("top")), PaperNumber::TopMargin);
  m.bottom = paper_text(pg->get(w("bottom")), PaperNumber::TopMargin);
  m.left = paper_text(pg->get(w("left")), PaperNumber::Margin);
  m.right = paper_text(pg->get(w("right")), PaperNumber::Margin);
  m.header = paper_text(pg->get(w("header")), PaperNumber::Margin);
  m.footer = paper_text(pg->get(w("footer")), PaperNumber::Margin);
  m.gutter = paper_text(pg->get(w("gutter")), PaperNumber::Margin);
  return m;
}

}  // namespace

bool is_contents_styled(const ParagraphRecord& rec, const StyleTable* styles) {
  if (!rec.style) return false;
  const StyleRecord* st = styles ? styles->get(*rec.style) : nullptr;
  return is_contents_style(*rec.style, st && st->name ? *st->name : "");
}

MarginRecord margins(const xml::Element& root) {
  return margins_of(root.find_descendant(w("sectPr")));
}

MarginRecord last_margins(const xml::Element& root) {
  // Word writes the last section's properties as the last child of w:body; nothing can
  // follow them in document order, so the whole tree need not be walked.
  if (const xml::Element* body = root.tag == w("body") ? &root : root.find(w("body"))) {
    const std::size_t n = body->child_count();
    if (n > 0 && body->child(n - 1)->tag == w("sectPr")) return margins_of(body->child(n - 1));
  }
  const auto all = root.descendants(w("sectPr"));
  return margins_of(all.empty() ? nullptr : all.back());
}

TableBorderRecord table_borders(const xml::Element& tbl) {
  TableBorderRecord rec;
  const xml::Element* pr = tbl.find(w("tblPr"));
  const xml::Element* b = pr ? pr->find(w("tblBorders")) : nullptr;
  if (b) {
    auto side = [&](const char* name, OptStr& dst) {
      const xml::Element* e = b->find(w(name));
      if (e && draws_line(e)) dst = e->get(w("val"));
    };
    side("top", rec.top);
    side("left", rec.left);
    side("bottom", rec.bottom);
    side("right", rec.right);
    side("insideH", rec.insideH);
    side("insideV", rec.insideV);
  }
  return rec;
}

std::vector<TableBorderRecord> tables(const xml::Element& root) {
  std::vector<TableBorderRecord> out;
  for (const xml::Element* tbl : root.descendants(w("tbl"))) out.push_back(table_borders(*tbl));
  return out;
}

}  // namespace velmora::docxutils
