// Host objects the page refers to by number (a resource id): a found update, downloaded bytes. The page
// passes the id back to later commands and closes it when it is done with it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace maculon {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Keeps `resource` and returns its id; ids start at 1 and are never reused.
  uint32_t add(std::shared_ptr<Resource> resource);

  // The resource `rid` if it exists and is a T; nullptr otherwise.
  template <typename T>
  std::shared_ptr<T> get(uint32_t rid) const {
    std::lock_guard lock(mutex_);
    const auto entry = resources_.find(rid);
    return entry == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(entry->second);
  }

  // Forgets `rid`; false when there was no such resource. Users still holding it keep it alive.
  bool close(uint32_t rid);

 private:
  mutable std::mutex mutex_;
  uint32_t next_id_ = 1;
  std::map<uint32_t, std::shared_ptr<Resource>> resources_;
};

}  // namespace maculon
