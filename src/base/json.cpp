#include "base/json.h"

#include "base/error.h"

namespace velmora {

std::string dump_json(const Json& value) {
  // Invalid UTF-8 inside strings must not abort a whole run; replace it instead.
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Json parse_json(std::string_view text, const std::string& what) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw Error("JsonError", what + " 不是有效的 JSON 文本（第 " + std::to_string(e.byte) +
                                 " 字节附近）");
  }
}

}  // namespace velmora
