// The network clients that read, write and dir? reach through a URL's scheme.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/series.h"
#include "core/value.h"

// The body of an http:// or https:// resource as a text series, or null (any other
// scheme, a failure, or an empty body).
Series* http_get(std::string_view url);

// The numeric address of a host name, or this machine's name for empty text. False when
// the name does not resolve.
bool dns_lookup(std::string_view name, std::string& out);

// FTP: read a file or list a directory (string!, binary!, block! or none); upload or
// append; ask whether a path is a directory.
void ftp_read(Value& out, std::string_view url, bool binary, bool lines);
bool ftp_write(std::string_view url, const uint8_t* bytes, int64_t n, bool append);
bool ftp_is_dir(std::string_view url);

// Mail: every message of a POP or IMAP mailbox as a block of strings, or none. With
// `tls` the session is TLS from the start (pops:// and imaps://), the server's
// certificate verified.
void pop_read(Value& out, std::string_view url, bool tls);
void imap_read(Value& out, std::string_view url, bool tls);
