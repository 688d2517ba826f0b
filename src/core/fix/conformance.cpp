#include "core/fix/conformance.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/values.h"
#include "core/fix/fix_values.h"
#include "core/fix/para_access.h"
#include "core/fix/run_format.h"

namespace velmora::headings_fix {

using docxutils::OptStr;
using docxutils::w;

namespace {

// Runs whose formatting is judged: visible text, and none the run writer passes over (comment,
// field and note marks, pictures, the runs of a text box anchored in the paragraph): judging
// those would ask for a fix on every run.
std::vector<const xml::Element*> text_runs(const xml::Element* p) {
  std::vector<const xml::Element*> out;
  for (const xml::Element* r : _paragraph_runs(*p)) {
    if (_run_is_mark(r) || _run_has_image(r)) continue;
    if (text::is_blank(_text_of(r))) continue;
    out.push_back(r);
  }
  return out;
}

// An attribute read as a number of the paper; nullopt when absent, and when it holds what no
// document Word saved holds (not a whole number, or out of range), which every reader takes as
// not written.
std::optional<long long> int_attr(const xml::Element* e, std::string_view local, docxutils::PaperNumber kind) {
  return docxutils::paper_int(e, w(local), kind);
}

// Latin font of a run: w:ascii, or w:hAnsi when w:ascii is absent or empty.
OptStr run_latin(const xml::Element* fonts) {
  if (fonts == nullptr) return std::nullopt;
  OptStr a = fonts->get(w("ascii"));
  if (a && !a->empty()) return a;
  OptStr h = fonts->get(w("hAnsi"));
  if (h) return h;
  return a;
}

// The font a run names is the one asked for, under any of its names (SimHei for 黑体). An empty
// name names none.
bool names_font(const OptStr& have, const std::string& want) {
  return have && !have->empty() && docxutils::same_font(*have, want);
}

bool is_bold(const xml::Element* rpr) {
  if (rpr == nullptr) return false;
  const xml::Element* b = rpr->find(w("b"));
  if (b == nullptr) return false;
  OptStr v = b->get(w("val"));
  return !v || (*v != "false" && *v != "0" && *v != "off");
}

// The bold the requirement names for these runs is not what they show: "bold": true wants
// every run bold by its own properties; "bold": false on a title wants none to show bold, by
// its own w:b or through its styles. Body text under "bold": false keeps its emphasis.
bool bold_differs(const xml::Element* p, const std::vector<const xml::Element*>& runs,
                  const FormatSpec& spec, const RunScope& scope) {
  const Json* v = find_value(spec, "bold");
  if (v == nullptr || v->is_null()) return false;
  if (asks(v)) {
    for (const xml::Element* r : runs)
      if (!is_bold(r->find(w("rPr")))) return true;
    return false;
  }
  if (scope.role != RunRole::title) return false;
  const StyleBold style_bold(*p, scope);
  for (const xml::Element* r : runs) {
    const xml::Element* rpr = r->find(w("rPr"));
    const xml::Element* b = rpr ? rpr->find(w("b")) : nullptr;
    if (b != nullptr ? is_bold(rpr) : style_bold.of(*r)) return true;
  }
  return false;
}

std::string str_of(const FormatSpec& spec, std::string_view key) {
  const Json* v = find_value(spec, key);
  if (v == nullptr || v->is_null()) return "";
  return v->is_string() ? v->get<std::string>() : v->dump();
}

// The size the run writer writes: whole half-points above 0, else no size requirement.
std::optional<long long> wanted_sz(const FormatSpec& spec) {
  if (!spec_asks(spec, "sz")) return std::nullopt;
  std::optional<double> n = spec_num(spec, "sz");
  if (!n) return std::nullopt;
  auto half = static_cast<long long>(std::trunc(*n));
  if (half <= 0) return std::nullopt;
  return half;
}

const xml::Element* ppr_child(const xml::Element* p, std::string_view local) {
  const xml::Element* ppr = p->find(w("pPr"));
  return ppr ? ppr->find(w(local)) : nullptr;
}

// `have` comes from the paper and may be any 64-bit number; its difference from `want` could
// overflow, the bounds around `want` (a requirement, far from the limits) cannot.
bool near(long long have, long long want, long long tol) { return have >= want - tol && have <= want + tol; }

// Line spacing as the paragraph writer writes it.
bool line_matches(const xml::Element* spacing, const LineSpacing& ls) {
  std::optional<long long> line = int_attr(spacing, "line", docxutils::PaperNumber::Line);
  if (!line || *line != ls.second) return false;
  std::string rule = spacing->get_or(w("lineRule"));
  if (rule.empty()) rule = "auto";
  return rule == ls.first;
}

// What the heading shows, its styles included, differs from the requirement in a property
// the checker compares, compared as the checker does (fonts by identity, sizes in whole
// half-points, alignment in the fixer's vocabulary, spacing shown in points within 20 twips).
bool shows_otherwise(const xml::Element& p, const FormatSpec& spec, const docxutils::ShownStyles& shown) {
  const docxutils::ShownPara sp = shown.shown_para_with_text_runs(p);
  // A paragraph without text runs shows its mark's formatting.
  const std::vector<docxutils::ShownRun> mark_only = {sp.base};
  const std::vector<docxutils::ShownRun>& runs = sp.runs.empty() ? mark_only : sp.runs;
  if (spec_asks(spec, "zh_font")) {
    const std::string zh = str_of(spec, "zh_font");
    for (const docxutils::ShownRun& r : runs) {
      const std::string face = r.east_face();
      if (!face.empty() && !docxutils::same_font(face, zh)) return true;
    }
  }
  if (const std::optional<long long> sz = wanted_sz(spec))
    for (const docxutils::ShownRun& r : runs)
      if (r.size() != *sz) return true;
  if (spec_asks(spec, "align")) {
    const std::string jc = sp.jc.empty() ? "left" : sp.jc;
    if (docxutils::jc_as_align(jc) != _align(find_value(spec, "align"))) return true;
  }
  const std::pair<std::string_view, std::optional<long long>> spacing[] = {{"before_pt", sp.before_points()},
                                                                           {"after_pt", sp.after_points()}};
  for (const auto& [key, have] : spacing) {
    const std::optional<double> pt = spec_num(spec, key);
    if (pt && have && !near(*have, static_cast<long long>(spacing_twips(*pt)), 20)) return true;
  }
  return false;
}

}  // namespace

bool _para_needs_fix(const xml::Element* p, const FormatSpec& spec, const RunScope& scope,
                     const docxutils::ShownStyles* shown) {
  const bool want_zh = spec_asks(spec, "zh_font");
  const bool want_fonts = want_zh || spec_asks(spec, "en_font");
  const std::optional<long long> sz = wanted_sz(spec);
  const bool want_bold = spec_asks(spec, "bold");
  // With no run key the run writer leaves the runs alone, so nothing about them is asked.
  const bool judge_runs = want_fonts || want_bold || spec_asks(spec, "sz");
  const std::string zh = str_of(spec, "zh_font");
  const std::string en = _eff_en(spec);
  const std::vector<const xml::Element*> runs = text_runs(p);

  if (judge_runs) {
    for (const xml::Element* r : runs) {
      const xml::Element* rpr = r->find(w("rPr"));
      if (rpr == nullptr) return true;
      const xml::Element* fonts = rpr->find(w("rFonts"));
      if (want_zh && !names_font(fonts ? fonts->get(w("eastAsia")) : std::nullopt, zh)) return true;
      // The writer puts the Latin font only into a w:rFonts it writes for a font requirement.
      if (want_fonts && !names_font(run_latin(fonts), en)) return true;
      if (sz) {
        std::optional<long long> have = int_attr(rpr->find(w("sz")), "val", docxutils::PaperNumber::Size);
        if (!have || *have != *sz) return true;
      }
    }
  }

  const std::optional<double> hanging_cm = spec_num(spec, "hanging_cm");
  const std::optional<double> hanging_chars = spec_num(spec, "hanging_chars");
  const bool hanging = hanging_cm || hanging_chars;
  const Json* type = find_value(spec, "indent_type");
  const bool type_none = type != nullptr && type->is_string() && *type == "none";
  const Json* ic = find_value(spec, "indent_chars");
  const std::optional<double> indent_chars =
      spec_asks(spec, "indent_chars") ? spec_num(spec, "indent_chars") : std::nullopt;
  const xml::Element* ind = ppr_child(p, "ind");
  // What Word shows of the paragraph: a value stated in points or twips that an inherited
  // value in lines, characters or automatic spacing overrides is not met.
  const std::optional<docxutils::ShownPara> sp =
      shown ? std::optional<docxutils::ShownPara>(shown->shown_para(*p)) : std::nullopt;

  // A hanging indent wins over a first-line one and over "none" in the writer; here too.
  if (!hanging && indent_chars && !type_none) {
    auto want = static_cast<long long>(std::trunc(*indent_chars * 100.0));
    std::optional<long long> have = int_attr(ind, "firstLineChars", docxutils::PaperNumber::IndentChars);
    if (!have || *have != want) return true;
    if (sp && (sp->special() != docxutils::SpecialIndent::FirstLine || !sp->special_in_chars() ||
               sp->special_amount() != want))
      return true;
  }
  if (!hanging && (type_none || (ic != nullptr && ic->is_number() && ic->get<double>() == 0.0))) {
    if (ind != nullptr) return true;
  }

  if (spec_asks(spec, "align")) {
    const xml::Element* jc = ppr_child(p, "jc");
    if (jc == nullptr || jc->get(w("val")) != _align(find_value(spec, "align"))) return true;
  }

  const xml::Element* spacing = ppr_child(p, "spacing");
  for (std::string_view key : {std::string_view("before_pt"), std::string_view("after_pt")}) {
    std::optional<double> pt = spec_num(spec, key);
    if (!pt) continue;
    const auto want = static_cast<long long>(spacing_twips(*pt));
    std::optional<long long> have =
        int_attr(spacing, key == "before_pt" ? "before" : "after",
                 key == "before_pt" ? docxutils::PaperNumber::SpaceBefore : docxutils::PaperNumber::SpaceAfter);
    if (!have || !near(*have, want, 20)) return true;
    if (sp && !(key == "before_pt" ? sp->before_points() : sp->after_points())) return true;
  }

  if (spec_asks(spec, "line_rule") || spec_asks(spec, "line_val")) {
    if (std::optional<LineSpacing> ls = _line(spec)) {
      if (spacing == nullptr || !line_matches(spacing, *ls)) return true;
    }
  }

  if (hanging_cm) {
    auto want = static_cast<long long>(round_half_even(*hanging_cm * 567.0));
    std::optional<long long> h = int_attr(ind, "hanging", docxutils::PaperNumber::Indent);
    std::optional<long long> l = int_attr(ind, "left", docxutils::PaperNumber::SideIndent);
    if (!h || !l || !near(*h, want, 10) || !near(*l, want, 10)) return true;
    // Stated in twips alone, it shows only where no inherited characters value overrides it.
    if (sp && !hanging_chars && (sp->special_in_chars() || sp->left_chars.value_or(0) != 0)) return true;
  }
  if (hanging_chars) {
    auto want = static_cast<long long>(round_half_even(*hanging_chars * 100.0));
    std::optional<long long> h = int_attr(ind, "hangingChars", docxutils::PaperNumber::IndentChars);
    std::optional<long long> l = int_attr(ind, "leftChars", docxutils::PaperNumber::SideIndentChars);
    if (!h || !l || !near(*h, want, 10) || !near(*l, want, 10)) return true;
  }

  if (bold_differs(p, runs, spec, scope)) return true;
  return false;
}

bool _heading_needs_fix(const xml::Element* p, const FormatSpec& hspec,
                        const std::optional<std::string>& target, const RunScope& scope,
                        const docxutils::ShownStyles* shown, bool stated) {
  OptStr cur = _cur_style_id(p);
  if (!cur || !target || *cur != *target) return true;

  const bool want_zh = spec_asks(hspec, "zh_font");
  const bool want_en = spec_asks(hspec, "en_font");
  const std::optional<long long> sz = wanted_sz(hspec);
  const std::vector<const xml::Element*> runs = text_runs(p);
  if (want_zh || want_en || spec_asks(hspec, "sz")) {
    const std::string zh = str_of(hspec, "zh_font");
    const std::string en = _eff_en(hspec);
    for (const xml::Element* r : runs) {
      const xml::Element* rpr = r->find(w("rPr"));
      if (rpr == nullptr) continue;
      const xml::Element* fonts = rpr->find(w("rFonts"));
      if (want_zh && fonts != nullptr) {
        OptStr ea = fonts->get(w("eastAsia"));
        if (ea && !names_font(ea, zh)) return true;
      }
      if (OptStr latin = run_latin(fonts); latin && !names_font(latin, en)) return true;
      if (sz) {
        const xml::Element* s = rpr->find(w("sz"));
        std::optional<long long> have = int_attr(s, "val", docxutils::PaperNumber::Size);
        if (have && *have != *sz) return true;
      }
    }
  }

  if (spec_asks(hspec, "align")) {
    const xml::Element* jc = ppr_child(p, "jc");
    if (jc != nullptr && jc->get(w("val")) != _align(find_value(hspec, "align"))) return true;
  }

  const xml::Element* spacing = ppr_child(p, "spacing");
  // The style may state the space in lines or as automatic, which Word shows over points: no
  // value in points is met then, inherited or not.
  std::optional<docxutils::ShownPara> sp;
  for (std::string_view key : {std::string_view("before_pt"), std::string_view("after_pt")}) {
    std::optional<double> pt = spec_num(hspec, key);
    if (!pt) continue;
    const auto want = static_cast<long long>(spacing_twips(*pt));
    std::optional<long long> have =
        int_attr(spacing, key == "before_pt" ? "before" : "after",
                 key == "before_pt" ? docxutils::PaperNumber::SpaceBefore : docxutils::PaperNumber::SpaceAfter);
    if (have && !near(*have, want, 20)) return true;
    if (shown == nullptr) continue;
    if (!sp) sp = shown->shown_para(*p);
    if (!(key == "before_pt" ? sp->before_points() : sp->after_points())) return true;
  }

  if (spec_asks(hspec, "line_rule") || spec_asks(hspec, "line_val")) {
    if (std::optional<LineSpacing> ls = _line(hspec)) {
      if (spacing == nullptr || !line_matches(spacing, *ls)) return true;
    }
  }

  if (bold_differs(p, runs, hspec, scope)) return true;
  // Where the school's own heading style contradicts what the school states, the requirement
  // wins: the heading is written to show it, and the check finds nothing left to fix.
  if (shown != nullptr && stated && shows_otherwise(*p, hspec, *shown)) return true;
  return false;
}

}  // namespace velmora::headings_fix
