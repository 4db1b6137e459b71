// Events: what the back end reports becomes event objects and calls of feel handlers and
// actions; the timer walks a window's faces; and the loops behind wait and do-events.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/callback.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "io/port.h"
#include "text/mold.h"
#include "view/view_natives.h"
#include "view/view_state.h"

namespace {

// Deepest pane nesting that the key-face search (stops at depth 13) and the timer walk (stops past
// 13) go into.
constexpr int kTreeDepth = 13;
// Hit testing enters at most 9 nested panes. At that depth it stops, and the face reached is the
// target.
constexpr int kHitDepth = 9;
// At most 12 parent links are followed, both when adding offsets up to the window face and when
// looking for the window's child.
constexpr int kOffsetWalk = 12;

struct Modifiers {
    // Modifier keys held during the event; a default-built value has all three false.
    bool shift = false, control = false, alt = false;
};

// The fields of an event object, in order.
enum EventField {
    kType,
    kTime,
    kOffset,
    kKey,
    kFace,
    kWindow,
    kValue,
    kShift,
    kControl,
    kAlt,
    kDoubleClick,
    // The number of fields, which both sizes the prototype and copies it.
    kEventFields
};

// Every event starts as a copy of this object's entries: one copy of a finished table
// instead of a lookup and an insertion per field.
Context* event_prototype() {
    // Built on first use and kept. Every field holds a default Value until make_event sets it.
    static Context* const proto = [] {
        // The order must match EventField, because make_event writes the fields by those indices.
        static const char* const kNames[kEventFields] = {
            "type",  "time",  "offset",  "key", "face",        "window",
            "value", "shift", "control", "alt", "double-click"};
        Context* ctx = new_context(g_global, kEventFields);
        for (const char* name : kNames) add_word(ctx, intern(name), Value{});
        return ctx;
    }();
    return proto;
}

// The word naming an event type, made once per type.
const Value& event_type_word(const char* type) {
    struct Known {
        const char* name;
        Value word;
    };
    static std::vector<Known> known;
    // The pointer comparison catches repeated calls with the same literal; strcmp catches equal
    // text. The name pointer is kept in the table, so callers pass strings that last for the
    // process, as the literals here do.
    for (const Known& k : known)
        if (k.name == type || std::strcmp(k.name, type) == 0) return k.word;
    Known k{type, {}};
    make_word(k.word, TypeCode::Word, type);
    known.push_back(k);
    return known.back().word;
}

void make_event(Value& out, const char* type, const Value& offset, const Value& key,
                const Value& face, const Value& window, Modifiers m) {
    // Each event is a fresh object copied from the prototype. The time and value fields are not
    // set here, so they keep the prototype's values.
    Context* ctx = new_context_copy(g_global, event_prototype(), kEventFields);
    Value* v = ctx->values;
    v[kType] = event_type_word(type);
    v[kOffset] = offset;
    v[kKey] = key;
    v[kFace] = face;
    v[kWindow] = window;
    make_logic(v[kShift], m.shift);
    make_logic(v[kControl], m.control);
    make_logic(v[kAlt], m.alt);
    make_logic(v[kDoubleClick], false);
    make_object(out, ctx);
}

// detect on the window face: true when the event counts as handled (a detect that
// failed or gave anything but an object).
bool window_detect(const Value& window, const Value& event) {
    const Value* detect = feel_handler(window, view_words().detect);
    if (!detect) return false;
    // detect is called with the window face and the event.
    Value args[2] = {window, event}, result;
    bool ok = call_handler(result, *detect, args, 2);
    // A detect that gives back an object (as in passing the event on) leaves the event unhandled.
    // A none result, or a failed call, counts as handled and stops it.
    return !ok || result.type != TypeCode::Object;
}

// engage on a face; false when it has none or the call failed.
bool engage(const Value& face, const char* type, const Value& event) {
    const Value* handler = feel_handler(face, view_words().engage);
    if (!handler) return false;
    // engage gets the face, the type as a word, and the event. True means the call ran without
    // error, whatever it returned.
    Value args[3] = {face, event_type_word(type), event}, result;
    return call_handler(result, *handler, args, 3);
}

// ---- hit testing ------------------------------------------------------------------------

bool hits(const Value& face, int64_t x, int64_t y) {
    // A face without a pair size never hits, and a missing offset counts as 0x0. The right and
    // bottom edges are outside: a 10x10 face at 0x0 takes x and y from 0 to 9.
    const Value* size = face_field_of(face, view_words().size, TypeCode::Pair);
    if (!size) return false;
    Xy at = pair_field(face, view_words().offset, {0, 0});
    return x >= at.x && y >= at.y && x < at.x + size->p.xy[0] && y < at.y + size->p.xy[1];
}

// The deepest face of `face`'s pane under (x, y), with the point made local to it.
bool hit_test(const Value& face, int64_t& x, int64_t& y, Value& target, int depth) {
    // On a true return, x and y have been made local to target. On false they may still have been
    // changed, which on_mouse undoes.
    if (depth >= kHitDepth) return false;
    const ViewWords& w = view_words();
    const Value* field = face_field(face, w.pane);
    if (!field) return false;
    Value pane = *field;
    auto enter = [&](const Value& sub) {
        Xy at = pair_field(sub, w.offset, {0, 0});
        x -= at.x;
        y -= at.y;
        if (view_debug()) {
            std::string text = face_text(face_field(sub, w.text));
            Xy size = pair_field(sub, w.size, {0, 0});
            std::printf("[hit-target] text=%s pane=%d size=%dx%d off=%dx%d xy=%d,%d\n",
                        text.empty() ? "?" : text.c_str(), face_field(sub, w.pane) ? 1 : 0,
                        static_cast<int>(size.x), static_cast<int>(size.y), static_cast<int>(at.x),
                        static_cast<int>(at.y), static_cast<int>(x), static_cast<int>(y));
        }
        // When nothing deeper is hit, sub itself is the target, and the point stays local to it.
        if (!hit_test(sub, x, y, target, depth + 1)) target = sub;
        return true;
    };
    if (pane.type == TypeCode::Block) {
        // The pane block is walked from last to first, so of faces that overlap, the later one
        // wins.
        for (int64_t i = length_from_index(pane) - 1; i >= 0; --i) {
            Value sub = cells_at_index(pane)[i];
            if (sub.type == TypeCode::Object && hits(sub, x, y)) return enter(sub);
        }
        return false;
    }
    if (pane.type == TypeCode::Object) {
        // A single pane face is tested only when it has an offset pair.
        if (!face_field_of(pane, w.offset, TypeCode::Pair) || !hits(pane, x, y)) return false;
        return enter(pane);
    }
    // A pane function is called twice. First it gets the face and the point and must answer an id;
    // then it gets the face and that id and must answer the sub-face. For example, 3 leads to a
    // call with (face, 3) that returns an object.
    if (pane.type == TypeCode::Function || pane.type == TypeCode::Native) {
        Value args[2], n;
        args[0] = face;
        make_pair(args[1], x, y);
        bool ok = call_handler(n, pane, args, 2);
        if (view_debug()) {
            std::string text = face_text(face_field(face, w.text));
            std::printf("[pane-hit] face=%s xy=%d,%d id=%s\n", text.empty() ? "?" : text.c_str(),
                        static_cast<int>(x), static_cast<int>(y),
                        ok ? mold_to_text(n).c_str() : "ERR");
        }
        // A failed call, or an answer that is not a positive integer, means nothing is hit.
        if (!ok || n.type != TypeCode::Integer || n.p.i <= 0) return false;
        Value sub;
        args[1] = n;
        ok = call_handler(sub, pane, args, 2);
        if (view_debug()) {
            std::string text = face_text(face_field(sub, w.text));
            std::printf("[pane-row] id=%lld ok=%d text=%s\n", static_cast<long long>(n.p.i),
                        ok ? 1 : 0, text.empty() ? "?" : text.c_str());
        }
        if (!ok || sub.type != TypeCode::Object) return false;
        return enter(sub);
    }
    return false;
}

// ---- the key table ----------------------------------------------------------------------

bool key_value(Value& out, const platform::KeyEvent& e) {
    // Turns the back end's key code into a char or a word. False means the key has no key value.
    int k = e.key;
    auto word = [&](const char* name) {
        make_word(out, TypeCode::Word, name);
        return true;
    };
    // With control held, codes 65 to 90 give chars 1 to 26 (67 gives 3). Codes 112 to 123 still
    // give the f-words, and other codes above 64 give nothing.
    if (e.control && k > 64) {
        if (k >= 65 && k <= 90) {
            make_char(out, static_cast<uint8_t>(k - 64));
            return true;
        }
        if (k >= 112 && k <= 123) return word(("f" + std::to_string(k - 111)).c_str());
        return false;
    }
    switch (k) {
        // These four codes become chars with the same code.
        case 8:
        case 9:
        case 13:
        case 27:
            make_char(out, static_cast<uint8_t>(k));
            return true;
        case 33:
            return word("page-up");
        case 34:
            return word("page-down");
        case 35:
            return word("end");
        case 36:
            return word("home");
        case 37:
            return word("left");
        case 38:
            return word("up");
        case 39:
            return word("right");
        case 40:
            return word("down");
        case 45:
            return word("insert");
        case 46:
            return word("delete");
        default:
            // Without control, 112 gives "f1" and 123 gives "f12".
            if (k >= 112 && k <= 123) return word(("f" + std::to_string(k - 111)).c_str());
            return false;
    }
}

// A keycode block matches when any of its values matches. A value matches only if it has the same
// type as the key; chars compare by code, and other values compare by fold_of.
bool keycode_matches(const Value& code, const Value& key) {
    auto same = [&](const Value& v) {
        if (v.type != key.type) return false;
        if (key.type == TypeCode::Char) return v.p.i == key.p.i;
        return fold_of(v) == fold_of(key);
    };
    if (code.type == TypeCode::Block) {
        for (int64_t i = 0; i < length_from_index(code); ++i)
            if (same(cells_at_index(code)[i])) return true;
        return false;
    }
    return same(code);
}

// The first face, depth first and each before its pane, whose keycode matches.
bool find_key_face(const Value& face, const Value& key, Value& found, int depth, int& budget) {
    // budget is shared across the whole walk and counted down before each face. A start of N
    // therefore visits at most N - 1 faces.
    if (depth >= kTreeDepth || face.type != TypeCode::Object || --budget <= 0) return false;
    if (const Value* code = face_field(face, view_words().keycode);
        code && keycode_matches(*code, key)) {
        found = face;
        return true;
    }
    const Value* field = face_field(face, view_words().pane);
    if (!field) return false;
    Value pane = *field;
    // A pane that is a single face is searched as one child; a block is searched in order.
    if (pane.type == TypeCode::Object) return find_key_face(pane, key, found, depth + 1, budget);
    if (pane.type == TypeCode::Block)
        for (int64_t i = 0; i < length_from_index(pane); ++i)
            if (find_key_face(cells_at_index(pane)[i], key, found, depth + 1, budget)) return true;
    return false;
}

// ---- the timer walk ---------------------------------------------------------------------

int g_served = 0;  // faces visited in this tick

void serve_timers(const Value& face, int depth) {
    // g_served is reset by on_timer, so each tick visits at most kFaceWalkBudget faces in total.
    if (face.type != TypeCode::Object || depth > kTreeDepth || ++g_served > kFaceWalkBudget) return;
    // Faces with a positive rate get a time event through engage. Its offset is 0x0, and the face
    // itself is both face and window.
    if (int ms = rate_interval(face); ms > 0) {
        const Value* handler = feel_handler(face, view_words().engage);
        if (view_debug())
            std::printf("[time] depth=%d rate=%d feel=%s\n", depth, ms,
                        handler ? "engage" : "none");
        if (handler) {
            Value event, offset;
            make_pair(offset, 0, 0);
            make_event(event, "time", offset, Value{}, face, face, {});
            engage(face, "time", event);
        }
    }
    const Value* field = face_field(face, view_words().pane);
    if (!field) return;
    Value pane = *field;
    // The walk goes into every pane, whether or not the parent face has a rate.
    if (pane.type == TypeCode::Object) serve_timers(pane, depth + 1);
    if (pane.type == TypeCode::Block)
        for (int64_t i = 0; i < length_from_index(pane); ++i) {
            Value sub = cells_at_index(pane)[i];
            serve_timers(sub, depth + 1);
        }
}

// ---- control actions ----------------------------------------------------------------------

void control_action(ControlRecord* c, WindowRecord* w) {
    // The face is copied first, and the controls are synced so the action sees their current
    // state. Afterwards, closing stale windows may destroy w's window, so repositioning runs only
    // while it still has a handle.
    Value face = c->face;
    sync_controls(w);
    run_action(face);
    close_stale_windows();
    if (w->handle) {
        if (view_debug()) std::printf("[action] reposition\n");
        reposition_controls(w);
    }
}

// ---- the callbacks --------------------------------------------------------------------------

bool focal_editor(WindowRecord* w, Value& face, ControlRecord*& canvas);

void on_mouse(platform::Handle canvas, platform::MouseAction action, int x, int y, bool shift,
              bool control, bool alt) {
    WindowRecord* w = nullptr;
    ControlRecord* c = find_control(canvas, &w);
    if (!c || !w) return;
    Value face = c->face;
    sync_controls(w);
    // The point relative to the canvas face: every offset up to the window face.
    int64_t lx = x, ly = y;
    Value at = face;
    for (int visited = 0; visited < kOffsetWalk && at.type == TypeCode::Object; ++visited) {
        if (same_object(at, w->face)) break;
        Xy off = pair_field(at, view_words().offset, {0, 0});
        lx -= off.x;
        ly -= off.y;
        const Value* parent = face_field(at, view_words().parent_face);
        if (!parent) break;
        at = *parent;
    }
    // Indexed by the back end's mouse action, so this order must follow its values.
    static const char* const kTypes[] = {"over", "down", "up", "away", "alt-down", "alt-up"};
    const char* type = kTypes[action];
    Value target = face;
    int64_t tx = lx, ty = ly;
    // A failed hit test may have changed tx and ty, so both are set back together with the target.
    if (!hit_test(face, tx, ty, target, 0)) {
        target = face;
        tx = lx;
        ty = ly;
    }
    if (view_debug()) {
        std::string text = face_text(face_field(target, view_words().text));
        std::printf("[mouse] act=%s target=%s local=%d,%d\n", type,
                    text.empty() ? "?" : text.c_str(), static_cast<int>(tx), static_cast<int>(ty));
    }
    Value event, offset;
    make_pair(offset, tx, ty);
    make_event(event, type, offset, Value{}, target, w->face, {shift, control, alt});
    // The focal face is taken before the handler runs, so a change of focus made by the press can
    // be seen below.
    Value focal_before = focal_face();
    bool engaged = engage(target, type, event);
    // A release whose engage is missing or fails runs the face's action, or its alt action for the
    // alt button.
    if (action == platform::kMouseUp && !engaged) run_action(target);
    if (action == platform::kMouseAltUp && !engaged) run_alt_action(target);
    // Only presses and releases reposition controls; moves and leaves do not.
    if (action != platform::kMouseMove && action != platform::kMouseLeave && w->handle)
        reposition_controls(w);
    // The canvas is looked up again because the handler may have destroyed it.
    if (find_control(canvas)) backend().invalidate(canvas);
    // A press that moved the focus: a face edited on a canvas takes it from the native
    // controls, and the canvas that showed the old caret is drawn again.
    if (Value focal = focal_face(); w->handle && !same_object(focal, focal_before)) {
        Value editor;
        ControlRecord* shown = nullptr;
        if (focal_editor(w, editor, shown)) backend().focus(shown->handle);
        for (ControlRecord* k = w->controls; k; k = k->next)
            if (k->handle && k->kind != kKindField && k->kind != kKindArea)
                backend().invalidate(k->handle);
    }
}

// The focal face when it takes its keys on a canvas of this window (the text editing of
// faces that have no native edit control), with the canvas that shows it; false when
// there is none, or the focal face is a native control's, or it has no engage.
bool focal_editor(WindowRecord* w, Value& face, ControlRecord*& canvas) {
    // The loop climbs parents until it reaches the window face's direct child. That child must be
    // a control with a handle that is neither a field nor an area.
    face = focal_face();
    if (face.type != TypeCode::Object || !feel_handler(face, view_words().engage)) return false;
    Value at = face;
    for (int visited = 0; visited < kOffsetWalk && at.type == TypeCode::Object; ++visited) {
        const Value* parent = face_field(at, view_words().parent_face);
        if (!parent || parent->type != TypeCode::Object) return false;
        if (same_object(*parent, w->face)) {
            for (ControlRecord* c = w->controls; c; c = c->next) {
                if (!same_object(c->face, at)) continue;
                // Focus that belongs to a native edit control, or a canvas without a window, gives
                // false.
                if (c->kind == kKindField || c->kind == kKindArea || !c->handle) return false;
                canvas = c;
                return true;
            }
            return false;
        }
        at = *parent;
    }
    return false;
}

// The texts of a window's edit controls as the key handling just copied them.
void debug_edit_controls(WindowRecord* w, platform::Handle focus) {
    for (ControlRecord* c = w->controls; c; c = c->next) {
        if (c->kind != kKindField && c->kind != kKindArea) continue;
        const Value* text = face_field(c->face, view_words().text);
        bool is_string = text && text->type == TypeCode::String;
        std::string bytes = is_string ? face_text(text) : "(non-string)";
        std::printf("[key] sync %s hwnd=%p focus=%p len=%d text=%s\n",
                    c->kind == kKindField ? "field" : "area",
                    reinterpret_cast<void*>(intptr_t{c->handle}),
                    reinterpret_cast<void*>(intptr_t{focus}),
                    is_string ? static_cast<int>(length_from_index(*text)) : 0, bytes.c_str());
    }
}

bool on_key(platform::Handle window, const platform::KeyEvent& e) {
    // Order: map the key; let it type a char into a canvas editor; Enter in a native field runs
    // that field's action; the window's detect; the first face with a matching keycode; then the
    // focal editor's engage. A false return lets the back end handle the key.
    WindowRecord* w = find_window(window);
    if (!w) return false;
    Value key;
    bool mapped = key_value(key, e);
    Value editor;
    ControlRecord* canvas = nullptr;
    bool editing = focal_editor(w, editor, canvas);
    // A key that only types a character is a key event for a face edited on a canvas;
    // a native edit control takes it itself.
    if (!mapped && editing && e.character && !e.control && !e.alt) {
        make_char(key, static_cast<uint8_t>(e.character));
        mapped = true;
    }
    if (view_debug())
        std::printf("[key] vk=%u ctrl=%d key=%s\n", static_cast<unsigned>(e.key), e.control ? 1 : 0,
                    !mapped                      ? "none"
                    : key.type == TypeCode::Char ? "char"
                                                 : word_name(key));
    if (!mapped) return false;
    sync_controls(w);
    if (view_debug()) debug_edit_controls(w, e.focus);
    // Enter (char 13) in a native field of this window runs the field's action instead of making a
    // key event.
    if (key.type == TypeCode::Char && key.p.i == 13 && e.focus) {
        WindowRecord* owner = nullptr;
        ControlRecord* c = find_control(e.focus, &owner);
        if (c && owner == w && c->kind == kKindField) {
            control_action(c, w);
            return true;
        }
    }
    Value event, offset;
    int px = 0, py = 0;
    // The event's offset is the pointer's position in the window.
    backend().pointer(window, &px, &py);
    make_pair(offset, px, py);
    Value face = w->face;
    make_event(event, "key", offset, key, face, face, {e.shift, e.control, e.alt});
    if (window_detect(face, event)) {
        if (view_debug()) std::printf("[key] handled by window detect\n");
        return true;
    }
    Value found;
    int budget = kFaceWalkBudget;
    if (find_key_face(face, key, found, 0, budget)) {
        run_action(found);
        // The window is looked up again, because the action may have closed it.
        if (WindowRecord* still = find_window_of_face(face); still && still->handle)
            reposition_controls(still);
        return true;
    }
    // Still unclaimed: the key goes to the face being edited, whose canvas then shows
    // the change (and so does the one that takes the focus on, with Tab).
    if (editing && (editing = focal_editor(w, editor, canvas))) {
        make_event(event, "key", offset, key, editor, face, {e.shift, e.control, e.alt});
        engage(editor, "key", event);
        close_stale_windows();
        if (w->handle) {
            reposition_controls(w);
            for (ControlRecord* c = w->controls; c; c = c->next)
                if (c->handle && c->kind != kKindField && c->kind != kKindArea)
                    backend().invalidate(c->handle);
        }
        return true;
    }
    if (view_debug()) std::printf("[key] not handled\n");
    return false;
}

void on_button_click(platform::Handle handle) {
    WindowRecord* w = nullptr;
    ControlRecord* c = find_control(handle, &w);
    // A button click goes straight to the control's action, with no event object.
    if (c && w) control_action(c, w);
}

void on_focus_in(platform::Handle handle) {
    WindowRecord* w = nullptr;
    ControlRecord* c = find_control(handle, &w);
    // Only native fields and areas become the focal face when they gain focus.
    if (!c || (c->kind != kKindField && c->kind != kKindArea)) return;
    Value before = focal_face();
    set_focal_face(c->face);
    // A face edited on a canvas loses its caret: show its window's canvases again.
    if (before.type == TypeCode::Object && !same_object(before, c->face) && w)
        for (ControlRecord* k = w->controls; k; k = k->next)
            if (k->handle && k->kind != kKindField && k->kind != kKindArea)
                backend().invalidate(k->handle);
}

void on_resized(platform::Handle window, int width, int height) {
    WindowRecord* w = find_window(window);
    // The resizing flag makes calls that arrive while controls are rebuilt return at once. Sizes
    // below 2 are ignored.
    if (!w || w->resizing || width < 2 || height < 2) return;
    const ViewWords& words = view_words();
    const Value* options = face_field(w->face, words.options);
    uint32_t resize = fold_of_symbol(intern("resize"));
    // Resizing is taken only when options is the word resize, or a block holding resize as a word
    // or lit-word.
    bool wanted = options && options->type == TypeCode::Word && fold_of(*options) == resize;
    if (options && options->type == TypeCode::Block) {
        for (int64_t i = 0; i < length_from_index(*options) && !wanted; ++i) {
            const Value& v = cells_at_index(*options)[i];
            wanted =
                (v.type == TypeCode::Word || v.type == TypeCode::LitWord) && fold_of(v) == resize;
        }
    }
    if (!wanted) return;
    Xy current = pair_field(w->face, words.size, {-1, -1});
    // An unchanged size sends no event.
    if (current.x == width && current.y == height) return;
    w->resizing = true;
    Value face = w->face, size, event;
    make_pair(size, width, height);
    set_face_field(face, words.size, size);
    make_event(event, "resize", size, Value{}, face, face, {});
    window_detect(face, event);
    if (w->handle) rebuild_controls(w);
    w->resizing = false;
}

void on_close_request(platform::Handle window) {
    WindowRecord* w = find_window(window);
    if (!w) return;
    sync_controls(w);
    Value face = w->face, event, offset;
    make_pair(offset, 0, 0);
    make_event(event, "close", offset, Value{}, face, face, {});
    // A detect that handles the close keeps the window open.
    if (window_detect(face, event)) return;
    // A window face shown in the screen pane is taken out of it, and the screen face is shown
    // again.
    if (in_screen_pane(face)) {
        remove_from_screen_pane(face);
        show_face(screen_face());
    }
    if (w->handle) destroy_window(w);
}

void on_destroyed(platform::Handle window) {
    WindowRecord* w = find_window(window);
    if (!w) return;
    // Handles are dropped from the index and cleared, since the native window is gone.
    for (ControlRecord* c = w->controls; c; c = c->next) {
        if (c->handle) index_control(c->handle, nullptr, nullptr);
        c->handle = 0;
    }
    w->handle = 0;
    // When the last window is gone, g_windows_open turns false, which ends the loops below.
    if (!any_window_handle()) g_windows_open = false;
}

void on_timer(platform::Handle window) {
    if (view_debug()) std::printf("[timer] wp=%u\n", 1u);
    if (g_alerts_open > 0) return;
    WindowRecord* w = find_window(window);
    if (!w) return;
    Value face = w->face;
    // Resets the per-tick face budget that serve_timers counts against.
    g_served = 0;
    serve_timers(face, 0);
}

void on_paint_window(platform::Handle window, platform::Painter& p, int width, int height) {
    if (WindowRecord* w = find_window(window))
        paint_window_background(w->face, p, 0, width, height, height);
}

void on_paint_canvas(platform::Handle canvas, platform::Painter& p, int width, int height) {
    WindowRecord* w = nullptr;
    ControlRecord* c = find_control(canvas, &w);
    if (!c) {
        // A canvas that no control record knows is painted flat grey.
        p.fill_rect(p.impl, 0, 0, width, height, {224, 224, 224});
        return;
    }
    paint_canvas(c, w, p, width, height);
}

void on_paint_button(platform::Handle button, platform::Painter& p, int width, int height,
                     bool pressed, bool disabled) {
    if (ControlRecord* c = find_control(button))
        paint_button(c, p, width, height, pressed, disabled);
}

// The order must follow the fields of platform::Callbacks.
const platform::Callbacks kCallbacks = {
    on_mouse,     on_key,   on_button_click, on_focus_in,     on_resized,      on_close_request,
    on_destroyed, on_timer, on_paint_window, on_paint_canvas, on_paint_button,
};

// ---- loops ------------------------------------------------------------------------------------

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void pump() {
    if (!platform::loaded() && !g_windows) return;  // nothing can be pending yet
    backend().pump();
    // Quit or halt kept during handlers is raised here, once back outside the window system's
    // frames.
    raise_deferred_quit();
}

// Waits in steps of at most 10 ms, pumping before each step. A 25 ms wait takes steps of about 10,
// 10 and 5.
void wait_ms(int64_t ms) {
    int64_t start = now_ms();
    for (;;) {
        pump();
        check_interrupt();  // Ctrl-C ends the wait at the next step
        int64_t left = ms - (now_ms() - start);
        if (left <= 0) return;
        int step = static_cast<int>(std::min<int64_t>(left, 10));
        // Until a window was shown there is no window system to wait on: just sleep.
        if (platform::loaded())
            backend().wait_event(step);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
}

// The pop-up of the screen pane: the last face whose feel has pop-detect, else the last
// face when there are at least two.
bool popup_face(Value& out) {
    const Value* pane = screen_pane();
    if (!pane) return false;
    int64_t n = length_from_index(*pane);
    for (int64_t i = n - 1; i >= 0; --i) {
        const Value& face = cells_at_index(*pane)[i];
        const Value* feel = face_field_of(face, view_words().feel, TypeCode::Object);
        if (feel && face_field(*feel, view_words().pop_detect)) {
            out = face;
            return true;
        }
    }
    // With no pop-detect feel, a single face in the pane is not a pop-up.
    if (n < 2) return false;
    out = cells_at_index(*pane)[n - 1];
    return out.type == TypeCode::Object;
}

void modal_loop() {
    if (!any_window_handle()) return;
    g_windows_open = true;
    for (;;) {
        pump();
        if (!g_windows_open || !any_window_handle()) {
            g_windows_open = false;
            return;
        }
        // Blocks until an event arrives; a quit kept during it is raised straight after.
        backend().wait_event(-1);
        raise_deferred_quit();
    }
}

void wait_block() {
    Value popup;
    if (popup_face(popup)) {
        while (any_window_handle() && in_screen_pane(popup)) wait_ms(10);
        return;
    }
    modal_loop();
}

}  // namespace

const platform::Callbacks& view_callbacks() {
    return kCallbacks;
}

const platform::Ops& backend() {
    // Whether the platform was loaded is taken before platform::ops, which loads it on first use.
    bool fresh = !platform::loaded();
    const platform::Ops& ops = platform::ops(kCallbacks);
    if (fresh) {
        // The screen face learns the real screen size once a window system is there.
        int width = 0, height = 0;
        ops.screen_size(&width, &height);
        Value screen = screen_face();
        if (screen.type == TypeCode::Object && width > 0 && height > 0) {
            Value size;
            // Each dimension is replaced on its own when too small. A report of 300x200 becomes
            // 1024x768, and 1920x200 becomes 1920x768.
            make_pair(size, width < 320 ? 1024 : width, height < 240 ? 768 : height);
            set_face_field(screen, view_words().size, size);
        }
    }
    return ops;
}

bool view_debug() {
    // The environment is read once per process.
    static const bool on = std::getenv("T2_VIEW_DEBUG") != nullptr;
    return on;
}

const Value* feel_handler(const Value& face, const FaceWord& word) {
    const Value* feel = face_field_of(face, view_words().feel, TypeCode::Object);
    if (!feel) return nullptr;
    const Value* handler = face_field(*feel, word);
    // A feel entry that is not a function or native counts as no handler.
    if (!handler || (handler->type != TypeCode::Function && handler->type != TypeCode::Native))
        return nullptr;
    return handler;
}

// `wait` itself lives with the ports; windows give it their event loop: a time to pump
// events for, what is pending now, and an empty block's wait for the windows to close.
void install_view_event_pump() {
    set_event_pump(EventPump{wait_ms, pump, wait_block});
}

// do-events: handles events until the windows are closed.
void native_do_events(Value& result, Value*, int) {
    make_none(result);
    g_windows_open = true;
    // Waits first and pumps after, so a quit kept during handlers is raised each round. The loop
    // ends when g_windows_open turns false or no window has a handle.
    while (g_windows_open && any_window_handle()) {
        backend().wait_event(-1);
        pump();
    }
    g_windows_open = any_window_handle();
}
