#!/usr/bin/env python3
"""Times MuPDF's X11 viewer from exec until its window shows page 1, beside our own open.

Usage: viewerpaint.py RUNS FILE [-- OURS...]   on an X display of its own (run it in xvfb-run)

RUNS times, runs OURS (when given: a command printing "<key> <ms>" lines, which are passed
through) and then /usr/bin/mupdf FILE, alternating, so that both see the same load. No window
manager is needed: the viewer maps its one window by itself. The viewer's time runs from its exec
until its window is painted with page content (light page pixels and dark text pixels) and two
grabs of it in a row are the same; the time of the first of those grabs counts. Prints
"mupdf-ms <ms>" for each run. Exits 3 when the viewer, the display or python3-xlib is missing.
"""
import os
import subprocess
import sys
import time

VIEWER = "/usr/bin/mupdf"
POLL = 0.004
TIMEOUT = 60


def viewer_window(root):
    """The viewer's mapped top-level window and its geometry, or None."""
    from Xlib import X
    for w in root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            g = w.get_geometry()
        except Exception:
            continue
        if g.width > 1 and g.height > 1:
            return w, g
    return None


def painted(data):
    """True when a grab (32-bit BGRX) shows page content: page-light and text-dark pixels."""
    light = dark = 0
    # Every 61st pixel (prime, so that the rows do not line up) is enough to see a page and text.
    for i in range(0, len(data) - 3, 4 * 61):
        v = data[i] + data[i + 1] + data[i + 2]
        if v > 3 * 235:
            light += 1
        elif v < 3 * 80:
            dark += 1
    return light > 100 and dark > 3


def time_viewer(root, path):
    from Xlib import X
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    screen = root.get_geometry()
    start = time.monotonic()
    proc = subprocess.Popen([VIEWER, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = None
    last = None
    last_time = None
    try:
        while time.monotonic() - start < TIMEOUT:
            found = viewer_window(root)
            if found:
                w, g = found
                try:
                    data = root.get_image(g.x, g.y, min(g.width, screen.width - g.x), min(g.height, screen.height - g.y),
                                          X.ZPixmap, 0xffffffff).data
                except Exception:
                    data = None
                grabbed = time.monotonic()
                if data is not None and painted(data):
                    if data == last:
                        result = (last_time - start) * 1000
                        break
                    last, last_time = data, grabbed
                else:
                    last = None
            if proc.poll() is not None:
                break
            time.sleep(POLL)
    finally:
        if proc.poll() is None:
            proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    # The next run starts on an empty screen.
    deadline = time.monotonic() + 5
    while viewer_window(root) and time.monotonic() < deadline:
        time.sleep(0.01)
    return result


def main():
    args = sys.argv[1:]
    ours = []
    if "--" in args:
        ours = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    runs, path = int(args[0]), os.path.abspath(args[1])
    try:
        from Xlib import display as xdisplay
    except ImportError:
        sys.stderr.write("python3-xlib is not installed\n")
        return 3
    have_viewer = os.access(VIEWER, os.X_OK) and os.environ.get("DISPLAY")
    if have_viewer:
        root = xdisplay.Display().screen().root
    for _ in range(runs):
        if ours:
            out = subprocess.run(ours, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            sys.stdout.write(out)
        if have_viewer:
            ms = time_viewer(root, path)
            print("mupdf-ms %s" % ("%.1f" % ms if ms is not None else "-"))
        sys.stdout.flush()
    return 0 if have_viewer else 3

if __name__ == "__main__":
    sys.exit(main())
