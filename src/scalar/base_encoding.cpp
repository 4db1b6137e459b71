// enbase and debase (base 2, 16 and 64 text forms of binary data), and encloak and
// decloak, which hand their data back unchanged.
#include <string>

#include "core/call.h"
#include "core/series.h"
#include "scalar/byte_codecs.h"
#include "scalar/scalar_natives.h"

namespace {

// The /base value when it is an integer, else 64.
int64_t base_of(const Value* args) {
    if (!refinement_given(args, "base")) return 64;
    const Value& base = refinement_arg(args, "base");
    return base.type == TypeCode::Integer ? base.p.i : 64;
}

ByteView bytes_from_index(const Value& v) {
    return {bytes_at_index(v), static_cast<size_t>(length_from_index(v))};
}

}  // namespace

void native_enbase(Value& result, Value* args, int) {
    const Value& value = args[0];
    int64_t base = base_of(args);
    if (value.type != TypeCode::Binary && value.type != TypeCode::String) {
        make_string(result, "");
        return;
    }
    make_string(result, encode_base(bytes_from_index(value), base));
}

void native_debase(Value& result, Value* args, int) {
    const Value& value = args[0];
    int64_t base = base_of(args);
    if (value.type != TypeCode::String) {
        make_binary(result, "", 0);
        return;
    }
    std::string bytes = decode_base(bytes_from_index(value), base);
    make_binary(result, bytes.data(), static_cast<int64_t>(bytes.size()));
}

void native_encloak(Value& result, Value* args, int) {
    result = args[0];
}

void native_decloak(Value& result, Value* args, int) {
    result = args[0];
}
