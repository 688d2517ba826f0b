// JSON documents are nlohmann::ordered_json (insertion order kept). Their text form is the
// project's one: indent 2, non-ASCII characters written as themselves, reals always with a
// point or an exponent (3.0, not 3).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmora {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects parse_json accepts. The JSON this system reads (a
// format profile is five levels deep) never comes near it, and every walk over a tree,
// writing it out included, recurses once per level.
inline constexpr int MAX_JSON_DEPTH = 64;

// Indented text (indent 2, no trailing line feed).
std::string dump_json(const Json& value);
// Parses JSON text; throws velmora::Error ("JsonError") with a Chinese message, also for
// nesting deeper than MAX_JSON_DEPTH.
Json parse_json(std::string_view text, const std::string& what = "JSON");

}  // namespace velmora
