// The start-up scaling decision: the scale rules of the two modes, the variables handed to Qt for
// one and several monitors, the fallback without a display, the user's own variables, the log
// text, and the DPI questions afterwards. The display is a fake.

#include "platform/linux/windpihandler.h"

#include <QtTest>

using Monitor = WinDpiHandler::Monitor;
using Display = WinDpiHandler::Display;

// QtTest keeps the cells of a data table as variants, so Display has to be a known metatype before
// variables_data() can add a column of it and QFETCH can read it back.
Q_DECLARE_METATYPE(Display)

namespace {

// The variables that decide whether init() may act. One left over from the shell or from an
// earlier row would count as the user's own scaling and stop init() from setting anything.
const char* const Variables[] = {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_ENABLE_HIGHDPI_SCALING"};

// The work area equals the full rectangle, and no device id is filled in, which is why the log
// expects an empty "Device Id". A dpi of 0 plays a monitor whose DPI could not be read.
Monitor monitor(const QString& name, const QRect& rect, int dpi, bool primary = false)
{
    Monitor m;
    m.deviceName = name;
    m.deviceString = name + QStringLiteral("-out");
    m.rect = m.workRect = rect;
    m.dpi = dpi;
    m.primary = primary;
    return m;
}

// The opened flag is what tells this display from a plain Display(), which the tests use for a
// display that cannot be opened.
Display display(int dpi, const QList<Monitor>& monitors)
{
    Display d;
    d.opened = true;
    d.dpi = dpi;
    d.monitors = monitors;
    return d;
}

// Gives an absent variable a text of its own. Without it, an unset variable and one set to an
// empty string would compare equal.
QString env(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QStringLiteral("<unset>");
}

} // namespace

class TestWinDpiHandler : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before every test function and every data row, so no case sees variables
    // written by the one before it. pointQueries() also calls it by hand between two start-ups.
    void init()
    {
        for (const char* name : Variables)
            qunsetenv(name);
    }
    void cleanup()
    {
        init();
        // Drops the test's lambda, so the handler, which is shared by all tests, does not keep a
        // fake display beyond its test.
        WinDpiHandler::setDisplaySource(nullptr);
    }

    // The scale is the DPI divided by 96. Integral rounds up only when the rest is above one half:
    // 144 gives 1.5 and stays 1, 168 gives 1.75 and becomes 2, while 240 gives 2.5 and stays 2.
    // The lower limit is 1, so 48 does not become 0.
    void scaleRule_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("96 integral") << 96 << int(WinDpiHandler::Integral) << "1";
        QTest::newRow("120 integral: rest 0.25") << 120 << int(WinDpiHandler::Integral) << "1";
        QTest::newRow("144 integral: rest 0.5 stays") << 144 << int(WinDpiHandler::Integral) << "1";
        QTest::newRow("168 integral: rest 0.75 rounds up") << 168 << int(WinDpiHandler::Integral) << "2";
        QTest::newRow("240 integral") << 240 << int(WinDpiHandler::Integral) << "2";
        QTest::newRow("48 integral never below 1") << 48 << int(WinDpiHandler::Integral) << "1";
        // Float keeps the fraction and prints two decimals, 100 / 96 = 1.0416 becoming "1.04", but
        // a whole factor is printed without decimals, as "2" for 192.
        QTest::newRow("144 float") << 144 << int(WinDpiHandler::Float) << "1.50";
        QTest::newRow("168 float") << 168 << int(WinDpiHandler::Float) << "1.75";
        QTest::newRow("192 float is whole") << 192 << int(WinDpiHandler::Float) << "2";
        QTest::newRow("100 float") << 100 << int(WinDpiHandler::Float) << "1.04";
    }
    void scaleRule()
    {
        QFETCH(int, dpi);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QCOMPARE(WinDpiHandler::scaleText(WinDpiHandler::scaleForDpi(dpi, WinDpiHandler::ScaleMode(mode))), text);
    }

    void variables_data()
    {
        QTest::addColumn<Display>("shown");
        // The mode travels as an int, so a row can also pass a number that is not a named mode,
        // such as the 7 in the last row.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("scaleFactor");
        QTest::addColumn<QString>("screenFactors");
        QTest::addColumn<QString>("autoFactor");
        // Three monitors side by side: b starts where a ends, at 1920, and c at 1920 + 1280 =
        // 3200.
        const QRect a(0, 0, 1920, 1080), b(1920, 0, 1280, 1024), c(3200, 0, 800, 600);
        QTest::newRow("one monitor, 144, integral") << display(144, {monitor("A", a, 144, true)})
                                                    << int(WinDpiHandler::Integral) << "1" << "<unset>" << "0";
        QTest::newRow("one monitor, 144, float") << display(144, {monitor("A", a, 144, true)})
                                                 << int(WinDpiHandler::Float) << "1.50" << "<unset>" << "0";
        // The factors are expected with the primary monitor first, whatever the order of the
        // input: A gives 96 / 96 = 1 and B gives 120 / 96 = 1.25. With several usable monitors the
        // list is set and QT_SCALE_FACTOR stays unset.
        QTest::newRow("two monitors, primary listed second") << display(96, {monitor("B", b, 120), monitor("A", a, 96, true)})
                                                             << int(WinDpiHandler::Float) << "<unset>" << "1;1.25"
                                                             << "0";
        // B has DPI 0 and gets no entry at all, not even a placeholder. A gives 1 and C gives 168
        // / 96 = 1.75, rounded to 2.
        QTest::newRow("a failing monitor is left out") << display(96, {monitor("A", a, 96, true), monitor("B", b, 0),
                                                                       monitor("C", c, 168)})
                                                       << int(WinDpiHandler::Integral) << "<unset>" << "1;2" << "0";
        // In this row and the next the per-monitor way is not open, so a single factor is set and
        // QT_AUTO_SCREEN_SCALE_FACTOR is left alone. Here the DPI is taken as 96; in the next row
        // the display is open and its 144 counts.
        QTest::newRow("no display: one factor of 96") << Display() << int(WinDpiHandler::Integral) << "1" << "<unset>"
                                                      << "<unset>";
        QTest::newRow("no monitors: the display's DPI") << display(144, {}) << int(WinDpiHandler::Float) << "1.50"
                                                        << "<unset>" << "<unset>";
        // Scaling is left to Qt, so init() must write none of the variables, and a mode it does
        // not know is treated the same way. Both still count as initialized.
        QTest::newRow("Qt's own scaling") << display(144, {monitor("A", a, 144, true)})
                                          << int(WinDpiHandler::QtAutoScale) << "<unset>" << "<unset>" << "<unset>";
        QTest::newRow("unknown mode") << display(144, {monitor("A", a, 144, true)}) << 7 << "<unset>" << "<unset>"
                                      << "<unset>";
    }
    void variables()
    {
        QFETCH(Display, shown);
        QFETCH(int, mode);
        QFETCH(QString, scaleFactor);
        QFETCH(QString, screenFactors);
        QFETCH(QString, autoFactor);
        // Captured by copy because the source stays installed until cleanup(), when the local
        // variable is already gone.
        WinDpiHandler::setDisplaySource([shown] { return shown; });
        WinDpiHandler* handler = WinDpiHandler::instance();
        // The handler is one shared object that earlier rows have initialized, so this holds only
        // because a new display source puts it back to its uninitialized state.
        QVERIFY(!handler->isInitialized());
        handler->init(WinDpiHandler::ScaleMode(mode));
        QVERIFY(handler->isInitialized());
        QCOMPARE(env("QT_SCALE_FACTOR"), scaleFactor);
        QCOMPARE(env("QT_SCREEN_SCALE_FACTORS"), screenFactors);
        QCOMPARE(env("QT_AUTO_SCREEN_SCALE_FACTOR"), autoFactor);
    }

    void logText()
    {
        // B is listed first but has DPI 0, so it must not appear in the log and A becomes monitor
        // 0. With one usable monitor left, QT_SCALE_FACTOR is set, and 144 in Integral mode gives
        // 1.
        WinDpiHandler::setDisplaySource([] {
            return display(96, {monitor("B", QRect(1920, 0, 1280, 1024), 0), monitor("A", QRect(0, 0, 1920, 1080), 144, true)});
        });
        WinDpiHandler::instance()->init(WinDpiHandler::Integral);
        // The text is compared as a whole, so padding, line order and the final line break all
        // count.
        const QString expected = QStringLiteral(
            "Init: \"Integral\" mode requested\n"
            "  Monitor 0:              \"A-out\" (A)\n"
            "    - Device Id:          \n"
            "    - Monitor/Work rects: RECT(0,0 1920x1080), RECT(0,0 1920x1080)\n"
            "    - Metrics:            Scale: 1, Windows Effective DPI: 144\n"
            "  TryInitWin81: Set QT_SCALE_FACTOR = 1\n"
            "Init: tryInitWin81DpiAwareness DONE: use per monitor scale factors: 1\n"
            "Init: Set \"Integral\" mode DONE\n");
        QCOMPARE(WinDpiHandler::instance()->log(), expected);
    }

    void fallbackLog()
    {
        // A default Display is not open, which leads to the fallback with 96 DPI. The factor
        // prints as "1" even in Float mode because it is whole.
        WinDpiHandler::setDisplaySource([] { return Display(); });
        WinDpiHandler::instance()->init(WinDpiHandler::Float);
        QCOMPARE(WinDpiHandler::instance()->log(),
                 QStringLiteral("Init: \"Float\" mode requested\n"
                                "  TryInitWin81: XOpenDisplay() FAILED!\n"
                                "Init: tryInitWin81DpiAwareness() failed, fallback to win7 behavoir\n"
                                "  - Metrics: Scale: 1, LOGPIXELSX: 96\n"
                                "Set QT_SCALE_FACTOR = 1\n"
                                "Init: initWin7DpiAwareness DONE: use 1 as main scale factor\n"
                                "Init: Set \"Float\" mode DONE\n"));
    }

    // Each row sets just one variable, since any single one must be enough to keep init() from
    // changing the others.
    void userScalingWins_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("scale factor") << QByteArray("QT_SCALE_FACTOR");
        QTest::newRow("screen factors") << QByteArray("QT_SCREEN_SCALE_FACTORS");
        QTest::newRow("auto factor") << QByteArray("QT_AUTO_SCREEN_SCALE_FACTOR");
        QTest::newRow("high-DPI switch") << QByteArray("QT_ENABLE_HIGHDPI_SCALING");
    }
    void userScalingWins()
    {
        QFETCH(QByteArray, variable);
        qputenv(variable.constData(), "3");
        // This display would give 1.50 in Float mode, so any write by init() would differ from
        // both the "3" and the unset state checked below.
        WinDpiHandler::setDisplaySource([] { return display(144, {monitor("A", QRect(0, 0, 800, 600), 144, true)}); });
        WinDpiHandler::instance()->init(WinDpiHandler::Float);
        QVERIFY(WinDpiHandler::instance()->isInitialized());
        QVERIFY(WinDpiHandler::instance()->log().contains("Init: scale variables already set, nothing changed\n"));
        for (const char* name : Variables)
            QCOMPARE(env(name), name == variable ? QStringLiteral("3") : QStringLiteral("<unset>"));
    }

    // An empty value means the variable is unset. The xcb platform is expected only when the user
    // chose none, DISPLAY is set, and either WAYLAND_DISPLAY or the session type points to
    // Wayland.
    void x11Platform_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Wayland with XWayland") << QByteArray() << QByteArray(":0") << QByteArray("wayland-0")
                                               << QByteArray() << QByteArray("xcb");
        QTest::newRow("Wayland session type") << QByteArray() << QByteArray(":1") << QByteArray()
                                              << QByteArray("wayland") << QByteArray("xcb");
        QTest::newRow("user's platform stays") << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
                                               << QByteArray() << QByteArray("wayland");
        QTest::newRow("no XWayland") << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray()
                                     << QByteArray();
        QTest::newRow("X11 session") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("x11")
                                     << QByteArray();
    }
    void x11Platform()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, expected);
        // The order has to match that of values, as both arrays are walked with the same index.
        // init() does not clear these four, so the test saves and restores them itself.
        const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
        QByteArray saved[4];
        const QByteArray values[] = {platform, display, waylandDisplay, sessionType};
        for (int i = 0; i < 4; ++i) {
            saved[i] = qgetenv(names[i]);
            values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);
        }
        WinDpiHandler::preferX11Platform();
        // The result is read and the environment restored before the comparison, because a failing
        // QCOMPARE leaves the function at once and would skip the restoring.
        const QByteArray result = qgetenv("QT_QPA_PLATFORM");
        for (int i = 0; i < 4; ++i)
            saved[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        QCOMPARE(result, expected);
    }

    void pointQueries()
    {
        WinDpiHandler::setDisplaySource([] {
            return display(96, {monitor("A", QRect(0, 0, 1000, 800), 96, true), monitor("B", QRect(1000, 0, 1000, 800), 120)});
        });
        WinDpiHandler* handler = WinDpiHandler::instance();
        handler->init(WinDpiHandler::Float);
        QCOMPARE(handler->dpiForPoint(QPoint(10, 10)), 96);
        QCOMPARE(handler->dpiForPoint(QPoint(1500, 10)), 120);
        // The point lies outside both rectangles. B ends at x = 2000 and A at x = 1000, so B is
        // nearer and its 120 is returned.
        QCOMPARE(handler->dpiForPoint(QPoint(2500, 900)), 120); // nearest
        QCOMPARE(handler->scalePercentForPoint(QPoint(1500, 10)), 125);

        // Without the per-monitor set-up the display's DPI is read again.
        init();
        // The variables had to be cleared first, or the second init() would take those of the
        // first for the user's own. An empty monitor list then forces the single-factor way.
        WinDpiHandler::setDisplaySource([] { return display(144, {}); });
        handler->init(WinDpiHandler::Integral);
        QCOMPARE(handler->dpiForPoint(QPoint(10, 10)), 144);
        // The DPI and the scale differ on purpose here: 144 is reported as read, but Integral mode
        // turns 1.5 into 1 and so 100 percent.
        QCOMPARE(handler->scaleForPoint(QPoint(10, 10)), 1.0f);
        QCOMPARE(handler->scalePercentForPoint(QPoint(10, 10)), 100);
        // Lines after the start-up go to the log at once, not to the kept text.
        QVERIFY(!handler->log().contains("Windows Effective DPI"));
        // The one entry comes from init(); the three queries above must not add more to the kept
        // text.
        QCOMPARE(handler->log().count(QStringLiteral("LOGPIXELSX")), 1);
    }
};

// No application object is created. Qt reads the scale variables while a GUI application starts,
// so the decision under test has to work without one.
QTEST_APPLESS_MAIN(TestWinDpiHandler)
#include "tst_windpihandler.moc"
