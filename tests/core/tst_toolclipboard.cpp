// Copy, cut and paste of the tool modes' selections, and the developers' commands of the service
// window: where repeated pastes land, that cut and paste are single undo steps, which pastes are
// refused, and what the commands log and change.

#include "core/properties/objectgeometry.h"
#include "core/toolmodes/contenttoolmode.h"
#include "shared/clipboardprovider.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "sx/sxobjecttypes.h"

#include "logcapture.h"
#include "tst_annots_fixture.h"
#include "undoharness.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace ToolModesTest;

namespace {

using T = Enums::ToolType;

QRectF bboxOf(DocWrapper* doc, SX::IRefObject* object)
{
    const ObjectPropertyPtr g = createObjectPropertyFromObject(Enums::Geometry, doc, object);
    return g ? static_cast<const ObjectGeometry&>(*g).bbox() : QRectF();
}

bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
           std::abs(a.height() - b.height()) < 0.5;
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The page box of a content object under its page matrix.
QRectF pageBox(SX::IRefObject* object)
{
    SX::Content::IRichObject* rich = static_cast<SX::Content::IObjectTrunk*>(object)->GetTargetObject();
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    rich->get_Transform(&m);
    SX::sx_rect box{0, 0, 0, 0};
    rich->GetBBox(m, &box);
    return {box.x, box.y, box.width, box.height};
}

// Empty when the dumps agree but for reference counts and modified marks (the clipboard holds
// references of its own).
QString dumpDifference(const QString& expected, const QString& actual)
{
    const QStringList ignored = UndoHarness::defaultIgnored();
    return UndoHarness::difference(UndoHarness::comparableLines(expected, ignored), UndoHarness::comparableLines(actual, ignored));
}

// Fills the next modal form the command opens: values by spin-box name, then OK (or Cancel).
void answerNextForm(const QMap<QString, double>& values, bool accept, bool* seen)
{
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *seen = true;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            if (auto* box = dialog->findChild<QDoubleSpinBox*>(it.key()))
                box->setValue(it.value());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

class TestToolClipboard : public QObject, AnnotsFixture {
    Q_OBJECT

    QList<SX::ObjPtr<SX::IRefObject>> selectedObjects() const
    {
        QList<SX::ObjPtr<SX::IRefObject>> out;
        for (const SelObject& item : tool()->toolSelection().items) {
            item.object()->AddRef();
            out.append(SX::ObjPtr<SX::IRefObject>(item.object()));
        }
        return out;
    }
    // The named objects selected with the matching real tool mode.
    void selectNamed(const QStringList& names, bool content)
    {
        tools()->setCurrentToolType(content ? T::ContentSelectTool : T::AnnotsSelectTool);
        settle();
        selectInEngine(names);
    }
    unsigned contentCount() const { return m_content->get_Objects()->get_Count(); }

private slots:
    void initTestCase()
    {
        const QString error = openAnnotsDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { closeDocument(); }
    void init()
    {
        QGuiApplication::clipboard()->clear();
        backToSelectTool();
    }

    // Each paste onto the page the objects came from lands one step further, as one undo step.
    void pasteOffsets_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("content");
        QTest::addColumn<QPointF>("step");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("two annotations") << QStringList{"square", "circle"} << false << QPointF(10, -10)
                                         << "Annots: Paste multiple objects";
        QTest::newRow("one content object") << QStringList{"path"} << true << QPointF(10, 10) << QString();
        QTest::newRow("two content objects") << QStringList{"path", "stroked"} << true << QPointF(10, 10)
                                             << "Annots: Paste multiple objects";
    }
    void pasteOffsets()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, content);
        QFETCH(QPointF, step);
        QFETCH(QString, undoText);
        selectNamed(names, content);
        QList<QRectF> sources;
        for (const QString& name : names)
            sources << bboxOf(m_doc.get(), named(name));
        QVERIFY(tools()->canCopy());
        QVERIFY(tools()->copy());
        QVERIFY(tools()->canPaste());
        const unsigned before = content ? contentCount() : annotCount();
        for (int n = 1; n <= 3; ++n) {
            const int index = stack()->index();
            QVERIFY(tools()->paste());
            settle();
            QCOMPARE(stack()->index(), index + 1);
            if (!undoText.isEmpty())
                QCOMPARE(stack()->text(index), undoText);
            else
                QVERIFY(!stack()->text(index).contains("Paste multiple"));
            QCOMPARE(content ? contentCount() : annotCount(), before + unsigned(n * names.size()));
            const QList<SX::ObjPtr<SX::IRefObject>> pasted = selectedObjects();
            QCOMPARE(pasted.size(), names.size());
            for (int i = 0; i < names.size(); ++i) {
                QVERIFY(!SX::isSameObject(pasted.at(i).get(), named(names.at(i)).get()));
                const QRectF expected = sources.at(i).translated(step * n);
                const QRectF actual = bboxOf(m_doc.get(), pasted.at(i).get());
                QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("paste %1, object %2: %3, not %4")
                                                               .arg(n).arg(i).arg(rectText(actual), rectText(expected))));
            }
        }
        // Back to the page as it was.
        while (stack()->canUndo())
            stack()->undo();
        if (!content)
            QCOMPARE(annotCount(), before);
    }

    // Cut is the mode's own removal; the paste after it is one step on its own; both undo and redo.
    void cutAndPasteUndo_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("content");
        QTest::newRow("annotations") << QStringList{"square", "note"} << false;
        QTest::newRow("page content") << QStringList{"path", "text"} << true;
    }
    void cutAndPasteUndo()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, content);
        selectNamed(names, content);
        UndoHarness::Options options;
        options.dump = content ? UndoHarness::visibleDump : UndoHarness::dumpDocument;
        SX::PDF::IDocument* pdf = m_doc->sxPdfDocument();
        const UndoHarness::Result cut = UndoHarness::roundTrip(pdf, stack(), [&] { QVERIFY(tools()->cut()); }, options);
        UNDO_VERIFY_ROUND_TRIP(cut);
        QVERIFY(tools()->canPaste());
        const UndoHarness::Result paste = UndoHarness::roundTrip(pdf, stack(), [&] { QVERIFY(tools()->paste()); settle(); }, options);
        UNDO_VERIFY_ROUND_TRIP(paste);
        // The cut objects are back once both steps are undone, and the copies are gone.
        stack()->undo();
        stack()->undo();
        const QString diff = dumpDifference(cut.before, options.dump(pdf));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A paste is refused without any change to the document or the stack.
    void pasteRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("into another document") << "other";
        QTest::newRow("annotation and content object together") << "mixed";
        QTest::newRow("plain text on the clipboard") << "text";
        QTest::newRow("empty clipboard") << "empty";
    }
    void pasteRefused()
    {
        QFETCH(QString, what);
        std::unique_ptr<DocWrapper> other;
        ToolModesProvider* target = tools();
        if (what == "other") {
            other.reset(new DocWrapper(m_file.path, nullptr));
            QVERIFY(other->isValid());
            QVERIFY(other->uuid() != m_doc->uuid());
            other->viewerHostWidget()->resize(900, 700);
            other->viewerHostWidget()->show();
            settle();
            selectNamed({"square"}, false);
            QVERIFY(tools()->copy());
            target = other->toolModesProvider();
        } else if (what == "mixed") {
            ToolSelection mixed(m_doc->uuid(), 0);
            mixed.items << SelObject(named("square"), m_doc.get()) << SelObject(named("path"), m_doc.get());
            QGuiApplication::clipboard()->setMimeData(MimeDataParser::encodeToolSelection(mixed));
        } else if (what == "text") {
            QGuiApplication::clipboard()->setText(QStringLiteral("square"));
        }
        DocWrapper* doc = target->docWrapper();
        const QString before = UndoHarness::dumpDocument(doc->sxPdfDocument());
        const int index = doc->undoStack()->index();
        // A mixed selection of this document is offered; only the paste finds out.
        QCOMPARE(target->canPaste(), what == "mixed");
        QVERIFY(!target->paste());
        settle();
        QCOMPARE(doc->undoStack()->index(), index);
        const QString diff = dumpDifference(before, UndoHarness::dumpDocument(doc->sxPdfDocument()));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        if (what == "other") {
            // The source document still takes it.
            QVERIFY(tools()->canPaste());
            QVERIFY(MimeDataParser::hasFormat(QGuiApplication::clipboard()->mimeData(), MimeDataParser::ToolSelection));
        }
    }

    // A copy through the focused viewer offers the paste at once, as a cut does, without any other
    // refresh.
    void copyOffersPaste()
    {
        ViewerHostWidget* host = m_doc->viewerHostWidget();
        host->clearFocus();
        ClipboardProvider provider;
        m_doc->docSecurity()->setStateForTest(AllRights | SX::doc_perm_copy_content, true, false);
        QApplication::setActiveWindow(host);
        host->setFocus();
        QTRY_VERIFY(host->hasFocus());
        selectNamed({"square"}, false);
        host->updateClipboardActions();
        QVERIFY(provider.canCopy());
        QVERIFY(!provider.canPaste());
        provider.copy();
        settle();
        QVERIFY(MimeDataParser::hasFormat(QGuiApplication::clipboard()->mimeData(), MimeDataParser::ToolSelection));
        QVERIFY(provider.canPaste());
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
    }

    // Pasted copies are not new annotations to describe: the paste leaves the keyboard with the
    // viewer, so that the next Copy or Paste key still reaches the pasted selection.
    void pasteKeepsTheKeyboard()
    {
        selectNamed({"square"}, false);
        QVERIFY(tools()->copy());
        QSignalSpy describe(tools(), &ToolModesProvider::startEditAnnotDescription);
        QVERIFY(tools()->paste());
        QCOMPARE(describe.count(), 0);
        QCOMPARE(tool()->selectedObjectsCount(), 1);
        stack()->undo();
    }

    // With nothing selected there is nothing to copy or cut.
    void copyNothing()
    {
        selectNamed({}, false);
        QVERIFY(!tools()->canCopy());
        QVERIFY(!tools()->canCut());
        QVERIFY(!tools()->copy());
        QVERIFY(!tools()->cut());
        QVERIFY(!MimeDataParser::hasFormat(QGuiApplication::clipboard()->mimeData(), MimeDataParser::ToolSelection));
    }

    // The dumps name what is on the page and what is selected; outside the content mode they log
    // only the command.
    void debugDumps()
    {
        auto& category = const_cast<QLoggingCategory&>(lcTools());
        const bool wasEnabled = category.isDebugEnabled();
        category.setEnabled(QtDebugMsg, true);
        selectNamed({"path", "stroked"}, true);
        LogCapture log;
        tools()->onDebugButtonClicked(0);
        const QString rc = log.texts("pdf.tools").join('\n');
        QVERIFY2(rc.contains("RichContent: {") && rc.contains("RootObjects: {"), qPrintable(rc));
        log.clear();
        tools()->onDebugButtonClicked(1);
        const QString selected = log.texts("pdf.tools").join('\n');
        QCOMPARE(selected.count("Transform:"), 2);
        QVERIFY2(selected.contains("fig_rect") && selected.contains("width: 4"), qPrintable(selected));
        log.clear();
        selectNamed({"freetext"}, false);
        tools()->onDebugButtonClicked(0);
        tools()->onDebugButtonClicked(1);
        tools()->onDebugButtonClicked(6);
        const QStringList annots = log.texts("pdf.tools");
        QVERIFY(!annots.join('\n').contains("Child count"));
        QVERIFY2(annots.filter("sxSelAnnot:").size() == 1, qPrintable(annots.join('\n')));
        QVERIFY(!annots.filter(QRegularExpression("get_Description\\(\\):.*typed")).isEmpty());
        category.setEnabled(QtDebugMsg, wasEnabled);
    }

    // The commands that edit one selected object: the form's values reach the engine, Cancel changes
    // nothing, more than one selected object opens no form.
    void debugEdits_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QRectF>("expected"); // the page box after the command; null: the box before, moved
        QTest::addColumn<QPointF>("moved");
        const QVariantMap identity{{"m11", 1.0}, {"m12", 0.0}, {"m21", 0.0}, {"m22", 1.0}, {"dx", 0.0}, {"dy", 0.0}};
        QVariantMap translation = identity;
        translation["dx"] = 5.0;
        translation["dy"] = 7.0;
        QTest::newRow("apply a translation") << 2 << QStringList{"path"} << true << translation << QRectF() << QPointF(5, 7);
        QTest::newRow("set the owner matrix's dx") << 3 << QStringList{"path"} << true << QVariantMap{{"dx", 5.0}} << QRectF()
                                                   << QPointF(5, 0);
        QTest::newRow("geometry in points") << 4 << QStringList{"path"} << true
                                            << QVariantMap{{"x", 100.0}, {"y", 100.0}, {"width", 20.0}, {"height", 40.0}}
                                            << QRectF(100, 100, 20, 40) << QPointF();
        QTest::newRow("geometry in millimetres") << 5 << QStringList{"path"} << true
                                                 << QVariantMap{{"x", 35.2778}, {"y", 3.52778}, {"width", 7.05556}, {"height", 17.6389}}
                                                 << QRectF(100, 10, 20, 50) << QPointF();
        QTest::newRow("cancelled") << 4 << QStringList{"path"} << false << QVariantMap{{"x", 100.0}} << QRectF() << QPointF();
        QTest::newRow("two selected") << 2 << QStringList{"path", "stroked"} << true << translation << QRectF() << QPointF();
    }
    void debugEdits()
    {
        QFETCH(int, command);
        QFETCH(QStringList, names);
        QFETCH(bool, accept);
        QFETCH(QVariantMap, values);
        QFETCH(QRectF, expected);
        QFETCH(QPointF, moved);
        selectNamed(names, true);
        SX::ObjPtr<SX::IRefObject> path = named("path");
        SX::Content::IRichObject* rich = static_cast<SX::Content::IObjectTrunk*>(path.get())->GetTargetObject();
        SX::sx_matrix saved{1, 0, 0, 1, 0, 0};
        rich->get_Matrix(&saved);
        const QRectF before = pageBox(path);
        QMap<QString, double> form;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            form.insert(it.key(), it.value().toDouble());
        bool formSeen = false;
        answerNextForm(form, accept, &formSeen);
        tools()->onDebugButtonClicked(command);
        settle();
        QCOMPARE(formSeen, names.size() == 1);
        const QRectF after = pageBox(path);
        const QRectF want = expected.isNull() ? before.translated(moved) : expected;
        rich->set_Matrix(saved);
        QVERIFY2(near(after, want), qPrintable(rectText(after) + " not " + rectText(want)));
    }

    // The text command puts the page-content tool into text editing only for one selected text.
    void debugEditText_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("editing");
        QTest::newRow("one text") << QStringList{"text"} << true;
        QTest::newRow("one path") << QStringList{"path"} << false;
        QTest::newRow("text and path") << QStringList{"text", "path"} << false;
    }
    void debugEditText()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, editing);
        selectNamed(names, true);
        auto* pc = tool()->sxToolStatePageContent();
        QVERIFY(pc);
        QVERIFY(pc->get_Mode() != SX::Viewer::tool_pc_mode_edit_text);
        tools()->onDebugButtonClicked(7);
        QCOMPARE(pc->get_Mode() == SX::Viewer::tool_pc_mode_edit_text, editing);
        pc->set_Mode(SX::Viewer::tool_pc_mode_select);
    }
};

APPFIXTURE_MAIN(TestToolClipboard)
#include "tst_toolclipboard.moc"
