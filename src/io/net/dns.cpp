// Host-name lookup for dns:// URLs: IPv4 first, then any family; an address given as
// text resolves to itself (there is no reverse lookup).
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "io/net/net_clients.h"
#include "io/net/tcp.h"

namespace {

bool first_address(const std::string& name, int family, std::string& out) {
    struct addrinfo hints {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
    char text[NI_MAXHOST] = {};
    bool ok = found && ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr,
                                     0, NI_NUMERICHOST) == 0;
    ::freeaddrinfo(found);
    if (ok) out = text;
    return ok;
}

}  // namespace

bool dns_lookup(std::string_view name, std::string& out) {
    start_network();
    if (name.empty()) {
        char host[512] = {};
        if (::gethostname(host, sizeof host - 1) != 0) return false;
        out = host;
        return true;
    }
    std::string text(name);
    if (text.find('\0') != std::string::npos) return false;
    return first_address(text, AF_INET, out) || first_address(text, AF_UNSPEC, out);
}
