// Child and geometry watchers: what they report, in which order, and when they stop.

#include "eventfilters/wynchildwatcher.h"
#include "eventfilters/wyngeometrywatcher.h"

#include <QApplication>
#include <QtTest>

namespace {

// Records the watchers' signals as short texts, in order.
class Log : public QObject {
public:
    // Public so that globalMode() can poll it for events that arrive late, without emptying it as
    // take() does.
    QStringList entries;
    // The log is the context object of each connection, so the lambdas, which hold this, are
    // disconnected when the log is destroyed.
    void watch(WynChildWatcher* w)
    {
        connect(w, &WynChildWatcher::childWidgetAdded, this, [this](QWidget* c) { add("added", c); });
        connect(w, &WynChildWatcher::childWidgetRemoved, this, [this](QObject* c) { add("removed", c); });
        connect(w, &WynChildWatcher::childWidgetEntered, this, [this](QWidget* c) { add("entered", c); });
        connect(w, &WynChildWatcher::childWidgetLeaved, this, [this](QWidget* c) { add("leaved", c); });
    }
    void watch(WynGeometryWatcher* w)
    {
        connect(w, &WynGeometryWatcher::visibilityChanged, this,
                [this](bool v) { entries << QStringLiteral("visible %1").arg(v); });
        connect(w, &WynGeometryWatcher::geometryChanged, this, [this] { entries << QStringLiteral("geometry"); });
        connect(w, &WynGeometryWatcher::globalGeometryChanged, this, [this] { entries << QStringLiteral("global"); });
        connect(w, &WynGeometryWatcher::parentWidgetChanged, this, [this] { entries << QStringLiteral("parent"); });
    }
    // Empties the log as it answers, so each comparison sees only what came since the previous
    // take().
    QStringList take()
    {
        const QStringList out = entries;
        entries.clear();
        return out;
    }

private:
    // Names only: a removed child may be half destroyed.
    void add(const char* what, QObject* child)
    {
        entries << QStringLiteral("%1 %2").arg(QLatin1String(what), child->objectName());
    }
};

// Sets the name before the parent, because setParent() delivers the child event at once and the
// log reads the name at that moment; new QWidget(parent) would be logged without one. The parent
// then owns the widget.
QWidget* named(const QString& name, QWidget* parent)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setParent(parent);
    return w;
}

// Sends the event straight to the widget, through its event filters, so no mouse pointer is needed
// and the log can be checked right after the call.
void enter(QWidget* w)
{
    QEvent e(QEvent::Enter);
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestWynWatchers : public QObject {
    Q_OBJECT

private slots:
    // WatchAdded alone is enough for both child entries. The Enter in between leaves no entry,
    // because WatchEnter is not set.
    void addedOnlyStillReportsRemoval()
    {
        QWidget root;
        Log log;
        WynChildWatcher watcher(WynChildWatcher::WatchAdded, &root);
        log.watch(&watcher);
        QWidget* a = named("a", &root);
        enter(a);
        delete a;
        QCOMPARE(log.take(), (QStringList{"added a", "removed a"}));
    }

    void withoutFlagsNothingIsWatched()
    {
        QWidget root;
        Log log;
        WynChildWatcher watcher(WynChildWatcher::Recursive, &root);
        log.watch(&watcher);
        // Recursive asks for no event by itself, so the watcher does not even keep root as its
        // widget.
        QVERIFY(!watcher.widget());
        delete named("a", &root);
        QCOMPARE(log.take(), QStringList());
    }

    void enterAndLeaveOfChildrenOnly()
    {
        QWidget root;
        QWidget* before = named("before", &root);
        Log log;
        WynChildWatcher watcher(WynChildWatcher::WatchEnter | WynChildWatcher::WatchLeave, &root);
        log.watch(&watcher);
        // Reported as added although WatchAdded is not among the flags: a new child has to be
        // noticed before its Enter and Leave can be.
        QWidget* later = named("later", &root);
        enter(&root);
        enter(before); // existed before, not recursive: not tracked
        enter(later);
        leave(later);
        QCOMPARE(log.take(), (QStringList{"added later", "entered later", "leaved later"}));
    }

    void recursive()
    {
        QWidget root;
        QWidget* child = named("child", &root);
        QWidget* grandchild = named("grandchild", child);
        Log log;
        WynChildWatcher watcher(WynChildWatcher::WatchAdded | WynChildWatcher::WatchEnter | WynChildWatcher::Recursive,
                                &root);
        log.watch(&watcher);
        // The grandchild was there before the watcher, so it gets no "added" entry, but Recursive
        // makes its Enter count.
        enter(grandchild);
        named("deep", grandchild);
        QCOMPARE(log.take(), (QStringList{"entered grandchild", "added deep"}));

        // A subtree added later: its root is tracked, what it already held is not.
        auto* branch = new QWidget;
        branch->setObjectName("branch");
        QWidget* leaf = named("leaf", branch);
        branch->setParent(&root);
        enter(leaf);
        // The new widget arrives when branch is already tracked, so it is reported although it
        // sits one level below root.
        named("bud", branch);
        enter(branch);
        QCOMPARE(log.take(), (QStringList{"added branch", "added bud", "entered branch"}));

        // Deleting a subtree deletes tracked widgets without removal events; nothing dangles.
        delete child;
        // The watcher lets go of root after several tracked widgets have been deleted; root's next
        // child must then go unnoticed.
        watcher.setWidget(nullptr);
        named("ignored", &root);
        QCOMPARE(log.take(), (QStringList{"removed child"}));
    }

    void geometryOrderOnReparent()
    {
        QWidget first;
        first.resize(200, 200);
        first.show();
        QWidget second;
        second.resize(200, 200);
        second.show();
        QWidget* watched = named("watched", &first);
        watched->setGeometry(10, 10, 30, 30);
        watched->show();
        Log log;
        // Mode 0 leaves out the position on screen, so no "global" entry is expected in this test.
        auto* watcher = new WynGeometryWatcher(watched, 0);
        log.watch(watcher);
        QCOMPARE(watcher->widget(), watched);

        watched->setParent(&second);
        // Qt hides a widget before it changes its parent.
        QCOMPARE(log.take(), (QStringList{"visible 0", "parent", "geometry"}));
        // setParent() leaves the widget hidden, so it has to be shown again; only its visibility
        // is logged then.
        watched->show();
        QCOMPARE(log.take(), (QStringList{"visible 1"}));
        watched->move(20, 20);
        QCOMPARE(log.take(), (QStringList{"geometry"}));
        // From 30 × 30 to 20 × 20 at the same position: a change of size alone counts as geometry.
        watched->resize(20, 20);
        QCOMPARE(log.take(), (QStringList{"geometry"}));
        watched->hide();
        QCOMPARE(log.take(), (QStringList{"visible 0"}));

        watcher->setWidget(nullptr);
        watched->show();
        watched->move(50, 50);
        QCOMPARE(log.take(), QStringList());
    }

    // In global mode the window is followed too, and the filter moves with a reparent.
    void globalMode()
    {
        QWidget first;
        first.setGeometry(100, 100, 200, 200);
        first.show();
        // The windows must be on screen before the log is connected, or events from their first
        // showing could mix with those under test.
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QWidget second;
        second.setGeometry(400, 100, 200, 200);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QWidget* watched = named("watched", &first);
        watched->setGeometry(10, 10, 30, 30);
        watched->show();
        Log log;
        auto* watcher = new WynGeometryWatcher(watched, 1);
        QCOMPARE(watcher->mode(), 1);
        log.watch(watcher);
        // The first check reports both rectangles, which start out null.
        watched->move(12, 10);
        QCOMPARE(log.take(), (QStringList{"geometry", "global"}));

        // Only the window moves: watched stays at (12, 10) inside it, so its own geometry is
        // unchanged and just the global one differs. The window system may deliver the move later,
        // hence the wait.
        first.move(120, 100);
        QTRY_VERIFY(!log.entries.isEmpty());
        QCOMPARE(log.take(), (QStringList{"global"}));
        QCOMPARE(watcher->globalGeometry(), QRect(watched->mapToGlobal(QPoint(0, 0)), QSize(30, 30)));

        watched->setParent(&second);
        watched->show();
        // Drops the entries of the reparenting and the showing, which are not under test here.
        log.take();
        // watched now sits in second, so moving first must add nothing and the single entry
        // belongs to second.
        first.move(140, 100);
        second.move(420, 100);
        QTRY_VERIFY(!log.entries.isEmpty());
        QCOMPARE(log.take(), (QStringList{"global"}));

        watcher->setMode(0);
        second.move(440, 100);
        // Silence gives no event to wait for, so a fixed time lets a late move arrive before the
        // log is checked.
        QTest::qWait(20);
        QCOMPARE(log.take(), QStringList());
    }
};

QTEST_MAIN(TestWynWatchers)
#include "tst_wynwatchers.moc"
