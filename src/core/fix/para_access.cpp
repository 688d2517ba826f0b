/*
 * Reads and sets the style id in a paragraph's properties and judges style ids through the style
 * table, where names carry the meaning. Lookups answer with an empty value or the id they were
 * given when something is absent; only a malformed level key in the profile throws. Nothing is
 * cached here, so a style set on a paragraph is what the next read of it returns.
 */
#include "core/fix/para_access.h"

#include <climits>
#include <string_view>

#include "base/error.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

// Folds an absent id, an unknown id and a nameless style into "", so the caller has one case to
// test.
std::string style_name(const OptStr& sid, const StyleTable& styles_map) {
  if (!sid || sid->empty()) return "";
  const docxutils::StyleRecord* rec = styles_map.get(sid);
  if (rec == nullptr || !rec->name) return "";
  return *rec->name;
}

}  // namespace

OptStr _cur_style_id(const xml::Element* p) {
  const xml::Element* ppr = p->find(w("pPr"));
  if (ppr == nullptr) return std::nullopt;
  const xml::Element* ps = ppr->find(w("pStyle"));
  if (ps == nullptr) return std::nullopt;
  return ps->get(w("val"));
}

std::string _text_of(const xml::Element* e) { return docxutils::paragraph_text(*e); }

bool _is_toc_style(const OptStr& sid, const StyleTable& styles_map,
                   const std::set<std::string>& heading_sids) {
  if (!sid || sid->empty()) return false;
  // Must come before the name test: a heading style named "toc 1" would otherwise match the
  // pattern below.
  if (heading_sids.count(*sid)) return false;
  std::string nm = style_name(sid, styles_map);
  if (nm.empty()) return false;
  static const text::Regex toc_re("^toc\\b", text::Regex::IGNORECASE);
  return toc_re.matches(nm) || text::contains(nm, "目录") ||
         text::contains(text::lower(nm), "table of contents");
}

void _set_style(xml::Element* p, const std::string& style_val) {
  xml::Element* ppr = p->find(w("pPr"));
  if (ppr == nullptr) ppr = p->insert(0, w("pPr"));
  xml::Element* ps = ppr->find(w("pStyle"));
  // The schema puts w:pStyle first in w:pPr, hence position 0.
  if (ps == nullptr) ps = ppr->insert(0, w("pStyle"));
  ps->set(w("val"), style_val);
}

std::string _resolve_heading_style(const std::string& target, const StyleTable& styles_map,
                                   int lvl) {
  if (target.empty()) return target;
  if (styles_map.contains(target)) return target;
  const std::string want = std::to_string(lvl);
  const std::string names[] = {"heading " + want, "标题 " + want, "heading" + want,
                               "标题" + want, want + "级标题"};
  for (const auto& [id, rec] : styles_map.items()) {
    if (!id) continue;
    std::string nm = text::lower(text::strip(rec.name.value_or("")));
    if (nm.empty() || text::contains(nm, "toc") || text::contains(nm, "目录")) continue;
    // Whole-name equality keeps levels apart: for level 1, " Heading 1" is trimmed and lower-cased
    // to a match, while "heading 10" is not.
    for (const auto& n : names)
      if (nm == n) return *id;
  }
  return target;
}

std::map<int, std::string> _style_map_from_profile(const Json& profile) {
  std::map<int, std::string> out;
  if (!profile.is_object()) return out;
  auto it = profile.find("headingStyles");
  if (it == profile.end() || !it->is_object()) return out;
  for (const auto& [key, entry] : it->items()) {
    if (!entry.is_object()) continue;
    auto sid = entry.find("styleId");
    // Skipped before the key is parsed, so a bad level key without a usable styleId does not
    // throw.
    if (sid == entry.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty())
      continue;
    std::optional<long long> lvl = text::parse_int(key);
    // The range check keeps the narrowing cast to int below from changing the level.
    if (!lvl || *lvl < INT_MIN || *lvl > INT_MAX)
      throw Error("ProfileError", "格式画像的 headingStyles 中标题级别“" + key + "”不是整数");
    out[static_cast<int>(*lvl)] = sid->get<std::string>();
  }
  return out;
}

}  // namespace velmora::headings_fix
