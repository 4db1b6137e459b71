// Stand-ins for the error machinery, linked only while the library has none of its own:
// the library's definitions replace these weak ones as soon as they exist.
#include <string>

#include "core/errors.h"

__attribute__((weak)) ErrorState g_error;
__attribute__((weak)) int g_trap_depth = 0;

__attribute__((weak)) void raise_error(const char* id, const char* arg1, const char* arg2) {
    g_error = ErrorState{};
    g_error.id = id;
    if (arg1) {
        g_error.arg1 = arg1;
        g_error.has_arg1 = true;
    }
    if (arg2) {
        g_error.arg2 = arg2;
        g_error.has_arg2 = true;
    }
    throw ScriptError{};
}

__attribute__((weak)) void raise_error(const char* id, std::string_view arg1) {
    std::string a(arg1);
    raise_error(id, a.c_str(), nullptr);
}
