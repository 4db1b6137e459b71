// The script runner (run_protected), the interactive console loop, and quit and halt.
// Lines typed at a terminal go through the line editor when it is built in; lines from a
// pipe or a file are read plainly, so scripted sessions see exactly what they send.
#include "host/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/call.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/shared_library.h"
#include "host/host_natives.h"
#include "text/mold.h"
#include "text/scanner.h"

#ifdef TAVOK_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

// One read takes at most this many characters, the newline included; a longer line
// arrives in pieces and each piece is evaluated as a line of its own.
constexpr int kLineBuffer = 8192;

}  // namespace

void print_script_error() {
    // Results already printed should appear before the error when both streams share a
    // terminal or a log.
    std::fflush(stdout);
    std::fprintf(stderr, "** Script error: %s %s %s\n", g_error.id.c_str(),
                 g_error.has_arg1 ? g_error.arg1.c_str() : "",
                 g_error.has_arg2 ? g_error.arg2.c_str() : "");
    std::fflush(stderr);
}

Value run_protected(const Value& block) {
    Value result;
    make_none(result);
    {
        TrapScope scope;  // restores the current context and the catch chain
        try {
            do_block(result, block);
        } catch (const ScriptError&) {
            print_script_error();
            make_none(result);
        } catch (const ThrowSignal&) {
            // A throw that found no catch on its way out is the no-catch error.
            g_error = ErrorState{};
            g_error.id = "no-catch";
            print_script_error();
            make_none(result);
        }
    }
    // A break, return or exit at top level ends only this run.
    g_stop = Stop::None;
    return result;
}

namespace {

// Scans one line, runs it and prints its result when it has one.
void run_console_line(std::string_view line) {
    if (line.empty() || line[0] == '\n') return;
    Value block;
    scan_text(block, line);
    Value result = run_protected(block);
    if (result.type == TypeCode::None || result.type == TypeCode::Unset) return;
    std::string text = mold_to_text(result, MoldMode::Mold);
    std::fputs("== ", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void prompt() {
    std::fputs(">> ", stdout);
    std::fflush(stdout);
}

// Lines from a pipe or a file: fgets into the fixed buffer, so an over-long line is
// taken in pieces of at most kLineBuffer - 1 characters.
int run_plain_console() {
    char buffer[kLineBuffer];
    for (;;) {
        prompt();
        if (!std::fgets(buffer, sizeof buffer, stdin)) return 0;
        run_console_line(std::string_view(buffer, std::strlen(buffer)));
    }
}

#ifdef TAVOK_HAVE_LIBEDIT
// The line editor's functions, from its library, opened when a console starts on a
// terminal; null when it cannot be opened.
struct LineEditor {
    decltype(&readline) read_line;
    decltype(&add_history) remember;
};

bool open_line_editor(LineEditor* editor) {
    static SharedLibrary library(TAVOK_LIBEDIT_SONAME);
    return library.load(editor->read_line, "readline") &&
           library.load(editor->remember, "add_history");
}

// Lines from a terminal: the line editor with history. The edited line is cut into the
// same pieces a plain read would give, so both paths evaluate the same texts.
int run_edited_console(const LineEditor& editor) {
    for (;;) {
        std::fflush(stdout);
        char* line = editor.read_line(">> ");
        if (!line) {
            std::fputc('\n', stdout);  // leave the shell's prompt on a line of its own
            return 0;
        }
        if (line[0] != '\0') editor.remember(line);
        std::string text(line);
        std::free(line);
        text.push_back('\n');
        for (size_t at = 0; at < text.size(); at += kLineBuffer - 1) {
            // Each piece ends at a NUL the way a C-string read would.
            std::string piece = text.substr(at, kLineBuffer - 1);
            run_console_line(std::string_view(piece.c_str()));
        }
    }
}
#endif

}  // namespace

int run_console() {
#ifdef TAVOK_HAVE_LIBEDIT
    // The editor draws on the terminal; with output redirected it would write its
    // control sequences into the file, so it is used only when both ends are a terminal.
    // Without the editor's library, the plain console serves.
    LineEditor editor;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && open_line_editor(&editor))
        return run_edited_console(editor);
#endif
    return run_plain_console();
}

// ---- quit and halt --------------------------------------------------------------

namespace {

// The exit code a quit value asks for: an integer (a decimal is truncated); anything
// else means success.
int exit_code_of(const Value& v) {
    if (v.type == TypeCode::Integer) return static_cast<int>(v.p.i);
    if (v.type == TypeCode::Decimal) return static_cast<int>(v.p.d);
    return 0;
}

}  // namespace

// quit ends the process. The boot library gives it a /return refinement whose value is
// the exit code; without it (or with the table's one-argument spec) the code is 0.
void native_quit(Value&, Value* args, int) {
    int code = 0;
    if (refinement_given(args, "return")) code = exit_code_of(refinement_arg(args, "return"));
    throw QuitSignal{code};
}

void native_halt(Value&, Value*, int) {
    throw QuitSignal{0};
}
