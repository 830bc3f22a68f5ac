// The graphics side of the page-content model: paths, paints, pens, clips and marked content as
// read from a page; shapes and their marker; objects, paints and images made by the factory.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

// Builds small PDFs, opens them through the engine and compares what the content model reports
// with strings spelled out in the tests. The text helpers flatten a brush, pen, path or box into
// one short string, so a single comparison covers a whole object. The reading tests share one page
// written at the start and address its objects by position, so the page's content and the indexes
// in the tests have to change together. The writing tests make objects through the content
// factory, save to another file in the same temporary directory, open that file again and check
// the model and the rendered pixels.
Q_DECLARE_METATYPE(SX::sx_point)
Q_DECLARE_METATYPE(SX::sx_rect)

using namespace EngineTest;
using namespace SX::Content;

// Test hooks of the engine: they write objects into a page the way the content writer will.
extern "C" int pdfcoreTestOpeningMark(IRichObject* object, char* buffer, int size);

namespace {

// Page 200 x 100; page space is y down, so a PDF y becomes 100 - y.
const QByteArray kContent =
    "q 1 0 0 rg 0 0 1 RG 3 w 1 J 2 j 5 M [4 2] 1 d 10 10 m 50 10 l 50 40 l h 60 10 30 20 re B Q\n" // 0
    "q 0.5 G 10 50 m 20 60 30 60 40 50 c 50 40 60 50 v 70 40 80 50 y S Q\n"                  // 1
    "q 100 10 50 50 re W n 120 20 60 60 re W n 0 g 100 10 80 80 re f* Q\n"                   // 2
    "q /GS1 gs /GS2 gs 0 1 0 rg 5 5 10 10 re f Q\n"                                          // 3
    "q /Pattern cs /P1 scn 0.2 0.4 0.6 0.8 K 170 10 20 20 re b Q\n"                          // 4
    "q 170 50 20 20 re W n /Sh1 sh Q\n"                                                      // 5
    "/P <</MCID 7 /Lang (en)>> BDC 0 0 1 rg 1 1 2 2 re f EMC\n"                              // 6
    "/OC /MC1 BDC 0 g 3 3 2 2 re f EMC\n"                                                    // 7
    "/Tag BMC 0 g 6 6 2 2 re f EMC\n"                                                        // 8
    "q 2 0 0 2 0 0 cm 5 5 m 15 5 l 10 15 l h W n 1 0 0 1 0 -50 cm 0 g 0 0 50 50 re f Q\n";  // 9

// Wraps the content in a one-page document whose resources define the names that kContent uses:
// GS1, GS2, MC1, P1 and Sh1. A name used in the content without an entry here would leave its
// operator with nothing to refer to.
QByteArray graphicsDocument(const QByteArray& content)
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    // The page names the tree as its parent and the tree lists the page as its kid, so the tree's
    // object number has to exist before either of the two is written.
    const int tree = b.reserve();
    const int ocg = b.add("<< /Type /OCG /Name (Layer A) /Intent /View >>");
    // The soft mask paints grey 1 over the whole page, which is full luminosity everywhere. It
    // hides nothing, and object 3 has a mask to report all the same.
    const int mask = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >>",
                                 "1 g 0 0 200 100 re f");
    // One axial shading from red at x 170 to blue at x 190 serves two routes: as pattern P1 it is
    // a fill for a path, as Sh1 it is painted directly by sh. The model reports the first as a
    // pattern brush and the second as a linear gradient.
    const QByteArray shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [170 0 190 0] /Function << /FunctionType 2 "
                               "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const int contents = b.addStream(QByteArray(), content);
    // The value /ca 0.5 in GS1 is the fill opacity expected for object 3, and GS2 adds the mask to
    // the same object. MC1 leads to the layer through /Properties, the way an /OC section finds
    // its group.
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(contents) +
                           " /Resources << /ExtGState << /GS1 << /ca 0.5 >> /GS2 << /SMask << /S /Luminosity /G " +
                           ref(mask) + " >> >> >> /Properties << /MC1 " + ref(ocg) +
                           " >> /Pattern << /P1 << /PatternType 2 /Shading " + shading + " >> >> /Shading << /Sh1 " +
                           shading + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    // The layer test reads this entry back: /Locked makes the layer report itself locked, and the
    // /AS usage entry makes its visibility dynamic. There is no /OFF list, so the layer starts
    // visible.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /OCProperties << /OCGs [" + ref(ocg) + "] /D << /Order [" +
                       ref(ocg) + "] /Locked [" + ref(ocg) + "] /AS [<< /Event /View /Category [/Zoom] /OCGs [" +
                       ref(ocg) + "] >>] >> >> >>");
    return b.build(catalog);
}

// Five significant digits hide the difference between float and double, so a stored 0.2f prints as
// 0.2 and 55.5228 as 55.523. Values below 1e-9 print as plain 0; otherwise the rounding left by a
// turn could show up as a tiny exponent or as -0.
QString num(double v)
{
    return QString::number(qAbs(v) < 1e-9 ? 0.0 : v, 'g', 5);
}

QString pt(const SX::sx_point& p)
{
    return QStringLiteral("(%1,%2)").arg(num(p.x), num(p.y));
}

// Gives the colour as its format and components. A null colour is an answer of its own, since
// gradient and pattern brushes have none to report.
QString colorText(const SX::sx_color* c)
{
    if (!c)
        return QStringLiteral("nocolor");
    // The components lie as packed 32-bit floats in a byte array, component i at bytes 4i to 4i +
    // 3. Copying them out with memcpy avoids reading a float through a pointer that may be
    // misaligned.
    auto f = [&](int i) {
        float v;
        std::memcpy(&v, c->data + 4 * i, sizeof v);
        return num(v);
    };
    switch (c->tag) {
    case SX::color_tf_g: return "g(" + f(0) + ")";
    case SX::color_tf_rgb: return "rgb(" + f(0) + "," + f(1) + "," + f(2) + ")";
    case SX::color_f_cmyk: return "cmyk(" + f(0) + "," + f(1) + "," + f(2) + "," + f(3) + ")";
    // A format outside the three above is shown by its tag, so a comparison fails with a readable
    // value and the bytes are not taken for floats.
    default: return QStringLiteral("tag%1").arg(c->tag);
    }
}

// Reads as type, colour and opacity, for instance "solid rgb(0,1,0) 0.5". The word "none" means
// that the object has no such paint at all, while "nocolor" inside the string means a paint
// without a single colour.
QString brushText(IBrush* b)
{
    if (!b)
        return QStringLiteral("none");
    // The numeric brush type is the index, so these words have to stay in the order of the type
    // values, 0 to 5.
    static const char* const types[] = {"?", "solid", "lgradient", "rgradient", "image", "pattern"};
    return QStringLiteral("%1 %2 %3").arg(types[b->get_BrushType()], colorText(b->get_Color()), num(b->get_Opacity()));
}

// Reads as width, cap, join and miter limit, then the dash pattern with its phase. Object 0 sets 3
// w, 1 J, 2 j, 5 M and [4 2] 1 d, which gives "3 1 2 5 [4,2]@1"; a pen without a dash style ends
// after the miter limit.
QString penText(IPen* p)
{
    if (!p)
        return QStringLiteral("none");
    QString dash;
    if (IDashStyle* d = p->get_DashStyle()) {
        QStringList parts;
        for (unsigned i = 0; i < d->get_Count(); ++i)
            parts << num(d->GetDash(i));
        dash = " [" + parts.join(',') + "]@" + num(d->get_Phase());
    }
    return QStringLiteral("%1 %2 %3 %4%5")
        .arg(num(p->get_Width()))
        .arg(p->get_LineCap())
        .arg(p->get_LineJoin())
        .arg(num(p->get_MiterLimit()))
        .arg(dash);
}

// Prints fill rule, bounding box and figures in the path's own coordinates, before the object's
// transform and without the pen width. Object 0 therefore shows (10,10)-(90,40) although its
// stroke is 3 wide and its page box lies elsewhere.
QString pathText(IPath* path)
{
    if (!path)
        return QStringLiteral("nopath");
    // Indexed by the numeric figure type, so the words have to keep the order of the type values,
    // 0 to 7.
    static const char* const figures[] = {"empty", "line", "arc", "rect", "ellipse", "polyline", "polygon", "complex"};
    SX::sx_rect box;
    path->GetBBox(&box);
    QStringList out;
    // A path with no figures leaves the list empty, and the string then ends right after the colon
    // and space. The row for an arrow without its head relies on that.
    for (unsigned i = 0; i < path->get_FigureCount(); ++i) {
        IFigure* f = path->GetFigure(i);
        SX::sx_point start;
        f->GetStartPoint(&start);
        QString t = QStringLiteral("%1 %2 %3").arg(figures[f->get_FigureType()], f->get_Closed() ? "closed" : "open", pt(start));
        for (unsigned s = 0; s < f->get_SegmentCount(); ++s) {
            ISegment* seg = f->GetSegment(s);
            t += seg->get_SegmentType() == SX::segment_type_line ? " L" : " C";
            // A line segment holds just its end point, a curve its two control points and its end
            // point. The start is in neither case part of the segment: it is the figure's start or
            // the end of the segment before.
            const unsigned n = seg->get_SegmentType() == SX::segment_type_line ? 1 : 3;
            for (unsigned k = 0; k < n; ++k) {
                SX::sx_point p;
                seg->GetPoint(k, &p);
                t += pt(p);
            }
        }
        out << t;
    }
    return QStringLiteral("%1 %2-%3: %4")
        .arg(path->get_FillRule() ? "nonzero" : "evenodd", pt({box.x, box.y}), pt({box.x + box.width, box.y + box.height}),
             out.join("; "));
}

// Hands the object's own transform to GetBBox, which yields the box in page space with the stroke
// included. This differs from the box in pathText, which ignores both the transform and the pen.
QString boxText(IRichObject* o)
{
    SX::sx_matrix t;
    o->get_Transform(&t);
    SX::sx_rect r;
    o->GetBBox(t, &r);
    return pt({r.x, r.y}) + "-" + pt({r.x + r.width, r.y + r.height});
}

// A pixel of an RGBA bitmap as "r,g,b".
QString pixel(SX::Graphics::IBitmapData* bmp, int x, int y)
{
    // Rows start get_Stride() bytes apart, which may be more than four bytes per pixel times the
    // width. The fourth byte, alpha, is left out of the string.
    const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
    return QStringLiteral("%1,%2,%3").arg(p[0]).arg(p[1]).arg(p[2]);
}

// Compares each colour channel by itself against the tolerance, for places where JPEG compression
// or smoothing shifts the values a little. The caller has to keep x and y inside the bitmap.
bool near(SX::Graphics::IBitmapData* bmp, int x, int y, int r, int g, int b, int tolerance)
{
    const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
    return qAbs(p[0] - r) <= tolerance && qAbs(p[1] - g) <= tolerance && qAbs(p[2] - b) <= tolerance;
}

// The caller takes over the reference to the stream, so the uses below put the result into a Ref
// at once.
SX::IStream* memoryStream(const QByteArray& bytes)
{
    SX::IStream* s = factory()->CreateMemoryStream();
    s->Write(bytes.constData(), unsigned(bytes.size()));
    return s;
}

SX::sx_color white()
{
    return rgb(255, 255, 255);
}

// qpdf finds no damage in the file (true when qpdf is not installed).
bool qpdfAccepts(const QString& path)
{
    if (!haveTool("qpdf"))
        return true;
    // Starting from -1 makes the check fail if run leaves the code untouched.
    int code = -1;
    run("qpdf", {"--check", path}, &code);
    // Exit code 3 means that qpdf had warnings but no errors, and that passes here as well; code 2
    // stands for errors and fails.
    return code == 0 || code == 3;
}

// The quality of 95 matters for JPEG, where it keeps flat colours close to what was drawn. PNG is
// lossless at any setting, so its pixels can be compared exactly.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format, 95);
    return bytes;
}

} // namespace

// Qt Test runs initTestCase first and pairs each slot with the _data slot of the same name,
// calling it once per row. The tests share the directory and the path of the common page but no
// open document: they open their own, so edits to a model do not carry over.
class TestContentGraphics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void vectors_data();
    void vectors();
    void clipsMasksAndMarks();
    void paintEdits();
    void shapes_data();
    void shapes();
    void cornerRadius_data();
    void cornerRadius();
    void shapeMarkerParsed_data();
    void shapeMarkerParsed();
    void shapeWrittenAndRead();
    void shapeFollowsThePageGeometry_data();
    void shapeFollowsThePageGeometry();
    void factoryPaintsAndVectors();
    void jpegStaysJpeg();
    void cmykJpegInverted();
    void bitmapStoredLossless();
    void parsedImageBitmap();
    void imageDataErrors();

private:
    // Fills the caller's doc and page and returns the page's content as a borrowed pointer, which
    // callers do not release. The two references have to stay in scope for as long as the content
    // or its objects are used.
    SX::Content::IRichContent* open(const QString& file, Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page);
    QString write(const QString& name, const QByteArray& pdf);
    // Places a new raster of the encoded image on a blank page, given as a stream or as the
    // bitmap decoded from it, writes it into the page and saves the file; the saved path.
    QString savedRaster(const QString& name, const QByteArray& encoded, bool asStream);
    // Holds the PDFs that the tests write, and is removed together with the test object.
    QTemporaryDir m_dir;
    // Path of the shared page with the ten objects of kContent. Tests change it only in memory and
    // save nothing back to this path, since later tests count on its objects and their order.
    QString m_file;
};

void TestContentGraphics::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, which could not write their files
    // anyway.
    QVERIFY(m_dir.isValid());
    m_file = write("graphics.pdf", graphicsDocument(kContent));
}

// The rows of one table use the same name again, marker.pdf for example. By then the previous
// row's document has gone out of scope, so nothing still reads the file when it is written anew.
QString TestContentGraphics::write(const QString& name, const QByteArray& pdf)
{
    const QString path = m_dir.filePath(name);
    PdfBuild::write(path, pdf);
    return path;
}

// An empty result tells the caller that one of the steps failed. The QVERIFY macros cannot be used
// here because they return without a value, so the checks are plain conditions and the callers
// verify that the path is not empty.
QString TestContentGraphics::savedRaster(const QString& name, const QByteArray& encoded, bool asStream)
{
    PdfBuild::Page blank;
    const QString file = write(name + "-src.pdf", PdfBuild::document({blank}));
    const QString saved = m_dir.filePath(name + "-out.pdf");
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichContent* c = open(file, doc, page);
    // As the program does: the stream is decoded once for its size, then given as it is.
    Ref<SX::IStream> stream(memoryStream(encoded));
    // Decoded for both routes: with a stream it is only the reference for the comparison below,
    // otherwise it is also the data given to the raster.
    Ref<SX::Graphics::IBitmapData> bitmap(factory()->CreateBitmap(stream.get()));
    Ref<IImageData> data(c->CreateImageData());
    if (asStream)
        data->SetStream(stream.get());
    else
        data->SetBitmap(bitmap.get());
    // A new raster has to be without an image until it is given one. A bitmap found at this point
    // ends the helper with an empty path.
    Ref<IRichRaster> raster(c->get_ObjectFactory()->CreateRaster());
    if (Ref<SX::Graphics::IBitmapData>(raster->get_Bitmap()))
        return QString();
    raster->SetImageData(data.get());
    // The new object's own image is the one given.
    Ref<SX::Graphics::IBitmapData> own(raster->get_Bitmap());
    // The byte count is taken from the reference's stride, so the strides are compared first; with
    // different strides the same offset would mean different pixels.
    const size_t bytes = size_t(bitmap->get_Height()) * bitmap->get_Stride();
    if (!own || own->get_Stride() != bitmap->get_Stride() || std::memcmp(own->get_Bits(), bitmap->get_Bits(), bytes) != 0)
        return QString();
    // Measured through the identity matrix, a new raster is one unit per pixel: a 20 x 10 image
    // has a 20 x 10 box. The callers rely on this when they turn image pixels into page points.
    SX::sx_rect box;
    raster->GetBBox({1, 0, 0, 1, 0, 0}, &box);
    if (box.width != bitmap->get_Width() || box.height != bitmap->get_Height())
        return QString();
    // Saving is what brings the new object into the page's stored content, so the file is checked
    // by qpdf only after this step.
    save(doc.get(), saved);
    return qpdfAccepts(saved) ? saved : QString();
}

IRichContent* TestContentGraphics::open(const QString& file, Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page)
{
    // The class's own open hides the one from EngineTest, so the qualified name is needed to reach
    // the function that opens a file.
    doc.reset(EngineTest::open(file));
    page.reset(doc->get_Pages()->Item(0));
    return page->GetRichContent(0);
}

void TestContentGraphics::vectors_data()
{
    // The index is the object's position on the shared page, counted by painted objects: paths
    // that end in "W n" only set a clip and take no position.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<QString>("pen");
    QTest::addColumn<QString>("path");

    // The h closes the first figure, and re starts a second one at (60,10) that reaches (60 + 30,
    // 10 + 20) = (90,30). The B operator both fills and strokes, so both brushes and the pen are
    // there.
    QTest::newRow("figures split at moves, rectangle closed")
        << 0 << "solid rgb(1,0,0) 1" << "solid rgb(0,0,1) 1" << "3 1 2 5 [4,2]@1"
        << "nonzero (10,10)-(90,40): polygon closed (10,10) L(50,10) L(50,40); "
           "rect closed (60,10) L(90,10) L(90,30) L(60,30)";
    // The v operator has the current point as its first control point, hence C(40,50) at the start
    // of the second curve; y repeats its end point as the second control point, hence (80,50)
    // twice. The box covers control points too: the first curve itself rises only to y 57.5, yet
    // the box reaches 60.
    QTest::newRow("curves, v and y control points")
        << 1 << "none" << "solid g(0.5) 1" << "1 0 0 10"
        << "nonzero (10,40)-(80,60): complex open (10,50) C(20,60)(30,60)(40,50) C(40,50)(50,40)(60,50) "
           "C(70,40)(80,50)(80,50)";
    // The path is reported whole, to (180,90), although two clips cut it down when it is painted.
    // The star in f* selects the even-odd rule, and without a stroke there is no pen.
    QTest::newRow("even-odd fill") << 2 << "solid g(0) 1" << "none" << "none"
                                   << "evenodd (100,10)-(180,90): rect closed (100,10) L(180,10) L(180,90) L(100,90)";
    // The opacity comes from /ca in GS1 and not from the colour. The soft mask that GS2 adds is
    // reported apart from the brush and leaves this value at 0.5.
    QTest::newRow("fill opacity") << 3 << "solid rgb(0,1,0) 0.5" << "none" << "none"
                                  << "nonzero (5,5)-(15,15): rect closed (5,5) L(15,5) L(15,15) L(5,15)";
    // The fill is named by a pattern and so has no colour. The stroke sets only its colour with K,
    // so its pen shows the PDF defaults: width 1, butt cap, miter join, limit 10 and no dash.
    QTest::newRow("pattern fill, CMYK stroke")
        << 4 << "pattern nocolor 1" << "solid cmyk(0.2,0.4,0.6,0.8) 1" << "1 0 0 10"
        << "nonzero (170,10)-(190,30): rect closed (170,10) L(190,10) L(190,30) L(170,30)";
    // The sh operator paints the clip area without a path of its own. The object still counts as a
    // vector, with a gradient as its fill and no path.
    QTest::newRow("shading") << 5 << "lgradient nocolor 1" << "none" << "none" << "nopath";
}

void TestContentGraphics::vectors()
{
    QFETCH(int, index);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObject* o = open(m_file, doc, page)->get_Objects()->Item(unsigned(index));
    QCOMPARE(o->get_RichType(), int(SX::rich_type_vector));
    auto* v = static_cast<IRichVector*>(o);
    // QTEST compares with the named column of the current row, which is why the four text columns
    // are not fetched above.
    QTEST(brushText(v->get_FillBrush()), "fill");
    QTEST(brushText(v->get_StrokeBrush()), "stroke");
    QTEST(penText(v->get_Pen()), "pen");
    QTEST(pathText(v->get_Path()), "path");
    // Borrowed objects stay the same while nothing changes.
    QCOMPARE(v->get_Path(), v->get_Path());
}

// Checks clips in page space, where y runs down. Object 2 is clipped by (100,10)-(150,60) and
// (120,20)-(180,80), which meet in (120,20)-(150,60), on the page (120,40)-(150,80). The triangle
// around object 9 is doubled by its matrix, so its corner (10,15) becomes (20,30) and lands at
// page y 70; the second cm comes after the clip was set and must not move it.
void TestContentGraphics::clipsMasksAndMarks()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(m_file, doc, page)->get_Objects();

    // Two nested rectangles clip to their intersection, in page space.
    QCOMPARE(pathText(objects->Item(2)->get_ClipPath()),
             QStringLiteral("nonzero (120,40)-(150,80): rect closed (120,40) L(150,40) L(150,80) L(120,80)"));
    // A single clip rectangle from y 50 to 70 in the PDF lies at 100 - 70 = 30 to 50 on the page.
    QCOMPARE(pathText(objects->Item(5)->get_ClipPath()),
             QStringLiteral("nonzero (170,30)-(190,50): rect closed (170,30) L(190,30) L(190,50) L(170,50)"));
    QVERIFY(!objects->Item(0)->get_ClipPath());
    // Any other clip: its figures in page space, the clip's own coordinates mapped by its CTM.
    QCOMPARE(pathText(objects->Item(9)->get_ClipPath()),
             QStringLiteral("nonzero (10,70)-(30,90): polygon closed (10,90) L(30,90) L(20,70)"));

    QVERIFY(objects->Item(3)->get_OpacityMask());
    // Asking twice has to give the same mask object, as with other borrowed parts of an object.
    QCOMPARE(objects->Item(3)->get_OpacityMask(), objects->Item(3)->get_OpacityMask());
    QVERIFY(!objects->Item(0)->get_OpacityMask());
    QVERIFY(!objects->Item(0)->get_MarkedContent());

    // A section with properties: the object inside and its group report it.
    auto* tagged = static_cast<IRichGroup*>(objects->Item(6));
    IMarkedContent* mc = tagged->get_Children()->Item(0)->get_MarkedContent();
    QVERIFY(mc);
    // The group and the object inside share one marked-content object: the pointers are compared,
    // not just the values.
    QCOMPARE(tagged->get_MarkedContent(), mc);
    QCOMPARE(text(mc->get_Name()), QStringLiteral("P"));
    QCOMPARE(mc->get_MCID(), 7);
    // The properties come with a reference of their own and go into a Ref, whereas the marked
    // content they are read from is borrowed.
    Ref<SX::PDF::IRawProps> props(mc->get_RawProps());
    QVERIFY(props);
    QCOMPARE(props->get_Count(), 2u);
    QCOMPARE(props->GetType(L"Lang"), 2);
    QCOMPARE(text(props->GetString(L"Lang")), QStringLiteral("en"));
    QCOMPARE(props->GetNumber(L"MCID"), 7.0);
    // The section has a property list but no optional-content tag, so no layer belongs to it.
    QVERIFY(!Ref<ILayer>(mc->get_Layer()));

    // Optional content: a named layer, locked, with a usage application entry.
    IMarkedContent* oc = static_cast<IRichGroup*>(objects->Item(7))->get_Children()->Item(0)->get_MarkedContent();
    QCOMPARE(text(oc->get_Name()), QStringLiteral("OC"));
    // The name MC1 is looked up in the page's /Properties and leads to the layer group. Its name
    // and intent come from that group, while the locked and dynamic states come from the catalog's
    // /OCProperties.
    Ref<ILayer> layer(oc->get_Layer());
    QVERIFY(layer);
    QVERIFY(layer->get_IsNamed());
    QVERIFY(layer->get_Visible());
    QVERIFY(layer->get_Locked());
    QVERIFY(layer->get_DynamicVisibility());
    QCOMPARE(text(layer->get_Name()), QStringLiteral("Layer A"));
    QCOMPARE(text(layer->get_Intent()), QStringLiteral("View"));

    // A section without properties has no MCID: reading it throws.
    IMarkedContent* plain = static_cast<IRichGroup*>(objects->Item(8))->get_MarkedContent();
    QCOMPARE(text(plain->get_Name()), QStringLiteral("Tag"));
    QCOMPARE(thrownCode([&] { plain->get_MCID(); }), int(SX::SxErrorInvalidUse));
    QVERIFY(!Ref<SX::PDF::IRawProps>(plain->get_RawProps()));
}

void TestContentGraphics::paintEdits()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichContent* c = open(m_file, doc, page);
    auto* v = static_cast<IRichVector*>(c->get_Objects()->Item(0));
    IContentFactory* f = c->get_ObjectFactory();

    // The object's own paint is live: its opacity is the object's.
    v->get_FillBrush()->set_Opacity(0.25);
    // Read through the brush and through the object, the value has to be the same. The stroke
    // keeps its own opacity, which the next check but one confirms.
    QCOMPARE(v->get_FillBrush()->get_Opacity(), 0.25);
    QCOMPARE(v->get_Opacity(), 0.25);
    QCOMPARE(v->get_StrokeBrush()->get_Opacity(), 1.0);

    Ref<IBrush> green(f->CreateSolidBrush(rgb(0, 255, 0)));
    green->set_Opacity(0.5);
    // The object takes the paint as it is at this moment, with the opacity of 0.5 that was set
    // just before.
    v->put_StrokeBrush(green.get());
    QCOMPARE(brushText(v->get_StrokeBrush()), QStringLiteral("solid rgb(0,1,0) 0.5"));
    // Later changes of the standalone paint do not reach the object.
    green->set_Opacity(1);
    QCOMPARE(v->get_StrokeBrush()->get_Opacity(), 0.5);

    Ref<IPen> pen(f->CreatePen(6));
    v->put_Pen(pen.get());
    // The new pen replaces all of the old one: cap 1, join 2, limit 5 and the dash pattern are
    // gone, not merged with the new width.
    QCOMPARE(penText(v->get_Pen()), QStringLiteral("6 0 0 10"));
    // The path's (10,10)-(90,40) is (10,60)-(90,90) on the page, and half of 6 on each side gives
    // (7,57)-(93,93).
    QCOMPARE(boxText(v), QStringLiteral("(7,57)-(93,93)")); // widened by half the new width

    // Null takes a paint or the pen away. With all three removed the object stays a vector with
    // its path, as the last check shows.
    v->put_FillBrush(nullptr);
    QVERIFY(!v->get_FillBrush());
    v->put_StrokeBrush(nullptr);
    v->put_Pen(nullptr);
    QVERIFY(!v->get_StrokeBrush());
    QVERIFY(!v->get_Pen());
    QCOMPARE(pathText(v->get_Path()).left(7), QStringLiteral("nonzero"));
}

void TestContentGraphics::shapes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<SX::sx_point>("offset");
    QTest::addColumn<SX::sx_point>("size");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("head"); // arrow head enabled
    QTest::addColumn<QString>("items"); // path of each item, "|" between items

    // For the box-like shapes the offset is the centre and the size the full width and height, so
    // 40 x 20 at (100,50) spans (80,40)-(120,60). For lines and arrows the offset is the start
    // point and the size leads from there to the end point.
    const SX::sx_point c{100, 50};
    QTest::newRow("rectangle") << 52 << c << SX::sx_point{40, 20} << 0.0 << 1
                               << "nonzero (80,40)-(120,60): rect closed (80,40) L(120,40) L(120,60) L(80,60)";
    // Turning is clockwise as seen on the page: the corner (80,40) lies at (-20,-10) from the
    // centre, which becomes (10,-20) and so (110,30).
    QTest::newRow("rectangle turned") << 52 << c << SX::sx_point{40, 20} << 90.0 << 1
                                      << "nonzero (90,30)-(110,70): rect closed (110,30) L(110,70) L(90,70) L(90,30)";
    QTest::newRow("type 0 is a rectangle") << 0 << c << SX::sx_point{40, 20} << 0.0 << 1
                                           << "nonzero (80,40)-(120,60): rect closed (80,40) L(120,40) L(120,60) L(80,60)";
    // An ellipse made of four curves whose control points lie 0.5523 of each radius away: 50 + 10
    // x 0.5523 gives 55.523, and 100 + 20 x 0.5523 prints as 111.05 with five digits.
    QTest::newRow("circle") << 51 << c << SX::sx_point{40, 20} << 0.0 << 1
                            << "nonzero (80,40)-(120,60): complex closed (120,50) C(120,55.523)(111.05,60)(100,60) "
                               "C(88.954,60)(80,55.523)(80,50) C(80,44.477)(88.954,40)(100,40) C(111.05,40)(120,44.477)(120,50)";
    // A fifth of the shorter side is 20 / 5 = 4, so the top edge ends at 120 - 4 = 116. The
    // outline starts in the middle of the top edge, not at a corner.
    QTest::newRow("rounded rectangle, a fifth of the shorter side")
        << 53 << c << SX::sx_point{40, 20} << 0.0 << 1
        << "nonzero (80,40)-(120,60): complex closed (100,40) L(116,40) C(118.21,40)(120,41.791)(120,44) L(120,56) "
           "C(120,58.209)(118.21,60)(116,60) L(84,60) C(81.791,60)(80,58.209)(80,56) L(80,44) C(80,41.791)(81.791,40)(84,40)";
    // The end points follow from offset and size alone, so the line runs to (10 + 30, 10 + 40)
    // even with an angle of 45.
    QTest::newRow("line ignores the angle") << 1 << SX::sx_point{10, 10} << SX::sx_point{30, 40} << 45.0 << 1
                                            << "nonzero (10,10)-(40,50): line open (10,10) L(40,50)";
    // The arrow is 50 long in direction (0.6, 0.8), so a head of length 10 has its base at (40 -
    // 6, 50 - 8) = (34,42), where the line stops. Half the head's width, 5, across the direction
    // is (4,-3), which gives the corners (38,39) and (30,45).
    QTest::newRow("arrow: line to the head, head at the end")
        << 3 << SX::sx_point{10, 10} << SX::sx_point{30, 40} << 0.0 << 1
        << "nonzero (10,10)-(34,42): line open (10,10) L(34,42)|"
           "nonzero (30,39)-(40,50): polygon closed (40,50) L(30,45) L(38,39)";
    // The line now runs to the very end, and the head's item remains with an empty path. The
    // number of items therefore does not depend on whether the head is on.
    QTest::newRow("arrow without head: empty head item")
        << 3 << SX::sx_point{10, 10} << SX::sx_point{30, 40} << 0.0 << 0
        << "nonzero (10,10)-(40,50): line open (10,10) L(40,50)|nonzero (0,0)-(0,0): ";
    // The line is shortened by 10 at both ends, to (16,18) and (34,42).
    QTest::newRow("double arrow: both heads in one item")
        << 4 << SX::sx_point{10, 10} << SX::sx_point{30, 40} << 0.0 << 1
        << "nonzero (16,18)-(34,42): line open (16,18) L(34,42)|"
           "nonzero (10,10)-(40,50): polygon closed (40,50) L(30,45) L(38,39); polygon closed (10,10) L(20,15) L(12,21)";
    // The line turns halfway across, at x 10 + 40 / 2 = 30, and its last leg runs level. The head
    // therefore points to the right, with its base at x 40 and its tip at (50,30).
    QTest::newRow("elbow arrow") << 6 << SX::sx_point{10, 10} << SX::sx_point{40, 20} << 0.0 << 1
                                 << "nonzero (10,10)-(40,30): polyline open (10,10) L(30,10) L(30,30) L(40,30)|"
                                    "nonzero (40,25)-(50,35): polygon closed (50,30) L(40,35) L(40,25)";
    QTest::newRow("triangle") << 63 << c << SX::sx_point{40, 20} << 0.0 << 1
                              << "nonzero (80,40)-(120,60): polygon closed (100,40) L(120,60) L(80,60)";
    // Only the upper right corner is cut, by the same fifth of the shorter side as the rounding: 4
    // units along each edge.
    QTest::newRow("snipped corner") << 54 << c << SX::sx_point{40, 20} << 0.0 << 1
                                    << "nonzero (80,40)-(120,60): polygon closed (100,40) L(116,40) L(120,44) L(120,60) "
                                       "L(80,60) L(80,40)";
}

void TestContentGraphics::shapes()
{
    QFETCH(int, type);
    QFETCH(SX::sx_point, offset);
    QFETCH(SX::sx_point, size);
    QFETCH(double, angle);
    QFETCH(int, head);
    QFETCH(QString, items);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichContent* c = open(m_file, doc, page);
    IContentFactory* f = c->get_ObjectFactory();
    const unsigned before = c->get_Objects()->get_Count();
    // CreateShape both returns the group and appends it to the page's content. The Ref holds one
    // more reference and is not what keeps the shape on the page.
    Ref<IRichGroup> group(f->CreateShape(type));
    // Made at the front of the content, selected as a whole.
    QCOMPARE(c->get_Objects()->get_Count(), before + 1);
    QCOMPARE(c->get_Objects()->Item(before), static_cast<IRichObject*>(group.get()));
    QVERIFY(group->get_IsAtomic());
    IShape* shape = group->get_Shape();
    QVERIFY(shape);
    QCOMPARE(shape->get_ShapeType(), type);
    QCOMPARE(shape->get_Items(), group->get_Children());
    const QStringList expected = items.split('|');
    QCOMPARE(shape->get_Items()->get_Count(), unsigned(expected.size()));
    // No paint until the program gives one.
    auto* first = static_cast<IRichVector*>(shape->get_Items()->Item(0));
    QVERIFY(!first->get_FillBrush() && !first->get_StrokeBrush());

    // The setters only record the geometry; the expected paths are read after Update, which lays
    // the items out anew. The arrow head is set for every type, and for shapes without a head it
    // must change nothing.
    shape->SetOffset(offset);
    shape->SetArrowHead(10, 10, head);
    shape->SetScale(size.x, size.y);
    shape->set_Angle(angle);
    Ref<IBrush> red(f->CreateSolidBrush(rgb(255, 0, 0)));
    Ref<IBrush> blue(f->CreateSolidBrush(rgb(0, 0, 255)));
    Ref<IPen> pen(f->CreatePen(2));
    first->put_StrokeBrush(red.get());
    first->put_Pen(pen.get());
    first->put_FillBrush(blue.get());
    shape->Update();

    // The number of items already matched the expected list before the update, and the loop goes
    // through them in that same order.
    for (int i = 0; i < expected.size(); ++i) {
        IRichObject* item = shape->get_Items()->Item(unsigned(i));
        QCOMPARE(item->get_RichType(), int(SX::rich_type_vector));
        QCOMPARE(pathText(static_cast<IRichVector*>(item)->get_Path()), expected[i]);
    }
    // Paints and pen survive the rebuild.
    QCOMPARE(brushText(first->get_StrokeBrush()), QStringLiteral("solid rgb(1,0,0) 1"));
    QCOMPARE(brushText(first->get_FillBrush()), QStringLiteral("solid rgb(0,0,1) 1"));
    QCOMPARE(penText(first->get_Pen()), QStringLiteral("2 0 0 10"));

    // The shape gives back the values it was given, not values measured from its items. The line
    // row shows the difference: its angle of 45 is kept although the path ignores it.
    SX::sx_point o;
    shape->GetOffset(&o);
    double sx = 0, sy = 0;
    shape->GetScale(&sx, &sy);
    QCOMPARE(pt(o), pt(offset));
    QCOMPARE(pt({sx, sy}), pt(size));
    QCOMPARE(shape->get_Angle(), angle);
    // Only the first word of the description is compared, the type's name; offset, size and angle
    // follow after a space.
    QCOMPARE(text(shape->get_Description()).section(' ', 0, 0),
             QString::fromLatin1(type == 0 ? "shape_type_unknown" : type == 1 ? "shape_type_simple_line"
                                 : type == 3 ? "shape_type_arrow" : type == 4 ? "shape_type_double_arrow"
                                 : type == 6 ? "shape_type_helbow_arrow" : type == 51 ? "shape_type_circle"
                                 : type == 52 ? "shape_type_simple_rect" : type == 53 ? "shape_type_rounded_rect"
                                 : type == 54 ? "shape_type_strunc_rect" : "shape_type_triangle"));
}

// (radius) -> the rounded rectangle's corners: a radius set replaces the default, one wider than
// half the shorter side makes round ends, a negative one brings the default back.
void TestContentGraphics::cornerRadius_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("read"); // get_CornerRadius
    QTest::addColumn<QString>("top"); // the path up to the end of its top edge

    // The top edge ends at the right side minus the radius: 120 - 3 = 117.
    QTest::newRow("set") << 3.0 << 3.0 << "nonzero (80,40)-(120,60): complex closed (100,40) L(117,40) C(";
    // Drawing limits the radius to half the shorter side, here 10, so the edge ends at 110. The
    // value read back is still the 25 that was set.
    QTest::newRow("wider than the half side") << 25.0 << 25.0 << "nonzero (80,40)-(120,60): complex closed (100,40) L(110,40) C(";
    // Zero is a radius of its own and not a request for the default. The outline then has no
    // curves and is reported as a polygon, still starting in the middle of the top edge.
    QTest::newRow("zero: square corners") << 0.0 << 0.0 << "nonzero (80,40)-(120,60): polygon closed (100,40) L(120,40) L(120,60) L(80,60) L(80,40)";
    // Any negative value is read back as -1, shown here with -7, and the corner returns to 20 / 5
    // = 4 with the edge ending at 116.
    QTest::newRow("negative: the default") << -7.0 << -1.0 << "nonzero (80,40)-(120,60): complex closed (100,40) L(116,40) C(";
}

void TestContentGraphics::cornerRadius()
{
    QFETCH(double, radius);
    QFETCH(double, read);
    QFETCH(QString, top);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IContentFactory* f = open(m_file, doc, page)->get_ObjectFactory();
    Ref<IRichGroup> group(f->CreateShape(SX::shape_type_rounded_rect));
    IShape* shape = group->get_Shape();
    // A new shape has no radius of its own, which reads as -1.
    QCOMPARE(shape->get_CornerRadius(), -1.0);
    shape->SetOffset({100, 50});
    shape->SetScale(40, 20);
    shape->set_CornerRadius(radius);
    QCOMPARE(shape->get_CornerRadius(), read);
    // The radius reaches the path only with the rebuild, so the path is read after this call.
    shape->Update();
    const QString path = pathText(static_cast<IRichVector*>(shape->get_Items()->Item(0))->get_Path());
    QVERIFY2(path.startsWith(top), qPrintable(path));
    // Written with the shape and read back.
    char mark[256];
    pdfcoreTestOpeningMark(group.get(), mark, sizeof mark);
    // The marker carries /Radius exactly when a radius was set, zero included, so that a shape
    // with the default keeps it after it is read again.
    QCOMPARE(QByteArray(mark).contains("/Radius"), read >= 0);

    // A radius that is no number is refused and changes nothing.
    QCOMPARE(thrownCode([&] { shape->set_CornerRadius(std::nan("")); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(shape->get_CornerRadius(), read);
}

void TestContentGraphics::shapeMarkerParsed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // type offset size angle head, or "plain"

    // Each row puts its marker in front of the same red rectangle. Type and geometry can therefore
    // come only from the marker: the circle row holds a plain rectangle and is still read as type
    // 51.
    const QByteArray body = " BDC q 1 0 0 rg 10 10 30 20 re f Q EMC\n";
    QTest::newRow("circle") << "/SxShape <</ShapeType 51 /Offset [100 50] /Size [40 20] /Angle 30 /Head [8 6 1]>>" + body
                            << "51 (100,50) (40,20) 30";
    QTest::newRow("arrow") << "/SxShape <</ShapeType 3 /Offset [10.5 20] /Size [-30 40] /Angle 0 /Head [12 9 0]>>" + body
                           << "3 (10.5,20) (-30,40) 0";
    QTest::newRow("rounded rectangle with its radius")
        << "/SxShape <</ShapeType 53 /Offset [100 50] /Size [40 20] /Angle 0 /Head [10 10 1] /Radius 3>>" + body
        << "53 (100,50) (40,20) 0 radius 3";
    // An unknown type number must not make a shape, and the content inside has to remain as an
    // ordinary group.
    QTest::newRow("unknown type stays a plain group") << "/SxShape <</ShapeType 999 /Offset [1 2]>>" + body << "plain";
    // The tag decides as well: the same kind of entry under another tag is no shape.
    QTest::newRow("other tag") << "/Span <</ShapeType 51>>" + body << "plain";
}

void TestContentGraphics::shapeMarkerParsed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    PdfBuild::Page p;
    p.content = content;
    const QString file = write("marker.pdf", PdfBuild::document({p}));
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(file, doc, page)->get_Objects();
    QCOMPARE(objects->get_Count(), 1u);
    auto* g = static_cast<IRichGroup*>(objects->Item(0));
    QCOMPARE(g->get_RichType(), int(SX::rich_type_group));
    IShape* s = g->get_Shape();
    // A plain group is neither a shape nor selected as a whole, and the checks further down would
    // need a shape, so the row ends here.
    if (expected == "plain") {
        QVERIFY(!s);
        QVERIFY(!g->get_IsAtomic());
        return;
    }
    QVERIFY(s);
    QVERIFY(g->get_IsAtomic());
    SX::sx_point o;
    s->GetOffset(&o);
    double sx, sy;
    s->GetScale(&sx, &sy);
    QString read = QStringLiteral("%1 %2 %3 %4").arg(s->get_ShapeType()).arg(pt(o), pt({sx, sy}), num(s->get_Angle()));
    // The radius is added only where the marker had one; for the other rows it reads as -1.
    if (s->get_CornerRadius() >= 0)
        read += " radius " + num(s->get_CornerRadius());
    QCOMPARE(read, expected);
    // Reading keeps the items found on the page and does not lay them out again. That is why the
    // arrow row has one item here, while an arrow from the factory has two.
    QCOMPARE(s->get_Items()->get_Count(), 1u);
    // Written again, the marker keeps every value, the arrow head too.
    char mark[256];
    pdfcoreTestOpeningMark(g, mark, sizeof mark);
    // The expected text is the row's own marker up to and including " BDC", four characters past
    // the match, with the newline that the writer adds. The comparison is by bytes, so the order
    // of the entries and the form of the numbers count too.
    QCOMPARE(QByteArray(mark), content.left(content.indexOf(" BDC") + 4) + "\n");
}

void TestContentGraphics::shapeWrittenAndRead()
{
    PdfBuild::Page blank;
    const QString file = write("shape-src.pdf", PdfBuild::document({blank}));
    const QString saved = m_dir.filePath("shape-out.pdf");
    {
        // This document and its page live in an inner scope and are released before the saved file
        // is opened, so the checks after it see only what was stored.
        Ref<SX::PDF::IDocument> doc;
        Ref<SX::PDF::IPage> page;
        IRichContent* c = open(file, doc, page);
        IContentFactory* f = c->get_ObjectFactory();
        Ref<IRichGroup> rect(f->CreateShape(SX::shape_type_simple_rect));
        rect->get_Shape()->SetOffset({50, 50});
        rect->get_Shape()->SetScale(60, 40);
        rect->get_Shape()->set_Angle(30);
        Ref<IBrush> red(f->CreateSolidBrush(rgb(255, 0, 0)));
        static_cast<IRichVector*>(rect->get_Children()->Item(0))->put_FillBrush(red.get());
        rect->get_Shape()->Update();
        Ref<IRichGroup> arrow(f->CreateShape(SX::shape_type_arrow));
        arrow->get_Shape()->SetOffset({120, 80});
        arrow->get_Shape()->SetArrowHead(10, 8, 1);
        // A negative height points the arrow up the page, from (120,80) to (180,30).
        arrow->get_Shape()->SetScale(60, -50);
        Ref<IBrush> blue(f->CreateSolidBrush(rgb(0, 0, 255)));
        Ref<IPen> pen(f->CreatePen(3));
        // An arrow's two items take different paints: the line is stroked with a pen, the head is
        // filled.
        static_cast<IRichVector*>(arrow->get_Children()->Item(0))->put_StrokeBrush(blue.get());
        static_cast<IRichVector*>(arrow->get_Children()->Item(0))->put_Pen(pen.get());
        static_cast<IRichVector*>(arrow->get_Children()->Item(1))->put_FillBrush(blue.get());
        arrow->get_Shape()->Update();

        char mark[256];
        pdfcoreTestOpeningMark(rect.get(), mark, sizeof mark);
        // The head entry is there for a rectangle too, with values that nobody set here, which
        // shows the defaults of a new shape.
        QCOMPARE(QByteArray(mark),
                 QByteArray("/SxShape <</ShapeType 52 /Offset [50 50] /Size [60 40] /Angle 30 /Head [10 10 1]>> BDC\n"));
        save(doc.get(), saved);
    }
    QVERIFY(qpdfAccepts(saved));
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(saved, doc, page)->get_Objects();
    QCOMPARE(objects->get_Count(), 2u);
    IShape* rect = static_cast<IRichGroup*>(objects->Item(0))->get_Shape();
    IShape* arrow = static_cast<IRichGroup*>(objects->Item(1))->get_Shape();
    QVERIFY(rect && arrow);
    QCOMPARE(text(rect->get_Description()), QStringLiteral("shape_type_simple_rect (50, 50, 60, 40) angle 30"));
    // An angle of zero is left out of the description, unlike the 30 of the rectangle before.
    QCOMPARE(text(arrow->get_Description()), QStringLiteral("shape_type_arrow (120, 80, 60, -50)"));
    QCOMPARE(arrow->get_Items()->get_Count(), 2u);
    QCOMPARE(brushText(static_cast<IRichVector*>(arrow->get_Items()->Item(1))->get_FillBrush()),
             QStringLiteral("solid rgb(0,0,1) 1"));

    // Rendered: the turned rectangle covers its centre but not the corner of its unturned box;
    // the arrow line runs from (120, 80) towards (180, 30).
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), 0, 0));
    QCOMPARE(pixel(bmp.get(), 50, 50), QStringLiteral("255,0,0"));
    // The point lies inside the unturned box (20,30)-(80,70). Turned back by 30 degrees it is
    // about 33 to the left of the centre, beyond half the width of 30, so it stays white.
    QCOMPARE(pixel(bmp.get(), 22, 32), QStringLiteral("255,255,255"));
    QVERIFY2(near(bmp.get(), 150, 55, 0, 0, 255, 60), qPrintable(pixel(bmp.get(), 150, 55)));
    // This point is about 5 units before the tip and so falls on the head, while the one before is
    // the middle of the line. The tolerance allows for smoothing at the edges.
    QVERIFY2(near(bmp.get(), 176, 33, 0, 0, 255, 60), qPrintable(pixel(bmp.get(), 176, 33)));

    // Changing a read shape rebuilds its items at the new geometry.
    rect->SetOffset({100, 50});
    rect->set_Angle(0);
    rect->Update();
    QCOMPARE(boxText(static_cast<IRichGroup*>(objects->Item(0))), QStringLiteral("(70,30)-(130,70)"));
}

// The states a shape can be in when the page's geometry changes: made in the same session, read
// from a file with the content already asked for, or stored in a file whose content nobody has
// asked for yet.
enum ShapeSource { MadeNow, ReadAndHeld, ReadNotListed };

void TestContentGraphics::shapeFollowsThePageGeometry_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("crop");         // a crop box, else a quarter turn
    QTest::addColumn<QString>("expected");  // the shape once saved and read again
    QTest::addColumn<QPoint>("inside");     // page points: red ...
    QTest::addColumn<QPoint>("outside");    // ... and white
    // Made at page (50, 30) 60 x 40 on the upright 200 x 100 page: PDF (50, 70). Turned, PDF
    // (x, y) shows at (y, x); cropped to (20, 0)-(200, 100), at (x - 20, 100 - y).
    const QString turned = QStringLiteral("shape_type_simple_rect (70, 50, 60, 40) angle 90");
    // The crop moves the origin by 20, so x 50 becomes 30. The shape then spans (0,10)-(60,50):
    // the point (5,30) is inside and (30,55) just below it.
    const QString cropped = QStringLiteral("shape_type_simple_rect (30, 30, 60, 40)");
    // The turned shape keeps its size of 60 x 40 and gains the angle, so it covers (50,20)-(90,80)
    // on the page. The point (70,75) is red only if the angle was applied, since an unturned box
    // would end at y 70.
    QTest::newRow("made, turned") << int(MadeNow) << false << turned << QPoint(70, 75) << QPoint(100, 50);
    QTest::newRow("read and held, turned") << int(ReadAndHeld) << false << turned << QPoint(70, 75) << QPoint(100, 50);
    QTest::newRow("read, never listed, turned") << int(ReadNotListed) << false << turned << QPoint(70, 75) << QPoint(100, 50);
    QTest::newRow("read, never listed, cropped") << int(ReadNotListed) << true << cropped << QPoint(5, 30) << QPoint(30, 55);
}

void TestContentGraphics::shapeFollowsThePageGeometry()
{
    QFETCH(int, source);
    QFETCH(bool, crop);
    QFETCH(QString, expected);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    PdfBuild::Page blank;
    QString file = write("turn-src.pdf", PdfBuild::document({blank}));
    // Makes the same red rectangle for all rows. The local references end with the call, and the
    // shape lives on in the content, which is what gets saved.
    auto makeShape = [](IRichContent* c) {
        IContentFactory* f = c->get_ObjectFactory();
        Ref<IRichGroup> rect(f->CreateShape(SX::shape_type_simple_rect));
        rect->get_Shape()->SetOffset({50, 30});
        rect->get_Shape()->SetScale(60, 40);
        Ref<IBrush> red(f->CreateSolidBrush(rgb(255, 0, 0)));
        static_cast<IRichVector*>(rect->get_Children()->Item(0))->put_FillBrush(red.get());
        rect->get_Shape()->Update();
    };
    // For the rows that read the shape, a first session makes and saves it, and file then names
    // that result. The geometry changes only in the next session.
    if (source != MadeNow) {
        Ref<SX::PDF::IDocument> doc;
        Ref<SX::PDF::IPage> page;
        makeShape(open(file, doc, page));
        file = m_dir.filePath("turn-made.pdf");
        save(doc.get(), file);
    }
    const QString saved = m_dir.filePath("turn-out.pdf");
    {
        // Opened without the class's own open, which would ask for the page's content right away
        // and so spoil the rows where it must not have been listed before the change.
        Ref<SX::PDF::IDocument> doc(EngineTest::open(file));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        if (source == MadeNow)
            makeShape(page->GetRichContent(0));
        else if (source == ReadAndHeld)
            page->GetRichContent(0);
        // The crop box is given as x, y, width and height: 20 + 180 reaches the page's right edge
        // at 200.
        if (crop)
            page->SetCropBox(20, 0, 180, 100);
        else
            page->set_Rotation(90);
        save(doc.get(), saved);
    }
    QVERIFY(qpdfAccepts(saved));
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(saved, doc, page)->get_Objects();
    QCOMPARE(objects->get_Count(), 1u);
    IShape* shape = static_cast<IRichGroup*>(objects->Item(0))->get_Shape();
    QVERIFY(shape);
    QCOMPARE(text(shape->get_Description()), expected);
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), 0, 0));
    QCOMPARE(pixel(bmp.get(), inside.x(), inside.y()), QStringLiteral("255,0,0"));
    QCOMPARE(pixel(bmp.get(), outside.x(), outside.y()), QStringLiteral("255,255,255"));
    // Updated as read, the shape stays where it is.
    shape->Update();
    // Update draws the items from the stored offset, size and angle. If these had not followed the
    // turn or the crop, the shape would jump now although it looked right before.
    Ref<SX::Graphics::IBitmapData> again(page->CopyToBitmap(white(), scaleMatrix(page.get(), 1.0), 0, 0));
    QCOMPARE(pixel(again.get(), inside.x(), inside.y()), QStringLiteral("255,0,0"));
    QCOMPARE(pixel(again.get(), outside.x(), outside.y()), QStringLiteral("255,255,255"));
}

void TestContentGraphics::factoryPaintsAndVectors()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichContent* c = open(m_file, doc, page);
    IContentFactory* f = c->get_ObjectFactory();
    // The factory is borrowed and belongs to the content, so asking again gives the same one.
    QCOMPARE(c->get_ObjectFactory(), f);

    SX::sx_color grey{};
    grey.tag = SX::color_i_g;
    grey.data[0] = 51;
    // Integer components are turned into fractions: 51 / 255 = 0.2.
    QCOMPARE(brushText(Ref<IBrush>(f->CreateSolidBrush(grey)).get()), QStringLiteral("solid g(0.2) 1"));
    SX::sx_color rgba{};
    rgba.tag = SX::color_ti_rgba;
    rgba.data[0] = 255, rgba.data[3] = 51;
    // The alpha of 51 becomes the brush's opacity of 0.2 and is not kept in the colour, which
    // reads as plain rgb.
    QCOMPARE(brushText(Ref<IBrush>(f->CreateSolidBrush(rgba)).get()), QStringLiteral("solid rgb(1,0,0) 0.2"));
    SX::sx_color none{};
    // A colour left at zero has no usable format, so no brush is made of it.
    QCOMPARE(thrownCode([&] { f->CreateSolidBrush(none); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { f->CreatePen(-1); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { f->CreateShape(7); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(penText(Ref<IPen>(f->CreatePen(2.5)).get()), QStringLiteral("2.5 0 0 10"));

    // An empty path for the text side to fill, and a vector made of another object's path.
    Ref<IPath> empty(f->CreatePath({1, 0, 0, 1, 0, 0}));
    QCOMPARE(empty->get_FigureCount(), 0u);
    QCOMPARE(thrownCode([&] { f->CreateVector(nullptr, 1, nullptr, nullptr, {1, 0, 0, 1, 0, 0}); }),
             int(SX::SxErrorInvalidParam));
    IPath* source = static_cast<IRichVector*>(c->get_Objects()->Item(0))->get_Path();
    Ref<IBrush> red(f->CreateSolidBrush(rgb(255, 0, 0)));
    Ref<IBrush> blue(f->CreateSolidBrush(rgb(0, 0, 255)));
    // Moves the new vector 5 to the right through its matrix. The path is handed over as it is, so
    // its own text stays equal to the source's.
    const SX::sx_matrix shift{1, 0, 0, 1, 5, 0};
    // Stroke comes before fill in the arguments, as the two brush checks confirm, and the width of
    // 1 becomes the pen.
    Ref<IRichVector> v(f->CreateVector(source, 1.0, red.get(), blue.get(), shift));
    QCOMPARE(c->get_Objects()->Item(c->get_Objects()->get_Count() - 1), static_cast<IRichObject*>(v.get()));
    QCOMPARE(pathText(v->get_Path()), pathText(source));
    QCOMPARE(brushText(v->get_StrokeBrush()), QStringLiteral("solid rgb(1,0,0) 1"));
    QCOMPARE(brushText(v->get_FillBrush()), QStringLiteral("solid rgb(0,0,1) 1"));
    QCOMPARE(penText(v->get_Pen()), QStringLiteral("1 0 0 10"));
    // The path's (10,10)-(90,40) moves to (15,10)-(95,40) and grows by half the pen width, 0.5.
    // The y values are not flipped: the factory takes the coordinates as page space.
    QCOMPARE(boxText(v.get()), QStringLiteral("(14.5,9.5)-(95.5,40.5)"));
}

void TestContentGraphics::jpegStaysJpeg()
{
    // JPEG support is a plugin in Qt and may be absent, in which case there is no image to test
    // with.
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        QSKIP("no JPEG writer");
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    // Red on the left half and blue on the right, so a mirrored or shifted image would show in the
    // samples, which stay clear of the seam at x 10.
    const QByteArray jpeg = encode(img, "JPG");
    const QString saved = savedRaster("jpeg", jpeg, true);
    QVERIFY(!saved.isEmpty());
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The saved file holds the encoded image byte for byte, so it was neither decoded and
    // compressed again nor wrapped in another filter.
    QVERIFY(bytes.contains(jpeg));
    QVERIFY(bytes.contains("/DCTDecode"));

    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(saved, doc, page)->get_Objects();
    QCOMPARE(objects->get_Count(), 1u);
    QCOMPARE(boxText(objects->Item(0)), QStringLiteral("(0,0)-(20,10)"));
    Ref<SX::Graphics::IBitmapData> back(static_cast<IRichRaster*>(objects->Item(0))->get_Bitmap());
    QCOMPARE(back->get_Width(), 20u);
    QCOMPARE(back->get_Height(), 10u);
    QVERIFY2(near(back.get(), 3, 5, 255, 0, 0, 40), qPrintable(pixel(back.get(), 3, 5)));
    QVERIFY2(near(back.get(), 16, 5, 0, 0, 255, 40), qPrintable(pixel(back.get(), 16, 5)));
    Ref<SX::Graphics::IBitmapData> shown(page->CopyToBitmap(white(), scaleMatrix(page.get(), 2.0), 0, 0));
    // At scale 2 the image covers 40 x 20 pixels: (6,10) falls on image pixel (3,5) and (34,10) on
    // (17,5), while (50,10) lies beside the image and shows the white page.
    QVERIFY2(near(shown.get(), 6, 10, 255, 0, 0, 40), qPrintable(pixel(shown.get(), 6, 10)));
    QVERIFY2(near(shown.get(), 34, 10, 0, 0, 255, 40), qPrintable(pixel(shown.get(), 34, 10)));
    QCOMPARE(pixel(shown.get(), 50, 10), QStringLiteral("255,255,255"));
}

void TestContentGraphics::cmykJpegInverted()
{
    // 8 x 4 pixels, left half cyan, right half yellow, stored the way Adobe's CMYK JPEG files
    // are (APP14 "Adobe" segment, inverted values).
    const QByteArray jpeg = QByteArray::fromHex(
    "ffd8ffee000e41646f626500640000000000ffdb004300020101010101020101010202020202040302020202050404030406"
    "0506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc00014080004000804431100"
    "4d11005911004b1100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b510000201"
    "0303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282"
    "090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778"
    "797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5"
    "d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda000e0443004d0059004b00003f006ffc18c7ff003745ff"
    "00724ffee7ebf7f29bff0007ce7fcdaeff00dcedff00b80afdfcafffd9");
    const QString saved = savedRaster("cmyk", jpeg, true);
    QVERIFY(!saved.isEmpty());
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    // Only the page is needed for rendering, so the returned content is not used.
    open(saved, doc, page);
    Ref<SX::Graphics::IBitmapData> shown(page->CopyToBitmap(white(), scaleMatrix(page.get(), 4.0), 0, 0));
    // At scale 4 the image is 32 x 16 pixels; row 8 is halfway down, column 4 lies in the cyan
    // half and column 28 in the yellow one.
    const unsigned char* cyan = shown->get_Bits() + 8 * shown->get_Stride() + 4 * 4;
    const unsigned char* yellow = shown->get_Bits() + 8 * shown->get_Stride() + 28 * 4;
    // If the inversion were missed, cyan (1,0,0,0) would be taken as (0,1,1,1), which is black,
    // and the blue channel could not pass 180. The limits are wide because converting CMYK gives
    // no exact RGB value.
    QVERIFY2(cyan[0] < 100 && cyan[1] > 100 && cyan[2] > 180, qPrintable(pixel(shown.get(), 4, 8)));
    QVERIFY2(yellow[0] > 180 && yellow[1] > 180 && yellow[2] < 100, qPrintable(pixel(shown.get(), 28, 8)));
}

void TestContentGraphics::bitmapStoredLossless()
{
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(qRgba(10, 200, 30, 255));
    // Single pixels that differ from their neighbours would be blurred by a lossy format, so the
    // exact comparisons below show that the bitmap was stored without loss.
    img.setPixel(1, 0, qRgba(250, 5, 128, 255));
    img.setPixel(3, 1, qRgba(0, 0, 0, 0));
    const QString saved = savedRaster("png", encode(img, "PNG"), false);
    QVERIFY(!saved.isEmpty());
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = open(saved, doc, page)->get_Objects();
    QCOMPARE(objects->get_Count(), 1u);
    Ref<SX::Graphics::IBitmapData> back(static_cast<IRichRaster*>(objects->Item(0))->get_Bitmap());
    QCOMPARE(back->get_Width(), 4u);
    QCOMPARE(pixel(back.get(), 0, 0), QStringLiteral("10,200,30"));
    QCOMPARE(pixel(back.get(), 1, 0), QStringLiteral("250,5,128"));
    // The transparent pixel shows the page (rendered at 10 pixels per image pixel; smoothing
    // between image pixels allowed).
    Ref<SX::Graphics::IBitmapData> shown(page->CopyToBitmap(white(), scaleMatrix(page.get(), 10.0), 0, 0));
    // The samples are the centres of 10 x 10 squares: (15,5) belongs to image pixel (1,0), (35,15)
    // to the transparent (3,1) and (25,15) to (2,1).
    QVERIFY2(near(shown.get(), 15, 5, 250, 5, 128, 12), qPrintable(pixel(shown.get(), 15, 5)));
    QVERIFY2(near(shown.get(), 35, 15, 255, 255, 255, 12), qPrintable(pixel(shown.get(), 35, 15)));
    QVERIFY2(near(shown.get(), 25, 15, 10, 200, 30, 12), qPrintable(pixel(shown.get(), 25, 15)));
}

void TestContentGraphics::parsedImageBitmap()
{
    PdfBuild::Page p;
    // Two grey samples of 8 bits each, 0x10 = 16 and 0xff = 255. The matrix that places the image
    // at 20 x 10 units must not affect the bitmap, which keeps its 2 x 1 pixels.
    p.content = "q 20 0 0 10 120 10 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\xff EI Q\n";
    const QString file = write("inline.pdf", PdfBuild::document({p}));
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    auto* raster = static_cast<IRichRaster*>(open(file, doc, page)->get_Objects()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(raster->get_Bitmap());
    QCOMPARE(bmp->get_Width(), 2u);
    QCOMPARE(bmp->get_Height(), 1u);
    QCOMPARE(pixel(bmp.get(), 0, 0), QStringLiteral("16,16,16"));
    QCOMPARE(pixel(bmp.get(), 1, 0), QStringLiteral("255,255,255"));
}

void TestContentGraphics::imageDataErrors()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichContent* c = open(m_file, doc, page);
    Ref<IImageData> data(c->CreateImageData());
    Ref<IRichRaster> raster(c->get_ObjectFactory()->CreateRaster());
    // Image data that was given neither a stream nor a bitmap is a wrong use, told apart from a
    // null pointer, which is an invalid parameter.
    QCOMPARE(thrownCode([&] { raster->SetImageData(data.get()); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { raster->SetImageData(nullptr); }), int(SX::SxErrorInvalidParam));
    Ref<SX::IStream> junk(memoryStream("not an image at all"));
    QCOMPARE(thrownCode([&] { data->SetStream(junk.get()); }), int(SX::SxErrorInvalidFormat));
    // The bytes start with the JPEG signature, so the data has to be refused when it is decoded
    // and not merely by its first bytes. The length is passed explicitly, and 12 takes in the
    // literal's closing zero byte.
    Ref<SX::IStream> brokenJpeg(memoryStream(QByteArray("\xFF\xD8\xFF\xE0 broken", 12)));
    QCOMPARE(thrownCode([&] { data->SetStream(brokenJpeg.get()); }), int(SX::SxErrorInvalidFormat));
    QCOMPARE(thrownCode([&] { data->SetStream(nullptr); }), int(SX::SxErrorInvalidParam));
}

// The guiless main creates a QCoreApplication, so the tests run without a display; the QImage work
// above does not need one.
QTEST_GUILESS_MAIN(TestContentGraphics)
#include "tst_contentgraphics.moc"
