#pragma once
// One A4 page (595 x 842 points) in the way each of several kinds of PDF producers writes its
// content: the same picture every time, drawn with each producer's habits (matrices, marked
// content, text runs, fonts scaled by the text matrix). In page space (y down, points):
//   text "Hello world", baseline at y 100 from x 72, 14 points of Helvetica;
//   text "Second line", baseline at y 130 from x 72, same font;
//   an image of 4 x 2 coloured pixels over (72, 170)-(192, 250);
//   a blue rectangle over (72, 300)-(172, 350).
// The lower half of the page is empty. Further down: another program's ink annotations.
// Some producers draw each image inside a clip of exactly its own rectangle; one draws two images
// (the one at the picture's place, and a narrower one left of it) inside one clip over both. A
// browser printing a page frames the image with a thin grey border (its style's) and gives it a
// soft mask.

#include "pdfbuild.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ProducerPages {

enum class Producer {
    FlippedNoSave,
    OfficeSuite,
    WordProcessor,
    Browser,
    VectorLibrary,
    Interpreter,
    TeX,
    ClipPerImage,
    ClipPerImageFlipped,
    SharedClip,
    BrowserPrint
};

struct Shape {
    Producer producer;
    const char* name;
};

inline QList<Shape> all()
{
    return {{Producer::FlippedNoSave, "flipped matrix without q/Q, white page background"},
            {Producer::OfficeSuite, "office suite: hex strings with kerning, paths closed by hand"},
            {Producer::WordProcessor, "marked content, a text object per run"},
            {Producer::Browser, "flipped and scaled to pixels, graphics states"},
            {Producer::VectorLibrary, "flipped, one-point fonts scaled by the text matrix"},
            {Producer::Interpreter, "a tenth of a point per unit, spaces as kerning"},
            {Producer::TeX, "one text block, kerned runs, images placed by nested matrices"},
            {Producer::ClipPerImage, "each image inside a clip of its own rectangle"},
            {Producer::ClipPerImageFlipped, "flipped, each image inside a clip of its own rectangle"},
            {Producer::SharedClip, "flipped, one clip over two images"},
            {Producer::BrowserPrint, "printed by a browser: marked content across q/Q, a bordered soft-masked image"}};
}

// Where the picture's parts are, in page space, to click at.
struct Places {
    static constexpr double helloX = 85, helloY = 96;
    static constexpr double secondX = 85, secondY = 126;
    static constexpr double imageX = 130, imageY = 210;
    static constexpr double shapeX = 120, shapeY = 325;
    static constexpr double emptyX = 300, emptyY = 600;
};

inline QByteArray content(Producer p)
{
    switch (p) {
    case Producer::FlippedNoSave:
        return "1 0 0 -1 0 842 cm\n"
               "q\n0 0 595 842 re\nW* n\n"
               "q\n/G3 gs\n1 1 1 rg\n0 0 595 842 re\nf\nQ\n"
               "BT\n/F1 14 Tf\n0 0 0 rg\n1 0 0 -1 72 100 Tm\n[(Hello world)] TJ\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 -1 72 130 Tm\n[(Second line)] TJ\nET\n"
               "q\n120 0 0 -80 72 250 cm\n/X5 Do\nQ\n"
               "q\n0 0 1 rg\n72 300 100 50 re\nf\nQ\n"
               "Q\n";
    case Producer::OfficeSuite:
        return "0.1 w\nq 0 0.028 595.275 841.861 re\nW* n\n"
               "q 0 0 0 rg\nBT\n72 742 Td /F1 14 Tf[<48656C6C6F>-2<20776F726C64>]TJ\nET\n"
               "BT\n72 712 Td /F1 14 Tf[<5365636F6E64206C696E65>]TJ\nET\nQ\n"
               "q 120 0 0 80 72 592 cm /X5 Do Q\n"
               "0 0 1 rg\n72 542 m 172 542 l 172 492 l 72 492 l 72 542 l h\nf*\n"
               "Q\n";
    case Producer::WordProcessor:
        return "/P <</MCID 0>> BDC q\n0 0 595 842 re\nW* n\n"
               "BT\n/F1 14 Tf\n1 0 0 1 72 742 Tm\n0 g\n0 G\n[(Hel)3(lo)] TJ\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 1 103.89 742 Tm\n[( )] TJ\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 1 107.78 742 Tm\n[(wor)4(ld)] TJ\nET\nQ\nEMC\n"
               "/P <</MCID 1>> BDC q\nBT\n/F1 14 Tf\n1 0 0 1 72 712 Tm\n[(Second)] TJ\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 1 119.47 712 Tm\n[( line)] TJ\nET\nQ\nEMC\n"
               "/Figure <</MCID 2>> BDC q\n120 0 0 80 72 592 cm\n/X5 Do\nQ\nEMC\n"
               "/Artifact BMC\nq\n0 0 1 rg\n72 492 100 50 re\nf*\nQ\nEMC\n";
    case Producer::Browser:
        return "1 0 0 -1 0 842 cm\nq\n.75 0 0 .75 0 0 cm\n"
               "/G3 gs\nBT\n/F1 18.666666 Tf\n1 0 0 -1 96 133.33333 Tm\n<48656C6C6F20776F726C64> Tj\nET\n"
               "BT\n/F1 18.666666 Tf\n1 0 0 -1 96 173.33333 Tm\n<5365636F6E64206C696E65> Tj\nET\n"
               "q\n160 0 0 -106.66667 96 333.33333 cm\n/X5 Do\nQ\n"
               "0 0 1 rg\n96 400 133.33333 66.66667 re\nf\nQ\n";
    case Producer::VectorLibrary:
        return "1 0 0 -1 0 842 cm\n"
               "q\n0 0 1 rg\n72 300 100 50 re f\nQ\n"
               "BT\n14 0 0 -14 72 100 Tm\n/F1 1 Tf\n(Hello world)Tj\nET\n"
               "BT\n14 0 0 -14 72 130 Tm\n/F1 1 Tf\n(Second line)Tj\nET\n"
               "q\n120 0 0 -80 72 250 cm\n/G3 gs\n/X5 Do\nQ\n";
    case Producer::Interpreter:
        return "q 0.1 0 0 0.1 0 0 cm\n/R7 gs\n0 0 1 rg\n720 4920 1000 500 re\nf\nQ\n"
               "q 0.1 0 0 0.1 0 0 cm\n0 g\nBT\n/R8 140 Tf\n1 0 0 1 720 7420 Tm\n[(Hello)-278(world)]TJ\n"
               "1 0 0 1 720 7120 Tm\n[(Second)-278(line)]TJ\nET\nQ\n"
               "q 120 0 0 80 72 592 cm\n/R9 Do\nQ\n";
    case Producer::TeX:
        return "BT\n/F8 14 Tf 72 742 Td [(Hello)-333(w)28(orld)]TJ\n0 -30 Td [(Second)-333(line)]TJ\nET\n"
               "q 1 0 0 1 72 592 cm\nq 120 0 0 80 0 0 cm\n/Im1 Do\nQ\nQ\n"
               "0 0 1 rg 0 0 1 RG\n72 492 100 50 re f\n";
    case Producer::ClipPerImage:
        return "q 0 0 0 rg\nBT\n/F1 14 Tf 72 742 Td (Hello world) Tj\nET\nBT\n/F1 14 Tf 72 712 Td (Second line) Tj\nET\nQ\n"
               "q 72 592 120 80 re W* n\nq 120 0 0 80 72 592 cm\n/X5 Do\nQ\nQ\n"
               "q 0 0 1 rg\n72 492 100 50 re f\nQ\n";
    case Producer::ClipPerImageFlipped:
        return "1 0 0 -1 0 842 cm\n"
               "BT\n/F1 14 Tf\n1 0 0 -1 72 100 Tm\n(Hello world) Tj\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 -1 72 130 Tm\n(Second line) Tj\nET\n"
               "q 72 170 120 80 re W* n\nq 120 0 0 -80 72 250 cm\n/X5 Do\nQ\nQ\n"
               "q 0 0 1 rg\n72 300 100 50 re f\nQ\n";
    case Producer::SharedClip:
        return "1 0 0 -1 0 842 cm\n"
               "BT\n/F1 14 Tf\n1 0 0 -1 72 100 Tm\n(Hello world) Tj\nET\n"
               "BT\n/F1 14 Tf\n1 0 0 -1 72 130 Tm\n(Second line) Tj\nET\n"
               "q 72 170 120 80 re W n\nq 40 0 0 -80 72 250 cm\n/X5 Do\nQ\nq 80 0 0 -80 112 250 cm\n/X5 Do\nQ\nQ\n"
               "q 0 0 1 rg\n72 300 100 50 re f\nQ\n";
    case Producer::BrowserPrint:
        // Device units of 0.24 point, CSS pixels of 3.125 units; each marked-content sequence ends
        // in the next q/Q block. The border is a stroke of one CSS pixel just outside the image.
        return ".23999999 0 0 -.23999999 0 842 cm\n"
               "q\n115.625 115.625 2247.9167 3276.6667 re\nW* n\n"
               "q\n3.125 0 0 3.125 0 0 cm\n0 0 0 RG 0 0 0 rg\n/G3 gs\n"
               "/NonStruct <</MCID 0 >>BDC\nBT\n/F1 18.666666 Tf\n1 0 0 -1 96 133.33333 Tm\n(Hello world) Tj\nET\nEMC\n"
               "/NonStruct <</MCID 1 >>BDC\nBT\n/F1 18.666666 Tf\n1 0 0 -1 96 173.33333 Tm\n(Second line) Tj\nET\n"
               ".8 .8 .8 RG .8 .8 .8 rg\nEMC\n"
               "/Figure <</MCID 2 >>BDC\n95.5 226.16667 161 107.66667 re\nS\nQ\n"
               "q\n500 0 0 -333.33334 300 1041.6666 cm\n0 0 0 RG 0 0 0 rg\n/G3 gs\n/X5 Do\nQ\n"
               "q\n3.125 0 0 3.125 0 0 cm\n0 0 1 RG 0 0 1 rg\n/G3 gs\nEMC\n"
               "/NonStruct <</MCID 3 >>BDC\n96 400 133.33333 66.666664 re\nf\nQ\nQ\nEMC\n";
    }
    return QByteArray();
}

// The resource names each producer's content uses.
struct Names {
    const char* font;
    const char* image;
    const char* state;
};

inline Names names(Producer p)
{
    switch (p) {
    case Producer::Interpreter: return {"R8", "R9", "R7"};
    case Producer::TeX: return {"F8", "Im1", "G3"};
    default: return {"F1", "X5", "G3"};
    }
}

// The whole file.
inline QByteArray document(Producer p)
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // 4 x 2 pixels: red, green, blue, yellow over black, white, grey, magenta.
    const QByteArray pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00"
                            "\x00\x00\x00\xff\xff\xff\x80\x80\x80\xff\x00\xff",
                            24);
    QByteArray mask;
    if (p == Producer::BrowserPrint)
        mask = " /SMask " + ref(b.addStream(" /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                                            "/BitsPerComponent 8",
                                            QByteArray(8, '\xff')));
    const int image = b.addStream(" /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8" + mask,
                                  pixels);
    const int state = b.add("<< /Type /ExtGState /ca 1 /CA 1 >>");
    const int stream = b.addStream(QByteArray(), content(p));
    const Names n = names(p);
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Contents " + ref(stream) +
                           " /Resources << /Font << /" + n.font + " " + ref(font) + " >> /XObject << /" + n.image + " " +
                           ref(image) + " >> /ExtGState << /" + n.state + " " + ref(state) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// A letter on an A4 page in Courier 12 (every glyph 7.2 points wide), one text object per line as
// office suites write them. In page space (y down):
//   "Letter head" from x 72 and "Page 1" ending at x 523, both on baseline 42;
//   an address set right-aligned to x 523: "Example Street 12", "10115 Berlin", "Germany" on
//   baselines 100, 115, 130;
//   a left-aligned paragraph from x 72: "Dear reader, this letter", "is set in two blocks:",
//   "left and right." on baselines 182, 197, 212;
//   "Clipped alone" from x 72 on baseline 278, inside a clip of its own over (70, 264)-(180, 284);
//   "Shared one" and "Shared two" from x 72 on baselines 322 and 337, inside one clip over both,
//   (70, 312)-(370, 342).
struct LetterLine {
    const char* text;
    double x, baseline; // page space
};

inline QList<LetterLine> letterLines()
{
    return {{"Letter head", 72, 42},
            {"Page 1", 479.8, 42},
            {"Example Street 12", 400.6, 100},
            {"10115 Berlin", 436.6, 115},
            {"Germany", 472.6, 130},
            {"Dear reader, this letter", 72, 182},
            {"is set in two blocks:", 72, 197},
            {"left and right.", 72, 212},
            {"Clipped alone", 72, 278},
            {"Shared one", 72, 322},
            {"Shared two", 72, 337}};
}

inline QByteArray letterDocument()
{
    using PdfBuild::ref;
    const auto line = [](const LetterLine& l) {
        return "BT\n/F1 12 Tf\n" + QByteArray::number(l.x, 'f', 1) + " " + QByteArray::number(842 - l.baseline, 'f', 1) +
               " Td\n(" + QByteArray(l.text) + ") Tj\nET\n";
    };
    const QList<LetterLine> lines = letterLines();
    QByteArray content = "q 0 0 0 rg\n";
    for (int i = 0; i < 8; ++i)
        content += line(lines.at(i));
    content += "Q\nq 70 558 110 20 re W n\n" + line(lines.at(8)) + "Q\n";
    content += "q 70 500 300 30 re W n\n" + line(lines.at(9)) + line(lines.at(10)) + "Q\n";
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    const int stream = b.addStream(QByteArray(), content);
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Contents " + ref(stream) +
                           " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// Two ink annotations on an empty A4 page as another program writes them: few points, and an
// appearance of curves that loop above the points (to PDF y 720, page y 122). Objects: catalog 1,
// tree 2, content 3, page 4, the annotations 5 (red, to move) and 6 (blue), their appearances 7 and 8.
inline const QByteArray inkCurves = "1 0 0 RG 2 w 110 610 m 110 720 190 720 190 610 c 150 600 l S";

inline QByteArray inkDocument()
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve(), tree = b.reserve();
    const int content = b.addStream(QByteArray(), QByteArray());
    const int page = b.reserve();
    const int moved = b.reserve(), untouched = b.reserve();
    const int movedAp = b.addStream(" /Type /XObject /Subtype /Form /BBox [100 590 200 730]", inkCurves);
    const int untouchedAp = b.addStream(" /Type /XObject /Subtype /Form /BBox [300 500 400 640]",
                                        "0 0 1 RG 2 w 310.25 526.750031 m 310 640 390 640 390.5 526.750031 c S");
    b.set(moved, "<< /Type /Annot /Subtype /Ink /Rect [100 590 200 730] /C [1 0 0] /BS << /W 2 >> /InkList [[110.125 610 "
                 "150.5 690.75 190 610]] /P " + ref(page) + " /AP << /N " + ref(movedAp) + " >> >>");
    b.set(untouched, "<< /Type /Annot /Subtype /Ink /Rect [300 500 400 640] /C [0 0 1] /InkList [[310.25 526.750031 350.5 "
                     "630.125 390.5 526.750031]] /P " + ref(page) + " /AP << /N " + ref(untouchedAp) + " >> >>");
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Contents " + ref(content) + " /Annots [" +
                    ref(moved) + " " + ref(untouched) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

} // namespace ProducerPages
