#pragma once
// The registry of managed state: at most one value per type, looked up by type. Values live as
// long as the registry. manage() and get() are safe from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "trellis/fatal.hpp"

namespace trellis {

// The full, namespace-qualified name of a type, as the shell's messages show it.
std::string type_name(const std::type_info& type);

class StateRegistry {
public:
    template <class T, class... Args>
    void manage(Args&&... args) {
        std::lock_guard hold(mutex_);
        auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
        if (!inserted)
            fatal("state for type '" + type_name(typeid(T)) + "' is already being managed");
        it->second = std::make_shared<T>(std::forward<Args>(args)...);
    }

    template <class T>
    T* try_get() const {
        std::lock_guard hold(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <class T>
    T& get() const {
        if (T* value = try_get<T>()) return *value;
        fatal("state not managed for type '" + type_name(typeid(T)) + "'");
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace trellis
