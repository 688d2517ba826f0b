#include "core/fix/shown_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "base/text.h"
#include "core/docx/comment_rules.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "core/docx/values.h"
#include "core/fix/fmt_summary.h"
#include "core/fix/heading_styles.h"
#include "core/fix/para_tests.h"
#include "core/fix/run_format.h"
#include "xml/parse.h"

namespace velmora::headings_fix {

using docxutils::OptStr;
using docxutils::w;

namespace {

// The names every snapshot compares with, made once.
struct Names {
  xml::Name style = w("style"), style_id = w("styleId"), name = w("name"), based_on = w("basedOn"),
            type = w("type"), def = w("default"), val = w("val"), ppr = w("pPr"), rpr = w("rPr"),
            p_style = w("pStyle"), r_style = w("rStyle"), jc = w("jc"), spacing = w("spacing"),
            ind = w("ind"), page_break = w("pageBreakBefore"), fonts = w("rFonts"), sz = w("sz"),
            b = w("b"), r = w("r"), t = w("t"), txbx = w("txbxContent"), drawing = w("drawing"),
            doc_defaults = w("docDefaults"), rpr_default = w("rPrDefault"), ppr_default = w("pPrDefault");
  xml::Name east = w("eastAsia"), east_theme = w("eastAsiaTheme"), ascii = w("ascii"),
            ascii_theme = w("asciiTheme"), h_ansi = w("hAnsi"), h_ansi_theme = w("hAnsiTheme");
  xml::Name before = w("before"), before_lines = w("beforeLines"), before_auto = w("beforeAutospacing"),
            after = w("after"), after_lines = w("afterLines"), after_auto = w("afterAutospacing"),
            line = w("line"), line_rule = w("lineRule");
  xml::Name first = w("firstLine"), first_chars = w("firstLineChars"), hanging = w("hanging"),
            hanging_chars = w("hangingChars"), left = w("left"), left_chars = w("leftChars"),
            start = w("start"), start_chars = w("startChars");
  xml::Name anchor{docxutils::WPR + "anchor"}, inline_{docxutils::WPR + "inline"},
      extent{docxutils::WPR + "extent"};
};

const Names& N() {
  static const Names n;
  return n;
}

// Attribute values are read in place: a snapshot points into the paragraph's tree and the
// style part's, which outlive it, and copies nothing until it puts the result into words.
using Str = const std::string*;

Str attr(const xml::Element* e, const xml::Name& n) {
  if (e == nullptr) return nullptr;
  for (const xml::Attribute& a : e->attrs)
    if (a.name == n) return &a.value;
  return nullptr;
}

bool filled(Str v) { return v != nullptr && !v->empty(); }

// One font slot: a named font, or a theme font reference; set when the level names either.
struct Slot {
  Str name = nullptr, theme = nullptr;
  bool set() const { return name != nullptr || theme != nullptr; }
};

// What one level (direct formatting, a style, the defaults) says of a run.
struct RunLayer {
  Slot east, latin;
  Str sz = nullptr;
  std::optional<bool> bold;

  void under(const RunLayer& far) {
    if (!east.set()) east = far.east;
    if (!latin.set()) latin = far.latin;
    if (sz == nullptr) sz = far.sz;
    if (!bold) bold = far.bold;
  }
};

// What one level says of a paragraph. Word decides the first-line/hanging indent as one
// property and the left indent as another, each by the nearest level that sets it.
struct ParaLayer {
  Str jc = nullptr;
  Str before = nullptr, before_lines = nullptr, before_auto = nullptr, after = nullptr,
      after_lines = nullptr, after_auto = nullptr, line = nullptr, line_rule = nullptr;
  bool special = false;
  Str first = nullptr, first_chars = nullptr, hanging = nullptr, hanging_chars = nullptr;
  bool left_set = false;
  Str left = nullptr, left_chars = nullptr;
  std::optional<bool> page_break;

  void under(const ParaLayer& far) {
    for (auto [mine, theirs] : {std::pair{&jc, far.jc}, {&before, far.before}, {&before_lines, far.before_lines},
                                {&before_auto, far.before_auto}, {&after, far.after},
                                {&after_lines, far.after_lines}, {&after_auto, far.after_auto},
                                {&line, far.line}, {&line_rule, far.line_rule}})
      if (*mine == nullptr) *mine = theirs;
    if (!special && far.special) {
      special = true;
      first = far.first;
      first_chars = far.first_chars;
      hanging = far.hanging;
      hanging_chars = far.hanging_chars;
    }
    if (!left_set && far.left_set) {
      left_set = true;
      left = far.left;
      left_chars = far.left_chars;
    }
    if (!page_break) page_break = far.page_break;
  }
};

bool on_off(const xml::Element* e) {
  const Str v = attr(e, N().val);
  return v == nullptr || (*v != "false" && *v != "0" && *v != "off");
}

RunLayer read_rpr(const xml::Element* rpr) {
  RunLayer l;
  if (rpr == nullptr) return l;
  const Names& n = N();
  if (const xml::Element* f = rpr->find(n.fonts)) {
    auto slot = [&](const xml::Name& nm, const xml::Name& th, Slot& s) {
      const Str a = attr(f, nm), t = attr(f, th);
      if (filled(a)) s.name = a;
      else if (filled(t)) s.theme = t;
    };
    slot(n.east, n.east_theme, l.east);
    slot(n.ascii, n.ascii_theme, l.latin);
    if (!l.latin.set()) slot(n.h_ansi, n.h_ansi_theme, l.latin);
  }
  if (const xml::Element* s = rpr->find(n.sz))
    if (const Str v = attr(s, n.val); filled(v)) l.sz = v;
  if (const xml::Element* b = rpr->find(n.b)) l.bold = on_off(b);
  return l;
}

ParaLayer read_ppr(const xml::Element* ppr) {
  ParaLayer l;
  if (ppr == nullptr) return l;
  const Names& n = N();
  if (const xml::Element* jc = ppr->find(n.jc)) l.jc = attr(jc, n.val);
  if (const xml::Element* sp = ppr->find(n.spacing)) {
    l.before = attr(sp, n.before);
    l.before_lines = attr(sp, n.before_lines);
    l.before_auto = attr(sp, n.before_auto);
    l.after = attr(sp, n.after);
    l.after_lines = attr(sp, n.after_lines);
    l.after_auto = attr(sp, n.after_auto);
    l.line = attr(sp, n.line);
    l.line_rule = attr(sp, n.line_rule);
  }
  if (const xml::Element* ind = ppr->find(n.ind)) {
    l.first = attr(ind, n.first);
    l.first_chars = attr(ind, n.first_chars);
    l.hanging = attr(ind, n.hanging);
    l.hanging_chars = attr(ind, n.hanging_chars);
    l.special = l.first || l.first_chars || l.hanging || l.hanging_chars;
    l.left = attr(ind, n.left);
    if (!l.left) l.left = attr(ind, n.start);
    l.left_chars = attr(ind, n.left_chars);
    if (!l.left_chars) l.left_chars = attr(ind, n.start_chars);
    l.left_set = l.left || l.left_chars;
  }
  if (const xml::Element* pb = ppr->find(n.page_break)) l.page_break = on_off(pb);
  return l;
}

long long int_or(Str v, long long def = 0) {
  if (v == nullptr) return def;
  return text::parse_int(*v).value_or(def);
}

// v to two decimals, trailing zeros dropped ("0.85", "1.5", "20"). Snapshots print a few
// numbers for every paragraph a run changes, so this stays clear of the printf family.
std::string num2(double v) {
  const long long c = static_cast<long long>(std::nearbyint(v * 100.0));
  const long long a = c < 0 ? -c : c;
  std::string out = (c < 0 ? "-" : "") + std::to_string(a / 100);
  if (const long long frac = a % 100; frac != 0) {
    out += '.';
    out += static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) out += static_cast<char>('0' + frac % 10);
  }
  return out;
}

std::string twips_words(long long tw) { return num2(static_cast<double>(tw) / 567.0) + " 厘米"; }

std::string chars_words(long long hundredths) {
  return num2(static_cast<double>(hundredths) / 100.0) + " 字符";
}

// A w:default flag: present and not switched off.
bool default_on(const xml::Element* s) {
  const Str v = attr(s, N().def);
  return v != nullptr && *v != "0" && *v != "false" && *v != "off";
}

// The typeface of one of the theme's font schemes: East Asian through the shared resolver
// (its a:ea, else its Simplified Chinese a:font), Latin from its a:latin.
std::string theme_typeface(const xml::Element* theme, bool major, bool east) {
  if (theme == nullptr) return "";
  if (east) {
    docxutils::RunProps rp;
    rp.eastAsiaTheme = major ? "majorEastAsia" : "minorEastAsia";
    return docxutils::resolve_theme_fonts(rp, theme).eastAsia.value_or("");
  }
  const xml::Element* scheme = theme->find_descendant(docxutils::AR + (major ? "majorFont" : "minorFont"));
  const xml::Element* latin = scheme ? scheme->find(docxutils::AR + "latin") : nullptr;
  return latin ? latin->get_or("typeface") : "";
}

// "宋体、楷体" for the distinct values in order; at most three named.
std::string listed(const std::vector<std::string>& vals) {
  std::vector<std::string> shown(vals.begin(), vals.begin() + std::min<std::size_t>(vals.size(), 3));
  std::string out = text::join(shown, "、");
  if (vals.size() > 3) out += " 等";
  return out;
}

template <typename T>
void add_distinct(std::vector<T>& vals, const T& v) {
  for (const T& x : vals)
    if (x == v) return;
  vals.push_back(v);
}

bool has_visible_text(const xml::Element& r) {
  const xml::Name& t = N().t;
  for (std::size_t i = 0; i < r.child_count(); ++i) {
    const xml::Element* c = r.child(i);
    if (c->tag == t && !text::is_blank(c->text)) return true;
  }
  return false;
}

// The runs of the paragraph that show text: text boxes anchored in it and the fallback copy of
// alternate content are no runs of its own.
void text_runs(const xml::Element& e, std::vector<const xml::Element*>& out) {
  const Names& n = N();
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    const xml::Element* c = e.child(i);
    if (_is_foreign_subtree(*c)) continue;
    if (c->tag == n.r) {
      if (!_run_is_mark(c) && has_visible_text(*c)) out.push_back(c);
    }
    text_runs(*c, out);
  }
}

}  // namespace

// --- the source -------------------------------------------------------------------------

struct FormatSource::Impl {
  struct Resolved {
    RunLayer run;
    ParaLayer para;
    std::string name;  // as shown
  };
  std::unordered_map<std::string, Resolved> styles;
  RunLayer default_run;
  ParaLayer default_para;
  std::string default_style = "Normal";
  std::unique_ptr<xml::Element> theme;
  std::vector<std::unique_ptr<xml::Element>> injected;

  // The theme's typefaces by [major][east]; "" where the theme names none.
  std::string theme_faces[2][2];

  const Resolved* find(const std::string& id) const {
    if (id.empty()) return nullptr;
    auto it = styles.find(id);
    return it == styles.end() ? nullptr : &it->second;
  }
  const Resolved* find(Str id) const { return id ? find(*id) : nullptr; }
  // The paragraph style a paragraph shows: its own when the table knows it, else the default.
  const Resolved* para_style(Str id) const {
    if (const Resolved* r = find(id)) return r;
    return find(default_style);
  }
  const std::string& font(const Slot& s, bool east) const {
    static const std::string THEME_EAST = "主题中文字体", THEME_LATIN = "主题西文字体";
    // Word's own fallback when nothing names a font.
    static const std::string NONE_EAST = "宋体", NONE_LATIN = docxutils::DEFAULT_EN_FONT;
    if (s.name) return *s.name;
    if (s.theme) {
      const bool major = text::starts_with(*s.theme, "major");
      if (major || text::starts_with(*s.theme, "minor")) {
        const std::string& face = theme_faces[major][east];
        if (!face.empty()) return face;
      }
      return east ? THEME_EAST : THEME_LATIN;
    }
    return east ? NONE_EAST : NONE_LATIN;
  }
};

FormatSource::FormatSource() : impl_(std::make_unique<Impl>()) {}
FormatSource::~FormatSource() = default;
FormatSource::FormatSource(FormatSource&&) noexcept = default;
FormatSource& FormatSource::operator=(FormatSource&&) noexcept = default;

FormatSource::FormatSource(const xml::Element* styles_root, const docxutils::Package* pkg,
                           const NeedDefs* injected)
    : impl_(std::make_unique<Impl>()) {
  Impl& im = *impl_;
  const Names& n = N();
  struct Def {
    OptStr based_on;
    std::string name;
    const xml::Element* ppr = nullptr;
    const xml::Element* rpr = nullptr;
  };
  std::unordered_map<std::string, Def> defs;
  bool themed = false;
  auto take = [&](const xml::Element* s) {
    OptStr id = s->get(n.style_id);
    if (!id) return;
    Def d;
    if (const xml::Element* b = s->find(n.based_on)) d.based_on = b->get(n.val);
    if (const xml::Element* nm = s->find(n.name)) d.name = nm->get_or(n.val);
    if (d.name.empty()) d.name = *id;
    d.ppr = s->find(n.ppr);
    d.rpr = s->find(n.rpr);
    if (d.rpr != nullptr)
      if (const xml::Element* f = d.rpr->find(n.fonts))
        themed = themed || f->has(n.east_theme) || f->has(n.ascii_theme) || f->has(n.h_ansi_theme);
    defs[*id] = std::move(d);
  };
  if (styles_root != nullptr) {
    for (const xml::Element* s : styles_root->findall(n.style)) {
      take(s);
      if (s->get(n.type) == OptStr("paragraph") && default_on(s))
        if (OptStr id = s->get(n.style_id)) im.default_style = *id;
    }
    if (const xml::Element* dd = styles_root->find(n.doc_defaults)) {
      if (const xml::Element* rd = dd->find(n.rpr_default)) {
        im.default_run = read_rpr(rd->find(n.rpr));
        themed = themed || im.default_run.east.theme != nullptr || im.default_run.latin.theme != nullptr;
      }
      if (const xml::Element* pd = dd->find(n.ppr_default)) im.default_para = read_ppr(pd->find(n.ppr));
    }
  }
  // The definitions a run writes into the output replace the paper's of the same id.
  if (injected != nullptr) {
    docxutils::reg_ns();
    for (const auto& [id, text] : injected->items()) {
      if (text.empty()) continue;
      std::unique_ptr<xml::Element> el;
      try {
        el = xml::parse(text, "样式定义");
      } catch (const std::exception&) {
        continue;  // a definition that does not read is not injected either
      }
      if (!el || el->tag != n.style) continue;
      el->set(n.style_id, id);
      take(el.get());
      im.injected.push_back(std::move(el));
    }
  }
  if (themed && pkg != nullptr) im.theme = docxutils::load_theme_root(*pkg);
  for (bool major : {false, true})
    for (bool east : {false, true}) im.theme_faces[major][east] = theme_typeface(im.theme.get(), major, east);

  // Each chain merged, the nearer style winning; a cycle or an unknown id ends it. Every
  // chain is walked from its own start, so a cycle reads the same whichever style comes first.
  for (const auto& [id, d] : defs) {
    Impl::Resolved r;
    r.run = read_rpr(d.rpr);
    r.para = read_ppr(d.ppr);
    r.name = style_display_name(d.name);
    std::unordered_set<std::string> seen = {id};
    for (OptStr up = d.based_on; docxutils::non_empty(up) && seen.insert(*up).second;) {
      auto it = defs.find(*up);
      if (it == defs.end()) break;
      r.run.under(read_rpr(it->second.rpr));
      r.para.under(read_ppr(it->second.ppr));
      up = it->second.based_on;
    }
    im.styles.emplace(id, std::move(r));
  }
}

bool FormatSource::has_style(const std::string& id) const { return impl_->styles.count(id) > 0; }

std::string FormatSource::style_name(const OptStr& id) const {
  if (const Impl::Resolved* r = impl_->para_style(id ? &*id : nullptr)) return r->name;
  // Without a style table a paragraph shows its own id, or Word's default style.
  if (docxutils::non_empty(id) && impl_->styles.empty() && *id != impl_->default_style) return *id;
  return "正文";
}

// --- words ------------------------------------------------------------------------------

std::string size_words(double half_points) {
  for (const auto& s : docxutils::SIZE_MAP)
    if (s.half_points == half_points) return std::string(s.name);
  return num2(half_points / 2.0) + " 磅";
}

std::string align_words(const std::string& jc) {
  const std::string a = docxutils::jc_as_align(jc);
  if (a == "left" || a.empty()) return "左对齐";
  if (a == "center") return "居中";
  if (a == "right") return "右对齐";
  if (a == "both") return "两端对齐";
  if (a == "distribute") return "分散对齐";
  return a;
}

std::string line_words(const std::string& rule, long long line) {
  if (rule == "exact") return "固定值 " + num2(static_cast<double>(line) / 20.0) + " 磅";
  if (rule == "atLeast") return "最小值 " + num2(static_cast<double>(line) / 20.0) + " 磅";
  if (line == 240) return "单倍";
  return num2(static_cast<double>(line) / 240.0) + " 倍";
}

std::string style_display_name(const std::string& name) {
  const std::string n = text::lower(text::strip(name));
  static const std::pair<const char*, const char*> BUILT_IN[] = {
      {"normal", "正文"},           {"title", "标题"},
      {"subtitle", "副标题"},       {"caption", "题注"},
      {"body text", "正文文本"},    {"list paragraph", "列表段落"},
      {"footnote text", "脚注文本"}, {"plain text", "纯文本"},
      {"no spacing", "无间隔"},     {"header", "页眉"},
      {"footer", "页脚"},           {"normal indent", "正文缩进"},
      {"table of figures", "图表目录"}, {"bibliography", "书目"}};
  for (const auto& [en, zh] : BUILT_IN)
    if (n == en) return zh;
  for (int lvl = 1; lvl <= 9; ++lvl) {
    const std::string d = std::to_string(lvl);
    if (n == "heading " + d) return "标题 " + d;
    if (n == "toc " + d) return "目录 " + d;
  }
  return name;
}

// --- snapshots ----------------------------------------------------------------------------

ShownFormat shown_format(const xml::Element& p, const FormatSource& source) {
  const FormatSource::Impl& im = *source.impl_;
  const Names& n = N();
  const xml::Element* ppr = p.find(n.ppr);
  const Str sid = ppr ? attr(ppr->find(n.p_style), n.val) : nullptr;
  const FormatSource::Impl::Resolved* style = im.para_style(sid);

  ShownFormat out;
  out.style = source.style_name(sid ? OptStr(*sid) : std::nullopt);

  // The paragraph's run formatting below each run's own: its style's, then the defaults.
  RunLayer base = style ? style->run : RunLayer{};
  base.under(im.default_run);
  std::vector<const std::string*> east, latin;
  std::vector<long long> sizes;
  bool bold = false, regular = false;
  auto add_run = [&](const RunLayer& l) {
    const std::string* e = &im.font(l.east, true);
    const std::string* f = &im.font(l.latin, false);
    if (std::none_of(east.begin(), east.end(), [&](const std::string* x) { return *x == *e; })) east.push_back(e);
    if (std::none_of(latin.begin(), latin.end(), [&](const std::string* x) { return *x == *f; })) latin.push_back(f);
    add_distinct(sizes, int_or(l.sz, 20));
    (l.bold.value_or(false) ? bold : regular) = true;
  };
  std::vector<const xml::Element*> runs;
  text_runs(p, runs);
  for (const xml::Element* r : runs) {
    const xml::Element* rpr = r->find(n.rpr);
    RunLayer l = read_rpr(rpr);
    if (rpr != nullptr)
      if (const FormatSource::Impl::Resolved* cs = im.find(attr(rpr->find(n.r_style), n.val))) l.under(cs->run);
    l.under(base);
    add_run(l);
  }
  if (runs.empty()) add_run(base);
  auto words = [](const auto& vals, const auto& word) {
    std::vector<std::string> w;
    w.reserve(vals.size());
    for (const auto& v : vals) w.push_back(word(v));
    return listed(w);
  };
  out.zh_font = words(east, [](const std::string* s) { return *s; });
  out.en_font = words(latin, [](const std::string* s) { return *s; });
  out.size = words(sizes, [](long long half) { return size_words(static_cast<double>(half)); });
  out.weight = bold && regular ? "部分加粗" : bold ? "加粗" : "常规";

  ParaLayer pl = read_ppr(ppr);
  if (style) pl.under(style->para);
  pl.under(im.default_para);
  out.align = align_words(pl.jc ? *pl.jc : std::string());

  long long special_amount = 0;
  bool in_chars = false;
  if (long long hc = int_or(pl.hanging_chars); hc != 0) {
    out.special = 2, special_amount = hc, in_chars = true;
  } else if (long long h = int_or(pl.hanging); h != 0) {
    out.special = 2, special_amount = h;
  } else if (long long fc = int_or(pl.first_chars); fc != 0) {
    out.special = 1, special_amount = fc, in_chars = true;
  } else if (long long f = int_or(pl.first); f != 0) {
    out.special = 1, special_amount = f;
  }
  if (out.special != 0)
    out.special_amount = in_chars ? chars_words(special_amount) : twips_words(special_amount);

  // Word's left indent of a hanging paragraph holds the hanging amount: the dialog shows
  // what lies beyond it. Character values win over twips where they are not 0.
  const bool hanging = out.special == 2;
  if (long long lc = int_or(pl.left_chars); lc != 0) {
    const long long shown = lc - (hanging ? int_or(pl.hanging_chars) : 0);
    out.left = shown == 0 ? "0" : chars_words(shown);
  } else {
    const long long tw = int_or(pl.left) - (hanging ? int_or(pl.hanging) : 0);
    out.left = tw == 0 ? "0" : twips_words(tw);
  }

  auto space = [&](Str autos, Str lines, Str twips) -> std::string {
    if (autos && (*autos == "1" || *autos == "true" || *autos == "on")) return "自动";
    if (long long l = int_or(lines); l != 0) return num2(static_cast<double>(l) / 100.0) + " 行";
    const long long tw = int_or(twips);
    return tw == 0 ? "0" : num2(static_cast<double>(tw) / 20.0) + " 磅";
  };
  out.before = space(pl.before_auto, pl.before_lines, pl.before);
  out.after = space(pl.after_auto, pl.after_lines, pl.after);
  out.line = line_words(filled(pl.line_rule) ? *pl.line_rule : "auto", int_or(pl.line, 240));
  out.page_break = pl.page_break.value_or(false) ? "是" : "否";
  return out;
}

std::vector<ShownChange> shown_changes(const ShownFormat& a, const ShownFormat& b) {
  std::vector<ShownChange> out;
  auto add = [&](const char* what, const std::string& x, const std::string& y) {
    if (x != y) out.push_back({what, x, y});
  };
  add("样式", a.style, b.style);
  add("中文字体", a.zh_font, b.zh_font);
  add("西文字体", a.en_font, b.en_font);
  add("字号", a.size, b.size);
  add("字形", a.weight, b.weight);
  add("对齐", a.align, b.align);
  if (a.special != b.special || a.special_amount != b.special_amount) {
    auto amount = [](const ShownFormat& f) { return f.special == 0 ? std::string("0") : f.special_amount; };
    if (a.special != 2 && b.special != 2) {
      out.push_back({"首行缩进", amount(a), amount(b)});
    } else if (a.special != 1 && b.special != 1) {
      out.push_back({"悬挂缩进", amount(a), amount(b)});
    } else {
      auto whole = [](const ShownFormat& f) {
        return std::string(f.special == 1 ? "首行缩进 " : "悬挂缩进 ") + f.special_amount;
      };
      out.push_back({"缩进", whole(a), whole(b)});
    }
  }
  add("左缩进", a.left, b.left);
  add("段前", a.before, b.before);
  add("段后", a.after, b.after);
  add("行距", a.line, b.line);
  add("段前分页", a.page_break, b.page_break);
  return out;
}

ShownFormat direct_format(const xml::Element& p) {
  static const FormatSource direct_only;
  return shown_format(p, direct_only);
}

std::string written_directly(const ShownFormat& direct_before, const xml::Element& p) {
  std::vector<std::string> pieces;
  for (const ShownChange& c : shown_changes(direct_before, direct_format(p))) pieces.push_back(c.what + " " + c.after);
  return text::join(pieces, "；");
}

void record_shown(ChangeRecord& r, const ShownFormat& before, const xml::Element& p,
                  const FormatSource& src, const Json* spec) {
  std::vector<ShownChange> shown = shown_changes(before, shown_format(p, src));
  std::string written;
  if (shown.empty() && spec != nullptr) written = requirement_words(*spec);
  set_shown(r, std::move(shown), written);
}

// --- pictures -----------------------------------------------------------------------------

std::vector<PictureState> picture_states(const xml::Element& p) {
  std::vector<const xml::Element*> drawings;
  for (const xml::Element* d : p.descendants(N().drawing)) drawings.push_back(d);
  return picture_states(drawings);
}

std::vector<PictureState> picture_states(const std::vector<const xml::Element*>& drawings) {
  const Names& n = N();
  std::vector<PictureState> out;
  out.reserve(drawings.size());
  for (const xml::Element* d : drawings) {
    PictureState s;
    const xml::Element* c = d->find(n.anchor);
    s.floating = c != nullptr;
    if (c == nullptr) c = d->find(n.inline_);
    if (const xml::Element* ext = c ? c->find(n.extent) : nullptr)
      s.cx = text::parse_int(ext->get_or("cx")).value_or(0);
    out.push_back(s);
  }
  return out;
}

std::vector<ShownChange> picture_changes(const std::vector<PictureState>& a,
                                         const std::vector<PictureState>& b) {
  std::vector<ShownChange> out;
  auto layout = [](const std::vector<PictureState>& v) {
    std::size_t floating = 0;
    for (const PictureState& s : v) floating += s.floating ? 1 : 0;
    if (floating == v.size()) return std::string("浮动");
    if (floating == 0) return std::string("嵌入型");
    return std::to_string(floating) + " 张浮动、" + std::to_string(v.size() - floating) + " 张嵌入型";
  };
  if (!a.empty() && !b.empty() && layout(a) != layout(b)) out.push_back({"版式", layout(a), layout(b)});
  std::vector<std::string> was, now;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].cx == b[i].cx || a[i].cx <= 0 || b[i].cx <= 0) continue;
    was.push_back(num2(static_cast<double>(a[i].cx) / docxutils::EMU_PER_CM) + " 厘米");
    now.push_back(num2(static_cast<double>(b[i].cx) / docxutils::EMU_PER_CM) + " 厘米");
  }
  if (!was.empty()) out.push_back({"宽度", listed(was), listed(now)});
  return out;
}

}  // namespace velmora::headings_fix
