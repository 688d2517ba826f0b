#include "core/profile/structural_specs.h"

#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/profile/template_specs.h"

namespace velmora::format_profile {

using docxutils::w;

namespace {

bool is_empty_cat(const Json& cats, const std::string& key) {
  auto it = cats.find(key);
  if (it == cats.end()) return true;
  return it->is_null() || (it->is_object() && it->empty());
}

// A spec is stored only when it says something; an empty one leaves the category open for a
// later occurrence of the same title. The line spacing of a category whose comments speak of
// it is theirs alone.
void store_if_any(Json& cats, const std::string& key, FormatSpec spec,
                  const std::set<std::string>& line_stated) {
  if (line_stated.count(key)) {
    spec.erase("line_rule");
    spec.erase("line_val");
  }
  if (!spec.empty()) cats[key] = std::move(spec);
}

bool is_heading_level_1_to_6(std::string_view text) {
  auto lvl = docxutils::detect_heading(text).level;
  return lvl && *lvl >= 1 && *lvl <= 6;
}

const std::set<std::string>& body_exact() {
  static const std::set<std::string> names = [] {
    std::set<std::string> s;
    for (std::string_view n : docxutils::BODY_STYLE_NAMES)
      s.insert(text::remove_space(text::lower(text::strip(n))));
    return s;
  }();
  return names;
}

std::string paragraph_style_id(const xml::Element& p) {
  if (const xml::Element* ppr = p.find(w("pPr")))
    if (const xml::Element* ps = ppr->find(w("pStyle"))) return ps->get_or(w("val"));
  return "";
}

}  // namespace

std::string paragraph_text(const xml::Element& p) {
  return text::strip(docxutils::paragraph_text(p));
}

TemplateParagraphs template_paragraphs(const xml::Element& root) {
  TemplateParagraphs out;
  // The package layer's paragraph records already read every w:p once, text boxes included.
  // A template's callouts sit in text boxes: the steps below never take one for a title or a
  // sample.
  out.records = docxutils::paragraphs(root);
  for (const docxutils::ParagraphRecord& rec : out.records) {
    out.elems.push_back(rec.elem);
    out.text.push_back(text::strip(rec.text));
    out.raw.push_back(rec.text);
    out.style.push_back(rec.style.value_or(""));
    out.in_table.push_back(rec.in_table);
    out.in_text_box.push_back(rec.in_text_box);
  }
  return out;
}

bool starts_as_reference_heading(std::string_view t) {
  // 16 non-space characters cover the longest keyword (14) with room to spare; when the head
  // holds fewer, the whole text is tested.
  const std::string head = text::left(t, 24);
  if (head.size() < t.size()) {
    std::size_t solid = 0;
    for (text::CodePoint cp : text::to_u32(head)) solid += !text::is_space(cp);
    if (solid >= 16) return docxutils::is_reference_heading(head);
  }
  return docxutils::is_reference_heading(t);
}

std::optional<std::string> structural_title_of(std::string_view t, bool seen_en_abstract) {
  // Every title the classification knows has at most 16 characters once white space and the
  // edge punctuation are gone, so a text with more characters that are neither is none; most
  // paragraphs are long and fail this after a few characters.
  static constexpr std::u32string_view EDGE = U"：:；;,.，。";
  std::size_t solid = 0;
  for (text::CodePoint cp : text::to_u32(text::left(t, 40)))
    if (!text::is_space(cp) && EDGE.find(cp) == std::u32string_view::npos && ++solid > 16)
      return std::nullopt;
  return docxutils::classify_structural_title(t, seen_en_abstract);
}

namespace {

bool contents_line(const std::string& sid, std::string_view text,
                   const docxutils::StyleTable& styles) {
  if (!sid.empty()) {
    const docxutils::StyleRecord* rec = styles.get(sid);
    if (docxutils::is_contents_style(sid, rec ? rec->name.value_or("") : "")) return true;
  }
  return docxutils::is_toc_residue(text) || docxutils::is_reference_contents_entry(text);
}

// A title or a text sample may still turn out to be a line of the contents page; that test
// is the dearest, so it runs last, on the few paragraphs that would otherwise be used.
bool is_contents_line_at(const TemplateParagraphs& paras, std::size_t i,
                         const docxutils::StyleTable& styles) {
  return contents_line(paras.style[i], paras.text[i], styles);
}

}  // namespace

bool is_contents_line(const xml::Element& p, std::string_view text,
                      const docxutils::StyleTable& styles) {
  return contents_line(paragraph_style_id(p), text, styles);
}

void _extract_structural_dual_specs(const xml::Element& root, Json& cats,
                                    const docxutils::StyleTable& styles,
                                    const std::set<std::string>& line_stated) {
  _extract_structural_dual_specs(template_paragraphs(root), cats, styles, line_stated);
}

void _extract_structural_dual_specs(const TemplateParagraphs& paras, Json& cats,
                                    const docxutils::StyleTable& styles,
                                    const std::set<std::string>& line_stated) {
  static const text::Regex ENTRY_START(R"(^\[\d+\])");
  if (!cats.is_object()) cats = Json::object();
  const auto& texts = paras.text;
  auto store = [&](const std::string& key, FormatSpec spec) {
    store_if_any(cats, key, std::move(spec), line_stated);
  };
  // The first entry under the reference heading at `i`, before the next heading.
  auto entry_after = [&](std::size_t i) -> std::optional<std::size_t> {
    for (std::size_t j = i + 1; j < paras.size(); ++j) {
      const std::string& u = texts[j];
      if (u.empty() || paras.in_text_box[j] || _is_hint_para(*paras.elems[j])) continue;
      if (starts_as_reference_heading(u) || is_heading_level_1_to_6(u)) return std::nullopt;
      if (ENTRY_START.matches(u)) return j;
    }
    return std::nullopt;
  };
  // The reference heading's spec is the list's own title's: the one its entries follow. A
  // heading without entries (a section of the instructions chapter called 参考文献) gives it
  // only until such a title comes, and only when the comments left it open.
  bool heading_settled = !is_empty_cat(cats, "reference_heading");

  bool seen_en_abstract = false;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const std::string& t = texts[i];
    if (t.empty() || paras.in_text_box[i]) continue;
    const xml::Element& p = *paras.elems[i];

    // The contents page lists every title of the thesis in its own style; taking those lines
    // would give the titles the contents format and start the entry scan in the wrong place.
    if (starts_as_reference_heading(t) && text::length(t) <= 24) {
      if (is_contents_line_at(paras, i, styles)) continue;
      const std::optional<std::size_t> entry = entry_after(i);
      if (!heading_settled && (entry || is_empty_cat(cats, "reference_heading"))) {
        FormatSpec spec = _para_xml_spec(p, styles);
        heading_settled = entry && !spec.empty();
        store("reference_heading", std::move(spec));
      }
      if (entry && is_empty_cat(cats, "reference")) store("reference", _para_xml_spec(*paras.elems[*entry], styles));
      continue;
    }

    auto c = structural_title_of(t, seen_en_abstract);
    if (!c) continue;
    bool structural = false;
    for (std::string_view s : STRUCT_CATS) structural = structural || s == *c;
    if (!structural) continue;
    if (is_contents_line_at(paras, i, styles)) continue;
    if (*c == "en_abstract") seen_en_abstract = true;

    const std::string title_key = *c + "_title";
    if (is_empty_cat(cats, title_key)) store(title_key, _para_xml_spec(p, styles));

    if (is_empty_cat(cats, *c)) {
      for (std::size_t j = i + 1; j < paras.size(); ++j) {
        const std::string& u = texts[j];
        if (u.empty() || paras.in_text_box[j] || _is_hint_para(*paras.elems[j])) continue;
        if (structural_title_of(u, seen_en_abstract) ||
            starts_as_reference_heading(u) || is_heading_level_1_to_6(u))
          continue;
        // A contents page may follow a title whose page holds only instructions.
        if (is_contents_line_at(paras, j, styles)) continue;
        store(*c, _para_xml_spec(*paras.elems[j], styles));
        break;
      }
    }
  }
}

bool _is_exact_body_name(const docxutils::OptStr& sid, const docxutils::OptStr& name) {
  static const text::Regex SPACES(R"(\s+)");
  for (const docxutils::OptStr* t : {&sid, &name}) {
    std::string n = SPACES.sub("", text::lower(text::strip(t->value_or(""))));
    if (!n.empty() && body_exact().count(n)) return true;
  }
  return false;
}

std::map<std::string, int> _body_style_usage(const xml::Element& root,
                                             const std::string& default_style) {
  return _body_style_usage(template_paragraphs(root), default_style);
}

std::map<std::string, int> _body_style_usage(const TemplateParagraphs& paras,
                                             const std::string& default_style) {
  std::map<std::string, int> usage;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (paras.in_text_box[i]) continue;
    const std::string& sid = paras.style[i];
    ++usage[sid.empty() ? default_style : sid];
  }
  return usage;
}

std::string default_paragraph_style(const xml::Element* styles_root) {
  if (!styles_root) return "Normal";
  for (const xml::Element* st : styles_root->findall(w("style"))) {
    const std::string def = text::lower(st->get_or(w("default")));
    if (st->get_or(w("type")) == "paragraph" && (def == "1" || def == "true" || def == "on")) {
      std::string id = st->get_or(w("styleId"));
      if (!id.empty()) return id;
    }
  }
  return "Normal";
}

int _pick_body_style(const std::vector<Json>& cands, const TemplateParagraphs& paras,
                     const std::string& default_style) {
  if (cands.empty()) return -1;
  const std::map<std::string, int> usage = _body_style_usage(paras, default_style);
  auto key_of = [&](const Json& c) {
    const Json& sid = c.contains("styleId") ? c["styleId"] : Json();
    const Json& name = c.contains("name") ? c["name"] : Json();
    docxutils::OptStr s = sid.is_string() ? docxutils::OptStr(sid.get<std::string>()) : std::nullopt;
    docxutils::OptStr n = name.is_string() ? docxutils::OptStr(name.get<std::string>()) : std::nullopt;
    int exact = _is_exact_body_name(s, n) ? 1 : 0;
    int used = 0;
    if (s) {
      auto it = usage.find(*s);
      if (it != usage.end()) used = it->second;
    }
    return std::pair<int, int>(exact, used);
  };
  int best = 0;
  auto best_key = key_of(cands[0]);
  for (std::size_t i = 1; i < cands.size(); ++i) {
    auto k = key_of(cands[i]);
    if (k > best_key) {
      best = static_cast<int>(i);
      best_key = k;
    }
  }
  return best;
}

int _pick_body_style(const std::vector<Json>& cands, const xml::Element& root,
                     const std::string& default_style) {
  return _pick_body_style(cands, template_paragraphs(root), default_style);
}


}  // namespace velmora::format_profile
