#include "core/docx/heading_styles.h"

namespace velmora::docxutils {

Json& normalize_heading_styles(Json& profile) {
  if (!profile.is_object()) return profile;
  auto it = profile.find("headingStyles");
  if (it == profile.end() || !it->is_object()) return profile;
  // Values are rewritten in place, so the map keeps its key order and every entry that was
  // already an object stays the very same object.
  for (auto& [level, entry] : it->items()) {
    (void)level;
    if (entry.is_string()) {
      Json wrapped = Json::object();
      wrapped["styleId"] = entry.get<std::string>();
      entry = std::move(wrapped);
    }
  }
  return profile;
}

}  // namespace velmora::docxutils
