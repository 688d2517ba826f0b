#include "core/docx/paragraphs.h"

#include <unordered_set>

#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"

namespace velmora::docxutils {

namespace {

bool has_drawing(const xml::Element* run) {
  return run->find_descendant(w("drawing")) || run->find_descendant(w("pict"));
}

void collect_text(const xml::Element* e, const std::string& t_tag, std::string& out) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    const xml::Element* c = e->child(i);
    if (c->tag == t_tag) out += c->text;
    // A w:t holds only text, but walk its children anyway for odd producers.
    if (c->child_count()) collect_text(c, t_tag, out);
  }
}

bool draws_line(const xml::Element* border) {
  auto v = border->get(w("val"));
  if (!v || v->empty()) return false;
  std::string l = text::lower(*v);
  return l != "none" && l != "nil";
}

}  // namespace

std::vector<ParagraphRecord> paragraphs(const xml::Element& root) {
  const std::string p_tag = w("p"), r_tag = w("r"), t_tag = w("t"), tbl_tag = w("tbl");
  std::unordered_set<const xml::Element*> in_table;
  for (const xml::Element* tbl : root.descendants(tbl_tag))
    for (const xml::Element* p : tbl->descendants(p_tag)) in_table.insert(p);

  std::vector<ParagraphRecord> out;
  for (xml::Element* p : root.descendants(p_tag)) {
    ParagraphRecord rec;
    rec.elem = p;
    collect_text(p, t_tag, rec.text);
    if (const xml::Element* ppr = p->find(w("pPr"))) {
      if (const xml::Element* ps = ppr->find(w("pStyle"))) rec.style = ps->get(w("val"));
      rec.pPr = _ppr_to_dict(ppr);
    }
    for (const xml::Element* r : p->descendants(r_tag)) {
      if (has_drawing(r)) continue;
      rec.rpr = _rpr_to_dict(r->find(w("rPr")));
      break;
    }
    rec.in_table = in_table.count(p) > 0;
    out.push_back(std::move(rec));
  }
  return out;
}

MarginRecord margins(const xml::Element& root) {
  MarginRecord m;
  const xml::Element* sect = root.find_descendant(w("sectPr"));
  if (!sect) return m;
  const xml::Element* pg = sect->find(w("pgMar"));
  if (!pg) return m;
  m.top = pg->get(w("top"));
  m.bottom = pg->get(w("bottom"));
  m.left = pg->get(w("left"));
  m.right = pg->get(w("right"));
  m.header = pg->get(w("header"));
  m.footer = pg->get(w("footer"));
  m.gutter = pg->get(w("gutter"));
  return m;
}

std::vector<TableBorderRecord> tables(const xml::Element& root) {
  std::vector<TableBorderRecord> out;
  for (const xml::Element* tbl : root.descendants(w("tbl"))) {
    TableBorderRecord rec;
    const xml::Element* pr = tbl->find(w("tblPr"));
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
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace velmora::docxutils
