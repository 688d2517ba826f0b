/*
 * Works out the formatting a paragraph and its runs end up with once direct formatting, styles and
 * document defaults are combined. Each level is read into a layer of optionals, and under() fills
 * the gaps of a nearer layer from a farther one, so values must be merged from nearest to
 * farthest. The ShownStyles constructor reads the theme faces, styles and defaults, applies
 * replacement styles, and folds the based-on chains last. Queries then lay direct values over a
 * folded style and the defaults, and only at the end turn the layer into plain shown values. The
 * layers hold copies, so the XML trees given to the constructor are not needed afterwards.
 */
#include "core/docx/shown.h"

#include <memory>
#include <unordered_map>

#include "base/text.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/styles.h"

namespace velmora::docxutils {

namespace {

const std::string MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The names every query compares with, made once.
struct Names {
  xml::Name style = w("style"), style_id = w("styleId"), name = w("name"), based_on = w("basedOn"),
            type = w("type"), def = w("default"), val = w("val"), ppr = w("pPr"), rpr = w("rPr"),
            p_style = w("pStyle"), r_style = w("rStyle"), jc = w("jc"), spacing = w("spacing"),
            ind = w("ind"), page_break = w("pageBreakBefore"), outline = w("outlineLvl"),
            fonts = w("rFonts"), sz = w("sz"), b = w("b"), r = w("r"), t = w("t"),
            doc_defaults = w("docDefaults"), rpr_default = w("rPrDefault"), ppr_default = w("pPrDefault");
  xml::Name east = w("eastAsia"), east_theme = w("eastAsiaTheme"), ascii = w("ascii"),
            ascii_theme = w("asciiTheme"), h_ansi = w("hAnsi"), h_ansi_theme = w("hAnsiTheme");
  xml::Name before = w("before"), before_lines = w("beforeLines"), before_auto = w("beforeAutospacing"),
            after = w("after"), after_lines = w("afterLines"), after_auto = w("afterAutospacing"),
            line = w("line"), line_rule = w("lineRule");
  xml::Name first = w("firstLine"), first_chars = w("firstLineChars"), hanging = w("hanging"),
            hanging_chars = w("hangingChars"), left = w("left"), left_chars = w("leftChars"),
            start = w("start"), start_chars = w("startChars");
  xml::Name txbx = w("txbxContent"), fallback{xml::qname(MC_NS, "Fallback")}, drawing = w("drawing"),
            pict = w("pict");
  xml::Name marks[4] = {w("commentReference"), w("fldChar"), w("footnoteReference"), w("endnoteReference")};
};

// Built at the first call and shared from then on, so the names are not rebuilt for each query.
const Names& N() {
  static const Names n;
  return n;
}

// Accepts a null element so that callers can pass the result of find() straight in. The returned
// pointer refers to the attribute's own string and lasts only as long as the element keeps it
// unchanged.
const std::string* attr(const xml::Element* e, const xml::Name& n) {
  if (e == nullptr) return nullptr;
  for (const xml::Attribute& a : e->attrs)
    if (a.name == n) return &a.value;
  return nullptr;
}

// A number of the paper: one no document Word saved holds is not written at its level.
std::optional<long long> int_attr(const xml::Element* e, const xml::Name& n, PaperNumber kind) {
  return paper_int(e, n, kind);
}

// An empty attribute counts as not written, so a farther level may still supply the value.
std::optional<std::string> text_attr(const xml::Element* e, const xml::Name& n) {
  const std::string* v = attr(e, n);
  if (v == nullptr || v->empty()) return std::nullopt;
  return *v;
}

// ST_OnOff of an attribute: "1", "true", "on" switch it on; any other value off.
std::optional<bool> on_off_attr(const xml::Element* e, const xml::Name& n) {
  // A missing attribute stays undecided here, unlike in on_off_element, where the presence of the
  // element alone already means on.
  const std::string* v = attr(e, n);
  if (v == nullptr) return std::nullopt;
  return *v == "1" || *v == "true" || *v == "on";
}

// An on/off element (w:b, w:pageBreakBefore): on unless its w:val switches it off.
bool on_off_element(const xml::Element* e) {
  const std::string* v = attr(e, N().val);
  return v == nullptr || (*v != "false" && *v != "0" && *v != "off");
}

// One font slot at one level: a named font, or a theme font reference.
struct FontLayer {
  std::optional<std::string> name, theme;
  bool set() const { return name.has_value() || theme.has_value(); }
};

// What one level (a run, a style, the defaults) says of a run.
struct RunLayer {
  // latin is picked at each level (ascii if set, else hansi) and inherited as a slot of its own.
  // If a run sets only hAnsi to X and its style sets ascii to Y, ascii ends as Y but latin as X,
  // which could not be worked out from the merged ascii and hansi.
  FontLayer east, ascii, hansi, latin;
  std::optional<long long> sz;
  std::optional<bool> bold;

  // Fills only what this layer leaves open, so a bold that is explicitly off stays off whatever
  // far says.
  void under(const RunLayer& far) {
    for (auto [mine, theirs] : {std::pair{&east, &far.east}, {&ascii, &far.ascii}, {&hansi, &far.hansi},
                                {&latin, &far.latin}})
      if (!mine->set()) *mine = *theirs;
    if (!sz) sz = far.sz;
    if (!bold) bold = far.bold;
  }
};

// What one level says of a paragraph.
struct ParaLayer {
  std::optional<std::string> jc, line_rule;
  std::optional<long long> before, before_lines, after, after_lines, line;
  std::optional<bool> before_auto, after_auto;
  // Word reads each unit of an indent on its own: the twips pair (firstLine/hanging) and the
  // characters pair (firstLineChars/hangingChars) each come from the nearest level writing one
  // of them, and so do the left indent in twips and in characters.
  bool special_twips = false, special_chars = false;
  // The two members of a pair must travel together. With firstLine 400 on the paragraph and
  // hanging 420 in its style, special_twips keeps the 420 out; merged one by one, both would be
  // present and ShownPara::special() would choose hanging.
  std::optional<long long> first, first_chars, hanging, hanging_chars;
  bool left_twips = false, left_in_chars = false;
  std::optional<long long> left, left_chars;
  std::optional<bool> page_break;
  std::optional<int> outline;

  void under(const ParaLayer& far) {
    if (!jc) jc = far.jc;
    // A line height and its rule are one value: the level writing w:line says how to read it.
    if (!line) {
      // The rule is copied even when far has none, so it cannot come from a different level than
      // the height.
      line = far.line;
      line_rule = far.line_rule;
    }
    for (auto [mine, theirs] : {std::pair{&before, &far.before}, {&before_lines, &far.before_lines},
                                {&after, &far.after}, {&after_lines, &far.after_lines}})
      if (!*mine) *mine = *theirs;
    if (!before_auto) before_auto = far.before_auto;
    if (!after_auto) after_auto = far.after_auto;
    // The flag decides, not the values: once a level has written either member, the other stays
    // empty instead of being inherited.
    if (!special_twips && far.special_twips) {
      special_twips = true;
      first = far.first;
      hanging = far.hanging;
    }
    if (!special_chars && far.special_chars) {
      special_chars = true;
      first_chars = far.first_chars;
      hanging_chars = far.hanging_chars;
    }
    if (!left_twips && far.left_twips) {
      left_twips = true;
      left = far.left;
    }
    if (!left_in_chars && far.left_in_chars) {
      left_in_chars = true;
      left_chars = far.left_chars;
    }
    if (!page_break) page_break = far.page_break;
    if (!outline) outline = far.outline;
  }
};

// Run and paragraph values together, because a paragraph style carries both and they inherit along
// the same based-on chain.
struct Layers {
  RunLayer run;
  ParaLayer para;
  void under(const Layers& far) {
    run.under(far.run);
    para.under(far.para);
  }
};

// Reads one level only and inherits nothing. A null rpr gives an empty layer, which under() then
// fills completely.
RunLayer read_rpr(const xml::Element* rpr) {
  RunLayer l;
  if (rpr == nullptr) return l;
  const Names& n = N();
  if (const xml::Element* f = rpr->find(n.fonts)) {
    auto slot = [&](const xml::Name& nm, const xml::Name& th, FontLayer& s) {
      // The theme reference is looked at only when the named font is missing or empty.
      if (auto a = text_attr(f, nm))
        s.name = std::move(a);
      else if (auto t = text_attr(f, th))
        s.theme = std::move(t);
    };
    slot(n.east, n.east_theme, l.east);
    slot(n.ascii, n.ascii_theme, l.ascii);
    slot(n.h_ansi, n.h_ansi_theme, l.hansi);
    l.latin = l.ascii.set() ? l.ascii : l.hansi;
  }
  if (const xml::Element* s = rpr->find(n.sz)) l.sz = int_attr(s, n.val, PaperNumber::Size);
  // The element is tested for first, because on_off_element reads a null element as on.
  if (const xml::Element* b = rpr->find(n.b)) l.bold = on_off_element(b);
  return l;
}

// Reads one level of paragraph values; a null ppr gives an empty layer. Run properties inside the
// pPr are not read here, so they do not reach the shown runs.
ParaLayer read_ppr(const xml::Element* ppr) {
  ParaLayer l;
  if (ppr == nullptr) return l;
  const Names& n = N();
  if (const xml::Element* jc = ppr->find(n.jc)) l.jc = text_attr(jc, n.val);
  if (const xml::Element* sp = ppr->find(n.spacing)) {
    l.before = int_attr(sp, n.before, PaperNumber::SpaceBefore);
    l.before_lines = int_attr(sp, n.before_lines, PaperNumber::LinesBefore);
    l.before_auto = on_off_attr(sp, n.before_auto);
    l.after = int_attr(sp, n.after, PaperNumber::SpaceAfter);
    l.after_lines = int_attr(sp, n.after_lines, PaperNumber::LinesAfter);
    l.after_auto = on_off_attr(sp, n.after_auto);
    l.line = int_attr(sp, n.line, PaperNumber::Line);
    // A rule without a usable line height is dropped, since under() would replace it along with
    // the height anyway.
    if (l.line) l.line_rule = text_attr(sp, n.line_rule);
  }
  if (const xml::Element* ind = ppr->find(n.ind)) {
    l.first = int_attr(ind, n.first, PaperNumber::Indent);
    l.first_chars = int_attr(ind, n.first_chars, PaperNumber::IndentChars);
    l.hanging = int_attr(ind, n.hanging, PaperNumber::Indent);
    l.hanging_chars = int_attr(ind, n.hanging_chars, PaperNumber::IndentChars);
    // Set when either member has a value, zero included, so an explicit 0 also stops inheritance
    // of the pair.
    l.special_twips = l.first || l.hanging;
    l.special_chars = l.first_chars || l.hanging_chars;
    l.left = int_attr(ind, n.left, PaperNumber::SideIndent);
    // start is a second spelling of left and is used only when left gives no number. Twips and
    // characters are checked separately, so one may come from left and the other from start.
    if (!l.left) l.left = int_attr(ind, n.start, PaperNumber::SideIndent);
    l.left_chars = int_attr(ind, n.left_chars, PaperNumber::SideIndentChars);
    if (!l.left_chars) l.left_chars = int_attr(ind, n.start_chars, PaperNumber::SideIndentChars);
    l.left_twips = l.left.has_value();
    l.left_in_chars = l.left_chars.has_value();
  }
  if (const xml::Element* pb = ppr->find(n.page_break)) l.page_break = on_off_element(pb);
  if (const xml::Element* ol = ppr->find(n.outline))
    if (const std::string* v = attr(ol, n.val))
      if (auto lvl = text::parse_int(*v); lvl && *lvl >= 0 && *lvl <= 9) l.outline = static_cast<int>(*lvl);
  return l;
}

std::optional<long long> int_of(const OptStr& v, PaperNumber kind) {
  if (!v) return std::nullopt;
  return paper_int(*v, kind);
}

// The layers of a paragraph record's own raw values (records keep no theme fonts of paragraphs
// and only one case of the indentation).
Layers record_layers(const ParagraphRecord& rec) {
  Layers l;
  const RunProps& rp = rec.rpr;
  auto slot = [](const OptStr& nm, const OptStr& th, FontLayer& s) {
    if (non_empty(nm))
      s.name = nm;
    else if (non_empty(th))
      s.theme = th;
  };
  if (rp.has_fonts) {
    slot(rp.eastAsia, rp.eastAsiaTheme, l.run.east);
    slot(rp.ascii, rp.asciiTheme, l.run.ascii);
    slot(rp.hAnsi, rp.hAnsiTheme, l.run.hansi);
    l.run.latin = l.run.ascii.set() ? l.run.ascii : l.run.hansi;
  }
  if (rp.has_sz) l.run.sz = int_of(rp.sz, PaperNumber::Size);
  l.run.bold = rp.bold;
  const ParaProps& pp = rec.pPr;
  // Only the fields belonging to the recorded case are read. FirstLine, for instance, sets no left
  // indent, which leaves left to the style.
  switch (pp.indent) {
    case IndentCase::HangingChars:
      l.para.hanging_chars = int_of(pp.hangingChars, PaperNumber::IndentChars);
      l.para.left_chars = int_of(pp.leftChars, PaperNumber::SideIndentChars);
      break;
    case IndentCase::Hanging:
      l.para.hanging = int_of(pp.hanging, PaperNumber::Indent);
      l.para.left = int_of(pp.left, PaperNumber::SideIndent);
      break;
    case IndentCase::FirstLine:
      l.para.first_chars = int_of(pp.firstLineChars, PaperNumber::IndentChars);
      l.para.first = int_of(pp.firstLine, PaperNumber::Indent);
      break;
    case IndentCase::None:
      break;
  }
  // These flags must be derived after the switch, because ParaLayer::under() looks at them and not
  // at the values. Left false, they would let a style overwrite the indents just read.
  l.para.special_twips = l.para.first || l.para.hanging;
  l.para.special_chars = l.para.first_chars || l.para.hanging_chars;
  l.para.left_twips = l.para.left.has_value();
  l.para.left_in_chars = l.para.left_chars.has_value();
  if (pp.has_spacing) {
    l.para.line = int_of(pp.line, PaperNumber::Line);
    l.para.before = int_of(pp.before, PaperNumber::SpaceBefore);
    l.para.after = int_of(pp.after, PaperNumber::SpaceAfter);
    if (l.para.line && non_empty(pp.lineRule)) l.para.line_rule = pp.lineRule;
  }
  if (pp.has_jc && non_empty(pp.jc)) l.para.jc = pp.jc;
  return l;
}

// Runs holding a comment mark, a field character or a note reference are treated as carrying no
// body text, even if a text element sits beside the mark.
bool is_mark_run(const xml::Element& r) {
  for (const xml::Name& m : N().marks)
    if (r.find(m) != nullptr) return true;
  return false;
}

bool shows_text(const xml::Element& r) {
  const Names& n = N();
  if (is_mark_run(r)) return false;
  // Searched at any depth, so a picture wrapped in another element also rules the run out.
  if (r.find_descendant(n.drawing) != nullptr || r.find_descendant(n.pict) != nullptr) return false;
  for (std::size_t i = 0; i < r.child_count(); ++i) {
    const xml::Element* c = r.child(i);
    // Only text elements directly in the run count, so a run with just a tab, a break or blanks
    // shows nothing.
    if (c->tag == n.t && !text::is_blank(c->text)) return true;
  }
  return false;
}

// Gathers runs in document order and descends through wrappers such as hyperlinks. It does not
// look inside a run, whether that run is taken or not.
void collect_text_runs(const xml::Element& e, std::vector<const xml::Element*>& out) {
  const Names& n = N();
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    const xml::Element* c = e.child(i);
    // Text box content belongs to paragraphs of its own, and a Fallback repeats what its sibling
    // Choice already holds, so entering either would add runs that are not this paragraph's or
    // count text twice.
    if (c->tag == n.txbx || c->tag == n.fallback) continue;
    if (c->tag == n.r) {
      if (shows_text(*c)) out.push_back(c);
      continue;
    }
    collect_text_runs(*c, out);
  }
}

// The typeface of one of the theme's font schemes: East Asian through the shared resolver
// (its a:ea, else its Simplified Chinese a:font), Latin from its a:latin.
std::string theme_typeface(const xml::Element* theme, bool major, bool east) {
  if (theme == nullptr) return "";
  if (east) {
    RunProps rp;
    // A throwaway record carries the theme reference into the resolver, so East Asian faces follow
    // the same lookup as elsewhere.
    rp.eastAsiaTheme = major ? "majorEastAsia" : "minorEastAsia";
    return resolve_theme_fonts(rp, theme).eastAsia.value_or("");
  }
  const xml::Element* scheme = theme->find_descendant(AR + (major ? "majorFont" : "minorFont"));
  // A theme without the scheme or without its latin element gives an empty face rather than
  // failing.
  const xml::Element* latin = scheme ? scheme->find(AR + "latin") : nullptr;
  return latin ? latin->get_or("typeface") : "";
}

}  // namespace

// --- values -------------------------------------------------------------------------------

std::string ShownRun::east_face() const {
  if (!east.decided()) return WORD_DEFAULT_EAST_FONT;
  return east.name;
}

std::string ShownRun::latin_face() const {
  if (!latin.decided()) return DEFAULT_EN_FONT;
  return latin.name;
}

// Zero counts as not given, so an explicit character value of 0 lets the twips decide. With
// hanging_chars 0, first_line_chars 200 and hanging 420 the result is FirstLine, because the
// second test succeeds before twips are looked at.
SpecialIndent ShownPara::special() const {
  // Characters win over twips where they are not 0; within one unit hanging wins.
  if (hanging_chars.value_or(0) != 0) return SpecialIndent::Hanging;
  if (first_line_chars.value_or(0) != 0) return SpecialIndent::FirstLine;
  if (hanging.value_or(0) != 0) return SpecialIndent::Hanging;
  if (first_line.value_or(0) != 0) return SpecialIndent::FirstLine;
  return SpecialIndent::None;
}

// Must test the same two fields as the first two steps of special(). That agreement is why
// special_amount() can dereference: a character amount is asked for only when a character field
// gave the answer, and a twips amount only when both are empty or 0.
bool ShownPara::special_in_chars() const {
  return hanging_chars.value_or(0) != 0 || first_line_chars.value_or(0) != 0;
}

long long ShownPara::special_amount() const {
  switch (special()) {
    case SpecialIndent::Hanging:
      return special_in_chars() ? *hanging_chars : *hanging;
    case SpecialIndent::FirstLine:
      return special_in_chars() ? *first_line_chars : *first_line;
    case SpecialIndent::None:
      break;
  }
  return 0;
}

// No value means the space is automatic or counted in lines and so has no fixed amount, whereas 0
// means there is none. The stored before value is returned without conversion, and before_lines of
// 0 counts as not given.
std::optional<long long> ShownPara::before_points() const {
  if (before_auto || before_lines.value_or(0) != 0) return std::nullopt;
  return before.value_or(0);
}

std::optional<long long> ShownPara::after_points() const {
  if (after_auto || after_lines.value_or(0) != 0) return std::nullopt;
  return after.value_or(0);
}

// --- the reader ---------------------------------------------------------------------------

struct ShownStyles::Impl {
  // own is what the style itself writes; resolved adds its based-on chain and is filled only by
  // resolve(). Document defaults are in neither, as para_of() merges them last.
  struct Style {
    std::string name;
    std::string based_on;
    Layers own;
    Layers resolved;
  };
  std::vector<Style> styles;
  // Maps a style id to its position in styles. Paragraph and character styles share it, so pStyle
  // and rStyle are looked up the same way.
  std::unordered_map<std::string, std::size_t> index;
  Layers defaults;
  // Stays at this id unless the styles part flags a paragraph style as default.
  std::string default_style = "Normal";
  // [major][east]
  std::string theme_faces[2][2];

  // Null, empty and unknown ids all give null. The result points into the vector, so it must not
  // be kept across add(), which may move the styles.
  const Style* find(const std::string* id) const {
    if (id == nullptr || id->empty()) return nullptr;
    auto it = index.find(*id);
    return it == index.end() ? nullptr : &styles[it->second];
  }

  void add(const std::string& id, const xml::Element& s) {
    const Names& n = N();
    Style st;
    if (const xml::Element* nm = s.find(n.name)) st.name = nm->get_or(n.val);
    if (st.name.empty()) st.name = id;
    if (const xml::Element* b = s.find(n.based_on)) st.based_on = b->get_or(n.val);
    st.own.run = read_rpr(s.find(n.rpr));
    st.own.para = read_ppr(s.find(n.ppr));
    // A known id keeps its position and gets the new content, so a later definition replaces an
    // earlier one completely, with no merging of the two.
    auto [it, fresh] = index.try_emplace(id, styles.size());
    if (fresh)
      styles.push_back(std::move(st));
    else
      styles[it->second] = std::move(st);
  }

  // Every style's chain folded once, nearest style first. The walk keeps the styles of the
  // chain it is on: one already folded gives its result to those below it, a missing id ends
  // the chain, and one met again closes a cycle, whose members are folded all the way round.
  void resolve() {
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    const std::size_t count = styles.size();
    // Parents are looked up only now, after all styles were added, so a style may name a base that
    // comes later or was replaced. An unknown base leaves NONE.
    std::vector<std::size_t> parent(count, NONE);
    for (std::size_t i = 0; i < count; ++i)
      if (!styles[i].based_on.empty())
        if (auto it = index.find(styles[i].based_on); it != index.end()) parent[i] = it->second;
    enum : unsigned char { NEW, ON_PATH, DONE };
    std::vector<unsigned char> state(count, NEW);
    // at holds a style's position in path and is meaningful only while its state is ON_PATH. Each
    // round ends with its whole path DONE, so an ON_PATH style always belongs to the current walk.
    std::vector<std::size_t> at(count, 0), path;
    for (std::size_t start = 0; start < count; ++start) {
      if (state[start] != NEW) continue;
      path.clear();
      std::size_t cur = start, split = 0;
      const Layers* base = nullptr;
      for (;;) {
        // Marked before the parent is looked at, so a style based on itself is recognised as a
        // cycle of one.
        state[cur] = ON_PATH;
        at[cur] = path.size();
        path.push_back(cur);
        const std::size_t up = parent[cur];
        if (up == NONE) {
          split = path.size();
          break;
        }
        if (state[up] == DONE) {
          split = path.size();
          base = &styles[up].resolved;
          break;
        }
        if (state[up] == ON_PATH) {
          // path[at[up]] … path.back() is a cycle; each member reads round to the one before it.
          const std::size_t from = at[up], k = path.size() - from;
          Layers acc;
          // Two laps, from the far end inwards: the first fills acc, the second stores results.
          // For A based on B and B on A, path is A, B and k is 2. The steps are B, then A over B,
          // then B over those (stored for B), then A over those (stored for A). With one lap, B
          // would be stored without A's values.
          for (std::size_t t = 2 * k; t-- > 0;) {
            Layers next = styles[path[from + t % k]].own;
            next.under(acc);
            acc = std::move(next);
            if (t < k) {
              styles[path[from + t]].resolved = acc;
              state[path[from + t]] = DONE;
            }
          }
          // Only the styles leading into the cycle are left to fold, and the nearest of them is
          // based on the member at from, which is up.
          split = from;
          base = &styles[up].resolved;
          break;
        }
        cur = up;
      }
      // Runs from the farthest style to the nearest, so each base is finished before it is used.
      // For A based on B based on C, C keeps its own values, B goes over C, then A over B. The
      // base pointer stays valid because styles does not grow here.
      for (std::size_t k = split; k-- > 0;) {
        Style& s = styles[path[k]];
        s.resolved = s.own;
        if (base != nullptr) s.resolved.under(*base);
        state[path[k]] = DONE;
        base = &s.resolved;
      }
    }
  }

  // The slot, not the reference, chooses between the East Asian and the Latin face: minorEastAsia
  // in the east slot reads theme_faces[0][1]. A reference starting with neither prefix is kept in
  // theme while name stays empty.
  ShownFont font(const FontLayer& l, bool east) const {
    ShownFont f;
    if (l.name) {
      f.name = *l.name;
    } else if (l.theme) {
      f.theme = *l.theme;
      const bool major = text::starts_with(*l.theme, "major");
      if (major || text::starts_with(*l.theme, "minor")) f.name = theme_faces[major][east];
    }
    return f;
  }

  // Call this only on a fully merged layer, or keep the layer as shown_run() does: an undecided
  // bold becomes false here and can no longer be told from one switched off.
  ShownRun run_of(const RunLayer& l) const {
    ShownRun r;
    r.east = font(l.east, true);
    r.ascii = font(l.ascii, false);
    r.hansi = font(l.hansi, false);
    r.latin = font(l.latin, false);
    r.sz = l.sz;
    r.bold = l.bold.value_or(false);
    return r;
  }

  // The paragraph style a paragraph shows: its own when defined, else the default one.
  const Style* para_style(const std::string* id, std::string& used) const {
    const Style* s = find(id);
    if (s != nullptr) {
      used = *id;
      return s;
    }
    s = find(&default_style);
    used = s != nullptr ? default_style : std::string();
    return s;
  }

  // Merges direct values, then the folded style, then the document defaults. base is an output:
  // the run values of that style over the defaults, still as a layer so that run_over() can put
  // each run on top.
  ShownPara para_of(const ParaLayer& own, const std::string* style_id, RunLayer& base) const {
    ShownPara out;
    const Style* st = para_style(style_id, out.style);
    ParaLayer pl = own;
    base = RunLayer{};
    if (st != nullptr) {
      pl.under(st->resolved.para);
      base = st->resolved.run;
    }
    pl.under(defaults.para);
    base.under(defaults.run);
    out.jc = pl.jc.value_or("");
    out.first_line = pl.first;
    out.first_line_chars = pl.first_chars;
    out.hanging = pl.hanging;
    out.hanging_chars = pl.hanging_chars;
    out.left = pl.left;
    out.left_chars = pl.left_chars;
    out.before = pl.before;
    out.before_lines = pl.before_lines;
    out.after = pl.after;
    out.after_lines = pl.after_lines;
    out.before_auto = pl.before_auto.value_or(false);
    out.after_auto = pl.after_auto.value_or(false);
    out.line = pl.line;
    out.line_rule = pl.line_rule.value_or("");
    out.page_break_before = pl.page_break.value_or(false);
    out.outline_level = pl.outline;
    out.base = run_of(base);
    return out;
  }

  // Nearest first: the run's own properties, its character style if defined, then base. A run
  // without properties shows base unchanged.
  ShownRun run_over(const xml::Element& r, const RunLayer& base) const {
    const Names& n = N();
    const xml::Element* rpr = r.find(n.rpr);
    RunLayer l = read_rpr(rpr);
    if (rpr != nullptr)
      if (const Style* cs = find(attr(rpr->find(n.r_style), n.val))) l.under(cs->resolved.run);
    l.under(base);
    return run_of(l);
  }
};

// Without styles, queries still work and return direct values with nothing inherited.
ShownStyles::ShownStyles() : impl_(std::make_unique<Impl>()) {}
// The destructor and the moves are defined here because Impl is a complete type only in this file.
// A moved-from object has no Impl, so it may only be assigned to or destroyed.
ShownStyles::~ShownStyles() = default;
ShownStyles::ShownStyles(ShownStyles&&) noexcept = default;
ShownStyles& ShownStyles::operator=(ShownStyles&&) noexcept = default;

ShownStyles::ShownStyles(const xml::Element* styles_root, const xml::Element* theme_root,
                         const std::vector<std::pair<std::string, const xml::Element*>>& replacing)
    : impl_(std::make_unique<Impl>()) {
  Impl& im = *impl_;
  const Names& n = N();
  // The faces are copied out as strings, so the theme tree may be freed once construction ends.
  for (bool major : {false, true})
    for (bool east : {false, true}) im.theme_faces[major][east] = theme_typeface(theme_root, major, east);
  if (styles_root != nullptr) {
    for (std::size_t i = 0; i < styles_root->child_count(); ++i) {
      const xml::Element* s = styles_root->child(i);
      if (s->tag != n.style) continue;
      const std::string* id = attr(s, n.style_id);
      if (id == nullptr) continue;
      im.add(*id, *s);
      const std::string* type = attr(s, n.type);
      const std::string* def = attr(s, n.def);
      // Here a missing attribute means not default, while any value other than the three off words
      // means default. If several paragraph styles are flagged, the last one wins.
      if (type != nullptr && *type == "paragraph" && def != nullptr && *def != "0" && *def != "false" &&
          *def != "off")
        im.default_style = *id;
    }
    if (const xml::Element* dd = styles_root->find(n.doc_defaults)) {
      if (const xml::Element* rd = dd->find(n.rpr_default)) im.defaults.run = read_rpr(rd->find(n.rpr));
      if (const xml::Element* pd = dd->find(n.ppr_default)) im.defaults.para = read_ppr(pd->find(n.ppr));
    }
  }
  // Runs after the styles part so that these definitions win, and before resolve() so that styles
  // based on them inherit the new values. An unknown id is added as a new style; the choice of
  // default style is not touched.
  for (const auto& [id, el] : replacing)
    if (el != nullptr && !id.empty()) im.add(id, *el);
  im.resolve();
}

ShownPara ShownStyles::shown_para(const xml::Element& p) const {
  static const std::vector<const xml::Element*> none;
  return shown_para(p, none);
}

// The result lists the runs in the order given. The pointers must not be null, as each is
// dereferenced.
ShownPara ShownStyles::shown_para(const xml::Element& p, const std::vector<const xml::Element*>& runs) const {
  const Names& n = N();
  const xml::Element* ppr = p.find(n.ppr);
  const std::string* sid = ppr ? attr(ppr->find(n.p_style), n.val) : nullptr;
  RunLayer base;
  ShownPara out = impl_->para_of(read_ppr(ppr), sid, base);
  out.runs.reserve(runs.size());
  for (const xml::Element* r : runs) out.runs.push_back(impl_->run_over(*r, base));
  return out;
}

ShownPara ShownStyles::shown_para_with_text_runs(const xml::Element& p) const {
  return shown_para(p, shown_text_runs(p));
}

ShownPara ShownStyles::shown_para(const ParagraphRecord& rec) const {
  // A record that still has its element is read from the XML and its stored values are ignored.
  // Otherwise the result has exactly one run, built from the record's single set of run
  // properties.
  if (rec.elem != nullptr) return shown_para_with_text_runs(*rec.elem);
  Layers own = record_layers(rec);
  RunLayer base;
  ShownPara out = impl_->para_of(own.para, rec.style ? &*rec.style : nullptr, base);
  own.run.under(base);
  out.runs.push_back(impl_->run_of(own.run));
  return out;
}

// Gives a run on top of an already computed paragraph, in the same order as run_over(). Since
// para.base is no longer a layer, the gaps are filled on the shown values.
ShownRun ShownStyles::shown_run(const xml::Element& r, const ShownPara& para) const {
  const Names& n = N();
  const xml::Element* rpr = r.find(n.rpr);
  RunLayer l = read_rpr(rpr);
  if (rpr != nullptr)
    if (const Impl::Style* cs = impl_->find(attr(rpr->find(n.r_style), n.val))) l.under(cs->resolved.run);
  ShownRun out = impl_->run_of(l);
  const ShownRun& b = para.base;
  for (auto [mine, theirs] : {std::pair{&out.east, &b.east}, {&out.ascii, &b.ascii}, {&out.hansi, &b.hansi},
                              {&out.latin, &b.latin}})
    if (!mine->decided()) *mine = *theirs;
  if (!out.sz) out.sz = b.sz;
  // Tests the layer, because out.bold is false both for off and for undecided. A run that switches
  // bold off inside a bold style therefore stays off.
  if (!l.bold) out.bold = b.bold;
  return out;
}

bool ShownStyles::has_style(const std::string& id) const { return impl_->find(&id) != nullptr; }

std::string ShownStyles::style_name(const std::string& id) const {
  const Impl::Style* s = impl_->find(&id);
  return s ? s->name : std::string();
}

const std::string& ShownStyles::default_paragraph_style() const { return impl_->default_style; }

// With no slot to go by, the ending of the reference picks the face: majorEastAsia gives the East
// Asian major face, majorHAnsi the Latin one. A reference without a major or minor prefix gives an
// empty string.
std::string ShownStyles::theme_face(const std::string& ref) const {
  FontLayer l;
  l.theme = ref;
  return impl_->font(l, text::ends_with(ref, "EastAsia")).name;
}

ShownStyles shown_styles_of(const Package& pkg, const xml::Element* styles_root,
                            const std::vector<std::pair<std::string, const xml::Element*>>& replacing) {
  // The theme tree is freed on return, which works because the constructor keeps only copies of
  // its typefaces.
  std::unique_ptr<xml::Element> theme = load_theme_root(pkg);
  return ShownStyles(styles_root, theme.get(), replacing);
}

// The pointers refer into p, so they last only while its tree is unchanged.
std::vector<const xml::Element*> shown_text_runs(const xml::Element& p) {
  std::vector<const xml::Element*> out;
  collect_text_runs(p, out);
  return out;
}

}  // namespace velmora::docxutils
