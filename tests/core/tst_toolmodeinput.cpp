// The viewer input protocol of a tool mode: arrow-key nudges of the selection kept on the page and
// recorded as one undo step, the keys left to the engine, Escape, the hand drag, and the engine's
// own tracker moves recorded as transform commands that undo and redo cleanly.

#include "core/abstracttoolmode.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/properties/objectgeometry.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"
#include "sx/sxobjecttypes.h"

#include "tst_properties_objects.h"
#include "undoharness.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QtTest>

#include <cmath>
#include <memory>

using namespace PropertyObjectsTest;
using namespace wynwin;

namespace {

constexpr unsigned AllRights = SX::doc_perm_modify_content | SX::doc_perm_modify_annots | SX::doc_perm_fill_form;

class ContentPicker final : public AbstractToolMode {
public:
    using AbstractToolMode::AbstractToolMode;
    int sxToolModeForToolType(Enums::ToolType) const override { return SX::Viewer::tool_mode_page_content; }
    quint64 acceptedObjectKinds() const override { return SX::ObjectTypes::ContentMask; }
};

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

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QRectF boxOf(SX::IRefObject* object)
{
    const ObjectPropertyPtr g = createObjectPropertyFromObject(Enums::Geometry, nullptr, object);
    return g ? static_cast<const ObjectGeometry&>(*g).bbox() : QRectF();
}

} // namespace

class TestToolModeInput : public QObject {
    Q_OBJECT

    ObjectsFile m_file;
    std::unique_ptr<DocWrapper> m_doc;
    ContentPicker* m_picker = nullptr;
    SX::ObjPtr<SX::Content::IRichContent> m_content;

    ToolModesProvider* tools() const { return m_doc->toolModesProvider(); }
    AbstractToolMode* tool() const { return tools()->currentTool(); }
    UndoStack* stack() const { return m_doc->undoStack(); }

    SX::ObjPtr<SX::IRefObject> annot(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(m_doc->sxAnnots(0)->Item(unsigned(index)));
    }
    SX::ObjPtr<SX::IRefObject> content(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(m_content->get_Objects()->Item(unsigned(index))->GetTrunk());
    }
    SX::ObjPtr<SX::IRefObject> named(const QString& name) const
    {
        if (name == "square")
            return annot(Square);
        if (name == "circle")
            return annot(Circle);
        if (name == "note")
            return annot(Note);
        if (name == "freetext")
            return annot(FreeText);
        if (name == "path")
            return content(Path);
        if (name == "stroked")
            return content(Stroked);
        return {};
    }
    void useContent()
    {
        if (tool() == m_picker)
            return;
        tool()->onEndToolMode();
        tools()->setCurrentTool(m_picker);
        m_picker->begin(Enums::ToolType::ContentSelectTool);
        tool()->ensureSxToolPage(0);
    }
    void useAnnots()
    {
        if (tool() == m_picker) {
            m_picker->onEndToolMode();
            tools()->setCurrentTool(tools()->getTool(Enums::ToolType::Null));
        }
        tools()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
    }
    void select(const QStringList& names)
    {
        const bool content = !names.isEmpty() && SX::ObjectTypes::isContentObject(named(names.first()));
        content ? useContent() : useAnnots();
        if (auto* pc = tool()->sxToolStatePageContent()) {
            pc->ClearSelection(false);
            for (const QString& name : names)
                pc->SetObjectSel(static_cast<SX::Content::IObjectTrunk*>(named(name).get()), true, true);
        } else if (auto* annots = tool()->sxToolStateAnnot()) {
            annots->set_MultiSelect(true);
            while (annots->get_MarkedCount() > 0)
                annots->UnmarkAnnot(SX::ObjPtr<SX::PDF::IAnnot>(annots->GetMarked(0)));
            for (const QString& name : names)
                annots->MarkAnnot(static_cast<SX::PDF::IAnnot*>(named(name).get()));
        }
        settle();
    }
    QPointF viewOfBox(SX::IRefObject* object) const
    {
        const QRect r = SX::ObjectTypes::isAnnot(object) ? tool()->annotViewRect(object, 0) : tool()->contentObjectViewRect(object, 0);
        return QRectF(r).center();
    }
    void send(UINT msg, WPARAM wp, const QPointF& p)
    {
        SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), msg, wp, MAKELPARAM(int(std::lround(p.x())), int(std::lround(p.y()))));
        settle();
    }
    // The engine's tracker drags the selection by d view pixels.
    void drag(const QPointF& from, const QPointF& d)
    {
        send(WM_MOUSEMOVE, 0, from);
        send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        send(WM_MOUSEMOVE, MK_LBUTTON, from + d / 2);
        send(WM_MOUSEMOVE, MK_LBUTTON, from + d);
        send(WM_LBUTTONUP, 0, from + d);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_file.start(), qPrintable(m_file.app.error()));
        m_doc.reset(new DocWrapper(m_file.path, nullptr));
        QVERIFY(m_doc->isValid());
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
        m_doc->viewerHostWidget()->resize(900, 700);
        m_doc->viewerHostWidget()->show();
        settle();
        m_picker = new ContentPicker(tools());
        m_content = m_doc->sxRichContent(0, "test");
        QVERIFY(m_content);
    }
    void cleanupTestCase()
    {
        m_content = nullptr;
        m_doc.reset();
        m_file.app.stop();
    }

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
        // The bridge's annotation dumps leave the rectangle out.
        UndoHarness::Options options;
        options.dump = [](SX::PDF::IDocument* d) {
            QString out = UndoHarness::dumpDocument(d);
            SX::ObjPtr<SX::PDF::IPage> page(d->get_Pages()->Item(0));
            SX::PDF::IAnnots* annots = page->get_Annots();
            for (unsigned i = 0; i < annots->get_Count(); ++i) {
                SX::ObjPtr<SX::PDF::IAnnot> a(annots->Item(i));
                SX::sx_rect r;
                a->get_Rect(&r);
                out += QStringLiteral("Annot %1 rect %2 %3 %4 %5\n").arg(i).arg(r.x).arg(r.y).arg(r.width).arg(r.height);
            }
            return out;
        };
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            drag(viewOfBox(first), QPointF(30, 20));
            moved = boxOf(first);
            QVERIFY(tool()->registerGeometryChangesInUndoStack());
        }, options);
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

    // The mouse leaving the viewer forgets what was under it.
    void mouseLeave()
    {
        select({"square"});
        send(WM_MOUSEMOVE, 0, viewOfBox(named("circle")));
        tool()->onMouseLeave();
        settle();
        QVERIFY(tool()->lastMousePos().isNull());
        QVERIFY(!tool()->annotUnderCursor());
        QCOMPARE(int(tool()->cursorType()), int(CursorsProvider::Arrow));
        select({});
    }
};

QTEST_MAIN(TestToolModeInput)
#include "tst_toolmodeinput.moc"
