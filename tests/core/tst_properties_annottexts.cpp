// Author and description of annotations: which annotations have them, what applying writes, and
// what the saved file holds.

#include "core/properties/abstractobjectproperty.h"
#include "core/properties/annottexts.h"
#include "shared/enums.h"

#include "tst_properties_objects.h"

#include <QtTest>

using namespace PropertyObjectsTest;

// addColumn() and QFETCH need Kind to be known to Qt's meta-type system. The declaration has to
// stand at global scope and ahead of the class that uses it.
Q_DECLARE_METATYPE(Kind)

class TestAnnotTexts : public QObject {
    Q_OBJECT

    ObjectsFile m_file;

private slots:
    // start() launches the engine and also writes the page's file, which each row then opens for
    // itself.
    void initTestCase() { QVERIFY2(m_file.start(), qPrintable(m_file.app.error())); }
    void cleanupTestCase() { m_file.app.stop(); }

    // (object, property, text applied) -> (result, the text in the saved file).
    void texts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<bool>("written");
        // Null and empty differ here: QString() says the object lacks the property, while "" says
        // it has one whose text is empty. texts() tells them apart with isNull(), so the two must
        // not be swapped in a row.
        QTest::addColumn<QString>("saved"); // null: no such property

        const int author = Enums::AnnotAuthor;
        const int description = Enums::AnnotDescription;
        QTest::newRow("author: the same writes nothing")
            << Kind::Annot << int(Square) << author << "Sam" << false << "Sam";
        // The comparison with the stored text is case-sensitive, so "sam" over "Sam" counts as a
        // change.
        QTest::newRow("author: differs only in case")
            << Kind::Annot << int(Square) << author << "sam" << true << "sam";
        QTest::newRow("author: beyond Latin-1")
            << Kind::Annot << int(Circle) << author << QStringLiteral("Zo\u00eb \u0141\u00f3d\u017a \u4e2d") << true
            << QStringLiteral("Zo\u00eb \u0141\u00f3d\u017a \u4e2d");
        // The highlight has the author "Bob", so an empty text is a real change and is written.
        QTest::newRow("author: empty clears it") << Kind::Annot << int(Highlight) << author << "" << true << "";
        // This line has no /T entry, which reads as empty, so applying an empty text finds no
        // difference.
        QTest::newRow("author: none given, none there") << Kind::Annot << int(Line) << author << "" << false << "";
        QTest::newRow("author of a free text") << Kind::Annot << int(FreeText) << author << "Anna" << true << "Anna";
        QTest::newRow("author: a link has none") << Kind::Annot << int(Link) << author << "x" << false << QString();
        QTest::newRow("author: content has none") << Kind::Content << int(Path) << author << "x" << false << QString();
        QTest::newRow("description: new text")
            << Kind::Annot << int(Highlight) << description << "changed text" << true << "changed text";
        QTest::newRow("description: empty clears it") << Kind::Annot << int(Note) << description << "" << true << "";
        QTest::newRow("description: the same writes nothing")
            << Kind::Annot << int(Note) << description << "hello" << false << "hello";
        QTest::newRow("description of ink") << Kind::Annot << int(Ink) << description << "drawn" << true << "drawn";
        // The free text in the file does have /Contents, but it does not count as a description;
        // only its author can be edited here.
        QTest::newRow("description: a free text has none")
            << Kind::Annot << int(FreeText) << description << "x" << false << QString();
        QTest::newRow("description: a link has none") << Kind::Annot << int(Link) << description << "x" << false << QString();
    }
    void texts()
    {
        QFETCH(Kind, kind);
        QFETCH(int, index);
        QFETCH(int, type);
        QFETCH(QString, applied);
        QFETCH(bool, written);
        QFETCH(QString, saved);

        const Page page(m_file.path);
        const SX::ObjPtr<SX::IRefObject> object = page.target(kind, index);
        const ObjectPropertyPtr property = createObjectPropertyFromVariant(type, nullptr, applied);
        QVERIFY(property);
        QVERIFY(!property->isSet());
        // The null check on "saved" doubles as the expected applicability, so a row needs no
        // column of its own for it.
        QCOMPARE(property->isApplicableTo(object), !saved.isNull());
        QCOMPARE(property->applyTo(object), written);
        // Applying it a second time finds the text written.
        QVERIFY(!property->applyTo(object));
        if (saved.isNull()) {
            // Reading from an object without the property still returns a property object, but one
            // that is not set; callers have to look at isSet() and not only at the pointer.
            QVERIFY(!createObjectPropertyFromObject(type, nullptr, object)->isSet());
            return;
        }
        // Reading from a saved and reopened copy proves that the text reached the file, not just
        // the object in memory. Each call gives a new name, so no row overwrites a file that
        // another has used.
        const QString path = m_file.savedPath();
        QVERIFY(page.saveAs(path));
        const Page reopened(path);
        const ObjectPropertyPtr read = createObjectPropertyFromObject(type, nullptr, reopened.sameIn(kind, index));
        QVERIFY(read->isSet());
        QCOMPARE(read->toVariant().toString(), saved);
        // One side was read and is set, the other was made from a variant and is not; equals() has
        // to compare the texts alone.
        QVERIFY(read->equals(*createObjectPropertyFromVariant(type, nullptr, saved)));
    }

    void valuesAndTexts()
    {
        const AnnotAuthor author(QStringLiteral("Ann"), nullptr);
        const AnnotDescription description(QStringLiteral("Ann"), nullptr);
        QCOMPARE(author.toString(), QStringLiteral("Author{Ann}"));
        QCOMPARE(description.toString(), QStringLiteral("Description{Ann}"));
        // Both hold "Ann", so only the property type can make them differ.
        QVERIFY(!author.equals(description));
        QVERIFY(cloneObjectProperty(QSharedPointer<AnnotAuthor>::create(author))->equals(author));
        QVERIFY(cloneObjectProperty(QSharedPointer<AnnotDescription>::create(description))->equals(description));
        // Something that is no text resets.
        AnnotAuthor reset(author);
        // Two strings have no single text form. The object starts as a copy holding "Ann", so an
        // empty author afterwards shows that the old text was dropped and not kept.
        reset.fromVariant(QVariant::fromValue(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(reset.author.isEmpty());
        // A number does convert to text, so it is accepted and not treated as a reset.
        reset.fromVariant(QVariant(12));
        QCOMPARE(reset.author, QStringLiteral("12"));
    }
};

APPFIXTURE_MAIN(TestAnnotTexts)
#include "tst_properties_annottexts.moc"
