#!/usr/bin/env python3
"""Writes a file of PAGES small pages, all in one flat page list (one /Kids array): each page one
line of Helvetica text with its number. With --form the last page holds a text field and the form
asks the reader to make its appearances (/NeedAppearances). Usage: mkflat.py PAGES OUT.pdf [--form]"""
import sys

pages, path = int(sys.argv[1]), sys.argv[2]
form = '--form' in sys.argv[3:]
# Objects: 1 catalog, 2 page tree, 3 font, then page k (from 0) at 4 + 2k and its content after it;
# the field last.
field = 4 + 2 * pages
with open(path, 'wb') as f:
    offsets = []

    def put(num, body):
        offsets.append(f.tell())
        f.write(b'%d 0 obj\n%s\nendobj\n' % (num, body))

    f.write(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
    acroform = (b' /AcroForm << /Fields [%d 0 R] /NeedAppearances true /DR << /Font << /Helv 3 0 R >> >> >>' % field
                if form else b'')
    put(1, b'<< /Type /Catalog /Pages 2 0 R%s >>' % acroform)
    kids = b' '.join(b'%d 0 R' % (4 + 2 * k) for k in range(pages))
    put(2, b'<< /Type /Pages /Count %d /Kids [%s] >>' % (pages, kids))
    put(3, b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    for k in range(pages):
        annots = b' /Annots [%d 0 R]' % field if form and k == pages - 1 else b''
        put(4 + 2 * k, b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R'
                       b' /Resources << /Font << /F1 3 0 R >> >>%s >>' % (5 + 2 * k, annots))
        text = b'BT /F1 24 Tf 72 760 Td (Page %d of a flat file) Tj ET' % (k + 1)
        put(5 + 2 * k, b'<< /Length %d >>\nstream\n%s\nendstream' % (len(text), text))
    if form:
        put(field, b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (a value) /Rect [72 600 300 630]'
                   b' /P %d 0 R /DA (/Helv 12 Tf 0 g) >>' % (4 + 2 * (pages - 1)))
    xref = f.tell()
    f.write(b'xref\n0 %d\n0000000000 65535 f \n' % (len(offsets) + 1))
    f.write(b''.join(b'%010d 00000 n \n' % o for o in offsets))
    f.write(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(offsets) + 1, xref))
