// The viewer input protocol of a tool mode: arrow-key nudges of the selection kept on the page and
// recorded as one undo step, the keys left to the engine, Escape, the hand drag, and the engine's
// own tracker moves recorded as transform commands that undo and redo cleanly.

#include "core/currentdefaults.h"
#include "core/mapper.h"
#include "core/properties/objectgeometry.h"
#include "core/properties/objectstroke.h"
#include "core/undostack.h"
#include "shared/defaultsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxobjecttypes.h"

#include "tst_toolmodes_fixture.h"
#include "undoharness.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace ToolModesTest;
using namespace wynwin;

namespace {

// A key as the engine reports it.
class KeyEvent final : public SX::Viewer::IViewerEvent_KeyboardActivity {
public:
    KeyEvent(unsigned char key, bool ctrl, bool shift, bool alt) : m_key(key), m_ctrl(ctrl), m_shift(shift), m_alt(alt) {}
    int get_Type() override { return SX::viewer_event_keyboard_activity; }
    bool get_Handled() override { return m_handled; }
    void set_Handled(bool handled) override { m_handled = handled; }
    void Cancel() override { m_cancelled = true; }
    bool get_Cancelled() override { return m_cancelled; }
    unsigned char get_KeyCode() override { return m_key; }
    bool get_Pressed() override { return true; }
    unsigned get_RepeatCount() override { return 1; }
    bool get_Shift() override { return m_shift; }
    bool get_Ctrl() override { return m_ctrl; }
    bool get_Alt() override { return m_alt; }
    bool get_RightCtrl() override { return false; }
    bool get_RightAlt() override { return false; }

private:
    unsigned char m_key;
    bool m_ctrl, m_shift, m_alt;
    bool m_handled = false;
    bool m_cancelled = false;
};

QRectF boxOf(SX::IRefObject* object)
{
    const ObjectPropertyPtr g = createObjectPropertyFromObject(Enums::Geometry, nullptr, object);
    return g ? static_cast<const ObjectGeometry&>(*g).bbox() : QRectF();
}

} // namespace

class TestToolModeInput : public QObject, Fixture {
    Q_OBJECT

    UndoStack* stack() const { return m_doc->undoStack(); }

    void select(const QStringList& names)
    {
        const bool content = !names.isEmpty() && SX::ObjectTypes::isContentObject(named(names.first()));
        content ? useContent() : useAnnots();
        selectInEngine(names);
    }
    QPointF viewOfBox(SX::IRefObject* object) const { return viewRect(object).center(); }

private slots:
    void initTestCase()
    {
        const QString error = openDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { closeDocument(); }

    // (key, modifiers, selection) -> (moved by, engine default cancelled, undo steps); every step
    // undoes to the old place.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("steps");
        const QStringList path{"path"}, none;
        const int up = 38, down = 40, left = 37, right = 39;
        QTest::newRow("up, nothing selected: the engine scrolls") << up << "" << none << QPointF() << false << 0;
        QTest::newRow("up") << up << "" << path << QPointF(0, -1) << true << 1;
        QTest::newRow("up with ctrl") << up << "ctrl" << path << QPointF(0, -10) << true << 1;
        QTest::newRow("up with shift") << up << "shift" << path << QPointF(0, -50) << true << 1;
        QTest::newRow("up with both: ctrl wins") << up << "ctrl shift" << path << QPointF(0, -10) << true << 1;
        QTest::newRow("down") << down << "" << path << QPointF(0, 1) << true << 1;
        QTest::newRow("left") << left << "" << path << QPointF(-1, 0) << true << 1;
        QTest::newRow("right with ctrl") << right << "ctrl" << path << QPointF(10, 0) << true << 1;
        QTest::newRow("alt+left is not a nudge") << left << "alt" << path << QPointF() << false << 0;
        QTest::newRow("alt+right is not a nudge") << right << "alt" << path << QPointF() << false << 0;
        QTest::newRow("alt+up is") << up << "alt" << path << QPointF(0, -1) << true << 1;
        // Annotations keep PDF space: up is a larger y.
        QTest::newRow("up, an annotation") << up << "" << QStringList{"square"} << QPointF(0, 1) << true << 1;
        QTest::newRow("two annotations, one step") << right << "shift" << QStringList{"square", "circle"} << QPointF(50, 0)
                                                   << true << 1;
        // The stroked line ends 48 points before the right edge (its box 2 more with the stroke).
        QTest::newRow("right, clamped at the page edge") << right << "shift" << QStringList{"stroked"}
                                                         << QPointF(999, 0) /* to the edge */ << true << 1;
        QTest::newRow("escape: the provider's") << 27 << "" << path << QPointF() << true << 0;
        QTest::newRow("delete: nothing to delete here") << 46 << "" << path << QPointF() << false << 0;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, modifiers);
        QFETCH(QStringList, selected);
        QFETCH(QPointF, moved);
        QFETCH(bool, cancelled);
        QFETCH(int, steps);
        select(selected);
        QCOMPARE(tool()->toolSelection().items.size(), selected.size());
        QList<QRectF> before;
        for (const QString& name : selected)
            before << boxOf(named(name));
        const int start = stack()->index();

        KeyEvent event(static_cast<unsigned char>(key), modifiers.contains("ctrl"), modifiers.contains("shift"),
                       modifiers.contains("alt"));
        tools()->onSxViewerEvent(&event);
        settle();
        QCOMPARE(event.get_Cancelled(), cancelled);
        QCOMPARE(event.get_Handled(), cancelled);
        QCOMPARE(stack()->index() - start, steps);
        const double right = m_doc->mapper()->pageRect(0).right();
        for (int i = 0; i < selected.size(); ++i) {
            const QRectF now = boxOf(named(selected.at(i)));
            if (moved == QPointF(999, 0)) {
                QVERIFY2(std::abs(now.right() - right) < 0.01, qPrintable(QString::number(now.right())));
                QCOMPARE(now.top(), before.at(i).top());
            } else {
                QVERIFY2(std::abs(now.left() - before.at(i).left() - moved.x()) < 0.01 &&
                             std::abs(now.top() - before.at(i).top() - moved.y()) < 0.01,
                         qPrintable(QStringLiteral("%1,%2").arg(now.left() - before.at(i).left()).arg(now.top() - before.at(i).top())));
            }
        }
        if (moved == QPointF(999, 0)) {
            // At the edge the key is still used, but nothing moves and nothing is recorded.
            KeyEvent again(static_cast<unsigned char>(key), false, false, false);
            tools()->onSxViewerEvent(&again);
            QVERIFY(again.get_Cancelled());
            QCOMPARE(stack()->index() - start, steps);
        }
        for (int i = 0; i < steps; ++i)
            stack()->undo();
        settle();
        for (int i = 0; i < selected.size(); ++i)
            QCOMPARE(boxOf(named(selected.at(i))), before.at(i));
        select({});
    }

    // A move made with the engine's tracker becomes one transform command: undo and redo give
    // back the dumps, and the first redo does not move the object a second time.
    void trackerMove_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("children");
        QTest::newRow("one annotation") << QStringList{"square"} << "Annots: Transform object from" << 0;
        QTest::newRow("three annotations") << QStringList{"square", "circle", "freetext"} << "Transform multiple objects" << 3;
        QTest::newRow("one content object") << QStringList{"path"} << "Content: Transform object from" << 0;
    }
    void trackerMove()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, text);
        QFETCH(int, children);
        select(selected);
        SX::ObjPtr<SX::IRefObject> first = named(selected.first());
        const QRectF before = boxOf(first);
        QRectF moved;
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            drag(viewOfBox(first), QPointF(30, 20));
            moved = boxOf(first);
            // The annotation tool mode records the engine's move itself when the engine applies
            // it; the plain mode leaves that to its caller.
            if (!SX::ObjectTypes::isAnnot(first))
                QVERIFY(tool()->registerGeometryChangesInUndoStack());
        });
        UNDO_VERIFY_ROUND_TRIP(r);
        QVERIFY(moved != before);
        QCOMPARE(boxOf(first), moved);
        const QUndoCommand* command = stack()->command(stack()->index() - 1);
        QVERIFY2(command->text().startsWith(text), qPrintable(command->text()));
        QCOMPARE(command->childCount(), children);
        // Nothing moved since: nothing more to record.
        QVERIFY(!tool()->registerGeometryChangesInUndoStack());
        stack()->undo();
        QCOMPARE(boxOf(first), before);
        select({});
    }

    // A drag back to the old place leaves nothing to record.
    void moveBack()
    {
        // The plain mode records nothing by itself, so both drags stay unrecorded.
        select({"path"});
        const QRectF before = boxOf(content(Path));
        const int start = stack()->index();
        const QPointF from = viewOfBox(content(Path).get());
        drag(from, QPointF(30, 20));
        QVERIFY(boxOf(content(Path)) != before);
        drag(from + QPointF(30, 20), QPointF(-30, -20));
        QCOMPARE(boxOf(content(Path)), before);
        QVERIFY(!tool()->registerGeometryChangesInUndoStack());
        QCOMPARE(stack()->index(), start);
        select({});
    }

    // Escape drops the selection first, then leaves a tool for the select tool of its mode.
    void escape()
    {
        select({"square"});
        QVERIFY(tool()->onEscapePressed());
        settle();
        QVERIFY(tool()->toolSelection().items.isEmpty());
        QVERIFY(!tool()->onEscapePressed());
        tools()->setCurrentToolType(Enums::ToolType::AnnotsDrawRectTool);
        QVERIFY(tool()->onEscapePressed());
        QCOMPARE(tools()->currentToolType(), Enums::ToolType::AnnotsSelectTool);
    }

    // The hand drag scrolls, never to a negative place, and consumes the release only when it moved.
    void handDrag()
    {
        useAnnots();
        tools()->setCurrentToolType(Enums::ToolType::AnnotsHandTool);
        AbstractToolMode* hand = tool();
        QVERIFY(hand->isForcedHandMode());
        QVERIFY(hand->onLeftMouseDown(QPoint(100, 100), false));
        QVERIFY(hand->isHandDragActive());
        settle();
        QCOMPARE(int(hand->cursorType()), int(CursorsProvider::ClosedHand));
        QVERIFY(!hand->onLeftMouseUp(QPoint(100, 100)));
        QVERIFY(!hand->isHandDragActive());
        settle();
        QCOMPARE(int(hand->cursorType()), int(CursorsProvider::OpenHand));

        QVERIFY(hand->onLeftMouseDown(QPoint(100, 100), false));
        QVERIFY(hand->onMouseMove(QPoint(300, 400)));
        QVERIFY(hand->onLeftMouseUp(QPoint(300, 400)));
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
        QVERIFY(!tool()->isForcedHandMode());
    }

    // Two selected objects offer no properties, and an edit changes both in one step; with
    // nothing selected a drawing tool's edit changes only its default.
    void properties()
    {
        ObjectStrokeStruct edited = currentDefaults()->pen(Enums::ToolType::AnnotsDrawRectTool);
        edited.pen = QPen(QColor(10, 200, 30), 3);
        const auto colourOf = [this](const QString& name) { return ObjectStroke(named(name).get(), m_doc.get()).stroke.pen.color(); };
        select({"square", "circle"});
        const QColor square = colourOf("square"), circle = colourOf("circle");
        QVERIFY(square != edited.pen.color());
        QVERIFY(tool()->availablePropertyTypes().isEmpty());
        QVERIFY(!tool()->property(Enums::Stroke).isValid());
        const int start = stack()->index();
        tool()->setProperty(Enums::Stroke, QVariant::fromValue(edited));
        settle();
        QCOMPARE(stack()->index() - start, 1);
        QCOMPARE(stack()->command(start)->text(), QStringLiteral("Annots: Change property for multiple objects"));
        QCOMPARE(stack()->command(start)->childCount(), 2);
        QCOMPARE(colourOf("square"), edited.pen.color());
        QCOMPARE(colourOf("circle"), edited.pen.color());
        QCOMPARE(currentDefaults()->pen(Enums::ToolType::AnnotsSelectTool).pen.color(), edited.pen.color());
        stack()->undo();
        settle();
        QCOMPARE(colourOf("square"), square);
        QCOMPARE(colourOf("circle"), circle);
        stack()->redo();
        settle();
        QCOMPARE(colourOf("square"), edited.pen.color());
        stack()->undo();
        select({});

        tools()->setCurrentToolType(Enums::ToolType::AnnotsDrawRectTool);
        QCOMPARE(tool()->availablePropertyTypes(), (QVector<int>{Enums::Stroke, Enums::Fill, Enums::Opacity}));
        const int before = stack()->index();
        edited.pen.setColor(QColor(0, 0, 255));
        tool()->setProperty(Enums::Stroke, QVariant::fromValue(edited));
        QCOMPARE(stack()->index(), before);
        QCOMPARE(currentDefaults()->pen(Enums::ToolType::AnnotsDrawRectTool).pen.color(), QColor(0, 0, 255));
        QCOMPARE(tool()->property(Enums::Stroke).value<ObjectStrokeStruct>().pen.color(), QColor(0, 0, 255));
        QCOMPARE(colourOf("square"), square);

        tools()->setCurrentToolType(Enums::ToolType::AnnotsEraserTool);
        QCOMPARE(tool()->availablePropertyTypes(), QVector<int>{Enums::EraserDiameter});
        tool()->setProperty(Enums::EraserDiameter, 7);
        QCOMPARE(currentDefaults()->eraserDiameter(), 7);
        QCOMPARE(tool()->property(Enums::EraserDiameter).toInt(), 7);
        // The same diameter again: no new default, but the panel is still asked to update.
        QSignalSpy panels(tools(), &ToolModesProvider::updatePropertiesUiRequest);
        tool()->setProperty(Enums::EraserDiameter, 7);
        QCOMPARE(panels.count(), 1);
        QCOMPARE(currentDefaults()->eraserDiameter(), 7);
        QCOMPARE(stack()->index(), before);
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
    }

    // The mouse leaving the viewer forgets what was under it.
    void mouseLeave()
    {
        select({"square"});
        sendMouse(WM_MOUSEMOVE, 0, viewOfBox(named("circle")));
        tool()->onMouseLeave();
        settle();
        QVERIFY(tool()->lastMousePos().isNull());
        QVERIFY(!tool()->annotUnderCursor());
        QCOMPARE(int(tool()->cursorType()), int(CursorsProvider::Arrow));
        select({});
    }

    // The circle of the pencil and the eraser goes when the mouse leaves the viewer, and stays gone
    // when the engine's own leave, which still tells where the mouse was, follows.
    void mouseLeaveTakesTheCircle_data()
    {
        QTest::addColumn<int>("toolType");
        QTest::newRow("eraser") << int(Enums::ToolType::AnnotsEraserTool);
        QTest::newRow("pencil") << int(Enums::ToolType::AnnotsPencilTool);
    }
    void mouseLeaveTakesTheCircle()
    {
        QFETCH(int, toolType);
        useAnnots();
        tools()->setCurrentToolType(Enums::ToolType(toolType));
        QStringList circle;
        ViewerHostWidget* host = m_doc->viewerHostWidget();
        // Disconnected with the test's end, also when a check fails.
        QObject scope;
        connect(host, &ViewerHostWidget::drawOverlayCircle, &scope, [&circle] { circle << QStringLiteral("draw"); });
        connect(host, &ViewerHostWidget::clearOverlayCircle, &scope, [&circle] { circle << QStringLiteral("clear"); });
        // On the page, 30 points below the square, where nothing lies.
        const QRectF square = viewRect(named("square"));
        sendMouse(WM_MOUSEMOVE, 0, QPointF(square.center().x(), square.bottom() + square.height() * 0.6));
        QTRY_COMPARE(circle.value(circle.size() - 1), QStringLiteral("draw"));
        QVERIFY(tool()->cursorType() != CursorsProvider::Arrow);

        sendMouse(WM_MOUSELEAVE, 0, QPointF());
        // The cursor is looked at again once the leave is handled.
        QTRY_COMPARE(int(tool()->cursorType()), int(CursorsProvider::Arrow));
        QCOMPARE(circle.value(circle.size() - 1), QStringLiteral("clear"));
        QVERIFY(tool()->lastMousePos().isNull());
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
    }
};

APPFIXTURE_MAIN(TestToolModeInput)
#include "tst_toolmodeinput.moc"
