// Sending mail through a mail port: the session opens on the first insert and stays open
// in the port's __sock field until close. When the server offers STARTTLS the session
// moves to TLS (the certificate verified) before anything else is said, and AUTH is used
// only when the server advertises it, so a password never crosses a plain connection to a
// server that could have protected it.
#include "io/net/smtp.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/series.h"
#include "io/net/tcp.h"
#include "io/port.h"

namespace {

constexpr int kMaxRecipients = 128;

int command(int handle, const std::string& text, std::string& reply) {
    return send_command(handle, text, reply, ReplyRule::Smtp);
}

std::string base64(std::string_view bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (bytes.size() > 1533) bytes = bytes.substr(0, 1533);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// True when an EHLO reply names the extension `keyword` (the first word after the code).
bool offers(const std::string& ehlo_reply, std::string_view keyword) {
    size_t start = 0;
    while (start < ehlo_reply.size()) {
        size_t end = ehlo_reply.find('\n', start);
        if (end == std::string::npos) end = ehlo_reply.size();
        std::string_view line(ehlo_reply.data() + start, end - start);
        start = end + 1;
        if (line.size() < 4 + keyword.size()) continue;
        std::string_view word = line.substr(4, keyword.size());
        bool same = true;
        for (size_t i = 0; i < keyword.size(); ++i)
            if ((word[i] | 32) != (keyword[i] | 32)) same = false;
        char after = line.size() > 4 + keyword.size() ? line[4 + keyword.size()] : ' ';
        if (same && (after == ' ' || after == '=' || after == '\t')) return true;
    }
    return false;
}

std::string local_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

// Greets with EHLO (HELO when EHLO is refused); the EHLO reply goes to `features`.
bool greet(int handle, std::string& features) {
    std::string me = local_name();
    if (command(handle, "EHLO " + me, features) == 250) return true;
    features.clear();
    std::string reply;
    return command(handle, "HELO " + me, reply) == 250;
}

bool authenticate(int handle, const std::string& user, const std::string& pass) {
    std::string reply;
    std::string plain(1, '\0');
    plain += user;
    plain += '\0';
    plain += pass;
    if (command(handle, "AUTH PLAIN " + base64(plain), reply) == 235) return true;
    return command(handle, "AUTH LOGIN", reply) == 334 &&
           command(handle, base64(user), reply) == 334 &&
           command(handle, base64(pass), reply) == 235;
}

// The DATA body: each line ends in CR LF, a line that starts with "." gets another in
// front, and the closing "." line follows. A CR that does not end a line ends one too,
// so no bare CR ever reaches the server.
std::string data_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 8);
    bool line_start = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
            line_start = true;
            continue;
        }
        if (line_start && c == '.') out += '.';
        out += c;
        line_start = false;
    }
    if (text.empty() || !line_start) out += "\r\n";
    out += ".\r\n";
    return out;
}

std::vector<std::string> recipients_of(const Value& v) {
    std::vector<std::string> out;
    if (v.type == TypeCode::Block) {
        const Value* cells = cells_at_index(v);
        for (int64_t i = 0; i < length_from_index(v) && out.size() < kMaxRecipients; ++i) {
            TypeCode t = cells[i].type;
            if (t == TypeCode::String || t == TypeCode::File || t == TypeCode::Url ||
                t == TypeCode::Email)
                out.push_back(value_text(cells[i]));
        }
    } else if (v.type == TypeCode::Email || v.type == TypeCode::String) {
        out.push_back(value_text(v));
    }
    return out;
}

std::string field_text(const Value& port, const char* name) {
    const Value* v = port_field(port, name);
    return v ? value_text(*v) : std::string();
}

Value integer_value(int64_t n) {
    Value v;
    make_integer(v, n);
    return v;
}

void mail_insert(const Value& port, const Value& message) {
    if (message.type != TypeCode::Block || length_from_index(message) < 3)
        raise_error("invalid-arg", "smtp message");
    std::string host = field_text(port, "host");
    const Value* port_id = port_field(port, "port-id");
    int64_t number = port_id && port_id->type == TypeCode::Integer ? port_id->p.i : 25;
    const Value* sock = port_field(port, "__sock");
    int handle = sock && sock->type == TypeCode::Integer ? static_cast<int>(sock->p.i) : -1;
    if (handle < 0) {
        handle = smtp_connect(host, number, field_text(port, "user"), field_text(port, "pass"));
        if (handle < 0) raise_error("cannot-open", host);
        set_port_field(port, "__sock", integer_value(handle));
    }
    const Value* cells = cells_at_index(message);
    if (smtp_send(handle, value_text(cells[0]), recipients_of(cells[1]), value_text(cells[2])))
        return;
    smtp_quit(handle);
    set_port_field(port, "__sock", integer_value(-1));
    raise_error("cannot-open", host);
}

void mail_close(const Value& port) {
    const Value* sock = port_field(port, "__sock");
    if (!sock || sock->type != TypeCode::Integer || sock->p.i < 0) return;
    smtp_quit(static_cast<int>(sock->p.i));
    set_port_field(port, "__sock", integer_value(-1));
}

const PortScheme kSmtpScheme{"smtp", nullptr, mail_insert, nullptr, mail_close};
const PortScheme kEsmtpScheme{"esmtp", nullptr, mail_insert, nullptr, mail_close};

}  // namespace

int smtp_connect(const std::string& host, int64_t port, const std::string& user,
                 const std::string& pass) {
    if (host.empty() || port <= 0) return -1;
    int handle = tcp_connect(host, port);
    if (handle < 0) return -1;
    std::string reply;
    std::string features;
    bool ok = read_reply_all(handle, reply) == 220 && greet(handle, features);
    if (ok && offers(features, "STARTTLS")) {
        // Offered protection is taken: a failed handshake ends the session rather than
        // continuing in the clear.
        ok = command(handle, "STARTTLS", reply) == 220 && tcp_start_tls(handle, host) &&
             greet(handle, features);
    }
    if (ok && !user.empty() && offers(features, "AUTH")) ok = authenticate(handle, user, pass);
    if (!ok) {
        tcp_close(handle);
        return -1;
    }
    return handle;
}

bool smtp_send(int handle, const std::string& sender, const std::vector<std::string>& recipients,
               const std::string& text) {
    if (handle < 0 || sender.empty()) return false;
    std::string reply;
    int code = command(handle, "MAIL FROM:<" + sender + ">", reply);
    if (code != 250 && code != 251) return false;
    for (const std::string& to : recipients) {
        if (to.empty()) continue;
        code = command(handle, "RCPT TO:<" + to + ">", reply);
        if (code != 250 && code != 251) return false;
    }
    if (command(handle, "DATA", reply) != 354) return false;
    std::string body = data_lines(text);
    if (!send_all(handle, body.data(), static_cast<int64_t>(body.size()))) return false;
    return read_reply_all(handle, reply) == 250;
}

void smtp_quit(int handle) {
    if (handle < 0) return;
    std::string reply;
    command(handle, "QUIT", reply);
    tcp_close(handle);
}

void register_mail_port_scheme() {
    register_port_scheme(kSmtpScheme);
    register_port_scheme(kEsmtpScheme);
}
