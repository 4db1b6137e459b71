"""Helpers for the network tests: small servers on 127.0.0.1 that follow a script of
their own and record every line the client sends, a test certificate authority made at
test time, and a runner for the interpreter."""

import atexit
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import warnings

# The servers leave sockets to the end of the process; that is intended here.
warnings.simplefilter("ignore", ResourceWarning)

EXE = None  # set by the test modules from the command line


def run(code, env=None, timeout=60):
    """Runs `code` with --do and returns standard output without the banner line."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    out = subprocess.run([EXE, "--do", code], capture_output=True, text=True,
                         env=full_env, timeout=timeout, errors="replace")
    lines = out.stdout.split("\n", 1)
    return (lines[1] if len(lines) > 1 else "").strip()


class Conn:
    """One accepted connection: line reads that record what arrived, and sends."""

    def __init__(self, sock, transcript):
        self.sock = sock
        self.file = sock.makefile("rb")
        self.transcript = transcript

    def line(self):
        raw = self.file.readline()
        if not raw:
            raise EOFError
        text = raw.decode("latin-1")
        self.transcript.append(text)
        return text.rstrip("\r\n")

    def send(self, text):
        self.sock.sendall(text.encode("latin-1") if isinstance(text, str) else text)

    def reply(self, text):
        self.send(text + "\r\n")

    def read_exact(self, n):
        return self.file.read(n)

    def starttls(self, context):
        self.file.close()
        self.sock = context.wrap_socket(self.sock, server_side=True)
        self.file = self.sock.makefile("rb")


class Server:
    """Accepts connections on 127.0.0.1 and runs `handler(conn, server)` for each, one
    after another, on a thread of its own. `transcript` holds every received line."""

    def __init__(self, handler, family=socket.AF_INET, host="127.0.0.1"):
        self.handler = handler
        self.family, self.host = family, host
        self.transcript = []
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.extra = {}
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            conn = Conn(client, self.transcript)
            try:
                self.handler(conn, self)
            except (EOFError, OSError, ssl.SSLError):
                pass
            finally:
                try:
                    conn.file.close()  # the socket stays open while its file does
                    conn.sock.close()
                except OSError:
                    pass

    def listener(self):
        """A second listening socket on the same address (an FTP data port)."""
        s = socket.socket(self.family, socket.SOCK_STREAM)
        s.bind((self.host, 0))
        s.listen(1)
        s.settimeout(20)
        return s

    def close(self):
        self.sock.close()

    def sent(self):
        """The received lines without their line ends."""
        return [line.rstrip("\r\n") for line in self.transcript]


class TestCA:
    """A certificate authority and a server certificate for 127.0.0.1 and localhost,
    made with the openssl command in a temporary folder. `ca_file` is the trust store
    to hand to the client; `context()` a server-side TLS context."""

    def __init__(self, names=("localhost",), ips=("127.0.0.1",)):
        self.dir = tempfile.mkdtemp(prefix="tavok-ca-")
        atexit.register(shutil.rmtree, self.dir, True)
        d = self.dir
        self.ca_file = os.path.join(d, "ca.pem")
        self.cert = os.path.join(d, "server.pem")
        self.key = os.path.join(d, "server.key")
        ext = os.path.join(d, "ext.cnf")
        alt = ",".join(["DNS:" + n for n in names] + ["IP:" + i for i in ips])
        with open(ext, "w") as f:
            f.write("subjectAltName=" + alt + "\nbasicConstraints=CA:FALSE\n")
        q = dict(check=True, capture_output=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", os.path.join(d, "ca.key"), "-out", self.ca_file,
                        "-days", "2", "-subj", "/CN=Test CA"], **q)
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        self.key, "-out", os.path.join(d, "server.csr"),
                        "-subj", "/CN=localhost"], **q)
        subprocess.run(["openssl", "x509", "-req", "-in", os.path.join(d, "server.csr"),
                        "-CA", self.ca_file, "-CAkey", os.path.join(d, "ca.key"),
                        "-CAcreateserial", "-out", self.cert, "-days", "2",
                        "-extfile", ext], **q)

    def context(self):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(self.cert, self.key)
        return ctx

    def env(self):
        return {"SSL_CERT_FILE": self.ca_file}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port
