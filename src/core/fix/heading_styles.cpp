#include "core/fix/heading_styles.h"

#include <set>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/schema_order.h"
#include "core/docx/styles.h"
#include "core/fix/fix_values.h"
#include "core/fix/para_access.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::headings_fix {

using docxutils::w;

void NeedDefs::set(const std::string& id, std::string xml) {
  for (auto& [k, v] : items_) {
    if (k == id) {
      v = std::move(xml);
      return;
    }
  }
  items_.emplace_back(id, std::move(xml));
}

const std::string* NeedDefs::get(const std::string& id) const {
  for (const auto& [k, v] : items_)
    if (k == id) return &v;
  return nullptr;
}

bool NeedDefs::erase(const std::string& id) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first == id) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

std::unique_ptr<xml::Element> parse_def(std::string_view xml_snippet) {
  docxutils::reg_ns();
  return xml::parse(xml_snippet, "样式定义");
}

std::string serialize_def(const xml::Element& style) { return xml::serialize(style, w("t")); }

bool is_true_b(const xml::Element* b) {
  auto v = b->get(w("val"));
  return !v || (*v != "false" && *v != "0" && *v != "off");
}

std::string name_of(const xml::Element& style) {
  const xml::Element* n = style.find(w("name"));
  return n ? n->get_or(w("val")) : std::string();
}

// Two style names that mean the same style ("heading 1" written by Word, "标题 1" by WPS).
bool same_role(const std::string& a, const std::string& b) { return docxutils::same_heading_role(a, b); }

// A definition text parsed and checked to be one style element, or a StyleError.
std::unique_ptr<xml::Element> checked_def(const std::string& id, const std::string& text) {
  std::unique_ptr<xml::Element> el;
  try {
    el = parse_def(text);
  } catch (const Error&) {
    el.reset();
  }
  if (!el || el->tag != w("style"))
    throw Error("StyleError", "模板样式“" + id + "”的定义不是单个 w:style 元素，未注入任何模板样式");
  return el;
}

}  // namespace

std::optional<FormatSpec> _style_xml_to_hspec(std::string_view xml_str) {
  if (xml_str.empty()) return std::nullopt;
  std::unique_ptr<xml::Element> st;
  try {
    st = parse_def(xml_str);
  } catch (const Error&) {
    return std::nullopt;
  }
  FormatSpec spec = FormatSpec::object();
  if (const xml::Element* rpr = st->find(w("rPr"))) {
    if (const xml::Element* f = rpr->find(w("rFonts"))) {
      std::string ea = f->get_or(w("eastAsia"));
      if (!ea.empty()) spec["zh_font"] = ea;
      docxutils::OptStr latin = f->get(w("ascii"));
      if (!latin || latin->empty()) latin = f->get(w("hAnsi"));
      if (docxutils::OptStr en = docxutils::normalize_en_font(latin)) spec["en_font"] = *en;
    }
    if (const xml::Element* sz = rpr->find(w("sz")))
      if (auto n = docxutils::paper_int(sz, w("val"), docxutils::PaperNumber::Size)) spec["sz"] = *n;
    if (const xml::Element* b = rpr->find(w("b")); b && is_true_b(b)) spec["bold"] = true;
  }
  if (const xml::Element* ppr = st->find(w("pPr"))) {
    if (const xml::Element* jc = ppr->find(w("jc"))) {
      std::string v = jc->get_or(w("val"));
      if (!v.empty()) spec["align"] = _align(std::string_view(v));
    }
  }
  if (spec.empty()) return std::nullopt;
  return spec;
}

std::string inject_outline(std::string_view xml_snippet, int level) {
  std::unique_ptr<xml::Element> st = parse_def(xml_snippet);
  xml::Element* ppr = st->find(w("pPr"));
  if (ppr == nullptr) ppr = docxutils::insert_in_order(*st, "pPr", docxutils::STYLE_SEQ);
  for (xml::Element* o : ppr->findall(w("outlineLvl"))) ppr->remove(o);
  xml::Element* ol = docxutils::insert_in_order(*ppr, "outlineLvl", docxutils::PPR_SEQ);
  ol->set(w("val"), std::to_string(level));
  return serialize_def(*st);
}

std::string _remove_indent_from_style_xml(std::string_view xml_snippet) {
  std::unique_ptr<xml::Element> st = parse_def(xml_snippet);
  if (xml::Element* ppr = st->find(w("pPr"))) {
    if (xml::Element* ind = ppr->find(w("ind"))) ppr->remove(ind);
  }
  return serialize_def(*st);
}

std::string _style_def_id(std::string_view xml_snippet) {
  try {
    return parse_def(xml_snippet)->get_or(w("styleId"));
  } catch (const Error&) {
    return "";
  }
}

std::map<int, std::string> _heading_targets(const std::map<int, std::string>& level_ids,
                                            const docxutils::StyleTable& styles_map,
                                            NeedDefs& need_defs) {
  std::map<int, std::string> out;
  for (const auto& [lvl, target] : level_ids) {
    const std::string* def = need_defs.get(target);
    std::unique_ptr<xml::Element> el;
    if (def != nullptr && !def->empty()) {
      try {
        el = parse_def(*def);
      } catch (const Error&) {
        el.reset();  // the injection refuses it with its own message
      }
    }
    if (!el || el->tag != w("style")) {
      // Nothing will be injected under this id (a broken definition is refused whole by the
      // injection): the headings take the paper's own style of their level.
      out[lvl] = _resolve_heading_style(target, styles_map, lvl);
      continue;
    }
    const std::string def_name = name_of(*el);
    const docxutils::StyleRecord* own = styles_map.get(target);
    if (own != nullptr && same_role(own->name.value_or(""), def_name)) {
      out[lvl] = target;
      continue;
    }
    // The paper's paragraph style in the definition's role under another id. Word keeps one
    // style per name, so the definition goes under that id: added beside it under the
    // template's id it would be a second style of the name, which the next fix would resolve
    // to the paper's and move the headings to.
    std::string dest;
    for (const auto& [id, rec] : styles_map.items()) {
      if (!id || *id == target || (rec.type && *rec.type != "paragraph")) continue;
      if (same_role(rec.name.value_or(""), def_name)) {
        dest = *id;
        break;
      }
    }
    if (own == nullptr && dest.empty()) {
      out[lvl] = target;
      continue;
    }
    // The paper uses the template's id for a style of its own: keep that style, and give the
    // template's definition the id of the paper's style in the same role, or a free id.
    if (dest.empty()) {
      std::string by_level = _resolve_heading_style(target, styles_map, lvl);
      if (by_level != target) dest = by_level;
    }
    if (dest.empty()) {
      for (int n = 1; dest.empty(); ++n) {
        std::string cand = target + "-" + std::to_string(n);
        if (!styles_map.contains(cand) && !need_defs.contains(cand)) dest = cand;
      }
    }
    el->set(w("styleId"), dest);
    std::string moved = serialize_def(*el);
    need_defs.erase(target);
    if (!need_defs.contains(dest)) need_defs.set(dest, std::move(moved));
    out[lvl] = dest;
  }
  return out;
}

namespace {

// The numbering a style gives its paragraphs along its based-on chain, the nearest style
// deciding each of numId and ilvl; `look` gives a style's record (null when undefined).
template <typename Look>
std::pair<docxutils::OptStr, docxutils::OptStr> chain_numbering(const std::string& id, Look&& look) {
  docxutils::OptStr num_id, ilvl;
  std::set<std::string> seen;
  docxutils::OptStr cur = id;
  while (docxutils::non_empty(cur) && seen.insert(*cur).second) {
    const docxutils::StyleRecord* rec = look(*cur);
    if (rec == nullptr) break;
    if (!num_id && rec->numId) num_id = rec->numId;
    if (!ilvl && rec->numIlvl) ilvl = rec->numIlvl;
    cur = rec->basedOn;
  }
  return {num_id, ilvl};
}

bool numbers(const docxutils::OptStr& num_id) {
  return docxutils::non_empty(num_id) && text::strip(*num_id) != "0";
}

void set_ref(xml::Element& style, const char* tag, const std::optional<std::string>& id) {
  xml::Element* e = style.find(w(tag));
  if (!id) {
    if (e) style.remove(e);
    return;
  }
  if (!e) e = docxutils::insert_in_order(style, tag, docxutils::STYLE_SEQ);
  e->set(w("val"), *id);
}

void write_numbering(xml::Element& style, const docxutils::OptStr& num_id, const docxutils::OptStr& ilvl) {
  xml::Element* ppr = style.find(w("pPr"));
  if (ppr == nullptr) ppr = docxutils::insert_in_order(style, "pPr", docxutils::STYLE_SEQ);
  xml::Element* np = docxutils::insert_in_order(*ppr, "numPr", docxutils::PPR_SEQ);
  if (ilvl) np->append(w("ilvl"))->set(w("val"), *ilvl);
  np->append(w("numId"))->set(w("val"), num_id.value_or("0"));
}

}  // namespace

void _adapt_template_defs(NeedDefs& need_defs, const std::vector<DefPlan>& plans,
                          const std::map<std::string, std::string>& template_ids,
                          const docxutils::StyleTable& paper, const std::string& default_style) {
  const bool has_default = paper.contains(default_style);
  for (const DefPlan& plan : plans) {
    const std::string* text = need_defs.get(plan.id);
    if (text == nullptr || text->empty()) continue;
    std::unique_ptr<xml::Element> st;
    try {
      st = parse_def(*text);
    } catch (const Error&) {
      continue;
    }
    if (st->tag != w("style")) continue;
    // The paper's id for a style the template names by its own id.
    auto in_paper = [&](const char* tag) -> std::optional<std::string> {
      const xml::Element* e = st->find(w(tag));
      if (e == nullptr) return std::nullopt;
      auto it = template_ids.find(e->get_or(w("val")));
      if (it != template_ids.end()) return it->second;
      if (has_default) return default_style;
      return std::nullopt;
    };
    std::optional<std::string> based = in_paper("basedOn");
    if (based == plan.id) based.reset();
    set_ref(*st, "basedOn", based);
    set_ref(*st, "next", in_paper("next"));
    const docxutils::StyleRecord* own = paper.get(plan.id);
    set_ref(*st, "link", own && docxutils::non_empty(own->link) ? own->link : std::nullopt);

    xml::Element* ppr = st->find(w("pPr"));
    if (ppr)
      for (xml::Element* np : ppr->findall(w("numPr"))) ppr->remove(np);
    if (own) {
      const docxutils::ChainNumbering& chain = docxutils::style_chain_numbering(plan.id, paper);
      if (numbers(chain.num_id)) write_numbering(*st, chain.num_id, chain.ilvl);
    }
    std::string patched = inject_outline(serialize_def(*st), plan.outline);
    need_defs.set(plan.id, std::move(patched));
  }

  // A definition that numbers nothing itself must not take numbering from the chain it is
  // based on now (a paper's numbered chapter style, say): numbering is switched off in it.
  auto defs_root = std::make_unique<xml::Element>(w("styles"));
  for (const DefPlan& plan : plans)
    if (const std::string* text = need_defs.get(plan.id); text && !text->empty()) {
      try {
        defs_root->append(parse_def(*text));
      } catch (const Error&) {
      }
    }
  const docxutils::StyleTable defs_table = docxutils::styles_from_root(defs_root.get());
  auto look = [&](const std::string& id) -> const docxutils::StyleRecord* {
    const docxutils::StyleRecord* r = defs_table.get(id);
    return r ? r : paper.get(id);
  };
  for (const DefPlan& plan : plans) {
    const docxutils::StyleRecord* rec = defs_table.get(plan.id);
    if (rec == nullptr || rec->numId) continue;
    if (!numbers(chain_numbering(plan.id, look).first)) continue;
    std::unique_ptr<xml::Element> st = parse_def(*need_defs.get(plan.id));
    write_numbering(*st, std::nullopt, std::nullopt);
    need_defs.set(plan.id, serialize_def(*st));
  }
}

std::unique_ptr<xml::Element> _injected_styles(const xml::Element& styles_root, const NeedDefs& need_defs) {
  docxutils::reg_ns();
  // Check every definition before merging any: the styles part is replaced whole or not at all.
  std::vector<std::unique_ptr<xml::Element>> defs;
  std::vector<const std::string*> ids;
  for (const auto& [id, text] : need_defs.items()) {
    if (text.empty()) continue;
    std::unique_ptr<xml::Element> el = checked_def(id, text);
    // A definition is stored under the id the paragraphs were given.
    el->set(w("styleId"), id);
    defs.push_back(std::move(el));
    ids.push_back(&id);
  }
  std::unique_ptr<xml::Element> root = styles_root.clone();
  const xml::Name style_tag = w("style");
  for (std::size_t i = 0; i < defs.size(); ++i) {
    xml::Element* existing = nullptr;
    for (xml::Element* s : root->findall(style_tag)) {
      if (s->get(w("styleId")) == *ids[i]) {
        existing = s;
        break;
      }
    }
    if (existing != nullptr) {
      if (!same_role(name_of(*existing), name_of(*defs[i]))) continue;
      root->remove(existing);
    }
    root->append(std::move(defs[i]));
  }
  return root;
}

std::string _inject_style_defs(const xml::Element& styles_root, const NeedDefs& need_defs) {
  return docxutils::to_doc_xml(*_injected_styles(styles_root, need_defs));
}

std::string _inject_style_defs(const std::string& src, const NeedDefs& need_defs) {
  docxutils::reg_ns();
  docxutils::Package pkg(src);
  std::unique_ptr<xml::Element> root = docxutils::_read_zip_xml(pkg, "word/styles.xml");
  if (!root) throw Error("StyleError", "文档缺少样式部件 word/styles.xml，无法注入模板样式");
  return _inject_style_defs(*root, need_defs);
}

}  // namespace velmora::headings_fix
