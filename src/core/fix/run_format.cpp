#include "core/fix/run_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/regex.h"
#include "core/docx/package.h"
#include "core/docx/schema_order.h"
#include "core/docx/styles.h"
#include "core/fix/fix_values.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

bool is_managed(const xml::Element& e) {
  if (e.ns() != docxutils::W) return false;
  return std::find(MANAGED_RPR.begin(), MANAGED_RPR.end(), e.local()) != MANAGED_RPR.end();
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

void _set_run_rpr(xml::Element* run, const FormatSpec& spec) {
  if (_run_has_image(run)) return;
  const bool want_zh = spec_asks(spec, "zh_font");
  const bool want_en = spec_asks(spec, "en_font");
  const bool want_b = spec_asks(spec, "bold");
  const bool want_sz = spec_asks(spec, "sz");
  if (!want_zh && !want_en && !want_b && !want_sz) return;

  xml::Element* old = run->find(w("rPr"));
  docxutils::OptStr old_hint;
  std::vector<std::unique_ptr<xml::Element>> kept;
  if (old != nullptr) {
    if (const xml::Element* f = old->find(w("rFonts"))) old_hint = f->get(w("hint"));
    for (xml::Element* c : old->children())
      if (!is_managed(*c)) kept.push_back(old->take(c));
  }

  auto rpr = std::make_unique<xml::Element>(w("rPr"));
  if (old != nullptr) rpr->prefix = old->prefix;
  if (want_zh || want_en) {
    xml::Element* f = rpr->append(w("rFonts"));
    if (want_zh) {
      const Json& zh = spec.at("zh_font");
      f->set(w("eastAsia"), zh.is_string() ? zh.get<std::string>() : zh.dump());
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

void _format_runs(xml::Element* p, const FormatSpec& spec) {
  for (xml::Element* r : p->descendants(w("r"))) {
    if (_run_is_mark(r)) continue;
    _set_run_rpr(r, spec);
  }
}

}  // namespace velmora::headings_fix
