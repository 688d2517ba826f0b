/*
 * Puts a paragraph's resolved formatting into the Chinese words of Word's dialogs and compares two
 * such results. FormatSource holds the style reader; shown_format asks it for the paragraph's
 * values and runs, and the word helpers turn document units into text. shown_changes compares
 * those texts, so a difference too small to alter the wording counts as none. The "before"
 * snapshot must be taken ahead of the edit, because record_shown and written_directly read the
 * paragraph again as it stands when they are called. Pictures follow the same pattern through
 * picture_states and picture_changes.
 */
#include "core/fix/shown_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "core/docx/comment_rules.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/package.h"
#include "core/docx/shown.h"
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

// The names the picture states compare with, made once.
struct Names {
  xml::Name drawing = w("drawing");
  xml::Name anchor{docxutils::WPR + "anchor"}, inline_{docxutils::WPR + "inline"},
      extent{docxutils::WPR + "extent"};
};

// A function-local static is built once even when several threads ask for it first, so passes
// running side by side can share it.
const Names& N() {
  static const Names n;
  return n;
}

// v to two decimals, trailing zeros dropped ("0.85", "1.5", "20"). Snapshots print a few
// numbers for every paragraph a run changes, so this stays clear of the printf family.
std::string num2(double v) {
  // Rounding to whole hundredths first leaves only integer work: 0.8501 gives 85, then "0" and
  // ".85".
  const long long c = static_cast<long long>(std::nearbyint(v * 100.0));
  // The sign is split off because integer division would lose it: -0.05 gives c = -5 and a / 100 =
  // 0, yet prints "-0.05". A value that rounds to 0 gets no minus.
  const long long a = c < 0 ? -c : c;
  std::string out = (c < 0 ? "-" : "") + std::to_string(a / 100);
  if (const long long frac = a % 100; frac != 0) {
    out += '.';
    // The tens digit is written even when it is 0, so 5 hundredths read ".05"; the second digit is
    // dropped when 0, so 50 hundredths read ".5".
    out += static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) out += static_cast<char>('0' + frac % 10);
  }
  return out;
}

// A centimetre is about 567 twips (1440 to the inch): 482 twips read "0.85 厘米".
std::string twips_words(long long tw) { return num2(static_cast<double>(tw) / 567.0) + " 厘米"; }

std::string chars_words(long long hundredths) {
  return num2(static_cast<double>(hundredths) / 100.0) + " 字符";
}

// "宋体、楷体" for the distinct values in order; at most three named.
std::string listed(const std::vector<std::string>& vals) {
  std::vector<std::string> shown(vals.begin(), vals.begin() + std::min<std::size_t>(vals.size(), 3));
  std::string out = text::join(shown, "、");
  if (vals.size() > 3) out += " 等";
  return out;
}

// Keeps first-met order, so the listed values follow the order of the runs; a linear search is
// enough for the few values one paragraph has.
template <typename T>
void add_distinct(std::vector<T>& vals, const T& v) {
  for (const T& x : vals)
    if (x == v) return;
  vals.push_back(v);
}

// A font slot in words: the typeface; a theme font the theme does not name by its kind; Word's
// own fallback where nothing names one.
std::string font_words(const docxutils::ShownFont& f, bool east) {
  if (!f.name.empty()) return f.name;
  if (!f.theme.empty()) return east ? "主题中文字体" : "主题西文字体";
  return east ? docxutils::WORD_DEFAULT_EAST_FONT : docxutils::DEFAULT_EN_FONT;
}

}  // namespace

// --- the source -------------------------------------------------------------------------

struct FormatSource::Impl {
  docxutils::ShownStyles shown;
  // No style at all: a paragraph then shows its own id.
  bool any_style = false;
};

FormatSource::FormatSource() : impl_(std::make_unique<Impl>()) {}
// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it. A moved-from source holds no Impl, so it must not be queried until it is assigned again.
FormatSource::~FormatSource() = default;
FormatSource::FormatSource(FormatSource&&) noexcept = default;
FormatSource& FormatSource::operator=(FormatSource&&) noexcept = default;

FormatSource::FormatSource(const xml::Element* styles_root, const docxutils::Package* pkg,
                           const NeedDefs* injected)
    : impl_(std::make_unique<Impl>()) {
  // The definitions a run writes into the output replace the paper's of the same id.
  std::vector<std::unique_ptr<xml::Element>> parsed;
  // The raw pointers point into the elements `parsed` owns. They stay valid while that vector
  // grows, since only the unique_ptrs move, not the elements.
  std::vector<std::pair<std::string, const xml::Element*>> replacing;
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
      if (!el || el->tag != docxutils::w("style")) continue;
      replacing.emplace_back(id, el.get());
      parsed.push_back(std::move(el));
    }
  }
  // Any w:style counts here, whatever its type, and so does an injected definition. style_name
  // uses the flag to decide whether an unknown id may be shown as it is.
  impl_->any_style = !replacing.empty() ||
                     (styles_root != nullptr && !styles_root->findall(docxutils::w("style")).empty());
  std::unique_ptr<xml::Element> theme = pkg != nullptr ? docxutils::load_theme_root(*pkg) : nullptr;
  impl_->shown = docxutils::ShownStyles(styles_root, theme.get(), replacing);
}

bool FormatSource::has_style(const std::string& id) const { return impl_->shown.has_style(id); }

// Tries the id's own style, then the default paragraph style, then the bare id, then "正文". The
// bare id is reached only without any style table; in a paper that has styles, an undefined id
// reads as the default style.
std::string FormatSource::style_name(const OptStr& id) const {
  const docxutils::ShownStyles& st = impl_->shown;
  if (docxutils::non_empty(id) && st.has_style(*id)) return style_display_name(st.style_name(*id));
  if (st.has_style(st.default_paragraph_style())) return style_display_name(st.style_name(st.default_paragraph_style()));
  // Without a style table a paragraph shows its own id, or Word's default style.
  if (docxutils::non_empty(id) && !impl_->any_style && *id != st.default_paragraph_style()) return *id;
  return "正文";
}

const docxutils::ShownStyles& FormatSource::styles() const { return impl_->shown; }

// --- words ------------------------------------------------------------------------------

std::string size_words(double half_points) {
  // Exact comparison works for whole half-points, which a double holds without error; a size
  // without a name falls through to points.
  for (const auto& s : docxutils::SIZE_MAP)
    if (s.half_points == half_points) return std::string(s.name);
  return num2(half_points / 2.0) + " 磅";
}

// An empty value reads as left. One that no test knows comes back unchanged, so two different
// unknown values still show as a change.
std::string align_words(const std::string& jc) {
  const std::string a = docxutils::jc_as_align(jc);
  if (a == "left" || a.empty()) return "左对齐";
  if (a == "center") return "居中";
  if (a == "right") return "右对齐";
  if (a == "both") return "两端对齐";
  if (a == "distribute") return "分散对齐";
  return a;
}

// The unit of `line` depends on the rule: twentieths of a point for "exact" and "atLeast",
// otherwise 240ths of a line. The rule is therefore tested first: 240 is "固定值 12 磅" under "exact"
// but "单倍" as a multiple, and 360 is "1.5 倍".
std::string line_words(const std::string& rule, long long line) {
  if (rule == "exact") return "固定值 " + num2(static_cast<double>(line) / 20.0) + " 磅";
  if (rule == "atLeast") return "最小值 " + num2(static_cast<double>(line) / 20.0) + " 磅";
  if (line == 240) return "单倍";
  return num2(static_cast<double>(line) / 240.0) + " 倍";
}

// Case and outer spaces are ignored for the comparison only; a name that matches nothing is
// returned exactly as given.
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
  // The whole name must match, so "heading 10" is no level 1 and keeps its own name.
  for (int lvl = 1; lvl <= 9; ++lvl) {
    const std::string d = std::to_string(lvl);
    if (n == "heading " + d) return "标题 " + d;
    if (n == "toc " + d) return "目录 " + d;
  }
  return name;
}

// --- snapshots ----------------------------------------------------------------------------

ShownFormat shown_format(const xml::Element& p, const FormatSource& source) {
  const docxutils::ShownPara sp = source.styles().shown_para_with_text_runs(p);
  const xml::Element* ppr = p.find(docxutils::w("pPr"));
  const xml::Element* ps = ppr ? ppr->find(docxutils::w("pStyle")) : nullptr;

  ShownFormat out;
  out.style = source.style_name(ps ? ps->get(docxutils::w("val")) : std::nullopt);

  std::vector<std::string> east, latin;
  std::vector<long long> sizes;
  bool bold = false, regular = false;
  auto add_run = [&](const docxutils::ShownRun& r) {
    add_distinct(east, font_words(r.east, true));
    add_distinct(latin, font_words(r.latin, false));
    add_distinct(sizes, r.size());
    (r.bold ? bold : regular) = true;
  };
  for (const docxutils::ShownRun& r : sp.runs) add_run(r);
  // A paragraph with no text runs is described by its base formatting; otherwise its fonts and
  // size would be empty strings.
  if (sp.runs.empty()) add_run(sp.base);
  out.zh_font = listed(east);
  out.en_font = listed(latin);
  std::vector<std::string> size_list;
  for (long long half : sizes) size_list.push_back(size_words(static_cast<double>(half)));
  out.size = listed(size_list);
  // Both flags are set only when bold and regular runs stand side by side.
  out.weight = bold && regular ? "部分加粗" : bold ? "加粗" : "常规";

  out.align = align_words(sp.jc);
  switch (sp.special()) {
    case docxutils::SpecialIndent::Hanging:
      out.special = 2;
      break;
    case docxutils::SpecialIndent::FirstLine:
      out.special = 1;
      break;
    case docxutils::SpecialIndent::None:
      break;
  }
  if (out.special != 0)
    out.special_amount = sp.special_in_chars() ? chars_words(sp.special_amount()) : twips_words(sp.special_amount());

  // Word's left indent of a hanging paragraph holds the hanging amount: the dialog shows
  // what lies beyond it. Character values win over twips where they are not 0.
  const bool hanging = out.special == 2;
  // With 400 hundredths left and 200 hanging, "2 字符" remains. In twips, 840 less 420 gives "0.74
  // 厘米", and a hanging amount larger than the left indent gives a negative value.
  if (long long lc = sp.left_chars.value_or(0); lc != 0) {
    const long long shown = lc - (hanging ? sp.hanging_chars.value_or(0) : 0);
    out.left = shown == 0 ? "0" : chars_words(shown);
  } else {
    const long long tw = sp.left.value_or(0) - (hanging ? sp.hanging.value_or(0) : 0);
    out.left = tw == 0 ? "0" : twips_words(tw);
  }

  // Automatic spacing wins, then a non-zero line count in hundredths (50 is "0.5 行"), then twips
  // at 20 to the point (120 is "6 磅"). A line count of 0 counts as unset and lets the twips
  // decide.
  auto space = [&](bool autos, const std::optional<long long>& lines, const std::optional<long long>& twips) {
    if (autos) return std::string("自动");
    if (long long l = lines.value_or(0); l != 0) return num2(static_cast<double>(l) / 100.0) + " 行";
    const long long tw = twips.value_or(0);
    return tw == 0 ? std::string("0") : num2(static_cast<double>(tw) / 20.0) + " 磅";
  };
  out.before = space(sp.before_auto, sp.before_lines, sp.before);
  out.after = space(sp.after_auto, sp.after_lines, sp.after);
  out.line = line_words(sp.line_rule_value(), sp.line_value());
  out.page_break = sp.page_break_before ? "是" : "否";
  return out;
}

// Compares words, not units: first-line indents of 480 and 481 twips both read "0.85 厘米" and make
// no entry.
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
    // A snapshot without a special indent has an empty amount, which is shown as "0" so that
    // adding an indent reads "0" to "2 字符".
    auto amount = [](const ShownFormat& f) { return f.special == 0 ? std::string("0") : f.special_amount; };
    if (a.special != 2 && b.special != 2) {
      out.push_back({"首行缩进", amount(a), amount(b)});
    } else if (a.special != 1 && b.special != 1) {
      out.push_back({"悬挂缩进", amount(a), amount(b)});
    } else {
      // Reached only when one side is a first-line indent and the other a hanging one, so both
      // amounts are set and each needs its kind in front.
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

// The shared source has no styles, so the style shown is the paragraph's own id, and a changed
// w:pStyle appears as a change too.
ShownFormat direct_format(const xml::Element& p) {
  static const FormatSource direct_only;
  return shown_format(p, direct_only);
}

std::string written_directly(const ShownFormat& direct_before, const xml::Element& p) {
  std::vector<std::string> pieces;
  for (const ShownChange& c : shown_changes(direct_before, direct_format(p))) pieces.push_back(c.what + " " + c.after);
  return text::join(pieces, "；");
}

// `before` must come from shown_format with the same `src`; against another source, differences
// between the styles would be reported as edits.
void record_shown(ChangeRecord& r, const ShownFormat& before, const xml::Element& p,
                  const FormatSource& src, const Json* spec) {
  std::vector<ShownChange> shown = shown_changes(before, shown_format(p, src));
  std::string written;
  // The requirement's words stand in only when nothing visible changed; otherwise `written` stays
  // empty.
  if (shown.empty() && spec != nullptr) written = requirement_words(*spec);
  set_shown(r, std::move(shown), written);
}

// --- pictures -----------------------------------------------------------------------------

std::vector<PictureState> picture_states(const xml::Element& p) {
  std::vector<const xml::Element*> drawings;
  for (const xml::Element* d : p.descendants(N().drawing)) drawings.push_back(d);
  return picture_states(drawings);
}

// Gives one state per drawing, even one with neither anchor nor inline child, so that positions
// match the input; picture_changes pairs by position.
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
      s.cx = docxutils::paper_int(ext, "cx", docxutils::PaperNumber::Extent).value_or(0);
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
  // The empty check is needed because layout would call an empty list "浮动" (0 floating of 0). One
  // floating picture among three reads "1 张浮动、2 张嵌入型".
  if (!a.empty() && !b.empty() && layout(a) != layout(b)) out.push_back({"版式", layout(a), layout(b)});
  std::vector<std::string> was, now;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Width 0 means unknown, so a pair with an unknown side is passed over instead of being
    // reported as a resize.
    if (a[i].cx == b[i].cx || a[i].cx <= 0 || b[i].cx <= 0) continue;
    was.push_back(num2(static_cast<double>(a[i].cx) / docxutils::EMU_PER_CM) + " 厘米");
    now.push_back(num2(static_cast<double>(b[i].cx) / docxutils::EMU_PER_CM) + " 厘米");
  }
  // Equal widths are not merged, so the n-th entry on both sides belongs to the same picture;
  // beyond three, both end in "等".
  if (!was.empty()) out.push_back({"宽度", listed(was), listed(now)});
  return out;
}

}  // namespace velmora::headings_fix
