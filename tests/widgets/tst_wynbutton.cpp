// Button: the interaction state machine as one table of mouse scripts, the checkable rules,
// signals delivered from the event loop, cached size hints, and the painted look per state.

#include "style/wynstyle.h"
#include "widgets/wynbutton.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

using namespace WynPainting;

// The macro must stand at global scope, so the type is named in full.
Q_DECLARE_METATYPE(WynPainting::WidgetState)

namespace {

// A window with one button; scripts move the cursor and press buttons on it.
class Rig {
public:
    // The cursor is parked at (5, 5), outside the button, and pending events are handled before
    // the signals are connected. The recorded lists therefore start empty, whatever showing the
    // window caused.
    Rig()
    {
        window.resize(240, 120);
        button = new WynButton(&window);
        button->setGeometry(60, 40, 100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
        settle();
        // Cuts the first 12 characters and the last one off the state's text, which leaves the
        // bare name the tables use, such as Hover or CheckedPressed.
        QObject::connect(button, &WynButton::stateChanged,
                         [this](WidgetState s, WidgetState) { states << widgetStateText(s).mid(12).chopped(1); });
        QObject::connect(button, &WynButton::clicked, [this] { ++clicks; });
        QObject::connect(button, &WynButton::toggled, [this](bool on) { toggles << (on ? "on" : "off"); });
    }

    // One word of a script.
    void step(const QString& word)
    {
        if (word == "in") {
            hover(true);
        } else if (word == "out") {
            hover(false);
        } else if (word == "press") {
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        } else if (word == "rpress") {
            mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
        } else if (word == "lrpress") {
            // The right button goes down while the left is still held, so the event names the
            // right one as its cause and both as held.
            mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        } else if (word == "release") {
            mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        } else if (word == "dbl") {
            // The event loop runs between the two clicks, as it does for real ones.
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
            // Qt reports the second press of a double click as a double-click event in its place,
            // so the sequence is press, release, double click, release.
            mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
            settle();
            mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        } else if (word == "block") {
            // show() returns at once, unlike exec(), so the script can go on while the dialog
            // blocks the window.
            modal = new QDialog;
            modal->setWindowModality(Qt::ApplicationModal);
            modal->show();
        } else if (word == "unblock") {
            delete modal;
        } else {
            // QFAIL returns from step() alone, so stateMachine() has to check currentTestFailed()
            // after each word.
            QFAIL(qPrintable("unknown step " + word));
        }
        settle();
    }

    // Handling one event can post another, so several passes are made before the recorded lists
    // are read. The number is fixed, so the call ends even if events keep coming.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    WynButton* button = nullptr;
    // The pointer turns null when unblock deletes the dialog, so no stale address remains.
    QPointer<QDialog> modal;
    QStringList states;
    QStringList toggles;
    int clicks = 0;
    // The buttons still down after the last event from mouse(). hover() reads it to decide whether
    // a crossing is also a drag.
    Qt::MouseButtons held;

private:
    // Moves the cursor and makes sure the button sees the crossing and, while a button is held, the move.
    void hover(bool inside)
    {
        // Inside is the middle of the 100 by 30 button. Outside is a window corner, which is (-55,
        // -35) in the button's coordinates.
        const QPoint global = inside ? button->mapToGlobal(QPoint(50, 15)) : window.mapToGlobal(QPoint(5, 5));
        QCursor::setPos(global);
        settle();
        // Whether moving the cursor brings the crossing to the button depends on the platform. If
        // Qt has already noted it in WA_UnderMouse, nothing is sent and the button does not see it
        // twice; otherwise the attribute and the event are supplied here.
        if (button->testAttribute(Qt::WA_UnderMouse) != inside) {
            button->setAttribute(Qt::WA_UnderMouse, inside);
            QEvent crossing(inside ? QEvent::Enter : QEvent::Leave);
            QApplication::sendEvent(button, &crossing);
        }
        // The crossing alone shows hover. A button dragged back in needs this move, with the mouse
        // button held, to become pressed again.
        if (held) {
            QMouseEvent move(QEvent::MouseMove, button->mapFromGlobal(global), global, Qt::NoButton, held,
                             Qt::NoModifier);
            QApplication::sendEvent(button, &move);
        }
    }

    void mouse(QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons buttons)
    {
        held = buttons;
        // The position comes from the cursor, so a script has to place it with "in" or "out"
        // before it presses.
        const QPoint global = QCursor::pos();
        QMouseEvent event(type, button->mapFromGlobal(global), global, which, buttons, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
};

} // namespace

class TestWynButton : public QObject {
    Q_OBJECT

private slots:
    void stateMachine_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("toggles");

        QTest::newRow("click") << "" << "in press release" << QStringList{"Hover", "Pressed", "Hover"} << 1
                               << QStringList{};
        QTest::newRow("press, drag out, release outside")
            << "" << "in press out release" << QStringList{"Hover", "Pressed", "Normal"} << 0 << QStringList{};
        // Coming back, the crossing shows hover before the move presses again.
        QTest::newRow("drag out and back in") << "" << "in press out in release"
                                              << QStringList{"Hover", "Pressed", "Normal", "Hover", "Pressed", "Hover"}
                                              << 1
                                              << QStringList{};
        // The list keeps the order of the states, not the word that caused each, so it equals that
        // of the plain drag out. With this option, too, a release outside gives no click.
        QTest::newRow("keep pressed while dragging out")
            << "keepPressed" << "in press out release" << QStringList{"Hover", "Pressed", "Normal"} << 0
            << QStringList{};
        QTest::newRow("right button") << "" << "in rpress release" << QStringList{"Hover"} << 0 << QStringList{};
        // The right press ends the left one: the state falls back to Hover, and the later release
        // gives no click.
        QTest::newRow("right joins left") << "" << "in press lrpress release"
                                          << QStringList{"Hover", "Pressed", "Hover"} << 0 << QStringList{};
        QTest::newRow("double click") << "" << "in dbl"
                                      << QStringList{"Hover", "Pressed", "Hover", "Pressed", "Hover"} << 2
                                      << QStringList{};
        QTest::newRow("checkable toggles, never clicks")
            << "checkable" << "in press release" << QStringList{"Hover", "Pressed", "CheckedHover"} << 0
            << QStringList{"on"};
        // The second click undoes the first, on and then off, so the script ends in plain Hover.
        QTest::newRow("checkable double click")
            << "checkable" << "in dbl"
            << QStringList{"Hover", "Pressed", "CheckedHover", "CheckedPressed", "Hover"} << 0
            << QStringList{"on", "off"};
        // With its check kept, the button shows no CheckedPressed and sends no toggle; entering it
        // is the one change recorded.
        QTest::newRow("keep checked") << "checkable checked keepChecked" << "in press release"
                                      << QStringList{"CheckedHover"} << 0 << QStringList{};
        QTest::newRow("blocked by a modal window") << "" << "in block out in unblock"
                                                   << QStringList{"Hover", "Normal", "Hover"} << 0 << QStringList{};
        QTest::newRow("disabled") << "disabled" << "in press release" << QStringList{} << 0 << QStringList{};
    }
    void stateMachine()
    {
        QFETCH(QString, setup);
        QFETCH(QString, script);
        QFETCH(QStringList, states);
        QFETCH(int, clicks);
        QFETCH(QStringList, toggles);
        Rig rig;
        const QStringList options = setup.split(' ', Qt::SkipEmptyParts);
        // setCheckable() comes first so that setChecked() meets a checkable button.
        rig.button->setCheckable(options.contains("checkable"));
        rig.button->setChecked(options.contains("checked"));
        rig.button->setKeepChecked(options.contains("keepChecked"));
        rig.button->setKeepPressed(options.contains("keepPressed"));
        rig.button->setEnabled(!options.contains("disabled"));
        rig.settle();
        // Drops the states caused by the setup. Toggles are not cleared, so a signal from
        // setChecked(), which has to be silent, would fail the row.
        rig.states.clear();
        for (const QString& word : script.split(' ')) {
            rig.step(word);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(rig.states == states, qPrintable(rig.states.join(" ")));
        QCOMPARE(rig.clicks, clicks);
        QCOMPARE(rig.toggles, toggles);
        // A script may end with a release outside or a blocked window; in none of the rows may the
        // button stay pressed.
        QVERIFY(!rig.button->isPressed());
    }

    // The signals come from the event loop, after the mouse event has returned.
    void signalsFromEventLoop()
    {
        Rig rig;
        rig.step("in");
        rig.step("press");
        // Sent directly, because step() runs the event loop afterwards and the click would have
        // arrived before the check for zero.
        QMouseEvent release(QEvent::MouseButtonRelease, QPoint(50, 15), rig.button->mapToGlobal(QPoint(50, 15)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rig.button, &release);
        QCOMPARE(rig.clicks, 0);
        rig.settle();
        QCOMPARE(rig.clicks, 1);
    }

    void setCheckedAndNotify()
    {
        Rig rig;
        rig.button->setCheckedAndNotify(true); // not checkable: ignored
        QVERIFY(!rig.button->isChecked());
        rig.button->setCheckable(true);
        rig.button->setChecked(true);
        rig.settle();
        QVERIFY(rig.toggles.isEmpty());

        // The checked state changes within the call, while the toggled signal waits for the event
        // loop.
        rig.button->setCheckedAndNotify(false);
        QVERIFY(!rig.button->isChecked());
        QVERIFY(rig.toggles.isEmpty());
        rig.settle();
        QCOMPARE(rig.toggles, QStringList{"off"});

        // Signals are allowed again before the event loop runs, and still no toggle arrives. What
        // counts is the block at the time of toggle(), not at delivery.
        rig.button->blockSignals(true);
        rig.button->toggle();
        rig.button->blockSignals(false);
        rig.settle();
        QVERIFY(rig.button->isChecked());
        QCOMPARE(rig.toggles, QStringList{"off"});

        // No longer checkable: unchecked, silently.
        rig.button->setCheckable(false);
        rig.settle();
        QVERIFY(!rig.button->isChecked());
        // The one entry is from the earlier setCheckedAndNotify(false), so going from checked to
        // unchecked here sent nothing.
        QCOMPARE(rig.toggles, QStringList{"off"});
    }

    // A press on a disabled button travels to the parent; a double click does not.
    void disabledPresses()
    {
        // Both handlers note the event type, so the list shows what reached the parent and in
        // which order.
        struct Parent : QWidget {
            QList<QEvent::Type> received;
            void mousePressEvent(QMouseEvent*) override { received << QEvent::MouseButtonPress; }
            void mouseDoubleClickEvent(QMouseEvent*) override { received << QEvent::MouseButtonDblClick; }
        } parent;
        WynButton* button = new WynButton(&parent);
        button->setEnabled(false);
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &dbl);
        QCOMPARE(parent.received, QList<QEvent::Type>{QEvent::MouseButtonPress});
    }

    // With focus indication, the focus of the button's proxy shows the hover look.
    void focusIndication()
    {
        Rig rig;
        auto* proxy = new QLineEdit(&rig.window);
        // The field lies under the cursor parked at (5, 5), away from the button, so the Hover
        // state below can come from the focus alone.
        proxy->setGeometry(0, 0, 50, 20);
        proxy->show();
        rig.button->setFocusProxy(proxy);
        rig.button->setFocusIndication(1);
        rig.window.activateWindow();
        // Keyboard focus takes effect in the active window, so without this wait setFocus() could
        // come too early.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        proxy->setFocus();
        QTRY_COMPARE(rig.button->state(), Hover);
        proxy->clearFocus();
        QTRY_COMPARE(rig.button->state(), Normal);
    }

    void sizeHints()
    {
        WynButton button;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        button.setFont(font);
        // The qualified call reads the font of the painter base class and not that of QWidget,
        // which shows that setFont() reached the painter.
        QCOMPARE(button.WynButtonPainter::font().pixelSize(), 14);
        QCOMPARE(button.secondaryFont().pixelSize(), 14);
        button.setText(QStringLiteral("Open"));
        button.setPadding(QMargins(5, 3, 5, 3));
        const QSize text = QFontMetrics(font).size(0, QStringLiteral("Open"));
        // Left and right padding add 5 + 5 = 10 to the width, top and bottom 3 + 3 = 6 to the
        // height.
        QCOMPARE(button.sizeHint(), text + QSize(10, 6));
        button.setText(QStringLiteral("Open file"));
        // A new text must renew the cached hint; a stale one would still have the size of "Open".
        QCOMPARE(button.sizeHint(), QFontMetrics(font).size(0, QStringLiteral("Open file")) + QSize(10, 6));
        // The minimum leaves room for three dots, not for the text that is set.
        QCOMPARE(button.minimumSizeHint(), QFontMetrics(font).size(0, QStringLiteral("...")) + QSize(10, 6));
    }

    // The painted look: the base pixmap per state, the disabled look dimmed, the checked base.
    void paintedLook_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("normal") << "" << QColor(Qt::white);
        QTest::newRow("checked") << "checked" << QColor(Qt::blue);
        QTest::newRow("pressed") << "pressed" << QColor(Qt::red);
    }
    void paintedLook()
    {
        QFETCH(QString, setup);
        QFETCH(QColor, expected);
        Rig rig;
        WynButton* b = rig.button;
        // The eight colours differ, so painting the base of a wrong state gives a wrong pixel. The
        // rows check the first, third and fifth.
        b->setBackgroundColors(StateColors(Qt::white, Qt::green, Qt::red, Qt::gray, Qt::blue, Qt::cyan,
                                           Qt::magenta, Qt::darkGray));
        if (setup == "checked") {
            b->setCheckable(true);
            b->setChecked(true);
        }
        if (setup == "pressed") {
            rig.step("in");
            rig.step("press");
        }
        const QImage image = b->renderToPixmap().toImage();
        // This is the middle of the 100 by 30 button. No text was set that could cover the base
        // there.
        QCOMPARE(image.pixelColor(50, 15), expected);
        if (setup == "pressed")
            rig.step("release");
    }

    void disabledLookIsDimmed()
    {
        WynButton b;
        b.resize(40, 20);
        WynAnimationParams dim = WynStyle().animation(0);
        b.setDisableAnimation(dim);
        b.setBackgroundColors(StateColors(Qt::black));
        b.setEnabled(false);
        // The opacity reaches its end value over time, so the test waits for it, for up to two
        // seconds, before it renders.
        QTRY_COMPARE_WITH_TIMEOUT(b.disableOpacity(), dim.endValue.toDouble(), 2000);
        const QImage image = b.renderToPixmap().toImage();
        // The base is opaque black, so the alpha of the result shows the dimming. An end value of
        // 0.5, for example, would give 127.5, and as alpha is a whole number, a difference of up
        // to 1 is allowed.
        QVERIFY(qAbs(qAlpha(image.pixel(20, 10)) - 255 * dim.endValue.toDouble()) <= 1.0);
    }
};

QTEST_MAIN(TestWynButton)
#include "tst_wynbutton.moc"
