// Choosing the back end: the desktop module, found next to the executable (or one folder
// up, where the test runners live below it) and loaded only when a window is first
// needed, or the headless back end when there is no display or no module.
#include "view/platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace platform {
namespace {

// ---- headless: no window ever opens ------------------------------------------------

Handle no_window(int, int, int, int, const char*) {
    return 0;
}
Handle no_control(Handle, ControlKind, int, int, int, int, const char*, Font) {
    return 0;
}
void on_handle(Handle) {}
void on_text(Handle, const char*) {}
void on_size(Handle, int* w, int* h) {
    *w = *h = 0;
}
void on_two(Handle, int, int) {}
int no_text(Handle, char* buffer, int cap) {
    if (cap > 0) buffer[0] = 0;
    return 0;
}
void on_check(Handle, bool) {}
bool no_check(Handle) {
    return false;
}
void on_four(Handle, int, int, int, int) {}
void on_font(Handle, Font) {}
Handle no_focus(Handle) {
    return 0;
}
Handle no_active() {
    return 0;
}
void on_int(Handle, int) {}
Font no_font(const char*, int, bool, bool, bool) {
    return 0;
}
void on_delete_font(Font) {}
void no_pump() {}
void sleep_for(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void no_screen(int* w, int* h) {
    *w = *h = 0;
}
// With nothing to show it on, the message still reaches the user.
void message_to_stderr(const char* caption, const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", caption, text);
}
// Without a window system the clipboard is the process's own.
std::string& local_clipboard() {
    static std::string text;
    return text;
}
void clipboard_set(const char* bytes, int n) {
    local_clipboard().assign(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}
int clipboard_get(char* buffer, int cap) {
    const std::string& text = local_clipboard();
    if (cap > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(text.size());
}
bool no_dialog(const FileDialog&, char* out, int cap) {
    if (cap > 0) out[0] = 0;
    return false;
}

const Ops kHeadless = {
    "headless", no_window, no_control,    on_handle,     on_text,           on_size,
    on_two,     on_handle, on_handle,     on_text,       no_text,           on_check,
    no_check,   on_four,   on_font,       on_handle,     on_handle,         no_focus,
    no_active,  on_size,   on_int,        no_font,       on_delete_font,    no_pump,
    sleep_for,  no_screen, clipboard_set, clipboard_get, message_to_stderr, no_dialog,
};

const Ops* g_ops = nullptr;

std::string executable_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

const Ops* load_desktop(const Callbacks& callbacks) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return nullptr;
    std::string folder = executable_folder();
    if (folder.empty()) return nullptr;
    std::string up = folder.substr(0, folder.rfind('/'));
    for (const std::string& dir : {folder, up}) {
        std::string file = dir + "/tavok-view-gtk.so";
        if (access(file.c_str(), R_OK) != 0) continue;
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return nullptr;
        auto entry = reinterpret_cast<EntryPoint>(dlsym(module, "tavok_view_platform"));
        return entry ? entry(&callbacks) : nullptr;
    }
    return nullptr;
}

}  // namespace

const Ops& ops(const Callbacks& callbacks) {
    if (!g_ops) {
        g_ops = load_desktop(callbacks);
        if (!g_ops) g_ops = &kHeadless;
    }
    return *g_ops;
}

bool loaded() {
    return g_ops != nullptr;
}

}  // namespace platform
