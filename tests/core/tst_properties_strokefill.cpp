// Stroke and fill properties: what they read from and write to annotations, content paths and
// shape groups, checked on the file as saved and opened again.

#include "core/properties/abstractobjectproperty.h"
#include "core/properties/objectfill.h"
#include "core/properties/objectstroke.h"
#include "shared/enums.h"

#include "tst_properties_objects.h"

#include <QtTest>

using namespace PropertyObjectsTest;

// QtTest keeps each data column in a QVariant, so Kind has to be a known metatype before addColumn
// and QFETCH can use it. The macro specialises a Qt template in the global namespace, which is why
// it stands outside the anonymous namespace below. Range needs no such line, since Qt registers a
// QPair of two known types itself.
Q_DECLARE_METATYPE(Kind)

namespace {

using Range = QPair<double, double>;

// The solid pattern is given explicitly so that a transparent colour still arrives as a brush that
// paints. The rows rely on that difference: transparent means a colour without alpha, while
// QPen(Qt::NoPen) and an empty brush mean no line at all, and the two lead to different results.
QPen pen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color, Qt::SolidPattern), width, style);
}

// The colour a brush shows: none for an empty brush.
QColor shown(const QBrush& brush)
{
    return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

// name() gives #rrggbb without alpha, so comparisons made through this text say nothing about
// opacity. An invalid colour needs its own word, because its name() would be #000000 and a missing
// paint would pass for a black one.
QString colorText(const QColor& color)
{
    return color.isValid() ? color.name() : QStringLiteral("none");
}

} // namespace

// The sample file is prepared once and stays unchanged. Each data row opens it anew, changes its
// own page in memory and writes the result to another path, so rows can run in any order or alone.
// The rows that expect nothing to be written depend on this, since they apply exactly what the
// sample already stores.
class TestStrokeFill : public QObject {
    Q_OBJECT

    ObjectsFile m_file;

private slots:
    // A fixture that cannot start fails here with its own message, and QtTest then runs none of
    // the test functions, so they need not check the engine themselves.
    void initTestCase() { QVERIFY2(m_file.start(), qPrintable(m_file.app.error())); }
    void cleanupTestCase() { m_file.app.stop(); }

    // Both kinds must also exist without an object. Made from null they are valid but not set,
    // reading from null answers false instead of failing, and a clone compares equal to its
    // source.
    void factoryMakesBoth()
    {
        for (int type : {int(Enums::Stroke), int(Enums::Fill)}) {
            const ObjectPropertyPtr p = createObjectProperty(type, nullptr);
            QVERIFY(p);
            QCOMPARE(int(p->type()), type);
            QVERIFY(!p->isSet());
            QVERIFY(!p->readFrom(nullptr));
            QVERIFY(cloneObjectProperty(p)->equals(*p));
        }
        // A fresh property paints nothing: no pen for a stroke, no brush for a fill. Two such
        // empty properties are still unequal when their types differ, so equals has to look at the
        // type as well as the value.
        ObjectStroke stroke;
        QCOMPARE(stroke.stroke.pen.style(), Qt::NoPen);
        QCOMPARE(ObjectFill().brush.style(), Qt::NoBrush);
        QVERIFY(!stroke.equals(ObjectFill()));
    }

    // (object, pen and range applied) -> (result, what the saved file holds).
    void stroke_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPen>("applied");
        QTest::addColumn<Range>("range");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("color"); // of the line; "none" for no stroke paint
        QTest::addColumn<double>("width");  // 0: no pen
        QTest::addColumn<QString>("head");  // arrow head fill; empty when not an arrow

        // The range travels with the pen and limits its width when it is applied: 20 becomes 12
        // and 0.1 becomes 0.2, while 2, 3 and 5 pass unchanged. Range(0, 0) counts as unset, so
        // there 20 is written as it is.
        const Range annotRange(0.2, 12);
        QTest::newRow("square: too wide is limited to the range")
            << Kind::Annot << int(Square) << pen(Qt::blue, 20) << annotRange << true << "#0000ff" << 12.0 << "";
        QTest::newRow("square: too thin is limited to the range")
            << Kind::Annot << int(Square) << pen(Qt::red, 0.1) << annotRange << true << "#ff0000" << 0.2 << "";
        QTest::newRow("square: an unset range limits nothing")
            << Kind::Annot << int(Square) << pen(Qt::red, 20) << Range(0, 0) << true << "#ff0000" << 20.0 << "";
        QTest::newRow("square: the stored stroke writes nothing")
            << Kind::Annot << int(Square) << pen(Qt::red, 2) << annotRange << false << "#ff0000" << 2.0 << "";
        QTest::newRow("square: a transparent colour writes black")
            << Kind::Annot << int(Square) << pen(Qt::transparent, 2) << annotRange << true << "#000000" << 2.0 << "";
        QTest::newRow("arrow: no pen writes black 1, the head too")
            << Kind::Annot << int(Arrow) << QPen(Qt::NoPen) << annotRange << true << "#000000" << 1.0 << "#000000";
        QTest::newRow("arrow: the head takes the line colour")
            << Kind::Annot << int(Arrow) << pen(Qt::green, 3) << annotRange << true << "#00ff00" << 3.0 << "#00ff00";
        QTest::newRow("plain line: no pen is its black 1 already")
            << Kind::Annot << int(Line) << QPen(Qt::NoPen) << annotRange << false << "#000000" << 1.0 << "";
        QTest::newRow("ink: width only")
            << Kind::Annot << int(Ink) << pen(Qt::black, 5) << annotRange << true << "#000000" << 5.0 << "";
        QTest::newRow("underline: colour, no width")
            << Kind::Annot << int(Underline) << pen(Qt::blue, 8) << annotRange << true << "#0000ff" << 1.0 << "";
        // An empty colour marks an object that takes no stroke. The test then expects
        // isApplicableTo and applyTo to answer false and ends before saving, so the width and head
        // given in such a row are never compared.
        QTest::newRow("highlight: has no stroke")
            << Kind::Annot << int(Highlight) << pen(Qt::blue, 8) << annotRange << false << "" << 0.0 << "";

        const Range contentRange(0.5, 10);
        QTest::newRow("path: colour and width")
            << Kind::Content << int(Path) << pen(Qt::green, 3) << contentRange << true << "#00ff00" << 3.0 << "";
        QTest::newRow("path: no pen removes stroke and pen")
            << Kind::Content << int(Path) << QPen(Qt::NoPen) << contentRange << true << "none" << 0.0 << "";
        QTest::newRow("path: a transparent colour keeps a black paint")
            << Kind::Content << int(Path) << pen(Qt::transparent, 3) << contentRange << true << "#000000" << 3.0 << "";
        // This row and the one after it separate the two ways to a zero width. A brush that paints
        // nothing leaves the path without a stroke, while a red pen of width 0 is a wish for a
        // line and is written with width 1.
        QTest::newRow("path: width 0 without colour leaves it unstroked")
            << Kind::Content << int(Path) << QPen(QBrush(Qt::NoBrush), 0) << Range(0, 0) << true << "none" << 0.0 << "";
        QTest::newRow("path: a colour of width 0 strokes at 1")
            << Kind::Content << int(FillOnly) << pen(Qt::red, 0) << Range(0, 0) << true << "#ff0000" << 1.0 << "";
        QTest::newRow("path: too wide is limited")
            << Kind::Content << int(Stroked) << pen(Qt::red, 30) << contentRange << true << "#ff0000" << 10.0 << "";
        QTest::newRow("rectangle shape")
            << Kind::Shape << int(SX::shape_type_simple_rect) << pen(Qt::green, 4) << contentRange << true << "#00ff00"
            << 4.0 << "";
        QTest::newRow("arrow shape: the head is filled, not outlined")
            << Kind::Shape << int(SX::shape_type_arrow) << pen(Qt::green, 4) << contentRange << true << "#00ff00" << 4.0
            << "#00ff00";
        QTest::newRow("text: has no stroke")
            << Kind::Content << int(Text) << pen(Qt::green, 4) << contentRange << false << "" << 0.0 << "";
        QTest::newRow("image: has no stroke")
            << Kind::Content << int(Image) << pen(Qt::green, 4) << contentRange << false << "" << 0.0 << "";
    }
    // Each row goes through the whole path: apply to the object, save under a new name, open that
    // file and read the stroke from the same object there. Looking only at the object in memory
    // would miss a value that is set but does not reach the file.
    void stroke()
    {
        QFETCH(Kind, kind);
        QFETCH(int, index);
        QFETCH(QPen, applied);
        QFETCH(Range, range);
        QFETCH(bool, written);
        QFETCH(QString, color);
        QFETCH(double, width);
        QFETCH(QString, head);

        const Page page(m_file.path);
        QVERIFY(page.isValid());
        const SX::ObjPtr<SX::IRefObject> object = page.target(kind, index);
        QVERIFY(object);
        ObjectStroke property;
        property.stroke.pen = applied;
        property.stroke.widthRange = range;
        QCOMPARE(property.isApplicableTo(object), !color.isEmpty());
        QCOMPARE(property.applyTo(object), written);
        if (color.isEmpty())
            return;

        const QString path = m_file.savedPath();
        QVERIFY(page.saveAs(path));
        const Page saved(path);
        QVERIFY(saved.isValid());
        const SX::ObjPtr<SX::IRefObject> back = saved.sameIn(kind, index);
        // Constructing the property from an object reads it at once, so isSet is true here,
        // whereas the property built by hand above carries a value without having been read.
        const ObjectStroke read(back, nullptr);
        QVERIFY(read.isSet());
        QCOMPARE(colorText(shown(read.stroke.pen.brush())), color);
        // The width is compared before it is applied back. The step that applies it back leaves
        // out widths above the kind's own range: the row that wrote 20 without a range could be
        // limited on the second go, and that would rightly count as a change.
        QCOMPARE(read.stroke.pen.widthF(), width);
        // The kind's own range comes with what was read.
        QVERIFY(read.stroke.widthRange.second > 0);
        // Applying back what was read changes nothing on an annotation (within its kind's range).
        if (kind == Kind::Annot && width <= read.stroke.widthRange.second)
            QVERIFY(!read.applyTo(back));
        if (head.isEmpty())
            return;
        if (kind == Kind::Annot) {
            // These casts are not checked at run time. They hold because the annotation rows that
            // name a head colour are all arrows, so a new row with a head must be a markup
            // annotation too.
            auto* markup = static_cast<SX::PDF::IMarkupAnnot*>(static_cast<SX::PDF::IAnnot*>(back.get()));
            QCOMPARE(colorText(SX::toQColor(markup->get_InteriorColor())), head);
        } else {
            // The arrow shape is a group of paths, and its tip is the one at index 1. The tip must
            // have neither stroke brush nor pen, since an outline would widen the head beyond its
            // fill.
            SX::Content::IRichVector* tip = Page::path(back, 1);
            QVERIFY(tip);
            QCOMPARE(colorText(shown(SX::toQBrush(tip->get_FillBrush()))), head);
            QVERIFY(!tip->get_StrokeBrush());
            QVERIFY(!tip->get_Pen());
        }
    }

    // The paint keeps the opacity the path had.
    void strokeKeepsOpacity()
    {
        // The opacity of 0.25 is put on the path's existing brush first, then a red pen is
        // applied. The colour must change and the opacity must stay, within a hundredth. The
        // result is read from the object in memory; nothing is saved here.
        const Page page(m_file.path);
        const SX::ObjPtr<SX::IRefObject> object = page.object(Stroked);
        SX::ObjPtr<SX::Content::IBrush> faint(page.content()->get_ObjectFactory()->CreateSolidBrush(SX::fromQColor(Qt::black)));
        faint->set_Opacity(0.25);
        Page::path(object)->put_StrokeBrush(faint);
        ObjectStroke property;
        property.stroke.pen = pen(Qt::red, 2);
        QVERIFY(property.applyTo(object));
        SX::Content::IBrush* stroke = Page::path(object)->get_StrokeBrush();
        QVERIFY(stroke);
        QVERIFY(qAbs(stroke->get_Opacity() - 0.25) < 0.01);
        QCOMPARE(SX::toQColor(stroke->get_Color()), QColor(Qt::red));
    }

    // Equality covers the pen but neither the width range nor the presets: b differs from a in
    // both and still equals it, until its width changes from 2 to 3. It ignores the set flag too,
    // as the property made from the variant is not set and equals a, which is.
    void strokeVariantAndEquality()
    {
        ObjectStroke a;
        a.stroke.pen = pen(Qt::red, 2);
        a.stroke.widthRange = {0.5, 10};
        a.setIsSet(true);
        ObjectStroke b(a);
        b.stroke.widthRange = {1, 4};
        b.stroke.widthPresets = {4.0, 2.0};
        QVERIFY(a.equals(b));
        b.stroke.pen.setWidthF(3);
        QVERIFY(!a.equals(b));

        const ObjectPropertyPtr p = createObjectPropertyFromVariant(Enums::Stroke, nullptr, a.toVariant());
        QVERIFY(p->equals(a));
        QVERIFY(!p->isSet());
        // The range needs a check of its own, because equals would accept a variant that had lost
        // it.
        QCOMPARE(static_cast<ObjectStroke&>(*p).stroke.widthRange, a.stroke.widthRange);
        // A variant holding something else resets the property to its default instead of leaving
        // the earlier red pen in place.
        p->fromVariant(QVariant(QStringLiteral("not a stroke")));
        QVERIFY(p->equals(ObjectStroke()));
        QVERIFY(a.toString().startsWith(QStringLiteral("Stroke{QPen(")));
    }

    // (object, brush applied) -> (result, what the saved file holds).
    void fill_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QBrush>("applied");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("color"); // the fill read back; "none" for no fill; empty: no fill property

        QTest::newRow("square: new interior")
            << Kind::Annot << int(Square) << QBrush(Qt::blue) << true << "#0000ff";
        // The sample's square already has a green interior, so applying green must report that
        // nothing was written. The same goes for the blue fill of the path further down.
        QTest::newRow("square: the same interior writes nothing")
            << Kind::Annot << int(Square) << QBrush(Qt::green) << false << "#00ff00";
        QTest::newRow("square: no brush clears the interior")
            << Kind::Annot << int(Square) << QBrush(Qt::NoBrush) << true << "none";
        // Here a transparent colour means no fill, unlike a stroke, where it is written as black.
        QTest::newRow("square: a transparent colour clears the interior")
            << Kind::Annot << int(Square) << QBrush(Qt::transparent) << true << "none";
        QTest::newRow("circle: no interior stays none")
            << Kind::Annot << int(Circle) << QBrush(Qt::NoBrush) << false << "none";
        QTest::newRow("note: its colour") << Kind::Annot << int(Note) << QBrush(Qt::cyan) << true << "#00ffff";
        QTest::newRow("highlight: its colour") << Kind::Annot << int(Highlight) << QBrush(Qt::green) << true << "#00ff00";
        QTest::newRow("line: has no fill") << Kind::Annot << int(Line) << QBrush(Qt::green) << false << "";
        QTest::newRow("ink: has no fill") << Kind::Annot << int(Ink) << QBrush(Qt::green) << false << "";
        QTest::newRow("path: new fill") << Kind::Content << int(Path) << QBrush(Qt::red) << true << "#ff0000";
        QTest::newRow("path: the same fill writes nothing")
            << Kind::Content << int(Path) << QBrush(Qt::blue) << false << "#0000ff";
        QTest::newRow("path: no brush removes the fill")
            << Kind::Content << int(Path) << QBrush(Qt::NoBrush) << true << "none";
        QTest::newRow("unfilled path: no brush writes nothing")
            << Kind::Content << int(Stroked) << QBrush(Qt::NoBrush) << false << "none";
        QTest::newRow("unfilled path: gets a fill")
            << Kind::Content << int(Stroked) << QBrush(Qt::yellow) << true << "#ffff00";
        QTest::newRow("ellipse shape")
            << Kind::Shape << int(SX::shape_type_circle) << QBrush(Qt::green) << true << "#00ff00";
        QTest::newRow("text: has no fill") << Kind::Content << int(Text) << QBrush(Qt::green) << false << "";
        QTest::newRow("arrow shape: has no fill")
            << Kind::Shape << int(SX::shape_type_arrow) << QBrush(Qt::green) << false << "";
    }
    // The brush given to the constructor does not make the property set; only reading from an
    // object does. The value read back can be applied again without any condition, since a fill
    // has no range that could change it on the way.
    void fill()
    {
        QFETCH(Kind, kind);
        QFETCH(int, index);
        QFETCH(QBrush, applied);
        QFETCH(bool, written);
        QFETCH(QString, color);

        const Page page(m_file.path);
        QVERIFY(page.isValid());
        const SX::ObjPtr<SX::IRefObject> object = page.target(kind, index);
        const ObjectFill property(applied, nullptr);
        QVERIFY(!property.isSet());
        QCOMPARE(property.isApplicableTo(object), !color.isEmpty());
        QCOMPARE(property.applyTo(object), written);
        if (color.isEmpty())
            return;
        const QString path = m_file.savedPath();
        QVERIFY(page.saveAs(path));
        const Page saved(path);
        const SX::ObjPtr<SX::IRefObject> back = saved.sameIn(kind, index);
        const ObjectFill read(back, nullptr);
        QVERIFY(read.isSet());
        QCOMPARE(colorText(shown(read.brush)), color);
        QVERIFY(!read.applyTo(back));
    }

    // The variant has to carry the brush fully enough for both equality and the text form to
    // agree. A string list is no fill, so reading it brings back the default and drops the red
    // brush.
    void fillVariant()
    {
        const ObjectFill red(QBrush(Qt::red), nullptr);
        const ObjectPropertyPtr p = createObjectPropertyFromVariant(Enums::Fill, nullptr, red.toVariant());
        QVERIFY(p->equals(red));
        QCOMPARE(p->toString(), red.toString());
        QVERIFY(red.toString().startsWith(QStringLiteral("Fill{QBrush(")));
        p->fromVariant(QVariant::fromValue(QStringList{QStringLiteral("x")}));
        QVERIFY(p->equals(ObjectFill()));
    }
};

// The class is declared in a source file with Q_OBJECT, so its moc output has to be included after
// it; without that line the meta-object functions are undefined at link time.
APPFIXTURE_MAIN(TestStrokeFill)
#include "tst_properties_strokefill.moc"
