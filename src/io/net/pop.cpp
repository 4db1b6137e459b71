// Reading a POP mailbox: every message, in order, as a string. Messages stay on the
// server (no DELE). Lines of any length arrive whole.
#include <string>

#include "core/series.h"
#include "io/net/net_clients.h"
#include "io/net/tcp.h"
#include "io/net/url.h"

namespace {

constexpr int64_t kTlsPort = 995;
constexpr int64_t kDefaultPort = 110;
constexpr int64_t kMaxMessages = 2000;

bool positive(const std::string& line) {
    return line.compare(0, 3, "+OK") == 0;
}

// Sends a command and reads its one-line answer; false unless it begins "+OK". A command
// that would hold a line break is never sent.
bool ask(int handle, const std::string& text, std::string& answer) {
    answer.clear();
    if (!safe_in_command(text)) return false;
    std::string line = text + "\r\n";
    return send_all(handle, line.data(), static_cast<int64_t>(line.size())) &&
           read_line(handle, answer) >= 0 && positive(answer);
}

// The lines of one message up to the "." line, joined with LF; a leading "." removed.
void read_message(int handle, std::string& text) {
    std::string line;
    bool first = true;
    while (read_line(handle, line) >= 0) {
        if (line == ".") break;
        if (!first) text += '\n';
        first = false;
        text.append(line, line.size() && line[0] == '.' ? 1 : 0, std::string::npos);
    }
}

}  // namespace

void pop_read(Value& out, std::string_view url_text, bool tls) {
    make_none(out);
    UrlParts url;
    if (!decompose_url(url_text, url) || !url.user_given || url.user.empty()) return;
    int handle = tcp_connect(url.host, url.port ? url.port : tls ? kTlsPort : kDefaultPort);
    if (handle < 0) return;
    if (tls && !tcp_start_tls(handle, url.host)) {
        tcp_close(handle);
        return;
    }
    std::string answer;
    if (read_line(handle, answer) < 0 || !positive(answer) ||
        !ask(handle, "USER " + url.user, answer) || !ask(handle, "PASS " + url.pass, answer)) {
        tcp_close(handle);
        return;
    }
    int64_t count = 0;
    if (ask(handle, "STAT", answer)) {
        size_t i = 3;
        while (i < answer.size() && answer[i] == ' ') ++i;
        bool negative = i < answer.size() && answer[i] == '-';
        for (i += negative; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
            if (count < kMaxMessages) count = count * 10 + (answer[i] - '0');
        if (negative) count = 0;
        if (count > kMaxMessages) count = kMaxMessages;
    }
    make_block(out, count + 1);
    for (int64_t i = 1; i <= count; ++i) {
        if (!ask(handle, "RETR " + std::to_string(i), answer)) continue;
        std::string text;
        read_message(handle, text);
        Value message;
        make_string(message, text);
        append_cell(series_of(out), message);
    }
    ask(handle, "QUIT", answer);
    tcp_close(handle);
}
