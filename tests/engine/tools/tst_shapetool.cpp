// The viewer's shape tool driven by scripted mouse sequences: drawing new shapes into the annotation
// the program creates at 51, the handles of the current shape, and the document state at each event.
#include "viewer/viewertest.h"

using namespace ViewerTest;
using namespace wynwin;

namespace {

using Points = QList<QPointF>;

// Page 300 x 200 pt, in page space (y down): square S x 50..150, y 100..150; line L from (200, 50)
// to (260, 90), 2 pt wide; polygon P (40, 30), (100, 30), (70, 70). The area x 170..230, y 110..150 is free.
QByteArray shapesDocument(int rotate = 0, int pages = 1)
{
    // PDF user space has y up, so on this 200 pt high page a page-space y is 200 minus the number
    // written here: the square's /Rect runs from y 50 to 100 and shows at 100..150.
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    if (rotate)
        p.extra = "/Rotate " + QByteArray::number(rotate);
    // The order of these three entries is the order of the enum below, which the tests use as an
    // index. Adding one in front would shift them all.
    p.annots << "/Type /Annot /Subtype /Square /Rect [50 50 150 100] /C [1 0 0] /IC [1 1 0] /Border [0 0 1]"
             << "/Type /Annot /Subtype /Line /L [200 150 260 110] /Rect [195 105 265 155] /C [0 0 1] /Border [0 0 2]"
             << "/Type /Annot /Subtype /Polygon /Vertices [40 170 100 170 70 130] /Rect [35 125 105 175] /C [0 1 0]";
    // Further pages are plain copies of the first, so each has its own square, line and polygon at
    // the same places.
    QList<PdfBuild::Page> all{p};
    for (int i = 1; i < pages; ++i)
        all << p;
    return PdfBuild::document(all);
}

// Indexes into a page's annotation list as shapesDocument() writes it. gestures_data() also stores
// them as the preset, with -1 for no current shape.
enum { Square, Line, Polygon };

// Flattens the recorded events into short strings so that one list compare checks both their kind
// and their order. The shape tool's activity 51 becomes "shape 51", another mode shows its number
// as in "64 2", a document change becomes "doc", and other events are left out.
QStringList activities(const Recorder& r)
{
    QStringList out;
    for (const Seen& s : r.seen) {
        if (s.type == SX::viewer_event_tool_activity)
            out << (s.value == unsigned(tool_mode_shape) ? QStringLiteral("shape ") : QString::number(s.value) + " ") +
                       QString::number(s.activity);
        else if (s.type == SX::viewer_event_doc_activity)
            out << QStringLiteral("doc");
    }
    return out;
}

// The type is tested before the cast because only a tool activity event has a tool state. Other
// events give 0, which matches no case in the handlers.
unsigned char activityOf(IViewerEvent* e)
{
    return e->get_Type() == SX::viewer_event_tool_activity
               ? static_cast<IViewerEvent_ToolActivity*>(e)->get_ToolState()->get_Activity()
               : 0;
}

// The page's Ref ends on return, so callers put the raw result straight into a Ref of their own.
SX::PDF::IAnnot* annot(Fixture& f, unsigned index, unsigned pageIndex = 0)
{
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(pageIndex));
    return page->get_Annots()->Item(index);
}

// Maps the first page's user space to page space at one unit per point. geometry() and rectOf()
// both rely on it, so they are meant for annotations of page 0.
SX::sx_matrix pageMatrix(Fixture& f)
{
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    SX::sx_matrix m;
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
    return m;
}

// The point is multiplied as a row vector. On the unrotated page the matrix flips y, so the line's
// stored end (200, 150) becomes 200 - 150 = 50, giving (200, 50).
QPointF toPage(const SX::sx_matrix& m, SX::sx_point p)
{
    return QPointF(p.x * m.m11 + p.y * m.m21 + m.dx, p.x * m.m12 + p.y * m.m22 + m.dy);
}

// The geometry as page-space points: line ends, vertices, or the /Rect's top-left and bottom-right.
Points geometry(Fixture& f, SX::PDF::IAnnot* a)
{
    const SX::sx_matrix m = pageMatrix(f);
    Points out;
    // The type decides the cast, so it has to be read first. Lines and polygons keep the order of
    // their points, which the expected lists depend on.
    if (a->get_Type() == SX::PDF::annot_type_line) {
        SX::sx_point s, e;
        static_cast<SX::PDF::ILineAnnot*>(a)->GetPoints(&s, &e);
        return {toPage(m, s), toPage(m, e)};
    }
    if (a->get_Type() == SX::PDF::annot_type_polygon) {
        auto* p = static_cast<SX::PDF::IPolygonAnnot*>(a);
        for (unsigned i = 0; i < p->get_VertexCount(); ++i) {
            SX::sx_point v;
            p->GetVertex(i, &v);
            out << toPage(m, v);
        }
        return out;
    }
    SX::sx_rect r;
    a->get_Rect(&r);
    // The flip turns the rectangle's lower corner into the larger y: for the square c0 is (50,
    // 150) and c1 is (150, 100). Taking minimum and maximum per axis restores top-left (50, 100)
    // and bottom-right (150, 150), on a rotated page too.
    const QPointF c0 = toPage(m, {r.x, r.y}), c1 = toPage(m, {r.x + r.width, r.y + r.height});
    return {QPointF(std::min(c0.x(), c1.x()), std::min(c0.y(), c1.y())),
            QPointF(std::max(c0.x(), c1.x()), std::max(c0.y(), c1.y()))};
}

// Reads the /Rect whatever the type, where geometry() would give a line's end points. The flipped
// y makes the raw height negative, hence normalized().
QRectF rectOf(Fixture& f, SX::PDF::IAnnot* a)
{
    SX::sx_rect r;
    a->get_Rect(&r);
    const SX::sx_matrix m = pageMatrix(f);
    return QRectF(toPage(m, {r.x, r.y}), toPage(m, {r.x + r.width, r.y + r.height})).normalized();
}

// The tolerance applies to x and y separately, not to the distance. Lists of different length
// differ, so a snapshot that was left empty fails against real points.
bool same(const Points& a, const Points& b, double tolerance)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x() - b[i].x()) > tolerance || std::abs(a[i].y() - b[i].y()) > tolerance)
            return false;
    return true;
}

QString show(const Points& p)
{
    QStringList s;
    for (const QPointF& q : p)
        s << QStringLiteral("(%1, %2)").arg(q.x()).arg(q.y());
    return s.join(' ');
}

// Goes from page space to canvas pixels and takes off the scroll offsets, which gives the window
// position a mouse message carries. The result is stale after a zoom or scroll, so it must be
// computed after those.
QPointF view(Fixture& f, QPointF page, unsigned pageIndex = 0)
{
    SX::sx_point p{page.x(), page.y()};
    f.canvas()->PageToCanvas(pageIndex, &p);
    return QPointF(p.x - f.canvas()->get_HorzOffset(), p.y - f.canvas()->get_VertOffset());
}

LPARAM at(QPointF v)
{
    // Mouse messages carry whole pixels, so up to half a pixel is lost on each axis here. The
    // tolerances in the tests come from this rounding.
    return MAKELPARAM(int(std::lround(v.x())), int(std::lround(v.y())));
}

// What happens besides the mouse.
enum Action {
    // For rows that grab a handle or the body of a preset shape, where the handler has nothing to
    // do.
    None,
    CreateSquare,      // 51's handler creates a square and makes it the shape
    CreateCircle,
    CreateLine,
    CreateNothing,     // 51's handler sets no shape
    BackUnder3,        // created; the mouse comes back to 1 pixel from the press
    EscapeAfter,       // created; Escape after the first move
    CaptureLost,       // created; another window takes the capture after the first move
    ResetAfter,        // created; ResetTool after the first move
    ShapeInStart,      // 2's handler sets the square under the current point (a press on a shape)
    CancelStart,       // 2 cancelled
    AnnotInStart,      // 2's handler switches to the annotation tool, which takes the press
};

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Points)

class TestShapeTool : public QObject {
    Q_OBJECT

private slots:
    // One directory serves the whole run and is deleted together with the test object. Each row of
    // gestures() writes shapes.pdf into it afresh, so no row sees the changes of another.
    void initTestCase() { m_dir.reset(new QTemporaryDir); }
    void gestures_data();
    void gestures();
    void setShapeRules();
    void handleZonesAtTwoZooms();
    void handleDragOnRotatedPageAtZoom2();
    void paintsHandlesAndPreview();

private:
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(*m_dir, name, bytes); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestShapeTool::gestures_data()
{
    QTest::addColumn<int>("preset");     // the current shape before the press, -1 none
    QTest::addColumn<int>("action");
    QTest::addColumn<QPointF>("from");   // page space
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<Points>("after");   // the target's geometry at the end (empty: none written)

    // Both corners lie in the free area, so a press at p0 hits none of the page's shapes. At 96
    // dpi the 60 x 40 pt drag is 80 x 53 pixels, far over the 3 pixel threshold.
    const QPointF p0(170, 110), p1(230, 150);
    const Points box{p0, p1};
    // Inserting an annotation in 51 gives no "doc" by itself, as the discarded list shows. The
    // "doc" in the other two lists is the geometry being written, which has to come before 50 and
    // 3.
    const QStringList drawn{"shape 2", "shape 51", "doc", "shape 3"};
    const QStringList discarded{"shape 2", "shape 51", "shape 52"};
    const QStringList changed{"shape 2", "doc", "shape 50", "shape 3"};

    QTest::newRow("draw a square") << -1 << int(CreateSquare) << p0 << p1 << false << drawn << box;
    QTest::newRow("draw a circle") << -1 << int(CreateCircle) << p0 << p1 << false << drawn << box;
    // The drag is 60 across and 6 down, about 6 degrees, so it snaps to horizontal: x stays 230
    // and y returns to the start's 110.
    QTest::newRow("draw a line, shift snaps it horizontal")
        << -1 << int(CreateLine) << p0 << QPointF(230, 116) << true << drawn << Points{p0, QPointF(230, 110)};
    // The drag of (44, 40) is projected onto the diagonal: (44 + 40) / 2 = 42 on both axes, so the
    // end is (212, 152) and not the mouse position.
    QTest::newRow("draw a line, shift snaps it to 45 degrees")
        << -1 << int(CreateLine) << p0 << QPointF(214, 150) << true << drawn << Points{p0, QPointF(212, 152)};
    QTest::newRow("back under 3 pixels after 51: discarded")
        << -1 << int(BackUnder3) << p0 << p1 << false << discarded << Points();
    QTest::newRow("escape after 51: discarded") << -1 << int(EscapeAfter) << p0 << p1 << false << discarded << Points();
    QTest::newRow("capture lost after 51: discarded")
        << -1 << int(CaptureLost) << p0 << p1 << false << discarded << Points();
    QTest::newRow("ResetTool after 51: no discard, nothing written")
        << -1 << int(ResetAfter) << p0 << p1 << false << QStringList{"shape 2", "shape 51"} << Points();
    QTest::newRow("no shape set in 51: dropped silently")
        << -1 << int(CreateNothing) << p0 << p1 << false << QStringList{"shape 2", "shape 51"} << Points();
    QTest::newRow("a current shape: a press elsewhere draws a new one")
        << int(Line) << int(CreateSquare) << p0 << p1 << false << drawn << box;
    // The drag is (30, -20), which takes the square from (50, 100)..(150, 150) to (80, 80)..(180,
    // 130).
    QTest::newRow("press on a shape: 2's handler sets it, the drag moves it")
        << -1 << int(ShapeInStart) << QPointF(100, 125) << QPointF(130, 105) << false << changed
        << Points{QPointF(80, 80), QPointF(180, 130)};
    QTest::newRow("line end point handle") << int(Line) << int(None) << QPointF(260, 90) << QPointF(270, 100) << false
                                           << changed << Points{QPointF(200, 50), QPointF(270, 100)};
    // Snapping is measured from the fixed end (200, 50): the mouse is 6 across and 70 down from
    // it, so x goes back to 200.
    QTest::newRow("line end point handle, shift keeps it vertical")
        << int(Line) << int(None) << QPointF(260, 90) << QPointF(206, 120) << true << changed
        << Points{QPointF(200, 50), QPointF(200, 120)};
    QTest::newRow("polygon vertex handle") << int(Polygon) << int(None) << QPointF(70, 70) << QPointF(80, 85) << false
                                           << changed << Points{QPointF(40, 30), QPointF(100, 30), QPointF(80, 85)};
    QTest::newRow("square resize handle") << int(Square) << int(None) << QPointF(150, 150) << QPointF(170, 160)
                                          << false << changed << Points{QPointF(50, 100), QPointF(170, 160)};
    // No drawing or resize leaves a shape under 4 points a side.
    QTest::newRow("square bottom edge dragged past its top: the least height above it")
        << int(Square) << int(None) << QPointF(100, 150) << QPointF(100, 99) << false << changed
        << Points{QPointF(50, 96), QPointF(150, 100)};
    // Here the mouse stays 1 pt below the top, so there is no turning over and the height grows
    // downwards to 104.
    QTest::newRow("square bottom edge dragged onto its top: the least height")
        << int(Square) << int(None) << QPointF(100, 150) << QPointF(100, 101) << false << changed
        << Points{QPointF(50, 100), QPointF(150, 104)};
    // The dragged corner passes the fixed one at (150, 150) by 2 and 1 pt. The fixed corner
    // becomes the top-left and both sides are raised to 4.
    QTest::newRow("square left-top handle past the other corner")
        << int(Square) << int(None) << QPointF(50, 100) << QPointF(152, 151) << false << changed
        << Points{QPointF(150, 150), QPointF(154, 154)};
    // 3 pt are 4 pixels, just enough to pass the 3 pixel threshold, so a shape is created and then
    // widened to 4 x 4.
    QTest::newRow("draw a tiny square: the least size")
        << -1 << int(CreateSquare) << p0 << p0 + QPointF(3, 1) << false << drawn << Points{p0, p0 + QPointF(4, 4)};
    // Only the height is too small. It grows away from the press, in the direction of the drag, so
    // p0 stays the bottom-right corner.
    QTest::newRow("draw a flat square up and left: the least height")
        << -1 << int(CreateSquare) << p0 << p0 + QPointF(-30, -1) << false << drawn
        << Points{p0 + QPointF(-30, -4), p0};
    QTest::newRow("line body moves it") << int(Line) << int(None) << QPointF(230, 70) << QPointF(240, 60) << false
                                        << changed << Points{QPointF(210, 40), QPointF(270, 80)};
    // 1 pt is about 1.3 pixels, so the press stays a click: 2 is sent, but neither 3 nor 4
    // follows.
    QTest::newRow("handle drag under 3 pixels writes nothing")
        << int(Line) << int(None) << QPointF(260, 90) << QPointF(261, 90) << false << QStringList{"shape 2"} << Points();
    // The "64" entries belong to the annotation tool, which gets the same press after its mode is
    // entered and moves the square by the same (30, -20).
    QTest::newRow("2's handler switches to the annotation tool: the press goes there")
        << -1 << int(AnnotInStart) << QPointF(100, 125) << QPointF(130, 105) << false
        << QStringList{"shape 2", "64 1", "64 5", "64 30", "64 2", "doc", "64 31", "64 3"}
        << Points{QPointF(80, 80), QPointF(180, 130)};
    QTest::newRow("cancelled 2 ignores the press") << int(Square) << int(CancelStart) << QPointF(100, 125)
                                                   << QPointF(130, 105) << false << QStringList{"shape 2"} << Points();
}

void TestShapeTool::gestures()
{
    QFETCH(int, preset);
    QFETCH(int, action);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, shift);
    QFETCH(QStringList, expected);
    QFETCH(Points, after);

    Fixture f(file("shapes.pdf", shapesDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_shape);
    auto* tool = static_cast<IToolStateShape*>(v->get_ToolState());
    tool->set_Page(0);
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    // Starts as the preset shape or null. The handler puts the created or clicked annotation here,
    // so the checks at the end look at whichever shape the gesture worked on.
    Ref<SX::PDF::IAnnot> target(preset >= 0 ? annot(f, unsigned(preset)) : nullptr);
    const Points before = target ? geometry(f, target.get()) : Points();
    if (target)
        tool->set_Shape(target.get());
    const unsigned count = page->get_Annots()->get_Count();
    // Drops what entering the mode and setting the preset recorded, so the expected lists can
    // begin with the press.
    f.events.seen.clear();

    // The (-1, -1) values and the empty lists are marks for "not reached": a handler case that did
    // not run makes the later compare fail.
    QPointF current(-1, -1);   // GetCurrentPoint inside 2
    Points at51{QPointF(-1, -1)}, at50, at3;
    // Runs inside f.send(), in the middle of the gesture, so the geometry it copies is the
    // document's state at that very event.
    f.events.handler = [&](IViewerEvent* e) {
        switch (activityOf(e)) {
        case SX::sx_tool_start: {
            SX::sx_point c;
            tool->GetCurrentPoint(&c);
            current = QPointF(c.x, c.y);
            if (action == CancelStart)
                e->Cancel();
            // The annotation tool sends its own 2 for the same press, which lands in this case
            // again. The mode test keeps the switch from being made twice.
            if (action == AnnotInStart && v->get_ToolMode() == tool_mode_shape) {
                target.reset(annot(f, Square));
                v->set_ToolMode(tool_mode_annot);
            }
            if (action == ShapeInStart) {
                target.reset(annot(f, Square));
                // The current point is in page space like rectOf(), so the two can be compared
                // directly.
                if (rectOf(f, target.get()).contains(current))
                    tool->set_Shape(target.get());
            }
            break;
        }
        case SX::sx_tool_shape_create: {
            // Any action other than circle or line gets a square, including those that break off
            // the drawing afterwards.
            const int type = action == CreateCircle ? SX::PDF::annot_type_circle
                             : action == CreateLine ? SX::PDF::annot_type_line
                                                    : SX::PDF::annot_type_square;
            if (action == CreateNothing)
                break;
            target.reset(page->get_Annots()->Insert(type, 0));
            at51 = geometry(f, target.get());   // nothing written yet
            QVERIFY(!tool->get_Shape());         // the old shape is no longer edited
            // Setting the shape during 51 is what gives the drawing its annotation. Without it the
            // gesture ends silently, as the CreateNothing row shows.
            tool->set_Shape(target.get());
            break;
        }
        case SX::sx_tool_shape_change: at50 = geometry(f, target.get()); break;
        case SX::sx_tool_apply: at3 = geometry(f, target.get()); break;
        default: break;
        }
    };

    const unsigned keys = MK_LBUTTON | (shift ? MK_SHIFT : 0);
    const QPointF v0 = view(f, from), v1 = view(f, to);
    // Shift is absent from the press and present from the first move on, so snapping has to follow
    // the keys of the later messages.
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(v0));
    // For the drags from p0 to p1, half the way is already past the threshold, so 51 has been sent
    // before any of the interruptions below. For the tiny drags it is not, and there the second
    // move creates the shape.
    f.send(WM_MOUSEMOVE, keys, at((v0 + v1) / 2));
    if (action == EscapeAfter) {
        f.send(WM_KEYDOWN, VK_ESCAPE, 1);
        f.send(WM_KEYUP, VK_ESCAPE, 1);
    }
    if (action == CaptureLost)
        f.send(WM_CAPTURECHANGED, 0, 0);
    if (action == ResetAfter)
        tool->ResetTool();
    // The remaining move and release are sent after an interruption as well, which shows that a
    // gesture once ended does not start again or write anything.
    const QPointF end = action == BackUnder3 ? v0 + QPointF(1, 1) : v1;
    f.send(WM_MOUSEMOVE, keys, at(end));
    f.send(WM_LBUTTONUP, shift ? MK_SHIFT : 0, at(end));

    QCOMPARE(activities(f.events), expected);
    // One pixel is 72 / 96 = 0.75 pt. Press and release can each be off by half a pixel, so a
    // dragged point can be off by one.
    const double px = 72.0 / 96 + 1e-6;   // mouse positions are whole pixels
    QVERIFY2(std::abs(current.x() - from.x()) < px && std::abs(current.y() - from.y()) < px,
             qPrintable(show({current})));
    if (expected.contains("shape 51") && action != CreateNothing) {
        // 51 comes before any geometry: the new annotation has an empty /Rect and no /L.
        QVERIFY2(same(at51, {at51[0], at51[0]}, 1e-9), qPrintable(show(at51)));
        QVERIFY(target);
    }
    // No annotation was made, so target is still null here and the geometry checks below must not
    // be reached.
    if (action == CreateNothing) {
        QCOMPARE(page->get_Annots()->get_Count(), count);
        QVERIFY(!tool->get_Shape());
        return;
    }
    // An empty list stands for "nothing written", not for an expected empty geometry.
    if (after.isEmpty()) {
        // Nothing written: a preset keeps its geometry, a created shape stays without any.
        if (preset >= 0)
            QVERIFY2(same(geometry(f, target.get()), before, 1e-9), qPrintable(show(geometry(f, target.get()))));
        else
            QCOMPARE(rectOf(f, target.get()).size(), QSizeF(0, 0));
        if (action == ResetAfter)
            QVERIFY(!tool->get_Shape());
        return;
    }
    const Points now = geometry(f, target.get());
    QVERIFY2(same(now, after, px), qPrintable(show(now)));
    QVERIFY2(same(at3, now, 1e-9), qPrintable(show(at3)));   // written before 3
    if (expected.contains("shape 50"))
        QVERIFY2(same(at50, now, 1e-9), qPrintable(show(at50)));   // and before 50
    if (target->get_Type() == SX::PDF::annot_type_line) {
        // The line's /Rect follows its points.
        const QRectF r = rectOf(f, target.get());
        // QRectF::contains() would be at the mercy of rounding for points right on the edge, hence
        // the margin of 0.01.
        for (const QPointF& q : now)
            QVERIFY2(r.adjusted(-0.01, -0.01, 0.01, 0.01).contains(q), qPrintable(show({r.topLeft(), r.bottomRight()})));
    }
    // The shape stays current after its gesture.
    Ref<SX::PDF::IAnnot> shape(tool->get_Shape());
    // After the switch of mode the shape tool holds no shape, although the annotation tool did
    // move the target.
    QCOMPARE(shape.get(), action == AnnotInStart ? nullptr : target.get());
}

void TestShapeTool::setShapeRules()
{
    Fixture f(file("shapes2.pdf", shapesDocument(0, 2)));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_shape);
    auto* tool = static_cast<IToolStateShape*>(v->get_ToolState());
    tool->set_Page(0);
    Ref<SX::PDF::IAnnot> square(annot(f, Square)), other(annot(f, Line, 1));
    tool->set_Shape(square.get());
    f.events.seen.clear();

    // A shape of another page moves the tool there.
    tool->set_Shape(other.get());
    QCOMPARE(activities(f.events), QStringList{"shape 5"});
    QCOMPARE(tool->get_Page(), 1);
    Ref<SX::PDF::IAnnot> shape(tool->get_Shape());
    QCOMPARE(shape.get(), other.get());

    // Null clears; a removed annotation and one that is no shape are refused.
    tool->set_Shape(nullptr);
    QVERIFY(!tool->get_Shape());
    Ref<SX::PDF::IPage> second(f.doc->get_Pages()->Item(1));
    // The Ref keeps the object alive after its removal, so the next call can pass an annotation
    // that is no longer on the page.
    second->get_Annots()->Remove(other.get());
    QCOMPARE(thrownCode([&] { tool->set_Shape(other.get()); }), int(SX::SxErrorInvalidUse));
    Ref<SX::PDF::IAnnot> note(second->get_Annots()->Insert(SX::PDF::annot_type_text, 0));
    QCOMPARE(thrownCode([&] { tool->set_Shape(note.get()); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { tool->GetCurrentPoint(nullptr); }), int(SX::SxErrorInvalidParam));

    // ResetTool ends the editing without an activity; none and back gives a fresh start.
    tool->set_Shape(square.get());
    f.events.seen.clear();
    tool->ResetTool();
    QVERIFY(activities(f.events).isEmpty());
    QVERIFY(!tool->get_Shape());
    tool->set_Shape(square.get());
    v->set_ToolMode(tool_mode_none);
    v->set_ToolMode(tool_mode_shape);
    QVERIFY(!tool->get_Shape());

    // A handle drag ends when the program sets another shape meanwhile: 4, nothing written.
    Ref<SX::PDF::IAnnot> line(annot(f, Line));
    tool->set_Shape(line.get());
    const Points before = geometry(f, line.get());
    const QPointF h = view(f, QPointF(260, 90));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(h));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(h + QPointF(20, 20)));
    // Drops the 2 of the press, so the check sees just what setting another shape and the release
    // send.
    f.events.seen.clear();
    tool->set_Shape(square.get());
    f.send(WM_LBUTTONUP, 0, at(h + QPointF(20, 20)));
    QCOMPARE(activities(f.events), QStringList{"shape 4"});
    QVERIFY(same(geometry(f, line.get()), before, 1e-9));

    // Leaving the mode during a drawing after 51 discards it, so the program can take the annotation out.
    Ref<SX::PDF::IPage> first(f.doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> created;
    // The square is the current shape now, and the press at (170, 110) lies outside it, so it
    // begins a new drawing.
    f.events.handler = [&](IViewerEvent* e) {
        if (activityOf(e) == SX::sx_tool_shape_create) {
            created.reset(first->get_Annots()->Insert(SX::PDF::annot_type_circle, 0));
            tool->set_Shape(created.get());
        }
    };
    const QPointF p0 = view(f, QPointF(170, 110));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p0 + QPointF(30, 30)));
    v->set_ToolMode(tool_mode_annot);
    f.send(WM_LBUTTONUP, 0, at(p0 + QPointF(30, 30)));
    // The leading "shape 4" is still the one from the handle drag above, since the recorder was
    // last cleared before it. The new gesture starts at "shape 2", and 52 comes before the
    // annotation tool's first activity.
    QCOMPARE(activities(f.events), (QStringList{"shape 4", "shape 2", "shape 51", "shape 52", "64 1"}));
    QCOMPARE(rectOf(f, created.get()).size(), QSizeF(0, 0));
}

void TestShapeTool::handleZonesAtTwoZooms()
{
    for (double zoom : {1.0, 2.0}) {
        // A new fixture per zoom, so the handle size and tracker kind set further down do not
        // reach the second pass.
        Fixture f(file("zones.pdf", shapesDocument()));
        f.canvas()->set_Zoom(zoom);
        IViewer* v = f.viewer.get();
        v->set_ToolMode(tool_mode_shape);
        auto* tool = static_cast<IToolStateShape*>(v->get_ToolState());
        auto zone = [&](QPointF page, QPointF off = QPointF()) {
            // The offset is added after the conversion and is therefore in pixels. Using the same
            // offsets at both zooms checks that handles do not grow with the page.
            const QPointF p = view(f, page) + off;
            return tool->GetTrackerZone(int(std::lround(p.x())), int(std::lround(p.y())));
        };
        QCOMPARE(zone(QPointF(200, 50)), int(SX::tracker_zone_none));   // no shape yet
        Ref<SX::PDF::IAnnot> line(annot(f, Line)), square(annot(f, Square)), polygon(annot(f, Polygon));

        // Line: both end points are handles (within half the handle size and 2 pixels), the stroke moves.
        tool->set_Shape(line.get());
        QCOMPARE(zone(QPointF(200, 50), QPointF(3, -3)), int(SX::tracker_zone_lt));
        QCOMPARE(zone(QPointF(260, 90)), int(SX::tracker_zone_rb));
        QCOMPARE(zone(QPointF(230, 70)), int(SX::tracker_zone_move));
        // 8 pixels straight down are about 6.7 pixels from the slanted line. Even at zoom 2 half
        // of the 2 pt stroke is just 2.7 pixels, so this is outside.
        QCOMPARE(zone(QPointF(230, 70), QPointF(0, 8)), int(SX::tracker_zone_none));
        QCOMPARE(zone(QPointF(100, 125)), int(SX::tracker_zone_none));   // the square is not the shape
        // The handle size is the style's, in device-independent pixels.
        tool->get_HandleStyle()->SetShapeHandles(nullptr, 20.0);
        // With a size of 20 the zone reaches 20 / 2 + 2 = 12 pixels from the point, so an offset
        // of 11 still hits.
        QCOMPARE(zone(QPointF(200, 50), QPointF(11, -11)), int(SX::tracker_zone_lt));

        // Polygon: every vertex, the inside is the body.
        tool->set_Shape(polygon.get());
        QCOMPARE(zone(QPointF(100, 30)), int(SX::tracker_zone_rt));
        QCOMPARE(zone(QPointF(40, 30)), int(SX::tracker_zone_lt));
        QCOMPARE(zone(QPointF(70, 45)), int(SX::tracker_zone_body));

        // Square: the eight resize handles of its rectangle.
        tool->set_Shape(square.get());
        tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_handles);
        QCOMPARE(zone(QPointF(50, 100)), int(SX::tracker_zone_lt));
        QCOMPARE(zone(QPointF(150, 125)), int(SX::tracker_zone_r));
        QCOMPARE(zone(QPointF(100, 150)), int(SX::tracker_zone_b));
        QCOMPARE(zone(QPointF(100, 125)), int(SX::tracker_zone_body));
        QCOMPARE(zone(QPointF(170, 125)), int(SX::tracker_zone_none));
    }
}

void TestShapeTool::handleDragOnRotatedPageAtZoom2()
{
    Fixture f(file("rotated.pdf", shapesDocument(90)));
    f.canvas()->set_Zoom(2.0);
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_shape);
    auto* tool = static_cast<IToolStateShape*>(v->get_ToolState());
    Ref<SX::PDF::IAnnot> line(annot(f, Line));
    const Points before = geometry(f, line.get());   // page space as displayed
    // Brings the line's end into view at this zoom. It has to come before view(), whose result
    // depends on the scroll offsets.
    f.canvas()->ShowRect(0, SX::sx_rect{before[1].x() - 50, before[1].y() - 50, 100, 100}, 1, 0);
    tool->set_Shape(line.get());
    const QPointF p0 = view(f, before[1]);
    // Whole pixels on purpose: press and release then round by the same amount.
    const QPointF d(40, -24);   // pixels
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(p0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(p0 + d));
    f.send(WM_LBUTTONUP, 0, at(p0 + d));
    const double s = 2.0 * 96 / 72;   // pixels per point
    const Points now = geometry(f, line.get());
    // The press lands on a whole pixel; the delta is exact.
    QVERIFY2(same(now, {before[0], before[1] + d / s}, 0.5 / s + 1e-6), qPrintable(show(before) + " -> " + show(now)));
    // The shared rounding cancels in the difference, so this can be checked far more tightly than
    // the position: 40 and -24 pixels must be 15 and -9 pt.
    const QPointF moved = now[1] - before[1];
    QVERIFY2(std::abs(moved.x() - d.x() / s) < 1e-6 && std::abs(moved.y() - d.y() / s) < 1e-6, qPrintable(show({moved})));
}

void TestShapeTool::paintsHandlesAndPreview()
{
    Fixture f(file("paint.pdf", shapesDocument()));
    IViewer* v = f.viewer.get();
    v->set_ToolMode(tool_mode_shape);
    auto* tool = static_cast<IToolStateShape*>(v->get_ToolState());
    tool->set_Page(0);
    Ref<SX::PDF::IAnnot> line(annot(f, Line));
    tool->set_Shape(line.get());
    const SX::sx_color green = SX::sx_color{SX::color_ti_rgb, {0, 255, 0}};
    tool->get_HandleStyle()->SetShapeHandles(&green, 9.0);
    // Takes a page-space point, so the samples below can use the same coordinates as the shapes.
    auto pixel = [&](QPointF page) { return QColor(f.settled().pixel(view(f, page).toPoint())); };
    // The vertex handles in the style's colour, over the line's own blue.
    QCOMPARE(pixel(QPointF(200, 50)), QColor(0, 255, 0));
    QCOMPARE(pixel(QPointF(260, 90)), QColor(0, 255, 0));

    // While a square is drawn its outline shows in the annotation's colour; no handles of the old shape.
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    Ref<SX::PDF::IAnnot> created;
    f.events.handler = [&](IViewerEvent* e) {
        if (activityOf(e) == SX::sx_tool_shape_create) {
            created.reset(page->get_Annots()->Insert(SX::PDF::annot_type_square, 0));
            const SX::sx_color blue = SX::sx_color{SX::color_ti_rgb, {0, 0, 255}};
            // Colour and width are set before the shape is handed over, so the preview can use
            // them. 3 pt are 4 pixels, wide enough for a sample on the edge to hit the stroke.
            created->set_Color(&blue);
            created->set_BorderWidth(3);
            tool->set_Shape(created.get());
        }
    };
    const QPointF v0 = view(f, QPointF(170, 110)), v1 = view(f, QPointF(230, 150));
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(v0));
    f.send(WM_MOUSEMOVE, MK_LBUTTON, at(v1));
    // Sampled while the button is still down, so this is the preview: the middle of the left edge,
    // then the centre, where the white page shows through.
    QCOMPARE(pixel(QPointF(170, 130)), QColor(0, 0, 255));
    QCOMPARE(pixel(QPointF(200, 130)), QColor(255, 255, 255));   // an open outline
    // This is the start of the old line, where the green handle was found before the drawing
    // began.
    QVERIFY(pixel(QPointF(200, 50)) != QColor(0, 255, 0));
    f.send(WM_LBUTTONUP, 0, at(v1));
}

QTEST_MAIN(TestShapeTool)
#include "tst_shapetool.moc"
