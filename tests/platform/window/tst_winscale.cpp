// The device-pixel mapping at a ratio of 1.5: screen points, window sizes, mouse points, capture.
#include "recorder.h"

#include <QScreen>
#include <QTest>

namespace {
const wchar_t* kClass = L"ScaleWindow";
}

class TestWinScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every expected number below is worked out for this ratio. A failure here stops the other
        // tests from running.
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
        registerTestClass(kClass);
    }
    void init() { Recorder::reset(); }

    void screenMapping();
    void windowKeepsItsDeviceRectangle();
    void mousePointsAreDevicePixels();
    void captureIsInDevicePixels();
    void programCursorsPickTheNearestSize();
};

void TestWinScale::screenMapping()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint tl = screen->geometry().topLeft();
    // Only the offset from the screen's top left is scaled, not the corner itself: 100 × 1.5 = 150
    // and 60 × 1.5 = 90.
    QCOMPARE(DeviceFromGlobal(tl + QPoint(100, 60)), tl + QPoint(150, 90));
    QCOMPARE(GlobalFromDevice(tl + QPoint(150, 90)), tl + QPoint(100, 60));
    // The offsets become 10.5 and 4.5 device pixels and have to be rounded, yet the way back must
    // still land on 7 and 3.
    QCOMPARE(GlobalFromDevice(DeviceFromGlobal(tl + QPoint(7, 3))), tl + QPoint(7, 3));

    MONITORINFOEXW info{};
    // The size tells GetMonitorInfoW that this is the larger structure, the one with room for
    // szDevice.
    info.cbSize = sizeof(info);
    POINT p{tl.x() + 10, tl.y() + 10};
    HMONITOR monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONULL);
    QVERIFY(monitor);
    QVERIFY(GetMonitorInfoW(monitor, &info));
    QCOMPARE(info.rcMonitor.left, tl.x());
    QCOMPARE(info.rcMonitor.right - info.rcMonitor.left, qRound(screen->geometry().width() * 1.5));
    QCOMPARE(info.rcMonitor.right - info.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
    QCOMPARE(info.dwFlags, MONITORINFOF_PRIMARY);
    QCOMPARE(QString::fromWCharArray(info.szDevice), screen->name());
    QCOMPARE(GetSystemMetrics(SM_CXVSCROLL), 26);
    POINT far{-100000, -100000};
    QCOMPARE(MonitorFromPoint(far, MONITOR_DEFAULTTONULL), HMONITOR(nullptr));
    QCOMPARE(MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST), monitor);
}

void TestWinScale::windowKeepsItsDeviceRectangle()
{
    QWidget host;
    host.resize(200, 150);
    HWND w = createChild(kClass, HwndFromWidget(&host), 3, 0, 101, 51);
    QWidget* widget = WidgetFromHwnd(w);
    // 3 / 1.5 = 2 and 51 / 1.5 = 34 come out whole, but 101 / 1.5 = 67.3 becomes 68. Rounding down
    // to 67 would cover only 100.5 device pixels and cut off the last column.
    QCOMPARE(widget->geometry(), QRect(2, 0, 68, 34)); // position rounded, size rounded up
    RECT rc{};
    QVERIFY(GetClientRect(w, &rc));
    // Scaling the widget's width back would give 68 × 1.5 = 102, one pixel too many.
    QCOMPARE(rc.right, 101); // as given, not recomputed from the widget
    QCOMPARE(rc.bottom, 51);
    QCOMPARE(Recorder::only({WM_SIZE}).first().lParam, MAKELPARAM(101, 51));
    POINT origin{0, 0};
    QVERIFY(ClientToScreen(w, &origin));
    QCOMPARE(QPoint(origin.x, origin.y), DeviceFromGlobal(widget->mapToGlobal(QPoint(0, 0))));
    QVERIFY(ScreenToClient(w, &origin));
    QCOMPARE(origin.x, 0);
}

void TestWinScale::mousePointsAreDevicePixels()
{
    QWidget host;
    host.resize(200, 150);
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 150, 150);
    host.show();
    Recorder::log.clear();
    QWidget* widget = WidgetFromHwnd(w);
    sendMouse(widget, QEvent::MouseMove, QPointF(10, 20), Qt::NoButton, Qt::NoButton);
    const QList<Recorded> move = Recorder::only({WM_MOUSEMOVE});
    QCOMPARE(move.size(), 1);
    // The widget point (10, 20) times 1.5 is (15, 30), packed with x in the low word and y in the
    // high word.
    QCOMPARE(move.first().lParam, MAKELPARAM(15, 30));
    // WM_NCHITTEST carries screen coordinates where WM_MOUSEMOVE carries client ones, so the
    // expected point goes through the global position first.
    const QPoint screen = DeviceFromGlobal(widget->mapToGlobal(QPoint(10, 20)));
    QCOMPARE(Recorder::only({WM_NCHITTEST}).first().lParam, MAKELPARAM(screen.x(), screen.y()));
}

void TestWinScale::captureIsInDevicePixels()
{
    QWidget host;
    HWND w = createChild(kClass, HwndFromWidget(&host), 0, 0, 101, 51);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    Recorder::hook = paintHook(w, [&](HDC hdc, const PAINTSTRUCT& ps) {
        FillRect(hdc, &ps.rcPaint, black);
        // Right and bottom are exclusive, so only pixel (3, 3) is white. The black neighbours
        // checked below would show a fill that had been scaled or smeared.
        RECT dot{3, 3, 4, 4}; // one device pixel
        FillRect(hdc, &dot, white);
    });
    const QImage image = PrintWindowToImage(w, PW_CLIENTONLY);
    QCOMPARE(image.size(), QSize(101, 51));
    // The ratio is only a tag on the image: its size and pixel() still count device pixels.
    QCOMPARE(image.devicePixelRatio(), 1.5);
    QCOMPARE(image.pixel(3, 3), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(2, 3), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(4, 3), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(3, 4), qRgb(0, 0, 0));
    DeleteObject(white);
    DeleteObject(black);
}

void TestWinScale::programCursorsPickTheNearestSize()
{
    const HINSTANCE program = GetModuleHandleW(nullptr);
    QList<CursorImage> images;
    for (int size : {32, 64, 48}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Each hot spot is half its image's size (16, 32 or 24), so the hot spot found later also
        // tells which image was picked.
        images << CursorImage{image, QPoint(size / 2, size / 2)};
    }
    QCOMPARE(LoadCursorW(program, 1003), HCURSOR(nullptr)); // not registered
    RegisterCursorResource(program, 1003, images);
    HCURSOR cursor = LoadCursorW(program, MAKEINTRESOURCEW(1003));
    QVERIFY(cursor);
    // The bare number and the MAKEINTRESOURCEW form name the same resource, and loading it again
    // gives the same handle.
    QCOMPARE(LoadCursorW(program, 1003), cursor);
    // 32 × 1.5 = 48.
    QCOMPARE(QCursorFromHandle(cursor).pixmap().width(), 48);
    QCOMPARE(QCursorFromHandle(cursor).hotSpot(), QPoint(24, 24));
    QCOMPARE(HandleFromQCursor(QCursor(Qt::IBeamCursor)), LoadCursorW(nullptr, IDC_IBEAM));

    // On a tie the larger one wins.
    QList<CursorImage> tie;
    // Both sizes are 8 away from the wanted 48. The pixels are left unset because only the width
    // is looked at.
    for (int size : {40, 56})
        tie << CursorImage{QImage(size, size, QImage::Format_ARGB32), QPoint()};
    RegisterCursorResource(program, 1004, tie);
    QCOMPARE(QCursorFromHandle(LoadCursorW(program, 1004)).pixmap().width(), 56);
}

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is being built, so it must be set first.
    // QTEST_MAIN would build that object itself, hence the handwritten main.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestWinScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_winscale.moc"
