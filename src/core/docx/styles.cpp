#include "core/docx/styles.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "xml/serialize.h"

namespace velmora::docxutils {

namespace {

std::string table_key(const OptStr& id) { return id ? "\x01" + *id : std::string("\x00", 1); }

OptStr attr(const xml::Element* e, const std::string& name) {
  if (!e) return std::nullopt;
  return e->get(name);
}

const std::set<std::string>& cjk_font_names() {
  static const std::set<std::string> names = {
      "dengxian", "fangsong", "fangsong gbk", "fangzheng", "fzshusong", "heiti sc", "kaiti",
      "kaiti sc", "microsoft yahei", "microsoft yahei light", "noto sans cjk", "noto serif cjk",
      "nsimsun", "pingfang sc", "pingfang tc", "simhei", "simsun", "songti sc",
      "source han sans", "source han serif", "stfangsong", "stheiti", "stkaiti", "stsong",
      "stxihei", "stzhongsong", "yahei", "仿宋", "华文中宋", "华文仿宋", "华文宋体", "华文楷体",
      "华文黑体", "姚体", "宋体", "幼圆", "微软雅黑", "微软雅黑 light", "思源宋体", "思源黑体",
      "文泉驿", "新宋体", "方正书宋", "方正仿宋", "方正楷体", "方正黑体", "楷体", "琥珀", "等线",
      "苹方", "隶书", "黑体"};
  return names;
}

constexpr const char* CJK_FONT_FRAGMENTS[] = {
    "song",     "hei",         "kai",    "fang",   "simsun",     "simhei",
    "yahei",    "kaiti",       "fangsong", "stzhongsong", "stkaiti", "stsong",
    "stxihei",  "pingfang",    "source han", "noto serif cjk", "noto sans cjk", "dengxian"};

std::unique_ptr<xml::Element> read_styles_root(const std::string& path) {
  Package pkg(path);
  return _read_zip_xml(pkg, "word/styles.xml");
}

}  // namespace

void StyleTable::put(const OptStr& id, StyleRecord rec) {
  std::string k = table_key(id);
  auto it = index_.find(k);
  if (it != index_.end()) {
    items_[it->second].second = std::move(rec);
    return;
  }
  index_.emplace(k, items_.size());
  items_.emplace_back(id, std::move(rec));
}

const StyleRecord* StyleTable::get(const OptStr& id) const {
  auto it = index_.find(table_key(id));
  return it == index_.end() ? nullptr : &items_[it->second].second;
}

RunProps _rpr_to_dict(const xml::Element* rpr) {
  RunProps p;
  if (!rpr) return p;
  if (const xml::Element* f = rpr->find(w("rFonts"))) {
    p.has_fonts = true;
    p.ascii = attr(f, w("ascii"));
    p.eastAsia = attr(f, w("eastAsia"));
    p.hAnsi = attr(f, w("hAnsi"));
    p.eastAsiaTheme = attr(f, w("eastAsiaTheme"));
    p.asciiTheme = attr(f, w("asciiTheme"));
    p.hAnsiTheme = attr(f, w("hAnsiTheme"));
  }
  if (const xml::Element* sz = rpr->find(w("sz"))) {
    p.has_sz = true;
    p.sz = attr(sz, w("val"));
  }
  if (const xml::Element* b = rpr->find(w("b"))) {
    OptStr v = attr(b, w("val"));
    p.bold = !(v && (*v == "false" || *v == "0" || *v == "off"));
  }
  return p;
}

ParaProps _ppr_to_dict(const xml::Element* ppr) {
  ParaProps p;
  if (!ppr) return p;
  if (const xml::Element* ind = ppr->find(w("ind"))) {
    OptStr hc = attr(ind, w("hangingChars"));
    OptStr h = attr(ind, w("hanging"));
    if (non_empty(hc)) {
      p.indent = IndentCase::HangingChars;
      p.hangingChars = hc;
      OptStr lc = attr(ind, w("leftChars"));
      if (non_empty(lc)) p.leftChars = lc;
    } else if (non_empty(h)) {
      p.indent = IndentCase::Hanging;
      p.hanging = h;
      OptStr l = attr(ind, w("left"));
      if (non_empty(l)) p.left = l;
    } else {
      p.indent = IndentCase::FirstLine;
      p.firstLineChars = attr(ind, w("firstLineChars"));
      p.firstLine = attr(ind, w("firstLine"));
    }
  }
  if (const xml::Element* sp = ppr->find(w("spacing"))) {
    p.has_spacing = true;
    p.line = attr(sp, w("line"));
    p.before = attr(sp, w("before"));
    p.after = attr(sp, w("after"));
    p.lineRule = attr(sp, w("lineRule"));
  }
  if (const xml::Element* jc = ppr->find(w("jc"))) {
    p.has_jc = true;
    p.jc = attr(jc, w("val"));
  }
  return p;
}

StyleTable styles_from_root(const xml::Element* root) {
  StyleTable table;
  if (!root) return table;
  for (const xml::Element* s : root->findall(w("style"))) {
    StyleRecord rec;
    OptStr id = attr(s, w("styleId"));
    if (const xml::Element* nm = s->find(w("name"))) {
      rec.name = attr(nm, w("val"));
    } else {
      rec.name = id ? *id : std::string();
    }
    if (const xml::Element* b = s->find(w("basedOn"))) rec.basedOn = attr(b, w("val"));
    rec.type = attr(s, w("type"));
    if (const xml::Element* l = s->find(w("link"))) rec.link = attr(l, w("val"));
    rec.rPr = _rpr_to_dict(s->find(w("rPr")));
    rec.pPr = _ppr_to_dict(s->find(w("pPr")));
    if (const xml::Element* ppr = s->find(w("pPr")))
      if (const xml::Element* np = ppr->find(w("numPr"))) {
        if (const xml::Element* ni = np->find(w("numId"))) rec.numId = attr(ni, w("val"));
        if (const xml::Element* il = np->find(w("ilvl"))) rec.numIlvl = attr(il, w("val"));
      }
    if (const xml::Element* ppr = s->find(w("pPr")))
      if (const xml::Element* ol = ppr->find(w("outlineLvl"))) rec.outlineLvl = attr(ol, w("val"));
    table.put(id, std::move(rec));
  }
  return table;
}

std::optional<int> heading_style_level(const OptStr& style_id, const StyleTable* styles) {
  static const text::Regex kHeadingName("^(?:heading|标题)\\s*([1-9])$", text::Regex::IGNORECASE);
  static const text::Regex kHeadingId("^Heading([1-9])$");
  if (!non_empty(style_id)) return std::nullopt;
  if (styles) {
    std::unordered_set<std::string> visited;
    OptStr cur = style_id;
    while (non_empty(cur) && visited.insert(*cur).second) {
      const StyleRecord* rec = styles->get(cur);
      if (!rec) break;
      if (rec->name)
        if (auto m = kHeadingName.match(text::strip(*rec->name)))
          return text::parse_digits(m->str(1)).value_or(1);
      if (non_empty(rec->outlineLvl)) {
        // Outline level 9 is body text; an unreadable value says nothing.
        auto lvl = text::parse_int(*rec->outlineLvl);
        if (lvl && *lvl >= 0 && *lvl <= 8) return static_cast<int>(*lvl) + 1;
        if (lvl && *lvl == 9) return std::nullopt;
      }
      cur = rec->basedOn;
    }
  }
  // Without a style table only Word's own English ids can be told.
  if (auto m = kHeadingId.match(*style_id)) return text::parse_digits(m->str(1)).value_or(1);
  return std::nullopt;
}

int heading_level_of_style_name(const std::string& name) {
  const std::string nm = text::lower(text::strip(name));
  if (nm.empty() || text::contains(nm, "toc") || text::contains(nm, "目录")) return 0;
  for (int lvl = 1; lvl <= 9; ++lvl) {
    const std::string want = std::to_string(lvl);
    if (nm == "heading " + want || nm == "标题 " + want || nm == "heading" + want ||
        nm == "标题" + want || nm == want + "级标题")
      return lvl;
  }
  return 0;
}

bool same_heading_role(const std::string& a, const std::string& b) {
  if (text::lower(text::strip(a)) == text::lower(text::strip(b))) return true;
  const int la = heading_level_of_style_name(a);
  return la != 0 && la == heading_level_of_style_name(b);
}

bool is_list_numbered(const OptStr& num_id, const OptStr& style_id, const StyleTable* styles) {
  auto on = [](const OptStr& id) { return text::strip(*id) != "0"; };
  if (num_id) return on(num_id);
  if (!styles || !style_id) return false;
  std::unordered_set<std::string> visited;
  OptStr cur = style_id;
  while (non_empty(cur) && visited.insert(*cur).second) {
    const StyleRecord* st = styles->get(cur);
    if (!st) return false;
    if (st->numId) return on(st->numId);
    cur = st->basedOn;
  }
  return false;
}

namespace {

// The typeface an East Asian theme font reference ("minorEastAsia", "majorEastAsia") names:
// the scheme's <a:ea>, else its Simplified Chinese <a:font script="Hans">.
OptStr theme_east_asian_font(const xml::Element* theme_root, const OptStr& ref) {
  if (!theme_root || !non_empty(ref) || !text::ends_with(*ref, "EastAsia")) return std::nullopt;
  const bool major = text::starts_with(*ref, "major");
  if (!major && !text::starts_with(*ref, "minor")) return std::nullopt;
  const xml::Element* scheme =
      theme_root->find_descendant(AR + (major ? "majorFont" : "minorFont"));
  if (!scheme) return std::nullopt;
  auto typeface = [](const xml::Element* e) -> OptStr {
    if (!e) return std::nullopt;
    auto v = e->get("typeface");
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  if (auto v = typeface(scheme->find(AR + "ea"))) return v;
  for (const xml::Element* f : scheme->findall(AR + "font"))
    if (f->get_or("script") == "Hans") return typeface(f);
  return std::nullopt;
}

}  // namespace

RunProps resolve_theme_fonts(RunProps rpr, const xml::Element* theme_root) {
  if (!non_empty(rpr.eastAsia))
    if (auto f = theme_east_asian_font(theme_root, rpr.eastAsiaTheme)) {
      rpr.eastAsia = f;
      rpr.has_fonts = true;
    }
  return rpr;
}

RunProps document_default_rpr(const xml::Element* styles_root, const xml::Element* theme_root) {
  if (!styles_root) return {};
  const xml::Element* defaults = styles_root->find(w("docDefaults"));
  const xml::Element* rpr_default = defaults ? defaults->find(w("rPrDefault")) : nullptr;
  const xml::Element* rpr = rpr_default ? rpr_default->find(w("rPr")) : nullptr;
  if (!rpr) return {};
  return resolve_theme_fonts(_rpr_to_dict(rpr), theme_root);
}

std::unique_ptr<xml::Element> load_theme_root(const Package& pkg) {
  return read_related_part(pkg, "/relationships/theme", "word/theme/theme1.xml");
}

StyleTable load_styles(const std::string& path) {
  auto root = read_styles_root(path);
  return styles_from_root(root.get());
}

RunProps _style_chain_rpr(const OptStr& style_id, const StyleTable& styles) {
  RunProps out;
  std::unordered_set<std::string> visited;
  OptStr cur = style_id;
  auto take = [](OptStr& dst, bool& have, const OptStr& v) {
    if (!have && non_empty(v)) {
      dst = v;
      have = true;
    }
  };
  bool h_ascii = false, h_east = false, h_hansi = false, h_sz = false;
  while (non_empty(cur) && !visited.count(*cur)) {
    visited.insert(*cur);
    const StyleRecord* rec = styles.get(cur);
    if (!rec) break;
    take(out.ascii, h_ascii, rec->rPr.ascii);
    take(out.eastAsia, h_east, rec->rPr.eastAsia);
    take(out.hAnsi, h_hansi, rec->rPr.hAnsi);
    take(out.sz, h_sz, rec->rPr.sz);
    if (!out.bold && rec->rPr.bold) out.bold = rec->rPr.bold;
    cur = rec->basedOn;
  }
  out.has_fonts = h_ascii || h_east || h_hansi;
  out.has_sz = h_sz;
  return out;
}

RunProps style_chain_rpr_as_shown(const OptStr& style_id, const StyleTable& styles,
                                  const xml::Element* theme_root) {
  RunProps out;
  std::unordered_set<std::string> visited;
  OptStr cur = style_id;
  // A slot is decided by the nearest style that names a font or a theme font for it.
  auto take = [](OptStr& dst, OptStr& dst_theme, bool& have, const OptStr& v,
                 const OptStr& theme) {
    if (have) return;
    if (non_empty(v)) {
      dst = v;
      have = true;
    } else if (non_empty(theme)) {
      dst_theme = theme;
      have = true;
    }
  };
  bool h_ascii = false, h_east = false, h_hansi = false;
  while (non_empty(cur) && visited.insert(*cur).second) {
    const StyleRecord* rec = styles.get(cur);
    if (!rec) break;
    take(out.ascii, out.asciiTheme, h_ascii, rec->rPr.ascii, rec->rPr.asciiTheme);
    take(out.eastAsia, out.eastAsiaTheme, h_east, rec->rPr.eastAsia, rec->rPr.eastAsiaTheme);
    take(out.hAnsi, out.hAnsiTheme, h_hansi, rec->rPr.hAnsi, rec->rPr.hAnsiTheme);
    if (!non_empty(out.sz) && non_empty(rec->rPr.sz)) out.sz = rec->rPr.sz;
    if (!out.bold && rec->rPr.bold) out.bold = rec->rPr.bold;
    cur = rec->basedOn;
  }
  out.has_fonts = h_ascii || h_east || h_hansi;
  out.has_sz = non_empty(out.sz);
  return resolve_theme_fonts(std::move(out), theme_root);
}

void effective_text_props(std::vector<ParagraphRecord>& paras, const StyleTable& styles) {
  // A paper's thousands of paragraphs use a few dozen styles: each chain is followed once.
  std::unordered_map<std::string, RunProps> chains;
  for (auto& p : paras) {
    const std::string sid = non_empty(p.style) ? *p.style : std::string("Normal");
    auto it = chains.find(sid);
    if (it == chains.end()) it = chains.emplace(sid, _style_chain_rpr(OptStr(sid), styles)).first;
    const RunProps& chain = it->second;
    auto first = [](std::initializer_list<const OptStr*> vs) {
      for (const OptStr* v : vs)
        if (non_empty(*v)) return **v;
      return std::string();
    };
    p.eff_sz = first({&p.rpr.sz, &chain.sz});
    p.eff_font = first({&p.rpr.eastAsia, &chain.eastAsia, &chain.ascii});
  }
}

std::string style_xml(const std::string& path, const std::string& sid) {
  return style_xml(read_styles_root(path).get(), sid);
}

std::string style_xml(const xml::Element* root, const std::string& sid) {
  reg_ns();
  if (!root) return "";
  for (const xml::Element* s : root->findall(w("style"))) {
    OptStr id = attr(s, w("styleId"));
    if (id && *id == sid) return xml::serialize(*s, w("t"));
  }
  return "";
}

bool is_cjk_font(std::string_view name) {
  std::string s = text::strip(name);
  if (s.empty()) return false;
  s = text::lower(s);
  if (cjk_font_names().count(s)) return true;
  for (const char* frag : CJK_FONT_FRAGMENTS)
    if (s.find(frag) != std::string::npos) return true;
  // Names such as 仿宋_GB2312 and 楷体_GB2312, the standard fonts of Chinese academic
  // formats, are in no list: any ideograph in a font name makes it a Chinese font.
  for (char32_t cp : text::to_u32(s))
    if (text::is_cjk_ideograph(cp)) return true;
  return false;
}

OptStr normalize_en_font(const OptStr& name) {
  if (!name || name->empty()) return std::nullopt;
  if (is_cjk_font(*name)) return std::nullopt;
  return name;
}

}  // namespace velmora::docxutils
