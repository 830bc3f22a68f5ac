// A tool mode's mirror of the engine's selection, the object under the mouse with its hover
// outline, the tracker zone and the cursor there, and the tracker's look per tool state. The mouse
// moves reach the real viewer window, so the engine's own mouse events drive the tool mode.

#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"

#include "../support/logcapture.h"
#include "tst_toolmodes_fixture.h"

#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace ToolModesTest;
using namespace wynwin;

// All tests here share one open document, so each begins with useContent() or useAnnots() and then
// selectInEngine() to reach a known tool and selection. The tests act on the engine, by mouse
// messages or by its selection calls, and then compare what the tool mode has made of it. QObject
// has to stay the first base, as moc requires.
class TestToolModeSelection : public QObject, Fixture {
    Q_OBJECT

    // Page space (as the canvas maps it) to view pixels.
    QPointF view(const QPointF& page) const
    {
        // Maps through the current tool and page 0, so a position is good only for the tool and
        // layout in force when it is asked for.
        const SX::sx_point v = tool()->mapPageToView(SX::fromQPointF(page), 0);
        return {v.x, v.y};
    }
    // Turns a table entry into a view point. The first word names the object and the rest the
    // place, so "square bottom right" gives "square" and "bottom right". The tool and the
    // selection must be set before, since the frame is taken from the current tool.
    QPointF position(const QString& at) const
    {
        const QStringList parts = at.split(' ');
        const QString where = parts.mid(1).join(' ');
        if (parts[0] == "blank")
            return view({380, 250});
        // The line's places come from its two ends, because the corners and centre of a frame do
        // not say how far a point is from the stroke.
        if (parts[0] == "line") {
            const QPointF a = view({230, 50}), b = view({280, 80});
            if (where == "start")
                return a;
            if (where == "end")
                return b;
            const QPointF middle = (a + b) / 2;
            // The direction turned by a quarter and divided by its length, which makes a unit
            // vector across the line. For a direction of (50, 30) that is (-30, 50) / 58.3, about
            // (-0.51, 0.86), so a factor counts directly as view pixels.
            const QPointF normal = QPointF(-(b - a).y(), (b - a).x()) / std::hypot((b - a).x(), (b - a).y());
            if (where == "middle")
                return middle;
            // Two pixels from the line must still take hold of it, while twelve must not. The
            // tracker's tolerance lies somewhere between.
            if (where == "beside")
                return middle + normal * 2;
            return middle + normal * 12; // "off"
        }
        const QRectF r = viewRect(named(parts[0]).get());
        if (where == "centre")
            return r.center();
        if (where == "bottom right")
            return r.bottomRight();
        if (where == "top middle")
            return QPointF(r.center().x(), r.top());
        // The rotate handle stands above the frame, at a distance that grows with the device pixel
        // ratio.
        if (where == "rotate")
            return QPointF(r.center().x(), r.top() - 15 * tool()->devicePixelRatio());
        return {};
    }
    // Names the object that the tool mode holds as being under the mouse. Annotations are compared
    // by pointer and content objects through isSameObject. An empty string means nothing is there,
    // and "other" means an object outside the list, such as the "stroked" one.
    QString hovered() const
    {
        for (const char* name : {"square", "circle", "freetext", "note", "path", "text", "line"}) {
            SX::ObjPtr<SX::IRefObject> o = named(name);
            if (SX::ObjectTypes::isAnnot(o.get()) ? tool()->annotUnderCursor() == o.get() : SX::isSameObject(tool()->contentObjectUnderCursor(), o))
                return name;
        }
        if (tool()->annotUnderCursor() || tool()->contentObjectUnderCursor())
            return QStringLiteral("other");
        return QString();
    }

private slots:
    void initTestCase()
    {
        // Lets the spy on drawOverlayRects keep the list of rectangles, which underTheMouse()
        // reads back.
        qRegisterMetaType<QList<QRect>>();
        const QString error = openDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));

        SX::Content::IContentFactory* f = m_content->get_ObjectFactory();
        SX::ObjPtr<SX::Content::IRichGroup> group(f->CreateShape(SX::shape_type_simple_line));
        // Offset (230, 50) and scale 50 by 30 put the ends at (230, 50) and (280, 80). position()
        // uses the same numbers, so the two places must change together.
        group->get_Shape()->SetOffset({230, 50});
        group->get_Shape()->SetScale(50, 30);
        SX::ObjPtr<SX::Content::IPen> pen(f->CreatePen(2));
        SX::ObjPtr<SX::Content::IBrush> red(f->CreateSolidBrush(SX::fromQColor(Qt::red)));
        auto* item = static_cast<SX::Content::IRichVector*>(group->get_Shape()->get_Items()->Item(0));
        item->put_StrokeBrush(red);
        item->put_Pen(pen);
        group->get_Shape()->Update();
        // The trunk is kept and not the group, because selectInEngine() hands it to the engine as
        // an IObjectTrunk, just like the objects from content().
        m_line = SX::ObjPtr<SX::IRefObject>(group->GetTrunk());
        QVERIFY(m_line);
    }
    void cleanupTestCase() { closeDocument(); }

    // (tool mode, selection, mouse position) -> (object under the cursor, tracker zone, cursor,
    // hover outline).
    void underTheMouse_data()
    {
        // object is what hovered() returns, empty for none. outline tells whether the last overlay
        // update carried a rectangle.
        QTest::addColumn<bool>("content");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("outline");
        using Z = Enums::TrackerZone;
        using C = CursorsProvider;
        const QStringList none;
        QTest::newRow("annots: over an unselected square") << false << none << "square centre" << "square" << int(Z::None)
                                                           << int(C::SelectArrow) << true;
        QTest::newRow("annots: over a note") << false << none << "note centre" << "note" << int(Z::None) << int(C::SelectArrow) << true;
        QTest::newRow("annots: blank page") << false << none << "blank" << "" << int(Z::None) << int(C::Arrow) << false;
        QTest::newRow("annots: inside the selected square") << false << QStringList{"square"} << "square centre" << "square"
                                                            << int(Z::Body) << int(C::Arrow) << false;
        // On a handle the tracker wins: the zone is set, but no object counts as under the mouse
        // and no outline is drawn.
        QTest::newRow("annots: the selected square's corner") << false << QStringList{"square"} << "square bottom right" << ""
                                                              << int(Z::SizeBottomRight) << int(C::ResizeDiagTLBR) << false;
        QTest::newRow("annots: the selected square's top handle") << false << QStringList{"square"} << "square top middle" << ""
                                                                  << int(Z::SizeTop) << int(C::ResizeVer) << false;
        QTest::newRow("annots: another annotation while one is selected")
            << false << QStringList{"square"} << "note centre" << "note" << int(Z::None) << int(C::SelectArrow) << true;
        // The same corner that resizes a square moves a free text, so its frame offers no size
        // handles here.
        QTest::newRow("annots: a selected free text has a frame only") << false << QStringList{"freetext"}
                                                                       << "freetext bottom right" << "" << int(Z::Move)
                                                                       << int(C::Move) << false;

        QTest::newRow("content: over an unselected path") << true << none << "path centre" << "path" << int(Z::None)
                                                          << int(C::Arrow) << true;
        QTest::newRow("content: over text") << true << none << "text centre" << "text" << int(Z::None) << int(C::Arrow) << true;
        QTest::newRow("content: inside the selected path") << true << QStringList{"path"} << "path centre" << "path"
                                                           << int(Z::Body) << int(C::Arrow) << false;
        QTest::newRow("content: the selected path's corner") << true << QStringList{"path"} << "path bottom right" << ""
                                                             << int(Z::SizeBottomRight) << int(C::ResizeDiagTLBR) << false;
        QTest::newRow("content: the selected path's rotate handle") << true << QStringList{"path"} << "path rotate" << ""
                                                                    << int(Z::Rotate) << int(C::Rotate) << false;
        // The path is selected last and is the current object. The text belongs to the selection
        // too, so it lies in the body zone, and yet it still gets an outline.
        QTest::newRow("content: a selected object that is not the current one")
            << true << QStringList{"text", "path"} << "text centre" << "text" << int(Z::Body) << int(C::Arrow) << true;
        // A lone line has handles at its ends instead of a frame with corners, and both ends
        // report the same zone.
        QTest::newRow("content: start of the selected line") << true << QStringList{"line"} << "line start" << ""
                                                             << int(Z::ShapeHandle) << int(C::SelectArrow) << false;
        QTest::newRow("content: end of the selected line") << true << QStringList{"line"} << "line end" << ""
                                                           << int(Z::ShapeHandle) << int(C::SelectArrow) << false;
        QTest::newRow("content: on the selected line") << true << QStringList{"line"} << "line middle" << "line" << int(Z::Move)
                                                       << int(C::Move) << false;
        QTest::newRow("content: beside the selected line") << true << QStringList{"line"} << "line beside" << "line"
                                                           << int(Z::Move) << int(C::Move) << false;
        // Twelve pixels away the line is still the object under the mouse, but the tracker no
        // longer takes hold, so the zone is None and the cursor a plain arrow.
        QTest::newRow("content: away from the selected line") << true << QStringList{"line"} << "line off" << "line"
                                                              << int(Z::None) << int(C::Arrow) << false;
    }
    void underTheMouse()
    {
        QFETCH(bool, content);
        QFETCH(QStringList, selected);
        QFETCH(QString, at);
        QFETCH(QString, object);
        QFETCH(int, zone);
        QFETCH(int, cursor);
        QFETCH(bool, outline);
        content ? useContent() : useAnnots();
        // Parks the mouse away from the row's target, so that the selection changes without it and
        // the later move is a real change of position.
        sendMouse(WM_MOUSEMOVE, 0, view({380, 480}));
        selectInEngine(selected);
        // Makes sure that the tool mode has taken over the whole selection before anything is read
        // from the mouse position.
        QCOMPARE(tool()->toolSelection().items.size(), selected.size());

        // Attached after the selection is made, so the overlay updates counted below come from the
        // move to the target.
        QSignalSpy outlines(m_doc->viewerHostWidget(), &ViewerHostWidget::drawOverlayRects);
        const QPointF p = position(at);
        sendMouse(WM_MOUSEMOVE, 0, p);
        QCOMPARE(int(tool()->trackerZoneAtViewPos(SX::fromQPointF(p))), zone);
        QCOMPARE(hovered(), object);
        QCOMPARE(int(tool()->cursorType()), cursor);
        QVERIFY(!outlines.isEmpty());
        // The rectangles are the second argument of the signal, and the last emission is the one
        // that stands. An empty list clears the outline.
        const QList<QRect> rects = outlines.last().at(1).value<QList<QRect>>();
        QCOMPARE(!rects.isEmpty(), outline);
        // One pixel of slack on each side, because the outline is in whole pixels and the position
        // is not.
        if (outline)
            QVERIFY(QRectF(rects.first()).adjusted(-1, -1, 1, 1).contains(p));

        // Forced hand mode shows the hand wherever the mouse is.
        tool()->setForcedHandMode(true);
        // No further mouse message is sent, here or after the mode is switched off. The cursor has
        // to change, and then come back, from the setting alone.
        settle();
        QCOMPARE(int(tool()->cursorType()), int(CursorsProvider::OpenHand));
        tool()->setForcedHandMode(false);
        settle();
        QCOMPARE(int(tool()->cursorType()), cursor);
    }

    // The selection follows the engine and is announced only when its objects or their order change.
    void selectionAnnouncedOnce()
    {
        useAnnots();
        // Emptied before the spies are attached, so a selection left by an earlier test does not
        // count as a change.
        selectInEngine({});
        QSignalSpy changes(tools(), &ToolModesProvider::selectionChanged);
        QSignalSpy panels(tools(), &ToolModesProvider::updatePropertiesUiRequest);
        selectInEngine({"square"});
        QCOMPARE(changes.count(), 1);
        // Two ways to refresh the mirror, at once and through the scheduled update. The engine's
        // selection is the same, so neither may announce it again.
        tool()->updateSelection();
        tool()->scheduleUpdateSelection();
        settle();
        QCOMPARE(changes.count(), 1);
        auto* annots = tool()->sxToolStateAnnot();
        // Adds to the square instead of replacing it, because selectInEngine() has turned on
        // multiple selection.
        annots->MarkAnnot(static_cast<SX::PDF::IAnnot*>(annot(Circle).get()));
        settle();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(tool()->toolSelection().items.size(), 2);
        // The types of all selected objects are joined into one mask.
        QCOMPARE(tool()->selectedObjectTypes(), quint64(SX::ObjectTypes::AnnotSquare | SX::ObjectTypes::AnnotCircle));
        // Marking the square again puts it last: the same objects in another order.
        annots->MarkAnnot(static_cast<SX::PDF::IAnnot*>(annot(Square).get()));
        settle();
        QCOMPARE(changes.count(), 3);
        // The circle has moved to index 0 and the square to 1. The mirror keeps the engine's order
        // and not the order of first selection.
        QCOMPARE(tool()->indexOfSelected(annot(Square)), 1);
        QCOMPARE(panels.count(), changes.count());

        // Clearing works on the engine as well as on the mirror, so the marked count is checked
        // along with the announcement.
        tool()->clearSelection();
        settle();
        QCOMPARE(annots->get_MarkedCount(), 0u);
        QCOMPARE(changes.count(), 4);
        QVERIFY(tool()->toolSelection().items.isEmpty());
        QCOMPARE(tool()->selectedObjectTypes(), quint64(0));
    }

    // Content selections: the same objects stay one selection, whatever the engine reports.
    void contentSelection()
    {
        useContent();
        selectInEngine({});
        QSignalSpy changes(tools(), &ToolModesProvider::selectionChanged);
        // Two objects are selected by two separate engine calls, with the events handled only
        // afterwards, and this must give a single announcement.
        selectInEngine({"path", "text"});
        QCOMPARE(changes.count(), 1);
        QVERIFY(tool()->isSelected(content(Path)));
        QCOMPARE(tool()->indexOfSelected(content(Text)), 1);
        // A null object is a valid question and simply counts as not selected.
        QCOMPARE(tool()->indexOfSelected(nullptr), -1);
        QCOMPARE(tool()->toolSelection().pageIndex(), 0);
        QCOMPARE(tool()->toolSelection().docUuid(), m_doc->uuid());
        tool()->clearSelection();
        // Checked without settle() in between, so clearing a content selection has to be announced
        // before the call returns.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(tool()->sxToolStatePageContent()->get_SelectionCount(), 0u);
    }

    // Each tool state and case sets its own tracker look; the frame shows in the accent colour.
    void trackerStyle_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("log");
        // The first word of setup picks the way in. "pc" sets a mode of the page content state,
        // "annot" selects by name, "shape" gives the shape tool the annotation with that index,
        // and "freetext" uses the free text tool.
        QTest::newRow("content select") << "pc 1" << "Change tracker style to: Select PC";
        QTest::newRow("content edit shape") << "pc 9" << "Change tracker style to: Edit PC shape";
        QTest::newRow("content draw") << "pc 3" << "Change tracker style to: Draw PC Shape";
        QTest::newRow("annotations, square") << "annot square" << "Change tracker style to: Annot 3";
        QTest::newRow("annotations, note") << "annot note" << "Change tracker style to: Annot 1";
        QTest::newRow("shape circle") << "shape 1" << "Change tracker style to: Circle Annot";
        QTest::newRow("shape line") << "shape 3" << "Change tracker style to: Line/Polygon/Polyline Annot";
        QTest::newRow("freetext") << "freetext" << "Change tracker style to: Typewriter Annot";
    }
    void trackerStyle()
    {
        QFETCH(QString, setup);
        QFETCH(QString, log);
        const QStringList parts = setup.split(' ');
        if (parts[0] == "pc") {
            useContent();
            selectInEngine({});
        } else {
            useAnnots();
            selectInEngine({});
        }
        SX::Viewer::IViewer* viewer = m_doc->sxViewer();
        if (parts[0] == "pc") {
            // Set on the engine's state directly, past the provider, so the style has to follow
            // the engine's mode and not the tool type.
            tool()->sxToolStatePageContent()->set_Mode(parts[1].toInt());
        } else if (parts[0] == "annot") {
            selectInEngine({parts[1]});
        } else if (parts[0] == "shape") {
            viewer->set_ToolMode(SX::Viewer::tool_mode_shape);
            // The events are handled between the switch and the use of the new state, so that the
            // tool mode can follow the engine first.
            settle();
            tool()->sxToolStateShape()->set_Shape(static_cast<SX::PDF::IAnnot*>(annot(parts[1].toInt()).get()));
        } else {
            viewer->set_ToolMode(SX::Viewer::tool_mode_free_text);
            settle();
            tool()->sxToolStateFreeText()->set_FreeText(static_cast<SX::PDF::IFreeText*>(annot(FreeText).get()));
        }
        settle();
        // The category is switched on only now, after the setup has settled, so the styles set
        // along the way stay out of the capture.
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.tools.tracker.debug=true"));
        LogCapture capture;
        tool()->updateTrackerStyle();
        // Reset before the comparison, because a failing QCOMPARE leaves the function at once and
        // the rules apply to the whole process.
        QLoggingCategory::setFilterRules(QString());
        const QStringList texts = capture.texts(QStringLiteral("pdf.tools.tracker"));
        QCOMPARE(texts, log.isEmpty() ? QStringList() : QStringList{log});
        // The setup bypassed the provider, so the engine's tool or content mode is put back here
        // for the tests that follow on the same document.
        if (parts[0] == "shape" || parts[0] == "freetext")
            tools()->setCurrentToolType(Enums::ToolType::Null);
        else if (parts[0] == "pc")
            tool()->sxToolStatePageContent()->set_Mode(SX::Viewer::tool_pc_mode_select);
    }

    // The selected square's frame is drawn in the accent colour, not in the engine's own.
    void accentFrame()
    {
        useAnnots();
        selectInEngine({"square"});
        // Widened to whole pixels, which can move the left edge by up to one pixel from the mapped
        // rectangle.
        const QRect frame = viewRect(annot(Square).get()).toAlignedRect();
        QImage image;
        QColor seen;
        // Painting happens later than the selection, so a new picture of the window is taken on
        // each try, for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     image = m_doc->viewerHostWidget()->grabNativeWindow().toImage();
                                     const int y = frame.center().y() + 8;
                                     // Looks at five pixels across the left edge, from two outside
                                     // to two inside, so a frame shifted by rounding is still
                                     // found.
                                     for (int x = frame.left() - 2; x <= frame.left() + 2; ++x) {
                                         seen = image.pixelColor(x, y);
                                         // The match is exact: a pixel blended with the page
                                         // behind it does not count as the accent colour.
                                         if (seen == QColor(0xE2, 0x29, 0x4B))
                                             return true;
                                     }
                                     return false;
                                 }()),
                                 5000);
        selectInEngine({});
    }
};

APPFIXTURE_MAIN(TestToolModeSelection)
#include "tst_toolmodeselection.moc"
