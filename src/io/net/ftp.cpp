// FTP client for read, write and dir? of ftp:// URLs. Each call is a whole session:
// connect, log in, one piece of work in passive mode, close. Data connections always go
// to the address the control connection reached, whatever address a PASV reply names,
// so a server cannot point the client at a third host.
#include <cstdio>
#include <string>
#include <vector>

#include "core/series.h"
#include "io/files.h"
#include "io/net/net_clients.h"
#include "io/net/tcp.h"
#include "io/net/url.h"

namespace {

constexpr int64_t kDefaultPort = 21;
constexpr const char* kAnonymousPassword = "guestuser@";

int command(int ctrl, const std::string& text, std::string& reply) {
    return send_command(ctrl, text, reply, ReplyRule::Ftp);
}

// Closes the control connection (without QUIT: the session is over either way).
struct Session {
    int ctrl = -1;
    std::string peer;  // the control connection's address, where data connections go
    ~Session() { tcp_close(ctrl); }
};

bool ftp_login(const UrlParts& url, Session& session) {
    int ctrl = tcp_connect(url.host, url.port ? url.port : kDefaultPort);
    if (ctrl < 0) return false;
    session.ctrl = ctrl;
    session.peer = tcp_peer_address(ctrl);
    std::string reply;
    if (read_reply(ctrl, reply) != 220) return false;
    bool named = url.user_given && !url.user.empty();
    int code = command(ctrl, "USER " + (named ? url.user : std::string("anonymous")), reply);
    if (code == 331) {
        bool has_pass = url.user_given && !url.pass.empty();
        code =
            command(ctrl, "PASS " + (has_pass ? url.pass : std::string(kAnonymousPassword)), reply);
    }
    return code == 200 || code == 202 || code == 230;
}

// The port a PASV or EPSV reply names, or -1.
int64_t passive_port(const std::string& reply, bool extended) {
    size_t open = reply.find('(');
    if (open == std::string::npos) return -1;
    if (!extended) {
        int h[4], p1, p2;
        if (std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3],
                        &p1, &p2) != 6)
            return -1;
        if (p1 < 0 || p1 > 255 || p2 < 0 || p2 > 255) return -1;
        return p1 * 256 + p2;
    }
    // "(|||port|)": three delimiter characters, then the port.
    if (open + 4 > reply.size()) return -1;
    char d = reply[open + 1];
    if (reply[open + 2] != d || reply[open + 3] != d) return -1;
    int64_t port = 0;
    size_t i = open + 4;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && port < 100000; ++i)
        port = port * 10 + (reply[i] - '0');
    return i > open + 4 && port > 0 ? port : -1;
}

int ftp_passive(const Session& session) {
    std::string reply;
    if (command(session.ctrl, "PASV", reply) == 227) {
        int64_t port = passive_port(reply, false);
        if (port > 0) return tcp_connect(session.peer, port);
    }
    if (command(session.ctrl, "EPSV", reply) != 229) return -1;
    int64_t port = passive_port(reply, true);
    return port > 0 ? tcp_connect(session.peer, port) : -1;
}

// The size a reply to RETR announces as "(N bytes)", or -1. Many servers say it; the
// body is then received straight into memory of that size (more or fewer bytes than
// announced are still received whole).
int64_t announced_size(const std::string& reply) {
    size_t open = reply.rfind('(');
    if (open == std::string::npos) return -1;
    int64_t n = 0;
    size_t i = open + 1;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && n < (int64_t{1} << 40); ++i)
        n = n * 10 + (reply[i] - '0');
    if (i == open + 1 || n >= (int64_t{1} << 40)) return -1;
    return reply.compare(i, 7, " bytes)") == 0 ? n : -1;
}

// Runs a command whose answer comes over a data connection; the received bytes go to
// `data`. True when the server confirms the transfer (226 or 250).
bool ftp_transfer(const Session& session, const std::string& text, BodyBuffer& data) {
    int channel = ftp_passive(session);
    if (channel < 0) return false;
    std::string reply;
    int code = command(session.ctrl, text, reply);
    if (code != 125 && code != 150) {
        tcp_close(channel);
        return false;
    }
    body_expect(data, announced_size(reply));
    bool received = read_to_close(channel, data);
    tcp_close(channel);
    code = read_reply(session.ctrl, reply);
    return received && (code == 226 || code == 250);
}

// The name and kind of one listing line; false for lines that name nothing.
bool listing_entry(std::string_view line, std::string& name, bool& is_dir) {
    if (line.empty() || line.size() > 2047) return false;
    if (line.substr(0, 6) == "total ") return false;
    if (line.find(';') != std::string_view::npos) {
        // Machine listing: facts separated by ";", then a space and the name.
        size_t gap = line.find("; ");
        if (gap == std::string_view::npos) return false;
        name = std::string(line.substr(gap + 2));
        is_dir = false;
        for (size_t i = 0; i + 8 <= line.size(); ++i) {
            std::string_view fact = line.substr(i, 5);
            if (fact.size() == 5 && (fact[0] | 32) == 't' && (fact[1] | 32) == 'y' &&
                (fact[2] | 32) == 'p' && (fact[3] | 32) == 'e' && fact[4] == '=') {
                std::string_view kind = line.substr(i + 5, 3);
                is_dir = (kind[0] | 32) == 'd' && (kind[1] | 32) == 'i' && (kind[2] | 32) == 'r' &&
                         (i + 8 == line.size() || line[i + 8] == ';');
                break;
            }
        }
        return !name.empty();
    }
    // Long format: permissions, links, owner, group, size, three date fields, name.
    char kind = line[0];
    if (kind != 'd' && kind != 'l' && kind != '-') return false;
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size() && fields.size() < 32) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        fields.push_back(line.substr(start, i - start));
    }
    if (fields.size() < 9) return false;
    name.clear();
    for (size_t f = 8; f < fields.size(); ++f) {
        if (f > 8) name += ' ';
        name += fields[f];
    }
    is_dir = kind == 'd';
    return true;
}

bool ftp_list(const Session& session, const std::string& path, Value& out) {
    std::string reply;
    command(session.ctrl, "TYPE A", reply);
    BodyBuffer machine, long_form;
    BodyBuffer* data = &machine;
    if (!ftp_transfer(session, "MLSD " + path, machine)) {
        data = &long_form;
        if (!ftp_transfer(session, "LIST " + path, long_form)) return false;
    }
    make_block(out, 16);
    std::string_view text(reinterpret_cast<const char*>(data->data),
                          static_cast<size_t>(data->length));
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string name;
        bool is_dir = false;
        if (!listing_entry(line, name, is_dir) || name == "." || name == "..") continue;
        if (is_dir && name.back() != '/') name += '/';
        Value file;
        make_text(file, TypeCode::File, name);
        append_cell(series_of(out), file);
    }
    return true;
}

}  // namespace

void ftp_read(Value& out, std::string_view url_text, bool binary, bool lines) {
    make_none(out);
    UrlParts url;
    if (!decompose_url(url_text, url)) return;
    Session session;
    if (!ftp_login(url, session)) return;
    std::string reply;
    if (!url.path.empty() && url.path.back() != '/') {
        command(session.ctrl, "TYPE I", reply);
        BodyBuffer data;
        if (ftp_transfer(session, "RETR " + url.path, data)) {
            Series* bytes = body_series(data, binary ? SeriesKind::Bytes : SeriesKind::Text);
            if (!bytes) return;
            if (binary)
                make_series_value(out, TypeCode::Binary, bytes);
            else if (lines)
                split_text_lines(out, bytes->data.bytes, bytes->length);
            else
                make_series_value(out, TypeCode::String, bytes);
            return;
        }
        // Not a file: perhaps a directory, listed from inside it.
        if (command(session.ctrl, "CWD " + url.path, reply) == 250 && !ftp_list(session, ".", out))
            make_none(out);
        return;
    }
    command(session.ctrl, "TYPE A", reply);
    if (!ftp_list(session, url.path.empty() ? std::string(".") : url.path, out)) make_none(out);
}

bool ftp_write(std::string_view url_text, const uint8_t* bytes, int64_t n, bool append) {
    UrlParts url;
    if (!decompose_url(url_text, url) || url.path.empty()) return false;
    Session session;
    if (!ftp_login(url, session)) return false;
    std::string reply;
    if (command(session.ctrl, "TYPE I", reply) < 0) return false;
    if (!safe_in_command(url.path)) return false;  // refused before a data connection opens
    int channel = ftp_passive(session);
    if (channel < 0) return false;
    int code = command(session.ctrl, (append ? "APPE " : "STOR ") + url.path, reply);
    if (code != 125 && code != 150) {
        tcp_close(channel);
        return false;
    }
    bool sent = send_all(channel, bytes, n);
    tcp_close(channel);
    code = read_reply(session.ctrl, reply);
    return sent && (code == 226 || code == 250);
}

bool ftp_is_dir(std::string_view url_text) {
    UrlParts url;
    if (!decompose_url(url_text, url)) return false;
    if (url.path.empty() || url.path == "/") return true;
    Session session;
    if (!ftp_login(url, session)) return false;
    std::string reply;
    return command(session.ctrl, "CWD " + url.path, reply) == 250;
}
