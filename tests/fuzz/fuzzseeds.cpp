// Writes small PDFs into a folder as seeds of the fuzzer's corpus: each exercises a different part
// of the engine (text, annotations, forms, outline and links, images, Type 3 fonts, shadings,
// layers, a page tree of several levels).
//   pdfcore-fuzz-seeds FOLDER

#include "pdfbuild.h"

#include <QDir>

#include <cstdio>

namespace {

// Three pages with the same drawing and the same seven annotations, differing in the number shown
// (0 to 2) and in page geometry, so that one set of annotations meets a plain, a rotated and a
// cropped page.
QByteArray textAndAnnotations()
{
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 3; ++i) {
        PdfBuild::Page p;
        p.content = "1 0 0 rg 10 10 50 30 re f BT /F1 12 Tf 10 60 Td (page " + QByteArray::number(i) + ") Tj ET";
        // The highlight's quad lists its corners as top left, top right, bottom left, bottom
        // right, and the ink annotation is a single stroke through three points.
        p.annots = {"/Type /Annot /Subtype /Square /Rect [100 10 150 40] /C [0 1 0]",
                    "/Type /Annot /Subtype /Text /Rect [160 60 180 80] /Contents (note) /T (me)",
                    "/Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10 20 30 40 20]]",
                    "/Type /Annot /Subtype /Highlight /Rect [10 55 80 75] /QuadPoints [10 75 80 75 10 55 80 55]",
                    "/Type /Annot /Subtype /FreeText /Rect [20 20 120 50] /DA (/Helv 10 Tf 0 g) /Contents (free)",
                    "/Type /Annot /Subtype /Line /Rect [0 0 100 100] /L [5 5 95 95] /LE [/OpenArrow /None]",
                    "/Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /Vertices [10 10 50 90 90 10]"};
        pages.append(p);
    }
    pages[1].extra = "/Rotate 90";
    pages[2].mediaBox = "0 0 612 792";
    // The crop box cuts the 612 x 792 page to 290 x 290 and moves its visible corner to 10,10,
    // away from the origin.
    pages[2].extra = "/CropBox [10 10 300 300]";
    return PdfBuild::document(pages, "<< /Title (seed) /Author (fuzz) >>");
}

// One field of each kind: text, check box, choice and a radio group.
QByteArray form()
{
    PdfBuild::FormBuilder f;
    f.field("/FT /Tx /T (name) /Rect [10 60 150 80] /V (text) " + PdfBuild::FormBuilder::da());
    f.field("/FT /Btn /T (check) /Rect [10 30 25 45] " + f.states("Yes"));
    // 131072 is 1 << 17, the combo flag, which makes this choice field a drop-down and not a list
    // box.
    f.field("/FT /Ch /Ff 131072 /T (choice) /Rect [60 30 150 45] /Opt [(a) (b) (c)] /V (b) " + PdfBuild::FormBuilder::da());
    // 49152 is 32768 + 16384: the radio flag and the one that keeps a chosen button from being
    // switched off. The name and type stand on the parent; the two widgets differ in place and in
    // the name of their on state.
    f.parent("/FT /Btn /Ff 49152 /T (radio)", {"/Rect [160 30 175 45] " + f.states("one"), "/Rect [180 30 195 45] " + f.states("two")});
    return f.finish("0 0 200 100", "BT /Helv 10 Tf 10 85 Td (form) Tj ET");
}

// Three routes to an image: a compressed RGB one, a 1-bit indexed one with a soft mask, and one
// inline in the content.
QByteArray images()
{
    // The inline image is 2 x 2 at one byte a pixel, so exactly four bytes stand between ID and
    // EI. None of them is zero, so the literal converts to a QByteArray without being cut short.
    return PdfBuild::pageWith("0 0 100 100", QByteArray(),
                              "q 40 0 0 40 10 10 cm /Im0 Do Q q 30 0 0 30 60 60 cm /Im1 Do Q "
                              "q 20 0 0 20 60 10 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\xC0\xFF EI Q",
                              [](PdfBuild::Builder& b) {
                                  QByteArray rgb;
                                  // Sixteen pixels of three bytes give the 48 bytes that 4 x 4 RGB
                                  // needs, from 0, 255, 128 to 240, 15, 128. The QByteArray in the
                                  // middle makes + join bytes; three chars would be added up as
                                  // integers.
                                  for (int i = 0; i < 16; ++i)
                                      rgb += char(i * 16) + QByteArray(1, char(255 - i * 16)) + char(128);
                                  // The length is passed because the data begins with a zero byte,
                                  // which would otherwise end it. The mask runs from transparent
                                  // through one and two thirds to opaque.
                                  const int smask = b.addStream(" /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                                "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                                                QByteArray("\x00\x55\xAA\xFF", 4));
                                  const int im0 = b.addFlateStream(" /Type /XObject /Subtype /Image /Width 4 /Height 4 "
                                                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                                                   rgb);
                                  // Each row of two 1-bit pixels fills a byte of its own: 0x40
                                  // starts with bits 01 and 0x80 with 10. With red as entry 0 and
                                  // green as entry 1, the rows are red, green and green, red.
                                  const int im1 = b.addStream(" /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                              "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                                                              "/BitsPerComponent 1 /SMask " + PdfBuild::ref(smask),
                                                              QByteArray("\x40\x80", 2));
                                  return "/XObject << /Im0 " + PdfBuild::ref(im0) + " /Im1 " + PdfBuild::ref(im1) + " >>";
                              });
}

// The page shows two Type 3 glyphs, then a form at half scale, then a blue square. GS0 is set
// after the form's Q, so its half opacity and Multiply blending apply to the square alone.
QByteArray type3AndForms()
{
    return PdfBuild::pageWith(
        "0 0 200 200", QByteArray(),
        "BT /T3 20 Tf 10 10 Td (ab) Tj ET q 0.5 0 0 0.5 100 100 cm /Fm0 Do Q /GS0 gs 0 0 1 rg 50 50 20 20 re f",
        [](PdfBuild::Builder& b) {
            // d1 declares a glyph that takes its colour from the text that shows it; the d0 glyph
            // below sets its own red. With the 0.001 font matrix at size 20, their widths of 1000
            // and 500 advance by 20 and 10 units.
            const int a = b.addStream(QByteArray(), "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
            const int bGlyph = b.addStream(QByteArray(), "500 0 d0 1 0 0 rg 0 0 m 500 1000 l 1000 0 l f");
            const int t3 = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                                 "/FirstChar 97 /LastChar 98 /Widths [1000 500] /Encoding << /Type /Encoding "
                                 "/Differences [97 /a /b] >> /CharProcs << /a " + PdfBuild::ref(a) + " /b " +
                                 PdfBuild::ref(bGlyph) + " >> >>");
            const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
            const int form = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 0 0] "
                                         "/Resources << /Font << /F1 " + PdfBuild::ref(helv) + " >> >> /Group << /S /Transparency >>",
                                         "0 1 0 rg 0 0 100 100 re f BT /F1 24 Tf 0 1 0 0 10 10 Tm 2 Tr (form) Tj ET");
            return "/Font << /T3 " + PdfBuild::ref(t3) + " >> /XObject << /Fm0 " + PdfBuild::ref(form) +
                   " >> /ExtGState << /GS0 << /CA 0.5 /ca 0.5 /BM /Multiply >> >>";
        });
}

// An axial shading clipped to a square, a tiling pattern, a spot colour and a dashed line. The
// round caps add 2 units to each end of a dash, half the line width of 4, so they cover the gaps
// of 2.
QByteArray shadingsAndPatterns()
{
    return PdfBuild::pageWith(
        "0 0 200 200", QByteArray(),
        "q 0 0 100 100 re W n /Sh0 sh Q /Pattern cs /P0 scn 100 100 100 100 re f "
        "/CS0 cs 0.5 sc 0 100 50 50 re f [3 2] 0 d 4 w 1 J 0 0 m 200 200 l S",
        [](PdfBuild::Builder& b) {
            const int fn = b.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
            // Each 10 x 10 cell paints a 5 x 5 square, a quarter of its area; the rest stays
            // unpainted.
            const int tile = b.addStream(" /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                         "/XStep 10 /YStep 10 /Resources << >>",
                                         "1 0 0 rg 0 0 5 5 re f");
            // The function turns a tint into CMYK: the 0.5 used on the page gives 0, 0.5, 0.5, 0.
            const int sep = b.add("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>]");
            return "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 100] /Function " +
                   PdfBuild::ref(fn) + " /Extend [true true] >> >> /Pattern << /P0 " + PdfBuild::ref(tile) +
                   " >> /ColorSpace << /CS0 " + PdfBuild::ref(sep) + " >>";
        });
}

QByteArray layersAndDeepTree()
{
    PdfBuild::Builder b;
    // The numbers are reserved first because pages and nodes name their parents before those are
    // written; each reserved object is filled by set further down.
    const int catalog = b.reserve();
    const int root = b.reserve();
    const int mid = b.reserve();
    const int layer = b.add("<< /Type /OCG /Name (Hidden) >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    // Only the square lies between BDC and EMC, so hiding the layer leaves the text. In TJ, -200
    // widens the gap by 200 / 1000 x 9 = 1.8 units.
    const int content = b.addStream(QByteArray(), "/OC /L0 BDC 1 0 0 rg 0 0 50 50 re f EMC BT /F1 9 Tf 5 80 Td (layer) Tj "
                                                  "[(kern) -200 (ed)] TJ ET");
    const QByteArray res = "/Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> /Properties << /L0 " +
                           PdfBuild::ref(layer) + " >> >>";
    const int p1 = b.add("<< /Type /Page /Parent " + PdfBuild::ref(mid) + " /Contents " + PdfBuild::ref(content) + " " + res + " >>");
    // The content array names one stream twice, and the two are read as a single stream. UserUnit
    // 2 doubles the inherited 100 x 100 page to 200 x 200 points.
    const int p2 = b.add("<< /Type /Page /Parent " + PdfBuild::ref(mid) + " /Contents [" + PdfBuild::ref(content) + " " +
                         PdfBuild::ref(content) + "] " + res + " /UserUnit 2 >>");
    const int p3 = b.add("<< /Type /Page /Parent " + PdfBuild::ref(root) + " /MediaBox [0 0 50 50] >>");
    // The first two pages take their size and rotation from this node. The third hangs on the root
    // and inherits neither, so it carries its own MediaBox.
    b.set(mid, "<< /Type /Pages /Parent " + PdfBuild::ref(root) + " /Kids [" + PdfBuild::ref(p1) + " " + PdfBuild::ref(p2) +
                   "] /Count 2 /MediaBox [0 0 100 100] /Rotate 180 >>");
    // Count is the number of pages below the node, 2 + 1 = 3, not the two entries of Kids.
    b.set(root, "<< /Type /Pages /Kids [" + PdfBuild::ref(mid) + " " + PdfBuild::ref(p3) + "] /Count 3 >>");
    // The layer is off in the default configuration, and the pages are labelled i, ii, iii.
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(root) + " /OCProperties << /OCGs [" + PdfBuild::ref(layer) +
                       "] /D << /OFF [" + PdfBuild::ref(layer) + "] >> >> /PageLabels << /Nums [0 << /S /r >>] >> >>");
    return b.build(catalog);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pdfcore-fuzz-seeds FOLDER\n", stderr);
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder, with its parents, when it does not exist yet.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const QList<QPair<const char*, QByteArray>> seeds = {
        {"text-and-annotations.pdf", textAndAnnotations()},
        {"form.pdf", form()},
        {"outline-and-links.pdf", PdfBuild::reachableDocument()},
        {"images.pdf", images()},
        {"type3-and-forms.pdf", type3AndForms()},
        {"shadings-and-patterns.pdf", shadingsAndPatterns()},
        {"layers-and-deep-tree.pdf", layersAndDeepTree()},
        {"blank.pdf", PdfBuild::blankDocument(1)},
    };
    // The first file that cannot be written ends the run with 1; those written before it stay in
    // the folder.
    for (const auto& [name, bytes] : seeds)
        if (!PdfBuild::write(dir.filePath(QLatin1String(name)), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    return 0;
}
