"""Rows of editing the page content of files other programs made."""

import fixtures
from desktop import wait_for
from rows import hover, row
from user import check_tool, debug_shot, qpdf_clean

A4 = (595, 842)


def drawn(path, name):
    """The first page of path as mutool draws it at 72 dots per inch: width, height and RGB bytes."""
    out = path + "." + name + ".ppm"
    check_tool("mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, path, "1")
    with open(out, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def box_of(image, colour, within=None):
    """The smallest box (left, top, right, bottom) holding every pixel of that colour (inside the box
    within, when given), or None."""
    width, height, data = image
    left, top, right, bottom = within or (0, 0, width - 1, height - 1)
    xs, ys = [], []
    for y in range(top, bottom + 1):
        line = data[y * width * 3:(y + 1) * width * 3]
        for x in range(left, right + 1):
            if tuple(line[3 * x:3 * x + 3]) == colour:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


# A page drawn through a flipped matrix over a white background: the image is selected by a click,
# dragged to the right with the mouse and saved; mutool and pdftotext find it moved and the rest as it was.
@row("content-move-image-flipped-page")
def content_move_image_flipped_page(u):
    with u.step("start on the page"):
        path = fixtures.flipped_page_file(u.file("flipped.pdf"))
        original = drawn(path, "original")
        red = box_of(original, (255, 0, 0))
        assert red and abs(red[0] - 72) <= 1 and abs(red[1] - 170) <= 1, red
        u.start([path])
        u.wait_page_painted()
    # Where the page shows the image's middle, and 200 points right of it; taken while nothing is
    # selected, as a selection's frame would change the white area the page is found by.
    at = lambda x, y: u.page_point(x / A4[0], y / A4[1], aspect=A4[1] / A4[0])
    start, end = at(132, 210), at(332, 210)
    with u.step("the select tool of Edit PDF content selects the image"):
        u.press(tip="Edit PDF content")
        u.press(tip="Select tool")
        before = u.wait_page_stable()
        u.desktop.click(*hover(u, start))
        wait_for(lambda: u.page_image() and u.page_image().rgb != before.rgb, 10, "the image's selection frame")
        debug_shot(u, "selected")
    with u.step("dragged to the right"):
        selected = u.wait_page_stable()
        u.desktop.drag(hover(u, start), end)
        wait_for(lambda: u.page_image() and u.page_image().rgb != selected.rgb, 10, "the image to move")
        u.wait_page_stable()
        debug_shot(u, "moved")
    with u.step("saved: the image moved by the drag, the text and the rectangle where they were"):
        u.save(path)
        qpdf_clean(path)
        moved = drawn(path, "moved")
        now = box_of(moved, (255, 0, 0))
        assert now, "no red pixels"
        assert abs(now[1] - red[1]) <= 1 and abs((now[2] - now[0]) - (red[2] - red[0])) <= 1, (red, now)
        assert 190 <= now[0] - red[0] <= 210, (red, now)
        rectangle = (60, 290, 185, 360)
        assert box_of(moved, (0, 0, 255), rectangle) == box_of(original, (0, 0, 255), rectangle), "the rectangle changed"
        text = check_tool("pdftotext", "-layout", path, "-")
        assert "Hello world" in text and "Second line" in text, text
