/*
 * Runs the translator against temporary folders that each test fills itself. Listing and lookup
 * work on empty files, because rows, locales and languages come out of the file names there. The
 * switching test copies in compiled translations instead and reads the effect through
 * QCoreApplication::translate, so it sees what is installed in the application and not just what
 * the translator reports. Failed or needless switches are recognised by the return value, the
 * count of languageChanged and the captured warnings together.
 */
#include "wyntranslator.h"

#include "../support/logcapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compiled by lrelease at build time: "Hello" of context Fixture in German and English, "Cancel" of
// context QtFixture as Qt's German translation.
const QString kFixtures = QStringLiteral(FIXTURE_QM_DIR);

// Leaves an empty file behind, enough to be listed but not to be loaded. QFile closes it on
// return.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// With no matching translation installed this gives back the source text "Hello". The English
// fixture says "Hello there", so a loaded English file can be told from none at all.
QString hello()
{
    return QCoreApplication::translate("Fixture", "Hello");
}

// This text sits in qt_de_DE.qm, apart from the program's own file, so it shows whether the second
// translation came and went with the first.
QString cancel()
{
    return QCoreApplication::translate("QtFixture", "Cancel");
}

bool hasWarning(const LogCapture& log, const QString& start)
{
    // Kept in a local so that begin and end belong to the same list. Comparing just the start
    // leaves the rest of a message free to change.
    const QStringList warnings = log.warnings();
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) { return w.startsWith(start); });
}

} // namespace

class TestWynTranslator : public QObject {
    Q_OBJECT

private slots:
    void listsTranslationsEnglishFirst_data();
    void listsTranslationsEnglishFirst();
    void genericEnglishRowWithoutFiles();
    void findsLocalesAndLanguages();
    void switchingRetranslates();
};

void TestWynTranslator::listsTranslationsEnglishFirst_data()
{
    // The files put into the folder, the locale names expected in column 1 from top to bottom, and
    // the file name expected in column 0 of the first row.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("locales");
    QTest::addColumn<QString>("firstFile");

    QTest::newRow("none") << QStringList() << QStringList{"en"} << QString();
    QTest::newRow("german") << QStringList{"fixture_de.qm"} << QStringList{"en", "de_DE"} << QString();
    // German is created first and sorts first by name, yet English must lead. The English file
    // fills the generic row rather than adding a second one.
    QTest::newRow("english file on top") << QStringList{"fixture_de.qm", "fixture_en.qm"}
                                         << QStringList{"en", "de_DE"} << "fixture_en.qm";
    // A regional English file takes the place of the generic row: "en_GB" stands alone, without an
    // "en" beside it.
    QTest::newRow("regional english") << QStringList{"fixture_en_GB.qm"} << QStringList{"en_GB"}
                                      << "fixture_en_GB.qm";
    // One name fits here. The others fail on a foreign prefix, a missing locale part or the .ts
    // ending, and the generic English row stays on top without a file.
    QTest::newRow("other names ignored")
        << QStringList{"fixture_pt_BR.qm", "other_de.qm", "fixture.qm", "qt_de_DE.qm", "fixture_fr.ts"}
        << QStringList{"en", "pt_BR"} << QString();
}

void TestWynTranslator::listsTranslationsEnglishFirst()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, locales);
    QFETCH(QString, firstFile);

    QTemporaryDir dir;
    for (const QString& file : files)
        QVERIFY(touch(dir.filePath(file)));
    const WynTranslator translator(QStringLiteral("fixture"), dir.path(), nullptr);
    QStringList listed;
    for (int row = 0; row < translator.rowCount(); ++row)
        listed << translator.data(translator.index(row, 1)).toString();
    QCOMPARE(listed, locales);
    QCOMPARE(translator.data(translator.index(0, 0)).toString(), firstFile);
    QCOMPARE(translator.columnCount(), 8);
}

void TestWynTranslator::genericEnglishRowWithoutFiles()
{
    QTemporaryDir dir;
    LogCapture log;
    WynTranslator translator(QStringLiteral("fixture"), dir.path(), nullptr);
    QCOMPARE(translator.rowCount(), 1);
    QStringList row;
    // Column 7 is left out of the exact comparison and searched for one country further down, as
    // its text is a longer list.
    for (int column = 0; column < 7; ++column)
        row << translator.data(translator.index(0, column)).toString();
    QCOMPARE(row, (QStringList{"", "en", "English", "English", "en", "English", "English"}));
    QVERIFY(translator.data(translator.index(0, 7)).toString().contains(QLatin1String("United States")));

    // In column 2 the display text is the language name while UserRole carries the locale name.
    // Column 0 has nothing under that role, and row 1 lies past the end.
    QCOMPARE(translator.data(translator.index(0, 2), Qt::UserRole).toString(), QStringLiteral("en"));
    QVERIFY(!translator.data(translator.index(0, 0), Qt::UserRole).isValid());
    QVERIFY(!translator.data(translator.index(1, 1)).isValid());
    QCOMPARE(translator.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(translator.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Localized language name"));

    // Listed but without a file: nothing can be applied.
    QSignalSpy changed(&translator, &WynTranslator::languageChanged);
    // The locale is found in the list, so this fails at loading, with another warning than an
    // unknown locale gets.
    QVERIFY(!translator.translate(QStringLiteral("en")));
    QVERIFY(hasWarning(log, QStringLiteral("Failed to load app translation: \"en\"")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(translator.currentLocaleName(), QString());
}

void TestWynTranslator::findsLocalesAndLanguages()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("fixture_de.qm")));
    QVERIFY(touch(dir.filePath("fixture_pt_BR.qm")));
    const WynTranslator translator(QStringLiteral("fixture"), dir.path(), nullptr);

    // Case does not matter, and "fixture_de.qm" counts as de_DE. The index points at column 2,
    // where UserRole holds the locale name.
    const QModelIndex german = translator.indexOfLocale(QStringLiteral("DE_de"));
    QVERIFY(german.isValid());
    QCOMPARE(german.column(), 2);
    QCOMPARE(translator.data(german, Qt::UserRole).toString(), QStringLiteral("de_DE"));
    // A bare language is no locale name, so this finds nothing; localeForLanguage is the lookup
    // that goes from language to locale.
    QVERIFY(!translator.indexOfLocale(QStringLiteral("de")).isValid());
    QCOMPARE(translator.localeForLanguage(QStringLiteral("PT")), QStringLiteral("pt_BR"));
    QCOMPARE(translator.localeForLanguage(QStringLiteral("fr")), QString());
}

void TestWynTranslator::switchingRetranslates()
{
    QTemporaryDir dir;
    for (const QString& file : {QStringLiteral("fixture_de.qm"), QStringLiteral("fixture_en.qm"),
                                QStringLiteral("qt_de_DE.qm")})
        QVERIFY(QFile::copy(kFixtures + QLatin1Char('/') + file, dir.filePath(file)));
    QVERIFY(touch(dir.filePath("fixture_fr.qm"))); // listed, but no valid translation
    LogCapture log;
    // On the heap with an owner, so that the test can destroy it midway and look at the texts
    // afterwards.
    auto* translator = new WynTranslator(QStringLiteral("fixture"), dir.path(), nullptr);
    QScopedPointer<WynTranslator> owner(translator);
    QSignalSpy changed(translator, &WynTranslator::languageChanged);
    QCOMPARE(hello(), QStringLiteral("Hello"));

    QVERIFY(translator->translate(QStringLiteral("de_DE")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("de_DE"));
    QCOMPARE(hello(), QStringLiteral("Hallo"));
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));

    // The same language again changes nothing unless forced.
    QVERIFY(translator->translate(QStringLiteral("de_DE")));
    // The repeated request still counts as success, but sends no signal.
    QCOMPARE(changed.count(), 1);
    QVERIFY(hasWarning(log, QStringLiteral("Current LocaleName is the same as requested: \"de_DE\"")));
    QVERIFY(translator->translate(QStringLiteral("de_DE"), true));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(hello(), QStringLiteral("Hallo"));

    // Failures keep the language in use.
    QVERIFY(!translator->translate(QStringLiteral("fr_FR")));
    // Three kinds of failure in a row: fr_FR is listed but its file is empty, it_IT is not listed,
    // and the last name is empty. The count stays at 2 after all of them.
    QVERIFY(!translator->translate(QStringLiteral("it_IT")));
    QVERIFY(hasWarning(log, QStringLiteral("Can't translate: LocaleName not found: \"it_IT\"")));
    QVERIFY(!translator->translate(QString()));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(translator->currentLocaleName(), QStringLiteral("de_DE"));
    // Would fail if the old translation were removed before the new one had loaded.
    QCOMPARE(hello(), QStringLiteral("Hallo"));

    // English has no Qt translation: the program's texts switch, Qt's German ones are gone.
    QVERIFY(translator->translate(QStringLiteral("en")));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(hello(), QStringLiteral("Hello there"));
    QCOMPARE(cancel(), QStringLiteral("Cancel"));

    // Its translators go with it.
    owner.reset();
    QCOMPARE(hello(), QStringLiteral("Hello"));
}

// No GUI is needed: translate() and the translators work with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestWynTranslator)

#include "tst_wyntranslator.moc"
