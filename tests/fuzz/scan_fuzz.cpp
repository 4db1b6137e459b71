// Fuzz target: any bytes through scan_text and scan_value. Scanning must never crash, read
// past the text, loop, or make a malformed value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/alloc.h"
#include "fuzz_check.h"
#include "text/scanner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gc_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    Value block, header;
    scan_text(block, std::string_view(text, size), &header);
    fuzz_require(block.type == TypeCode::Block && series_of(block)->tail_newline);
    fuzz_require(is_none(header) || header.type == TypeCode::Block);
    check_scanned(block, 0);

    // The same text one value at a time; every call must move the cursor or end.
    const char* cursor = text;
    const char* end = text + size;
    for (;;) {
        const char* before = cursor;
        Value v;
        bool got = scan_value(v, &cursor, end);
        fuzz_require(cursor >= before && cursor <= end);
        if (got) {
            fuzz_require(cursor > before);
            check_scanned(v, 0);
        } else if (cursor == before) {
            break;  // the end of the text (or a NUL)
        }
    }
    return 0;
}
