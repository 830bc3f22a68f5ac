// The painter overlay: what it stores from the viewer host, where it paints it, and that it stays
// out of the way of input while it lies over the viewer.

#include "ui/mainwindow/painteroverlay.h"

#include <QtTest>

namespace {

// Picks the draw call that paints() makes. The two AtOrigin values make the circle and pixmap
// calls with a null point, which must draw nothing.
enum class Shape { ChildRect, GroupRect, Circle, Selection, Pixmap, Frozen, CircleAtOrigin, PixmapAtOrigin };

// A new QPixmap has undefined content until it is filled. One flat colour lets a probe anywhere
// inside it be compared exactly.
QPixmap solid(const QSize& size, const QColor& color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

// Lets the enum travel in a test table column. It has to stand at global scope, after the enum and
// before addColumn<Shape>().
Q_DECLARE_METATYPE(Shape)

class TestPainterOverlay : public QObject {
    Q_OBJECT

    QWidget* m_target = nullptr;
    PainterOverlay* m_overlay = nullptr;

    // Renders the overlay alone, without the target beneath it, so a pixel nobody painted has
    // alpha 0. Probes are given in widget coordinates, which equal image pixels at a device pixel
    // ratio of 1.
    QImage shot() { return m_overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

private slots:
    // Runs before each test and each data row, so no shape, offset or attachment carries over from
    // one to the next.
    void init()
    {
        m_target = new QWidget;
        m_target->resize(200, 160);
        m_overlay = new PainterOverlay(m_target);
        m_target->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_target));
        QCoreApplication::processEvents();
    }
    void cleanup()
    {
        // The overlay was made on the target and is not deleted separately; its pointer is cleared
        // below so that it does not dangle.
        delete m_target;
        m_target = nullptr;
        m_overlay = nullptr;
    }

    void logicalRects_data()
    {
        QTest::addColumn<QRect>("device");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("logical");
        QTest::newRow("ratio 1 unchanged") << QRect(10, 10, 5, 5) << 1.0 << QRect(10, 10, 5, 5);
        // The edges 10 and 15 become 5 and 7.5. The far edge is rounded outward to 8, which gives
        // a width of 3 and leaves no device pixel uncovered.
        QTest::newRow("ratio 2 widens to whole pixels") << QRect(10, 10, 5, 5) << 2.0 << QRect(5, 5, 3, 3);
        // The edges 3 and 7 become 2 and 4.67, widened to 2 and 5, so the width is 3.
        QTest::newRow("ratio 1.5") << QRect(3, 3, 4, 4) << 1.5 << QRect(2, 2, 3, 3);
        QTest::newRow("ratio 2 even") << QRect(0, 0, 8, 6) << 2.0 << QRect(0, 0, 4, 3);
    }
    void logicalRects()
    {
        QFETCH(QRect, device);
        QFETCH(qreal, ratio);
        QFETCH(QRect, logical);
        QCOMPARE(PainterOverlay::toLogical(device, ratio), logical);
    }

    // Detached it takes no room; attached it lies exactly over its target.
    void detachedHasNoGeometry()
    {
        // A new overlay starts detached, so the other tests have to attach it before they can grab
        // anything.
        QVERIFY(m_overlay->isDetached());
        QVERIFY(m_overlay->geometry().isEmpty());
        m_overlay->setDetached(false);
        QCOMPARE(m_overlay->geometry(), QRect(0, 0, 200, 160));
        m_target->resize(220, 170);
        // Retried until it holds, as the overlay may follow the new size only once events have
        // been handled.
        QTRY_COMPARE(m_overlay->geometry(), QRect(0, 0, 220, 170));
        m_overlay->setDetached(true);
        QVERIFY(m_overlay->geometry().isEmpty());
        m_target->resize(200, 160);
        // Gives a late reaction to the resize the chance to show itself; a detached overlay must
        // ignore its target's size.
        QCoreApplication::processEvents();
        QVERIFY(m_overlay->geometry().isEmpty());
    }

    void inputPassesThrough()
    {
        QCOMPARE(m_overlay->objectName(), QStringLiteral("PainterOverlay"));
        QVERIFY(m_overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(m_overlay->focusPolicy(), Qt::NoFocus);
        m_overlay->setDetached(false);
        // childAt() skips widgets that are transparent for the mouse. The overlay is attached
        // first because a detached one has no area and would not be found in any case.
        QCOMPARE(m_target->childAt(50, 50), nullptr);
    }

    // Each shape lands where the host asked, shifted by the viewer offset; a shape at the null
    // point is no shape.
    void paints_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("color");
        const QColor none(0, 0, 0, 0);
        // The rectangle starts at (20, 20); the viewer offset (10, 5) moves its corner to (30,
        // 25), which lies on the outline.
        QTest::newRow("child rect edge") << Shape::ChildRect << QPoint(30, 25) << QColor(0x99, 0x99, 0x99);
        // Five pixels in from that corner, so child rectangles are outlined and not filled.
        QTest::newRow("child rect inside is clear") << Shape::ChildRect << QPoint(35, 30) << none;
        QTest::newRow("group rect edge") << Shape::GroupRect << QPoint(30, 25) << QColor(0x00, 0xA2, 0xE8);
        QTest::newRow("circle fill") << Shape::Circle << QPoint(60, 55) << QColor(Qt::red);
        QTest::newRow("selection edge") << Shape::Selection << QPoint(30, 25) << QColor(Qt::gray);
        // The 6×6 pixmap covers (30, 25) to (35, 30) after the shift, with the probe inside it.
        QTest::newRow("pixmap") << Shape::Pixmap << QPoint(32, 27) << QColor(Qt::green);
        QTest::newRow("frozen picture from the origin") << Shape::Frozen << QPoint(10, 5) << QColor(Qt::blue);
        // If it were drawn, the circle would be centred on the probe: the null point plus the
        // offset is (10, 5). The test for a null point must therefore look at the position before
        // the offset is added.
        QTest::newRow("circle at the origin is none") << Shape::CircleAtOrigin << QPoint(10, 5) << none;
        QTest::newRow("pixmap at the origin is none") << Shape::PixmapAtOrigin << QPoint(12, 7) << none;
    }
    void paints()
    {
        QFETCH(Shape, shape);
        QFETCH(QPoint, probe);
        QFETCH(QColor, color);
        m_overlay->setDetached(false);
        m_overlay->setViewerOffset(QPoint(10, 5));
        const QRect rect(20, 20, 20, 20);
        switch (shape) {
        case Shape::ChildRect:
            // The empty group rectangle keeps the group outline out of the picture, so the probe
            // sees the child's colour.
            m_overlay->drawOverlayRects(QRect(), {rect});
            break;
        case Shape::GroupRect:
            m_overlay->drawOverlayRects(rect, {});
            break;
        case Shape::Circle:
            m_overlay->drawOverlayCircle(QPoint(50, 50), 8, QPen(Qt::red), QBrush(Qt::red));
            break;
        case Shape::Selection:
            m_overlay->drawSelectionRect(rect);
            break;
        case Shape::Pixmap:
            m_overlay->drawOverlayPixmap(QPoint(20, 20), solid(QSize(6, 6), Qt::green));
            break;
        case Shape::Frozen:
            m_overlay->freezeVisialState(solid(QSize(40, 40), Qt::blue));
            break;
        case Shape::CircleAtOrigin:
            m_overlay->drawOverlayCircle(QPoint(), 8, QPen(Qt::red), QBrush(Qt::red));
            break;
        case Shape::PixmapAtOrigin:
            m_overlay->drawOverlayPixmap(QPoint(), solid(QSize(6, 6), Qt::green));
            break;
        }
        QCOMPARE(shot().pixelColor(probe), color);
    }

    // The snapshot covers the live viewer until it is dropped; clearing leaves nothing drawn.
    void freezeAndClearAll()
    {
        m_overlay->setDetached(false);
        m_overlay->freezeVisialState(solid(QSize(200, 160), Qt::blue));
        QCOMPARE(shot().pixelColor(100, 80), QColor(Qt::blue));
        m_overlay->unfreezeVisialState();
        QVERIFY(m_overlay->frozenPixmap().isNull());
        QCOMPARE(shot().pixelColor(100, 80).alpha(), 0);

        // Sets every kind of content once before clearAll(), so that each getter checked below had
        // something to lose.
        m_overlay->drawOverlayRects(QRect(1, 1, 9, 9), {QRect(2, 2, 3, 3)});
        m_overlay->drawSelectionRect(QRect(5, 5, 10, 10));
        m_overlay->drawOverlayCircle(QPoint(50, 50), 8, QPen(Qt::red), QBrush(Qt::red));
        m_overlay->drawOverlayPixmap(QPoint(20, 20), solid(QSize(6, 6), Qt::green));
        m_overlay->freezeVisialState(solid(QSize(4, 4), Qt::blue));
        m_overlay->clearAll();
        QVERIFY(m_overlay->groupRect().isEmpty());
        QVERIFY(m_overlay->childRects().isEmpty());
        QVERIFY(m_overlay->selectionRect().isEmpty());
        QVERIFY(m_overlay->circleCentre().isNull());
        QCOMPARE(m_overlay->circleRadius(), 0);
        QVERIFY(m_overlay->pixmap().isNull());
        QVERIFY(m_overlay->pixmapPos().isNull());
        QVERIFY(m_overlay->frozenPixmap().isNull());
        const QImage image = shot();
        // With no offset set, the points lie where the shapes were drawn: the group rectangle and
        // the frozen picture at (1, 1), the selection's corner at (5, 5), the circle's centre at
        // (50, 50) and the pixmap at (22, 22).
        for (const QPoint& p : {QPoint(1, 1), QPoint(5, 5), QPoint(50, 50), QPoint(22, 22), QPoint(1, 1)})
            QCOMPARE(image.pixelColor(p).alpha(), 0);
    }
};

QTEST_MAIN(TestPainterOverlay)
#include "tst_painteroverlay.moc"
