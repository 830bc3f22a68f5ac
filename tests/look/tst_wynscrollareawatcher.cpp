// Scroll-area watcher: hover follows content that moves under a resting pointer.

#include "eventfilters/wynscrollareawatcher.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Records the enter and leave events of the items as "enter a", "leave b".
class HoverLog : public QObject {
public:
    QStringList entries;
    void watch(QWidget* item) { item->installEventFilter(this); }
    // Hands over the entries and empties the log, so each comparison sees only what happened since
    // the previous call.
    QStringList take()
    {
        const QStringList out = entries;
        entries.clear();
        return out;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Enter)
            entries << QStringLiteral("enter ") + o->objectName();
        else if (e->type() == QEvent::Leave)
            entries << QStringLiteral("leave ") + o->objectName();
        // Returning false lets the event through, so logging does not alter the hover behaviour
        // being tested.
        return false;
    }
};

// Items 20 px high, 10 px apart, in a 100 × 100 area; item i spans content y 30i … 30i + 19.
struct Fixture {
    QScrollArea area;
    // The content has no parent until setWidget() hands it to the area. It must be declared before
    // layout, whose initializer uses it.
    QWidget* content = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(content);
    HoverLog log;

    Fixture()
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Ten items and nine gaps make 290 px, enough for the largest scroll value used, 95, in an
        // area 100 px high.
        for (int i = 0; i < 10; ++i)
            layout->addWidget(item(QString(QChar('a' + i))));
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(100, 100);
        area.move(0, 0);
    }
    QWidget* item(const QString& name)
    {
        auto* w = new QWidget;
        w->setObjectName(name);
        w->setFixedHeight(20);
        log.watch(w);
        return w;
    }
    // Rests the pointer at viewport (10, 5) and lets the watcher see it arrive there.
    void restPointer()
    {
        // The real cursor and the synthetic move must name the same point, since the move tells
        // the watcher where the pointer is while later checks compare with QCursor::pos(). The
        // final take() discards the arrival, so tests start with item a hovered and an empty log.
        const QPoint global = area.viewport()->mapToGlobal(QPoint(10, 5));
        QCursor::setPos(global);
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), QPointF(global), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(area.viewport(), &move);
        QCoreApplication::processEvents();
        log.take();
    }
};

} // namespace

class TestWynScrollAreaWatcher : public QObject {
    Q_OBJECT

private slots:
    void scrollUnderRestingPointer_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("expected");
        // The pointer rests at viewport y 5, so a scroll by 30 puts it at content y 35, inside b
        // (30 to 49).
        QTest::newRow("next item arrives") << 30 << QStringList{"leave a", "enter b"};
        // Content y 25 lies between a, which ends at 19, and b, which starts at 30.
        QTest::newRow("gap between items") << 20 << QStringList{"leave a"};
        QTest::newRow("same item stays") << 10 << QStringList{};
        // Content y 100 falls in d (90 to 109). The items passed over, b and c, must get no
        // events.
        QTest::newRow("three items on") << 95 << QStringList{"leave a", "enter d"};
    }
    void scrollUnderRestingPointer()
    {
        QFETCH(int, value);
        QFETCH(QStringList, expected);
        Fixture f;
        new WynScrollAreaWatcher(&f.area);
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        f.restPointer();
        f.area.verticalScrollBar()->setValue(value);
        // No events are processed after the scroll, so the watcher has to send enter and leave
        // from within setValue().
        QCOMPARE(f.log.take(), expected);
    }

    void enterCarriesPositions()
    {
        Fixture f;
        new WynScrollAreaWatcher(&f.area);
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        f.restPointer();
        QWidget* b = f.content->findChild<QWidget*>("b");
        QPoint local, screen;
        struct Grab : QObject {
            QPoint* local;
            QPoint* screen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Enter) {
                    *local = static_cast<QEnterEvent*>(e)->pos();
                    *screen = static_cast<QEnterEvent*>(e)->globalPos();
                }
                return false;
            }
        } grab;
        grab.local = &local;
        grab.screen = &screen;
        b->installEventFilter(&grab);
        f.area.verticalScrollBar()->setValue(30);
        QCOMPARE(screen, QCursor::pos());
        QCOMPARE(local, b->mapFromGlobal(QCursor::pos()));
        // Scrolled by 30, b starts exactly at the top of the viewport, so its local position
        // equals the viewport position (10, 5).
        QCOMPARE(local, QPoint(10, 5));
    }

    void layoutChangeMovesHover()
    {
        Fixture f;
        new WynScrollAreaWatcher(&f.area);
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        f.restPointer();
        f.layout->insertWidget(0, f.item("new"));
        // The layout moves the items only once events are processed, so the check polls. It reads
        // entries directly, because take() would empty the log on each attempt.
        QTRY_COMPARE(f.log.entries, (QStringList{"leave a", "enter new"}));
    }

    void leavingViewportClearsHover()
    {
        Fixture f;
        new WynScrollAreaWatcher(&f.area);
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        f.restPointer();
        // Only the event says that the pointer left; the cursor itself stays where it was.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(f.area.viewport(), &leave);
        QCOMPARE(f.log.take(), QStringList{"leave a"});
        // Nothing is hovered any more: a scroll that moves b under the pointer only enters it.
        f.area.verticalScrollBar()->setValue(30);
        QCOMPARE(f.log.take(), QStringList{"enter b"});
    }

    void laterItemsGetMouseTracking()
    {
        Fixture f;
        new WynScrollAreaWatcher(&f.area);
        // Without mouse tracking a widget gets move events only while a button is held. The
        // watcher turns it on for items present at construction and, as the last check shows, for
        // those added later, without waiting for the event loop.
        QVERIFY(f.content->findChild<QWidget*>("a")->hasMouseTracking());
        QWidget* late = f.item("late");
        f.layout->addWidget(late);
        QVERIFY(late->hasMouseTracking());
    }
};

QTEST_MAIN(TestWynScrollAreaWatcher)
#include "tst_wynscrollareawatcher.moc"
