"""A user's desktop for the acceptance rows: its own X server with a real window manager, the real
program started from the application folder with its own home, input through the X server (XTest by
xdotool), and waits on conditions. What the program shows is read from the screen and, for where a
control is and what it says, from its read-only UI probe (WYN_UI_PROBE)."""

import hashlib
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import zlib

SCREEN = (1600, 1000)


class StepFailed(AssertionError):
    pass


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it answers something true; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except (OSError, ValueError, KeyError) as error:
            last = None
            reason = error
        else:
            reason = None
        if last:
            return last
        if time.monotonic() > deadline:
            raise StepFailed("timed out waiting for %s%s" % (what, " (%s)" % reason if reason else ""))
        time.sleep(interval)


def wait_stable(value, seconds, timeout, what, interval=0.1):
    """Polls value() until it has answered the same for seconds on end, and answers that: the one
    wait for "nothing happens" (a count that no longer grows, a window that does not come). Fails
    naming what was awaited when it never holds still that long within timeout."""
    deadline = time.monotonic() + timeout
    last, since = None, None
    while True:
        now = time.monotonic()
        current = value()
        if since is None or current != last:
            last, since = current, now
        elif now - since >= seconds:
            return last
        if now > deadline:
            raise StepFailed("timed out waiting for %s to hold still for %g s (last: %r)" % (what, seconds, last))
        time.sleep(interval)


def write_png(path, width, height, rgb):
    """A PNG of packed RGB rows; no imaging library needed."""
    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


class Image:
    """Pixels of a screen region, packed RGB."""

    def __init__(self, x, y, width, height, rgb):
        self.x, self.y, self.width, self.height, self.rgb = x, y, width, height, rgb

    def pixel(self, gx, gy):
        i = ((gy - self.y) * self.width + (gx - self.x)) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, predicate, step=2):
        n = 0
        for yy in range(0, self.height, step):
            row = yy * self.width * 3
            for xx in range(0, self.width, step):
                i = row + xx * 3
                if predicate(self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]):
                    n += 1
        return n

    def save(self, path):
        write_png(path, self.width, self.height, self.rgb)


class Desktop:
    """Xvfb + openbox on a free display, torn down on close. The server does not reset when its last
    client leaves: an xprop asking for the window manager could otherwise leave it resetting just as
    openbox connects, and openbox ends."""

    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.procs = []
        # A socket path has at most 107 bytes, and the out folder can be deep: the programs' runtime
        # folders lie in a short folder of their own.
        self.runtime_root = tempfile.mkdtemp(prefix="wynrt-", dir="/tmp" if os.path.isdir("/tmp") else None)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
             "+extension", "XTEST", "-ac", "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(out_dir, "xvfb.log"), "w"))
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                c = r.read(1)
                if not c:
                    raise StepFailed("Xvfb did not start")
                number += c
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(out_dir, "openbox.log"), "w"))
        self._xprop = None
        try:
            wait_for(self._wm_running, 90, "the window manager")
        except StepFailed as error:
            # Said with what openbox and xprop left, and not left running for the rest of the run.
            state = "running" if self.wm.poll() is None else "ended with %s" % self.wm.returncode
            self.close()
            raise StepFailed("%s on %s: openbox %s, xprop %s" % (error, self.display, state, self._xprop)) from error
        from Xlib import display as xdisplay
        self.x = xdisplay.Display(self.display)
        self.root = self.x.screen().root

    def _wm_running(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True)
        self._xprop = (out.returncode, (out.stdout + out.stderr).strip()[-200:])
        return "window id" in out.stdout

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.runtime_root, ignore_errors=True)

    def runtime_dir(self, home):
        """The runtime folder of the programs started with this home: one per home, short."""
        path = os.path.join(self.runtime_root, hashlib.sha1(home.encode()).hexdigest()[:12])
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    # Input, through the X server.
    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def pointer(self):
        at = self.root.query_pointer()
        return at.root_x, at.root_y

    def move(self, x, y):
        """Moves the pointer and waits until the server has it there. Not xdotool's --sync: that waits
        for the pointer to leave where it was, and so stalls for its own timeout on a move to where the
        pointer already is."""
        # Kept on the screen, as the server keeps the pointer.
        target = (min(max(int(x), 0), SCREEN[0] - 1), min(max(int(y), 0), SCREEN[1] - 1))
        if self.pointer() == target:
            return
        self.xdotool("mousemove", *target)
        wait_for(lambda: self.pointer() == target, 20, "the pointer at %d, %d" % target)

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, start, end, button=1, steps=12):
        self.move(*start)
        self.xdotool("mousedown", button)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(0.02)
        time.sleep(0.1)
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type(self, text):
        """Types text as keys. Letters the keyboard map lacks go on a spare key of our own, kept mapped
        until the key was sent: xdotool maps and unmaps its spare key around each letter, and a client
        that reads the map after the unmapping loses the letter."""
        plain = ""
        for c in text:
            if " " <= c <= "~":
                plain += c
                continue
            if plain:
                self.xdotool("type", "--delay", 40, plain)
                plain = ""
            self._type_unmapped(c)
        if plain:
            self.xdotool("type", "--delay", 40, plain)

    def _type_unmapped(self, c):
        from Xlib import X
        from Xlib.ext import xtest
        keysym = ord(c) if ord(c) < 0x100 else 0x01000000 + ord(c)
        first = self.x.display.info.min_keycode
        count = self.x.display.info.max_keycode - first + 1
        mapping = self.x.get_keyboard_mapping(first, count)
        spare = next(first + i for i in range(count - 1, -1, -1) if not any(mapping[i]))
        self.x.change_keyboard_mapping(spare, [(keysym, keysym)])
        self.x.sync()
        time.sleep(0.2)
        for event in (X.KeyPress, X.KeyRelease):
            xtest.fake_input(self.x, event, spare)
            self.x.sync()
            time.sleep(0.04)
        time.sleep(0.2)

    # The screen.
    def grab(self, rect=None):
        from Xlib import X
        x, y, w, h = rect if rect else (0, 0) + SCREEN
        x, y = max(0, x), max(0, y)
        w, h = min(w, SCREEN[0] - x), min(h, SCREEN[1] - y)
        raw = self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data
        # 32-bit BGRX pixels to RGB.
        rgb = bytearray(w * h * 3)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return Image(x, y, w, h, bytes(rgb))

    def screenshot(self, name):
        path = os.path.join(self.out_dir, name + ".png")
        self.grab().save(path)
        return path

    def window_property(self, win_id, prop):
        return subprocess.run(["xprop", "-id", str(win_id), prop], env=self.env, capture_output=True,
                              text=True).stdout

    def active_window(self):
        out = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True, text=True)
        return out.stdout.strip()


class Program:
    """The real program from the application folder, with a home of its own."""

    def __init__(self, desktop, bin_dir, home, args=(), settings=None, first_run=False, env=None):
        self.desktop = desktop
        self.home = home
        self.bin_dir = bin_dir
        runtime = desktop.runtime_dir(home)
        self.probe_path = os.path.join(runtime, "probe.sock")
        self.config_dir = os.path.join(home, "config", "Wynfield", "Wynfield PDF Editor")
        os.makedirs(self.config_dir, exist_ok=True)
        ini = os.path.join(self.config_dir, "wynpdfeditor.ini")
        if not os.path.exists(ini):
            values = {} if first_run else {"introOverlayWasShowed": "true", "FirstRun": "false",
                                           "checkIsNotDefault": "false"}
            values.update(settings or {})
            with open(ini, "w") as f:
                f.write("[General]\n")
                for k, v in values.items():
                    f.write("%s=%s\n" % (k, v))
        self.env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_STATE_HOME=os.path.join(home, "state"),
                        QT_QPA_PLATFORM="xcb", LC_ALL="C", WYN_UI_PROBE=self.probe_path)
        self.env.pop("QT_LOGGING_RULES", None)
        self.env.update(env or {})
        self.output = open(os.path.join(desktop.out_dir, "program-%d.out" % int(time.time() * 1000)), "w")
        self.proc = subprocess.Popen([os.path.join(bin_dir, "wynpdfeditor")] + list(args), env=self.env,
                                     cwd=home, stdout=self.output, stderr=subprocess.STDOUT)

    def running(self):
        return self.proc.poll() is None

    def start_again(self, args, cwd=None):
        """A second start on the same desktop and home, from cwd (the home when not given): it hands its
        files over and ends."""
        return subprocess.run([os.path.join(self.bin_dir, "wynpdfeditor")] + list(args), env=self.env,
                              cwd=cwd or self.home, capture_output=True, timeout=60).returncode

    def probe(self):
        if not self.running():
            raise StepFailed("the program ended (exit code %s)" % self.proc.returncode)
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(10)
        try:
            s.connect(self.probe_path)
            data = b""
            while True:
                chunk = s.recv(1 << 16)
                if not chunk:
                    break
                data += chunk
        finally:
            s.close()
        return UiState(json.loads(data.decode("utf-8")))

    def log_text(self):
        folder = os.path.join(self.home, ".Wynfield PDF Editor", "log")
        text = ""
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), errors="replace") as f:
                    text += f.read()
        return text

    def quit(self, timeout=30):
        if self.running():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.output.close()
        return self.proc.returncode

    def keep_logs(self, out_dir):
        folder = os.path.join(self.home, ".Wynfield PDF Editor", "log")
        if os.path.isdir(folder):
            shutil.copytree(folder, os.path.join(out_dir, "program-log"), dirs_exist_ok=True)


class UiState:
    """One answer of the probe: the visible windows and widgets."""

    def __init__(self, data):
        self.data = data
        self.windows = data["windows"]

    def window(self, name=None, title=None):
        for w in self.windows:
            if (name is None or w["name"] == name or w["class"] == name) and (title is None or title in w["title"]):
                return w
        return None

    def main(self):
        return self.window("MainWindow")

    def widgets(self, window=None):
        for w in ([window] if window else self.windows):
            for widget in w["widgets"]:
                yield widget

    def find(self, name=None, cls=None, text=None, tip=None, path=None, window=None):
        """The visible widgets matching every given part (text and tip match as substrings)."""
        found = []
        for w in self.widgets(window):
            if name is not None and w["name"] != name:
                continue
            if cls is not None and w["class"] != cls:
                continue
            if text is not None and text not in w.get("text", ""):
                continue
            if tip is not None and tip not in w.get("tip", "") + "\n" + w.get("status", ""):
                continue
            if path is not None and path not in w["path"]:
                continue
            found.append(w)
        return found

    def one(self, **kw):
        found = self.find(**kw)
        return found[0] if found else None


def center(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def tool(*args, **kw):
    """Runs an independent checker (qpdf, mutool, poppler); its output as text."""
    result = subprocess.run(list(args), capture_output=True, text=True, errors="replace", timeout=300, **kw)
    return result


def temp_home(out_dir):
    return tempfile.mkdtemp(prefix="home-", dir=out_dir)
