// Contexts and the lookup cache: a cached walk must never outlive the context it started
// from, even when a collection hands that context's memory to a new one.
#include "core/context.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/alloc.h"
#include "core/symbols.h"

namespace {

const bool kCollectorReady = (gc_start(), true);

// Addresses are kept scrambled so that the collector does not see them as pointers.
constexpr uintptr_t kHide = 0x5a5a5a5a5a5a5a5aull;

Value integer(int64_t n) {
    Value v{};
    make_integer(v, n);
    return v;
}

constexpr int kDropped = 64;

// Contexts of `a` then `b`, each looked up through the cache once all are built (so every
// entry is current), then dropped. Their addresses go to `dropped`.
__attribute__((noinline)) void walk_and_drop(uint32_t a, uint32_t b, uintptr_t* dropped) {
    GcVector<Context*> made;
    for (int i = 0; i < kDropped; ++i) {
        Context* ctx = new_context(nullptr, 2);
        add_word(ctx, a, integer(1));
        add_word(ctx, b, integer(2));
        made.push_back(ctx);
    }
    for (int i = 0; i < kDropped; ++i) {
        EXPECT_EQ(resolve_from(made[i], fold_of_symbol(b)), made[i]->values + 1);
        dropped[i] = reinterpret_cast<uintptr_t>(made[i]) ^ kHide;
        made[i] = nullptr;
    }
}

TEST(LookupCache, NewContextAtADeadContextsAddressFindsItsOwnSlots) {
    uint32_t a = intern("cache-test-a"), b = intern("cache-test-b");
    uintptr_t dropped[kDropped];
    walk_and_drop(a, b, dropped);
    GC_gcollect();
    // New contexts of the same size, with the names the other way round, until one lands
    // where a dropped one was; all are kept so that each takes a new place.
    GcVector<Context*> kept;
    int reused = 0;
    for (int i = 0; i < 4096 && reused == 0; ++i) {
        Context* ctx = new_context(nullptr, 2);
        add_fresh_word(ctx, b, fold_of_symbol(b), integer(20));
        add_fresh_word(ctx, a, fold_of_symbol(a), integer(10));
        kept.push_back(ctx);
        for (uintptr_t d : dropped) {
            if ((d ^ kHide) != reinterpret_cast<uintptr_t>(ctx)) continue;
            ++reused;
            Value* slot = resolve_from(ctx, fold_of_symbol(b));
            ASSERT_EQ(slot, ctx->values + 0);
            EXPECT_EQ(slot->p.i, 20);
        }
    }
    if (reused == 0) GTEST_SKIP() << "the collector gave no dropped address back";
}

}  // namespace
