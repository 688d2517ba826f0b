#include "core/fix/fix_values.h"

#include <algorithm>
#include <cmath>

namespace velmora::headings_fix {

namespace {

// No requirement a document can hold comes near this (a profile's own ranges end at a few
// thousand); a larger value would only overflow the conversions to document units, which
// multiply by up to 567, so it asks for nothing.
constexpr double kLargestUsable = 1e9;

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestUsable; }

}  // namespace

std::optional<LineSpacing> _line(const FormatSpec& spec) {
  const Json* rule_v = find_value(spec, "line_rule");
  std::optional<Number> v = read_num(find_value(spec, "line_val"));
  bool has_rule = rule_v != nullptr && !rule_v->is_null();
  std::string rule = has_rule && rule_v->is_string() ? rule_v->get<std::string>() : "";
  // A rule of another kind (a number, say) is no rule word the fixer knows.
  if (has_rule && !rule_v->is_string()) return std::nullopt;
  // 单倍行距 comes from template comments without a value; Word's single spacing is 240.
  if (has_rule && rule == "single") return LineSpacing{"auto", 240};
  if (!v || !usable(v->value())) return std::nullopt;
  auto whole = static_cast<long long>(std::trunc(v->value()));
  if (!has_rule) {
    if (v->value() == 0) return std::nullopt;
    return LineSpacing{"exact", whole * 20};
  }
  if (rule == "exact") return LineSpacing{"exact", whole * 20};
  if (rule == "atLeast") return LineSpacing{"atLeast", whole * 20};
  if (rule == "auto") return LineSpacing{"auto", whole};
  return std::nullopt;
}

std::optional<double> spec_num(const FormatSpec& spec, std::string_view key) {
  std::optional<Number> n = read_num(find_value(spec, key));
  if (!n || !usable(n->value())) return std::nullopt;
  return n->value();
}

double spacing_twips(double points) { return std::max(0.0, std::trunc(points)) * 20.0; }

bool spec_asks(const FormatSpec& spec, std::string_view key) {
  return asks(find_value(spec, key));
}

}  // namespace velmora::headings_fix
