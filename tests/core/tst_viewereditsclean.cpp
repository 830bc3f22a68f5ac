// Edits the engine's viewer makes by itself (a drag of an annotation or a content object, text typed
// into a free text or a new typewriter) and then records in the undo stack: the saved state is the
// stack's clean state for them too. Undone back to it the document is unmodified, redone it is
// modified again, and a save after an undo makes that state the clean one.

#include "core/docsecurity.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/undostack.h"

#include "tst_annots_fixture.h"

#include <sx/sxpdf.h>
#include <wynwin/qtbridge.h>

#include <QtTest>

using namespace ToolModesTest;
using namespace wynwin;

class TestViewerEditsClean : public QObject, AnnotsFixture {
    Q_OBJECT

    using T = Enums::ToolType;

    QPoint centreOf(SX::IRefObject* object) const { return viewRect(object).center().toPoint(); }
    void click(const QPoint& at, bool twice = false)
    {
        sendMouse(WM_MOUSEMOVE, 0, at);
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
        sendMouse(WM_LBUTTONUP, 0, at);
        if (twice) {
            sendMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            sendMouse(WM_LBUTTONUP, 0, at);
        }
    }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), WM_CHAR, WPARAM(c.unicode()), 1);
            settle();
        }
    }
    // The document saved over its own file; an unprotected file, so both passwords count as given.
    bool save()
    {
        m_doc->docSecurity()->setStateForTest(AllRights, true, true);
        const bool saved = m_doc->save() == DocWrapper::SaveResult::Saved;
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
        return saved;
    }
    // The edit of a row, by mouse and keys in the viewer, ended as a user ends it (the tool left).
    void edit(const QString& what, int round = 1)
    {
        const QPoint d = round == 1 ? QPoint(30, 20) : QPoint(-20, 10);
        const QString text = round == 1 ? QStringLiteral("ab") : QStringLiteral(" cd");
        if (what == "move an annotation") {
            SX::ObjPtr<SX::IRefObject> square = named("square");
            tools()->setCurrentToolType(T::AnnotsSelectTool);
            settle();
            click(centreOf(square.get()));
            drag(centreOf(square.get()), d);
        } else if (what == "move a content object") {
            SX::ObjPtr<SX::IRefObject> path = named("path");
            tools()->setCurrentToolType(T::ContentSelectTool);
            settle();
            click(centreOf(path.get()));
            drag(centreOf(path.get()), d);
        } else if (what == "type into a free text") {
            tools()->setCurrentToolType(T::AnnotsSelectTool);
            tool()->clearSelection();
            settle();
            click(centreOf(named("freetext").get()), true);
            type(text);
        } else if (what == "type into a new typewriter") {
            tools()->setCurrentToolType(T::AnnotsTypewriterTool);
            settle();
            click(viewOfPdf(QPointF(250, round == 1 ? 150 : 250)));
            type(text);
        }
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
    }

private slots:
    void initTestCase()
    {
        const QString error = openAnnotsDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Editing fits a free text's box to its text, a change of its own: done once before the
        // saved state.
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        click(centreOf(named("freetext").get()), true);
        QCOMPARE(tools()->currentToolType(), T::AnnotsTypewriterTool);
    }
    void cleanupTestCase() { closeDocument(); }
    void init()
    {
        backToSelectTool();
        QVERIFY(save());
        QVERIFY(!m_doc->isModified());
    }

    // (edit) -> modified after it, unmodified undone back to the saved state, modified redone.
    // Saved after an undo: of two edits the first is the saved state now, and the state before it
    // is not.
    void undoToSaved_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("saveAfterUndo");
        for (const char* edit : {"move an annotation", "move a content object", "type into a free text", "type into a new typewriter"})
            QTest::newRow(edit) << QString::fromLatin1(edit) << false;
        for (const char* edit : {"move an annotation", "move a content object", "type into a new typewriter"})
            QTest::newRow(qPrintable(QStringLiteral("%1 twice, undo, save").arg(edit))) << QString::fromLatin1(edit) << true;
    }
    void undoToSaved()
    {
        QFETCH(QString, edit);
        QFETCH(bool, saveAfterUndo);
        const auto undo = [this] { stack()->undo(); settle(); };
        const auto redo = [this] { stack()->redo(); settle(); };
        this->edit(edit);
        QCOMPARE(stack()->index(), 1);
        QVERIFY(m_doc->isModified());
        if (!saveAfterUndo) {
            undo();
            QVERIFY(!m_doc->isModified());
            redo();
            QVERIFY(m_doc->isModified());
            undo();
            QVERIFY(!m_doc->isModified());
            return;
        }
        this->edit(edit, 2);
        QCOMPARE(stack()->index(), 2);
        undo();
        QVERIFY(m_doc->isModified());
        QVERIFY(save());
        QVERIFY(!m_doc->isModified());
        undo();
        QVERIFY(m_doc->isModified());
        redo();
        QVERIFY(!m_doc->isModified());
        redo();
        QVERIFY(m_doc->isModified());
        undo();
        QVERIFY(!m_doc->isModified());
    }

    // A new typewriter left untouched goes without a step and leaves the document as saved; a
    // change outside the stack (the engine's own, in a turn of its own) keeps the document modified
    // through the undo of a recorded edit after it.
    void outsideTheStack_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("modified");
        QTest::newRow("untouched new typewriter") << "untouched typewriter" << false;
        QTest::newRow("engine change, move, undo") << "engine change" << true;
    }
    void outsideTheStack()
    {
        QFETCH(QString, what);
        QFETCH(bool, modified);
        if (what == "untouched typewriter") {
            const unsigned before = annotCount();
            tools()->setCurrentToolType(T::AnnotsTypewriterTool);
            settle();
            click(viewOfPdf(QPointF(320, 200)));
            QCOMPARE(annotCount(), before + 1);
            QVERIFY(m_doc->isModified());
            tools()->setCurrentToolType(T::AnnotsSelectTool);
            settle();
            QCOMPARE(annotCount(), before);
            QCOMPARE(stack()->count(), 0);
        } else {
            const SX::ObjPtr<SX::IRefObject> circle = named("circle");
            static_cast<SX::PDF::IAnnot*>(circle.get())->set_Description(L"changed outside");
            settle();
            QVERIFY(m_doc->isModified());
            edit(QStringLiteral("move an annotation"));
            QCOMPARE(stack()->index(), 1);
            stack()->undo();
            settle();
        }
        QCOMPARE(m_doc->isModified(), modified);
    }
};

QTEST_MAIN(TestViewerEditsClean)
#include "tst_viewereditsclean.moc"
