// Windows and their controls: the records kept per window face, showing and refreshing
// faces, rebuilding a window's controls, closing windows, and the natives that do it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"
#include "view/face_fields.h"
#include "view/view_natives.h"
#include "view/view_state.h"

// Head of the window record list; show_window puts new records in front and nothing here ever
// unlinks one, so a face shown, closed and shown again finds its old record through
// find_window_of_face.
WindowRecord* g_windows = nullptr;
bool g_windows_open = false;
int g_alerts_open = 0;

namespace {

// Handle to control, for the callbacks that name a control.
struct ControlPlace {
    // Both pointers refer to collected records, so the index's own storage must be visible to the
    // collector to keep them reachable.
    ControlRecord* control;
    WindowRecord* window;
};
using ControlIndex =
    std::unordered_map<platform::Handle, ControlPlace, std::hash<platform::Handle>,
                       std::equal_to<platform::Handle>,
                       gc_allocator<std::pair<const platform::Handle, ControlPlace>>>;
// The map is built in uncollectable memory and never deleted. The collector still scans it and,
// through gc_allocator, its nodes, so the records it points at stay alive while indexed.
ControlIndex& control_index() {
    static auto* index = new (GC_MALLOC_UNCOLLECTABLE(sizeof(ControlIndex))) ControlIndex();
    return *index;
}

// Also bounds offsets, as -kMaxSide to kMaxSide, before they are narrowed to int.
constexpr int kMaxSide = 16384;  // no window system makes windows larger
// Depth limit of the parent-face walk in set_parents.
constexpr int kParentDepth = 9;
// Depth limit of the timer walk in smallest_interval.
constexpr int kTreeDepth = 13;

// Narrows a 64-bit side to int within low..kMaxSide: 5 with low 20 gives 20, and 100000 gives
// 16384.
int clamp_side(int64_t v, int low) {
    return static_cast<int>(std::clamp<int64_t>(v, low, kMaxSide));
}

// The fixed prefix and its separator take eight characters, which is why show_window's debug line
// prints title + 8 as the face's own text. An empty text gives the bare prefix, shorter than nine
// characters, so that line prints "(none)".
std::string window_title(const Value& face) {
    std::string text = face_text(face_field(face, view_words().text));
    return text.empty() ? "TAVOK" : "TAVOK - " + text;
}

// A handle as the debugging lines print it.
void* handle_text(platform::Handle h) {
    // Widens the handle through intptr_t so printf's %p can show it.
    return reinterpret_cast<void*>(intptr_t{h});
}

// Gives "?" when the style is missing or is not a word of any kind.
const char* style_text(const Value& face) {
    const Value* style = face_field(face, view_words().style);
    return style && is_any_word(*style) ? word_name(*style) : "?";
}

// Only the style's characters are folded, by OR-ing in 0x20, so every name given must be
// lowercase. For example "Btn-Enter" matches "btn-enter", but a name written with capitals never
// matches.
bool style_is(std::string_view style, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        std::string_view name(n);
        if (style.size() == name.size() &&
            std::equal(style.begin(), style.end(), name.begin(),
                       [](char a, char b) { return (a | 0x20) == b; }))
            return true;
    }
    return false;
}

// A style that is not a plain word gives a canvas. A field or area becomes a native edit only when
// it has no effect, or an effect of none or unset, and its object feel is either absent or the
// library's edit feel. When no edit feel exists, any feel still gives the native kind. Unknown
// styles are drawn as canvases.
int control_kind(const Value& face) {
    const ViewWords& w = view_words();
    const Value* style = face_field(face, w.style);
    if (!style || style->type != TypeCode::Word) return kKindCanvas;
    std::string_view s = word_name(*style);
    if (style_is(s, {"field", "area"})) {
        const Value* effect = face_field(face, w.effect);
        if (effect && effect->type != TypeCode::None && effect->type != TypeCode::Unset)
            return kKindCanvas;
        const Value* feel = face_field_of(face, w.feel, TypeCode::Object);
        const Value* edit = text_edit_feel();
        if (feel && edit && !same_object(*feel, *edit)) return kKindCanvas;
        return style_is(s, {"field"}) ? kKindField : kKindArea;
    }
    if (style_is(s, {"button", "btn", "btn-enter", "btn-cancel", "btn-help"})) return kKindButton;
    if (style_is(s, {"check", "check-line", "check-mark", "toggle", "tog"})) return kKindCheck;
    if (style_is(s, {"radio", "radio-line"})) return kKindRadio;
    if (style_is(s, {"slider", "scroller"})) return kKindSlider;
    if (style_is(s, {"progress"})) return kKindProgress;
    return kKindCanvas;
}

// True when the face's flags block holds the word.
bool has_flag(const Value& face, const char* name) {
    // Words and lit-words are compared by folded symbol, so the case of the flag's spelling does
    // not matter.
    const Value* flags = face_field_of(face, view_words().flags, TypeCode::Block);
    if (!flags) return false;
    // Interns the name on each call; rebuild_controls only asks this for fields, with "hide".
    uint32_t fold = fold_of_symbol(intern(name));
    for (int64_t i = 0; i < length_from_index(*flags); ++i) {
        const Value& v = cells_at_index(*flags)[i];
        if ((v.type == TypeCode::Word || v.type == TypeCode::LitWord) && fold_of(v) == fold)
            return true;
    }
    return false;
}

// Script truth as the controls use it: none, unset and false are off. Anything else, including the
// integer 0, is on.
bool flag_set(const Value* v) {
    return v && v->type != TypeCode::None && v->type != TypeCode::Unset &&
           !(v->type == TypeCode::Logic && v->p.i == 0);
}

// parent-face of every face below `face`, down to the depth limit, visiting at most
// `budget` faces (a pane may list one face many times, or its own face).
void set_parents(const Value& face, int depth, int& budget) {
    // The budget is shared by reference across the whole recursion and spent once per call, so
    // after kFaceWalkBudget calls every further call returns at once.
    if (depth >= kParentDepth || --budget <= 0) return;
    const ViewWords& w = view_words();
    const Value* pane = face_field_of(face, w.pane, TypeCode::Block);
    if (!pane) return;
    // Works on a copy of the pane value; the loop skips non-objects and the face itself, so a pane
    // listing its own face makes no self-parent.
    Value block = *pane;
    for (int64_t i = 0; i < length_from_index(block); ++i) {
        Value sub = cells_at_index(block)[i];
        if (sub.type != TypeCode::Object || same_object(sub, face)) continue;
        set_face_field(sub, w.parent_face, face);
        set_parents(sub, depth + 1, budget);
    }
}

// The smallest timer interval in a face tree, 0 for none. `budget` bounds the faces
// visited in a tree that lists faces many times over.
int smallest_interval(const Value& face, int depth, int& budget) {
    // The face's own rate counts even when depth or budget stop the walk below it. Example: a face
    // with rate 10 gives 100 ms, and a child with rate 0:0:0.05 gives 50 ms, so the result is 50.
    int best = rate_interval(face);
    if (depth >= kTreeDepth || --budget <= 0) return best;
    auto consider = [&](const Value& sub) {
        if (sub.type != TypeCode::Object || same_object(sub, face)) return;
        int v = smallest_interval(sub, depth + 1, budget);
        if (v > 0 && (best == 0 || v < best)) best = v;
    };
    // A pane may be a single object face as well as a block of faces; both are walked.
    if (const Value* pane = face_field(face, view_words().pane)) {
        Value p = *pane;
        if (p.type == TypeCode::Object) consider(p);
        if (p.type == TypeCode::Block)
            for (int64_t i = 0; i < length_from_index(p); ++i) consider(cells_at_index(p)[i]);
    }
    return best;
}

// Forgets the controls of a window; `native` also destroys their native windows (not
// needed when the window itself goes, which takes its controls along).
void destroy_controls(WindowRecord* w, bool native = true) {
    // Each record leaves the handle index before its native control goes. Fonts are released even
    // for records that never got a handle, and the record list is dropped for the collector to
    // reclaim.
    const platform::Ops& ops = backend();
    for (ControlRecord* c = w->controls; c; c = c->next) {
        if (c->handle) {
            index_control(c->handle, nullptr, nullptr);
            if (native) ops.destroy(c->handle);
        }
        ops.delete_font(c->font);
        c->handle = 0;
        c->font = 0;
    }
    w->controls = nullptr;
}

// Reuses the face's record or pushes a new one. The native window is created, placed at the face's
// offset (default 60x60) and activated only when the record has no handle, so showing an open
// window again resizes it and rebuilds its controls but does not move or raise it.
void show_window(const Value& face) {
    const platform::Ops& ops = backend();
    WindowRecord* w = find_window_of_face(face);
    if (!w) {
        w = gc_new<WindowRecord>();
        w->face = face;
        w->next = g_windows;
        g_windows = w;
    }
    int width = 400, height = 300;
    // The face's size, with a smallest side of 20, or 400x300 when size is no pair.
    if (const Value* size = face_field_of(face, view_words().size, TypeCode::Pair)) {
        width = clamp_side(size->p.xy[0], 20);
        height = clamp_side(size->p.xy[1], 20);
    }
    std::string title = window_title(face);
    bool fresh = !w->handle;
    if (fresh) {
        Xy at = pair_field(face, view_words().offset, {60, 60});
        int x = static_cast<int>(std::clamp<int64_t>(at.x, -kMaxSide, kMaxSide));
        int y = static_cast<int>(std::clamp<int64_t>(at.y, -kMaxSide, kMaxSide));
        w->handle = ops.create_window(x, y, width, height, title.c_str());
        if (w->handle) g_windows_open = true;
    }
    if (view_debug())
        std::printf("[view] Show_One_Window text=%s size=%dx%d hwnd=%p\n",
                    title.size() > 8 ? title.c_str() + 8 : "(none)", width, height,
                    reinterpret_cast<void*>(intptr_t{w->handle}));
    // Creation failed: the record stays, with handle 0, for a later show to retry.
    if (!w->handle) return;
    int cw, ch;
    ops.client_size(w->handle, &cw, &ch);
    // Only resizes when the client area differs, since the window may already match the face.
    if (cw != width || ch != height) ops.set_client_size(w->handle, width, height);
    rebuild_controls(w);
    if (fresh) {
        if (view_debug()) {
            void* now = handle_text(ops.active());
            std::printf("[activate] hwnd=%p fg=%p act=%p\n", handle_text(w->handle), now, now);
        }
        ops.activate(w->handle);
    }
    int budget = kFaceWalkBudget;
    int ms = smallest_interval(face, 0, budget);
    // The timer interval is clamped to 10..60000 ms, so a rate of 1000 a second, which gives 1 ms,
    // ticks every 10 ms; 0 stays 0 for no timer.
    if (ms > 0) ms = std::clamp(ms, 10, 60000);
    if (view_debug()) std::printf("[rate] ms=%d\n", ms);
    ops.set_timer(w->handle, ms);
}

// A toggle shows its second text when on and its first when off (the face's texts, when
// it has two or more): the face's text follows, and so does the check box's label.
void show_state_text(const ControlRecord* c, bool on) {
    // Acts only on check controls whose style is toggle or tog and whose texts block holds two or
    // more entries; other controls are left untouched.
    const ViewWords& w = view_words();
    const Value* style = face_field(c->face, w.style);
    if (c->kind != kKindCheck || !style || style->type != TypeCode::Word ||
        !style_is(word_name(*style), {"toggle", "tog"}))
        return;
    const Value* texts = face_field_of(c->face, w.texts, TypeCode::Block);
    if (!texts || length_from_index(*texts) < 2) return;
    Value text = cells_at_index(*texts)[on ? 1 : 0];
    set_face_field(c->face, w.text, text);
    std::string label = face_text(&text);
    char shown[512];
    // The length given back is the whole label's: a longer one than the buffer differs.
    int n = backend().get_text(c->handle, shown, sizeof shown);
    // A result of 512 or more means the label read was cut short, so it counts as different;
    // otherwise the native text is set only when it differs from the label.
    if (n >= static_cast<int>(sizeof shown) ||
        label != std::string_view(shown, static_cast<size_t>(std::max(n, 0))))
        backend().set_text(c->handle, label.c_str());
}

// Finds the first control record, in any window, that holds this face and refreshes it in place. A
// record whose control was never created makes its whole window rebuild, when that window is open.
// Faces held by no record are ignored.
void show_child(const Value& face) {
    if (view_debug()) std::printf("[show] child face\n");
    const platform::Ops& ops = backend();
    for (WindowRecord* w = g_windows; w; w = w->next) {
        for (ControlRecord* c = w->controls; c; c = c->next) {
            if (!same_object(c->face, face)) continue;
            if (!c->handle) {
                if (w->handle) rebuild_controls(w);
                return;
            }
            // Slider and progress follow radio in ControlKindCode, so this range picks the kinds
            // with native controls, as rebuild_controls does.
            if (c->kind >= kKindButton && c->kind <= kKindRadio)
                ops.set_text(c->handle, face_text(face_field(face, view_words().text)).c_str());
            // A check or radio shows the face's data as a script set it.
            if (c->kind == kKindCheck || c->kind == kKindRadio) {
                bool on = flag_set(face_field(face, view_words().data));
                ops.set_checked(c->handle, on);
                show_state_text(c, on);
            }
            ops.invalidate(c->handle);
            Value focal_value = focal_face();
            bool focal = same_object(focal_value, face);
            if (view_debug()) {
                const Value* style = face_field(focal_value, view_words().style);
                std::printf("[focusdbg] focal type=%d style=%s\n",
                            static_cast<int>(focal_value.type),
                            focal_value.type != TypeCode::Object ? "(nonobj)"
                            : style && is_any_word(*style)       ? word_name(*style)
                                                                 : "(noword)");
            }
            if (view_debug())
                std::printf("[show] entry=%p owner=%p hwnd=%p kind=%d focal-style=%s match=%d\n",
                            static_cast<void*>(c), reinterpret_cast<void*>(intptr_t{w->handle}),
                            reinterpret_cast<void*>(intptr_t{c->handle}), c->kind, style_text(face),
                            focal ? 1 : 0);
            // A native edit gets keyboard focus only after its window is activated. A canvas is
            // focused without raising its window.
            if (focal && (c->kind == kKindField || c->kind == kKindArea)) {
                ops.activate(w->handle);
                ops.focus(c->handle);
                if (view_debug())
                    std::printf("[focus] hwnd=%p top=%p focus=%p active=%p\n",
                                handle_text(c->handle), handle_text(w->handle),
                                handle_text(ops.focused(w->handle)), handle_text(ops.active()));
            } else if (focal && c->kind == kKindCanvas) {
                // The canvas edits its text: no native control keeps the keys.
                ops.focus(c->handle);
            }
            return;
        }
    }
}

// Prints each record's face and handle, including closed records with handle 0.
void unview_debug_window_list(const Value& target) {
    std::printf("[unview] target=%p", target.type == TypeCode::Object ? target.p.ptr.raw : nullptr);
    for (WindowRecord* w = g_windows; w; w = w->next)
        std::printf(" win=%p/%p", w->face.p.ptr.raw, reinterpret_cast<void*>(intptr_t{w->handle}));
    std::printf("\n");
}

// Hides, not destroys: the native window, its controls and the record all remain, and show_window
// later sees a handle and treats the window as already made.
void hide_windows_of(const Value& face) {
    if (view_debug()) unview_debug_window_list(face);
    for (WindowRecord* w = g_windows; w; w = w->next) {
        if (!w->handle || !same_object(w->face, face)) continue;
        if (view_debug())
            std::printf("[unview] hiding win %p\n", reinterpret_cast<void*>(intptr_t{w->handle}));
        backend().hide(w->handle);
    }
}

}  // namespace

// Looks up ctx-text in the global context and its edit slot by folded name. Gives null when
// ctx-text is missing or not an object. The pointer is into that context's slot.
const Value* text_edit_feel() {
    // Asked for every face painted: the names are interned once.
    static const uint32_t ctx_text = intern("ctx-text");
    static const uint32_t edit = fold_of_symbol(intern("edit"));
    Value* ctx = find_slot(g_global, ctx_text);
    if (!ctx || ctx->type != TypeCode::Object) return nullptr;
    return find_slot_fold(ctx->p.ptr.context, edit);
}

// ---- records --------------------------------------------------------------------------

WindowRecord* find_window(platform::Handle handle) {
    // Handle 0 would match every closed record, so it never matches any.
    if (!handle) return nullptr;
    for (WindowRecord* w = g_windows; w; w = w->next)
        if (w->handle == handle) return w;
    return nullptr;
}

// Matches records whose window is closed too, which is how a face shown again gets its old record
// back.
WindowRecord* find_window_of_face(const Value& face) {
    for (WindowRecord* w = g_windows; w; w = w->next)
        if (same_object(w->face, face)) return w;
    return nullptr;
}

// A hash lookup rather than a walk of every window's controls; `window` is written only when the
// handle is found.
ControlRecord* find_control(platform::Handle handle, WindowRecord** window) {
    auto& index = control_index();
    auto found = index.find(handle);
    if (found == index.end()) return nullptr;
    if (window) *window = found->second.window;
    return found->second.control;
}

// A null control erases the entry; a second call with the same handle replaces the earlier place.
void index_control(platform::Handle handle, ControlRecord* control, WindowRecord* window) {
    if (control)
        control_index()[handle] = {control, window};
    else
        control_index().erase(handle);
}

// True while any record still holds a native window; used to keep g_windows_open current.
bool any_window_handle() {
    for (WindowRecord* w = g_windows; w; w = w->next)
        if (w->handle) return true;
    return false;
}

// Controls are forgotten without destroying them one by one, since the window takes them with it.
// The handle is cleared here as well, so the record reads as closed even if the destroyed report
// does not clear it.
void destroy_window(WindowRecord* w) {
    if (!w->handle) return;
    platform::Handle h = w->handle;
    destroy_controls(w, false);
    backend().destroy(h);  // reports `destroyed`, which clears the handle
    w->handle = 0;
    if (!any_window_handle()) g_windows_open = false;
}

// ---- system/view ------------------------------------------------------------------------

Value view_object() {
    // Goes through the global system object's view field; any other type of value there gives
    // none.
    Value none{};
    Value* system = global_slot("system");
    const Value* view =
        system ? face_field_of(*system, view_words().view, TypeCode::Object) : nullptr;
    return view ? *view : none;
}

// Gives none when system/view or its screen-face is missing or not an object.
Value screen_face() {
    Value none{};
    Value view = view_object();
    const Value* screen = face_field_of(view, view_words().screen_face, TypeCode::Object);
    return screen ? *screen : none;
}

// The returned pointer always names the same static value, so the next call overwrites what an
// earlier caller holds. The value is copied but still refers to the screen face's block, so edits
// through it change the real pane.
const Value* screen_pane() {
    static Value pane;  // a copy: the caller walks it while scripts may change the field
    Value screen = screen_face();
    const Value* p = face_field_of(screen, view_words().pane, TypeCode::Block);
    if (!p) return nullptr;
    pane = *p;
    return &pane;
}

// Compares by object identity; gives false when the pane is missing.
bool in_screen_pane(const Value& face) {
    const Value* pane = screen_pane();
    if (!pane) return false;
    for (int64_t i = 0; i < length_from_index(*pane); ++i)
        if (same_object(cells_at_index(*pane)[i], face)) return true;
    return false;
}

// Removes only the first place the face appears; a face listed twice stays once.
void remove_from_screen_pane(const Value& face) {
    const Value* pane = screen_pane();
    if (!pane) return;
    for (int64_t i = 0; i < length_from_index(*pane); ++i) {
        if (same_object(cells_at_index(*pane)[i], face)) {
            remove_range(series_of(*pane), index_of(*pane) + i, 1);
            return;
        }
    }
}

// Looks in system/view first, then the screen face, then the global focal-face word, and gives
// none when none of them holds an object.
Value focal_face() {
    const ViewWords& w = view_words();
    if (const Value* f = face_field_of(view_object(), w.focal_face, TypeCode::Object)) return *f;
    if (const Value* f = face_field_of(screen_face(), w.focal_face, TypeCode::Object)) return *f;
    if (Value* f = global_slot("focal-face"); f && f->type == TypeCode::Object) return *f;
    return Value{};
}

// Writes all three places focal_face reads, skipping the two objects when they are missing, so the
// lookup order cannot find an older value.
void set_focal_face(const Value& face) {
    const ViewWords& w = view_words();
    Value view = view_object();
    if (view.type == TypeCode::Object) set_face_field(view, w.focal_face, face);
    Value screen = screen_face();
    if (screen.type == TypeCode::Object) set_face_field(screen, w.focal_face, face);
    set_global("focal-face", face);
}

// ---- showing ----------------------------------------------------------------------------

int rate_interval(const Value& face) {
    // Rates are per second. Integer 25 gives 40 ms, and 0 or a negative gives 50. Decimal 2.5
    // gives 400, and NaN or zero gives 50. Time 0:0:0.5 gives 500. Any other type, none included,
    // gives 0 for no timer.
    const Value* rate = face_field(face, view_words().rate);
    if (!rate) return 0;
    switch (rate->type) {
        case TypeCode::Integer:
            // More than a thousand a second still ticks, at the fastest rate allowed.
            return rate->p.i > 0 ? static_cast<int>(std::max<int64_t>(1, 1000 / rate->p.i)) : 50;
        case TypeCode::Decimal: {
            double x = rate->p.d;
            if (!(x > 0)) return 50;
            return static_cast<int>(std::clamp(1000 / x, 1.0, 1e9));
        }
        case TypeCode::Time: {
            int64_t ms = rate->p.time.seconds * 1000 + rate->p.time.nanos / 1000000;
            return ms > 0 ? static_cast<int>(std::min<int64_t>(ms, 1000000000)) : 50;
        }
        default:
            return 0;
    }
}

// A block shows each item in turn. The screen face first closes windows whose faces left its pane,
// then shows every object in the pane as a window. Any other face is a window when it sits in the
// pane and a control to refresh otherwise.
void show_face(const Value& face) {
    if (face.type == TypeCode::Block) {
        Value block = face;
        for (int64_t i = 0; i < length_from_index(block); ++i) {
            Value item = cells_at_index(block)[i];
            show_face(item);
        }
        return;
    }
    if (face.type != TypeCode::Object) return;
    Value screen = screen_face();
    if (same_object(face, screen)) {
        close_stale_windows();
        const Value* pane = screen_pane();
        if (!pane) return;
        // Copied because in_screen_pane and other callers reuse the static behind screen_pane.
        Value block = *pane;
        for (int64_t i = 0; i < length_from_index(block); ++i) {
            Value item = cells_at_index(block)[i];
            if (item.type == TypeCode::Object) show_window(item);
        }
        return;
    }
    if (in_screen_pane(face))
        show_window(face);
    else
        show_child(face);
}

// Windows whose faces were removed from the screen pane are destroyed; their records stay for a
// later show.
void close_stale_windows() {
    for (WindowRecord* w = g_windows; w; w = w->next) {
        if (!w->handle || in_screen_pane(w->face)) continue;
        if (view_debug()) std::fprintf(stderr, "[view] destroy stale window\n");
        destroy_window(w);
    }
    if (!any_window_handle()) g_windows_open = false;
}

// Every rebuild destroys all of the window's controls and recreates one per object in the pane, in
// pane order. It also refreshes the title, sets parent-face links down the tree, and loads check
// and radio states from data or state.
void rebuild_controls(WindowRecord* w) {
    const platform::Ops& ops = backend();
    const ViewWords& words = view_words();
    ops.set_title(w->handle, window_title(w->face).c_str());
    destroy_controls(w);
    int cw = 0, ch = 0;
    ops.client_size(w->handle, &cw, &ch);
    Xy usable{cw, ch};
    Xy size = pair_field(w->face, words.size, {400, 300});
    // A client side of 10 or less falls back to the face's size, default 400x300.
    if (usable.x <= 10) usable.x = size.x;
    if (usable.y <= 10) usable.y = size.y;
    const Value* pane = face_field_of(w->face, words.pane, TypeCode::Block);
    if (pane) {
        Value block = *pane;
        ControlRecord** tail = &w->controls;
        for (int64_t i = 0; i < length_from_index(block); ++i) {
            Value face = cells_at_index(block)[i];
            if (face.type != TypeCode::Object) continue;
            set_face_field(face, words.parent_face, w->face);
            int budget = kFaceWalkBudget;
            set_parents(face, 0, budget);
            auto* c = gc_new<ControlRecord>();
            c->face = face;
            c->kind = control_kind(face);
            Xy at = pair_field(face, words.offset, {0, 0});
            Xy sz = pair_field(face, words.size, {100, 24});
            // Each side is kept between 2 and the usable area: a 500x24 face in a 400-wide client
            // gets 400x24.
            sz.x = std::min(std::max<int64_t>(sz.x, 2), std::max<int64_t>(usable.x, 2));
            sz.y = std::min(std::max<int64_t>(sz.y, 2), std::max<int64_t>(usable.y, 2));
            c->font = create_face_font(face);
            bool native = c->kind >= kKindButton && c->kind <= kKindRadio;
            std::string text = native ? face_text(face_field(face, words.text)) : "";
            platform::ControlKind kind =
                native ? static_cast<platform::ControlKind>(c->kind) : platform::kCanvas;
            if (c->kind == kKindField && has_flag(face, "hide")) kind = platform::kSecretField;
            c->handle = ops.create_control(
                w->handle, kind, static_cast<int>(std::clamp<int64_t>(at.x, -kMaxSide, kMaxSide)),
                static_cast<int>(std::clamp<int64_t>(at.y, -kMaxSide, kMaxSide)),
                static_cast<int>(sz.x), static_cast<int>(sz.y), text.c_str(), c->font);
            // Records whose control failed keep handle 0; show_child then rebuilds the window when
            // their face is shown.
            if (c->handle) index_control(c->handle, c, w);
            if (c->kind == kKindCheck || c->kind == kKindRadio) {
                const Value* data = face_field(face, words.data);
                bool on = flag_set(data) || flag_set(face_field(face, words.state));
                ops.set_checked(c->handle, on);
                show_state_text(c, on);
            }
            *tail = c;
            tail = &c->next;
        }
    }
    ops.invalidate(w->handle);
}

// Copies native state back into the faces: edit text into text, and check or radio state into data
// as a logic value. Toggles relabel through show_state_text. Canvas and button records are left
// alone.
void sync_controls(WindowRecord* w) {
    const platform::Ops& ops = backend();
    for (ControlRecord* c = w->controls; c; c = c->next) {
        if (!c->handle) continue;
        Value v;
        if (c->kind == kKindField || c->kind == kKindArea) {
            // The whole text, however long: a second read when the first buffer was short.
            std::string buffer(4096, '\0');
            int n = ops.get_text(c->handle, buffer.data(), static_cast<int>(buffer.size()));
            // Example: a 5000-character text returns 5000 from the 4096 buffer, so a 5001 buffer
            // is read again. The min caps a text that grew in between to what the buffer holds.
            if (n >= static_cast<int>(buffer.size())) {
                buffer.assign(static_cast<size_t>(n) + 1, '\0');
                n = std::min(n, ops.get_text(c->handle, buffer.data(), n + 1));
            }
            make_string(v, std::string_view(buffer.data(), static_cast<size_t>(std::max(n, 0))));
            set_face_field(c->face, view_words().text, v);
        } else if (c->kind == kKindCheck || c->kind == kKindRadio) {
            bool on = ops.checked(c->handle);
            make_logic(v, on);
            set_face_field(c->face, view_words().data, v);
            show_state_text(c, on);
        }
    }
}

// Moves controls to their faces' current offset and size without recreating them. Sides are
// clamped only to 2..16384, not to the client area as rebuild_controls does.
void reposition_controls(WindowRecord* w) {
    const platform::Ops& ops = backend();
    for (ControlRecord* c = w->controls; c; c = c->next) {
        if (!c->handle) continue;
        Xy at = pair_field(c->face, view_words().offset, {0, 0});
        Xy sz = pair_field(c->face, view_words().size, {100, 24});
        int x = static_cast<int>(std::clamp<int64_t>(at.x, -kMaxSide, kMaxSide));
        int y = static_cast<int>(std::clamp<int64_t>(at.y, -kMaxSide, kMaxSide));
        int width = clamp_side(sz.x, 2), height = clamp_side(sz.y, 2);
        if (view_debug()) {
            std::string text = face_text(face_field(c->face, view_words().text));
            std::printf("[repos] %s %d,%d %dx%d\n", text.empty() ? "?" : text.c_str(), x, y, width,
                        height);
        }
        ops.move_control(c->handle, x, y, width, height);
        ops.invalidate(c->handle);
    }
    ops.invalidate(w->handle);
}

// ---- natives ------------------------------------------------------------------------------

void native_init_view_system(Value& result, Value*, int) {
    // Returns none. With no system object nothing is made; otherwise system/view is created when
    // missing, and screen-gob, screen-size (1024x768) and screen-offset (0x0) are filled only when
    // absent, so values already set are kept.
    make_none(result);
    const ViewWords& w = view_words();
    Value* system = global_slot("system");
    if (!system || system->type != TypeCode::Object) return;
    Value view = view_object();
    if (view.type != TypeCode::Object) {
        make_object(view, new_context(g_global));
        set_face_field(*system, w.view, view);
    }
    Value v;
    if (!face_field(view, w.screen_gob)) set_face_field(view, w.screen_gob, Value{});
    if (!face_field(view, w.screen_size)) {
        make_pair(v, 1024, 768);
        set_face_field(view, w.screen_size, v);
    }
    if (!face_field(view, w.screen_offset)) {
        make_pair(v, 0, 0);
        set_face_field(view, w.screen_offset, v);
    }
}

// Returns its argument unchanged, after showing it.
void native_show(Value& result, Value* args, int) {
    result = args[0];
    show_face(args[0]);
}

void native_unview(Value& result, Value* args, int count) {
    make_none(result);
    bool all = refinement_given(args, "all");
    const Value& only = refinement_arg(args, "only");
    if (view_debug()) {
        std::printf("[unview] n=%d", count);
        for (int i = 0; i < count; ++i) std::printf(" arg%d=%d", i, static_cast<int>(args[i].type));
        std::printf("\n");
    }
    // With /only, that face leaves the pane and its windows are hidden, not destroyed.
    if (only.type == TypeCode::Object) {
        remove_from_screen_pane(only);
        hide_windows_of(only);
        return;
    }
    if (all) {
        // Truncates the pane at its index, then destroys every open window.
        if (const Value* pane = screen_pane()) set_length(series_of(*pane), index_of(*pane));
        for (WindowRecord* w = g_windows; w; w = w->next) destroy_window(w);
        g_windows_open = false;
        return;
    }
    const Value* pane = screen_pane();
    int64_t n = pane ? length_from_index(*pane) : 0;
    if (view_debug()) std::printf("[unview] pane len=%d target=%p\n", static_cast<int>(n), nullptr);
    // Plain unview removes the pane's last item only when there are at least two, so the first is
    // never removed here. A pane of three loses its third item.
    if (n < 2) return;
    Value last = cells_at_index(*pane)[n - 1];
    remove_range(series_of(*pane), index_of(*pane) + n - 1, 1);
    if (view_debug()) std::printf("[unview] removed child %d\n", static_cast<int>(n - 1));
    if (last.type == TypeCode::Object) hide_windows_of(last);
}

void native_get_face(Value& result, Value* args, int) {
    // Gives the face's text field, or none when the face has none.
    const Value* text = face_field(args[0], view_words().text);
    if (text)
        result = *text;
    else
        make_none(result);
}

void native_set_face(Value& result, Value* args, int) {
    // Sets the text field only; the control keeps showing its old text until the face is shown
    // again.
    set_face_field(args[0], view_words().text, args[1]);
    result = args[1];
}

// view and layout as natives do nothing: the library's words do the work.
void native_view_none(Value& result, Value*, int) {
    // Ignores its arguments and returns none.
    make_none(result);
}
