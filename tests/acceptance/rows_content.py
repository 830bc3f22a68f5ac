"""Rows of editing the page content of files other programs made."""

import re

import fixtures
from desktop import wait_for
from rows import hover, read_pgm, row
from user import check_tool, debug_shot, qpdf_clean

A4 = (595, 842)


def image_places(path):
    """Where mutool draws the images of page 1: the (e, f) of each image's transform, in points from
    the page's top left."""
    trace = check_tool("mutool", "trace", path, "1")
    return [(float(m.group(1)), float(m.group(2)))
            for m in re.finditer(r'<fill_image [^>]*transform="[-\d.]+ [-\d.]+ [-\d.]+ [-\d.]+ ([-\d.]+) ([-\d.]+)"', trace)]


def drawn_area(path, name, box):
    """The grey pixels of box (left, top, right, bottom, in points) of page 1 as mutool draws it at 72 dpi."""
    out = path + "." + name + ".pgm"
    check_tool("mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", out, path, "1")
    width, _height, data = read_pgm(out)
    left, top, right, bottom = box
    return [data[y * width + left:y * width + right] for y in range(top, bottom)]


# The text lines and the blue rectangle of fixtures.flipped_page_file, with a margin.
UNMOVED = (60, 80, 200, 140), (60, 290, 185, 360)


# A page drawn through a flipped matrix over a white background: the image is selected by a click,
# dragged to the right with the mouse and saved; mutool and pdftotext find it moved and the rest as it was.
@row("content-move-image-flipped-page")
def content_move_image_flipped_page(u):
    with u.step("start on the page"):
        path = fixtures.flipped_page_file(u.file("flipped.pdf"))
        assert image_places(path) == [(72, 170)], image_places(path)
        before = [drawn_area(path, "original", box) for box in UNMOVED]
        u.start([path])
        u.wait_page_painted()
    # Where the page shows the image's middle, and 200 points right of it; taken while nothing is
    # selected, as a selection's frame would change the white area the page is found by.
    at = lambda x, y: u.page_point(x / A4[0], y / A4[1], aspect=A4[1] / A4[0])
    start, end = at(132, 210), at(332, 210)
    with u.step("the select tool of Edit PDF content selects the image"):
        u.press(tip="Edit PDF content")
        u.press(tip="Select tool")
        shown = u.wait_page_stable()
        u.desktop.click(*hover(u, start))
        wait_for(lambda: u.page_image() and u.page_image().rgb != shown.rgb, 10, "the image's selection frame")
        debug_shot(u, "selected")
    with u.step("dragged to the right"):
        selected = u.wait_page_stable()
        u.desktop.drag(hover(u, start), end)
        wait_for(lambda: u.page_image() and u.page_image().rgb != selected.rgb, 10, "the image to move")
        u.wait_page_stable()
        debug_shot(u, "moved")
    with u.step("saved: the image moved by the drag, the text and the rectangle as they were"):
        u.save(path)
        qpdf_clean(path)
        places = image_places(path)
        assert len(places) == 1 and 190 <= places[0][0] - 72 <= 210 and abs(places[0][1] - 170) < 0.5, places
        assert [drawn_area(path, "moved", box) for box in UNMOVED] == before, "the text or the rectangle changed"
        text = check_tool("pdftotext", "-layout", path, "-")
        assert "Hello world" in text and "Second line" in text, text
