"""The rows of the acceptance suite: each a user's sequence with the real program and the facts
expected on screen and in what it wrote, checked by qpdf, mutool and poppler."""

import os

import json

import fixtures
from desktop import center, wait_for
from user import check_tool, pdf_pages, qpdf_clean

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
# (tool tip, gesture, where) - the gesture is click, drag or a line's drag across a body line.
# The page is wide, so that the whole of it is in view at the opening zoom.
ANNOT_PAGE = (612, 396)
ANNOT_TOOLS = [
    ("Add sticky note", "click", (0.80, 0.10)),
    ("Highlight text", "text", 0),
    ("Underline", "text", 1),
    ("Strikeout", "text", 2),
    ("Wavy underline", "text", 3),
    ("Highlight area", "drag", ((0.62, 0.30), (0.72, 0.40))),
    ("Add rectangle", "drag", ((0.76, 0.30), (0.86, 0.40))),
    ("Add circle", "drag", ((0.62, 0.45), (0.72, 0.55))),
    ("Add line", "drag", ((0.76, 0.45), (0.86, 0.55))),
    ("Add arrow", "drag", ((0.62, 0.60), (0.72, 0.70))),
    ("Pencil tool", "drag", ((0.76, 0.60), (0.90, 0.70))),
    ("Eraser tool", "drag", ((0.83, 0.56), (0.83, 0.74))),
    ("Add typewriter", "click", (0.10, 0.88)),
    ("Manage Stamps", "stamp", (0.70, 0.85)),
]

# What the saved file holds: a subtype for each tool, with its colour where the tool gives one.
# (The area highlight is a highlight, the arrow a line with an end style; the eraser splits the ink.)
SAVED_KINDS = ["Text", "Highlight", "Underline", "StrikeOut", "Squiggly", "Highlight", "Square", "Circle", "Line",
               "Line", "Ink", "FreeText", "Stamp"]


@row("annotations-every-tool")
def annotations_every_tool(u):
    from user import debug_shot
    with u.step("start on a one-page file"):
        path = fixtures.pages_file(u.file("annots.pdf"), ["ANNOTATIONS"], ANNOT_PAGE)
        u.start([path], settings={"userName": "Tester"})
        original = u.wait_page_painted()
    with u.step("annotation mode"):
        u.press(tip="Manage annotations")
        u.control(tip="Add sticky note")
    aspect = ANNOT_PAGE[1] / ANNOT_PAGE[0]
    for tip, gesture, where in ANNOT_TOOLS:
        with u.step("tool " + tip):
            u.press(tip=tip)
            if gesture == "click":
                u.desktop.click(*u.page_point(*where, aspect=aspect))
            elif gesture == "drag":
                u.desktop.drag(u.page_point(*where[0], aspect=aspect), u.page_point(*where[1], aspect=aspect))
            elif gesture == "stamp":
                stamps = u.control(cls="StampsView")
                u.desktop.click(*center(stamps["rows"][0]["rect"]))
                u.desktop.click(*u.page_point(*where, aspect=aspect))
            else:
                x0, x1, y = fixtures.line_point(where, ANNOT_PAGE)
                u.desktop.drag(u.page_point(x0, y, aspect=aspect), u.page_point(x1, y, aspect=aspect))
                # A click beside the text ends the marking.
                u.desktop.click(*u.page_point(0.95, 0.95, aspect=aspect))
            if tip == "Add typewriter":
                u.type("Hello")
            if tip == "Add sticky note":
                u.desktop.click(*center(u.control(name="DescriptionEdit")["rect"]))
                u.type("A note")
            u.desktop.move(*u.page_point(0.5, 1.2, aspect=aspect))
            debug_shot(u, tip.replace(" ", "-"))
    with u.step("back to the select tool"):
        u.key("Escape")
        u.press(tip="Select tool")
        # A click on an empty part of the page leaves nothing selected.
        u.desktop.click(*u.page_point(0.05, 0.05, aspect=aspect))
        edited = u.wait_page_stable()
        assert edited.rgb != original.rgb
    with u.step("undo until Undo is disabled"):
        undo_all(u)
        debug_shot(u, "undone")
    with u.step("the page is as it was"):
        same_page(u, original)
    with u.step("redo until Redo is disabled"):
        redo_all(u)
        u.desktop.click(*u.page_point(0.05, 0.05, aspect=aspect))
        debug_shot(u, "redone")
        same_page(u, edited)
    with u.step("save"):
        u.save(path)
    with u.step("the file holds every annotation"):
        qpdf_clean(path)
        annots = saved_annots(path)
        kinds = sorted(a["/Subtype"] for a in annots if a.get("/Subtype") != "/Popup")
        assert kinds == sorted("/" + k for k in SAVED_KINDS), kinds
        for a in annots:
            if a.get("/Subtype") not in ("/Popup", "/Link"):
                assert a.get("/T") == "u:Tester", a
        note = [a for a in annots if a["/Subtype"] == "/Text"][0]
        assert note.get("/Contents") == "u:A note", note
        typewriter = [a for a in annots if a["/Subtype"] == "/FreeText"][0]
        assert "Hello" in typewriter.get("/Contents", ""), typewriter
        for a in annots:
            if a["/Subtype"] in ("/Highlight", "/Underline", "/StrikeOut", "/Squiggly", "/Square", "/Circle", "/Line", "/Ink"):
                assert a.get("/C"), a
    with u.step("mutool draws them"):
        drawn = check_tool("mutool", "draw", "-F", "txt", "-o", "-", path)
        assert "Hello" in drawn
        check_tool("mutool", "draw", "-o", os.path.join(u.out_dir, "saved.png"), "-r", "40", path, "1")
    with u.step("reopen: the annotations list shows them all"):
        u.quit()
        u.start([path])
        u.press(tip="Manage annotations")
        open_annotations_list(u)
        rows = wait_for(lambda: [r for r in u.control(name="AnnotsTreeView")["rows"] if r["depth"] == 1],
                        20, "the annotation cards")
        assert len(rows) == len(SAVED_KINDS), [r["text"] for r in rows]


def undo_all(u, limit=60):
    for _ in range(limit):
        if not u.enabled("Undo the last operation"):
            return
        u.key("ctrl+z")
        u.wait_page_stable()
    raise AssertionError("Undo still enabled after %d steps" % limit)


def redo_all(u, limit=60):
    for _ in range(limit):
        if not u.enabled("Redo the last operation"):
            return
        u.key("ctrl+shift+z")
        u.wait_page_stable()
    raise AssertionError("Redo still enabled after %d steps" % limit)


def same_page(u, original):
    now = u.wait_page_stable()
    if now.rgb != original.rgb:
        now.save(os.path.join(u.out_dir, "page-now.png"))
        original.save(os.path.join(u.out_dir, "page-original.png"))
        raise AssertionError("the page differs from the unedited page (page-now.png, page-original.png)")


def saved_annots(path):
    """The annotation dictionaries of every page, as qpdf reads them."""
    data = json.loads(check_tool("qpdf", "--json=2", "--json-key=qpdf", path))
    objects = data["qpdf"][1]
    def value(ref):
        entry = objects.get("obj:" + ref.replace(" R", " R"), {})
        return entry.get("value", entry)
    annots = []
    for key, entry in objects.items():
        v = entry.get("value") if isinstance(entry, dict) else None
        if isinstance(v, dict) and v.get("/Type") == "/Page":
            refs = v.get("/Annots", [])
            if isinstance(refs, str):
                refs = value(refs)
            annots += [value(r) for r in refs]
    return annots


def open_annotations_list(u):
    tabs = u.control(name="TabButtonsContainer")
    buttons = [w for w in u.state().find(path="TabButtonsContainer/") if w["class"] == "WynButton"]
    u.desktop.click(*center(buttons[2]["rect"]))
    u.control(name="AnnotsTreeView")
