// decompose_url: the authority splits at its last "@", the user information at its first
// ":", the host ends at ":" or "/" (or at "]" for a bracketed IPv6 address).
#include "io/net/url.h"

#include <cctype>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t kNameLimit = 255;
constexpr size_t kPathLimit = 2047;

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool decompose_url(std::string_view text, UrlParts& parts) {
    parts = UrlParts{};
    size_t mark = text.find("://");
    if (mark == std::string_view::npos || mark == 0 || mark > 15) return false;
    for (size_t i = 0; i < mark; ++i)
        parts.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    std::string_view rest = text.substr(mark + 3);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        size_t colon = info.find(':');
        parts.user = percent_decode(info.substr(0, colon));
        if (colon != std::string_view::npos) parts.pass = percent_decode(info.substr(colon + 1));
        parts.user_given = true;
        authority = authority.substr(at + 1);
    }

    std::string_view after;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        parts.host = std::string(authority.substr(1, close - 1));
        after = authority.substr(close + 1);
    } else {
        size_t end = authority.find(':');
        parts.host = std::string(authority.substr(0, end));
        after = end == std::string_view::npos ? std::string_view() : authority.substr(end);
    }
    if (!after.empty() && after[0] == ':') {
        for (size_t i = 1; i < after.size() && std::isdigit(static_cast<unsigned char>(after[i]));
             ++i) {
            parts.port = parts.port * 10 + (after[i] - '0');
            if (parts.port > 99999999) parts.port = 99999999;  // far past any port: refused later
        }
    }
    parts.path = percent_decode(path);
    if (parts.user.size() > kNameLimit || parts.pass.size() > kNameLimit ||
        parts.host.size() > kNameLimit || parts.path.size() > kPathLimit)
        return false;
    return !parts.host.empty();
}
