// Full-screen mode over the real engine: a second viewer of the document on the main window's
// monitor with its two hints, ended by Esc or F11 in either window procedure, by the exit hint and
// by closing the document, while the document's own viewer stays as it was. Under a real X server
// (xvfb-run) the screen itself is checked too.

#include "core/docwrapper.h"
#include "core/viewerconfig.h"
#include "core/viewerhostwidget.h"
#include "shared/style.h"
#include "ui/fullscreencontroller.h"
#include "ui/widgets/hintpopup.h"

#include "appfixture.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wynwin/qtbridge.h>
#include <wynwin/wynwin.h>

#include <QPageLayout>
#include <QPageSize>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>
#include <memory>

// Runs a FullscreenController against a three-page document and checks what it opens, how it
// reacts to keys and the wheel, and what it leaves behind. The engine fixture starts once for the
// run, while init() and cleanup() give each data row a new main window and DocWrapper. Tests that
// need a controller hold it as a local, so it is gone before cleanup() deletes the document and
// the window it was started with. Input goes in as window messages sent straight to a window
// procedure or as Qt events, and results are read from both the full-screen viewer and the
// document's own.
class TestFullscreen : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // Declared before m_doc, so the document is destroyed first even without cleanup(), which
    // keeps the same order by hand.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<DocWrapper> m_doc;

    // Zero-based page index in the document's own viewer. Tests read it before and after acting on
    // the full-screen viewer to show that this one stayed put. The hint text counts from one,
    // hence the + 1 where the two are compared.
    unsigned documentPage() const { return m_doc->sxViewer()->get_Canvas()->get_CurrentPage(); }

private slots:
    void initTestCase()
    {
        // A failed start returns from here with the fixture's message, and Qt Test then runs none
        // of the test functions, which need the engine.
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        // The program's look, which makes the hint button.
        QApplication::setStyle(new Style(QStyleFactory::create(QStringLiteral("Fusion"))));
    }
    void cleanupTestCase() { m_app.stop(); }
    // Qt Test calls this before each data row, not once per function, so a row that moves, zooms
    // or closes the document cannot affect the next.
    void init()
    {
        m_window.reset(new QWidget);
        m_window->setAutoFillBackground(true);
        QPalette palette = m_window->palette();
        // screenshot() looks for this red at the window's centre to tell the bare main window from
        // a covered one. A new colour has to be changed there too, and it must not be white, which
        // stands for the page there.
        palette.setColor(QPalette::Window, Qt::red);
        m_window->setPalette(palette);
        m_window->setGeometry(100, 100, 400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The 3 is the page count the tests rely on: page indexes run from 0 to 2, the hints read
        // "of 3", and End is expected to reach index 2.
        m_doc.reset(
            new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 3, nullptr));
        QVERIFY(m_doc->isValid());
    }
    void cleanup()
    {
        m_doc.reset();
        m_window.reset();
    }

    void zoomSteps_data()
    {
        // Values are whole percents. The rows fix two rules: a zoom between two steps goes to the
        // neighbouring step and not by a fixed amount (110 gives 125 in and 100 out, 37 gives 25
        // out), and the ends hold at 10 and 1000.
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<int>("result");
        QTest::newRow("100 in") << 100 << true << 125;
        QTest::newRow("100 out") << 100 << false << 75;
        QTest::newRow("110 in") << 110 << true << 125;
        QTest::newRow("110 out") << 110 << false << 100;
        QTest::newRow("990 in") << 990 << true << 1000;
        QTest::newRow("1000 in stays") << 1000 << true << 1000;
        QTest::newRow("10 out stays") << 10 << false << 10;
        QTest::newRow("25 out") << 25 << false << 10;
        QTest::newRow("37 out") << 37 << false << 25;
        QTest::newRow("10 in") << 10 << true << 25;
    }
    void zoomSteps()
    {
        QFETCH(int, zoom);
        QFETCH(bool, zoomIn);
        QFETCH(int, result);
        QCOMPARE(FullscreenController::steppedZoom(zoom, zoomIn), result);
    }

    // The second viewer covers the monitor, takes the document viewer's zoom and layout, shows the
    // hints, and a second start changes nothing.
    void entersOnceWithHints()
    {
        // Zoom and layout are set before entering, so finding the same values in the full-screen
        // viewer's config further down shows that they were carried over.
        m_doc->viewerConfig()->setZoom(150);
        m_doc->viewerConfig()->setLayoutMode(Enums::FacingContinuous);
        m_doc->viewerConfig()->setEnableFormFilling(true, true, true);
        const unsigned documentOptions = unsigned(m_doc->viewerConfig()->drawOptions());
        // Guards the comparison of draw options below: were the highlight bit not set here, its
        // absence in full screen would prove nothing.
        QVERIFY(documentOptions & SX::draw_opt_highlight_fields);
        const wynwin::HWND documentViewer = m_doc->viewerHostWidget()->sxHwnd();
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        QCOMPARE(controller.document(), m_doc.get());
        const wynwin::HWND window = controller.fullscreenWindow();
        QVERIFY(wynwin::IsWindowVisible(window));
        QWidget* widget = wynwin::WidgetFromHwnd(window);
        QVERIFY(widget);
        // Compared with the whole screen and not with availableGeometry(), so space reserved for
        // panels has to be covered as well.
        QCOMPARE(widget->geometry(), m_window->screen()->geometry());
        QCOMPARE(controller.viewerConfig()->zoom(), 150);
        QCOMPARE(controller.viewerConfig()->layoutMode(), Enums::FacingContinuous);
        // Drawn as the document's viewer draws (smooth line art and all), without field highlights.
        const unsigned highlights = SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields;
        // The expected value is the document's options with the bits 1 and 4 set and both
        // highlight bits cleared. Document options of 8 plus the two highlight bits, for instance,
        // would have to give 13.
        QCOMPARE(controller.sxViewer()->get_Settings()->get_DrawOptions(), (documentOptions | 5u) & ~highlights);
        QVERIFY(documentOptions & SX::draw_opt_allow_smooth_lines);

        auto* hint = qobject_cast<WynButton*>(controller.exitHint());
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Press ESC to exit"));
        QCOMPARE(hint->secondaryText(), QStringLiteral("fullscreen mode"));
        QCOMPARE(hint->geometry().top(), 20);
        auto* pageHint = qobject_cast<HintPopup*>(controller.pageHint());
        QVERIFY(pageHint && pageHint->isVisible());
        // Nothing has moved yet, so the full-screen viewer must be on the document's page: index 0
        // reads "1 of 3".
        QCOMPARE(pageHint->text(), QStringLiteral("%1 of 3").arg(documentPage() + 1));
        // QRect::bottom() is the last row inside the rectangle, hence the - 1. In a window 1080
        // high the hint must end at row 1039, which leaves 40 free rows under it.
        QCOMPARE(pageHint->geometry().bottom(), widget->height() - 1 - 40);
        QCOMPARE(pageHint->geometry().center().x(), widget->rect().center().x());

        // The same window handle afterwards means that the second call neither rebuilt nor
        // replaced the full-screen window.
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QCOMPARE(controller.fullscreenWindow(), window);
        QCOMPARE(m_doc->viewerHostWidget()->sxHwnd(), documentViewer);
    }

    // The indicator follows the full-screen viewer, not the document's.
    void pageHintFollowsItsViewer()
    {
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        const unsigned before = documentPage();
        controller.sxViewer()->get_Canvas()->GotoPage(2, 0.0, 0.0);
        auto* pageHint = qobject_cast<HintPopup*>(controller.pageHint());
        // Polled, because the hint may take up the new page only once events are processed.
        QTRY_COMPARE(pageHint->text(), QStringLiteral("3 of 3"));
        QCOMPARE(documentPage(), before);
    }

    // Leaving full screen, the document's viewer shows the page reached in it; without a move it
    // keeps its own place.
    void exitShowsPageReached_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("reached"); // -1: no move in full screen
        QTest::newRow("moved to the last page") << 0 << 2;
        QTest::newRow("moved back to the first") << 2 << 0;
        QTest::newRow("not moved") << 1 << -1;
    }
    void exitShowsPageReached()
    {
        QFETCH(int, start);
        QFETCH(int, reached);
        // The document's viewer is placed before entering and checked at once; otherwise the row
        // without a move could not tell a kept page from one that was never reached.
        m_doc->sxViewer()->get_Canvas()->GotoPage(unsigned(start), 0.0, 0.0);
        QCOMPARE(int(documentPage()), start);
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        if (reached >= 0)
            controller.sxViewer()->get_Canvas()->GotoPage(unsigned(reached), 0.0, 0.0);
        // SendMessageW returns only after the window procedure has run, so the end of full screen
        // can be checked on the next line without waiting. The reply 1 is expected for a key the
        // procedure has handled.
        QCOMPARE(wynwin::SendMessageW(controller.viewerWindow(), wynwin::WM_KEYDOWN, wynwin::WPARAM(wynwin::VK_ESCAPE), 0),
                 wynwin::LRESULT(1));
        QVERIFY(!controller.isFullscreen());
        const int expected = reached >= 0 ? reached : start;
        QTRY_COMPARE(int(documentPage()), expected);
    }

    void exitKeys_data()
    {
        QTest::addColumn<bool>("toViewer");
        QTest::addColumn<int>("key");
        QTest::newRow("Esc in the viewer") << true << wynwin::VK_ESCAPE;
        QTest::newRow("F11 in the viewer") << true << wynwin::VK_F11;
        QTest::newRow("Esc in the window") << false << wynwin::VK_ESCAPE;
        QTest::newRow("F11 in the window") << false << wynwin::VK_F11;
    }
    void exitKeys()
    {
        QFETCH(bool, toViewer);
        QFETCH(int, key);
        const int zoom = m_doc->viewerConfig()->zoom();
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        const wynwin::HWND window = controller.fullscreenWindow();
        // The hint may be deleted on the way out. The QPointer then turns null, and the check
        // below accepts both a deleted and a merely hidden hint.
        QPointer<QWidget> hint = controller.exitHint();
        const wynwin::HWND target = toViewer ? controller.viewerWindow() : window;
        QCOMPARE(wynwin::SendMessageW(target, wynwin::WM_KEYDOWN, wynwin::WPARAM(key), 0), wynwin::LRESULT(1));
        QVERIFY(!controller.isFullscreen());
        QVERIFY(!controller.fullscreenWindow());
        // The controller forgetting its handle is not enough: the saved copy must no longer name a
        // window, which shows that it was destroyed.
        QVERIFY(!wynwin::IsWindow(window));
        QVERIFY(!hint || !hint->isVisible());
        QCOMPARE(m_doc->viewerConfig()->zoom(), zoom);
        QVERIFY(m_window->isVisible());

        // And it starts again.
        controller.enterFullscreen(m_window.get(), m_doc.get());
        // The row ends while still in full screen, so the controller's destructor runs in that
        // state, with document and main window still alive.
        QVERIFY(controller.isFullscreen());
    }

    // Keys and the wheel through Qt, as the window manager's activation leaves them: the viewer
    // pages, scrolls and zooms, the document's own viewer stays where it was.
    void navigationAndZoom_data()
    {
        QTest::addColumn<int>("key");        // 0: the wheel
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("wheel");
        QTest::addColumn<int>("scroll");     // 1 down, -1 up, 0 as it was
        // Page Down, Space and the plain wheel leave this at -1, as only the direction of their
        // scroll matters here and not the page they end on.
        QTest::addColumn<int>("page");       // the current page after, -1 for any
        QTest::addColumn<int>("zoom");
        const int ctrl = Qt::ControlModifier;
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 0 << 1 << -1 << 100;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << 0 << 1 << -1 << 100;
        QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << 0 << -1 << -1 << 100;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0 << 1 << -1 << 100;
        QTest::newRow("End") << int(Qt::Key_End) << 0 << 0 << 1 << 2 << 100;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 0 << -1 << 0 << 100;
        QTest::newRow("wheel down") << 0 << 0 << -120 << 1 << -1 << 100;
        QTest::newRow("wheel up") << 0 << 0 << 120 << -1 << -1 << 100;
        QTest::newRow("Ctrl+wheel up") << 0 << ctrl << 120 << 0 << 1 << 125;
        QTest::newRow("Ctrl+keypad minus") << int(Qt::Key_Minus) << (ctrl | keypad) << 0 << 0 << 1 << 75;
        QTest::newRow("Ctrl+keypad plus") << int(Qt::Key_Plus) << (ctrl | keypad) << 0 << 0 << 1 << 125;
        QTest::newRow("Ctrl+minus") << int(Qt::Key_Minus) << ctrl << 0 << 0 << 1 << 75;
        // Shift is added because plus is a shifted key on many keyboards; the zoom must step all
        // the same.
        QTest::newRow("Ctrl+plus") << int(Qt::Key_Plus) << (ctrl | int(Qt::ShiftModifier)) << 0 << 0 << 1 << 125;
    }
    void navigationAndZoom()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, wheel);
        QFETCH(int, scroll);
        QFETCH(int, page);
        QFETCH(int, zoom);
        // Entering takes over this zoom, so each row starts from 100 and one step gives 125 or 75,
        // as in zoomSteps().
        m_doc->viewerConfig()->setZoom(100);
        const unsigned documentBefore = documentPage();
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        QWidget* widget = wynwin::WidgetFromHwnd(controller.fullscreenWindow());
        // Activation arrives later through the event loop. The focus check and the key press below
        // depend on it, so it is waited for first.
        QTRY_VERIFY(widget->isActiveWindow());
        QCOMPARE(wynwin::GetFocus(), controller.viewerWindow());
        SX::Viewer::ICanvas* canvas = controller.sxViewer()->get_Canvas();
        // Starting inside the middle page leaves room both ways: Home and Shift+Space can scroll
        // up, End and Page Down can scroll down. The check on the offset below confirms the room
        // above.
        canvas->GotoPage(1, 0.0, 100.0);
        const int offset = canvas->get_VertOffset();
        QVERIFY(offset > 0);

        if (key) {
            QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QWidget* viewer = wynwin::WidgetFromHwnd(controller.viewerWindow());
            const QPointF at(viewer->width() / 2.0, viewer->height() / 2.0);
            // The pixel delta stays empty and the angle delta carries the wheel value, 120 being
            // one notch of a common mouse. The event is sent to the viewer's widget, at its
            // centre.
            QWheelEvent event(at, QPointF(viewer->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, wheel), Qt::NoButton,
                              Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewer, &event);
        }
        // The canvas gives the zoom as a factor, so 1.25 becomes 125. Rounding keeps a value just
        // under the step from being cut to 124.
        QCOMPARE(int(std::lround(canvas->get_Zoom() * 100)), zoom);
        // A zoom step shifts the offset by itself, so the scroll direction is compared only in
        // rows that stay at 100.
        if (zoom == 100) {
            const int moved = canvas->get_VertOffset() - offset;
            QVERIFY2(scroll > 0 ? moved > 0 : scroll < 0 ? moved < 0 : moved == 0, qPrintable(QString::number(moved)));
        }
        // A plain wheel notch must scroll 30 pixels for each line of the system setting: 90 pixels
        // with three lines.
        if (wheel && !modifiers)
            QCOMPARE(std::abs(canvas->get_VertOffset() - offset), 30 * QApplication::wheelScrollLines());
        if (page >= 0)
            QCOMPARE(int(canvas->get_CurrentPage()), page);
        QVERIFY(controller.isFullscreen());
        QCOMPARE(documentPage(), documentBefore);
        QCOMPARE(m_doc->viewerConfig()->zoom(), 100);
    }

    // A real Esc press goes through Qt to the viewer that holds the focus.
    void escapeKeyPress()
    {
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QWidget* widget = wynwin::WidgetFromHwnd(controller.fullscreenWindow());
        QVERIFY(widget);
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY(!controller.isFullscreen());
    }

    void closingTheDocumentEnds()
    {
        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        // No events are processed between this and the checks, so full screen has to end while the
        // document is being destroyed.
        m_doc.reset();
        QVERIFY(!controller.isFullscreen());
        QVERIFY(!controller.fullscreenWindow());
    }

    void nothingWithoutDocumentOrWindow()
    {
        FullscreenController controller;
        controller.enterFullscreen(nullptr, m_doc.get());
        QVERIFY(!controller.isFullscreen());
        controller.enterFullscreen(m_window.get(), nullptr);
        QVERIFY(!controller.isFullscreen());
        QVERIFY(!controller.fullscreenWindow());
    }

    // On a real screen: the page and the indicator cover the main window; after Esc it shows again.
    void screenshot()
    {
        // Only a real X screen can be grabbed with the windows as they are composed, so other
        // platforms skip the test.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        QScreen* screen = m_window->screen();
        // Each call grabs the screen anew, which lets the polling macros see later states. The
        // fixed format gives opaque pixels that compare equal to plain QColor values.
        const auto shot = [screen] { return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); };
        const QPoint inMainWindow(m_window->geometry().center());
        QTRY_COMPARE_WITH_TIMEOUT(shot().pixelColor(inMainWindow), QColor(Qt::red), 10000);

        FullscreenController controller;
        controller.enterFullscreen(m_window.get(), m_doc.get());
        QVERIFY(controller.isFullscreen());
        QWidget* pageHint = controller.pageHint();
        const QPoint hintPoint = pageHint->mapToGlobal(QPoint(3, pageHint->height() / 2));
        const QPoint centre = screen->geometry().center();
        // Waits for the page to be painted before the single image is taken, so that the checks
        // after it look at one and the same moment.
        QTRY_COMPARE_WITH_TIMEOUT(shot().pixelColor(centre), QColor(Qt::white), 10000);
        const QImage image = shot();
        QVERIFY2(image.pixelColor(inMainWindow) != QColor(Qt::red), qPrintable(image.pixelColor(inMainWindow).name()));
        QCOMPARE(image.pixelColor(hintPoint), QColor(0xBC, 0xBC, 0xBC));
        // Five pixels from the screen's left edge the viewer's surround must show, so the page may
        // not fill the whole width.
        QVERIFY(image.pixelColor(QPoint(5, centre.y())) != QColor(Qt::white));

        QTest::keyClick(wynwin::WidgetFromHwnd(controller.fullscreenWindow()), Qt::Key_Escape);
        QVERIFY(!controller.isFullscreen());
        QTRY_COMPARE_WITH_TIMEOUT(shot().pixelColor(inMainWindow), QColor(Qt::red), 10000);
    }
};

APPFIXTURE_MAIN(TestFullscreen)
#include "tst_fullscreen.moc"
