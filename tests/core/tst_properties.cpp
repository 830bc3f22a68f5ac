// Object properties: the factory, and what the geometry property reads from and writes to each kind
// of annotation.

#include "core/properties/abstractobjectproperty.h"
#include "core/properties/objectgeometry.h"
#include "shared/enums.h"
#include "sx/sxptr.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxpdf.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One page with, in order: square, text note, line, polygon, ink, highlight.
QByteArray annotsDocument()
{
    // Each /Rect holds two corners, so the square's [10 10 110 60] is read back as position 10;10
    // and size 100 x 50, the values its rows in applyToAnnots_data() start from.
    PdfBuild::Page p;
    p.content = "0 0 1 rg 10 10 50 50 re f";
    p.mediaBox = "0 0 400 500";
    p.annots = {
        "/Type /Annot /Subtype /Square /Rect [10 10 110 60] /C [1 0 0]",
        "/Type /Annot /Subtype /Text /Rect [200 200 220 220]",
        "/Type /Annot /Subtype /Line /Rect [10 100 110 150] /L [10 100 110 150] /C [0 0 1]",
        "/Type /Annot /Subtype /Polygon /Rect [10 200 110 250] /Vertices [10 200 60 250 110 200] /C [0 1 0]",
        "/Type /Annot /Subtype /Ink /Rect [10 300 90 340] /InkList [[10 300 50 340 90 300]] /C [0 0 0]",
        "/Type /Annot /Subtype /Highlight /Rect [10 400 110 420] /QuadPoints [10 420 110 420 10 400 110 400] /C [1 1 0]",
    };
    return PdfBuild::document({p});
}

// The values index the page's annotation list, so their order has to follow the array in
// annotsDocument(). A kind inserted in only one of the two places would make the rows act on the
// wrong annotation.
enum Annot { Square, Note, Line, Polygon, Ink, Highlight };

ObjectGeometry posSize(double x, double y, double w, double h)
{
    ObjectGeometry g;
    g.hasPos = g.hasSize = true;
    // The matrix takes the unit square to the wanted rectangle: the scale on the diagonal is the
    // size and the translation is the position. posSize(20, 30, 50, 40) therefore reads back as
    // Pos{20;30}, Size{50;40}.
    g.matrix = {w, 0, 0, h, x, y};
    return g;
}

ObjectGeometry bboxOnly(const QRectF& box)
{
    // The position, size and segment flags stay as constructed, which leaves applyTo() only the
    // box to work from.
    ObjectGeometry g;
    g.setBbox(box);
    return g;
}

ObjectGeometry withSegments(const QVector<QPolygonF>& segments, const QRectF& box = QRectF())
{
    ObjectGeometry g;
    // The flag is set even for an empty list. That keeps "no paths at all", which clears an ink
    // annotation, apart from "segments not given".
    g.hasSegments = true;
    g.segments = segments;
    // A null rectangle, the default, means that no box is given, so a row can test segments alone.
    if (!box.isNull())
        g.setBbox(box);
    return g;
}

// The read-back text without the bounding box, which the engine pads for borders.
QString shape(const ObjectGeometry& g)
{
    QString text = g.toString();
    // The match is case-sensitive and ends at the first closing brace, so it removes the Bbox{...}
    // part but leaves the lower-case "bbox:" inside a highlight's region(...), which its row
    // compares.
    text.remove(QRegularExpression(QStringLiteral(",? ?Bbox\\{[^}]*\\}")));
    return text;
}

QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

} // namespace

// The annotated file is written once, and the tests that need it open it themselves. They change
// only the opened document and save nothing, so no test or row sees the edits of another, whatever
// the order.
class TestProperties : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase()
    {
        // The engine has to run before a test opens a document. Qt Test skips the test functions
        // when a check in initTestCase() fails, so they can rely on both the engine and the file.
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_path = m_dir.filePath(QStringLiteral("annots.pdf"));
        QVERIFY(PdfBuild::write(m_path, annotsDocument()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void factory_data()
    {
        // The type is a plain int because the last two rows pass numbers meant to match no
        // property type.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("made");
        QTest::newRow("geometry") << int(Enums::Geometry) << true;
        QTest::newRow("stroke") << int(Enums::Stroke) << true;
        QTest::newRow("fill") << int(Enums::Fill) << true;
        QTest::newRow("opacity") << int(Enums::Opacity) << true;
        QTest::newRow("arrangement") << int(Enums::Arrangement) << true;
        QTest::newRow("author") << int(Enums::AnnotAuthor) << true;
        QTest::newRow("description") << int(Enums::AnnotDescription) << true;
        // A valid enumerator can still have no object property; the factory then returns null just
        // as it does for an unknown number.
        QTest::newRow("eraser diameter") << int(Enums::EraserDiameter) << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("unknown") << 99 << false;
    }
    void factory()
    {
        QFETCH(int, type);
        QFETCH(bool, made);
        const ObjectPropertyPtr p = createObjectProperty(type, nullptr);
        QCOMPARE(!p.isNull(), made);
        // For the rows that expect null the test is complete here; the checks below need an
        // object.
        if (!p)
            return;
        QCOMPARE(int(p->type()), type);
        QVERIFY(!p->isSet());
        // A null object has to be refused with false, and a property fresh from the factory must
        // not claim to have been read from anything.
        QVERIFY(!p->readFrom(nullptr));
        const ObjectPropertyPtr clone = cloneObjectProperty(p);
        // The clone has to be a separate object with an equal value, so that changing one leaves
        // the other alone.
        QVERIFY(clone && clone != p);
        QCOMPARE(clone->type(), p->type());
        QVERIFY(clone->equals(*p));
    }

    // Reading from and writing to each annotation type with the given parts set.
    void applyToAnnots_data()
    {
        QTest::addColumn<int>("annot");
        QTest::addColumn<ObjectGeometry>("geometry");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("after");   // the read-back shape; empty: as before
        QTest::addColumn<QRectF>("rect");     // the read-back rectangle, when not null
        QTest::newRow("square pos+size sets the rect")
            << int(Square) << posSize(20, 30, 50, 40) << true << "Geom{Pos{20;30}, Size{50;40}}" << QRectF(20, 30, 50, 40);
        // With only a box given, the old rectangle is mapped onto it: 10;10 100 x 50 onto 0;0 200
        // x 100 is a scale of 2 and a shift of -20 on both axes.
        QTest::newRow("square bbox only maps the rect")
            << int(Square) << bboxOnly(QRectF(0, 0, 200, 100)) << true << QString() << QRectF(0, 0, 200, 100);
        // A geometry without parts writes nothing and reports false, and the rectangle keeps its
        // value from the file.
        QTest::newRow("square nothing set") << int(Square) << ObjectGeometry() << false << QString() << QRectF(10, 10, 100, 50);
        QTest::newRow("line start and end")
            << int(Line) << posSize(5, 5, 95, 95) << true << "Geom{Pos{5;5}, Size{95;95}}" << QRectF();
        QTest::newRow("polygon one segment sets the vertices")
            << int(Polygon) << withSegments({poly({{0, 0}, {50, 50}, {100, 0}})}) << true
            << "Geom{Segments{Polygon{0;0, 50;50, 100;0}}}" << QRectF();
        // Points replace vertices by position: two are given for three vertices, so the third,
        // 110;200, stays.
        QTest::newRow("polygon shorter than the vertex list keeps the rest")
            << int(Polygon) << withSegments({poly({{0, 0}, {5, 5}})}) << true
            << "Geom{Segments{Polygon{0;0, 5;5, 110;200}}}" << QRectF();
        // Two segments do not fit a polygon's single vertex list, so the box decides. It doubles
        // the 100 x 50 extent from the corner 10;200, which takes 60;250 to 110;300 and 110;200 to
        // 210;200.
        QTest::newRow("polygon two segments falls back to the bbox")
            << int(Polygon) << withSegments({poly({{0, 0}}), poly({{1, 1}})}, QRectF(10, 200, 200, 100)) << true
            << "Geom{Segments{Polygon{10;200, 110;300, 210;200}}}" << QRectF();
        QTest::newRow("polygon without parts") << int(Polygon) << ObjectGeometry() << false << QString() << QRectF();
        QTest::newRow("ink empty segments removes every path")
            << int(Ink) << withSegments({}) << true << "Geom{Segments{}}" << QRectF();
        QTest::newRow("ink two paths")
            << int(Ink) << withSegments({poly({{1, 2}, {3, 4}}), poly({{5, 6}, {7, 8}})}) << true
            << "Geom{Segments{Polygon{1;2, 3;4}, Polygon{5;6, 7;8}}}" << QRectF();
        // The box has the old size and lies 100 lower, so each quad corner keeps its x and drops
        // by 100: 420 becomes 320 and 400 becomes 300.
        QTest::newRow("highlight without region moves by the bbox")
            << int(Highlight) << bboxOnly(QRectF(10, 300, 100, 20)) << true
            << "Geom{region(bbox: rect(10;300 100x20) quad({10, 320}, {110, 320}, {10, 300}, {110, 300}))}" << QRectF();
    }
    void applyToAnnots()
    {
        QFETCH(int, annot);
        QFETCH(ObjectGeometry, geometry);
        QFETCH(bool, written);
        QFETCH(QString, after);
        QFETCH(QRectF, rect);
        // Each row opens the file anew, because the annotation is changed in memory below.
        SX::ObjPtr<SX::PDF::IDocument> doc = AppFixture::Fixture::openFile(m_path);
        QVERIFY(doc);
        SX::ObjPtr<SX::PDF::IPage> page = doc->get_Pages()->Item(0);
        SX::ObjPtr<SX::PDF::IAnnot> target = page->get_Annots()->Item(unsigned(annot));
        QVERIFY(target);
        // This has to be read before applyTo() changes the target: it is the expected value for
        // rows that change nothing and the value restored at the end.
        const ObjectGeometry before(target, nullptr);
        QVERIFY(before.isSet());
        QCOMPARE(geometry.applyTo(target), written);
        const ObjectGeometry now(target, nullptr);
        // Three cases: a text in "after" is compared literally; with neither text nor rectangle
        // the shape must be the earlier one; with only a rectangle this line compares the shape
        // with itself and the check below decides.
        QCOMPARE(shape(now), after.isEmpty() && rect.isNull() ? shape(before) : after.isEmpty() ? shape(now) : after);
        if (!rect.isNull()) {
            const QRectF box = now.bbox();
            QVERIFY2(qAbs(box.x() - rect.x()) < 0.01 && qAbs(box.y() - rect.y()) < 0.01 &&
                         qAbs(box.width() - rect.width()) < 0.01 && qAbs(box.height() - rect.height()) < 0.01,
                     qPrintable(now.toString()));
        }
        // What was read applies back without change of shape.
        before.applyTo(target);
        QCOMPARE(shape(ObjectGeometry(target, nullptr)), shape(before));
    }

    void markupRegionIsHeldAndCompared()
    {
        SX::ObjPtr<SX::PDF::IDocument> doc = AppFixture::Fixture::openFile(m_path);
        SX::ObjPtr<SX::PDF::IPage> page = doc->get_Pages()->Item(0);
        SX::ObjPtr<SX::PDF::IAnnot> highlight = page->get_Annots()->Item(Highlight);
        const ObjectGeometry a(highlight, nullptr);
        const ObjectGeometry b(highlight, nullptr);
        QVERIFY(a.hasRegion && a.region());
        // Separately read regions are different objects.
        QVERIFY(!a.equals(b));
        const ObjectPropertyPtr clone = cloneObjectProperty(QSharedPointer<ObjectGeometry>::create(a));
        // The clone is equal although two separate reads are not, so the copy has to share the
        // region object and not read or build another.
        QVERIFY(clone->equals(a));
        QVERIFY(clone->isSet());
        // Writing back an unchanged geometry still reports true; the result means that something
        // was written, not that the value differs.
        QVERIFY(a.applyTo(highlight));
    }

    void variants()
    {
        ObjectGeometry g = posSize(1, 2, 3, 4);
        // The set flag does not travel in the variant and does not count in equals(): the property
        // made from it below equals g and yet is not set.
        g.setIsSet(true);
        const ObjectPropertyPtr p = createObjectPropertyFromVariant(Enums::Geometry, nullptr, g.toVariant());
        QVERIFY(p->equals(g));
        QVERIFY(!p->isSet());
        // Segments without points travel as nothing, and nothing gives the reset value.
        const QVariant empty = withSegments({QPolygonF()}).toVariant();
        QVERIFY(empty.isNull());
        QVERIFY(createObjectPropertyFromVariant(Enums::Geometry, nullptr, empty)->equals(ObjectGeometry()));
        // A variant of another type must not be taken for a geometry.
        QVERIFY(!createObjectPropertyFromVariant(Enums::Geometry, nullptr, QVariant(3.5))->equals(g));
    }

    void rectMapping_data()
    {
        QTest::addColumn<QRectF>("current");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("mapped");
        QTest::newRow("move and scale") << QRectF(10, 10, 100, 50) << QRectF(0, 0, 200, 100) << QRectF(0, 0, 200, 100);
        // Dividing 30 by a width of 0 is impossible, so x keeps scale 1 and only moves, from 10 to
        // 20. The height still scales by 100 / 50 = 2, with a y shift of 0 - 10 * 2 = -20.
        QTest::newRow("zero width keeps scale 1") << QRectF(10, 10, 0, 50) << QRectF(20, 0, 30, 100) << QRectF(20, 0, 0, 100);
    }
    void rectMapping()
    {
        QFETCH(QRectF, current);
        QFETCH(QRectF, target);
        QFETCH(QRectF, mapped);
        const SX::sx_matrix m = rectMappingMatrix(current, target);
        // Without shear or rotation the two axes are independent, which is what allows the result
        // below to be computed from the diagonal and the translation alone.
        QCOMPARE(m.m12, 0.0);
        QCOMPARE(m.m21, 0.0);
        // The corner takes scale and translation, the size only the scale. For the first row x is
        // 10 * 2 - 20 = 0 and the width is 100 * 2 = 200.
        const QRectF result(QPointF(current.x() * m.m11 + m.dx, current.y() * m.m22 + m.dy),
                            QSizeF(current.width() * m.m11, current.height() * m.m22));
        QCOMPARE(result, mapped);
    }
};

APPFIXTURE_MAIN(TestProperties)
#include "tst_properties.moc"
