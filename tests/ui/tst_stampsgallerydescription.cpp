// The stamps gallery's description area over a real document and its stamps tool: shown only while
// that tool offers the description of its one selected annotation, and written back once when the
// editor is left with a changed text.

#include "core/structures/stamp.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/undostack.h"
#include "shared/style.h"
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"
#include "ui/widgets/descriptionedit.h"

#include "tst_toolmodes_fixture.h"

#include <sx/sxpdf.h>

#include <QtTest>

using namespace ToolModesTest;
using T = Enums::ToolType;

class TestStampsGalleryDescription : public QObject, Fixture {
    Q_OBJECT

    StampsGalleryWidget* m_gallery = nullptr;
    SX::ObjPtr<SX::PDF::IStamp> m_stamp;

    // The stamps tool with the placed stamp marked or nothing.
    void select(bool stamp)
    {
        tools()->setCurrentToolType(T::AnnotsManageStampsTool);
        settle();
        selectInEngine({});
        if (stamp)
            tool()->sxToolStateAnnot()->MarkAnnot(m_stamp.get());
        tool()->updateSelection();
        settle();
        m_gallery->updateContent();
    }
    QString description() const { return SX::toQString(m_stamp->get_Description()); }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new Style);
        const QString error = openDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        tools()->setCurrentToolType(T::AnnotsManageStampsTool);
        settle();
        Stamp stamp;
        stamp.text = QStringLiteral("APPROVED");
        stamp.backgroundColor = QColor(255, 220, 0);
        stamp.foregroundColor = Qt::darkGreen;
        m_stamp = static_cast<AnnotsToolMode*>(tool())->createStamp(0, QRect(viewOfPdf(QPointF(100, 300)), QSize(150, 50)), stamp);
        QVERIFY(m_stamp);
        m_stamp->set_Description(L"hello");
        m_gallery = new StampsGalleryWidget;
        m_gallery->resize(260, 600);
        m_gallery->updateDocWrapper(m_doc.get());
        m_gallery->show();
        settle();
    }
    void cleanupTestCase()
    {
        delete m_gallery;
        m_stamp = nullptr;
        closeDocument();
    }

    // (stamp selected, text typed) -> area shown, description afterwards, undo steps added.
    void descriptionArea_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("steps");
        QTest::newRow("changed text: one undoable write") << true << "bye" << true << "bye" << 1;
        QTest::newRow("left unchanged: nothing recorded") << true << "hello" << true << "hello" << 0;
        QTest::newRow("nothing selected: no area, no write") << false << "bye" << false << "hello" << 0;
    }
    void descriptionArea()
    {
        QFETCH(bool, selected);
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        QFETCH(QString, after);
        QFETCH(int, steps);
        select(selected);
        QCOMPARE(m_gallery->descriptionArea()->isVisibleTo(m_gallery), shown);
        DescriptionEdit* editor = m_gallery->descriptionEditor();
        if (shown)
            QCOMPARE(editor->toPlainText(), QStringLiteral("hello"));

        const int before = m_doc->undoStack()->count();
        editor->setPlainText(typed);
        emit editor->focusLost();
        QCOMPARE(m_doc->undoStack()->count(), before + steps);
        QCOMPARE(description(), after);
        if (steps > 0) {
            m_doc->undoStack()->undo();
            QCOMPARE(description(), QStringLiteral("hello"));
        }
        // Once the property is no longer offered, the area goes at the next refresh.
        select(false);
        QVERIFY(m_gallery->descriptionArea()->isHidden());
    }

    // A request to edit the description puts the keyboard focus there at the next refresh.
    void editRequestFocusesEditor()
    {
        m_gallery->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_gallery));
        select(true);
        QVERIFY(!m_gallery->descriptionEditor()->hasFocus());
        emit tools()->startEditAnnotDescription();
        m_gallery->updateContent();
        QTRY_VERIFY(m_gallery->descriptionEditor()->hasFocus());
        select(false);
    }
};

APPFIXTURE_MAIN(TestStampsGalleryDescription)
#include "tst_stampsgallerydescription.moc"
