"""Rows of filling forms and drawing shapes: choice fields saved as shown, the keyboard through a form,
a turned field typed into, shapes never drawn or resized out of sight."""

import json
import subprocess

import fixtures
from desktop import wait_for
from rows import FORM_PAGE, annot_page, form_point, hover, row, saved_annots, saved_fields
from user import check_tool, debug_shot, is_ink, qpdf_clean

# The fields of choices_file, in PDF user space of the 612 x 396 page.
LETTERS = (160, 250, 300, 300)   # a list of [export label] pairs D/E/F, stored /I [0] /V (d)
PICK = (160, 200, 300, 226)      # a combo box of [export label] pairs C/Xylophone
TURNED = (450, 30, 476, 190)     # a text field turned by /MK /R 90, clear of the page's top


def choices_file(path):
    """One wide page with a text field, a check box, a combo box and a list box of [export label] pairs
    (whose stored /I and /V both name D) and a tall text field turned by /MK /R 90, each in that order."""
    common = b"/F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] /BG [1 1 1] >>"
    rect = lambda r: b"/Rect [%d %d %d %d]" % r
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R 9 0 R 13 0 R] /DA (/Helv 12 Tf 0 g)"
        b" /DR << /Font << /Helv 3 0 R /ZaDb 12 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 396] /Resources << /Font << /F1 3 0 R /Helv 3 0 R >> >>"
        b" /Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 13 0 R] >>",
        fixtures._stream(b"BT /F1 14 Tf 72 340 Td (Name) Tj ET BT /F1 14 Tf 72 290 Td (Agree) Tj ET "
                         b"BT /F1 14 Tf 72 210 Td (Pick) Tj ET BT /F1 14 Tf 72 280 Td (Letter) Tj ET"),
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V () /Rect [160 330 400 356] " + common + b" >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [410 282 430 302] /F 4"
        b" /P 4 0 R /MK << /BC [0 0 0] /BG [1 1 1] /CA (4) >> /DA (/ZaDb 0 Tf 0 g)"
        b" /AP << /N << /Yes 10 0 R /Off 11 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /V (c) /Opt [[(c) (C)] [(x) (Xylophone)]] "
        + rect(PICK) + b" " + common + b" >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (letters) /V (d) /I [0] /Opt [[(d) (D)] [(e) (E)] [(f) (F)]] "
        + rect(LETTERS) + b" " + common + b" >>",
        fixtures._stream(b"0 0 0 RG 1 w 2 2 16 16 re S 5 5 10 10 re f", False,
                         b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        fixtures._stream(b"0 0 0 RG 2 2 16 16 re S", False, b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (turned) /V () " + rect(TURNED) +
        b" /F 4 /P 4 0 R /DA (/Helv 14 Tf 0 g) /MK << /R 90 /BC [0 0 0] /BG [1 1 1] >> >>",
    ]
    return fixtures._with_appearances(path, objects)


def saved_field(path, name):
    """The dictionary of the field named name, as qpdf reads the file."""
    objects = json.loads(check_tool("qpdf", "--json=2", "--json-key=qpdf", path))["qpdf"][1]
    for entry in objects.values():
        value = entry.get("value", {})
        if isinstance(value, dict) and value.get("/T") == "u:" + name:
            return value
    raise AssertionError("no field %s in %s" % (name, path))


def selection_pixels(path, band, name):
    """Pixels of the list selection colour of page 1 drawn by poppler at 72 dpi, in a band (left, top,
    right, bottom) in points from the page's top left."""
    base = path + "." + name
    subprocess.run(["pdftoppm", "-r", "72", "-singlefile", path, base], check=True)
    with open(base + ".ppm", "rb") as f:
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
    assert fields[0] == b"P6", fields
    width, pixels = int(fields[1]), data[pos + 1:]
    left, top, right, bottom = band
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = pixels[3 * (y * width + x):3 * (y * width + x) + 3]
            count += abs(r - 153) < 15 and abs(g - 191) < 15 and abs(b - 217) < 15
    return count


def start_form(u, name):
    path = choices_file(u.file(name))
    u.start([path])
    u.wait_page_painted()
    u.press(text="Fill forms")
    u.wait_page_stable()
    # A click beside the fields: the page takes the keyboard from the tool bar.
    u.desktop.click(*hover(u, u.page_point(0.05, 0.95, aspect=FORM_PAGE[1] / FORM_PAGE[0])))
    u.wait_page_stable()
    return path


# The list's third row chosen (End): the file names that row alone in /V and /I, and its appearance marks it.
@row("forms-list-saved-as-shown")
def forms_list_saved_as_shown(u):
    with u.step("start on the form"):
        path = start_form(u, "list.pdf")
    with u.step("Tab to the list, End chooses F"):
        for _ in range(4):
            u.key("Tab")
        u.key("End")
        u.wait_page_stable()
        debug_shot(u, "chosen")
    with u.step("save: /V and /I name F"):
        saved_fields(u, path)
        letters = saved_field(path, "letters")
        assert letters.get("/V") == "u:f" and letters.get("/I") == [2], letters
    with u.step("poppler draws F marked, D not"):
        top = FORM_PAGE[1] - LETTERS[3]
        row_band = lambda k: (LETTERS[0] + 5, top + 5 + 13 * k, LETTERS[2] - 5, top + 9 + 13 * k)
        assert selection_pixels(path, row_band(0), "d") == 0, selection_pixels(path, row_band(0), "d")
        assert selection_pixels(path, row_band(2), "f") > 200, selection_pixels(path, row_band(2), "f")


# A combo box of [export label] pairs, opened by Alt+Down: it shows the label of the option chosen and
# stores its export value.
@row("forms-combo-label")
def forms_combo_label(u):
    with u.step("start on the form"):
        path = start_form(u, "combo.pdf")
    with u.step("Tab to the combo box, Alt+Down, choose Xylophone"):
        for _ in range(3):
            u.key("Tab")
        u.key("alt+Down")
        u.menu_entry("Xylophone")
        u.wait_page_stable()
    with u.step("save: the export value stored, the label drawn"):
        values = saved_fields(u, path)
        assert values["pick"] == "u:x", values
        shown = check_tool("pdftotext", "-x", str(PICK[0]), "-y", str(FORM_PAGE[1] - PICK[3]), "-W",
                           str(PICK[2] - PICK[0]), "-H", str(PICK[3] - PICK[1]), path, "-")
        assert shown.strip() == "Xylophone", shown
        assert "Xylophone" in check_tool("mutool", "draw", "-F", "txt", "-o", "-", path)


# A form filled from the keyboard alone: Tab from the page into the first field, Tab on through each,
# Space, Down; the values saved.
@row("forms-keyboard")
def forms_keyboard(u):
    with u.step("start on the form; the page takes the keyboard"):
        path = start_form(u, "keys.pdf")
    with u.step("Tab, type a name"):
        u.key("Tab")
        u.type("Ann")
    with u.step("Tab, Space ticks the check box"):
        u.key("Tab")
        u.key("space")
    with u.step("Tab, Down chooses the combo box's next option"):
        u.key("Tab")
        u.key("Down")
    with u.step("Tab, Down, Down, Up in the list"):
        u.key("Tab")
        for k in ("Down", "Down", "Up"):
            u.key(k)
    with u.step("Tab into the turned field, Shift+Tab back, Escape"):
        u.key("Tab")
        u.type("Z")
        u.key("shift+Tab")
        u.key("Escape")
        u.wait_page_stable()
        debug_shot(u, "filled")
    with u.step("save: each value"):
        values = saved_fields(u, path)
        assert values == {"name": "u:Ann", "agree": "/Yes", "pick": "u:x", "letters": "u:e", "turned": "u:Z"}, values
        assert saved_field(path, "letters").get("/I") == [1], saved_field(path, "letters")


# A field turned by /MK /R 90: what is typed shows turned, whole, while typing; it is saved.
@row("forms-turned-field")
def forms_turned_field(u):
    with u.step("start on the form"):
        path = start_form(u, "turned.pdf")
        blank = u.wait_page_stable()
    with u.step("Tab into the turned field, type"):
        for _ in range(5):
            u.key("Tab")
        u.type("ninety nine")
        shot = wait_for(lambda: (lambda i: i if i and i.rgb != blank.rgb else None)(u.wait_page_stable()), 20,
                        "the text on the page")
        debug_shot(u, "typed")
    with u.step("the new ink runs up the page, three times taller than wide or more"):
        x0, y0, w, h = u.page_rect()
        ink = [(x, y) for y in range(y0, y0 + h, 1) for x in range(x0, x0 + w, 2)
               if is_ink(*shot.pixel(x, y)) and not is_ink(*blank.pixel(x, y))]
        assert ink, "nothing drawn"
        across = max(x for x, _ in ink) - min(x for x, _ in ink)
        down = max(y for _, y in ink) - min(y for _, y in ink)
        assert down > 3 * across and down > 60, (across, down)
    with u.step("save: the value"):
        u.key("Return")
        assert saved_fields(u, path)["turned"] == "u:ninety nine"


def rect_size(annot):
    r = annot["/Rect"]
    return abs(r[2] - r[0]), abs(r[3] - r[1])


# A rectangle drawn by a drag of a few pixels is kept at the least size, not saved as a sliver.
@row("shape-least-size")
def shape_least_size(u):
    with u.step("draw a flat rectangle"):
        path, at = annot_page(u, "shapes.pdf")
        u.press(tip="Add rectangle")
        start = hover(u, at(0.5, 0.4))
        u.desktop.drag(start, (start[0] + 60, start[1] + 1))
        u.wait_page_stable()
        u.save(path)
    with u.step("one rectangle, none under 4 points a side"):
        qpdf_clean(path)
        squares = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/Square"]
        assert len(squares) == 1, squares
        width, height = rect_size(squares[0])
        assert width > 30 and 4 <= height < 10, squares[0]["/Rect"]
