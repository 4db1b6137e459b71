// TCP connections on POSIX sockets: connect through getaddrinfo (IPv4 and IPv6 alike)
// with a bounded connect and 12-second send and receive time-outs, a buffered line
// reader, the FTP and SMTP reply rules, and TLS through libssl, which is opened on first
// use so that scripts which never speak TLS do not pay for loading it.
#include "io/net/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/shared_library.h"

namespace {

// The most one receive of a body asks for.
constexpr int64_t kMaxReceive = int64_t{1} << 20;

// ---- libssl, opened on first use -------------------------------------------------------

struct SslApi {
    decltype(&::OPENSSL_init_ssl) init;
    decltype(&::TLS_client_method) client_method;
    decltype(&::SSL_CTX_new) ctx_new;
    decltype(&::SSL_CTX_set_default_verify_paths) default_paths;
    decltype(&::SSL_CTX_load_verify_locations) load_locations;
    decltype(&::SSL_CTX_set_verify) set_verify;
    decltype(&::SSL_new) ssl_new;
    decltype(&::SSL_set_fd) set_fd;
    decltype(&::SSL_set1_host) set1_host;
    decltype(&::SSL_ctrl) ctrl;
    decltype(&::SSL_connect) connect;
    decltype(&::SSL_read) read;
    decltype(&::SSL_write) write;
    decltype(&::SSL_shutdown) shutdown;
    decltype(&::SSL_free) free;
    decltype(&::SSL_get_verify_result) verify_result;
    SSL_CTX* ctx = nullptr;
};

SharedLibrary g_libssl(TAVOK_LIBSSL_SONAME);

// The TLS client context, verifying peers against the system's trust store, or a file
// named by SSL_CERT_FILE as OpenSSL's own tools read it. Null when libssl is missing.
const SslApi* ssl_api() {
    static SslApi api;
    static bool tried = false;
    if (tried) return api.ctx ? &api : nullptr;
    tried = true;
    SharedLibrary& l = g_libssl;
    bool ok = l.load(api.init, "OPENSSL_init_ssl") &&
              l.load(api.client_method, "TLS_client_method") &&
              l.load(api.ctx_new, "SSL_CTX_new") &&
              l.load(api.default_paths, "SSL_CTX_set_default_verify_paths") &&
              l.load(api.load_locations, "SSL_CTX_load_verify_locations") &&
              l.load(api.set_verify, "SSL_CTX_set_verify") && l.load(api.ssl_new, "SSL_new") &&
              l.load(api.set_fd, "SSL_set_fd") && l.load(api.set1_host, "SSL_set1_host") &&
              l.load(api.ctrl, "SSL_ctrl") && l.load(api.connect, "SSL_connect") &&
              l.load(api.read, "SSL_read") && l.load(api.write, "SSL_write") &&
              l.load(api.shutdown, "SSL_shutdown") && l.load(api.free, "SSL_free") &&
              l.load(api.verify_result, "SSL_get_verify_result");
    if (!ok) return nullptr;
    api.init(0, nullptr);
    SSL_CTX* ctx = api.ctx_new(api.client_method());
    if (!ctx) return nullptr;
    const char* file = std::getenv("SSL_CERT_FILE");
    bool trusted =
        file && *file ? api.load_locations(ctx, file, nullptr) == 1 : api.default_paths(ctx) == 1;
    if (!trusted) return nullptr;
    api.set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    api.ctx = ctx;
    return &api;
}

// ---- connections -----------------------------------------------------------------------

struct Connection {
    int fd;
    SSL* tls = nullptr;
    std::string buffer;  // received and not yet handed out
    size_t used = 0;     // bytes of `buffer` already handed out
};

std::unordered_map<int, std::unique_ptr<Connection>>& connections() {
    static std::unordered_map<int, std::unique_ptr<Connection>> table;
    return table;
}

Connection* find_connection(int handle) {
    auto it = connections().find(handle);
    return it == connections().end() ? nullptr : it->second.get();
}

void set_timeouts(int fd) {
    struct timeval tv {
        kSocketTimeoutMs / 1000, (kSocketTimeoutMs % 1000) * 1000
    };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Connects without blocking longer than the socket time-out: an address that never
// answers must not hold the caller for the system's own connect time-out of minutes.
bool connect_bounded(int fd, const sockaddr* address, socklen_t length) {
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, address, length);
    if (rc != 0 && errno == EINPROGRESS) {
        struct pollfd p {
            fd, POLLOUT, 0
        };
        int ready;
        do ready = ::poll(&p, 1, kSocketTimeoutMs);
        while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t size = sizeof error;
        rc = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0
                 ? 0
                 : -1;
    }
    ::fcntl(fd, F_SETFL, flags);
    return rc == 0;
}

// Receives what is there (at least one byte) into the buffer; false at the end of the
// stream, on an error or a time-out.
bool fill(Connection& c) {
    if (c.used == c.buffer.size()) {
        c.buffer.clear();
        c.used = 0;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n;
        if (c.tls) {
            n = ssl_api()->read(c.tls, chunk, sizeof chunk);
        } else {
            n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
        }
        if (n <= 0) return false;
        c.buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

bool send_raw(Connection& c, const char* bytes, int64_t n) {
    while (n > 0) {
        int chunk = n > (1 << 30) ? (1 << 30) : static_cast<int>(n);
        ssize_t sent;
        if (c.tls) {
            sent = ssl_api()->write(c.tls, bytes, chunk);
        } else {
            sent = ::send(c.fd, bytes, static_cast<size_t>(chunk), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
        }
        if (sent <= 0) return false;
        bytes += sent;
        n -= sent;
    }
    return true;
}

// The leading decimal number of a reply line, -1 when it has none.
int reply_code(const std::string& line) {
    int code = 0;
    size_t i = 0;
    for (; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
    return i == 0 ? -1 : code;
}

bool continues(const std::string& line) {
    return line.size() >= 4 && line[3] == '-';
}

}  // namespace

void start_network() {
    static bool started = false;
    if (started) return;
    started = true;
    // A peer that closes while we send must fail the send, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
}

int tcp_connect(std::string_view host, int64_t port) {
    start_network();
    if (host.empty() || port < 1 || port > 65535) return -1;
    std::string name(host);
    if (name.find('\0') != std::string::npos) return -1;
    std::string service = std::to_string(port);
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (struct addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect_bounded(fd, a->ai_addr, a->ai_addrlen)) {
            set_timeouts(fd);
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            break;
        }
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0) return -1;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    connections()[fd] = std::move(c);
    return fd;
}

void tcp_close(int handle) {
    auto it = connections().find(handle);
    if (it == connections().end()) return;
    Connection& c = *it->second;
    if (c.tls) {
        ssl_api()->shutdown(c.tls);
        ssl_api()->free(c.tls);
    }
    ::close(c.fd);
    connections().erase(it);
}

std::string tcp_peer_address(int handle) {
    struct sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        address.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
            : &reinterpret_cast<sockaddr_in*>(&address)->sin_addr;
    if (!::inet_ntop(address.ss_family, raw, text, sizeof text)) return {};
    return text;
}

bool send_all(int handle, const void* bytes, int64_t n) {
    Connection* c = find_connection(handle);
    if (!c) return false;
    return send_raw(*c, static_cast<const char*>(bytes), n);
}

int64_t read_line(int handle, std::string& line, int64_t limit) {
    line.clear();
    Connection* c = find_connection(handle);
    if (!c) return -1;
    bool any = false;
    int64_t seen = 0;  // bytes of this line so far, kept or dropped
    for (;;) {
        if (c->used == c->buffer.size() && !fill(*c))
            return any ? static_cast<int64_t>(line.size()) : -1;
        any = true;
        const char* start = c->buffer.data() + c->used;
        size_t avail = c->buffer.size() - c->used;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t take = lf ? static_cast<size_t>(lf - start) : avail;
        for (size_t i = 0; i < take; ++i)
            if (start[i] != '\r' && static_cast<int64_t>(line.size()) < limit) line += start[i];
        c->used += take + (lf ? 1 : 0);
        if (lf) return static_cast<int64_t>(line.size());
        seen += static_cast<int64_t>(take);
        if (seen > kMaxLineBytes) return -1;  // an endless line is garbage, not a reply
    }
}

bool read_exact(int handle, std::string& out, int64_t n) {
    Connection* c = find_connection(handle);
    if (!c) return false;
    while (n > 0) {
        if (c->used == c->buffer.size() && !fill(*c)) return false;
        size_t take = std::min<size_t>(c->buffer.size() - c->used, static_cast<size_t>(n));
        out.append(c->buffer, c->used, take);
        c->used += take;
        n -= static_cast<int64_t>(take);
    }
    return true;
}

bool read_to_close(int handle, BodyBuffer& out) {
    Connection* c = find_connection(handle);
    if (!c) return false;
    if (!body_append(out, c->buffer.data() + c->used,
                     static_cast<int64_t>(c->buffer.size() - c->used)))
        return false;
    c->buffer.clear();
    c->used = 0;
    // Receives into the room left in `out`; once a body of announced size fills it, a
    // small probe finds the end (or bytes beyond the announcement, which are kept).
    uint8_t probe[4096];
    for (;;) {
        bool full = out.length == out.capacity;
        uint8_t* into = full ? probe : out.data + out.length;
        size_t room =
            full ? sizeof probe
                 : static_cast<size_t>(std::min<int64_t>(out.capacity - out.length, kMaxReceive));
        if (!full) body_map_ahead(out, static_cast<int64_t>(room));
        ssize_t n;
        if (c->tls) {
            n = ssl_api()->read(c->tls, into, static_cast<int>(room));
            if (n <= 0) return true;  // the peer's close_notify or end of stream
        } else {
            n = ::recv(c->fd, into, room, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
        }
        if (full) {
            if (!body_append(out, probe, n)) return false;
            // Larger than announced: room for what follows (false: larger than memory).
            if (!body_reserve(out, kMaxReceive)) return false;
        } else {
            out.length += n;
        }
    }
}

int read_reply(int handle, std::string& first) {
    if (read_line(handle, first) < 0) return -1;
    int code = reply_code(first);
    if (!continues(first)) return code;
    std::string line;
    for (;;) {
        if (read_line(handle, line) < 0) return -1;
        if (line.size() >= 4 && line[3] == ' ' && reply_code(line) == code &&
            line.compare(0, 3, first, 0, 3) == 0)
            return code;
    }
}

int read_reply_all(int handle, std::string& all) {
    all.clear();
    std::string line;
    int code = -1;
    bool first = true;
    for (;;) {
        if (read_line(handle, line) < 0) return -1;
        if (first) code = reply_code(line);
        first = false;
        if (static_cast<int64_t>(all.size() + line.size()) < kMaxLineBytes) {
            all += line;
            all += '\n';
        }
        if (!continues(line)) return code;
    }
}

bool safe_in_command(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

int send_command(int handle, std::string_view command, std::string& reply, ReplyRule rule) {
    reply.clear();
    if (!safe_in_command(command)) return -1;
    std::string line(command);
    line += "\r\n";
    if (!send_all(handle, line.data(), static_cast<int64_t>(line.size()))) return -1;
    return rule == ReplyRule::Ftp ? read_reply(handle, reply) : read_reply_all(handle, reply);
}

bool tcp_start_tls(int handle, std::string_view host) {
    Connection* c = find_connection(handle);
    const SslApi* api = ssl_api();
    if (!c || !api || c->tls) return false;
    SSL* tls = api->ssl_new(api->ctx);
    if (!tls) return false;
    std::string name(host);
    bool ok = api->set_fd(tls, c->fd) == 1 && api->set1_host(tls, name.c_str()) == 1;
    // The server name tells a server with several certificates which one to present; it
    // is not sent for an address.
    if (ok && name.find_first_not_of("0123456789.:") != std::string::npos)
        api->ctrl(tls, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, name.data());
    ok = ok && api->connect(tls) == 1 && api->verify_result(tls) == X509_V_OK;
    if (!ok) {
        api->free(tls);
        return false;
    }
    c->tls = tls;
    c->buffer.clear();
    c->used = 0;
    return true;
}
