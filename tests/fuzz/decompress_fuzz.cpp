// Fuzz target for the inflater behind decompress: any bytes must give either a clean
// refusal or output that survives a compress/decompress round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scalar/byte_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string out;
    if (!decompress_bytes(ByteView(data, size), out)) {
        if (!out.empty()) std::abort();  // a refusal leaves nothing behind
        return 0;
    }
    std::string packed;
    if (!compress_bytes(bytes_of(out), packed)) std::abort();
    std::string again;
    if (!decompress_bytes(bytes_of(packed), again) || again != out) std::abort();
    return 0;
}
