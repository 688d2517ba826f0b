#include "core/fix/para_tests.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "base/parallel.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/paragraphs.h"
#include "core/fix/para_access.h"
#include "core/fix/run_format.h"

namespace velmora::headings_fix {

using docxutils::w;

std::vector<FlowItem> _body_flow(const xml::Element& root) {
  std::vector<FlowItem> out;
  const xml::Element* body = root.find(w("body"));
  if (body == nullptr) return out;
  const xml::Name p_tag = w("p");
  const xml::Name tbl_tag = w("tbl");
  for (xml::Element* c : body->children()) {
    if (c->tag == p_tag)
      out.emplace_back("p", c);
    else if (c->tag == tbl_tag)
      out.emplace_back("tbl", c);
    else
      out.emplace_back("other", c);
  }
  return out;
}

namespace {

// An OLE object that is a formula (Microsoft Equation, MathType): its VML shape only shows
// the formula's rendering, so the paragraph holding it is still a text paragraph.
bool is_equation_object(const xml::Element& obj) {
  bool equation = false;
  for (const xml::Element* e : obj.descendants()) {
    if (e->local() != "OLEObject") continue;
    const std::string prog = text::lower(e->get_or("ProgID"));
    if (text::starts_with(prog, "equation") || text::contains(prog, "mathtype")) equation = true;
    else return false;
  }
  return equation;
}

}  // namespace

namespace {

const std::string MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Shared names compare as one pointer each.
struct PictureTags {
  xml::Name drawing{w("drawing")}, pict{w("pict")}, object{w("object")},
      inline_{docxutils::WPR + "inline"}, txbx{w("txbxContent")},
      fallback{xml::qname(MC_NS, "Fallback")};
  // Property and text elements never hold a picture: not descending into them keeps the test
  // cheap, and every pass asks it of every paragraph.
  xml::Name rpr{w("rPr")}, ppr{w("pPr")}, t{w("t")};
  // The elements most of a paragraph is made of, none of them a picture by name.
  xml::Name r{w("r")}, bookmark_start{w("bookmarkStart")}, bookmark_end{w("bookmarkEnd")},
      proof_err{w("proofErr")}, fld_char{w("fldChar")}, instr{w("instrText")};
};

const PictureTags& picture_tags() {
  static const PictureTags tags;
  return tags;
}

// What the drawings of a paragraph's own are: whether there are any, and whether one stands
// in the paragraph's line rather than floating over the page.
struct Pictures {
  bool any = false;
  bool in_line = false;
};

// A VML object floats when its shape is positioned absolutely (Word's floating VML pictures,
// text boxes and shapes); without that it sits in the line like an inline drawing.
bool vml_floats(const xml::Element& pict) {
  for (const xml::Element* c : pict.children()) {
    if (c->local() == "shapetype") continue;
    std::string style = text::lower(text::remove_space(c->get_or("style")));
    return text::contains(style, "position:absolute");
  }
  return false;
}

void scan_pictures(const xml::Element& e, const PictureTags& tags, Pictures& out) {
  for (std::size_t i = 0; i < e.child_count() && !out.in_line; ++i) {
    const xml::Element& c = *e.child(i);
    const xml::Name& tag = c.tag;
    if (tag == tags.rpr || tag == tags.ppr || tag == tags.t) continue;
    const bool plain = tag == tags.r || tag == tags.bookmark_start || tag == tags.bookmark_end ||
                       tag == tags.proof_err || tag == tags.fld_char || tag == tags.instr;
    if (!plain) {
      if (tag == tags.txbx || tag == tags.fallback) continue;
      if (tag == tags.drawing) {
        out.any = true;
        if (c.find(tags.inline_) != nullptr) out.in_line = true;
        continue;
      }
      if (tag == tags.pict) {
        out.any = true;
        if (!vml_floats(c)) out.in_line = true;
        continue;
      }
      if (tag == tags.object) {
        if (!is_equation_object(c)) out.any = out.in_line = true;
        continue;
      }
      if (text::ends_with(tag, "}imagedata") || text::ends_with(tag, "}shape")) {
        out.any = out.in_line = true;
        continue;
      }
    }
    if (c.child_count()) scan_pictures(c, tags, out);
  }
}

Pictures pictures_of(const xml::Element& p, const PictureTags& tags) {
  Pictures out;
  scan_pictures(p, tags, out);
  return out;
}

// The picture-paragraph test once the pictures are known: the text is read only for the few
// paragraphs that hold a floating object and nothing in their line.
bool picture_paragraph(const xml::Element& p, const Pictures& pics) {
  if (!pics.any) return false;
  return pics.in_line || text::is_blank(docxutils::paragraph_text(p));
}

bool holds_toc_field(const xml::Element& e, const xml::Name& instr) {
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    const xml::Element& c = *e.child(i);
    if (c.tag == instr && text::contains(text::upper(c.text), "TOC")) return true;
    if (c.child_count() && holds_toc_field(c, instr)) return true;
  }
  return false;
}

}  // namespace

bool _has_image(const xml::Element* p) {
  if (p == nullptr) return false;
  return picture_paragraph(*p, pictures_of(*p, picture_tags()));
}

bool _holds_drawing(const xml::Element* p) {
  return p != nullptr && pictures_of(*p, picture_tags()).any;
}

bool _is_formula_object(const xml::Element& obj) { return is_equation_object(obj); }

bool _is_foreign_subtree(const xml::Element& e) {
  const PictureTags& tags = picture_tags();
  return e.tag == tags.txbx || e.tag == tags.fallback;
}

bool _para_has_toc_field(const xml::Element* p) {
  static const xml::Name instr{w("instrText")};
  return holds_toc_field(*p, instr);
}

ParaIndex::ParaIndex(const xml::Element& root) : ParaIndex(root.descendants(w("p"))) {}

ParaIndex::ParaIndex(std::vector<xml::Element*> paras) : paras_(std::move(paras)) {
  facts_.assign(paras_.size(), 0);
  const PictureTags& tags = picture_tags();  // made before any thread asks for it
  static const xml::Name instr{w("instrText")};
  constexpr std::size_t kChunk = 256;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t from = next.fetch_add(kChunk);
      if (from >= paras_.size()) return;
      const std::size_t to = std::min(paras_.size(), from + kChunk);
      for (std::size_t i = from; i < to; ++i) {
        unsigned char f = 0;
        const Pictures pics = pictures_of(*paras_[i], tags);
        if (pics.any) f |= kDrawing;
        if (picture_paragraph(*paras_[i], pics)) f |= kImage;
        if (holds_toc_field(*paras_[i], instr)) f |= kTocField;
        facts_[i] = f;
      }
    }
  };
  const std::size_t chunks = (paras_.size() + kChunk - 1) / kChunk;
  const std::size_t threads = std::min<std::size_t>(usable_cores(), chunks / 4);
  if (threads > 1) run_on_threads(threads, work);
  else work();
}

std::vector<std::size_t> ParaIndex::positions(const std::vector<const xml::Element*>& in_order) const {
  std::vector<std::size_t> out;
  out.reserve(in_order.size());
  std::size_t k = 0;
  for (const xml::Element* p : in_order) {
    std::size_t at = k;
    while (at < paras_.size() && paras_[at] != p) ++at;
    if (at < paras_.size()) {
      out.push_back(at);
      k = at + 1;
    } else {
      out.push_back(std::string::npos);  // not in the list: the search starts where it stood
    }
  }
  return out;
}

bool _is_heading_para(const xml::Element& p, const docxutils::StyleTable& styles_map,
                      const StyleIdSet& heading_sids) {
  std::string sid;
  if (const xml::Element* ppr = p.find(w("pPr")))
    if (const xml::Element* ps = ppr->find(w("pStyle"))) sid = ps->get_or(w("val"));
  if (sid.empty()) return false;
  if (!heading_sids.empty() && heading_sids.count(sid)) return true;
  std::string nm;
  if (const docxutils::StyleRecord* rec = styles_map.get(sid))
    if (rec->name) nm = *rec->name;
  static const text::Regex HEADING_NAME("heading|标题", text::Regex::IGNORECASE);
  if (!nm.empty() && HEADING_NAME.found_in(nm)) return true;
  return sid == "Heading1" || sid == "Heading2" || sid == "Heading3";
}

std::optional<int> _para_font_size_half_pt(const xml::Element& p) {
  const xml::Name rpr_tag = w("rPr");
  const xml::Name sz_tag = w("sz");
  const xml::Name val = w("val");
  for (const xml::Element* r : _paragraph_runs(p)) {
    const xml::Element* rpr = r->find(rpr_tag);
    if (rpr == nullptr) continue;
    const xml::Element* sz = rpr->find(sz_tag);
    if (sz == nullptr) continue;
    if (auto n = docxutils::paper_int(sz, val, docxutils::PaperNumber::Size)) return static_cast<int>(*n);
  }
  return std::nullopt;
}

bool _is_keywords_line(std::string_view raw) {
  const std::string t = text::lower(text::remove_space(raw));
  for (std::string_view label : {std::string_view("关键词："), std::string_view("keywords:")})
    if (text::starts_with(t, label) && t.size() > label.size()) return true;
  return false;
}

}  // namespace velmora::headings_fix
