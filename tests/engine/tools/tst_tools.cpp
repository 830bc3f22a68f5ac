// The viewer's tools driven by scripted mouse sequences: annotation marking, move and resize,
// tracker zones, the tracker and rect-mark tools, and the re-entrancy of their events.
#include "viewer/viewertest.h"

#include <QFile>

using namespace ViewerTest;
using namespace wynwin;

namespace {

// One page 300 x 200 pt; square A at /Rect [50 50 150 100] (page space x 50..150, y 100..150),
// square B at [200 120 250 170] (page space x 200..250, y 30..80); both filled, so their insides hit.
QByteArray squaresDocument(int rotate = 0)
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    // A small blue square in the lower left corner, page space x 10..30, y 170..190. It lies clear
    // of both annotations and of the points the tests press on.
    p.content = "0 0 1 rg 10 10 20 20 re f";
    // An unrotated document carries no /Rotate entry at all, so the default argument tests a page
    // without the key, not one with /Rotate 0.
    if (rotate)
        p.extra = "/Rotate " + QByteArray::number(rotate);
    p.annots << "/Type /Annot /Subtype /Square /Rect [50 50 150 100] /C [1 0 0] /IC [1 1 0] /Border [0 0 1]"
             << "/Type /Annot /Subtype /Square /Rect [200 120 250 170] /C [0 0 1] /IC [0 1 1] /Border [0 0 1]";
    return PdfBuild::document({p});
}

// Gives the short names used in the expected event lists. A mode without a name here comes out as
// its number, so an unexpected tool still shows up readably in a failed comparison.
QString modeName(int mode)
{
    switch (mode) {
    case tool_mode_tracker: return QStringLiteral("tracker");
    case tool_mode_rect_mark: return QStringLiteral("rect");
    case tool_mode_annot: return QStringLiteral("annot");
    case tool_mode_shape: return QStringLiteral("shape");
    case tool_mode_select_text: return QStringLiteral("select");
    case tool_mode_page_content: return QStringLiteral("pc");
    case tool_mode_ink: return QStringLiteral("ink");
    case tool_mode_eraser: return QStringLiteral("eraser");
    default: return QString::number(mode);
    }
}

// Tool activities as "mode activity" and document activity as "doc", in order.
QStringList activities(const Recorder& r)
{
    // Mouse, keyboard and other events are dropped here. A test that compares the whole list
    // therefore checks the order of tool, document and marking events against each other, and also
    // that no further ones of these came.
    QStringList out;
    for (const Seen& s : r.seen) {
        if (s.type == SX::viewer_event_tool_activity)
            out << modeName(int(s.value)) + " " + QString::number(s.activity);
        else if (s.type == SX::viewer_event_doc_activity)
            out << QStringLiteral("doc");
        else if (s.type == SX::viewer_event_change_marking)
            out << QStringLiteral("marking");
    }
    return out;
}

// The type is compared first: the cast to a tool activity is unchecked and would be wrong for any
// other event, and the short circuit keeps it from being reached.
bool isActivity(IViewerEvent* e, unsigned char act)
{
    return e->get_Type() == SX::viewer_event_tool_activity &&
           static_cast<IViewerEvent_ToolActivity*>(e)->get_ToolState()->get_Activity() == act;
}

// The code is masked before the comparison, so bits outside the mouse action, whatever they say,
// do not keep a left press from being recognised.
bool isPress(IViewerEvent* e)
{
    return e->get_Type() == SX::viewer_event_mouse_activity &&
           (static_cast<IViewerEvent_MouseActivity*>(e)->get_MouseCode() & SX::mouse_act_mask) == SX::mouse_act_left_down;
}

// Callers keep the result in a Ref of their own; the Ref on the page ends with this function.
SX::PDF::IAnnot* annot(Fixture& f, unsigned index)
{
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    return page->get_Annots()->Item(index);
}

// The annotation's /Rect in page space.
QRectF pageBox(Fixture& f, SX::PDF::IAnnot* a)
{
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    SX::sx_matrix m;
    // Scale 1 at 72 dpi makes one unit one point, with the page's own rotation applied. Boxes read
    // through this matrix are thus independent of the canvas zoom and scroll position.
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
    SX::sx_rect r;
    a->get_Rect(&r);
    // All four corners are transformed because the matrix flips y and may turn the page. A's
    // corners (50,50) and (150,100) become y 150 and 100 on the upright page, so top and bottom
    // change places; with /Rotate 90 the box becomes x 50..100, y 50..150.
    SX::sx_point pts[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
    // The limits start beyond any page coordinate, so the first corner replaces them all, and the
    // result has left below right and top below bottom whatever the rotation.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (SX::sx_point& p : pts) {
        const double x = p.x * m.m11 + p.y * m.m21 + m.dx, y = p.x * m.m12 + p.y * m.m22 + m.dy;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// A page point as a view point.
QPointF view(Fixture& f, QPointF page, int index = 0)
{
    // PageToCanvas converts the point in place using the current zoom. Subtracting the scroll
    // offsets turns canvas into window coordinates, so a result goes stale once the canvas is
    // scrolled or zoomed: call this after ShowRect, GotoPage or set_Zoom.
    SX::sx_point p{page.x(), page.y()};
    f.canvas()->PageToCanvas(index, &p);
    return QPointF(p.x - f.canvas()->get_HorzOffset(), p.y - f.canvas()->get_VertOffset());
}

// Rounds to whole pixels as a mouse message carries them, x in the low word and y in the high
// word. Each point can be off by half a pixel, 0.375 pt at 100 %, and the distance between two
// points by a whole one, 0.75 pt.
LPARAM at(QPointF v)
{
    return MAKELPARAM(int(std::lround(v.x())), int(std::lround(v.y())));
}

// A scripted gesture: press, a move half-way (then Escape when asked), a move to the end, release.
void script(Fixture& f, QPointF p0, QPointF p1, unsigned keys, bool escape)
{
    // For (100,125) to (130,105) the messages go to the press point, to (115,115) and to the end.
    // Tools that report each move therefore report two of them, and one when Escape comes in
    // between.
    f.send(WM_LBUTTONDOWN, keys, at(p0));
    f.send(WM_MOUSEMOVE, keys, at((p0 + p1) / 2));
    if (escape) {
        f.send(WM_KEYDOWN, VK_ESCAPE, 1);
        f.send(WM_KEYUP, VK_ESCAPE, 1);
    }
    // The last move and the release are sent after Escape too. A cancelled gesture has to ignore
    // them, so anything it still reported would show in the event list.
    f.send(WM_MOUSEMOVE, keys, at(p1));
    f.send(WM_LBUTTONUP, 0, at(p1));
}

// Compares the four edges, not position and size, so an error in the width is not added to one in
// the left edge.
bool sameRect(const QRectF& a, const QRectF& b, double tolerance = 0.01)
{
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance &&
           std::abs(a.right() - b.right()) < tolerance && std::abs(a.bottom() - b.bottom()) < tolerance;
}

// What the handler does during a scripted sequence.
enum Action {
    None,
    CancelPress,         // cancels the 4100 of the press
    CancelStart,         // cancels 2
    ResetInStart,        // ResetTool inside 2
    TrackerInStart,      // switches to the tracker tool inside 2
    CancelMoveReport,    // cancels 31 (an after activity)
    EscapeInDrag,        // Escape after the first move
    MaskText,            // mark mask without squares
    CtrlMultiOnB,        // multi-select, Ctrl+press on B
};

} // namespace

Q_DECLARE_METATYPE(Action)

class TestTools : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots and their data functions, which matters because one data
    // function already writes a file. The directory is shared by all tests and goes away with its
    // contents when the object does.
    void initTestCase() { m_dir.reset(new QTemporaryDir); }
    void annotGestures_data();
    void annotGestures();
    void annotDragOnRotatedPageAtZoom2();
    void trackerZonesAtTwoZooms();
    void markAnnotRules();
    void trackerAndRectMarkTools_data();
    void trackerAndRectMarkTools();
    void modeChangeDuringDragCancelsIt();
    void selectText_data();
    void selectText();
    void selectionStaysUntilResetMarking();
    void selectedWordCopiesAsRead_data();
    void selectedWordCopiesAsRead();
    void pageContentGestures_data();
    void pageContentGestures();
    void pageContentDragOnRotatedPageAtZoom2();
    void pageContentZonesAndAddMode();
    void inkStrokeGoesToTheTargetGivenAtStart();
    void eraserCutsWithinTheCircle();
    void captureLossCancelsTheGesture_data();
    void captureLossCancelsTheGesture();
    void tripleClickSelectsTheLine_data();
    void tripleClickSelectsTheLine();
    void eraserThrottlesLiveUpdates();
    void inkDotAndHandledEscape();
    void annotDragPreviewShowsTheAppearance_data();
    void annotDragPreviewShowsTheAppearance();
    void freshStartAfterNone_data();
    void freshStartAfterNone();

private:
    // Test functions use different file names, while the rows of one function write the same name
    // again.
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(*m_dir, name, bytes); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each row gives a gesture in page points and what it must leave behind: the ordered events, A's
// box in page space and the number of marked annotations. Rows with premark start with A marked
// and so show no "annot 30" for it.
void TestTools::annotGestures_data()
{
    QTest::addColumn<bool>("premark");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QRectF>("boxA");
    QTest::addColumn<int>("markedAfter");

    const QRectF a(50, 100, 100, 50);
    // The order of a completed move: the press changes the marked set (30), the drag starts (2),
    // the geometry is written (doc), the move is reported (31) and the drag ends (3).
    const QStringList moved = {"annot 30", "annot 2", "doc", "annot 31", "annot 3"};
    // From (100,125) to (130,105) is +30, -20, so A goes from 50,100 to 80,80 and keeps its size.
    QTest::newRow("press on A and drag moves it") << false << QPointF(100, 125) << QPointF(130, 105) << int(None) << moved
                                                 << a.translated(30, -20) << 1;
    // One point is about 1.3 pixels at 100 %. The press still marks A and raises the start, but
    // nothing is written and neither a move nor an end is reported.
    QTest::newRow("less than 3 pixels is a click") << false << QPointF(100, 125) << QPointF(101, 125) << int(None)
                                                   << QStringList{"annot 30", "annot 2"} << a << 1;
    // (150,150) is A's bottom right corner in page space. Dragging it by 20, 10 grows 100 x 50 to
    // 120 x 60 while the top left corner stays at 50,100. The report is 32 here, not 31.
    QTest::newRow("marked: right-bottom handle resizes")
        << true << QPointF(150, 150) << QPointF(170, 160) << int(None)
        << QStringList{"annot 2", "doc", "annot 32", "annot 3"} << QRectF(50, 100, 120, 60) << 1;
    // The left handle sits half-way down the edge, at y 125. Pulled from x 50 to 40 it moves that
    // edge alone: the width becomes 110 and the right edge stays at 150.
    QTest::newRow("marked: left handle resizes")
        << true << QPointF(50, 125) << QPointF(40, 125) << int(None)
        << QStringList{"annot 2", "doc", "annot 32", "annot 3"} << QRectF(40, 100, 110, 50) << 1;
    // On the top edge x 75 lies half-way between the corner handle at 50 and the middle one at
    // 100, so the press meets the bare frame line, which moves the annotation instead of resizing
    // it.
    QTest::newRow("marked: frame line moves") << true << QPointF(75, 100) << QPointF(85, 110) << int(None)
                                              << QStringList{"annot 2", "doc", "annot 31", "annot 3"}
                                              << a.translated(10, 10) << 1;
    // Cancelling the mouse event keeps the press from the tool altogether, so A is not even marked
    // and the moves after it have no drag to continue.
    QTest::newRow("cancelled press: nothing") << false << QPointF(100, 125) << QPointF(130, 105) << int(CancelPress)
                                              << QStringList() << a << 0;
    // The mark is made before the start is raised, so cancelling the start stops the drag and
    // leaves A marked.
    QTest::newRow("cancelled start: marked, not dragged") << false << QPointF(100, 125) << QPointF(130, 105)
                                                          << int(CancelStart) << QStringList{"annot 30", "annot 2"} << a << 1;
    // The second "annot 30" is ResetTool taking the mark away from inside the start event. When
    // the tool gets control back it must notice that and not drag an annotation that is no longer
    // marked.
    QTest::newRow("reset inside start: nothing dragged")
        << false << QPointF(100, 125) << QPointF(130, 105) << int(ResetInStart)
        << QStringList{"annot 30", "annot 2", "annot 30"} << a << 0;
    // The tracker reports its entry (1), then takes over the same press: it moves to the page (5),
    // starts (2), follows both moves (10) and ends (3). The annotation tool reports no cancel, as
    // its drag never began, and it keeps its mark.
    QTest::newRow("switch to tracker inside start: the press goes to it")
        << false << QPointF(100, 125) << QPointF(130, 105) << int(TrackerInStart)
        << QStringList{"annot 30", "annot 2", "tracker 1", "tracker 5", "tracker 2", "tracker 10", "tracker 10", "tracker 3"}
        << a << 1;
    // 31 tells of something already done, so the events and the box are the same as for the plain
    // move.
    QTest::newRow("cancelled move report changes nothing")
        << false << QPointF(100, 125) << QPointF(130, 105) << int(CancelMoveReport) << moved << a.translated(30, -20) << 1;
    // The list has no "doc": during the drag nothing was written, so Escape has nothing to undo. A
    // stays where it was and remains marked.
    QTest::newRow("escape during the drag") << false << QPointF(100, 125) << QPointF(130, 105) << int(EscapeInDrag)
                                            << QStringList{"annot 30", "annot 2", "annot 4"} << a << 1;
    // (20,20) is away from A, from B and from the frame around A. The press clears the marked set
    // and starts no drag, hence 30 without a 2.
    QTest::newRow("press on empty area unmarks") << true << QPointF(20, 20) << QPointF(40, 40) << int(None)
                                                 << QStringList{"annot 30"} << a << 0;
    // The mask lets only text annotations be marked, so a press on a square acts as one on
    // nothing.
    QTest::newRow("mark mask without squares") << false << QPointF(100, 125) << QPointF(130, 105) << int(MaskText)
                                               << QStringList() << a << 0;
    // (225,55) is the middle of B. The press adds B to the marked set and ends there: no start is
    // raised, and the move that follows shifts neither square.
    QTest::newRow("ctrl+press with multi-select adds, no drag")
        << true << QPointF(225, 55) << QPointF(240, 70) << int(CtrlMultiOnB) << QStringList{"annot 30"} << a << 2;
}

void TestTools::annotGestures()
{
    QFETCH(bool, premark);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, action);
    QFETCH(QStringList, expected);
    QFETCH(QRectF, boxA);
    QFETCH(int, markedAfter);

    Fixture f(file("squares.pdf", squaresDocument()));
    IViewer* v = f.viewer.get();
    // The mode comes first: get_ToolState returns the state of the current tool, and the unchecked
    // cast below is right only for that mode.
    v->set_ToolMode(tool_mode_annot);
    auto* tool = static_cast<IToolStateAnnot*>(v->get_ToolState());
    Ref<SX::PDF::IAnnot> a(annot(f, 0));
    // Setting the page now takes the "annot 5" report out of the gesture; it would otherwise come
    // with the first mark.
    tool->set_Page(0);
    if (premark)
        tool->MarkAnnot(a.get());
    if (action == MaskText)
        tool->set_MarkMask(SX::PDF::annot_type_text);
    if (action == CtrlMultiOnB)
        tool->set_MultiSelect(true);
    // Drops the events of the setup, such as the 30 of the premark, so the list holds the gesture
    // alone.
    f.events.seen.clear();

    QRectF atReport;   // A's box when 31 or 32 arrives
    f.events.handler = [&](IViewerEvent* e) {
        if (action == CancelPress && isPress(e))
            e->Cancel();
        // The tool is compared as well because a switch to the tracker makes that tool raise its
        // own start through this same handler. Without the check the handler would act on it a
        // second time.
        if (isActivity(e, SX::sx_tool_start) && static_cast<IViewerEvent_ToolActivity*>(e)->get_ToolState() == tool) {
            if (action == CancelStart)
                e->Cancel();
            if (action == ResetInStart)
                tool->ResetTool();
            if (action == TrackerInStart)
                v->set_ToolMode(tool_mode_tracker);
        }
        if (isActivity(e, SX::sx_tool_annot_move) || isActivity(e, SX::sx_tool_annot_resize)) {
            // The box is read while the event is being delivered, which shows whether the
            // annotation was already changed when the report came.
            atReport = pageBox(f, a.get());
            if (action == CancelMoveReport)
                e->Cancel();
        }
    };
    // Control is set in the mouse messages themselves, the way the system passes it along with a
    // press.
    const unsigned keys = action == CtrlMultiOnB ? MK_LBUTTON | MK_CONTROL : MK_LBUTTON;
    script(f, view(f, from), view(f, to), keys, action == EscapeInDrag);

    // The whole list is compared, so a missing, additional or misplaced event fails the row.
    QCOMPARE(activities(f.events), expected);
    // Mouse positions are whole pixels: three quarters of a point at 100 %.
    QVERIFY2(sameRect(pageBox(f, a.get()), boxA, 0.76), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                     .arg(pageBox(f, a.get()).left())
                                                                     .arg(pageBox(f, a.get()).top())
                                                                     .arg(pageBox(f, a.get()).right())
                                                                     .arg(pageBox(f, a.get()).bottom())));
    // In rows without a move or resize report the box stays null and there is nothing to compare.
    if (!atReport.isNull())
        QVERIFY(sameRect(atReport, boxA, 0.76));   // the geometry was written before 31/32
    if (action != TrackerInStart)
        QCOMPARE(int(tool->get_MarkedCount()), markedAfter);
    else
        QCOMPARE(int(tool->get_MarkedCount()), 1);
}

void TestTools::annotDragOnRotatedPageAtZoom2()
{
    Fixture f(file("rotated.pdf", squaresDocument(90)));
    // The zoom is set before any point is converted, since view() reads it through the canvas.
    f.canvas()->set_Zoom(2.0);
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_annot);
    auto* tool = static_cast<IToolStateAnnot*>(v->get_ToolState());
    Ref<SX::PDF::IAnnot> a(annot(f, 0));
    const QRectF before = pageBox(f, a.get());
    // The page is 200 x 300 as displayed; bring A into the window.
    f.canvas()->ShowRect(0, SX::sx_rect{before.x(), before.y(), before.width(), before.height()}, 1, 0);
    tool->MarkAnnot(a.get());
    // Taken after ShowRect, because scrolling changes which window point lies over A.
    const QPointF p0 = view(f, before.center());
    const QPointF d(40, -24);   // pixels
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    // A single move takes the pointer the whole way, so the result depends on the total distance
    // and not on steps in between.
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p0 + d));
    f.send(WM_LBUTTONUP, 0, at(p0 + d));
    // At zoom 2 on a 96 dpi display this is 2.667, so 40, -24 pixels are 15, -9 points. The pixel
    // distance is whole and both ends round alike, which is why the box can be compared to 0.01 pt
    // and not to a pixel.
    const double s = 2.0 * 96 / 72;   // pixels per point
    QVERIFY(sameRect(pageBox(f, a.get()), before.translated(d / s), 0.01));
}

void TestTools::trackerZonesAtTwoZooms()
{
    // The distances probed below are in pixels and the same at both zooms: the handles and the
    // frame's hit area must not grow with the page.
    for (double zoom : {1.0, 2.0}) {
        Fixture f(file("zones.pdf", squaresDocument()));
        f.canvas()->set_Zoom(zoom);
        IViewer* v = f.viewer.get();
        v->set_ToolMode(tool_mode_annot);
        auto* tool = static_cast<IToolStateAnnot*>(v->get_ToolState());
        Ref<SX::PDF::IAnnot> a(annot(f, 0));
        QCOMPARE(tool->GetTrackerZone(10, 10), int(SX::tracker_zone_none));   // nothing marked
        tool->MarkAnnot(a.get());
        // A's box in window pixels, from its page space corners; at 100 % it is about 133 x 67
        // pixels.
        const QRectF r(view(f, QPointF(50, 100)), view(f, QPointF(150, 150)));
        const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom(), cx = r.center().x(), cy = r.center().y();
        // Three pixels outside a corner or an edge middle still hit the handle, and two pixels
        // inside the top edge still hit the frame line. Eight above the frame and ten right of it
        // are outside. At l + 20 the top edge is clear of both the corner handle and the middle
        // one, at about l + 67 at 100 %.
        const struct {
            QPointF p;
            int zone;
        } cases[] = {
            {{l, t}, SX::tracker_zone_lt},          {{rr, t}, SX::tracker_zone_rt},
            {{l, b}, SX::tracker_zone_lb},          {{rr + 3, b + 3}, SX::tracker_zone_rb},
            {{l, cy}, SX::tracker_zone_l},          {{cx, t - 3}, SX::tracker_zone_t},
            {{rr, cy}, SX::tracker_zone_r},         {{cx, b}, SX::tracker_zone_b},
            {{l + 20, t + 2}, SX::tracker_zone_move}, {{cx, cy}, SX::tracker_zone_body},
            {{l + 20, t - 8}, SX::tracker_zone_none}, {{rr + 10, cy}, SX::tracker_zone_none},
        };
        // Rounds as at() does, so a zone is asked for at the pixel a real mouse message would
        // name.
        auto zone = [&](double x, double y) { return tool->GetTrackerZone(int(std::lround(x)), int(std::lround(y))); };
        for (const auto& c : cases)
            QVERIFY2(zone(c.p.x(), c.p.y()) == c.zone,
                     qPrintable(QStringLiteral("zoom %1 at %2,%3: %4 not %5")
                                    .arg(zoom)
                                    .arg(c.p.x())
                                    .arg(c.p.y())
                                    .arg(zone(c.p.x(), c.p.y()))
                                    .arg(c.zone)));
        // A frame-only tracker has no handles; a rotate tracker has its round handle above the top.
        tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_frame);
        // The corner was a resize handle a moment ago. Without handles the same pixel belongs to
        // the frame line, which moves.
        QCOMPARE(zone(l, t), int(SX::tracker_zone_move));
        tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
        tool->get_HandleStyle()->SetRotateHandle(nullptr, nullptr, 5.0, 15.0);
        // The probe lies as far above the top edge as the last argument given to SetRotateHandle,
        // 15.
        QCOMPARE(zone(cx, t - 15), int(SX::tracker_zone_rotate));
        // Padding widens the frame by device-independent pixels.
        tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_handles);
        tool->get_TrackerStyle()->set_Padding(10);
        // The padded frame stands ten pixels outside A on each side, and the corner handle goes
        // with it from (l, t) to (l - 10, t - 10).
        QCOMPARE(zone(l - 10, t - 10), int(SX::tracker_zone_lt));
    }
}

void TestTools::markAnnotRules()
{
    Fixture f(file("mark.pdf", squaresDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_annot);
    auto* tool = static_cast<IToolStateAnnot*>(v->get_ToolState());
    Ref<SX::PDF::IAnnot> a(annot(f, 0)), b(annot(f, 1));
    f.events.seen.clear();

    // The first mark moves the tool to the annotation's page (5), then the set changes (30).
    tool->MarkAnnot(a.get());
    QCOMPARE(activities(f.events), (QStringList{"annot 5", "annot 30"}));
    // Marking has set the tool's page, which this test, unlike the gesture tests, did not set
    // beforehand.
    QCOMPARE(tool->get_Page(), 0);
    // Marking the same again changes nothing; without multi-select another replaces it.
    f.events.seen.clear();
    tool->MarkAnnot(a.get());
    QVERIFY(activities(f.events).isEmpty());
    // Multi-select is off at this point, so the count stays at one while B takes A's place.
    tool->MarkAnnot(b.get());
    QCOMPARE(int(tool->get_MarkedCount()), 1);
    Ref<SX::PDF::IAnnot> marked(tool->GetMarked(0));
    QCOMPARE(marked.get(), b.get());   // the same wrapper
    // From here a mark adds to the set instead of replacing it. B stays at index 0 and A comes
    // after it.
    tool->set_MultiSelect(true);
    tool->MarkAnnot(a.get());
    QCOMPARE(int(tool->get_MarkedCount()), 2);
    // The focus goes to the annotation marked last: A, at index 1.
    QCOMPARE(tool->get_FocusIndex(), 1);
    // Leaves A as the one marked annotation, so the removal of B below does not touch the marked
    // set.
    tool->UnmarkAnnot(b.get());
    QCOMPARE(int(tool->get_MarkedCount()), 1);
    // A null annotation is reported as an invalid parameter, while a removed one below is an
    // invalid use: the object exists but is on no page.
    QCOMPARE(thrownCode([&] { tool->MarkAnnot(nullptr); }), int(SX::SxErrorInvalidParam));

    // A removed annotation cannot be marked.
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    // The Ref in b keeps the object alive after its removal, so it can be handed to MarkAnnot once
    // more.
    page->get_Annots()->Remove(b.get());
    QCOMPARE(thrownCode([&] { tool->MarkAnnot(b.get()); }), int(SX::SxErrorInvalidUse));

    // ResetTool unmarks (30) and raises no change of tool; none and back gives a fresh start.
    f.events.seen.clear();
    tool->ResetTool();
    QCOMPARE(activities(f.events), QStringList{"annot 30"});
    tool->MarkAnnot(a.get());
    // Leaving for no tool and coming back drops the marks, which switching to another tool does
    // not: in the gesture test A stays marked after the change to the tracker.
    v->set_ToolMode(tool_mode_none);
    v->set_ToolMode(tool_mode_annot);
    QCOMPARE(int(tool->get_MarkedCount()), 0);
    // The state object is the same one as before, so a pointer to it can be kept across mode
    // changes even though its contents were dropped.
    QCOMPARE(v->get_ToolState(), static_cast<IToolState*>(tool));

    // A marked annotation taken off its page (the undo of its creation) leaves no frame behind.
    tool->MarkAnnot(a.get());
    // The middle of A in window pixels. Its distance from the frame is far larger than a pixel, so
    // cutting the fraction off with int() does no harm.
    const QPointF inA = (view(f, QPointF(50, 100)) + view(f, QPointF(150, 150))) / 2;
    // Shows that the point does hit the frame's inside before the removal; otherwise the "none" at
    // the end would prove nothing.
    QCOMPARE(tool->GetTrackerZone(int(inA.x()), int(inA.y())), int(SX::tracker_zone_body));
    // Nobody unmarks A here. The tool itself has to find out that the marked annotation has lost
    // its page.
    page->get_Annots()->Remove(a.get());
    QCOMPARE(tool->GetTrackerZone(int(inA.x()), int(inA.y())), int(SX::tracker_zone_none));
}

void TestTools::trackerAndRectMarkTools_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("expected");

    // One 10 for each of the two moves, between the start and the end.
    QTest::newRow("tracker drag") << int(tool_mode_tracker) << int(None)
                                  << QStringList{"tracker 2", "tracker 10", "tracker 10", "tracker 3"};
    // With the start cancelled, the moves and the release that follow report nothing.
    QTest::newRow("tracker, start cancelled") << int(tool_mode_tracker) << int(CancelStart)
                                              << QStringList{"tracker 2"};
    // The one 10 is the move before Escape. The move after it is ignored, and 4 takes the place of
    // 3.
    QTest::newRow("tracker, escape") << int(tool_mode_tracker) << int(EscapeInDrag)
                                     << QStringList{"tracker 2", "tracker 10", "tracker 4"};
    // This tool reports the start and the end but not the moves, so the same mouse sequence gives
    // two events instead of four.
    QTest::newRow("rect mark drag") << int(tool_mode_rect_mark) << int(None) << QStringList{"rect 2", "rect 3"};
}

void TestTools::trackerAndRectMarkTools()
{
    QFETCH(int, mode);
    QFETCH(int, action);
    QFETCH(QStringList, expected);

    Fixture f(file("tracker.pdf", squaresDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(mode);
    IToolState* state = v->get_ToolState();
    // Done before the list is cleared, so no change of page (5) gets into the expected events.
    state->set_Page(0);
    f.events.seen.clear();
    f.events.handler = [&](IViewerEvent* e) {
        if (action == CancelStart && isActivity(e, SX::sx_tool_start))
            e->Cancel();
    };
    script(f, view(f, QPointF(20, 30)), view(f, QPointF(80, 60)), MK_LBUTTON, action == EscapeInDrag);
    QCOMPARE(activities(f.events), expected);
    // The points are checked for completed drags only; a cancelled gesture promises nothing about
    // them here.
    if (action != None)
        return;
    const double tol = 72.0 / 96;   // one pixel
    if (mode == tool_mode_tracker) {
        // The corners keep the direction of the drag: the first is where the press was, the second
        // where the pointer was released, both in page points.
        SX::sx_point c0, c1;
        static_cast<IToolStateTracker*>(state)->GetCorners(&c0, &c1);
        QVERIFY(std::abs(c0.x - 20) < tol && std::abs(c0.y - 30) < tol);
        QVERIFY(std::abs(c1.x - 80) < tol && std::abs(c1.y - 60) < tol);
    } else {
        // The rectangle comes as origin and size: from (20,30) to (80,60) gives 60 x 30.
        SX::sx_rect r;
        static_cast<IToolStateRectMark*>(state)->GetRect(&r);
        QVERIFY(std::abs(r.x - 20) < tol && std::abs(r.y - 30) < tol);
        QVERIFY(std::abs(r.width - 60) < tol && std::abs(r.height - 30) < tol);
    }
}

void TestTools::modeChangeDuringDragCancelsIt()
{
    Fixture f(file("modechange.pdf", squaresDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_annot);
    Ref<SX::PDF::IAnnot> a(annot(f, 0));
    const QRectF before = pageBox(f, a.get());
    const QPointF p0 = view(f, QPointF(100, 125));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p0 + QPointF(30, 30)));
    // The press and the first move have been recorded by now; only what the mode change itself
    // causes is of interest.
    f.events.seen.clear();
    // The old tool reports the abandoned drag, then the new one its entry.
    v->set_ToolMode(tool_mode_tracker);
    QCOMPARE(activities(f.events), (QStringList{"annot 4", "tracker 1"}));
    // The release now reaches the tracker, which saw no press. It must not complete the annotation
    // tool's abandoned move either, as the box below shows.
    f.send(WM_LBUTTONUP, 0, at(p0 + QPointF(30, 30)));
    QVERIFY(sameRect(pageBox(f, a.get()), before));
}

// Two lines of Helvetica 20 on a 300 x 200 page: baselines at page y 50 and 90, from x 20.
QByteArray textDocument()
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    p.content = "BT /F1 20 Tf 20 150 Td (Hello world) Tj 0 -40 Td (Second line) Tj ET";
    return PdfBuild::document({p});
}

void TestTools::selectText_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("quads");

    // Each move first changes the canvas marking and then reports 20, so two moves give two pairs.
    // The end at x 42 lies on the "e": in Helvetica 20 the S takes 20..33.3 and the e 33.3..44.5.
    QTest::newRow("across two lines") << QPointF(21, 43) << QPointF(42, 84) << int(None)
                                      << QStringList{"select 2", "marking", "select 20", "marking", "select 20", "select 3"}
                                      << QStringLiteral("Hello world\nSe") << 2;
    // H, e and l end at about x 34.4, 45.6 and 50, so the end at x 48 lies on the first l.
    QTest::newRow("within a word") << QPointF(21, 43) << QPointF(48, 43) << int(None)
                                   << QStringList{"select 2", "marking", "select 20", "marking", "select 20", "select 3"}
                                   << QStringLiteral("Hel") << 1;
    // The moves stay on the press point, so the marking never changes and no 20 is raised, yet the
    // gesture starts and ends normally.
    QTest::newRow("press and release in place selects nothing")
        << QPointF(21, 43) << QPointF(21, 43) << int(None) << QStringList{"select 2", "select 3"} << QString() << 0;
    // Nothing follows the cancelled start: the moves neither mark text nor report.
    QTest::newRow("cancelled start selects nothing") << QPointF(21, 43) << QPointF(42, 84) << int(CancelStart)
                                                     << QStringList{"select 2"} << QString() << 0;
    // The one move before Escape went half-way, to (31.5, 63.5), which picks the S of the second
    // line. Unlike a drag of an annotation, the cancelled selection stays as far as it had come.
    QTest::newRow("escape during the drag keeps what was selected")
        << QPointF(21, 43) << QPointF(42, 84) << int(EscapeInDrag)
        << QStringList{"select 2", "marking", "select 20", "select 4"} << QStringLiteral("Hello world\nS") << 2;
}

void TestTools::selectText()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, action);
    QFETCH(QStringList, expected);
    QFETCH(QString, selected);
    QFETCH(int, quads);

    Fixture f(file("text.pdf", textDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_select_text);
    auto* tool = static_cast<IToolStateSelectText*>(v->get_ToolState());
    tool->set_Page(0);
    f.events.seen.clear();
    f.events.handler = [&](IViewerEvent* e) {
        if (action == CancelStart && isActivity(e, SX::sx_tool_start))
            e->Cancel();
    };
    script(f, view(f, from), view(f, to), MK_LBUTTON, action == EscapeInDrag);

    QCOMPARE(activities(f.events), expected);
    // The tool and the canvas each answer for the selected text. They are asked separately because
    // they must agree, also when nothing is selected.
    QCOMPARE(text(tool->get_SelectedText()), selected);
    QCOMPARE(text(f.canvas()->get_TextMarkingText()), selected);
    QCOMPARE(f.canvas()->get_HasTextMarking(), quads > 0);
    // Without a marking the canvas names page -1, not page 0.
    QCOMPARE(f.canvas()->get_TextMarkingPage(), quads > 0 ? 0 : -1);
    Ref<SX::Graphics::IRegion> region(tool->GetRegion());
    // One quad for each line touched, so the selection over two lines has two.
    QCOMPARE(int(region->get_QuadCount()), quads);
    if (quads == 0)
        return;
    // The first line's quad runs from the press character in page space, around its baseline.
    SX::sx_quad q;
    region->GetQuad(0, &q);
    // The press was at x 21, inside the H. The quad begins at the edge of the character, x 20, and
    // not at the pointer.
    QVERIFY2(std::abs(q.p1.x - 20) < 1.0, qPrintable(QString::number(q.p1.x)));
    // Page space grows downwards: p1 is at the upper edge, above the baseline at 50 but less than
    // 25 pt above it, and p3 at the lower edge, not far above the baseline or below it.
    QVERIFY(q.p1.y < 50 && q.p3.y > 45 && q.p1.y > 25);
    if (quads == 2) {
        // "Hello world" is 98.9 pt wide in Helvetica 20; the second line starts at x 20 again.
        QVERIFY2(std::abs(q.p2.x - 118.9) < 1.0, qPrintable(QString::number(q.p2.x)));
        region->GetQuad(1, &q);
        QVERIFY(std::abs(q.p1.x - 20) < 1.0);
        QVERIFY(q.p1.y < 90 && q.p3.y > 85);
    }
    // The region the canvas hands out is a second path to the same selection and must have as many
    // quads as the tool's.
    Ref<SX::Graphics::IRegion> marking(f.canvas()->GetTextMarking());
    QCOMPARE(int(marking->get_QuadCount()), quads);
}

void TestTools::selectionStaysUntilResetMarking()
{
    Fixture f(file("text2.pdf", textDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_select_text);
    auto* tool = static_cast<IToolStateSelectText*>(v->get_ToolState());
    // A double click selects the word.
    f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(view(f, QPointF(90, 43))));
    // "world" runs from about x 71 to 119 on the first line, so the click at 90 is well inside it.
    QCOMPARE(text(tool->get_SelectedText()), QStringLiteral("world"));
    // The clipboard state follows the selection: copying is possible while there is one, and no
    // longer after the reset below.
    QVERIFY(f.win->get_SystemClipboard()->get_CanCopy());
    f.events.seen.clear();
    // The marking is cleared through the canvas, not the tool. The tool must drop its own
    // selection too, and it does so without raising an event of its own.
    f.canvas()->ResetMarking(nullptr, -1);
    QCOMPARE(activities(f.events), QStringList{"marking"});
    QVERIFY(!f.canvas()->get_HasTextMarking());
    QCOMPARE(text(tool->get_SelectedText()), QString());
    QVERIFY(!f.win->get_SystemClipboard()->get_CanCopy());
    // ResetTool after a new selection clears it as well.
    f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(view(f, QPointF(30, 43))));
    QCOMPARE(text(f.canvas()->get_TextMarkingText()), QStringLiteral("Hello"));
    tool->ResetTool();
    QVERIFY(!f.canvas()->get_HasTextMarking());
}

void TestTools::selectedWordCopiesAsRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QPointF>("where");
    QTest::addColumn<QString>("selected");
    // Glyphs "HXllo" that stand for "Hello" by their actual text; a second word after them.
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    // The click at x 40 falls on the X, which runs from about 34.4 to 47.8. That is the glyph
    // whose own letter differs from the text it stands for. The leading space in the second string
    // ends the word.
    p.content = "BT /F1 20 Tf 20 150 Td /Span << /ActualText (Hello) >> BDC (HXllo) Tj EMC ( there) Tj ET";
    QTest::newRow("actual text") << file("actual.pdf", PdfBuild::document({p})) << QPointF(40, 43)
                                 << QStringLiteral("Hello");
    // cairo's letters with vowel marks, each pair of glyphs mapped by actual text only.
    QTest::newRow("right to left, actual text") << QStringLiteral(TEST_DATA_DIR "/arabic-vowel-marks.pdf")
                                                << QPointF(100, 30) << QStringLiteral("كَتَبَ");
    // Page 2 draws the Arabic letters in visual order, from the left.
    QTest::newRow("right to left, visual order") << QStringLiteral(TEST_DATA_DIR "/arabic-mixed-lines.pdf#2")
                                                 << QPointF(120, 30) << QStringLiteral("مرحبا");
}

// A double-clicked word copies as the file's text reads: its actual text, in logical order.
void TestTools::selectedWordCopiesAsRead()
{
    QFETCH(QString, path);
    QFETCH(QPointF, where);
    QFETCH(QString, selected);
    // A path may end in "#n" with a page number counted from 1: "#2" gives index 1, and a path
    // without the mark gives the first page.
    const int hash = path.indexOf(QLatin1Char('#'));
    const int page = hash < 0 ? 0 : path.mid(hash + 1).toInt() - 1;
    QFile source(hash < 0 ? path : path.left(hash));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The bytes are copied into the temporary directory and the copy is opened, so the test data
    // itself is only read.
    Fixture f(file(QStringLiteral("word.pdf"), source.readAll()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_select_text);
    auto* tool = static_cast<IToolStateSelectText*>(v->get_ToolState());
    // Brings the page into view before the click point is worked out; view() subtracts the scroll
    // offsets this sets.
    f.canvas()->GotoPage(static_cast<unsigned>(page), 0, 0);
    tool->set_Page(page);
    f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(view(f, where, page)));
    QCOMPARE(text(tool->get_SelectedText()), selected);
}

// Two filled rectangles: A at page x 50..150, y 100..150; B at x 200..250, y 30..80.
QByteArray rectsDocument(int rotate = 0)
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    // The second coordinate counts from the bottom: 50 + 50 = 100 leaves 200 - 100 = 100 for A's
    // top edge, and 120 + 50 = 170 leaves 30 for B's.
    p.content = "1 0 0 rg 50 50 100 50 re f 0 0 1 rg 200 120 50 50 re f";
    if (rotate)
        p.extra = "/Rotate " + QByteArray::number(rotate);
    return PdfBuild::document({p});
}

// Borrowed from the page's content, which lives while the fixture holds its first page.
SX::Content::IRichObject* object(Fixture& f, unsigned index)
{
    // Every call asks for the page and its content again and adds the page to the fixture's list,
    // so a caller can fetch the object anew after an edit instead of trusting an earlier pointer.
    SX::PDF::IPage* page = f.doc->get_Pages()->Item(0);
    f.held.emplace_back(page);
    return page->GetRichContent(0)->get_Objects()->Item(index);
}

// The box is measured through the object's own transform. The rows compare it with page space
// values, y downwards, the same way as for annotations.
QRectF objectBox(SX::Content::IRichObject* o)
{
    SX::sx_matrix m;
    o->get_Transform(&m);
    SX::sx_rect r;
    o->GetBBox(m, &r);
    return QRectF(r.x, r.y, r.width, r.height);
}

void TestTools::pageContentGestures_data()
{
    QTest::addColumn<unsigned>("hitTest");
    QTest::addColumn<bool>("preselect");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QRectF>("boxA");
    QTest::addColumn<int>("selectedAfter");

    // The combination the row names call "hit test 6". With 0 a press selects nothing by itself.
    const unsigned six = SX::ht_sel_objects | SX::ht_sel_in_composite;
    const QRectF a(50, 100, 100, 50);
    // The press changes the selection (64) and starts (2), the content is written (doc) and the
    // change is reported (65). Unlike the annotation tool, this one reports no 3 afterwards.
    QTest::newRow("hit test 6: press picks A and the drag moves it")
        << six << false << QPointF(100, 125) << QPointF(130, 105) << int(None)
        << QStringList{"pc 64", "pc 2", "doc", "pc 65"} << a.translated(30, -20) << 1;
    // Nothing is hit and nothing was selected before, so not even a start is raised.
    QTest::newRow("hit test 0: a press selects nothing") << 0u << false << QPointF(100, 125) << QPointF(130, 105)
                                                         << int(None) << QStringList() << a << 0;
    // The hit test decides only what a press may select. An object the program has selected can be
    // dragged even when it is 0.
    QTest::newRow("hit test 0: the program's selection is dragged")
        << 0u << true << QPointF(100, 125) << QPointF(130, 105) << int(None)
        << QStringList{"pc 2", "doc", "pc 65"} << a.translated(30, -20) << 1;
    // The handle works without a hit test as well. Resizing is reported as 65 like moving, so the
    // event alone does not tell the two apart.
    QTest::newRow("right-bottom handle resizes") << 0u << true << QPointF(150, 150) << QPointF(170, 160) << int(None)
                                                 << QStringList{"pc 2", "doc", "pc 65"} << QRectF(50, 100, 120, 60) << 1;
    // The start is raised at the press, before it is known whether a drag will follow. Below the
    // threshold nothing is written or reported after it.
    QTest::newRow("less than 3 pixels is nothing") << six << true << QPointF(100, 125) << QPointF(101, 125) << int(None)
                                                   << QStringList{"pc 2"} << a << 1;
    // The selection (64) comes before the start, so it survives when the start is cancelled.
    QTest::newRow("cancelled start: selected, not moved") << six << false << QPointF(100, 125) << QPointF(130, 105)
                                                          << int(CancelStart) << QStringList{"pc 64", "pc 2"} << a << 1;
    // Escape comes before anything is written, so the list has no "doc", and the object stays
    // selected in its old place.
    QTest::newRow("escape during the drag") << six << true << QPointF(100, 125) << QPointF(130, 105)
                                            << int(EscapeInDrag) << QStringList{"pc 2", "pc 4"} << a << 1;
    // (20,20) meets neither rectangle nor the tracker around A, so the press only empties the
    // selection.
    QTest::newRow("press on empty area clears") << six << true << QPointF(20, 20) << QPointF(40, 40) << int(None)
                                                << QStringList{"pc 64"} << a << 0;
    // The press on the middle of B extends the selection and raises no start, so the move after it
    // drags neither object.
    QTest::newRow("ctrl+press with multi-select adds B, no drag")
        << six << true << QPointF(225, 55) << QPointF(240, 70) << int(CtrlMultiOnB) << QStringList{"pc 64"} << a << 2;
    // The second 64 is the reset emptying the selection inside the start event. The tool must then
    // drop the press instead of dragging what it had picked.
    QTest::newRow("reset inside start: nothing moves") << six << false << QPointF(100, 125) << QPointF(130, 105)
                                                       << int(ResetInStart) << QStringList{"pc 64", "pc 2", "pc 64"}
                                                       << a << 0;
}

void TestTools::pageContentGestures()
{
    QFETCH(unsigned, hitTest);
    QFETCH(bool, preselect);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, action);
    QFETCH(QStringList, expected);
    QFETCH(QRectF, boxA);
    QFETCH(int, selectedAfter);

    Fixture f(file("rects.pdf", rectsDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_page_content);
    auto* tool = static_cast<IToolStatePageContent*>(v->get_ToolState());
    tool->set_Page(0);
    tool->set_HitTest(hitTest);
    SX::Content::IRichObject* a = object(f, 0);
    // The trunk identifies the object for the selection calls. It is kept so that the selection
    // can be compared with it after the content has been edited.
    Ref<SX::Content::IObjectTrunk> trunkA(a->GetTrunk());
    if (preselect)
        tool->SetObjectSel(trunkA.get(), true, true);
    if (action == CtrlMultiOnB)
        tool->set_MultiSelect(true);
    f.events.seen.clear();
    f.events.handler = [&](IViewerEvent* e) {
        if (isActivity(e, SX::sx_tool_start)) {
            if (action == CancelStart)
                e->Cancel();
            if (action == ResetInStart)
                tool->ResetTool();
        }
    };
    const unsigned keys = action == CtrlMultiOnB ? MK_LBUTTON | MK_CONTROL : MK_LBUTTON;
    script(f, view(f, from), view(f, to), keys, action == EscapeInDrag);

    QCOMPARE(activities(f.events), expected);
    // The object is fetched again, so the box is that of the content as it stands after the
    // gesture.
    const QRectF box = objectBox(object(f, 0));
    QVERIFY2(sameRect(box, boxA, 0.76),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
    QCOMPARE(int(tool->get_SelectionCount()), selectedAfter);
    if (selectedAfter) {
        Ref<SX::Content::IObjectTrunk> first(tool->GetSelection(0));
        // Compared with Equals and not by pointer, since GetSelection need not return the same
        // trunk object.
        QVERIFY(first->Equals(trunkA.get()));
    }
}

void TestTools::pageContentDragOnRotatedPageAtZoom2()
{
    Fixture f(file("rects-rotated.pdf", rectsDocument(90)));
    f.canvas()->set_Zoom(2.0);
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_page_content);
    auto* tool = static_cast<IToolStatePageContent*>(v->get_ToolState());
    tool->set_Page(0);
    SX::Content::IRichObject* a = object(f, 0);
    // Taken before the drag, in page space with the page's rotation, so the move can be checked
    // along the displayed axes.
    const QRectF before = objectBox(a);
    f.canvas()->ShowRect(0, SX::sx_rect{before.x(), before.y(), before.width(), before.height()}, 1, 0);
    Ref<SX::Content::IObjectTrunk> trunk(a->GetTrunk());
    tool->SetObjectSel(trunk.get(), true, true);
    const QPointF p0 = view(f, before.center());
    // At 2.667 pixels a point this is -13.5, 10.5 points. The distance is in whole pixels, so
    // rounding cancels out and 0.01 pt is enough tolerance.
    const QPointF d(-36, 28);   // pixels
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p0 + d));
    f.send(WM_LBUTTONUP, 0, at(p0 + d));
    const double s = 2.0 * 96 / 72;
    const QRectF after = objectBox(object(f, 0));
    QVERIFY2(sameRect(after, before.translated(d / s), 0.01),
             qPrintable(QStringLiteral("%1 %2 -> %3 %4").arg(before.left()).arg(before.top()).arg(after.left()).arg(after.top())));
}

void TestTools::pageContentZonesAndAddMode()
{
    for (double zoom : {1.0, 2.0}) {
        Fixture f(file("rects-zones.pdf", rectsDocument()));
        f.canvas()->set_Zoom(zoom);
        IViewer* v = f.viewer.get();
        v->set_ToolMode(tool_mode_page_content);
        auto* tool = static_cast<IToolStatePageContent*>(v->get_ToolState());
        tool->set_Page(0);
        Ref<SX::Content::IObjectTrunk> trunk(object(f, 0)->GetTrunk());
        tool->SetObjectSel(trunk.get(), true, true);
        QCOMPARE(tool->get_PrimaryIndex(), 0);
        const QRectF r(view(f, QPointF(50, 100)), view(f, QPointF(150, 150)));
        tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
        auto zone = [&](double x, double y) { return tool->GetTrackerZone(int(std::lround(x)), int(std::lround(y))); };
        QCOMPARE(zone(r.left(), r.top()), int(SX::tracker_zone_lt));
        QCOMPARE(zone(r.right(), r.center().y()), int(SX::tracker_zone_r));
        QCOMPARE(zone(r.center().x(), r.center().y()), int(SX::tracker_zone_body));
        // This tool's rotate handle is found 15 pixels above the frame without a call to
        // SetRotateHandle, at both zooms.
        QCOMPARE(zone(r.center().x(), r.top() - 15), int(SX::tracker_zone_rotate));
        QCOMPARE(zone(r.right() + 20, r.center().y()), int(SX::tracker_zone_none));
    }

    // Add modes draw and report the drag; the engine creates nothing.
    Fixture f(file("rects-add.pdf", rectsDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_page_content);
    auto* tool = static_cast<IToolStatePageContent*>(v->get_ToolState());
    tool->set_Page(0);
    tool->set_Mode(SX::Viewer::tool_pc_mode_add_rect);
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    // The number of objects before the drag, to compare with afterwards.
    const unsigned count = page->GetRichContent(0)->get_Objects()->get_Count();
    f.events.seen.clear();
    const QPointF p0 = view(f, QPointF(20, 30)), p1 = view(f, QPointF(80, 60));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p1));
    f.send(WM_LBUTTONUP, 0, at(p1));
    // The start and the end without a "doc" between them: the content was not touched.
    QCOMPARE(activities(f.events), (QStringList{"pc 2", "pc 3"}));
    SX::sx_point s0, s1;
    // The points stay available after the end event. They are the press and the release in page
    // points, which a program needs to create the object itself.
    tool->GetDragPoints(&s0, &s1);
    const double tol = 72.0 / 96;
    QVERIFY(std::abs(s0.x - 20) < tol && std::abs(s0.y - 30) < tol);
    QVERIFY(std::abs(s1.x - 80) < tol && std::abs(s1.y - 60) < tol);
    QCOMPARE(page->GetRichContent(0)->get_Objects()->get_Count(), count);
    // Editing text needs exactly one selected text object.
    QCOMPARE(thrownCode([&] { tool->set_Mode(SX::Viewer::tool_pc_mode_edit_text); }), int(SX::SxErrorInvalidUse));
}

void TestTools::inkStrokeGoesToTheTargetGivenAtStart()
{
    Fixture f(file("ink.pdf", squaresDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_ink);
    auto* tool = static_cast<IToolStateInk*>(v->get_ToolState());
    tool->set_Page(0);
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> created;
    // The program creates the ink annotation when the stroke starts.
    f.events.handler = [&](IViewerEvent* e) {
        if (isActivity(e, SX::sx_tool_start)) {
            // The target is set while the start event is being delivered, the latest moment for
            // this stroke: the tool had none when the press came.
            created.reset(page->get_Annots()->Insert(SX::PDF::annot_type_ink, 0));
            tool->set_Target(static_cast<SX::PDF::IInk*>(created.get()));
        }
    };
    f.events.seen.clear();
    script(f, view(f, QPointF(20, 30)), view(f, QPointF(80, 60)), MK_LBUTTON, false);
    QCOMPARE(activities(f.events), (QStringList{"ink 2", "doc", "ink 3"}));
    auto* ink = static_cast<SX::PDF::IInk*>(created.get());
    QCOMPARE(int(ink->get_SegmentCount()), 1);
    Ref<SX::Graphics::IPointsArray> stroke(ink->GetSegment(0));
    // Each position sent is kept as a point of the stroke, and the release at the place of the
    // last move adds none.
    QCOMPARE(int(stroke->get_Count()), 3);   // press, half-way, end
    SX::sx_point last;
    stroke->GetPoint(2, &last);
    // Annotation space: y up from the bottom of the 200 pt page.
    QVERIFY(std::abs(last.x - 80) < 1 && std::abs(last.y - 140) < 1);

    // Escape drops the stroke in progress; without a target a stroke is dropped silently.
    f.events.handler = nullptr;
    // The handler is gone, but the target of the first stroke stays set, so the next stroke would
    // go to the same annotation.
    f.events.seen.clear();
    script(f, view(f, QPointF(20, 30)), view(f, QPointF(80, 60)), MK_LBUTTON, true);
    QCOMPARE(activities(f.events), (QStringList{"ink 2", "ink 4"}));
    // Still the first stroke alone: what was drawn before Escape never reached the annotation.
    QCOMPARE(int(ink->get_SegmentCount()), 1);
    tool->set_Target(nullptr);
    f.events.seen.clear();
    script(f, view(f, QPointF(20, 30)), view(f, QPointF(80, 60)), MK_LBUTTON, false);
    // Without a target there is neither a write nor an end report; the start is the last thing a
    // program hears of such a stroke.
    QCOMPARE(activities(f.events), QStringList{"ink 2"});
}

void TestTools::eraserCutsWithinTheCircle()
{
    Fixture f(file("eraser.pdf", squaresDocument()));
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> a(page->get_Annots()->Insert(SX::PDF::annot_type_ink, 0));
    auto* ink = static_cast<SX::PDF::IInk*>(a.get());
    // A horizontal stroke at annotation y 100 (page y 100) from x 20 to 220.
    const SX::sx_point line[] = {{20, 100}, {220, 100}};
    ink->AddSegment(line, 2);
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_eraser);
    auto* tool = static_cast<IToolStateEraser*>(v->get_ToolState());
    tool->set_Page(0);
    // The size is the diameter: around x 120 the circle reaches 20 to each side, from 100 to 140.
    tool->set_Size(40);
    SX::PDF::IInk* targets[] = {ink};
    f.events.handler = [&](IViewerEvent* e) {
        // Targets are set at the first start and kept for later strokes, so the handler does
        // nothing when they are there already.
        if (isActivity(e, SX::sx_tool_start) && !tool->get_HasTargets())
            tool->SetTargets(targets, 1);
    };
    // A still press and release at x 120: the stroke loses exactly x 100..140.
    const QPointF at120 = view(f, QPointF(120, 100));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(at120));
    f.send(WM_LBUTTONUP, 0, at(at120));
    QCOMPARE(int(tool->get_HeldCount()), 1);
    // The hole splits the one stroke in two, each part a segment of its own, in the order they lie
    // along the line.
    QCOMPARE(int(ink->get_SegmentCount()), 2);
    Ref<SX::Graphics::IPointsArray> left(ink->GetSegment(0)), right(ink->GetSegment(1));
    SX::sx_point l1, r0;
    // The cut edges are the last point of the left part and the first of the right part.
    left->GetPoint(left->get_Count() - 1, &l1);
    right->GetPoint(0, &r0);
    const double px = 72.0 / 96;   // the press lies on a whole pixel
    QVERIFY2(std::abs(l1.x - 100) < px && std::abs(r0.x - 140) < px, qPrintable(QStringLiteral("%1 %2").arg(l1.x).arg(r0.x)));
    // The cut falls on the line itself, so y is exact and needs no pixel of tolerance.
    QVERIFY(std::abs(l1.y - 100) < 1e-6);

    // A stroke cancelled by Escape puts the geometry back.
    f.events.seen.clear();
    const QPointF at40 = view(f, QPointF(40, 100));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(at40));
    // The sweep from x 40 to 200 runs over most of both remaining parts, so putting them back is a
    // real change and not an accident of a stroke that missed.
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(view(f, QPointF(200, 100))));
    f.send(WM_KEYDOWN, VK_ESCAPE, 1);
    f.send(WM_LBUTTONUP, 0, at(at40));
    // The release after Escape is sent as well, and must not add an end report after the 4.
    QCOMPARE(activities(f.events).last(), QStringLiteral("eraser 4"));
    QCOMPARE(int(ink->get_SegmentCount()), 2);
    Ref<SX::Graphics::IPointsArray> back(ink->GetSegment(1));
    back->GetPoint(0, &r0);
    // The second part begins at 140 again: the cancel returns to the state before this stroke and
    // keeps the cut of the earlier one.
    QVERIFY(std::abs(r0.x - 140) < px);
    QCOMPARE(tool->get_Size(), 40.0);
    tool->ResetTool();
    // ResetTool keeps the size, which is a setting and not part of the work in progress.
    QCOMPARE(tool->get_Size(), 40.0);
}

// The strokes of an ink, annotation space.
std::vector<std::vector<SX::sx_point>> strokesOf(SX::PDF::IInk* ink)
{
    std::vector<std::vector<SX::sx_point>> out(ink->get_SegmentCount());
    for (unsigned i = 0; i < out.size(); ++i) {
        Ref<SX::Graphics::IPointsArray> a(ink->GetSegment(i));
        out[i].resize(a->get_Count());
        for (unsigned k = 0; k < out[i].size(); ++k)
            a->GetPoint(k, &out[i][k]);
    }
    return out;
}

// Same strokes, points within tolerance; else what differs.
QString strokesDiffer(const std::vector<std::vector<SX::sx_point>>& a, const std::vector<std::vector<SX::sx_point>>& b,
                      double tolerance)
{
    // The counts are compared first, here and for each stroke, so the loops can index b by the
    // sizes of a without running past its end.
    if (a.size() != b.size())
        return QStringLiteral("%1 strokes, not %2").arg(a.size()).arg(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return QStringLiteral("stroke %1: %2 points, not %3").arg(i).arg(a[i].size()).arg(b[i].size());
        for (size_t k = 0; k < a[i].size(); ++k)
            if (std::abs(a[i][k].x - b[i][k].x) > tolerance || std::abs(a[i][k].y - b[i][k].y) > tolerance)
                return QStringLiteral("stroke %1 point %2: %3,%4 not %5,%6")
                    .arg(i)
                    .arg(k)
                    .arg(a[i][k].x)
                    .arg(a[i][k].y)
                    .arg(b[i][k].x)
                    .arg(b[i][k].y);
    }
    // An empty string means equal, and callers test it with isEmpty.
    return QString();
}

// Enters mode with its tool state on page 0.
template <class State = IToolState>
State* enter(Fixture& f, int mode)
{
    // The mode is set before the state is asked for. The cast is unchecked, so State must be the
    // type that belongs to the mode; the plain IToolState fits each of them.
    f.viewer->set_ToolMode(mode);
    auto* state = static_cast<State*>(f.viewer->get_ToolState());
    state->set_Page(0);
    return state;
}

// A horizontal ink stroke at annotation y 100 (page y 100 on the 200 pt pages) from x 20 to 220.
SX::PDF::IInk* lineInk(Fixture& f)
{
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    auto* ink = static_cast<SX::PDF::IInk*>(page->get_Annots()->Insert(SX::PDF::annot_type_ink, 0));
    // The fixture holds the annotation, so the returned pointer is borrowed and valid as long as
    // the fixture is.
    f.held.push_back(ink);
    const SX::sx_point line[] = {{20, 100}, {220, 100}};
    ink->AddSegment(line, 2);
    return ink;
}

void TestTools::captureLossCancelsTheGesture_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QStringList>("expected");

    // Only one move is sent before the loss. The events are the same as for Escape: 4 ends the
    // drag and nothing is written.
    QTest::newRow("annot drag") << int(tool_mode_annot) << QPointF(100, 125) << QPointF(130, 105)
                                << QStringList{"annot 30", "annot 2", "annot 4"};
    // The one move gives one marking and one 20. Losing the mouse then cancels (4) but raises no
    // further change of marking.
    QTest::newRow("select text drag") << int(tool_mode_select_text) << QPointF(21, 43) << QPointF(42, 84)
                                      << QStringList{"select 2", "marking", "select 20", "select 4"};
    // The stroke ends with 4 and no "doc", so its points were never written.
    QTest::newRow("ink stroke") << int(tool_mode_ink) << QPointF(20, 30) << QPointF(80, 60)
                                << QStringList{"ink 2", "ink 4"};
    // The press lies off the stroke; the move cuts it (written at once), the loss puts it back.
    QTest::newRow("eraser stroke") << int(tool_mode_eraser) << QPointF(20, 30) << QPointF(120, 100)
                                   << QStringList{"eraser 2", "doc", "doc", "eraser 4"};
}

void TestTools::captureLossCancelsTheGesture()
{
    QFETCH(int, mode);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QStringList, expected);

    Fixture f(file("capture.pdf", mode == tool_mode_select_text ? textDocument() : squaresDocument()));
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    SX::PDF::IInk* line = mode == tool_mode_eraser ? lineInk(f) : nullptr;
    // A copy of the points, taken before the eraser can change them.
    const auto lineBefore = line ? strokesOf(line) : std::vector<std::vector<SX::sx_point>>();
    Ref<SX::PDF::IAnnot> a(mode == tool_mode_annot ? annot(f, 0) : nullptr);
    const QRectF boxBefore = a ? pageBox(f, a.get()) : QRectF();
    IToolState* state = enter(f, mode);
    Ref<SX::PDF::IAnnot> created;
    f.events.handler = [&](IViewerEvent* e) {
        if (!isActivity(e, SX::sx_tool_start))
            return;
        if (mode == tool_mode_ink) {
            created.reset(page->get_Annots()->Insert(SX::PDF::annot_type_ink, 0));
            // Gives the stroke somewhere to go, so that it stays empty because of the cancel and
            // not for want of a target.
            static_cast<IToolStateInk*>(state)->set_Target(static_cast<SX::PDF::IInk*>(created.get()));
        }
        if (mode == tool_mode_eraser)
            static_cast<IToolStateEraser*>(state)->SetTargets(&line, 1);
    };
    f.events.seen.clear();
    // p2 lies 12 pixels beyond the end of the gesture. If the tool still followed the mouse after
    // the loss, the change would be large enough to see.
    const QPointF p0 = view(f, from), p1 = view(f, to), p2 = p1 + QPointF(12, 12);
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p1));
    f.send(WM_CAPTURECHANGED, 0, 0);   // another window took the mouse
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p2));
    f.send(WM_LBUTTONUP, 0, at(p2));
    QTest::qWait(40);   // nothing left to write later either

    QCOMPARE(activities(f.events), expected);
    if (a)
        QVERIFY(sameRect(pageBox(f, a.get()), boxBefore));
    // The annotation made by the handler remains, as the program created it, but no stroke was
    // added to it.
    if (created)
        QCOMPARE(int(static_cast<SX::PDF::IInk*>(created.get())->get_SegmentCount()), 0);
    if (line) {
        // The tolerance leaves no room for a pixel or a recalculated cut: the old points
        // themselves must be back.
        const QString differs = strokesDiffer(strokesOf(line), lineBefore, 1e-9);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
}

void TestTools::tripleClickSelectsTheLine_data()
{
    QTest::addColumn<QPointF>("where");
    QTest::addColumn<QPoint>("thirdOffset");   // pixels from the first two clicks
    QTest::addColumn<bool>("late");            // the third press after the double-click time
    QTest::addColumn<QString>("selected");

    // (90,43) lies on "world". The first two clicks select that word, and the third widens the
    // selection to the line.
    QTest::newRow("first line") << QPointF(90, 43) << QPoint(0, 0) << false << QStringLiteral("Hello world");
    // A hand moves a little between clicks: one pixel each way still counts as the same place.
    QTest::newRow("second line, one pixel off") << QPointF(60, 84) << QPoint(1, 1) << false
                                                << QStringLiteral("Second line");
    // Six pixels away the press begins a new selection, which drops the word and, released in
    // place, selects nothing.
    QTest::newRow("third press too far: a new press") << QPointF(90, 43) << QPoint(6, 0) << false << QString();
    QTest::newRow("third press too late: a new press") << QPointF(90, 43) << QPoint(0, 0) << true << QString();
}

void TestTools::tripleClickSelectsTheLine()
{
    QFETCH(QPointF, where);
    QFETCH(QPoint, thirdOffset);
    QFETCH(bool, late);
    QFETCH(QString, selected);

    Fixture f(file("triple.pdf", textDocument()));
    auto* tool = enter<IToolStateSelectText>(f, tool_mode_select_text);
    const QPointF p = view(f, where);
    // The order Windows sends for a double click: the second press arrives as WM_LBUTTONDBLCLK
    // instead of WM_LBUTTONDOWN. There is no message for a third click; it comes as a plain press,
    // and the tool has to judge by time and place.
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p));
    f.send(WM_LBUTTONUP, 0, at(p));
    f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(p));
    f.send(WM_LBUTTONUP, 0, at(p));
    // Makes sure the word was selected first, so an empty result later means it was dropped and
    // not that it was never there.
    QVERIFY(!text(tool->get_SelectedText()).isEmpty());   // the word
    if (late)
        QTest::qWait(int(GetDoubleClickTime()) + 50);
    f.events.seen.clear();
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p + QPointF(thirdOffset)));
    f.send(WM_LBUTTONUP, 0, at(p + QPointF(thirdOffset)));
    QCOMPARE(text(tool->get_SelectedText()), selected);
    QCOMPARE(text(f.canvas()->get_TextMarkingText()), selected);
    // In every row the third press is a full gesture with a start and an end, whether it takes the
    // line or clears the selection.
    QCOMPARE(activities(f.events).first(), QStringLiteral("select 2"));
    QCOMPARE(activities(f.events).last(), QStringLiteral("select 3"));
}

void TestTools::eraserThrottlesLiveUpdates()
{
    // A zigzag along the stroke, erased once by a fast drag and once by a click at each point.
    std::vector<QPointF> path;
    for (int i = 0; i < 15; ++i)
        path.emplace_back(40 + 12 * i, i % 2 ? 112 : 88);   // each circle cuts 18 pt, 6 pt stay between
    std::vector<std::vector<SX::sx_point>> results[2];
    for (int run = 0; run < 2; ++run) {
        Fixture f(file(QStringLiteral("throttle%1.pdf").arg(run), squaresDocument()));
        SX::PDF::IInk* line = lineInk(f);
        auto* tool = enter<IToolStateEraser>(f, tool_mode_eraser);
        // The radius is 15 and the points lie 12 above or below the line, so a circle cuts 9 pt to
        // each side of its centre: 9 x 9 + 12 x 12 = 15 x 15.
        tool->set_Size(30);
        f.events.handler = [&](IViewerEvent* e) {
            if (isActivity(e, SX::sx_tool_start) && !tool->get_HasTargets())
                tool->SetTargets(&line, 1);
        };
        f.events.seen.clear();
        if (run == 0) {
            f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(view(f, path.front())));
            for (size_t i = 1; i < path.size(); ++i)
                f.send(WM_MOUSEMOVE, MK_LBUTTON, at(view(f, path[i])));
            // Fourteen moves must cause at least one write but fewer than fourteen, so several
            // positions are gathered into one update.
            const int updates = activities(f.events).count(QStringLiteral("doc"));
            QVERIFY2(updates >= 1 && updates < int(path.size()) - 1, qPrintable(QString::number(updates)));
            // Held still, the last positions reach the ink without a release.
            QTest::qWait(80);
            // Read while the button is still down. These strokes must already equal those after
            // the release, so the end of the gesture adds nothing new.
            const auto live = strokesOf(line);
            f.send(WM_LBUTTONUP, 0, at(view(f, path.back())));
            results[run] = strokesOf(line);
            const QString differs = strokesDiffer(live, results[run], 1e-3);
            QVERIFY2(differs.isEmpty(), qPrintable(differs));
            QCOMPARE(activities(f.events).last(), QStringLiteral("eraser 3"));
        } else {
            // The second run makes each point a gesture of its own that is complete at its
            // release. Its result does not depend on how moves are gathered and serves as the
            // measure for the fast drag.
            for (const QPointF& p : path) {
                f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(view(f, p)));
                f.send(WM_LBUTTONUP, 0, at(view(f, p)));
            }
            results[run] = strokesOf(line);
        }
    }
    // The first circle reaches back to about x 31 and the last one on to about 217, so a piece
    // remains at either end of the line from 20 to 220. The comparison below would mean little if
    // both runs had left it whole.
    QVERIFY(results[0].size() > 1);   // the zigzag cut the stroke
    const QString differs = strokesDiffer(results[0], results[1], 1e-3);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestTools::inkDotAndHandledEscape()
{
    Fixture f(file("inkdot.pdf", squaresDocument()));
    auto* tool = enter<IToolStateInk>(f, tool_mode_ink);
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> created;
    const SX::sx_color red = rgb(255, 0, 0);
    // The handler captures this by reference, so changing it further down applies to the
    // annotation made for the second stroke.
    double opacity = 1.0;
    f.events.handler = [&](IViewerEvent* e) {
        if (isActivity(e, SX::sx_tool_start)) {
            // Each start makes a new annotation and sets it as the target, so the dot and the
            // later stroke never share one.
            created.reset(page->get_Annots()->Insert(SX::PDF::annot_type_ink, 0));
            created->set_Color(&red);
            created->set_BorderWidth(6);
            created->set_Opacity(opacity);
            tool->set_Target(static_cast<SX::PDF::IInk*>(created.get()));
        }
        // The program handles Escape itself.
        if (e->get_Type() == SX::viewer_event_keyboard_activity)
            e->Cancel();
    };

    // A click draws a dot of the pen's width where it was.
    const QPointF dot = view(f, QPointF(100, 60));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(dot));
    f.send(WM_LBUTTONUP, 0, at(dot));
    auto* ink = static_cast<SX::PDF::IInk*>(created.get());
    const auto strokes = strokesOf(ink);
    QCOMPARE(int(strokes.size()), 1);
    QVERIFY(!strokes[0].empty());
    // Page y 60 is annotation y 200 - 60 = 140. Whatever number of points the dot has, all of them
    // lie at the click.
    for (const SX::sx_point& p : strokes[0])
        QVERIFY(std::abs(p.x - 100) < 1 && std::abs(p.y - 140) < 1);
    const QImage shown = f.settled();
    // The middle of the dot on the finished page: opaque red, with some room for smoothing.
    const QRgb c = shown.pixel(dot.toPoint());
    QVERIFY2(qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80, qPrintable(QString::number(c, 16)));

    // Escape handled by the program: the engine never sees it and the stroke ends at the release.
    // Meanwhile the stroke is drawn with the target's colour, opacity and width (6 pt, 8 pixels).
    opacity = 0.5;
    f.events.seen.clear();
    const QPointF p0 = view(f, QPointF(20, 30)), p1 = view(f, QPointF(50, 30)), p2 = view(f, QPointF(80, 60));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p1));
    f.send(WM_KEYDOWN, VK_ESCAPE, 1);
    // Taken with the button still down, so it shows the stroke as the tool draws it and not the
    // annotation's appearance.
    const QImage drawing = f.grab();
    // The line is 8 pixels wide, 4 to each side of its middle, so both the middle and 3 pixels
    // below it are covered. Red at half opacity over white gives about 255, 128, 128.
    for (int dy : {0, 3}) {
        const QRgb s = drawing.pixel(((p0 + p1) / 2).toPoint() + QPoint(0, dy));
        QVERIFY2(qRed(s) > 230 && std::abs(qGreen(s) - 128) < 30 && std::abs(qBlue(s) - 128) < 30,
                 qPrintable(QString::number(s, 16)));
    }
    // Eight pixels below the middle is outside the line and must still be white, so it is not
    // drawn too wide.
    QCOMPARE(drawing.pixel(((p0 + p1) / 2).toPoint() + QPoint(0, 8)), qRgb(255, 255, 255));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p2));
    f.send(WM_LBUTTONUP, 0, at(p2));
    // An end (3) and not a cancel (4), although Escape was pressed during the stroke.
    QCOMPARE(activities(f.events), (QStringList{"ink 2", "doc", "ink 3"}));
    // The press and both moves. The one sent after Escape counts too, so the stroke really went
    // on.
    QCOMPARE(int(strokesOf(static_cast<SX::PDF::IInk*>(created.get())).front().size()), 3);
}

void TestTools::annotDragPreviewShowsTheAppearance_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<bool>("premark");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("newPlace");   // inside A after the drag, outside before

    // A moves up by 70, from y 100..150 to 30..80, so (100,55) becomes its middle.
    QTest::newRow("move") << 0 << false << QPointF(100, 125) << QPointF(100, 55) << QPointF(100, 55);
    // The corner goes from (150,150) to (190,175). The point (178,165) is inside the grown box and
    // was outside the old one.
    QTest::newRow("resize by the right-bottom handle") << 0 << true << QPointF(150, 150) << QPointF(190, 175)
                                                       << QPointF(178, 165);
    // Turned a quarter clockwise, A lies at x 50..100, y 50..150.
    QTest::newRow("move on a rotated page") << 90 << false << QPointF(75, 100) << QPointF(170, 100)
                                            << QPointF(170, 100);
}

void TestTools::annotDragPreviewShowsTheAppearance()
{
    QFETCH(int, rotate);
    QFETCH(bool, premark);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QPointF, newPlace);

    Fixture f(file("preview.pdf", squaresDocument(rotate)));
    auto* tool = enter<IToolStateAnnot>(f, tool_mode_annot);
    Ref<SX::PDF::IAnnot> a(annot(f, 0));
    if (premark)
        tool->MarkAnnot(a.get());
    const QRectF box = pageBox(f, a.get());
    // A's inside is yellow (/IC [1 1 0]).
    auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; };
    // (80,112) is inside A on the upright page and on the turned one, so one point serves all rows
    // for the old place.
    const QPoint oldAt = view(f, QPointF(80, 112)).toPoint(), newAt = view(f, newPlace).toPoint();
    const QImage before = f.settled();
    QVERIFY(yellow(before.pixel(oldAt)));
    // The new place must not be yellow beforehand, or finding yellow there during the drag would
    // prove nothing.
    QVERIFY(!yellow(before.pixel(newAt)));

    const QPointF p0 = view(f, from), p1 = view(f, to);
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at((p0 + p1) / 2));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p1));
    // The picture is taken in the middle of the drag, after the last move and before any release.
    const QImage during = f.grab();
    QVERIFY2(yellow(during.pixel(newAt)), qPrintable(QString::number(during.pixel(newAt), 16)));
    QVERIFY(yellow(during.pixel(oldAt)));   // nothing written yet: the page still shows A
    QVERIFY(sameRect(pageBox(f, a.get()), box));

    // Escape drops the preview with the drag.
    f.send(WM_KEYDOWN, VK_ESCAPE, 1);
    f.send(WM_LBUTTONUP, 0, at(p1));
    // The pixel at the new place loses the yellow again, so the preview has gone and the release
    // after Escape has not brought the move about.
    QVERIFY(!yellow(f.grab().pixel(newAt)));
    QVERIFY(sameRect(pageBox(f, a.get()), box));
}

void TestTools::freshStartAfterNone_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("onReturn");

    QTest::newRow("annot marks") << int(tool_mode_annot) << QStringList{"annot 1"};
    // The marking belongs to the canvas and outlasts the change to no tool. It is cleared on the
    // return, before the tool reports its entry, hence "marking" ahead of "select 1".
    QTest::newRow("text selection") << int(tool_mode_select_text) << QStringList{"marking", "select 1"};
    QTest::newRow("ink target") << int(tool_mode_ink) << QStringList{"ink 1"};
    QTest::newRow("eraser targets") << int(tool_mode_eraser) << QStringList{"eraser 1"};
}

void TestTools::freshStartAfterNone()
{
    QFETCH(int, mode);
    QFETCH(QStringList, onReturn);

    Fixture f(file("fresh.pdf", mode == tool_mode_select_text ? textDocument() : squaresDocument()));
    SX::PDF::IInk* line = lineInk(f);
    IToolState* state = enter(f, mode);
    // What each tool keeps from its use.
    switch (mode) {
    case tool_mode_annot: {
        // The setup puts something into the state of the tool under test, so that there is
        // something to forget.
        Ref<SX::PDF::IAnnot> a(annot(f, 0));
        static_cast<IToolStateAnnot*>(state)->MarkAnnot(a.get());
        break;
    }
    case tool_mode_select_text:
        f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(view(f, QPointF(90, 43))));
        QVERIFY(f.canvas()->get_HasTextMarking());
        break;
    case tool_mode_ink: static_cast<IToolStateInk*>(state)->set_Target(line); break;
    case tool_mode_eraser: static_cast<IToolStateEraser*>(state)->SetTargets(&line, 1); break;
    }
    f.viewer->set_ToolMode(tool_mode_none);
    // Cleared after leaving, so the expected lists hold what the return causes and not what
    // happened on the way out.
    f.events.seen.clear();
    f.viewer->set_ToolMode(mode);
    QCOMPARE(activities(f.events), onReturn);
    // The state object is reused; the checks below show that it is its contents that start afresh.
    QCOMPARE(f.viewer->get_ToolState(), state);
    switch (mode) {
    case tool_mode_annot: QCOMPARE(int(static_cast<IToolStateAnnot*>(state)->get_MarkedCount()), 0); break;
    case tool_mode_select_text:
        QVERIFY(!f.canvas()->get_HasTextMarking());
        QCOMPARE(text(static_cast<IToolStateSelectText*>(state)->get_SelectedText()), QString());
        break;
    case tool_mode_ink: QVERIFY(!static_cast<IToolStateInk*>(state)->get_Target()); break;
    case tool_mode_eraser: {
        auto* eraser = static_cast<IToolStateEraser*>(state);
        // Both what the eraser held and the targets it was given are gone, so a program has to
        // give them again at the next start.
        QCOMPARE(int(eraser->get_HeldCount()), 0);
        QVERIFY(!eraser->get_HasTargets());
        break;
    }
    }
}

// Supplies main(), which creates the application object and runs the private slots. The moc file
// has to be included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
