// The handle registry: a slot array in collected memory with a free list through the
// released slots.
#include "core/handles.h"

#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/errors.h"

namespace {

constexpr int kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;  // index + 1; 0 is never a handle
constexpr uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
constexpr uint32_t kMaxSlots = kIndexMask - 1;

struct HandleSlot {
    Value value;
    uint32_t generation;
    int32_t next_free;  // -1 ends the free list
    bool live;
};

// Static storage is a root of the collector, so the slot array and every value in it stay
// reachable.
HandleSlot* g_slots = nullptr;
uint32_t g_capacity = 0;
uint32_t g_used = 0;  // slots ever handed out; the rest of the array is untouched
int32_t g_free = -1;
int g_live = 0;

HandleSlot* slot_of(int handle) {
    if (handle <= 0) return nullptr;
    uint32_t h = static_cast<uint32_t>(handle);
    uint32_t index = (h & kIndexMask) - 1;
    uint32_t generation = h >> kIndexBits;
    if ((h & kIndexMask) == 0 || index >= g_used) return nullptr;
    HandleSlot* s = &g_slots[index];
    return s->live && s->generation == generation ? s : nullptr;
}

}  // namespace

int handle_register(const Value& v) {
    uint32_t index;
    if (g_free >= 0) {
        index = static_cast<uint32_t>(g_free);
        g_free = g_slots[index].next_free;
    } else {
        if (g_used == kMaxSlots) raise_error("no-memory");
        if (g_used == g_capacity) {
            uint32_t capacity = g_capacity ? g_capacity * 2 : 64;
            if (capacity > kMaxSlots) capacity = kMaxSlots;
            auto* grown = gc_new_array<HandleSlot>(capacity);
            if (g_used) std::memcpy(static_cast<void*>(grown), g_slots, g_used * sizeof *grown);
            g_slots = grown;
            g_capacity = capacity;
        }
        index = g_used++;
        g_slots[index].generation = 0;
    }
    HandleSlot& s = g_slots[index];
    s.value = v;
    s.live = true;
    s.next_free = -1;
    ++g_live;
    return static_cast<int>(s.generation << kIndexBits | (index + 1));
}

Value* handle_lookup(int handle) {
    HandleSlot* s = slot_of(handle);
    return s ? &s->value : nullptr;
}

bool handle_release(int handle) {
    HandleSlot* s = slot_of(handle);
    if (!s) return false;
    make_none(s->value);  // the value may be collected from now on
    s->live = false;
    s->generation = (s->generation + 1) & kGenerationMask;
    s->next_free = g_free;
    g_free = static_cast<int32_t>(s - g_slots);
    --g_live;
    return true;
}

int handle_count() {
    return g_live;
}
