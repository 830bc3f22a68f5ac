// The annotation tool mode driven by the mouse on a real document: what each tool's click or drag
// creates, selects and records, each gesture through the undo harness; clicks that must create
// nothing; the stamp preview that follows the mouse and the zoom; and stamps dropped on a page,
// where a stamp naming an image outside the stamp image cache is refused.

#include "core/currentdefaults.h"
#include "core/mapper.h"
#include "core/structures/stamp.h"
#include "shared/defaultsprovider.h"
#include "shared/mimedataparser.h"
#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"

#include "tst_annots_fixture.h"
#include "undoharness.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using namespace ToolModesTest;
using namespace wynwin;

namespace {

using T = Enums::ToolType;

Stamp textStamp()
{
    Stamp s;
    s.text = QStringLiteral("DRAFT");
    s.backgroundColor = Qt::white;
    s.foregroundColor = Qt::red;
    return s;
}

} // namespace

class TestAnnotMouse : public QObject, AnnotsFixture {
    Q_OBJECT

    unsigned count() const { return annotCount(); }
    SX::ObjPtr<SX::PDF::IAnnot> last() const { return lastAnnot(); }
    QPoint view(const QPointF& pdf) const { return viewOfPdf(pdf); }
    // Press at from, move in steps to to, release there.
    void gesture(const QPoint& from, const QPoint& to, WPARAM keys = 0)
    {
        sendMouse(WM_MOUSEMOVE, keys, from);
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON | keys, from);
        for (int i = 1; i <= 4; ++i)
            sendMouse(WM_MOUSEMOVE, MK_LBUTTON | keys, from + (to - from) * i / 4);
        sendMouse(WM_LBUTTONUP, keys, to);
    }
    QMimeData* stampDrag(const Stamp& stamp) const
    {
        QMimeData* data = MimeDataParser::encodeStamp(stamp);
        MimeDataParser::DragInfo info;
        info.hotSpot = QPoint(50, 15);
        info.pixmap = QPixmap(100, 30);
        info.info = QSize(100, 30);
        data->setData(MimeDataParser::mimeType(MimeDataParser::DragHotspot), MimeDataParser::dragInfoPayload(info));
        return data;
    }

private slots:
    void initTestCase()
    {
        const QString error = openAnnotsDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        annotsMode()->setStamp(textStamp());
    }
    void cleanupTestCase() { closeDocument(); }
    void cleanup() { backToSelectTool(); }

    // (tool, gesture in page points) -> the annotation made (none: nothing, no undo step); what is
    // made is one undo step that undoes and redoes through the harness, and it is selected.
    void gestures_data()
    {
        QTest::addColumn<int>("toolType");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("made");
        QTest::addColumn<QString>("subject");
        const QPointF empty(250, 150);
        const QPointF textStart(12, 204), textEnd(40, 204);
        QTest::newRow("sticky note: click") << int(T::AnnotsStickyNoteTool) << empty << empty << int(SX::PDF::annot_type_text) << "";
        QTest::newRow("sticky note: a drag makes none") << int(T::AnnotsStickyNoteTool) << empty << empty + QPointF(20, 0) << 0 << "";
        QTest::newRow("sticky note: outside the page") << int(T::AnnotsStickyNoteTool) << QPointF(-30, 150) << QPointF(-30, 150) << 0 << "";
        QTest::newRow("stamp: click") << int(T::AnnotsManageStampsTool) << empty << empty << int(SX::PDF::annot_type_stamp) << "";
        QTest::newRow("stamp: a drag makes none") << int(T::AnnotsManageStampsTool) << empty << empty + QPointF(0, 20) << 0 << "";
        QTest::newRow("rectangle") << int(T::AnnotsDrawRectTool) << empty << empty + QPointF(60, 40) << int(SX::PDF::annot_type_square) << "";
        QTest::newRow("rectangle: too small") << int(T::AnnotsDrawRectTool) << empty << empty + QPointF(1, 0) << 0 << "";
        QTest::newRow("circle") << int(T::AnnotsDrawCircleTool) << empty << empty + QPointF(60, 40) << int(SX::PDF::annot_type_circle) << "";
        QTest::newRow("line") << int(T::AnnotsDrawLineTool) << empty << empty + QPointF(60, 40) << int(SX::PDF::annot_type_line) << "";
        QTest::newRow("arrow") << int(T::AnnotsDrawArrowTool) << empty << empty + QPointF(60, 40) << int(SX::PDF::annot_type_line) << "";
        QTest::newRow("pencil") << int(T::AnnotsPencilTool) << empty << empty + QPointF(60, 40) << int(SX::PDF::annot_type_ink) << "";
        QTest::newRow("area highlight") << int(T::AnnotsAreaHighlightTool) << empty << empty + QPointF(60, 40)
                                        << int(SX::PDF::annot_type_highlight) << SX::ObjectTypes::areaHighlightIdent();
        QTest::newRow("area highlight: too small") << int(T::AnnotsAreaHighlightTool) << empty << empty + QPointF(2, 2) << 0 << "";
        QTest::newRow("text highlight") << int(T::AnnotsTextHighlightTool) << textStart << textEnd << int(SX::PDF::annot_type_highlight) << "";
        QTest::newRow("underline") << int(T::AnnotsTextUnderlineTool) << textStart << textEnd << int(SX::PDF::annot_type_underline) << "";
        QTest::newRow("strikeout") << int(T::AnnotsTextStrikeoutTool) << textStart << textEnd << int(SX::PDF::annot_type_strikeout) << "";
        QTest::newRow("wavy underline") << int(T::AnnotsTextWavyUnderlineTool) << textStart << textEnd << int(SX::PDF::annot_type_squiggly) << "";
    }
    void gestures()
    {
        QFETCH(int, toolType);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, made);
        QFETCH(QString, subject);
        tools()->setCurrentToolType(T(toolType));
        settle();
        const unsigned before = count();
        const int steps = stack()->count();
        if (!made) {
            gesture(view(from), view(to));
            QCOMPARE(count(), before);
            QCOMPARE(stack()->count(), steps);
            return;
        }
        bool selected = false;
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            gesture(view(from), view(to));
            selected = count() > before && tool()->isSelected(last().get());
        });
        UNDO_VERIFY_ROUND_TRIP(r);
        QVERIFY2(selected, "the new annotation is selected");
        QCOMPARE(count(), before + 1);
        SX::ObjPtr<SX::PDF::IAnnot> annot = last();
        QCOMPARE(annot->get_Type(), made);
        QCOMPARE(SX::toQString(static_cast<SX::PDF::IMarkupAnnot*>(annot.get())->get_Subject()), subject);
        if (T(toolType) == T::AnnotsDrawArrowTool)
            QCOMPARE(annot->get_EndEnding(), int(SX::line_ending_closed_arrow));
        stack()->undo();
        QCOMPARE(count(), before);
    }

    // Undoing pencil strokes keeps the pencil, the selected stroke and the one before alike: the
    // next drag draws again, it erases nothing.
    void pencilStaysAfterUndo()
    {
        tools()->setCurrentToolType(T::AnnotsPencilTool);
        settle();
        const unsigned before = count();
        const int start = stack()->index();
        const QPointF at(250, 150);
        gesture(view(at), view(at + QPointF(60, 40)));
        gesture(view(at + QPointF(0, 60)), view(at + QPointF(60, 100)));
        QCOMPARE(count(), before + 2);
        for (int undone = 1; undone <= 2; ++undone) {
            stack()->undo();
            settle();
            QCOMPARE(count(), before + 2 - unsigned(undone));
            QCOMPARE(tools()->currentToolType(), T::AnnotsPencilTool);
            QCOMPARE(tool()->toolType(), T::AnnotsPencilTool);
        }
        gesture(view(at), view(at + QPointF(60, 40)));
        QCOMPARE(tool()->toolType(), T::AnnotsPencilTool);
        QCOMPARE(stack()->index(), start + 1);
        QCOMPARE(count(), before + 1);
        stack()->undo();
    }

    // The band a markup tool marks the text with goes with its reason: Escape, another tool, the
    // undo of the markup.
    void markupBandGoes_data()
    {
        QTest::addColumn<int>("toolType");
        QTest::addColumn<QString>("then");
        for (const QString& then : {QStringLiteral("escape"), QStringLiteral("tool change"), QStringLiteral("undo")}) {
            QTest::newRow(qPrintable("highlight, " + then)) << int(T::AnnotsTextHighlightTool) << then;
            QTest::newRow(qPrintable("underline, " + then)) << int(T::AnnotsTextUnderlineTool) << then;
        }
    }
    void markupBandGoes()
    {
        QFETCH(int, toolType);
        QFETCH(QString, then);
        tools()->setCurrentToolType(T(toolType));
        settle();
        const unsigned before = count();
        gesture(view(QPointF(12, 204)), view(QPointF(40, 204)));
        settle();
        QCOMPARE(count(), before + 1);
        SX::Viewer::ICanvas* canvas = m_doc->sxViewer()->get_Canvas();
        if (then == "escape")
            tools()->onEscapePressed();
        else if (then == "tool change")
            tools()->setCurrentToolType(T::AnnotsDrawRectTool);
        else
            stack()->undo();
        settle();
        QVERIFY2(!canvas->get_HasTextMarking(), "the text band is gone");
        QVERIFY(!SX::ObjPtr<SX::Graphics::IRegion>(canvas->get_MarkedRegion()));
        if (then != "undo")
            stack()->undo();
        QCOMPARE(count(), before);
    }

    // Undo and redo that take a selected markup off the page leave it out of the selection, so that a
    // property change cannot touch it and cut off the redo of both markups.
    void undoneMarkupLeavesSelection()
    {
        const unsigned before = count();
        const int steps = stack()->count();
        tools()->setCurrentToolType(T::AnnotsTextHighlightTool);
        settle();
        gesture(view(QPointF(12, 204)), view(QPointF(40, 204)));
        settle();
        tools()->setCurrentToolType(T::AnnotsTextStrikeoutTool);
        settle();
        gesture(view(QPointF(12, 204)), view(QPointF(40, 204)));
        settle();
        QCOMPARE(count(), before + 2);
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        SX::ObjPtr<SX::PDF::IAnnot> strikeout = last();
        tool()->selectObjects(0, {strikeout.get()}, true, true);
        settle();
        QVERIFY(tool()->isSelected(strikeout.get()));
        stack()->undo();
        settle();
        QCOMPARE(count(), before + 1);
        QVERIFY(tool()->toolSelection().items.isEmpty());
        SX::ObjPtr<SX::PDF::IAnnot> highlight = last();
        tool()->selectObjects(0, {highlight.get()}, true, true);
        settle();
        stack()->undo();
        settle();
        QCOMPARE(count(), before);
        QVERIFY(tool()->toolSelection().items.isEmpty());
        QCOMPARE(stack()->count(), steps + 2);
        // Redone, each comes back unselected; undone again, nothing stays selected.
        stack()->redo();
        stack()->redo();
        settle();
        QCOMPARE(count(), before + 2);
        tool()->selectObjects(0, {highlight.get(), strikeout.get()}, true, true);
        settle();
        QCOMPARE(tool()->toolSelection().items.size(), 2);
        stack()->undo();
        settle();
        QCOMPARE(tool()->toolSelection().items.size(), 0);
        stack()->undo();
        settle();
        QVERIFY(tool()->toolSelection().items.isEmpty());
        QCOMPARE(stack()->count(), steps + 2);
        QCOMPARE(count(), before);
    }

    // A text marking made with the select tool offers the fast markups; the underline asked for
    // covers the marked text, is selected, and is one undo step.
    void fastAnnotOverMarkedText()
    {
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        QSignalSpy offered(tools(), &ToolModesProvider::fastAnnotAvailableChanged);
        gesture(view(QPointF(12, 204)), view(QPointF(40, 204)));
        QVERIFY(!offered.isEmpty());
        QVERIFY(offered.last().first().toBool());
        const unsigned before = count();
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            QCOMPARE(tools()->createFastAnnot(SX::ObjectTypes::AnnotUnderline), 1);
        });
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(count(), before + 1);
        QCOMPARE(last()->get_Type(), int(SX::PDF::annot_type_underline));
        settle();
        QVERIFY(tool()->isSelected(last().get()));
        // A kind the popup does not offer makes nothing.
        QCOMPARE(tools()->createFastAnnot(SX::ObjectTypes::AnnotInk), 0);
        stack()->undo();
        QCOMPARE(count(), before);
    }

    // A double click on a free text with the select tool types into it; a click beside it returns
    // to the select tool with the free text selected, and nothing was recorded.
    void doubleClickEditsFreeText()
    {
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        SX::ObjPtr<SX::PDF::IAnnot> freeText(annots()->Item(FreeText));
        SX::sx_rect r;
        freeText->get_Rect(&r);
        const QPoint at = view(QPointF(r.x + r.width / 2, r.y + r.height / 2));
        const int steps = stack()->count();
        sendMouse(WM_MOUSEMOVE, 0, at);
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
        sendMouse(WM_LBUTTONUP, 0, at);
        sendMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        sendMouse(WM_LBUTTONUP, 0, at);
        QCOMPARE(tools()->currentToolType(), T::AnnotsTypewriterTool);
        QVERIFY(tool()->sxToolStateFreeText());
        QVERIFY(tool()->getActiveTextEditor(freeText.get()));
        const QPoint beside = view(QPointF(250, 150));
        sendMouse(WM_MOUSEMOVE, 0, beside);
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, beside);
        sendMouse(WM_LBUTTONUP, 0, beside);
        settle();
        QCOMPARE(tools()->currentToolType(), T::AnnotsSelectTool);
        QVERIFY(tool()->isSelected(freeText.get()));
        QCOMPARE(annots()->IndexOf(freeText.get()), int(FreeText));
        QCOMPARE(stack()->count(), steps);
    }

    // With the select tool a click on an unselected annotation selects it and keeps the engine from
    // moving it; a second press on it, now selected, lets the engine drag it as one transform step.
    void selectToolClicks()
    {
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        SX::ObjPtr<SX::PDF::IAnnot> highlight(annots()->Item(Highlight));
        SX::sx_rect r;
        highlight->get_Rect(&r);
        const QPoint centre = view(QPointF(r.x + r.width / 2, r.y + r.height / 2));
        SX::sx_rect before = r;
        const int steps = stack()->count();
        gesture(centre, centre + QPoint(30, 0));
        settle();
        QVERIFY(tool()->isSelected(highlight.get()));
        highlight->get_Rect(&r);
        QCOMPARE(r.x, before.x);
        QCOMPARE(stack()->count(), steps);
        gesture(centre, centre + QPoint(30, 0));
        settle();
        highlight->get_Rect(&r);
        QVERIFY(r.x > before.x);
        QCOMPARE(stack()->count(), steps + 1);
        stack()->undo();
        highlight->get_Rect(&r);
        QCOMPARE(r.x, before.x);
    }

    // Over an empty part of a page the preview follows the mouse; beside the page, after a press
    // moved it, and once a click placed the stamp, it is gone. After zooming to 200 % the stamp is twice the size.
    void stampPreview()
    {
        tools()->setCurrentToolType(T::AnnotsManageStampsTool);
        settle();
        AnnotsToolMode* mode = annotsMode();
        const QSize atHundred = mode->stamp().size();
        sendMouse(WM_MOUSEMOVE, 0, view(QPointF(250, 150)));
        QVERIFY(mode->isStampPreviewVisible());
        sendMouse(WM_MOUSEMOVE, 0, view(QPointF(-30, 150)));
        QVERIFY(!mode->isStampPreviewVisible());
        sendMouse(WM_MOUSEMOVE, 0, view(QPointF(250, 150)));
        QVERIFY(mode->isStampPreviewVisible());
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, view(QPointF(250, 150)));
        sendMouse(WM_MOUSEMOVE, MK_LBUTTON, view(QPointF(250, 150)) + QPoint(20, 0));
        QVERIFY(!mode->isStampPreviewVisible());
        sendMouse(WM_LBUTTONUP, 0, view(QPointF(250, 150)) + QPoint(20, 0));

        // A click places a stamp under the pointer, selected: no preview copy over it.
        sendMouse(WM_MOUSEMOVE, 0, view(QPointF(250, 300)));
        QVERIFY(mode->isStampPreviewVisible());
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, view(QPointF(250, 300)));
        sendMouse(WM_LBUTTONUP, 0, view(QPointF(250, 300)));
        settle();
        QVERIFY(!mode->isStampPreviewVisible());

        m_doc->sxViewer()->get_Canvas()->set_Zoom(2.0);
        settle();
        QCOMPARE(mode->stamp().size(), atHundred * 2);
        m_doc->sxViewer()->get_Canvas()->set_Zoom(1.0);
        settle();
        QCOMPARE(mode->stamp().size(), atHundred);
    }

    // (stamp) -> a drop creates it centred on the drop, one undo step; a stamp naming an image
    // outside the stamp image cache is refused and nothing is read or made.
    void stampDrop_data()
    {
        QTest::addColumn<QString>("imageName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text stamp") << "" << true;
        QTest::newRow("image name with ../") << "../../secret.png" << false;
        QTest::newRow("absolute image path") << "/etc/secret.png" << false;
    }
    void stampDrop()
    {
        QFETCH(QString, imageName);
        QFETCH(bool, accepted);
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        Stamp stamp = textStamp();
        if (!imageName.isEmpty()) {
            stamp = Stamp();
            stamp.imageName = imageName;
            stamp.pixmap = QPixmap(10, 10);
            stamp.pixmap.fill(Qt::blue);
        }
        std::unique_ptr<QMimeData> data(stampDrag(stamp));
        ViewerHostWidget* host = m_doc->viewerHostWidget();
        const QPoint hostPos = m_doc->viewerHostWidget()->mapFromSxViewer(view(QPointF(250, 150)));
        const unsigned before = count();
        const int steps = stack()->count();
        QDragEnterEvent enter(hostPos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(hostPos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(hostPos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &drop);
        settle();
        QCOMPARE(drop.isAccepted(), accepted);
        QCOMPARE(count(), before + (accepted ? 1 : 0));
        QCOMPARE(stack()->count(), steps + (accepted ? 1 : 0));
        if (accepted) {
            QCOMPARE(last()->get_Type(), int(SX::PDF::annot_type_stamp));
            stack()->undo();
        }
    }
};

APPFIXTURE_MAIN(TestAnnotMouse)
#include "tst_annotmouse.moc"
