// URL text split into its parts, shared by the FTP, POP and IMAP clients.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UrlParts {
    std::string scheme;       // lower-cased, 1 to 15 characters
    std::string user;         // percent-decoded
    std::string pass;         // percent-decoded
    std::string host;         // an IPv6 address without its brackets; not decoded
    std::string path;         // from the first "/" after the authority, query included, decoded
    int64_t port = 0;         // 0 when absent; large numbers saturate instead of wrapping
    bool user_given = false;  // the authority holds an "@"
};

// Splits "scheme://user:pass@host:port/path". False when there is no "://", the scheme
// is empty or longer than 15 characters, a "[" host lacks its "]", a part is longer than
// its limit (user, password and host 255 bytes, path 2047), or the host is empty.
bool decompose_url(std::string_view text, UrlParts& parts);

// "%" followed by two hexadecimal digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);
