#pragma once
// Objects that pages refer to by a number (rid), such as a pending update. Every function is safe
// from any thread.

#include <cstdint>
#include <map>
#include <memory>

#include "trellis/guarded.hpp"

namespace trellis {

class Resource {
public:
    virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

class ResourceTable {
public:
    ResourceId add(std::shared_ptr<Resource> resource);

    // The resource of that id if it is a T, else null.
    template <class T>
    std::shared_ptr<T> get(ResourceId rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }

    // Drops the table's reference; false when no resource has the id.
    bool close(ResourceId rid);

private:
    struct Entries {
        std::map<ResourceId, std::shared_ptr<Resource>> by_id;
        ResourceId next = 1;
    };
    std::shared_ptr<Resource> find(ResourceId rid) const;
    mutable Guarded<Entries> entries_;
};

}  // namespace trellis
