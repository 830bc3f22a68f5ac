"""Rows of viewing as a user meets it: full screen navigated and zoomed with keys and the wheel and drawn
as the document's viewer draws; every key of the README's table pressed as real X events; fit page and
window sizes keeping the current page; the eraser's circle leaving with the pointer."""

import os
import re
import time

import fixtures
from desktop import SCREEN, center, wait_for, wait_stable
from rows import current_page, go_to_page, row, zoom_face
from user import check_tool, pdf_pages, qpdf_clean

HERE = os.path.dirname(os.path.abspath(__file__))


def page_hint(u):
    """The full-screen page indicator, as (page, count); None while it is not up."""
    for w in u.state().widgets():
        m = re.match(r"^(\d+) of (\d+)$", w.get("text", ""))
        if w["class"] == "QLabel" and m:
            return int(m.group(1)), int(m.group(2))
    return None


def fullscreen_up(u):
    return u.state().window(name="WynPdfEdtorFullscreenWindow")


def screen_page(u):
    """The page as the full-screen window shows it, once it stands still."""
    seen = []

    def settled():
        rect = u.page_rect((0, 0) + SCREEN)
        image = u.desktop.grab(rect) if rect else None
        key = image and (rect, image.rgb)
        seen.append(key)
        return image if image and seen[-2:] == [key, key] else None
    return wait_for(settled, 30, "the full-screen page to stand still", interval=0.4)


def differing(a, b):
    """Pixels of two page images, aligned at their top left corners, that differ visibly."""
    w, h = min(a.width, b.width), min(a.height, b.height)
    bad = 0
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            p, q = a.pixel(a.x + x, a.y + y), b.pixel(b.x + x, b.y + y)
            if max(abs(p[i] - q[i]) for i in range(3)) > 24:
                bad += 1
    return bad, (w // 2) * (h // 2)


# (keys or wheel clicks, what the indicator does): each from where the one before left it.
FULLSCREEN_MOVES = [
    (("Next",), "later"),
    (("space",), "later"),
    (("shift+space",), "earlier"),
    (("End",), "last"),
    (("Home",), "first"),
    ("wheel down", "later"),
    ("click, then Next", "later"),
    (("Down",) * 12, "later"),
    (("Up",) * 12, "earlier"),
]
# (keys, width of the page against 100 %)
FULLSCREEN_ZOOMS = [
    (("ctrl+KP_Subtract",), 0.75),
    (("ctrl+KP_Add",), 1.0),
    (("ctrl+KP_Add",), 1.25),
    (("ctrl+minus",), 1.0),
    (("ctrl+plus",), 1.25),
    (("ctrl+minus", "ctrl+minus"), 0.75),
    ("ctrl+wheel up", 1.0),
]


def start_on_intro_page(u, n):
    """The program on the manual's introduction at page n; the page as it stands still."""
    u.start([u.copy_in(fixtures.INTRO)])
    u.wait_page_painted()
    go_to_page(u, n)
    return u.wait_page_stable()


@row("fullscreen-navigation")
def fullscreen_navigation(u):
    with u.step("start on the manual at page 12"):
        document = start_on_intro_page(u, 12)
        assert zoom_face(u) == "100%", zoom_face(u)
    with u.step("F11: full screen on page 12"):
        u.key("F11")
        wait_for(lambda: fullscreen_up(u) and page_hint(u) == (12, 113), 30, "full screen with '12 of 113'")
        wait_for(lambda: fullscreen_up(u)["active"], 20, "the full-screen window active")
    with u.step("drawn as the document's viewer draws it"):
        shown = screen_page(u)
        bad, total = differing(document, shown)
        assert bad <= total // 200, "%d of %d pixels differ" % (bad, total)
        width_100 = shown.width
    for keys, expected in FULLSCREEN_MOVES:
        with u.step("%s: the indicator goes %s" % (keys if isinstance(keys, str) else "+".join(keys), expected)):
            before = page_hint(u)[0]
            if keys == "wheel down":
                u.desktop.move(SCREEN[0] // 2, SCREEN[1] // 2)
                u.desktop.xdotool("click", "--repeat", 10, "--delay", 60, 5)
            elif keys == "click, then Next":
                u.desktop.click(SCREEN[0] // 2, SCREEN[1] // 3)
                u.key("Next")
            else:
                u.key(*keys)
            goes = {"later": lambda p: p > before, "earlier": lambda p: p < before,
                    "last": lambda p: p == 113, "first": lambda p: p == 1}[expected]
            wait_for(lambda: page_hint(u) and goes(page_hint(u)[0]), 20, "the indicator %s than %d" % (expected, before))
            assert fullscreen_up(u)
    with u.step("back at page 12 for the zoom"):
        u.key("Home")
        wait_for(lambda: page_hint(u)[0] == 1, 10, "page 1")
        width_100 = screen_page(u).width
    for keys, ratio in FULLSCREEN_ZOOMS:
        with u.step("%s: the page %d %% as wide" % (keys if isinstance(keys, str) else "+".join(keys), ratio * 100)):
            if keys == "ctrl+wheel up":
                u.desktop.move(SCREEN[0] // 2, SCREEN[1] // 2)
                u.desktop.xdotool("keydown", "ctrl")
                u.desktop.xdotool("click", 4)
                u.desktop.xdotool("keyup", "ctrl")
            else:
                u.key(*keys)
            wait_for(lambda: abs(screen_page(u).width / width_100 - ratio) < 0.03, 20,
                     "the page %.2f times as wide" % ratio)
    with u.step("Esc ends it; the document's viewer shows page 1, where Home left full screen"):
        u.key("Escape")
        wait_for(lambda: not fullscreen_up(u), 20, "the full-screen window to go")
        u.wait_idle()
        wait_for(lambda: current_page(u) == "1", 20, "page 1 current")
        assert zoom_face(u) == "100%", zoom_face(u)


# The README's table of keys, row by row.
def readme_keys():
    lines = open(os.path.join(HERE, "..", "..", "README.md"), encoding="utf-8").read().splitlines()
    start = lines.index("## Keyboard shortcuts")
    keys = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[1].startswith("`"):
            keys.append((cells[0], cells[1].strip("`")))
    return keys


def xdotool_keys(qt):
    """Qt's portable text of a key sequence as xdotool's keys."""
    names = {"+": "plus", "-": "minus", "=": "equal", "Del": "Delete", "Esc": "Escape"}
    parts = qt.split("+")
    if qt.endswith("++"):
        parts = parts[:-2] + ["+"]
    mods = [p.lower() for p in parts[:-1]]
    key = parts[-1]
    key = names.get(key, key.lower() if len(key) == 1 else key)
    return "+".join(mods + [key])


def page_rotations(path):
    out = check_tool("pdfinfo", "-f", "1", "-l", "99", path)
    return [int(line.split()[-1]) for line in out.splitlines() if re.match(r"Page\s+\d+ rot:", line)]


def landscape(u):
    rect = u.page_rect()
    return rect and rect[2] > rect[3]


def other_window(u, words):
    win = [w for w in u.state().windows if w["name"] != "MainWindow"]
    return win and any(word in (win[0]["title"] + " " + win[0]["name"]).lower() for word in words) and win[0]


def dialog_and_escape(u, keys, words):
    u.keys_taken((keys,), lambda: other_window(u, words), "a window of %s" % "/".join(words))
    u.key("Escape")
    u.wait_idle()


@row("readme-keys")
def readme_keys_row(u):
    table = readme_keys()
    keys = dict(table)
    done = set()

    def press(what):
        done.add(what)
        u.key(xdotool_keys(keys[what]))

    with u.step("the README's table has the rows this row presses"):
        known = {"New document", "Open", "Save", "Print", "Quit", "Undo", "Redo", "Cut", "Copy", "Paste", "Find",
                 "Insert pages", "Select all pages (page grid)", "Remove the selected pages (page grid)",
                 "Rotate the selected pages clockwise",
                 "Rotate the selected pages counter-clockwise (page grid, thumbnails)", "Leave the current tool or edit",
                 "Zoom in (outside the page grid and thumbnails)", "Zoom out", "Full screen"}
        # The tab keys, once the table lists them.
        tab_rows = {"Next tab", "Previous tab"}
        assert set(keys) - tab_rows == known, (set(keys) - tab_rows) ^ known
    with u.step("start on six pages, beside another file"):
        path = fixtures.pages_file(u.file("keys.pdf"), ["PAGE %d" % i for i in range(1, 7)])
        other = fixtures.pages_file(u.file("other.pdf"), ["OTHER"])
        u.start([other, path])
        u.wait_page_painted()
        viewer = u.viewer_rect()
        u.desktop.click(viewer[0] + viewer[2] // 2, viewer[1] + 20)
        u.wait_page_stable()
    with u.step("zoom in, then out"):
        press("Zoom in (outside the page grid and thumbnails)")
        wait_for(lambda: zoom_face(u) == "125%", 10, "125%")
        press("Zoom out")
        wait_for(lambda: zoom_face(u) == "100%", 10, "100%")
    with u.step("fit page, page 1 chosen in the thumbnails"):
        u.press(cls="WynAnimatedComboBox", path="MainToolBar")
        u.press(text="Fit page", path="PopupButtonPopup")
        wait_for(lambda: not u.state().find(path="PopupButtonPopup"), 10, "the list to close")
        u.wait_page_stable()
        thumbnails = u.control(cls="ThumbnailsListView", path="ThumbnailsWidget")
        u.desktop.click(*center(thumbnails["rows"][0]["rect"]))
        wait_for(lambda: u.control(cls="ThumbnailsListView", path="ThumbnailsWidget")["focus"], 10, "the thumbnails focused")
    with u.step("rotate page 1 clockwise, undo, redo"):
        press("Rotate the selected pages clockwise")
        wait_for(lambda: landscape(u), 20, "page 1 on its side")
        press("Undo")
        wait_for(lambda: not landscape(u), 20, "page 1 upright")
        press("Redo")
        wait_for(lambda: landscape(u), 20, "page 1 on its side again")
    with u.step("save"):
        done.add("Save")
        u.save(path, keys=(xdotool_keys(keys["Save"]),))
        assert page_rotations(path)[0] == 90, page_rotations(path)
    with u.step("the dialogs: new document, open, print, insert pages"):
        done.update({"New document", "Open", "Print", "Insert pages"})
        dialog_and_escape(u, xdotool_keys(keys["New document"]), ("create", "new"))
        dialog_and_escape(u, xdotool_keys(keys["Open"]), ("open",))
        dialog_and_escape(u, xdotool_keys(keys["Print"]), ("print",))
        dialog_and_escape(u, xdotool_keys(keys["Insert pages"]), ("insert", "page"))
    with u.step("find shows the search field with the keyboard in it"):
        press("Find")
        wait_for(lambda: any(w.get("focus") and w["class"] == "WynLineEdit" and "SearchWidget" in w["path"]
                             for w in u.state().widgets()), 10, "the search field focused")
    with u.step("full screen, and again to leave it"):
        press("Full screen")
        wait_for(lambda: fullscreen_up(u), 20, "full screen")
        u.key(xdotool_keys(keys["Full screen"]))
        wait_for(lambda: not fullscreen_up(u), 20, "full screen to end")
        u.wait_idle()
    with u.step("a rectangle: copy and paste, cut and paste"):
        u.press(tip="Manage annotations")
        u.press(tip="Add rectangle")
        at = lambda fx, fy: u.page_point(fx, fy)
        u.desktop.drag(at(0.6, 0.05), at(0.8, 0.12))
        u.wait_page_stable()
        press("Leave the current tool or edit")
        wait_for(lambda: not u.control(tip="Add rectangle")["checked"], 10, "the rectangle tool left")
        u.press(tip="Select tool")
        u.desktop.click(*at(0.1, 0.02))
        u.desktop.click(*at(0.7, 0.085))
        wait_for(lambda: u.enabled("Copy to clipboard"), 10, "Copy enabled")
        press("Copy")
        wait_for(lambda: u.enabled("Paste from clipboard"), 10, "Paste enabled")
        press("Paste")
        u.wait_page_stable()
        press("Cut")
        u.wait_page_stable()
        press("Paste")
        u.wait_page_stable()
        u.save(path)
        squares = check_tool("qpdf", "--qdf", "--object-streams=disable", path, "-").count("/Subtype /Square")
        assert squares == 2, squares
    with u.step("page grid: rotate page 2 counter-clockwise, remove page 3, select all and rotate"):
        u.press(tip="Add, move, remove and extract pages")
        view = u.control(cls="ThumbnailsListView", path="ManagePagesPage")
        u.desktop.click(*center(view["rows"][1]["rect"]))
        press("Rotate the selected pages counter-clockwise (page grid, thumbnails)")
        grid = lambda: u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]
        wait_for(lambda: grid()[1]["rect"][2] > grid()[1]["rect"][3], 20, "page 2 on its side in the grid")
        u.desktop.click(*center(grid()[2]["rect"]))
        press("Remove the selected pages (page grid)")
        u.dialog_button("DELETE")
        wait_for(lambda: u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rowCount"] == 5, 20, "5 pages")
        press("Select all pages (page grid)")
        press("Rotate the selected pages counter-clockwise (page grid, thumbnails)")
        u.save(path)
        qpdf_clean(path)
        assert pdf_pages(path) == 5, pdf_pages(path)
        assert page_rotations(path) == [0, 180, 270, 270, 270], page_rotations(path)
        assert "PAGE 3" not in check_tool("pdftotext", path, "-")
    for what, name in (("Next tab", "other.pdf"), ("Previous tab", "keys.pdf")):
        if what not in keys:
            continue
        with u.step("%s: %s" % (what, name)):
            press(what)
            bar = lambda: u.state().one(cls="DocumentsTabBar")
            wait_for(lambda: bar()["tabs"][bar()["current"]]["text"] == name, 10, "the tab %s current" % name)
    with u.step("quit"):
        press("Quit")
        wait_for(lambda: not u.program.running(), 60, "the program to end")
    with u.step("every key of the table pressed"):
        assert done == set(keys), set(keys) - done


def status_page(u):
    return int(current_page(u))


def whole_in_view(u):
    page, viewer = u.page_rect(), u.viewer_rect()
    return page and page[1] > viewer[1] and page[1] + page[3] < viewer[1] + viewer[3]


@row("fit-page-and-resize")
def fit_page_and_resize(u):
    with u.step("start on eight pages, at page 5"):
        u.start([fixtures.pages_file(u.file("fit.pdf"), ["PAGE %d" % i for i in range(1, 9)])])
        u.wait_page_painted()
        go_to_page(u, 5)
        u.wait_page_stable()

    def fit(what):
        u.press(cls="WynAnimatedComboBox", path="MainToolBar")
        u.press(text=what, path="PopupButtonPopup")
        wait_for(lambda: not u.state().find(path="PopupButtonPopup"), 10, "the list to close")
        u.wait_page_stable()

    def across_pages():
        viewer = u.viewer_rect()
        u.desktop.click(viewer[0] + viewer[2] // 2, viewer[1] + viewer[3] // 2)
        u.key("Down", "Down")
        u.wait_page_stable()
        assert not whole_in_view(u), (u.page_rect(), u.viewer_rect())
        return status_page(u)
    with u.step("fit page, the view moved across two pages: new window sizes keep the current page"):
        fit("Fit page")
        page = across_pages()
        window = u.desktop.active_window()
        for size in ((1000, 700), (1300, 900), (900, 600), (1450, 950)):
            u.desktop.xdotool("windowsize", window, *size)
            wait_for(lambda: abs(u.state().main()["rect"][2] - size[0]) < 30, 20, "the window %d wide" % size[0])
            u.wait_page_stable()
            assert status_page(u) == page, (size, status_page(u), page)
    with u.step("fit width across two pages, then fit page: the current page whole"):
        fit("Fit width")
        page = across_pages()
        fit("Fit page")
        wait_for(lambda: whole_in_view(u), 20, "page %d whole in view" % page)
        assert status_page(u) == page, (status_page(u), page)


def circle_region(u, point):
    return u.desktop.grab((point[0] - 60, point[1] - 60, 120, 120))


@row("eraser-circle-leaves")
def eraser_circle_leaves(u):
    with u.step("start, annotate, the eraser"):
        path = fixtures.pages_file(u.file("erase.pdf"), ["ERASER"])
        u.start([path])
        u.wait_page_painted()
        u.press(tip="Manage annotations")
        u.press(tip="Eraser tool")
        u.wait_page_stable()
        point = u.page_point(0.7, 0.12)
        toolbar = center(u.control(name="MainToolBar")["rect"])
        u.desktop.move(*toolbar)
        blank = circle_region(u, point)
    with u.step("over the page the circle shows"):
        for d in (16, 8, 4, 0):
            u.desktop.move(point[0] - d, point[1] - d)
            time.sleep(0.1)
        wait_for(lambda: circle_region(u, point).rgb != blank.rgb, 10, "the eraser's circle")
    for where, target in (("the tool bar", toolbar), ("beside the window", (5, point[1]))):
        with u.step("the pointer out to %s: the circle goes, and stays gone" % where):
            u.desktop.move(*target)
            gone = lambda: circle_region(u, point).rgb == blank.rgb
            wait_for(gone, 15, "the page without the circle", interval=0.2)
            assert wait_stable(gone, 1.0, 15, "the page around the pointer", interval=0.2), "the circle came back"
        with u.step("back over the page: the circle again"):
            u.desktop.move(point[0] - 4, point[1] - 4)
            u.desktop.move(*point)
            wait_for(lambda: circle_region(u, point).rgb != blank.rgb, 10, "the eraser's circle")
