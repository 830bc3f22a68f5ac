#!/usr/bin/env python3
"""Writes the benchmark files into a folder: light100.pdf (100 pages of 42 Helvetica lines,
3 paths, a 64 x 64 image and a CJK line), long2415.pdf (2415 such pages), flat3000.pdf (3000 such
pages) and, with --flat, flat1000.pdf, flat2000.pdf and flat4000.pdf (as many such pages, all in one
flat page list, as in the other files)."""
import sys
import zlib


def build(pages, path):
    objs = []

    def add(body):
        objs.append(body)
        return len(objs)

    def stream(dict_text, data, compress=True):
        if compress:
            data = zlib.compress(data)
            dict_text += b' /Filter /FlateDecode'
        return add(b'<<' + dict_text + b' /Length ' + str(len(data)).encode() + b'>>\nstream\n' + data + b'\nendstream')

    catalog = add(b'')
    tree = add(b'')
    helv = add(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    desc = add(b'<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 '
               b'/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>')
    cid = add(b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) '
              b'/Ordering (Japan1) /Supplement 2 >> /FontDescriptor ' + str(desc).encode() + b' 0 R >>')
    cjk = add(b'<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-H /DescendantFonts [' +
              str(cid).encode() + b' 0 R] >>')
    pixels = bytes(v for y in range(64) for x in range(64) for v in (x * 4 % 256, y * 4 % 256, (x + y) * 2 % 256))
    image = stream(b'/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8', pixels)
    kids = []
    for n in range(pages):
        lines = [b'BT /F1 11 Tf 40 800 Td 13 TL']
        for i in range(42):
            lines.append(b'(Line %d of page %d: the quick brown fox jumps over the lazy dog.) \'' % (i, n + 1))
        lines.append(b'ET')
        lines.append(b'0 0 1 RG 2 w 40 60 m 300 120 l 500 60 l S')
        lines.append(b'1 0 0 rg 400 700 100 60 re f')
        lines.append(b'0 0.6 0 rg 420 300 m 480 300 520 360 480 400 c 440 440 380 400 420 300 c f')
        lines.append(b'q 64 0 0 64 450 150 cm /Im1 Do Q')
        lines.append(b'BT /F2 14 Tf 40 30 Td <30C630AD30B930C8> Tj ET')
        content = stream(b'', b'\n'.join(lines))
        page = add(b'<< /Type /Page /Parent ' + str(tree).encode() + b' 0 R /MediaBox [0 0 595 842] /Contents ' +
                   str(content).encode() + b' 0 R /Resources << /Font << /F1 ' + str(helv).encode() + b' 0 R /F2 ' +
                   str(cjk).encode() + b' 0 R >> /XObject << /Im1 ' + str(image).encode() + b' 0 R >> >> >>')
        kids.append(page)
    objs[tree - 1] = (b'<< /Type /Pages /Count ' + str(pages).encode() + b' /Kids [' +
                      b' '.join(str(k).encode() + b' 0 R' for k in kids) + b'] >>')
    objs[catalog - 1] = b'<< /Type /Catalog /Pages ' + str(tree).encode() + b' 0 R >>'
    out = bytearray(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(out))
        out += str(i + 1).encode() + b' 0 obj\n' + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 ' + str(len(objs) + 1).encode() + b'\n0000000000 65535 f \n'
    for off in offsets:
        out += b'%010d 00000 n \n' % off
    out += (b'trailer\n<< /Size ' + str(len(objs) + 1).encode() + b' /Root ' + str(catalog).encode() +
            b' 0 R >>\nstartxref\n' + str(xref).encode() + b'\n%%EOF\n')
    with open(path, 'wb') as f:
        f.write(out)


args = [a for a in sys.argv[1:] if a != '--flat']
folder = args[0] if args else '.'
build(100, folder + '/light100.pdf')
build(2415, folder + '/long2415.pdf')
build(3000, folder + '/flat3000.pdf')
if '--flat' in sys.argv[1:]:
    for n in (1000, 2000, 4000):
        build(n, folder + '/flat%d.pdf' % n)
