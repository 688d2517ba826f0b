/*
 * Turns a requirement or a paragraph's XML into one line of Chinese text by collecting pieces and
 * joining them. The two functions that read a requirement test font and size with spec_asks before
 * text_value takes them, so one that is not asked for adds no piece, while one that is not text
 * throws. The function that reads a paragraph looks only at formatting written in the paragraph
 * itself and resolves no styles. No state is kept between calls.
 */
#include "core/fix/fmt_summary.h"

#include <cmath>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/fix/fix_values.h"
#include "core/fix/run_format.h"
#include "core/fix/shown_format.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

// The key must be present, since at() throws the JSON library's own exception otherwise; callers
// check spec_asks first. A size given as the number 12 rather than as text ends in the FixError.
std::string text_value(const FormatSpec& spec, std::string_view key) {
  const Json& v = spec.at(std::string(key));
  if (!v.is_string())
    throw Error("FixError", "格式要求中的 " + std::string(key) + " 不是文本");
  return v.get<std::string>();
}

// Unlike text_value, an absent key or a value of another type is simply no match.
bool text_is(const FormatSpec& spec, std::string_view key, std::string_view want) {
  const Json* v = find_value(spec, key);
  return v != nullptr && v->is_string() && v->get_ref<const std::string&>() == want;
}

std::string num(double v) { return fmt_g(round_half_even(v, 2)); }

}  // namespace

std::string _fmt_summary(const FormatSpec& spec) {
  std::vector<std::string> parts;
  if (spec_asks(spec, "zh_font")) parts.push_back("字体" + text_value(spec, "zh_font"));
  if (spec_asks(spec, "size")) parts.push_back("字号" + text_value(spec, "size"));
  if (text_is(spec, "indent_type", "first")) parts.push_back("首行缩进" + _num_str(find_value(spec, "indent_chars")) + "字符");
  // Other line rules add no piece here; requirement_words covers them through _line.
  if (text_is(spec, "line_rule", "exact") && spec_asks(spec, "line_val"))
    parts.push_back("固定值" + _num_str(find_value(spec, "line_val")) + "磅");
  if (parts.empty()) return "（同模板）";
  return text::join(parts, " / ");
}

std::string _current_fmt(const xml::Element* p, const FormatSpec& /*spec*/) {
  std::string font;
  long long size = 0;
  for (const xml::Element* r : p->descendants(w("r"))) {
    const xml::Element* rpr = r->find(w("rPr"));
    if (rpr == nullptr) continue;
    // Font and size are searched for separately, so they may come from different runs; an empty
    // font or a size of 0 means the search goes on.
    if (font.empty())
      if (const xml::Element* f = rpr->find(w("rFonts"))) font = f->get_or(w("eastAsia"));
    if (size == 0)
      if (const xml::Element* s = rpr->find(w("sz")))
        size = docxutils::paper_int(s, w("val"), docxutils::PaperNumber::Size).value_or(0);
    if (!font.empty() && size != 0) break;
  }
  std::vector<std::string> parts;
  if (!font.empty()) parts.push_back("字体" + font);
  // Whole points, rounded down as the half-points fall (21 shows as 10pt).
  if (size != 0) parts.push_back("字号" + std::to_string(size >= 0 ? size / 2 : -((1 - size) / 2)) + "pt");
  const xml::Element* ppr = p->find(w("pPr"));
  const xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
  const bool indented = docxutils::paper_int(ind, w("firstLineChars"), docxutils::PaperNumber::IndentChars).has_value();
  parts.push_back(indented ? "有缩进" : "无缩进");
  return text::join(parts, " / ");
}

std::string requirement_words(const FormatSpec& spec) {
  std::vector<std::string> parts;
  if (spec_asks(spec, "zh_font")) parts.push_back("中文字体 " + text_value(spec, "zh_font"));
  if (spec_asks(spec, "zh_font") || spec_asks(spec, "en_font")) {
    // The run writer writes a Latin font with every font requirement.
    parts.push_back("西文字体 " + _eff_en(spec));
  }
  if (spec_asks(spec, "size")) {
    // The size as written wins over sz. Without it, sz is cut to whole half-points, so 24.7 is
    // worded as 24 and 0.5 adds nothing.
    parts.push_back("字号 " + text_value(spec, "size"));
  } else if (std::optional<double> sz = spec_num(spec, "sz"); sz && std::trunc(*sz) > 0) {
    parts.push_back("字号 " + size_words(std::trunc(*sz)));
  }
  if (spec_asks(spec, "bold")) parts.push_back("字形 加粗");
  if (spec_asks(spec, "align")) parts.push_back("对齐 " + align_words(_align(find_value(spec, "align"))));
  const std::optional<double> hanging_chars = spec_num(spec, "hanging_chars");
  const std::optional<double> hanging_cm = spec_num(spec, "hanging_cm");
  const Json* ic = find_value(spec, "indent_chars");
  // Only one indent piece is written: hanging characters come before hanging centimetres, and both
  // before a first-line indent.
  if (hanging_chars) {
    parts.push_back("悬挂缩进 " + num(*hanging_chars) + " 字符");
  } else if (hanging_cm) {
    // A numeric 0 needs its own test because spec_asks counts 0 as not asked, yet it requires the
    // indent to be removed.
    parts.push_back("悬挂缩进 " + num(*hanging_cm) + " 厘米");
  } else if (text_is(spec, "indent_type", "none") || (ic != nullptr && ic->is_number() && ic->get<double>() == 0)) {
    parts.push_back("首行缩进 0");
  } else if (spec_asks(spec, "indent_chars")) {
    if (std::optional<double> chars = spec_num(spec, "indent_chars"))
      parts.push_back("首行缩进 " + num(*chars) + " 字符");
  }
  for (const auto& [key, label] : {std::pair<const char*, const char*>{"before_pt", "段前 "}, {"after_pt", "段后 "}})
    if (std::optional<double> pt = spec_num(spec, key)) {
      // Cut to whole points as spacing_twips does: 6.8 shows as 6 磅, and 0.5 as a plain 0.
      const double whole = std::trunc(*pt);
      parts.push_back(label + (whole == 0 ? std::string("0") : num(whole) + " 磅"));
    }
  // Going through _line gives the value in document units: exact with 20.5 arrives as 400, not
  // 410.
  if (std::optional<LineSpacing> ls = _line(spec)) parts.push_back("行距 " + line_words(ls->first, ls->second));
  if (spec_asks(spec, "page_break_before")) parts.push_back("段前分页 是");
  return text::join(parts, "；");
}

}  // namespace velmora::headings_fix
