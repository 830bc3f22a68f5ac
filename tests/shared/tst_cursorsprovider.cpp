/*
 * Asks the provider for a native handle per cursor type, turns it back into a QCursor and compares
 * shape, hot spot and pixels with the expected ones. Values without a cursor must give a null
 * handle, and separate providers must give the same handle for the same type. Each test makes its
 * own provider, so the tests depend on no order, only on the QApplication that main creates before
 * them.
 */
#include "shared/cursorsprovider.h"

#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QBitmap>
#include <QtTest>

using namespace wynwin;

// Every cursor type through the window layer's handles, at a screen ratio of 1.
class TestCursorsProvider : public QObject {
    Q_OBJECT

private slots:
    void everyType_data();
    void everyType();
    void typesWithoutCursor_data();
    void typesWithoutCursor();
    void handlesAreShared();
    void rotateIsBlackAndWhite();
};

// Type and shape travel as plain int, which needs no metatype registration. For the system shapes
// the hot spot is an unused placeholder, whereas the (0, 0) of SelectArrow is really compared.
void TestCursorsProvider::everyType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPoint>("hotSpot"); // own cursors only
    using C = CursorsProvider;
    QTest::newRow("Arrow") << int(C::Arrow) << int(Qt::ArrowCursor) << QPoint();
    QTest::newRow("Move") << int(C::Move) << int(Qt::SizeAllCursor) << QPoint();
    QTest::newRow("PointingHand") << int(C::PointingHand) << int(Qt::PointingHandCursor) << QPoint();
    QTest::newRow("IBeam") << int(C::IBeam) << int(Qt::IBeamCursor) << QPoint();
    QTest::newRow("ResizeHor") << int(C::ResizeHor) << int(Qt::SizeHorCursor) << QPoint();
    QTest::newRow("ResizeVer") << int(C::ResizeVer) << int(Qt::SizeVerCursor) << QPoint();
    QTest::newRow("ResizeDiagTLBR") << int(C::ResizeDiagTLBR) << int(Qt::SizeFDiagCursor) << QPoint();
    QTest::newRow("ResizeDiagTRBL") << int(C::ResizeDiagTRBL) << int(Qt::SizeBDiagCursor) << QPoint();
    // The own hands, not the system's hand shapes.
    QTest::newRow("OpenHand") << int(C::OpenHand) << int(Qt::BitmapCursor) << QPoint(16, 16);
    QTest::newRow("ClosedHand") << int(C::ClosedHand) << int(Qt::BitmapCursor) << QPoint(16, 16);
    QTest::newRow("Crosshair") << int(C::Crosshair) << int(Qt::BitmapCursor) << QPoint(16, 16);
    QTest::newRow("Rotate") << int(C::Rotate) << int(Qt::BitmapCursor) << QPoint(10, 10);
    QTest::newRow("SelectArrow") << int(C::SelectArrow) << int(Qt::BitmapCursor) << QPoint(0, 0);
    QTest::newRow("AddText") << int(C::AddText) << int(Qt::BitmapCursor) << QPoint(8, 13);
    QTest::newRow("AddStickyNote") << int(C::AddStickyNote) << int(Qt::BitmapCursor) << QPoint(12, 9);
    QTest::newRow("Stamp") << int(C::Stamp) << int(Qt::BitmapCursor) << QPoint(15, 17);
    QTest::newRow("Pencil") << int(C::Pencil) << int(Qt::BitmapCursor) << QPoint(14, 14);
    QTest::newRow("Eraser") << int(C::Eraser) << int(Qt::BitmapCursor) << QPoint(15, 14);
}

void TestCursorsProvider::everyType()
{
    QFETCH(int, type);
    QFETCH(int, shape);
    QFETCH(QPoint, hotSpot);
    CursorsProvider provider;
    const HCURSOR handle = provider.cursor(CursorsProvider::CursorType(type));
    QVERIFY(handle);
    const QCursor cursor = QCursorFromHandle(handle);
    QCOMPARE(int(cursor.shape()), shape);
    // System shapes carry no picture of their own, so the checks on hot spot and pixels end here
    // for them.
    if (shape != Qt::BitmapCursor)
        return;
    QCOMPARE(cursor.hotSpot(), hotSpot);
    const QImage image = cursor.pixmap().toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(image.hasAlphaChannel());
    // The hot spot lies on or right beside a drawn pixel, not in empty space.
    bool drawnNearHotSpot = false;
    // Looks at the 3 by 3 square around the hot spot. For SelectArrow at (0, 0) five of the nine
    // points lie outside the image, so contains() must come before pixel().
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = hotSpot + QPoint(dx, dy);
            if (image.rect().contains(p) && qAlpha(image.pixel(p)) > 0)
                drawnNearHotSpot = true;
        }
    if (type != CursorsProvider::Eraser) // the eraser's spot is the middle of its face
        QVERIFY(drawnNearHotSpot);
}

// Undefined is a named value, while 19 and -1 reach the provider as bare numbers through the cast.
// All three must be answered with null.
void TestCursorsProvider::typesWithoutCursor_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Undefined") << int(CursorsProvider::Undefined);
    QTest::newRow("19") << 19;
    QTest::newRow("-1") << -1;
}

void TestCursorsProvider::typesWithoutCursor()
{
    QFETCH(int, type);
    CursorsProvider provider;
    QCOMPARE(provider.cursor(CursorsProvider::CursorType(type)), HCURSOR(nullptr));
}

void TestCursorsProvider::handlesAreShared()
{
    CursorsProvider first;
    CursorsProvider second;
    // Steps through the numeric values from Arrow to Eraser, so a type outside that span is not
    // compared. Two null handles would also be equal here; it is everyType that rejects a null
    // one.
    for (int type = CursorsProvider::Arrow; type <= CursorsProvider::Eraser; ++type)
        QCOMPARE(first.cursor(CursorsProvider::CursorType(type)), second.cursor(CursorsProvider::CursorType(type)));
    // The tool modes may load a resource through the layer directly and get the same cursor.
    QCOMPARE(LoadCursorW(GetModuleHandleW(nullptr), 1000), first.cursor(CursorsProvider::OpenHand));
    // With a null module the predefined system cursors are loaded, so even these must come from
    // the same shared handles.
    QCOMPARE(LoadCursorW(nullptr, IDC_HAND), first.cursor(CursorsProvider::PointingHand));
}

// Checks that each drawn pixel is fully opaque and pure black or pure white, with no smoothed
// edges. The conversion gives plain 8-bit channels to compare.
void TestCursorsProvider::rotateIsBlackAndWhite()
{
    CursorsProvider provider;
    const QImage image = QCursorFromHandle(provider.cursor(CursorsProvider::Rotate))
                             .pixmap()
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The colour of a fully transparent pixel is never seen, so it is not judged.
            if (qAlpha(pixel) == 0)
                continue;
            QCOMPARE(qAlpha(pixel), 255);
            QVERIFY2(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("grey at %1,%2").arg(x).arg(y)));
            // The comparison adds 1 for a black pixel and 0 for a white one.
            black += pixel == qRgb(0, 0, 0);
        }
    // An empty or all-white picture would pass the loop without complaint; this count makes it
    // fail.
    QVERIFY(black > 20);
}

int main(int argc, char* argv[])
{
    // Must exist before any cursor or pixmap is made. The test object is declared after it and so
    // is destroyed first.
    QApplication app(argc, argv);
    TestCursorsProvider test;
    // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cursorsprovider.moc"
