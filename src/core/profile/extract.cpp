// Profile extraction: a school's template document to its format profile.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/shown.h"
#include "core/docx/styles.h"
#include "core/docx/template_comments.h"
#include "core/profile/extract_steps.h"
#include "core/structure/structure.h"
#include "core/profile/format_profile.h"
#include "core/profile/profile_validate.h"
#include "core/profile/structural_specs.h"
#include "core/profile/template_specs.h"
#include "core/tables/three_line_table.h"

namespace velmora::format_profile {

using docxutils::non_empty;
using docxutils::OptStr;
using docxutils::StyleRecord;
using docxutils::w;

namespace {

const char* const SPEC_NOTE =
    "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。";

// The categories the authoritative section repeats beside `cats`, so that readers of older
// profiles find them at a fixed place.
constexpr std::string_view SPEC_CATEGORY_KEYS[] = {
    "h1",       "h2",     "h3",         "body",           "abstract",    "abstract_title",
    "keywords", "toc",    "reference",  "reference_heading", "figure",   "table",
    "footnote", "title",  "conclusion", "ack",            "ack_title",   "appendix",
    "appendix_title", "en_abstract", "en_keywords"};

Json opt_json(const OptStr& v) { return v ? Json(*v) : Json(nullptr); }

// First non-empty of the candidates, as written, else "".
std::string first_text(std::initializer_list<const OptStr*> candidates) {
  for (const OptStr* c : candidates)
    if (non_empty(*c)) return **c;
  return "";
}

std::string own_font(const StyleRecord& info) {
  return first_text({&info.rPr.eastAsia, &info.rPr.ascii});
}

// A style definition in raw form; only the style's own properties, as written.
Json style_summary(const OptStr& sid, const std::string& name, const StyleRecord& info) {
  Json s = Json::object();
  s["styleId"] = opt_json(sid);
  s["name"] = name;
  s["font"] = own_font(info);
  s["size"] = first_text({&info.rPr.sz});
  s["firstLineChars"] = first_text({&info.pPr.firstLineChars});
  s["line"] = first_text({&info.pPr.line});
  return s;
}

Json margins_json(const docxutils::MarginRecord& m) {
  Json j = Json::object();
  const std::pair<const char*, const OptStr*> sides[] = {
      {"top", &m.top},       {"bottom", &m.bottom}, {"left", &m.left},    {"right", &m.right},
      {"header", &m.header}, {"footer", &m.footer}, {"gutter", &m.gutter}};
  for (const auto& [key, value] : sides)
    if (*value) j[key] = **value;
  return j;
}

Json table_verdict(const xml::Element& root, const xml::Element* styles_root) {
  std::vector<three_line_table::TableLineSample> samples;
  // The verdict is a convenience for the fixer's default; a template whose tables cannot be
  // read still yields a profile, only without an opinion on three-line tables.
  try {
    samples = three_line_table::sample_table_lines(root, styles_root);
  } catch (...) {
    samples.clear();
  }
  Json verdict = Json::object();
  verdict["threeLine"] = nullptr;
  verdict["note"] = "模板未检测到数据表样例（无法判定三线表规范）";
  bool any_three = false, any_ruled = false;
  for (const auto& s : samples) {
    any_three = any_three || s.three_line;
    any_ruled = any_ruled || s.has_vertical || s.has_inside_h;
  }
  if (any_three) {
    verdict["threeLine"] = true;
    verdict["note"] = "模板含三线表样例（判定为三线表规范）";
  } else if (any_ruled) {
    verdict["threeLine"] = false;
    verdict["note"] = "模板含框线/竖线表格样例（非标准三线表）";
  }
  return verdict;
}

std::string file_name_of(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Back-fills `target` with the non-null values of `fs` it does not hold yet.
void back_fill(Json& target, const Json& fs) {
  if (!target.is_object() || !fs.is_object()) return;
  for (const auto& [k, v] : fs.items())
    if (!v.is_null() && !target.contains(k)) target[k] = v;
}

const Json& cat_of(const Json& cats, const std::string& key) {
  static const Json none = nullptr;
  if (!cats.is_object()) return none;
  auto it = cats.find(key);
  return it == cats.end() ? none : *it;
}

// The heading level (1 to 9) the style's own outline level gives, not its based-on chain's.
std::optional<int> own_outline_level(const StyleRecord* info) {
  if (!info || !non_empty(info->outlineLvl) || info->type.value_or("paragraph") != "paragraph")
    return std::nullopt;
  auto v = text::parse_int(*info->outlineLvl);
  if (!v || *v < 0 || *v > 8) return std::nullopt;
  return static_cast<int>(*v) + 1;
}

// The level of Word's built-in heading style ("heading 1", saved by Chinese-locale Word under
// the id "1"; "标题 1" as WPS writes it; the id Heading1), from the style's own name.
std::optional<int> builtin_heading_level(const OptStr& sid, const StyleRecord& info) {
  static const text::Regex NAME(R"(^(?:heading|标题)\s*([1-9])$)", text::Regex::IGNORECASE);
  static const text::Regex ID(R"(^Heading([1-9])$)");
  if (info.type.value_or("paragraph") != "paragraph") return std::nullopt;
  if (auto m = NAME.match(text::strip(info.name.value_or(""))))
    return text::digit_value(text::first_cp(m->str(1)));
  if (auto m = ID.match(sid.value_or(""))) return text::digit_value(text::first_cp(m->str(1)));
  return std::nullopt;
}

// A style that stands for another part than the body's headings, whatever level its name
// gives: an appendix heading style ("附录标题3" stands for 标题3 in the appendix only), a
// contents style, a caption style.
bool stands_for_other_part(const std::string& sid, const std::string& name) {
  static const text::Regex OTHER(R"(附录|appendix|题注|caption|图题|表题|图表标题|table of figures)",
                                 text::Regex::IGNORECASE);
  return is_contents_style(sid, name) || OTHER.found_in(name) || OTHER.found_in(sid);
}

// The heading level a style's id or name gives: a level word at the start of the name ("2级
// 标题1" is level 2, whatever digit follows 标题), else the digit after 标题 or Heading.
std::optional<int> style_level_of(const OptStr& sid, const OptStr& name) {
  static const text::Regex LEVEL_WORD(R"(^\s*([1-9一二三四五六七八九])\s*级\s*标题)");
  for (const OptStr* t : {&name, &sid})
    if (auto m = LEVEL_WORD.search(t->value_or("")))
      return docxutils::cn2int(m->str(1));
  return _style_level(sid, name);
}

bool list_numbered(const xml::Element& p, const std::string& sid,
                   const docxutils::StyleTable& styles) {
  OptStr num_id;
  if (const xml::Element* ppr = p.find(w("pPr")))
    if (const xml::Element* np = ppr->find(w("numPr")))
      if (const xml::Element* ni = np->find(w("numId"))) num_id = ni->get(w("val"));
  return docxutils::is_list_numbered(num_id, OptStr(sid), &styles);
}

// The requirement a set of the template's paragraphs share, key by key: each paragraph as
// Word shows it (_shown_spec), and per key the value most of them have. A key most of them
// leave unset is left out.
FormatSpec shared_spec(const std::vector<std::size_t>& at, const TemplateParagraphs& paras,
                       const docxutils::ShownStyles& shown) {
  struct Tally {
    std::vector<std::pair<Json, int>> values;  // in first-met order: ties go to the first
    int set = 0;
  };
  std::vector<std::pair<std::string, Tally>> keys;
  for (std::size_t i : at) {
    const FormatSpec spec = _shown_spec(*paras.elems[i], shown);
    for (const auto& item : spec.items()) {
      const std::string k = item.key();
      const Json& v = item.value();
      auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& e) { return e.first == k; });
      if (key == keys.end()) key = keys.insert(keys.end(), {k, Tally{}});
      Tally& t = key->second;
      ++t.set;
      auto val = std::find_if(t.values.begin(), t.values.end(), [&](const auto& e) { return e.first == v; });
      if (val == t.values.end())
        t.values.emplace_back(v, 1);
      else
        ++val->second;
    }
  }
  FormatSpec out = Json::object();
  const int n = static_cast<int>(at.size());
  for (const auto& [k, t] : keys) {
    if (2 * t.set < n) continue;
    const auto best = std::max_element(t.values.begin(), t.values.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    out[k] = best->first;
  }
  return out;
}

// What a paragraph in style `sid` would show, for a level the template defines a style for
// but has no paragraph of.
FormatSpec style_as_shown(const std::string& sid, const docxutils::ShownStyles& shown) {
  xml::Element p(w("p"));
  p.append(w("pPr"))->append(w("pStyle"))->set(w("val"), sid);
  return _shown_spec(p, shown);
}

}  // namespace

bool _is_heading_style_id(const std::string& sid, const StyleRecord* info) {
  static const text::Regex HEADING(R"(heading|标题)", text::Regex::IGNORECASE);
  const std::string name = info ? info->name.value_or("") : "";
  if (HEADING.found_in(name)) return true;
  // Word's navigation pane and contents take a paragraph style with an outline level as a
  // heading whatever it is called.
  if (own_outline_level(info)) return true;
  return sid == "Heading1" || sid == "Heading2" || sid == "Heading3";
}

Json _heading_style_map(const std::string& path, const docxutils::StyleTable& styles,
                        const docxutils::Loaded& loaded) {
  return _heading_style_map(three_line_table::_load_styles_root(path).get(), styles,
                            template_paragraphs(*loaded.root));
}

Json _heading_style_map(const xml::Element* styles_root, const docxutils::StyleTable& styles,
                        const TemplateParagraphs& paras) {
  return _heading_use(styles_root, styles, paras, nullptr).map;
}

HeadingUse _heading_use(const xml::Element* styles_root, const docxutils::StyleTable& styles,
                        const TemplateParagraphs& paras, const structure::Reading* reading) {
  HeadingUse use;
  // With a first chapter the body's headings count, those the structure reading also finds
  // there at the same level: a style the front or back matter uses for its titles does not
  // stand for a chapter. A level
  // whose body headings use no style at all (direct formatting only, or a guide whose sample
  // thesis follows the body) is counted over the whole document, as without a first chapter.
  const bool in_chapters = reading && reading->first_chapter && reading->size() == paras.size();
  // Per level: style id -> (count, first paragraph), in the order ids were first counted
  // (ties go to the first).
  struct Count {
    std::string sid;
    int n = 0;
    std::size_t first = 0;
  };
  std::vector<Count> in_body[3], anywhere[3];
  auto count = [](std::vector<Count>& counter, const std::string& sid, std::size_t i) {
    auto it = std::find_if(counter.begin(), counter.end(),
                           [&](const Count& c) { return c.sid == sid; });
    if (it == counter.end())
      counter.push_back({sid, 1, i});
    else
      ++it->n;
  };
  for (std::size_t i = 0; i < paras.size(); ++i) {
    // The cheap tests on the style come first; most paragraphs of a thesis fail them.
    const std::string& sid = paras.style[i];
    // A number in a table cell ("2.52") is data, never a heading.
    if (sid.empty() || paras.in_text_box[i] || paras.in_table[i]) continue;
    const StyleRecord* rec = styles.get(sid);
    // Contents entries read like numbered headings and usually outnumber them; appendix and
    // caption styles have levels of their own parts.
    if (stands_for_other_part(sid, rec ? rec->name.value_or("") : "")) continue;
    const auto own = style_level_of(OptStr(sid), rec ? rec->name : std::nullopt);
    // A heading counts for a level only in a style that names no other level.
    auto fits = [&](std::optional<int> lvl) { return lvl && *lvl <= 3 && (!own || *own == *lvl); };
    const std::string& t = paras.text[i];
    auto lvl = docxutils::detect_heading(t).level;
    if (!lvl && !t.empty()) {
      // Word's list numbering shows "第1章" in front of the text without writing it there:
      // such a paragraph is a heading of its style's level, as the navigation pane shows it.
      // Only a numbered one counts, and no front or back matter title: those often share
      // the chapter style or have a style with an outline level, but are no chapters.
      lvl = docxutils::heading_style_level(OptStr(sid), &styles);
      if (lvl && (!list_numbered(*paras.elems[i], sid, styles) ||
                  structural_title_of(t, false) || starts_as_reference_heading(t) ||
                  _is_hint_para(*paras.elems[i])))
        continue;
    }
    if (!fits(lvl) || docxutils::is_toc_residue(t)) continue;
    if (*lvl == 1 && !use.first_chapter) use.first_chapter = i;
    count(anywhere[*lvl - 1], sid, i);
    if (in_chapters && reading->heading_level(i) == lvl) count(in_body[*lvl - 1], sid, i);
  }

  for (int level = 1; level <= 3; ++level) {
    const auto& counter = in_body[level - 1].empty() ? anywhere[level - 1] : in_body[level - 1];
    if (counter.empty()) continue;
    const Count* best = &counter[0];
    for (const Count& c : counter)
      if (c.n > best->n) best = &c;
    const std::string& sid = best->sid;
    const StyleRecord* rec = styles.get(sid);
    // No fall-back to the runner-up: headings that mostly use the body style must not make
    // the fixer give real headings the body style.
    if (!_is_heading_style_id(sid, rec)) continue;
    use.first[level - 1] = paras.elems[best->first];
    const StyleRecord empty;
    const StyleRecord& info = rec ? *rec : empty;
    Json e = Json::object();
    e["level"] = level;
    e["styleId"] = sid;
    e["name"] = non_empty(info.name) ? *info.name : sid;
    e["font"] = own_font(info);
    e["size"] = first_text({&info.rPr.sz});
    e["xml"] = docxutils::style_xml(styles_root, sid);
    use.map[std::to_string(level)] = std::move(e);
  }
  return use;
}

std::vector<std::size_t> _plain_body_paragraphs(const TemplateParagraphs& paras,
                                                const docxutils::StyleTable& styles,
                                                const structure::Reading& reading) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < paras.size() && i < reading.size(); ++i) {
    // Running text of the body: no heading, title, caption, note, equation, list item, table
    // cell or callout.
    if (!reading.in_body(i) || reading.kind(i) != structure::Kind::Text || paras.text[i].empty()) continue;
    const std::string& sid = paras.style[i];
    const StyleRecord* rec = sid.empty() ? nullptr : styles.get(sid);
    // Any style the body text is written in counts ("PKU正文" as well as Normal); headings,
    // captions and the template's own coloured instructions do not.
    if (_is_heading_style_id(sid, rec) || _is_hint_para(*paras.elems[i])) continue;
    if (stands_for_other_part(sid, rec ? rec->name.value_or("") : "")) continue;
    out.push_back(i);
  }
  return out;
}

Json _build_spec(const docxutils::CommentRuleSet& comment_specs) {
  const Json cats = comment_specs.cats.is_object() ? comment_specs.cats : Json::object();
  Json spec = Json::object();
  spec["authoritative_source"] = "comments";
  spec["comment_count"] = comment_specs.count;
  spec["note"] = SPEC_NOTE;
  spec["page"] = comment_specs.page;
  spec["cats"] = cats;
  for (std::string_view key : SPEC_CATEGORY_KEYS) spec[std::string(key)] = cat_of(cats, std::string(key));
  return spec;
}

Json reference_examples(const xml::Element& root, const docxutils::StyleTable& styles) {
  return reference_examples(template_paragraphs(root), styles);
}

Json reference_examples(const TemplateParagraphs& paras, const docxutils::StyleTable& styles) {
  return reference_examples(paras, structure::read(paras.records, &styles));
}

Json reference_examples(const TemplateParagraphs& paras, const structure::Reading& reading) {
  static const text::Regex ENTRY(R"(\[\d+\])");
  Json examples = Json::array();
  // The list's own heading: the contents line of the reference list comes first in every
  // thesis, and a window opened there ends long before the real entries.
  if (!reading.refs.heading) return examples;
  const std::size_t start = *reading.refs.heading;
  const std::size_t end = std::min(paras.size(), start + 60);
  // A callout beside the list may quote an example entry; only the paper's own entries count.
  std::vector<std::string> window;
  for (std::size_t i = start; i < end; ++i)
    if (!paras.in_text_box[i]) window.push_back(paras.raw[i]);
  for (const std::string& raw_line : text::splitlines(text::join(window, "\n"))) {
    std::string line = text::strip(raw_line);
    if (!ENTRY.matches(line)) continue;
    examples.push_back(line);
    if (examples.size() == 8) break;
  }
  return examples;
}

Json extract(const std::string& path) {
  // 1. Sources. The styles part is parsed once: read leniently (null when unreadable) it
  // serves the table sampler and the default paragraph style; only when that read fails is
  // it read again strictly, so that a broken part still stops the build with its own error.
  const std::unique_ptr<xml::Element> styles_root = three_line_table::_load_styles_root(path);
  const docxutils::StyleTable styles = styles_root ? docxutils::styles_from_root(styles_root.get())
                                                   : docxutils::load_styles(path);
  const docxutils::Loaded loaded = docxutils::load(path);
  const xml::Element& root = *loaded.root;
  const std::unique_ptr<xml::Element> theme_root =
      loaded.pkg ? docxutils::load_theme_root(*loaded.pkg) : nullptr;
  // Every step below that looks at paragraphs reads them from this one pass, and where the
  // template's chapters, body and references are from its one structure reading.
  const TemplateParagraphs paras = template_paragraphs(root);
  // Headings Word numbers as list paragraphs are headings here too, never body samples.
  const std::unique_ptr<xml::Element> numbering_root =
      loaded.pkg ? docxutils::load_numbering_root(*loaded.pkg) : nullptr;
  const structure::Reading reading = structure::read(paras.records, &styles, numbering_root.get());

  // 2. Heading styles and body candidates among the style definitions.
  static const text::Regex CN_HEADING_NAME(R"(标题\s*\d)");
  static const text::Regex LEVEL_WORD_NAME(R"(^\s*[1-9一二三四五六七八九]\s*级\s*标题)");
  Json headings = Json::object();
  // Per level, how surely the style in `headings` is that level's heading style: Word's
  // built-in heading style first, then a heading-named style with that outline level ("无编号
  // 标题2"), then any heading-named style ("附录标题 1"); among equals the later one.
  int heading_rank[4] = {0, 0, 0, 0};
  std::vector<Json> body_cands;
  for (const auto& [sid, info] : styles.items()) {
    const std::string nm = info.name.value_or("");
    const std::string id = sid.value_or("");
    // A character style paired with a paragraph style ("标题 1 字符" with "heading 1") only
    // formats runs of the paragraph style it stands for.
    OptStr hsid = sid;
    const StyleRecord* hinfo = &info;
    if (info.type.value_or("") == "character" && non_empty(info.link))
      if (const StyleRecord* linked = styles.get(info.link);
          linked && linked->type.value_or("paragraph") == "paragraph") {
        hsid = info.link;
        hinfo = linked;
      }
    const std::string hnm = hinfo->name.value_or("");
    const std::string hid = hsid.value_or("");
    // A localised contents-title style ("TOC 标题1") names a level but styles no heading.
    auto builtin = builtin_heading_level(hsid, *hinfo);
    bool heading_like = builtin || id == "Heading1" || id == "Heading2" || id == "Heading3" ||
                        CN_HEADING_NAME.found_in(nm) || LEVEL_WORD_NAME.found_in(nm);
    // Appendix, contents and caption styles name levels of their own parts.
    if (heading_like && !stands_for_other_part(id, nm) && !stands_for_other_part(hid, hnm)) {
      auto lvl = builtin ? builtin : style_level_of(hsid, OptStr(hnm));
      if (!lvl) lvl = style_level_of(sid, OptStr(nm));
      if (lvl && *lvl >= 1 && *lvl <= 3) {
        int rank = builtin ? 3 : own_outline_level(hinfo) == lvl ? 2 : 1;
        if (rank >= heading_rank[*lvl]) {
          heading_rank[*lvl] = rank;
          headings[std::to_string(*lvl)] = style_summary(hsid, hnm, *hinfo);
        }
      }
    }
    if (docxutils::is_body_style_name(id) || docxutils::is_body_style_name(nm))
      body_cands.push_back(style_summary(sid, nm, info));
  }

  // 3. Body style.
  Json body = nullptr;
  const std::string default_style = default_paragraph_style(styles_root.get());
  int body_index = _pick_body_style(body_cands, paras, default_style);
  if (body_index >= 0) body = body_cands[static_cast<std::size_t>(body_index)];

  // 4.-6. Page, tables, reference examples.
  Json page = margins_json(docxutils::margins(root));
  Json tables = table_verdict(root, styles_root.get());
  Json ref_examples = reference_examples(paras, reading);

  // 7.-9. Comment rules, filled up from the structural pages, as the authoritative section.
  docxutils::CommentRuleSet comment_specs =
      docxutils::extract_comment_specs(docxutils::comments(path));
  if (!comment_specs.cats.is_object()) comment_specs.cats = Json::object();
  _extract_structural_dual_specs(paras, comment_specs.cats, styles, comment_specs.line_stated);
  Json spec = _build_spec(comment_specs);
  const Json& cats = spec["cats"];

  // 10.-11. Heading styles in use, with what the comments say about them.
  const HeadingUse heading_use = _heading_use(styles_root.get(), styles, paras, &reading);
  Json hs = heading_use.map;
  for (int level = 1; level <= 3; ++level) {
    const std::string key = std::to_string(level);
    if (!hs.contains(key)) continue;
    const Json& c = cat_of(cats, "h" + key);
    if (is_empty_value(c) || !c.is_object()) continue;
    Json& entry = hs[key];
    if (!is_empty_value(member(c, "size"))) {
      entry["size"] = c["size"];
      entry["from_comment"] = true;
    }
    if (!is_empty_value(member(c, "zh_font"))) {
      entry["font"] = c["zh_font"];
      entry["from_comment"] = true;
    }
    if (!member(c, "outline_level").is_null()) {
      entry["outline_level"] = c["outline_level"];
      entry["outline_from_comment"] = true;
    }
  }

  // 12. Levels: what the template's real headings of each level show as Word shows them (style
  // chain, document defaults, theme fonts and direct formatting) as the base, comment values on
  // top; without such headings the level's heading style as a paragraph in it would show it.
  // A template that sets its headings' size and font on the paragraphs leaves the style's
  // values unused.
  const docxutils::ShownStyles shown(styles_root.get(), theme_root.get());
  Json levels = Json::object();
  for (int level = 1; level <= 3; ++level) {
    const std::string key = std::to_string(level);
    FormatSpec base = Json::object();
    std::vector<std::size_t> real;
    for (std::size_t i = 0; i < paras.size() && i < reading.size(); ++i) {
      if (reading.heading_level(i) != level || _is_hint_para(*paras.elems[i])) continue;
      const StyleRecord* rec = paras.style[i].empty() ? nullptr : styles.get(paras.style[i]);
      if (stands_for_other_part(paras.style[i], rec ? rec->name.value_or("") : "")) continue;
      real.push_back(i);
    }
    if (!real.empty()) {
      base = shared_spec(real, paras, shown);
    } else if (const xml::Element* first = heading_use.first[level - 1]) {
      base = _shown_spec(*first, shown);
    } else if (hs.contains(key) || headings.contains(key)) {
      // The heading style it defines for the level, the one its headings use before the one
      // merely defined.
      const Json& sid = (hs.contains(key) ? hs : headings)[key]["styleId"];
      if (sid.is_string() && styles.get(sid.get<std::string>()))
        base = style_as_shown(sid.get<std::string>(), shown);
    }
    const Json& c = cat_of(cats, "h" + key);
    levels[key] = _merge_specs(base, c, comment_specs.line_stated.count("h" + key) > 0);
    if (c.is_object() && !c.empty() && !member(c, "outline_level").is_null())
      levels[key]["outline_level"] = c["outline_level"];
  }
  std::string body_sid = "Normal";
  if (body.is_object() && body["styleId"].is_string() &&
      !body["styleId"].get_ref<const std::string&>().empty())
    body_sid = body["styleId"].get<std::string>();
  {
    // The body as Word shows it: what the template's running body text shares, whatever its
    // style is called, never one paragraph alone (a right-aligned equation number is no body
    // text); else the body style.
    FormatSpec base = Json::object();
    const std::vector<std::size_t> plain = _plain_body_paragraphs(paras, styles, reading);
    if (!plain.empty()) {
      base = shared_spec(plain, paras, shown);
      // Body text is laid out left or justified; a centred or right-aligned majority is a
      // template's sample lines, not its body.
      if (const Json& a = member(base, "align"); a.is_string() && (a == "center" || a == "right"))
        base.erase("align");
    } else if (styles.get(body_sid)) {
      base = style_as_shown(body_sid, shown);
    }
    levels["body"] = _merge_specs(base, cat_of(cats, "body"), comment_specs.line_stated.count("body") > 0);
  }
  for (const auto& [k, v] : cats.items())
    if (k != "body" && k != "1" && k != "2" && k != "3") levels[k] = v;

  // 13. Back-fill the summaries and entries with the merged requirement.
  for (const auto& [k, fs] : levels.items()) {
    if (k == "body") {
      back_fill(body, fs);
    } else {
      if (headings.contains(k)) back_fill(headings[k], fs);
      if (hs.contains(k)) back_fill(hs[k], fs);
    }
  }

  // 14. The profile, keys in file order.
  Json profile = Json::object();
  profile["source"] = file_name_of(path);
  profile["headings"] = std::move(headings);
  profile["headingStyles"] = std::move(hs);
  profile["body"] = std::move(body);
  profile["levels"] = std::move(levels);
  profile["page"] = std::move(page);
  profile["tables"] = std::move(tables);
  profile["refExample"] = std::move(ref_examples);
  profile["spec"] = std::move(spec);
  profile["comment_count"] = comment_specs.count;
  // 15. A number of the template no document Word saved holds was read as not written: it is
  // named with the values the builder leaves out (drop_out_of_range names the others).
  Json unread = Json::array();
  for (const std::string& note : docxutils::paper_number_notes(path)) unread.push_back(note);
  if (!unread.empty()) profile[std::string(OUT_OF_RANGE_KEY)] = std::move(unread);
  return profile;
}

}  // namespace velmora::format_profile
