#include "core/fix/fmt_summary.h"

#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/fix/fix_values.h"
#include "core/fix/run_format.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

std::string text_value(const FormatSpec& spec, std::string_view key) {
  const Json& v = spec.at(std::string(key));
  if (!v.is_string())
    throw Error("FixError", "格式要求中的 " + std::string(key) + " 不是文本");
  return v.get<std::string>();
}

}  // namespace

std::string _fmt_summary(const FormatSpec& spec) {
  std::vector<std::string> parts;
  if (spec_asks(spec, "zh_font")) parts.push_back("字体" + text_value(spec, "zh_font"));
  if (spec_asks(spec, "size")) parts.push_back("字号" + text_value(spec, "size"));
  const Json* type = find_value(spec, "indent_type");
  if (type != nullptr && type->is_string() && *type == "first")
    parts.push_back("首行缩进" + _num_str(find_value(spec, "indent_chars")) + "字符");
  const Json* rule = find_value(spec, "line_rule");
  if (rule != nullptr && rule->is_string() && *rule == "exact" && spec_asks(spec, "line_val"))
    parts.push_back("固定值" + _num_str(find_value(spec, "line_val")) + "磅");
  if (parts.empty()) return "（同模板）";
  return text::join(parts, " / ");
}

std::string _current_fmt(const xml::Element* p, const FormatSpec& /*spec*/) {
  std::string font;
  long long size = 0;
  // The paragraph's own runs: a text box anchored in it keeps its own formatting.
  for (const xml::Element* r : _paragraph_runs(*p)) {
    const xml::Element* rpr = r->find(w("rPr"));
    if (rpr == nullptr) continue;
    if (font.empty()) {
      if (const xml::Element* f = rpr->find(w("rFonts"))) font = f->get_or(w("eastAsia"));
    }
    if (size == 0) {
      if (const xml::Element* s = rpr->find(w("sz"))) {
        std::string v = s->get_or(w("val"));
        if (!v.empty()) {
          std::optional<long long> n = text::parse_int(v);
          if (!n) throw Error("FixError", "字号 w:sz 的值“" + v + "”不是整数");
          size = *n;
        }
      }
    }
    if (!font.empty() && size != 0) break;
  }
  std::vector<std::string> parts;
  if (!font.empty()) parts.push_back("字体" + font);
  if (size != 0) parts.push_back("字号" + std::to_string(size / 2) + "pt");
  const xml::Element* ppr = p->find(w("pPr"));
  const xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
  const bool indented = ind != nullptr && !ind->get_or(w("firstLineChars")).empty();
  parts.push_back(indented ? "有缩进" : "无缩进");
  return text::join(parts, " / ");
}

}  // namespace velmora::headings_fix
