// Intrinsics: attaching, the guards, and calling natives from C++ as a block would.
#include "core/intrinsic.h"

#include <cstring>

#include "core/alloc.h"
#include "core/kernel_seams.h"
#include "core/series.h"

namespace {

// The same words and values in the same nesting, whatever the words are bound to.
bool same_text(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    if (is_any_word(a)) return symbol_of(a) == symbol_of(b);
    if (!is_cells(a)) return std::memcmp(&a.p, &b.p, sizeof a.p) == 0 && a.slot == b.slot;
    if (index_of(a) != index_of(b)) return false;
    Series* x = series_of(a);
    Series* y = series_of(b);
    if (x->length != y->length) return false;
    for (int64_t i = 0; i < x->length; ++i)
        if (!same_text(x->data.cells[i], y->data.cells[i])) return false;
    return true;
}

NativeHandler handler_of(const Value* slot) {
    if (!slot || slot->type != TypeCode::Native) return nullptr;
    const FunctionRecord* f = slot->p.ptr.function;
    if (!f || f->is_routine || f->native_row < 0) return nullptr;
    return native_entry(f->native_row).handler;
}

// Collects a guard for every looked-up word of `block` outside `frame`: plain words and the
// heads of paths, depth first. False when such a word names no native, or when a set-word
// or get-word reaches outside the frame (the intrinsic could not stand for those).
bool collect_guards(const Value& block, Context* frame, GcVector<IntrinsicGuard>& out) {
    Series* s = series_of(block);
    for (int64_t i = index_of(block); i < s->length; ++i) {
        const Value& c = s->data.cells[i];
        if (c.type == TypeCode::Block || c.type == TypeCode::Paren) {
            if (!collect_guards(c, frame, out)) return false;
            continue;
        }
        const Value* word = &c;
        int path_length = 0;
        if (is_block_type(c.type)) {  // a path: only its head is looked up
            if (series_of(c)->length == 0) return false;
            word = cells_at_index(c);
            path_length = static_cast<int>(length_from_index(c));
        }
        if (word->type == TypeCode::SetWord || word->type == TypeCode::GetWord) {
            if (binding_of(*word) != frame) return false;
            continue;
        }
        if (word->type != TypeCode::Word || binding_of(*word) == frame) continue;
        NativeHandler handler = handler_of(resolve(*word));
        if (!handler) return false;
        out.push_back({word, path_length, handler, 0});
    }
    return true;
}

// True when the guard's word, or the path it heads, reads `spelled` ("find/case").
bool guard_spells(const IntrinsicGuard& g, std::string_view spelled) {
    int parts = g.path_length ? g.path_length : 1;
    for (int i = 0; i < parts; ++i) {
        size_t slash = spelled.find('/');
        std::string_view part = spelled.substr(0, slash);
        if (!is_any_word(g.word[i]) || part != word_name(g.word[i])) return false;
        if ((slash == std::string_view::npos) != (i == parts - 1)) return false;
        spelled.remove_prefix(slash == std::string_view::npos ? spelled.size() : slash + 1);
    }
    return true;
}

}  // namespace

// Takes the record each check's word names, when that is a native with the expected
// handler; otherwise the intrinsic stops for good.
bool intrinsic_recheck(Intrinsic* in) {
    for (int k = 0; k < in->check_count; ++k) {
        IntrinsicCheck& c = in->checks[k];
        Value* slot = resolve(*c.word);
        if (handler_of(slot) != c.handler ||
            slot->p.ptr.function->cell_count > kIntrinsicMaxCells) {
            // The body will run with a word of its own redefined, which may keep its blocks.
            in->intact = false;
            return false;
        }
        c.seen = slot->p.ptr.function;
        c.slot = slot;
    }
    in->slots_version = g_shape_version;
    return true;
}

bool attach_intrinsic(std::string_view name, std::string_view body_text, IntrinsicRun run,
                      std::span<const IntrinsicUse> uses) {
    if (!kFastPaths) return false;
    Value* slot = global_slot(name);
    if (!slot || slot->type != TypeCode::Function) return false;
    FunctionRecord* f = slot->p.ptr.function;
    Value expected;
    scan_text(expected, body_text);
    if (!is_cells(f->body) || !same_text(f->body, expected)) return false;
    GcVector<IntrinsicGuard> guards;
    if (!collect_guards(f->body, f->frame, guards)) return false;
    int* found = gc_new_array<int>(uses.size());
    for (size_t u = 0; u < uses.size(); ++u) {
        size_t k = 0;
        while (k < guards.size() && !guard_spells(guards[k], uses[u].spelled)) ++k;
        if (k == guards.size() || guards[k].handler != uses[u].handler) return false;
        found[u] = static_cast<int>(k);
    }
    Intrinsic* in = gc_new<Intrinsic>();
    in->uses = found;
    Series* body = series_of(f->body);
    for (int64_t i = index_of(f->body), k = 0; i < body->length && k < Intrinsic::kBlocks; ++i) {
        const Value& cell = body->data.cells[i];
        if (cell.type == TypeCode::Block) in->blocks[k++] = {series_of(cell), index_of(cell)};
    }
    in->run = run;
    in->body = series_of(f->body);
    in->intact = true;
    in->guard_count = static_cast<int>(guards.size());
    in->guards = gc_new_array<IntrinsicGuard>(guards.size());
    in->checks = gc_new_array<IntrinsicCheck>(guards.size());
    in->check_count = 0;
    for (size_t k = 0; k < guards.size(); ++k) {
        IntrinsicGuard g = guards[k];
        int c = 0;
        while (c < in->check_count && !(binding_of(*in->checks[c].word) == binding_of(*g.word) &&
                                        fold_of(*in->checks[c].word) == fold_of(*g.word)))
            ++c;
        if (c == in->check_count)
            in->checks[in->check_count++] = {g.word, g.handler, nullptr, nullptr};
        g.check = c;
        in->guards[k] = g;
    }
    in->slots_version = 0;  // no slots found yet
    f->intrinsic = in;
    return true;
}

int refinement_flag_named(const FunctionRecord* f, const Value& name) {
    int j = refinement_index(f, symbol_of(name));
    return j < 0 ? -1 : f->refinement_flags[j];
}
