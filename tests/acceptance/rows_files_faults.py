"""Rows of files under faults: the user's own files named like the program's temporaries; by real keys
and mouse, what was written checked by qpdf."""

import os
import time

import fixtures
from desktop import wait_for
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
