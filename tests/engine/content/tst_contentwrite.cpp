// Writing the page-content model: every edit is saved, checked by qpdf, reopened, listed again
// and rendered.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace EngineTest;
using SX::Content::IRichContent;
using SX::Content::IRichObject;
using SX::Content::IRichObjectCollection;

// QtTest keeps data columns in QVariant, so the matrix has to be a registered metatype before
// clippedImages_data can declare a column of it and QFETCH can read it back. The macro must stand
// at global scope, ahead of that first use.
Q_DECLARE_METATYPE(SX::sx_matrix)

namespace {

// Page 300 x 200; page space is y down, so a PDF y becomes 200 - y. Written one operator a line,
// as the engine writes operators it passes through unchanged.
const QByteArray kContent = "q\n1 0 0 rg\n10 10 30 20 re\nf\nQ\n"                 // 0: red box, page (10, 170)-(40, 190)
                            "q\n0 0 1 RG\n4 w\n60 10 m\n90 40 l\nS\nQ\n"          // 1: blue line, page (58, 158)-(92, 192)
                            "q\n20 0 0 10 120 10 cm\n/Im0 Do\nQ\n"                // 2: image, page (120, 180)-(140, 190)
                            "BT\n/F1 10 Tf\n10 160 Td\n(Hello) Tj\n0 -15 Td\n(World) Tj\nET\n"; // 3, 4: two lines

// Opposite corners in page space, not a corner and a size. With y down, (x0, y0) is top left and
// (x1, y1) bottom right, so x1 < 0 means the whole object lies left of the page.
struct Box {
    double x0, y0, x1, y1;
};

// GetBBox measures an object under whatever matrix it is given. Passing the object's own current
// transform yields page space, so the result follows edits made to the live model. The end of
// pageGeometryChange passes a longer chain of matrices to get the same box in PDF space instead.
Box pageBox(IRichObject* o)
{
    SX::sx_matrix t;
    o->get_Transform(&t);
    SX::sx_rect r;
    o->GetBBox(t, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// Offsets are in page space: a negative y moves an object up the page. The engine has to turn that
// into a positive y in the PDF, so moving by (0, -100) takes PDF y 10 to 110.
SX::sx_matrix translate(double x, double y)
{
    return {1, 0, 0, 1, x, y};
}

// a, then b (row vectors).
SX::sx_matrix then(const SX::sx_matrix& a, const SX::sx_matrix& b)
{
    // Order matters. A move by (2, 3) followed by doubling gives dx = 2 * 2 + 3 * 0 + 0 = 4 and dy
    // = 6; doubling first and moving second leaves dx = 2 and dy = 3.
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22, a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

// Pages of kContent-like text, each with Helvetica /F1 and a 2 x 1 grey image /Im0 (dark, light).
QByteArray document(const QList<QByteArray>& contents, const QByteArray& extraResources = QByteArray(),
                    const QList<QByteArray>& extraObjects = {})
{
    PdfBuild::Builder b;
    // The catalog and the page tree get their numbers before their bodies exist, because the pages
    // name the tree as parent while the tree's own /Kids list is known only once the pages have
    // been added.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int image = b.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  QByteArray("\x10\xff", 2));
    // Extra objects are numbered from here on: OBJ0, OBJ1 ... in them and in extraResources.
    QList<int> nums;
    // The numbers are reserved in a pass of their own before a body is filled in, so one extra
    // object may refer to another that comes later in the list.
    for (int i = 0; i < extraObjects.size(); ++i)
        nums.append(b.reserve());
    // Works on its own copy of the text and swaps placeholders for references by plain substring
    // search. OBJ1 is also the start of OBJ10, so the naming holds for up to ten extra objects.
    auto fill = [&](QByteArray text) {
        for (int i = 0; i < nums.size(); ++i)
            text.replace("OBJ" + QByteArray::number(i), PdfBuild::ref(nums[i]));
        return text;
    };
    for (int i = 0; i < extraObjects.size(); ++i)
        b.set(nums[i], fill(extraObjects[i]));
    QByteArray kids;
    for (const QByteArray& c : contents) {
        const int content = b.addStream(QByteArray(), c);
        // extraResources is spliced into the /XObject dictionary right after /Im0. A caller can
        // therefore just add a form, or close that dictionary and open another: "/Fm0 OBJ1 >>
        // /Shading << /Sh0 OBJ0" leaves the shading dictionary to be closed by the first of the
        // three ">>" here. The font, image and extras are single objects shared by the pages,
        // which is what lets compositeEdit test a form used in several places.
        const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents " +
                               PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) +
                               " >> /XObject << /Im0 " + PdfBuild::ref(image) + " " + fill(extraResources) + " >> >> >>");
        kids += PdfBuild::ref(page) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contents.size()) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Renders the page afresh at scale 1 on white for each call, so it shows the model as it is now,
// edits included. Page coordinates are cut down to whole pixels and used directly as an offset of
// four bytes a pixel, with red, green and blue first. There is no range check: the point must lie
// on the page in its current size and rotation.
QRgb pixel(SX::PDF::IPage* page, double x, double y)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
    return qRgb(p[0], p[1], p[2]);
}

// Compares channel by channel, so a difference in one cannot be made up by another. With the
// default tolerance the image's dark sample 0x10 (16) accepts values from 0 to 56, and red accepts
// up to 40 of green or blue. That absorbs rounding, but still separates the colours used here from
// one another and from white.
bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

} // namespace

// The tests share one path: build a small PDF, write it to the temporary directory, open it, edit
// the objects of a page's content model, save and check the file with qpdf, then open the result
// in a new document. Reading back from a new document matters, since the edited one would report
// its changes even if they never reached the file. Where the exact operators count, the saved file
// is also expanded and searched as bytes.
class TestContentWrite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void edits_data();
    void edits();
    void hideAndShow();
    void removalFlagWritten_data();
    void removalFlagWritten();
    void changeMarksAndEvents();
    void regenerateRendersTheSame();
    void patchKeepsUntouchedOperators();
    void undoneTextEditKeepsOperators_data();
    void undoneTextEditKeepsOperators();
    void quotedLinesKeepPositions_data();
    void quotedLinesKeepPositions();
    void clipPainterDetached();
    void clippedImages_data();
    void clippedImages();
    void insertCopy_data();
    void insertCopy();
    void compositeEdit_data();
    void compositeEdit();
    void arrayOfStreamsBecomesOne();
    void patchAgainAfterSave();
    void pageGeometryChange_data();
    void pageGeometryChange();

private:
    QString write(const QByteArray& pdf);
    // Saves doc under a new name, checks the file with qpdf and returns its name.
    QString saveChecked(SX::PDF::IDocument* doc);
    QByteArray uncompressed(const QString& path);
    // Opens in, lets change edit the objects of its first page and returns the checked saved copy.
    QString edited(const QString& in, const std::function<void(IRichObjectCollection*)>& change);
    // Holds the input, output and expanded files, and deletes them when the test object goes.
    QTemporaryDir m_dir;
    // One counter for inputs and outputs over the whole run, giving in1.pdf, out2.pdf, in3.pdf and
    // so on. Names do not repeat between data rows, and a document is never saved over the file it
    // was opened from.
    int m_files = 0;
};

// QtTest skips the test functions when this one fails, so a missing qpdf is reported once here and
// not as a failed check in each of them.
void TestContentWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(haveTool("qpdf"));
}

// Gives back the path, or an empty string when the file could not be written.
QString TestContentWrite::write(const QByteArray& pdf)
{
    const QString path = m_dir.filePath(QStringLiteral("in%1.pdf").arg(++m_files));
    if (!PdfBuild::write(path, pdf))
        return QString();
    return path;
}

// The document stays open and usable, so a test can go on editing and save again. qpdf exits with
// 0 only when it finds neither errors nor warnings, so a mere warning fails the check too. The
// code starts at -1 so that a tool that never ran is not taken for a success. Callers must test
// for the empty name before they open the result.
QString TestContentWrite::saveChecked(SX::PDF::IDocument* doc)
{
    const QString path = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_files));
    save(doc, path);
    int code = -1;
    const QByteArray out = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    if (code != 0)
        qWarning("qpdf --check failed on %s:\n%s", qPrintable(path), out.constData());
    return code == 0 ? path : QString();
}

// The callback works on the live model, and the document and page are released on return, so
// pointers to objects must not be kept beyond it. A QCOMPARE that fails inside the callback
// returns only from the callback: the failure is recorded, but the save and the rest of the
// calling test still run.
QString TestContentWrite::edited(const QString& in, const std::function<void(IRichObjectCollection*)>& change)
{
    Ref<SX::PDF::IDocument> doc(open(in));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    change(page->GetRichContent(0)->get_Objects());
    return saveChecked(doc.get());
}

// Content streams are normally compressed and objects may sit in object streams. With both undone
// by qpdf, operators and resource names can be found with a plain byte search. The expanded file
// lies next to the original; an empty array means it could not be opened.
QByteArray TestContentWrite::uncompressed(const QString& path)
{
    const QString plain = path + QStringLiteral(".plain.pdf");
    run(QStringLiteral("qpdf"), {QStringLiteral("--stream-data=uncompress"), QStringLiteral("--object-streams=disable"), path, plain});
    QFile f(plain);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Passed through the data table as int, which needs no metatype; edits() switches on it and also
// uses it to decide which extra checks apply.
enum Edit { MoveBox, ResizeBox, RotateBox, OpacityBox, DeleteBox, ReorderBox, MoveImage, MoveText, DeleteText, RecolourFill, RecolourStroke };

void TestContentWrite::edits_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("count");   // objects after reopening
    QTest::addColumn<int>("probe");   // the object whose box is checked after reopening
    QTest::addColumn<QRectF>("box");  // its page box (x0, y0, x1, y1 as left, top, right, bottom)
    QTest::addColumn<QPointF>("at");  // a page point ...
    QTest::addColumn<QRgb>("color");  // ... and its colour
    QTest::addColumn<QPointF>("left"); // where the object was: white now
    // A negative x tells edits() to skip that pixel check.
    const QPointF none(-1, -1);
    QTest::newRow("move") << int(MoveBox) << 5 << 0 << QRectF(QPointF(110, 70), QPointF(140, 90)) << QPointF(125, 80) << kRed
                          << QPointF(25, 180);
    // The matrix in edits() maps x to 2x - 10 and y to 2y - 200, so (10, 170)-(40, 190) becomes
    // (10, 140)-(70, 180). The probe (60, 150) lay outside the old box, so red there proves the
    // growth.
    QTest::newRow("resize") << int(ResizeBox) << 5 << 0 << QRectF(QPointF(10, 140), QPointF(70, 180)) << QPointF(60, 150)
                            << kRed << none;
    // Under the turn x becomes 205 - y and y becomes x + 155: corner (10, 170) goes to (35, 165)
    // and (40, 190) to (15, 195). The probe (20, 193) is below the old box and (12, 180) is left
    // of the new one.
    QTest::newRow("rotate") << int(RotateBox) << 5 << 0 << QRectF(QPointF(15, 165), QPointF(35, 195)) << QPointF(20, 193)
                            << kRed << QPointF(12, 180);
    // Half red over white leaves red at 255 and brings green and blue to about 128.
    QTest::newRow("opacity") << int(OpacityBox) << 5 << 0 << QRectF(QPointF(10, 170), QPointF(40, 190)) << QPointF(25, 180)
                             << qRgb(255, 128, 128) << none;
    // With the box gone the line moves up to index 0, so probe 0 now finds the line. Its box is
    // the path's (60, 160)-(90, 190) grown by 2 on each side, half the line width of 4.
    QTest::newRow("delete") << int(DeleteBox) << 4 << 0 << QRectF(QPointF(58, 158), QPointF(92, 192)) << QPointF(75, 175)
                            << kBlue << QPointF(25, 180);
    // The red box painted last: over the line where they meet.
    QTest::newRow("reorder") << int(ReorderBox) << 5 << 4 << QRectF(QPointF(10, 170), QPointF(40, 190)) << QPointF(25, 180)
                             << kRed << none;
    // The probe (135, 85) falls in the image's light half, which is white like the paper, so here
    // the box check proves the new place. The old dark half at (125, 185) turning white proves
    // that the image left.
    QTest::newRow("move image") << int(MoveImage) << 5 << 2 << QRectF(QPointF(120, 80), QPointF(140, 90))
                                << QPointF(135, 85) << kWhite << QPointF(125, 185);
    // A moved line is written after the rest of its text block: it comes back last.
    QTest::newRow("move text") << int(MoveText) << 5 << 4 << QRectF(QPointF(110, 29.25), QPointF(132.78, 42.99)) << none
                               << kWhite << none;
    // Paints given from another object: the box filled blue, the line stroked red.
    QTest::newRow("recolour fill") << int(RecolourFill) << 5 << 0 << QRectF(QPointF(10, 170), QPointF(40, 190))
                                   << QPointF(25, 180) << kBlue << none;
    // Only the paint changes, so the stroke's box has to come back as it was.
    QTest::newRow("recolour stroke") << int(RecolourStroke) << 5 << 1 << QRectF(QPointF(58, 158), QPointF(92, 192))
                                     << QPointF(75, 175) << kRed << none;
    // World takes over index 3. Its box is Hello's moved down by the 15 of the second Td, 29.25 +
    // 15 = 44.25, so the position set up by the removed line must still count for the one after
    // it.
    QTest::newRow("delete text") << int(DeleteText) << 4 << 3 << QRectF(QPointF(10, 44.25), QPointF(36.11, 57.99)) << none
                                 << kWhite << QPointF(13, 38);
}

void TestContentWrite::edits()
{
    QFETCH(int, edit);
    QFETCH(int, count);
    QFETCH(int, probe);
    QFETCH(QRectF, box);
    QFETCH(QPointF, at);
    QFETCH(QRgb, color);
    QFETCH(QPointF, left);
    const QString out = edited(write(document({kContent})), [&](IRichObjectCollection* objects) {
        // The rows address objects by index, so the split into five objects is confirmed before
        // one is picked.
        QCOMPARE(objects->get_Count(), 5u);
        switch (edit) {
        case MoveBox: objects->Item(0)->ApplyTransformation(translate(100, -100)); break;
        case ResizeBox: objects->Item(0)->ApplyTransformation({2, 0, 0, 2, -10, -200}); break;
        case RotateBox: {
            // A quarter turn about the box's centre (25, 180).
            objects->Item(0)->ApplyTransformation({0, 1, -1, 0, 25 + 180, 180 - 25});
            break;
        }
        case OpacityBox: objects->Item(0)->set_Opacity(0.5); break;
        case DeleteBox: objects->Remove(0); break;
        // The target position is one past the last object. The box ends up last, at index 4, where
        // its row looks for it.
        case ReorderBox: objects->Move(0, objects->get_Count()); break;
        case MoveImage: objects->Item(2)->ApplyTransformation(translate(0, -100)); break;
        case MoveText: objects->Item(3)->ApplyTransformation(translate(100, 0)); break;
        case DeleteText: objects->Remove(3); break;
        case RecolourFill: {
            // The casts here and in the next case are unchecked; they rely on objects 0 and 1 of
            // kContent both being vectors.
            auto* box = static_cast<SX::Content::IRichVector*>(objects->Item(0));
            box->put_FillBrush(static_cast<SX::Content::IRichVector*>(objects->Item(1))->get_StrokeBrush());
            break;
        }
        case RecolourStroke: {
            auto* line = static_cast<SX::Content::IRichVector*>(objects->Item(1));
            line->put_StrokeBrush(static_cast<SX::Content::IRichVector*>(objects->Item(0))->get_FillBrush());
            break;
        }
        }
    });
    QVERIFY(!out.isEmpty());
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    QCOMPARE(int(objects->get_Count()), count);
    // The probe index refers to the order in the reopened file, which a reorder, a removal or a
    // moved text line makes different from the index that was edited.
    const Box b = pageBox(objects->Item(unsigned(probe)));
    const double tolerance = 0.5;
    QVERIFY2(std::fabs(b.x0 - box.left()) <= tolerance && std::fabs(b.y0 - box.top()) <= tolerance &&
                 std::fabs(b.x1 - box.right()) <= tolerance && std::fabs(b.y1 - box.bottom()) <= tolerance,
             qPrintable(QStringLiteral("box %1 %2 %3 %4").arg(b.x0).arg(b.y0).arg(b.x1).arg(b.y1)));
    // The pixel alone could come from a paler fill colour; this confirms that the value is read
    // back as opacity.
    if (edit == OpacityBox)
        QCOMPARE(objects->Item(0)->get_Opacity(), 0.5);
    // Both lines are text of similar size, so the string is compared as well to tell which one the
    // probe found.
    if (edit == MoveText || edit == DeleteText) {
        QCOMPARE(text(static_cast<SX::Content::IRichText*>(objects->Item(unsigned(probe)))->get_Text()),
                 edit == MoveText ? QStringLiteral("Hello") : QStringLiteral("World"));
    }
    if (at.x() >= 0)
        QVERIFY2(near(pixel(page.get(), at.x(), at.y()), color), qPrintable(QString::number(pixel(page.get(), at.x(), at.y()), 16)));
    if (left.x() >= 0)
        QVERIFY(near(pixel(page.get(), left.x(), left.y()), kWhite));
}

// Follows one object through being hidden, saved, shown and saved again in the same open document.
// Hiding takes two steps, setting the flag and moving the object off the page, and showing undoes
// both. The two saved files are then judged separately.
void TestContentWrite::hideAndShow()
{
    const QString in = write(document({kContent}));
    QString hidden, shown;
    SX::sx_matrix saved;
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        IRichContent* content = page->GetRichContent(0);
        IRichObject* box = content->get_Objects()->Item(0);
        // Taken before the move. Restoring this matrix later brings the object back exactly,
        // without rounding from an opposite move.
        box->get_Matrix(&saved);
        const Box before = pageBox(box);
        box->set_Flags(box->get_Flags() | SX::dyn_props_locked);
        // Shifts left by the right edge plus one: -(10 + 30 + 1) = -41, which puts the right edge
        // at 40 - 41 = -1.
        box->ApplyTransformation(translate(-(before.x0 + (before.x1 - before.x0) + 1), 0));
        QVERIFY(pageBox(box).x1 < 0);
        hidden = saveChecked(doc.get());
        QVERIFY(!hidden.isEmpty());
        // The flag is model state and survives the save, and the page's wrappers; the geometry is
        // all the file has.
        page.reset();
        page.reset(doc->get_Pages()->Item(0));
        // The same content object comes back after the page wrapper was dropped and fetched again,
        // so the model belongs to the document and not to the wrapper. That is why box can still
        // be used below.
        QCOMPARE(page->GetRichContent(0), content);
        QVERIFY(content->get_HasHiddenObjects());
        box->set_Matrix(saved);
        SX::sx_matrix back;
        box->get_Matrix(&back);
        QCOMPARE(back.m11, saved.m11);
        QCOMPARE(back.dx, saved.dx);
        QCOMPARE(back.dy, saved.dy);
        box->set_Flags(0);
        QVERIFY(!content->get_HasHiddenObjects());
        shown = saveChecked(doc.get());
        QVERIFY(!shown.isEmpty());
    }
    {
        // Hiding does not delete: object 0 is still in the file, only left of the page, where it
        // leaves no mark on the render.
        Ref<SX::PDF::IDocument> doc(open(hidden));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        QVERIFY(pageBox(page->GetRichContent(0)->get_Objects()->Item(0)).x1 < 0);
        QVERIFY(near(pixel(page.get(), 25, 180), kWhite));
    }
    Ref<SX::PDF::IDocument> doc(open(shown));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const Box b = pageBox(page->GetRichContent(0)->get_Objects()->Item(0));
    QVERIFY(std::fabs(b.x0 - 10) < 0.01 && std::fabs(b.y0 - 170) < 0.01);
    QVERIFY(near(pixel(page.get(), 25, 180), kRed));
}

// One row for each kind of object in the test's content. Index 5 is the marked-content group that
// the test appends to kContent.
void TestContentWrite::removalFlagWritten_data()
{
    QTest::addColumn<unsigned>("index");
    QTest::addColumn<int>("richType");
    QTest::newRow("vector") << 0u << int(SX::rich_type_vector);
    QTest::newRow("image") << 2u << int(SX::rich_type_raster);
    QTest::newRow("text") << 3u << int(SX::rich_type_text);
    QTest::newRow("group") << 5u << int(SX::rich_type_group);
}

// The removal flag comes back when the written file is read again, also after a second save of
// the same document, and goes with the flag; an object the file itself keeps left of the page
// (index 6) never gets it.
void TestContentWrite::removalFlagWritten()
{
    QFETCH(unsigned, index);
    QFETCH(int, richType);
    // Adds a green box in a marked-content group as object 5, and a box from x = -50 to -20 as
    // object 6. The latter looks just like a hidden object by its position, so position alone must
    // not bring the flag back.
    const QByteArray content = kContent + "/Span BMC\nq\n0 1 0 rg\n200 10 20 20 re\nf\nQ\nEMC\n"
                                          "q\n0 1 0 rg\n-50 10 30 20 re\nf\nQ\n";
    const QString in = write(document({content}));
    // The rich types of the objects read back with the flag, and how many lie left of the page.
    auto flaggedAfterReopen = [](const QString& path, int* leftOfPage) {
        Ref<SX::PDF::IDocument> doc(open(path));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
        QList<int> flagged;
        *leftOfPage = 0;
        // Collects types and not indices, because a moved text line can come back at another
        // index.
        for (unsigned i = 0; i < objects->get_Count(); ++i) {
            if (objects->Item(i)->get_Flags() & SX::dyn_props_locked)
                flagged << objects->Item(i)->get_RichType();
            *leftOfPage += pageBox(objects->Item(i)).x1 < 0 ? 1 : 0;
        }
        return flagged;
    };
    Ref<SX::PDF::IDocument> doc(open(in));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObject* object = page->GetRichContent(0)->get_Objects()->Item(index);
    QCOMPARE(object->get_RichType(), richType);
    SX::sx_matrix saved;
    object->get_Matrix(&saved);
    const Box before = pageBox(object);
    object->set_Flags(object->get_Flags() | SX::dyn_props_locked);
    // The right edge lands at -1 whatever the object's size, clear of the page.
    object->ApplyTransformation(translate(-(before.x1 + 1), 0));
    int left = 0;
    const QString first = saveChecked(doc.get());
    QVERIFY(!first.isEmpty());
    // Comparing the whole list also proves that no other object picked up the flag.
    QCOMPARE(flaggedAfterReopen(first, &left), QList<int>{richType});
    // Two objects lie left of the page: the hidden one and the box that was there from the start.
    QCOMPARE(left, 2);
    // Saved again from the stream the first save wrote.
    const QString second = saveChecked(doc.get());
    QVERIFY(!second.isEmpty());
    QCOMPARE(flaggedAfterReopen(second, &left), QList<int>{richType});
    QCOMPARE(left, 2);
    object->set_Matrix(saved);
    // Clears this one bit and leaves other flags alone. The matrix is restored as well, since the
    // flag by itself does not move the object back.
    object->set_Flags(object->get_Flags() & ~unsigned(SX::dyn_props_locked));
    const QString shown = saveChecked(doc.get());
    QVERIFY(!shown.isEmpty());
    QCOMPARE(flaggedAfterReopen(shown, &left), QList<int>{});
    // Only the box that the file itself keeps off the page is left.
    QCOMPARE(left, 1);
    // Back where it was.
    Ref<SX::PDF::IDocument> reopened(open(shown));
    Ref<SX::PDF::IPage> p(reopened->get_Pages()->Item(0));
    IRichObjectCollection* objects = p->GetRichContent(0)->get_Objects();
    // Searches by type and top left corner, since the index may have changed. The corner is needed
    // for text, of which the page has two lines.
    bool found = false;
    for (unsigned i = 0; i < objects->get_Count(); ++i) {
        const Box b = pageBox(objects->Item(i));
        found = found || (objects->Item(i)->get_RichType() == richType && std::fabs(b.x0 - before.x0) < 0.01 &&
                          std::fabs(b.y0 - before.y0) < 0.01);
    }
    QVERIFY(found);
}

// Edits the second of two identical pages, so an event that always named page 0 would be noticed.
void TestContentWrite::changeMarksAndEvents()
{
    const QString in = write(document({kContent, kContent}));
    Ref<SX::PDF::IDocument> doc(open(in));
    EventLog log;
    doc->set_EventSink(&log);
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(1));
    IRichContent* content = page->GetRichContent(0);
    QVERIFY(!content->get_Modified());
    // Rendering before the edit gives the page something to cache. Without it, the render after
    // the edit could not show whether an old result was thrown away.
    const QRgb before = pixel(page.get(), 25, 180);
    content->get_Objects()->Item(0)->ApplyTransformation(translate(100, -100));
    QVERIFY(content->get_Modified());
    // The log keeps event types and page numbers in parallel lists, so an index found in one is
    // valid in the other. The page event has to come before the first document event.
    const int upd = log.types.indexOf(SX::doc_event_upd_rc_page);
    QVERIFY(upd >= 0);
    QCOMPARE(log.pages[upd], 1);
    QVERIFY(log.types.indexOf(SX::doc_event_mod_doc) > upd);
    // The page's display list was dropped: the next render shows the change.
    QVERIFY(near(before, kRed));
    QVERIFY(near(pixel(page.get(), 25, 180), kWhite));
    QVERIFY(!saveChecked(doc.get()).isEmpty());
    // Saving clears the mark, so Modified means changed since the last save.
    QVERIFY(!content->get_Modified());
    // The log is declared after the document and so is destroyed before it. The sink is detached
    // here so that the document does not keep a pointer to a dead object.
    doc->set_EventSink(nullptr);
}

// Renders a page, forces it to be written from the model without a net change, and compares the
// two renders byte by byte. The saved file must then split into as many objects as before, so
// nothing was lost, merged or added on the way.
void TestContentWrite::regenerateRendersTheSame()
{
    // Clips nested in clips, a clip that also paints, a shading in an even-odd clip, an inline
    // image, a form XObject and text.
    const QByteArray content = "q 0 0 290 190 re W n\n"
                               "q 10 10 100 80 re W n 0.5 0 0 rg 0 0 200 100 re f 0 0 1 rg 20 20 40 40 re W f "
                               "0 1 0 rg 0 0 60 60 re f Q\n"
                               "q 120 10 m 200 10 l 160 90 l h W* n /Sh0 sh Q\n"
                               "q 30 0 0 20 220 20 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x01\x01\x01\xff\x01\x01\x01\xff\xff\xff\x01 EI Q\n"
                               "q 1 0 0 1 20 110 cm /Fm0 Do Q\n"
                               "Q\n"
                               "BT /F1 14 Tf 120 150 Td (Same) Tj ET\n";
    const QByteArray shading =
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [120 0 200 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    // The length of 26 counts the operators with the first newline; the second newline is the line
    // break before endstream. If the operators change, the length has to change with them.
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Length 26 >>\nstream\n"
                            "0 0.5 0 rg 0 0 40 30 re f\n\nendstream";
    const QString in = write(document({content}, "/Fm0 OBJ1 >> /Shading << /Sh0 OBJ0", {shading, form}));
    Ref<SX::PDF::IDocument> doc(open(in));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    // Must be taken before the first Move, while the page still shows the content stream as it was
    // read.
    Ref<SX::Graphics::IBitmapData> before(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    const unsigned count = objects->get_Count();
    QVERIFY(count >= 6);
    // Moving an object there and back changes the order twice: the page is written from the model.
    try {
        // Engine exceptions are thrown as pointers that QtTest cannot describe, so they are caught
        // here and their message becomes the test failure.
        objects->Move(0, 1);
        objects->Move(1, 0);
    } catch (SX::IException* e) {
        QFAIL(qPrintable(QString::fromWCharArray(e->get_Message())));
    }
    Ref<SX::Graphics::IBitmapData> after(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    QCOMPARE(after->get_Width(), before->get_Width());
    // Counts channel bytes and not pixels, so one badly differing pixel can add several. A byte
    // counts only when it is off by more than 64, and each bitmap is walked with its own stride.
    int differ = 0;
    for (unsigned y = 0; y < before->get_Height(); ++y) {
        const unsigned char* a = before->get_Bits() + y * before->get_Stride();
        const unsigned char* b = after->get_Bits() + y * after->get_Stride();
        for (unsigned x = 0; x < before->get_Width() * 4; ++x)
            if (std::abs(int(a[x]) - int(b[x])) > 64)
                ++differ;
    }
    // Anti-aliasing only: a few edge pixels.
    QVERIFY2(differ < 40, qPrintable(QString::number(differ)));
    const QString out = saveChecked(doc.get());
    QVERIFY(!out.isEmpty());
    Ref<SX::PDF::IDocument> again(open(out));
    Ref<SX::PDF::IPage> p2(again->get_Pages()->Item(0));
    QCOMPARE(p2->GetRichContent(0)->get_Objects()->get_Count(), count);
}

// Compares operators and not pixels: an edit may change only what belongs to the edited objects,
// and the rest must come through as it was written.
void TestContentWrite::patchKeepsUntouchedOperators()
{
    const QString out = edited(write(document({kContent})), [&](IRichObjectCollection* objects) {
        // Removing object 1 first leaves the box at index 0. The page move of (5, 0) becomes "1 0
        // 0 1 5 0 cm" in the PDF, because the y flip does not affect x.
        objects->Remove(1);
        objects->Item(0)->ApplyTransformation(translate(5, 0));
    });
    QVERIFY(!out.isEmpty());
    const QByteArray plain = uncompressed(out);
    // An empty result would satisfy the check below that the line's path is absent, so it is ruled
    // out first.
    QVERIFY(!plain.isEmpty());
    // The moved box keeps its own operators inside its wrapping; the line is gone; the rest as read.
    QVERIFY(plain.contains("q\n1 0 0 1 5 0 cm\n1 0 0 rg\n10 10 30 20 re\nf\nQ\nQ\n"));
    QVERIFY(!plain.contains("60 10 m"));
    // Only the path and its painting operator are removed. The colour, the width and the q and Q
    // around them stay, so the state and its nesting are the same for what follows.
    QVERIFY(plain.contains("q\n0 0 1 RG\n4 w\nQ\n"));
    QVERIFY(plain.contains("q\n20 0 0 10 120 10 cm\n/Im0 Do\nQ\n"));
    QVERIFY(plain.contains("BT\n/F1 10 Tf\n10 160 Td\n(Hello) Tj\n0 -15 Td\n(World) Tj\nET\n"));
}

void TestContentWrite::undoneTextEditKeepsOperators_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("undone"); // false: the edit stays
    QTest::newRow("word typed again") << 0 << true;
    QTest::newRow("moved there and back") << 1 << true;
    QTest::newRow("removed and put back") << 2 << true;
    // The counterpart to the others: real new text must not be written with the old operators,
    // which shows that the byte search can tell the two cases apart.
    QTest::newRow("word typed over") << 0 << false;
}

// A kerned line that was edited and then given back what it had is written with its own
// operators again: the same glyph positions, not those of a new layout.
void TestContentWrite::undoneTextEditKeepsOperators()
{
    QFETCH(int, edit);
    QFETCH(bool, undone);
    // Numbers in a TJ array move the next glyph back by thousandths of the font size. At size 10,
    // -333 opens a gap of 3.33, which the model reads as a space, and 28 pulls "orld" 0.28 closer
    // to the w. Laying the text out anew would lose such offsets.
    const QByteArray shown = "[(Hello)-333(w)28(orld)] TJ";
    const QString in = write(document({"BT\n/F1 10 Tf\n10 160 Td\n" + shown + "\nET\n"}));
    Box before{}, after{};
    const QString out = edited(in, [&](IRichObjectCollection* objects) {
        auto* line = static_cast<SX::Content::IRichText*>(objects->Item(0));
        before = pageBox(line);
        if (edit == 0) {
            // Hello takes positions 0 to 4 and the gap counts as the space at 5, so the second
            // word is the five characters from position 6. The replacement "there" is just as
            // long, so only the letters differ.
            line->RemoveText(6, 5);
            line->InsertText(6, undone ? L"world" : L"there", 0);
        } else if (edit == 1) {
            line->ApplyTransformation(translate(5, 0));
            line->ApplyTransformation(translate(-5, 0));
        } else {
            // Setting and clearing the flag stands for a removal that was undone; the object is
            // not moved, as the geometry is not the point here.
            line->set_Flags(SX::dyn_props_locked);
            line->set_Flags(0);
        }
        after = pageBox(line);
    });
    QVERIFY(!out.isEmpty());
    // The original array must be in the file exactly when the edit was undone.
    QCOMPARE(uncompressed(out).contains(shown), undone);
    // Both boxes come from the model during the edit, not from the file. An equal right edge shows
    // that the kerning was restored with the letters. Without the undo the other word has its own
    // width, so nothing is compared.
    if (undone)
        QVERIFY2(std::fabs(after.x1 - before.x1) < 1e-6, qPrintable(QStringLiteral("%1 %2").arg(before.x1).arg(after.x1)));
}

void TestContentWrite::quotedLinesKeepPositions_data()
{
    QTest::addColumn<int>("removed");
    QTest::newRow("line before a quote") << 0;
    QTest::newRow("quote line") << 1;
}

// The ' operator moves down a line before it shows its text, and \" also sets word and character
// spacing. Dropping such an operator whole would drop the move too. With a leading of 14 the lines
// stand at PDF y 160, 146, 132 and 118; if Second took its step along, Third would rise to 146.
void TestContentWrite::quotedLinesKeepPositions()
{
    QFETCH(int, removed);
    const QByteArray content = "BT /F1 10 Tf 14 TL 10 160 Td (First) Tj (Second) ' 3 1 (Third) \" (Fourth) ' ET\n";
    const QString in = write(document({content}));
    // Measured before the removal. The removed line's entry is taken out later, so index i then
    // means the same line here and in the reopened file.
    QList<Box> boxes;
    QString out;
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
        QCOMPARE(objects->get_Count(), 4u);
        for (unsigned i = 0; i < 4; ++i)
            boxes.append(pageBox(objects->Item(i)));
        objects->Remove(unsigned(removed));
        out = saveChecked(doc.get());
        QVERIFY(!out.isEmpty());
    }
    boxes.removeAt(removed);
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    QCOMPARE(objects->get_Count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const Box b = pageBox(objects->Item(i));
        // The right edge is compared too, because a lost word or character spacing would change a
        // line's width and not its start.
        QVERIFY2(std::fabs(b.x0 - boxes[int(i)].x0) < 0.01 && std::fabs(b.y0 - boxes[int(i)].y0) < 0.01 &&
                     std::fabs(b.x1 - boxes[int(i)].x1) < 0.01,
                 qPrintable(QStringLiteral("line %1 at %2 %3").arg(i).arg(b.x0).arg(b.y0)));
    }
}

// A path can paint and set the clip at once. When its painter moves away, the clip has to stay
// behind: blue may show only where its square meets the old red one, on the page (50, 120)-(80,
// 150). The last probe (100, 100) is inside the full blue square but outside that clip.
void TestContentWrite::clipPainterDetached()
{
    // The red square also sets the clip the blue square is painted in.
    const QByteArray content = "q\n1 0 0 rg\n20 20 60 60 re\nW\nf\n0 0 1 rg\n50 50 100 100 re\nf\nQ\n";
    const QString out = edited(write(document({content})), [&](IRichObjectCollection* objects) {
        QCOMPARE(objects->get_Count(), 2u);
        objects->Item(0)->ApplyTransformation(translate(180, 0));
    });
    QVERIFY(!out.isEmpty());
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    QVERIFY(near(pixel(page.get(), 230, 170), kRed));   // the red square, moved
    QVERIFY(near(pixel(page.get(), 30, 170), kWhite));  // where it was
    QVERIFY(near(pixel(page.get(), 60, 140), kBlue));   // blue inside the clip
    QVERIFY(near(pixel(page.get(), 100, 100), kWhite)); // still clipped outside it
}

// An image drawn inside a clip of its own rectangle, and two images inside one clip over both
// (page (60, 160)-(140, 180)): the image's dark half is at page (100, 160)-(120, 180).
const QByteArray kOwnClip = "q 100 20 40 20 re W* n\nq 40 0 0 20 100 20 cm\n/Im0 Do\nQ\nQ\n";
// The first image covers page x 60 to 100 and the second 100 to 140, so the second one's dark half
// lies where the single image of kOwnClip has it and the rows can share probe points.
const QByteArray kSharedClip = "q 60 20 80 20 re W n\nq 40 0 0 20 60 20 cm\n/Im0 Do\nQ\n"
                               "q 40 0 0 20 100 20 cm\n/Im0 Do\nQ\nQ\n";

void TestContentWrite::clippedImages_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("item");
    QTest::addColumn<SX::sx_matrix>("change"); // page space; the zero matrix removes the image
    QTest::addColumn<bool>("regenerate");      // the page written from the model
    QTest::addColumn<QPointF>("dark");         // where the image's dark half is now
    QTest::addColumn<QPointF>("white");        // where it was
    // A zero matrix would be no use as a change, so it can stand for removal without one more
    // column.
    const SX::sx_matrix remove{0, 0, 0, 0, 0, 0};
    // Its own clip moves, scales and turns with it.
    QTest::newRow("own clip: moved") << kOwnClip << 0 << translate(100, -100) << false << QPointF(210, 70) << QPointF(110, 170);
    // The image (100, 160)-(140, 180) becomes (100, 160)-(180, 200). The probe (130, 195) is below
    // the old clip, so it is dark only if the clip was scaled too.
    QTest::newRow("own clip: scaled") << kOwnClip << 0 << SX::sx_matrix{2, 0, 0, 2, -100, -160} << false << QPointF(130, 195)
                                      << QPointF(-1, -1);
    // x becomes 290 - y and y becomes x + 50, giving (110, 150)-(130, 190) with the dark half on
    // top, y 150 to 170. The probe (120, 153) is above the old clip, which ended at y 160.
    QTest::newRow("own clip: turned") << kOwnClip << 0 << SX::sx_matrix{0, 1, -1, 0, 290, 50} << false << QPointF(120, 153)
                                      << QPointF(105, 175);
    QTest::newRow("own clip: moved, page rewritten") << kOwnClip << 0 << translate(100, -100) << true << QPointF(210, 70)
                                                     << QPointF(110, 170);
    QTest::newRow("own clip: removed") << kOwnClip << 0 << remove << false << QPointF(-1, -1) << QPointF(110, 170);
    // A shared clip stays for the other image; the moved one is drawn outside it.
    QTest::newRow("shared clip: moved") << kSharedClip << 1 << translate(100, -100) << false << QPointF(210, 70)
                                        << QPointF(110, 170);
    QTest::newRow("shared clip: moved, page rewritten") << kSharedClip << 1 << translate(100, -100) << true << QPointF(210, 70)
                                                        << QPointF(110, 170);
    // The probe (110, 178) is in the dark half both before and after the shift of 5, so this row
    // checks that the image is still painted.
    QTest::newRow("shared clip: moved inside it") << kSharedClip << 1 << translate(0, 5) << false << QPointF(110, 178)
                                                  << QPointF(-1, -1);
    // The dark probe at (70, 170) belongs to the other image, which has to survive the removal.
    QTest::newRow("shared clip: removed") << kSharedClip << 1 << remove << false << QPointF(70, 170) << QPointF(110, 170);
}

void TestContentWrite::clippedImages()
{
    QFETCH(QByteArray, content);
    QFETCH(int, item);
    QFETCH(SX::sx_matrix, change);
    QFETCH(bool, regenerate);
    QFETCH(QPointF, dark);
    QFETCH(QPointF, white);
    // Both values are needed: the quarter turn also has m11 = 0, but its m12 is 1.
    const bool removing = change.m11 == 0 && change.m12 == 0;
    // A box after them, for an order to change.
    const QString out = edited(write(document({content + "q 1 0 0 rg 200 150 20 20 re f Q\n"})), [&](IRichObjectCollection* objects) {
        // The order changes and is set back, which has the page written from the model before the
        // real edit is made. The red box appended above gives the single image something to change
        // places with.
        if (regenerate) {
            objects->Move(0, 1);
            objects->Move(1, 0);
        }
        if (removing)
            objects->Remove(unsigned(item));
        else
            objects->Item(unsigned(item))->ApplyTransformation(change);
    });
    QVERIFY(!out.isEmpty());
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    // The value of the image's first sample, as document() writes it.
    const QRgb darkGrey = qRgb(0x10, 0x10, 0x10);
    if (dark.x() >= 0)
        QVERIFY2(near(pixel(page.get(), dark.x(), dark.y()), darkGrey),
                 qPrintable(QString::number(pixel(page.get(), dark.x(), dark.y()), 16)));
    if (white.x() >= 0)
        QVERIFY(near(pixel(page.get(), white.x(), white.y()), kWhite));
    // A removed image takes its own clip along; a shared one stays.
    if (removing)
        QCOMPARE(uncompressed(out).contains(" re\nW"), content == kSharedClip);
}

// A resource name belongs to one page, so a copy put on another page needs its image or font
// entered there under a new name. The box uses no resource, and its empty name skips that check.
void TestContentWrite::insertCopy_data()
{
    QTest::addColumn<int>("targetPage");
    QTest::addColumn<int>("source");
    QTest::addColumn<QByteArray>("renamed");
    QTest::newRow("box, same page") << 0 << 0 << QByteArray();
    QTest::newRow("image, other page") << 1 << 2 << QByteArray("/SxIm1");
    QTest::newRow("text, other page") << 1 << 3 << QByteArray("/SxF1");
}

// Copies an object through its trunk to the same or another page, moves the copy and checks it
// after a save. The copy must be a separate object: it is appended last, has its own flags and
// moves without the source.
void TestContentWrite::insertCopy()
{
    QFETCH(int, targetPage);
    QFETCH(int, source);
    QFETCH(QByteArray, renamed);
    const QString in = write(document({kContent, "q 0 1 0 rg 200 10 50 50 re f Q\n"}));
    QString out;
    Box original;
    unsigned countAfter = 0;
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> from(doc->get_Pages()->Item(0));
        Ref<SX::PDF::IPage> to(doc->get_Pages()->Item(unsigned(targetPage)));
        IRichObject* object = from->GetRichContent(0)->get_Objects()->Item(unsigned(source));
        // Measured on the source; the copy has to start from this same place, also on the other
        // page.
        original = pageBox(object);
        // A hidden object's copy starts visible.
        object->set_Flags(SX::dyn_props_locked);
        Ref<SX::Content::IObjectTrunk> trunk(object->GetTrunk());
        IRichObjectCollection* objects = to->GetRichContent(0)->get_Objects();
        Ref<SX::Content::IObjectTrunk> copy(objects->InsertCopy(trunk.get()));
        QVERIFY(copy && copy->Exists());
        IRichObject* made = copy->GetTargetObject();
        QCOMPARE(made->get_Flags(), 0u);
        QCOMPARE(made->get_RichType(), object->get_RichType());
        QCOMPARE(objects->IndexOf(made), int(objects->get_Count()) - 1);
        // Moved clear of the source on the same page.
        made->ApplyTransformation(translate(0, -100));
        // Counted after the insertion, 6 on the first page or 2 on the second, so countAfter - 1
        // is the index of the copy in the reopened file.
        countAfter = objects->get_Count();
        out = saveChecked(doc.get());
        QVERIFY(!out.isEmpty());
    }
    if (!renamed.isEmpty())
        QVERIFY(uncompressed(out).contains(renamed));
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(unsigned(targetPage)));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    QCOMPARE(objects->get_Count(), countAfter);
    const Box b = pageBox(objects->Item(countAfter - 1));
    // Text gets a wider margin than the box and the image.
    const double tolerance = source == 3 ? 1.0 : 0.05;
    QVERIFY2(std::fabs(b.x0 - original.x0) < tolerance && std::fabs(b.y0 - (original.y0 - 100)) < tolerance &&
                 std::fabs(b.x1 - original.x1) < tolerance,
             qPrintable(QStringLiteral("%1 %2 %3").arg(b.x0).arg(b.y0).arg(b.x1)));
    if (source == 3)
        QCOMPARE(text(static_cast<SX::Content::IRichText*>(objects->Item(countAfter - 1))->get_Text()), QStringLiteral("Hello"));
    // The copy of the red box lies at (10, 70)-(40, 90), 100 above the source, so (25, 80) is
    // inside it.
    if (source == 0)
        QVERIFY(near(pixel(page.get(), 25, 80), kRed));
}

void TestContentWrite::compositeEdit_data()
{
    QTest::addColumn<bool>("shared"); // drawn twice on this page and on a second page
    QTest::newRow("used twice") << true;
    QTest::newRow("used once") << false;
}

// Edits an object inside a form XObject. The form's operators are stored once however often it is
// drawn, so an edit meant for one placement must not show in the others.
void TestContentWrite::compositeEdit()
{
    QFETCH(bool, shared);
    // The length of 24 includes the newline after the last operator and has to follow any change
    // to them.
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Length 24 >>\nstream\n"
                            "1 0 0 rg 0 0 20 20 re f\n\nendstream";
    const QByteArray once = "q 1 0 0 1 10 10 cm /Fm0 Do Q\n";
    const QByteArray twice = once + "q 1 0 0 1 110 10 cm /Fm0 Do Q\n";
    const QString in = write(shared ? document({twice, twice}, "/Fm0 OBJ0", {form}) : document({once}, "/Fm0 OBJ0", {form}));
    const QString out = edited(in, [&](IRichObjectCollection* objects) {
        QCOMPARE(objects->get_Count(), shared ? 2u : 1u);
        auto* first = static_cast<SX::Content::IRichComposite*>(objects->Item(0));
        // The square shows at (10, 170)-(30, 190) and moves to (30, 150)-(50, 170). The form's box
        // covers (10, 140)-(60, 190) on the page, so the moved square is not cut.
        IRichObject* square = first->get_Content()->get_Objects()->Item(0);
        // Within the form's box, which clips what the form draws.
        square->ApplyTransformation(translate(20, -20));
    });
    QVERIFY(!out.isEmpty());
    // Only a form drawn elsewhere too is copied for this placement.
    QCOMPARE(uncompressed(out).contains("/SxFm1"), shared);
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    // The objects of a form report their boxes in page space with the placement included, so the
    // two placements of one form give different boxes.
    auto box = [&](unsigned i) {
        return pageBox(static_cast<SX::Content::IRichComposite*>(objects->Item(i))->get_Content()->get_Objects()->Item(0));
    };
    QVERIFY(std::fabs(box(0).x0 - 30) < 0.01 && std::fabs(box(0).y0 - 150) < 0.01);
    QVERIFY(near(pixel(page.get(), 40, 160), kRed));
    QVERIFY(near(pixel(page.get(), 15, 185), kWhite));
    if (!shared)
        return;
    QCOMPARE(objects->get_Count(), 2u);
    // The second placement still draws the square where it was, through the unedited form.
    QVERIFY(std::fabs(box(1).x0 - 110) < 0.01 && std::fabs(box(1).y0 - 170) < 0.01);
    QVERIFY(near(pixel(page.get(), 120, 180), kRed));
    // The other page draws the form as it was.
    Ref<SX::PDF::IPage> other(doc->get_Pages()->Item(1));
    QVERIFY(near(pixel(other.get(), 15, 185), kRed));
    QVERIFY(near(pixel(other.get(), 40, 160), kWhite));
}

// Builds its file by hand, because document() gives a page one content stream. After an edit the
// page must refer to a single stream that holds both boxes, the unedited one from the first stream
// included.
void TestContentWrite::arrayOfStreamsBecomesOne()
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    // An operator split across the two streams: they are one content.
    const int first = b.addStream(QByteArray(), "q 1 0 0 rg 10 10");
    // Starts with the operands that complete the "10 10" of the first stream. The break falls
    // between two numbers, so joining the streams with white space gives a valid rectangle.
    const int second = b.addStream(QByteArray(), "30 20 re f Q q 0 0 1 rg 100 10 30 20 re f Q");
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents [" +
                           PdfBuild::ref(first) + " " + PdfBuild::ref(second) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    const QString out = edited(write(b.build(catalog)), [&](IRichObjectCollection* objects) {
        QCOMPARE(objects->get_Count(), 2u);
        objects->Item(1)->ApplyTransformation(translate(0, -100));
    });
    QVERIFY(!out.isEmpty());
    QVERIFY(!uncompressed(out).contains("/Contents ["));
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> p(doc->get_Pages()->Item(0));
    QCOMPARE(p->GetRichContent(0)->get_Objects()->get_Count(), 2u);
    QVERIFY(near(pixel(p.get(), 25, 180), kRed));
    // The blue box goes from (100, 170)-(130, 190) to (100, 70)-(130, 90); the next probe makes
    // sure that it is no longer at its old place.
    QVERIFY(near(pixel(p.get(), 115, 80), kBlue));
    QVERIFY(near(pixel(p.get(), 115, 180), kWhite));
}

// Saves one open document twice, with a different way of writing each time: first a reorder that
// has the page written from the model, then a single move that is patched into the stream the
// first save produced. The two are told apart by how the line's state operators are laid out.
void TestContentWrite::patchAgainAfterSave()
{
    const QString in = write(document({kContent}));
    Ref<SX::PDF::IDocument> doc(open(in));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    // The box goes last, so the order becomes line, image, Hello, World, box, and index 3 in the
    // edit further down is World.
    objects->Move(0, objects->get_Count());
    const QString first = saveChecked(doc.get());
    QVERIFY(!first.isEmpty());
    // Written from the model: operators as the engine writes objects on their own.
    QVERIFY(uncompressed(first).contains("4 w 0 J 0 j 10 M [] 0 d\n"));
    // After the save, that stream is what edits patch: the untouched line passes through operator by operator.
    objects->Item(3)->ApplyTransformation(translate(100, 0));
    const QString second = saveChecked(doc.get());
    QVERIFY(!second.isEmpty());
    const QByteArray plain = uncompressed(second);
    // The same state operators as after the first save, now one on each line. Had the page been
    // written from the model again, they would share a line as before.
    QVERIFY(plain.contains("0 0 1 RG\n4 w\n0 J\n0 j\n10 M\n[] 0 d\n"));
    Ref<SX::PDF::IDocument> again(open(second));
    Ref<SX::PDF::IPage> p(again->get_Pages()->Item(0));
    IRichObjectCollection* read = p->GetRichContent(0)->get_Objects();
    QCOMPARE(read->get_Count(), 5u);
    // The box is still last, so the second save started from the reordered page and not from the
    // file that was opened.
    QCOMPARE(read->Item(4)->get_RichType(), int(SX::rich_type_vector));
    QVERIFY(near(pixel(p.get(), 25, 180), kRed));
}

// The page changes made between taking the model and using it; the expected boxes for them are in
// the data rows.
enum GeometryChange { Rotate90, Rotate270, CropMoved, MediaMoved, RotateAndBack };

void TestContentWrite::pageGeometryChange_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("held");    // the model taken before the change is used, not asked for again
    QTest::addColumn<QRectF>("red");   // the red box in the new page space
    QTest::addColumn<QRectF>("green"); // the green box inside a marked-content group
    QTest::addColumn<QPointF>("move"); // a move of the red box in the new page space
    // Page 300 x 200, red box at PDF (10, 10)-(40, 30), green one at PDF (200, 150)-(220, 170).
    const struct {
        const char* name;
        GeometryChange change;
        QRectF red, green;
        QPointF move;
    } rows[] = {
        // Turned clockwise: PDF (x, y) shows at (y, x).
        {"rotated 90", Rotate90, QRectF(QPointF(10, 10), QPointF(30, 40)), QRectF(QPointF(150, 200), QPointF(170, 220)),
         QPointF(50, 60)},
        // PDF (x, y) shows at (200 - y, 300 - x).
        {"rotated 270", Rotate270, QRectF(QPointF(170, 260), QPointF(190, 290)), QRectF(QPointF(30, 80), QPointF(50, 100)),
         QPointF(-60, -50)},
        // Crop box (5, 5)-(255, 185): PDF (x, y) shows at (x - 5, 185 - y).
        {"crop box moved", CropMoved, QRectF(QPointF(5, 155), QPointF(35, 175)), QRectF(QPointF(195, 15), QPointF(215, 35)),
         QPointF(100, -50)},
        // Media box (-20, -10)-(300, 200): PDF (x, y) shows at (x + 20, 200 - y).
        {"media box moved", MediaMoved, QRectF(QPointF(30, 170), QPointF(60, 190)), QRectF(QPointF(220, 30), QPointF(240, 50)),
         QPointF(100, -60)},
        // Turned and set back, as an undo does.
        {"rotated and back", RotateAndBack, QRectF(QPointF(10, 170), QPointF(40, 190)),
         QRectF(QPointF(200, 30), QPointF(220, 50)), QPointF(100, -60)},
    };
    for (const auto& r : rows)
        for (const bool held : {true, false})
            QTest::newRow(qPrintable(QString::fromLatin1(r.name) + (held ? QStringLiteral(", held") : QStringLiteral(", asked again"))))
                << int(r.change) << held << r.red << r.green << r.move;
}

// Changes the page's rotation or boxes while its model is in use. Page space changes with them, so
// boxes, hit tests, the matrix to PDF space and renders must agree on the new one, while flags and
// earlier edits survive. A further move is then given in the new space, saved and checked in a new
// document.
void TestContentWrite::pageGeometryChange()
{
    QFETCH(int, change);
    QFETCH(bool, held);
    QFETCH(QRectF, red);
    QFETCH(QRectF, green);
    QFETCH(QPointF, move);
    auto within = [](const Box& b, const QRectF& r) {
        return std::fabs(b.x0 - r.left()) < 0.01 && std::fabs(b.y0 - r.top()) < 0.01 && std::fabs(b.x1 - r.right()) < 0.01 &&
               std::fabs(b.y1 - r.bottom()) < 0.01;
    };
    auto show = [](const Box& b) { return QStringLiteral("box %1 %2 %3 %4").arg(b.x0).arg(b.y0).arg(b.x1).arg(b.y1); };
    // The topmost object a click at p finds.
    auto hit = [](IRichContent* c, const QPointF& p) -> IRichObject* {
        // The search is set up by FindAtPoint and read by FindNext, which gives a handle whose
        // target is the object, or null when nothing is there. The object is returned as a plain
        // pointer, to be compared with those of the model.
        SX::Content::IObjectFinder* finder = c->CreateObjectFinder();
        finder->FindAtPoint({p.x(), p.y()}, SX::find_opt_reverse_find);
        Ref<SX::IRefObject> first(finder->FindNext());
        return first ? static_cast<SX::Content::IObjectTrunk*>(first.get())->GetTargetObject() : nullptr;
    };
    const QString in = write(document({kContent + "/Span <</MCID 0>> BDC\n0 1 0 rg\n200 150 20 20 re\nf\nEMC\n"}));
    const QRectF moved = red.translated(move);
    QString out;
    {
        Ref<SX::PDF::IDocument> doc(open(in));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        IRichContent* before = page->GetRichContent(0);
        // Model state that must outlive the change: a hidden object, an edit made before it.
        before->get_Objects()->Item(1)->set_Flags(SX::dyn_props_locked);
        before->get_Objects()->Item(2)->ApplyTransformation(translate(0, -100));
        // Searching once in the old page space means that the later searches would expose anything
        // kept from it.
        QCOMPARE(hit(before, QPointF(25, 180)), before->get_Objects()->Item(0));
        if (!held)
            page.reset(doc->get_Pages()->Item(0));
        switch (change) {
        case Rotate90: page->set_Rotation(90); break;
        case Rotate270: page->set_Rotation(270); break;
        // The last two values are a width and a height, not a corner: 5 + 250 = 255 and 5 + 180 =
        // 185. The media box below works alike, with -20 + 320 = 300 and -10 + 210 = 200.
        case CropMoved: page->SetCropBox(5, 5, 250, 180); break;
        case MediaMoved: page->SetMediaBox(-20, -10, 320, 210); break;
        case RotateAndBack:
            page->set_Rotation(90);
            page->set_Rotation(0);
            break;
        }
        IRichContent* c = held ? before : page->GetRichContent(0);
        // The model is updated in place, so pointers taken before the change stay valid and asking
        // again gives the same object.
        QCOMPARE(c, before);
        IRichObject* box = c->get_Objects()->Item(0);
        // The group is the sixth object; the green box is its first child and is not in the page's
        // own list. Checking it shows that the change reaches nested objects too.
        IRichObject* inGroup = static_cast<SX::Content::IRichGroup*>(c->get_Objects()->Item(5))->get_Children()->Item(0);
        QVERIFY2(within(pageBox(box), red), qPrintable(show(pageBox(box))));
        QVERIFY2(within(pageBox(inGroup), green), qPrintable(show(pageBox(inGroup))));
        QCOMPARE(hit(c, red.center()), box);
        QCOMPARE(hit(c, green.center()), inGroup);
        // Page space to PDF space: the box's centre is where the file has it.
        SX::sx_matrix toPdf;
        c->get_Matrix(&toPdf);
        // Putting a move to the point in front of the matrix leaves the mapped point in dx and dy.
        // Turned by 90 the centre is (20, 25) on the page, and it must map to (25, 20), the middle
        // of PDF (10, 10)-(40, 30).
        const SX::sx_matrix at = then(translate(red.center().x(), red.center().y()), toPdf);
        const SX::sx_point pdf{at.dx, at.dy};
        QVERIFY(std::fabs(pdf.x - 25) < 0.01 && std::fabs(pdf.y - 20) < 0.01);
        QVERIFY(near(pixel(page.get(), red.center().x(), red.center().y()), kRed));
        QCOMPARE(c->get_Objects()->Item(1)->get_Flags(), unsigned(SX::dyn_props_locked));
        QVERIFY(c->get_HasHiddenObjects());

        // The offset is read in the page space of now. With the page turned by 90, (50, 60) takes
        // the box from (10, 10)-(30, 40) to (60, 70)-(80, 100).
        box->ApplyTransformation(translate(move.x(), move.y()));
        QVERIFY2(within(pageBox(box), moved), qPrintable(show(pageBox(box))));
        QCOMPARE(hit(c, moved.center()), box);
        QVERIFY(near(pixel(page.get(), moved.center().x(), moved.center().y()), kRed));
        QVERIFY(near(pixel(page.get(), red.center().x(), red.center().y()), kWhite));
        out = saveChecked(doc.get());
        QVERIFY(!out.isEmpty());
    }
    Ref<SX::PDF::IDocument> doc(open(out));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    QCOMPARE(objects->get_Count(), 6u);
    const Box b = pageBox(objects->Item(0));
    QVERIFY2(within(b, moved), qPrintable(show(b)));
    QVERIFY(near(pixel(page.get(), moved.center().x(), moved.center().y()), kRed));
    QVERIFY(near(pixel(page.get(), red.center().x(), red.center().y()), kWhite));
    IRichObject* inGroup = static_cast<SX::Content::IRichGroup*>(objects->Item(5))->get_Children()->Item(0);
    QVERIFY2(within(pageBox(inGroup), green), qPrintable(show(pageBox(inGroup))));
    QVERIFY(near(pixel(page.get(), green.center().x(), green.center().y()), qRgb(0, 255, 0)));
    // The image moved before the change stays where that edit put it: PDF (120, 110)-(140, 120).
    SX::sx_matrix toPdf, t;
    // PDF space does not depend on the page's rotation or boxes, so one expected box serves all
    // rows. The image started at PDF y 10, and the move of -100 in the old page space raised it to
    // 110.
    page->GetRichContent(0)->get_Matrix(&toPdf);
    objects->Item(2)->get_Transform(&t);
    SX::sx_rect r;
    // The object's transform leads to page space and toPdf on from there. Here y points up, so r.y
    // is the lower edge.
    objects->Item(2)->GetBBox(then(t, toPdf), &r);
    QVERIFY2(std::fabs(r.x - 120) < 0.01 && std::fabs(r.y - 110) < 0.01 && std::fabs(r.width - 20) < 0.01 &&
                 std::fabs(r.height - 10) < 0.01,
             qPrintable(QStringLiteral("image %1 %2 %3 %4").arg(r.x).arg(r.y).arg(r.width).arg(r.height)));
}

// Runs the slots under QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestContentWrite)
#include "tst_contentwrite.moc"
