// Contexts: lookup newest-first ignoring case, assignment, and the binding walks.
#include "core/context.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/alloc.h"
#include "core/eval.h"
#include "core/image_state.h"
#include "core/series.h"
#include "core/series_path.h"

Context* g_global = nullptr;
Context* g_current = nullptr;
uint64_t g_shape_version = 1;
IMAGE_STATIC(g_global);
IMAGE_STATIC(g_current);
IMAGE_STATIC(g_shape_version);
// Zero-filled: version 0 never matches. Plain malloc memory, which the collector does not
// scan, so cached contexts stay collectable.
LookupCacheEntry* g_lookup_cache =
    static_cast<LookupCacheEntry*>(std::calloc(kLookupCacheSize, sizeof(LookupCacheEntry)));

Value* resolve_from_walk(Context* start, uint32_t fold) {
    uintptr_t key = reinterpret_cast<uintptr_t>(start);
    LookupCacheEntry* set = lookup_cache_set(key, fold);
    const LookupCacheEntry& second = set[1];
    if (second.start == key && second.fold == fold && second.version == g_shape_version) {
        std::swap(set[0], set[1]);
        return set[0].slot;
    }
    for (Context* ctx = start; ctx; ctx = ctx->parent) {
        int32_t p = find_position(ctx, fold);
        if (p >= 0) {
            Value* slot = ctx->values + p;
            set[1] = set[0];
            set[0] = {key, fold, 0, g_shape_version, slot};
            return slot;
        }
    }
    return nullptr;
}

Value* resolve_uncached(Context* start, uint32_t fold) {
    for (Context* ctx = start; ctx; ctx = ctx->parent) {
        int32_t p = find_position(ctx, fold);
        if (p >= 0) return ctx->values + p;
    }
    return nullptr;
}

namespace {

constexpr int32_t kIndexThreshold = 24;

void index_put(ContextIndex* ix, uint32_t fold, int32_t position) {
    uint32_t i = hash_fold(fold) & ix->mask;
    while (ix->keys[i] != 0 && ix->keys[i] != fold) i = (i + 1) & ix->mask;
    ix->keys[i] = fold;
    ix->positions[i] = position;
}

void rebuild_index(Context* ctx) {
    uint32_t size = 64;
    while (size < static_cast<uint32_t>(ctx->capacity) * 2) size *= 2;
    ContextIndex* ix = gc_new<ContextIndex>();
    ix->mask = size - 1;
    ix->keys = static_cast<uint32_t*>(gc_alloc_atomic(size * sizeof(uint32_t)));
    ix->positions = static_cast<int32_t*>(gc_alloc_atomic(size * sizeof(int32_t)));
    std::memset(ix->keys, 0, size * sizeof(uint32_t));
    for (int32_t p = 0; p < ctx->count; ++p) index_put(ix, ctx->folds[p], p);
    ctx->index = ix;
}

// The collection count when the shape version last moved for a collection.
GC_word g_collections_seen = 0;

// Makes room in a full context, in arrays of its own (the first ones stay in the block
// new_context made).
void grow_context(Context* ctx) {
    int32_t capacity = ctx->capacity * 2;
    auto* names = static_cast<uint32_t*>(gc_alloc_atomic(2 * capacity * sizeof(uint32_t)));
    uint32_t* folds = names + capacity;
    Value* values = gc_new_array<Value>(capacity);
    std::memcpy(names, ctx->names, ctx->count * sizeof(uint32_t));
    std::memcpy(folds, ctx->folds, ctx->count * sizeof(uint32_t));
    std::memcpy(static_cast<void*>(values), ctx->values, ctx->count * sizeof(Value));
    ctx->names = names;
    ctx->folds = folds;
    ctx->values = values;
    ctx->capacity = capacity;
    ctx->index = nullptr;  // rebuilt by the caller at the new size
}

// Adds an entry and keeps the index; moves no version.
int32_t append_entry(Context* ctx, uint32_t symbol, uint32_t fold, const Value& v) {
    if (ctx->count == ctx->capacity) grow_context(ctx);
    int32_t p = ctx->count++;
    ctx->names[p] = symbol;
    ctx->folds[p] = fold;
    ctx->values[p] = v;
    if (ctx->index) {
        index_put(ctx->index, fold, p);
    } else if (ctx->count > kIndexThreshold) {
        rebuild_index(ctx);
    }
    return p;
}

}  // namespace

// Objects are made by the hundred thousand, so a context is one block: the header, its
// value cells, then its names and folded names (small numbers, which the collector's scan
// of the block passes over like any other small number).
static_assert(sizeof(Context) % alignof(Value) == 0);

Context* new_context(Context* parent, int32_t capacity) {
    if (capacity < 1) capacity = 1;
    size_t cells = static_cast<size_t>(capacity) * sizeof(Value);
    auto* block = static_cast<unsigned char*>(
        gc_alloc(sizeof(Context) + cells + 2 * capacity * sizeof(uint32_t)));
    auto* ctx = reinterpret_cast<Context*>(block);
    ctx->capacity = capacity;
    ctx->values = reinterpret_cast<Value*>(block + sizeof(Context));
    ctx->names = reinterpret_cast<uint32_t*>(block + sizeof(Context) + cells);
    ctx->folds = ctx->names + capacity;
    ctx->parent = parent;
    // A new context changes no existing context, so no walk that the lookup cache holds
    // finds anything else because of it. The one risk is its address: a cache entry made
    // by a walk that started at a context which has since died, at this same address,
    // would be taken for a walk from this one. That dead context was alive when the walk
    // ran, and its memory comes back only through a collection that finished marking
    // after that (contexts are never freed by hand), and every collection counts itself
    // in GC_get_gc_no before it sweeps. So when no collection has been counted since the
    // version last moved here, every entry of the current version was made after the
    // last collection, by a context that is still alive, and none can name this address.
    // Otherwise the version moves, which retires every entry. (The interpreter thread is
    // stopped during any collection, so the count it reads afterwards is current.)
    GC_word collections = GC_get_gc_no();
    if (collections != g_collections_seen) {
        g_collections_seen = collections;
        context_shape_changed();
    }
    return ctx;
}

int32_t add_word(Context* ctx, uint32_t symbol, const Value& v) {
    context_shape_changed();
    return append_entry(ctx, symbol, fold_of_symbol(symbol), v);
}

int32_t add_fresh_word(Context* ctx, uint32_t symbol, uint32_t fold, const Value& v) {
    return append_entry(ctx, symbol, fold, v);
}

Context* new_context_copy(Context* parent, const Context* from, int32_t capacity) {
    Context* ctx = new_context(parent, capacity > from->count ? capacity : from->count);
    int32_t n = from->count;
    std::memcpy(ctx->names, from->names, n * sizeof(uint32_t));
    std::memcpy(ctx->folds, from->folds, n * sizeof(uint32_t));
    std::memcpy(static_cast<void*>(ctx->values), from->values, n * sizeof(Value));
    ctx->count = n;
    if (n > kIndexThreshold) rebuild_index(ctx);
    return ctx;
}

void set_slot(Context* ctx, uint32_t symbol, const Value& v) {
    Value* slot = find_slot(ctx, symbol);
    if (slot)
        *slot = v;
    else
        add_word(ctx, symbol, v);
}

void truncate_context(Context* ctx, int32_t count) {
    if (count >= ctx->count) return;
    context_shape_changed();
    for (int32_t i = count; i < ctx->count; ++i) clear_cell(ctx->values[i]);
    ctx->count = count;
    if (ctx->index) {
        ctx->index = nullptr;
        if (ctx->count > kIndexThreshold) rebuild_index(ctx);
    }
}

Value* global_slot(std::string_view name) {
    return find_slot(g_global, intern(name));
}

void set_global(std::string_view name, const Value& v) {
    set_slot(g_global, intern(name), v);
}

// ---- binding ------------------------------------------------------------------

namespace {

bool is_bindable(TypeCode t) {
    return t == TypeCode::Word || t == TypeCode::SetWord || t == TypeCode::GetWord;
}

// Walks every cell of a block and its nested blocks, parens and paths. A series already
// being walked on the current path is skipped, so blocks that contain themselves end.
template <typename Visit>
void walk_words_below(const Value& block, Visit& visit, const SeriesPath& here) {
    Series* s = series_of(block);
    for (int64_t i = index_of(block); i < s->length; ++i) {
        Value& cell = s->data.cells[i];
        if (is_bindable(cell.type)) {
            visit(cell);
        } else if (is_cells(cell)) {
            Series* inner = series_of(cell);
            if (here.find(inner)) continue;
            check_stack();
            SeriesPath next(inner, &here);
            walk_words_below(cell, visit, next);
        }
    }
}

template <typename Visit>
void walk_words(const Value& block, Visit&& visit) {
    if (!is_cells(block)) return;
    check_stack();
    SeriesPath::Deep deep;
    SeriesPath top(series_of(block), &deep);
    walk_words_below(block, visit, top);
}

}  // namespace

void bind_present(const Value& block, Context* ctx) {
    if (ctx->index) {
        walk_words(block, [ctx](Value& w) {
            if (find_position(ctx, fold_of(w)) >= 0) w.p.word.binding = ctx;
        });
        return;
    }
    // A small context is scanned name by name; most words of a block are not among its
    // names, and a mask of their low bits turns most of those away without a scan.
    uint64_t mask = 0;
    for (int32_t i = 0; i < ctx->count; ++i) mask |= uint64_t{1} << (ctx->folds[i] & 63);
    walk_words(block, [ctx, mask](Value& w) {
        uint32_t fold = fold_of(w);
        if ((mask >> (fold & 63) & 1) && find_position(ctx, fold) >= 0) w.p.word.binding = ctx;
    });
}

void bind_all(const Value& block, Context* ctx) {
    walk_words(block, [ctx](Value& w) { w.p.word.binding = ctx; });
}

void bind_unbound(const Value& block, Context* ctx) {
    walk_words(block, [ctx](Value& w) {
        if (!binding_of(w)) w.p.word.binding = ctx;
    });
}

Context* first_binding(const Value& block) {
    Context* found = nullptr;
    walk_words(block, [&found](Value& w) {
        if (!found && binding_of(w)) found = binding_of(w);
    });
    return found;
}
