#include "core/fix/change_record.h"

namespace velmora::headings_fix {

void split_changes(const ChangeList& changes, ChangeList& applied, ChangeList& low_conf) {
  for (const ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(c);
}

void split_changes(ChangeList&& changes, ChangeList& applied, ChangeList& low_conf) {
  for (ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(std::move(c));
  changes.clear();
}

}  // namespace velmora::headings_fix
