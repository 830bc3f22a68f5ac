// The font catalogue over a made-up font list and resolver, and the font list itself over a
// small folder of real fonts.

#include "sxfakes.h"
#include "sxfontshelper.h"
#include "sxglobal.h"

#include "dwrite/dwfactory.h"

#include <QtTest>

#include <map>
#include <string>

using FontInfo = SX::FontsHelper::FontInfo;
using FontFlags = SX::FontsHelper::FontFlags;

namespace {

// A resolver that knows some names and, when it accepts them, the substitutions it is taught.
class FakeResolver final : public Fakes::Counted<SX::IAppSettings> {
public:
    struct Answer {
        std::wstring family;
        int weight, style, stretch;
    };

    void know(const QString& name, const QString& family, int weight, int style, int stretch)
    {
        known[name.toStdWString()] = {family.toStdWString(), weight, style, stretch};
    }

    void set_FontOptions(unsigned options) override { optionCalls << options; }
    const wchar_t* GetSystemFont(const wchar_t* name, int* weight, int* style, int* stretch) override
    {
        const auto it = known.find(name);
        if (it == known.end())
            return nullptr;
        *weight = it->second.weight;
        *style = it->second.style;
        *stretch = it->second.stretch;
        return it->second.family.c_str();
    }
    void AddSystemFontSubst(const wchar_t* name, const wchar_t* family, int weight, int style, int stretch) override
    {
        substs << QStringLiteral("%1=%2;%3;%4;%5")
                      .arg(QString::fromWCharArray(name), QString::fromWCharArray(family))
                      .arg(weight)
                      .arg(style)
                      .arg(stretch);
        if (acceptSubsts)
            known[name] = {family, weight, style, stretch};
    }
    unsigned get_FontOptions() override { return 0; }
    const wchar_t* FindFontSubstitution(const wchar_t*) override { return nullptr; }
    unsigned get_SubstitutionCount() override { return 0; }
    void GetSubstitution(unsigned, SX::IString**, SX::IString**, unsigned*) override {}
    unsigned short get_FamilyNameCodePage() override { return 1252; }
    void set_FamilyNameCodePage(unsigned short) override {}

    std::map<std::wstring, Answer> known;
    bool acceptSubsts = true;
    QStringList substs;
    QList<unsigned> optionCalls;
};

struct Face {
    QString psName;
    QString win32Family;
    int weight = 400;
    int style = 0;
    int stretch = 5;
    QString sample;
};

DWStrings strings(const QVector<QPair<QString, QString>>& entries)
{
    return DWStrings(entries);
}

DWStrings english(const QString& text)
{
    return strings({{QStringLiteral("en-US"), text}});
}

// A face read from nowhere: its name table is given.
DWFont fakeFont(const Face& f)
{
    auto record = std::make_shared<DWFaceRecord>();
    record->weight = f.weight;
    record->style = f.style;
    record->stretch = f.stretch;
    record->namesRead = true;
    record->names.insert(6, english(f.psName));
    record->names.insert(1, english(f.win32Family));
    if (!f.sample.isEmpty())
        record->names.insert(19, english(f.sample));
    return DWFont(record);
}

DWFamily fakeFamily(const QString& name, const QVector<Face>& faces)
{
    QVector<DWFont> fonts;
    for (const Face& f : faces)
        fonts << fakeFont(f);
    return DWFamily(english(name), fonts);
}

std::unique_ptr<DWFactory> fakeFactory(const QVector<DWFamily>& families)
{
    return std::make_unique<DWFactory>(DWFamiliesList(families));
}

QVector<Face> fourFaces(const QString& family, const QString& ps)
{
    return {{ps + "-Regular", family, 400, 0, 5, QString()},
            {ps + "-Bold", family, 700, 0, 5, QString()},
            {ps + "-Italic", family, 400, 2, 5, QString()},
            {ps + "-BoldItalic", family, 700, 2, 5, QString()}};
}

QString fontsFolder(const char* file)
{
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation2/",
                            "/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/opentype/noto/"}) {
        const QString path = QLatin1String(dir) + QLatin1String(file);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

} // namespace

class TestSxFontsHelper : public QObject {
    Q_OBJECT

private slots:
    void facesAndTheEngine_data();
    void facesAndTheEngine();
    void duplicatePsNameKeepsTheFirst();
    void familyFlagsOfAFourFaceFamily();
    void standardNames();
    void comboListSortedByCodeUnits();
    void textForms_data();
    void textForms();
    void qFontOfAnEntry();
    void realFontFolder();
    void missingFontFile();
    void stringsRules();
};

void TestSxFontsHelper::facesAndTheEngine_data()
{
    QTest::addColumn<bool>("known");          // the engine knows the PostScript name
    QTest::addColumn<bool>("accepts");        // it takes substitutions
    QTest::addColumn<QString>("psName");
    QTest::addColumn<QStringList>("substs");  // what the catalogue teaches it
    QTest::addColumn<QString>("localFamily");
    QTest::addColumn<QString>("flags");

    QTest::newRow("known face teaches nothing")
        << true << true << "Zeta-Bold" << QStringList() << "Engine Zeta" << "(600, 0, 5)";
    QTest::newRow("unknown face is taught its family")
        << false << true << "Zeta-Bold" << QStringList{"Zeta-Bold=Zeta Family;700;0;3"} << "Zeta Family"
        << "(700, 0, 3)";
    QTest::newRow("unresolvable, bold italic guessed")
        << false << false << "Zeta-BoldItalic" << QStringList{"Zeta-BoldItalic=Zeta Family;700;0;3"} << ""
        << "(700, 2, 5)";
    QTest::newRow("unresolvable, oblique guessed")
        << false << false << "Zeta-BoldOblique" << QStringList{"Zeta-BoldOblique=Zeta Family;700;0;3"} << ""
        << "(700, 1, 5)";
    QTest::newRow("unresolvable, condensed guessed")
        << false << false << "ZetaCondensed" << QStringList{"ZetaCondensed=Zeta Family;700;0;3"} << ""
        << "(400, 0, 3)";
    QTest::newRow("unresolvable, lower-case bold is no guess")
        << false << false << "Zeta-bold" << QStringList{"Zeta-bold=Zeta Family;700;0;3"} << "" << "(400, 0, 5)";
}

void TestSxFontsHelper::facesAndTheEngine()
{
    QFETCH(bool, known);
    QFETCH(bool, accepts);
    QFETCH(QString, psName);
    QFETCH(QStringList, substs);
    QFETCH(QString, localFamily);
    QFETCH(QString, flags);

    FakeResolver resolver;
    resolver.acceptSubsts = accepts;
    if (known)
        resolver.know(psName, QStringLiteral("Engine Zeta"), 600, 0, 5);
    if (localFamily.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("IAppSettings::GetSystemFont() returned no family even after "
                                                       "addExistingSysFontSubst(). PS: %1, LF:Zeta Family, "
                                                       "DN: Zeta Win, F: (700, 0, 3)")
                                            .arg(psName)));
    SX::FontsHelper catalogue(&resolver, fakeFactory({fakeFamily(
                                             QStringLiteral("Zeta Family"),
                                             {{psName, QStringLiteral("Zeta Win"), 700, 0, 3, QStringLiteral("Abc")}})}));

    QCOMPARE(resolver.optionCalls, QList<unsigned>{0u});
    QCOMPARE(resolver.substs, substs);
    const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
    QCOMPARE(byPs.size(), 1);
    const FontInfo info = byPs.value(psName);
    QCOMPARE(info.localFamily, localFamily);
    QCOMPARE(FontFlags::toString(info.flags), flags);
    // Listed under its display name whatever the engine said; an empty local family is a key too.
    QCOMPARE(info.displayName, QStringLiteral("Zeta Win"));
    QVERIFY(info.isLocal);
    QCOMPARE(info.sampleText, QStringLiteral("Abc"));
    QCOMPARE(catalogue.localFamilyMap().count(localFamily), 1);
    QCOMPARE(catalogue.displayNameMap().count(QStringLiteral("Zeta Win")), 1);
    QCOMPARE(catalogue.uiComboFonts().size(), 1);
    QCOMPARE(info.isValid(), !localFamily.isEmpty());
}

void TestSxFontsHelper::duplicatePsNameKeepsTheFirst()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
    FakeResolver resolver;
    resolver.know(QStringLiteral("Twin"), QStringLiteral("Twin Engine"), 400, 0, 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    QTest::ignoreMessage(QtDebugMsg, "PS name duplicate!");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^    existing: FontInfo\\(PS: Twin, .*DN: First")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^    new:      FontInfo\\(PS: Twin, .*DN: Second")));
    SX::FontsHelper catalogue(&resolver,
                              fakeFactory({fakeFamily(QStringLiteral("A"), {{"Twin", "First", 400, 0, 5, ""}}),
                                           fakeFamily(QStringLiteral("B"), {{"Twin", "Second", 400, 0, 5, ""}})}));
    QCOMPARE(catalogue.psNameMap().value(QStringLiteral("Twin")).displayName, QStringLiteral("First"));
    QCOMPARE(catalogue.localFamilyMap().count(QStringLiteral("Twin Engine")), 2);
    QCOMPARE(catalogue.displayNameMap().count(QStringLiteral("First")), 1);
    QCOMPARE(catalogue.displayNameMap().count(QStringLiteral("Second")), 1);
}

void TestSxFontsHelper::familyFlagsOfAFourFaceFamily()
{
    FakeResolver resolver;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    SX::FontsHelper catalogue(&resolver, fakeFactory({fakeFamily(QStringLiteral("Quad"), fourFaces("Quad", "Quad")),
                                                      fakeFamily(QStringLiteral("Solo"), {{"Solo", "Solo", 300, 0, 5, ""}})}));
    const QSet<quint32> family = {FontFlags::pack(400, 0, 5), FontFlags::pack(700, 0, 5), FontFlags::pack(400, 2, 5),
                                  FontFlags::pack(700, 2, 5)};
    const QList<FontInfo> quad = catalogue.displayNameMap().values(QStringLiteral("Quad"));
    QCOMPARE(quad.size(), 4);
    for (const FontInfo& info : quad) {
        QCOMPARE(info.familyFlags, family);
        QVERIFY(info.canToggleBold());
        QVERIFY(info.canToggleItalic());
    }
    const FontInfo solo = catalogue.psNameMap().value(QStringLiteral("Solo"));
    QCOMPARE(solo.familyFlags, QSet<quint32>{FontFlags::pack(300, 0, 5)});
    QVERIFY(!solo.canToggleBold());
    // The most recently added face of a name answers a plain lookup.
    QCOMPARE(catalogue.displayNameMap().value(QStringLiteral("Quad")).psName, QStringLiteral("Quad-BoldItalic"));
}

void TestSxFontsHelper::standardNames()
{
    FakeResolver resolver;
    resolver.know(QStringLiteral("Helvetica-Bold"), QStringLiteral("Sans Engine"), 700, 0, 5);
    resolver.know(QStringLiteral("Times-Italic"), QStringLiteral("Serif Engine"), 400, 2, 5);
    // The 29 the engine cannot resolve are dropped, each with a warning.
    QTest::ignoreMessage(QtWarningMsg, "Failed add predefined psName \"Arial\" , local family not found");
    for (int i = 0; i < 28; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    SX::FontsHelper catalogue(&resolver, fakeFactory({}));
    const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
    QCOMPARE(byPs.keys(), (QStringList{"Helvetica-Bold", "Times-Italic"}));
    const FontInfo helv = byPs.value(QStringLiteral("Helvetica-Bold"));
    QCOMPARE(helv.displayName, QStringLiteral("Sans Engine"));
    QCOMPARE(helv.localFamily, QStringLiteral("Sans Engine"));
    QVERIFY(!helv.isLocal);
    QCOMPARE(helv.flags, FontFlags::pack(700, 0, 5));
    QVERIFY(resolver.substs.isEmpty());
}

void TestSxFontsHelper::comboListSortedByCodeUnits()
{
    FakeResolver resolver;
    // The standard name answers "Alpha" bold: inserted after the installed faces, it draws the entry.
    resolver.know(QStringLiteral("Helvetica"), QStringLiteral("Alpha"), 700, 0, 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    for (int i = 0; i < 29; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    QVector<DWFamily> families;
    families << fakeFamily(QStringLiteral("beta"), {{"beta", "beta", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("Zulu"), {{"Zulu", "Zulu", 400, 0, 5, "Zz"}})
             << fakeFamily(QStringLiteral("\u00c4rger"), {{"Aerger", "\u00c4rger", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("alpha"), {{"alpha", "alpha", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("Alpha"), {{"Alpha-Regular", "Alpha", 400, 0, 5, ""},
                                                     {"Alpha-Italic", "Alpha", 400, 2, 5, ""}});
    for (const DWFamily& f : families)
        for (const DWFont& font : f.fonts())
            resolver.know(font.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).best(),
                          font.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).best(), font.weight(),
                          font.style(), font.stretch());
    SX::FontsHelper catalogue(&resolver, fakeFactory(families));

    QStringList names;
    for (const SX::FontsHelper::UiComboFont& entry : catalogue.uiComboFonts())
        names << entry.displayName;
    QCOMPARE(names, (QStringList{"Alpha", "Zulu", "alpha", "beta", "\u00c4rger"}));
    const SX::FontsHelper::UiComboFont alpha = catalogue.uiComboFonts().first();
    QCOMPARE(alpha.font.family(), QStringLiteral("Alpha"));
    QCOMPARE(alpha.font.weight(), int(QFont::Bold));
    QCOMPARE(alpha.font.pointSizeF(), 12.0);
    QCOMPARE(catalogue.uiComboFonts().at(1).sampleText, QStringLiteral("Zz"));
    // Installed faces and the standard name share the display name and so their flags.
    QCOMPARE(catalogue.displayNameMap().count(QStringLiteral("Alpha")), 3);
    QCOMPARE(catalogue.psNameMap().value(QStringLiteral("Alpha-Italic")).familyFlags.size(), 3);
}

void TestSxFontsHelper::textForms_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << quint32(FontFlags::unknown) << "(400, 0, 5)";
    QTest::newRow("bit 15") << quint32(0x8508) << "(400, 0, 5, 1)";
    QTest::newRow("bold italic condensed") << FontFlags::pack(700, 2, 3) << "(700, 2, 3)";
    QTest::newRow("weight rounded down") << FontFlags::pack(450, 0, 5) << "(400, 0, 5)";
}

void TestSxFontsHelper::textForms()
{
    QFETCH(quint32, flags);
    QFETCH(QString, text);
    QCOMPARE(FontFlags::toString(flags), text);

    FontInfo info;
    info.psName = QStringLiteral("P");
    info.localFamily = QStringLiteral("L");
    info.displayName = QStringLiteral("D");
    info.flags = flags;
    info.familyFlags = {flags};
    QCOMPARE(info.toString(), QStringLiteral("FontInfo(PS: P, LF: L, DN: D, F: %1, OF: QSet(%2))").arg(text).arg(flags));
}

void TestSxFontsHelper::qFontOfAnEntry()
{
    FontInfo info;
    info.localFamily = QStringLiteral("Some Family");
    info.flags = 0x50E;
    const QFont font = info.toQFont(10.5);
    QCOMPARE(font.family(), QStringLiteral("Some Family"));
    QCOMPARE(font.pointSizeF(), 10.5);
    QCOMPARE(font.weight(), int(QFont::Bold));
    QCOMPARE(font.stretch(), 100);
    QVERIFY(!font.italic());
    QVERIFY(FontInfo().toQFont(12).family().isEmpty());
}

void TestSxFontsHelper::realFontFolder()
{
    const QStringList files = {fontsFolder("DejaVuSans.ttf"), fontsFolder("DejaVuSans-Bold.ttf"),
                               fontsFolder("DejaVuSansCondensed.ttf"), fontsFolder("LiberationSerif-Regular.ttf"),
                               fontsFolder("NotoSansCJK-Regular.ttc")};
    if (files.contains(QString()))
        QSKIP("the fonts of scripts/install-deps.sh are not installed");
    DWFactory factory;
    const DWFamiliesList list = factory.loadCustomFonts(files);

    QMap<QString, const DWFamily*> byName;
    for (const DWFamily& family : list.families())
        byName.insert(family.familyName(), &family);
    QVERIFY2(byName.contains(QStringLiteral("DejaVu Sans")), qPrintable(byName.keys().join(", ")));
    QVERIFY(byName.contains(QStringLiteral("Liberation Serif")));
    QVERIFY(byName.contains(QStringLiteral("Noto Sans CJK JP")));
    QVERIFY(!list.families().isEmpty());
    // Nothing else than these files.
    for (const DWFamily& family : list.families())
        for (const DWFont& font : family.fonts())
            QVERIFY(files.contains(font.face()->file));

    // Faces by weight, stretch and style; their strings from the name table.
    const DWFamily& dejavu = *byName.value(QStringLiteral("DejaVu Sans"));
    QStringList ps;
    QList<int> weights;
    QList<int> stretches;
    for (const DWFont& font : dejavu.fonts()) {
        ps << font.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).best();
        weights << font.weight();
        stretches << font.stretch();
    }
    QCOMPARE(ps, (QStringList{"DejaVuSansCondensed", "DejaVuSans", "DejaVuSans-Bold"}));
    QCOMPARE(weights, (QList<int>{400, 400, 700}));
    QCOMPARE(stretches, (QList<int>{4, 5, 5}));
    const DWFont& book = dejavu.fonts().at(1);
    QCOMPARE(book.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).enUs(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(dejavu.fonts().at(0).info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).enUs(),
             QStringLiteral("DejaVu Sans Condensed"));
    QCOMPARE(book.info(DWRITE_INFORMATIONAL_STRING_FULL_NAME).enUs(), QStringLiteral("DejaVu Sans"));
    QVERIFY(book.info(DWRITE_INFORMATIONAL_STRING_SUPPORTED_SCRIPT_LANGUAGE_TAG).isEmpty());
    QVERIFY(!book.isSymbolFont());
    QVERIFY(!book.isSimulated());

    // A CJK face carries its names in its own locales, keys lower-cased.
    const DWFamily& cjk = *byName.value(QStringLiteral("Noto Sans CJK JP"));
    for (const QString& locale : cjk.names().map().keys())
        QCOMPARE(locale, locale.toLower());
    const DWFont& jp = cjk.fonts().first();
    QCOMPARE(jp.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).best(), QStringLiteral("NotoSansCJKjp-Regular"));
    const DWStrings jpFamily = jp.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES);
    QCOMPARE(jpFamily.best(), QStringLiteral("Noto Sans CJK JP"));
    QVERIFY2(jpFamily.map().keys().contains(QStringLiteral("ja-jp")), qPrintable(jpFamily.map().keys().join(",")));

    QVERIFY(list.hasFamily(QStringLiteral("dejavu sans")));
    QVERIFY(!list.hasFamily(QStringLiteral("DejaVu Serif")));

    // The catalogue over the real engine and these fonts.
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    QCOMPARE(SX::init().code, 0);
    {
        SX::FontsHelper catalogue(SX::sdkAppSettings(), std::make_unique<DWFactory>(list));
        const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
        const FontInfo bold = byPs.value(QStringLiteral("DejaVuSans-Bold"));
        QCOMPARE(bold.localFamily, QStringLiteral("DejaVu Sans"));
        QCOMPARE(bold.displayName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(bold.flags, FontFlags::pack(700, 0, 5));
        QVERIFY(bold.isLocal);
        QVERIFY(bold.isValid());
        QCOMPARE(bold.familyFlags, (QSet<quint32>{FontFlags::pack(400, 0, 5), FontFlags::pack(700, 0, 5)}));
        const FontInfo condensed = byPs.value(QStringLiteral("DejaVuSansCondensed"));
        QCOMPARE(condensed.displayName, QStringLiteral("DejaVu Sans Condensed"));
        QCOMPARE(condensed.flags, FontFlags::pack(400, 0, 4));
        QCOMPARE(byPs.value(QStringLiteral("NotoSansCJKjp-Regular")).localFamily, QStringLiteral("Noto Sans CJK JP"));
        // The standard names resolve through the installed Liberation, DejaVu or URW fonts.
        QVERIFY(byPs.contains(QStringLiteral("Helvetica")));
        QVERIFY(!byPs.value(QStringLiteral("Helvetica")).isLocal);
        QStringList combo;
        for (const SX::FontsHelper::UiComboFont& entry : catalogue.uiComboFonts())
            combo << entry.displayName;
        QVERIFY(combo.contains(QStringLiteral("DejaVu Sans")));
        QCOMPARE(combo.count(QStringLiteral("DejaVu Sans")), 1);
        QStringList sorted = combo;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(combo, sorted);
    }
    SX::unload();
}

void TestSxFontsHelper::missingFontFile()
{
    DWFactory factory;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^CreateCustomFontCollection\\(\\) FAILED!")));
    QVERIFY(factory.loadCustomFonts({QStringLiteral("/nonexistent/none.ttf")}).families().isEmpty());
}

void TestSxFontsHelper::stringsRules()
{
    // Mixed-case locales become lower-case keys; empty texts and locales are dropped; a later
    // entry of the same locale replaces an earlier one.
    const DWStrings two = strings({{"en-US", "Meiryo"}, {"ja-JP", "\u30e1\u30a4\u30ea\u30aa"}, {"", "x"}, {"de-de", ""}});
    QCOMPARE(two.map().keys(), (QStringList{"en-us", "ja-jp"}));
    QCOMPARE(two.best(), QStringLiteral("Meiryo"));
    QCOMPARE(two.value(QStringLiteral("ja-jp")), QStringLiteral("\u30e1\u30a4\u30ea\u30aa"));
    QVERIFY(two.value(QStringLiteral("ja-JP")).isEmpty());
    const DWStrings one = strings({{"zh-CN", "A"}});
    QCOMPARE(one.best(), QStringLiteral("A"));
    QVERIFY(one.enUs().isEmpty());
    QCOMPARE(strings({{"zh-tw", "T"}, {"ko-kr", "K"}}).best(), QStringLiteral("K"));
    QCOMPARE(strings({{"en-us", "1"}, {"EN-US", "2"}}).enUs(), QStringLiteral("2"));
    QVERIFY(DWStrings().best().isEmpty());

    // A family without an en-us name is left out.
    QTest::ignoreMessage(QtWarningMsg, "DWFamily::familyName is empty!");
    const DWFamiliesList list(QVector<DWFamily>{DWFamily(strings({{"ja-jp", "J"}}), {}), DWFamily(english("E"), {})});
    QCOMPARE(list.families().size(), 1);
    QCOMPARE(list.families().first().familyName(), QStringLiteral("E"));

    // A face without a record answers the defaults.
    QTest::ignoreMessage(QtWarningMsg, "Attempting to create DWFont using null IDWriteFont");
    const DWFont none{std::shared_ptr<const DWFaceRecord>()};
    QCOMPARE(none.weight(), 400);
    QCOMPARE(none.stretch(), 5);
    QCOMPARE(none.style(), 0);
    QVERIFY(!none.isSymbolFont());
    QVERIFY(none.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).isEmpty());
}

QTEST_MAIN(TestSxFontsHelper)
#include "tst_sxfontshelper.moc"
