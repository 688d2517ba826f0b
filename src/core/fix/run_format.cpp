#include "core/fix/run_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/error.h"
#include "base/regex.h"
#include "core/docx/package.h"
#include "core/docx/schema_order.h"
#include "core/docx/styles.h"
#include "core/fix/fix_values.h"
#include "core/fix/para_tests.h"
#include "xml/parse.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

// The properties a requirement rewrites: fonts and size always, bold only when it owns bold.
bool is_managed(const xml::Element& e, bool owns_bold) {
  if (e.ns() != docxutils::W) return false;
  const std::string_view l = e.local();
  if (l == "b" || l == "bCs") return owns_bold;
  return std::find(MANAGED_RPR.begin(), MANAGED_RPR.end(), l) != MANAGED_RPR.end();
}

// The requirement's bold: absent when it names none (a null value names none).
std::optional<bool> named_bold(const FormatSpec& spec) {
  const Json* v = find_value(spec, "bold");
  if (v == nullptr || v->is_null()) return std::nullopt;
  return asks(v);
}

void collect_runs(const xml::Element& e, const xml::Name& r_tag, std::vector<xml::Element*>& out) {
  for (std::size_t i = 0; i < e.child_count(); ++i) {
    xml::Element* c = e.child(i);
    if (_is_foreign_subtree(*c)) continue;
    if (c->tag == r_tag) out.push_back(c);
    if (c->child_count()) collect_runs(*c, r_tag, out);
  }
}

// The bold a style chain shows: its nearest w:b, none when no style of it sets one.
std::optional<bool> chain_bold(const docxutils::OptStr& id, const docxutils::StyleTable& styles) {
  return docxutils::_style_chain_rpr(id, styles).bold;
}

// The bold a style definition written into the output shows: its own w:b, else its based-on
// chain among the paper's styles.
std::optional<bool> definition_bold(std::string_view def, const docxutils::StyleTable* styles) {
  std::unique_ptr<xml::Element> style;
  try {
    style = xml::parse(def, "样式定义");
  } catch (const Error&) {
    return std::nullopt;
  }
  const xml::Element* rpr = style->find(w("rPr"));
  if (std::optional<bool> own = docxutils::_rpr_to_dict(rpr).bold) return own;
  const xml::Element* based = style->find(w("basedOn"));
  if (based == nullptr || styles == nullptr) return std::nullopt;
  return chain_bold(based->get(w("val")), *styles);
}

// Runs whose properties belong to Word rather than to the text: a comment's anchor, a field's
// begin/separate/end mark and a footnote or endnote reference mark (its superscript comes from
// its character style and must not be overridden by a body size).
bool is_mark_run_impl(const xml::Element* run) {
  static const std::string marks[] = {w("commentReference"), w("fldChar"), w("footnoteReference"),
                                      w("endnoteReference")};
  for (const auto& m : marks)
    if (run->find(m) != nullptr) return true;
  return false;
}

}  // namespace

bool _run_is_mark(const xml::Element* run) { return is_mark_run_impl(run); }

std::string _eff_en(const FormatSpec* spec) {
  if (spec == nullptr) return docxutils::DEFAULT_EN_FONT;
  const Json* v = find_value(*spec, "en_font");
  if (!asks(v) || !v->is_string()) return docxutils::DEFAULT_EN_FONT;
  const std::string& name = v->get_ref<const std::string&>();
  if (docxutils::is_cjk_font(name)) return docxutils::DEFAULT_EN_FONT;
  return name;
}

bool _run_has_image(const xml::Element* run) {
  return run->find_descendant(w("drawing")) != nullptr ||
         run->find_descendant(w("pict")) != nullptr;
}

bool _run_has_cjk_text(const xml::Element* run) {
  static const text::Regex cjk{CJK_TEXT_RE};
  for (const xml::Element* t : run->descendants(w("t"))) {
    if (!t->text.empty() && cjk.found_in(t->text)) return true;
  }
  return false;
}

std::size_t _rpr_order(std::string_view tag_local) {
  return docxutils::schema_rank(docxutils::RPR_SEQ, tag_local);
}

void _insert_rpr_child(xml::Element* rpr, std::unique_ptr<xml::Element> child) {
  docxutils::insert_in_order(*rpr, std::move(child), docxutils::RPR_SEQ);
}

StyleBold::StyleBold(const xml::Element& p, const RunScope& scope) : styles_(scope.styles) {
  if (scope.role != RunRole::title) return;
  std::optional<bool> bold;
  if (!scope.para_style_def.empty()) {
    bold = definition_bold(scope.para_style_def, styles_);
  } else if (styles_ != nullptr) {
    docxutils::OptStr sid = scope.para_style;
    if (!docxutils::non_empty(sid)) {
      if (const xml::Element* ppr = p.find(w("pPr")))
        if (const xml::Element* ps = ppr->find(w("pStyle"))) sid = ps->get(w("val"));
    }
    if (!docxutils::non_empty(sid)) sid = "Normal";
    bold = chain_bold(sid, *styles_);
  }
  para_bold_ = bold.value_or(false);
}

bool StyleBold::of(const xml::Element& run) const {
  if (styles_ != nullptr)
    if (const xml::Element* rpr = run.find(w("rPr")))
      if (const xml::Element* rs = rpr->find(w("rStyle")))
        if (std::optional<bool> b = chain_bold(rs->get(w("val")), *styles_)) return *b;
  return para_bold_;
}

std::vector<xml::Element*> _paragraph_runs(const xml::Element& p) {
  static const xml::Name r_tag{w("r")};
  std::vector<xml::Element*> out;
  collect_runs(p, r_tag, out);
  return out;
}

void _set_run_rpr(xml::Element* run, const FormatSpec& spec, RunRole role, bool style_bold) {
  if (_run_has_image(run)) return;
  const bool want_zh = spec_asks(spec, "zh_font");
  const bool want_en = spec_asks(spec, "en_font");
  const std::optional<bool> bold = named_bold(spec);
  // Body text keeps its author's bold under "bold": false: a bold label or symbol is emphasis,
  // not a format the requirement refuses.
  const bool owns_bold = bold && (*bold || role == RunRole::title);
  const bool want_b = bold && *bold;
  const bool unbold = owns_bold && !*bold && style_bold;
  const bool want_sz = spec_asks(spec, "sz");
  if (!want_zh && !want_en && !owns_bold && !want_sz) return;

  xml::Element* old = run->find(w("rPr"));
  docxutils::OptStr old_hint, old_east, old_east_theme;
  std::vector<std::unique_ptr<xml::Element>> kept;
  if (old != nullptr) {
    if (const xml::Element* f = old->find(w("rFonts"))) {
      old_hint = f->get(w("hint"));
      old_east = f->get(w("eastAsia"));
      old_east_theme = f->get(w("eastAsiaTheme"));
    }
    for (xml::Element* c : old->children())
      if (!is_managed(*c, owns_bold)) kept.push_back(old->take(c));
  }

  auto rpr = std::make_unique<xml::Element>(w("rPr"));
  if (old != nullptr) rpr->prefix = old->prefix;
  if (want_zh || want_en) {
    xml::Element* f = rpr->append(w("rFonts"));
    if (want_zh) {
      const Json& zh = spec.at("zh_font");
      f->set(w("eastAsia"), zh.is_string() ? zh.get<std::string>() : zh.dump());
    } else {
      // A requirement of a Latin font alone asks nothing of the Chinese one: the run keeps the
      // East Asian font it named, or Chinese text would fall back to whatever its style gives.
      if (old_east) f->set(w("eastAsia"), *old_east);
      if (old_east_theme) f->set(w("eastAsiaTheme"), *old_east_theme);
    }
    const std::string en = _eff_en(&spec);
    f->set(w("ascii"), en);
    f->set(w("hAnsi"), en);
    f->set(w("cs"), en);
    std::string hint = old_hint.value_or("");
    if (!old_hint && _run_has_cjk_text(run)) hint = "eastAsia";
    if (!hint.empty()) f->set(w("hint"), hint);
  }
  if (want_b) rpr->append(w("b"));
  // Where the style would show bold, only an explicit "not bold" takes it away.
  if (unbold) rpr->append(w("b"))->set(w("val"), "0");
  if (want_sz) {
    std::optional<double> n = spec_num(spec, "sz");
    long long half = n ? static_cast<long long>(std::trunc(*n)) : 0;
    if (half > 0) {
      rpr->append(w("sz"))->set(w("val"), std::to_string(half));
      rpr->append(w("szCs"))->set(w("val"), std::to_string(half));
    }
  }
  for (auto& k : kept) _insert_rpr_child(rpr.get(), std::move(k));
  if (old != nullptr) run->remove(old);
  run->insert(0, std::move(rpr));
}

void _format_runs(xml::Element* p, const FormatSpec& spec, const RunScope& scope) {
  // The styles' bold matters only where "bold": false takes bold away from a title.
  const std::optional<bool> bold = named_bold(spec);
  const bool unbolds = scope.role == RunRole::title && bold && !*bold;
  const StyleBold style_bold(*p, unbolds ? scope : RunScope{});
  for (xml::Element* r : _paragraph_runs(*p)) {
    if (_run_is_mark(r)) continue;
    _set_run_rpr(r, spec, scope.role, unbolds && style_bold.of(*r));
  }
}

}  // namespace velmora::headings_fix
