// The paint cycle: WM_PAINT, BeginPaint with its pending background erase, nested BeginPaint,
// FillRect, invalidation (also from a worker thread) and window capture.
#include "recorder.h"

#include <QPainter>
#include <QTest>
#include <QThread>

namespace {

// These are the pixel values expected from QImage::pixel(), with red in the high colour byte and
// alpha 255: qRgb(255, 0, 0) is 0xffff0000. The brushes use RGB(), where the same red is
// 0x000000ff, so the two forms can't be swapped.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kYellow = qRgb(255, 255, 0);

// Both brushes are created once in initTestCase. paintBlueSquare uses g_blue, so that hook can't
// be installed before then.
HBRUSH g_red = nullptr;
HBRUSH g_blue = nullptr;

// The paint hook writes its findings here because it has a fixed signature and no other way back
// to the test. Each WM_PAINT overwrites them, so after several captures they describe the last
// one.
struct PaintSeen {
    BOOL fErase = FALSE;
    RECT rcPaint{};
    HDC hdc = nullptr;
    // The result of a fill made after BeginPaint returned, so it shows whether the HDC still draws
    // once an erase has run inside BeginPaint.
    BOOL fillAfterErase = FALSE;
};
PaintSeen g_seen;

// Paints a blue square at device (10, 10)-(30, 30) over whatever the erase left.
bool paintBlueSquare(HWND h, UINT m, WPARAM, LPARAM, LRESULT* r)
{
    if (m != WM_PAINT)
        return false;
    PAINTSTRUCT ps{};
    // With an erase pending, BeginPaint sends WM_ERASEBKGND before it returns, so the hook is
    // entered again from here. That inner call returns false above and leaves the erase unhandled
    // by this function.
    HDC hdc = BeginPaint(h, &ps);
    g_seen.fErase = ps.fErase;
    g_seen.rcPaint = ps.rcPaint;
    g_seen.hdc = hdc;
    // Right and bottom are exclusive: the square covers pixels 10 to 29, so (29, 29) turns blue
    // and (30, 30) keeps the background.
    RECT square{10, 10, 30, 30};
    g_seen.fillAfterErase = FillRect(hdc, &square, g_blue);
    EndPaint(h, &ps);
    *r = 0;
    return true;
}

} // namespace

class TestWinPaint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        g_red = CreateSolidBrush(RGB(255, 0, 0));
        g_blue = CreateSolidBrush(RGB(0, 0, 255));
        registerTestClass(L"PaintRed", CS_HREDRAW | CS_VREDRAW, g_red);
        // No brush is given here, unlike PaintRed, so the erase of this class leaves the
        // background to the window procedure.
        registerTestClass(L"PaintBare");
    }
    void init()
    {
        Recorder::reset();
        g_seen = PaintSeen{};
    }
    // Several hooks capture a test's locals by reference, so none of them may be called once that
    // test function has returned.
    void cleanup() { Recorder::reset(); }

    void captureEqualsWhatTheProcedurePaints();
    void eraseOnlyWhenPending();
    void nestedBeginPaintInsideErase();
    void captureIncludesLayerChildren();
    void paintingOutsideAPaint();
    void invalidateFromWorkerThread();
};

void TestWinPaint::captureEqualsWhatTheProcedurePaints()
{
    QWidget host;
    HWND w = createChild(L"PaintRed", HwndFromWidget(&host), 0, 0, 64, 48);
    Recorder::hook = paintBlueSquare;
    Recorder::log.clear();
    const QImage image = PrintWindowToImage(w, PW_CLIENTONLY);
    QCOMPARE(image.size(), QSize(64, 48));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(Recorder::messages(w), (QList<UINT>{WM_PAINT, WM_ERASEBKGND}));
    // QCOMPARE leaves the test on a mismatch, so index 1 is read only after the check above has
    // found both messages.
    QCOMPARE(Recorder::log[1].wParam, reinterpret_cast<WPARAM>(g_seen.hdc)); // the erase gets the HDC
    QCOMPARE(g_seen.fErase, FALSE); // the class brush erased it
    QCOMPARE(g_seen.rcPaint.right, 64);
    QCOMPARE(g_seen.rcPaint.bottom, 48);
    QVERIFY(g_seen.fillAfterErase);
    QCOMPARE(image.pixel(2, 2), kRed);
    QCOMPARE(image.pixel(10, 10), kBlue);
    QCOMPARE(image.pixel(29, 29), kBlue);
    QCOMPARE(image.pixel(30, 30), kRed);
    QCOMPARE(image.pixel(63, 47), kRed);
    QCOMPARE(PainterFromHdc(g_seen.hdc), static_cast<QPainter*>(nullptr)); // over with the paint
}

void TestWinPaint::eraseOnlyWhenPending()
{
    QWidget host;
    HWND w = createChild(L"PaintBare", HwndFromWidget(&host), 0, 0, 20, 20);
    Recorder::hook = paintBlueSquare;
    PrintWindowToImage(w, 0);
    QCOMPARE(g_seen.fErase, TRUE); // nothing erased it: the procedure must
    Recorder::log.clear();
    // The first capture used up the pending erase, even though it reported fErase as TRUE. A
    // second capture therefore sends WM_PAINT alone.
    PrintWindowToImage(w, 0);
    QCOMPARE(Recorder::messages(w), QList<UINT>{WM_PAINT});
    // A null rectangle means the whole client area, and TRUE makes an erase pending again for the
    // next BeginPaint.
    QVERIFY(InvalidateRect(w, nullptr, TRUE));
    Recorder::log.clear();
    PrintWindowToImage(w, 0);
    QCOMPARE(Recorder::messages(w), (QList<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

void TestWinPaint::nestedBeginPaintInsideErase()
{
    // The document viewer's first erase paints its background itself, with its own BeginPaint.
    QWidget host;
    HWND w = createChild(L"PaintBare", HwndFromWidget(&host), 0, 0, 40, 40);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HDC nestedHdc = nullptr;
    HDC eraseHdc = nullptr;
    RECT nestedRect{};
    Recorder::hook = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
        if (m == WM_ERASEBKGND) {
            PAINTSTRUCT ps{};
            // This runs while the outer BeginPaint in paintBlueSquare has not yet returned. The
            // nested call is expected to get the same HDC and the same paint rectangle.
            nestedHdc = BeginPaint(h, &ps);
            nestedRect = ps.rcPaint;
            FillRect(ps.hdc, &ps.rcPaint, green);
            EndPaint(h, &ps);
            eraseHdc = reinterpret_cast<HDC>(wp);
            *r = 1;
            // The 1 stored in *r reports the background as erased, which is why the outer
            // BeginPaint then gives fErase as FALSE.
            return true;
        }
        return paintBlueSquare(h, m, wp, lp, r);
    };
    const QImage image = PrintWindowToImage(w, 0);
    // g_seen holds only the outer paint's values, since the nested ones went into locals, so this
    // compares two separate BeginPaint calls.
    QCOMPARE(nestedHdc, g_seen.hdc);
    QCOMPARE(eraseHdc, g_seen.hdc);
    QCOMPARE(nestedRect.right, g_seen.rcPaint.right);
    QVERIFY(g_seen.fillAfterErase); // the nested EndPaint did not end the outer painter
    QCOMPARE(g_seen.fErase, FALSE);
    QCOMPARE(image.pixel(1, 1), kGreen);
    QCOMPARE(image.pixel(15, 15), kBlue);
    DeleteObject(green);
}

void TestWinPaint::captureIncludesLayerChildren()
{
    QWidget host;
    HWND parent = createChild(L"PaintRed", HwndFromWidget(&host), 0, 0, 60, 60);
    HWND child = createChild(L"PaintBare", parent, 40, 40, 20, 20);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    // The rectangle is in the child's own coordinates. The child sits at (40, 40) in its parent,
    // so the parent's pixel (45, 45) is the child's (5, 5).
    Recorder::hook = paintHook(child, [&](HDC hdc, const PAINTSTRUCT&) {
        RECT all{0, 0, 20, 20};
        FillRect(hdc, &all, yellow);
    });
    const QImage image = PrintWindowToImage(parent, PW_CLIENTONLY);
    QCOMPARE(image.pixel(5, 5), kRed);
    QCOMPARE(image.pixel(45, 45), kYellow);
    DeleteObject(yellow);
}

void TestWinPaint::paintingOutsideAPaint()
{
    QWidget host;
    HWND w = createChild(L"PaintBare", HwndFromWidget(&host), 0, 0, 20, 20);
    PAINTSTRUCT ps{};
    ps.fErase = TRUE;
    QCOMPARE(BeginPaint(w, &ps), HDC(nullptr));
    QCOMPARE(ps.hdc, HDC(nullptr));
    QCOMPARE(EndPaint(w, &ps), FALSE);
    HBRUSH gone = CreateSolidBrush(RGB(1, 2, 3));
    QVERIFY(DeleteObject(gone));
    // The variable keeps the old handle value after the first delete, so the second call tests a
    // handle that no longer names an object.
    QCOMPARE(DeleteObject(gone), FALSE);
    // A stale brush does not paint.
    BOOL filled = TRUE;
    // filled starts as TRUE, so a FALSE afterwards also proves that the hook ran.
    Recorder::hook = paintHook(w, [&](HDC hdc, const PAINTSTRUCT& inner) { filled = FillRect(hdc, &inner.rcPaint, gone); });
    PrintWindowToImage(w, 0);
    QCOMPARE(filled, FALSE);
}

void TestWinPaint::invalidateFromWorkerThread()
{
    QWidget host;
    host.resize(100, 100);
    HWND w = createChild(L"PaintRed", HwndFromWidget(&host), 0, 0, 100, 100);
    host.show();
    QTRY_VERIFY(!Recorder::only({WM_PAINT}).isEmpty());
    // Events still queued from showing the window get time to run, so that the log cleared next
    // isn't filled by a late first paint.
    QTest::qWait(20);
    Recorder::log.clear();
    BOOL result = FALSE;
    QThread* worker = QThread::create([&] {
        RECT tile{10, 10, 20, 20};
        result = InvalidateRect(w, &tile, FALSE);
    });
    worker->start();
    // The GUI thread is blocked here and runs no events. InvalidateRect must return without its
    // help, or the wait ends in failure after ten seconds. The finished wait also makes it valid
    // to read result, which the worker wrote.
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(result, TRUE);
    QTRY_VERIFY(!Recorder::only({WM_PAINT}).isEmpty());
    // The worker passed FALSE for the erase flag, so the repaint brings no WM_ERASEBKGND even
    // though this class has a brush.
    QVERIFY(Recorder::only({WM_ERASEBKGND}).isEmpty());
}

QTEST_MAIN(TestWinPaint)
#include "tst_winpaint.moc"
