#include "core/docx/list_numbers.h"

#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/styles.h"

namespace velmora::docxutils {

namespace {

constexpr int kLevels = 9;

const std::string MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}";

// One w:lvl as far as the number it shows goes.
struct Level {
  long long start = 0;  // Word starts a level without w:start at 0
  std::optional<std::string> fmt;   // none: a format hidden in markup-compatibility choices
  std::optional<std::string> text;  // w:lvlText/@w:val; none when the level has none
  std::string suff = "tab";
  bool legal = false;
  bool picture = false;
  std::optional<long long> restart;
  OptStr pstyle;
};

struct Abstract {
  std::array<std::optional<Level>, kLevels> lvl;
};

struct Num {
  std::string abstract_id;
  std::array<std::optional<long long>, kLevels> start_override;
  std::array<std::optional<Level>, kLevels> lvl_override;
};

bool on_off(const xml::Element* e) {
  if (!e) return false;
  const std::string v = e->get_or(w("val"), "true");
  return v != "0" && v != "false" && v != "off";
}

std::optional<int> level_index(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto i = text::parse_int(*v);
  if (!i || *i < 0 || *i >= kLevels) return std::nullopt;
  return static_cast<int>(*i);
}

Level read_level(const xml::Element& lvl) {
  Level out;
  if (const xml::Element* s = lvl.find(w("start")))
    out.start = paper_int(s, w("val"), PaperNumber::ListStart).value_or(0);
  if (const xml::Element* f = lvl.find(w("numFmt"))) {
    out.fmt = f->get_or(w("val"), "decimal");
  } else {
    // Word 2010 writes newer formats as a markup-compatibility choice with a fallback that
    // shows other numbers: such a level is not told.
    if (!lvl.find(MC + "AlternateContent")) out.fmt = "decimal";
  }
  if (const xml::Element* t = lvl.find(w("lvlText"))) out.text = t->get(w("val"));
  if (const xml::Element* s = lvl.find(w("suff"))) out.suff = s->get_or(w("val"), "tab");
  out.legal = on_off(lvl.find(w("isLgl")));
  out.picture = lvl.find(w("lvlPicBulletId")) != nullptr;
  if (const xml::Element* r = lvl.find(w("lvlRestart"))) out.restart = text::parse_int(r->get_or(w("val")));
  if (const xml::Element* ps = lvl.find(w("pStyle"))) out.pstyle = ps->get(w("val"));
  return out;
}

// The definitions of a numbering part, by id; a repeated id keeps its first definition.
struct Definitions {
  std::unordered_map<std::string, Abstract> abstracts;
  std::unordered_map<std::string, Num> nums;

  explicit Definitions(const xml::Element* root) {
    if (!root) return;
    for (const xml::Element* a : root->findall(w("abstractNum"))) {
      auto id = a->get(w("abstractNumId"));
      if (!id || abstracts.count(*id)) continue;
      Abstract& def = abstracts[*id];
      for (const xml::Element* l : a->findall(w("lvl")))
        if (auto i = level_index(l->get(w("ilvl"))); i && !def.lvl[*i]) def.lvl[*i] = read_level(*l);
    }
    for (const xml::Element* n : root->findall(w("num"))) {
      auto id = n->get(w("numId"));
      if (!id || nums.count(*id)) continue;
      Num& num = nums[*id];
      if (const xml::Element* a = n->find(w("abstractNumId"))) num.abstract_id = a->get_or(w("val"));
      for (const xml::Element* o : n->findall(w("lvlOverride"))) {
        auto i = level_index(o->get(w("ilvl")));
        if (!i) continue;
        if (const xml::Element* s = o->find(w("startOverride")))
          if (auto v = paper_int(s, w("val"), PaperNumber::ListStart)) num.start_override[*i] = *v;
        if (const xml::Element* l = o->find(w("lvl"))) num.lvl_override[*i] = read_level(*l);
      }
    }
  }
};

// The counters of one abstract definition within one story.
struct Counters {
  std::array<long long, kLevels> value{};
  std::array<bool, kLevels> running{};  // counted since the level last (re)started
  std::unordered_set<std::string> nums_seen;
};

// Whether level `m` restarts when level `used` (a higher one) is counted. Word reads the
// restart from the abstract definition only; a value naming this level or a deeper one is
// ignored.
bool restarts(const std::optional<Level>& m_def, int m, int used) {
  if (used >= m) return false;
  if (!m_def || !m_def->restart) return true;
  const long long r = *m_def->restart;
  if (r == 0) return false;
  if (r < 0 || r - 1 >= m) return true;
  return used <= r - 1;
}

// Which story a paragraph belongs to: 0 the main text, 1 a text box, 2 a text box's
// markup-compatibility fallback copy.
int story_of(const xml::Element* p) {
  static const xml::Name txbx = w("txbxContent"), fallback = MC + "Fallback";
  int story = 0;
  for (const xml::Element* e = p->parent(); e; e = e->parent()) {
    if (e->tag == txbx) story = 1;
    if (e->tag == fallback) return 2;
  }
  return story;
}

class Counter {
 public:
  // Without a numbering part (null) no list is defined: paragraphs still resolve to the list
  // and level they name, but show no number.
  Counter(const xml::Element* numbering_root, const StyleTable& styles)
      : defs_(numbering_root), styles_(styles) {}

  // The list and level of a paragraph: its own numId and ilvl where it writes them, else its
  // style chain's, else the level whose pStyle names a style of the chain, else 0. None when
  // nothing numbers it (or numId 0 switches it off); `num` and `abs` are null when the list
  // is not defined.
  struct Resolved {
    std::string num_id;
    std::optional<int> ilvl;  // none: a level written that no list can have
    const Num* num = nullptr;
    const Abstract* abs = nullptr;
  };
  std::optional<Resolved> resolve(const xml::Element& p) {
    static const xml::Name ppr_tag = w("pPr"), num_tag = w("numPr"), id_tag = w("numId"),
                           ilvl_tag = w("ilvl"), style_tag = w("pStyle"), val = w("val");
    OptStr own_id, own_ilvl;
    std::string style_id = "Normal";
    if (const xml::Element* ppr = p.find(ppr_tag)) {
      if (const xml::Element* np = ppr->find(num_tag)) {
        if (const xml::Element* i = np->find(id_tag)) own_id = i->get(val);
        if (const xml::Element* l = np->find(ilvl_tag)) own_ilvl = l->get(val);
      }
      if (const xml::Element* ps = ppr->find(style_tag))
        if (auto v = ps->get(val); non_empty(v)) style_id = *v;
    }
    const ChainNumbering& sn = style_chain_numbering(style_id, styles_);
    const OptStr num_id = non_empty(own_id) ? own_id : sn.num_id;
    if (!non_empty(num_id) || text::strip(*num_id) == "0") return std::nullopt;
    Resolved out;
    out.num_id = text::strip(*num_id);
    if (auto nit = defs_.nums.find(out.num_id); nit != defs_.nums.end()) {
      out.num = &nit->second;
      if (auto ait = defs_.abstracts.find(out.num->abstract_id); ait != defs_.abstracts.end())
        out.abs = &ait->second;
    }
    if (own_ilvl) {
      out.ilvl = level_index(own_ilvl);
    } else if (sn.ilvl) {
      out.ilvl = level_index(sn.ilvl);
    } else {
      out.ilvl = out.abs ? linked_level(out.num_id, *out.num, *out.abs, style_id).value_or(0) : 0;
    }
    return out;
  }

  std::optional<ListLabel> next(const xml::Element& p) {
    const std::optional<Resolved> r = resolve(p);
    if (!r || !r->abs || !r->ilvl) return std::nullopt;
    const Num& num = *r->num;
    const Abstract& abs = *r->abs;
    const int L = *r->ilvl;
    const std::optional<Level>& here = def(num, abs, L);
    if (!here) return std::nullopt;

    Counters& c = counters_[{story_of(&p), num.abstract_id}];
    if (c.nums_seen.insert(r->num_id).second)
      for (int k = 0; k < kLevels; ++k)
        if (num.start_override[k] || num.lvl_override[k]) c.running[k] = false;
    c.value[L] = c.running[L] ? c.value[L] + 1 : start(num, abs, L);
    c.running[L] = true;
    for (int m = L + 1; m < kLevels; ++m)
      if (restarts(abs.lvl[m], m, L)) c.running[m] = false;

    if (here->picture || !here->text || !here->fmt || *here->fmt == "bullet") return std::nullopt;
    ListLabel out;
    const std::string& t = *here->text;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '%' || i + 1 >= t.size() || t[i + 1] < '1' || t[i + 1] > '9') {
        out.number += t[i];
        continue;
      }
      const int k = t[++i] - '1';
      const std::optional<Level>& d = def(num, abs, k);
      if (!d || !d->fmt) return std::nullopt;
      std::string_view fmt = *d->fmt;
      if (here->legal) {
        if (k != L) fmt = "decimal";
        else if (fmt != "decimal") return std::nullopt;
      }
      const long long v = k == L || c.running[k] ? c.value[k] : start(num, abs, k);
      auto shown = format_list_number(v, fmt);
      if (!shown) return std::nullopt;
      out.number += *shown;
    }
    if (!out.number.empty() && here->suff != "nothing") out.suffix = " ";
    out.num_id = r->num_id;
    out.abstract_id = num.abstract_id;
    out.ilvl = L;
    return out;
  }

 private:
  static const std::optional<Level>& def(const Num& num, const Abstract& abs, int k) {
    return num.lvl_override[k] ? num.lvl_override[k] : abs.lvl[k];
  }
  // The level whose w:pStyle names the nearest style of the based-on chain from `style_id`,
  // if any; worked out once per list and style.
  std::optional<int> linked_level(const std::string& num_id, const Num& num, const Abstract& abs,
                                  const std::string& style_id) {
    auto it = linked_.find(num_id);
    if (it == linked_.end()) {
      auto own = [&num, &abs](const std::string& sid, const StyleRecord&) -> std::optional<int> {
        for (int k = 0; k < kLevels; ++k)
          if (const auto& d = def(num, abs, k); d && d->pstyle == sid) return k;
        return std::nullopt;
      };
      auto fill = [](std::optional<int>& near, const std::optional<int>& far) {
        if (!near) near = far;
      };
      it = linked_.try_emplace(num_id, own, fill).first;
    }
    return it->second.get(styles_, style_id);
  }
  static long long start(const Num& num, const Abstract& abs, int k) {
    if (num.start_override[k]) return *num.start_override[k];
    const std::optional<Level>& d = def(num, abs, k);
    return d ? d->start : 0;
  }

  Definitions defs_;
  const StyleTable& styles_;
  std::unordered_map<std::string, ChainMemo<std::optional<int>>> linked_;  // by list (numId)
  std::map<std::pair<int, std::string>, Counters> counters_;
};

// Chinese numerals below ten thousand: 十一, 二十, 一百零一, 一千零一十.
std::optional<std::string> chinese_counting(long long v) {
  static const char* const DIGITS[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* const UNITS[] = {"千", "百", "十", ""};
  if (v < 0 || v >= 10000) return std::nullopt;
  if (v < 10) return std::string(DIGITS[v]);
  const int d[4] = {static_cast<int>(v / 1000), static_cast<int>(v / 100 % 10),
                    static_cast<int>(v / 10 % 10), static_cast<int>(v % 10)};
  std::string out;
  bool gap = false;
  for (int i = 0; i < 4; ++i) {
    if (d[i] == 0) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += "零";
    gap = false;
    // Ten to nineteen are read 十, 十一 …, without a leading 一.
    if (!(i == 2 && d[i] == 1 && out.empty())) out += DIGITS[d[i]];
    out += UNITS[i];
  }
  return out;
}

std::optional<std::string> roman(long long v, bool upper) {
  if (v <= 0 || v >= 4000) return std::nullopt;
  static const std::pair<int, const char*> PARTS[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [n, s] : PARTS)
    for (; v >= n; v -= n) out += s;
  return upper ? text::upper(out) : out;
}

// a … z, then aa … zz, aaa …: Word repeats the letter.
std::optional<std::string> letters(long long v, bool upper) {
  if (v <= 0 || v > 26 * 100) return std::nullopt;
  const char c = static_cast<char>((upper ? 'A' : 'a') + (v - 1) % 26);
  return std::string(static_cast<std::size_t>((v - 1) / 26 + 1), c);
}

// One of twenty enclosed signs from `first` (the sign of 1).
std::optional<std::string> enclosed(long long v, text::CodePoint first) {
  if (v < 1 || v > 20) return std::nullopt;
  return text::from_cp(first + static_cast<text::CodePoint>(v - 1));
}

}  // namespace

std::optional<std::string> format_list_number(long long value, std::string_view fmt) {
  if (fmt == "none") return std::string();
  if (fmt == "decimal") return value < 0 ? std::nullopt : std::optional(std::to_string(value));
  if (fmt == "decimalZero") {
    if (value < 0) return std::nullopt;
    return (value < 10 ? "0" : "") + std::to_string(value);
  }
  if (fmt == "decimalFullWidth") {
    if (value < 0) return std::nullopt;
    std::string out;
    for (char d : std::to_string(value)) text::append_utf8(out, 0xFF10 + static_cast<text::CodePoint>(d - '0'));
    return out;
  }
  if (fmt == "lowerLetter" || fmt == "upperLetter") return letters(value, fmt == "upperLetter");
  if (fmt == "lowerRoman" || fmt == "upperRoman") return roman(value, fmt == "upperRoman");
  if (fmt == "chineseCounting" || fmt == "chineseCountingThousand") return chinese_counting(value);
  if (fmt == "ideographTraditional") {
    static const char* const STEMS[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    if (value < 1 || value > 10) return std::nullopt;
    return std::string(STEMS[value - 1]);
  }
  if (fmt == "decimalEnclosedCircle" || fmt == "decimalEnclosedCircleChinese") return enclosed(value, 0x2460);
  if (fmt == "decimalEnclosedParen") return enclosed(value, 0x2474);
  if (fmt == "decimalEnclosedFullstop") return enclosed(value, 0x2488);
  return std::nullopt;
}

std::unique_ptr<xml::Element> load_numbering_root(const Package& pkg) {
  return read_related_part(pkg, "/relationships/numbering", "word/numbering.xml");
}

std::vector<std::optional<ListLabel>> list_labels(const std::vector<xml::Element*>& paras,
                                                  const xml::Element* numbering_root,
                                                  const StyleTable& styles) {
  std::vector<std::optional<ListLabel>> out(paras.size());
  if (!numbering_root) return out;
  Counter counter(numbering_root, styles);
  for (std::size_t i = 0; i < paras.size(); ++i) out[i] = counter.next(*paras[i]);
  return out;
}

std::vector<std::optional<NumberingRef>> numbering_refs(const std::vector<xml::Element*>& paras,
                                                        const xml::Element* numbering_root,
                                                        const StyleTable& styles) {
  std::vector<std::optional<NumberingRef>> out(paras.size());
  Counter counter(numbering_root, styles);
  for (std::size_t i = 0; i < paras.size(); ++i)
    if (auto r = counter.resolve(*paras[i]); r && r->ilvl) out[i] = NumberingRef{r->num_id, *r->ilvl};
  return out;
}

std::vector<std::optional<ListLabel>> list_labels(const xml::Element& root,
                                                  const xml::Element* numbering_root,
                                                  const StyleTable& styles) {
  return list_labels(root.descendants(w("p")), numbering_root, styles);
}

}  // namespace velmora::docxutils
