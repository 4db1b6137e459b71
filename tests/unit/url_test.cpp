// decompose_url and the TCP layer's refusals, which scripts cannot reach directly.
#include "io/net/url.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "io/net/tcp.h"

namespace {

struct UrlCase {
    const char* text;
    bool ok;
    const char* user;
    const char* pass;
    const char* host;
    int64_t port;
    const char* path;
};

TEST(DecomposeUrlTest, SplitsEveryPart) {
    // Userinfo splits at the last '@' and then at the first ':', so "u:p@ss@host" gives password
    // "p@ss". A port is read up to its first non-digit ("12ab" gives 12), and an overlong one
    // stops at 99999999. Malformed escapes stay as written. Query and fragment remain in the path.
    // A scheme of sixteen characters is refused.
    const UrlCase cases[] = {
        {"FTP://u:p@ss@host:2121/dir/f%20x.txt", true, "u", "p@ss", "host", 2121, "/dir/f x.txt"},
        {"ftp://[::1]:21/", true, "", "", "::1", 21, "/"},
        {"ftp://host", true, "", "", "host", 0, ""},
        {"pop://ann:p%22w@h/x?q=1#f", true, "ann", "p\"w", "h", 0, "/x?q=1#f"},
        {"ftp://h:12ab/p", true, "", "", "h", 12, "/p"},
        {"ftp://h/%zz%4", true, "", "", "h", 0, "/%zz%4"},
        {"ftp://h:99999999999999999999/", true, "", "", "h", 99999999, "/"},
        {"ftp://[::1/", false, "", "", "", 0, ""},
        {"ftp://user@/path", false, "", "", "", 0, ""},
        {"://host/", false, "", "", "", 0, ""},
        {"sixteen-letters!://host/", false, "", "", "", 0, ""},
        {"no scheme here", false, "", "", "", 0, ""},
    };
    for (const UrlCase& c : cases) {
        UrlParts parts;
        EXPECT_EQ(decompose_url(c.text, parts), c.ok) << c.text;
        // The user, password, host, port and path fields of failing rows are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(parts.user, c.user) << c.text;
        EXPECT_EQ(parts.pass, c.pass) << c.text;
        EXPECT_EQ(parts.host, c.host) << c.text;
        EXPECT_EQ(parts.port, c.port) << c.text;
        EXPECT_EQ(parts.path, c.path) << c.text;
    }
    UrlParts parts;
    ASSERT_TRUE(decompose_url("ftp://a@b/", parts));
    // user_given records that an '@' supplied a user part.
    EXPECT_TRUE(parts.user_given);
    EXPECT_EQ(parts.scheme, "ftp");
    // A path longer than the client accepts is refused, not cut short.
    EXPECT_FALSE(decompose_url("ftp://h/" + std::string(3000, 'a'), parts));
}

TEST(TcpTest, PortsOutsideTheRangeAreRefusedNotWrapped) {
    // Binding to port 0 lets the system choose a free loopback port, which getsockname then reads
    // back.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    int port = ntohs(address.sin_port);

    int handle = tcp_connect("127.0.0.1", port);
    EXPECT_GE(handle, 0);
    tcp_close(handle);
    // Truncating port + 65536 to 16 bits would reach the same listener, so getting -1 shows the
    // range is checked rather than wrapped.
    EXPECT_EQ(tcp_connect("127.0.0.1", port + 65536), -1);
    EXPECT_EQ(tcp_connect("127.0.0.1", 0), -1);
    // An empty host is refused just as port 0 is.
    EXPECT_EQ(tcp_connect("", port), -1);
    ::close(listener);
}

TEST(TcpTest, CommandsWithLineBreaksAreNeverSent) {
    EXPECT_TRUE(safe_in_command("USER ann"));
    EXPECT_FALSE(safe_in_command("USER ann\r\nDELE 1"));
    EXPECT_FALSE(safe_in_command("RCPT TO:<a\n>"));
    // The explicit length of 8 keeps the embedded NUL in the view, and a NUL is refused like a
    // line break.
    EXPECT_FALSE(safe_in_command(std::string_view("PASS a\0b", 8)));
}

}  // namespace
