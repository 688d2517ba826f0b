// Requirement values turned into document units for the fixer. Numbers, number texts and
// centimetres are read by the shared lenient readers of docxutils (so checker and fixer
// agree); alignment words and line-spacing rules are mapped here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "core/docx/values.h"

namespace velmora::headings_fix {

using docxutils::_cm_to_twips;
using docxutils::_num;
using docxutils::_num_str;
using docxutils::asks;
using docxutils::find_value;
using docxutils::fmt_g;
using docxutils::is_given;
using docxutils::Number;
using docxutils::read_num;
using docxutils::round_half_even;
using FormatSpec = Json;

using docxutils::_align;

// (w:lineRule, w:line) of a requirement's line_rule and line_val, or nullopt for no
// line-spacing requirement. exact/atLeast: whole points times 20; auto: the value as given
// (240ths of a line); single: ("auto", 240), with or without a value; no rule: a non-zero
// value is exact points, 0 or no value is nothing; any other rule text is nothing, and so is
// a value beyond 1e9.
using LineSpacing = std::pair<std::string, long long>;
std::optional<LineSpacing> _line(const FormatSpec& spec);

// The value of `key` when it reads as a number (read_num); nullopt when it is absent, null,
// unreadable, or so large (beyond 1e9) that no document unit could hold it. Such a value is
// not asked: writers write nothing for it and the conformance tests do not test it.
std::optional<double> spec_num(const FormatSpec& spec, std::string_view key);

// The twips written for spacing before or after of `points`: whole points times 20, and never
// below 0 (a document holds no negative spacing; a template's negative value means none).
double spacing_twips(double points);

// Whether `key` asks for something (present and not null, false, 0 or "").
bool spec_asks(const FormatSpec& spec, std::string_view key);

}  // namespace velmora::headings_fix
