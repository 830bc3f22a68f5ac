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


def drawn_colours(path, name, points):
    """The colours pdftoppm draws at points (x, y, in points from the page's top left) of page 1, at 72 dpi."""
    stem = path + "." + name
    check_tool("pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, stem)
    width, _height, data = read_ppm(stem + ".ppm")
    return [tuple(data[(int(y) * width + int(x)) * 3:(int(y) * width + int(x)) * 3 + 3]) for x, y in points]


def read_ppm(path):
    """Width, height and the RGB bytes of a binary PPM."""
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    return width, height, data[header.end():header.end() + width * height * 3]


def image_cells(left, top):
    """The middles of the 4 x 2 cells of the fixtures' image placed at (left, top), 120 x 80 points."""
    return [(left + 15 + 30 * (i % 4), top + 20 + 40 * (i // 4)) for i in range(8)]


def drag_image_right(u):
    """Selects the fixtures' image with the select tool of Edit PDF content and drags it 200 points
    to the right with the mouse."""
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
    drag_image_right(u)
    with u.step("saved: the image moved by the drag, the text and the rectangle as they were"):
        u.save(path)
        qpdf_clean(path)
        places = image_places(path)
        assert len(places) == 1 and 190 <= places[0][0] - 72 <= 210 and abs(places[0][1] - 170) < 0.5, places
        assert [drawn_area(path, "moved", box) for box in UNMOVED] == before, "the text or the rectangle changed"
        text = check_tool("pdftotext", "-layout", path, "-")
        assert "Hello world" in text and "Second line" in text, text


# The same page with the image drawn inside a clip of its own rectangle: dragged with the mouse, the
# image is drawn whole at its new place, with every pixel as it was (pdftoppm); the clip went with it.
@row("content-move-clipped-image")
def content_move_clipped_image(u):
    with u.step("start on the page"):
        path = fixtures.flipped_page_file(u.file("clipped.pdf"), image_clip=True)
        assert image_places(path) == [(72, 170)], image_places(path)
        cells = drawn_colours(path, "original", image_cells(72, 170))
        assert len(set(cells)) >= 7, cells
        before = [drawn_area(path, "original", box) for box in UNMOVED]
        u.start([path])
        u.wait_page_painted()
    drag_image_right(u)
    with u.step("saved: the whole image at its new place, nothing left at the old one"):
        u.save(path)
        qpdf_clean(path)
        places = image_places(path)
        assert len(places) == 1 and 190 <= places[0][0] - 72 <= 210 and abs(places[0][1] - 170) < 0.5, places
        left, top = places[0]
        moved = drawn_colours(path, "moved", image_cells(left, top))
        assert moved == cells, (moved, cells)
        old = drawn_colours(path, "old", [(80, 180), (130, 210), (185, 245)])
        assert old == [(255, 255, 255)] * 3, old
        assert [drawn_area(path, "moved", box) for box in UNMOVED] == before, "the text or the rectangle changed"
