// Contexts: lookup newest-first ignoring case, assignment, and the binding walks.
#include "core/context.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/alloc.h"
#include "core/eval.h"
#include "core/series.h"

Context* g_global = nullptr;
Context* g_current = nullptr;
uint64_t g_shape_version = 1;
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

}  // namespace

Context* new_context(Context* parent, int32_t capacity) {
    if (capacity < 1) capacity = 1;
    Context* ctx = gc_new<Context>();
    ctx->capacity = capacity;
    // Names and folded names share one pointer-free block.
    ctx->names = static_cast<uint32_t*>(gc_alloc_atomic(2 * capacity * sizeof(uint32_t)));
    ctx->folds = ctx->names + capacity;
    ctx->values = gc_new_array<Value>(capacity);
    ctx->parent = parent;
    context_shape_changed();
    return ctx;
}

int32_t add_word(Context* ctx, uint32_t symbol, const Value& v) {
    if (ctx->count == ctx->capacity) {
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
        if (ctx->index) ctx->index = nullptr;  // rebuilt below at the new size
    }
    context_shape_changed();
    int32_t p = ctx->count++;
    ctx->names[p] = symbol;
    ctx->folds[p] = fold_of_symbol(symbol);
    ctx->values[p] = v;
    if (ctx->index) {
        index_put(ctx->index, ctx->folds[p], p);
    } else if (ctx->count > kIndexThreshold) {
        rebuild_index(ctx);
    }
    return p;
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

Value* global_slot(std::string_view name) { return find_slot(g_global, intern(name)); }

void set_global(std::string_view name, const Value& v) { set_slot(g_global, intern(name), v); }

// ---- binding ------------------------------------------------------------------

namespace {

bool is_bindable(TypeCode t) {
    return t == TypeCode::Word || t == TypeCode::SetWord || t == TypeCode::GetWord;
}

// Walks every cell of a block and its nested blocks, parens and paths. A series already
// being walked on the current path is skipped, so blocks that contain themselves end.
struct WalkPath {
    Series* series;
    const WalkPath* outer;
    bool contains(Series* s) const {
        for (const WalkPath* p = this; p; p = p->outer)
            if (p->series == s) return true;
        return false;
    }
};

template <typename Visit>
void walk_words(const Value& block, Visit&& visit, const WalkPath* outer = nullptr) {
    if (!is_cells(block)) return;
    Series* s = series_of(block);
    if (outer && outer->contains(s)) return;
    check_stack();
    WalkPath here{s, outer};
    for (int64_t i = index_of(block); i < s->length; ++i) {
        Value& cell = s->data.cells[i];
        if (is_bindable(cell.type))
            visit(cell);
        else if (is_cells(cell))
            walk_words(cell, visit, &here);
    }
}

}  // namespace

void bind_present(const Value& block, Context* ctx) {
    walk_words(block, [ctx](Value& w) {
        if (find_position(ctx, fold_of(w)) >= 0) w.p.word.binding = ctx;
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

void bind_spec(const Value& block, Context* ctx, const uint32_t* folds, int nfolds) {
    walk_words(block, [&](Value& w) {
        uint32_t f = fold_of(w);
        for (int i = 0; i < nfolds; ++i) {
            if (folds[i] == f) {
                w.p.word.binding = ctx;
                return;
            }
        }
        if (find_position(ctx, f) >= 0) w.p.word.binding = ctx;
    });
}

Context* first_binding(const Value& block) {
    Context* found = nullptr;
    walk_words(block, [&found](Value& w) {
        if (!found && binding_of(w)) found = binding_of(w);
    });
    return found;
}
