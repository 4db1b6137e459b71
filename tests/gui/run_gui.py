#!/usr/bin/env python3
"""Drives windows of the real desktop back end under Xvfb with xdotool.

    run_gui.py EXECUTABLE [CASE...]

Starts one private X server, runs each case script, moves the pointer, clicks, types and
closes windows as a user would, and checks what the script printed and the pixels on
screen. Prints 'N passed, N failed' and exits non-zero on a failure. Skips (exit 0) only
where no X server can be had at all, and never under CI."""

import ctypes
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXE = os.path.abspath(sys.argv[1])
SCREEN = (1024, 768)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- the X server and the tools ------------------------------------------------------

def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        server.kill()
        return None, None
    return server, ":" + number.decode().strip()


def xdo(*args):
    out = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=10)
    return out.stdout.strip()


def find_window(title, timeout=5):
    end = time.time() + timeout
    while time.time() < end:
        ids = xdo("search", "--name", "^%s$" % title).split()
        for wid in ids:
            if xdo("getwindowname", wid) == title:
                return wid
        time.sleep(0.05)
    raise Failure("no window titled %r" % title)


def geometry(wid):
    info = xdo("getwindowgeometry", "--shell", wid)
    values = dict(line.split("=") for line in info.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click(wid, x, y, times=1, button=1):
    # Without --sync: that waits for a motion, and there is none when the pointer is there.
    xdo("mousemove", "--window", wid, x, y)
    time.sleep(0.1)
    for _ in range(times):
        xdo("click", button)


def focus(wid):
    xdo("windowfocus", "--sync", wid)


def screenshot():
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=20).stdout
    check(len(raw) == SCREEN[0] * SCREEN[1] * 3, "screenshot failed")
    return raw


def pixel(raw, x, y):
    i = (y * SCREEN[0] + x) * 3
    return tuple(raw[i:i + 3])


class X11:
    """Sends the window manager's close request, as a title-bar close button would."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    def __init__(self, display):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display.encode())

    def close(self, wid):
        event = self.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(wid)
        event.message_type = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.lib.XSendEvent(self.display, int(wid), 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)


# ---- a running script -----------------------------------------------------------------

class Script:
    def __init__(self, name, env):
        self.proc = subprocess.Popen(["stdbuf", "-oL", EXE, os.path.join(HERE, name)],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.lines = queue.Queue()
        self.seen = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._errors, daemon=True).start()

    def _read(self, stream, q):
        for line in stream:
            q.put(line.rstrip("\n"))

    def _errors(self):
        for line in self.proc.stderr:
            self.errors.append(line.rstrip("\n"))

    def expect(self, wanted, timeout=5):
        """Waits for a line starting with `wanted`; returns it."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.time()))
            except queue.Empty:
                break
            self.seen.append(line)
            if line.startswith(wanted):
                return line
        raise Failure("no line %r; saw %r; stderr %r" % (wanted, self.seen[-8:], self.errors[-4:]))

    def quiet(self, wait=0.3):
        """The lines printed in the next moment."""
        time.sleep(wait)
        out = []
        while not self.lines.empty():
            out.append(self.lines.get())
        self.seen += out
        return out

    def finish(self, timeout=5):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the script did not end")
        time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---- the cases -------------------------------------------------------------------------

def case_basics(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Basics")
    time.sleep(0.3)
    x, y, w, h = geometry(wid)
    check((w, h) == (320, 200), "client size %dx%d" % (w, h))
    raw = screenshot()
    check(pixel(raw, x + 50, y + 5) == (0, 200, 0), "window background %r" % (pixel(raw, x + 50, y + 5),))
    check(pixel(raw, x + 100 + 100, y + 50 + 80) == (255, 0, 0), "panel colour")
    check(pixel(raw, x + 100, y + 50) == (255, 0, 0), "edge starts one pixel in")
    check(pixel(raw, x + 101, y + 51) == (255, 255, 0), "panel edge")
    check(pixel(raw, x + 125, y + 65) == (0, 0, 255), "inner face painted inside the panel")

    click(wid, 100 + 20 + 7, 50 + 10 + 9)
    check(s.expect("inner down") == "inner down 7x9 false false true true", s.seen[-1])
    check(s.expect("inner up").startswith("inner up 7x9"), s.seen[-1])
    click(wid, 100 + 150, 50 + 80)
    check(s.expect("panel down") == "panel down 150x80 false false true true", s.seen[-1])
    # A canvas without engage runs its action on release.
    click(wid, 20, 170)
    s.expect("plain action")
    # A quick double click: down, up, up.
    click(wid, 100 + 150, 50 + 80, times=2)
    lines = [l for l in s.quiet(0.6) if l.startswith("panel")]
    check([l.split()[1] for l in lines] == ["down", "up", "up"], "double click gave %r" % lines)

    # An action error prints the action error line; the window keeps working.
    click(wid, 30, 20)
    s.expect("button action")
    check(s.expect("** Vazi action error:").endswith(" no-such-word"),
          s.seen[-1])
    click(wid, 30, 20)
    s.expect("button action")
    x11.close(wid)
    s.expect("closed")
    s.finish()


def case_controls(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Controls")
    time.sleep(0.3)
    click(wid, 140, 20)
    focus(wid)
    xdo("key", "--delay", "30", "End")
    xdo("type", "--delay", "30", "cd")
    xdo("key", "Return")
    check(s.expect("field action") == 'field action "abcd"', s.seen[-1])
    click(wid, 60, 70)
    xdo("type", "--delay", "30", "hi")
    click(wid, 245, 20)
    check(s.expect("report") == 'report "abcd" "hi" true true false', s.seen[-1])
    click(wid, 20, 120)   # check box off
    click(wid, 150, 150)  # second radio button
    click(wid, 245, 20)
    check(s.expect("report") == 'report "abcd" "hi" false false true', s.seen[-1])
    x11.close(wid)
    s.finish()


def case_events(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Events")
    xdo("mousemove", "--sync", "--window", wid, 70, 10)
    check(s.expect("hover over") == "hover over 10x10", s.seen[-1])
    xdo("mousemove", "--sync", "--window", wid, 150, 80)
    check(s.expect("hover away").startswith("hover away"), s.seen[-1])
    ticks = s.expect("ticks").split()
    # One timer at the smallest interval (50 ms) serves both faces: about 20 a second each.
    check(8 <= int(ticks[1]) <= 24 and ticks[1] == ticks[2], "ticks in one second: %r" % ticks)
    s.expect("timed")
    focus(wid)
    xdo("key", "ctrl+c")
    check(s.expect("key") == 'key #"^C" true true', s.seen[-1])
    xdo("key", "c")
    check(not [l for l in s.quiet() if l.startswith("key")], "a plain letter is no key event")
    xdo("key", "F5")
    check(s.expect("key") == "key f5 false true", s.seen[-1])
    s.expect("keycode action")
    xdo("key", "ctrl+e")
    s.expect("keycode action")
    xdo("windowsize", "--sync", wid, 260, 140)
    check(s.expect("resize") == "resize 260x140 260x140", s.seen[-1])
    x11.close(wid)
    s.expect("close 1")
    time.sleep(0.3)
    check(xdo("search", "--name", "^TAVOK - Events$") != "", "closing was refused, the window stays")
    x11.close(wid)
    s.expect("close 2")
    s.expect("closed")
    s.finish()


def case_dialogs(s, x11):
    s.expect("alert")
    box = find_window("TAVOK/Vazi")
    time.sleep(0.3)
    raw = screenshot()
    bx, by, bw, bh = geometry(box)
    check(bw > 50 and bh > 30, "alert box size")
    time.sleep(0.5)  # the clock's ticks would arrive now
    focus(box)
    xdo("key", "Return")
    check(s.expect("alert gave") == "alert gave none", s.seen[-1])
    check(s.expect("ticks during") == "ticks during the alert 0", s.seen[-1])
    s.expect("open")
    dlg = find_window("Pick one")
    time.sleep(0.5)
    focus(dlg)
    xdo("key", "Escape")
    check(s.expect("cancelled") == "cancelled none", s.seen[-1])
    s.expect("open")
    dlg = find_window("Select a File:")
    time.sleep(0.5)
    focus(dlg)
    xdo("key", "ctrl+l")
    xdo("type", "--delay", "20", CHOSEN)
    time.sleep(0.3)
    xdo("key", "Return")
    check(s.expect("chosen") == "chosen %%%s" % CHOSEN, s.seen[-1])
    s.expect("done")
    s.finish()


def case_paint(s, x11):
    widths = [int(w) for w in s.expect("measured").split()[1:]]
    s.expect("ready")
    wid = find_window("TAVOK - Paint")
    time.sleep(0.4)
    x, y, _, _ = geometry(wid)
    raw = screenshot()
    p = lambda px, py: pixel(raw, x + px, y + py)
    check(p(50, 0) == (255, 0, 0) and p(50, 50) == (0, 0, 255), "gradient ends %r %r" % (p(50, 0), p(50, 50)))
    check(p(50, 25) == (128, 0, 127), "gradient middle %r" % (p(50, 25),))
    check(p(111, 1) == (0, 128, 0) and p(188, 48) == (0, 128, 0) and p(110, 0) == (255, 255, 255)
          and p(189, 49) == (255, 255, 255), "edge outline")
    check(p(230, 30) == (0, 0, 0) and p(202, 2) == (255, 255, 255), "arrow")
    dark = sum(1 for i in range(150) for j in range(40) if p(i, 60 + j) == (0, 0, 0))
    check(dark > 40, "text drawn (%d dark pixels)" % dark)
    check(p(165, 62) == (255, 0, 0), "opaque image part stretched to the face")
    blended = p(165, 75)
    check(abs(blended[0] - 0) <= 2 and abs(blended[1] - 127) <= 3 and abs(blended[2] - 128) <= 3,
          "half-transparent blue over green %r" % (blended,))
    check(p(6, 116) == (0, 0, 0) and p(20, 130) == (255, 255, 255), "nested faces at their offsets")
    check(p(1, 111) == (100, 100, 100), "invisible face not painted")
    check(p(90, 130) == (255, 0, 0) and p(75, 115) == (255, 255, 255), "draw effect")
    # Right-aligned text starts where its measured width puts it and ends at the margin,
    # whatever the native font's own advances (faces at x 130, 160 wide, margins 2).
    for (top, height), width in zip(((110, 24), (140, 30)), widths):
        dark = [i for i in range(160) for j in range(height) if max(p(130 + i, top + j)) < 128]
        check(dark, "right-aligned text drawn at y %d" % top)
        start, end = 2 + 156 - width, 158
        check(start - 2 <= min(dark) <= start + 3 and end - 4 <= max(dark) < end,
              "text at y %d spans %d..%d, measured %d..%d" % (top, min(dark), max(dark), start, end))
    check(p(220, 80) == (0, 0, 255) and p(270, 98) == (200, 200, 200),
          "a face without colour shows what lies under it %r %r" % (p(220, 80), p(270, 98)))
    x11.close(wid)
    s.finish()


def case_memory(s, x11):
    line = s.expect("rss", timeout=240).split()
    before, after = int(line[1]), int(line[2])
    check(after - before < 1024, "1,000 more windows took %d kB" % (after - before))
    s.finish()


def case_vid(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Form")
    time.sleep(0.3)
    # Drag the slider's knob down: data grows past one half.
    xdo("mousemove", "--window", wid, 15, 100)
    time.sleep(0.1)
    xdo("mousedown", 1)
    xdo("mousemove", "--window", wid, 15, 112)
    time.sleep(0.1)
    xdo("mouseup", 1)
    check(s.expect("slider") == "slider low", s.seen[-1])
    click(wid, 60, 65)
    check(s.expect("picked") == 'picked "beta"', s.seen[-1])
    xdo("key", "Down")            # the list has the focus: its keys move the pick
    check(s.expect("picked") == 'picked "gamma"', s.seen[-1])
    xdo("key", "Home")
    check(s.expect("picked") == 'picked "alpha"', s.seen[-1])
    click(wid, 180, 54)
    pop = find_window("TAVOK - Choose")
    time.sleep(0.3)
    click(pop, 20, 30)
    check(s.expect("chose") == 'chose "two"', s.seen[-1])
    # Escape closes the pop-up and picks nothing.
    click(wid, 180, 54)
    pop = find_window("TAVOK - Choose")
    time.sleep(0.3)
    focus(pop)
    xdo("key", "Escape")
    time.sleep(0.5)
    check(not xdo("search", "--name", "^TAVOK - Choose$"), "the pop-up stays open after Escape")
    check(not any(l.startswith("chose") for l in s.quiet()), s.seen[-1])
    click(wid, 150, 20)
    focus(wid)
    xdo("key", "End")
    xdo("type", "--delay", "30", "cd")
    xdo("key", "Return")
    check(s.expect("field") == 'field "abcd"', s.seen[-1])
    click(wid, 140, 160)
    check(s.expect("tog") == "tog true on", s.seen[-1])  # the second text shows when on
    click(wid, 40, 160)
    check(s.expect("go") == 'go "abcd" "alpha"', s.seen[-1])
    x11.close(wid)
    s.finish()


def right_click(wid, x, y):
    click(wid, x, y, button=3)


def case_alt(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Alt")
    time.sleep(0.3)
    right_click(wid, 50, 20)
    check(s.expect("b ") == "b right none", s.seen[-1])
    right_click(wid, 125, 18)
    check(s.expect("c ") == "c right true", s.seen[-1])
    # The check shows what the right button set: a left click then turns it off.
    click(wid, 125, 18)
    check(s.expect("c ") == "c left false", s.seen[-1])
    right_click(wid, 160, 20)
    check(s.expect("r ") == 'r right "three"', s.seen[-1])
    click(wid, 160, 20)
    check(s.expect("r ") == 'r left "one"', s.seen[-1])
    right_click(wid, 25, 60)
    check(s.expect("box") == "box right", s.seen[-1])
    click(wid, 25, 60)
    check(s.expect("box") == "box left", s.seen[-1])
    right_click(wid, 160, 65)
    check(s.expect("tl ") == 'tl right "beta"', s.seen[-1])
    x11.close(wid)
    s.finish()


def case_cycle(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Cycle")
    check(s.expect("ticks", timeout=30) == "ticks some", s.seen[-1])
    focus(wid)
    xdo("key", "ctrl+q")
    s.expect("key found", timeout=30)
    s.finish(timeout=30)


def case_popup(s, x11):
    s.expect("ready")
    pop = find_window("TAVOK - Popup")
    main = find_window("TAVOK - Main")
    time.sleep(0.3)
    click(pop, 30, 20)
    check(s.expect("popup closed") == "popup closed 1", s.seen[-1])
    x11.close(main)
    s.expect("closed")
    s.finish()


def case_requesters(s, x11):
    def window(title):
        wid = find_window("TAVOK - " + title)
        time.sleep(0.3)
        focus(wid)
        return wid
    window("Request")
    xdo("key", "End")
    xdo("type", "--delay", "30", "cd")
    xdo("key", "Return")
    check(s.expect("text") == 'text "abcd"', s.seen[-1])
    window("Request")
    xdo("key", "Escape")
    check(s.expect("text") == "text none", s.seen[-1])
    window("Request")
    xdo("key", "Escape")
    check(s.expect("confirm") == "confirm false", s.seen[-1])
    window("Request")
    xdo("key", "Return")
    check(s.expect("request") == "request true", s.seen[-1])
    wid = window("Choose")
    click(wid, 30, 50)
    xdo("key", "Return")
    check(s.expect("list") == 'list "two"', s.seen[-1])
    # The user is known: the password field has the keys, and shows them masked: twelve
    # narrow letters change a run of the screen as wide as twelve dots, not three letters' worth.
    window("Password")
    time.sleep(0.3)
    before = screenshot()
    xdo("type", "--delay", "30", "iiiiiiiiiiii")
    time.sleep(0.3)
    after = screenshot()
    changed = [i // 3 % SCREEN[0] for i in range(0, len(after), 3) if after[i:i + 3] != before[i:i + 3]]
    check(changed and max(changed) - min(changed) > 60,
          "the password shows in the clear (%d pixels wide)" % (max(changed) - min(changed) if changed else 0))
    for _ in range(12):
        xdo("key", "BackSpace")
    xdo("type", "--delay", "30", "s3cret")
    xdo("key", "Return")
    check(s.expect("pass") == 'pass ["me" "s3cret"]', s.seen[-1])
    # The calendar: the next month, then its Tuesday the 3rd.
    wid = window("Date")
    click(wid, 212, 22)
    click(wid, 60, 90)
    focus(wid)
    xdo("key", "Return")
    check(s.expect("date") == "date 3-Mar-2026", s.seen[-1])
    # A message with only an OK button is closed by Escape too; a time limit answers none.
    window("Info")
    xdo("key", "Escape")
    check(s.expect("notify") == "notify none", s.seen[-1])
    check(s.expect("timeout", timeout=8) == "timeout none", s.seen[-1])
    # The file requester: a click on a listed file names it, Enter opens it.
    wid = window("File")
    click(wid, 40, 106)
    focus(wid)
    xdo("key", "Return")
    check(s.expect("file") == "file %a.tav", s.seen[-1])
    window("File")
    xdo("type", "--delay", "30", "new.tav")
    xdo("key", "Return")
    check(s.expect("save") == "save %new.tav", s.seen[-1])
    # A file that is not there is refused when opening; Escape cancels.
    window("File")
    xdo("type", "--delay", "30", "missing.tav")
    xdo("key", "Return")
    check(not any(l.startswith("missing") for l in s.quiet(0.5)), s.seen[-1])
    xdo("key", "Escape")
    check(s.expect("missing") == "missing none", s.seen[-1])
    s.expect("done")
    s.finish()


def case_desktop(s, x11):
    s.expect("ready")
    top = find_window("TAVOK - Desktop")
    time.sleep(0.4)
    click(top, 50, 95)      # the first script of the list
    click(top, 420, 96)     # Run
    click(top, 420, 122)    # Edit
    ed = find_window("TAVOK - Editor - hello.tav")
    # A loaded machine maps and lays out a new window late; keys typed before its text
    # area has the focus are lost, so give it time, then type.
    time.sleep(1.5)
    click(ed, 300, 300)
    focus(ed)
    time.sleep(0.3)
    xdo("key", "ctrl+End")
    xdo("type", "--delay", "30", "print 2")
    time.sleep(0.5)
    click(ed, 72, 18)       # Save
    time.sleep(0.5)
    x11.close(ed)
    time.sleep(0.3)
    x11.close(top)
    check(s.expect("desktop returned") == 'desktop returned "print 2"', s.seen[-1])
    check(s.expect("kept") == "kept true", s.seen[-1])
    check(s.expect("launched") == "launched true", s.seen[-1])
    check(s.expect("prefs") == "prefs true", s.seen[-1])
    s.finish()


def case_textedit(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Editing")
    time.sleep(0.3)
    focus(wid)
    f1, f2, area, native, report = (40, 20), (40, 54), (40, 94), (100, 154), (60, 186)
    keys = lambda *k: [xdo("key", "--delay", "30", key) for key in k]
    click(wid, *f1)               # the caret goes between "hell" and "o"
    xdo("type", "--delay", "30", "XY")
    keys("shift+Left", "shift+Left", "ctrl+c")
    time.sleep(0.3)
    x, y, _, _ = geometry(wid)
    raw = screenshot()
    lit = sum(1 for i in range(12, 208) for j in range(12, 32)
              if pixel(raw, x + i, y + j) == (255, 240, 120))
    check(lit > 40, "the selection is drawn highlighted (%d pixels)" % lit)
    click(wid, *f2)
    keys("ctrl+v", "Home")
    xdo("type", "--delay", "30", "a")
    keys("End", "BackSpace")
    click(wid, *f1)
    keys("Tab")                   # on to the second field, caret at its end
    xdo("type", "--delay", "30", "Z")
    time.sleep(0.5)               # not a double click with the one before
    click(wid, *f1)
    keys("ctrl+a", "ctrl+c")
    click(wid, *native)           # pasted into the native field
    keys("End", "ctrl+v")
    click(wid, *area)
    keys("ctrl+End")              # the last of eight lines scrolls into view
    click(wid, 90, 20, times=2)   # a double click selects the word "world"
    keys("Delete")
    time.sleep(0.3)
    click(wid, *report)
    check(s.expect("report") ==
          'report "hellXYo " "aXZ" "nativehellXYo world" 0x-56 9 none none', s.seen[-1])
    x11.close(wid)
    s.finish()


# ---- the desktop's mail window against real servers ----------------------------------

MAIL = {}


def mail_env(scheme):
    """Starts aiosmtpd into a fresh Maildir (dovecot follows once mail was sent, on ports
    picked now) and gives the mail script their ports."""
    sys.path.insert(0, os.path.join(HERE, "..", "net"))
    import mail_servers as ms
    stop_mail_servers()
    base = tempfile.mkdtemp(prefix="tavok-gui-mail-")
    os.chmod(base, 0o755)
    maildir = ms.make_maildir(base)
    smtp, smtp_port = ms.start_smtp(base, maildir)
    MAIL.update(module=ms, base=base, procs=[smtp], maildir=maildir,
                pop=ms.free_port(), imap=ms.free_port(), dovecot=False)
    return {"TAVOK_TEST_SMTP_PORT": str(smtp_port), "TAVOK_TEST_POP_PORT": str(MAIL["pop"]),
            "TAVOK_TEST_IMAP_PORT": str(MAIL["imap"]), "TAVOK_TEST_MAIL_SCHEME": scheme}


def start_dovecot():
    if not MAIL["dovecot"]:
        dovecot, _, _ = MAIL["module"].start_dovecot(MAIL["base"], MAIL["maildir"],
                                                     MAIL["pop"], MAIL["imap"])
        MAIL["procs"].append(dovecot)
        MAIL["dovecot"] = True


def stop_mail_servers():
    if MAIL:
        MAIL["module"].stop(MAIL["procs"])
        shutil.rmtree(MAIL["base"], ignore_errors=True)
        MAIL.clear()


def send_mail(s, wid):
    click(wid, 200, 41)                         # To
    xdo("type", "--delay", "20", "bob@there.example")
    click(wid, 200, 71)                         # Subject
    xdo("type", "--delay", "20", "Lunch")
    click(wid, 200, 150)                        # the text
    xdo("type", "--delay", "20", "See you at noon.")
    click(wid, 50, 226)                         # Send
    check(s.expect("status Sent") == "status Sent to bob@there.example", s.seen[-1])
    new = os.path.join(MAIL["maildir"], "new")
    delivered = [open(os.path.join(new, n), "rb").read() for n in os.listdir(new)]
    check(len(delivered) == 1 and b"Subject: Lunch" in delivered[0] and
          b"See you at noon." in delivered[0], "delivered %r" % delivered)
    start_dovecot()


def read_mail(s, wid, password):
    click(wid, 148, 226)                        # Fetch mail
    if password:
        window = find_window("TAVOK - Password")
        time.sleep(0.3)
        focus(window)
        xdo("type", "--delay", "30", password)
        xdo("key", "Return")
    check(s.expect("status 1") == "status 1 message", s.seen[-1])
    click(wid, 40, 276)                         # the first message of the list
    line = s.expect("read")
    check('Subject: Lunch' in line and 'From: Ann <ann@here.example>' in line and
          'See you at noon.' in line, line)


def case_mail(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Mail")
    time.sleep(0.5)
    send_mail(s, wid)
    read_mail(s, wid, "secret")
    # The password is kept for the session: the next fetch asks for none.
    click(wid, 148, 226)                        # Fetch mail
    check(s.expect("status 1") == "status 1 message", s.seen[-1])
    x11.close(wid)
    s.finish()


def case_mail_imap(s, x11):
    s.expect("ready")
    wid = find_window("TAVOK - Mail")
    time.sleep(0.5)
    send_mail(s, wid)
    # A wrong password is refused and forgotten; the right one then reads the mail.
    click(wid, 148, 226)                        # Fetch mail
    window = find_window("TAVOK - Password")
    time.sleep(0.3)
    focus(window)
    xdo("type", "--delay", "30", "wrong")
    xdo("key", "Return")
    check(s.expect("status Reading mail failed") == "status Reading mail failed", s.seen[-1])
    read_mail(s, wid, "secret")
    x11.close(wid)
    s.finish()


def case_debug(s, x11):
    import re
    hexa = r"(0x[0-9a-f]+|\(nil\))"
    check(re.fullmatch(r"\[activate\] hwnd=0x[0-9a-f]+ fg=%s act=%s" % (hexa, hexa),
                       s.expect("[activate]")), s.seen[-1])
    check(s.expect("[focusdbg]").startswith("[focusdbg] focal type=") and
          s.seen[-1].endswith(" style=field"), s.seen[-1])
    check(re.fullmatch(r"\[focus\] hwnd=0x[0-9a-f]+ top=0x[0-9a-f]+ focus=0x[0-9a-f]+ active=%s" % hexa,
                       s.expect("[focus]")), s.seen[-1])
    check(s.expect("environment") == "environment none none", s.seen[-1])
    s.expect("ready")
    check(s.expect("[pane-draw] id=2") == "[pane-draw] id=2 ok=1 type=23 text=row two size=100x20 off=0x20",
          s.seen[-1])
    check(s.expect("[pane-draw] id=3") == "[pane-draw] id=3 ok=1 type=0 text=? size=? off=?", s.seen[-1])
    wid = find_window("TAVOK - Debug")
    time.sleep(0.3)
    click(wid, 50, 65)  # the second row of the iterated pane, 5 pixels into it
    check(s.expect("[pane-hit]") == "[pane-hit] face=list xy=40,25 id=2", s.seen[-1])
    check(s.expect("[pane-row]") == "[pane-row] id=2 ok=1 text=row two", s.seen[-1])
    check(s.expect("[mouse] act=down") == "[mouse] act=down target=row two local=40,5", s.seen[-1])
    click(wid, 20, 20)
    focus(wid)
    xdo("key", "End")
    xdo("type", "--delay", "30", "d")
    xdo("key", "Home")
    check(s.expect("[key] vk=36") == "[key] vk=36 ctrl=0 key=home", s.seen[-1])
    check(re.fullmatch(r"\[key\] sync field hwnd=0x[0-9a-f]+ focus=0x[0-9a-f]+ len=4 text=abcd",
                       s.expect("[key] sync")), s.seen[-1])
    click(wid, 150, 20)
    s.expect("go")
    s.expect("[action] reposition")
    x11.close(wid)
    s.finish()


CASES = {"textedit": case_textedit, "vid": case_vid, "alt": case_alt, "mail": case_mail, "mail_imap": case_mail_imap, "desktop": case_desktop, "requesters": case_requesters, "basics": case_basics, "controls": case_controls, "events": case_events,
         "dialogs": case_dialogs, "paint": case_paint, "memory": case_memory,
         "cycle": case_cycle, "popup": case_popup, "debug": case_debug}
# Cases that run another case's script, and the environment a case runs with besides
# the display (made when the case starts: the mail cases start their servers there).
SCRIPT_OF = {"mail_imap": "mail"}
CASE_ENV = {"debug": lambda: {"T2_VIEW_DEBUG": "1"}, "mail": lambda: mail_env("pop"),
            "mail_imap": lambda: mail_env("imap")}
CHOSEN = ""


def main():
    global CHOSEN
    names = sys.argv[2:] or list(CASES)
    missing = [t for t in ("Xvfb", "xdotool", "import", "stdbuf") if not shutil.which(t)]
    if missing:
        if os.environ.get("CI"):
            print("gui: missing %s" % " ".join(missing))
            return 1
        print("gui: skipped, no %s on this machine" % " ".join(missing))
        return 0
    server, display = start_server()
    if not server:
        print("gui: the X server did not start")
        return 1
    env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    os.environ["DISPLAY"] = display
    x11 = X11(display)
    folder = tempfile.mkdtemp()
    CHOSEN = os.path.join(folder, "chosen.txt")
    open(CHOSEN, "w").close()
    passed = failed = 0
    try:
        for name in names:
            try:
                script = None
                extra = CASE_ENV[name]() if name in CASE_ENV else {}
                script = Script(SCRIPT_OF.get(name, name) + ".tav", dict(env, **extra))
                CASES[name](script, x11)
                passed += 1
            except (Failure, subprocess.TimeoutExpired, RuntimeError) as e:
                failed += 1
                print("gui/%s: %s" % (name, e))
            finally:
                if script:
                    script.stop()
    finally:
        stop_mail_servers()
        server.kill()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
