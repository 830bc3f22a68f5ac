// Opacity and arrangement properties: opacity on annotations and each kind of content object, the
// stacking place of content objects, both checked on the file as saved and opened again.

#include "core/properties/abstractobjectproperty.h"
#include "core/properties/objectarrangement.h"
#include "core/properties/objectopacity.h"
#include "shared/enums.h"

#include "tst_properties_objects.h"

#include <QtTest>

#include <cmath>

using namespace PropertyObjectsTest;

// Kind is a column type in opacity_data(), and Qt Test can store only types registered with the
// meta-type system.
Q_DECLARE_METATYPE(Kind)

class TestOpacityArrangement : public QObject {
    Q_OBJECT

    ObjectsFile m_file;

private slots:
    void initTestCase() { QVERIFY2(m_file.start(), qPrintable(m_file.app.error())); }
    void cleanupTestCase() { m_file.app.stop(); }

    void factoryMakesBoth()
    {
        for (int type : {int(Enums::Opacity), int(Enums::Arrangement)}) {
            const ObjectPropertyPtr p = createObjectProperty(type, nullptr);
            QVERIFY(p);
            QCOMPARE(int(p->type()), type);
            QVERIFY(!p->readFrom(nullptr));
            QVERIFY(cloneObjectProperty(p)->equals(*p));
        }
        // Properties of different types are never equal, even when both are fresh; equals() has to
        // check the type before it compares values.
        QVERIFY(!ObjectOpacity().equals(ObjectArrangement()));
    }

    // Values from outside are limited to [0, 1].
    void opacityLimits_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("opacity");
        QTest::newRow("above 1") << QVariant(1.7) << 1.0;
        QTest::newRow("below 0") << QVariant(-0.2) << 0.0;
        // NaN compares false with both limits, so plain range checks can let it through; the
        // expected result is 0.
        QTest::newRow("NaN") << QVariant(std::nan("")) << 0.0;
        QTest::newRow("inside") << QVariant(0.35) << 0.35;
        QTest::newRow("a number as text") << QVariant(QStringLiteral("0.5")) << 0.5;
    }
    void opacityLimits()
    {
        QFETCH(QVariant, value);
        QFETCH(double, opacity);
        const ObjectPropertyPtr p = createObjectPropertyFromVariant(Enums::Opacity, nullptr, value);
        // The cast gives access to the stored value and relies on the factory having made an
        // ObjectOpacity for this type.
        QCOMPARE(static_cast<ObjectOpacity&>(*p).opacity, opacity);
        QVERIFY(!p->isSet());
        // The constructor has to apply the same limits as the variant path, otherwise 1.7 would be
        // kept when passed in directly.
        QCOMPARE(ObjectOpacity(value.toDouble(), nullptr).opacity, opacity);
        QCOMPARE(p->toVariant().toDouble(), opacity);
        // Something that is no number resets.
        p->fromVariant(QVariant::fromValue(QStringList()));
        // The reset value is 1, fully opaque. It differs from the 0 that NaN gives: NaN is a
        // number out of range, a list is no number at all.
        QCOMPARE(static_cast<ObjectOpacity&>(*p).opacity, 1.0);
        QCOMPARE(ObjectOpacity(0.25, nullptr).toString(), QStringLiteral("Opacity{0.25}"));
    }

    // (object, opacity applied) -> (result, what the saved file holds).
    void opacity_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("applied");
        QTest::addColumn<bool>("written");
        // The marker can be -1 because a real opacity lies in [0, 1]; the test needs only the sign
        // to know whether the property exists.
        QTest::addColumn<double>("read"); // -1: no opacity property

        // The square has /CA 0.5 in the file, so 0.5 is no change and applyTo() reports false.
        QTest::newRow("square: the stored value writes nothing") << Kind::Annot << int(Square) << 0.5 << false << 0.5;
        QTest::newRow("square: new value") << Kind::Annot << int(Square) << 0.25 << true << 0.25;
        QTest::newRow("plain line") << Kind::Annot << int(Line) << 0.3 << true << 0.3;
        // The line ending makes the difference: the plain line above takes an opacity, the one
        // with an arrowhead does not.
        QTest::newRow("arrow: has none") << Kind::Annot << int(Arrow) << 0.3 << false << -1.0;
        QTest::newRow("ink: opaque already") << Kind::Annot << int(Ink) << 1.0 << false << 1.0;
        QTest::newRow("note") << Kind::Annot << int(Note) << 0.8 << true << 0.8;
        QTest::newRow("free text: has none") << Kind::Annot << int(FreeText) << 0.8 << false << -1.0;
        QTest::newRow("highlight: has none") << Kind::Annot << int(Highlight) << 0.8 << false << -1.0;
        QTest::newRow("link: has none") << Kind::Annot << int(Link) << 0.8 << false << -1.0;
        QTest::newRow("filled and stroked path") << Kind::Content << int(Path) << 0.4 << true << 0.4;
        QTest::newRow("stroked path") << Kind::Content << int(Stroked) << 0.6 << true << 0.6;
        QTest::newRow("path: opaque already") << Kind::Content << int(FillOnly) << 1.0 << false << 1.0;
        QTest::newRow("image: its own opacity") << Kind::Content << int(Image) << 0.5 << true << 0.5;
        QTest::newRow("image: opaque already") << Kind::Content << int(Image) << 1.0 << false << 1.0;
        QTest::newRow("text") << Kind::Content << int(Text) << 0.5 << true << 0.5;
        // For shapes the index column holds the shape type to create, not a position in the
        // content.
        QTest::newRow("rectangle shape") << Kind::Shape << int(SX::shape_type_simple_rect) << 0.7 << true << 0.7;
        QTest::newRow("arrow shape") << Kind::Shape << int(SX::shape_type_arrow) << 0.2 << true << 0.2;
    }
    void opacity()
    {
        QFETCH(Kind, kind);
        QFETCH(int, index);
        QFETCH(double, applied);
        QFETCH(bool, written);
        QFETCH(double, read);

        const Page page(m_file.path);
        const SX::ObjPtr<SX::IRefObject> object = page.target(kind, index);
        const ObjectOpacity property(applied, nullptr);
        QCOMPARE(property.isApplicableTo(object), read >= 0);
        QCOMPARE(property.applyTo(object), written);
        // Without the property there is nothing to look up in a saved file.
        if (read < 0)
            return;
        const QString path = m_file.savedPath();
        QVERIFY(page.saveAs(path));
        const Page saved(path);
        // target() would create another shape for a shape row; sameIn() takes the last content
        // object instead, which is where the new one was saved.
        const SX::ObjPtr<SX::IRefObject> back = saved.sameIn(kind, index);
        const ObjectOpacity now(back, nullptr);
        QVERIFY(now.isSet());
        // The tolerance leaves room for rounding in the stored value: 0.302 read back for 0.3
        // would pass.
        QVERIFY2(qAbs(now.opacity - read) < 0.005, qPrintable(now.toString()));
        // The value read applies back without change; a shape is not faded twice.
        QVERIFY(!ObjectOpacity(now.opacity, nullptr).applyTo(back));
        // The group's own opacity has to stay 1. If it took the value on top of the faded parts,
        // 0.7 would show as 0.7 * 0.7 = 0.49.
        if (kind == Kind::Shape)
            QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(back.get())->GetTargetObject()->get_Opacity(), 1.0);
    }

    // A path whose fill already has the value gets only its stroke written, and its own opacity
    // is left to the paints.
    void opacityWritesOnlyTheBrushThatDiffers()
    {
        const Page page(m_file.path);
        const SX::ObjPtr<SX::IRefObject> object = page.object(Path);
        SX::Content::IRichVector* path = Page::path(object);
        // The fill gets the target value directly and the stroke is then checked to be still
        // opaque, so the two brushes differ before the property is applied.
        path->get_FillBrush()->set_Opacity(0.5);
        QVERIFY(qAbs(path->get_StrokeBrush()->get_Opacity() - 1.0) < 0.005);
        // One brush that differs is enough for the result to be true.
        QVERIFY(ObjectOpacity(0.5, nullptr).applyTo(object));
        QVERIFY(qAbs(path->get_StrokeBrush()->get_Opacity() - 0.5) < 0.005);
        QVERIFY(qAbs(path->get_FillBrush()->get_Opacity() - 0.5) < 0.005);
    }

    void arrangementRead()
    {
        const Page page(m_file.path);
        ObjectArrangement fourth;
        QVERIFY(fourth.readFrom(page.object(Image)));
        // Places count from 0, so the image, fourth of five objects, is at 3.
        QCOMPARE(fourth.toString(), QStringLiteral("Arrangement{3 of 5}"));
        QCOMPARE(fourth.toVariant().value<ArrangementStruct>(), (ArrangementStruct{3, 5}));
        // An annotation has no place among the content objects. The failed read also has to clear
        // the value; reusing the same property shows that the earlier "3 of 5" does not survive.
        QVERIFY(!fourth.readFrom(SX::ObjPtr<SX::IRefObject>(page.annot(Square))));
        QCOMPARE(fourth.toString(), QStringLiteral("Arrangement{0 of 0}"));
        const ObjectPropertyPtr p =
            createObjectPropertyFromVariant(Enums::Arrangement, nullptr, QVariant::fromValue(ArrangementStruct{2, 5}));
        QCOMPARE(p->toString(), QStringLiteral("Arrangement{2 of 5}"));
        QVERIFY(!p->isSet());
    }

    // (object, place applied, objects added before) -> (result, its place in the saved file).
    void arrangement_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("to");
        // The count guards against stale values: a place is only meaningful for the number of
        // objects it was read with, so applyTo() refuses when the page holds another number.
        QTest::addColumn<int>("count"); // the count the value was read with
        QTest::addColumn<int>("added"); // objects added after reading
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("place");

        QTest::newRow("to the front") << int(Path) << 4 << 5 << 0 << true << 4;
        QTest::newRow("to the back") << int(Stroked) << 0 << 5 << 0 << true << 0;
        QTest::newRow("one up") << int(Text) << 3 << 5 << 0 << true << 3;
        QTest::newRow("where it is") << int(Text) << 2 << 5 << 0 << false << 2;
        // An index equal to the count is accepted and means the last place, so 5 of 5 ends at 4.
        // The next row goes one further and is refused, leaving the path at 0.
        QTest::newRow("to the count: the last place") << int(Path) << 5 << 5 << 0 << true << 4;
        QTest::newRow("past the count") << int(Path) << 6 << 5 << 0 << false << 0;
        // The page holds six objects by the time the value made for five is applied, so nothing
        // moves.
        QTest::newRow("read before an object was added") << int(Path) << 3 << 5 << 1 << false << 0;
        QTest::newRow("read with another count") << int(Path) << 3 << 4 << 0 << false << 0;
    }
    void arrangement()
    {
        QFETCH(int, index);
        QFETCH(int, to);
        QFETCH(int, count);
        QFETCH(int, added);
        QFETCH(bool, written);
        QFETCH(int, place);

        const Page page(m_file.path);
        const SX::ObjPtr<SX::IRefObject> object = page.object(index);
        ObjectArrangement property;
        QVERIFY(property.isApplicableTo(object));
        // The value is set by hand and not read from the object, so that a row can ask for any
        // place and claim a count that does not match.
        property.arrangement = {quint32(to), quint32(count)};
        // The returned reference is dropped, but the new group stays in the page content; the
        // count check at the end expects 5 + added.
        for (int i = 0; i < added; ++i)
            page.shape(SX::shape_type_simple_rect);
        // The object's type is noted before the move, because a content object in the reopened
        // file can only be looked up by place. Comparing types then tells whether the expected
        // object is there.
        const int kind = static_cast<SX::Content::IObjectTrunk*>(object.get())->GetTargetObject()->get_RichType();
        QCOMPARE(property.applyTo(object), written);

        const QString path = m_file.savedPath();
        QVERIFY(page.saveAs(path));
        const Page saved(path);
        const SX::ObjPtr<SX::IRefObject> back = saved.object(place);
        QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(back.get())->GetTargetObject()->get_RichType(), kind);
        ObjectArrangement now;
        QVERIFY(now.readFrom(back));
        QCOMPARE(int(now.arrangement.index), place);
        QCOMPARE(int(now.arrangement.count), 5 + added);
        // The value was just read from this object, so it names the current place and count, and
        // applying it must move nothing.
        QVERIFY(!now.applyTo(back));
    }
};

APPFIXTURE_MAIN(TestOpacityArrangement)
#include "tst_properties_arrangement.moc"
