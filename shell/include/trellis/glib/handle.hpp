#pragma once
// Owning handles for GObject and GLib values, for the shell's back-end and for the host.
// GObjectPtr::adopt takes over a reference the caller already owns; GObjectPtr::ref adds one.
// A handle is used on one thread at a time; moving it to another thread is safe.

#include <glib-object.h>

#include <utility>

namespace trellis::glib {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr ref(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_) g_object_unref(std::exchange(object_, nullptr));
    }
    // Hands the reference to the caller, who must give it to another owner.
    T* release() { return std::exchange(object_, nullptr); }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A GLib value freed with its own function (GError, GBytes, g_free'd text, ...). The constructor
// adopts: it takes over what the caller owns.
template <class T, void (*Free)(T*)>
class GPtr {
public:
    GPtr() = default;
    explicit GPtr(T* value) : value_(value) {}
    GPtr(GPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    GPtr& operator=(GPtr&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
    ~GPtr() {
        if (value_) Free(value_);
    }
    T* get() const { return value_; }
    T* operator->() const { return value_; }
    // For a function that hands out a new value through a pointer argument.
    T** out() {
        if (value_) Free(std::exchange(value_, nullptr));
        return &value_;
    }
    explicit operator bool() const { return value_ != nullptr; }
    T* release() { return std::exchange(value_, nullptr); }

private:
    T* value_ = nullptr;
};

inline void free_text(char* text) { g_free(text); }
using GErrorPtr = GPtr<GError, g_error_free>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GTextPtr = GPtr<char, free_text>;
// The list only; its items are owned elsewhere.
using GListPtr = GPtr<GList, g_list_free>;

}  // namespace trellis::glib
