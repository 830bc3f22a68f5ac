// Input routing of the viewer window over the real window layer and engine: what the current tool
// mode gets, what the engine gets, what is left to Qt (the scroll area, shortcuts, focus moves).
// The engine's own procedure is watched by a recorder in front of it. Under a real X server (the
// xvfb run), one test drives the viewer with pointer and keyboard events made by the server itself.

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"
#include "core/renderlock.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "core/viewerhostwidget_p.h"
#include "core/viewerwindowproc.h"

#include "../support/logcapture.h"
#include "appfixture.h"
#include "realpointer.h"

#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace wynwin;

namespace {

// What reached the engine's own procedure.
struct EngineRecorder {
    static WNDPROC engine;
    static QStringList log;
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        QString name;
        switch (msg) {
        case WM_MOUSEMOVE: name = QStringLiteral("WM_MOUSEMOVE"); break;
        case WM_LBUTTONDOWN: name = QStringLiteral("WM_LBUTTONDOWN"); break;
        case WM_LBUTTONUP: name = QStringLiteral("WM_LBUTTONUP"); break;
        case WM_LBUTTONDBLCLK: name = QStringLiteral("WM_LBUTTONDBLCLK"); break;
        case WM_RBUTTONDOWN: name = QStringLiteral("WM_RBUTTONDOWN"); break;
        case WM_RBUTTONUP: name = QStringLiteral("WM_RBUTTONUP"); break;
        case WM_MBUTTONDOWN: name = QStringLiteral("WM_MBUTTONDOWN"); break;
        case WM_MBUTTONUP: name = QStringLiteral("WM_MBUTTONUP"); break;
        case WM_MOUSEWHEEL: name = QStringLiteral("WM_MOUSEWHEEL"); break;
        case WM_MOUSELEAVE: name = QStringLiteral("WM_MOUSELEAVE"); break;
        case WM_KEYDOWN: name = QStringLiteral("WM_KEYDOWN %1").arg(wParam, 0, 16); break;
        case WM_KEYUP: name = QStringLiteral("WM_KEYUP %1").arg(wParam, 0, 16); break;
        case WM_SYSKEYDOWN: name = QStringLiteral("WM_SYSKEYDOWN %1").arg(wParam, 0, 16); break;
        case WM_SYSKEYUP: name = QStringLiteral("WM_SYSKEYUP %1").arg(wParam, 0, 16); break;
        case WM_CHAR: name = QStringLiteral("WM_CHAR %1").arg(QChar(uint(wParam))); break;
        case WM_PAINT: name = QStringLiteral("WM_PAINT"); break;
        default: break;
        }
        if (!name.isEmpty())
            log << name;
        return CallWindowProcW(engine, hwnd, msg, wParam, lParam);
    }
    // The messages of one kind of input only.
    static QStringList only(const QString& prefix) { return log.filter(QRegularExpression("^" + prefix)); }
};
WNDPROC EngineRecorder::engine = nullptr;
QStringList EngineRecorder::log;

class FakeTool final : public AbstractToolMode {
public:
    bool onMouseMove(const QPoint&) override { return record(QStringLiteral("move")); }
    void onMouseLeave() override { calls << QStringLiteral("leave"); }
    bool onLeftMouseDown(const QPoint& p, bool ctrl) override
    {
        lastPoint = p;
        return record(ctrl ? QStringLiteral("down ctrl") : QStringLiteral("down"));
    }
    bool onLeftMouseUp(const QPoint&) override { return record(QStringLiteral("up")); }
    bool onLeftMouseDoubleclick(const QPoint&) override { return record(QStringLiteral("dblclick")); }
    void setForcedHandMode(bool on) override
    {
        calls << (on ? QStringLiteral("forced on") : QStringLiteral("forced off"));
        AbstractToolMode::setForcedHandMode(on);
    }
    void startHandDrag(const QPoint& p) override
    {
        lastPoint = p;
        calls << QStringLiteral("start drag");
    }
    bool stopHandDrag(const QPoint&) override
    {
        calls << QStringLiteral("stop drag");
        return false;
    }

    bool record(const QString& call)
    {
        calls << call;
        return handles;
    }
    bool handles = false;
    QStringList calls;
    QPoint lastPoint;
};

// The scroll area's stand-in: takes the wheels the viewer leaves to Qt.
class WheelCatcher : public QWidget {
public:
    void wheelEvent(QWheelEvent* e) override
    {
        wheels << int(e->modifiers());
        e->accept();
    }
    QList<int> wheels;
};

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF global = QPointF(w->mapToGlobal(pos));
    QMouseEvent e(type, QPointF(pos), QPointF(pos), global, button, buttons, mods, Qt::MouseEventNotSynthesized);
    QApplication::sendEvent(w, &e);
}

// A wheel as the window system delivers it, so that Qt may pass it on to the parents.
void sendWheel(QWidget* w, const QPoint& pos, int delta, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

} // namespace

class TestViewerInput : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    std::unique_ptr<DocWrapper> m_doc;
    std::unique_ptr<WheelCatcher> m_window;
    QLineEdit* m_edit = nullptr;
    FakeTool m_tool;
    int m_shortcutsFired = 0;

    ViewerHostWidget* host() const { return m_doc->viewerHostWidget(); }
    QWidget* native() const { return WidgetFromHwnd(host()->sxHwnd()); }
    QPoint center() const { return native()->rect().center(); }
    bool onXcb() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    void focusViewer()
    {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        host()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(host()->hasFocus());
        QTRY_COMPARE(GetFocus(), host()->sxHwnd());
    }
    void resetInput()
    {
        QCoreApplication::processEvents();
        m_tool.calls.clear();
        m_tool.handles = false;
        m_tool.AbstractToolMode::setForcedHandMode(false);
        m_shortcutsFired = 0;
        m_window->wheels.clear();
        EngineRecorder::log.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.viewer.host.debug=true"));
        m_doc.reset(new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 3, nullptr));
        QVERIFY(m_doc->isValid());
        QVERIFY(host() && host()->sxHwnd());
        ViewerHostWidget::Private* d = ViewerHostWidget::Private::get(host());
        EngineRecorder::engine = d->previousWindowProc;
        d->previousWindowProc = &EngineRecorder::proc;

        m_window.reset(new WheelCatcher);
        auto* layout = new QVBoxLayout(m_window.get());
        m_edit = new QLineEdit;
        layout->addWidget(m_edit);
        layout->addWidget(host());
        m_window->setGeometry(80, 80, 640, 480);
        // The program's shortcut handler: a shortcut that fires keeps its key from the engine.
        for (const QKeySequence& keys : {QKeySequence(Qt::CTRL + Qt::Key_S), QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F11),
                                         QKeySequence(Qt::CTRL + Qt::Key_Plus)}) {
            auto* shortcut = new QShortcut(keys, m_window.get());
            shortcut->setEnabled(false);
            connect(shortcut, &QShortcut::activated, this, [this] {
                ++m_shortcutsFired;
                host()->setOverrideKeyEventAccepted(true);
            });
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(native()->isVisible());
        if (!onXcb())
            QCursor::setPos(native()->mapToGlobal(center()));
        focusViewer();
    }
    void cleanupTestCase()
    {
        if (m_doc) {
            m_doc->toolModesProvider()->setCurrentTool(nullptr);
            ViewerHostWidget::Private::get(host())->previousWindowProc = EngineRecorder::engine;
            host()->setParent(nullptr);
        }
        m_doc.reset();
        m_window.reset();
        m_app.stop();
    }

    // Mouse input: the tool mode first, the engine only with what the tool mode left.
    void mouseRouting_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("withTool");
        QTest::addColumn<bool>("toolHandles");
        QTest::addColumn<QStringList>("toolCalls");
        QTest::addColumn<QStringList>("engine");
        const QStringList none;
        QTest::newRow("move, left") << "move" << true << false << QStringList{"move"} << QStringList{"WM_MOUSEMOVE"};
        QTest::newRow("move, taken") << "move" << true << true << QStringList{"move"} << none;
        QTest::newRow("left down, left") << "left down" << true << false << QStringList{"down"}
                                         << QStringList{"WM_LBUTTONDOWN"};
        QTest::newRow("left down, taken") << "left down" << true << true << QStringList{"down"} << none;
        QTest::newRow("ctrl left down") << "ctrl left down" << true << true << QStringList{"down ctrl"} << none;
        // The release of a press the tool mode took still goes to the tool mode first.
        QTest::newRow("left up, left") << "left click" << true << false << QStringList{"down", "up"}
                                       << QStringList{"WM_LBUTTONDOWN", "WM_LBUTTONUP"};
        QTest::newRow("left up, taken") << "left click" << true << true << QStringList{"down", "up"} << none;
        QTest::newRow("double click, left") << "double click" << true << false
                                            << QStringList{"down", "up", "dblclick", "up"}
                                            << QStringList{"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"};
        QTest::newRow("double click, taken") << "double click" << true << true
                                             << QStringList{"down", "up", "dblclick", "up"} << none;
        QTest::newRow("right click") << "right click" << true << true << none
                                     << QStringList{"WM_RBUTTONDOWN", "WM_RBUTTONUP"};
        // The middle button pans in every tool and never reaches the engine.
        QTest::newRow("middle drag") << "middle click" << true << false
                                     << QStringList{"forced on", "start drag", "stop drag", "forced off"} << none;
        QTest::newRow("leave") << "leave" << true << true << QStringList{"move", "leave"}
                               << QStringList{"WM_MOUSELEAVE"};
        QTest::newRow("no tool: left") << "left click" << false << false << none
                                       << QStringList{"WM_LBUTTONDOWN", "WM_LBUTTONUP"};
        QTest::newRow("no tool: middle") << "middle click" << false << false << none
                                         << QStringList{"WM_MBUTTONDOWN", "WM_MBUTTONUP"};
        QTest::newRow("no tool: move") << "move" << false << false << none << QStringList{"WM_MOUSEMOVE"};
    }
    void mouseRouting()
    {
        QFETCH(QString, input);
        QFETCH(bool, withTool);
        QFETCH(bool, toolHandles);
        QFETCH(QStringList, toolCalls);
        QFETCH(QStringList, engine);
        m_doc->toolModesProvider()->setCurrentTool(withTool ? &m_tool : nullptr);
        resetInput();
        m_tool.handles = toolHandles;
        QWidget* w = native();
        const QPoint p = center();
        if (input == QLatin1String("move")) {
            sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        } else if (input == QLatin1String("left down") || input == QLatin1String("ctrl left down")) {
            const Qt::KeyboardModifiers mods = input.startsWith("ctrl") ? Qt::ControlModifier : Qt::NoModifier;
            sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
            const QStringList calls = m_tool.calls;
            const QStringList got = EngineRecorder::only("WM_[LRM]BUTTON|WM_MOUSEMOVE");
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
            QCOMPARE(calls, toolCalls);
            QCOMPARE(got, engine);
            if (withTool)
                QCOMPARE(m_tool.lastPoint, p * host()->devicePixelRatioF());
            return;
        } else if (input == QLatin1String("left click")) {
            sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        } else if (input == QLatin1String("double click")) {
            sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            sendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        } else if (input == QLatin1String("right click")) {
            sendMouse(w, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
        } else if (input == QLatin1String("middle click")) {
            sendMouse(w, QEvent::MouseButtonPress, p, Qt::MiddleButton, Qt::MiddleButton);
            sendMouse(w, QEvent::MouseButtonRelease, p, Qt::MiddleButton, Qt::NoButton);
        } else if (input == QLatin1String("leave")) {
            sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w, &leave);
            QTRY_VERIFY(!EngineRecorder::only("WM_MOUSELEAVE").isEmpty());
        }
        QCOMPARE(m_tool.calls, toolCalls);
        QCOMPARE(EngineRecorder::only("WM_[LRM]BUTTON|WM_MOUSEMOVE|WM_MOUSELEAVE"), engine);
    }

    // The forced hand mode the middle button found is the one it leaves, also when it was on.
    void middleDragRestoresForcedHand_data()
    {
        QTest::addColumn<bool>("forcedBefore");
        QTest::newRow("was off") << false;
        QTest::newRow("was on") << true;
    }
    void middleDragRestoresForcedHand()
    {
        QFETCH(bool, forcedBefore);
        m_doc->toolModesProvider()->setCurrentTool(&m_tool);
        resetInput();
        m_tool.AbstractToolMode::setForcedHandMode(forcedBefore);
        const QPoint p = center() + QPoint(7, 3);
        sendMouse(native(), QEvent::MouseButtonPress, p, Qt::MiddleButton, Qt::MiddleButton);
        QVERIFY(m_tool.isForcedHandMode());
        QCOMPARE(m_tool.lastPoint, p * host()->devicePixelRatioF());
        sendMouse(native(), QEvent::MouseButtonRelease, p, Qt::MiddleButton, Qt::NoButton);
        QCOMPARE(m_tool.isForcedHandMode(), forcedBefore);
        QVERIFY(EngineRecorder::only("WM_MBUTTON").isEmpty());
    }

    // Ctrl+wheel zooms in the engine; any other wheel scrolls the scroll area, with its modifiers.
    void wheelRouting_data()
    {
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("engine");
        QTest::newRow("plain") << int(Qt::NoModifier) << false;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false;
        QTest::newRow("alt") << int(Qt::AltModifier) << false;
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << true;
    }
    void wheelRouting()
    {
        QFETCH(int, mods);
        QFETCH(bool, engine);
        m_doc->toolModesProvider()->setCurrentTool(&m_tool);
        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        canvas->set_Zoom(1.0);
        resetInput();
        sendWheel(native(), center(), 120, Qt::KeyboardModifiers(mods));
        QCOMPARE(EngineRecorder::only("WM_MOUSEWHEEL").size(), engine ? 1 : 0);
        QCOMPARE(canvas->get_Zoom(), engine ? 1.25 : 1.0);
        QCOMPARE(m_window->wheels, engine ? QList<int>() : QList<int>{mods});
        QVERIFY(m_tool.calls.isEmpty());
    }

    // Keys: Tab and Alt keys go to Qt only; keys that may be shortcuts are offered to the shortcuts
    // first and reach the engine when none took them; other keys go to the engine at once.
    void keyRouting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("shortcuts");
        QTest::addColumn<int>("fired");
        QTest::addColumn<QStringList>("engine");
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << true << 0 << QStringList{"WM_KEYDOWN 41", "WM_CHAR a", "WM_KEYUP 41"};
        QTest::newRow("alt letter") << int(Qt::Key_A) << int(Qt::AltModifier) << true << 0 << QStringList();
        QTest::newRow("ctrl letter, no shortcut") << int(Qt::Key_A) << int(Qt::ControlModifier) << true << 0
                                                  << QStringList{"WM_KEYDOWN 41", "WM_KEYUP 41"};
        QTest::newRow("ctrl shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier) << true << 1
                                       << QStringList{"WM_KEYUP 53"};
        QTest::newRow("ctrl shortcut, off") << int(Qt::Key_S) << int(Qt::ControlModifier) << false << 0
                                            << QStringList{"WM_KEYDOWN 53", "WM_KEYUP 53"};
        // Ctrl+Shift+= on a US keyboard is Ctrl++.
        QTest::newRow("ctrl shift symbol, shortcut without shift") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                                   << true << 1
                                                                   << QStringList{"WM_KEYDOWN 10", "WM_KEYUP bb", "WM_KEYUP 10"};
        QTest::newRow("escape shortcut") << int(Qt::Key_Escape) << 0 << true << 1 << QStringList{"WM_KEYUP 1b"};
        QTest::newRow("escape, no shortcut") << int(Qt::Key_Escape) << 0 << false << 0
                                             << QStringList{"WM_KEYDOWN 1b", "WM_KEYUP 1b"};
        QTest::newRow("f11 shortcut") << int(Qt::Key_F11) << 0 << true << 1 << QStringList{"WM_KEYUP 7a"};
        QTest::newRow("f11, no shortcut") << int(Qt::Key_F11) << 0 << false << 0
                                          << QStringList{"WM_KEYDOWN 7a", "WM_KEYUP 7a"};
    }
    void keyRouting()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, shortcuts);
        QFETCH(int, fired);
        QFETCH(QStringList, engine);
        // The X server asks its own keyboard for Ctrl, which a test's key event does not press;
        // realInput covers Ctrl there.
        if (onXcb() && (mods & Qt::ControlModifier))
            QSKIP("a test key event holds no Ctrl on an X server");
        for (QShortcut* s : m_window->findChildren<QShortcut*>())
            s->setEnabled(shortcuts);
        focusViewer();
        resetInput();
        QTest::keyClick(host(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(m_shortcutsFired, fired);
        // Only the key itself: the modifier keys take their own way. The text of a Ctrl key is a
        // control character, which never becomes a character message; the test keyboard gives the
        // letter instead, so characters count only without Ctrl.
        QStringList got;
        for (const QString& m : EngineRecorder::only("WM_(SYS)?KEY|WM_CHAR")) {
            if (m.endsWith(QLatin1String(" 11")) || m.endsWith(QLatin1String(" 12")))
                continue;
            if ((mods & Qt::ControlModifier) && m.startsWith(QLatin1String("WM_CHAR")))
                continue;
            got << m;
        }
        QVERIFY2(got == engine, qPrintable(got.join(',')));
        QVERIFY(!host()->isOverrideKeyEventInProgress());
        QVERIFY(!host()->isOverrideKeyEventAccepted());
        QCOMPARE(GetFocus(), host()->sxHwnd());
    }

    void tabMovesQtFocus()
    {
        focusViewer();
        resetInput();
        QTest::keyClick(host(), Qt::Key_Tab);
        QTRY_VERIFY(!host()->hasFocus());
        QVERIFY(EngineRecorder::only("WM_(SYS)?KEY|WM_CHAR").isEmpty());
        focusViewer();
    }

    // A press where neither the host nor the native window has focus gives it to the host, which
    // hands the native focus on.
    void pressTakesFocus()
    {
        m_edit->setFocus();
        QTRY_VERIFY(m_edit->hasFocus());
        QVERIFY(GetFocus() != host()->sxHwnd());
        m_doc->toolModesProvider()->setCurrentTool(&m_tool);
        resetInput();
        m_tool.handles = true;
        sendMouse(native(), QEvent::MouseButtonPress, center(), Qt::LeftButton, Qt::LeftButton);
        sendMouse(native(), QEvent::MouseButtonRelease, center(), Qt::LeftButton, Qt::NoButton);
        QTRY_VERIFY(host()->hasFocus());
        QCOMPARE(GetFocus(), host()->sxHwnd());
    }

    // The edge strips are the window's beneath; the right one only while nothing scrolls vertically.
    void edgeStripsAreTransparent_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("tall");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("left strip") << 2 << true << true;
        QTest::newRow("inside") << 40 << true << false;
        QTest::newRow("right strip, content taller") << -3 << true << false;
        QTest::newRow("right strip, content fits") << -3 << false << true;
    }
    void edgeStripsAreTransparent()
    {
        QFETCH(int, x);
        QFETCH(bool, tall);
        QFETCH(bool, transparent);
        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        canvas->set_Zoom(tall ? 2.0 : 0.1);
        QCOMPARE(host()->isScrollable(Qt::Vertical), tall);
        const QPoint local(x < 0 ? host()->width() + x : x, host()->height() / 2);
        const QPoint screen = DeviceFromGlobal(host()->mapToGlobal(local));
        const LRESULT hit = SendMessageW(host()->sxHwnd(), WM_NCHITTEST, 0, MAKELPARAM(screen.x(), screen.y()));
        QCOMPARE(hit == HTTRANSPARENT, transparent);
        canvas->set_Zoom(1.0);
    }

    void keyDescription()
    {
        const QString text = keyMessageToString(WM_KEYDOWN, 0x7A, 0x00570001);
        QVERIFY2(text.startsWith(QStringLiteral("WM_KEYDOWN: wparam(0x007a) lparam(0x570001) VKey(0x007a) Scancode(0x57) "
                                                "Rep(1) Extended(0) Prev state(0) GetKeyNameText(F11)")),
                 qPrintable(text));
    }

    // The paint's take of the render lock: it never waits for the lock's first render, waits for a
    // later one only up to its bound, and is asked for again when a render it gave way to ends.
    void paintTakesTheRenderLock_data()
    {
        QTest::addColumn<bool>("warm");      // a render ended under the lock before
        QTest::addColumn<bool>("endsSoon");  // the holder lets go while the paint waits
        QTest::addColumn<bool>("locked");
        QTest::newRow("first render: no wait") << false << false << false;
        QTest::newRow("later render, ends in time") << true << true << true;
        QTest::newRow("later render, too long") << true << false << false;
    }
    void paintTakesTheRenderLock()
    {
        QFETCH(bool, warm);
        QFETCH(bool, endsSoon);
        QFETCH(bool, locked);
        RenderLock lock;
        if (warm) {
            lock.lock(false);
            lock.unlock();
        }
        QAtomicInt release(0);
        QAtomicInt holding(0);
        std::unique_ptr<QThread> holder(QThread::create([&] {
            lock.lock(false);
            holding.storeRelease(1);
            // Before the first render ends, a paint that waits would get the lock: the fault shows.
            while (!release.loadAcquire() && !((endsSoon || !warm) && lock.priorityWaiting() > 0))
                QThread::msleep(1);
            lock.unlock();
        }));
        holder->start();
        QTRY_VERIFY(holding.loadAcquire());
        int repaints = 0;
        // A bound that outlasts the test where the paint is to wait, a short one for the render
        // that takes too long; the first render must be refused at once whatever the bound.
        const int bound = endsSoon || !warm ? 600000 : 1;
        const bool got = lock.lockForPaint(bound, [&] { ++repaints; });
        QCOMPARE(got, locked);
        if (got) {
            lock.unlock();
        } else {
            // Put off while the holder still has the lock: the paint did not wait for its end.
            QVERIFY(!lock.tryLock());
            QCOMPARE(repaints, 0);
        }
        release.storeRelease(1);
        QVERIFY(holder->wait());
        QCOMPARE(repaints, got ? 0 : 1);
        QCOMPARE(lock.priorityWaiting(), 0);
        QVERIFY(lock.tryLock());
        lock.unlock();
    }

    // A paint's own hold does not count as the first render.
    void paintDoesNotWarmTheLock()
    {
        RenderLock lock;
        QVERIFY(lock.lockForPaint(0, [] {}));
        lock.unlock();
        QAtomicInt release(0);
        QAtomicInt holding(0);
        std::unique_ptr<QThread> holder(QThread::create([&] {
            lock.lock(false);
            holding.storeRelease(1);
            while (!release.loadAcquire())
                QThread::msleep(1);
            lock.unlock();
        }));
        holder->start();
        QTRY_VERIFY(holding.loadAcquire());
        // A bound that would outlast the test: only the no-wait rule lets this answer.
        QVERIFY(!lock.lockForPaint(600000, [] {}));
        release.storeRelease(1);
        QVERIFY(holder->wait());
    }

    // The engine paints under the document's render lock; while a render holds it the paint is put
    // off and comes when the render ends.
    void paintUnderTheRenderLock()
    {
        resetInput();
        native()->update();
        QTRY_VERIFY(!EngineRecorder::only("WM_PAINT").isEmpty());

        RenderLock& lock = PagesModel::Private::get(m_doc->pagesModel())->renderMutex;
        QAtomicInt release(0);
        QAtomicInt holding(0);
        std::unique_ptr<QThread> thumbnail(QThread::create([&] {
            lock.lock(false);
            holding.storeRelease(1);
            while (!release.loadAcquire())
                QThread::msleep(1);
            lock.unlock();
        }));
        thumbnail->start();
        QTRY_VERIFY(holding.loadAcquire());
        LogCapture log;
        resetInput();
        native()->update();
        QTRY_VERIFY(!log.texts(QStringLiteral("pdf.viewer.host")).filter(QStringLiteral("Paint put off")).isEmpty());
        QVERIFY(EngineRecorder::only("WM_PAINT").isEmpty());
        release.storeRelease(1);
        QVERIFY(thumbnail->wait());
        QTRY_VERIFY(!EngineRecorder::only("WM_PAINT").isEmpty());
    }

    // Real pointer and keyboard events of the X server take the same routes.
    void realInput()
    {
        if (!onXcb())
            QSKIP("needs an X display: run under xvfb-run");
        RealPointer pointer;
        if (!pointer.isAvailable())
            QSKIP("no XTest extension");
        m_doc->toolModesProvider()->setCurrentTool(&m_tool);
        const QPoint global = native()->mapToGlobal(center());
        pointer.moveTo(global);
        resetInput();
        m_tool.handles = true;
        pointer.click(global);
        QTRY_COMPARE(m_tool.calls.filter(QRegularExpression("^(down|up)$")), (QStringList{"down", "up"}));
        QVERIFY(EngineRecorder::only("WM_LBUTTON").isEmpty());

        resetInput();
        pointer.click(global, 2);
        QTRY_COMPARE(m_tool.calls, (QStringList{"forced on", "start drag", "stop drag", "forced off"}));
        QVERIFY(EngineRecorder::only("WM_MBUTTON").isEmpty());

        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        canvas->set_Zoom(1.0);
        resetInput();
        pointer.wheel(global, true);
        QTRY_COMPARE(m_window->wheels.size(), 1);
        QCOMPARE(canvas->get_Zoom(), 1.0);
        QVERIFY(EngineRecorder::only("WM_MOUSEWHEEL").isEmpty());

        resetInput();
        pointer.key(XK_Control_L, true);
        pointer.wheel(global, true);
        pointer.key(XK_Control_L, false);
        QTRY_COMPARE(canvas->get_Zoom(), 1.25);
        QVERIFY(m_window->wheels.isEmpty());

        for (QShortcut* s : m_window->findChildren<QShortcut*>())
            s->setEnabled(true);
        QTRY_VERIFY(host()->hasFocus());
        resetInput();
        pointer.key(XK_Escape, true);
        pointer.key(XK_Escape, false);
        QTRY_COMPARE(m_shortcutsFired, 1);
        QTRY_COMPARE(EngineRecorder::only("WM_KEY"), QStringList{"WM_KEYUP 1b"});

        resetInput();
        pointer.key(XK_Control_L, true);
        pointer.key(XK_s, true);
        pointer.key(XK_s, false);
        pointer.key(XK_Control_L, false);
        QTRY_COMPARE(m_shortcutsFired, 1);
        QTRY_COMPARE(EngineRecorder::only("WM_KEY.* 53"), QStringList{"WM_KEYUP 53"});

        resetInput();
        pointer.key(XK_b, true);
        pointer.key(XK_b, false);
        QTRY_COMPARE(EngineRecorder::only("WM_KEY|WM_CHAR"), (QStringList{"WM_KEYDOWN 42", "WM_CHAR b", "WM_KEYUP 42"}));
        QCOMPARE(m_shortcutsFired, 0);
        canvas->set_Zoom(1.0);
    }
};

APPFIXTURE_MAIN(TestViewerInput)
#include "tst_viewerinput.moc"
