// Frameless window and title bar: construction by flags, the drag-move rule, double-click
// maximising, hover opacity, border tint and its repaint, saved geometry, retranslation, title centring and the
// buttons shown by mask.

#include "widgets/wynbutton.h"
#include "widgets/wyntitlebar.h"
#include "widgets/wynwindow.h"

#include "logcapture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

namespace {

// Sends the event straight to the window, synchronously and without moving the cursor. The
// position is given in global coordinates and mapped at each call, so a window that has moved in
// between still gets the right local position.
void sendMouse(QWidget* window, QEvent::Type type, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt's convention: a press names the button and holds it, a move names none but still holds
    // it, a release names it and holds none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, window->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Reports the region of every paint of a widget.
class PaintLog : public QObject {
public:
    // The callback runs before the widget's own paint handler. Whatever it captures must outlive
    // this object, whose destruction also removes the filter.
    PaintLog(QWidget* widget, std::function<void(const QRegion&)> log) : m_log(std::move(log))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_log(static_cast<QPaintEvent*>(event)->region());
        // False lets the event go on to the widget, which still has to paint itself.
        return false;
    }

private:
    std::function<void(const QRegion&)> m_log;
};

// Asks about visibility relative to the bar, so the answer does not depend on the window being
// shown; a null button counts as not shown.
bool shown(const WynTitleBar* bar, QWidget* button)
{
    return button && button->isVisibleTo(bar);
}

} // namespace

// Each test builds its own windows with just the flags it needs. Mouse, enter and leave events are
// sent by hand, while maximising, activation and fading may finish later and are therefore polled
// with the QTRY macros.
class TestWynWindow : public QObject {
    Q_OBJECT

private slots:
    void bareWindow()
    {
        WynWindow window(0);
        QVERIFY(!window.titleBar());
        QVERIFY(window.isWindow());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // Without Resizable the layout sets only the window's maximum size; with it, as below, the
        // layout sets both minimum and maximum.
        QCOMPARE(window.layout()->sizeConstraint(), QLayout::SetMaximumSize);
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("CentralWidget"));
        QVERIFY(!window.testAttribute(Qt::WA_DeleteOnClose));
        window.setTitle(QStringLiteral("ignored")); // no title bar: nothing
        WynWidget* central = window.centralWidget();
        // Null is refused, so the window is not left without a central widget.
        window.setCentralWidget(nullptr);
        QCOMPARE(window.centralWidget(), central);

        // Hiding the task-bar button and showing it again leaves a window, not a child widget.
        window.setTaskbarButtonVisible(false);
        // The window type is swapped between Qt::Tool and Qt::Window, and the frameless hint has
        // to survive both swaps.
        QCOMPARE(window.windowType(), Qt::Tool);
        window.setTaskbarButtonVisible(true);
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);

        WynWindow resizable(WynWindow::Resizable | WynWindow::HasSideColumn);
        QCOMPARE(resizable.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);
        QVERIFY(resizable.sideWidget());
        QVERIFY(qobject_cast<QHBoxLayout*>(resizable.layout()));
    }

    void titleBarButtons_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QList<bool>>("visible"); // minimise, maximise, restore, close
        const int bar = WynWindow::HasTitleBar;
        // The close button comes with the bar itself; the other two need their flags.
        QTest::newRow("title bar alone") << bar << false << QList<bool>{false, false, false, true};
        QTest::newRow("with minimise") << (bar | WynWindow::HasMinimizeButton) << false
                                       << QList<bool>{true, false, false, true};
        QTest::newRow("with maximise") << (bar | WynWindow::HasMaximizeButton) << false
                                       << QList<bool>{false, true, false, true};
        QTest::newRow("maximised shows restore") << (bar | WynWindow::HasMaximizeButton) << true
                                                 << QList<bool>{false, false, true, true};
    }
    void titleBarButtons()
    {
        QFETCH(int, flags);
        QFETCH(bool, maximized);
        QFETCH(QList<bool>, visible);
        WynWindow window(flags);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (maximized) {
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
        }
        WynTitleBar* bar = window.titleBar();
        QVERIFY(bar);
        const QList<bool> actual{shown(bar, bar->button(WynTitleBar::MinimizeButton)),
                                 shown(bar, bar->button(WynTitleBar::MaximizeButton)), shown(bar, bar->restoreButton()),
                                 shown(bar, bar->button(WynTitleBar::CloseButton))};
        QCOMPARE(actual, visible);
        QVERIFY(!bar->button(3));

        if (maximized) {
            window.showNormal();
            QTRY_VERIFY(shown(bar, bar->button(WynTitleBar::MaximizeButton)));
            QVERIFY(!shown(bar, bar->restoreButton()));
        }
    }

    // Moves of at most 4 pixels (Manhattan) leave the window; the first beyond starts the drag and
    // every later one keeps the window's offset to the cursor.
    void dragToMove_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("renderer");
        QTest::addColumn<QList<QPoint>>("moves"); // offsets from the press
        QTest::addColumn<QPoint>("shift");        // expected window movement
        const int drag = WynWindow::DragToMove;
        QTest::newRow("press and release") << drag << int(WynWindow::DWM_API) << QList<QPoint>{} << QPoint();
        // Distances are |x| + |y| from the press, not from the previous move: 2+2, 4+0 and 0+4
        // each reach 4 and none exceeds it.
        QTest::newRow("within four pixels") << drag << int(WynWindow::DWM_API)
                                            << QList<QPoint>{{2, 2}, {-4, 0}, {0, 4}} << QPoint();
        // 3+2 = 5 starts the drag without moving the window. The later moves place it at offsets
        // 10,20 and then -10,-5, both counted from the press, so the shift equals the last offset.
        QTest::newRow("drag") << drag << int(WynWindow::DWM_API) << QList<QPoint>{{3, 2}, {10, 20}, {-10, -5}}
                              << QPoint(-10, -5);
        // The starting move is swallowed even at 30 pixels; without a second move the window
        // stays.
        QTest::newRow("first move beyond only starts") << drag << int(WynWindow::DWM_API) << QList<QPoint>{{30, 0}}
                                                       << QPoint();
        QTest::newRow("drawn-shadow renderer") << drag << int(WynWindow::Custom_D2D_Compatible)
                                               << QList<QPoint>{{5, 0}, {40, 7}} << QPoint(40, 7);
        // With no renderer set the drag does not happen, though the flag is given.
        QTest::newRow("no renderer") << drag << int(WynWindow::Not_Set) << QList<QPoint>{{5, 0}, {40, 7}} << QPoint();
        QTest::newRow("without the flag") << 0 << int(WynWindow::DWM_API) << QList<QPoint>{{5, 0}, {40, 7}}
                                          << QPoint();
    }
    void dragToMove()
    {
        QFETCH(int, flags);
        QFETCH(int, renderer);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, shift);
        WynWindow window(flags | WynWindow::HasTitleBar, nullptr, WynWindow::ShadowRendererType(renderer));
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        // Fixed once in global coordinates, because window coordinates would shift as the window
        // follows the cursor.
        const QPoint press = window.mapToGlobal(QPoint(150, 10));
        sendMouse(&window, QEvent::MouseButtonPress, press);
        for (const QPoint& offset : moves)
            sendMouse(&window, QEvent::MouseMove, press + offset);
        sendMouse(&window, QEvent::MouseButtonRelease, press + (moves.isEmpty() ? QPoint() : moves.last()));
        QCOMPARE(window.pos(), start + shift);

        // After the release, moves do nothing.
        sendMouse(&window, QEvent::MouseMove, press + QPoint(60, 60));
        // It takes two moves to notice a drag that is still armed: the first beyond the limit
        // would only start it, the second would shift the window.
        sendMouse(&window, QEvent::MouseMove, press + QPoint(70, 70));
        QCOMPARE(window.pos(), start + shift);
    }

    void doubleClickMaximizes()
    {
        for (const bool canMaximize : {false, true}) {
            WynWindow window(WynWindow::HasTitleBar | (canMaximize ? WynWindow::HasMaximizeButton : 0));
            window.resize(300, 200);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The central widget's y is the height above the content, so half of it lands inside
            // the title bar.
            const QPoint onTitle = window.mapToGlobal(QPoint(100, window.centralWidget()->y() / 2));
            sendMouse(&window, QEvent::MouseButtonDblClick, onTitle);
            QTRY_COMPARE(window.isMaximized(), canMaximize);
            // Mapped afresh, since maximising may have moved the window. This second double click
            // restores a maximised window.
            sendMouse(&window, QEvent::MouseButtonDblClick, window.mapToGlobal(QPoint(100, 2)));
            QTRY_VERIFY(!window.isMaximized());
            // Over the content nothing happens.
            sendMouse(&window, QEvent::MouseButtonDblClick, window.mapToGlobal(window.centralWidget()->geometry().center()));
            // Gives a wrongly triggered maximise time to arrive before the check.
            QTest::qWait(20);
            QVERIFY(!window.isMaximized());
        }
    }

    void hoverOpacity()
    {
        WynWindow window(0);
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int hovered = 0, leaved = 0;
        connect(&window, &WynWindow::hovered, [&] { ++hovered; });
        connect(&window, &WynWindow::leaved, [&] { ++leaved; });

        // Idle 1.0: no fade, but the signals.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(window.isHovered());
        QApplication::sendEvent(&window, &leave);
        QCOMPARE(window.windowOpacity(), 1.0);
        QCOMPARE(hovered, 1);
        QCOMPARE(leaved, 1);

        window.setIdleOpacity(0.5);
        QApplication::sendEvent(&window, &leave);
        // Near 0.5 the eight-bit steps are 127/255 = 0.498 and 128/255 = 0.502, both within 0.01.
        QTRY_VERIFY(qAbs(window.windowOpacity() - 0.5) < 0.01); // stored in eight bits
        QApplication::sendEvent(&window, &enter);
        QTRY_COMPARE(window.windowOpacity(), 1.0);

        // A disabled window fades but does not report hovering.
        window.setEnabled(false);
        QApplication::sendEvent(&window, &enter);
        // Still 2, from the two enter events sent while the window was enabled.
        QCOMPARE(hovered, 2);
    }

    void borderTint()
    {
        WynWindow window(0);
        window.setBorderColor(QColor(100, 100, 100));
        QVERIFY(!window.isActiveWindow());
        // The window was never shown and so is inactive, which lightens the border. The getter
        // returns the tinted colour, but the one that was set is kept, as switching the tint off
        // brings it back.
        QCOMPARE(window.borderColor(), QColor(100, 100, 100).lighter(115));
        window.setBorderTintedByActivation(false);
        QCOMPARE(window.borderColor(), QColor(100, 100, 100));
        window.setBorderWidth(3);
        QCOMPARE(window.frameWidth(), 3);
        // The layout margins follow the border width so that the content does not cover the
        // border.
        QCOMPARE(window.layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    }

    // Activation paints the tinted border again, and no more of the window.
    void activationPaintsOnlyTheBorder()
    {
        WynWindow window(0);
        window.setBorderColor(QColor(100, 100, 100));
        window.setBorderWidth(3);
        QWidget* content = window.centralWidget();
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!window.isActiveWindow());
        // Lets the paints of showing and deactivating pass before logging starts.
        QTest::qWait(20);
        QRegion painted;
        int contentPaints = 0;
        PaintLog windowLog(&window, [&](const QRegion& region) { painted += region; });
        PaintLog contentLog(content, [&](const QRegion&) { ++contentPaints; });
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QTRY_VERIFY(!painted.isEmpty());
        QTest::qWait(20);
        const QRect inner = window.rect().adjusted(3, 3, -3, -3);
        QVERIFY(painted.contains(QRect(0, 0, window.width(), 3)));
        QVERIFY(painted.contains(QRect(0, 0, 3, window.height())));
        QVERIFY(!painted.intersects(inner));
        QCOMPARE(contentPaints, 0);
        // grab() paints the whole window, content included, so it comes after the paint checks.
        // The active window has its border darkened, where the inactive one in borderTint has it
        // lightened.
        QCOMPARE(window.grab().toImage().pixel(1, 1), QColor(100, 100, 100).darker(105).rgb());
    }

    void savedGeometry()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("test.ini"), QSettings::IniFormat);
        // The provider is static and returns a pointer to a local, so it is taken back at the end,
        // before settings is destroyed.
        WynWindow::setSettingsProvider([&settings] { return &settings; });
        {
            // The first window is gone at the end of this block, so the next one has to get the
            // size from the settings.
            WynWindow window(WynWindow::Resizable);
            // The object name is the key prefix, giving Main_Geometry here, so the second window
            // must carry the same name to find the entry.
            window.setObjectName(QStringLiteral("Main"));
            QVERIFY(!window.hasSavedGeometry());
            window.setGeometry(120, 130, 320, 240);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.writeState();
            QVERIFY(settings.contains(QStringLiteral("Main_Geometry")));
        }
        WynWindow again(WynWindow::Resizable);
        again.setObjectName(QStringLiteral("Main"));
        QVERIFY(again.hasSavedGeometry());
        again.readState();
        QCOMPARE(again.size(), QSize(320, 240));

        // No saved state: a hidden window gets its default size, centred.
        WynWindow fresh(WynWindow::Resizable);
        fresh.setObjectName(QStringLiteral("Other"));
        fresh.setMinimumSize(200, 100);
        fresh.readState();
        QCOMPARE(fresh.size(), QSize(200, 100));
        QCOMPARE(fresh.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
        WynWindow::setSettingsProvider(nullptr);
    }

    void translateUi()
    {
        // The line counted below is a debug message, dropped unless its category is switched on
        // before translateUi() runs.
        QLoggingCategory::setFilterRules(QStringLiteral("wyn.translator.debug=true"));
        LogCapture log;
        WynWindow window(WynWindow::HasTitleBar | WynWindow::HasMinimizeButton);
        // Cleared so that the text found afterwards must come from translateUi().
        window.titleBar()->button(WynTitleBar::CloseButton)->setToolTip(QString());
        window.translateUi();
        QCOMPARE(window.titleBar()->button(WynTitleBar::CloseButton)->toolTip(), QStringLiteral("Close"));
        QCOMPARE(window.titleBar()->button(WynTitleBar::MinimizeButton)->toolTip(), QStringLiteral("Minimize"));
        const QStringList lines = log.texts(QStringLiteral("wyn.translator"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QLatin1String("Retranslate")));
        // Filter rules are global to the process; empty ones undo the change for later tests.
        QLoggingCategory::setFilterRules(QString());
    }

    // A wide widget on the left does not push the title off the bar's centre.
    void titleCentred()
    {
        WynWindow window(WynWindow::HasTitleBar | WynWindow::HasMinimizeButton);
        WynTitleBar* bar = window.titleBar();
        auto* wide = new QWidget;
        // Plain centring in the space left over would push the title to the right by part of these
        // 260 pixels; the bar has to balance both sides.
        wide->setFixedSize(260, 10);
        bar->leftLayout()->addWidget(wide);
        window.setTitle(QStringLiteral("Document title"));
        window.resize(800, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both centres are in the bar's coordinates; one pixel is allowed for integer halves.
        QTRY_VERIFY2(qAbs(bar->titleLabel()->geometry().center().x() - bar->rect().center().x()) <= 1,
                     qPrintable(QStringLiteral("title %1, bar %2").arg(bar->titleLabel()->geometry().center().x())
                                    .arg(bar->rect().center().x())));

        // A title aligned left gets no spacer.
        bar->titleLabel()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // QLabel has no signal for a changed alignment, so the same buttons are set again to have
        // the bar work out its spacers anew.
        bar->setButtons(bar->buttons());
        QCOMPARE(bar->findChild<QWidget*>(QStringLiteral("LeftSpacer"))->width(), 0);
        QCOMPARE(bar->findChild<QWidget*>(QStringLiteral("RightSpacer"))->width(), 0);
        // Outside text shows as it is.
        QCOMPARE(bar->titleLabel()->textFormat(), Qt::PlainText);
    }

    void minimiseFromModalDialog()
    {
        WynWindow main(WynWindow::HasTitleBar | WynWindow::HasMinimizeButton);
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        WynWindow dialog(WynWindow::HasTitleBar | WynWindow::HasMinimizeButton, &main);
        // Set before show(), as changing the modality has no effect on a visible window. The main
        // window is then blocked, so minimising has to reach it through the dialog.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.resize(200, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Emitted directly, so the test does not depend on the cursor being over the button.
        emit dialog.titleBar()->button(WynTitleBar::MinimizeButton)->clicked();
        QTRY_VERIFY(main.isMinimized());
    }
};

QTEST_MAIN(TestWynWindow)
#include "tst_wynwindow.moc"
