"""The rows of the acceptance suite: each a user's sequence with the real program and the facts
expected on screen and in what it wrote, checked by qpdf, mutool and poppler."""

import functools
import json
import os
import shutil
import time

import fixtures
from desktop import Program, StepFailed, center, wait_for, wait_stable
from desktop import tool
from user import check_tool, debug_shot, is_ink, page_text, pdf_pages, qpdf_clean

ROWS = {}


def row(name):
    def add(function):
        ROWS[name] = function
        return function
    return add


# 1. Opening from the command line: page 1 painted, the page count shown, the tab named after the file.
OPEN_ROWS = [
    # name, file maker, expected pages
    ("open-generated", lambda u: fixtures.pages_file(u.file("six pages.pdf"), ["PAGE %d" % i for i in range(1, 7)]), 6),
    ("open-intro", lambda u: u.copy_in(fixtures.INTRO), 113),
    ("open-manual", lambda u: u.copy_in(fixtures.MANUAL), 2415),
]


def open_row(make, pages):
    def run(u):
        with u.step("make the file"):
            path = make(u)
            assert pdf_pages(path) == pages
        with u.step("start on it"):
            u.start([path])
        with u.step("page 1 painted"):
            u.wait_page_painted()
        with u.step("page count shown"):
            assert u.control(name="", cls="QLabel", text="/ %d" % pages)["text"] == "/ %d" % pages
            assert u.state().one(cls="WynLineEdit", path="StatusBar")["text"] == "1"
        with u.step("tab named after the file"):
            assert u.tab_names() == [os.path.basename(path)], u.tab_names()
    return run


for _name, _make, _pages in OPEN_ROWS:
    ROWS[_name] = open_row(_make, _pages)


# 2. Every annotation tool once on one page; undo all gives the page back; redo all, save, reopen.
# (tool tip, gesture, where): where in points from the page's top left corner, inside the top 612 x 380
# points that are in view at the opening zoom; a text markup takes the n-th line of text there.
ANNOT_TOOLS = [
    ("Add sticky note", "click", (490, 40)),
    ("Highlight text", "text", 0),
    ("Underline", "text", 1),
    ("Strikeout", "text", 2),
    ("Wavy underline", "text", 3),
    ("Highlight area", "drag", ((380, 120), (440, 158))),
    ("Add rectangle", "drag", ((465, 120), (525, 158))),
    ("Add circle", "drag", ((380, 178), (440, 218))),
    ("Add line", "drag", ((465, 178), (525, 218))),
    ("Add arrow", "drag", ((380, 238), (440, 277))),
    ("Pencil tool", "drag", ((465, 238), (550, 277))),
    ("Eraser tool", "drag", ((508, 222), (508, 293))),
    ("Add typewriter", "click", (60, 350)),
    ("Manage Stamps", "stamp", (430, 336)),
]
VIEW_HEIGHT_PT = 380

# What the saved file holds: a subtype for each tool, with its colour where the tool gives one.
# (The area highlight is a highlight, the arrow a line with an end style; the eraser splits the ink.)
SAVED_KINDS = ["Text", "Highlight", "Underline", "StrikeOut", "Squiggly", "Highlight", "Square", "Circle", "Line",
               "Line", "Ink", "FreeText", "Stamp"]

# (row, file maker, page annotated)
ANNOT_ROWS = [
    ("annotations-every-tool", lambda u: fixtures.pages_file(u.file("annots.pdf"), ["ANNOTATIONS"], (612, 396)), 1),
    ("annotations-every-tool-intro", lambda u: u.copy_in(fixtures.INTRO), 3),
]


STANDARD_14 = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica", "Helvetica-Bold",
               "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold", "Times-Italic",
               "Times-BoldItalic", "Symbol", "ZapfDingbats"}


def fonts_of(path, page=None):
    """pdffonts' table: name, type and whether the font is embedded, for every font of the file or of a page."""
    lines = check_tool("pdffonts", *(["-f", str(page), "-l", str(page)] if page else []), path).splitlines()
    header = lines[0]
    emb_at = header.index("emb")
    return [{"name": l.split()[0].split("+")[-1], "emb": l[emb_at:emb_at + 3].strip()} for l in lines[2:] if l.strip()]


def unembedded_fonts(path):
    """The fonts of the file a reader has to find elsewhere: neither embedded nor a standard one."""
    return [f for f in fonts_of(path) if f["emb"] != "yes" and f["name"] not in STANDARD_14]


def extracted_text(path):
    """pdftotext's text of the file, without the embedding controls poppler marks right-to-left runs with."""
    return check_tool("pdftotext", path, "-").translate({c: None for c in range(0x202A, 0x202F)})


def text_lines(path, page, limit):
    """The lines of text of a page as poppler finds them: (left, top, right, bottom) in points from the
    top left corner, each wide enough to mark and above limit."""
    out = check_tool("pdftotext", "-bbox-layout", "-f", str(page), "-l", str(page), path, "-")
    lines = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("<line "):
            box = [float(line.split('%s="' % k)[1].split('"')[0]) for k in ("xMin", "yMin", "xMax", "yMax")]
            if box[2] - box[0] > 100 and box[3] < limit:
                lines.append(box)
    return lines


def annotations_row(make, page):
    def run(u):
        with u.step("start on the file"):
            path = make(u)
            width = float(check_tool("pdfinfo", "-f", str(page), "-l", str(page), path)
                          .split("Page%5d size:" % page)[1].split()[0])
            lines = text_lines(path, page, VIEW_HEIGHT_PT)
            assert len(lines) >= 4, lines
            u.start([path], settings={"userName": "Tester"})
            if page != 1:
                go_to_page(u, page)
            original = u.wait_page_painted()
        at = lambda x, y: u.page_point(x / width, y / width, aspect=1)
        with u.step("annotation mode"):
            u.press(tip="Manage annotations")
            u.control(tip="Add sticky note")
        for tip, gesture, where in ANNOT_TOOLS:
            with u.step("tool " + tip):
                u.press(tip=tip)
                if gesture == "click":
                    u.desktop.click(*at(*where))
                elif gesture == "drag":
                    u.desktop.drag(at(*where[0]), at(*where[1]))
                elif gesture == "stamp":
                    stamps = u.control(cls="StampsView")
                    u.desktop.click(*center(stamps["rows"][0]["rect"]))
                    u.desktop.click(*at(*where))
                else:
                    left, top, right, bottom = lines[where]
                    u.desktop.drag(at(left + 1, (top + bottom) / 2), at(right - 1, (top + bottom) / 2))
                    # A click beside the text ends the marking.
                    u.desktop.click(*at(width - 15, VIEW_HEIGHT_PT - 10))
                if tip == "Add typewriter":
                    u.type("Hello")
                if tip == "Add sticky note":
                    u.desktop.click(*center(u.control(name="DescriptionEdit")["rect"]))
                    u.type("A note")
                u.desktop.move(*at(width / 2, VIEW_HEIGHT_PT + 300))
                debug_shot(u, tip.replace(" ", "-"))
        blank = at(20, 15)
        with u.step("back to the select tool"):
            u.key("Escape")
            u.press(tip="Select tool")
            # A click on an empty part of the page leaves nothing selected.
            u.desktop.click(*blank)
            edited = u.wait_page_stable()
            assert edited.rgb != original.rgb
        with u.step("undo until Undo is disabled"):
            undo_all(u)
            debug_shot(u, "undone")
        with u.step("the page is as it was"):
            same_page(u, original)
        with u.step("redo until Redo is disabled"):
            redo_all(u)
            u.desktop.click(*blank)
            debug_shot(u, "redone")
            same_page(u, edited)
        with u.step("save"):
            u.save(path)
        with u.step("the file holds every annotation"):
            qpdf_clean(path)
            annots = [a for a in saved_annots(path, page) if a.get("/Subtype") not in ("/Popup", "/Link")]
            kinds = sorted(a["/Subtype"] for a in annots)
            assert kinds == sorted("/" + k for k in SAVED_KINDS), kinds
            for a in annots:
                assert a.get("/T") == "u:Tester", a
            note = [a for a in annots if a["/Subtype"] == "/Text"][0]
            assert note.get("/Contents") == "u:A note", note
            typewriter = [a for a in annots if a["/Subtype"] == "/FreeText"][0]
            assert "Hello" in typewriter.get("/Contents", ""), typewriter
            for a in annots:
                if a["/Subtype"] in ("/Highlight", "/Underline", "/StrikeOut", "/Squiggly", "/Square", "/Circle", "/Line", "/Ink"):
                    assert a.get("/C"), a
        with u.step("every font the save wrote is embedded"):
            unembedded = unembedded_fonts(path)
            assert not unembedded, unembedded
        with u.step("mutool draws them"):
            drawn = check_tool("mutool", "draw", "-F", "txt", "-o", "-", path, str(page))
            assert "Hello" in drawn
            check_tool("mutool", "draw", "-o", os.path.join(u.out_dir, "saved.png"), "-r", "40", path, str(page))
        with u.step("reopen: the annotations list shows them all"):
            u.quit()
            u.start([path])
            u.press(tip="Manage annotations")
            open_side_tab(u, 2, "Annotations")
            rows = wait_for(lambda: [r for r in u.control(name="AnnotsTreeView")["rows"] if r["depth"] == 1],
                            20, "the annotation cards")
            assert len(rows) == len(SAVED_KINDS), [r["text"] for r in rows]
    return run


for _name, _make, _page in ANNOT_ROWS:
    ROWS[_name] = annotations_row(_make, _page)


def press_until_disabled(u, tip, keys, limit=60):
    """Presses keys until the title bar's button with tip is disabled, the page settling each time."""
    for _ in range(limit):
        if not u.enabled(tip):
            return
        u.key(keys)
        u.wait_page_stable()
    raise AssertionError("'%s' still enabled after %d steps" % (tip, limit))


def undo_all(u):
    press_until_disabled(u, "Undo the last operation", "ctrl+z")


def redo_all(u):
    press_until_disabled(u, "Redo the last operation", "ctrl+shift+z")


def same_page(u, original):
    now = u.wait_page_stable()
    if now.rgb != original.rgb:
        now.save(os.path.join(u.out_dir, "page-now.png"))
        original.save(os.path.join(u.out_dir, "page-original.png"))
        raise AssertionError("the page differs from the unedited page (page-now.png, page-original.png)")


def saved_annots(path, page=None):
    """The annotation dictionaries of every page, or of one, as qpdf reads them."""
    data = json.loads(check_tool("qpdf", "--json=2", "--json-key=qpdf", path))
    objects = data["qpdf"][1]
    def value(ref):
        entry = objects.get("obj:" + ref.replace(" R", " R"), {})
        return entry.get("value", entry)
    annots = []
    pages = json.loads(check_tool("qpdf", "--json=2", "--json-key=pages", path))["pages"]
    for n, p in enumerate(pages, 1):
        if page is not None and n != page:
            continue
        v = value(p["object"])
        refs = v.get("/Annots", [])
        if isinstance(refs, str):
            refs = value(refs)
        annots += [value(r) for r in refs]
    return annots


# 3. Page operations, each undone and redone, then saved: (what is done, how it changes the list of
# pages, each page an original page number or None for a new blank one).
def _move_6_to_1(pages):
    pages.insert(0, pages.pop(5))


PAGE_STEPS = [
    ("insert after page 2", lambda p: p.insert(2, None)),
    ("remove page 4", lambda p: p.pop(3)),
    ("move page 6 before page 1", _move_6_to_1),
    ("rotate page 2", lambda p: None),
    ("copy page 1, paste at page 6", lambda p: p.insert(6, p[0])),
]
ROTATED_POSITION = 2

# (row, file maker)
PAGES_ROWS = [
    ("pages-operations", lambda u: fixtures.pages_file(u.file("six.pdf"), ["PAGE %d" % i for i in range(1, 7)])),
    ("pages-operations-intro", lambda u: u.copy_in(fixtures.INTRO)),
]


def page_op(u, what):
    def cell(n):
        row = u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"][n - 1]
        if "rect" not in row:
            # The grid scrolled away (after the redo of an insert it shows its end): back to the top.
            u.key("Home")
            row = wait_for(lambda: "rect" in u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"][n - 1]
                           and u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"][n - 1], 10,
                           "page %d in view" % n)
        return center(row["rect"])

    if what == "insert after page 2":
        u.desktop.click(*cell(2))
        u.key("ctrl+shift+n")
        u.dialog_button("OK")
    elif what == "remove page 4":
        u.desktop.click(*cell(4))
        u.key("Delete")
        u.dialog_button("DELETE")
    elif what == "move page 6 before page 1":
        x, y = cell(1)
        left = x - u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"][0]["rect"][2] // 2
        u.desktop.drag(cell(6), (left + 4, y), steps=20)
    elif what == "rotate page 2":
        u.desktop.click(*cell(2))
        u.key("ctrl+equal")
    elif what == "copy page 1, paste at page 6":
        u.desktop.click(*cell(1))
        u.key("ctrl+c")
        u.desktop.click(*cell(6))
        u.key("ctrl+v")


def pages_row(make):
    def run(u):
        with u.step("start on the file"):
            path = make(u)
            original = u.file("original.pdf")
            shutil.copy(path, original)
            pages = list(range(1, pdf_pages(path) + 1))
            u.start([path])
            u.press(tip="Add, move, remove and extract pages")
        count = lambda: len(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"])
        # The grid lists up to its row limit; the real count is the status bar's.
        for what, change in PAGE_STEPS:
            before = len(pages)
            change(pages)
            with u.step(what):
                page_op(u, what)
                wait_for(lambda: count() == min(len(pages), 400), 20, "%d pages" % len(pages))
                u.wait_idle()
                debug_shot(u, what.replace(" ", "-"))
            with u.step(what + ": undo"):
                u.key("ctrl+z")
                wait_for(lambda: count() == min(before, 400), 20, "%d pages after undo" % before)
            with u.step(what + ": redo"):
                u.key("ctrl+shift+z")
                wait_for(lambda: count() == min(len(pages), 400), 20, "%d pages after redo" % len(pages))
                u.wait_idle()
        with u.step("save"):
            u.save(path)
        with u.step("the saved pages"):
            qpdf_clean(path)
            assert pdf_pages(path) == len(pages), (pdf_pages(path), len(pages))
            for n, source in enumerate(pages[:8], 1):
                text = page_text(path, n)
                expected = page_text(original, source) if source else ""
                assert text.split() == expected.split(), (n, source, text[:80], expected[:80])
            rotations = page_rotations(path)
            assert rotations[:8] == [90 if n == ROTATED_POSITION else 0 for n in range(1, len(rotations[:8]) + 1)], rotations
    return run


for _name, _make in PAGES_ROWS:
    ROWS[_name] = pages_row(_make)


def page_rotations(path):
    """Each page's /Rotate as mutool reads it (0 when the page has none)."""
    out = []
    for n in range(1, pdf_pages(path) + 1):
        text = check_tool("mutool", "show", path, "pages/%d/Rotate" % n).strip()
        out.append(int(text) if text.lstrip("-").isdigit() else 0)
    return out


# 4. Bookmarks, document information and passwords, each saved and read back by mutool, pdfinfo, qpdf.
def open_side_tab(u, index, title):
    buttons = [w for w in u.state().find(path="TabButtonsContainer/") if w["class"] == "WynButton"]
    u.desktop.click(*center(buttons[index]["rect"]))
    u.control(name="TitleLabel", text=title, path="RightSideBar")


def go_to_page(u, n):
    box = u.control(cls="WynLineEdit", path="StatusBar")
    u.desktop.click(*center(box["rect"]))
    u.key("ctrl+a")
    u.type(str(n))
    u.key("Return")
    wait_for(lambda: u.control(cls="WynLineEdit", path="StatusBar")["text"] == str(n), 10, "page %d current" % n)


def bookmark_rows(u):
    return [r for r in u.control(name="BookmarksTreeView")["rows"]]


def add_bookmark(u, name):
    before = len(bookmark_rows(u))
    u.press(text="Add new bookmark")
    wait_for(lambda: len(bookmark_rows(u)) == before + 1, 10, "a new bookmark row")
    u.key("ctrl+a")
    u.type(name)
    u.key("Return")
    wait_for(lambda: name in [r["text"] for r in bookmark_rows(u)], 10, "the bookmark '%s'" % name)


def click_bookmark(u, name, button=1):
    row = [r for r in bookmark_rows(u) if r["text"] == name][0]
    u.desktop.click(*center(row["rect"]), button=button)
    return row


def saved_outline(path):
    """(title, page) of each top-level outline item, as mutool reads them."""
    items = []
    for line in check_tool("mutool", "show", path, "outline").splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[1]:
            title = parts[1].strip('"')
            page = parts[2].split("#page=")[-1].split("&")[0] if "#page=" in parts[2] else parts[2]
            items.append((title, int("".join(c for c in page if c.isdigit()) or 0)))
    return items


def pdfinfo_field(path, field, password=None):
    args = ["pdfinfo"] + (["-upw", password] if password else []) + [path]
    for line in check_tool(*args).splitlines():
        if line.startswith(field + ":"):
            return line.split(":", 1)[1].strip()
    return None


def edit_line(u, window, label_text, value):
    """Types into the line edit beside a label of a dialog."""
    win = u.state().window(title=window)
    label = [w for w in win["widgets"] if w.get("text") == label_text][0]
    edits = [w for w in win["widgets"] if w["class"] == "WynLineEdit" and abs(w["rect"][1] - label["rect"][1]) < 8]
    u.desktop.click(*center(edits[0]["rect"]))
    u.key("ctrl+a")
    u.type(value)


def set_information(u, **fields):
    """Document properties typed with real keys (Title="...", Author="..."), then OK."""
    u.menu("File", "Document properties...")
    u.window("Document Proprties")
    for label, value in fields.items():
        edit_line(u, "Document Proprties", label + ":", value)
    u.dialog_button("OK")
    u.wait_idle()


def set_passwords(u, open_password, owner_password):
    """Both passwords typed into the security dialog with real keys, then OK."""
    u.menu("File", "Secutity options...")
    u.window("Protect")
    u.press(text="Password required to Open Document", window="Protect")
    edits = lambda: [w for w in u.state().window(title="Protect")["widgets"] if w["class"] == "WynLineEdit"]
    wait_for(lambda: edits()[0]["enabled"], 10, "the open password box")
    u.desktop.click(*center(edits()[0]["rect"]))
    u.type(open_password)
    u.press(text="Password required to Edit document/ Change Security", window="Protect")
    wait_for(lambda: edits()[1]["enabled"], 10, "the owner password box")
    u.desktop.click(*center(edits()[1]["rect"]))
    u.type(owner_password)
    u.dialog_button("OK")
    u.wait_idle()


# (row, file maker)
BOOKMARK_ROWS = [
    ("bookmarks-info-passwords", lambda u: fixtures.pages_file(u.file("marks.pdf"), ["PAGE %d" % i for i in range(1, 7)])),
    ("bookmarks-info-passwords-intro", lambda u: u.copy_in(fixtures.INTRO)),
]
OURS = ("Alpha", "Beta", "Gamma", "Intro")


def bookmarks_info_passwords(u, make):
    with u.step("start on the file"):
        path = make(u)
        theirs = saved_outline(path)
        u.start([path])
        open_side_tab(u, 1, "Bookmarks")
        # The file's own bookmarks stay as they were, ours come in the order the user left them.
        outline_ok = lambda items: ([i for i in items if i[0] in OURS] == [("Beta", 3), ("Intro", 1)]
                                    and [i for i in items if i[0] not in OURS] == theirs)
    with u.step("add bookmarks on pages 1, 3 and 5"):
        add_bookmark(u, "Alpha")
        go_to_page(u, 3)
        add_bookmark(u, "Beta")
        go_to_page(u, 5)
        add_bookmark(u, "Gamma")
    with u.step("rename Alpha"):
        click_bookmark(u, "Alpha")
        u.key("F2")
        u.key("ctrl+a")
        u.type("Intro")
        u.key("Return")
        wait_for(lambda: "Intro" in [r["text"] for r in bookmark_rows(u)], 10, "the renamed bookmark")
    with u.step("move Beta above Intro"):
        rows = bookmark_rows(u)
        first = [r for r in rows if r["text"] == "Intro"][0]["rect"]
        beta = [r for r in rows if r["text"] == "Beta"][0]["rect"]
        u.desktop.drag(center(beta), (first[0] + 40, first[1] + 3), steps=16)
        wait_for(lambda: [r["text"] for r in bookmark_rows(u) if r["text"] in OURS][:2] == ["Beta", "Intro"],
                 10, "Beta first")
    with u.step("remove Gamma"):
        click_bookmark(u, "Gamma", button=3)
        u.menu_entry("Delete bookmark")
        u.dialog_button("YES", "DELETE", "REMOVE", "OK")
        wait_for(lambda: "Gamma" not in [r["text"] for r in bookmark_rows(u)], 10, "Gamma gone")
    with u.step("save: the outline"):
        u.save(path)
        qpdf_clean(path)
        assert outline_ok(saved_outline(path)), saved_outline(path)
    with u.step("document information"):
        set_information(u, Title="Acceptance title", Author="Tester")
    with u.step("save: the information"):
        u.save(path)
        qpdf_clean(path)
        assert pdfinfo_field(path, "Title") == "Acceptance title", pdfinfo_field(path, "Title")
        assert pdfinfo_field(path, "Author") == "Tester"
    with u.step("set passwords"):
        set_passwords(u, "open123", "owner456")
    with u.step("save: the protection"):
        u.save(path)
        out = check_tool("qpdf", "--password=open123", "--show-encryption", path)
        assert "R = " in out or "encrypt" in out.lower(), out
        assert tool("pdfinfo", path).returncode != 0, "opens without its password"
        assert pdfinfo_field(path, "Title", "open123") == "Acceptance title"
        assert outline_ok(saved_outline_with(path, "open123"))
        r = tool("qpdf", "--password=owner456", "--check", path)
        assert r.returncode == 0, r.stdout + r.stderr
    with u.step("remove the passwords"):
        u.menu("File", "Secutity options...")
        u.window("Protect")
        u.press(text="Password required to Open Document", window="Protect")
        u.press(text="Password required to Edit document/ Change Security", window="Protect")
        u.dialog_button("OK")
        u.wait_idle()
    with u.step("save: no protection"):
        u.save(path)
        out = check_tool("qpdf", "--show-encryption", path)
        assert "not encrypted" in out, out
        qpdf_clean(path)
        assert pdfinfo_field(path, "Title") == "Acceptance title"
        assert outline_ok(saved_outline(path))


for _name, _make in BOOKMARK_ROWS:
    ROWS[_name] = functools.partial(bookmarks_info_passwords, make=_make)


def saved_outline_with(path, password):
    plain = path + ".plain.pdf"
    check_tool("qpdf", "--password=" + password, "--decrypt", path, plain)
    try:
        return saved_outline(plain)
    finally:
        os.remove(plain)


# 5. Form fields of a file made by another producer, filled, saved, read back by qpdf and reopened.
FORM_PAGE = (612, 396)


def form_point(u, x, y):
    """A point of the form page by PDF coordinates (origin bottom left)."""
    return u.page_point(x / FORM_PAGE[0], (FORM_PAGE[1] - y) / FORM_PAGE[1], aspect=FORM_PAGE[1] / FORM_PAGE[0])


def field_values(path):
    data = json.loads(check_tool("qpdf", "--json=2", "--json-key=acroform", path))
    return {f["fullname"]: f.get("value") for f in data["acroform"]["fields"]}


def saved_fields(u, path):
    """A click beside the fields (which ends an edit), a save, and the fields' values as qpdf reads them."""
    u.desktop.click(*u.page_point(0.9, 0.9, aspect=FORM_PAGE[1] / FORM_PAGE[0]))
    u.save(path)
    qpdf_clean(path)
    return field_values(path)


@row("forms-fill")
def forms_fill(u):
    with u.step("start on a form"):
        path = fixtures.form_file(u.file("form.pdf"))
        assert field_values(path)["name"] in ("", "u:", None), field_values(path)
        u.start([path])
        u.wait_page_painted()
        u.press(text="Fill forms")
        debug_shot(u, "form")
    with u.step("text field"):
        u.desktop.click(*form_point(u, 200, 343))
        u.type("Alice")
        u.key("Tab")
        debug_shot(u, "text")
    with u.step("check box"):
        u.desktop.click(*form_point(u, 170, 292))
        debug_shot(u, "check")
    with u.step("combo box"):
        u.desktop.click(*form_point(u, 230, 243))
        debug_shot(u, "combo-open")
        u.menu_entry("Green")
        debug_shot(u, "combo")
    with u.step("list box"):
        u.desktop.click(*form_point(u, 200, 163))
        debug_shot(u, "list")
    with u.step("save"):
        values = saved_fields(u, path)
        assert values == {"name": "u:Alice", "agree": "/Yes", "colour": "u:Green", "size": "u:Large"}, values
    with u.step("the saved appearances show the values"):
        text = check_tool("mutool", "draw", "-F", "txt", "-o", "-", path)
        assert "Alice" in text and "Green" in text, text
    with u.step("reopen: the fields show the values"):
        u.quit()
        blank = u.file("blank-form.pdf")
        fixtures.form_file(blank)
        u.start([path])
        shown = u.wait_page_painted()
        u.quit()
        u.start([blank])
        empty = u.wait_page_painted()
        assert shown.rgb != empty.rgb
        name_field = form_point(u, 200, 343)
        # The typed name is drawn: ink inside the name field where the blank form has none.
        ink = lambda img: sum(1 for dx in range(-40, 40, 2) for dy in range(-6, 7, 2)
                              if is_ink(*img.pixel(name_field[0] + dx, name_field[1] + dy)))
        assert ink(shown) > ink(empty) + 5, (ink(shown), ink(empty))


# 6. A word searched in the manual: as many hits as mutool's text has, the first one shown.
SEARCH_WORD = "Kolmogorov"


@row("search-manual")
def search_manual(u):
    with u.step("what mutool's text holds"):
        text = check_tool("mutool", "draw", "-F", "txt", "-o", "-", fixtures.MANUAL)
        pages = text.split("\f")
        expected = sum(p.lower().count(SEARCH_WORD.lower()) for p in pages)
        first_page = [i + 1 for i, p in enumerate(pages) if SEARCH_WORD.lower() in p.lower()][0]
        assert expected > 0
    with u.step("start on the manual"):
        path = u.copy_in(fixtures.MANUAL)
        u.start([path])
    with u.step("search"):
        u.desktop.click(*u.page_point(0.5, 0.1))
        u.key("ctrl+f")
        box = u.control(cls="WynLineEdit", path="SearchWidget")
        wait_for(lambda: u.control(cls="WynLineEdit", path="SearchWidget").get("focus"), 10, "the search box focused")
        u.type(SEARCH_WORD)
        u.key("Return")
    with u.step("the hits"):
        hits = lambda: u.control(name="SearchResultsView")["rowCount"]
        wait_for(lambda: hits() >= expected, 120, "%d hits" % expected)
        # Searching has ended when its progress is gone and the count stays.
        u.wait_idle()
        assert wait_stable(hits, 1.0, 60, "the count of hits") == expected, hits()
    with u.step("the first hit's page shown"):
        first = wait_for(lambda: (lambda r: "rect" in r and r)(u.control(name="SearchResultsView")["rows"][0]), 20,
                         "the first hit in view")
        u.desktop.click(*center(first["rect"]))
        wait_for(lambda: u.control(cls="WynLineEdit", path="StatusBar")["text"] == str(first_page), 20,
                 "page %d current" % first_page)


# 7. Pages 1 to 3 printed into a file: three pages come out, the right ones.
def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height]


def difference(a, b, k=6):
    """Mean difference of two grey pictures over blocks of k x k pixels: small shifts of rasterising
    count little, another page's layout much."""
    def blocks(img):
        w, h, data = img
        return [sum(data[(by * k + y) * w + bx * k + x] for y in range(k) for x in range(k)) / (k * k)
                for by in range(h // k) for bx in range(w // k)], w // k, h // k
    (pa, aw, ah), (pb, bw, bh) = blocks(a), blocks(b)
    w, h = min(aw, bw), min(ah, bh)
    return sum(abs(pa[y * aw + x] - pb[y * bw + x]) for y in range(h) for x in range(w)) / (w * h)


def printed_pages(u, printed, original):
    """For each printed page, the page of the original it shows: rendered by Ghostscript and by mutool
    at the same small resolution, the closest match."""
    folder = os.path.join(u.out_dir, "print-compare")
    os.makedirs(folder, exist_ok=True)
    check_tool("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r24",
               "-sOutputFile=" + os.path.join(folder, "printed-%d.pgm"), printed)
    check_tool("mutool", "draw", "-r", "24", "-c", "gray", "-o", os.path.join(folder, "page-%d.pgm"), original, "1-6")
    pages = sorted(n for n in os.listdir(folder) if n.startswith("page-"))
    refs = [read_pgm(os.path.join(folder, "page-%d.pgm" % n)) for n in range(1, len(pages) + 1)]
    shown = []
    n = 1
    while os.path.exists(os.path.join(folder, "printed-%d.pgm" % n)):
        img = read_pgm(os.path.join(folder, "printed-%d.pgm" % n))
        scores = [difference(img, ref) for ref in refs]
        shown.append(scores.index(min(scores)) + 1)
        n += 1
    return shown


# (row, file maker)
PRINT_ROWS = [
    ("print-range", lambda u: fixtures.pages_file(u.file("print.pdf"), ["PAGE %d" % i for i in range(1, 7)])),
    ("print-range-intro", lambda u: u.copy_in(fixtures.INTRO)),
]


def print_dialog_into_file(u, choice):
    """The print dialog with its options shown and a file to print into typed."""
    with u.step("the print dialog"):
        u.key("ctrl+p")
        u.window("Print")
        u.dialog_button("&Options >>", "Options >>")
        u.control(name=choice, window="Print")
        name = u.control(name="filename", window="Print")
        u.desktop.click(*center(name["rect"]))
        u.key("ctrl+a")
        u.type(u.file("printed.ps"))


def printed_file_pages(u, path):
    """After Print: the file named in the print dialog written, nothing more asked; the pages it shows."""
    target = u.file("printed.ps")
    with u.step("the printed file written"):
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 60, "the printed file")
        u.wait_idle()
        wait_for(lambda: open(target, "rb").read().rstrip().endswith(b"%%EOF"), 30, "a complete printed file")
        return printed_pages(u, target, path)


def print_range(u, make):
    with u.step("start on the file"):
        path = make(u)
        u.start([path])
    print_dialog_into_file(u, "printRange")
    with u.step("pages 1 to 3 into a file"):
        u.desktop.click(*center(u.control(name="printRange", window="Print")["rect"]))
        wait_for(lambda: u.control(name="to", window="Print")["enabled"], 10, "the page range boxes")
        to = [w for w in u.state().window(title="Print")["widgets"] if w["name"] == "qt_spinbox_lineedit"
              and "/to/" in w["path"]][0]
        u.desktop.click(*center(to["rect"]))
        u.key("ctrl+a")
        u.type("3")
        u.dialog_button("&Print", "Print")
    shown = printed_file_pages(u, path)
    with u.step("three pages printed"):
        assert shown == [1, 2, 3], shown


for _name, _make in PRINT_ROWS:
    ROWS[_name] = functools.partial(print_range, make=_make)


# 8. The interface in German: no text a user reads in the main window, its modes and a dialog stays in
# English where the German translation has another text for it.
def translated_sources(language):
    """English texts that the translation file renders differently."""
    import xml.etree.ElementTree as ElementTree
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "translations",
                        "wynpdfeditor_%s.ts" % language)
    sources = set()
    for message in ElementTree.parse(path).getroot().iter("message"):
        source, translation = message.findtext("source"), message.find("translation")
        if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
            continue
        texts = [t.text for t in translation.iter("numerusform")] or [translation.text]
        if source and all(t and t != source for t in texts):
            sources.add(source)
    return sources


def english_texts(u, sources):
    found = []
    for win in u.state().windows:
        for w in [win] + win["widgets"]:
            for key in ("text", "tip", "title"):
                value = (w.get(key) or "").split("\t")[0].replace("&", "")
                if value in sources:
                    found.append((w["path"], key, value))
    return found


@row("german-texts")
def german_texts(u):
    sources = translated_sources("de")
    with u.step("start in German"):
        path = fixtures.pages_file(u.file("deutsch.pdf"), ["SEITE %d" % i for i in range(1, 3)])
        u.start([path], settings={"localeName": "de_DE"})
        wait_for(lambda: [w for w in u.state().find(path="MenuBar/") if w.get("text") == "Datei"], 20, "the menu 'Datei'")
    for mode in ("Kommentare verwalten", "Seiten hinzufügen, verschieben, entfernen und extrahieren",
                 "PDF-Inhalt bearbeiten"):
        with u.step("mode " + mode):
            before = english_texts(u, sources)
            assert not before, before
            u.press(tip=mode)
            u.wait_idle()
            found = english_texts(u, sources)
            assert not found, found
    with u.step("the document properties dialog"):
        u.menu("Datei", "Dokumenteigenschaften...")
        wait_for(lambda: len(u.state().windows) > 1, 10, "the dialog")
        found = english_texts(u, sources)
        assert not found, found


# 9. Text typed in a typewriter: saved with every font embedded, the text extracted by poppler as typed.
TYPED_TEXTS = [
    ("typewriter-latin", "Grüße aus Köln"),
    ("typewriter-cjk", "你好世界"),
    # Right to left: shaped and drawn in its order, extracted in the order typed.
    ("typewriter-arabic", "مرحبا بالعالم"),
    ("typewriter-hebrew", "שלום עולם"),
]


def typed_in_typewriter(u, name, heading, text, at):
    """Starts on a landscape page with the heading and types text into a new typewriter at the page
    fractions at; the typewriter stays in editing. The file's path."""
    with u.step("start on a page"):
        path = fixtures.pages_file(u.file(name), [heading], (612, 396))
        u.start([path], settings={"userName": "Tester"})
        u.wait_page_painted()
    with u.step("type into a typewriter"):
        u.press(tip="Manage annotations")
        u.press(tip="Add typewriter")
        u.desktop.click(*u.page_point(*at, aspect=396 / 612))
        u.type(text)
    return path


def typewriter_row(text, by_mutool=False):
    """by_mutool: mutool's text has it too."""
    def run(u):
        path = typed_in_typewriter(u, "typed.pdf", "TYPED", text, (0.5, 0.85))
        with u.step("save"):
            u.key("Escape")
            u.press(tip="Select tool")
            u.save(path)
            qpdf_clean(path)
        with u.step("the text and its fonts"):
            typed = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/FreeText"]
            assert typed and typed[0].get("/Contents") == "u:" + text, typed
            extracted = extracted_text(path)
            assert text in extracted.replace(" ", "") or text in extracted, extracted
            if by_mutool:
                drawn = check_tool("mutool", "draw", "-F", "txt", "-o", "-", path, "1")
                assert "".join(text.split()) in "".join(drawn.split()), drawn
            assert not unembedded_fonts(path), fonts_of(path)
    return run


for _name, _text in TYPED_TEXTS:
    ROWS[_name] = typewriter_row(_text)


# Scripts with glyphs drawn out of their characters' order (a vowel sign before its consonant, a reph
# after it): poppler, and mutool, which reads no marked content, both extract the order typed.
REORDERED_TEXTS = [
    ("typewriter-devanagari", "दुनिया किताब धर्म"),
    ("typewriter-bengali", "বিদেশ"),
    ("typewriter-tamil", "வெள்ளை"),
]


for _name, _text in REORDERED_TEXTS:
    ROWS[_name] = typewriter_row(_text, by_mutool=True)


# 10. Nothing of a removed page stays in what is written: saved or extracted, a file holds the pages it shows.
def uncompressed(path):
    """The file as qpdf writes it with every stream uncompressed: what anyone reading its bytes finds."""
    r = tool("qpdf", "--qdf", "--object-streams=disable", path, "-")
    assert r.returncode in (0, 3), r.stderr
    return r.stdout


def qpdf_outline(path):
    """qpdf's outline, depth first: (title, page), page None where an item leads nowhere."""
    items = []

    def walk(kids):
        for item in kids:
            items.append((item["title"], item["destpageposfrom1"]))
            walk(item["kids"])
    walk(json.loads(check_tool("qpdf", "--json", "--json-key=outlines", path))["outlines"])
    return items


def holds_pages(path, pages, of=6):
    """The file has exactly these of the outlined file's pages, and no text of another anywhere in it."""
    qpdf_clean(path)
    assert pdf_pages(path) == len(pages), pdf_pages(path)
    data = uncompressed(path)
    for n in range(1, of + 1):
        assert ("(PAGE %d)" % n in data) == (n in pages), "PAGE %d" % n
    r = tool("mutool", "show", path, "outline")
    assert r.returncode == 0 and "kid not found" not in r.stderr, r.stderr


def thumbnail(u, n):
    return center(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"][n - 1]["rect"])


def grid_count(u):
    return len(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"])


def remove_page(u, n):
    """Removes page n in the pages panel and waits until the panel shows one page less."""
    left = grid_count(u) - 1
    u.desktop.click(*thumbnail(u, n))
    u.key("Delete")
    u.dialog_button("DELETE")
    wait_for(lambda: grid_count(u) == left, 20, "%d pages" % left)
    u.wait_idle()


@row("removed-pages")
def removed_pages(u):
    with u.step("start on the file"):
        path = fixtures.outlined_file(u.file("outlined.pdf"))
        u.start([path])
        u.press(tip="Add, move, remove and extract pages")
    with u.step("remove page 3, that bookmarks and a link lead to"):
        remove_page(u, 3)
    with u.step("save"):
        u.save(path)
    with u.step("the saved file: five pages, nothing of page 3, every bookmark still there"):
        holds_pages(path, [1, 2, 4, 5, 6])
        assert qpdf_outline(path) == [("One", 1), ("Two", 2), ("Three", None), ("Four", 3), ("Six", 5)], \
            qpdf_outline(path)
    with u.step("extract page 1"):
        u.desktop.click(*thumbnail(u, 1))
        u.press(text="Extract", path="ManagePagesToolBar")
        extract = u.file("page one.pdf")
        u.choose_file("Extract selected pages as", extract)
        u.dialog_button("OK", window="Extract pages done!")
        u.wait_idle()
    with u.step("the extracted file: page 1 alone"):
        holds_pages(extract, [1])


# 11. One document per file: however a file is named again, its tab comes up; no second copy to lose edits in.
@row("one-document-per-file")
def one_document_per_file(u):
    with u.step("start on the file"):
        folder = u.file("docs")
        os.makedirs(folder)
        path = fixtures.pages_file(os.path.join(folder, "one.pdf"), ["ONE %d" % i for i in range(1, 4)])
        other = fixtures.pages_file(u.file("two.pdf"), ["TWO %d" % i for i in range(1, 4)])
        os.symlink(path, u.file("link.pdf"))
        elsewhere = u.file("elsewhere")
        os.makedirs(elsewhere)
        u.start([path])
    with u.step("started again on a link to it, on a relative path to it, then on another file"):
        assert u.program.start_again([u.file("link.pdf")]) == 0
        assert u.program.start_again(["../docs/one.pdf"], cwd=elsewhere) == 0
        assert u.program.start_again([other]) == 0
        # Handed over in order: once the last file's tab is there, the others were handled.
        wait_for(lambda: "two.pdf" in u.tab_names(), 60, "the tab of two.pdf")
        u.wait_idle()
        assert u.tab_names() == ["one.pdf", "two.pdf"], u.tab_names()
    with u.step("Save As onto the file open in the other tab is refused"):
        before = open(path, "rb").read()
        u.menu("File", "Save as...")
        u.choose_file("as...", path)
        # Refused at once: no question whether to replace the file comes first.
        wait_for(lambda: u.state().one(text="is open in another tab") or u.state().one(text="already exists"), 20,
                 "a question or the refusal")
        assert not u.state().one(text="already exists"), "asked to replace a file it then refuses"
        u.dialog_button("OK")
        # Asked again for a name: given up.
        u.window("as...")
        u.key("Escape")
        u.wait_idle()
        assert open(path, "rb").read() == before
        assert u.tab_names() == ["one.pdf", "two.pdf"], u.tab_names()


# 12. A hand-over while the running program is busy with an earlier one (an error box left open): every later
# start reports its files taken at once, the program stays up and opens them.
@row("hand-over-while-busy")
def hand_over_while_busy(u):
    with u.step("start without a file"):
        damaged = u.file("damaged.pdf")
        with open(damaged, "wb") as f:
            f.write(b"%PDF-1.7\nthis is no PDF at all\n")
        good = fixtures.pages_file(u.file("good.pdf"), ["GOOD %d" % i for i in range(1, 3)])
        u.start()
    with u.step("a later start hands over a damaged file: an error box stays open"):
        assert u.program.start_again([damaged]) == 0
        wait_for(lambda: u.state().one(text="SxErrorInvalidFormat") or u.state().one(text="error"), 30, "the error box")
    with u.step("another start hands over a good file meanwhile, and is answered at once"):
        assert u.program.start_again([good]) == 0
        assert u.program.running()
    with u.step("the good file opens, the damaged one does not; the box stays in front until closed"):
        wait_for(lambda: "good.pdf" in u.tab_names(), 60, "the tab of good.pdf")
        assert u.tab_names() == ["good.pdf"], u.tab_names()
        u.dialog_button("OK")
        u.wait_idle()
        assert u.program.running()


# 13. Files on disk as other programs leave them: a file replaced while open is not overwritten without a
# question, a file of the user's named like a temporary one survives a save, a link stays a link.
@row("outside-changes")
def outside_changes(u):
    with u.step("start on a file opened through a link, a notes file beside it"):
        path = fixtures.pages_file(u.file("d.pdf"), ["MINE %d" % i for i in range(1, 4)])
        notes = u.file("d.pdf.tmp")
        with open(notes, "w") as f:
            f.write("the user's notes\n")
        link = u.file("link.pdf")
        os.symlink(path, link)
        u.start([link])
    with u.step("remove page 1"):
        u.press(tip="Add, move, remove and extract pages")
        remove_page(u, 1)
    with u.step("another program replaces the file"):
        theirs = fixtures.pages_file(u.file("theirs.pdf"), ["THEIRS %d" % i for i in range(1, 6)])
        os.rename(theirs, path)
        before = open(path, "rb").read()
    with u.step("save: asked, and cancelled"):
        u.key("ctrl+s")
        wait_for(lambda: u.state().one(text="was changed by another program"), 30, "the question")
        u.dialog_button("CANCEL")
        u.wait_idle()
        assert open(path, "rb").read() == before
    with u.step("save again: overwritten when the user says so"):
        u.key("ctrl+s")
        wait_for(lambda: u.state().one(text="was changed by another program"), 30, "the question")
        u.dialog_button("OVERWRITE")
        wait_for(lambda: open(path, "rb").read() != before, 60, "the file to be written")
        u.wait_idle()
    with u.step("the saved file: ours, through the link; the notes untouched"):
        qpdf_clean(path)
        assert pdf_pages(path) == 2, pdf_pages(path)
        assert "MINE 2" in page_text(path, 1), page_text(path, 1)
        assert os.path.islink(link)
        assert open(notes).read() == "the user's notes\n"
        assert not [n for n in os.listdir(u.home) if ".wyn-" in n or ".sx-" in n], os.listdir(u.home)


# 14. A file another program writes anew in place (same inode) while it is open: the document keeps what it opened,
# and Save As keeps that with the user's edit.
@row("file-rewritten-in-place")
def file_rewritten_in_place(u):
    with u.step("start on the file"):
        path = fixtures.pages_file(u.file("shared.pdf"), ["MINE %d" % i for i in range(1, 4)])
        u.start([path])
        u.wait_page_painted()
        u.press(tip="Add, move, remove and extract pages")
    with u.step("another program writes the file anew in place"):
        inode = os.stat(path).st_ino
        fixtures.pages_file(path, ["THEIRS"])
        assert os.stat(path).st_ino == inode
    with u.step("remove page 2"):
        remove_page(u, 2)
    with u.step("save as another file"):
        kept = u.file("kept.pdf")
        u.menu("File", "Save as...")
        u.save_as_named(kept)
    with u.step("the saved file: pages 1 and 3 of the file as opened; the other program's file untouched"):
        qpdf_clean(kept)
        assert pdf_pages(kept) == 2, pdf_pages(kept)
        assert "MINE 1" in page_text(kept, 1) and "MINE 3" in page_text(kept, 2), (page_text(kept, 1), page_text(kept, 2))
        assert pdf_pages(path) == 1 and "THEIRS" in page_text(path, 1)
        assert not [n for n in os.listdir(os.path.dirname(kept)) if ".tmp" in n]


# 15. The tool bar's document controls: shown and painted in every mode but page management, and each
# does what it says when clicked.
ZOOM_TIPS = ("Zoom out (-25%)", "Zoom in (+25%)", "Single column", "Facing", "Fullscreen (press <Esc> key to cancel)")


def painted(u, control):
    """Something shows on screen where the control is: not one flat colour."""
    img = u.desktop.grab(tuple(control["rect"]))
    first = img.pixel(img.x, img.y)
    return img.count(lambda r, g, b: abs(r - first[0]) + abs(g - first[1]) + abs(b - first[2]) > 60, 1) > 10


def zoom_face(u):
    return u.control(cls="WynAnimatedComboBox", path="MainToolBar")["text"]


def document_controls_shown(u):
    controls = [u.control(tip=tip, path="MainToolBar") for tip in ZOOM_TIPS]
    controls.append(u.control(cls="WynAnimatedComboBox", path="MainToolBar"))
    wait_for(lambda: all(painted(u, u.control(tip=c.get("tip"), cls=c["class"], path="MainToolBar")) for c in controls),
             10, "the zoom, layout and full-screen controls painted")


@row("toolbar-zoom")
def toolbar_zoom(u):
    with u.step("start on the file: zoom, layout and full-screen controls show"):
        path = fixtures.pages_file(u.file("six.pdf"), ["PAGE %d" % i for i in range(1, 7)])
        u.start([path])
        document_controls_shown(u)
        assert zoom_face(u) == "100%", zoom_face(u)
        u.wait_page_painted()
        width_100 = u.page_rect()[2]
    with u.step("zoom in, then out twice: the box and the page follow"):
        u.press(tip="Zoom in (+25%)")
        wait_for(lambda: zoom_face(u) == "125%", 10, "125%")
        u.wait_page_stable()
        # Wider, or as wide as the viewer shows.
        assert u.page_rect()[2] > width_100, (u.page_rect(), width_100)
        u.press(tip="Zoom out (-25%)")
        wait_for(lambda: zoom_face(u) == "100%", 10, "100%")
        u.press(tip="Zoom out (-25%)")
        wait_for(lambda: zoom_face(u) == "75%", 10, "75%")
        u.wait_page_stable()
        assert u.page_rect()[2] < width_100 * 0.85, (u.page_rect(), width_100)
    with u.step("Fit page from the zoom box: the whole page in view"):
        u.press(cls="WynAnimatedComboBox", path="MainToolBar")
        u.press(text="Fit page", path="PopupButtonPopup")
        wait_for(lambda: zoom_face(u).endswith("%") and zoom_face(u) != "75%", 10, "the fitted zoom")
        u.wait_page_stable()
        page, viewer = u.page_rect(), u.viewer_rect()
        assert page[3] <= viewer[3], (page, viewer)
    with u.step("Facing, then Single column"):
        u.press(tip="Facing")
        wait_for(lambda: u.control(tip="Facing")["checked"] and not u.control(tip="Single column")["checked"], 10,
                 "Facing checked")
        u.press(tip="Single column")
        wait_for(lambda: u.control(tip="Single column")["checked"], 10, "Single column checked")
    with u.step("page management hides them; Edit shows them again"):
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: not u.state().find(tip="Zoom in (+25%)"), 10, "the zoom controls to go")
        u.press(tip="Edit PDF content")
        document_controls_shown(u)


# 16. Navigation and thumbnails follow removed and appended pages, through a save and a reopen.
def dark_pages_file(path, count):
    """Pages filled nearly edge to edge with black: their thumbnails are dark, unlike any text page's."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for _ in range(count):
        number = len(objects) + 1
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % (number + 1))
        objects.append(fixtures._stream(b"0 g 30 30 552 732 re f\n"))
        kids.append(b"%d 0 R" % number)
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), count)
    with open(path, "wb") as f:
        f.write(fixtures._pdf(objects))
    return path


def page_count_label(u):
    return u.control(cls="QLabel", text=None, path="StatusBar/QLabel")["text"]


def status_button(u, index):
    """The status bar's navigation buttons, left to right: first, previous, next, last."""
    buttons = sorted((w for w in u.state().find(path="StatusBar/WynButton")), key=lambda w: w["rect"][0])
    return buttons[index]


def current_page(u):
    return u.control(cls="WynLineEdit", path="StatusBar")["text"]


def dark(u, rect):
    img = u.desktop.grab(tuple(rect))
    return img.count(is_ink, 2) > img.width * img.height // 4 // 4


def grid_cell(u, n):
    view = u.control(cls="ThumbnailsListView", path="ManagePagesPage")
    return view["rows"][n - 1] if len(view["rows"]) >= n else None


@row("pages-follow-edits")
def pages_follow_edits(u):
    with u.step("start on the file, in page management"):
        path = fixtures.pages_file(u.file("six.pdf"), ["PAGE %d" % i for i in range(1, 7)])
        extra = dark_pages_file(u.file("two dark.pdf"), 2)
        u.start([path])
        u.press(tip="Add, move, remove and extract pages")
        assert page_count_label(u) == "/ 6", page_count_label(u)
    with u.step("remove page 3: the status bar counts 5"):
        remove_page(u, 3)
        wait_for(lambda: page_count_label(u) == "/ 5", 10, "/ 5")
    with u.step("the last-page button and the typed last number go to page 5"):
        go_to_page(u, 1)
        u.desktop.click(*center(status_button(u, 3)["rect"]))
        wait_for(lambda: current_page(u) == "5", 10, "page 5 current")
        go_to_page(u, 1)
        go_to_page(u, 5)
    with u.step("remove the last page, then append a file of two dark pages"):
        remove_page(u, 5)
        u.desktop.click(*thumbnail(u, 4))
        u.press(text="Append file", path="ManagePagesToolBar")
        u.choose_file("Append PDF file", extra)
        u.wait_idle()
        wait_for(lambda: grid_count(u) == 6, 60, "6 pages")
        wait_for(lambda: page_count_label(u) == "/ 6", 10, "/ 6")

    def appended_shown():
        for n, expect_dark in ((4, False), (5, True), (6, True)):
            cell = grid_cell(u, n)
            if not cell or "rect" not in cell or dark(u, cell["rect"]) != expect_dark:
                return False
        return True
    with u.step("thumbnails 5 and 6 in the grid show the appended pages"):
        wait_for(appended_shown, 20, "thumbnails 5 and 6 dark, 4 not")
    with u.step("save: the file holds them, the grid still shows them"):
        u.save(path)
        qpdf_clean(path)
        assert pdf_pages(path) == 6, pdf_pages(path)
        assert [page_text(path, n).split()[:2] for n in (1, 2, 3, 4)] == \
            [["PAGE", "1"], ["PAGE", "2"], ["PAGE", "4"], ["PAGE", "5"]]
        assert page_text(path, 6).strip() == ""
        wait_for(appended_shown, 20, "thumbnails 5 and 6 dark after the save")
        assert page_count_label(u) == "/ 6", page_count_label(u)
    with u.step("the side panel's thumbnail 6 shows the appended page too"):
        u.press(tip="Edit PDF content")
        go_to_page(u, 6)
        # The panel's list scrolled to its end with the wheel, as a user would.
        side = u.control(cls="ThumbnailsListView", path="RightSideBar")
        u.desktop.click(*center(side["rect"]), button=5, repeat=10)

        def side_last_dark():
            view = u.control(cls="ThumbnailsListView", path="RightSideBar")
            rows = view["rows"]
            return len(rows) == 6 and "rect" in rows[5] and dark(u, rows[5]["rect"]) and \
                ("rect" not in rows[3] or not dark(u, rows[3]["rect"]))
        wait_for(side_last_dark, 20, "side thumbnail 6 dark")
    with u.step("reopened: 6 pages, and the last-page button goes to page 6"):
        u.quit()
        u.start([path])
        wait_for(lambda: page_count_label(u) == "/ 6", 10, "/ 6")
        u.desktop.click(*center(status_button(u, 3)["rect"]))
        wait_for(lambda: current_page(u) == "6", 10, "page 6 current")


# 17. Dialogs in front: a prompt or message box, asked from the loading thread or the GUI thread, is a
# transient of the main window, above everything, painted, active, and takes the keys.
def dialog_in_front(u, find):
    """The window find(state) gives, as the window manager holds it: WM_TRANSIENT_FOR the main window, top
    of the stacking order, the active window, with ink on it."""
    facts = {}

    def in_front():
        s = u.state()
        win, main = find(s), s.main()
        if not win or not main:
            return None
        wid = int(win["winId"])
        transient = u.desktop.window_property(wid, "WM_TRANSIENT_FOR")
        stacking = tool("xprop", "-display", u.desktop.display, "-root", "_NET_CLIENT_LIST_STACKING").stdout
        top = int(stacking.split("#")[-1].split(",")[-1], 16)
        facts.update(transient=transient.strip(), top=hex(top), window=hex(wid), active=u.desktop.active_window(),
                     ink=u.desktop.grab(win["rect"]).count(is_ink, 3))
        ok = ("# 0x%x" % int(main["winId"])) in transient and top == wid and facts["active"] == str(wid) \
            and facts["ink"] > 20
        return win if ok else None
    try:
        return wait_for(in_front, 20, "the dialog in front")
    except AssertionError as error:
        raise AssertionError("%s: %s" % (error, facts))


def password_prompt(u, how):
    with u.step("a file protected by an open and an owner password"):
        plain = fixtures.pages_file(u.file("plain.pdf"), ["OPEN ME"])
        path = u.file("protected.pdf")
        check_tool("qpdf", "--encrypt", "user1", "owner2", "256", "--", plain, path)
        os.remove(plain)
    with u.step("named " + how):
        if how == "on the command line":
            u.program = Program(u.desktop, u.bin_dir, u.home, [path])
        else:
            u.start()
            assert u.program.start_again([path]) == 0
    prompt = lambda s: s.window(title="Password")
    with u.step("the prompt in front"):
        dialog_in_front(u, prompt)
        # On a loaded machine the load can take long enough before it asks for the passwords to show
        # its progress first: that time is the load's. Once the prompt is up, none comes.
        loading_before = bool(u.state().window(title="Loading"))
    with u.step("still in front once a progress box would have come, and after a click on the main window"):
        loading = wait_stable(lambda: bool(u.state().window(title="Loading")), 1.2, 30, "the windows in front")
        assert loading_before or not loading, [w["title"] for w in u.state().windows]
        x, y, w, h = u.state().main()["rect"]
        u.desktop.click(x + 60, y + h // 2)
        dialog_in_front(u, prompt)
    with u.step("the passwords typed with real keys open the document"):
        u.type("user1")
        u.key("Tab")
        u.type("owner2")
        u.key("Return")
        wait_for(lambda: "protected.pdf" in u.tab_names(), 60, "the tab of protected.pdf")
        u.wait_idle()
        u.wait_page_painted()


for _name, _how in (("password-command-line", "on the command line"), ("password-handed-over", "handed over")):
    ROWS[_name] = functools.partial(password_prompt, how=_how)


@row("error-box-at-start")
def error_box_at_start(u):
    with u.step("a damaged file on the command line"):
        path = u.file("damaged.pdf")
        with open(path, "wb") as f:
            f.write(b"%PDF-1.4\n" + b"no objects here\n" * 50)
        u.program = Program(u.desktop, u.bin_dir, u.home, [path])
    with u.step("the error box, from the loading thread, in front; Return closes it"):
        box = dialog_in_front(u, lambda s: s.window(name="MsgBox"))
        assert any("damaged.pdf" in w.get("text", "") for w in box["widgets"]), box["widgets"]
        u.key("Return")
        u.wait_idle()
        assert u.tab_names() == ["New tab"], u.tab_names()
    with u.step("a dialog of the GUI thread in front; Escape closes it"):
        u.menu("Help", "About")
        dialog_in_front(u, lambda s: s.window(title="About program"))
        u.key("Escape")
        u.wait_idle()


@row("progress-in-front")
def progress_in_front(u):
    with u.step("a long file handed over to the running program"):
        # The manual six times over: its load outlasts the box's delay on a fast idle machine too.
        path = u.file("manuals.pdf")
        check_tool("qpdf", "--empty", "--pages", *[fixtures.MANUAL] * 6, "--", path)
        u.start()
        assert u.program.start_again([path]) == 0
    with u.step("its \"Loading\" box in front while it loads, then the document"):
        dialog_in_front(u, lambda s: s.window(title="Loading"))
        wait_for(lambda: os.path.basename(path) in u.tab_names(), 120, "the tab of the manuals")
        u.wait_idle()


# 18. Marks and tools as a user leaves them: a copy offers the paste, an undone pencil stroke keeps the pencil.
def hover(u, point):
    """The pointer comes to point in small steps and rests there, as a hand does, so that the viewer
    knows what is under it."""
    for d in (12, 8, 4, 0):
        u.desktop.move(point[0] - d, point[1] - d)
        time.sleep(0.1)
    time.sleep(0.4)
    return point


def annot_page(u, name):
    path = fixtures.pages_file(u.file(name), ["ANNOTATIONS"], (612, 396))
    u.start([path])
    u.wait_page_painted()
    u.press(tip="Manage annotations")
    u.control(tip="Add sticky note")
    return path, (lambda fx, fy: u.page_point(fx, fy, aspect=396 / 612))


def rectangle_page(u, name):
    """annot_page with a rectangle drawn on it and the select tool back, nothing selected; the
    file's path and a point inside the rectangle."""
    path, at = annot_page(u, name)
    corner, opposite, inside, blank = at(0.6, 0.3), at(0.75, 0.5), at(0.67, 0.4), at(0.2, 0.05)
    u.press(tip="Add rectangle")
    u.desktop.drag(hover(u, corner), opposite)
    u.wait_page_stable()
    u.press(tip="Select tool")
    # The first click takes the keyboard back from the new annotation's description.
    u.desktop.click(*hover(u, blank))
    u.wait_page_stable()
    return path, inside


@row("copy-paste-annotation")
def copy_paste_annotation(u):
    with u.step("start: a rectangle drawn, then selected with the select tool"):
        path, inside = rectangle_page(u, "copy.pdf")
        u.desktop.click(*hover(u, inside))
        u.wait_page_stable()
        wait_for(lambda: u.enabled("Copy to clipboard"), 10, "Copy enabled")
        assert not u.enabled("Paste from clipboard")
    with u.step("Ctrl+C offers Paste"):
        u.key("ctrl+c")
        wait_for(lambda: u.enabled("Paste from clipboard"), 10, "Paste enabled after Ctrl+C")
    with u.step("Ctrl+V pastes a copy"):
        u.key("ctrl+v")
        u.wait_page_stable()
    with u.step("Edit > Copy and Edit > Paste paste one more"):
        u.menu("Edit", "Copy")
        u.wait_page_stable()
        u.menu("Edit", "Paste")
        u.wait_page_stable()
        u.save(path)
    with u.step("the file holds three rectangles"):
        qpdf_clean(path)
        squares = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/Square"]
        assert len(squares) == 3, squares
        assert len({tuple(a["/Rect"]) for a in squares}) == 3, [a["/Rect"] for a in squares]


@row("pencil-undo")
def pencil_undo(u):
    with u.step("start: two pencil strokes"):
        path, at = annot_page(u, "pencil.pdf")
        # Where the strokes go, read once: the page's outline on screen is read from its pixels.
        first, second, across = (at(0.55, 0.3), at(0.7, 0.4)), (at(0.55, 0.5), at(0.7, 0.6)), (at(0.62, 0.25), at(0.62, 0.45))
        u.press(tip="Pencil tool")
        u.desktop.drag(hover(u, first[0]), first[1])
        u.wait_page_stable()
        u.desktop.drag(hover(u, second[0]), second[1])
        u.wait_page_stable()
    with u.step("Ctrl+Z leaves the pencil armed"):
        u.key("ctrl+z")
        u.wait_page_stable()
        assert u.control(tip="Pencil tool")["checked"], u.control(tip="Pencil tool")
        assert not u.control(tip="Eraser tool")["checked"]
    with u.step("the next drag draws across the first stroke, erasing nothing"):
        u.desktop.drag(hover(u, across[0]), across[1])
        u.wait_page_stable()
        u.save(path)
    with u.step("the file holds the first and the last stroke whole"):
        qpdf_clean(path)
        inks = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/Ink"]
        strokes = [s for a in inks for s in a["/InkList"]]
        assert len(strokes) == 2, inks
        assert all(len(s) >= 8 for s in strokes), strokes


# 19. Printing a typed range: the dialog's "Pages" choice prints exactly the pages typed.
@row("print-typed-range")
def print_typed_range(u):
    with u.step("start on the file"):
        path = fixtures.pages_file(u.file("print.pdf"), ["PAGE %d" % i for i in range(1, 7)])
        u.start([path])
    print_dialog_into_file(u, "pagesRadioButton")
    with u.step("pages 1-3,5 into a file"):
        wait_for(lambda: u.control(name="pagesRadioButton", window="Print")["enabled"], 10, "the Pages choice enabled")
        u.desktop.click(*center(u.control(name="pagesRadioButton", window="Print")["rect"]))
        wait_for(lambda: u.control(name="pagesLineEdit", window="Print")["enabled"], 10, "the pages field")
        u.desktop.click(*center(u.control(name="pagesLineEdit", window="Print")["rect"]))
        u.key("ctrl+a")
        u.type("1-3,5")
        u.dialog_button("&Print", "Print")
    shown = printed_file_pages(u, path)
    with u.step("pages 1, 2, 3 and 5 printed"):
        assert shown == [1, 2, 3, 5], shown


# 20. Typing as users type: a selection made by keys is replaced as a whole, the caret keys move the
# caret, and undo and redo walk back and forth to exactly the page and the text there were.
@row("typing-keys")
def typing_keys(u):
    aspect = 396 / 612
    def typewriters(path):
        return [a.get("/Contents") for a in saved_annots(path, 1) if a.get("/Subtype") == "/FreeText"]
    path, original = start_on_keys_page(u)
    with u.step("type, select all, type over it, two to the left, type again"):
        u.press(tip="Manage annotations")
        u.press(tip="Add typewriter")
        u.desktop.click(*u.page_point(0.5, 0.85, aspect=aspect))
        u.type("Hello")
        u.key("ctrl+a")
        u.type("Xyz")
        u.key("Left")
        u.key("Left")
        u.type("Q")
        edited = leave_typing(u, u.page_point(0.05, 0.05, aspect=aspect))
    def typed(path):
        assert typewriters(path) == ["u:XQyz"], typewriters(path)
        extracted = check_tool("pdftotext", path, "-")
        assert "XQyz" in extracted and "Hello" not in extracted, extracted
    def untyped(path):
        assert typewriters(path) == [], typewriters(path)
    undo_and_redo_typing(u, path, (original, untyped), (edited, typed), u.page_point(0.05, 0.05, aspect=aspect))


def start_on_keys_page(u):
    """A one-page file headed KEYS, open and painted; its path and the page as first shown."""
    with u.step("start on a page"):
        path = fixtures.pages_file(u.file("keys.pdf"), ["KEYS"], (612, 396))
        u.start([path], settings={"userName": "Tester"})
        u.wait_page_painted()
        return path, u.wait_page_stable()


def edit_page_text_at(u, point):
    """Takes the content tool's Edit text and clicks at point: the text there is edited, or a new one made."""
    u.press(tip="Edit PDF content")
    u.press(tip="Edit text")
    u.desktop.click(*point)


def leave_typing(u, beside):
    """Ends typing by Escape, takes the select tool and clicks beside the text; the page as it then is."""
    u.key("Escape")
    u.press(tip="Select tool")
    u.desktop.click(*beside)
    return u.wait_page_stable()


def undo_and_redo_typing(u, path, before, after, beside):
    """Saved as typed; Ctrl+Z until Undo is disabled gives the page and file as they were, Ctrl+Shift+Z
    until Redo is disabled the typed ones again. before and after are (screen, check of the saved file);
    a click beside the text leaves nothing selected before each comparison."""
    with u.step("saved: the text as typed"):
        u.save(path)
        qpdf_clean(path)
        after[1](path)
    for name, walk, (screen, check) in (("undo until Undo is disabled: the page as it was", undo_all, before),
                                        ("redo until Redo is disabled: the text as typed", redo_all, after)):
        with u.step(name):
            walk(u)
            u.desktop.click(*beside)
            same_page(u, screen)
            u.save(path)
            qpdf_clean(path)
            check(path)


# 21. The same keys in page text: the caret keys move the caret, a selection made by Shift+Home is typed
# over as a whole, and undo and redo walk back and forth to exactly the page there was.
@row("typing-keys-page-text")
def typing_keys_page_text(u):
    aspect = 396 / 612
    path, original = start_on_keys_page(u)
    with u.step("into the heading: end, two to the left, type; shift+home, type over it"):
        edit_page_text_at(u, u.page_point(0.15, 0.27, aspect=aspect))
        u.key("End")
        u.key("Left")
        u.key("Left")
        u.type("Q")
        u.key("shift+Home")
        u.type("X")
        edited = leave_typing(u, u.page_point(0.9, 0.05, aspect=aspect))
    def heading(word):
        def check(path):
            assert page_text(path, 1).split()[0] == word, page_text(path, 1)
        return check
    undo_and_redo_typing(u, path, (original, heading("KEYS")), (edited, heading("XYS")),
                         u.page_point(0.9, 0.05, aspect=aspect))


# Right to left in page text: a new text typed with real keys is drawn joined and in its order,
# extracts in the order typed and keeps its fonts in the file.
PAGE_TEXTS = [
    ("page-text-arabic", "مرحبا بالعالم"),
    ("page-text-hebrew", "שלום עולם"),
]


def page_text_row(text):
    def run(u):
        aspect = 396 / 612
        path, original = start_on_keys_page(u)
        with u.step("a new text between the heading and the body, typed"):
            edit_page_text_at(u, u.page_point(0.3, 0.4, aspect=aspect))
            u.type(text)
            typed = leave_typing(u, u.page_point(0.9, 0.05, aspect=aspect))
            assert typed != original
        with u.step("saved: the text as typed, its fonts embedded"):
            u.save(path)
            qpdf_clean(path)
            extracted = extracted_text(path)
            lines = ["".join(line.split()) for line in extracted.splitlines()]
            assert "".join(text.split()) in lines, extracted
            assert not unembedded_fonts(path), fonts_of(path)
    return run


for _name, _text in PAGE_TEXTS:
    ROWS[_name] = page_text_row(_text)


# 22. A text markup's band goes with its reason: ended by Escape or by another tool, the markup undone,
# the page is as it was, with no band left on it.
def markup_band_row(end):
    def run(u):
        with u.step("start on a page of text"):
            path = fixtures.pages_file(u.file("band.pdf"), ["BAND"], (612, 396))
            width = 612
            lines = text_lines(path, 1, VIEW_HEIGHT_PT)
            assert lines, lines
            u.start([path], settings={"userName": "Tester"})
            original = u.wait_page_painted()
        at = lambda x, y: u.page_point(x / width, y / width, aspect=1)
        with u.step("highlight a line, then " + end):
            u.press(tip="Manage annotations")
            u.press(tip="Highlight text")
            left, top, right, bottom = lines[0]
            u.desktop.drag(at(left + 1, (top + bottom) / 2), at(right - 1, (top + bottom) / 2))
            if end == "Escape":
                u.key("Escape")
            else:
                u.press(tip=end)
            u.desktop.move(*at(width - 15, VIEW_HEIGHT_PT - 10))
            # Undone only once made: undo_all stops at a disabled Undo, which it is until then.
            wait_for(lambda: u.enabled("Undo the last operation"), 30, "the highlight on the undo stack")
        with u.step("undo the highlight: the page as it was"):
            undo_all(u)
            same_page(u, original)
    return run


for _name, _end in (("markup-band-escape", "Escape"), ("markup-band-tool-change", "Add rectangle")):
    ROWS[_name] = markup_band_row(_end)


# 23. A typewriter's box follows its format: all its text set to 36 pt in the properties panel grows the
# saved box around the larger words, and undo gives back the small box with the same text.
def poppler_words(path, page):
    """The words of a page as poppler lays them out: (word, [left, top, right, bottom]) in points from
    the top left corner."""
    out = check_tool("pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-")
    words = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("<word "):
            box = [float(line.split('%s="' % k)[1].split('"')[0]) for k in ("xMin", "yMin", "xMax", "yMax")]
            words.append((line.split(">", 1)[1].split("<", 1)[0], box))
    return words


def word_boxes(path, page, height):
    """The words of a page with their boxes in page space (y upwards)."""
    return [(w, [b[0], height - b[3], b[2], height - b[1]]) for w, b in poppler_words(path, page)]


@row("typewriter-size")
def typewriter_size(u):
    def typewriter(path):
        found = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/FreeText"]
        assert len(found) == 1, found
        return found[0]["/Contents"], [float(v) for v in found[0]["/Rect"]]
    def holds_words(path, rect, words):
        boxes = [b for w, b in word_boxes(path, 1, 396) if w in words]
        assert len(boxes) == len(words), word_boxes(path, 1, 396)
        inside = all(rect[0] - 1 <= b[0] and b[2] <= rect[2] + 1 and rect[1] - 1 <= b[1] and b[3] <= rect[3] + 1 for b in boxes)
        assert inside, (rect, boxes)
        return max(b[3] - b[1] for b in boxes)
    path = typed_in_typewriter(u, "size.pdf", "SIZE", "Hello world", (0.3, 0.7))
    with u.step("select all, 36 pt in the properties panel"):
        u.key("ctrl+a")
        # Clicked again when its list does not show, as a user would.
        for _ in range(3):
            u.press(cls="WynAnimatedComboBox", path="FontSizeEditor")
            try:
                item = u.control(text="36", path="PopupButtonPopup", timeout=5)
                break
            except StepFailed:
                debug_shot(u, "size-list")
        else:
            raise StepFailed("the list of sizes does not show")
        u.desktop.click(*center(item["rect"]))
        u.wait_idle()
    with u.step("saved: the text as typed, in a box around its larger words"):
        u.save(path)
        qpdf_clean(path)
        text, large = typewriter(path)
        assert text == "u:Hello world", text
        assert "Hello world" in check_tool("pdftotext", path, "-")
        # Words set in 36 pt stand about 36 pt high, and the box holds them.
        assert holds_words(path, large, ["Hello", "world"]) > 30, word_boxes(path, 1, 396)
    with u.step("undo: a box again around the same text in its smaller size"):
        u.key("ctrl+z")
        u.wait_page_stable()
        u.save(path)
        text, small = typewriter(path)
        assert text == "u:Hello world", text
        assert holds_words(path, small, ["Hello", "world"]) < 20, word_boxes(path, 1, 396)
        assert large[2] - large[0] > 2 * (small[2] - small[0]) and large[3] - large[1] > 2 * (small[3] - small[1]), (small, large)


# 24. The title bar's Undo and Redo buttons, clicked: a rectangle drawn goes and comes back, and the
# save after each click writes what the page shows.
@row("title-bar-undo")
def title_bar_undo(u):
    aspect = 396 / 612
    def shapes(path):
        return [a.get("/Subtype") for a in saved_annots(path, 1)]
    with u.step("start on a page"):
        path = fixtures.pages_file(u.file("undo.pdf"), ["UNDO"], (612, 396))
        u.start([path], settings={"userName": "Tester"})
        original = u.wait_page_painted()
    with u.step("draw a rectangle"):
        u.press(tip="Manage annotations")
        u.press(tip="Add rectangle")
        u.desktop.drag(u.page_point(0.5, 0.5, aspect=aspect), u.page_point(0.7, 0.7, aspect=aspect))
        u.press(tip="Select tool")
        u.desktop.click(*u.page_point(0.9, 0.05, aspect=aspect))
        drawn = u.wait_page_stable()
    for name, tip, screen, kinds in (("Undo clicked: the page as it was", "Undo the last operation", original, []),
                                     ("Redo clicked: the rectangle again", "Redo the last operation", drawn,
                                      ["/Square"])):
        with u.step(name):
            u.press(tip=tip)
            wait_for(lambda: not u.enabled(tip), 10, tip + " disabled")
            u.desktop.click(*u.page_point(0.9, 0.05, aspect=aspect))
            same_page(u, screen)
            u.save(path)
            qpdf_clean(path)
            assert shapes(path) == kinds, shapes(path)


# 25. A word typed into a bold heading of a pdfTeX manual: the letters the heading's subset font has stay
# in it, the one it lacks takes a bold face, and the file extracts the word typed.
def word_box(path, page, word, above):
    """The first word of a page as poppler finds it above a height: (left, top, right, bottom) in points."""
    for w, box in poppler_words(path, page):
        if w == word and box[3] < above:
            return box
    raise AssertionError("no word %r on page %d" % (word, page))


def page_fonts(path, page):
    return sorted(f["name"] for f in fonts_of(path, page))


@row("heading-typed-face")
def heading_typed_face(u):
    with u.step("start on the first chapter of the manual"):
        path = u.copy_in(fixtures.INTRO, "intro.pdf")
        before = page_fonts(path, 8)
        left, top, right, bottom = word_box(path, 8, "and", 150)
        u.start([path])
        u.wait_page_painted()
        go_to_page(u, 8)
        u.wait_page_stable()
        at = lambda x, y: u.page_point(x / 612, y / 612, aspect=1)
    with u.step("Edit text: click in the heading, then at the end of its word 'and'"):
        u.press(tip="Edit text")
        u.desktop.click(*hover(u, at((left + right) / 2, (top + bottom) / 2)))
        u.wait_page_stable()
        u.desktop.click(*hover(u, at(right - 1, (top + bottom) / 2)))
        u.wait_page_stable()
    with u.step("Backspace three times, type 'Your', leave the text and save"):
        for _ in range(3):
            u.key("BackSpace")
        u.type("Your")
        u.wait_page_stable()
        u.press(tip="Select tool")
        u.save(path)
        qpdf_clean(path)
    with u.step("the heading reads as typed; its new font is bold"):
        text = " ".join(page_text(path, 8).split())
        assert "1 Introduction Your preliminaries" in text, text[:80]
        added = [f for f in page_fonts(path, 8) if f not in before]
        assert added and all("Bold" in f for f in added), (added, page_fonts(path, 8))


# 26. The view after maximising: a page that fits is centred, with no horizontal scroll bar.
def start_on_pages(u, name, texts):
    path = fixtures.pages_file(u.file(name), texts)
    u.start([path])
    u.wait_page_painted()
    return path


def horizontal_bar(u):
    return [w for w in u.state().find(name="HScrollBar") if w["rect"][2] > 0 and w["rect"][3] > 0]


@row("maximised-view")
def maximised_view(u):
    with u.step("start on a file"):
        start_on_pages(u, "wide.pdf", ["PAGE %d" % i for i in range(1, 4)])
    with u.step("maximise"):
        before = u.state().main()["rect"]
        u.press(tip="Maximize")
        wait_for(lambda: u.state().main()["rect"][2] > before[2], 20, "a wider main window")
        u.wait_page_stable()
        debug_shot(u, "maximised")
    with u.step("the page centred in the view, no horizontal scroll bar"):
        def shown_part():
            """Between the side bars (the tab strip's width) and left of a vertical bar."""
            tabs = u.control(name="DocumentsTabBar")["rect"]
            bars = [w for w in u.state().find(name="VScrollBar") if w["rect"][2] > 0]
            return tabs[0], (bars[0]["rect"][0] if bars else tabs[0] + tabs[2])

        def centred():
            left, right = shown_part()
            page = u.page_rect()
            return page and abs((page[0] - left) - (right - page[0] - page[2])) <= 6 and not horizontal_bar(u)
        try:
            wait_for(centred, 20, "the page centred without a horizontal bar")
        except Exception as error:
            raise AssertionError("%s: page %s in %s, bar %s" % (error, u.page_rect(), shown_part(), horizontal_bar(u)))


# 27. The keyboard where the user expects it: Delete removes a rectangle just drawn; Tab and Shift+Tab
# walk the text fields of a form page.
@row("delete-new-rectangle")
def delete_new_rectangle(u):
    with u.step("draw a rectangle"):
        path, at = annot_page(u, "rectangle.pdf")
        u.press(tip="Add rectangle")
        u.desktop.drag(hover(u, at(0.5, 0.4)), at(0.65, 0.6))
        u.wait_page_stable()
        debug_shot(u, "drawn")
    with u.step("Delete removes it"):
        before = u.page_image()
        u.key("Delete")
        wait_for(lambda: u.page_image() and u.page_image().rgb != before.rgb, 10, "the page to change")
        u.save(path)
    with u.step("the file holds no annotation"):
        qpdf_clean(path)
        assert saved_annots(path, 1) == [], saved_annots(path, 1)


@row("form-tab")
def form_tab(u):
    with u.step("start on a form of three text fields"):
        path = fixtures.text_fields_file(u.file("fields.pdf"), ["first", "second", "third"])
        u.start([path])
        u.wait_page_painted()
        u.press(text="Fill forms")
    with u.step("type, Tab, type, Shift+Tab, type"):
        u.desktop.click(*form_point(u, 200, 343))
        u.type("Ann")
        u.key("Tab")
        u.type("Bob")
        u.key("shift+Tab")
        u.type("e")
        debug_shot(u, "typed")
    with u.step("save: each value in its field"):
        values = saved_fields(u, path)
        assert values == {"first": "u:Anne", "second": "u:Bob", "third": "u:"}, values


# A value the field's own font cannot draw (CJK, Latin beyond WinAnsi), typed into a text field: after a
# save every font but a standard one is in the file, and poppler and MuPDF read the value.
FORM_SCRIPTS_VALUE = "\u0141\u00f3d\u017a \u540d\u524d \ud55c\uad6d"


@row("form-scripts")
def form_scripts(u):
    with u.step("start on a form"):
        path = fixtures.text_fields_file(u.file("scripts.pdf"), ["name"])
        u.start([path])
        u.wait_page_painted()
        u.press(text="Fill forms")
    with u.step("type the value"):
        u.desktop.click(*form_point(u, 200, 343))
        u.type(FORM_SCRIPTS_VALUE)
        debug_shot(u, "typed")
    with u.step("save: the value as typed"):
        values = saved_fields(u, path)
        assert values == {"name": "u:" + FORM_SCRIPTS_VALUE}, values
    with u.step("the fonts are in the file, the value reads back"):
        fonts = fonts_of(path)
        unembedded = [f for f in fonts if f["emb"] != "yes" and f["name"] not in STANDARD_14]
        assert not unembedded, fonts
        assert len([f for f in fonts if f["emb"] == "yes"]) >= 2, fonts
        assert FORM_SCRIPTS_VALUE in check_tool("pdftotext", path, "-"), check_tool("pdftotext", path, "-")
        drawn = check_tool("mutool", "draw", "-F", "txt", "-o", "-", path)
        assert FORM_SCRIPTS_VALUE in drawn, drawn


# 28. The two document dialogs show their texts whole: the page size on one line, the security
# dialog's "Enter password" lines clear of the controls below them.
def rect_overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


@row("dialogs-laid-out")
def dialogs_laid_out(u):
    with u.step("start on a file"):
        start_on_pages(u, "letter.pdf", ["LETTER"])
    with u.step("properties: the page size on one line"):
        u.menu("File", "Document properties...")
        win = u.window("Document Proprties")
        widgets = [w for w in win["widgets"] if w["class"] in ("QLabel", "WynLabel")]
        caption = next(w for w in widgets if w.get("text") == "Page Size:")
        value = next(w for w in widgets if w["rect"][1] == caption["rect"][1] and w["rect"][0] > caption["rect"][0]
                     and w.get("text", "").startswith("Letter"))
        assert value["rect"][3] <= caption["rect"][3] + 2, (caption, value)
        shown = [w for w in widgets if w.get("text") and w["rect"][2] > 0]
        for i, a in enumerate(shown):
            for b in shown[i + 1:]:
                assert not rect_overlap(a["rect"], b["rect"]), (a, b)
        debug_shot(u, "properties")
        u.dialog_button("CANCEL")
        u.wait_idle()
    with u.step("security: both passwords switched on"):
        u.menu("File", "Secutity options...")
        u.window("Protect")
        u.press(text="Password required to Open Document", window="Protect")
        u.press(text="Password required to Edit document/ Change Security", window="Protect")
        debug_shot(u, "security")
    with u.step("the 'Enter password' lines keep clear of the check box and the buttons"):
        win = u.window("Protect")
        hints = wait_for(lambda: [w for w in u.window("Protect")["widgets"] if w.get("text") == "Enter password"]
                         if len([w for w in u.window("Protect")["widgets"] if w.get("text") == "Enter password"]) == 2
                         else None, 10, "two 'Enter password' lines")
        others = [w for w in win["widgets"] if w.get("text") in ("Password required to Edit document/ Change Security",
                                                                  "OK", "CANCEL")]
        assert len(others) == 3, others
        for hint in hints:
            for other in others:
                assert not rect_overlap(hint["rect"], other["rect"]), (hint, other)
        u.dialog_button("CANCEL")


# 29. A long page operation: Select all then Rotate on 3,000 pages, and its undo, keep the window
# answering; the rotation redone and saved is on every page.
def saved_rotations(path):
    """Each page's /Rotate as qpdf reads the page objects (0 when the page has none)."""
    data = json.loads(check_tool("qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path))
    objects = data["qpdf"][1]
    out = []
    for page in data["pages"]:
        entry = objects.get("obj:" + page["object"], {})
        out.append(int(entry.get("value", {}).get("/Rotate", 0)))
    return out


def answers_within(u, seconds):
    """The probe, served on the program's GUI thread, answers soon."""
    start = time.monotonic()
    u.state()
    took = time.monotonic() - start
    assert took < seconds, "the probe answered after %.1f s" % took


@row("rotate-3000-pages")
def rotate_3000_pages(u):
    with u.step("start on a file of 3,000 pages, in page management"):
        path = fixtures.pages_file(u.file("long.pdf"), ["PAGE %d" % i for i in range(1, 3001)])
        u.start([path])
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: page_count_label(u) == "/ 3000", 60, "/ 3000")
        u.wait_idle()
    with u.step("select all, rotate: the window answers"):
        u.desktop.click(*thumbnail(u, 1))
        u.key("ctrl+a")
        u.key("ctrl+equal")
        answers_within(u, 3)
        wait_for(lambda: u.enabled("Undo the last operation"), 30, "the rotation on the undo stack")
        u.wait_idle()
        assert page_count_label(u) == "/ 3000", page_count_label(u)
    with u.step("ctrl+z: the window answers"):
        u.key("ctrl+z")
        answers_within(u, 3)
        wait_for(lambda: not u.enabled("Undo the last operation"), 30, "the rotation undone")
        u.wait_idle()
        assert page_count_label(u) == "/ 3000", page_count_label(u)
    with u.step("redo, save"):
        u.key("ctrl+shift+z")
        wait_for(lambda: u.enabled("Undo the last operation"), 30, "the rotation redone")
        u.wait_idle()
        u.save(path)
    with u.step("every saved page is turned by 90 degrees"):
        qpdf_clean(path)
        rotations = saved_rotations(path)
        assert len(rotations) == 3000, len(rotations)
        assert set(rotations) == {90}, sorted(set(rotations))
        for n in (1, 1500, 3000):
            assert check_tool("mutool", "show", path, "pages/%d/Rotate" % n).strip() == "90", n


# The README's picture: the main window on the R introduction, page 1 shown, as a new user sees it.
# scripts/readme-screenshot.sh runs this row with README_SCREENSHOT naming docs/main-window.png.
@row("readme-screenshot")
def readme_screenshot(u):
    with u.step("start on a manual"):
        u.start([u.copy_in(fixtures.INTRO)])
    with u.step("page 1 painted"):
        u.wait_page_painted()
        u.wait_idle()
    with u.step("the main window taken"):
        main = u.state().main()
        x, y, w, h = main["rect"]
        assert w >= 800 and h >= 600, main["rect"]
        picture = u.desktop.grab((x, y, w, h))
        # The page and the window around it: not one colour.
        assert picture.count(is_ink, 7) > 100
        picture.save(os.environ.get("README_SCREENSHOT") or os.path.join(u.out_dir, "main-window.png"))


# A damaged file is told, never an empty tab; a document that holds less than its file is never saved over it.
def with_missing_kid(path, texts):
    """pages_file's pages, the last kid of the page tree naming an object the file does not hold."""
    fixtures.pages_file(path, texts)
    with open(path, "rb") as f:
        data = f.read()
    last = b"%d 0 R]" % (4 + 2 * (len(texts) - 1))
    assert data.count(last) == 1
    with open(path, "wb") as f:
        f.write(data.replace(last, b"90 0 R]"))
    return path


@row("damaged-file-told")
def damaged_file_told(u):
    with u.step("a file none of whose pages reads, on the command line"):
        empty = with_missing_kid(u.file("no page.pdf"), ["GONE"])
        u.program = Program(u.desktop, u.bin_dir, u.home, [empty])
    with u.step("told that it is not a valid PDF, in front; no tab for it"):
        box = dialog_in_front(u, lambda s: s.window(name="MsgBox"))
        texts = " ".join(w.get("text", "") for w in box["widgets"])
        assert "no page.pdf" in texts and "File is not a valid pdf file." in texts, texts
        u.key("Return")
        u.wait_idle()
        assert u.tab_names() == ["New tab"], u.tab_names()
    with u.step("a file that reads 2 of the 3 pages its tree counts, handed over"):
        path = with_missing_kid(u.file("short.pdf"), ["KEPT %d" % i for i in range(1, 4)])
        original = open(path, "rb").read()
        assert u.program.start_again([path]) == 0
    with u.step("told how many pages could be read"):
        box = dialog_in_front(u, lambda s: s.window(name="MsgBox"))
        texts = " ".join(w.get("text", "") for w in box["widgets"])
        assert "Only 2 of the 3 pages of this file could be read" in texts, texts
        u.key("Return")
        wait_for(lambda: "short.pdf" in u.tab_names(), 60, "the tab of short.pdf")
        u.wait_idle()
        u.wait_page_painted()
        assert u.control(name="", cls="QLabel", text="/ 2")["text"] == "/ 2"
    with u.step("set a title"):
        set_information(u, Title="Kept whole")
    with u.step("Ctrl+S: refused, Save As offered; the file untouched"):
        refusal = lambda: u.state().one(text="is damaged: not all of it could be read")
        u.keys_taken(("ctrl+s",), lambda: refusal() or u.busy(), "the refusal")
        wait_for(refusal, 60, "the refusal")
        assert open(path, "rb").read() == original
        u.dialog_button("SAVE AS")
    with u.step("save as a new file"):
        whole = u.file("whole.pdf")
        u.save_as_named(whole)
    with u.step("the new file holds the document with its title; the damaged file byte for byte as it was"):
        qpdf_clean(whole)
        assert pdf_pages(whole) == 2, pdf_pages(whole)
        assert pdfinfo_field(whole, "Title") == "Kept whole", pdfinfo_field(whole, "Title")
        assert "KEPT 2" in page_text(whole, 2), page_text(whole, 2)
        assert open(path, "rb").read() == original
        assert not [n for n in os.listdir(u.home) if ".wyn-" in n or ".sx-" in n], os.listdir(u.home)


# Rows of one area each live in rows_<area>.py beside this file and register themselves with row().
def _load_area_rows():
    import importlib
    import glob
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "rows_*.py"))):
        importlib.import_module(os.path.splitext(os.path.basename(path))[0])


_load_area_rows()
