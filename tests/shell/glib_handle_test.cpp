/*
 * Tests the GLib handle wrappers: GObjectPtr reference counting under adopt, ref and move;
 * GBytesPtr freeing exactly once on scope exit, assignment, release and out(); and to_error
 * turning a GErrorPtr into an error message, with a fallback when no error is set.
 */
#include <gtest/gtest.h>

#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"

namespace {

using trellis::glib::GObjectPtr;

// Reads the reference count straight from the GObject's field, atomically, as GLib updates it.
unsigned references(GObject* object) { return g_atomic_int_get(&object->ref_count); }

// With the caller's extra reference in place, adopt leaves the count at 2 (the new object's 1
// taken over, plus the extra) and ref raises it to 3; moving keeps the count, and leaving scope
// gives back one, ending at 1 or 2.
TEST(GlibHandleTest, AdoptTakesOverTheReferenceAndRefAddsOne) {
    struct Case {
        const char* name;
        bool ref;
        unsigned held_by_handle;  // references while the handle lives, the caller's own included
    };
    const Case cases[] = {{"adopt", false, 1}, {"ref", true, 2}};
    for (const auto& c : cases) {
        GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        // The caller keeps an extra reference to watch the count; adopt takes over the first.
        g_object_ref(object);
        {
            auto handle = c.ref ? GObjectPtr<GObject>::ref(object) : GObjectPtr<GObject>::adopt(object);
            EXPECT_EQ(references(object), c.held_by_handle + 1) << c.name;
            auto moved = std::move(handle);
            EXPECT_FALSE(handle) << c.name;
            EXPECT_EQ(moved.get(), object) << c.name;
            EXPECT_EQ(references(object), c.held_by_handle + 1) << c.name;
        }
        // The handle gave back exactly what it held.
        EXPECT_EQ(references(object), c.ref ? 2u : 1u) << c.name;
        // Drops the caller's extra reference, and for ref also the original one that the handle
        // never owned.
        g_object_unref(object);
        if (c.ref) g_object_unref(object);
    }
}

TEST(GlibHandleTest, ValueHandlesFreeOnceWhateverTheRoad) {
    int freed = 0;
    // Each GBytes counts its own freeing in `freed` through its free function.
    auto bytes = [&freed] {
        return trellis::glib::GBytesPtr(
            g_bytes_new_with_free_func("x", 1, [](gpointer count) { ++*static_cast<int*>(count); }, &freed));
    };
    { auto held = bytes(); }
    EXPECT_EQ(freed, 1) << "leaving scope";
    {
        auto first = bytes();
        first = bytes();
        EXPECT_EQ(freed, 2) << "replaced by assignment";
    }
    EXPECT_EQ(freed, 3);
    {
        auto held = bytes();
        GBytes* taken = held.release();
        EXPECT_EQ(freed, 3) << "released";
        g_bytes_unref(taken);
        EXPECT_EQ(freed, 4);
    }
    {
        auto held = bytes();
        // out() frees the held value first and hands back the emptied slot for a call to fill.
        EXPECT_EQ(*held.out(), nullptr);
        EXPECT_EQ(freed, 5) << "emptied to receive a new value";
    }
}

TEST(GlibHandleTest, AnErrorKeepsItsMessageAndAMissingOneNamesTheFallback) {
    trellis::glib::GErrorPtr error;
    EXPECT_EQ(trellis::glib::to_error(error, "no data").message, "no data");
    // out() provides the GError** slot that GLib's setter fills.
    g_set_error_literal(error.out(), g_quark_from_static_string("test"), 1, "the resource is missing");
    EXPECT_EQ(trellis::glib::to_error(error, "no data").message, "the resource is missing");
    // With no fallback given, a missing error reads as this default text.
    EXPECT_EQ(trellis::glib::to_error(trellis::glib::GErrorPtr()).message, "an unknown failure");
}

}  // namespace
