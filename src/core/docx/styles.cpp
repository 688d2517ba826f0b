/*
 * Turns the w:style elements of a styles part into a StyleTable and answers questions about it:
 * run properties, heading level, list numbering and outline level along the based-on chain.
 * Loading goes from the XML root through _rpr_to_dict and _ppr_to_dict into a StyleRecord, which
 * put files under its id. Chain questions go through StyleTable::chains() to memos that work an
 * answer out on first demand and keep it, so put must drop them once they have been asked. The
 * remaining functions resolve East Asian theme fonts, fill the effective size and font of
 * paragraph records, serialise a single style and tell Chinese font names from others.
 */
#include "core/docx/styles.h"

#include <atomic>
#include <set>
#include <unordered_map>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "xml/serialize.h"

namespace velmora::docxutils {

namespace {

OptStr attr(const xml::Element* e, const std::string& name) {
  if (!e) return std::nullopt;
  return e->get(name);
}

// Looked up with a trimmed, lower-cased name, so a Latin entry has to be in lower case here or it
// can never match.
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

// Matched anywhere inside the lower-cased name, which catches variants the exact list lacks:
// "SimSun-ExtB" becomes "simsun-extb" and matches "simsun". A short fragment added here reaches
// every font name that contains it.
constexpr const char* CJK_FONT_FRAGMENTS[] = {
    "song",     "hei",         "kai",    "fang",   "simsun",     "simhei",
    "yahei",    "kaiti",       "fangsong", "stzhongsong", "stkaiti", "stsong",
    "stxihei",  "pingfang",    "source han", "noto serif cjk", "noto sans cjk", "dengxian"};

std::unique_ptr<xml::Element> read_styles_root(const std::string& path) {
  Package pkg(path);
  return _read_zip_xml(pkg, "word/styles.xml");
}

// Whether a style makes its paragraphs headings: a level, body text (decided, no level), or
// nothing said (then the style it is based on decides).
struct HeadingVerdict {
  bool decided = false;
  std::optional<int> level;
};

// The name is asked before the outline level, so a style named "heading 2" with outline level 9 is
// still a level 2 heading. A verdict left undecided lets the chain go on to the style this one is
// based on.
HeadingVerdict own_heading_verdict(const StyleRecord& rec) {
  static const text::Regex kHeadingName("^(?:heading|标题)\\s*([1-9])$", text::Regex::IGNORECASE);
  if (rec.name)
    if (auto m = kHeadingName.match(text::strip(*rec.name)))
      return {true, text::parse_digits(m->str(1)).value_or(1)};
  if (non_empty(rec.outlineLvl)) {
    // Outline level 9 is body text; an unreadable value says nothing.
    auto lvl = text::parse_int(*rec.outlineLvl);
    // Outline levels count from 0 and heading levels from 1: 0 gives 1, 8 gives 9.
    if (lvl && *lvl >= 0 && *lvl <= 8) return {true, static_cast<int>(*lvl) + 1};
    // Decided without a level, so a body-text style based on a heading does not inherit the
    // heading's level.
    if (lvl && *lvl == 9) return {true, std::nullopt};
  }
  return {};
}

// Recomputes the flags from the values, so they must be set again after every merge. Here an empty
// value leaves a flag off, whereas _rpr_to_dict raises it for the mere presence of the element.
void set_run_flags(RunProps& p) {
  p.has_fonts = non_empty(p.ascii) || non_empty(p.eastAsia) || non_empty(p.hAnsi) ||
                non_empty(p.asciiTheme) || non_empty(p.eastAsiaTheme) || non_empty(p.hAnsiTheme);
  p.has_sz = non_empty(p.sz);
}

void fill_value(OptStr& near, const OptStr& far) {
  if (!non_empty(near) && non_empty(far)) near = far;
}

// _style_chain_rpr: per font and for the size the nearest non-empty value, the nearest w:b.
RunProps own_chain_rpr(const std::string&, const StyleRecord& rec) {
  // Only directly named fonts are taken over; theme references stay behind in the style's own
  // record.
  RunProps p;
  fill_value(p.ascii, rec.rPr.ascii);
  fill_value(p.eastAsia, rec.rPr.eastAsia);
  fill_value(p.hAnsi, rec.rPr.hAnsi);
  fill_value(p.sz, rec.rPr.sz);
  p.bold = rec.rPr.bold;
  set_run_flags(p);
  return p;
}

void fill_chain_rpr(RunProps& near, const RunProps& far) {
  fill_value(near.ascii, far.ascii);
  fill_value(near.eastAsia, far.eastAsia);
  fill_value(near.hAnsi, far.hAnsi);
  fill_value(near.sz, far.sz);
  if (!near.bold) near.bold = far.bold;
  set_run_flags(near);
}

}  // namespace

// One memo per question, each pairing what a style says by itself with how the rest of the chain
// completes it. They are separate because each question may be decided by a different style of the
// same chain.
struct StyleChains {
  ChainMemo<RunProps> rpr{own_chain_rpr, fill_chain_rpr};
  ChainMemo<HeadingVerdict> heading{
      [](const std::string&, const StyleRecord& rec) { return own_heading_verdict(rec); },
      [](HeadingVerdict& near, const HeadingVerdict& far) {
        // The verdict is taken over whole, so a decided "body text" is not completed with a level
        // from further up.
        if (!near.decided) near = far;
      }};
  ChainMemo<ChainNumbering> numbering{
      [](const std::string&, const StyleRecord& rec) { return ChainNumbering{rec.numId, rec.numIlvl}; },
      [](ChainNumbering& near, const ChainNumbering& far) {
        // Number and level are filled independently: a style writing only ilvl 1, based on one
        // with numId 5 and ilvl 0, ends up with numId 5 and ilvl 1.
        if (!near.num_id) near.num_id = far.num_id;
        if (!near.ilvl) near.ilvl = far.ilvl;
      }};
  ChainMemo<std::optional<long long>> outline{
      [](const std::string&, const StyleRecord& rec) -> std::optional<long long> {
        // A missing or unreadable value both come out as none, which leaves the decision to the
        // next style of the chain.
        if (!rec.outlineLvl) return std::nullopt;
        return text::parse_int(*rec.outlineLvl);
      },
      [](std::optional<long long>& near, const std::optional<long long>& far) {
        if (!near) near = far;
      }};
  // Set as soon as the memos are handed out, since from then on they may hold answers. It is
  // atomic because chains() is const and may be called by several readers at once.
  std::atomic<bool> asked{false};
};

StyleChains& StyleTable::chains() const {
  // A table that never had a style answers every chain with silence and keeps nothing.
  static StyleChains none;
  if (!chains_) return none;
  chains_->asked = true;
  return *chains_;
}

// A repeated id overwrites the earlier record but keeps its position, so the last definition wins
// in the first one's place. Records without an id share one slot of their own, tracked by
// null_at_. While a table is being loaded nobody has asked yet, so the same memos serve the whole
// run of puts. Once they are replaced, references obtained from the old ones may no longer be
// valid.
void StyleTable::put(const OptStr& id, StyleRecord rec) {
  // Answers worked out for the table as it was, or shared with a copy, are not this one's.
  if (!chains_ || chains_->asked || chains_.use_count() > 1) chains_ = std::make_shared<StyleChains>();
  std::optional<std::size_t> at = id ? position(*id) : null_at_;
  if (at) {
    items_[*at].second = std::move(rec);
    return;
  }
  // The position is taken before the append, when the size is still the index the new item will
  // get.
  if (id)
    index_.emplace(*id, items_.size());
  else
    null_at_ = items_.size();
  items_.emplace_back(id, std::move(rec));
}

void StyleTable::reserve(std::size_t n) {
  items_.reserve(n);
  index_.reserve(n);
}

// The pointer leads into the table's own storage, so a later put may overwrite the record or move
// it; do not keep it across one.
const StyleRecord* StyleTable::get(const OptStr& id) const {
  const std::optional<std::size_t> at = id ? position(*id) : null_at_;
  return at ? &items_[*at].second : nullptr;
}

std::optional<std::size_t> StyleTable::position(const std::string& id) const {
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

RunProps _rpr_to_dict(const xml::Element* rpr) {
  RunProps p;
  if (!rpr) return p;
  if (const xml::Element* f = rpr->find(w("rFonts"))) {
    // Says that w:rFonts is present, even if it names no font at all.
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
    // Says that w:sz is present; the value beside it can still be absent when it is not a number
    // paper_text accepts.
    p.sz = paper_text(attr(sz, w("val")), PaperNumber::Size);
  }
  if (const xml::Element* b = rpr->find(w("b"))) {
    OptStr v = attr(b, w("val"));
    // A w:b without a value means bold. Only "false", "0" and "off" switch it off, and that is
    // recorded as an explicit answer.
    p.bold = !(v && (*v == "false" || *v == "0" || *v == "off"));
  }
  return p;
}

ParaProps _ppr_to_dict(const xml::Element* ppr) {
  ParaProps p;
  if (!ppr) return p;
  if (const xml::Element* ind = ppr->find(w("ind"))) {
    // A number no document Word saved holds is not written: the next case decides.
    OptStr hc = paper_text(attr(ind, w("hangingChars")), PaperNumber::IndentChars);
    OptStr h = paper_text(attr(ind, w("hanging")), PaperNumber::Indent);
    // Exactly one indent case is recorded, characters before twips and hanging before first line.
    // With hangingChars 200 and hanging 480 the record holds HangingChars with 200, and the 480 is
    // dropped. The left indent is read only in the unit of the hanging case chosen.
    if (non_empty(hc)) {
      p.indent = IndentCase::HangingChars;
      p.hangingChars = hc;
      OptStr lc = paper_text(attr(ind, w("leftChars")), PaperNumber::SideIndentChars);
      if (non_empty(lc)) p.leftChars = lc;
    } else if (non_empty(h)) {
      p.indent = IndentCase::Hanging;
      p.hanging = h;
      OptStr l = paper_text(attr(ind, w("left")), PaperNumber::SideIndent);
      if (non_empty(l)) p.left = l;
    } else {
      // Also the case for a w:ind that writes no usable special indent, so both first-line values
      // may be absent here.
      p.indent = IndentCase::FirstLine;
      p.firstLineChars = paper_text(attr(ind, w("firstLineChars")), PaperNumber::IndentChars);
      p.firstLine = paper_text(attr(ind, w("firstLine")), PaperNumber::Indent);
    }
  }
  if (const xml::Element* sp = ppr->find(w("spacing"))) {
    p.has_spacing = true;
    p.line = paper_text(attr(sp, w("line")), PaperNumber::Line);
    p.before = paper_text(attr(sp, w("before")), PaperNumber::SpaceBefore);
    p.after = paper_text(attr(sp, w("after")), PaperNumber::SpaceAfter);
    p.lineRule = attr(sp, w("lineRule"));
  }
  if (const xml::Element* jc = ppr->find(w("jc"))) {
    p.has_jc = true;
    p.jc = attr(jc, w("val"));
  }
  return p;
}

// Builds the table in document order. The records hold their own strings, which lets load_styles
// drop the parsed tree as soon as this returns.
StyleTable styles_from_root(const xml::Element* root) {
  StyleTable table;
  if (!root) return table;
  const std::vector<xml::Element*> styles = root->findall(w("style"));
  table.reserve(styles.size());
  for (const xml::Element* s : styles) {
    StyleRecord rec;
    OptStr id = attr(s, w("styleId"));
    if (const xml::Element* nm = s->find(w("name"))) {
      rec.name = attr(nm, w("val"));
    } else {
      // The id stands in only when w:name is missing altogether; a w:name without a value leaves
      // the name absent.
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

// With a table the chain's verdict comes first, and a decided body style returns none even if its
// id looks like a heading. The id pattern is reached without a table, for an id the table lacks,
// or when the whole chain is silent: "Heading3" then gives 3.
std::optional<int> heading_style_level(const OptStr& style_id, const StyleTable* styles) {
  static const text::Regex kHeadingId("^Heading([1-9])$");
  if (!non_empty(style_id)) return std::nullopt;
  if (styles) {
    const HeadingVerdict& v = styles->chains().heading.get(*styles, style_id);
    if (v.decided) return v.level;
  }
  // Without a style table only Word's own English ids can be told.
  if (auto m = kHeadingId.match(*style_id)) return text::parse_digits(m->str(1)).value_or(1);
  return std::nullopt;
}

// Contents names are turned away first, wherever "toc" or "目录" stands in them. The rest is
// compared whole, not by prefix, so "heading 10" gives 0 and is not mistaken for level 1.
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

// The check against 0 matters: two unrelated names that are no headings both give 0 and would
// otherwise count as the same role.
bool same_heading_role(const std::string& a, const std::string& b) {
  if (text::lower(text::strip(a)) == text::lower(text::strip(b))) return true;
  const int la = heading_level_of_style_name(a);
  return la != 0 && la == heading_level_of_style_name(b);
}

// A number the paragraph writes itself settles the matter, "0" included, so the style chain cannot
// switch numbering back on. The helper dereferences its argument and may only be called with an id
// that is present.
bool is_list_numbered(const OptStr& num_id, const OptStr& style_id, const StyleTable* styles) {
  auto on = [](const OptStr& id) { return text::strip(*id) != "0"; };
  if (num_id) return on(num_id);
  if (!styles || !style_id) return false;
  const ChainNumbering& n = style_chain_numbering(style_id, *styles);
  return n.num_id && on(n.num_id);
}

const ChainNumbering& style_chain_numbering(const OptStr& style_id, const StyleTable& styles) {
  return styles.chains().numbering.get(styles, style_id);
}

std::optional<long long> style_chain_outline_level(const OptStr& style_id, const StyleTable& styles) {
  return styles.chains().outline.get(styles, style_id);
}

namespace {

// The typeface an East Asian theme font reference ("minorEastAsia", "majorEastAsia") names:
// the scheme's <a:ea>, else its Simplified Chinese <a:font script="Hans">.
OptStr theme_east_asian_font(const xml::Element* theme_root, const OptStr& ref) {
  // The reference picks the font scheme by its prefix: "majorEastAsia" reads majorFont,
  // "minorEastAsia" reads minorFont. Any other form, such as "minorHAnsi", gives none.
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
  // An a:ea with an empty typeface counts as silent, which is what lets the Hans entry decide.
  if (auto v = typeface(scheme->find(AR + "ea"))) return v;
  for (const xml::Element* f : scheme->findall(AR + "font"))
    if (f->get_or("script") == "Hans") return typeface(f);
  return std::nullopt;
}

}  // namespace

// A font named directly beats the theme reference. The reference itself stays in the record after
// it has been resolved.
RunProps resolve_theme_fonts(RunProps rpr, const xml::Element* theme_root) {
  if (!non_empty(rpr.eastAsia))
    if (auto f = theme_east_asian_font(theme_root, rpr.eastAsiaTheme)) {
      rpr.eastAsia = f;
      rpr.has_fonts = true;
    }
  return rpr;
}

std::unique_ptr<xml::Element> load_theme_root(const Package& pkg) {
  return read_related_part(pkg, "/relationships/theme", "word/theme/theme1.xml");
}

StyleTable load_styles(const std::string& path) {
  auto root = read_styles_root(path);
  return styles_from_root(root.get());
}

// Returns a copy, so unlike the references given by the other chain functions it outlives changes
// to the table.
RunProps _style_chain_rpr(const OptStr& style_id, const StyleTable& styles) {
  return styles.chains().rpr.get(styles, style_id);
}

// A record without a style is read through the id "Normal". The size comes from the record's own
// run properties, then the chain; the font from its own East Asian slot, then the chain's East
// Asian slot, then the chain's ascii slot. A run without a size under a style with sz 24 gets
// "24".
void effective_text_props(std::vector<ParagraphRecord>& paras, const StyleTable& styles) {
  for (auto& p : paras) {
    const OptStr sid = non_empty(p.style) ? p.style : OptStr("Normal");
    const RunProps& chain = styles.chains().rpr.get(styles, sid);
    auto first = [](std::initializer_list<const OptStr*> vs) {
      for (const OptStr* v : vs)
        if (non_empty(*v)) return **v;
      return std::string();
    };
    p.eff_sz = first({&p.rpr.sz, &chain.sz});
    p.eff_font = first({&p.rpr.eastAsia, &chain.eastAsia, &chain.ascii});
  }
}

// The parsed root is a temporary that lives until the inner call has returned its string, so
// nothing refers to the tree afterwards.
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

// Goes from the exact list to the fragments and then to single characters, all on the trimmed,
// lower-cased name. An empty or blank name is not Chinese.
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

// The name comes back exactly as given, since trimming and lower-casing serve only the test.
OptStr normalize_en_font(const OptStr& name) {
  if (!name || name->empty()) return std::nullopt;
  if (is_cjk_font(*name)) return std::nullopt;
  return name;
}

}  // namespace velmora::docxutils
