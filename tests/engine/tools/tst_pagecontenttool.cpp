// The page-content tool driven by scripted mouse messages: the handles of the edit modes, tracker
// drags of shapes, double clicks, bad pages and the tracker on a rotated page.
#include "viewer/viewertest.h"

using namespace ViewerTest;
using namespace wynwin;
using namespace SX::Content;

namespace {

// One page 300 x 200 pt. In page space: a stroked path (40,40) (100,60) (70,100), object 0;
// the text "Hello" on the baseline y 50 from x 180, object 1. Shapes are added by the tests.
// Objects the tests of path points add after those two (page space): a stroked curve from
// (150, 140) over (170, 110) and (210, 110) to (230, 140), object 2; a red rectangle (20, 140)-(80, 180)
// drawn with re, object 3; a closed figure (250, 180) line (290, 180) curve over (290, 140),
// (270, 140) back to (250, 180), object 4; curves written with y and v, (200, 160) over (220, 140) to
// (240, 160), then over (260, 140) to (280, 160), object 5.
const QByteArray kMorePaths = " 0 0 1 RG 2 w 150 60 m 170 90 210 90 230 60 c S 1 0 0 rg 20 20 60 40 re f"
                              " 0 g 1 w 250 20 m 290 20 l 290 60 270 60 250 20 c h S"
                              " 200 40 m 220 60 240 40 y 260 60 280 40 v S";

// The content stream is in PDF space with y going up, while the tests count y downwards from the
// top, so page y is 200 minus the PDF y: the point 100 140 is (100, 60) for the tests. The text in
// more is appended straight after ET and must begin with a space, or the operators would run
// together.
QByteArray drawingDocument(int rotate = 0, bool badSecondPage = false, const QByteArray& more = QByteArray())
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    p.content = "0 0 1 RG 2 w 40 160 m 100 140 l 70 100 l S BT /F1 20 Tf 180 150 Td (Hello) Tj ET" + more;
    // The angle goes on the first page alone; the bad second page takes over its size but not its
    // rotation.
    if (rotate)
        p.extra = "/Rotate " + QByteArray::number(rotate);
    QList<PdfBuild::Page> pages{p};
    if (badSecondPage) {
        PdfBuild::Page bad;
        bad.mediaBox = p.mediaBox;
        // The q is left open and the stream names an XObject and a font called Missing and NoFont.
        // The badPage test expects reading this page to fail with SxErrorInvalidFormat.
        bad.content = "q 1 0 0 1 0 0 cm /Missing Do Q BT /NoFont 12 Tf (x) Tj ET";
        pages << bad;
    }
    return PdfBuild::document(pages);
}

// The meaning of the numbers depends on the shape. For a rectangle (x, y) is the centre and sx, sy
// are width and height. For a line (x, y) is the start point and sx, sy lead from there to the
// end: start (200, 100) with 60 x 40 ends at (260, 140). The angle is in degrees, clockwise as
// seen on the page.
struct Geom {
    double x, y, sx, sy, angle;
};

Geom geomOf(IShape* s)
{
    SX::sx_point o;
    s->GetOffset(&o);
    Geom g{o.x, o.y, 0, 0, s->get_Angle()};
    s->GetScale(&g.sx, &g.sy);
    return g;
}

QString show(const Geom& g)
{
    return QStringLiteral("(%1, %2) size %3 x %4 angle %5").arg(g.x).arg(g.y).arg(g.sx).arg(g.sy).arg(g.angle);
}

// Angles are compared as plain numbers, without wrapping, so 270 and -90 count as different. An
// expected angle must therefore be written the way the shape reports it, as the -90 in the row for
// a page turned by 270.
bool same(const Geom& a, const Geom& b, double tol = 1e-4)
{
    return std::abs(a.x - b.x) < tol && std::abs(a.y - b.y) < tol && std::abs(a.sx - b.sx) < tol &&
           std::abs(a.sy - b.sy) < tol && std::abs(a.angle - b.angle) < tol;
}

// The points of a path in page space.
QList<QPointF> pagePoints(IRichObject* o)
{
    SX::sx_matrix m;
    o->get_Transform(&m);
    // Points of a path are stored in the object's own space; the matrix brings them to the page
    // with x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy.
    auto page = [&](SX::sx_point p) { return QPointF(m.m11 * p.x + m.m21 * p.y + m.dx, m.m12 * p.x + m.m22 * p.y + m.dy); };
    QList<QPointF> out;
    IPath* path = static_cast<IRichVector*>(o)->get_Path();
    for (unsigned i = 0; i < path->get_FigureCount(); ++i) {
        IFigure* f = path->GetFigure(i);
        SX::sx_point p;
        f->GetStartPoint(&p);
        out << page(p);
        for (unsigned k = 0; k < f->get_SegmentCount(); ++k) {
            ISegment* s = f->GetSegment(k);
            // A curve segment holds two control points at 0 and 1 and its end at 2, a line has its
            // end at 0. Just the end points are collected, so a change of a control point does not
            // show here; pathText is for that.
            s->GetPoint(s->get_SegmentType() == SX::segment_type_bezier ? 2 : 0, &p);
            out << page(p);
        }
    }
    return out;
}

// A path in page space as text: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z"; two decimals.
QString pathText(IRichObject* o)
{
    SX::sx_matrix m;
    o->get_Transform(&m);
    QStringList out;
    auto put = [&](SX::sx_point p) {
        // Rounding a tiny negative value gives minus zero, which would print as "-0" and break the
        // text comparison. Adding 0.0 turns it into plain zero: -0.001 becomes -0.0, then 0.
        for (double v : {m.m11 * p.x + m.m21 * p.y + m.dx, m.m12 * p.x + m.m22 * p.y + m.dy})
            out << QString::number(std::round(v * 100) / 100 + 0.0);
    };
    IPath* path = static_cast<IRichVector*>(o)->get_Path();
    for (unsigned i = 0; i < path->get_FigureCount(); ++i) {
        IFigure* f = path->GetFigure(i);
        SX::sx_point p;
        f->GetStartPoint(&p);
        out << QStringLiteral("M");
        put(p);
        for (unsigned k = 0; k < f->get_SegmentCount(); ++k) {
            ISegment* s = f->GetSegment(k);
            const bool curve = s->get_SegmentType() == SX::segment_type_bezier;
            out << QString(curve ? "C" : "L");
            // A curve prints both control points before its end, a line its end alone. Curves
            // written with y or v also come out in the full form, with one control point equal to
            // an end of the curve.
            for (unsigned n = 0; n < (curve ? 3u : 1u); ++n) {
                s->GetPoint(n, &p);
                put(p);
            }
        }
        // The edge that closes a figure shows up as Z and not as a further L, so a closed
        // rectangle has three L entries.
        if (f->get_Closed())
            out << QStringLiteral("Z");
    }
    return out.join(' ');
}

// The object's own transform is passed to GetBBox, so the box comes back in page space. With y
// going down, top() is the upper edge as displayed.
QRectF pageBoxOf(IRichObject* o)
{
    SX::sx_matrix m;
    o->get_Transform(&m);
    SX::sx_rect r;
    o->GetBBox(m, &r);
    return QRectF(r.x, r.y, r.width, r.height);
}

// Rounds to the nearest pixel instead of cutting off, so that a position such as 104.9999 from the
// coordinate conversion still presses pixel 105. The result is the lParam layout of mouse
// messages, x in the low word and y in the high word.
LPARAM at(QPointF v)
{
    return MAKELPARAM(int(std::lround(v.x())), int(std::lround(v.y())));
}

// A viewer in page-content mode on a drawing document. At zoom 0.75 a point is one pixel, so
// whole page points are whole pixels and the expected geometry is exact.
struct Env {
    // The tool state is fetched after the mode has been switched, because get_ToolState returns
    // the state of the current mode. At 96 pixels and 72 points per inch a point takes zoom * 96 /
    // 72 pixels, which is 1 for the default 0.75.
    Env(const QString& path, double zoom = 0.75) : f(path)
    {
        f.canvas()->set_Zoom(zoom);
        f.viewer->set_ToolMode(tool_mode_page_content);
        tool = static_cast<IToolStatePageContent*>(f.viewer->get_ToolState());
        tool->set_Page(0);
        page = f.doc->get_Pages()->Item(0);
        f.held.push_back(page);
        content = page->GetRichContent(0);
    }
    IRichObject* object(unsigned i) { return content->get_Objects()->Item(i); }
    // For a rectangle pass the centre and the size, for a line the start and the way to its end.
    // Update comes last, after geometry and colours have been set.
    IRichGroup* addShape(int type, double x, double y, double sx, double sy, double angle = 0)
    {
        IContentFactory* factory = content->get_ObjectFactory();
        IRichGroup* g = factory->CreateShape(type);
        f.held.push_back(g);
        g->get_Shape()->SetOffset({x, y});
        g->get_Shape()->SetScale(sx, sy);
        g->get_Shape()->set_Angle(angle);
        Ref<IBrush> red(factory->CreateSolidBrush(rgb(255, 0, 0)));
        Ref<IPen> pen(factory->CreatePen(2));
        // The colours belong to the path inside the group, not to the group. A line has no area
        // and gets a stroke brush with a pen of width 2; other shapes are filled without a stroke,
        // so what is painted ends at the geometry the tests calculate with.
        auto* item = static_cast<IRichVector*>(g->get_Children()->Item(0));
        if (type == SX::shape_type_simple_line) {
            item->put_StrokeBrush(red.get());
            item->put_Pen(pen.get());
        } else {
            item->put_FillBrush(red.get());
        }
        g->get_Shape()->Update();
        return g;
    }
    // This adds to the selection and does not replace it: the AddPath row of handlersChangeTheTool
    // ends with two selected objects. A test that needs one selected object must start from an
    // empty selection.
    void select(IRichObject* o)
    {
        Ref<IObjectTrunk> t(o->GetTrunk());
        tool->SetObjectSel(t.get(), true, true);
    }
    // Goes from page to canvas coordinates and then takes off the scroll position, which gives the
    // position that mouse messages use. The result holds for the current zoom and scrolling, so
    // call it again after ShowRect.
    QPointF view(QPointF p, unsigned pageIndex = 0)
    {
        SX::sx_point c{p.x(), p.y()};
        f.canvas()->PageToCanvas(pageIndex, &c);
        return QPointF(c.x - f.canvas()->get_HorzOffset(), c.y - f.canvas()->get_VertOffset());
    }
    // Press, a move half-way (then Escape when asked), a move to the end, release.
    void drag(QPointF v0, QPointF v1, unsigned keys = 0, bool escape = false)
    {
        // The keys travel in the wParam of the mouse messages. The release goes without
        // MK_LBUTTON, since the button is up by then.
        f.send(WM_LBUTTONDOWN, MK_LBUTTON | keys, at(v0));
        f.send(WM_MOUSEMOVE, MK_LBUTTON | keys, at((v0 + v1) / 2));
        if (escape) {
            // Escape comes in the middle of the drag, and the remaining move and the release are
            // still sent. A test can thus see that they have no effect once the drag is cancelled.
            f.send(WM_KEYDOWN, VK_ESCAPE, 1);
            f.send(WM_KEYUP, VK_ESCAPE, 1);
        }
        f.send(WM_MOUSEMOVE, MK_LBUTTON | keys, at(v1));
        f.send(WM_LBUTTONUP, keys, at(v1));
    }
    // Tool activities as numbers and document activity as "doc", in order.
    QStringList activities() const
    {
        // As the rows of the tests use them: 1 is the switch to another tool, 2 the start of a
        // press, 3 the end of an edit-mode drag, 4 a cancelled drag, 5 the move to another page,
        // 63 a double click, 64 a changed selection, 65 the end of a tracker drag and 66 text
        // editing. Selecting and changing modes report too, so clear f.events.seen after the
        // setup.
        QStringList out;
        for (const Seen& s : f.events.seen) {
            if (s.type == SX::viewer_event_tool_activity)
                out << QString::number(s.activity);
            else if (s.type == SX::viewer_event_doc_activity)
                out << QStringLiteral("doc");
        }
        return out;
    }
    // Declared first and so destroyed last; the plain pointers below lead into the document and
    // the viewer this fixture holds.
    Fixture f;
    IToolStatePageContent* tool = nullptr;
    SX::PDF::IPage* page = nullptr;
    IRichContent* content = nullptr;
};

// The shape has that geometry, and so has object index of the page once saved and reopened.
void verifyShape(Env& e, IRichGroup* shape, unsigned index, const Geom& expected)
{
    // The geometry in memory is checked before saving, so a failure tells a wrong edit from a
    // wrong write. A failing QVERIFY2 returns from this helper and not from the test, so call it
    // as the last step.
    const Geom now = geomOf(shape->get_Shape());
    QVERIFY2(same(now, expected), qPrintable(show(now)));
    // Declared before the document and the page, so the directory is removed after both have been
    // released.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.pdf"));
    save(e.f.doc.get(), path);
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObject* o = page->GetRichContent(0)->get_Objects()->Item(index);
    // The shape must come back as a group that still has its shape data. If it was saved as
    // something else s is null, and the check below stops before geomOf would use it.
    IShape* s = o->get_RichType() == SX::rich_type_group ? static_cast<IRichGroup*>(o)->get_Shape() : nullptr;
    QVERIFY(s);
    QVERIFY2(same(geomOf(s), expected), qPrintable(show(geomOf(s))));
}

enum Target { Rect, Line, Vector };
// How the drag is done: with no key, with MK_SHIFT in the mouse messages, or with Escape after the
// first move. These enums go through the data tables as int, which Qt Test can store without
// registering a type.
enum How { Plain, Shift, Escape };
// What a handler does, and inside which event.
enum Trigger { AtStart, AtSelectionChange, AtMove, AtDoubleClick };
// Swap replaces the selection with the path, or a selected text with the text "World".
enum Action { Cancel, Clear, Reset, ToAnnotTool, ToSelectMode, ToEditShapeMode, AddPath, Swap };

} // namespace

// Lets Geom be a column of the data tables. The macro specialises a Qt template and has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Geom)

class TestPageContentTool : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the tests and runs none of them if it fails, so they can rely on
    // the directory being there.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Qt Test finds a test's rows by name: the slot ending in _data fills the table and the test
    // then runs once for each row, with a fresh Env each time.
    void editHandles_data();
    void editHandles();
    void editVectorPoint();
    void editVectorCurves_data();
    void editVectorCurves();
    void controlPointsDrawn();
    void editHandlesFollowTheShape();
    void trackerDragsShapes_data();
    void trackerDragsShapes();
    void rotateHandleTurnsByTheDraggedAngle();
    void doubleClick_data();
    void doubleClick();
    void handlersChangeTheTool_data();
    void handlersChangeTheTool();
    void badPage();
    void zonesOnRotatedPage();
    void editsAfterTheRotationChanged_data();
    void editsAfterTheRotationChanged();

private:
    // The name is fixed per test, so its rows write to the same path one after the other. The
    // directory lives as long as the test object.
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(m_dir, name, bytes); }
    QTemporaryDir m_dir;
};

// The rectangle: centre (150, 140), 80 x 40, so page box (110, 120)-(190, 160); the line from
// (200, 100) to (260, 140).
void TestPageContentTool::editHandles_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<double>("angle");   // of the rectangle
    QTest::addColumn<QPointF>("from");   // page space; the rotate handle is 15 px above (150, 120)
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<Geom>("after");

    // A drag that changes something reports its start, the change of the document and then its
    // end, in this order.
    const QStringList applied{"2", "doc", "3"};
    // The opposite corner (110, 120) stays fixed. The new box (110, 120)-(210, 170) has its centre
    // at (160, 145) and is 100 x 50.
    QTest::newRow("rect: corner") << int(Rect) << 0.0 << QPointF(190, 160) << QPointF(210, 170) << int(Plain) << applied
                                  << Geom{160, 145, 100, 50, 0};
    // A side handle takes the horizontal part of the drag alone: the left edge goes from 110 to
    // 100, which makes the width 90 and the centre x 145. The 10 points down have no effect.
    QTest::newRow("rect: side") << int(Rect) << 0.0 << QPointF(110, 140) << QPointF(100, 150) << int(Plain) << applied
                                << Geom{145, 140, 90, 40, 0};
    // The pointer moves 20 to the right and not down. Width 100 at the old ratio of 2 to 1 gives
    // height 50, with the corner (110, 120) fixed.
    QTest::newRow("rect: corner with shift keeps the ratio")
        << int(Rect) << 0.0 << QPointF(190, 160) << QPointF(210, 160) << int(Shift) << applied << Geom{160, 145, 100, 50, 0};
    // Seen from the centre (150, 140) the handle starts straight up and the pointer ends at (50,
    // -2), which is a turn of about 87.7 degrees. Shift makes it 90; centre and size stay.
    QTest::newRow("rect: rotate handle, shift snaps") << int(Rect) << 0.0 << QPointF(150, 105) << QPointF(200, 138) << int(Shift)
                                                      << applied << Geom{150, 140, 80, 40, 90};
    // Turned by 90 degrees the corner (190, 160) of the shape's own frame lies at (130, 180); the
    // drag resizes in that frame and the angle stays.
    QTest::newRow("turned rect: corner") << int(Rect) << 90.0 << QPointF(130, 180) << QPointF(140, 200) << int(Plain)
                                         << applied << Geom{155, 150, 100, 30, 90};
    // The press is off the centre on purpose: the shape moves by the distance dragged, (20, -10),
    // and does not jump with its centre to the pointer.
    QTest::newRow("rect: body moves") << int(Rect) << 0.0 << QPointF(140, 135) << QPointF(160, 125) << int(Plain) << applied
                                      << Geom{170, 130, 80, 40, 0};
    // The pointer moves by (2, 1), about 2.2 pixels. The start is reported, but there is no change
    // of the document and no end.
    QTest::newRow("rect: under 3 pixels nothing") << int(Rect) << 0.0 << QPointF(190, 160) << QPointF(192, 161) << int(Plain)
                                                  << QStringList{"2"} << Geom{150, 140, 80, 40, 0};
    // The half-way move had already started resizing. Escape reports 4 and brings the old geometry
    // back, and no doc follows.
    QTest::newRow("rect: escape during the drag") << int(Rect) << 0.0 << QPointF(190, 160) << QPointF(210, 170)
                                                  << int(Escape) << QStringList{"2", "4"} << Geom{150, 140, 80, 40, 0};
    // The start stays at (200, 100), so the size becomes the way from there to (270, 120), which
    // is 70 x 20.
    QTest::newRow("line: end point") << int(Line) << 0.0 << QPointF(260, 140) << QPointF(270, 120) << int(Plain) << applied
                                     << Geom{200, 100, 70, 20, 0};
    // Moving the start changes offset and size together, so that the end stays at (260, 140): 260
    // - 190 is 70 and 140 - 110 is 30.
    QTest::newRow("line: start point") << int(Line) << 0.0 << QPointF(200, 100) << QPointF(190, 110) << int(Plain) << applied
                                       << Geom{190, 110, 70, 30, 0};
    // Shift puts the dragged end on the nearest horizontal, vertical or 45 degree line through the other.
    QTest::newRow("line: end point with shift, horizontal")
        << int(Line) << 0.0 << QPointF(260, 140) << QPointF(270, 103) << int(Shift) << applied << Geom{200, 100, 70, 0, 0};
    // From the start the pointer is at (50, 52). The nearest point on the diagonal is the mean of
    // both, 51, so the line ends at (251, 151).
    QTest::newRow("line: end point with shift, 45 degrees")
        << int(Line) << 0.0 << QPointF(260, 140) << QPointF(250, 152) << int(Shift) << applied << Geom{200, 100, 51, 51, 0};
    // Seen from the fixed end (260, 140) the pointer is at (-2, -110), nearest to vertical. The
    // start takes x 260, keeps y 30, and the line is 0 x 110.
    QTest::newRow("line: start point with shift, vertical")
        << int(Line) << 0.0 << QPointF(200, 100) << QPointF(258, 30) << int(Shift) << applied << Geom{260, 30, 0, 110, 0};
}

void TestPageContentTool::editHandles()
{
    QFETCH(int, target);
    QFETCH(double, angle);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, how);
    QFETCH(QStringList, expected);
    QFETCH(Geom, after);

    Env e(file("edit.pdf", drawingDocument()));
    // Both shapes are made in each row, in the order that the indexes 2 and 3 given to verifyShape
    // stand for. For the row at 90 degrees the corner fixed during the drag is (170, 100): to
    // (140, 200) that is 30 across and 100 down the page, so 100 x 30 in the shape's frame, with
    // the centre at (155, 150).
    IRichGroup* rect = e.addShape(SX::shape_type_simple_rect, 150, 140, 80, 40, angle);
    IRichGroup* line = e.addShape(SX::shape_type_simple_line, 200, 100, 60, 40);
    IRichGroup* shape = target == Rect ? rect : line;
    e.select(shape);
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_shape);
    // The program's look of the edit modes.
    e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
    const SX::sx_color accent = rgb(255, 0, 80);
    e.tool->get_TrackerStyle()->SetFrame(&accent, nullptr, 0.0);
    e.tool->get_HandleStyle()->SetShapeHandles(&accent, 5.0);
    const QPointF v0 = e.view(from);
    // Mouse messages carry whole pixels. If the press were rounded, the drag would be off by a
    // part of a point and the geometry would miss the tolerance of 1e-4.
    QVERIFY2(v0 == QPointF(std::round(v0.x()), std::round(v0.y())), "whole pixels");
    // Checks that the press hits something before dragging; a wrong position would otherwise show
    // up as a puzzling geometry failure.
    QVERIFY(e.tool->GetTrackerZone(int(v0.x()), int(v0.y())) != SX::tracker_zone_none);
    // Selecting the shape and setting the mode may have reported events; the expected lists begin
    // with the press.
    e.f.events.seen.clear();
    e.drag(v0, e.view(to), how == Shift ? MK_SHIFT : 0, how == Escape);

    QCOMPARE(e.activities(), expected);
    QCOMPARE(int(e.tool->get_SelectionCount()), 1);
    verifyShape(e, shape, target == Rect ? 2 : 3, after);
}

void TestPageContentTool::editVectorPoint()
{
    Env e(file("vector.pdf", drawingDocument()));
    IRichObject* path = e.object(0);
    e.select(path);
    // Edit-shape mode offers no points of a plain vector: the tracker stays.
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_shape);
    const QPointF corner = e.view(pageBoxOf(path).bottomRight());
    QCOMPARE(e.tool->GetTrackerZone(int(corner.x()), int(corner.y())), int(SX::tracker_zone_rb));
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_vector);
    // This is the middle point of the stroked path, which the drag moves by (10, 15). The other
    // two points must stay where they are.
    const QPointF p1 = e.view(QPointF(100, 60));
    QVERIFY(e.tool->GetTrackerZone(int(p1.x()), int(p1.y())) != SX::tracker_zone_none);
    e.f.events.seen.clear();
    e.drag(p1, e.view(QPointF(110, 75)));
    QCOMPARE(e.activities(), (QStringList{"2", "doc", "3"}));
    const QList<QPointF> expected{{40, 40}, {110, 75}, {70, 100}};
    // Compares the points in order. The sizes are checked first, since the loop indexes both lists
    // by the length of a.
    auto near = [](const QList<QPointF>& a, const QList<QPointF>& b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (std::abs(a[i].x() - b[i].x()) > 1e-4 || std::abs(a[i].y() - b[i].y()) > 1e-4)
                return false;
        return true;
    };
    QVERIFY(near(pagePoints(path), expected));
    const QString saved = m_dir.filePath("vector-saved.pdf");
    save(e.f.doc.get(), saved);
    Ref<SX::PDF::IDocument> doc(open(saved));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    bool found = false;
    // Looks through the vectors of the saved page for one with the expected points, so the test
    // does not depend on the position of the path after saving.
    for (unsigned i = 0; i < objects->get_Count(); ++i)
        if (objects->Item(i)->get_RichType() == SX::rich_type_vector)
            found = found || near(pagePoints(objects->Item(i)), expected);
    QVERIFY(found);
}

void TestPageContentTool::editVectorCurves_data()
{
    QTest::addColumn<unsigned>("object");
    QTest::addColumn<QPointF>("from");   // page space
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QPolygonF>("painted");   // page points the fill covers afterwards

    // The anchor moves by (10, 10) and the control point next to it goes along, from (210, 110) to
    // (220, 120). The control point (170, 110) belongs to the start and stays.
    QTest::newRow("curve: the end anchor carries its control point")
        << 2u << QPointF(230, 140) << QPointF(240, 150) << "M 150 140 C 170 110 220 120 240 150" << QPolygonF();
    // The same rule at the other end: a move of (-10, -10) takes (170, 110) to (160, 100) and
    // leaves the end and its control point alone.
    QTest::newRow("curve: the start anchor carries its control point")
        << 2u << QPointF(150, 140) << QPointF(140, 130) << "M 140 130 C 160 100 210 110 230 140" << QPolygonF();
    // The control point ends at the same place as in the row before, but here the start anchor
    // stays at (150, 140).
    QTest::newRow("curve: a control point alone")
        << 2u << QPointF(170, 110) << QPointF(160, 100) << "M 150 140 C 160 100 210 110 230 140" << QPolygonF();
    // The last curve ends on the start of the figure. Both points move by (5, -10), and the
    // control point that leads into the end goes from (270, 140) to (275, 130). Left behind, the
    // end would open a gap in the outline.
    QTest::newRow("closed figure: the start carries the end lying on it")
        << 4u << QPointF(250, 180) << QPointF(255, 170) << "M 255 170 L 290 180 C 290 140 275 130 255 170 Z"
        << QPolygonF();
    // The operator y puts the second control point on the end of the curve, so (240, 160) appears
    // twice there. The move of (-5, 5) changes the start and its own control point (220, 140), now
    // (215, 145).
    QTest::newRow("y curve: its control point goes with the start")
        << 5u << QPointF(200, 160) << QPointF(195, 165)
        << "M 195 165 C 215 145 240 160 240 160 C 240 160 260 140 280 160" << QPolygonF();
    // The operator v puts the first control point on the start of the curve. The control point of
    // the end is (260, 140) and goes with it by (5, 5) to (265, 145).
    QTest::newRow("v curve: its control point goes with the end")
        << 5u << QPointF(280, 160) << QPointF(285, 165)
        << "M 200 160 C 220 140 240 160 240 160 C 240 160 265 145 285 165" << QPolygonF();
    // The operator re starts at PDF (20, 20), page (20, 180), so the dragged corner is the third
    // point. The sample points prove the new fill: at y 150 the right edge now lies at x 86, so
    // (84, 150) is painted although the old edge was 80, and at x 50 the top edge is near 135.7,
    // which covers (50, 138).
    QTest::newRow("rectangle corner: a closed four-point polygon")
        << 3u << QPointF(80, 140) << QPointF(90, 130) << "M 20 180 L 80 180 L 90 130 L 20 140 Z"
        << QPolygonF(QVector<QPointF>{{84, 150}, {50, 138}, {50, 170}});
}

// Each row is checked three ways: the path in memory, the painted pixels where the row names some,
// and the path read back from a saved copy.
void TestPageContentTool::editVectorCurves()
{
    QFETCH(unsigned, object);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QString, expected);
    QFETCH(QPolygonF, painted);

    Env e(file("curves.pdf", drawingDocument(0, false, kMorePaths)));
    IRichObject* path = e.object(object);
    e.select(path);
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_vector);
    const QPointF v0 = e.view(from);
    QVERIFY(e.tool->GetTrackerZone(int(v0.x()), int(v0.y())) != SX::tracker_zone_none);
    e.f.events.seen.clear();
    e.drag(v0, e.view(to));

    QCOMPARE(e.activities(), (QStringList{"2", "doc", "3"}));
    QCOMPARE(pathText(path), expected);
    // The limits leave room for small colour differences in the rendering, yet the white page, the
    // blue strokes and black do not pass as red.
    auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
    const QImage image = e.f.settled();
    // The list is empty for the curves, which are stroked and not filled, so the loop does nothing
    // there.
    for (QPointF p : painted) {
        const QPointF v = e.view(p);
        QVERIFY2(isRed(image.pixel(int(v.x()), int(v.y()))), qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
    }
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    save(e.f.doc.get(), saved);
    Ref<SX::PDF::IDocument> doc(open(saved));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    // The texts of the vectors are collected first, so that a failure lists what the saved page
    // really contains.
    QStringList found;
    for (unsigned i = 0; i < objects->get_Count(); ++i)
        if (objects->Item(i)->get_RichType() == SX::rich_type_vector)
            found << pathText(objects->Item(i));
    QVERIFY2(found.contains(expected), qPrintable(found.join(" | ")));
}

// Anchors are filled squares, control points open circles: the middle of a control point shows
// the page, its ring the handle colour; select mode shows neither.
void TestPageContentTool::controlPointsDrawn()
{
    Env e(file("controls.pdf", drawingDocument(0, false, kMorePaths)));
    e.select(e.object(2));
    // Green does not occur in the page content, which draws in blue, red and black, so pixels near
    // this colour come from the handles.
    const SX::sx_color accent = rgb(0, 200, 80);
    e.tool->get_HandleStyle()->SetShapeHandles(&accent, 5.0);
    // The sum of the differences of the three channels: 0 is the exact handle colour, the white
    // page gives 255 + 55 + 175 = 485.
    auto off = [](QRgb c) { return std::abs(qRed(c) - 0) + std::abs(qGreen(c) - 200) + std::abs(qBlue(c) - 80); };
    // The least distance to the handle colour around a page point.
    auto nearest = [&](const QImage& image, QPointF p) {
        const QPoint v = e.view(p).toPoint();
        int best = 1000;
        // Searches 7 x 7 pixels, since the exact pixels of a thin ring or line depend on
        // antialiasing. The starting value 1000 is above the largest possible distance.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                best = std::min(best, off(image.pixel(v.x() + dx, v.y() + dy)));
        return best;
    };
    const QPointF anchor(230, 140), control(210, 110);
    QImage image = e.f.settled();
    // Taken in select mode, as the comparison for the later images: no handle colour near the
    // control point yet.
    QVERIFY(nearest(image, control) > 100);
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_vector);
    image = e.f.settled();
    // The anchor is filled, so its middle has nearly the exact colour; the middle of the control
    // point must not, although its ring lies close by.
    QVERIFY(off(image.pixel(e.view(anchor).toPoint())) < 10);
    QVERIFY(off(image.pixel(e.view(control).toPoint())) > 100);
    // Thin antialiased lines: a blend of the colour with the page.
    QVERIFY(nearest(image, control) < 150);
    // The line from the anchor to its control point.
    QVERIFY(nearest(image, (anchor + control) / 2) < 150);
    // Dragging the anchor shows its control point where it goes.
    e.f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(e.view(anchor)));
    // There is no release yet, so the next image shows the handles while the drag is going on. The
    // control point must already be drawn 10 points right and down.
    e.f.send(WM_MOUSEMOVE, MK_LBUTTON, at(e.view(anchor + QPointF(10, 10))));
    image = e.f.settled();
    QVERIFY(off(image.pixel(e.view(control + QPointF(10, 10)).toPoint())) > 100);
    QVERIFY(nearest(image, control + QPointF(10, 10)) < 150);
    // Ends the drag, so that the tool is not torn down with the button still pressed.
    e.f.send(WM_LBUTTONUP, 0, at(e.view(anchor + QPointF(10, 10))));
}

void TestPageContentTool::editHandlesFollowTheShape()
{
    Env e(file("drawn.pdf", drawingDocument()));
    const double a = 30 * M_PI / 180;
    IRichGroup* rect = e.addShape(SX::shape_type_simple_rect, 150, 100, 80, 40, 30);
    e.select(rect);
    e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
    const SX::sx_color accent = rgb(0, 200, 80);
    e.tool->get_TrackerStyle()->SetFrame(&accent, nullptr, 0.0);
    e.tool->get_HandleStyle()->SetShapeHandles(&accent, 5.0);
    // Takes a position in the shape's own frame, measured from its centre, turns it by 30 degrees,
    // and returns the pixel in the view. The corner (40, 20) lands on about (174.6, 137.3) of the
    // page.
    auto turned = [&](double x, double y) {
        return e.view(QPointF(150 + x * std::cos(a) - y * std::sin(a), 100 + x * std::sin(a) + y * std::cos(a)));
    };
    const QPointF corner = turned(40, 20), top = turned(0, -20);
    // The rotate handle lies 15 pixels beyond the middle of the top side, on the line from the
    // centre through it. The step is made in view pixels, because the distance is a number of
    // pixels and not of page points.
    const QPointF rotate = top + (top - turned(0, 0)) / std::hypot(top.x() - turned(0, 0).x(), top.y() - turned(0, 0).y()) * 15;
    // Allows a difference of 2 per channel: the points tested are middles of filled handles, where
    // no blending with the page is expected.
    auto isAccent = [&](const QImage& image, QPointF p) {
        const QRgb c = image.pixel(int(p.x()), int(p.y()));
        return std::abs(qRed(c) - 0) < 3 && std::abs(qGreen(c) - 200) < 3 && std::abs(qBlue(c) - 80) < 3;
    };
    // Select mode draws the tracker around the box; edit-shape mode the shape's own handles.
    QVERIFY(!isAccent(e.f.settled(), corner));
    e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_shape);
    const QImage image = e.f.settled();
    QVERIFY(isAccent(image, corner));
    QVERIFY(isAccent(image, rotate));
    // The zone is named after the corner in the shape's own frame, so it is still the right bottom
    // one although the shape is turned.
    QCOMPARE(e.tool->GetTrackerZone(int(corner.x()), int(corner.y())), int(SX::tracker_zone_rb));
    QCOMPARE(e.tool->GetTrackerZone(int(std::lround(rotate.x())), int(std::lround(rotate.y()))), int(SX::tracker_zone_rotate));
}

void TestPageContentTool::trackerDragsShapes_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<Geom>("after");

    // The drag starts in the middle of the shape, which is its body, and moves it by (20, -10).
    QTest::newRow("rect moved") << int(Rect) << QPointF(150, 140) << QPointF(170, 130) << false
                                << Geom{170, 130, 80, 40, 0};
    QTest::newRow("rect resized") << int(Rect) << QPointF(190, 160) << QPointF(210, 170) << false
                                  << Geom{160, 145, 100, 50, 0};
    QTest::newRow("rect resized with shift keeps the ratio")
        << int(Rect) << QPointF(190, 160) << QPointF(210, 160) << true << Geom{160, 145, 100, 50, 0};
    // The counterpart of the row above: without shift the height stays 40 and the centre moves
    // along x alone, from 150 to 160.
    QTest::newRow("rect resized without shift") << int(Rect) << QPointF(190, 160) << QPointF(210, 160) << false
                                                << Geom{160, 140, 100, 40, 0};
    // From the centre (150, 140) the pointer ends at (43, -9), about 78.2 degrees from straight
    // up. The nearest multiple of 15 is 75.
    QTest::newRow("rect rotated, shift snaps to 15 degrees")
        << int(Rect) << QPointF(150, 105) << QPointF(193, 131) << true << Geom{150, 140, 80, 40, 75};
    // The press is on the middle of the line; the start moves by (10, 10) and the size stays.
    QTest::newRow("line moved") << int(Line) << QPointF(230, 120) << QPointF(240, 130) << false
                                << Geom{210, 110, 60, 40, 0};
}

// These are the drags of select mode, with the tracker around the box. The rows share numbers with
// editHandles, as both ways must give the same geometry.
void TestPageContentTool::trackerDragsShapes()
{
    QFETCH(int, target);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, shift);
    QFETCH(Geom, after);

    Env e(file("tracker.pdf", drawingDocument()));
    IRichGroup* rect = e.addShape(SX::shape_type_simple_rect, 150, 140, 80, 40);
    IRichGroup* line = e.addShape(SX::shape_type_simple_line, 200, 100, 60, 40);
    IRichGroup* shape = target == Rect ? rect : line;
    e.select(shape);
    e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
    e.f.events.seen.clear();
    e.drag(e.view(from), e.view(to), shift ? MK_SHIFT : 0);

    // A drag of the tracker ends with 65, where the handles of the edit modes end with 3.
    QCOMPARE(e.activities(), (QStringList{"2", "doc", "65"}));
    // Still a shape: its geometry changed, its matrix did not.
    SX::sx_matrix m;
    shape->get_Matrix(&m);
    QCOMPARE(m.m11, 1.0);
    QCOMPARE(m.dx, 0.0);
    verifyShape(e, shape, target == Rect ? 2 : 3, after);
}

void TestPageContentTool::rotateHandleTurnsByTheDraggedAngle()
{
    Env e(file("rotate.pdf", drawingDocument()));
    IRichObject* path = e.object(0);
    e.select(path);
    e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
    // The stroked path is a plain vector without shape geometry, so unlike the shapes above it
    // must be turned through its matrix.
    const QRectF box = pageBoxOf(path);
    const QPointF c = box.center();
    SX::sx_matrix before;
    path->get_Transform(&before);
    const QPointF handle = e.view(QPointF(c.x(), box.top())) - QPointF(0, 15);
    // Straight up to (40, -30) is a turn of about 53.1 degrees. No shift is held, so this odd
    // angle must come out without snapping.
    const QPointF end = e.view(c) + QPointF(40, -30);
    QCOMPARE(e.tool->GetTrackerZone(int(std::lround(handle.x())), int(std::lround(handle.y()))), int(SX::tracker_zone_rotate));
    e.drag(handle, end);

    // The angle between the press and the release, seen from the centre of the selection.
    auto pageOf = [&](QPointF v) {
        // Goes back from the pixel to the page and rounds first, as the mouse messages do. The
        // expected angle is then that of the pixels really sent and can be held to 1e-6.
        SX::sx_point p{std::round(v.x()) + e.f.canvas()->get_HorzOffset(), std::round(v.y()) + e.f.canvas()->get_VertOffset()};
        e.f.canvas()->CanvasToPage(0, &p);
        return QPointF(p.x, p.y) - c;
    };
    const QPointF s = pageOf(handle), n = pageOf(end);
    const double expected = std::atan2(n.y(), n.x()) - std::atan2(s.y(), s.x());
    SX::sx_matrix after;
    path->get_Transform(&after);
    // The direction that the matrix gives to the x axis, after minus before, is the angle the
    // object was turned by.
    const double turned = std::atan2(after.m12, after.m11) - std::atan2(before.m12, before.m11);
    // Two angles that differ by a full turn are the same rotation; the remainder brings the
    // difference into the range from -pi to pi before it is compared.
    QVERIFY2(std::abs(std::remainder(turned - expected, 2 * M_PI)) < 1e-6,
             qPrintable(QStringLiteral("%1 %2").arg(turned * 180 / M_PI).arg(expected * 180 / M_PI)));
    // About the centre: it stays where it was.
    SX::sx_matrix back;
    // Takes the centre back into the object's own space with the old matrix and out again with the
    // new one. It returns to the same place only if the path turned about that point.
    factory()->get_MatrixUtility()->Invert(before, &back);
    SX::sx_point p{c.x(), c.y()};
    factory()->get_MatrixUtility()->TransformPoint(back, &p);
    factory()->get_MatrixUtility()->TransformPoint(after, &p);
    QVERIFY(std::abs(p.x - c.x()) < 1e-6 && std::abs(p.y - c.y()) < 1e-6);
}

void TestPageContentTool::doubleClick_data()
{
    QTest::addColumn<int>("object");   // 0 the path, 1 the text
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("editing");

    QTest::newRow("text: 63, then editing") << 1 << false << true;
    QTest::newRow("text, 63 cancelled") << 1 << true << false;
    QTest::newRow("vector: 63 only") << 0 << false << false;
}

void TestPageContentTool::doubleClick()
{
    QFETCH(int, object);
    QFETCH(bool, cancel);
    QFETCH(bool, editing);

    Env e(file("dblclick.pdf", drawingDocument()));
    IRichObject* o = e.object(unsigned(object));
    // Makes sure the object numbers of the table still mean the path and the text, before clicks
    // are aimed at them.
    QCOMPARE(o->get_RichType(), object == 1 ? int(SX::rich_type_text) : int(SX::rich_type_vector));
    e.select(o);
    // Cancels 63 while it is being reported, which must keep the tool from going on to edit the
    // text.
    e.f.events.handler = [&](IViewerEvent* ev) {
        if (cancel && ev->get_Type() == SX::viewer_event_tool_activity &&
            static_cast<IViewerEvent_ToolActivity*>(ev)->get_ToolState()->get_Activity() == SX::sx_tool_pc_dbl_click)
            ev->Cancel();
    };
    e.f.events.seen.clear();
    // (195, 44) lies in the word just above its baseline at y 50; (70, 50) is the middle of the
    // first stroke, from (40, 40) to (100, 60).
    const QPointF v = e.view(object == 1 ? QPointF(195, 44) : QPointF(70, 50));
    // The double click is sent without the single click that comes before it in real use, so no 2
    // gets into the list.
    e.f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(v));
    e.f.send(WM_LBUTTONUP, 0, at(v));

    const QStringList seen = e.activities();
    QVERIFY2(!seen.isEmpty() && seen.first() == QLatin1String("63"), qPrintable(seen.join(' ')));
    QCOMPARE(int(e.tool->get_SelectionCount()), 1);
    // Whether a text editor is there is read from the mode the tool reached. A row that should not
    // edit takes the other branch in any case, and fails there if the mode did change.
    if (editing && e.tool->get_Mode() == SX::Viewer::tool_pc_mode_edit_text) {
        // With the text editor available the text is being edited.
        QVERIFY(seen.contains(QStringLiteral("66")));
    } else {
        // Without it (or when not asked to) the double click ends there: no drag, nothing changed.
        QCOMPARE(seen, QStringList{"63"});
        QCOMPARE(e.tool->get_Mode(), int(SX::Viewer::tool_pc_mode_select));
    }
}

// The rectangle shape of editHandles (object 3, after the text "World") or the text "Hello" is
// selected; a handler of
// 2, of the first move of the drag or of 63 changes the tool, and the tool goes on with what is
// left: the press body (150, 140) to (170, 130), or a double click.
void TestPageContentTool::handlersChangeTheTool_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("subMode");   // at the press
    QTest::addColumn<bool>("onText");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("selected");

    const int sel = SX::Viewer::tool_pc_mode_select, edit = SX::Viewer::tool_pc_mode_edit_shape;
    const int add = SX::Viewer::tool_pc_mode_add_rect;
    // The start followed by the changed selection, with no document change and no end of a drag.
    const QStringList nothing{"2", "64"};
    // Clearing the selection takes away what the press was going to drag, so the moves that follow
    // must not touch the rectangle.
    QTest::newRow("2: selection cleared, nothing moves") << int(AtStart) << int(Clear) << sel << false << nothing << false << 0;
    // A cancelled start ends the press there. The rectangle stays selected and no 4 comes, since
    // no drag had begun.
    QTest::newRow("2 in edit shape: cancelled, nothing written")
        << int(AtStart) << int(Cancel) << edit << false << QStringList{"2"} << false << 1;
    QTest::newRow("2 in edit shape: selection cleared, nothing written")
        << int(AtStart) << int(Clear) << edit << false << nothing << false << 0;
    QTest::newRow("2 in edit shape: tool reset") << int(AtStart) << int(Reset) << edit << false << nothing << false << 0;
    // The two 64 are the path being added and the rectangle being removed. One object is selected
    // in the end, but the press does not lie on it.
    QTest::newRow("2: the selection swapped for an object away from the press")
        << int(AtStart) << int(Swap) << sel << false << QStringList{"2", "64", "64"} << false << 1;
    // The mode is changed before the press is used, so the new mode handles it: the list ends with
    // the 3 of an edit mode.
    QTest::newRow("2: edit-shape mode set, the press moves the shape by its body")
        << int(AtStart) << int(ToEditShapeMode) << sel << false << QStringList{"2", "doc", "3"} << true << 1;
    // The reverse of the row above: the press goes to the tracker of select mode and ends with 65.
    QTest::newRow("2 in edit shape: select mode set, the press drags the tracker")
        << int(AtStart) << int(ToSelectMode) << edit << false << QStringList{"2", "doc", "65"} << true << 1;
    // The annotation tool takes the press: it moves to the page first (5), then finds no annotation.
    QTest::newRow("2: tool switched, the press goes to that tool")
        << int(AtStart) << int(ToAnnotTool) << sel << false << QStringList{"2", "1", "5"} << false << 1;
    QTest::newRow("2 in add mode: cancelled, no drawing") << int(AtStart) << int(Cancel) << add << false << QStringList{"2"}
                                                          << false << 1;
    QTest::newRow("2 in add mode: selection cleared, the drawing goes on")
        << int(AtStart) << int(Clear) << add << false << QStringList{"2", "64", "3"} << false << 0;
    QTest::newRow("2 in add mode: tool reset, no drawing") << int(AtStart) << int(Reset) << add << false << nothing << false
                                                          << 0;
    QTest::newRow("2 in add mode: select mode set, the press is dropped")
        << int(AtStart) << int(ToSelectMode) << add << false << QStringList{"2"} << false << 1;
    // The text is selected and the press is on the rectangle, so picking it reports 64 before the
    // 2. Cancelling that event does not undo the pick: the rectangle moves.
    QTest::newRow("64 of a press cancelled: the press still drags what it picked")
        << int(AtSelectionChange) << int(Cancel) << sel << true << QStringList{"64", "2", "doc", "65"} << true << 1;
    // The 4 comes before the 64: the drag is given up first, then the change of the selection is
    // reported.
    QTest::newRow("drag: selection cleared ends it with 4")
        << int(AtMove) << int(Clear) << sel << false << QStringList{"2", "4", "64"} << false << 0;
    QTest::newRow("drag in edit shape: selection cleared ends it with 4")
        << int(AtMove) << int(Clear) << edit << false << QStringList{"2", "4", "64"} << false << 0;
    // Unlike a cleared selection, a reset ends the drag without a 4.
    QTest::newRow("drag: tool reset ends it") << int(AtMove) << int(Reset) << sel << false << nothing << false << 0;
    QTest::newRow("drag: tool switched cancels it")
        << int(AtMove) << int(ToAnnotTool) << sel << false << QStringList{"2", "4", "1"} << false << 1;
    QTest::newRow("drag: sub-mode changed cancels it")
        << int(AtMove) << int(ToEditShapeMode) << sel << false << QStringList{"2", "4"} << false << 1;
    // Shape handles work on a single object. With the path added the drag stops without 4 and
    // without writing, and both objects stay selected.
    QTest::newRow("drag in edit shape: a second object selected, nothing written")
        << int(AtMove) << int(AddPath) << edit << false << nothing << false << 2;
    // The handler of the double click removes its target; the tool must stop after that and start
    // neither a drag nor text editing.
    QTest::newRow("63: selection cleared") << int(AtDoubleClick) << int(Clear) << sel << false << QStringList{"63", "64"}
                                           << false << 0;
    QTest::newRow("63: tool reset") << int(AtDoubleClick) << int(Reset) << sel << false << QStringList{"63", "64"} << false
                                    << 0;
    QTest::newRow("63: tool switched") << int(AtDoubleClick) << int(ToAnnotTool) << sel << false << QStringList{"63", "1"}
                                       << false << 1;
    QTest::newRow("63 on a text: selection cleared, no editing")
        << int(AtDoubleClick) << int(Clear) << sel << true << QStringList{"63", "64"} << false << 0;
    // There is still one text selected, but it is not the one that was clicked, so no 66 may
    // follow.
    QTest::newRow("63 on a text: the selection swapped for another text, no editing")
        << int(AtDoubleClick) << int(Swap) << sel << true << QStringList{"63", "64", "64"} << false << 1;
    QTest::newRow("63 on a text: edit-shape mode set, no editing")
        << int(AtDoubleClick) << int(ToEditShapeMode) << sel << true << QStringList{"63"} << false << 1;
}

void TestPageContentTool::handlersChangeTheTool()
{
    QFETCH(int, trigger);
    QFETCH(int, action);
    QFETCH(int, subMode);
    QFETCH(bool, onText);
    QFETCH(QStringList, expected);
    QFETCH(bool, moved);
    QFETCH(int, selected);

    // The extra text stands at page (20, 180), far from the press. It is a second text for the
    // Swap action to select.
    Env e(file("handlers.pdf", drawingDocument(0, false, " BT /F1 20 Tf 20 20 Td (World) Tj ET")));
    QCOMPARE(e.object(2)->get_RichType(), int(SX::rich_type_text));
    IRichGroup* rect = e.addShape(SX::shape_type_simple_rect, 150, 140, 80, 40);
    IRichObject* selectedObject = onText ? e.object(1) : static_cast<IRichObject*>(rect);
    e.select(selectedObject);
    e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
    e.tool->set_Mode(subMode);
    // Only this trigger needs the press to pick an object by itself; the other rows work with the
    // object selected above.
    if (trigger == AtSelectionChange)
        e.tool->set_HitTest(SX::ht_sel_objects | SX::ht_sel_in_composite);
    const Geom before = geomOf(rect->get_Shape());
    // The action runs once. It is marked done before acting, since the action reports events of
    // its own that come back into this handler, and since a drag sends two moves.
    bool done = false;
    e.f.events.handler = [&](IViewerEvent* ev) {
        // The mouse code is masked, as it may carry more than the kind of activity.
        const bool mouseMove = ev->get_Type() == SX::viewer_event_mouse_activity &&
                               (static_cast<IViewerEvent_MouseActivity*>(ev)->get_MouseCode() & SX::mouse_act_mask) ==
                                   unsigned(SX::mouse_act_move);
        // Events that are not tool activities give 0, which is none of the activities the triggers
        // wait for.
        const unsigned act = ev->get_Type() == SX::viewer_event_tool_activity
                                 ? static_cast<IViewerEvent_ToolActivity*>(ev)->get_ToolState()->get_Activity()
                                 : 0u;
        const bool now = trigger == AtStart             ? act == SX::sx_tool_start
                         : trigger == AtSelectionChange ? act == SX::sx_tool_pc_change_selection
                         : trigger == AtMove            ? mouseMove
                                                        : act == SX::sx_tool_pc_dbl_click;
        if (done || !now)
            return;
        done = true;
        // The path and the object to swap in: the text "World" when a text is selected, otherwise
        // the path.
        Ref<IObjectTrunk> path(e.object(0)->GetTrunk()), other(e.object(onText ? 2 : 0)->GetTrunk());
        Ref<IObjectTrunk> was(selectedObject->GetTrunk());
        switch (action) {
        case Cancel: ev->Cancel(); break;
        case Clear: e.tool->ClearSelection(false); break;
        case Reset: e.tool->ResetTool(); break;
        case ToAnnotTool: e.f.viewer->set_ToolMode(tool_mode_annot); break;
        case ToSelectMode: e.tool->set_Mode(SX::Viewer::tool_pc_mode_select); break;
        case ToEditShapeMode: e.tool->set_Mode(SX::Viewer::tool_pc_mode_edit_shape); break;
        case AddPath: e.tool->SetObjectSel(path.get(), true, true); break;
        case Swap:
            // The new object is added before the old one is removed, so the selection is not empty
            // in between.
            e.tool->SetObjectSel(other.get(), true, true);
            e.tool->SetObjectSel(was.get(), false, false);
            break;
        }
    };
    e.f.events.seen.clear();
    if (trigger == AtDoubleClick) {
        const QPointF v = e.view(onText ? QPointF(195, 44) : QPointF(150, 140));
        e.f.send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(v));
        e.f.send(WM_LBUTTONUP, 0, at(v));
    } else {
        e.drag(e.view(QPointF(150, 140)), e.view(QPointF(170, 130)));
    }

    // Without this a row whose trigger did not come would test nothing but an ordinary drag.
    QVERIFY(done);
    QCOMPARE(e.activities(), expected);
    QCOMPARE(!same(geomOf(rect->get_Shape()), before), moved);
    QCOMPARE(int(e.tool->get_SelectionCount()), selected);
    // Just the two actions that set a sub-mode change it. The sub-mode must outlast a cancel, a
    // cleared selection, a reset and a switch to the annotation tool.
    const int mode = action == ToEditShapeMode ? SX::Viewer::tool_pc_mode_edit_shape
                     : action == ToSelectMode  ? SX::Viewer::tool_pc_mode_select
                                               : subMode;
    QCOMPARE(e.tool->get_Mode(), mode);
}

// The tool must refuse a page it cannot read and keep working with the page it had.
void TestPageContentTool::badPage()
{
    Env e(file("bad.pdf", drawingDocument(0, true)));
    e.tool->set_HitTest(SX::ht_sel_objects | SX::ht_sel_in_composite);
    e.f.events.seen.clear();
    QCOMPARE(thrownCode([&] { e.tool->set_Page(1); }), int(SX::SxErrorInvalidFormat));
    QCOMPARE(e.tool->get_Page(), 0);
    // A press on the bad page changes nothing, in select and in add mode.
    const QPointF v = e.view(QPointF(20, 10), 1);
    // Page 0 is 200 pixels high at this zoom. The point 10 below the top of page 1 has to come
    // soon after it, so that the press reaches a displayed part of the bad page.
    QVERIFY(v.y() < 300);
    for (int mode : {int(SX::Viewer::tool_pc_mode_select), int(SX::Viewer::tool_pc_mode_add_rect)}) {
        e.tool->set_Mode(mode);
        e.drag(v, v + QPointF(30, 20));
        // The list was cleared before set_Page, so neither that failed call nor the mode changes
        // nor the drags may have reported anything.
        QCOMPARE(e.activities(), QStringList());
        QCOMPARE(e.tool->get_Page(), 0);
    }
}

void TestPageContentTool::zonesOnRotatedPage()
{
    // Two zooms show which lengths follow the zoom and which are fixed in pixels.
    for (double zoom : {1.0, 2.0}) {
        Env e(file("rotated.pdf", drawingDocument(90)), zoom);
        IRichObject* path = e.object(0);
        const QRectF box = pageBoxOf(path);
        // Shown the other way up: the page is 200 wide.
        QVERIFY2(box.right() <= 200.5, qPrintable(QString::number(box.right())));
        // Scrolls the path into view. This has to come before the positions below are worked out,
        // as view() takes off the scroll position.
        e.f.canvas()->ShowRect(0, SX::sx_rect{box.x(), box.y(), box.width(), box.height()}, 1, 0);
        e.select(path);
        e.tool->get_TrackerStyle()->set_Kind(SX::tracker_kind_rotate);
        const QRectF r(e.view(box.topLeft()), e.view(box.bottomRight()));
        auto zone = [&](QPointF p) { return e.tool->GetTrackerZone(int(std::lround(p.x())), int(std::lround(p.y()))); };
        const double dip = 1.0;
        QCOMPARE(zone(r.topLeft()), int(SX::tracker_zone_lt));
        QCOMPARE(zone(r.bottomRight()), int(SX::tracker_zone_rb));
        QCOMPARE(zone(QPointF(r.left(), r.center().y())), int(SX::tracker_zone_l));
        QCOMPARE(zone(r.center()), int(SX::tracker_zone_body));
        // The handle is 15 pixels above the box at both zooms, so the distance does not grow with
        // the page.
        QCOMPARE(zone(QPointF(r.center().x(), r.top() - 15 * dip)), int(SX::tracker_zone_rotate));
        QCOMPARE(zone(r.bottomRight() + QPointF(20, 20)), int(SX::tracker_zone_none));
        // A drag of the right side follows the displayed page: the box grows to the right.
        e.drag(QPointF(r.right(), r.center().y()), QPointF(r.right() + 20, r.center().y()));
        const QRectF grown = pageBoxOf(path);
        // The 20 pixels of the drag are 15 points at zoom 1 and 7.5 at zoom 2. The left side must
        // stay; the tolerances take in the rounding of the press and the release to whole pixels.
        QVERIFY2(std::abs(grown.left() - box.left()) < 0.5 && std::abs(grown.width() - (box.width() + 20 / (zoom * 96 / 72))) < 0.8,
                 qPrintable(QStringLiteral("%1 %2 -> %3 %4").arg(box.left()).arg(box.width()).arg(grown.left()).arg(grown.width())));
    }
}

void TestPageContentTool::editsAfterTheRotationChanged_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<Geom>("turned"); // the shape made at (150, 140) 80 x 40 on the upright page
    QTest::addColumn<QPointF>("path"); // a point of the stroked path on the turned page
    // Page (x, y) of the upright page is PDF (x, 200 - y), shown at (200 - y, x) when turned by
    // 90 and at (y, 300 - x) when turned by 270.
    QTest::newRow("90") << 90 << Geom{60, 150, 80, 40, 90} << QPointF(160, 40);
    // The centre (150, 140) goes to (140, 300 - 150) = (140, 150), and the start of the path (40,
    // 40) to (40, 260). The size keeps its order because the turn is held in the angle, -90.
    QTest::newRow("270") << 270 << Geom{140, 150, 80, 40, -90} << QPointF(40, 260);
}

// The page is turned while the tool works on it: clicks and drags follow the page as shown.
void TestPageContentTool::editsAfterTheRotationChanged()
{
    QFETCH(int, rotate);
    QFETCH(Geom, turned);
    QFETCH(QPointF, path);
    // The document opens upright and is turned after the tool has taken up the page and the shape
    // exists, so positions remembered from before would be wrong here.
    Env e(file("turned.pdf", drawingDocument()));
    IRichGroup* rect = e.addShape(SX::shape_type_simple_rect, 150, 140, 80, 40);
    e.page->set_Rotation(rotate);
    // The viewer lays the turned page out.
    e.f.settled();
    QVERIFY2(same(geomOf(rect->get_Shape()), turned), qPrintable(show(geomOf(rect->get_Shape()))));
    // A click on the path selects it.
    e.tool->set_HitTest(SX::ht_sel_objects | SX::ht_sel_in_composite);
    // The turned page may reach beyond the window; the spot is scrolled into view before its pixel
    // is worked out.
    e.f.canvas()->ShowRect(0, SX::sx_rect{path.x() - 20, path.y() - 20, 40, 40}, 1, 0);
    e.f.send(WM_LBUTTONDOWN, MK_LBUTTON, at(e.view(path)));
    e.f.send(WM_LBUTTONUP, 0, at(e.view(path)));
    QCOMPARE(int(e.tool->get_SelectionCount()), 1);
    Ref<IObjectTrunk> picked(e.tool->GetSelection(0));
    // The count alone could also come from another object at that spot; this proves it was the
    // path.
    QCOMPARE(picked->GetTargetObject(), e.object(0));
    // A drag of the shape's body moves it on the page as shown.
    e.select(rect);
    const QPointF centre(turned.x, turned.y);
    e.f.canvas()->ShowRect(0, SX::sx_rect{centre.x() - 60, centre.y() - 60, 120, 120}, 1, 0);
    // The move is given in the directions of the displayed page, and the shape's offset must
    // change by the same (20, -10) for both rotations. The angle from the turn stays.
    e.drag(e.view(centre), e.view(centre + QPointF(20, -10)));
    verifyShape(e, rect, 2, Geom{turned.x + 20, turned.y - 10, turned.sx, turned.sy, turned.angle});
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it is included after it, at the end.
QTEST_MAIN(TestPageContentTool)
#include "tst_pagecontenttool.moc"
