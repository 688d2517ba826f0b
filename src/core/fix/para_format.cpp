#include "core/fix/para_format.h"

#include <cmath>
#include <vector>

#include "core/docx/package.h"
#include "core/docx/schema_order.h"
#include "core/docx/shown.h"
#include "core/fix/fix_values.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

bool text_is(const FormatSpec& spec, std::string_view key, std::string_view want) {
  const Json* v = find_value(spec, key);
  return v != nullptr && v->is_string() && v->get_ref<const std::string&>() == want;
}

bool is_number_zero(const Json* v) {
  return v != nullptr && v->is_number() && v->get<double>() == 0.0;
}

void drop(xml::Element* ppr, std::string_view local) {
  if (xml::Element* e = ppr->find(w(local))) ppr->remove(e);
}

std::string int_text(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

void _set_para_format(xml::Element* p, const FormatSpec& spec,
                      const std::optional<std::string>& style_val,
                      const docxutils::ShownStyles* shown) {
  xml::Element* ppr = p->find(w("pPr"));
  if (ppr == nullptr) ppr = p->insert(0, w("pPr"));
  if (style_val) {
    xml::Element* ps = ppr->find(w("pStyle"));
    if (ps == nullptr) ps = ppr->insert(0, w("pStyle"));
    ps->set(w("val"), *style_val);
  }

  // A value that does not read as a number is not asked: writing 0 for it would wipe the
  // paragraph's own layout.
  const std::optional<double> hanging_cm = spec_num(spec, "hanging_cm");
  const std::optional<double> hanging_chars = spec_num(spec, "hanging_chars");
  const bool type_none = text_is(spec, "indent_type", "none");
  const std::optional<double> indent_chars =
      spec_asks(spec, "indent_chars") ? spec_num(spec, "indent_chars") : std::nullopt;
  const bool first_line = indent_chars.has_value() && !type_none;
  const double first_chars = indent_chars.value_or(0.0);
  const bool has_indent_spec = hanging_cm || hanging_chars || first_line;
  const bool force_no_indent = type_none || is_number_zero(find_value(spec, "indent_chars"));

  drop(ppr, "jc");
  drop(ppr, "spacing");
  if (xml::Element* ind = ppr->find(w("ind"))) {
    if (has_indent_spec || style_val || force_no_indent) ppr->remove(ind);
  }
  // What the paragraph now inherits in the units Word prefers (lines and automatic spacing
  // over points, characters over twips): a value written here in points or twips is zeroed
  // in those units beside it, as Word writes it, or Word would go on showing the inherited one.
  const std::optional<docxutils::ShownPara> inherited =
      shown ? std::optional<docxutils::ShownPara>(shown->shown_para(*p)) : std::nullopt;
  auto zero_if = [](xml::Element& e, std::string_view local, bool inherited_on) {
    if (inherited_on) e.set(w(local), "0");
  };
  auto on = [](const std::optional<long long>& v) { return v.value_or(0) != 0; };

  std::vector<std::unique_ptr<xml::Element>> fresh;
  if (spec_asks(spec, "align")) {
    auto jc = std::make_unique<xml::Element>(w("jc"));
    jc->set(w("val"), _align(find_value(spec, "align")));
    fresh.push_back(std::move(jc));
  }
  if (hanging_cm || hanging_chars) {
    auto ind = std::make_unique<xml::Element>(w("ind"));
    if (hanging_cm) {
      std::string t = int_text(round_half_even(*hanging_cm * 567.0));
      ind->set(w("left"), t);
      ind->set(w("hanging"), t);
    }
    if (hanging_chars) {
      std::string c = int_text(round_half_even(*hanging_chars * 100.0));
      ind->set(w("leftChars"), c);
      ind->set(w("hangingChars"), c);
    } else if (inherited) {
      zero_if(*ind, "leftChars", on(inherited->left_chars));
      zero_if(*ind, "hangingChars", on(inherited->hanging_chars));
      zero_if(*ind, "firstLineChars", on(inherited->first_line_chars));
    }
    fresh.push_back(std::move(ind));
  } else if (first_line) {
    // Word shows the characters; the twips beside them, as Word itself writes them, are for
    // viewers that read no characters (LibreOffice 7.4 shows no indent stated in characters
    // alone).
    auto ind = std::make_unique<xml::Element>(w("ind"));
    ind->set(w("firstLineChars"), int_text(std::trunc(first_chars * 100.0)));
    ind->set(w("firstLine"), int_text(std::trunc(first_chars * 240.0)));
    if (inherited) zero_if(*ind, "hangingChars", on(inherited->hanging_chars));
    fresh.push_back(std::move(ind));
  }

  auto spacing = std::make_unique<xml::Element>(w("spacing"));
  if (std::optional<LineSpacing> ls = _line(spec)) {
    spacing->set(w("line"), std::to_string(ls->second));
    spacing->set(w("lineRule"), ls->first);
  }
  // A template may state negative spacing (w:before="-30"), which a profile keeps as it was
  // read; a document holds none (Word lays such a paragraph out with none at all), so the
  // written value stops at 0.
  if (std::optional<double> b = spec_num(spec, "before_pt")) {
    spacing->set(w("before"), int_text(spacing_twips(*b)));
    if (inherited) {
      zero_if(*spacing, "beforeLines", on(inherited->before_lines));
      zero_if(*spacing, "beforeAutospacing", inherited->before_auto);
    }
  }
  if (std::optional<double> a = spec_num(spec, "after_pt")) {
    spacing->set(w("after"), int_text(spacing_twips(*a)));
    if (inherited) {
      zero_if(*spacing, "afterLines", on(inherited->after_lines));
      zero_if(*spacing, "afterAutospacing", inherited->after_auto);
    }
  }
  if (!spacing->attrs.empty()) fresh.push_back(std::move(spacing));

  if (spec_asks(spec, "page_break_before")) {
    drop(ppr, "pageBreakBefore");
    fresh.push_back(std::make_unique<xml::Element>(w("pageBreakBefore")));
  }

  for (auto& e : fresh) docxutils::insert_in_order(*ppr, std::move(e), docxutils::PPR_SEQ);
}

}  // namespace velmora::headings_fix
