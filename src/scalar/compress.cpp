// compress and decompress: a zlib stream followed by the uncompressed length as four
// little-endian bytes. The codec itself is in byte_codecs.cpp.
#include "core/series.h"
#include "scalar/byte_codecs.h"
#include "scalar/scalar_natives.h"

namespace {

// Binaries and texts contribute their bytes from the value's position, like every other
// series native; a binary taken at `next` or `skip` compresses what the script sees.
ByteView bytes_from_index(const Value& v) {
    return {bytes_at_index(v), static_cast<size_t>(length_from_index(v))};
}

}  // namespace

void native_compress(Value& result, Value* args, int) {
    const Value& data = args[0];
    if (data.type != TypeCode::Binary && data.type != TypeCode::String) {
        result = data;
        return;
    }
    ByteBuffer packed;
    if (!compress_bytes(bytes_from_index(data), packed)) return;  // none
    make_binary(result, packed.data, static_cast<int64_t>(packed.size));
}

void native_decompress(Value& result, Value* args, int) {
    const Value& data = args[0];
    if (data.type != TypeCode::Binary) {
        result = data;
        return;
    }
    ByteBuffer unpacked;
    if (!decompress_bytes(bytes_from_index(data), unpacked)) return;  // none
    make_string(result, unpacked.text());
}
