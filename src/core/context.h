// Contexts: ordered tables of names and value cells with a parent link. Lookup ignores
// letter case and finds the newest entry first; objects, function frames, `use` and the
// global context are all contexts.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/fast_paths.h"
#include "core/value.h"

// Open-addressing table from folded id to the newest position holding it. Only large
// contexts (the global one, big objects) carry one; it changes nothing about what lookup
// finds, only how fast.
struct ContextIndex {
    uint32_t mask;
    uint32_t* keys;  // folded id, 0 = empty
    int32_t* positions;
};

struct Context {
    int32_t count;
    int32_t capacity;
    uint32_t* names;  // symbol ids, in order of addition (spelling of the first addition)
    uint32_t* folds;  // folded ids parallel to names, scanned by lookup
    Value* values;
    Context* parent;
    ContextIndex* index;
};

extern Context* g_global;   // the root context (system/words)
extern Context* g_current;  // where unbound words start their lookup

// ---- the lookup cache ------------------------------------------------------------------
// What a walk finds depends only on where it starts, the name, and the names and parent
// links of the contexts on the way. Every change to those goes through add_word and
// truncate_context (nothing else writes a context's names, count, parent, or value
// array, apart from add_fresh_word and new_context_copy filling a context no walk has
// reached yet), and each of them moves the shape version on. A cached walk whose version
// is still the current one therefore finds the same slot again. The table lives outside
// the collected heap and so keeps nothing alive; new_context moves the version when a
// collection may have given a dead context's address to the new one.
// Each key has a set of two entries: the newer walk goes first and pushes the older one
// to the second, so two busy names that share a set do not evict each other.
struct LookupCacheEntry {
    uintptr_t start;  // the starting context
    uint32_t fold;
    uint32_t unused;
    uint64_t version;
    Value* slot;
};
constexpr uint32_t kLookupCacheSize = 1024;
extern LookupCacheEntry* g_lookup_cache;
extern uint64_t g_shape_version;

inline void context_shape_changed() {
    ++g_shape_version;
}

Context* new_context(Context* parent, int32_t capacity = 16);

// The newest slot whose name equals `fold` (a folded id), or null.
inline Value* find_slot_fold(Context* ctx, uint32_t fold);
inline Value* find_slot(Context* ctx, uint32_t symbol);
// Position of the newest entry with that folded name, or -1.
inline int32_t find_position(Context* ctx, uint32_t fold);

// Adds an entry without checking for an existing one; returns its position.
int32_t add_word(Context* ctx, uint32_t symbol, const Value& v);
// add_word for a context that new_context has just made and that has not yet been handed
// to any code that looks words up: nothing can have cached a walk through it, so the
// shape version stays. `fold` is the symbol's folded id.
int32_t add_fresh_word(Context* ctx, uint32_t symbol, uint32_t fold, const Value& v);
// A new context holding `from`'s entries in order (names and value cells as they are),
// with room for `capacity` of them; fresh in the sense of add_fresh_word.
Context* new_context_copy(Context* parent, const Context* from, int32_t capacity);
// Overwrites the newest entry with that name, else adds one.
void set_slot(Context* ctx, uint32_t symbol, const Value& v);
// Drops entries past `count` (function frames restore their size after a call).
void truncate_context(Context* ctx, int32_t count);

// Walks from the word's binding (or the current context) up the parent chain.
inline Value* resolve(const Value& word);
// Walks from `start` up the parent chain.
inline Value* resolve_from(Context* start, uint32_t fold);
// Walks from the current context.
inline Value* resolve_current(uint32_t fold);
inline Value* resolve_from_current(uint32_t symbol);

// Convenience for host code: the global slot of a name, or null.
Value* global_slot(std::string_view name);
void set_global(std::string_view name, const Value& v);

// ---- binding ------------------------------------------------------------------
// All walk blocks, parens and the path kinds deeply and change only word!, set-word!
// and get-word! cells.
void bind_present(const Value& block, Context* ctx);
void bind_all(const Value& block, Context* ctx);
// Binds only the words that carry no binding yet.
void bind_unbound(const Value& block, Context* ctx);
Context* first_binding(const Value& block);

// ---- inline definitions ---------------------------------------------------------
#include "core/symbols.h"

inline Value* find_slot(Context* ctx, uint32_t symbol) {
    return find_slot_fold(ctx, fold_of_symbol(symbol));
}
inline Value* resolve_from_current(uint32_t symbol) {
    return resolve_current(fold_of_symbol(symbol));
}

inline uint32_t hash_fold(uint32_t fold) {
    return fold * 2654435761u;
}

inline int32_t find_position(Context* ctx, uint32_t fold) {
    if (!ctx) return -1;
    if (const ContextIndex* ix = ctx->index) {
        uint32_t i = hash_fold(fold) & ix->mask;
        while (ix->keys[i] != 0) {
            if (ix->keys[i] == fold) return ix->positions[i];
            i = (i + 1) & ix->mask;
        }
        return -1;
    }
    // A name added twice resolves to its newest entry, so scan from the end.
    for (int32_t i = ctx->count - 1; i >= 0; --i)
        if (ctx->folds[i] == fold) return i;
    return -1;
}

inline Value* find_slot_fold(Context* ctx, uint32_t fold) {
    int32_t p = find_position(ctx, fold);
    return p < 0 ? nullptr : ctx->values + p;
}

// The second entry of the set, else the walk itself, which fills the set when it finds
// the name.
Value* resolve_from_walk(Context* ctx, uint32_t fold);
// The walk alone: the general path that the cache stands for.
Value* resolve_uncached(Context* ctx, uint32_t fold);

// The first entry of the key's set.
inline LookupCacheEntry* lookup_cache_set(uintptr_t start, uint32_t fold) {
    // Contexts are at least 64 bytes apart and folded ids are small consecutive numbers,
    // so both spread over the table without further mixing.
    uint32_t set = (static_cast<uint32_t>(start >> 6) ^ fold) & (kLookupCacheSize / 2 - 1);
    return g_lookup_cache + set * 2;
}

inline Value* resolve_from(Context* ctx, uint32_t fold) {
    if (!kFastPaths) return resolve_uncached(ctx, fold);
    uintptr_t start = reinterpret_cast<uintptr_t>(ctx);
    const LookupCacheEntry& e = *lookup_cache_set(start, fold);
    if (e.start == start && e.fold == fold && e.version == g_shape_version) return e.slot;
    return resolve_from_walk(ctx, fold);
}

inline Value* resolve_current(uint32_t fold) {
    return resolve_from(g_current, fold);
}

// find_slot_fold through the lookup cache: a walk from `ctx` looks in `ctx` first, so a
// cached walk that ended inside `ctx`'s own cells found the entry find_slot_fold finds.
inline Value* own_slot(Context* ctx, uint32_t fold) {
    if (kFastPaths) {
        Value* slot = resolve_from(ctx, fold);
        auto at = reinterpret_cast<uintptr_t>(slot);
        auto first = reinterpret_cast<uintptr_t>(ctx->values);
        if (at >= first && at < first + static_cast<uintptr_t>(ctx->count) * sizeof(Value))
            return slot;
    }
    return find_slot_fold(ctx, fold);
}

inline Value* resolve(const Value& word) {
    Context* start = binding_of(word);
    uint32_t fold = fold_of(word);
    if (!start) return resolve_current(fold);
    // A word bound to a one-word context (the frame of a one-argument function, the
    // context of a one-word loop) needs no walk when it names that word.
    if (kFastPaths && start->count == 1 && !start->index && start->folds[0] == fold)
        return start->values;
    return resolve_from(start, fold);
}
