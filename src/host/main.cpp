// Program entry: boot, banner, the command line, then one script, one --do line, the
// version or usage text, or the console. Everything runs on the interpreter thread; the
// process ends by returning from here, through quit or halt, or through an error that no
// trap point caught.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "host/boot.h"
#include "host/console.h"
#include "text/scanner.h"
#include "text/script_file.h"

namespace {

constexpr const char* kVersion = "2.7.8.3.1";
constexpr const char* kBuildTag = "radu13-2026-11-10";

// ---- the system object ----------------------------------------------------------

// The object held by field `name` of `object`, or null when either is not an object.
Context* object_field(Context* object, std::string_view name) {
    if (!object) return nullptr;
    Value* slot = find_slot(object, intern(name));
    if (!slot || slot->type != TypeCode::Object) return nullptr;
    return slot->p.ptr.context;
}

Context* system_object() {
    Value* slot = g_global ? global_slot("system") : nullptr;
    if (!slot || slot->type != TypeCode::Object) return nullptr;
    return slot->p.ptr.context;
}

// Sets field `name` of `object` when the object has that field.
void set_existing_field(Context* object, std::string_view name, const Value& v) {
    if (!object) return;
    Value* slot = find_slot(object, intern(name));
    if (slot) *slot = v;
}

// The arguments after the script path reach the script as blocks of strings in
// system/script/args and system/options/args (each its own block).
void store_script_args(char** first, char** end) {
    Context* system = system_object();
    for (const char* holder : {"script", "options"}) {
        Value args;
        make_block(args, end - first);
        for (char** a = first; a < end; ++a) {
            Value text;
            make_string(text, *a);
            append_cell(series_of(args), text);
        }
        set_existing_field(object_field(system, holder), "args", args);
    }
}

// ---- running a script -------------------------------------------------------------

// A file that cannot be read raises cannot-open; at this point no trap exists, so that
// ends the process. The script's directory becomes the base for its relative names.
void run_script(const char* path, char** args_begin, char** args_end) {
    Value header;
    make_none(header);
    Value body;
    scan_script_file(body, path, &header);
    if (header.type == TypeCode::Block) set_script_header(header);
    set_script_path(path);
    store_script_args(args_begin, args_end);
    run_protected(body);
}

void run_do_line(const char* code) {
    Value block;
    scan_text(block, code);
    run_protected(block);
}

// ---- the command line -------------------------------------------------------------

int run_command_line(int argc, char** argv) {
    if (argc <= 1) return run_console();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            run_script(arg, argv + i + 1, argv + argc);
            return 0;
        }
        bool has_next = i + 1 < argc;
        if (std::strcmp(arg, "-s") == 0) {
            if (!has_next) continue;
            run_script(argv[i + 1], argv + i + 2, argv + argc);  // even when it starts with '-'
            return 0;
        }
        if (std::strcmp(arg, "--do") == 0) {
            if (!has_next) continue;
            run_do_line(argv[i + 1]);
            return 0;
        }
        if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            std::printf("TAVOK/Vazi %s (%s)\n", kVersion, kBuildTag);
            return 0;
        }
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::printf(
                "Usage: tavok-view [options] [script]\n"
                "  -s file   run script\n"
                "  -q        quiet\n"
                "  --do code run code\n");
            return 0;
        }
        // -q, --quiet and unknown options change nothing.
    }
    return 0;
}

struct HostRun {
    int argc;
    char** argv;
    int exit_code;
};

void host_main(void* p) {
    auto* run = static_cast<HostRun*>(p);
    try {
        boot_interpreter();
        std::printf("TAVOK 2 clone -- %s (%s)\n", kVersion, kBuildTag);
        run->exit_code = run_command_line(run->argc, run->argv);
    } catch (const QuitSignal& quit) {
        run->exit_code = quit.code;
    } catch (const ScriptError&) {
        print_script_error();  // the error reached the top with no trap point
        run->exit_code = 1;
    } catch (const ThrowSignal&) {
        g_error = ErrorState{};
        g_error.id = "no-catch";
        print_script_error();  // the error reached the top with no trap point
        run->exit_code = 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    gc_start();
    HostRun run{argc, argv, 0};
    run_on_interpreter_stack(host_main, &run);
    std::fflush(stdout);
    return run.exit_code;
}
