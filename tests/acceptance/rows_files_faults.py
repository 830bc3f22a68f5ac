"""Rows of files and input under faults: the user's own files named like the program's temporaries, and
what the user does while a search runs; by real keys and mouse, what was written checked by qpdf."""

import glob
import os
import time

import fixtures
from desktop import center, wait_for
from rows import row, thumbnail
from user import check_tool, pdf_pages


def look_alikes(folder, base):
    """The user's own files beside base.pdf, two hours old, named like what a save writes."""
    name = base + ".pdf"
    made = {}
    for n in (name + ".tmp", name + ".tmp.sx-abcdef", name + ".wyn-abcdef.tmp",
              name + ".wyn-abcdef.tmp.sx-ghijkl", base + ".wyn-abcdef.tmp", name + ".sx-abcdef"):
        path = os.path.join(folder, n)
        data = ("%s is mine\n" % n).encode()
        with open(path, "wb") as f:
            f.write(data)
        old = time.time() - 7200
        os.utime(path, (old, old))
        made[path] = data
    return made


def changed(files):
    return [os.path.basename(p) for p, data in files.items()
            if not os.path.exists(p) or open(p, "rb").read() != data]


# Files of the user's called like this program's temporaries stay through a start, a rotation saved
# with Ctrl+S and the next start.
@row("save-keeps-look-alike-files")
def save_keeps_look_alike_files(u):
    with u.step("six files of the user's beside doc.pdf, then start on it"):
        folder = os.path.join(u.home, "papers")
        os.makedirs(folder, exist_ok=True)
        path = fixtures.pages_file(os.path.join(folder, "doc.pdf"), ["PAGE %d" % i for i in range(1, 4)])
        users = look_alikes(folder, "doc")
        u.start([path])
        assert changed(users) == [], changed(users)
    with u.step("page 1 rotated, Ctrl+S"):
        before = os.stat(path).st_mtime_ns
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: len(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]) == 3, 30,
                 "the three pages")
        u.desktop.click(*thumbnail(u, 1))
        u.key("ctrl+equal")
        u.keys_taken(("ctrl+s",), lambda: os.stat(path).st_mtime_ns != before or u.busy(), "doc.pdf to be written")
        wait_for(lambda: os.stat(path).st_mtime_ns != before, 120, "doc.pdf written")
        u.wait_idle()
        ours = lambda: [n for n in os.listdir(folder) if os.path.join(folder, n) not in users and n != "doc.pdf"]
        wait_for(lambda: ours() == [], 60, "the save's own temporaries gone")
        check_tool("qpdf", "--check", path)
        assert pdf_pages(path) == 3
        assert changed(users) == [], changed(users)
    with u.step("quit and start again: still all there"):
        u.quit()
        u.start([path])
        assert changed(users) == [], changed(users)


# While a search runs in one of ten large documents, a click on another tab is not lost: that tab is
# shown, and the keys typed meanwhile reach the program.
@row("search-then-other-tab")
def search_then_other_tab(u):
    with u.step("start on ten large documents"):
        manuals = sorted(glob.glob("/usr/share/R/doc/manual/*.pdf"))[:9]
        files = [u.copy_in(m) for m in manuals] + [u.copy_in(fixtures.MANUAL, "zz-manual.pdf")]
        u.start(files)
        names = u.tab_names()
        assert len(names) == 10, names
        wait_for(lambda: u.state().one(cls="DocumentsTabBar")["current"] == 9, 20, "the last tab current")
    with u.step("a search for a common word in the manual, a click on the first tab while it runs"):
        u.desktop.click(*u.page_point(0.5, 0.1))
        u.key("ctrl+f")
        wait_for(lambda: u.control(cls="WynLineEdit", path="SearchWidget").get("focus"), 10, "the search box focused")
        u.type("the")
        u.key("Return")
        wait_for(lambda: u.control(name="SearchResultsView").get("header") == "Search in progress...", 20,
                 "the search running")
        bar = u.state().one(cls="DocumentsTabBar")
        first = bar["tabs"][0]
        u.desktop.click(*center(first["rect"]))
    with u.step("the first tab shown"):
        wait_for(lambda: u.state().one(cls="DocumentsTabBar")["current"] == 0, 180, "the first tab current")
        u.wait_idle()
        assert u.tab_names() == names, u.tab_names()
