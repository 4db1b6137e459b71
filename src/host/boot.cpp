// The boot sequence. Each step completes before the next; after boot the global context
// is current.
#include "host/boot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/native_table.h"
#include "core/series.h"
#include "core/symbols.h"
#include "host/boot_texts.h"
#include "image/image.h"
#include "natives/series/series_natives.h"
#include "text/prescanned.h"
#include "text/scanner.h"
#include "text/script_file.h"
#include "view/view_natives.h"

namespace {

// Datatype words beyond the datatypes themselves: pseudo-types and families, each
// standing for one representative code.
struct TypeAlias {
    const char* word;
    TypeCode code;
};
// Each alias word becomes a global datatype value for its code, so several words share one
// datatype and the value alone cannot tell an alias from the real type; none of these words enter
// the `datatypes` block.
const TypeAlias kTypeAliases[] = {
    {"series!", TypeCode::Block},
    {"number!", TypeCode::Integer},
    {"any-type!", TypeCode::None},
    {"event!", TypeCode::None},
    {"port!", TypeCode::None},
    {"end!", TypeCode::None},
    {"any-string!", TypeCode::String},
    {"hash!", TypeCode::Block},
    {"list!", TypeCode::Block},
    {"map!", TypeCode::Block},
    {"symbol!", TypeCode::Word},
    {"typeset!", TypeCode::Block},
    {"action!", TypeCode::Native},
    {"any-block!", TypeCode::Block},
    {"any-function!", TypeCode::Function},
};

// Covers every code from 0 through Struct; codes past Struct get no global word. The loop runs
// before the alias loop, so an alias spelled like a type name would replace that type's global.
void register_datatypes() {
    Value all;
    make_block(all, 41);
    for (int c = 0; c <= static_cast<int>(TypeCode::Struct); ++c) {
        Value dt;
        make_datatype(dt, static_cast<TypeCode>(c));
        set_global(type_name(static_cast<TypeCode>(c)), dt);
        append_cell(series_of(all), dt);
    }
    for (const TypeAlias& alias : kTypeAliases) {
        Value dt;
        make_datatype(dt, alias.code);
        set_global(alias.word, dt);
    }
    set_global("datatypes", all);
}

// A 256-bit set holding the bits of the given characters.
void bitset_of(Value& out, std::string_view chars) {
    Series* s = new_series(SeriesKind::Bytes, 32);
    set_length(s, 32);
    // Cleared first so that only the given characters end up set; a duplicate character just sets
    // the same bit again.
    std::memset(s->data.bytes, 0, 32);
    for (unsigned char c : chars) s->data.bytes[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    make_series_value(out, TypeCode::Bitset, s);
}

void set_char(const char* name, uint8_t c) {
    Value v;
    make_char(v, c);
    set_global(name, v);
}

void set_bitset(const char* name, std::string_view chars) {
    Value v;
    bitset_of(v, chars);
    set_global(name, v);
}

void register_constants() {
    Value v;
    make_logic(v, true);
    set_global("true", v);
    make_logic(v, false);
    set_global("false", v);
    make_none(v);
    set_global("none", v);
    set_char("newline", '\n');
    set_char("tab", '\t');
    set_char("space", ' ');
    make_string(v, "\r\n");
    set_global("crlf", v);

    const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* lower = "abcdefghijklmnopqrstuvwxyz";
    std::string letters = std::string(upper) + lower;
    set_bitset("digit", "0123456789");
    set_bitset("alpha", letters);
    set_bitset("letter", letters);
    set_bitset("upper", upper);
    set_bitset("lower", lower);
    set_bitset("hex", "0123456789ABCDEFabcdef");
    set_bitset("whitespace", " \t\r\n");
    std::string punct;
    // Codes 33 to 126 that are neither digits nor letters. The range starts above 0, so strchr
    // never matches the terminating NUL of its search strings.
    for (int c = 33; c < 127; ++c)
        if (!std::strchr("0123456789", c) && !std::strchr(letters.c_str(), c)) punct += char(c);
    set_bitset("punct", punct);
    set_bitset("crlf-chars", "\r\n");
}

// Scans a literal written in source form (tuples, dates).
void scanned(Value& out, const char* text) {
    Value block;
    scan_text(block, text);
    out = series_of(block)->data.cells[0];
}

void add_field(Context* ctx, const char* name, const Value& v) {
    add_word(ctx, intern(name), v);
}

// Null for a null pointer or a non-object value, so chained field_object calls stop quietly at the
// first missing link.
Context* object_context(const Value* v) {
    return v && v->type == TypeCode::Object ? v->p.ptr.context : nullptr;
}

Context* field_object(Context* ctx, const char* name) {
    return ctx ? object_context(find_slot(ctx, intern(name))) : nullptr;
}

// A first system object for the natives text to run against. Its options and standard are none
// here, so field_object on standard yields null until the boot texts set it.
void make_preliminary_system() {
    Context* sys = new_context(nullptr);
    Value v;
    make_tuple(v, 2, 7, 8, 255);
    add_field(sys, "version", v);
    make_word(v, TypeCode::Word, "core");
    add_field(sys, "product", v);
    make_tuple(v, 0, 3, 1, 255);
    add_field(sys, "platform", v);
    make_none(v);
    add_field(sys, "options", v);
    add_field(sys, "standard", v);
    make_object(v, sys);
    set_global("system", v);
}

// system/words, system/script and system/options, as every script sees them.
void complete_system(Context* sys) {
    Value v;
    // system/words is an object over the global context itself.
    make_object(v, g_global);
    set_slot(sys, intern("words"), v);

    Context* script = new_context(g_global);
    make_text(v, TypeCode::File, "./");
    add_field(script, "path", v);
    make_block(v);
    add_field(script, "args", v);
    make_string(v, "Untitled");
    add_field(script, "title", v);
    Context* standard = field_object(sys, "standard");
    // The header comes from system/standard/script when the boot texts defined it; otherwise it is
    // none.
    Value* header = standard ? find_slot(standard, intern("script")) : nullptr;
    if (header)
        v = *header;
    else
        make_none(v);
    add_field(script, "header", v);
    make_none(v);
    add_field(script, "parent", v);
    make_object(v, script);
    set_slot(sys, intern("script"), v);

    Context* options = new_context(g_global);
    make_none(v);
    add_field(options, "boot", v);
    make_string(v, "./");
    add_field(options, "home", v);
    make_block(v);
    add_field(options, "args", v);
    make_none(v);
    add_field(options, "script", v);
    make_logic(v, false);
    add_field(options, "quiet", v);
    // mold reads the binary base here; the boot library's options object carries it too.
    make_integer(v, 16);
    add_field(options, "binary-base", v);
    make_object(v, options);
    set_slot(sys, intern("options"), v);
}

// Runs after complete_system and overwrites version and product. It adds core and build, scanned
// from source text so that they are the tuple and the date the scanner makes. Each listed standard
// field is copied to a global word of the same name, but only when that field exists.
void patch_system(Context* sys) {
    Value v;
    scanned(v, "2.7.8.3.1");
    set_slot(sys, intern("version"), v);
    scanned(v, "2.7.8");
    set_slot(sys, intern("core"), v);
    scanned(v, "1-Jan-2011/16:39:07-8:00");
    set_slot(sys, intern("build"), v);
    make_word(v, TypeCode::Word, "Vazi");
    set_slot(sys, intern("product"), v);
    Context* standard = field_object(sys, "standard");
    for (const char* name : {"face", "feel", "error", "port", "para", "font", "sound"}) {
        Value* field = standard ? find_slot(standard, intern(name)) : nullptr;
        if (field) set_global(name, *field);
    }
}

// Runs after patch_system. It replaces the global face and feel, and standard's face and feel when
// standard exists, with these defaults. With sys null it still sets the two globals.
void make_default_face(Context* sys) {
    Value none, v;
    make_none(none);
    Context* feel = new_context(g_global);
    for (const char* name : {"detect", "over", "engage", "redo"}) add_field(feel, name, none);
    Value feel_value;
    make_object(feel_value, feel);

    Context* face = new_context(g_global);
    make_block(v);
    add_field(face, "pane", v);
    add_field(face, "feel", feel_value);
    make_pair(v, 0, 0);
    add_field(face, "offset", v);
    make_pair(v, 100, 100);
    add_field(face, "size", v);
    make_string(v, "");
    add_field(face, "text", v);
    make_tuple(v, 0, 0, 0, 255);
    add_field(face, "color", v);
    for (const char* name :
         {"image", "draw", "effect", "font", "para", "edge", "data", "rate", "actors"})
        add_field(face, name, none);
    for (const char* name : {"options", "flags", "state"}) {
        make_block(v);
        add_field(face, name, v);
    }
    for (const char* name : {"edge", "parent", "action", "alt-action"}) add_field(face, name, none);
    Value face_value;
    make_object(face_value, face);

    set_global("face", face_value);
    set_global("feel", feel_value);
    Context* standard = field_object(sys, "standard");
    if (standard) {
        set_slot(standard, intern("face"), face_value);
        set_slot(standard, intern("feel"), feel_value);
    }
}

const BootText* find_boot_text(const char* name) {
    // A linear scan that stops at the terminating row whose name is null.
    for (const BootText* t = kBootTexts; t->name; ++t)
        if (std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// The block of a boot text: its prescanned form when the build made one from this text,
// else the text scanned now. Both give the same block.
bool scan_boot_text(Value& out, const char* name) {
    const BootText* text = find_boot_text(name);
    if (!text) return false;
    // The prescanned form is used only when one matches both the name and the hash and reads back;
    // any other outcome falls back to scanning the text.
    const PrescannedText* form = find_prescanned(prescanned_texts(), text->name, text->hash);
    if (form && read_prescanned(out, form->form, form->size)) return true;
    scan_text(out, std::string_view(text->text, text->length));
    return true;
}

// The natives text is one block whose first four sections are evaluated.
void run_natives_text() {
    Value outer, result;
    if (!scan_boot_text(outer, "natives")) return;
    do_block(result, outer);
    // Evaluating the outer text must yield a block; otherwise no section runs.
    if (result.type != TypeCode::Block) return;
    // Bounded both by four and by the values left from the block's index, so a shorter block runs
    // what it has; values that are not blocks are skipped.
    for (int64_t i = 0; i < 4 && i < length_from_index(result); ++i) {
        Value section = cells_at_index(result)[i];
        if (section.type != TypeCode::Block) continue;
        Value ignored;
        do_block(ignored, section);
    }
}

void run_library_text(const char* name) {
    Value block, ignored;
    // No trap here: a script error in a library text propagates to the caller, unlike run_module.
    if (scan_boot_text(block, name)) do_block(ignored, block);
}

void restore_natives(std::initializer_list<const char*> names) {
    for (const char* name : names) restore_native(name);
}

// The screen face's size, for layouts made before any window opens.
void set_screen_size() {
    // Follows system/view/screen-face; any missing link leaves everything untouched.
    Context* sys = object_context(global_slot("system"));
    Context* view = field_object(sys, "view");
    Context* screen = field_object(view, "screen-face");
    if (!screen) return;
    Value size;
    make_pair(size, 1024, 768);
    set_slot(screen, intern("size"), size);
}

void run_extra_module() {
    const char* path = std::getenv("T2_EXTRA_MODULE");
    // Both an unset and an empty variable mean no extra module.
    if (!path || !*path) return;
    // A file that cannot be read raises cannot-open with no trap point, which ends the
    // process with exit code 1.
    Value block;
    // Scanning happens outside run_module's trap, so only evaluation errors are reported as a
    // stopped module.
    scan_script_file(block, path);
    run_module(path, block);
}

}  // namespace

bool run_module(const char* name, const Value& block) {
    bool ok = true;
    try {
        // The scope lives inside the try, so it has ended before either handler prints. Exceptions
        // other than these two pass through.
        TrapScope scope;
        Value ignored;
        do_block(ignored, block);
    } catch (const ScriptError&) {
        // stdout is flushed first so that output already printed appears before the message.
        std::fflush(stdout);
        std::fprintf(stderr, "** module %s stopped: %s %s %s\n", name, g_error.id.c_str(),
                     g_error.arg1.c_str(), g_error.arg2.c_str());
        ok = false;
    } catch (const ThrowSignal&) {
        std::fflush(stdout);
        std::fprintf(stderr, "** module %s stopped: no-catch  \n", name);
        ok = false;
    }
    // Cleared on every outcome, so a break, return or exit inside the module goes no further.
    g_stop = Stop::None;
    return ok;
}

void boot_run_independent() {
    // The global context is made and current before natives, datatypes and constants are
    // registered into it. The preliminary system must exist before the natives text runs.
    g_global = new_context(nullptr, 1024);
    g_current = g_global;
    g_stop = Stop::None;
    register_natives();
    register_datatypes();
    register_constants();
    install_view_event_pump();
    make_preliminary_system();

    run_natives_text();
    restore_natives({"forall", "forskip", "round"});
    attach_series_intrinsics();

    Context* sys = object_context(global_slot("system"));
    if (sys) {
        // Only after the natives text, which is where system/standard can come from;
        // complete_system must precede patch_system.
        complete_system(sys);
        patch_system(sys);
    }
    // Called even when sys is null; make_default_face then skips standard.
    make_default_face(sys);

    for (const char* name : {"mezzanine", "protocols", "graphics", "draw", "view"})
        run_library_text(name);
    // Any value of the variable, even an empty one, skips the desktop texts.
    if (!std::getenv("T2_SKIP_VIEW")) {
        // The desktop text comes in parts: general words, the layout dialect, the feels
        // and access objects, text editing, the master style sheet built with them, then
        // the requesters and the desktop application.
        for (const char* name :
             {"desktop", "vid", "styles", "textedit", "sheet", "requesters", "viewtop"}) {
            Value desktop;
            // Each part runs under its own trap, so a failing part is reported and the next part
            // still runs.
            if (scan_boot_text(desktop, name) && desktop.type == TypeCode::Block)
                run_module("Vazi Desktop", desktop);
        }
        restore_natives({"alert", "unview", "request-file"});
    }
    set_screen_size();
    // This list repeats round, forall and forskip from the earlier call, because the library texts
    // have run in between.
    restore_natives({"round", "forall", "forskip", "exists?", "rename", "delete", "with", "size?",
                     "dir?", "make-dir", "clean-path", "split-path", "dirize", "suffix?", "apply"});
    // The texts may have changed the current context, and after boot the global one must be
    // current.
    g_current = g_global;
}

void boot_for_image() {
    // A named variable would make the image depend on the run, so the process exits with code 1
    // before booting.
    if (const char* name = boot_changing_variable()) {
        std::fprintf(stderr, "image: %s changes the boot; no image is written with it set\n", name);
        std::exit(1);
    }
    boot_run_independent();
    run_extra_module();
}

namespace {

// Any exception leaves *written false, so write_image_if_requested returns 1.
void write_image(void* p) {
    auto* written = static_cast<bool*>(p);
    try {
        *written = write_boot_image(std::getenv("T2_WRITE_IMAGE"), boot_for_image);
    } catch (...) {
        std::fprintf(stderr, "image: the boot ended in an error\n");
    }
}

}  // namespace

int write_image_if_requested() {
    const char* path = std::getenv("T2_WRITE_IMAGE");
    if (!path || !*path) return -1;
    bool written = false;
    // The boot is run on the interpreter stack; the result comes back through the flag.
    run_on_interpreter_stack(write_image, &written);
    return written ? 0 : 1;
}

void boot_interpreter() {
    // Either path leaves the run-independent boot done. The "run" text and the extra module always
    // follow it, so neither is taken from the image here.
    if (!restore_boot_image()) boot_run_independent();
    // What depends on the run: the environment's words, and an extra module it names.
    run_library_text("run");
    run_extra_module();
    g_current = g_global;
}
