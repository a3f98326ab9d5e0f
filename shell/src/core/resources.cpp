/*
 * Keeps shared resources under numeric ids in a map behind a lock. add hands out the next counter
 * value, close erases an id, and find returns a shared copy or null.
 */
#include "trellis/resources.hpp"

namespace trellis {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    auto entries = entries_.lock();
    // The counter only grows here, so a closed id is not handed out again by add.
    ResourceId rid = entries->next++;
    entries->by_id.emplace(rid, std::move(resource));
    return rid;
}

bool ResourceTable::close(ResourceId rid) { return entries_.lock()->by_id.erase(rid) > 0; }

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
    auto entries = entries_.lock();
    auto it = entries->by_id.find(rid);
    return it == entries->by_id.end() ? nullptr : it->second;
}

}  // namespace trellis
