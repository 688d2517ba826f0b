#include "base/json.h"

#include "base/error.h"

namespace velmora {

std::string dump_json(const Json& value) {
  // Invalid UTF-8 inside strings must not abort a whole run; replace it instead.
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Thrown out of the parser's callback, which can only keep or drop a value.
struct TooDeep {};

}  // namespace

Json parse_json(std::string_view text, const std::string& what) {
  // The depth is counted as the parser opens each array or object, so a forged text of a
  // million brackets stops at the first one too many instead of building the tree.
  const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= MAX_JSON_DEPTH)
      throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limit);
  } catch (const TooDeep&) {
    throw Error("JsonError", what + " 嵌套超过 " + std::to_string(MAX_JSON_DEPTH) +
                                 " 层，拒绝处理（可能是损坏或恶意构造的文件）");
  } catch (const Json::parse_error& e) {
    throw Error("JsonError", what + " 不是有效的 JSON 文本（第 " + std::to_string(e.byte) +
                                 " 字节附近）");
  } catch (const Json::out_of_range&) {
    // A number beyond what a double holds (1e400).
    throw Error("JsonError", what + " 含有超出范围的数字，拒绝处理");
  }
}

}  // namespace velmora
