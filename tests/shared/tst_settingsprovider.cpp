/*
 * Runs SettingsProvider against real INI files in a temporary folder. A table of KeyCase rows ties
 * a key name to its default, a second value and its accessors; the data-driven tests walk that
 * table or feed hand-written text through the same getters. Keys come in two kinds: a direct key
 * goes to the store when set, while a cached key lives in a member until it is written out, and
 * the expected signal counts and file contents hang on that difference. Each case gets its own
 * folder, and main() supplies the framework application that the language test needs.
 */
#include "shared/settingsprovider.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"

#include "../support/logcapture.h"

#include <wyndesktopapp/wynapplication.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// One key of the store, reached through its typed accessors.
struct KeyCase {
    // Serves as the INI key and, with "Changed" added, as the name of the signal that
    // changedSignal() looks up.
    QString key;
    // True when the setter changes a member and the store gets the value at writeSettings(); false
    // when the accessors work on the store directly. everyKey() derives its expected counts from
    // this flag.
    bool cached;
    QVariant defaultValue;
    // Must differ from defaultValue, or everyKey() could not tell a real change from a set that
    // does nothing.
    QVariant otherValue;
    // The accessors have different value types, so both lambdas pass QVariant to let the rows
    // share one list type.
    std::function<QVariant(const SettingsProvider&)> get;
    std::function<void(SettingsProvider&, const QVariant&)> set; // empty for read-only keys
};

// The name is pasted into get_ and set_ and also turned into the key text, so a row cannot pair a
// key with another key's accessors. fromValue<Type> fixes the type inside the variant, so the
// expected and the read value hold the same type. An argument with commas inside braces needs
// parentheses of its own, as in the recentColorsList row, because the preprocessor splits at such
// commas.
#define KEY(name, Type, cached, def, other)                                                                  \
    KeyCase{QStringLiteral(#name), cached, QVariant::fromValue<Type>(def), QVariant::fromValue<Type>(other), \
            [](const SettingsProvider& s) { return QVariant::fromValue<Type>(s.get_##name()); },             \
            [](SettingsProvider& s, const QVariant& v) { s.set_##name(v.value<Type>()); }}
// The nullptr makes set an empty std::function, which everyKey() tests for to take its short path.
// cached is fixed at false, as that path stores a value with setValue() and expects the getter to
// see it at once.
#define READ_ONLY_KEY(name, Type, def, other)                                                                \
    KeyCase{QStringLiteral(#name), false, QVariant::fromValue<Type>(def), QVariant::fromValue<Type>(other),  \
            [](const SettingsProvider& s) { return QVariant::fromValue<Type>(s.get_##name()); }, nullptr}

QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList folders = QStandardPaths::standardLocations(location);
    // first() must not be called on an empty list, so a platform without such a folder gives a
    // null string.
    return folders.isEmpty() ? QString() : folders.first();
}

// Used both as the second value of the format keys and as the content of hand-written files, so it
// mixes cases: bold is present and true, italic is present with its value left as constructed, and
// underline is not marked present. The colour has an alpha of 40, so losing the alpha would show.
CharFormatStruct_v2 sampleFormat()
{
    CharFormatStruct_v2 f;
    f.family = QStringLiteral("Liberation Serif");
    f.hasBold = f.bold = true;
    f.hasItalic = true;
    f.hasPointSize = true;
    f.pointSize = 14.5;
    f.hasColor = true;
    f.color = QColor(10, 20, 30, 40);
    f.hasAlignment = true;
    f.alignment = CharFormatStruct_v2::AlignCenter;
    return f;
}

QPageLayout sampleLayout()
{
    // The margins are all different, so two swapped sides would fail the comparison, and each lies
    // above its minimum (10 over 1, 20 over 2), so QPageLayout has no reason to clamp them.
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40),
                       QPageLayout::Millimeter, QMarginsF(1, 2, 3, 4));
}

const QList<KeyCase>& keyCases()
{
    // Built on the first call, which comes from a test and so after main() has constructed the
    // application. The defaults are computed once at that moment and then stay fixed, even when a
    // later test changes the locale or the language.
    static const QList<KeyCase> cases = {
        KEY(localeName, QString, true, QLocale::system().name(), QStringLiteral("fr_CA")),
        KEY(lastScreen, int, false, 0, 2),
        KEY(updateCheckerEnabled, bool, true, true, false),
        KEY(updateCheckerShowedVersion, QString, false, QString(), QStringLiteral("2.0.1")),
        KEY(registerAsDefaultApp, bool, true, true, false),
        KEY(checkIsNotDefault, bool, false, true, false),
        KEY(lastOpenFilePath, QString, false, firstLocation(QStandardPaths::DesktopLocation), QStringLiteral("/srv/in")),
        KEY(defViewerZoom, Enums::ViewerZoom, true, Enums::Fixed_100, Enums::FitWidth),
        KEY(defViewerLayoutMode, Enums::ViewerLayoutMode, true, Enums::Continuous, Enums::FacingContinuous),
        KEY(autoSave, bool, true, false, true),
        KEY(autoSaveInterval, Enums::AutoSaveInterval, true, Enums::Every_10_mins, Enums::Every_2_mins),
        KEY(lastCreatePageLayout, QPageLayout, false, defaultPageLayout(), sampleLayout()),
        KEY(userName, QString, false, defaultUserName(), QStringLiteral("Ada Lovelace")),
        KEY(recentColorsList, QList<QColor>, false, QList<QColor>(), (QList<QColor>{Qt::red, QColor(1, 2, 3, 4)})),
        KEY(contentCharFormat_v2, CharFormatStruct_v2, false, defaultContentCharFormat(), sampleFormat()),
        KEY(typewriterCharFormat_v2, CharFormatStruct_v2, false, defaultTypewriterCharFormat(), sampleFormat()),
        KEY(defEraserDiameter, int, false, 50, 7),
        KEY(lastOpenImageFilePath, QString, false, firstLocation(QStandardPaths::DocumentsLocation),
            QStringLiteral("/srv/images")),
        READ_ONLY_KEY(highlightForms, bool, true, false),
        READ_ONLY_KEY(highlightRequiredForms, bool, true, false),
        KEY(fontsComboTimingsWasSent, bool, false, false, true),
        KEY(introOverlayWasShowed, bool, false, false, true),
    };
    return cases;
}

// Returns a reference into the static list, so it stays valid after the call.
const KeyCase& keyCase(const QString& key)
{
    for (const KeyCase& c : keyCases())
        if (c.key == key)
            return c;
    // Stops the whole run, because a key without a row is a mistake in the test data. qFatal()
    // does not return, so no value is needed after the loop.
    qFatal("no such key");
}

// Finds the signal by name, because its argument type differs from key to key. An empty result
// means that there is no such signal, and the caller must check for it before making a spy.
QByteArray changedSignal(const QObject& object, const QString& key)
{
    const QMetaObject* meta = object.metaObject();
    // Starts at 0 and not at methodOffset(), so signals inherited from a base class are found too.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Compares the bare name without arguments: for autoSave the match is "autoSaveChanged".
        if (m.methodType() == QMetaMethod::Signal && m.name() == (key + QStringLiteral("Changed")).toLatin1())
            return QByteArray::number(QSIGNAL_CODE) + m.methodSignature();
    }
    return QByteArray();
}

// The stored form QSettings reads: a variant naming the type, then the value's stream bytes, every byte
// written as \xNN.
QString storedVariant(const char* typeName, const std::function<void(QDataStream&)>& writeValue)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // QSettings streams its @Variant values in the Qt 4.0 format, so the bytes must be written in
    // that version to be read back.
    s.setVersion(QDataStream::Qt_4_0);
    // The number becomes four bytes, high byte first, so the text starts with \x00\x00\x00\x7f;
    // the length and characters of the type name follow.
    s << quint32(127) << typeName; // a user type, by name
    writeValue(s);
    QString text = QStringLiteral("@Variant(");
    // Plain characters are escaped too, because QSettings takes hex digits that follow an escape
    // as part of it. A byte 0x0a followed by a raw "b" would be read as one longer number.
    for (char c : bytes)
        text += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return text + QLatin1Char(')');
}

// The order of the fields is the stored format and must match what the reader of
// CharFormatStruct_v2 expects. The version comes first, so a test can write an unknown one in
// front of otherwise good data.
void writeFormat(QDataStream& s, qint32 version, const CharFormatStruct_v2& f)
{
    s << version << f.family << f.hasBold << f.bold << f.hasItalic << f.italic << f.hasUnderline << f.underline
      << f.hasPointSize << f.pointSize << f.hasColor << f.color << f.hasAlignment << f.alignment;
}

} // namespace

// Every application and framework key: defaults, change signals, the file and its stored forms.
class TestSettingsProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before the first provider is made, as the stored variants name their types and the
        // reader has to find those names.
        registerSettingsTypes();
        // Mutes debug output for the first case as well; after that the test framework calls
        // cleanup() behind each case.
        cleanup();
    }
    // Runs before each test function and each data row, so m_case starts at 1 and a row never
    // shares its folder with another. The folder has to exist before writeIni() opens a file in
    // it.
    void init() { QVERIFY(QDir(m_dir.path()).mkpath(QString::number(++m_case))); }
    // Undoes the filter rules set by the log tests. It also runs after a case that failed
    // half-way, so the rules cannot leak into the next one.
    void cleanup() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void everyKey_data();
    void everyKey();
    void firstReadIsSilent();
    void freshFile();
    void handWrittenFile_data();
    void handWrittenFile();
    void logLines();
    void firstRunFlag();
    void defaultFormats();
    void defaultFontFollowsTheInterfaceLanguage();

private:
    // A new file per case: QSettings caches a file it has parsed while its size and time look unchanged.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("%1/wynpdfeditor.ini").arg(m_case)); }
    // The file is closed when the function ends, so the text is on disk before the caller makes a
    // provider. QVERIFY here returns from this function and not from the test that called it.
    void writeIni(const QString& text) const
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Owns the folders of all the cases and removes them when the test object is destroyed at the
    // end of main().
    QTemporaryDir m_dir;
    int m_case = 0;
};

void TestSettingsProvider::everyKey_data()
{
    QTest::addColumn<QString>("key");
    for (const KeyCase& c : keyCases())
        QTest::newRow(qPrintable(c.key)) << c.key;
}

// Takes one key through its life: default, change, repeated set, store, and reading back by a
// second provider. For the direct key lastScreen the signal count goes 1, 2, 2 (set 0, set 2, set
// 2 again); for the cached key autoSave it goes 0, 1, 1.
void TestSettingsProvider::everyKey()
{
    QFETCH(QString, key);
    const KeyCase& c = keyCase(key);
    QFile::remove(iniPath());
    {
        // The inner scope destroys this provider before the second one is made, so the last check
        // reads what the file holds and not a member.
        SettingsProvider settings(iniPath(), QSettings::IniFormat);
        QCOMPARE(c.get(settings), c.defaultValue);
        if (!c.set) {
            // Nothing in the program writes these; a stored value is read.
            settings.setValue(key, c.otherValue);
            QCOMPARE(c.get(settings), c.otherValue);
            return;
        }
        const QByteArray signal = changedSignal(settings, key);
        // Without this check a missing signal would only show up as wrong counts further down.
        QVERIFY(!signal.isEmpty());
        QSignalSpy spy(&settings, signal.constData());

        // A cached key equal to its member does nothing; a direct key writes when the store lacks it.
        c.set(settings, c.defaultValue);
        const int afterDefault = c.cached ? 0 : 1;
        QCOMPARE(spy.size(), afterDefault);
        c.set(settings, c.otherValue);
        QCOMPARE(spy.size(), afterDefault + 1);
        QCOMPARE(spy.last().at(0), c.otherValue);
        c.set(settings, c.otherValue);
        QCOMPARE(spy.size(), afterDefault + 1);
        QCOMPARE(c.get(settings), c.otherValue);

        settings.sync();
        // A separate QSettings looks at the file: a direct key is there already, a cached key is
        // still just a member. After writeSettings() below, both kinds must be present.
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).contains(key), !c.cached);
        settings.writeSettings();
        settings.sync();
        QVERIFY(QSettings(iniPath(), QSettings::IniFormat).contains(key));
    }
    SettingsProvider again(iniPath(), QSettings::IniFormat);
    QCOMPARE(c.get(again), c.otherValue);
}

void TestSettingsProvider::firstReadIsSilent()
{
    writeIni(QStringLiteral("[General]\nautoSave=true\nlocaleName=fr_CA\ndefViewerZoom=FitPage\n"));
    // Set up before the provider is made, because the lines wanted here are logged while it reads
    // the file for the first time.
    LogCapture log;
    QLoggingCategory::setFilterRules(QStringLiteral("wyn.settings.debug=true"));
    SettingsProvider settings(iniPath(), QSettings::IniFormat);
    QVERIFY(!settings.signalsBlocked());
    QCOMPARE(settings.get_autoSave(), true);
    QCOMPARE(settings.get_defViewerZoom(), Enums::FitPage);
    const QStringList lines = log.texts(QStringLiteral("wyn.settings"));
    const int blocked = lines.indexOf(QStringLiteral("First read, block signals"));
    QVERIFY(blocked >= 0);
    // indexOf() gives -1 for a missing line, so this fails both when the change was not logged and
    // when it was logged before the signals were blocked.
    QVERIFY(lines.indexOf(QStringLiteral("Set \"autoSave\" prev: false new: true")) > blocked);

    // After the first read, a changed file read again is announced.
    QSignalSpy spy(&settings, &SettingsProvider::autoSaveChanged);
    settings.readSettings();
    QCOMPARE(spy.size(), 0);
    // Goes round the setter: the store now holds false while the member is still true, which is
    // the difference readSettings() must notice and announce once.
    settings.setValue(QStringLiteral("autoSave"), false);
    settings.readSettings();
    QCOMPARE(spy.size(), 1);
}

void TestSettingsProvider::freshFile()
{
    QFile::remove(iniPath());
    {
        SettingsProvider settings(iniPath(), QSettings::IniFormat);
        const QPageLayout layout = settings.get_lastCreatePageLayout();
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.units(), QPageLayout::Point);
        QCOMPARE(layout.margins(), QMarginsF());
        QCOMPARE(settings.get_userName(), defaultUserName());
        QVERIFY(!defaultUserName().isEmpty());
        // Writes the cached keys. The direct keys read above must not appear in the file, since
        // reading a default does not store it.
        settings.writeSettings();
    }
    QSettings raw(iniPath(), QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    // The seven cached keys of the table plus the first-run flag. The sort is case-sensitive, so
    // "FirstRun" comes before the lower-case names.
    QCOMPARE(keys, (QStringList{"FirstRun", "autoSave", "autoSaveInterval", "defViewerLayoutMode", "defViewerZoom",
                                "localeName", "registerAsDefaultApp", "updateCheckerEnabled"}));
    // The provider above has gone out of scope, and instance() must no longer point to it.
    QCOMPARE(SettingsProvider::instance(), nullptr);
}

void TestSettingsProvider::handWrittenFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // as the file holds it; null: the key is missing
    QTest::addColumn<QVariant>("expected");

    // Builds the stored form of the enum from its number, so a row can use a value such as -3 for
    // FitWidth.
    const auto zoom = [](qint32 v) {
        return storedVariant("Enums::ViewerZoom", [v](QDataStream& s) { s << v; });
    };
    // The order is page size, its units, orientation, margins, their units, minimum margins. 148
    // by 210 millimetres is A5, which is why the row below expects that page size.
    const QString layout = storedVariant("QPageLayout", [](QDataStream& s) {
        s << QSizeF(148, 210) << qint32(QPageSize::Millimeter) << qint32(QPageLayout::Landscape)
          << QMarginsF(5, 6, 7, 8) << qint32(QPageLayout::Millimeter) << QMarginsF(1, 1, 1, 1);
    });
    // A list is stored as its count followed by the elements, here 2 and two colours.
    const QString colors = storedVariant("QList<QColor>", [](QDataStream& s) {
        s << quint32(2) << QColor(Qt::red) << QColor(0, 0, 255, 128);
    });
    const CharFormatStruct_v2 format = sampleFormat();
    const auto charFormat = [format](qint32 version) {
        return storedVariant("CharFormatStruct_v2", [=](QDataStream& s) { writeFormat(s, version, format); });
    };

    QTest::newRow("int") << "defEraserDiameter" << "12" << QVariant(12);
    // Text that fails to convert gives 0, while a value of a type that cannot become an int gives
    // the default of 50, as the next row shows.
    QTest::newRow("int from text that is no number") << "defEraserDiameter" << "abc" << QVariant(0);
    QTest::newRow("int from another registered type") << "defEraserDiameter" << layout << QVariant(50);
    QTest::newRow("bool false") << "updateCheckerEnabled" << "false" << QVariant(false);
    QTest::newRow("bool missing") << "updateCheckerEnabled" << QString() << QVariant(true);
    QTest::newRow("string") << "userName" << "Grace" << QVariant(QStringLiteral("Grace"));
    QTest::newRow("string from a colour list") << "userName" << colors << QVariant(defaultUserName());
    QTest::newRow("enum stored form") << "defViewerZoom" << zoom(-3) << QVariant::fromValue(Enums::FitWidth);
    QTest::newRow("enum by key name") << "defViewerZoom" << "Fixed_200" << QVariant::fromValue(Enums::Fixed_200);
    QTest::newRow("enum by number") << "defViewerZoom" << "50" << QVariant::fromValue(Enums::Fixed_50);
    // Yields the enum value 0 and not the default Fixed_100, in line with the int rows.
    QTest::newRow("enum from nonsense") << "defViewerZoom" << "abc" << QVariant::fromValue(Enums::ViewerZoom(0));
    QTest::newRow("page layout")
        << "lastCreatePageLayout" << layout
        << QVariant::fromValue(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(5, 6, 7, 8),
                                           QPageLayout::Millimeter, QMarginsF(1, 1, 1, 1)));
    // A damaged layout reads as the default, not as a layout of no size.
    const QVariant a4 = QVariant::fromValue(defaultPageLayout());
    QTest::newRow("page layout cut short")
        << "lastCreatePageLayout"
        << storedVariant("QPageLayout", [](QDataStream& s) { s << QSizeF(148, 210) << qint32(QPageSize::Millimeter); })
        << a4;
    QTest::newRow("page layout of unknown units")
        << "lastCreatePageLayout" << storedVariant("QPageLayout", [](QDataStream& s) {
               s << QSizeF(148, 210) << qint32(77) << qint32(QPageLayout::Portrait) << QMarginsF()
                 << qint32(QPageLayout::Point) << QMarginsF();
           })
        << a4;
    QTest::newRow("page layout of no size")
        << "lastCreatePageLayout" << storedVariant("QPageLayout", [](QDataStream& s) {
               s << QSizeF(0, 0) << qint32(QPageSize::Point) << qint32(QPageLayout::Portrait) << QMarginsF()
                 << qint32(QPageLayout::Point) << QMarginsF();
           })
        << a4;
    QTest::newRow("colour list") << "recentColorsList" << colors
                                 << QVariant::fromValue(QList<QColor>{Qt::red, QColor(0, 0, 255, 128)});
    QTest::newRow("colour list from text") << "recentColorsList" << "red" << QVariant::fromValue(QList<QColor>());
    QTest::newRow("char format") << "contentCharFormat_v2" << charFormat(2) << QVariant::fromValue(format);
    // A format of an unknown version reads as an empty format, not as the default.
    QTest::newRow("char format of version 3")
        << "contentCharFormat_v2" << charFormat(3) << QVariant::fromValue(CharFormatStruct_v2());
}

void TestSettingsProvider::handWrittenFile()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);
    // The two-argument arg() fills both places in one pass, so a percent sign in the stored text
    // is not taken for a placeholder.
    writeIni(stored.isNull() ? QStringLiteral("[General]\n")
                             : QStringLiteral("[General]\n%1=%2\n").arg(key, stored));
    // Has to come before the provider reads the value. It is limited to this row because an
    // announced message that never arrives fails the test.
    if (qstrcmp(QTest::currentDataTag(), "char format of version 3") == 0)
        QTest::ignoreMessage(QtWarningMsg, "Invalid version when deserializing CharFormatStruct");
    SettingsProvider settings(iniPath(), QSettings::IniFormat);
    QCOMPARE(keyCase(key).get(settings), expected);
}

void TestSettingsProvider::logLines()
{
    QFile::remove(iniPath());
    SettingsProvider settings(iniPath(), QSettings::IniFormat);
    // Starts after the constructor, so the lines of the first read are not among those compared.
    LogCapture log;
    QLoggingCategory::setFilterRules(QStringLiteral("wyn.settings.debug=true"));
    settings.set_lastScreen(2);
    settings.set_lastScreen(2);
    settings.get_lastScreen();
    settings.set_defViewerZoom(Enums::Fixed_50);
    settings.write_defViewerZoom();
    // Five calls give four lines, as the second set_lastScreen(2) changes nothing and logs
    // nothing. The direct key logs a write at once; the cached one logs the change of its member
    // first and the write when asked.
    QCOMPARE(log.texts(QStringLiteral("wyn.settings")),
             (QStringList{"Write \"lastScreen\" set 2 as QVariant(int, 2)",
                          "Read \"lastScreen\" got value 2 from QVariant(int, 2)",
                          "Set \"defViewerZoom\" prev: Enums::Fixed_100 new: Enums::Fixed_50",
                          "Write \"defViewerZoom\" set Enums::Fixed_50 as QVariant(Enums::ViewerZoom, \"Fixed_50\")"}));
}

// The flag must outlast the provider without a call to writeSettings(): a missing file counts as a
// first run, and a second provider on the same path does not.
void TestSettingsProvider::firstRunFlag()
{
    QFile::remove(iniPath());
    {
        SettingsProvider settings(iniPath(), QSettings::IniFormat);
        QVERIFY(settings.isFirstRun());
        QCOMPARE(SettingsProvider::instance(), &settings);
    }
    SettingsProvider settings(iniPath(), QSettings::IniFormat);
    QVERIFY(!settings.isFirstRun());
}

void TestSettingsProvider::defaultFormats()
{
    const CharFormatStruct_v2 content = defaultContentCharFormat();
    const CharFormatStruct_v2 typewriter = defaultTypewriterCharFormat();
    QVERIFY(content.hasPointSize && qFuzzyCompare(content.pointSize, 11.0));
    QCOMPARE(content.color, QColor(Qt::black));
    // The alignment field is a qint32, and QCOMPARE needs the same type on both sides, hence the
    // cast.
    QCOMPARE(content.alignment, qint32(CharFormatStruct_v2::AlignUndefined));
    QVERIFY(content.hasAlignment && !content.hasUnderline);
    QCOMPARE(typewriter.color, QColor(Qt::red));
    QCOMPARE(typewriter.alignment, qint32(CharFormatStruct_v2::AlignLeft));
    // Present but switched off, which differs from the content format, where underline is not
    // present at all.
    QVERIFY(typewriter.hasUnderline && !typewriter.underline);
    QVERIFY(content != typewriter);
}

// Sets the system locale and the interface language against each other, Japanese against German,
// and checks that the default formats take their font from the interface language.
void TestSettingsProvider::defaultFontFollowsTheInterfaceLanguage()
{
    // The engine has to know its folder before init() loads it.
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    QCOMPARE(SX::init().code, 0);
    // Unloads the engine on each way out of the test, as a failed check or a skip returns early.
    struct Unload {
        ~Unload() { SX::unload(); }
    } unload;
    SX::FontsHelper* fonts = SX::sdkFontsHelper();
    QVERIFY(fonts);
    // German has no default font of its own: the English one.
    const SX::FontsHelper::FontInfo german = fonts->defaultFontInfo(QLocale(QStringLiteral("de")), false);
    const SX::FontsHelper::FontInfo japanese = fonts->defaultFontInfo(QLocale(QStringLiteral("ja_JP")), false);
    // With the same font for both languages the comparison below would pass whichever one was
    // followed, so it would prove nothing.
    if (german.displayName == japanese.displayName)
        QSKIP("no Japanese font of its own is installed");

    // A German interface on a Japanese system.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    WynApplication::instance()->setupTranslator(QStringLiteral("settingsfixture"));
    const bool applied = WynApplication::instance()->applyLanguage(QStringLiteral("de_DE"));
    const CharFormatStruct_v2 content = defaultContentCharFormat();
    const CharFormatStruct_v2 typewriter = defaultTypewriterCharFormat();
    // Restored before the first check, because a failing one returns at once and would leave the
    // Japanese locale to later code.
    QLocale::setDefault(saved);
    QVERIFY(applied);
    QCOMPARE(content.family, german.displayName);
    QCOMPARE(typewriter.family, german.displayName);
    QVERIFY(content.hasBold && !content.bold);
}

// The framework's application, for its translator.
class TestApplication : public WynApplication {
public:
    using WynApplication::WynApplication;
    // The overrides do as little as they can: the application is wanted for its translator, so it
    // gets no style and no user interface.
    bool init() override { return true; }
    WynStyle* createStyle() override { return nullptr; }

protected:
    WynUi* createUi() override { return nullptr; }
};

int main(int argc, char* argv[])
{
    // Made before the test object, so it outlives it and exists when the first test asks for
    // default formats or fonts.
    TestApplication app(argc, argv);
    TestSettingsProvider test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsprovider.moc"
