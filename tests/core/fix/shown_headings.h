// What a reader of a package sees of each paragraph, as far as headings go: the number Word
// draws in front of it (computed from the numbering part, as Word counts) followed by its own
// text, its style and the outline level it stands at in Word's navigation pane.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/fix/para_access.h"
#include "core/structure/structure.h"

namespace velmora::testing {

struct ShownPara {
  std::string shown;        // Word's number and its gap, then the paragraph's own text
  std::string number;       // Word's number alone ("" when it draws none)
  std::string style;        // the paragraph's style id ("" when it names none)
  int outline = 9;          // 0 … 8; 9 body text
};

struct ShownPaper {
  std::vector<ShownPara> paras;
  structure::Reading reading;  // with the package's styles and numbering
};

// The outline level a paragraph stands at: its own w:outlineLvl, else its style chain's.
inline int outline_level_of(const xml::Element& p, const docxutils::StyleTable& styles) {
  using docxutils::w;
  docxutils::OptStr sid;
  if (const xml::Element* ppr = p.find(w("pPr"))) {
    if (const xml::Element* ol = ppr->find(w("outlineLvl")))
      if (auto v = text::parse_int(ol->get_or(w("val")))) return static_cast<int>(*v);
    if (const xml::Element* ps = ppr->find(w("pStyle"))) sid = ps->get(w("val"));
  }
  std::set<std::string> seen;
  while (docxutils::non_empty(sid) && seen.insert(*sid).second) {
    const docxutils::StyleRecord* rec = styles.get(sid);
    if (rec == nullptr) break;
    if (rec->outlineLvl)
      if (auto v = text::parse_int(*rec->outlineLvl)) return static_cast<int>(*v);
    sid = rec->basedOn;
  }
  return 9;
}

inline ShownPaper shown_paper(const std::string& docx) {
  docxutils::Loaded doc = docxutils::load(docx);
  const auto styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
  const docxutils::StyleTable styles = docxutils::styles_from_root(styles_root.get());
  const auto numbering = docxutils::load_numbering_root(*doc.pkg);
  const std::vector<docxutils::ParagraphRecord> recs = docxutils::paragraphs(*doc.root);
  std::vector<xml::Element*> elems;
  for (const auto& r : recs) elems.push_back(r.elem);
  const auto labels = docxutils::list_labels(elems, numbering.get(), styles);
  ShownPaper out;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    ShownPara sp;
    sp.number = labels[i] ? labels[i]->number : "";
    sp.shown = (labels[i] ? labels[i]->text() : "") + text::strip(recs[i].text);
    sp.style = recs[i].style.value_or("");
    sp.outline = outline_level_of(*recs[i].elem, styles);
    out.paras.push_back(std::move(sp));
  }
  out.reading = structure::read(recs, &styles, numbering.get());
  return out;
}

}  // namespace velmora::testing
