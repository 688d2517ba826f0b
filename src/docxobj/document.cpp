#include "docxobj/document.h"

#include <map>

#include "base/error.h"
#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "docxobj/templates.h"
#include "xml/parse.h"

namespace velmora::docxobj {

using docxutils::w;

namespace {

const std::string R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// The blank document is built in, not read from a template file.
const char* const BLANK_DOCUMENT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
    "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";


bool on_value(const std::optional<std::string>& v) {
  if (!v) return false;
  return *v == "1" || *v == "true" || *v == "on";
}

// The names a paragraph's text is read by. Shared names compare by pointer, and a paper
// asks for them once per element of every paragraph.
struct Names {
  xml::Name r = w("r"), hyperlink = w("hyperlink"), t = w("t"), tab = w("tab"), ptab = w("ptab"),
            cr = w("cr"), br = w("br"), type = w("type"), no_break_hyphen = w("noBreakHyphen"),
            rpr = w("rPr"), rfonts = w("rFonts"), ascii = w("ascii"), sz = w("sz"), val = w("val");
};

const Names& names() {
  static const Names n;
  return n;
}

void run_text(const xml::Element& r, std::string& out) {
  const Names& n = names();
  for (std::size_t i = 0; i < r.child_count(); ++i) {
    const xml::Element& c = *r.child(i);
    const xml::Name& tag = c.tag;
    if (tag == n.t) {
      out += c.text;
    } else if (tag == n.tab || tag == n.ptab) {
      out += '\t';
    } else if (tag == n.cr) {
      out += '\n';
    } else if (tag == n.br) {
      auto type = c.get(n.type);
      if (!type || *type == "textWrapping") out += '\n';
    } else if (tag == n.no_break_hyphen) {
      out += '-';
    }
  }
}

}  // namespace

// --- Run ---

std::optional<std::string> Run::font_name() const {
  const Names& n = names();
  const xml::Element* rpr = r_->find(n.rpr);
  const xml::Element* fonts = rpr ? rpr->find(n.rfonts) : nullptr;
  if (!fonts) return std::nullopt;
  return fonts->get(n.ascii);
}

std::optional<long long> Run::size_half_points() const {
  const Names& n = names();
  const xml::Element* rpr = r_->find(n.rpr);
  const xml::Element* sz = rpr ? rpr->find(n.sz) : nullptr;
  if (!sz) return std::nullopt;
  return docxutils::paper_int(sz, n.val, docxutils::PaperNumber::Size);
}

std::string Run::text() const {
  std::string s;
  run_text(*r_, s);
  return s;
}

// --- Paragraph ---

std::string Paragraph::text() const {
  const Names& n = names();
  std::string s;
  for (std::size_t i = 0; i < p_->child_count(); ++i) {
    const xml::Element& c = *p_->child(i);
    if (c.tag == n.r) {
      run_text(c, s);
    } else if (c.tag == n.hyperlink) {
      for (std::size_t k = 0; k < c.child_count(); ++k)
        if (c.child(k)->tag == n.r) run_text(*c.child(k), s);
    }
  }
  return s;
}

std::optional<Style> Paragraph::style() const {
  const xml::Element* ppr = p_->find(w("pPr"));
  const xml::Element* ps = ppr ? ppr->find(w("pStyle")) : nullptr;
  if (ps) {
    if (auto id = ps->get(w("val"))) {
      if (auto st = doc_->paragraph_style(*id)) return st;
    }
  }
  return doc_->default_paragraph_style();
}

std::vector<Run> Paragraph::runs() const {
  const Names& n = names();
  std::vector<Run> out;
  for (std::size_t i = 0; i < p_->child_count(); ++i)
    if (p_->child(i)->tag == n.r) out.emplace_back(p_->child(i));
  return out;
}

std::optional<long long> Paragraph::first_line_indent_twips() const {
  const xml::Element* ppr = p_->find(w("pPr"));
  const xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
  if (!ind) return std::nullopt;
  if (auto h = docxutils::paper_int(ind, w("hanging"), docxutils::PaperNumber::Indent)) return -*h;
  return docxutils::paper_int(ind, w("firstLine"), docxutils::PaperNumber::Indent);
}

// --- Table ---

std::optional<std::string> Table::style_id() const {
  const xml::Element* pr = t_->find(w("tblPr"));
  const xml::Element* st = pr ? pr->find(w("tblStyle")) : nullptr;
  if (!st) return std::nullopt;
  return st->get(w("val"));
}

// --- Header ---

std::vector<Paragraph> Header::paragraphs() const {
  std::vector<Paragraph> out;
  for (const xml::Element* p : root_->findall(w("p"))) out.emplace_back(p, nullptr);
  return out;
}

// --- Document ---

struct Document::Impl {
  std::unique_ptr<docxutils::Package> pkg;
  std::unique_ptr<xml::Element> root;
  std::map<std::string, Style> styles;  // paragraph styles by id
  std::optional<Style> default_style;
  std::vector<std::pair<std::string, std::unique_ptr<xml::Element>>> created;
  std::unique_ptr<xml::Element> rels;  // word/_rels/document.xml.rels, when read

  void read_styles(const xml::Element* st) {
    if (!st) return;
    for (const xml::Element* s : st->findall(w("style"))) {
      if (s->get_or(w("type")) != "paragraph") continue;
      Style rec;
      rec.id = s->get_or(w("styleId"));
      if (const xml::Element* n = s->find(w("name"))) rec.name = n->get_or(w("val"));
      // The last default wins, as a word processor reads the style part.
      if (on_value(s->get(w("default")))) default_style = rec;
      styles.emplace(rec.id, rec);
    }
  }
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::open(const std::string& path) {
  Document d;
  docxutils::Loaded loaded = docxutils::load(path);
  d.impl_->pkg = std::move(loaded.pkg);
  d.impl_->root = std::move(loaded.root);
  auto styles = docxutils::_read_zip_xml(*d.impl_->pkg, "word/styles.xml");
  d.impl_->read_styles(styles.get());
  d.impl_->rels = docxutils::_read_zip_xml(*d.impl_->pkg, "word/_rels/document.xml.rels");
  let_go(std::move(loaded.records));  // handed on with the tree; this layer reads its own
  return d;
}

Document Document::blank() {
  Document d;
  d.impl_->root = xml::parse(BLANK_DOCUMENT, "word/document.xml");
  return d;
}

std::optional<Style> Document::paragraph_style(const std::string& style_id) const {
  auto it = impl_->styles.find(style_id);
  if (it == impl_->styles.end()) return std::nullopt;
  return it->second;
}

std::optional<Style> Document::default_paragraph_style() const { return impl_->default_style; }

std::vector<Paragraph> Document::paragraphs() const {
  std::vector<Paragraph> out;
  const xml::Element* body = impl_->root->find(w("body"));
  if (!body) return out;
  for (const xml::Element* p : body->findall(w("p"))) out.emplace_back(p, this);
  return out;
}

std::vector<Table> Document::tables() const {
  std::vector<Table> out;
  const xml::Element* body = impl_->root->find(w("body"));
  if (!body) return out;
  for (const xml::Element* t : body->findall(w("tbl"))) out.emplace_back(t);
  return out;
}

std::vector<Section> Document::sections() {
  std::vector<Section> out;
  const xml::Name p_tag = w("p"), ppr_tag = w("pPr"), sect_tag = w("sectPr");
  xml::Element* body = impl_->root->find(w("body"));
  if (!body) return out;
  for (std::size_t i = 0; i < body->child_count(); ++i) {
    xml::Element* p = body->child(i);
    if (p->tag != p_tag) continue;
    xml::Element* ppr = p->find(ppr_tag);
    if (xml::Element* s = ppr ? ppr->find(sect_tag) : nullptr) out.emplace_back(s, this);
  }
  if (xml::Element* s = body->find(sect_tag)) out.emplace_back(s, this);
  return out;
}

std::vector<std::string> Document::part_names() const {
  std::vector<std::string> out;
  if (impl_->pkg) out = impl_->pkg->names();
  for (const auto& [name, _] : impl_->created) out.push_back(name);
  return out;
}

xml::Element* Document::add_part(const std::string& name, std::unique_ptr<xml::Element> root) {
  impl_->created.emplace_back(name, std::move(root));
  return impl_->created.back().second.get();
}

// --- Section ---

Margins Section::margins() const {
  Margins m;
  const xml::Element* pg = s_->find(w("pgMar"));
  if (!pg) return m;
  using docxutils::PaperNumber;
  m.top = docxutils::paper_int(pg, w("top"), PaperNumber::TopMargin);
  m.bottom = docxutils::paper_int(pg, w("bottom"), PaperNumber::TopMargin);
  m.left = docxutils::paper_int(pg, w("left"), PaperNumber::Margin);
  m.right = docxutils::paper_int(pg, w("right"), PaperNumber::Margin);
  return m;
}

Header Section::header() {
  // An existing default header of the package.
  for (const xml::Element* ref : s_->findall(w("headerReference"))) {
    auto type = ref->get(w("type"));
    if (type && *type != "default") continue;
    auto rid = ref->get("{" + R_NS + "}id");
    if (!rid || !doc_->impl_->rels || !doc_->impl_->pkg) break;
    for (const xml::Element* rel : doc_->impl_->rels->findall("{" + REL_NS + "}Relationship")) {
      if (rel->get_or("Id") != *rid) continue;
      std::string target = rel->get_or("Target");
      std::string name = text::starts_with(target, "/") ? target.substr(1) : "word/" + target;
      if (auto root = docxutils::_read_zip_xml(*doc_->impl_->pkg, name))
        return Header(doc_->add_part(name, std::move(root)));
    }
    break;
  }
  // None yet: make one from the header template.
  std::string bytes = read_template("HeaderPart");
  std::size_t n = 1;
  const auto names = doc_->part_names();
  auto taken = [&](const std::string& nm) {
    for (const auto& x : names)
      if (x == nm) return true;
    return false;
  };
  while (taken("word/header" + std::to_string(n) + ".xml")) ++n;
  const std::string name = "word/header" + std::to_string(n) + ".xml";
  xml::Element* root = doc_->add_part(name, xml::parse(bytes, name));
  xml::Element* ref = s_->insert(0, w("headerReference"));
  ref->set(w("type"), "default");
  ref->set("{" + R_NS + "}id", "rIdHeader" + std::to_string(n));
  return Header(root);
}

}  // namespace velmora::docxobj
