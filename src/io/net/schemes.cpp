// read, write and dir? of a url!: the client is chosen by the URL's scheme prefix,
// compared ignoring case. dns, ftp, pop and imap (and pops and imaps, over TLS from the
// start) have clients of their own; everything
// else goes to the HTTP client, which refuses what is not http or https.
#include <string>

#include "core/series.h"
#include "core/symbols.h"
#include "io/files.h"
#include "io/net/net_clients.h"

namespace {

bool has_prefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_fold(text.substr(0, prefix.size()), prefix);
}

}  // namespace

void read_url(Value& out, const Value& url, bool binary, bool lines) {
    make_none(out);
    std::string_view text = text_from_index(url);
    if (has_prefix(text, "dns://")) {
        std::string address;
        if (dns_lookup(text.substr(6), address)) make_string(out, address);
        return;
    }
    if (has_prefix(text, "ftp://")) return ftp_read(out, text, binary, lines);
    if (has_prefix(text, "pop://")) return pop_read(out, text, false);
    if (has_prefix(text, "imap://")) return imap_read(out, text, false);
    if (has_prefix(text, "pops://")) return pop_read(out, text, true);
    if (has_prefix(text, "imaps://")) return imap_read(out, text, true);
    Series* body = http_get(text);
    if (!body) return;
    if (binary) {
        body->kind = SeriesKind::Bytes;
        make_series_value(out, TypeCode::Binary, body);
    } else if (lines) {
        split_text_lines(out, body->data.bytes, body->length);
    } else {
        make_series_value(out, TypeCode::String, body);
    }
}

bool write_url(const Value& url, const uint8_t* bytes, int64_t n, bool append) {
    std::string_view text = text_from_index(url);
    return has_prefix(text, "ftp://") && ftp_write(text, bytes, n, append);
}

bool url_is_dir(const Value& url) {
    std::string_view text = text_from_index(url);
    return has_prefix(text, "ftp://") && ftp_is_dir(text);
}
