/*
 * Exercises the widget that hosts the engine's native viewer window and the object that turns the
 * engine's events into Qt signals. Table tests feed plain values to the host's static functions,
 * or fake events to a ViewerEvents built without a viewer; the others act on one real document
 * shared by the whole class. Qt Test runs the slots in declaration order and window state carries
 * over, so geometryStartsWithShow needs a host not shown before and leaves the size and paddings
 * that the next test starts from. Effects that leave no other trace, such as skipped or merged
 * updates, are counted in captured log lines.
 */
#include "core/docwrapper.h"
#include "core/viewerevents.h"
#include "core/viewerhostwidget.h"
#include "sx/sxexceptions.h"

#include "../support/logcapture.h"
#include "../sx/sxfakes.h"
#include "appfixture.h"

#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The handled and cancelled flags every event kind carries.
template <class Interface>
class EventOf : public Interface {
public:
    bool get_Handled() override { return handled; }
    void set_Handled(bool h) override { handled = h; }
    void Cancel() override { cancelled = true; }
    bool get_Cancelled() override { return cancelled; }
    bool handled = false;
    bool cancelled = false;
};

// Carries nothing but its type number, so a test can send any kind, even one the engine does not
// define, without a payload.
class FakeEvent final : public EventOf<SX::Viewer::IViewerEvent> {
public:
    explicit FakeEvent(int t) : type(t) {}
    int get_Type() override { return type; }
    int type;
};

// The page index 7 differs from the type number, so the recorded "page 7" can only come from the
// payload.
class FakePageEvent final : public EventOf<SX::Viewer::IViewerEvent_ChangeActPage> {
public:
    int get_Type() override { return SX::viewer_event_change_act_page; }
    unsigned get_PageIndex() override { return 7; }
};

// Gives each field a distinct value to look for in the log line, and inherits the release counter
// that linkEventIsLoggedOnly reads.
class FakeLink final : public Fakes::Counted<SX::ILinkItem> {
public:
    bool get_IsLocal() override { return true; }
    unsigned get_PageIndex() override { return 3; }
    void GetPosition(double* x, double* y) override
    {
        *x = 10.5;
        *y = 20;
    }
    SX::IString* get_URI() override { return new Fakes::HandedString(L"https://example.org/x"); }
};

class FakeLinkEvent final : public EventOf<SX::Viewer::IViewerEvent_Link> {
public:
    int get_Type() override { return SX::viewer_event_link; }
    int get_Attribute() override { return 0x20000; }
    SX::ILinkItem* get_LinkItem() override { return &link; }
    // Held by value in the event, so its release count can still be read after OnEvent has
    // returned.
    FakeLink link;
};

// Code, pressed, Shift and Ctrl are set per row; Alt, the right-hand modifiers and the repeat
// count stay fixed, so the expected texts can name only ctrl and shift.
class FakeKeyEvent final : public EventOf<SX::Viewer::IViewerEvent_KeyboardActivity> {
public:
    int get_Type() override { return SX::viewer_event_keyboard_activity; }
    unsigned char get_KeyCode() override { return code; }
    bool get_Pressed() override { return pressed; }
    unsigned get_RepeatCount() override { return 1; }
    bool get_Shift() override { return shift; }
    bool get_Ctrl() override { return ctrl; }
    bool get_Alt() override { return false; }
    bool get_RightCtrl() override { return false; }
    bool get_RightAlt() override { return false; }
    unsigned char code = 0x41;
    bool pressed = true;
    bool shift = false;
    bool ctrl = false;
};

// The signals of one ViewerEvents in the order they came.
QStringList* recordSignals(ViewerEvents* events, QStringList* out)
{
    // The events object is also the context of each connection: the lambdas run inside the emit,
    // on the same thread, so the list is complete when OnEvent returns, and the connections end
    // with the object.
    QObject::connect(events, &ViewerEvents::currentPageChanged, events,
                     [out](unsigned page) { *out << QStringLiteral("page %1").arg(page); });
    QObject::connect(events, &ViewerEvents::layoutChanged, events, [out] { *out << QStringLiteral("layout"); });
    QObject::connect(events, &ViewerEvents::canvasScrollChanged, events, [out] { *out << QStringLiteral("scroll"); });
    // The event pointer is read during the emit and not kept, since the fakes live on the test's
    // stack.
    QObject::connect(events, &ViewerEvents::sxEvent, events, [out](SX::Viewer::IViewerEvent* e) {
        *out << QStringLiteral("sx %1").arg(e->get_Type());
    });
    return out;
}

int ceilToInt(double v)
{
    // The small subtraction absorbs floating-point noise: 100 * 1.1 comes out slightly above 110
    // and would otherwise round up to 111. Real fractions still round up, as 573.75 does to 574.
    return int(std::ceil(v - 1e-9));
}

} // namespace

using Geometry = ViewerHostWidget::NativeGeometry;
// QTest::addColumn and QFETCH store values by meta type, so the enum column in clipboardRules does
// not compile without this; it has to stand outside any namespace.
Q_DECLARE_METATYPE(Enums::ToolMode)

// The viewer host around the engine's viewer: where the native window goes, scrolling bursts,
// drops of image files and the viewer's clipboard rules; and the viewer's events as signals.
class TestViewerHost : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    // Created after m_app has started and destroyed before it stops. The host widget is reached
    // through it, so host() may be called only while it is set.
    std::unique_ptr<DocWrapper> m_doc;

    ViewerHostWidget* host() const { return m_doc->viewerHostWidget(); }
    // The native window's place in device pixels. The widget position is logical and gets scaled,
    // while the client rectangle is used unscaled; y is set to 0 and not read, so comparisons
    // cover x, width and height only.
    QRect nativeDeviceRect() const
    {
        const wynwin::HWND hwnd = host()->sxHwnd();
        QWidget* native = wynwin::WidgetFromHwnd(hwnd);
        wynwin::RECT client{};
        wynwin::GetClientRect(hwnd, &client);
        const qreal r = host()->devicePixelRatioF();
        return QRect(qRound(native->x() * r), 0, client.right - client.left, client.bottom - client.top);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        // Later tests count debug lines of the host and scroll categories; with these switched
        // off, the expected lines would be absent.
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.viewer.*.debug=true"));
        m_doc.reset(new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 1, nullptr));
        QVERIFY(m_doc->isValid());
        QVERIFY(host());
        QVERIFY(host()->sxHwnd());
    }
    void cleanupTestCase()
    {
        // The document goes first, while the application it was created under is still running.
        m_doc.reset();
        m_app.stop();
    }

    void nativeGeometry_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("offsetX");
        // Host 800 x 600, side reserve 500: the margins lie under the paddings, fit or not.
        QTest::newRow("no paddings") << 0 << 0 << 1.0 << -500 << 1800 << -500;
        // The left edge is 40 - 500 = -460, and the right side sticks out by 500 - 60 = 440, so
        // the width is 800 + 460 + 440 = 1700.
        QTest::newRow("paddings") << 40 << 60 << 1.0 << -460 << 1700 << -460;
        // Each side is scaled and rounded up by itself: 459 * 1.25 = 573.75 becomes 574, and 440 *
        // 1.25 is exactly 550. The offset stays in logical pixels, 41 - 500 = -459, whatever the
        // ratio.
        QTest::newRow("paddings, 1.25") << 41 << 60 << 1.25 << -574 << 1000 + 574 + 550 << -459;
        QTest::newRow("paddings, 1.5") << 40 << 60 << 1.5 << -690 << 1200 + 690 + 660 << -460;
        QTest::newRow("paddings, 2") << 40 << 60 << 2.0 << -920 << 1600 + 920 + 880 << -460;
        // A padding larger than the reserve turns the sign: the window starts 520 - 500 = 20
        // pixels inside the host and is that much narrower on the left.
        QTest::newRow("padding beyond reserve") << 520 << 0 << 1.0 << 20 << 800 - 20 + 500 << 20;
    }
    void nativeGeometry()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(double, ratio);
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(int, offsetX);
        const Geometry g = ViewerHostWidget::nativeGeometry(QSize(800, 600), ratio, 500, left, right);
        QCOMPARE(g.x, x);
        QCOMPARE(g.width, width);
        QCOMPARE(g.height, ceilToInt(600 * ratio));
        QCOMPARE(g.offsetX, offsetX);
    }

    void clipboardRules_data()
    {
        QTest::addColumn<Enums::ToolMode>("mode");
        QTest::addColumn<bool>("canCopyDoc");
        QTest::addColumn<bool>("canModifyContent");
        QTest::addColumn<bool>("canModifyAnnots");
        QTest::addColumn<int>("engine"); // bits: 1 cut, 2 copy, 4 paste
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("expected");
        using M = Enums::ToolMode;
        QTest::newRow("engine offers all") << M::ContentMode << true << true << true << 7 << 0 << 7;
        QTest::newRow("tool offers all") << M::AnnotsMode << true << true << true << 0 << 7 << 7;
        // The offers are joined: cut from the engine (1) and copy and paste from the tool (6) give
        // 7.
        QTest::newRow("either one") << M::ContentMode << true << true << true << 1 << 6 << 7;
        // Cut also puts content on the clipboard, so it falls together with copy; of 7 only paste,
        // 4, is left.
        QTest::newRow("no copying: cut and copy off") << M::ContentMode << false << true << true << 7 << 7 << 4;
        // A lock on what the mode edits removes cut and paste, which change the document, and
        // leaves copy, 2.
        QTest::newRow("annots locked in annots mode") << M::AnnotsMode << true << true << false << 7 << 7 << 2;
        // The annotation lock has no effect outside annotations mode; the next row but one shows
        // that forms mode heeds neither lock.
        QTest::newRow("annots locked in content mode") << M::ContentMode << true << true << false << 7 << 7 << 7;
        QTest::newRow("content locked in content mode") << M::ContentMode << true << false << true << 7 << 7 << 2;
        QTest::newRow("content locked in forms mode") << M::FormsMode << true << false << false << 7 << 0 << 7;
        QTest::newRow("nothing offered") << M::ContentMode << true << true << true << 0 << 0 << 0;
        // Both rules apply at once: the copy ban removes cut and copy, the lock removes cut and
        // paste, and nothing remains.
        QTest::newRow("locked and no copying") << M::AnnotsMode << false << true << false << 7 << 7 << 0;
    }
    void clipboardRules()
    {
        QFETCH(Enums::ToolMode, mode);
        QFETCH(bool, canCopyDoc);
        QFETCH(bool, canModifyContent);
        QFETCH(bool, canModifyAnnots);
        QFETCH(int, engine);
        QFETCH(int, tool);
        QFETCH(int, expected);
        ViewerHostWidget::ClipboardInputs in;
        in.mode = mode;
        in.canCopyDocument = canCopyDoc;
        in.canModifyContent = canModifyContent;
        in.canModifyAnnots = canModifyAnnots;
        // Unpacks the bit columns in the order cut, copy, paste; the comparison at the end packs
        // the result in the same order.
        in.engineCut = engine & 1;
        in.engineCopy = engine & 2;
        in.enginePaste = engine & 4;
        in.toolCut = tool & 1;
        in.toolCopy = tool & 2;
        in.toolPaste = tool & 4;
        const ViewerHostWidget::ClipboardState s = ViewerHostWidget::clipboardState(in);
        // The shifts bind tighter than the | operators, so cut, copy and paste land on bits 1, 2
        // and 4 without parentheses.
        QCOMPARE(int(s.cut) | int(s.copy) << 1 | int(s.paste) << 2, expected);
    }

    // Nothing moves before the first Show; the first Show places and shows the native window once.
    void geometryStartsWithShow()
    {
        // Has to run before anything else shows the host. The size 640 x 300 and the paddings of
        // 10 set here are the numbers the next test counts on.
        LogCapture log;
        host()->resize(640, 300);
        host()->setViewerHorizontalPadding(10, 10);
        QCOMPARE(log.texts(QStringLiteral("pdf.viewer.host")).filter(QStringLiteral("::SetWindowPos")).size(), 0);
        QVERIFY(!wynwin::IsWindowVisible(host()->sxHwnd()));
        host()->show();
        QVERIFY(QTest::qWaitForWindowExposed(host()));
        const QStringList moves = log.texts(QStringLiteral("pdf.viewer.host")).filter(QStringLiteral("::SetWindowPos"));
        // Only the moves that also show the window are counted; the first show may log further
        // moves without that flag.
        QCOMPARE(moves.filter(QStringLiteral("SWP_SHOWWINDOW")).size(), 1);
        QVERIFY(wynwin::IsWindowVisible(host()->sxHwnd()));
        const qreal r = host()->devicePixelRatioF();
        // 490 is the side reserve of 500 less the padding of 10, the same on both sides. At ratio
        // 1 the window runs from -490 with a width of 640 + 2 * 490 = 1620.
        const int a = ceilToInt(490 * r);
        QCOMPARE(nativeDeviceRect(), QRect(-a, 0, ceilToInt(640 * r) + 2 * a, ceilToInt(300 * r)));
        QCOMPARE(host()->sxViewerOffset(), QPoint(-490, 0));
    }

    // The native window starts left of the host and is wider by the side reserves less the paddings,
    // fit or not, so the engine's margins lie under the paddings; the offset signal comes once per change.
    void paddingsPlaceTheNativeWindow()
    {
        QSignalSpy offsets(host(), &ViewerHostWidget::sxViewerOffsetChanged);
        const qreal r = host()->devicePixelRatioF();
        LogCapture log;
        // Neither a change of fit nor paddings equal to the current ones may emit the offset
        // signal, and the repeated paddings must not even be logged.
        host()->onFitChanged(true);
        host()->setViewerHorizontalPadding(10, 10);
        QCOMPARE(offsets.count(), 0);
        QCOMPARE(log.texts(QStringLiteral("pdf.viewer.host")).filter(QStringLiteral("setViewerHorizontalPadding")).size(), 0);
        const int a = ceilToInt(490 * r);
        QCOMPARE(nativeDeviceRect(), QRect(-a, 0, ceilToInt(640 * r) + 2 * a, ceilToInt(300 * r)));
        // Mapping goes from logical host points to device pixels of the native window, so the
        // host's corner lies 490 * r pixels into it; the next line checks the way back.
        QCOMPARE(host()->mapToSxViewer(QPoint(0, 0)), QPoint(qRound(490 * r), 0));
        QCOMPARE(host()->mapFromSxViewer(QPoint(qRound(490 * r), 0)), QPoint(0, 0));

        // Only the left side changes: the offset becomes 30 - 500 = -470 while the right side
        // still sticks out by 490. At ratio 1 the final width is 640 + 470 + 490 = 1600.
        host()->setViewerHorizontalPadding(30, 10);
        QCOMPARE(offsets.count(), 1);
        QCOMPARE(offsets.at(0).at(0).toPoint(), QPoint(-470, 0));
        host()->onFitChanged(false);
        QCOMPARE(offsets.count(), 1);
        QCOMPARE(host()->sxViewerOffset(), QPoint(-470, 0));
        const int left = ceilToInt(470 * r);
        QCOMPARE(nativeDeviceRect(), QRect(-left, 0, ceilToInt(640 * r) + left + a, ceilToInt(300 * r)));
    }

    // Scroll requests of one event-loop pass reach the canvas once, with the last point; the
    // engine's scroll change comes back out of the host.
    void scrollBurstAppliedOnce()
    {
        // The burst needs content taller than the host, or there would be no vertical offset to
        // move to.
        QVERIFY(host()->isScrollable(Qt::Vertical));
        QSignalSpy scrolled(host(), &ViewerHostWidget::canvasScrollChanged);
        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        // Keeping the current horizontal offset in both requests leaves the vertical direction as
        // the only change, so a single log line is expected.
        const int h = canvas->get_HorzOffset();
        LogCapture log;
        host()->scheduleScrollTo(QPoint(h, 40));
        host()->scheduleScrollTo(QPoint(h, 90));
        // Scheduling alone must not touch the canvas; the update comes when the event loop runs.
        QVERIFY(log.texts(QStringLiteral("pdf.viewer.scroll")).isEmpty());
        QTRY_COMPARE(log.texts(QStringLiteral("pdf.viewer.scroll")).size(), 1);
        // One more pass of the loop gives a second, unwanted update the chance to show up before
        // the lines are compared. The first point, 40, must appear nowhere.
        QCoreApplication::processEvents();
        QCOMPARE(log.texts(QStringLiteral("pdf.viewer.scroll")), QStringList{"Update sxCanvasOffset: Qt::Vertical to 90"});
        QCOMPARE(canvas->get_VertOffset(), 90);
        QVERIFY(scrolled.count() >= 1);

        // Asking for the position already reached adds no second line.
        host()->setScrollPos(Qt::Vertical, 90);
        QCOMPARE(log.texts(QStringLiteral("pdf.viewer.scroll")).size(), 1);
    }

    // A drag of image files (found in folders too) is the host's; anything else is not.
    void imageFileDrops_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("image") << QStringList{"a.png"} << true;
        QTest::newRow("capital suffix") << QStringList{"b.JPG"} << true;
        QTest::newRow("folder with an image") << QStringList{"dir/sub/c.png"} << true;
        QTest::newRow("text file") << QStringList{"d.txt"} << false;
        QTest::newRow("pdf") << QStringList{"e.pdf"} << false;
    }
    void imageFileDrops()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        QTemporaryDir tmp;
        QList<QUrl> urls;
        for (const QString& name : files) {
            const QString path = tmp.filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            // Opening for writing creates an empty file, so only the name can tell an image from
            // anything else.
            QVERIFY(f.open(QIODevice::WriteOnly));
            // For a nested name the URL is that of the top folder: "dir/sub/c.png" is dragged as
            // "dir", so the host has to search two levels down to find the image.
            urls << QUrl::fromLocalFile(name.contains('/') ? tmp.filePath(name.section('/', 0, 0)) : path);
        }
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter event fills the host's list of image files, and the drop below has to leave it
        // empty; sending both directly needs no real drag.
        QCoreApplication::sendEvent(host(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QCOMPARE(host()->droppedImageFiles().size(), accepted ? 1 : 0);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host(), &drop);
        if (accepted) {
            QVERIFY(drop.isAccepted());
            QCOMPARE(drop.dropAction(), Qt::CopyAction);
        }
        QVERIFY(host()->droppedImageFiles().isEmpty());
    }

    // Only a shortcut during a hand-over marks the key as taken.
    void keyHandOver()
    {
        // Outside a hand-over the call is ignored, so a shortcut fired at another time cannot mark
        // a later key as taken.
        host()->setOverrideKeyEventAccepted(true);
        QVERIFY(!host()->isOverrideKeyEventAccepted());
        host()->beginOverrideKeyEvent();
        QVERIFY(host()->isOverrideKeyEventInProgress());
        host()->setOverrideKeyEventAccepted(true);
        QVERIFY(host()->isOverrideKeyEventAccepted());
        // Ending clears both flags, so the next key starts with nothing accepted.
        host()->endOverrideKeyEvent();
        QVERIFY(!host()->isOverrideKeyEventInProgress());
        QVERIFY(!host()->isOverrideKeyEventAccepted());
    }

    void grabMatchesTheNativeSize()
    {
        const QPixmap pixmap = host()->grabNativeWindow();
        wynwin::RECT client{};
        wynwin::GetClientRect(host()->sxHwnd(), &client);
        // The pixmap is compared in device pixels, the unit of the native client area; its pixel
        // ratio must match the host's for it to be drawn at the right logical size.
        QCOMPARE(pixmap.size(), QSize(client.right, client.bottom));
        QCOMPARE(pixmap.devicePixelRatio(), host()->devicePixelRatioF());
        QVERIFY(!pixmap.hasAlphaChannel());
    }

    void clipboardContextText()
    {
        QCOMPARE(host()->clipboardContextText(), QStringLiteral("ViewerHostWidget{") + m_doc->tabTitle() + "}");
    }

    // Each event raises its own signal first, then sxEvent; the invalidation notice raises nothing.
    void eventSignals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("invalidate") << 4 << QStringList();
        QTest::newRow("layout") << 7 << QStringList{"layout", "sx 7"};
        QTest::newRow("scroll") << 8 << QStringList{"scroll", "sx 8"};
        QTest::newRow("attach") << 1 << QStringList{"sx 1"};
        QTest::newRow("mouse") << 4100 << QStringList{"sx 4100"};
        // A type without a signal of its own is still passed on through sxEvent, not dropped.
        QTest::newRow("unknown type") << 99 << QStringList{"sx 99"};
    }
    void eventSignals()
    {
        QFETCH(int, type);
        QFETCH(QStringList, expected);
        // With no viewer given, the only events that arrive are those the test hands to OnEvent.
        ViewerEvents events(nullptr, nullptr);
        QStringList got;
        recordSignals(&events, &got);
        FakeEvent event(type);
        QCOMPARE(events.OnEvent(&event), false);
        QCOMPARE(got, expected);
    }

    void pageEventCarriesThePage()
    {
        ViewerEvents events(nullptr, nullptr);
        QStringList got;
        recordSignals(&events, &got);
        FakePageEvent event;
        events.OnEvent(&event);
        // The parentheses around the list keep the preprocessor from splitting the macro's
        // arguments at the comma inside the braces.
        QCOMPARE(got, (QStringList{"page 7", "sx 5"}));
    }

    // A link is logged and passed on, and its item released exactly once.
    void linkEventIsLoggedOnly()
    {
        ViewerEvents events(nullptr, nullptr);
        QStringList got;
        recordSignals(&events, &got);
        FakeLinkEvent event;
        LogCapture log;
        events.OnEvent(&event);
        // Links have no signal of their own, so only the general one is recorded; the details go
        // into the one warning checked below.
        QCOMPARE(got, QStringList{"sx 15"});
        // A count of 0 would mean a leaked reference and 2 a release too many.
        QCOMPARE(event.link.releases, 1);
        const QStringList warnings = log.warnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).contains(QStringLiteral("viewer_event_link")), qPrintable(warnings.at(0)));
        QVERIFY(warnings.at(0).contains(QStringLiteral(", isLocal: true")));
        QVERIFY(warnings.at(0).contains(QStringLiteral(", page: 3")));
        QVERIFY(warnings.at(0).contains(QStringLiteral("URI: https://example.org/x")));
    }

    void keyboardText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("text");
        QTest::newRow("A") << 0x41 << true << false << false
                           << "viewer_event_keyboard_activity(Key: 0x41 (A) pressed, no-modifiers, repeat: 1, "
                              "cancelled: false, handled: false";
        // Covers the other branches of the text: "released" for "pressed", and a joined modifier
        // list in place of "no-modifiers".
        QTest::newRow("ctrl shift S released") << 0x53 << false << true << true
                                               << "viewer_event_keyboard_activity(Key: 0x53 (S) released, "
                                                  "modifiers(ctrl+shift), repeat: 1, cancelled: false, handled: false";
    }
    void keyboardText()
    {
        QFETCH(int, code);
        QFETCH(bool, pressed);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(QString, text);
        FakeKeyEvent event;
        // The column is an int for easy table entries; codes must stay within 0 to 255 to survive
        // the cast.
        event.code = static_cast<unsigned char>(code);
        event.pressed = pressed;
        event.ctrl = ctrl;
        event.shift = shift;
        QCOMPARE(ViewerEvents::keyboardEventText(&event), text);
    }

    // The document's events object is the viewer's sink: a real scroll change comes through it.
    void realViewerRegistersTheSink()
    {
        // Given a real viewer, the object gets its events from the engine, with no call to OnEvent
        // by the test.
        ViewerEvents events(host()->sxWinViewer(), nullptr);
        QStringList got;
        recordSignals(&events, &got);
        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        // The step is relative, so it is a real change wherever the earlier scroll test left the
        // canvas. The signal is looked for without running the event loop, so it must come during
        // this call.
        canvas->set_VertOffset(canvas->get_VertOffset() + 15);
        QVERIFY2(got.contains(QStringLiteral("scroll")), qPrintable(got.join(',')));
        // The list is searched for whole strings, so a mouse event recorded as "sx 4100" would not
        // count as the invalidation notice.
        QVERIFY(!got.contains(QStringLiteral("sx 4")));
    }
};

APPFIXTURE_MAIN(TestViewerHost)
#include "tst_viewerhost.moc"
