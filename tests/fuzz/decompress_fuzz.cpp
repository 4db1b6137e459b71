// Fuzz target for the inflater behind decompress: any bytes must give either a clean
// refusal or output that survives a compress/decompress round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scalar/byte_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteBuffer out;
    if (!decompress_bytes(ByteView(data, size), out)) {
        if (out.size != 0) std::abort();  // a refusal leaves nothing behind
        return 0;
    }
    ByteBuffer packed;
    if (!compress_bytes(out.view(), packed)) std::abort();
    ByteBuffer again;
    if (!decompress_bytes(packed.view(), again) || again.view() != out.view()) std::abort();
    return 0;
}
