// The registry of C++ state that the boot fills: statics outside the collected heap (the
// global context, counters, caches keyed by them, tables of hooks) that a process started
// from the saved image of the booted heap must find exactly as the boot left them.
//
// A static is registered beside its definition with IMAGE_STATIC(variable): its bytes are
// saved with the image, pointers into the heap and into the executable rewritten, and
// copied back at start. State kept in malloc'd containers registers a pair of functions
// with IMAGE_STATE_FUNCTIONS instead: `save` appends bytes (pointers only into those
// bytes themselves), `restore` rebuilds the state from them. The entries sit in one linker section,
// so the list is the same, in the same order, for every run of one executable.
//
// A static the boot fills that a new process may find in its initial state instead (a
// cache that starts empty, a function static computed again to the same value on its
// first use) is marked with IMAGE_STATIC_FRESH: nothing is saved for it.
//
// Image writing checks the list: every word of the executable's writable data that the
// boot changed must lie in a registered static or in a reviewed allow-list
// (image/image_write.cpp), or no image is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct ImageStatic {
    const char* name;
    const void* address;
    size_t size;
    // `address`: where out's first byte lies in a process started from the image, which
    // the image keeps mapped for the life of the process.
    void (*save)(std::string& out, uintptr_t address);
    void (*restore)(std::string_view bytes);
    bool fresh;
};

#define IMAGE_STATIC_JOIN2(a, b) a##b
#define IMAGE_STATIC_JOIN(a, b) IMAGE_STATIC_JOIN2(a, b)
#define IMAGE_STATIC_ENTRY                                         \
    [[gnu::used, gnu::retain, gnu::section("tavok_image_statics"), \
      gnu::aligned(8)]] static ImageStatic                         \
    IMAGE_STATIC_JOIN(image_static_entry_, __LINE__)

#define IMAGE_STATIC(variable)                                                         \
    IMAGE_STATIC_ENTRY {                                                               \
        __FILE__ ":" #variable, &(variable), sizeof(variable), nullptr, nullptr, false \
    }
#define IMAGE_STATIC_FRESH(variable)                                                  \
    IMAGE_STATIC_ENTRY {                                                              \
        __FILE__ ":" #variable, &(variable), sizeof(variable), nullptr, nullptr, true \
    }
#define IMAGE_STATE_FUNCTIONS(name, save, restore)          \
    IMAGE_STATIC_ENTRY {                                    \
        __FILE__ ":" name, nullptr, 0, save, restore, false \
    }

// Every registered entry, in section order.
std::span<const ImageStatic> image_statics();
