// Program entry: boot, banner, the command line, then one script, one --do line, the
// version or usage text, or the console. Everything runs on the interpreter thread; the
// process ends by returning from here, through quit or halt, or through an error that no
// trap point caught.
#include <pthread.h>

#include <csignal>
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
#include "host/interrupt.h"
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
// Returns the process exit code: 1 when the script ended in an error nothing caught.
int run_script(const char* path, char** args_begin, char** args_end) {
    Value header;
    make_none(header);
    Value body;
    scan_script_file(body, path, &header);
    if (header.type == TypeCode::Block) set_script_header(header);
    set_script_path(path);
    store_script_args(args_begin, args_end);
    bool failed = false;
    run_protected(body, &failed);
    return failed ? 1 : 0;
}

int run_do_line(const char* code) {
    Value block;
    scan_text(block, code);
    bool failed = false;
    run_protected(block, &failed);
    return failed ? 1 : 0;
}

// ---- the command line -------------------------------------------------------------

int run_command_line(int argc, char** argv) {
    if (argc <= 1) return run_console();
    install_interrupt_handler(InterruptMode::Script);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') return run_script(arg, argv + i + 1, argv + argc);
        bool has_next = i + 1 < argc;
        if (std::strcmp(arg, "-s") == 0) {
            if (!has_next) continue;
            return run_script(argv[i + 1], argv + i + 2,
                              argv + argc);  // even when it starts with '-'
        }
        if (std::strcmp(arg, "--do") == 0) {
            if (!has_next) continue;
            return run_do_line(argv[i + 1]);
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
                "  --do code run code\n"
                "-q (or --quiet) leaves out the banner line, so a script's output is only its "
                "own.\n");
            return 0;
        }
        // -q and --quiet were looked at before the banner; unknown options change nothing.
    }
    return 0;
}

bool is_quiet_option(const char* arg) {
    return std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0;
}

// Whether -q or --quiet comes among the options, that is before the script path, "-s"
// with its file or "--do" with its code: what follows those belongs to the script.
bool quiet_requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') return false;
        if (is_quiet_option(arg)) return true;
        if (std::strcmp(arg, "-s") == 0 || std::strcmp(arg, "--do") == 0) {
            if (i + 1 < argc) return false;
        }
    }
    return false;
}

struct HostRun {
    int argc;
    char** argv;
    int exit_code;
};

// Ctrl-C must reach the interpreter thread, so that a read it is blocked in (the line
// editor's, a sleep) returns: every other thread (the main one, the collector's) blocks it.
void set_sigint_blocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void host_main(void* p) {
    auto* run = static_cast<HostRun*>(p);
    set_sigint_blocked(false);
    try {
        boot_interpreter();
        bool quiet = quiet_requested(run->argc, run->argv);
        if (quiet) {
            Value yes;
            make_logic(yes, true);
            set_existing_field(object_field(system_object(), "options"), "quiet", yes);
        } else {
            std::printf("TAVOK 2 clone -- %s (%s)\n", kVersion, kBuildTag);
        }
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
    set_sigint_blocked(true);  // inherited by every thread started from here
    gc_start();
    if (int written = write_image_if_requested(); written >= 0) return written;
    HostRun run{argc, argv, 0};
    run_on_interpreter_stack(host_main, &run);
    std::fflush(stdout);
    return run.exit_code;
}
