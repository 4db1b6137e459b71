#!/usr/bin/env python3
"""Drives the console on a pseudo-terminal, as a person at a terminal would: Ctrl-C
during a long evaluation and at the prompt, bytes past ASCII typed at the line editor,
history kept in the user's data folder, and Ctrl-C in a script run (exit code 130 with
what was printed flushed).

    console_terminal.py EXECUTABLE
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

EXE = sys.argv[1]
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(f"{what}: {detail}")


class Terminal:
    def __init__(self, home, args=()):
        env = {k: v for k, v in os.environ.items() if not k.startswith("T2_")}
        env.update(HOME=home, TERM="xterm", T2_SKIP_VIEW="1")
        env.pop("XDG_DATA_HOME", None)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(EXE, [EXE, *args], env)
        self.seen = b""

    def read_until(self, text, timeout=10.0):
        """Reads output until `text` (bytes) has appeared after what was already matched."""
        end = time.time() + timeout
        while text not in self.seen:
            left = end - time.time()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.seen += chunk
        self.seen = self.seen[self.seen.index(text) + len(text):]
        return True

    def type(self, text):
        os.write(self.fd, text if isinstance(text, bytes) else text.encode())

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


with tempfile.TemporaryDirectory() as home:
    t = Terminal(home)
    check("prompt", t.read_until(b">> "), "no first prompt")
    # Ctrl-C during a loop stops it; the words set before and during it stay.
    t.type("n: 0 forever [n: n + 1]\r")
    time.sleep(0.5)
    t.type(b"\x03")
    check("interrupt message", t.read_until(b"** Interrupted"), repr(t.seen[-200:]))
    check("prompt after interrupt", t.read_until(b">> "), repr(t.seen[-200:]))
    t.type("print n > 0\r")
    check("words kept", t.read_until(b"true"), repr(t.seen[-200:]))
    # The interrupt is an error that try sees.
    t.type("print either none? attempt [forever []] [\"caught\"] [\"?\"]\r")
    time.sleep(0.5)
    t.type(b"\x03")
    check("interrupt is catchable", t.read_until(b"caught\r\n"), repr(t.seen[-200:]))
    # A long native (a sort whose comparisons go on and on) stops too.
    t.read_until(b">> ")
    t.type("sort/compare array/initial 2000000 0 func [a b] [true]\r")
    time.sleep(0.5)
    t.type(b"\x03")
    check("long native stops", t.read_until(b"** Interrupted"), repr(t.seen[-200:]))
    # A wait ends too.
    t.read_until(b">> ")
    t.type("wait 30\r")
    time.sleep(0.5)
    t.type(b"\x03")
    check("wait stops", t.read_until(b"** Interrupted", timeout=5), repr(t.seen[-200:]))
    # Ctrl-C at the prompt clears the line typed so far.
    t.read_until(b">> ")
    t.type("print {dropped")
    time.sleep(0.2)
    t.type(b"\x03")
    time.sleep(0.2)
    t.type("print 40 + 2\r")
    check("line cleared", t.read_until(b"\r\n42\r\n"), repr(t.seen[-200:]))
    # Bytes past ASCII reach the interpreter unchanged.
    t.read_until(b">> ")
    t.type("print length? {h\u00e9llo}\r".encode())
    check("non-ASCII kept", t.read_until(b"\r\n6\r\n"), repr(t.seen[-200:]))
    # Continuation lines at a terminal.
    t.read_until(b">> ")
    t.type("f: func [x] [\r")
    check("continuation prompt", t.read_until(b".. "), repr(t.seen[-200:]))
    t.type("x * 3]\rf 5\r")
    check("continued entry", t.read_until(b"== 15"), repr(t.seen[-200:]))
    # ask at a terminal: the prompt comes from the line editor, the reply is the line.
    t.read_until(b">> ")
    t.type("reply: ask {Name? }\r")
    check("ask prompt", t.read_until(b"Name? "), repr(t.seen[-200:]))
    t.type("Grace\r")
    t.read_until(b">> ")
    t.type("print [reply length? reply]\r")
    check("ask reply", t.read_until(b"Grace 5"), repr(t.seen[-200:]))
    t.type("quit\r")
    time.sleep(0.5)
    t.close()
    history = os.path.join(home, ".local/share/tavok-view/history")
    check("history kept", os.path.exists(history) and b"print" in open(history, "rb").read(),
          history)

    # A script run: Ctrl-C ends it with exit code 130, and what it printed is there.
    script = os.path.join(home, "loop.tav")
    with open(script, "w") as f:
        f.write('print "started"\nforever [attempt [n: 1]]\n')
    out_path = os.path.join(home, "out.txt")
    with open(out_path, "wb") as out:
        p = subprocess.Popen([EXE, "-q", script], stdout=out, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        p.send_signal(signal.SIGINT)
        code = p.wait(timeout=20)
    check("script exit code", code == 130, str(code))
    check("script output flushed", open(out_path, "rb").read() == b"started\n",
          repr(open(out_path, "rb").read()))

for f in failures:
    print("FAIL", f)
print(f"terminal console: {'FAIL' if failures else 'ok'}")
sys.exit(1 if failures else 0)
