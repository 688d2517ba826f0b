#include "core/fix/change_record.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/parallel.h"

namespace velmora::headings_fix {

void split_changes(const ChangeList& changes, ChangeList& applied, ChangeList& low_conf) {
  for (const ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(c);
}

void split_changes(ChangeList&& changes, ChangeList& applied, ChangeList& low_conf) {
  for (ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(std::move(c));
  changes.clear();
}

ChangeList records_in_stretches(std::size_t n, std::size_t stretch,
                                const std::function<void(std::size_t, ChangeList&)>& one) {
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
