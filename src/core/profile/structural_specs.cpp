#include "core/profile/structural_specs.h"

#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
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
// later occurrence of the same title.
void store_if_any(Json& cats, const std::string& key, FormatSpec spec) {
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

bool is_reference_keyword(std::string_view s) {
  std::string n = text::remove_space(text::lower(s));
  for (std::string_view k : docxutils::REFERENCE_KEYWORDS)
    if (n == text::remove_space(text::lower(k))) return true;
  return false;
}

}  // namespace

std::string paragraph_text(const xml::Element& p) {
  std::string out;
  for (const xml::Element* t : p.descendants(w("t"))) out += t->text;
  return text::strip(out);
}

bool is_contents_style(std::string_view sid, std::string_view name) {
  const std::string lsid = text::lower(sid);
  return text::starts_with(lsid, "toc") || text::starts_with(lsid, "contents") ||
         text::contains(text::lower(name), "toc") || text::contains(name, "目录");
}

bool is_contents_line(const xml::Element& p, std::string_view text,
                      const docxutils::StyleTable& styles) {
  const std::string sid = paragraph_style_id(p);
  if (!sid.empty()) {
    const docxutils::StyleRecord* rec = styles.get(sid);
    if (is_contents_style(sid, rec ? rec->name.value_or("") : "")) return true;
  }
  if (docxutils::is_toc_residue(text)) return true;
  // A contents entry of the reference list: the keyword, dot leaders, the page number.
  static const text::Regex KEYWORD_PAGE(R"(^(.*?)[\s.…·．_\-—–⋯]*\d{1,4}$)");
  if (auto m = KEYWORD_PAGE.match(text)) return is_reference_keyword(m->str(1));
  return false;
}

void _extract_structural_dual_specs(const xml::Element& root, Json& cats,
                                    const docxutils::StyleTable& styles) {
  static const text::Regex ENTRY_START(R"(^\[\d+\])");
  if (!cats.is_object()) cats = Json::object();
  const std::vector<xml::Element*> paras = root.descendants(w("p"));
  std::vector<std::string> texts;
  texts.reserve(paras.size());
  for (const xml::Element* p : paras) texts.push_back(paragraph_text(*p));

  bool seen_en_abstract = false;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const std::string& t = texts[i];
    if (t.empty()) continue;
    // The contents page lists every title of the thesis in its own style; taking those lines
    // would give the titles the contents format and start the entry scan in the wrong place.
    if (is_contents_line(*paras[i], t, styles)) continue;

    if (docxutils::is_reference_heading(t) && text::length(t) <= 24) {
      if (is_empty_cat(cats, "reference_heading"))
        store_if_any(cats, "reference_heading", _para_xml_spec(*paras[i], styles));
      if (is_empty_cat(cats, "reference")) {
        for (std::size_t j = i + 1; j < paras.size(); ++j) {
          const std::string& u = texts[j];
          if (u.empty() || _is_hint_para(*paras[j])) continue;
          if (docxutils::is_reference_heading(u) || is_heading_level_1_to_6(u)) break;
          if (ENTRY_START.matches(u)) {
            store_if_any(cats, "reference", _para_xml_spec(*paras[j], styles));
            break;
          }
        }
      }
      continue;
    }

    auto c = docxutils::classify_structural_title(t, seen_en_abstract);
    if (!c) continue;
    bool structural = false;
    for (std::string_view s : STRUCT_CATS) structural = structural || s == *c;
    if (!structural) continue;
    if (*c == "en_abstract") seen_en_abstract = true;

    const std::string title_key = *c + "_title";
    if (is_empty_cat(cats, title_key))
      store_if_any(cats, title_key, _para_xml_spec(*paras[i], styles));

    if (is_empty_cat(cats, *c)) {
      for (std::size_t j = i + 1; j < paras.size(); ++j) {
        const std::string& u = texts[j];
        // A contents page may follow a title whose page holds only instructions.
        if (u.empty() || _is_hint_para(*paras[j]) || is_contents_line(*paras[j], u, styles))
          continue;
        if (docxutils::classify_structural_title(u, seen_en_abstract) ||
            docxutils::is_reference_heading(u) || is_heading_level_1_to_6(u))
          continue;
        store_if_any(cats, *c, _para_xml_spec(*paras[j], styles));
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
  std::map<std::string, int> usage;
  for (const xml::Element* p : root.descendants(w("p"))) {
    std::string sid = paragraph_style_id(*p);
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

int _pick_body_style(const std::vector<Json>& cands, const xml::Element& root,
                     const std::string& default_style) {
  if (cands.empty()) return -1;
  const auto usage = _body_style_usage(root, default_style);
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

}  // namespace velmora::format_profile
