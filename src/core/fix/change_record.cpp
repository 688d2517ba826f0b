/*
 * Builds the display texts of change records, sorts records by confidence, and collects records
 * made in parallel in a fixed order. The texts are derived from the list of shown changes, so
 * set_shown has to run again if that list changes.
 */
#include "core/fix/change_record.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"

namespace velmora::headings_fix {

namespace {

std::string side_text(const std::vector<ShownChange>& shown, bool after) {
  std::vector<std::string> pieces;
  pieces.reserve(shown.size());
  for (const ShownChange& s : shown) pieces.push_back(s.what + " " + (after ? s.after : s.before));
  return text::join(pieces, "；");
}

}  // namespace

void set_shown(ChangeRecord& r, std::vector<ShownChange> shown, const std::string& written) {
  r.shown = std::move(shown);
  // `written` counts only when no visible change was recorded; otherwise it is ignored and
  // r.written keeps its value.
  if (r.shown.empty() && !written.empty()) {
    r.written = written;
    r.old = "显示效果未变";
    r.new_ = "直接写入：" + written;
  } else if (r.shown.empty()) {
    // Only settings that showed nothing were touched.
    r.old.clear();
    r.new_ = "显示效果未变";
  } else {
    r.old = side_text(r.shown, false);
    r.new_ = side_text(r.shown, true);
  }
  // A name set beforehand stays, so the caller can show a different name from the text in new_.
  if (r.new_name.empty()) r.new_name = r.new_;
}

std::string shown_text(const std::vector<ShownChange>& shown) {
  std::vector<std::string> pieces;
  pieces.reserve(shown.size());
  for (const ShownChange& s : shown) pieces.push_back(s.what + " " + s.before + " → " + s.after);
  return text::join(pieces, "；");
}

void split_changes(const ChangeList& changes, ChangeList& applied, ChangeList& low_conf) {
  for (const ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(c);
}

void split_changes(ChangeList&& changes, ChangeList& applied, ChangeList& low_conf) {
  for (ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(std::move(c));
  // The moved-from records are dropped so that nobody reads their emptied fields.
  changes.clear();
}

ChangeList records_in_stretches(std::size_t n, std::size_t stretch,
                                const std::function<void(std::size_t, ChangeList&)>& one) {
  // Rounds up to one list per stretch: 10 items in stretches of 4 give 13 / 4 = 3 lists. Each
  // stretch appends only to its own list, and joining them by index restores the order of i.
  std::vector<ChangeList> parts((n + stretch - 1) / std::max<std::size_t>(stretch, 1));
  for_chunks(n, stretch, usable_cores(), [&](std::size_t c, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) one(i, parts[c]);
  });
  ChangeList out;
  for (ChangeList& part : parts)
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  return out;
}

}  // namespace velmora::headings_fix
