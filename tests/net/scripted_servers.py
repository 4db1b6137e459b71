"""The network clients against scripted servers on 127.0.0.1: the exact command
sequences they send, and what they do with servers that misbehave.
Usage: scripted_servers.py path/to/tavok-view"""

import http.server
import socket
import sys
import threading
import time
import unittest

import netlib
from netlib import Server, TestCA, run


# ---- FTP ------------------------------------------------------------------------------

def ftp_server(files, user_reply="331 need password", pasv_host="10,0,0,5", epsv=False,
               listing="", family=socket.AF_INET, host="127.0.0.1",
               greeting=("220-welcome", "220 ready"), retr_reply=lambda size: "150 opening"):
    """A server that answers login, TYPE, PASV (naming `pasv_host`, which the client must
    ignore) or EPSV, RETR, STOR, CWD and MLSD from the dict `files`. `retr_reply` makes
    the reply to RETR from the file's size."""

    def handler(c, srv):
        for line in greeting:
            c.reply(line)
        data = None
        while True:
            cmd = c.line()
            verb, _, arg = cmd.partition(" ")
            if verb == "USER":
                c.reply(user_reply)
            elif verb == "PASS":
                c.reply("230 logged in")
            elif verb == "TYPE":
                c.reply("200 ok")
            elif verb == "PASV" and not epsv:
                data = srv.listener()
                p = data.getsockname()[1]
                c.reply("227 Entering Passive Mode (%s,%d,%d)" % (pasv_host, p // 256, p % 256))
            elif verb in ("PASV",):
                c.reply("500 no")
            elif verb == "EPSV":
                data = srv.listener()
                c.reply("229 Extended Passive Mode Entered (|||%d|)" % data.getsockname()[1])
            elif verb == "RETR":
                if arg in files and not arg.endswith("/"):
                    c.reply(retr_reply(len(files[arg])))
                    d, _ = data.accept()
                    d.sendall(files[arg])
                    d.close()
                    c.reply("226 done")
                else:
                    data.close()
                    c.reply("550 no such file")
            elif verb in ("STOR", "APPE"):
                c.reply("125 go ahead")
                d, _ = data.accept()
                chunks = []
                while True:
                    b = d.recv(65536)
                    if not b:
                        break
                    chunks.append(b)
                d.close()
                body = b"".join(chunks)
                files[arg] = files.get(arg, b"") + body if verb == "APPE" else body
                c.reply("226 stored")
            elif verb == "CWD":
                c.reply("250 ok" if arg.rstrip("/") + "/" in files or arg == "." else "550 no")
            elif verb == "MLSD":
                c.reply("150 listing")
                d, _ = data.accept()
                d.sendall(listing.encode())
                d.close()
                c.reply("226 done")
            else:
                c.reply("502 not here")

    return Server(handler, family, host)


class Ftp(unittest.TestCase):
    def test_read_logs_in_as_anonymous_and_ignores_the_pasv_address(self):
        srv = ftp_server({"/pub/a.txt": b"line1\r\nline2\n"})
        url = "ftp://127.0.0.1:%d/pub/a.txt" % srv.port
        self.assertEqual(run("print mold read %s" % url), '"line1^M^/line2^/"')
        self.assertEqual(srv.sent()[:4], ["USER anonymous", "PASS guestuser@", "TYPE I", "PASV"])
        self.assertEqual(srv.sent()[4], "RETR /pub/a.txt")
        self.assertEqual(run("print mold read/lines %s" % url), '["line1" "line2"]')
        self.assertEqual(run("print mold read/binary %s" % url), "#{6C696E65310D0A6C696E65320A}")

    def test_user_without_password_and_user_answered_230(self):
        srv = ftp_server({"/f": b"x"})
        run("read ftp://ann@127.0.0.1:%d/f" % srv.port)
        self.assertEqual(srv.sent()[:2], ["USER ann", "PASS guestuser@"])
        srv = ftp_server({"/f": b"x"}, user_reply="230 welcome")
        self.assertEqual(run("print read ftp://bob:pw@127.0.0.1:%d/f" % srv.port), "x")
        self.assertNotIn("PASS pw", srv.sent())

    def test_body_whatever_size_the_reply_announces(self):
        # Bodies past the sizes where the receive buffer changes its growth, announced
        # truly, too small, too large or not at all: every byte arrives, no more.
        import hashlib
        cases = [(3_000_000, lambda n: "150 Opening BINARY mode (%d bytes)." % n),
                 (3_000_000, lambda n: "150 Opening (%d bytes)" % (n // 3)),
                 (9_000_000, lambda n: "125 Data (%d bytes)" % (n * 2)),
                 (10, lambda n: "150 File (1 bytes)"),
                 (0, lambda n: "150 Opening (0 bytes)"),
                 (70_000, lambda n: "150 (99999999999999999999 bytes)"),
                 (20_000_000, lambda n: "150 opening")]
        for size, reply in cases:
            body = bytes(range(256)) * (size // 256) + b"x" * (size % 256)
            srv = ftp_server({"/f": body}, retr_reply=reply)
            out = run("print [length? b: read/binary ftp://127.0.0.1:%d/f checksum/method b 'md5]"
                      % srv.port)
            self.assertEqual(out, "%d #{%s}" % (size, hashlib.md5(body).hexdigest().upper()),
                             reply(size))

    def test_epsv_when_pasv_is_refused(self):
        srv = ftp_server({"/f": b"via epsv"}, epsv=True)
        self.assertEqual(run("print read ftp://127.0.0.1:%d/f" % srv.port), "via epsv")
        self.assertIn("EPSV", srv.sent())

    def test_a_reply_ends_at_its_own_code(self):
        # "221 y" inside a 220 reply does not end it; "220 last" does.
        srv = ftp_server({"/f": b"ok"}, greeting=("220-x", "221 y", "22", "220 last"))
        self.assertEqual(run("print read ftp://127.0.0.1:%d/f" % srv.port), "ok")

    def test_ipv6_host(self):
        srv = ftp_server({"/f": b"over six"}, epsv=True, family=socket.AF_INET6, host="::1")
        # Brackets end a URL in source text, so this URL is made from a string.
        self.assertEqual(run('print read to-url "ftp://[::1]:%d/f"' % srv.port), "over six")

    def test_directory_listing_from_machine_lines(self):
        listing = ("type=cdir;modify=20200101000000; .\r\n"
                   "type=dir;modify=20200101000000; sub\r\n"
                   "size=3;type=file; a.txt\r\n"
                   "type=file;size=3;no space\r\n")
        srv = ftp_server({"/dir/": b""}, listing=listing)
        self.assertEqual(run("print mold read ftp://127.0.0.1:%d/" % srv.port), "[%sub/ %a.txt]")
        # A path naming a directory: RETR fails, CWD succeeds, "." is listed.
        srv = ftp_server({"/dir/": b""}, listing=listing)
        self.assertEqual(run("print mold read ftp://127.0.0.1:%d/dir" % srv.port), "[%sub/ %a.txt]")
        self.assertEqual(srv.sent()[-4:], ["CWD /dir", "TYPE A", "PASV", "MLSD ."])

    def test_write_append_and_dir(self):
        files = {"/dir/": b""}
        srv = ftp_server(files)
        url = "ftp://127.0.0.1:%d/up.txt" % srv.port
        self.assertEqual(run('print mold write %s "one"' % url), url)
        run('write/append %s "two"' % url)
        self.assertEqual(files["/up.txt"], b"onetwo")
        self.assertIn("STOR /up.txt", srv.sent())
        self.assertIn("APPE /up.txt", srv.sent())
        self.assertEqual(run("print mold reduce [dir? %s/dir dir? %s]" % (url[:-7], url)),
                         "[true false]")
        # "/" is a directory without asking anyone.
        self.assertEqual(run("print dir? ftp://127.0.0.1:1/"), "true")

    def test_line_breaks_in_a_path_are_never_sent(self):
        srv = ftp_server({"/f": b"x"})
        out = run("print mold read ftp://127.0.0.1:%d/f%%0D%%0ADELE%%20/f" % srv.port)
        self.assertEqual(out, "none")
        self.assertFalse(any(line.startswith("DELE") for line in srv.sent()))

    def test_failures_give_none(self):
        # Greeting that is not 220, a server that closes, a port out of range.
        srv = Server(lambda c, s: c.reply("421 go away"))
        self.assertEqual(run("print mold read ftp://127.0.0.1:%d/f" % srv.port), "none")
        srv = Server(lambda c, s: None)
        self.assertEqual(run("print mold read ftp://127.0.0.1:%d/f" % srv.port), "none")
        self.assertEqual(run("print mold read ftp://127.0.0.1:65557/f"), "none")
        self.assertEqual(run("print mold write ftp://127.0.0.1:%d/ {x}" % srv.port), "none")


# ---- SMTP -----------------------------------------------------------------------------

def smtp_server(ehlo=("250-hello", "250 8BITMIME"), auth_plain="535 no", tls=None,
                data_reply="250 queued"):
    messages = []

    def handler(c, srv):
        c.reply("220 mail ready")
        secure = False
        while True:
            cmd = c.line()
            verb = cmd.split(" ")[0].upper()
            if verb == "EHLO":
                lines = list(ehlo)
                if tls and not secure:
                    lines = lines[:-1] + ["250-" + lines[-1][4:], "250 STARTTLS"]
                for line in lines:
                    c.reply(line)
            elif verb == "HELO":
                c.reply("250 hi")
            elif verb == "STARTTLS":
                c.reply("220 go")
                c.starttls(tls)
                secure = True
            elif verb == "AUTH":
                if cmd.startswith("AUTH PLAIN"):
                    c.reply(auth_plain)
                else:
                    c.reply("334 VXNlcm5hbWU6")
                    c.line()
                    c.reply("334 UGFzc3dvcmQ6")
                    c.line()
                    c.reply("235 ok")
            elif verb in ("MAIL", "RCPT"):
                c.reply("250 ok")
            elif verb == "DATA":
                c.reply("354 go")
                body = []
                while True:
                    raw = c.file.readline()
                    if raw in (b".\r\n", b""):
                        break
                    body.append(raw)
                messages.append(b"".join(body))
                c.reply(data_reply)
            elif verb == "QUIT":
                c.reply("221 bye")
                return
            else:
                c.reply("500 what")

    srv = Server(handler)
    srv.messages = messages
    return srv


def mail_code(port, message, extra="", spec_extra=""):
    return ("p: open [scheme: 'esmtp host: \"127.0.0.1\" port-id: %d %s] %s "
            "insert p %s close p print \"sent\"" % (port, spec_extra, extra, message))


class Smtp(unittest.TestCase):
    def test_exact_session_and_data_lines(self):
        srv = smtp_server()
        text = '"Subject: x^/^/.hidden^/bare^Mcr^/end"'
        out = run(mail_code(srv.port, "reduce [ann@a.example [bo@b.example cy@c.example 5] %s]" % text))
        self.assertEqual(out, "sent")
        sent = srv.sent()
        self.assertTrue(sent[0].startswith("EHLO "))
        self.assertEqual(sent[1:5], ["MAIL FROM:<ann@a.example>", "RCPT TO:<bo@b.example>",
                                     "RCPT TO:<cy@c.example>", "DATA"])
        self.assertEqual(srv.messages[0],
                         b"Subject: x\r\n\r\n..hidden\r\nbare\r\ncr\r\nend\r\n")
        self.assertEqual(sent[-1], "QUIT")

    def test_helo_fallback_and_auth_login(self):
        srv = smtp_server(ehlo=("500 no ehlo",))
        self.assertEqual(run(mail_code(srv.port, '[a@b.c a@b.c "x"]')), "sent")
        self.assertTrue(srv.sent()[1].startswith("HELO "))
        # AUTH is not sent when the server does not advertise it...
        self.assertFalse(any(s.startswith("AUTH") for s in srv.sent()))
        # ...and PLAIN falls back to LOGIN when it does.
        srv = smtp_server(ehlo=("250-hello", "250 AUTH PLAIN LOGIN"))
        out = run(mail_code(srv.port, '[a@b.c a@b.c "x"]', spec_extra='user: "ann" pass: "pw"'))
        self.assertEqual(out, "sent")
        auth = [s for s in srv.sent() if s.startswith("AUTH") or s in ("YW5u", "cHc=")]
        self.assertEqual(auth, ["AUTH PLAIN AGFubgBwdw==", "AUTH LOGIN", "YW5u", "cHc="])

    def test_starttls_before_auth_with_a_trusted_certificate(self):
        ca = TestCA()
        srv = smtp_server(ehlo=("250-hello", "250 AUTH PLAIN"), auth_plain="235 ok",
                          tls=ca.context())
        code = mail_code(srv.port, '[a@b.c a@b.c "x"]', spec_extra='user: "ann" pass: "pw"')
        self.assertEqual(run(code.replace("127.0.0.1", "localhost"), env=ca.env()), "sent")
        sent = srv.sent()
        self.assertEqual(sent[1], "STARTTLS")
        self.assertTrue(sent[2].startswith("EHLO"))
        self.assertEqual(sent[3], "AUTH PLAIN AGFubgBwdw==")
        # An untrusted certificate ends the session before any password is sent.
        other = TestCA()
        srv = smtp_server(ehlo=("250-hello", "250 AUTH PLAIN"), auth_plain="235 ok",
                          tls=ca.context())
        out = run("print mold attempt [%s]" % code, env=other.env())
        self.assertEqual(out, "none")
        self.assertFalse(any(s.startswith("AUTH") for s in srv.sent()))

    def test_errors(self):
        srv = smtp_server()
        out = run("p: open [scheme: 'smtp host: \"127.0.0.1\" port-id: %d] "
                  "print mold disarm try [insert p [a@b.c x]]" % srv.port)
        self.assertIn("id: 'invalid-arg", out)
        # A refused message raises cannot-open and ends the session.
        srv = smtp_server(data_reply="554 refused")
        out = run("p: open [scheme: 'smtp host: \"127.0.0.1\" port-id: %d] "
                  "e: disarm try [insert p [a@b.c a@b.c \"x\"]] print [e/id e/arg1 p/__sock]"
                  % srv.port)
        self.assertEqual(out, "cannot-open 127.0.0.1 -1")
        # A recipient with a line break is refused before it is sent.
        srv = smtp_server()
        out = run('p: open [scheme: \'smtp host: "127.0.0.1" port-id: %d] '
                  'print mold attempt [insert p reduce [a@b.c "x@y.z^M^/RCPT TO:<evil@e.f>" "x"]]'
                  % srv.port)
        self.assertEqual(out, "none")
        self.assertNotIn("RCPT TO:<evil@e.f>", srv.sent())

    def test_send_from_the_library(self):
        srv = smtp_server()
        out = run('system/user/email: me@here.example system/schemes/default/host: "127.0.0.1" '
                  'system/schemes/esmtp/port-id: %d '
                  'send/subject [you@there.example them@there.example] "Hi^/there" "Greeting" '
                  'print "done"' % srv.port)
        self.assertEqual(out, "done")
        self.assertEqual(len(srv.messages), 2)
        self.assertIn(b"Subject: Greeting\r\n", srv.messages[0])
        self.assertIn(b"To: you@there.example\r\n", srv.messages[0])
        self.assertTrue(srv.messages[0].endswith(b"\r\nHi\r\nthere\r\n"))
        # An attachment arrives as a MIME part that a mail reader decodes.
        import email
        srv = smtp_server()
        run('system/user/email: me@here.example system/schemes/default/host: "127.0.0.1" '
            'system/schemes/esmtp/port-id: %d '
            'send/attach you@x.example "See attached" [[%%notes.txt "hello attachment"]]'
            % srv.port)
        parts = list(email.message_from_bytes(srv.messages[0]).walk())
        self.assertEqual([p.get_filename() for p in parts], [None, None, "notes.txt"])
        self.assertEqual(parts[2].get_payload(decode=True), b"hello attachment")


# ---- POP and IMAP ---------------------------------------------------------------------

def pop_server(messages, stat=None, tls=None):
    def handler(c, srv):
        if tls:
            c.starttls(tls)
        c.reply("+OK ready")
        while True:
            cmd = c.line()
            verb = cmd.split(" ")[0]
            if verb in ("USER", "PASS"):
                c.reply("+OK")
            elif verb == "STAT":
                c.reply("+OK %d 100" % (len(messages) if stat is None else stat))
            elif verb == "RETR":
                i = int(cmd.split(" ")[1])
                if i > len(messages):
                    c.reply("-ERR no such message")
                    continue
                c.reply("+OK")
                for line in messages[i - 1].split("\n"):
                    c.reply("." + line if line.startswith(".") else line)
                c.reply(".")
            elif verb == "QUIT":
                c.reply("+OK bye")
                return
    return Server(handler)


def imap_server(messages, login_ok=True, tls=None):
    def handler(c, srv):
        if tls:
            c.starttls(tls)
        c.reply("* OK IMAP ready")
        while True:
            tag, _, rest = c.line().partition(" ")
            if rest.startswith("LOGIN"):
                c.reply(tag + (" OK done" if login_ok else " NO bad login"))
            elif rest.startswith("SELECT"):
                c.reply("* %d EXISTS" % len(messages))
                c.reply("* FLAGS (\\Seen)")
                c.reply(tag + " OK [READ-WRITE] selected")
            elif rest.startswith("FETCH"):
                for i, m in enumerate(messages, 1):
                    c.send("* %d FETCH (BODY[] {%d}\r\n%s)\r\n" % (i, len(m), m))
                c.reply(tag + " OK fetched")
            elif rest.startswith("LOGOUT"):
                c.reply("* BYE")
                c.reply(tag + " OK bye")
                return
    return Server(handler)


class Mailboxes(unittest.TestCase):
    def test_pop_reads_every_message_and_unstuffs_dots(self):
        long_line = "y" * 20000
        srv = pop_server(["Subject: a\n\nbody", ".x", long_line])
        out = run("m: read pop://ann:pw@127.0.0.1:%d print mold copy/part m 2 print length? m/3"
                  % srv.port)
        self.assertEqual(out, '["Subject: a^/^/body" ".x"]\n20000')
        self.assertEqual(srv.sent(), ["USER ann", "PASS pw", "STAT", "RETR 1", "RETR 2",
                                      "RETR 3", "QUIT"])
        # A STAT that lies skips the missing message; no user gives none.
        srv = pop_server(["one"], stat=2)
        self.assertEqual(run("print mold read pop://a:b@127.0.0.1:%d" % srv.port), '["one"]')
        self.assertEqual(run("print mold read pop://127.0.0.1:%d" % srv.port), "none")

    def test_imap_selects_quotes_and_reads_literals(self):
        srv = imap_server(["Subject: one\r\n\r\nhi", "two"])
        out = run('print mold read imap://ann:p%%22w%%5C@127.0.0.1:%d/Archive' % srv.port)
        self.assertEqual(out, '["Subject: one^M^/^M^/hi" "two"]')
        self.assertEqual(srv.sent(), ['a1 LOGIN "ann" "p\\"w\\\\"', 'a2 SELECT "Archive"',
                                      "a3 FETCH 1:* BODY.PEEK[]", "a4 LOGOUT"])
        srv = imap_server([])
        self.assertEqual(run("print mold read imap://ann:pw@127.0.0.1:%d" % srv.port), "[]")
        self.assertEqual(srv.sent()[1], 'a2 SELECT "INBOX"')
        srv = imap_server(["x"], login_ok=False)
        self.assertEqual(run("print mold read imap://ann:pw@127.0.0.1:%d" % srv.port), "none")


class MailboxesOverTls(unittest.TestCase):
    def test_pops_and_imaps_verify_the_server(self):
        ca = TestCA()
        srv = pop_server(["one"], tls=ca.context())
        url = "pops://a:b@localhost:%d" % srv.port
        self.assertEqual(run("print mold read %s" % url, env=ca.env()), '["one"]')
        self.assertEqual(run("print mold read %s" % url, env=TestCA().env()), "none")
        srv = imap_server(["two"], tls=ca.context())
        url = "imaps://a:b@localhost:%d" % srv.port
        self.assertEqual(run("print mold read %s" % url, env=ca.env()), '["two"]')
        self.assertEqual(run("print mold read %s" % url, env=TestCA().env()), "none")
        self.assertEqual(srv.sent(), ['a1 LOGIN "a" "b"', 'a2 SELECT "INBOX"',
                                      "a3 FETCH 1:* BODY.PEEK[]", "a4 LOGOUT"])


# ---- HTTP and HTTPS -------------------------------------------------------------------

class Handler(http.server.BaseHTTPRequestHandler):
    seen = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        Handler.seen.append((self.path, self.headers.get("User-Agent"),
                             self.headers.get("Accept")))
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/page?x=1")
            self.end_headers()
        elif self.path.startswith("/page"):
            body = b"<p>page</p>\r\nsecond\n"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/chunked":
            self.protocol_version = "HTTP/1.1"
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"abc", b"def" * 100000):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/huge":
            # Announces a body larger than memory allows.
            self.send_response(200)
            self.send_header("Content-Length", "999999999999")
            self.end_headers()
            self.wfile.write(b"x" * 100000)
        elif self.path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"only this")
        else:
            self.send_error(404, "Nothing here")


def http_server(context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Http(unittest.TestCase):
    def test_get_redirect_error_page_and_request_shape(self):
        srv = http_server()
        base = "http://127.0.0.1:%d" % srv.server_address[1]
        Handler.seen.clear()
        out = run("print mold read %s/redirect" % base)
        self.assertEqual(out, '"<p>page</p>^M^/second^/"')
        self.assertEqual(Handler.seen, [("/redirect", "TAVOK2-clone/1.0", None),
                                        ("/page?x=1", "TAVOK2-clone/1.0", None)])
        self.assertIn("Nothing here", run("print read %s/missing" % base))
        self.assertEqual(run("print mold read/lines %s/page" % base), '["<p>page</p>" "second"]')
        self.assertEqual(run("print mold read/binary %s/page" % base)[:10], "#{3C703E70")
        self.assertEqual(run("print length? read %s/chunked" % base), "300003")
        # A body cut short of its announced length is a failure, not a result.
        self.assertEqual(run("print mold read %s/short" % base), "none")
        self.assertEqual(run("print mold read %s/huge" % base), "none")
        self.assertEqual(run("print mold read gopher://127.0.0.1/"), "none")
        # A line break in the URL never reaches the request.
        Handler.seen.clear()
        out = run('print mold read to-url "%s/page^M^/X-Evil: 1"' % base)
        self.assertEqual((out, Handler.seen), ("none", []))
        self.assertEqual(run('print mold first load %s/page?x=2' % base), '<p>')
        srv.shutdown()

    def test_https_trusted_and_untrusted(self):
        ca = TestCA()
        srv = http_server(ca.context())
        url = "https://localhost:%d/page" % srv.server_address[1]
        Handler.seen.clear()
        self.assertEqual(run("print mold read %s" % url, env=ca.env()),
                         '"<p>page</p>^M^/second^/"')
        self.assertEqual(run("print mold read %s" % url, env=TestCA().env()), "none")
        self.assertEqual(len(Handler.seen), 1)  # the untrusted server got no request
        srv.shutdown()

    def test_body_ended_by_close(self):
        def handler(c, srv):
            while c.line():  # the request line and headers, up to the empty line
                pass
            c.send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + "z" * 70000)
        srv = Server(handler)
        self.assertEqual(run("print length? read http://127.0.0.1:%d/a?b=c" % srv.port), "70000")
        self.assertEqual(srv.sent()[0], "GET /a?b=c HTTP/1.1")

    def test_servers_that_stall_or_talk_garbage(self):
        srv = Server(lambda c, s: c.send("garbage\r\n\r\n"))
        self.assertEqual(run("print mold read http://127.0.0.1:%d/" % srv.port), "none")
        srv = Server(lambda c, s: None)
        self.assertEqual(run("print mold read http://127.0.0.1:%d/" % srv.port), "none")


def endless(c, srv):
    c.send("+OK ")
    chunk = "x" * 65536
    while True:
        c.send(chunk)


class Limits(unittest.TestCase):
    def test_endless_lines_and_stalls_end_in_none(self):
        srv = Server(endless)
        self.assertEqual(run("print mold read pop://a:b@127.0.0.1:%d" % srv.port), "none")
        # A literal announced longer than what arrives before the close.
        srv = Server(lambda c, s: [c.reply("* OK"), c.line(), c.reply("a1 OK"), c.line(),
                                   c.reply("a2 OK"), c.line(), c.send("* 1 FETCH {500}\r\nshort")])
        self.assertEqual(run("print mold read imap://a:b@127.0.0.1:%d" % srv.port), "[]")
        # A server that never greets: the receive time-out ends the wait.
        srv = Server(lambda c, s: time.sleep(30))
        start = time.time()
        self.assertEqual(run("print mold read ftp://127.0.0.1:%d/f" % srv.port), "none")
        self.assertLess(time.time() - start, 25)


class LibraryWords(unittest.TestCase):
    def test_read_net_read_thru_and_load_thru_keep_a_cache(self):
        import tempfile, os
        import shutil
        home = tempfile.mkdtemp(prefix="tavok-home-")
        self.addCleanup(shutil.rmtree, home, True)
        srv = http_server()
        base = "http://127.0.0.1:%d" % srv.server_address[1]
        env = {"HOME": home}
        self.assertEqual(run("print mold read-net %s/page" % base, env=env)[:10], "#{3C703E70")
        self.assertEqual(run("print mold read-net %s/short" % base, env=env), "none")
        cached = os.path.join(home, ".tavok", "public", "127.0.0.1", "page")
        self.assertEqual(run("print length? read-thru %s/page" % base, env=env), "20")
        self.assertTrue(os.path.exists(cached))
        # From the cache now: the server is not asked again.
        Handler.seen.clear()
        self.assertEqual(run("print mold first load-thru %s/page" % base, env=env), "<p>")
        self.assertEqual(Handler.seen, [])
        self.assertEqual(run("print mold load-thru/update %s/missing-too" % base, env=env)[:5], "[<!DO")
        # A URL cannot climb out of the cache.
        out = run("print path-thru %s/a/../../../../etc/x" % base, env=env)
        self.assertEqual(out, home + "/.tavok/public/127.0.0.1/a/etc/x")
        srv.shutdown()

    def test_resend(self):
        srv = smtp_server()
        out = run('system/schemes/default/host: "127.0.0.1" system/schemes/esmtp/port-id: %d '
                  'resend [a@x.example b@x.example] me@here.example "Subject: s^/^/body" '
                  'print "ok"' % srv.port)
        self.assertEqual(out, "ok")
        self.assertEqual([s for s in srv.sent() if s.startswith(("MAIL", "RCPT"))],
                         ["MAIL FROM:<me@here.example>", "RCPT TO:<a@x.example>",
                          "RCPT TO:<b@x.example>"])
        self.assertEqual(srv.messages, [b"Subject: s\r\n\r\nbody\r\n"])


class Dns(unittest.TestCase):
    def test_lookups(self):
        self.assertEqual(run("print read dns://127.0.0.1"), "127.0.0.1")
        self.assertEqual(run("print read dns://::1"), "::1")
        self.assertEqual(run("print read dns://localhost"), "127.0.0.1")
        self.assertEqual(run("print read dns://"), socket.gethostname())
        self.assertEqual(run("print mold read dns://no-such-host.invalid"), "none")


if __name__ == "__main__":
    netlib.EXE = sys.argv.pop(1)
    unittest.main(verbosity=1, warnings="ignore")
