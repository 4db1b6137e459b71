// The script runner (run_protected), the interactive console loop, and quit and halt.
// Lines typed at a terminal go through the line editor when it is built in; lines from a
// pipe or a file are read plainly, so scripted sessions see exactly what they send. An
// entry that leaves a block, paren or braced string open continues on the next lines.
#include "host/console.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/shared_library.h"
#include "host/host_natives.h"
#include "host/interrupt.h"
#include "text/mold.h"
#include "text/scanner.h"
#include "text/source_origin.h"

#ifdef TAVOK_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

// One read takes at most this many characters, the newline included; a longer line
// arrives in pieces and each piece is evaluated as a line of its own.
constexpr int kLineBuffer = 8192;
// The location line shows at most this much of the code near the error.
constexpr size_t kNearWidth = 72;

// The code of the line that holds position `at` of `s` (the values from the one that
// starts the line, a few at most, up to the next line), molded and cut to one line.
std::string code_near(const Series* s, int64_t at) {
    const Value* cells = s->data.cells;
    int64_t from = at;
    while (from > 0 && from > at - 3 && !(cells[from].flags & kFlagNewLine)) --from;
    std::string text;
    for (int64_t i = from; i < s->length && text.size() <= kNearWidth; ++i) {
        if (i > at && (cells[i].flags & kFlagNewLine)) break;
        if (!text.empty()) text += ' ';
        text += mold_to_text(cells[i], MoldMode::Mold);
    }
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() > kNearWidth) text = text.substr(0, kNearWidth - 3) + "...";
    return text;
}

// "** Near: file, line n: code" for the term the error came from, when its block was
// scanned from a file.
void print_location() {
    const Series* s = g_last_eval.series;
    std::string file;
    int line = 0;
    if (!s || !source_place(s, g_last_eval.position, &file, &line)) return;
    std::fprintf(stderr, "** Near: %s, line %d: %s\n", file.c_str(), line,
                 code_near(s, g_last_eval.position).c_str());
}

}  // namespace

void print_script_error() {
    // Results already printed should appear before the error when both streams share a
    // terminal or a log.
    std::fflush(stdout);
    if (g_error.id == "interrupted") {
        std::fputs("** Interrupted\n", stderr);
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "** Script error: %s %s %s\n", g_error.id.c_str(),
                 g_error.has_arg1 ? g_error.arg1.c_str() : "",
                 g_error.has_arg2 ? g_error.arg2.c_str() : "");
    print_location();
    std::fflush(stderr);
}

Value run_protected(const Value& block, bool* failed) {
    Value result;
    make_none(result);
    if (failed) *failed = false;
    {
        TrapScope scope;  // restores the current context and the catch chain
        try {
            do_block(result, block);
        } catch (const ScriptError&) {
            print_script_error();
            make_none(result);
            if (failed) *failed = true;
        } catch (const std::bad_alloc&) {
            record_no_memory();
            print_script_error();
            make_none(result);
            if (failed) *failed = true;
        } catch (const ThrowSignal&) {
            // A throw that found no catch on its way out is the no-catch error.
            g_error = ErrorState{};
            g_error.id = "no-catch";
            print_script_error();
            make_none(result);
            if (failed) *failed = true;
        }
    }
    // A break, return or exit at top level ends only this run.
    g_stop = Stop::None;
    return result;
}

// ---- reading lines --------------------------------------------------------------------

namespace {

#ifdef TAVOK_HAVE_LIBEDIT
// The line editor's functions, from its library, opened when a console starts on a
// terminal; null when it cannot be opened.
struct LineEditor {
    decltype(&readline) read_line;
    decltype(&add_history) remember;
    decltype(&read_history) load_history;
    decltype(&write_history) save_history;
    decltype(&stifle_history) limit_history;
};

SharedLibrary& editor_library() {
    static SharedLibrary library(TAVOK_LIBEDIT_SONAME);
    return library;
}

template <typename T>
T* library_variable(const char* name) {
    return reinterpret_cast<T*>(editor_library().function<void>(name));
}

LineEditor* open_line_editor() {
    SharedLibrary& library = editor_library();
    static LineEditor editor;
    static const bool opened = library.load(editor.read_line, "readline") &&
                               library.load(editor.remember, "add_history") &&
                               library.load(editor.load_history, "read_history") &&
                               library.load(editor.save_history, "write_history") &&
                               library.load(editor.limit_history, "stifle_history");
    return opened ? &editor : nullptr;
}

// The history file, in the user's data folder ($XDG_DATA_HOME, else ~/.local/share),
// created when missing; empty when there is no such folder.
std::string history_path() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return "";
    }
    std::string dir = base + "/tavok-view";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir + "/history";
}

// Whether lines come through the editor: when standard input and output are both a
// terminal (with output redirected it would write its control sequences into the file)
// and its library can be opened. The first call sets it up: the terminal's character set
// (without one, bytes past ASCII typed at the terminal would be dropped) and the history.
LineEditor* terminal_editor() {
    static LineEditor* editor = []() -> LineEditor* {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
        LineEditor* e = open_line_editor();
        if (!e) return nullptr;
        const char* ctype = std::setlocale(LC_CTYPE, "");
        if (!ctype || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
        // Ctrl-C reaches the interpreter's own handler, which ends the read.
        if (int* catch_signals = library_variable<int>("rl_catch_signals")) *catch_signals = 0;
        e->limit_history(1000);
        std::string path = history_path();
        if (!path.empty()) e->load_history(path.c_str());
        return e;
    }();
    return editor;
}
#endif

}  // namespace

LineRead console_read_line(const char* prompt, std::string& line) {
    line.clear();
    std::fflush(stdout);
#ifdef TAVOK_HAVE_LIBEDIT
    if (LineEditor* editor = terminal_editor()) {
        char* text = editor->read_line(prompt);
        // Ctrl-C at the prompt either ends the read with no line, or clears the line and
        // lets editing go on, so a line given back is one typed after it.
        bool interrupted = g_interrupt_pending;
        clear_interrupt();
        if (!text) {
            if (!interrupted) return LineRead::End;
            std::fputc('\n', stdout);
            return LineRead::Interrupted;
        }
        LineRead kind = interrupted ? LineRead::LineAfterInterrupt : LineRead::Line;
        line = text;
        std::free(text);
        if (!line.empty()) {
            editor->remember(line.c_str());
            std::string path = history_path();
            if (!path.empty()) editor->save_history(path.c_str());
        }
        line.push_back('\n');
        return kind;
    }
#endif
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    char buffer[kLineBuffer];
    for (;;) {
        if (std::fgets(buffer, sizeof buffer, stdin)) break;
        if (g_interrupt_pending && !std::feof(stdin)) {
            clear_interrupt();
            std::clearerr(stdin);
            std::fputc('\n', stdout);
            return LineRead::Interrupted;
        }
        return LineRead::End;
    }
    line.assign(buffer, std::strlen(buffer));
    return LineRead::Line;
}

namespace {

// Runs one console entry and prints its result when it has one.
void run_console_entry(std::string_view text) {
    Value block;
    scan_text(block, text);
    clear_interrupt();  // a Ctrl-C typed while no evaluation ran stops nothing
    Value result = run_protected(block);
    if (result.type == TypeCode::None || result.type == TypeCode::Unset) return;
    std::string molded = mold_to_text(result, MoldMode::Mold);
    std::fputs("== ", stdout);
    std::fwrite(molded.data(), 1, molded.size(), stdout);
    std::fputc('\n', stdout);
}

// Whether `text` ends inside a block, paren or braced string.
bool leaves_value_open(std::string_view text) {
    Value block;
    ScanReport report;
    scan_text(block, text, nullptr, &report);
    return report.unclosed != std::string_view::npos;
}

// Splits an edited line into the pieces a fixed-buffer read would give (each ends at a
// NUL the way a C-string read would).
void pieces_of(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    for (size_t at = 0; at < line.size(); at += kLineBuffer - 1) {
        std::string piece = line.substr(at, kLineBuffer - 1);
        out.emplace_back(piece.c_str());
    }
}

}  // namespace

int run_console() {
    install_interrupt_handler(InterruptMode::Console);
    std::string entry;  // the text so far of an entry that continues over several lines
    std::string line;
    std::vector<std::string> pieces;
    for (;;) {
        LineRead got = console_read_line(entry.empty() ? ">> " : ".. ", line);
        if (got == LineRead::Interrupted || got == LineRead::LineAfterInterrupt) {
            entry.clear();  // Ctrl-C drops the line and any lines it continued
            if (got == LineRead::Interrupted) continue;
        }
        if (got == LineRead::End) {
            // What was typed before the end still runs, closed where the text ends.
            if (!entry.empty()) run_console_entry(entry);
            return 0;
        }
        pieces_of(line, pieces);
        for (const std::string& piece : pieces) {
            if (entry.empty() && (piece.empty() || piece[0] == '\n')) continue;
            entry += piece;
            if (leaves_value_open(entry)) continue;
            run_console_entry(entry);
            entry.clear();
        }
    }
}

// ---- input ------------------------------------------------------------------------

namespace {

// One line of standard input read plainly, however long, without its line end; false at
// the end of input with nothing read.
bool read_plain_line(std::string& line) {
    line.clear();
    char buffer[kLineBuffer];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line.append(buffer, std::strlen(buffer));
        if (!line.empty() && line.back() == '\n') break;
    }
    if (line.empty()) {
        if (g_interrupt_pending) check_interrupt();  // Ctrl-C while waiting
        return false;
    }
    if (line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

// read-line prompt: the next line of standard input without its line end, or none at the
// end of input. At a terminal it goes through the line editor, which shows the prompt;
// otherwise the prompt is printed as it is. Ctrl-C while it waits is the interrupt.
void native_read_line(Value& result, Value* args, int) {
    std::string prompt;
    if (args[0].type == TypeCode::String) prompt = std::string(text_from_index(args[0]));
    std::string line;
#ifdef TAVOK_HAVE_LIBEDIT
    if (terminal_editor()) {
        LineRead got = console_read_line(prompt.c_str(), line);
        if (got == LineRead::Interrupted) {
            request_interrupt();
            check_interrupt();
        }
        if (got == LineRead::End) {
            make_none(result);
            return;
        }
        if (!line.empty() && line.back() == '\n') line.pop_back();
        make_string(result, line);
        return;
    }
#endif
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    if (!read_plain_line(line)) {
        make_none(result);
        return;
    }
    make_string(result, line);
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
