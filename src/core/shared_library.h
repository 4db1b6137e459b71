// System libraries that only a few natives need (message digests, the console's line
// editor) are opened on first use instead of at start-up, where loading and relocating
// them cost every script run a few milliseconds.
#pragma once

#include <dlfcn.h>

class SharedLibrary {
  public:
    // `soname` is the library's run-time name, such as "libz.so.1".
    explicit constexpr SharedLibrary(const char* soname) : soname_(soname) {}

    // The function of that name, or null when the library or the function is missing.
    // The library is opened once; a failed open is not retried.
    template <typename Function>
    Function* function(const char* name) {
        if (!tried_) {
            tried_ = true;
            handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        }
        return handle_ ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
    }

    // function() into `out`, whose type names the function's; true when it was found.
    template <typename Function>
    bool load(Function*& out, const char* name) {
        out = function<Function>(name);
        return out != nullptr;
    }

  private:
    const char* soname_;
    void* handle_ = nullptr;
    bool tried_ = false;
};
