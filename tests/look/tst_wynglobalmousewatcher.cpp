// Global mouse watcher: presses and moves of every window, each reported once with its raw screen
// device point, at a device pixel ratio of 1.5; raw points mapped back into widgets.

#include "eventfilters/wynglobalmousewatcher.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Sends made-up mouse events to a widget or to its native window and compares the signals of the
// watchers, logged as text lines in order of arrival, with the expected lines. The application
// runs at a scale factor of 1.5, which main sets before the application object exists, so raw
// device points and global points differ. Further tests map raw points back into widgets and
// delete or create watchers between and during events.
ulong g_time = 1000;

// Rounds each coordinate on its own: (37, 35) becomes 55.5 and 52.5, so (56, 53).
QPoint rawOf(const QPoint& global)
{
    // The offscreen screen sits at (0, 0), so device points are global points × 1.5.
    return QPoint(qRound(global.x() * 1.5), qRound(global.y() * 1.5));
}

// Sends a mouse event with a fresh timestamp; to a widget, or through its window like the system.
void sendMouse(QObject* to, QEvent::Type type, Qt::MouseButton button, const QPoint& local, const QPoint& global)
{
    // The local point also fills the window position. After a release no button is held any more.
    // For other types the button itself is the held set, and NoButton gives an empty one.
    QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // No two events share a timestamp, so two with the same type and point still differ.
    e.setTimestamp(++g_time);
    QCoreApplication::sendEvent(to, &e);
}

struct Window {
    QWidget top;
    // Declared after top, which must exist to become the parent. The parent also deletes the
    // child.
    QWidget* child = new QWidget(&top);
    explicit Window(const QPoint& at)
    {
        top.setGeometry(QRect(at, QSize(200, 150)));
        child->setGeometry(20, 10, 100, 80);
    }
};

class Log : public QObject {
public:
    QStringList entries;
    void watch(WynGlobalMouseWatcher* w, const QString& name)
    {
        // The name is captured by value because the lambda outlives this call. With the log as
        // context object, the connection ends when either side is destroyed.
        connect(w, &WynGlobalMouseWatcher::mousePressed, this, [this, name](QPoint p, Qt::MouseButton b) {
            entries << QStringLiteral("%1 press %2 %3,%4").arg(name).arg(int(b)).arg(p.x()).arg(p.y());
        });
        connect(w, &WynGlobalMouseWatcher::mouseMoved, this, [this, name](QPoint p) {
            entries << QStringLiteral("%1 move %2,%3").arg(name).arg(p.x()).arg(p.y());
        });
    }
};

} // namespace

class TestWynGlobalMouseWatcher : public QObject {
    Q_OBJECT

private slots:
    // The expected numbers are worked out for 1.5, so a ratio that was not taken up should show
    // here first.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5); }

    void reportsEveryWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("throughWindow");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("reported");
        // Event types and buttons travel through the table as int and are cast back when the event
        // is sent.
        const int press = QEvent::MouseButtonPress;
        QTest::newRow("left press, first window") << 0 << false << press << int(Qt::LeftButton) << true;
        QTest::newRow("right press, second window") << 1 << false << press << int(Qt::RightButton) << true;
        QTest::newRow("middle press") << 1 << false << press << int(Qt::MiddleButton) << true;
        QTest::newRow("press through the window") << 1 << true << press << int(Qt::LeftButton) << true;
        QTest::newRow("back button") << 0 << false << press << int(Qt::BackButton) << false;
        QTest::newRow("move, first window") << 0 << false << int(QEvent::MouseMove) << 0 << true;
        QTest::newRow("move through the window") << 1 << true << int(QEvent::MouseMove) << 0 << true;
        QTest::newRow("release") << 0 << false << int(QEvent::MouseButtonRelease) << int(Qt::LeftButton) << false;
        QTest::newRow("double click") << 0 << false << int(QEvent::MouseButtonDblClick) << int(Qt::LeftButton)
                                      << false;
    }
    void reportsEveryWindow()
    {
        QFETCH(int, window);
        QFETCH(bool, throughWindow);
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(bool, reported);
        Window first(QPoint(10, 20));
        // The first window spans x 10 to 209 and this one starts at 250, so they do not overlap.
        Window second(QPoint(250, 100));
        first.top.show();
        second.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second.top));
        Log log;
        WynGlobalMouseWatcher watcher;
        log.watch(&watcher, "w");

        Window& w = window ? second : first;
        const QPoint local(7, 5);
        const QPoint global = w.child->mapToGlobal(local);
        // An unaccepted press also travels to the child's parent: still one report.
        if (throughWindow)
            sendMouse(w.top.windowHandle(), QEvent::Type(type), Qt::MouseButton(button), w.child->mapTo(&w.top, local),
                      global);
        else
            sendMouse(w.child, QEvent::Type(type), Qt::MouseButton(button), local, global);

        const QPoint raw = rawOf(global);
        QStringList expected;
        if (reported && type == QEvent::MouseMove)
            expected << QStringLiteral("w move %1,%2").arg(raw.x()).arg(raw.y());
        else if (reported)
            expected << QStringLiteral("w press %1 %2,%3").arg(button).arg(raw.x()).arg(raw.y());
        // Comparing whole lists also catches a second report of the same event, and any report at
        // all for rows that expect none.
        QCOMPARE(log.entries, expected);
    }

    void mapFromRawGlobal_data()
    {
        QTest::addColumn<bool>("ofChild");
        QTest::addColumn<QPoint>("rawOffset");
        QTest::addColumn<QPoint>("expected");
        // Raw distances shrink by the ratio: 300 / 1.5 = 200.
        QTest::newRow("300 px right of the origin") << false << QPoint(300, 0) << QPoint(200, 0);
        // The child sits at (20, 10) in its window: 300 / 1.5 - 20 = 180 and 30 / 1.5 - 10 = 10.
        QTest::newRow("minus the child's offset") << true << QPoint(300, 30) << QPoint(180, 10);
        // 301 / 1.5 is 200.67 and gives 201, where cutting off would give 200. -2 / 1.5 is -1.33
        // and gives -1.
        QTest::newRow("rounded to nearest") << false << QPoint(301, -2) << QPoint(201, -1);
    }
    void mapFromRawGlobal()
    {
        QFETCH(bool, ofChild);
        QFETCH(QPoint, rawOffset);
        QFETCH(QPoint, expected);
        Window w(QPoint(40, 30));
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        // The window's origin (40, 30) maps to exactly (60, 45), so it adds no rounding error of
        // its own to the rows.
        const QPoint origin = rawOf(w.top.mapToGlobal(QPoint(0, 0)));
        QCOMPARE(WynGlobalMouseWatcher::mapFromRawGlobal(ofChild ? w.child : &w.top, origin + rawOffset), expected);
    }

    void mapFromRawGlobalWithoutWidget()
    {
        // Without a widget the result is the null point (0, 0), not the point passed in.
        QCOMPARE(WynGlobalMouseWatcher::mapFromRawGlobal(nullptr, QPoint(300, 300)), QPoint());
    }

    // A receiver deletes a watcher later in the list and makes a new one: the deleted one gets
    // nothing more, the new one only the next event.
    void watcherDeletedByReceiverIsSkipped()
    {
        Window w(QPoint(10, 20));
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        Log log;
        auto* a = new WynGlobalMouseWatcher;
        // The QPointer turns null when the watcher is deleted, which the check after the press
        // relies on.
        QPointer<WynGlobalMouseWatcher> b = new WynGlobalMouseWatcher;
        auto* c = new WynGlobalMouseWatcher;
        std::unique_ptr<WynGlobalMouseWatcher> d;
        log.watch(a, "a");
        log.watch(b, "b");
        log.watch(c, "c");
        connect(a, &WynGlobalMouseWatcher::mousePressed, &log, [&] {
            // This runs while the press is still being handed out, before b has had its turn. The
            // list of watchers thus loses one entry and gains another in the middle of the
            // delivery.
            delete b;
            if (!d) {
                d.reset(new WynGlobalMouseWatcher);
                log.watch(d.get(), "d");
            }
        });
        sendMouse(w.child, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(1, 1), w.child->mapToGlobal(QPoint(1, 1)));
        QVERIFY(!b);
        // Only a and c report: b was deleted before its turn, and d came into being during this
        // very press.
        QCOMPARE(log.entries.size(), 2);
        QVERIFY(log.entries.at(0).startsWith("a press"));
        QVERIFY(log.entries.at(1).startsWith("c press"));
        log.entries.clear();
        sendMouse(w.child, QEvent::MouseMove, Qt::NoButton, QPoint(2, 2), w.child->mapToGlobal(QPoint(2, 2)));
        // The move reaches a, c and d in order of creation, so d's line is the last.
        QCOMPARE(log.entries.size(), 3);
        QVERIFY(log.entries.at(2).startsWith("d move"));
        delete a;
        delete c;
    }

    // The watchers share one filter: it stays while any watcher lives and comes back with the next.
    void filterFollowsWatchers()
    {
        Window w(QPoint(10, 20));
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        Log log;
        auto* first = new WynGlobalMouseWatcher;
        auto* second = new WynGlobalMouseWatcher;
        log.watch(second, "second");
        // Deleting one of two watchers must leave the shared filter working for the other.
        delete first;
        sendMouse(w.child, QEvent::MouseMove, Qt::NoButton, QPoint(3, 3), w.child->mapToGlobal(QPoint(3, 3)));
        QCOMPARE(log.entries.size(), 1);
        delete second;
        // No watcher lives at this point, so the move must leave no line. The final count of 2 is
        // one line from the second watcher and one from the third.
        sendMouse(w.child, QEvent::MouseMove, Qt::NoButton, QPoint(4, 4), w.child->mapToGlobal(QPoint(4, 4)));
        WynGlobalMouseWatcher third;
        log.watch(&third, "third");
        sendMouse(w.child, QEvent::MouseMove, Qt::NoButton, QPoint(5, 5), w.child->mapToGlobal(QPoint(5, 5)));
        QCOMPARE(log.entries.size(), 2);
        QVERIFY(log.entries.at(1).startsWith("third move"));
    }
};

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is built, so it must be set before that.
    // This is why the test has its own main in place of QTEST_MAIN.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestWynGlobalMouseWatcher test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wynglobalmousewatcher.moc"
