// The content tool mode over the real engine: presses select, Ctrl toggles, a rubber band of more
// than 3 pixels selects what it encloses, a tool switch keeps only what the new tool works on, and
// Delete removes the selection as one undo step but leaves a text being edited to its editor.

#include "core/toolmodes/contenttoolmode.h"
#include "core/undostack.h"

#include "tst_toolmodes_fixture.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <QSignalSpy>
#include <QtTest>

using namespace ToolModesTest;

// Drives the content tool mode by calling its handlers directly and reads the resulting selection
// back as object names. One document opened in initTestCase serves all rows; init resets the tool
// and the selection before each row but not the undo stack, so the delete test compares stack
// positions relatively and undoes its own removal. Events sent and handlers called are followed by
// settle before the selection is read.
class TestContentToolMode : public QObject, Fixture {
    Q_OBJECT

    ContentToolMode* mode() const { return dynamic_cast<ContentToolMode*>(tool()); }
    UndoStack* stack() const { return m_doc->undoStack(); }

    QPoint centreOf(const QString& name) const { return viewRect(named(name).get()).center().toPoint(); }
    // A press as the viewer reports it: the mouse is there first, so the object under it is known.
    bool press(const QPoint& at, bool ctrl)
    {
        sendMouse(wynwin::WM_MOUSEMOVE, 0, at);
        // Only the result of the button-down is reported; the release result is dropped here and
        // checked in rubberBand instead.
        const bool consumed = mode()->onLeftMouseDown(at, ctrl);
        mode()->onLeftMouseUp(at);
        settle();
        return consumed;
    }
    // Names come out in the order of the selection's items, not of the list below, so comparisons
    // also check selection order. A selected object outside these five names adds nothing to the
    // result.
    QStringList selectedNames() const
    {
        QStringList out;
        for (const SelObject& item : tool()->toolSelection().items) {
            for (const char* name : {"path", "fillonly", "text", "image", "stroked"}) {
                if (SX::isSameObject(item.object(), named(name).get()))
                    out << name;
            }
        }
        return out;
    }
    // Removal is read from a flag on the target object, not from its absence. A trunk that no
    // longer exists yields false, the same as an object still in place.
    bool isRemoved(const QString& name) const
    {
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(named(name).get());
        SX::Content::IRichObject* rich = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
        return rich && (rich->get_Flags() & SX::dyn_props_locked);
    }
    // Hides the fixture's lookup of the same name. The two objects handled by content() are picked
    // out first; the qualified call for the rest keeps this from recursing.
    SX::ObjPtr<SX::IRefObject> named(const QString& name) const
    {
        return name == "fillonly" ? content(FillOnly) : name == "image" ? content(Image) : Fixture::named(name);
    }

private slots:
    void initTestCase()
    {
        const QString error = openDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { closeDocument(); }
    void init()
    {
        // The mode is tied to the current tool, so the switch must settle before mode() is
        // checked. If that check fails, Qt Test skips the row, which protects press() from a null
        // mode.
        tools()->setCurrentToolType(Enums::ToolType::ContentSelectTool);
        settle();
        QVERIFY(mode());
        tool()->clearSelection();
        settle();
    }

    void clicks_data()
    {
        QTest::addColumn<QStringList>("presses"); // "name" or "+name" for Ctrl; "-" for empty space
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("lastConsumed");
        QTest::newRow("click selects") << QStringList{"image"} << QStringList{"image"} << true;
        QTest::newRow("click replaces") << QStringList{"image", "text"} << QStringList{"text"} << true;
        QTest::newRow("ctrl adds") << QStringList{"image", "+text"} << QStringList{"image", "text"} << true;
        QTest::newRow("ctrl toggles off") << QStringList{"image", "+text", "+image"} << QStringList{"text"} << true;
        QTest::newRow("selected goes to the engine") << QStringList{"image", "image"} << QStringList{"image"} << false;
        QTest::newRow("empty space clears") << QStringList{"image", "-"} << QStringList{} << false;
    }
    void clicks()
    {
        QFETCH(QStringList, presses);
        QFETCH(QStringList, selected);
        QFETCH(bool, lastConsumed);
        const QRect fill = viewRect(named("fillonly").get()).toRect();
        bool consumed = false;
        for (const QString& p : presses) {
            const bool ctrl = p.startsWith('+');
            // Empty space is a point 6 pixels up and left of the fill's corner, so the page must
            // have nothing there. For "+text", ctrl is true and mid(1) gives "text".
            const QPoint at = p == "-" ? fill.topLeft() - QPoint(6, 6) : centreOf(ctrl ? p.mid(1) : p);
            // Overwritten on each pass, so just the last press is compared: "image" twice ends in
            // false because the second press finds it already selected.
            consumed = press(at, ctrl);
        }
        QCOMPARE(selectedNames(), selected);
        QCOMPARE(consumed, lastConsumed);
    }

    void rubberBand_data()
    {
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QStringList>("selected");
        // 3 pixels on both axes still draws nothing although they add up to 6, so the threshold
        // applies to each axis and not to the sum.
        QTest::newRow("3 px") << QPoint(3, 3) << false << QStringList{};
        QTest::newRow("4 px across nothing") << QPoint(4, 0) << true << QStringList{};
        // A null point stands for a drag past the fill's far corner, whose length is known only
        // once the view rectangle is measured.
        QTest::newRow("around the fill") << QPoint() << true << QStringList{"fillonly"};
    }
    void rubberBand()
    {
        QFETCH(QPoint, drag);
        QFETCH(bool, drawn);
        QFETCH(QStringList, selected);
        const QRect fill = viewRect(named("fillonly").get()).toRect();
        // Starting 6 pixels outside the corner means the 4 pixel drag stops 2 pixels short of the
        // fill and encloses nothing.
        const QPoint from = fill.topLeft() - QPoint(6, 6);
        const QPoint to = drag.isNull() ? fill.bottomRight() + QPoint(6, 6) : from + drag;
        // The spy must exist before the drag starts, or a band drawn during the move would go
        // uncounted.
        QSignalSpy draws(m_doc->viewerHostWidget(), &ViewerHostWidget::drawSelectionRect);
        sendMouse(wynwin::WM_MOUSEMOVE, 0, from);
        QVERIFY(!mode()->onLeftMouseDown(from, false));
        QCOMPARE(mode()->multiselectStart(), from);
        mode()->onMouseMove(to);
        QVERIFY(!mode()->onLeftMouseUp(to));
        settle();
        QCOMPARE(!draws.isEmpty(), drawn);
        QVERIFY(mode()->multiselectStart().isNull());
        QCOMPARE(selectedNames(), selected);
    }

    // The text tool works on text only: the image leaves the selection, the text is edited.
    void toolSwitchKeepsTheToolsKinds()
    {
        press(centreOf("image"), false);
        press(centreOf("text"), true);
        QCOMPARE(selectedNames(), (QStringList{"image", "text"}));
        tools()->setCurrentToolType(Enums::ToolType::ContentEditTextTool);
        settle();
        QCOMPARE(selectedNames(), QStringList{"text"});
        QCOMPARE(mode()->sxToolStatePageContent()->get_Mode(), int(SX::Viewer::tool_pc_mode_edit_text));
    }

    void deleteKey_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("editText");
        QTest::addColumn<QString>("label"); // empty: nothing recorded, the key goes to the engine
        QTest::newRow("one object") << QStringList{"image"} << false << "Content: Remove image object";
        QTest::newRow("three objects, one macro") << QStringList{"path", "fillonly", "image"} << false
                                                  << "Content: Remove multiple objects";
        QTest::newRow("text being edited") << QStringList{"text"} << true << QString();
    }
    void deleteKey()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, editText);
        QFETCH(QString, label);
        bool first = true;
        for (const QString& name : names) {
            // The first press is plain and replaces the selection; later ones use Ctrl to add to
            // it.
            press(centreOf(name), !first);
            first = false;
        }
        QCOMPARE(selectedNames(), names);
        if (editText) {
            mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(named("text").get()));
            QCOMPARE(mode()->sxToolStatePageContent()->get_Mode(), int(SX::Viewer::tool_pc_mode_edit_text));
        }
        // Taken after the selection is built, so only what the key itself records is counted.
        const int top = stack()->index();
        QCOMPARE(mode()->onDeletePressed(), !label.isEmpty());
        settle();
        if (label.isEmpty()) {
            QCOMPARE(stack()->index(), top);
            QVERIFY(!isRemoved("text"));
            return;
        }
        QCOMPARE(stack()->index(), top + 1);
        // The index points past the last executed command, so with top at 2 the index becomes 3
        // and the label is read from entry 2.
        QCOMPARE(stack()->text(stack()->index() - 1), label);
        for (const QString& name : names)
            QVERIFY2(isRemoved(name), qPrintable(name));
        // Undoing also puts the shared document back for the rows that follow.
        stack()->undo();
        settle();
        for (const QString& name : names)
            QVERIFY2(!isRemoved(name), qPrintable(name));
        // Undo selects what came back.
        QVERIFY(!selectedNames().isEmpty());
    }
};

APPFIXTURE_MAIN(TestContentToolMode)
#include "tst_contenttoolmode.moc"
