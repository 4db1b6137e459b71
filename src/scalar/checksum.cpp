// checksum: the 24-bit CRC, the Internet checksum, the table hash, message digests and
// keyed digests. The algorithms are in byte_codecs.cpp; this file picks the mode.
#include <string_view>

#include "core/call.h"
#include "core/errors.h"
#include "core/series.h"
#include "core/symbols.h"
#include "scalar/byte_codecs.h"
#include "scalar/scalar_natives.h"

namespace {

// The bytes of a text or binary value from its position.
ByteView bytes_from_index(const Value& v) {
    return {bytes_at_index(v), static_cast<size_t>(length_from_index(v))};
}

bool is_any_string(const Value& v) {
    return is_text(v) || v.type == TypeCode::Binary;
}

void make_digest_binary(Value& result, const uint8_t* digest, size_t size) {
    if (size == 0) raise_error("cannot-open", crypto_library_name());
    make_binary(result, digest, static_cast<int64_t>(size));
}

}  // namespace

void native_checksum(Value& result, Value* args, int) {
    const Value& data = args[0];
    if (!is_any_string(data)) raise_expect_arg("checksum", "data", "any-string!");
    ByteView bytes = bytes_from_index(data);

    // The method word is checked first, so a bad word fails whatever else is asked for.
    bool has_method = refinement_given(args, "method");
    DigestKind method = DigestKind::Sha1;
    if (has_method) {
        const Value& word = refinement_arg(args, "method");
        if (word.type != TypeCode::Word && word.type != TypeCode::LitWord)
            raise_expect_arg("checksum", "word", "word!");
        std::string_view name = word_name(word);
        if (equal_fold(name, "md5"))
            method = DigestKind::Md5;
        else if (equal_fold(name, "sha1"))
            method = DigestKind::Sha1;
        else
            raise_error("invalid-arg", name);
    }
    bool secure = refinement_given(args, "secure");

    uint8_t digest[kMaxDigestSize];
    if (refinement_given(args, "key")) {
        const Value& key = refinement_arg(args, "key");
        if (!is_any_string(key)) raise_expect_arg("checksum", "key-value", "any-string!");
        // MD5 only when asked for by name and not overridden by /secure.
        DigestKind kind = (has_method && method == DigestKind::Md5 && !secure) ? DigestKind::Md5
                                                                               : DigestKind::Sha1;
        make_digest_binary(result, digest,
                           keyed_digest(kind, bytes_from_index(key), bytes, digest));
        return;
    }
    if (has_method || secure) {
        DigestKind kind = has_method ? method : DigestKind::Sha1;
        make_digest_binary(result, digest, message_digest(kind, bytes, digest));
        return;
    }
    if (refinement_given(args, "tcp")) {
        make_integer(result, internet_checksum(bytes));
        return;
    }
    if (refinement_given(args, "hash")) {
        const Value& size = refinement_arg(args, "hash");
        if (size.type != TypeCode::Integer) raise_expect_arg("checksum", "size", "integer!");
        int64_t n = size.p.i;
        make_integer(
            result, n > 1 ? static_cast<int64_t>(table_hash(bytes) % static_cast<uint64_t>(n)) : 0);
        return;
    }
    make_integer(result, crc24(bytes));
}
