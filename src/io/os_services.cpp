// Operating-system services: starting a new interpreter on a script (launch), opening a
// document or URL with the desktop's opener (run), and environment variables.
// Every process is started from an argument vector, never through a shell, so a name with
// spaces, quotes or shell characters reaches the child as the one argument it is. None of
// these natives raises an error: what cannot be started is left alone.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/series.h"
#include "io/io_natives.h"
#include "text/mold.h"

extern char** environ;

namespace {

// launch and run hand on at most this much of their argument.
constexpr size_t kMaxCommandText = 2040;

// The text a native works with: the characters of a string, file or URL from its
// position, the formed text of any other value.
std::string argument_text(const Value& v) {
    if (v.type == TypeCode::String || v.type == TypeCode::File || v.type == TypeCode::Url)
        return std::string(text_from_index(v));
    return mold_to_text(v, MoldMode::Form);
}

std::string command_text(const Value& v) {
    std::string text = argument_text(v);
    if (text.size() > kMaxCommandText) text.resize(kMaxCommandText);
    return text;
}

// The system cannot take an argument with a NUL byte inside: it would end the text early
// and name something else.
bool passable(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

// Children started here are not waited for. The ones that have ended are collected once
// the list has doubled since the last collection, so finished children do not pile up as
// zombies while each start costs a constant number of waits however many children are
// still running.
std::vector<pid_t>& started_children() {
    static std::vector<pid_t> children;
    return children;
}

void collect_ended_children() {
    static size_t collect_at = 16;
    std::vector<pid_t>& children = started_children();
    if (children.size() < collect_at) return;
    size_t kept = 0;
    for (pid_t pid : children) {
        if (::waitpid(pid, nullptr, WNOHANG) == 0) children[kept++] = pid;  // still running
    }
    children.resize(kept);
    collect_at = std::max<size_t>(16, kept * 2);
}

// Starts `program` with `argv` (argv[0] first, no terminating null needed) and the current
// environment, so set-env changes reach the child. With `search`, the program is looked
// up in PATH. The child keeps the standard streams and nothing else of ours, and starts
// with the default signal dispositions and mask. False when it could not be started.
bool spawn(const char* program, const std::vector<std::string>& argv, bool search) {
    collect_ended_children();
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int failed = search
                     ? posix_spawnp(&pid, program, &actions, &attributes, pointers.data(), environ)
                     : posix_spawn(&pid, program, &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    started_children().push_back(pid);
    return true;
}

// Opens a document or URL with the desktop's opener. A text that begins with "-" is
// passed as "./-..." so the opener cannot take it for one of its options. Nothing
// happens when there is no opener.
void open_with_desktop(const std::string& text) {
    if (text.empty() || !passable(text)) return;
    std::string target = text[0] == '-' ? "./" + text : text;
    spawn("xdg-open", {"xdg-open", target}, true);
}

// The full path of the running executable, or the program's name when it cannot be had.
// It cannot change while the program runs, so it is looked up once.
const std::string& program_path() {
    static const std::string path = [] {
        char buffer[1024];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n <= 0 ? std::string("tavok-view") : std::string(buffer, static_cast<size_t>(n));
    }();
    return path;
}

// The words of a command text given as it is: runs of characters between blanks, where a
// double-quoted stretch keeps its blanks and loses its quotes. Nothing else in the text
// means anything.
std::vector<std::string> command_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace

// Starts a new interpreter running the script named by the argument: the running
// executable with "-s" and the script as separate arguments. /install and /uninstall put
// "-i" or "-u" before them; /as-is splits the text into words (a script and its
// arguments). When the interpreter cannot be started, the desktop's opener gets the text.
// /quit ends this process afterwards, with exit code 0.
void native_launch(Value& result, Value* args, int) {
    const Value& value = args[0];
    std::string script = is_none(value) ? std::string() : command_text(value);
    const std::string& program = program_path();

    std::vector<std::string> argv{program};
    if (refinement_given(args, "install"))
        argv.push_back("-i");
    else if (refinement_given(args, "uninstall"))
        argv.push_back("-u");
    if (!script.empty()) {
        argv.push_back("-s");
        if (refinement_given(args, "as-is")) {
            for (std::string& word : command_words(script)) argv.push_back(word);
        } else {
            argv.push_back(script);
        }
    }
    if (passable(script) && !spawn("/proc/self/exe", argv, false) &&
        !spawn(program.c_str(), argv, false))
        open_with_desktop(script.empty() ? program : script);

    if (refinement_given(args, "quit")) {
        std::fflush(nullptr);  // what was printed before still reaches its reader
        std::_Exit(0);
    }
    make_none(result);
}

// Opens a document or URL with the application the desktop associates with it.
void native_run(Value& result, Value* args, int) {
    if (!is_none(args[0]) && !is_unset(args[0])) open_with_desktop(command_text(args[0]));
    make_none(result);
}

void native_get_env(Value& result, Value* args, int) {
    std::string name = argument_text(args[0]);
    const char* value = passable(name) ? std::getenv(name.c_str()) : nullptr;
    if (value)
        make_string(result, value);
    else
        make_none(result);
}

// The value is stored as its formed text; none becomes the text "none".
void native_set_env(Value& result, Value* args, int) {
    std::string name = argument_text(args[0]);
    std::string value = argument_text(args[1]);
    if (passable(name) && passable(value)) ::setenv(name.c_str(), value.c_str(), 1);
    make_none(result);
}

// Always a new empty block.
void native_list_env(Value& result, Value*, int) {
    make_block(result, 0);
}
