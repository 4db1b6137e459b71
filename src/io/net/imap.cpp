// Reading an IMAP mailbox: log in, select, fetch every message with BODY.PEEK[] (so none
// is marked as seen), log out. Arguments go out quoted; lines of any length arrive whole.
#include <string>

#include "core/series.h"
#include "io/net/net_clients.h"
#include "io/net/tcp.h"
#include "io/net/url.h"

namespace {

constexpr int64_t kTlsPort = 993;
constexpr int64_t kDefaultPort = 143;
constexpr int64_t kMaxLiteral = 33554431;

// `text` in double quotes, with a backslash before each quote and backslash inside.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

bool send_line(int handle, const std::string& text) {
    if (!safe_in_command(text)) return false;
    std::string line = text + "\r\n";
    return send_all(handle, line.data(), static_cast<int64_t>(line.size()));
}

bool tagged(const std::string& line, std::string_view tag) {
    if (line.size() < tag.size()) return false;
    for (size_t i = 0; i < tag.size(); ++i)
        if ((line[i] | 32) != (tag[i] | 32)) return false;
    return line.size() == tag.size() || line[tag.size()] == ' ';
}

// Reads up to the line tagged `tag`; true when that line says OK.
bool wait_for(int handle, std::string_view tag) {
    std::string line;
    while (read_line(handle, line) >= 0)
        if (tagged(line, tag)) return line.find(" OK") != std::string::npos;
    return false;
}

// The size in "{n}" after the last "{" of a line, or -1.
int64_t literal_size(const std::string& line) {
    size_t open = line.rfind('{');
    if (open == std::string::npos) return -1;
    int64_t n = 0;
    size_t i = open + 1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && n <= kMaxLiteral; ++i)
        n = n * 10 + (line[i] - '0');
    return i > open + 1 && n >= 1 && n <= kMaxLiteral ? n : -1;
}

}  // namespace

void imap_read(Value& out, std::string_view url_text, bool tls) {
    make_none(out);
    UrlParts url;
    if (!decompose_url(url_text, url) || !url.user_given || url.user.empty()) return;
    size_t skip = url.path.find_first_not_of('/');
    std::string mailbox = skip == std::string::npos ? "INBOX" : url.path.substr(skip);
    std::string user = quoted(url.user), pass = quoted(url.pass), box = quoted(mailbox);
    if (user.size() > 600 || pass.size() > 600 || box.size() > 1200) return;

    int handle = tcp_connect(url.host, url.port ? url.port : tls ? kTlsPort : kDefaultPort);
    if (handle < 0) return;
    if (tls && !tcp_start_tls(handle, url.host)) {
        tcp_close(handle);
        return;
    }
    std::string line;
    bool ok = read_line(handle, line) >= 0 && line.find("OK") != std::string::npos &&
              send_line(handle, "a1 LOGIN " + user + " " + pass) && wait_for(handle, "a1") &&
              send_line(handle, "a2 SELECT " + box) && wait_for(handle, "a2") &&
              send_line(handle, "a3 FETCH 1:* BODY.PEEK[]");
    if (!ok) {
        tcp_close(handle);
        return;
    }
    make_block(out, 16);
    while (read_line(handle, line) >= 0 && !tagged(line, "a3")) {
        if (line.find("FETCH") == std::string::npos) continue;
        int64_t size = literal_size(line);
        if (size < 0) continue;
        std::string text;
        if (!read_exact(handle, text, size)) break;
        Value message;
        make_string(message, text);
        append_cell(series_of(out), message);
        read_line(handle, line);  // the rest of the response after the literal
    }
    send_line(handle, "a4 LOGOUT");
    tcp_close(handle);
}
