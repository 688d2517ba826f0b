#include "core/fix/images.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/schema_order.h"
#include "core/docx/values.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"
#include "core/docx/paper_numbers.h"
#include "core/profile/format_profile.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

std::string wp(std::string_view local) { return docxutils::WPR + std::string(local); }
std::string a(std::string_view local) { return docxutils::AR + std::string(local); }
std::string pic(std::string_view local) { return docxutils::PICR + std::string(local); }


// A profile margin in EMU, or nullopt when the profile gives none.
std::optional<long long> profile_margin(const Json& page, std::string_view key) {
  const Json* v = docxutils::find_value(page, key);
  if (!docxutils::asks(v)) return std::nullopt;
  std::optional<double> cm;
  if (v->is_number()) cm = v->get<double>();
  else if (v->is_string()) cm = text::parse_float(v->get<std::string>());
  else if (v->is_boolean()) cm = 1.0;
  if (!cm || !std::isfinite(*cm))
    throw Error("FixError", "格式画像中的页边距 " + std::string(key) + " 不是数字，未处理图片");
  return static_cast<long long>(docxutils::round_half_even(*cm * docxutils::EMU_PER_CM));
}

xml::Element* container_of(const xml::Element* drawing) {
  for (xml::Element* c : drawing->children())
    if (c->tag == wp("inline") || c->tag == wp("anchor")) return c;
  return nullptr;
}

const std::string CHART_NS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const std::string VML_NS = "urn:schemas-microsoft-com:vml";
const std::string MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A drawing that shows a picture or a chart. Text boxes, shapes, groups, canvases and diagrams
// are laid out by their author around the text and are never moved or resized.
bool shows_picture(const xml::Element& drawing) {
  const xml::Element* c = container_of(&drawing);
  const xml::Element* graphic = c ? c->find(a("graphic")) : nullptr;
  const xml::Element* data = graphic ? graphic->find(a("graphicData")) : nullptr;
  if (data == nullptr) return false;
  for (const xml::Element* k : data->children())
    if (k->tag == pic("pic") || k->tag == xml::qname(CHART_NS, "chart")) return true;
  return false;
}

// A VML object that is an image and nothing else: a shape filled by v:imagedata, no text box.
bool vml_image_only(const xml::Element& pict) {
  bool image = false;
  for (const xml::Element* c : pict.children()) {
    if (c->local() == "shapetype") continue;
    if (c->tag != xml::qname(VML_NS, "shape") || c->find(xml::qname(VML_NS, "textbox")) != nullptr)
      return false;
    if (c->find(xml::qname(VML_NS, "imagedata")) == nullptr) return false;
    image = true;
  }
  return image;
}

// A picture laid behind the text is the page's decoration (a logo on an attached cover, a
// watermark, a background), placed where it is on purpose and never a figure of the text.
bool behind_text(const xml::Element& drawing) {
  const xml::Element* anchor = drawing.find(wp("anchor"));
  if (anchor == nullptr) return false;
  const std::string v = text::lower(anchor->get_or("behindDoc"));
  return v == "1" || v == "true" || v == "on";
}

bool inside_alternate_content(const xml::Element& e, const xml::Element& para) {
  for (const xml::Element* up = e.parent(); up != nullptr && up != &para; up = up->parent())
    if (up->tag == xml::qname(MC_NS, "AlternateContent")) return true;
  return false;
}

bool inside_text_box(const xml::Element& p) {
  for (const xml::Element* up = p.parent(); up != nullptr; up = up->parent())
    if (up->tag == w("txbxContent")) return true;
  return false;
}

// The objects a paragraph shows itself (not those inside its text boxes or fallback
// branches): its drawings, and whether all of its objects are pictures.
struct OwnObjects {
  std::vector<xml::Element*> drawings;
  bool all_pictures = true;
  bool any = false;
};

void collect_objects(xml::Element& e, const xml::Element& para, OwnObjects& out) {
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    xml::Element& c = *e.child(i);
    if (_is_foreign_subtree(c)) continue;
    if (c.tag == w("drawing")) {
      out.any = true;
      // A picture inside alternate content has a second form the pass would leave behind.
      if (shows_picture(c) && !behind_text(c) && !inside_alternate_content(c, para))
        out.drawings.push_back(&c);
      else out.all_pictures = false;
      continue;
    }
    if (c.tag == w("pict")) {
      out.any = true;
      if (!vml_image_only(c)) out.all_pictures = false;
      continue;
    }
    if (c.tag == w("object")) {
      // An embedded object shows as a picture in the line; a formula is not one.
      out.any = true;
      if (_is_formula_object(c)) out.all_pictures = false;
      continue;
    }
    if (c.child_count()) collect_objects(c, para, out);
  }
}

OwnObjects own_objects(xml::Element& p) {
  OwnObjects out;
  collect_objects(p, p, out);
  return out;
}

// What the pass does with one paragraph: the pictures it may scale, and whether the paragraph
// holds nothing but pictures (no text, no text box, shape or formula), the only kind whose
// floating pictures become inline and whose format is normalised.
struct PictureWork {
  xml::Element* p = nullptr;
  std::vector<xml::Element*> pictures;
  bool pictures_only = false;
};

// The paragraphs the pass works on, in document order. A text box's paragraphs belong to the
// box, which is never touched.
std::vector<PictureWork> picture_work(const ParaIndex& index, const ParaSet& skip) {
  std::vector<PictureWork> out;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (!index.drawing(i) || skip.count(index[i]) || inside_text_box(*index[i])) continue;
    OwnObjects own = own_objects(*index[i]);
    PictureWork pw;
    pw.p = index[i];
    pw.pictures = std::move(own.drawings);
    pw.pictures_only = own.any && own.all_pictures && text::is_blank(_text_of(index[i]));
    if (pw.pictures.empty() && !pw.pictures_only) continue;
    out.push_back(std::move(pw));
  }
  return out;
}

}  // namespace

long long _text_area_width_emu(const xml::Element& root, const Json& profile) {
  const std::vector<xml::Element*> all = root.descendants(w("sectPr"));
  return _text_area_width_emu(std::vector<const xml::Element*>(all.begin(), all.end()), profile);
}

std::vector<const xml::Element*> _section_properties(const xml::Element& root, const ParaIndex& index) {
  std::vector<const xml::Element*> out;
  const xml::Name sect = w("sectPr");
  auto add = [&](const xml::Element* s) {
    out.push_back(s);
    for (const xml::Element* inner : s->descendants(sect)) out.push_back(inner);
  };
  const xml::Name ppr_tag = w("pPr");
  for (const xml::Element* p : index.paras())
    if (const xml::Element* ppr = p->find(ppr_tag))
      for (const xml::Element* s : ppr->findall(sect)) add(s);
  if (const xml::Element* body = root.find(w("body")))
    for (const xml::Element* s : body->findall(sect)) add(s);
  return out;
}

long long _text_area_width_emu(const std::vector<const xml::Element*>& sections, const Json& profile) {
  std::optional<long long> width, left, right;
  const Json& page = format_profile::page_requirement(profile);
  if (page.is_object() && !page.empty()) {
    left = profile_margin(page, "left_cm");
    right = profile_margin(page, "right_cm");
  }
  for (const xml::Element* s : sections) {
    if (width && left && right) break;
    // A length no document Word saved holds is not written in that section.
    using docxutils::PaperNumber;
    auto emu = [](const xml::Element* e, const char* attr, PaperNumber kind) -> std::optional<long long> {
      if (auto v = docxutils::paper_int(e, w(attr), kind)) return *v * docxutils::EMU_PER_TWIP;
      return std::nullopt;
    };
    if (!width) width = emu(s->find(w("pgSz")), "w", PaperNumber::PageSide);
    const xml::Element* mar = s->find(w("pgMar"));
    if (!left) left = emu(mar, "left", PaperNumber::Margin);
    if (!right) right = emu(mar, "right", PaperNumber::Margin);
  }
  if (!width) return docxutils::DEFAULT_TEXT_WIDTH_EMU;
  const long long side = DEFAULT_SIDE_MARGIN_TWIPS * docxutils::EMU_PER_TWIP;
  return std::max(*width - left.value_or(side) - right.value_or(side), MIN_TEXT_WIDTH_EMU);
}

bool _convert_anchor_to_inline(xml::Element* drawing_el) {
  xml::Element* anchor = drawing_el->find(wp("anchor"));
  if (anchor == nullptr || !shows_picture(*drawing_el)) return false;
  auto inl = std::make_unique<xml::Element>(wp("inline"));
  for (const char* d : {"distT", "distB", "distL", "distR"}) inl->set(d, "0");
  const std::string keep[] = {wp("extent"), wp("effectExtent"), wp("docPr"),
                              wp("cNvGraphicFramePr"), a("graphic")};
  for (xml::Element* c : anchor->children()) {
    if (std::find(std::begin(keep), std::end(keep), c->tag) != std::end(keep))
      inl->append(anchor->take(c));
  }
  drawing_el->remove(anchor);
  drawing_el->append(std::move(inl));
  return true;
}

bool _scale_oversized_drawing(xml::Element* drawing_el, long long max_width_emu,
                              xml::Element* container) {
  if (container == nullptr) container = container_of(drawing_el);
  if (container == nullptr || !shows_picture(*drawing_el)) return false;
  xml::Element* ext = container->find(wp("extent"));
  if (ext == nullptr) return false;
  // An extent no document Word saved holds is not written: such a picture is left as it is.
  const std::optional<long long> cx_v = docxutils::paper_int(ext, "cx", docxutils::PaperNumber::Extent);
  const std::optional<long long> cy_v = docxutils::paper_int(ext, "cy", docxutils::PaperNumber::Extent);
  if (!cx_v || !cy_v) return false;
  const long long cx = *cx_v, cy = *cy_v;
  if (cx <= max_width_emu || cx <= 0) return false;
  double scale = static_cast<double>(max_width_emu) / static_cast<double>(cx);
  const std::string nw = std::to_string(max_width_emu);
  const std::string nh = std::to_string(static_cast<long long>(std::trunc(cy * scale)));
  ext->set("cx", nw);
  ext->set("cy", nh);
  if (xml::Element* eff = container->find(wp("effectExtent"))) {
    for (const char* k : {"l", "t", "r", "b"}) eff->set(k, "0");
  }
  xml::Element* graphic = container->find(a("graphic"));
  if (graphic == nullptr) return true;
  for (xml::Element* gd : graphic->findall(a("graphicData")))
    for (xml::Element* pp : gd->findall(pic("pic")))
      for (xml::Element* sp : pp->findall(pic("spPr")))
        for (xml::Element* xf : sp->findall(a("xfrm")))
          for (xml::Element* e : xf->findall(a("ext"))) {
            e->set("cx", nw);
            e->set("cy", nh);
          }
  return true;
}

bool _normalize_image_para_format(xml::Element* p) {
  if (!text::strip(_text_of(p)).empty()) return false;
  bool changed = false;
  xml::Element* ppr = p->find(w("pPr"));
  if (ppr == nullptr) ppr = p->insert(0, w("pPr"));
  if (xml::Element* jc = ppr->find(w("jc"))) {
    if (jc->get(w("val")) != std::optional<std::string>("center")) {
      jc->set(w("val"), "center");
      changed = true;
    }
  } else {
    docxutils::insert_in_order(*ppr, "jc", docxutils::PPR_SEQ)->set(w("val"), "center");
    changed = true;
  }
  if (xml::Element* sp = ppr->find(w("spacing"))) {
    if (sp->get(w("lineRule")) == std::optional<std::string>("exact")) {
      sp->set(w("lineRule"), "auto");
      sp->set(w("line"), "240");
      changed = true;
    }
  }
  if (xml::Element* ind = ppr->find(w("ind"))) {
    if (ind->remove_attr(w("firstLine"))) changed = true;
    if (ind->remove_attr(w("firstLineChars"))) changed = true;
    bool any_w = false;
    for (const auto& at : ind->attrs)
      if (text::starts_with(at.name, docxutils::WR)) any_w = true;
    if (!any_w) {
      ppr->remove(ind);
      changed = true;
    }
  }
  return changed;
}

ChangeList _normalize_images(xml::Element& root, const Json& profile, const ParaSet& skip_paras) {
  return _normalize_images(root, ParaIndex(root), profile, skip_paras);
}

ChangeList _normalize_images(xml::Element& root, const ParaIndex& index, const Json& profile,
                             const ParaSet& skip_paras, const FormatSource* shown) {
  const FormatSource direct_only;
  const FormatSource& src = shown != nullptr ? *shown : direct_only;
  docxutils::reg_ns();
  const long long max_w = _text_area_width_emu(_section_properties(root, index), profile);
  const std::vector<PictureWork> work = picture_work(index, skip_paras);

  ChangeList changes;
  for (const PictureWork& pw : work) {
    xml::Element* p = pw.p;
    const std::vector<const xml::Element*> pictures(pw.pictures.begin(), pw.pictures.end());
    const std::vector<PictureState> pictures_before = picture_states(pictures);
    const ShownFormat before = shown_format(*p, src), direct_before = direct_format(*p);
    std::vector<std::string> details;
    bool made_inline = false;
    for (xml::Element* d : pw.pictures) {
      // A picture floating beside text stays where its author put it: made inline it would
      // land inside a sentence or move away from its caption.
      if (pw.pictures_only && _convert_anchor_to_inline(d)) {
        details.emplace_back("浮动→内嵌");
        made_inline = true;
      }
      if (_scale_oversized_drawing(d, max_w)) details.emplace_back("超宽缩放");
    }
    // The paragraph keeps the layout its author gave it (its indent, its alignment): only a
    // picture this pass made inline needs its line to hold it, which an exact line height
    // would cut.
    if (made_inline && _normalize_image_para_format(p)) details.emplace_back("段落格式归一化");
    if (details.empty()) continue;
    ChangeRecord rec;
    rec.kind = "image";
    std::string t = text::left(text::strip(_text_of(p)), 40);
    rec.text = t.empty() ? "（图片段落）" : t;
    rec.level = 0;
    std::vector<ShownChange> shown = picture_changes(pictures_before, picture_states(pictures));
    for (ShownChange& c : shown_changes(before, shown_format(*p, src))) shown.push_back(std::move(c));
    set_shown(rec, std::move(shown), written_directly(direct_before, *p));
    rec.conf = 0.9;
    rec._para = p;
    changes.push_back(std::move(rec));
  }
  return changes;
}

}  // namespace velmora::headings_fix
