// Contexts: ordered tables of names and value cells with a parent link. Lookup ignores
// letter case and finds the newest entry first; objects, function frames, `use` and the
// global context are all contexts.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/value.h"

struct ContextIndex;  // folded id -> newest slot, kept for large contexts only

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

// Counts the entries added to or dropped from any context. A slot pointer found by a
// lookup stays the slot that lookup would find while this count is unchanged, so hot
// loops may keep such pointers and look again only when it moves.
extern uint64_t g_context_edits;

Context* new_context(Context* parent, int32_t capacity = 16);

// The newest slot whose name equals `fold` (a folded id), or null.
Value* find_slot_fold(Context* ctx, uint32_t fold);
inline Value* find_slot(Context* ctx, uint32_t symbol);
// Position of the newest entry with that folded name, or -1.
int32_t find_position(Context* ctx, uint32_t fold);

// Adds an entry without checking for an existing one; returns its position.
int32_t add_word(Context* ctx, uint32_t symbol, const Value& v);
// Overwrites the newest entry with that name, else adds one.
void set_slot(Context* ctx, uint32_t symbol, const Value& v);
// Drops entries past `count` (function frames restore their size after a call).
void truncate_context(Context* ctx, int32_t count);

// Walks from the word's binding (or the current context) up the parent chain.
Value* resolve(const Value& word);
Value* resolve_from(Context* start, uint32_t fold);
inline Value* resolve_from_current(uint32_t symbol);

// Convenience for host code: the global slot of a name, or null.
Value* global_slot(std::string_view name);
void set_global(std::string_view name, const Value& v);

// ---- binding ------------------------------------------------------------------
// All walk blocks, parens and the path kinds deeply and change only word!, set-word!
// and get-word! cells.
void bind_present(const Value& block, Context* ctx);
void bind_all(const Value& block, Context* ctx);
void bind_spec(const Value& block, Context* ctx, const uint32_t* folds, int nfolds);
Context* first_binding(const Value& block);

// ---- inline definitions ---------------------------------------------------------
#include "core/symbols.h"

inline Value* find_slot(Context* ctx, uint32_t symbol) {
    return find_slot_fold(ctx, fold_of_symbol(symbol));
}
inline Value* resolve_from_current(uint32_t symbol) {
    return resolve_from(g_current, fold_of_symbol(symbol));
}
