"""PDF files for the rows, written here byte by byte (not by our engine), and the real manuals that
Debian's r-doc-pdf installs."""

import os
import subprocess
import zlib

MANUAL = "/usr/share/R/doc/manual/fullrefman.pdf"
INTRO = "/usr/share/R/doc/manual/R-intro.pdf"


def _pdf(objects):
    """A PDF of the numbered object bodies (object 1 is the catalog)."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def _stream(data, compress=True, keys=b""):
    if compress:
        packed = zlib.compress(data)
        return b"<< %s /Length %d /Filter /FlateDecode >>\nstream\n" % (keys, len(packed)) + packed + b"\nendstream"
    return b"<< %s /Length %d >>\nstream\n" % (keys, len(data)) + data + b"\nendstream"


LINES = ["The quick brown fox jumps over the lazy dog.", "Pack my box with five dozen liquor jugs.",
         "How vexingly quick daft zebras jump.", "Sphinx of black quartz, judge my vow."]


def line_point(index, size=(612, 792)):
    """Where body line index lies on its page: x from and to, and the middle of its height, as fractions."""
    y = 200 + 40 * index - 5
    return 72 / size[0], 330 / size[0], y / size[1]


def pages_file(path, texts, size=(612, 792)):
    """One page per text, each text large in Helvetica near the top, then the body lines."""
    n = len(texts)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for text in texts:
        content = b"BT /F1 36 Tf 72 %d Td (%s) Tj ET\n" % (size[1] - 120, text.encode("latin-1"))
        for i, line in enumerate(LINES):
            content += b"BT /F1 14 Tf 72 %d Td (%s) Tj ET\n" % (size[1] - 200 - 40 * i, line.encode("latin-1"))
        page_no = len(objects) + 1
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >>"
                       b" /Contents %d 0 R >>" % (size[0], size[1], page_no + 1))
        objects.append(_stream(content))
        kids.append(b"%d 0 R" % page_no)
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), n)
    with open(path, "wb") as f:
        f.write(_pdf(objects))
    return path


def outlined_file(path, pages=6):
    """pages_file's pages ("PAGE n"), reachable in each way a reader follows: a three-level outline (One > Two >
    Three on pages 1, 2, 3; Four on page 4 by a GoTo action, Six under it by a named destination), a link on
    page 1 into page 3, one on page 2 into page 5, and the named destination "sixth"."""
    pages_file(path, ["PAGE %d" % i for i in range(1, pages + 1)])
    with open(path, "rb") as f:
        data = f.read()
    # The page of page n is object 2n + 2; new objects follow the ones written.
    count = int(data.split(b"/Size ")[1].split()[0]) - 1
    objects = []
    start = data.index(b"1 0 obj\n")
    body = data[start:data.index(b"xref\n")]
    for number in range(1, count + 1):
        head = b"%d 0 obj\n" % number
        at = body.index(head) + len(head)
        objects.append(body[at:body.index(b"\nendobj\n", at)])
    page = lambda n: 2 * n + 2
    dest = lambda n: b"[%d 0 R /XYZ 0 792 0]" % page(n)
    nxt = len(objects) + 1
    links = {1: nxt, 2: nxt + 1}
    objects.append(b"<< /Type /Annot /Subtype /Link /Rect [72 600 300 700] /Border [0 0 0] /Dest %s >>" % dest(3))
    objects.append(b"<< /Type /Annot /Subtype /Link /Rect [72 600 300 700] /Border [0 0 0] /A << /S /GoTo /D %s >> >>"
                   % dest(5))
    for n, link in links.items():
        body = objects[page(n) - 1]
        objects[page(n) - 1] = body[:body.rindex(b">>")] + b"/Annots [%d 0 R] >>" % link
    root, one, two, three, four, six = range(nxt + 2, nxt + 8)
    objects.append(b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 5 >>" % (one, four))
    objects.append(b"<< /Title (One) /Parent %d 0 R /Next %d 0 R /First %d 0 R /Last %d 0 R /Count 2 /Dest %s >>"
                   % (root, four, two, two, dest(1)))
    objects.append(b"<< /Title (Two) /Parent %d 0 R /First %d 0 R /Last %d 0 R /Count 1 /Dest %s >>"
                   % (one, three, three, dest(2)))
    objects.append(b"<< /Title (Three) /Parent %d 0 R /Dest %s >>" % (two, dest(3)))
    objects.append(b"<< /Title (Four) /Parent %d 0 R /Prev %d 0 R /First %d 0 R /Last %d 0 R /Count 1"
                   b" /A << /S /GoTo /D %s >> >>" % (root, one, six, six, dest(4)))
    objects.append(b"<< /Title (Six) /Parent %d 0 R /Dest /sixth >>" % four)
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R /Outlines %d 0 R /Dests << /sixth %s >> >>" % (root, dest(6))
    with open(path, "wb") as f:
        f.write(_pdf(objects))
    return path


def labelled_file(path):
    """pages_file's six pages ("PAGE n") labelled "T-1", "i", "ii", "iii", "1", "2", with the named destinations
    "sec1" to "sec6" (secn into page n) in a name tree of two leaves, and on page 3 three links: by name into
    page 4, by name into page 6, and by a go-to action with a name into page 3 itself."""
    pages_file(path, ["PAGE %d" % i for i in range(1, 7)])
    with open(path, "rb") as f:
        data = f.read()
    count = int(data.split(b"/Size ")[1].split()[0]) - 1
    objects = []
    body = data[data.index(b"1 0 obj\n"):data.index(b"xref\n")]
    for number in range(1, count + 1):
        head = b"%d 0 obj\n" % number
        at = body.index(head) + len(head)
        objects.append(body[at:body.index(b"\nendobj\n", at)])
    page = lambda n: 2 * n + 2
    pair = lambda n: b"(sec%d) [%d 0 R /XYZ 0 792 0]" % (n, page(n))
    nxt = len(objects) + 1
    link = b"<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 %d 300 %d] %s >>"
    objects.append(link % (600, 640, b"/Dest (sec4)"))
    objects.append(link % (540, 580, b"/Dest (sec6)"))
    objects.append(link % (480, 520, b"/A << /S /GoTo /D (sec3) >>"))
    three = objects[page(3) - 1]
    objects[page(3) - 1] = three[:three.rindex(b">>")] + b"/Annots [%d 0 R %d 0 R %d 0 R] >>" % (nxt, nxt + 1, nxt + 2)
    objects.append(b"<< /Limits [(sec1) (sec3)] /Names [%s] >>" % b" ".join(pair(n) for n in (1, 2, 3)))
    objects.append(b"<< /Limits [(sec4) (sec6)] /Names [%s] >>" % b" ".join(pair(n) for n in (4, 5, 6)))
    objects[0] = (b"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /P (T-) /S /D >> 1 << /S /r >>"
                  b" 4 << /S /D >>] >> /Names << /Dests << /Kids [%d 0 R %d 0 R] >> >> >>" % (nxt + 3, nxt + 4))
    with open(path, "wb") as f:
        f.write(_pdf(objects))
    return path


def _with_appearances(path, objects):
    """The PDF of objects at path, with the appearances of its fields made by qpdf, as another producer would."""
    raw = path + ".raw.pdf"
    with open(raw, "wb") as f:
        f.write(_pdf(objects))
    subprocess.run(["qpdf", "--generate-appearances", raw, path], check=False)
    os.remove(raw)
    return path


def form_file(path):
    """One wide page (612 x 396) with a text field, a check box, a combo box and a list box, each labelled; the
    appearances of the text and choice fields are made by qpdf, as another producer would."""
    labels = (b"BT /F1 14 Tf 72 340 Td (Name) Tj ET BT /F1 14 Tf 72 290 Td (Agree) Tj ET "
              b"BT /F1 14 Tf 72 240 Td (Colour) Tj ET BT /F1 14 Tf 72 190 Td (Size) Tj ET")
    common = b"/F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] /BG [1 1 1] >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R 9 0 R] /DA (/Helv 12 Tf 0 g)"
        b" /DR << /Font << /Helv 3 0 R /ZaDb 12 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 396] /Resources << /Font << /F1 3 0 R /Helv 3 0 R >> >>"
        b" /Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
        _stream(labels),
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V () /Rect [160 330 400 356] " + common + b" >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [160 282 180 302] /F 4"
        b" /P 4 0 R /MK << /BC [0 0 0] /BG [1 1 1] /CA (4) >> /DA (/ZaDb 0 Tf 0 g)"
        b" /AP << /N << /Yes 10 0 R /Off 11 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (colour) /V (Red) /Opt [(Red) (Green) (Blue)]"
        b" /Rect [160 230 300 256] " + common + b" >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (size) /V (Small) /Opt [(Small) (Medium) (Large)]"
        b" /Rect [160 130 300 196] " + common + b" >>",
        _stream(b"0 0 0 RG 1 w 2 2 16 16 re S 5 5 10 10 re f", False, b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        _stream(b"0 0 0 RG 2 2 16 16 re S", False, b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    ]
    return _with_appearances(path, objects)


def text_fields_file(path, names):
    """One wide page (612 x 396) with a labelled text field per name, one under the other from the top."""
    common = b"/F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] /BG [1 1 1] >>"
    first = 6
    refs = b" ".join(b"%d 0 R" % (first + i) for i in range(len(names)))
    labels = b" ".join(b"BT /F1 14 Tf 72 %d Td (%s) Tj ET" % (340 - 50 * i, n.encode("latin-1")) for i, n in enumerate(names))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + b"] /DA (/Helv 12 Tf 0 g)"
        b" /DR << /Font << /Helv 3 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 396] /Resources << /Font << /F1 3 0 R /Helv 3 0 R >> >>"
        b" /Contents 5 0 R /Annots [" + refs + b"] >>",
        _stream(labels),
    ]
    for i, n in enumerate(names):
        objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /V () /Rect [160 %d 400 %d] "
                       % (n.encode("latin-1"), 330 - 50 * i, 356 - 50 * i) + common + b" >>")
    return _with_appearances(path, objects)


def flipped_page_file(path, image_clip=False):
    """One A4 page (595 x 842) drawn as some web office suites draw theirs: the content starts with a
    flipping matrix outside any q/Q and paints a white page-sized background first. Over it, in points
    from the top left: "Hello world" (baseline 100) and "Second line" (baseline 130) from x 72, an image of
    4 x 2 pixels (red, green, blue, yellow over black, white, grey, magenta) over (72, 170)-(192, 250),
    and a blue rectangle over (72, 300)-(172, 350). With image_clip the image is drawn inside a clip of
    exactly its own rectangle, as other office suites draw each image."""
    image = b"q\n120 0 0 -80 72 250 cm\n/X5 Do\nQ\n"
    if image_clip:
        image = b"q 72 170 120 80 re W* n\n" + image + b"Q\n"
    content = (b"1 0 0 -1 0 842 cm\nq\n0 0 595 842 re\nW* n\nq\n/G3 gs\n1 1 1 rg\n0 0 595 842 re\nf\nQ\n"
               b"BT\n/F1 14 Tf\n0 0 0 rg\n1 0 0 -1 72 100 Tm\n[(Hello world)] TJ\nET\n"
               b"BT\n/F1 14 Tf\n1 0 0 -1 72 130 Tm\n[(Second line)] TJ\nET\n"
               + image + b"q\n0 0 1 rg\n72 300 100 50 re\nf\nQ\nQ\n")
    pixels = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 128, 128, 128, 255, 0, 255])
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >>"
               b" /XObject << /X5 6 0 R >> /ExtGState << /G3 7 0 R >> >> >>",
               _stream(content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               _stream(pixels, keys=b"/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB"
                                    b" /BitsPerComponent 8"),
               b"<< /Type /ExtGState /ca 1 /CA 1 >>"]
    with open(path, "wb") as f:
        f.write(_pdf(objects))
    return path
