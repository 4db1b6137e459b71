// Fuzz target: scan, mold, scan again. Whatever the first scan makes must mold to text
// that scans without a crash, and molding that second result must not crash either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/errors.h"
#include "core/eval.h"
#include "fuzz_check.h"
#include "text/mold.h"
#include "text/scanner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gc_start();
    // Mold recurses per nesting level; give its stack guard the main thread's stack.
    char base;
    set_stack_limit(&base, 6u * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value block;
    scan_text(block, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        std::string text = mold_to_text(block, MoldMode::Mold);
        Value again;
        scan_text(again, text);
        check_scanned(again, 0);
        mold_to_text(again, MoldMode::Mold);
    } catch (const ScriptError&) {
        // A stack-overflow from a deep value is a clean, catchable outcome.
    }
    return 0;
}
