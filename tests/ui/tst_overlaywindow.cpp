/*
 * Checks an overlay that lives as a child of a target widget and follows its visibility and
 * geometry. Scene supplies a window with a red target, and TestOverlay records each reported
 * global rectangle, converts it to the target's coordinates and places itself there. Visibility is
 * checked straight after show() or hide(), while geometry is read after processEvents(), so
 * updates may arrive through the event queue. The other tests cover options, stacking, mouse and
 * wheel input, blending and an overlay without a target.
 */
#include "ui/widgets/overlaywindow.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Places itself over the target and paints a half-transparent blue.
class TestOverlay : public OverlayWindow {
public:
    TestOverlay(QWidget* target, int options = 0, const QString& name = QString())
        : OverlayWindow(target, options, name)
    {
    }
    // Global rectangles in order of arrival. One change may be reported in several steps, so
    // followsTarget() compares only the last entry.
    QList<QRect> reported;
    int presses = 0;

protected:
    // Not calling the base class leaves the event accepted, which stops Qt from passing it on to
    // the parent. The parent is the target, whose own counter would otherwise rise for the same
    // click.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void onTargetGeometryChanged(const QRect& globalGeometry) override
    {
        reported << globalGeometry;
        // setGeometry() of a child expects parent coordinates. A 120 x 80 target at global (160,
        // 120) has to give (0, 0, 120, 80) here, wherever the window stands.
        setGeometry(mapFromTargetGlobal(globalGeometry));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0, 0, 255, 128));
    }
};

// A red target that counts the input it gets.
class Target : public QWidget {
public:
    explicit Target(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::red);
        setPalette(pal);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// A window with a target inside it, away from the window's corner.
struct Scene {
    // Owns the target, which in turn owns any overlay made for it. An overlay on the stack must
    // therefore be declared after its Scene: it is then destroyed first and leaves its parent. The
    // other way round, the target would delete an object that was never allocated with new.
    QWidget window;
    Target* target;
    Scene()
    {
        window.resize(300, 200);
        target = new Target(&window);
        target->setGeometry(20, 30, 120, 80);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestOverlayWindow : public QObject {
    Q_OBJECT

private slots:
    void waitsForTargetWindow();
    void hidesAndShowsWithTarget();
    void targetAsWindow();
    void followsTarget_data();
    void followsTarget();
    void options_data();
    void options();
    void staysAboveNewChildren();
    void mouseInput_data();
    void mouseInput();
    void ignoresWheel();
    void paintsOverTarget();
    void withoutTarget();
};

void TestOverlayWindow::waitsForTargetWindow()
{
    Scene scene;
    TestOverlay overlay(scene.target);
    // Asks for isHidden() because isVisible() is false for any child of a window not yet shown,
    // whatever the overlay does.
    QVERIFY(overlay.isHidden());
    // The target's own show does not count while its window is hidden.
    scene.target->hide();
    scene.target->show();
    QVERIFY(overlay.isHidden());

    QVERIFY(scene.show());
    QVERIFY(!overlay.isHidden());
    QVERIFY(overlay.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(globalRect(&overlay), globalRect(scene.target));
}

void TestOverlayWindow::hidesAndShowsWithTarget()
{
    Scene scene;
    TestOverlay overlay(scene.target);
    QVERIFY(scene.show());
    QVERIFY(overlay.isVisible());

    scene.target->hide();
    QVERIFY(overlay.isHidden());
    scene.target->show();
    QVERIFY(overlay.isVisible());

    // Hidden by its owner while the target stays: the target's next show brings it back.
    overlay.hide();
    scene.target->hide();
    scene.target->show();
    QVERIFY(overlay.isVisible());

    scene.window.hide();
    // Here isVisible() is the right question: hiding a window makes its children invisible without
    // hiding each of them explicitly.
    QVERIFY(!overlay.isVisible());
    scene.window.show();
    QVERIFY(overlay.isVisible());
}

void TestOverlayWindow::targetAsWindow()
{
    Target target;
    target.resize(100, 60);
    TestOverlay overlay(&target);
    QVERIFY(overlay.isHidden());
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    QVERIFY(overlay.isVisible());
    QCoreApplication::processEvents();
    // The overlay is still a child when the target is itself a window, so its position is (0, 0)
    // and not a place on the screen.
    QCOMPARE(overlay.geometry(), target.rect());
}

void TestOverlayWindow::followsTarget_data()
{
    QTest::addColumn<QRect>("targetGeometry"); // in the window, applied after the first show
    QTest::addColumn<QPoint>("windowMove"); // a null point leaves the window where it is

    QTest::newRow("target moves") << QRect(50, 70, 120, 80) << QPoint();
    QTest::newRow("target grows") << QRect(20, 30, 250, 150) << QPoint();
    QTest::newRow("target shrinks") << QRect(20, 30, 10, 5) << QPoint();
    QTest::newRow("target moves and resizes") << QRect(0, 0, 300, 200) << QPoint();
    // Repeats the geometry that Scene has already set, so only the move of the window can cause a
    // report.
    QTest::newRow("window moves") << QRect(20, 30, 120, 80) << QPoint(140, 90);
    QTest::newRow("window and target move") << QRect(5, 6, 70, 40) << QPoint(220, 160);
}

void TestOverlayWindow::followsTarget()
{
    QFETCH(QRect, targetGeometry);
    QFETCH(QPoint, windowMove);
    Scene scene;
    TestOverlay overlay(scene.target);
    QVERIFY(scene.show());
    QCoreApplication::processEvents();
    QCOMPARE(overlay.targetGeometry(), globalRect(scene.target));
    QCOMPARE(globalRect(&overlay), globalRect(scene.target));

    // Drops the reports from the first show, which would otherwise satisfy the isEmpty() check
    // below.
    overlay.reported.clear();
    scene.target->setGeometry(targetGeometry);
    // QPoint() is (0, 0) and counts as null, so a row cannot ask for a move to exactly (0, 0).
    if (!windowMove.isNull())
        scene.window.move(windowMove);
    QCoreApplication::processEvents();

    const QRect expected = globalRect(scene.target);
    QCOMPARE(expected.size(), targetGeometry.size());
    QCOMPARE(overlay.targetGeometry(), expected);
    QVERIFY(!overlay.reported.isEmpty());
    QCOMPARE(overlay.reported.last(), expected);
    QCOMPARE(globalRect(&overlay), expected);
    QCOMPARE(overlay.geometry(), scene.target->rect());
}

void TestOverlayWindow::options_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<bool>("translucent");
    QTest::addColumn<bool>("takesFocus");
    QTest::addColumn<bool>("mouseTransparent");

    using O = OverlayWindow;
    QTest::newRow("none, no name") << 0 << QString() << "OverlayWindow" << false << true << false;
    QTest::newRow("translucent") << int(O::TranslucentBackground) << "IntroOverlay" << "IntroOverlay" << true << true
                                 << false;
    QTest::newRow("no focus") << int(O::NoFocus) << "A" << "A" << false << false << false;
    QTest::newRow("input transparent") << int(O::TransparentForInput) << "" << "OverlayWindow" << false << true
                                       << true;
    // The flags are combined bit by bit, and each must keep its effect next to the others.
    QTest::newRow("all three") << int(O::TranslucentBackground | O::NoFocus | O::TransparentForInput)
                               << "PainterOverlay" << "PainterOverlay" << true << false << true;
}

void TestOverlayWindow::options()
{
    QFETCH(int, options);
    QFETCH(QString, name);
    QFETCH(QString, expectedName);
    QFETCH(bool, translucent);
    QFETCH(bool, takesFocus);
    QFETCH(bool, mouseTransparent);

    Scene scene;
    // On the heap, because this test deletes the target and the target deletes its children.
    // QPointer turns null when that happens, which the last check relies on.
    QPointer<TestOverlay> overlay = new TestOverlay(scene.target, options, name);
    QCOMPARE(overlay->objectName(), expectedName);
    QCOMPARE(overlay->windowTitle(), expectedName);
    QCOMPARE(overlay->testAttribute(Qt::WA_TranslucentBackground), translucent);
    QCOMPARE(overlay->focusPolicy() != Qt::NoFocus, takesFocus);
    QCOMPARE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents), mouseTransparent);
    QVERIFY(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    // A child of its target: no top-level window that would need a compositor, gone with the target.
    QVERIFY(!overlay->isWindow());
    QCOMPARE(overlay->parentWidget(), scene.target);
    // The target also removes itself from the window's children, so Scene does not delete it
    // again. scene.target must not be used after this.
    delete scene.target;
    QVERIFY(!overlay);
}

void TestOverlayWindow::staysAboveNewChildren()
{
    Scene scene;
    TestOverlay overlay(scene.target);
    QVERIFY(scene.show());
    QCoreApplication::processEvents();
    const QPoint centre = scene.target->rect().center();
    QCOMPARE(scene.target->childAt(centre), &overlay);

    auto* later = new QWidget(scene.target);
    later->setGeometry(scene.target->rect());
    later->show();
    // A new child is stacked on top of its siblings and this one covers the whole target, so the
    // overlay has to raise itself. No events are processed in between: it must be on top again by
    // the time show() returns.
    QCOMPARE(scene.target->childAt(centre), &overlay);
}

void TestOverlayWindow::mouseInput_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("overlayPresses");
    QTest::addColumn<int>("targetPresses");
    QTest::newRow("overlay takes clicks") << 0 << 1 << 0;
    QTest::newRow("clicks pass through") << int(OverlayWindow::TransparentForInput) << 0 << 1;
}

void TestOverlayWindow::mouseInput()
{
    QFETCH(int, options);
    QFETCH(int, overlayPresses);
    QFETCH(int, targetPresses);
    Scene scene;
    TestOverlay overlay(scene.target, options);
    QVERIFY(scene.show());
    QCoreApplication::processEvents();
    // Through the window, so that the click is routed to the widget under it.
    const QPoint point = scene.target->mapTo(&scene.window, scene.target->rect().center());
    // The window handle exists only once the window has been shown. The centre (59, 39) of the
    // target plus its offset (20, 30) gives the point (79, 69).
    QTest::mouseClick(scene.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(overlay.presses, overlayPresses);
    QCOMPARE(scene.target->presses, targetPresses);
}

void TestOverlayWindow::ignoresWheel()
{
    Scene scene;
    TestOverlay overlay(scene.target);
    QVERIFY(scene.show());
    QCoreApplication::processEvents();
    const QPointF local(10, 10);
    QWheelEvent wheel(local, overlay.mapToGlobal(local.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Ignored, so that the application hands a real wheel turn on to the target below.
    wheel.setAccepted(true);
    QCoreApplication::sendEvent(&overlay, &wheel);
    // QWidget's default handler ignores wheel events, so neither the target nor the window can be
    // the one that accepts it.
    QVERIFY(!wheel.isAccepted());
}

void TestOverlayWindow::paintsOverTarget()
{
    Scene scene;
    TestOverlay overlay(scene.target, OverlayWindow::TranslucentBackground);
    QVERIFY(scene.show());
    QCoreApplication::processEvents();
    const QImage image = scene.window.grab().toImage();

    // Half blue over the red target; the window outside the target stays untouched.
    const QColor inside = image.pixelColor(scene.target->geometry().center());
    // Alpha 128 of 255 keeps 127/255 of the red, about 127, and adds about 128 of blue. Opaque
    // painting would leave no red at all. The margin of 2 allows for rounding.
    QVERIFY2(qAbs(inside.red() - 127) <= 2 && inside.green() == 0 && qAbs(inside.blue() - 128) <= 2,
             qPrintable(inside.name(QColor::HexArgb)));
    const QColor outside = image.pixelColor(5, 5);
    QCOMPARE(outside, scene.window.palette().color(QPalette::Window));
    // bottomRight() is the last pixel inside, (139, 109), so one step further, (140, 110), is the
    // first that the overlay must not touch.
    const QColor edge = image.pixelColor(scene.target->geometry().bottomRight() + QPoint(1, 1));
    QCOMPARE(edge, scene.window.palette().color(QPalette::Window));
}

void TestOverlayWindow::withoutTarget()
{
    const QRegularExpression warning(QStringLiteral("^OverlayWindow has no parent widget!.*\"Lonely\""));
    TestOverlay overlay(nullptr, 0, QStringLiteral("Lonely"));
    // Registered after the constructor, so the warning is expected from a later call. The test
    // fails if it never comes, and the pattern requires the overlay's name in it.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(overlay.targetGeometry(), QRect());
    QCoreApplication::processEvents();
    QVERIFY(overlay.reported.isEmpty());
}

QTEST_MAIN(TestOverlayWindow)
#include "tst_overlaywindow.moc"
