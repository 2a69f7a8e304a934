/*
 * Assigns ids and drops entries under the table's one mutex, so concurrent adds never share an id.
 */
#include "bridge/resource_table.h"

namespace maculon {

uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const uint32_t rid = next_id_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(uint32_t rid) {
  std::lock_guard lock(mutex_);
  return resources_.erase(rid) == 1;
}

}  // namespace maculon
