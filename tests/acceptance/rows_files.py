"""Rows of files and data: what the program writes goes where the user said, and nowhere else."""

import json
import os
import re
import resource

import fixtures
from desktop import center, tool, wait_for
from rows import grid_count, holds_pages, qpdf_outline, row, set_passwords, thumbnail
from user import check_tool


def extract_page(u, path):
    """Extract of the selected pages, the target named in the file dialog; an existing file is replaced."""
    u.press(text="Extract", path="ManagePagesToolBar")
    u.choose_file("Extract selected pages as", path)


def refused_without_replace_question(u):
    """Another tab's file is refused at once: no question whether to replace it comes first; the refusal taken."""
    def shown():
        state = u.state()
        if state.one(text="is open in another tab"):
            return "refused"
        return "question" if state.one(text="already exists") else None
    assert wait_for(shown, 20, "the question or the refusal") == "refused", "asked to replace a file it then refuses"
    u.dialog_button("OK")


# One document per file holds for extraction too: an extract never lands on a file another tab holds,
# and keeps no bookmark into a page it does not hold.
@row("extract-onto-open-file")
def extract_onto_open_file(u):
    with u.step("start on two files, the outlined one shown"):
        other = fixtures.pages_file(u.file("other.pdf"), ["OTHER %d" % i for i in range(1, 4)])
        path = fixtures.outlined_file(u.file("outlined.pdf"))
        u.start([other, path])
        wait_for(lambda: u.tab_names() == ["other.pdf", "outlined.pdf"], 60, "both tabs")
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: len(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]) == 6, 30,
                 "the six pages of outlined.pdf")
        u.wait_idle()
    with u.step("page 3 extracted onto the other tab's file: refused, the name asked again"):
        before = open(other, "rb").read()
        u.desktop.click(*thumbnail(u, 3))
        extract_page(u, other)
        refused_without_replace_question(u)
        u.window("Extract selected pages as")
        u.key("Escape")
        u.wait_idle()
        assert open(other, "rb").read() == before
        assert u.tab_names() == ["other.pdf", "outlined.pdf"], u.tab_names()
    with u.step("page 3 extracted into a new file"):
        extract = u.file("page three.pdf")
        extract_page(u, extract)
        u.dialog_button("OK", window="Extract pages done!")
        u.wait_idle()
    with u.step("the extract: page 3 alone, and of the bookmarks only the one into it"):
        holds_pages(extract, [3])
        assert qpdf_outline(extract) == [("Three", 1)], qpdf_outline(extract)
        r = tool("mutool", "show", extract, "outline")
        assert r.returncode == 0 and "undefined link destination" not in r.stderr, r.stderr
        assert open(other, "rb").read() == before


def label_ranges(path):
    """The page label ranges as mutool shows the tree and qpdf reads it: (index, style, start, prefix) each."""
    shown = check_tool("mutool", "show", path, "trailer/Root/PageLabels")
    assert "/Nums" in shown, shown
    ranges = json.loads(check_tool("qpdf", "--json=2", "--json-key=pagelabels", path))["pagelabels"]
    return [(r["index"], r["label"].get("/S"), r["label"].get("/St", 1), r["label"].get("/P", "u:")[2:]) for r in ranges]


def named_dests(path):
    """pdfinfo's named destinations: name to page (1-based)."""
    found = {}
    for line in check_tool("pdfinfo", "-dests", path).splitlines()[1:]:
        m = re.match(r'^\s*(\d+) \[.*\] "(.*)"$', line)
        if m:
            found[m.group(2)] = int(m.group(1))
    return found


def qpdf_objects(path):
    data = json.loads(check_tool("qpdf", "--json=2", path))
    objects = data["qpdf"][1]
    value = lambda v: objects.get("obj:" + v, {}).get("value") if isinstance(v, str) and v.endswith(" R") else v
    return [p["object"] for p in data["pages"]], objects["trailer"]["value"], value


def dests_tree_checked(path):
    """The names of the destinations tree in its order, each node below the root telling its first and last."""
    pages, trailer, value = qpdf_objects(path)
    tree = value((value(value(trailer["/Root"]).get("/Names", {})) or {}).get("/Dests"))

    def walk(node, root):
        names = [k[2:] for k in (value(node.get("/Names")) or [])[::2]]
        for kid in value(node.get("/Kids")) or []:
            names += walk(value(kid), False)
        if not root:
            limits = [k[2:] for k in value(node["/Limits"])]
            assert names and limits == [names[0], names[-1]], "limits %r over %r" % (limits, names)
        return names
    return walk(tree, True) if tree else []


def link_targets(path, page):
    """Where each link of a page (1-based) leads: a name, ("page", n) or None."""
    pages, trailer, value = qpdf_objects(path)
    targets = []
    for a in value(value(pages[page - 1]).get("/Annots")) or []:
        annot = value(a)
        dest = value(annot.get("/Dest"))
        if "/A" in annot:
            dest = value(value(annot["/A"]).get("/D"))
        if isinstance(dest, str) and dest.startswith("u:"):
            targets.append(dest[2:])
        elif isinstance(dest, list):
            targets.append(("page", pages.index(dest[0]) + 1))
        else:
            targets.append(None)
    return targets


# Extracted and appended pages keep what made them navigable: their labels, and their links into pages
# that came along (the names of those pages kept, the others gone with the links that used them).
@row("extract-and-append-keep-navigation")
def extract_and_append_keep_navigation(u):
    with u.step("start on the labelled file, in page management"):
        path = fixtures.labelled_file(u.file("labelled.pdf"))
        other = fixtures.labelled_file(u.file("appended.pdf"))
        u.start([path])
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: grid_count(u) == 6, 30, "the six pages")
        u.wait_idle()
    with u.step("pages 3 and 4 (ii and iii) extracted"):
        u.desktop.click(*thumbnail(u, 3))
        u.desktop.xdotool("keydown", "shift")
        try:
            u.desktop.click(*thumbnail(u, 4))
        finally:
            u.desktop.xdotool("keyup", "shift")
        extract = u.file("ii and iii.pdf")
        extract_page(u, extract)
        u.dialog_button("OK", window="Extract pages done!")
        u.wait_idle()
    with u.step("the extract: labelled ii and iii, its names those of its pages, its links alive or gone"):
        holds_pages(extract, [3, 4])
        assert label_ranges(extract) == [(0, "/r", 2, "")], label_ranges(extract)
        assert named_dests(extract) == {"sec3": 1, "sec4": 2}, named_dests(extract)
        assert dests_tree_checked(extract) == ["sec3", "sec4"], dests_tree_checked(extract)
        assert link_targets(extract, 1) == ["sec4", None, "sec3"], link_targets(extract, 1)
    with u.step("the labelled file appended after page 6, then saved"):
        u.desktop.click(*thumbnail(u, 6))
        u.press(text="Append file", path="ManagePagesToolBar")
        u.choose_file("Append PDF file", other)
        u.wait_idle()
        wait_for(lambda: grid_count(u) == 12, 60, "12 pages")
        u.save(path)
    with u.step("the appended pages keep their labels, their links lead into them"):
        assert label_ranges(path) == [(0, "/D", 1, "T-"), (1, "/r", 1, ""), (4, "/D", 1, ""),
                                      (6, "/D", 1, "T-"), (7, "/r", 1, ""), (10, "/D", 1, "")], label_ranges(path)
        assert named_dests(path) == {"sec%d" % n: n for n in range(1, 7)}, named_dests(path)
        # The names are the file's own pages': the appended links lead to the appended pages themselves.
        assert link_targets(path, 9) == [("page", 10), ("page", 12), ("page", 9)], link_targets(path, 9)
        assert link_targets(path, 3) == ["sec4", "sec6", "sec3"], link_targets(path, 3)


# A password in any script is kept as typed: a Cyrillic open password, typed with real keys into the
# security dialog, is the one qpdf, poppler and mutool then ask for.
@row("password-cyrillic")
def password_cyrillic(u):
    with u.step("start on the file"):
        path = fixtures.pages_file(u.file("protect.pdf"), ["PAGE %d" % i for i in range(1, 3)])
        u.start([path])
    with u.step("set a Cyrillic open password and an owner password"):
        set_passwords(u, "пароль", "owner1")
    with u.step("save: the file asks for the Cyrillic password"):
        u.save(path)
        r = tool("qpdf", "--requires-password", path)
        assert r.returncode == 0, "qpdf: no password needed (%d)" % r.returncode
        r = tool("qpdf", "--password=пароль", "--show-encryption", path)
        assert r.returncode == 0 and "R = 6" in r.stdout, r.stdout + r.stderr
        assert tool("qpdf", "--password=wrong", "--check", path).returncode != 0, "opens with a wrong password"
        assert tool("pdfinfo", path).returncode != 0, "poppler opens it without a password"
        assert tool("pdfinfo", "-upw", "пароль", path).returncode == 0, "poppler refuses the password"
        assert tool("mutool", "info", "-p", "пароль", path).returncode == 0, "mutool refuses the password"
        assert tool("qpdf", "--password=owner1", "--check", path).returncode == 0, "the owner password"


def noise_file(path, side=600):
    """Two pages and about 1 MB that no compression shrinks: an image of noise on page 1."""
    image = b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8" \
            b" /Length %d >>\nstream\n" % (side, side, side * side * 3) + os.urandom(side * side * 3) + b"\nendstream"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >>"
               b" /Contents 4 0 R >>",
               fixtures._stream(b"q 300 0 0 300 100 300 cm /Im Do Q"), image,
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    with open(path, "wb") as f:
        f.write(fixtures._pdf(objects))
    return path


# A file-size limit below the file's size: the save fails with the full disk's message, and the
# program, its edit and the file on disk stay; without the limit the edit saves.
@row("save-past-file-size-limit")
def save_past_file_size_limit(u):
    with u.step("start on a 1 MB file, then limit the program's files to 600 KB"):
        path = noise_file(u.file("large.pdf"))
        with open(path, "rb") as f:
            before = f.read()
        program = u.start([path])
        hard = resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE)[1]
        resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE, (600 * 1024, hard))
    with u.step("rotate page 1"):
        u.press(tip="Add, move, remove and extract pages")
        rows = lambda: u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]
        wait_for(lambda: len(rows()) == 2 and "rect" in rows()[0], 30, "the two pages")
        u.desktop.click(*center(rows()[0]["rect"]))
        u.key("ctrl+equal")
        wait_for(lambda: any(n != "large.pdf" and n.startswith("large.pdf") for n in u.tab_names()), 20,
                 "the tab marked modified")
    with u.step("ctrl+s: the full disk's message; the program, its edit and the file stay"):
        u.key("ctrl+s")
        told = lambda: any("SxErrorOutOfSpace" in w.get("text", "") for win in u.state().windows
                           if win["name"] != "MainWindow" for w in win["widgets"])
        wait_for(told, 120, "the message of the failed save")
        u.dialog_button("OK", "CLOSE")
        # A failed save offers another name: not taken.
        u.window('Save PDF file "large.pdf" as...', timeout=60)
        u.dialog_button("Cancel")
        u.wait_idle()
        assert program.running(), "the program ended"
        with open(path, "rb") as f:
            assert f.read() == before, "the file changed"
        assert any(n != "large.pdf" and n.startswith("large.pdf") for n in u.tab_names()), u.tab_names()
        folder = os.path.dirname(path)
        files = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        assert files == ["large.pdf"], files
    with u.step("without the limit the edit saves"):
        resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE, (hard, hard))
        u.save(path)
        rotate = tool("mutool", "show", path, "pages/1/Rotate").stdout.strip()
        assert rotate == "90", rotate
