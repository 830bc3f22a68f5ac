"""The verbs of a row: what a user does with the program (start it on files, click a control by what it
says, type, press keys, save) and what they look at, with every wait on a condition and every step
named, so that a failure says which step broke and leaves its screenshot and the program's log."""

import contextlib
import json
import os
import shutil
import time

from desktop import Desktop, Program, StepFailed, center, temp_home, tool, wait_for


def is_white(r, g, b):
    return r > 245 and g > 245 and b > 245


def is_ink(r, g, b):
    return r < 140 and g < 140 and b < 140


class User:
    def __init__(self, bin_dir, out_dir):
        self.bin_dir = bin_dir
        self.out_dir = out_dir
        self.desktop = Desktop(out_dir)
        self.home = temp_home(out_dir)
        self.program = None
        self.current_step = "start"
        self.shots = 0

    # Steps.
    @contextlib.contextmanager
    def step(self, name):
        self.current_step = name
        try:
            yield
        except Exception as error:
            self.shots += 1
            label = "failed-%02d-%s" % (self.shots, "".join(c if c.isalnum() else "-" for c in name))
            try:
                self.desktop.screenshot(label)
                with open(os.path.join(self.out_dir, label + ".json"), "w") as f:
                    json.dump(self.state().data, f, indent=1)
            except Exception:
                pass
            raise StepFailed("step '%s': %s" % (name, error)) from error

    def close(self):
        if self.program:
            self.program.keep_logs(self.out_dir)
            self.program.quit()
        self.desktop.close()

    def file(self, name):
        return os.path.join(self.home, name)

    def copy_in(self, source, name=None):
        target = self.file(name or os.path.basename(source))
        shutil.copy(source, target)
        return target

    # The program.
    def start(self, files=(), **kw):
        if self.program:
            self.program.keep_logs(self.out_dir)
        self.program = Program(self.desktop, self.bin_dir, self.home, list(files), **kw)
        wait_for(lambda: self.state().main(), 90, "the main window")
        names = [os.path.basename(f) for f in files]
        if names:
            wait_for(lambda: all(n in self.tab_names() for n in names), 120, "tabs named " + ", ".join(names))
            self.wait_idle()
        return self.program

    def quit(self):
        code = self.program.quit()
        self.program.keep_logs(self.out_dir)
        self.program = None
        return code

    def state(self):
        return self.program.probe()

    def tab_names(self, state=None):
        state = state or self.state()
        bar = state.one(cls="DocumentsTabBar")
        return [t["text"] for t in bar["tabs"] if t["text"]] if bar else []

    def wait_idle(self, timeout=120):
        """No progress or other window but the main one is up, and the main window is active. A main
        window left inactive after a progress window closed is clicked on its title, as a user would."""
        seen = []

        def idle():
            s = self.state()
            seen[:] = ["%s %r" % (w["class"], w["title"]) for w in s.windows]
            return len(s.windows) == 1 and s.main()
        try:
            wait_for(idle, timeout, "the program to be idle")
        except StepFailed as error:
            # What stayed up tells a slow load from a question nobody answered.
            raise StepFailed("%s; windows up: %s" % (error, ", ".join(seen) or "none")) from error
        for _ in range(4):
            if self.state().main()["active"]:
                return
            title = self.control(name="Title", path="MainWindow/TitleBar")
            self.desktop.click(*center(title["rect"]))
            try:
                wait_for(lambda: self.state().main()["active"], 4, "the main window to be active")
            except StepFailed:
                continue
        if not self.state().main()["active"]:
            raise StepFailed("the main window stays inactive after clicks on its title")

    def busy(self):
        """A progress or other window besides the main one is up."""
        return len(self.state().windows) > 1

    def window(self, title, timeout=30):
        return wait_for(lambda: self.state().window(title=title), timeout, "a window titled '%s'" % title)

    # Controls by what a user reads on them.
    def control(self, tip=None, text=None, cls=None, name=None, window=None, path=None, timeout=20):
        def find():
            s = self.state()
            win = s.window(title=window) if window else None
            if window and not win:
                return None
            found = [w for w in s.find(tip=tip, text=text, cls=cls, name=name, window=win, path=path)
                     if w["rect"][2] > 0 and w["rect"][3] > 0]
            exact = [w for w in found if (tip is None or w.get("tip") == tip) and (text is None or w.get("text") == text)]
            return (exact or found or [None])[0]
        return wait_for(find, timeout, "a control %s" % ({"tip": tip, "text": text, "cls": cls, "name": name, "path": path},))

    def press(self, tip=None, text=None, **kw):
        c = self.control(tip=tip, text=text, **kw)
        wait_for(lambda: self.control(tip=tip, text=text, **kw)["enabled"], 10, "'%s' to be enabled" % (tip or text))
        self.desktop.click(*center(c["rect"]))
        return c

    def dialog_button(self, *texts, window=None, timeout=30):
        """Clicks a button of the dialog or message box in front (any window but the main one), the
        first of texts that it has."""
        def find():
            for win in self.state().windows:
                if win["name"] == "MainWindow" or (window and window not in win["title"] + win["name"]):
                    continue
                for text in texts:
                    for w in win["widgets"]:
                        if w.get("text", "").replace("&", "").upper() == text.upper() and w["enabled"]:
                            return w
            return None
        # Clicked once it stands still: a dialog just mapped can still be placed by the window manager.
        seen = []

        def settled():
            button = find()
            seen.append(button["rect"] if button else None)
            return button if button and seen[-2:] == [button["rect"]] * 2 else None
        button = wait_for(settled, timeout, "a dialog button %s" % "/".join(texts))
        self.desktop.click(*center(button["rect"]))

    def choose_file(self, title, path, timeout=30):
        """In the file dialog whose title holds title, types path as the file's name and takes it."""
        def name_box():
            win = self.state().window(title=title)
            return win and next((w for w in win["widgets"] if w["name"] == "fileNameEdit" and w["enabled"]), None)
        box = wait_for(name_box, timeout, "the file dialog '%s'" % title)
        self.desktop.click(*center(box["rect"]))
        self.key("ctrl+a")
        self.type(path)
        self.key("Return")

    def save_as_named(self, path):
        """In the Save As dialog that is up, takes path; waits for the tab named after the new file."""
        self.choose_file("as...", path)
        name = os.path.basename(path)
        wait_for(lambda: name in self.tab_names(), 60, "the tab named after %s" % name)
        self.wait_idle()

    def enabled(self, tip):
        return self.control(tip=tip)["enabled"]

    def key(self, *keys):
        self.desktop.key(*keys)

    def type(self, text):
        self.desktop.type(text)

    def menu_entry(self, label, timeout=10):
        """Chooses an entry of the popup or context menu that is open."""
        def item():
            for win in self.state().windows:
                if win["name"] == "MainWindow":
                    continue
                for w in [win] + win["widgets"]:
                    for a in w.get("actions", []):
                        if a["text"].replace("&", "").split("\t")[0] == label and a["enabled"]:
                            return a
                    if w.get("text", "").replace("&", "").split("\t")[0] == label and w["enabled"]:
                        return w
            return None
        found = wait_for(item, timeout, "the menu entry '%s'" % label)
        self.desktop.click(*center(found["rect"]))

    def menu(self, *path):
        """Opens a menu of the menu bar and chooses an entry by its text."""
        bar = self.control(name="MenuBar")
        entry = wait_for(lambda: [w for w in self.state().find(path="MenuBar/") if w.get("text", "").replace("&", "") == path[0]],
                         10, "the menu '%s'" % path[0])[0]
        self.desktop.click(*center(entry["rect"]))
        for label in path[1:]:
            def item():
                for win in self.state().windows:
                    for w in win["widgets"] + [win]:
                        for a in w.get("actions", []):
                            if a["text"].replace("&", "").split("\t")[0] == label and a["enabled"]:
                                return a
                        if w.get("text", "").replace("&", "").split("\t")[0] == label and w["enabled"] and w is not bar:
                            return w
                return None
            found = wait_for(item, 10, "the menu entry '%s'" % label)
            self.desktop.click(*center(found["rect"]))

    # The page in the viewer.
    def viewer_rect(self):
        v = self.control(name="ViewerHostWidget")
        return v["rect"]

    def page_rect(self, within=None):
        """The largest white area of the viewer (or of the screen rectangle within): the current page
        as shown."""
        x, y, w, h = within or self.viewer_rect()
        img = self.desktop.grab((x, y, w, h))
        best = None
        mid = h // 3
        for yy in (mid, h // 2, 2 * h // 3):
            run_start, xx = None, 0
            while xx < w:
                white = is_white(*img.pixel(x + xx, y + yy))
                if white and run_start is None:
                    run_start = xx
                if (not white or xx == w - 1) and run_start is not None:
                    if best is None or xx - run_start > best[1] - best[0]:
                        best = (run_start, xx, yy)
                    run_start = None
                xx += 1
        if not best or best[1] - best[0] < 100:
            return None
        left, right, yy = best
        # Up and down along a column inside the page's margin.
        col = left + 3
        top = yy
        while top > 0 and not self._is_background(img.pixel(x + col, y + top - 1)):
            top -= 1
        bottom = yy
        while bottom < h - 1 and not self._is_background(img.pixel(x + col, y + bottom + 1)):
            bottom += 1
        return (x + left, y + top, right - left, bottom - top + 1)

    @staticmethod
    def _is_background(p):
        r, g, b = p
        return abs(r - g) < 8 and abs(g - b) < 8 and 200 < r < 240

    def page_image(self):
        rect = self.page_rect()
        if not rect:
            return None
        return self.desktop.grab(rect)

    def _page_settled(self, accept=lambda image: True):
        """A condition for wait_for: the page shows what it showed a moment (0.4 s or more) ago. A caret
        blinking on the page makes two grabs differ however long the page has been still, so a grab
        the same as any of the last two seconds' counts, not only the one just before it."""
        seen = []

        def settled():
            image = self.page_image()
            now = time.monotonic()
            seen[:] = [(t, key) for t, key in seen if now - t < 2.0]
            if not image or not accept(image):
                return None
            key = (image.width, image.height, image.rgb)
            repeated = any(k == key and now - t >= 0.4 for t, k in seen)
            seen.append((now, key))
            return image if repeated else None
        return settled

    def wait_page_painted(self, timeout=60):
        """A page with ink on it, shown the same in two grabs a moment apart."""
        return wait_for(self._page_settled(lambda image: image.count(is_ink, 3) >= 20), timeout,
                        "the page to be painted", interval=0.25)

    def wait_page_stable(self, timeout=30):
        return wait_for(self._page_settled(), timeout, "the page to settle", interval=0.25)

    def page_point(self, fx, fy, aspect=792 / 612):
        """A point of the shown page, by fractions of its width and height; the page's top edge must be
        in view (its bottom may not be), so the height follows from the width and the page's aspect."""
        x, y, w, h = wait_for(self.page_rect, 20, "a page on screen")
        return int(x + w * fx), int(y + w * aspect * fy)

    def keys_taken(self, keys, taken, what):
        """Presses keys until taken() tells the program took them: after a dialog closed the focus can
        be nowhere for a moment, and the keys fall on no window. Noted in the row's output, and pressed
        once more, as a user would."""
        self.key(*keys)
        try:
            wait_for(taken, 15, what)
        except StepFailed:
            with open(os.path.join(self.out_dir, "notes.txt"), "a") as f:
                f.write("step '%s': the keys %s were lost once\n" % (self.current_step, "+".join(keys)))
            self.key(*keys)

    # Files.
    def save(self, path, keys=("ctrl+s",)):
        before = os.stat(path).st_mtime_ns if os.path.exists(path) else None
        written = lambda: os.path.exists(path) and os.stat(path).st_mtime_ns != before
        self.keys_taken(keys, lambda: written() or self.busy(), "%s to be written" % path)
        wait_for(written, 120, "%s to be written" % path)
        self.wait_idle()
        wait_for(lambda: not any(n.startswith(os.path.basename(path) + ".") and (".tmp" in n or ".sx-" in n)
                                 for n in os.listdir(os.path.dirname(path))),
                 60, "the temporary files of the save to go")


def check_tool(*args):
    """An independent tool's output; fails when the tool reports an error."""
    r = tool(*args)
    if r.returncode not in (0, 3 if args[0] == "qpdf" else 0):
        raise StepFailed("%s failed (%d): %s" % (" ".join(args), r.returncode, (r.stderr or r.stdout)[-2000:]))
    return r.stdout


def pdf_pages(path):
    for line in check_tool("pdfinfo", path).splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise StepFailed("pdfinfo gave no page count for " + path)


def qpdf_clean(path):
    r = tool("qpdf", "--check", path)
    if r.returncode != 0:
        raise StepFailed("qpdf --check %s: %s" % (path, (r.stdout + r.stderr)[-2000:]))


def page_text(path, page):
    return check_tool("pdftotext", "-f", str(page), "-l", str(page), "-layout", path, "-")


def debug_shot(user, name):
    """A screenshot of the step when ACCEPTANCE_SHOTS is set: to follow a row while writing it."""
    if os.environ.get("ACCEPTANCE_SHOTS"):
        user.shots += 1
        user.desktop.screenshot("step-%02d-%s" % (user.shots, name))
