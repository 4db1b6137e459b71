// The blocking TCP layer the FTP, mail and DNS clients share: connect with time-outs,
// sending, a line reader, the command-and-reply routines, and TLS on an open connection.
// A connection is a small integer handle (the socket's descriptor); its read buffer and
// TLS session stay with the handle until tcp_close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/net/body.h"

// Every send and receive gives up after this long; a time-out looks like a closed
// connection.
constexpr int kSocketTimeoutMs = 12000;

// Lines longer than this are refused as garbage rather than read for ever.
constexpr int64_t kMaxLineBytes = 16 * 1024 * 1024;

// Connects to `host` (a name, an IPv4 or IPv6 address) at `port`, trying each address
// the resolver gives in order. The handle, or -1 when the host is empty, the port is
// outside 1..65535, or nothing connects.
int tcp_connect(std::string_view host, int64_t port);
// Closes the connection and forgets its buffer and TLS session. -1 is ignored.
void tcp_close(int handle);

// The numeric address of the peer ("127.0.0.1", "::1"), empty when unknown.
std::string tcp_peer_address(int handle);

// Sends every byte; false on a failed or timed-out send. Zero bytes succeed at once.
bool send_all(int handle, const void* bytes, int64_t n);

// Reads one line: LF ends it and is not kept, CR bytes are dropped wherever they are.
// Bytes past `limit` are read and dropped, so a long line is never split in two. The
// length kept, or -1 when the connection ended or failed before any byte arrived, or
// when the line runs past kMaxLineBytes (a peer sending an endless line).
int64_t read_line(int handle, std::string& line, int64_t limit = kMaxLineBytes);

// Reads exactly `n` bytes (IMAP literals); false when the connection ends first.
bool read_exact(int handle, std::string& out, int64_t n);

// Reads until the peer closes, appending to `out`; false on a receive error, a time-out
// or a body larger than memory allows.
bool read_to_close(int handle, BodyBuffer& out);

// Multi-line reply rule of FTP: a line "ddd-" opens a reply that ends at a line that
// starts with the same code followed by a space. `first` receives the first line. The
// reply code, or -1 when the connection ended.
int read_reply(int handle, std::string& first);
// Reply rule of SMTP: every line kept in `all` (each followed by LF); the reply ends at
// the first line without "-" in the fourth position. The code of the first line, or -1.
int read_reply_all(int handle, std::string& all);

enum class ReplyRule { Ftp, Smtp };
// Sends `command` followed by CR LF and reads the reply by `rule`. A command holding a
// CR or LF is refused (-1) and never sent: such text would end the line early and let
// what follows run as a command of its own. The reply code, or -1.
int send_command(int handle, std::string_view command, std::string& reply, ReplyRule rule);

// True when `text` can be part of a command line: no CR, LF or NUL.
bool safe_in_command(std::string_view text);

// Turns the connection into a TLS session for `host`, verifying the certificate chain
// against the system's trust store (or the file named by SSL_CERT_FILE) and the host
// name. False when the library is missing or the handshake or a check fails.
bool tcp_start_tls(int handle, std::string_view host);

// Process start of the socket layer (nothing to do on POSIX beyond ignoring SIGPIPE).
void start_network();
