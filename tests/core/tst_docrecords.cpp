/*
 * Checks the two value records of a document, its properties and its security settings: how they
 * start out, compare and print. Equality is tested by mutation: a data row carries a function that
 * alters one thing in a known record, and the test compares the altered record with an untouched
 * one. The text tests print into a string instead of the log and compare what arrives there. The
 * tests work on plain values alone, with no document opened and no application object.
 */
#include "core/structures/docpropertiesstruct.h"
#include "core/structures/docsecuritystruct.h"

#include <QtTest>

#include <functional>

namespace {

// Gives the reference record. The texts differ from field to field, so two entries swapped in the
// printed text would show up, and a fresh call always yields an unaltered partner for a
// comparison.
DocPropertiesStruct filled()
{
    DocPropertiesStruct p;
    p.fileInfo = QFileInfo(QStringLiteral("/tmp/a.pdf"));
    p.title = QStringLiteral("T");
    p.subject = QStringLiteral("S");
    p.keywords = QStringLiteral("K");
    p.author = QStringLiteral("A");
    p.producer = QStringLiteral("P");
    p.application = QStringLiteral("C");
    p.pdfVersion = QStringLiteral("1.7");
    p.createdDate = QDateTime(QDate(2023, 1, 5), QTime(12, 30, 45));
    p.modifiedDate = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    p.pageCount = 2;
    p.pagesPointSizes = {QSizeF(595.276, 841.89), QSizeF(200, 100)};
    return p;
}

template <class T>
QString printed(const T& value)
{
    QString text;
    // nospace() turns off the space QDebug otherwise puts between streamed items, because the
    // tests compare the text to the letter.
    QDebug(&text).nospace() << value;
    return text;
}

} // namespace

using PropsChange = std::function<void(DocPropertiesStruct&)>;
using SecurityChange = std::function<void(DocSecurityStruct&)>;
// QFETCH takes a column's value out of a QVariant, so a function type used as a column must be
// known to the metatype system.
Q_DECLARE_METATYPE(PropsChange)
Q_DECLARE_METATYPE(SecurityChange)

// The information and security records: comparison and their log texts.
class TestDocRecords : public QObject {
    Q_OBJECT

private slots:
    void propertiesEquality_data()
    {
        QTest::addColumn<PropsChange>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("unchanged") << PropsChange([](DocPropertiesStruct&) {}) << true;
        // The width moves by about 1e-13 on 595, a relative change near 2e-16, so sizes have to be
        // compared with a tolerance for this row to hold.
        QTest::newRow("size in the 13th digit")
            << PropsChange([](DocPropertiesStruct& p) { p.pagesPointSizes[0].setWidth(595.2760000000001); }) << true;
        // Here 841.89 becomes 841.891, a relative change of about 1e-6. With the row above it
        // brackets the tolerance: rounding noise is ignored, a thousandth of a point is not.
        QTest::newRow("size in the 6th digit")
            << PropsChange([](DocPropertiesStruct& p) { p.pagesPointSizes[0].setHeight(841.891); }) << false;
        // The first two sizes still match, so only the length of the list tells the records apart.
        QTest::newRow("one size more")
            << PropsChange([](DocPropertiesStruct& p) { p.pagesPointSizes.append(QSizeF(1, 1)); }) << false;
        // Neither file exists: the record still tells them apart.
        QTest::newRow("other file") << PropsChange([](DocPropertiesStruct& p) { p.fileInfo = QFileInfo("/tmp/b.pdf"); })
                                    << false;
        QTest::newRow("blank and named") << PropsChange([](DocPropertiesStruct& p) { p.fileInfo = QFileInfo(); })
                                         << false;
        QTest::newRow("title") << PropsChange([](DocPropertiesStruct& p) { p.title += 'x'; }) << false;
        QTest::newRow("application") << PropsChange([](DocPropertiesStruct& p) { p.application.clear(); }) << false;
        QTest::newRow("version") << PropsChange([](DocPropertiesStruct& p) { p.pdfVersion = "1.4"; }) << false;
        // One second more turns 29 February 2024, 23:59:59 into 1 March, 00:00:00.
        QTest::newRow("modified date")
            << PropsChange([](DocPropertiesStruct& p) { p.modifiedDate = p.modifiedDate.addSecs(1); }) << false;
        QTest::newRow("page count") << PropsChange([](DocPropertiesStruct& p) { p.pageCount = 3; }) << false;
    }
    void propertiesEquality()
    {
        QFETCH(PropsChange, change);
        QFETCH(bool, equal);
        DocPropertiesStruct other = filled();
        change(other);
        QCOMPARE(filled() == other, equal);
        // Both operators are checked, so that they cannot drift apart when a field is added to one
        // of them.
        QCOMPARE(filled() != other, !equal);
    }

    void propertiesDefaultsAndCopy()
    {
        const DocPropertiesStruct empty;
        QVERIFY(empty.title.isEmpty() && empty.application.isEmpty());
        QVERIFY(!empty.createdDate.isValid() && !empty.modifiedDate.isValid());
        QCOMPARE(empty.pageCount, 0);
        QVERIFY(empty.pagesPointSizes.isEmpty());
        DocPropertiesStruct copy = filled();
        // Self-assignment: the record is source and target at once and must come out unharmed.
        copy = copy;
        QCOMPARE(copy, filled());
    }

    void propertiesText()
    {
        const QString text = printed(filled());
        // The text is checked in pieces because the rendering of the dates and of the size list is
        // left open: up to the first date, then the page count, then the closing brace.
        QVERIFY2(text.startsWith("\nDocPropertiesStruct{\n    fileInfo: /tmp/a.pdf\n    title: T\n    subject: S"
                                 "\n    keywords: K\n    author: A\n    pdfVersion: 1.7\n    producer: P"
                                 "\n    application: C\n    createdDate: "),
                 qPrintable(text));
        QVERIFY2(text.contains("\n    pageCount: 2\n    pagesPointSizes: "), qPrintable(text));
        QVERIFY2(text.endsWith("}"), qPrintable(text));
    }

    void securityDefaults()
    {
        // A default record describes an unprotected document: no passwords and the eight
        // permissions granted. The tests of DocSecurity compare a plain file with exactly this
        // record.
        const DocSecurityStruct s;
        QVERIFY(!s.hasReadPassword && !s.hasModifyPassword);
        QVERIFY(s.newReadPassword.isEmpty() && s.newModifyPassword.isEmpty());
        QVERIFY(s.printing && s.highQualityPrinting && s.copyingContent && s.accessibility && s.modifyContent &&
                s.annotations && s.fillForms && s.managePages);
    }

    void securityEquality_data()
    {
        // There is no column for the expected result, since any of these changes must make the
        // record differ from a default one.
        QTest::addColumn<SecurityChange>("change");
        QTest::newRow("read password") << SecurityChange([](DocSecurityStruct& s) { s.newReadPassword = "x"; });
        QTest::newRow("modify password") << SecurityChange([](DocSecurityStruct& s) { s.newModifyPassword = "x"; });
        QTest::newRow("has read") << SecurityChange([](DocSecurityStruct& s) { s.hasReadPassword = true; });
        QTest::newRow("printing") << SecurityChange([](DocSecurityStruct& s) { s.printing = false; });
        QTest::newRow("manage pages") << SecurityChange([](DocSecurityStruct& s) { s.managePages = false; });
        QTest::newRow("accessibility") << SecurityChange([](DocSecurityStruct& s) { s.accessibility = false; });
    }
    void securityEquality()
    {
        QFETCH(SecurityChange, change);
        DocSecurityStruct other;
        change(other);
        QVERIFY(DocSecurityStruct() != other);
        // The copy has to carry the changed member too, or it would equal the default record and
        // not this one.
        DocSecurityStruct copy = other;
        QVERIFY(copy == other);
    }

    // The text tells whether a new password is set, never the password; permissions in their text order.
    void securityText()
    {
        DocSecurityStruct s;
        s.hasReadPassword = true;
        s.newReadPassword = QStringLiteral("s3cret-word");
        s.managePages = false;
        const QString text = printed(s);
        QVERIFY(!text.contains("s3cret"));
        // Just one permission is off, so a value printed under the wrong label would put "false"
        // on another line and fail the comparison.
        QCOMPARE(text, QStringLiteral("\nDocSecurityStruct{\n    hasReadPassword: true\n    newReadPassword: non-empty"
                                      "\n    hasModifyPassword: false\n    newModifyPassword: empty\n    printing: true"
                                      "\n    highQualityPrinting: true\n    copyingContent: true\n    managePages: false"
                                      "\n    modifyContent: true\n    annotations: true\n    fillForms: true"
                                      "\n    accessibility: true}"));
    }
};

QTEST_APPLESS_MAIN(TestDocRecords)
#include "tst_docrecords.moc"
