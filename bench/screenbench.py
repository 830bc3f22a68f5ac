#!/usr/bin/env python3
"""Times what the user sees of a PDF viewer, from its screen, beside another viewer in alternating rounds.

Usage: screenbench.py ROUNDS FILE NAME=COMMAND...   on an X display of its own (run it in xvfb-run)

Each COMMAND is a viewer's command line ("{file}" stands for FILE, "{files}" for FILE or, in the run
with five copies, for those five);
the viewer's window is the one whose title names the file, or holds TITLE when NAME is NAME@TITLE.
For each round and each viewer, in turn, so that all see the same load, prints "<figure> <name> <value>":
  start-ms     exec until the window showing FILE has reached the image it settles on (page 1)
  five-ms      exec with five copies of FILE until the screen settles (the program's last tab)
  end-ms       End until the screen settles on the last page
  end-page-ms  the same for all but the screen's bottom STRIP pixels: the status bar, where the
               program's page buttons fade for a set time once disabled
  pagedown-ms  200 x PageDown 20 ms apart: the last change of the screen after the last key
  rss-mb       resident memory after those 200 pages
  rss-open-mb  resident memory once page 1 settled
Settled: the screen, grabbed every few milliseconds, stays the same for SETTLE seconds; the time
counted is that of the first grab showing that final image, when it was asked for (the server takes
the image as it reads the request; sending it back is most of a grab's 10 to 25 ms). Keys go
through XTEST to the viewer's window (focused with XSetInputFocus, no window manager needed).
Exits 3 without python3-xlib.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

POLL = 0.005
SETTLE = 1.5
STRIP = 48
TIMEOUT = 60
NET_WM_NAME = [None]  # the atom, once the display is open


def windows(root):
    """Every viewable window under the root (depth first), with its name."""
    from Xlib import X
    out = []
    net_wm_name = NET_WM_NAME[0]
    stack = [root]
    while stack:
        w = stack.pop()
        try:
            children = w.query_tree().children
        except Exception:
            continue
        for c in children:
            try:
                if c.get_attributes().map_state != X.IsViewable:
                    continue
                name = c.get_full_text_property(net_wm_name) or c.get_wm_name() or ""
            except Exception:
                continue
            out.append((c, str(name)))
            stack.append(c)
    return out


def named_window(root, needle):
    for w, name in windows(root):
        if needle in name:
            return w
    return None


def grab(root):
    """The screen's image and its part above the bottom STRIP pixels, or None. The images are
    compared as they come: hashing them took most of a poll."""
    from Xlib import X
    g = root.get_geometry()
    try:
        data = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
    except Exception:
        return None
    above = len(data) * max(0, g.height - STRIP) // g.height
    return data, memoryview(data)[:above]


def settle_both(root, start):
    """As settle, for the whole screen and for the screen above its bottom strip: both times."""
    first = [None, None]
    last = [None, None]
    while time.monotonic() - start < TIMEOUT:
        now = time.monotonic()
        hs = grab(root)
        if hs is not None:
            for i in (0, 1):
                if hs[i] != last[i]:
                    last[i], first[i] = hs[i], now
            if all(now - f >= SETTLE for f in first):
                return tuple((f - start) * 1000 for f in first)
        time.sleep(POLL)
    return None, None


def settle(root, start, ready=lambda: True):
    """Polls the screen until it stays the same for SETTLE s once ready(); the time (ms after start)
    of the first grab of that final image, or None."""
    first_seen = None
    last = None
    while time.monotonic() - start < TIMEOUT:
        if not ready():
            last = None
            time.sleep(POLL)
            continue
        now = time.monotonic()
        shot = grab(root)
        h = shot[0] if shot is not None else None
        if h is not None and h == last:
            if now - first_seen >= SETTLE:
                return (first_seen - start) * 1000
        else:
            last, first_seen = h, now
        time.sleep(POLL)
    return None


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def keys(display, window, key, count, gap):
    from Xlib import X, XK
    from Xlib.ext import xtest
    code = display.keysym_to_keycode(XK.string_to_keysym(key))
    try:
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
    except Exception:
        pass
    display.sync()
    for i in range(count):
        xtest.fake_input(display, X.KeyPress, code)
        xtest.fake_input(display, X.KeyRelease, code)
        display.sync()
        if gap and i + 1 < count:
            time.sleep(gap)
    return time.monotonic()


def stop(proc, root):
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    deadline = time.monotonic() + 5
    while any(True for _ in windows(root)) and time.monotonic() < deadline:
        time.sleep(0.01)


def expand(command, files):
    """The command's words with "{files}" as files and "{file}" as the first of them."""
    return [a for part in shlex.split(command)
            for a in (files if part == "{files}" else [part.replace("{file}", files[0])])]


def run_viewer(display, root, name, command, path, copies, figures):
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    name, _, title = name.partition("@")
    needle = title or os.path.splitext(os.path.basename(path))[0]
    out = {}
    if "five-ms" in figures:
        argv = expand(command, copies)
        start = time.monotonic()
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        last = title or os.path.splitext(os.path.basename(copies[-1]))[0]
        out["five-ms"] = settle(root, start, lambda: named_window(root, last) is not None)
        stop(proc, root)
    argv = expand(command, [path])
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        out["start-ms"] = settle(root, start, lambda: named_window(root, needle) is not None)
        window = named_window(root, needle)
        if out["start-ms"] is None or window is None:
            return out
        out["rss-open-mb"] = rss_mb(proc.pid)
        sent = keys(display, window, "End", 1, 0)
        out["end-ms"], out["end-page-ms"] = settle_both(root, sent)
        sent = keys(display, window, "Home", 1, 0)
        settle(root, sent)
        sent = keys(display, window, "Next", 200, 0.02)
        out["pagedown-ms"] = settle(root, sent)
        out["rss-mb"] = rss_mb(proc.pid)
    finally:
        stop(proc, root)
    return out


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        sys.stderr.write(__doc__)
        return 2
    rounds, path = int(args[0]), os.path.abspath(args[1])
    viewers = [a.split("=", 1) for a in args[2:]]
    try:
        from Xlib import display as xdisplay
    except ImportError:
        sys.stderr.write("python3-xlib is not installed\n")
        return 3
    display = xdisplay.Display()
    root = display.screen().root
    NET_WM_NAME[0] = display.intern_atom("_NET_WM_NAME")
    work = tempfile.mkdtemp()
    try:
        copies = []
        for k in range(1, 6):
            copy = os.path.join(work, "copy%d-%s" % (k, os.path.basename(path)))
            shutil.copyfile(path, copy)
            copies.append(copy)
        figures = {"five-ms"} if os.environ.get("SCREENBENCH_FIVE") else set()
        for _ in range(rounds):
            for name, command in viewers:
                out = run_viewer(display, root, name, command, path, copies, figures)
                for key in ("start-ms", "five-ms", "end-ms", "end-page-ms", "pagedown-ms", "rss-open-mb", "rss-mb"):
                    if key in out or (key == "five-ms" and figures):
                        v = out.get(key)
                        print("%s %s %s" % (key, name.partition("@")[0], "%.1f" % v if v is not None else "-"))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
