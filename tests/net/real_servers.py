"""The network clients against real server software on 127.0.0.1, each started by the
test in a temporary folder with a configuration of its own and stopped at the end:
nginx (HTTP), pyftpdlib (FTP), aiosmtpd (SMTP, delivering into a Maildir) and dovecot
(POP and IMAP, reading that same Maildir).
Usage: real_servers.py path/to/tavok-view"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import mail_servers
import netlib
from mail_servers import wait_for_port
from netlib import free_port, run

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


class Servers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tavok-real-")
        os.chmod(cls.dir, 0o755)
        cls.procs = []

    @classmethod
    def tearDownClass(cls):
        for p in cls.procs:
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(p.pid, signal.SIGKILL)
        if not os.environ.get("KEEP_SERVER_FILES"):
            shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def start(cls, args, port, **kw):
        log = open(os.path.join(cls.dir, "server-%d.log" % port), "w")
        p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        cls.procs.append(p)
        wait_for_port(port, p)
        return p

    def folder(self, *parts):
        path = os.path.join(self.dir, *parts)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, 0o755)
        return path

    # ---- nginx -----------------------------------------------------------------------

    def test_nginx(self):
        if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
            self.skipTest("nginx is not installed")
        root = self.folder("nginx")
        www = self.folder("nginx", "www")
        with open(os.path.join(www, "index.html"), "w") as f:
            f.write("<html>hello from nginx</html>\n")
        with open(os.path.join(www, "big.bin"), "wb") as f:
            f.write(bytes(range(256)) * 40000)
        port, tls_port = free_port(), free_port()
        ca = netlib.TestCA()
        conf = os.path.join(root, "nginx.conf")
        temp = " ".join("%s_temp_path %s/%s;" % (k, root, k)
                        for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        user = "user root;" if os.getuid() == 0 else ""
        with open(conf, "w") as f:
            f.write("""%s daemon off; worker_processes 1; pid %s/nginx.pid;
error_log %s/error.log; events {}
http { access_log off; %s keepalive_timeout 60;
  server { listen 127.0.0.1:%d; root %s; }
  server { listen 127.0.0.1:%d ssl; root %s;
           ssl_certificate %s; ssl_certificate_key %s; } }
""" % (user, root, root, temp, port, www, tls_port, www, ca.cert, ca.key))
        self.start([shutil.which("nginx") or "/usr/sbin/nginx", "-c", conf, "-p", root], port)
        base = "http://127.0.0.1:%d" % port
        # nginx keeps the connection open after each response.
        self.assertEqual(run("print read %s/" % base), "<html>hello from nginx</html>")
        self.assertEqual(run("print length? read/binary %s/big.bin" % base), "10240000")
        self.assertIn("404 Not Found", run("print read %s/missing" % base))
        secure = "https://localhost:%d/" % tls_port
        self.assertEqual(run("print read %s" % secure, env=ca.env()),
                         "<html>hello from nginx</html>")
        self.assertEqual(run("print mold read %s" % secure, env=netlib.TestCA().env()), "none")

    # ---- pyftpdlib -------------------------------------------------------------------

    def test_pyftpdlib(self):
        home = self.folder("ftp")
        self.folder("ftp", "pub")
        with open(os.path.join(home, "pub", "hello.txt"), "w") as f:
            f.write("hello ftp\n")
        port = free_port()
        script = """
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
a = DummyAuthorizer()
a.add_user("ann", "secret", sys.argv[1], perm="elradfmwMT")
a.add_anonymous(sys.argv[1])
FTPHandler.authorizer = a
FTPHandler.auth_failed_timeout = 1
FTPServer(("127.0.0.1", int(sys.argv[2])), FTPHandler).serve_forever()
"""
        self.start([PYTHON, "-c", script, home, str(port)], port)
        anon = "ftp://127.0.0.1:%d" % port
        user = "ftp://ann:secret@127.0.0.1:%d" % port
        self.assertEqual(run("print read %s/pub/hello.txt" % anon), "hello ftp")
        out = run('print mold write %s/pub/up.txt "uploaded" print read %s/pub/up.txt '
                  'write/append %s/pub/up.txt "+more" print read %s/pub/up.txt'
                  % (user, user, user, user))
        self.assertEqual(out.split("\n")[1:], ["uploaded", "uploaded+more"])
        self.assertEqual(run("print mold sort read %s/pub/" % user), "[%hello.txt %up.txt]")
        self.assertEqual(run("print mold sort read %s/" % user), "[%pub/]")
        self.assertEqual(run("print mold reduce [dir? %s/pub dir? %s/pub/hello.txt]"
                             % (user, user)), "[true false]")
        # Anonymous users may not write; a wrong password is refused after a delay.
        self.assertEqual(run('print mold write %s/pub/x.txt "x"' % anon), "none")
        self.assertEqual(run("print mold read ftp://ann:wrong@127.0.0.1:%d/pub/hello.txt"
                             % port), "none")

    # ---- aiosmtpd and dovecot --------------------------------------------------------

    def test_aiosmtpd_starttls_then_auth(self):
        ca = netlib.TestCA()
        port = free_port()
        log = os.path.join(self.dir, "auth-mail.txt")
        script = """
import sys, ssl, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
class Keep:
    async def handle_DATA(self, server, session, envelope):
        with open(sys.argv[4], "ab") as f:
            f.write(envelope.content + b"\\n--end--\\n")
        return "250 OK"
def check(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=auth_data.login == b"ann" and auth_data.password == b"pw")
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(sys.argv[2], sys.argv[3])
c = Controller(Keep(), hostname="127.0.0.1", port=int(sys.argv[1]), tls_context=ctx,
               require_starttls=True, auth_required=True, auth_require_tls=True,
               authenticator=check)
c.start()
while True:
    time.sleep(60)
"""
        self.start([PYTHON, "-c", script, str(port), ca.cert, ca.key, log], port)
        send = ('p: open [scheme: \'esmtp host: "localhost" port-id: %d user: "ann" pass: %s] '
                'insert p [me@here.example you@there.example "Subject: tls^/^/over tls"] '
                'close p print "sent"')
        self.assertEqual(run(send % (port, '"pw"'), env=ca.env()), "sent")
        self.assertIn(b"over tls", open(log, "rb").read())
        # A wrong password, an untrusted certificate and a line over 1000 octets all
        # end in cannot-open.
        wrong = "print get in disarm try [%s] 'id"
        self.assertEqual(run(wrong % (send % (port, '"bad"')), env=ca.env()), "cannot-open")
        other = netlib.TestCA()
        self.assertEqual(run(wrong % (send % (port, '"pw"')), env=other.env()), "cannot-open")
        long_line = send.replace("over tls", "^/" + "x" * 1500) % (port, '"pw"')
        self.assertEqual(run(wrong % long_line, env=ca.env()), "cannot-open")

    def test_mail_round_trip(self):
        maildir = mail_servers.make_maildir(self.dir, extra_boxes=("Empty",))  # an empty mailbox
        smtp, smtp_port = mail_servers.start_smtp(self.dir, maildir)
        self.procs.append(smtp)
        out = run('p: open [scheme: \'esmtp host: "127.0.0.1" port-id: %d] '
                  'insert p [me@here.example [you@there.example] "Subject: one^/^/.dot^/body"] '
                  'insert p [me@here.example you@there.example "Subject: two^/^/second"] '
                  'close p print "sent"' % smtp_port)
        self.assertEqual(out, "sent")
        delivered = sorted(os.listdir(os.path.join(maildir, "new")))
        self.assertEqual(len(delivered), 2)
        texts = [open(os.path.join(maildir, "new", n), "rb").read() for n in delivered]
        self.assertTrue(any(b"\n.dot\n" in t for t in texts))

        if not os.path.exists(mail_servers.DOVECOT):
            self.skipTest("dovecot is not installed")
        for t in texts:
            self.assertTrue(b"Subject" in t)
        dovecot, pop_port, imap_port = mail_servers.start_dovecot(self.dir, maildir)
        self.procs.append(dovecot)
        pop = run("print mold read pop://ann:secret@127.0.0.1:%d" % pop_port)
        imap = run("print mold read imap://ann:secret@127.0.0.1:%d" % imap_port)
        for out in (pop, imap):
            self.assertIn("Subject: one", out)
            self.assertIn("Subject: two", out)
        self.assertIn(".dot", pop)
        self.assertEqual(run("print length? read imap://ann:secret@127.0.0.1:%d/INBOX"
                             % imap_port), "2")
        # dovecot answers FETCH on an empty mailbox with BAD: the result is empty.
        self.assertEqual(run("print mold read imap://ann:secret@127.0.0.1:%d/Empty"
                             % imap_port), "[]")
        # A missing mailbox and a wrong password give none.
        self.assertEqual(run("print mold read imap://ann:secret@127.0.0.1:%d/Nope"
                             % imap_port), "none")
        self.assertEqual(run("print mold read pop://ann:wrong@127.0.0.1:%d" % pop_port), "none")


if __name__ == "__main__":
    netlib.EXE = sys.argv.pop(1)
    unittest.main(verbosity=2, warnings="ignore")
