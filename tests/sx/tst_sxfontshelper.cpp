// The font catalogue over a made-up font list and resolver, and the font list itself over a
// small folder of real fonts.

#include "sx/sxconvert.h"
#include "sxenginefixture.h"
#include "sxfakes.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"

#include "dwrite/dwfactory.h"

#include "../support/logcapture.h"

#include <QtTest>

#include <map>
#include <string>

using FontInfo = SX::FontsHelper::FontInfo;
using FontFlags = SX::FontsHelper::FontFlags;

// Lets FontInfo travel through QVariant, which addColumn<FontInfo>() and QFETCH(FontInfo, entry)
// in the two style tests depend on. It has to stand at global scope and before those uses.
Q_DECLARE_METATYPE(SX::FontsHelper::FontInfo)

namespace {

// A resolver that knows some names and, when it accepts them, the substitutions it is taught.
class FakeResolver final : public Fakes::Counted<SX::IAppSettings> {
public:
    // What a lookup gives back: the resolved family with its weight, style and stretch. The
    // numbers follow the DirectWrite scales, so style is 0 upright, 1 oblique, 2 italic, and
    // stretch 5 is normal width.
    struct Answer {
        std::wstring family;
        int weight, style, stretch;
    };

    // Plants an answer without going through AddSystemFontSubst(), so nothing is added to substs.
    // A second call for the same name replaces the first answer, which validityAsksTheEngine()
    // uses to change the engine's mind after the catalogue was built.
    void know(const QString& name, const QString& family, int weight, int style, int stretch)
    {
        known[name.toStdWString()] = {family.toStdWString(), weight, style, stretch};
    }

    // Recorded rather than applied; facesAndTheEngine() expects the construction to make exactly
    // one call, with 0.
    void set_FontOptions(unsigned options) override { optionCalls << options; }
    const wchar_t* GetSystemFont(const wchar_t* name, int* weight, int* style, int* stretch) override
    {
        // Hits and misses both count, so a test can tell whether an answer was worked out with or
        // without asking the engine.
        ++lookups;
        const auto it = known.find(name);
        // A miss returns null and leaves the three output numbers as the caller had them, so the
        // returned pointer has to be tested before the numbers are used.
        if (it == known.end())
            return nullptr;
        *weight = it->second.weight;
        *style = it->second.style;
        *stretch = it->second.stretch;
        // The pointer leads into the map's own string. Adding other names leaves it valid, because
        // map nodes do not move, but teaching the same name again may not.
        return it->second.family.c_str();
    }
    void AddSystemFontSubst(const wchar_t* name, const wchar_t* family, int weight, int style, int stretch) override
    {
        // One line per call, in the form name=family;weight;style;stretch, for instance
        // "ArialMT=Arial;400;0;5". The line is written even when the substitution is then turned
        // down, so tests see what was attempted.
        substs << QStringLiteral("%1=%2;%3;%4;%5")
                      .arg(QString::fromWCharArray(name), QString::fromWCharArray(family))
                      .arg(weight)
                      .arg(style)
                      .arg(stretch);
        // With acceptSubsts off the name stays unknown, and the lookup that follows the teaching
        // fails again. That is how the unresolvable rows of facesAndTheEngine_data() come about.
        if (acceptSubsts)
            known[name] = {family, weight, style, stretch};
    }
    unsigned get_FontOptions() override { return 0; }
    const wchar_t* FindFontSubstitution(const wchar_t*) override { return nullptr; }
    unsigned get_SubstitutionCount() override { return 0; }
    void GetSubstitution(unsigned, SX::IString**, SX::IString**, unsigned*) override {}
    unsigned short get_FamilyNameCodePage() override { return codePage; }
    void set_FamilyNameCodePage(unsigned short value) override
    {
        // The count is kept apart from the value, so that writing back the same value would still
        // show up in familyNameCodePage().
        codePage = value;
        ++codePageWrites;
    }

    // Lookup is by exact, case-sensitive name. An entry stems either from know() or from an
    // accepted substitution, and the two cannot be told apart afterwards.
    std::map<std::wstring, Answer> known;
    // Has to be set before the catalogue is constructed, since the teaching happens during
    // construction.
    bool acceptSubsts = true;
    // In order of the calls; standardNames() compares the whole list, so the order counts.
    QStringList substs;
    QList<unsigned> optionCalls;
    int lookups = 0;
    unsigned short codePage = 1252;
    int codePageWrites = 0;

    // What the catalogue taught beyond the installed faces: the aliases come first.
    QStringList substsAfterAliases() const { return substs.mid(substs.indexOf(QStringLiteral("ArialBlack=Arial;900;0;5"))); }
};

// An installed face the engine knows by its PostScript name under its Win32 family.
void knowFaces(FakeResolver& resolver, const QVector<DWFamily>& families)
{
    // Taking the names from the same strings the catalogue is given keeps resolver and font list
    // in step. Called before construction it means that the faces are found at the first lookup
    // and need no teaching.
    for (const DWFamily& f : families)
        for (const DWFont& font : f.fonts())
            resolver.know(font.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).best(),
                          font.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).best(), font.weight(),
                          font.style(), font.stretch());
}

// The members are filled by position in braces, in the order PostScript name, Win32 family,
// weight, style, stretch, sample text, so their order here cannot change without touching the
// tables of faces below.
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
    // The locale is given in mixed case on purpose or not at no cost: DWStrings stores its keys in
    // lower case, as stringsRules() checks.
    return strings({{QStringLiteral("en-US"), text}});
}

// A face read from nowhere: its name table is given.
DWFont fakeFont(const Face& f)
{
    // The record is filled by hand and has no font file behind it.
    auto record = std::make_shared<DWFaceRecord>();
    record->weight = f.weight;
    record->style = f.style;
    record->stretch = f.stretch;
    // Marks the name table as already read; the names inserted below are to be used as they are,
    // there being no file to read them from.
    record->namesRead = true;
    // The keys are name identifiers of the OpenType name table: 6 is the PostScript name, 1 the
    // Win32 family and 19 the sample text.
    record->names.insert(6, english(f.psName));
    record->names.insert(1, english(f.win32Family));
    // Without a sample the identifier is left out of the table altogether instead of being stored
    // with an empty text.
    if (!f.sample.isEmpty())
        record->names.insert(19, english(f.sample));
    return DWFont(record);
}

// The family's own name and the Win32 family of its faces are separate inputs. They may differ, as
// with "Zeta Family" and "Zeta Win", where the first is taught to the engine and the second
// becomes the display name.
DWFamily fakeFamily(const QString& name, const QVector<Face>& faces)
{
    QVector<DWFont> fonts;
    for (const Face& f : faces)
        fonts << fakeFont(f);
    return DWFamily(english(name), fonts);
}

std::unique_ptr<DWFactory> fakeFactory(const QVector<DWFamily>& families)
{
    // The factory is handed a ready list, so a catalogue built on it sees these families and not
    // the fonts of the machine the test runs on.
    return std::make_unique<DWFactory>(DWFamiliesList(families));
}

QVector<Face> fourFaces(const QString& family, const QString& ps)
{
    // Regular, bold, italic and bold italic, in that order. The order matters to
    // familyFlagsOfAFourFaceFamily(), where the face added last is the one a plain lookup by
    // display name returns.
    return {{ps + "-Regular", family, 400, 0, 5, QString()},
            {ps + "-Bold", family, 700, 0, 5, QString()},
            {ps + "-Italic", family, 400, 2, 5, QString()},
            {ps + "-BoldItalic", family, 700, 2, 5, QString()}};
}

// Native family names as the engine hands them on (legacy code page, one Windows-1252 character per byte).
const QString batangNative = QStringLiteral("\u00B9\u00D9\u00C5\u00C1");
const QString bizGothicNative = QStringLiteral("BIZ UD\u0192S\u0192V\u0192b\u0192N");
const QString meiryoNative = QStringLiteral("\u0192?\u0192C\u0192\u0160\u0192I");
const QString yaHeiNative = QStringLiteral("\u00CE\u00A2\u00C8\u00ED\u00D1\u00C5\u00BA\u00DA");
// This name and the next stand for one family under two locales; predefinedCjkRows() wants both to
// lead to "AR PL ShanHeiSun Uni".
const QString shanHeiSunCn =
    QStringLiteral("\u00CE\u00C4\u00B6\u00A6PL\u00CF\u00B8\u00C9\u00CF\u00BA\u00A3\u00CB\u00CEUni");
const QString shanHeiSunHk =
    QStringLiteral("\u00A4\u00E5\u00B9\u00A9PL\u00B2\u00D3\u00A4W\u00AE\u00FC\u00A7\u00BAUni");

// A catalogue of a few installed faces: Batang; the ShanHeiSun family under a PostScript name of
// its own; Quad with four faces, whose regular face the engine also gives for the standard name
// "Arial"; Solo with a regular face only; Lite light and bold; Yu Gothic regular; MS PGothic bold;
// Arial regular (as ArialMT).
struct FixtureCatalogue {
    // Declared before the catalogue, which is given its address: members are destroyed in reverse
    // order, so the resolver outlives it.
    FakeResolver resolver;
    std::unique_ptr<SX::FontsHelper> fonts;

    // Silences the construction's messages unless the caller captures them itself.
    explicit FixtureCatalogue(bool quiet = true)
    {
        const QVector<DWFamily> families = {
            fakeFamily(QStringLiteral("Batang"), {{"Batang", "Batang", 400, 0, 5, ""}}),
            fakeFamily(QStringLiteral("AR PL ShanHeiSun Uni"),
                       {{"ShanHeiSunUni-Own", "AR PL ShanHeiSun Uni", 400, 0, 5, ""}}),
            fakeFamily(QStringLiteral("Quad"), fourFaces("Quad", "Quad")),
            fakeFamily(QStringLiteral("Solo"), {{"Solo-Regular", "Solo", 400, 0, 5, ""}}),
            fakeFamily(QStringLiteral("Lite"), {{"Lite-Light", "Lite", 300, 0, 5, ""}, {"Lite-Bold", "Lite", 700, 0, 5, ""}}),
            fakeFamily(QStringLiteral("Yu Gothic"), {{"YuGothic-Regular", "Yu Gothic", 400, 0, 5, ""}}),
            fakeFamily(QStringLiteral("MS PGothic"), {{"MS-PGothic-Bold", "MS PGothic", 700, 0, 5, ""}}),
            fakeFamily(QStringLiteral("Arial"), {{"ArialMT", "Arial", 400, 0, 5, ""}}),
        };
        // Must come before the catalogue is constructed. With the faces known already, what
        // remains in the list of substitutions are the aliases and the rows of native names.
        knowFaces(resolver, families);
        // Makes the standard name "Arial" resolve to the upright Quad. The display name "Quad"
        // therefore has five entries, the four installed faces and this one, which
        // displayNameLookups() uses to tell an installed face from a standard name.
        resolver.know(QStringLiteral("Arial"), QStringLiteral("Quad"), 400, 0, 5);
        // Lives until the end of the constructor and so covers the whole construction, where
        // missing names and default fonts are reported. With quiet off the pointer is null and a
        // LogCapture of the caller receives the messages instead.
        std::unique_ptr<LogCapture> silence(quiet ? new LogCapture : nullptr);
        fonts = std::make_unique<SX::FontsHelper>(&resolver, fakeFactory(families));
    }
};

// One page of text in a non-embedded TrueType font of that PDF name.
QByteArray namedFontPage(const QByteArray& fontName)
{
    using PdfBuild::ref;
    PdfBuild::Builder b;
    // The numbers of the catalogue and the page tree are reserved first because page and tree
    // refer to each other: the page needs its parent's number before the tree, which lists the
    // page, can be written.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    // The name goes into the file as given, so a caller can pass bytes outside ASCII in the #xx
    // form of PDF names. No font program or descriptor is attached, which leaves the engine to
    // find a font by name.
    const int font = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + fontName + " /Encoding /WinAnsiEncoding >>");
    const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 8 20 Td (Abc) Tj ET");
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 100 40] /Contents " +
                           ref(content) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    // Fills the reserved objects now that the page number is known.
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// Gives the full path of the font file in the first of the listed folders that has it, or an empty
// string if none does. realFontFolder() takes an empty string in its list as the signal to skip.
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

// A content text style that records the font it is given; it can refuse like the engine.
class RecordingTextStyle final : public Fakes::Counted<SX::Content::ITextStyle> {
public:
    SX::Content::IFontDescription* get_FontDescription() override { return nullptr; }
    SX::IString* get_FontName() override
    {
        // Thrown as a pointer to the interface, the way a handler for SX::IException* expects it.
        // The object is a member of the style, so it is still alive when the pointer is caught.
        if (refuse)
            throw static_cast<SX::IException*>(&error);
        return strings.make(fontName.c_str());
    }
    double get_FontSize() override { return size; }
    void set_FontSize(double value) override { size = value; }
    void SetFont(const wchar_t* family, const double* newSize, int weight, bool italic, int stretch) override
    {
        // Refusing comes before the recording, so fontSet stays empty and size keeps its value
        // when the call fails.
        if (refuse)
            throw static_cast<SX::IException*>(&error);
        // The text reads family, size, weight, slant, stretch, as in "Quad 9.5 400 italic 3". A
        // size of -1 would mean that the caller passed no size.
        fontSet = QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(QString::fromWCharArray(family))
                      .arg(newSize ? *newSize : -1)
                      .arg(weight)
                      .arg(italic ? QStringLiteral("italic") : QStringLiteral("upright"))
                      .arg(stretch);
        // A null size leaves the present one in force.
        if (newSize)
            size = *newSize;
    }
    double get_LetterStretch() override { return 1; }
    double get_Rise() override { return 0; }
    double get_LetterSpacing() override { return 0; }
    double get_WordSpacing() override { return 0; }
    double get_Leading() override { return 0; }
    bool get_RightToLeft() override { return false; }
    bool get_Vertical() override { return false; }
    const SX::sx_color* get_Color() override { return nullptr; }
    void set_Color(const SX::sx_color*) override {}
    SX::Content::IBrush* get_FillBrush() override { return nullptr; }
    SX::Content::IBrush* get_StrokeBrush() override { return nullptr; }
    SX::Content::IPen* get_Pen() override { return nullptr; }
    bool IsEqual(SX::Content::ITextStyle*) override { return false; }
    SX::Content::ITextStyle* Clone() override { return nullptr; }

    // Makes the strings handed out and counts those not yet released; a test reads alive to see
    // that the catalogue let go of them.
    Fakes::StringSource strings;
    std::wstring fontName = L"Quad-Bold";
    double size = 12;
    // Makes both get_FontName() and SetFont() throw, while the size can still be read and written.
    bool refuse = false;
    // Empty until SetFont() has succeeded, so an empty text is the sign that the style was left
    // alone.
    QString fontSet;
    Fakes::Exception error{SX::SxErrorInvalidParam};
};

// A rich-text style whose writes are recorded in order; the write of one number can fail.
class RecordingXhtmlStyle final : public Fakes::Counted<SX::XHTML::IRichTextStyle> {
public:
    SX::IString* get_FontFamily() override { return strings.make(family.c_str()); }
    void set_FontFamily(const wchar_t* value) override
    {
        // write() comes before the assignment, here and in the other three setters. If it throws,
        // the attempt is in the record but the value is still the old one.
        write(QStringLiteral("family ") + QString::fromWCharArray(value));
        family = value;
    }
    bool get_Italic() override { return italic; }
    void set_Italic(bool value) override
    {
        write(QStringLiteral("italic %1").arg(value));
        italic = value;
    }
    int get_FontWeight() override { return weight; }
    void set_FontWeight(int value) override
    {
        write(QStringLiteral("weight %1").arg(value));
        weight = value;
    }
    int get_FontStretch() override { return stretch; }
    void set_FontStretch(int value) override
    {
        write(QStringLiteral("stretch %1").arg(value));
        stretch = value;
    }
    bool get_Underline() override { return false; }
    void set_Underline(bool) override {}
    double get_FontSize() override { return 10; }
    void set_FontSize(double) override {}
    const SX::sx_color* get_Color() override { return nullptr; }
    void set_Color(const SX::sx_color*) override {}
    int get_Alignment() override { return 1; }
    void set_Alignment(int) override {}

    QString state() const
    {
        // Family, weight, italic as 0 or 1, and stretch in percent: a new style reads "Solo 400 0
        // 100".
        return QStringLiteral("%1 %2 %3 %4").arg(QString::fromStdWString(family)).arg(weight).arg(italic).arg(stretch);
    }

    Fakes::StringSource strings;
    std::wstring family = L"Solo";
    bool italic = false;
    int weight = 400;
    // In percent with 100 as normal width, unlike the steps of FontFlags, where 5 is normal.
    int stretch = 100;
    // Counted from 1 over all four setters. At -1 no write fails, since the length of the record
    // is never negative.
    int failAtWrite = -1; // 1 for the first write
    QStringList writes;
    Fakes::Exception error{SX::SxErrorInvalidParam};

private:
    void write(const QString& what)
    {
        // Recorded first, so the failing write appears in the list as well. The test is for
        // equality, so one write fails and the later ones go through, which is what lets the
        // catalogue put the old font back. With failAtWrite at 2 the weight fails and writes three
        // to six succeed.
        writes << what;
        if (writes.size() == failAtWrite)
            throw static_cast<SX::IException*>(&error);
    }
};

FontInfo entryOf(const QString& family, int weight, int style, int stretch)
{
    // An entry built without a catalogue, with the same text for its three names. familyFlags is
    // left empty, which is why the expected warnings end in "OF: QSet()".
    FontInfo info;
    info.psName = family;
    info.localFamily = family;
    info.displayName = family;
    info.flags = FontFlags::pack(weight, style, stretch);
    return info;
}

} // namespace

// Most of the tests build a catalogue of their own over FakeResolver and a made-up font list, so
// no state passes between them through the catalogue. The fakes record what they are told and the
// tests compare that record with the entries the catalogue returns. Two tests,
// nativeNameThroughTheEngine() and realFontFolder(), start the real engine and unload it at their
// end. A slot whose name ends in _data fills the table for the slot of the same name without the
// ending, which then runs once per row.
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
    void predefinedCjkRows();
    void psNameLookups_data();
    void psNameLookups();
    void familyLookups_data();
    void familyLookups();
    void displayNameLookups_data();
    void displayNameLookups();
    void defaultFonts_data();
    void defaultFonts();
    void defaultFontsLogged();
    void validityAsksTheEngine();
    void familyNameCodePage_data();
    void familyNameCodePage();
    void nativeNameThroughTheEngine();
    void realFontFolder();
    void missingFontFile();
    void stringsRules();
    void applyToContentStyle_data();
    void applyToContentStyle();
    void applyToXhtmlStyle_data();
    void applyToXhtmlStyle();
    void entriesFromStyles();
    void arialMtIsArial_data();
    void arialMtIsArial();
};

void TestSxFontsHelper::facesAndTheEngine_data()
{
    QTest::addColumn<bool>("known");          // the engine knows the PostScript name
    QTest::addColumn<bool>("accepts");        // it takes substitutions
    QTest::addColumn<QString>("psName");
    QTest::addColumn<QStringList>("substs");  // what the catalogue teaches it
    QTest::addColumn<QString>("localFamily");
    QTest::addColumn<QString>("flags");

    // The engine's answer outranks the font file: the face says 700 and stretch 3, the engine 600
    // and 5, and the entry takes the engine's numbers.
    QTest::newRow("known face teaches nothing")
        << true << true << "Zeta-Bold" << QStringList() << "Engine Zeta" << "(600, 0, 5)";
    // The first lookup fails, the face is taught under the family's name with its own weight and
    // stretch, and the second lookup then returns just that.
    QTest::newRow("unknown face is taught its family")
        << false << true << "Zeta-Bold" << QStringList{"Zeta-Bold=Zeta Family;700;0;3"} << "Zeta Family"
        << "(700, 0, 3)";
    // Once teaching has failed the numbers come from the PostScript name and not from the face.
    // "BoldItalic" gives weight 700 and style 2 at normal width, although the face itself is
    // upright with stretch 3.
    QTest::newRow("unresolvable, bold italic guessed")
        << false << false << "Zeta-BoldItalic" << QStringList{"Zeta-BoldItalic=Zeta Family;700;0;3"} << ""
        << "(700, 2, 5)";
    QTest::newRow("unresolvable, oblique guessed")
        << false << false << "Zeta-BoldOblique" << QStringList{"Zeta-BoldOblique=Zeta Family;700;0;3"} << ""
        << "(700, 1, 5)";
    // Without a word for the weight the guess is 400, although the face says 700; "Condensed"
    // gives stretch 3.
    QTest::newRow("unresolvable, condensed guessed")
        << false << false << "ZetaCondensed" << QStringList{"ZetaCondensed=Zeta Family;700;0;3"} << ""
        << "(400, 0, 3)";
    // The guess looks at letter case: "-bold" is not recognised, so the defaults 400, 0 and 5
    // remain.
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
    // The weight and stretch differ from those of the face below, so the flags show which source
    // was used.
    if (known)
        resolver.know(psName, QStringLiteral("Engine Zeta"), 600, 0, 5);
    // The message has to be announced before the catalogue exists, because it is logged during
    // construction. It quotes the numbers of the face, (700, 0, 3), and not the guessed ones that
    // end up in the entry.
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
    // The filter drops the aliases, which are taught in each row as well.
    QCOMPARE(resolver.substs.filter(QRegularExpression(QStringLiteral("^Zeta"))), substs);
    const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
    // A single entry, because the resolver knows none of the standard names and these are then
    // left out of the map.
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
    // An entry counts as valid if the engine resolves its name to the same family and flags;
    // without a local family it cannot.
    QCOMPARE(info.isValid(), !localFamily.isEmpty());
}

void TestSxFontsHelper::duplicatePsNameKeepsTheFirst()
{
    // The duplicate is reported at debug level, so that level is switched on for the category
    // before the catalogue is built.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
    FakeResolver resolver;
    // The resolver answers by PostScript name, so both faces get the local family "Twin Engine"
    // although they come from different families.
    resolver.know(QStringLiteral("Twin"), QStringLiteral("Twin Engine"), 400, 0, 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    QTest::ignoreMessage(QtDebugMsg, "PS name duplicate!");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^    existing: FontInfo\\(PS: Twin, .*DN: First")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^    new:      FontInfo\\(PS: Twin, .*DN: Second")));
    SX::FontsHelper catalogue(&resolver,
                              fakeFactory({fakeFamily(QStringLiteral("A"), {{"Twin", "First", 400, 0, 5, ""}}),
                                           fakeFamily(QStringLiteral("B"), {{"Twin", "Second", 400, 0, 5, ""}})}));
    // The map by PostScript name has room for one entry per name and keeps the first. The maps by
    // family and by display name take several, so the second face is still found there.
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
    // values() returns the entries stored under one display name, here the four faces of the
    // family.
    const QList<FontInfo> quad = catalogue.displayNameMap().values(QStringLiteral("Quad"));
    QCOMPARE(quad.size(), 4);
    for (const FontInfo& info : quad) {
        // The faces share one set of flags, collected over the display name. It tells an entry
        // which other faces exist, and the bold and italic toggles are answered from it.
        QCOMPARE(info.familyFlags, family);
        QVERIFY(info.canToggleBold());
        QVERIFY(info.canToggleItalic());
    }
    const FontInfo solo = catalogue.psNameMap().value(QStringLiteral("Solo"));
    QCOMPARE(solo.familyFlags, QSet<quint32>{FontFlags::pack(300, 0, 5)});
    // The family has a single light face, so there is nothing to switch to.
    QVERIFY(!solo.canToggleBold());
    // The most recently added face of a name answers a plain lookup.
    QCOMPARE(catalogue.displayNameMap().value(QStringLiteral("Quad")).psName, QStringLiteral("Quad-BoldItalic"));
}

void TestSxFontsHelper::standardNames()
{
    FakeResolver resolver;
    // These two are the standard names the resolver can answer. Their entries take family, display
    // name and flags from the engine's answer and are not marked as local, as no installed face
    // stands behind them.
    resolver.know(QStringLiteral("Helvetica-Bold"), QStringLiteral("Sans Engine"), 700, 0, 5);
    resolver.know(QStringLiteral("Times-Italic"), QStringLiteral("Serif Engine"), 400, 2, 5);
    // The 29 the engine cannot resolve are dropped, each with a warning.
    QTest::ignoreMessage(QtWarningMsg, "Failed add predefined psName \"Arial\" , local family not found");
    QTest::ignoreMessage(QtWarningMsg, "ArialMT is overriden by \"\" , revert back \"Arial\"");
    // With the line for "Arial" above this makes 29 warnings. An announced message that does not
    // arrive fails the test, so too few dropped names would be noticed.
    for (int i = 0; i < 28; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    // An empty font list: whatever is in the maps afterwards comes from the standard names.
    SX::FontsHelper catalogue(&resolver, fakeFactory({}));
    const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
    QCOMPARE(byPs.keys(), (QStringList{"Helvetica-Bold", "Times-Italic"}));
    const FontInfo helv = byPs.value(QStringLiteral("Helvetica-Bold"));
    QCOMPARE(helv.displayName, QStringLiteral("Sans Engine"));
    QCOMPARE(helv.localFamily, QStringLiteral("Sans Engine"));
    QVERIFY(!helv.isLocal);
    QCOMPARE(helv.flags, FontFlags::pack(700, 0, 5));
    // Nothing is installed: only the aliases are taught, whether their families exist or not, and
    // ArialMT is given back to Arial.
    QCOMPARE(resolver.substs,
             (QStringList{"ArialBlack=Arial;900;0;5", "TimeRoman=Times New Roman;400;0;5",
                          "TimeRoman-Bold=Times New Roman;700;0;5", "TimeRoman-Italic=Times New Roman;400;2;5",
                          "TimeRoman-BoldItalic=Times New Roman;700;2;5", "MSGothic=MS Gothic;400;0;5",
                          "MSPGothic=MS PGothic;400;0;5", "MSUIGothic=MS UI Gothic;400;0;5",
                          "MSMincho=MS Mincho;400;0;5", "MSPMincho=MS PMincho;400;0;5",
                          "ArialMT=Arial;400;0;5"}));
}

void TestSxFontsHelper::comboListSortedByCodeUnits()
{
    FakeResolver resolver;
    // The standard name answers "Alpha" bold: inserted after the installed faces, it draws the entry.
    resolver.know(QStringLiteral("Helvetica"), QStringLiteral("Alpha"), 700, 0, 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    // One warning is announced above and 29 here, 30 together, one more than in standardNames()
    // because the resolver knows one standard name here instead of two.
    for (int i = 0; i < 29; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed add predefined psName")));
    QVector<DWFamily> families;
    // Given out of order, so that the sorted result cannot come from the order of insertion.
    // "alpha" and "Alpha" are separate families.
    families << fakeFamily(QStringLiteral("beta"), {{"beta", "beta", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("Zulu"), {{"Zulu", "Zulu", 400, 0, 5, "Zz"}})
             << fakeFamily(QStringLiteral("\u00c4rger"), {{"Aerger", "\u00c4rger", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("alpha"), {{"alpha", "alpha", 400, 0, 5, ""}})
             << fakeFamily(QStringLiteral("Alpha"), {{"Alpha-Regular", "Alpha", 400, 0, 5, ""},
                                                     {"Alpha-Italic", "Alpha", 400, 2, 5, ""}});
    knowFaces(resolver, families);
    SX::FontsHelper catalogue(&resolver, fakeFactory(families));

    QStringList names;
    for (const SX::FontsHelper::UiComboFont& entry : catalogue.uiComboFonts())
        names << entry.displayName;
    // Plain comparison of code units: capitals (A is 0x41, Z is 0x5A) come before small letters (a
    // is 0x61), and the umlaut at 0xC4 comes last. A locale-aware sort would give another order.
    QCOMPARE(names, (QStringList{"Alpha", "Zulu", "alpha", "beta", "\u00c4rger"}));
    const SX::FontsHelper::UiComboFont alpha = catalogue.uiComboFonts().first();
    QCOMPARE(alpha.font.family(), QStringLiteral("Alpha"));
    // Both installed faces of this family have weight 400; the bold comes from the "Helvetica"
    // entry, which was added last and so answers for the display name.
    QCOMPARE(alpha.font.weight(), int(QFont::Bold));
    QCOMPARE(alpha.font.pointSizeF(), 12.0);
    QCOMPARE(catalogue.uiComboFonts().at(1).sampleText, QStringLiteral("Zz"));
    // Installed faces and the standard name share the display name and so their flags.
    QCOMPARE(catalogue.displayNameMap().count(QStringLiteral("Alpha")), 3);
    // Three sets of flags under one display name: upright 400, italic 400 and the upright 700 of
    // the standard name.
    QCOMPARE(catalogue.psNameMap().value(QStringLiteral("Alpha-Italic")).familyFlags.size(), 3);
}

void TestSxFontsHelper::textForms_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << quint32(FontFlags::unknown) << "(400, 0, 5)";
    // 0x8508 is 0x8000 plus 0x508. The lower part reads as 400, 0, 5 like the default, and bit 15
    // adds a fourth number to the text.
    QTest::newRow("bit 15") << quint32(0x8508) << "(400, 0, 5, 1)";
    QTest::newRow("bold italic condensed") << FontFlags::pack(700, 2, 3) << "(700, 2, 3)";
    // The flags hold the weight in steps of 100, so 450 is cut to 400 when packed and the
    // difference is lost.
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
    // The flags appear twice: decoded after F, and inside the set as the raw decimal number, for
    // instance 34056 for 0x8508.
    QCOMPARE(info.toString(), QStringLiteral("FontInfo(PS: P, LF: L, DN: D, F: %1, OF: QSet(%2))").arg(text).arg(flags));
}

void TestSxFontsHelper::qFontOfAnEntry()
{
    FontInfo info;
    info.localFamily = QStringLiteral("Some Family");
    // These flags read as bold, upright and normal width, as the checks below show; the normal
    // width becomes 100 percent in the QFont.
    info.flags = 0x50E;
    const QFont font = info.toQFont(10.5);
    QCOMPARE(font.family(), QStringLiteral("Some Family"));
    QCOMPARE(font.pointSizeF(), 10.5);
    QCOMPARE(font.weight(), int(QFont::Bold));
    QCOMPARE(font.stretch(), 100);
    QVERIFY(!font.italic());
    // An entry without a local family yields a font without a family, so the caller sees that
    // nothing was chosen.
    QVERIFY(FontInfo().toQFont(12).family().isEmpty());
}

void TestSxFontsHelper::predefinedCjkRows()
{
    FixtureCatalogue fixture;
    // Skips what was taught before the aliases, so the lines searched below are the aliases and
    // the native names.
    const QStringList taught = fixture.resolver.substsAfterAliases();
    // Installed by PostScript name, and by family under another PostScript name (both locales).
    QVERIFY(taught.contains(batangNative + QStringLiteral("=Batang;400;0;5")));
    QVERIFY(taught.contains(shanHeiSunCn + QStringLiteral("=AR PL ShanHeiSun Uni;400;0;5")));
    QVERIFY(taught.contains(shanHeiSunHk + QStringLiteral("=AR PL ShanHeiSun Uni;400;0;5")));
    // The installed MS PGothic is bold, yet the name is taught with weight 400: the family's
    // presence decides whether it is taught, and the numbers are not those of the installed face.
    QVERIFY(taught.contains(QStringLiteral("\u201Al\u201Ar \u201Ao\u0192S\u0192V\u0192b\u0192N=MS PGothic;400;0;5")));
    // A missing font is taught nothing and stays out of the installed maps.
    QVERIFY(taught.filter(QStringLiteral("=Microsoft YaHei;")).isEmpty());
    QVERIFY(!fixture.fonts->displayNameMap().contains(QStringLiteral("Microsoft YaHei")));
    QVERIFY(!fixture.fonts->psNameMap().contains(QStringLiteral("MicrosoftYaHei")));
    for (const SX::FontsHelper::UiComboFont& entry : fixture.fonts->uiComboFonts())
        QVERIFY(entry.displayName != QStringLiteral("Microsoft YaHei"));
}

void TestSxFontsHelper::psNameLookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("psName");
    QTest::addColumn<QString>("localFamily");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("predefined");
    QTest::addColumn<QString>("locale");

    // An empty name gives an entry with the default flags rather than an error.
    QTest::newRow("empty") << "" << "" << "" << "(400, 0, 5)" << false << "";
    QTest::newRow("installed face") << "Quad-BoldItalic" << "Quad-BoldItalic" << "Quad" << "(700, 2, 5)" << false << "";
    // The entry keeps the name asked for, while its family is the one the engine answered with.
    QTest::newRow("standard name") << "Arial" << "Arial" << "Quad" << "(400, 0, 5)" << false << "";
    // The engine learnt the native name of an installed font.
    QTest::newRow("native name, installed") << batangNative << batangNative << "Batang" << "(400, 0, 5)" << false << "";
    QTest::newRow("native name, installed by family")
        << shanHeiSunHk << shanHeiSunHk << "AR PL ShanHeiSun Uni" << "(400, 0, 5)" << false << "";
    // Of a missing family the last face of the table stands for it.
    QTest::newRow("native name, missing") << bizGothicNative << "BIZ-UDGothic" << "BIZ UDGothic" << "(400, 0, 5)"
                                          << true << "ja-jp";
    QTest::newRow("native name with an undefined byte")
        << meiryoNative << "Meiryo" << "Meiryo" << "(400, 0, 5)" << true << "ja-jp";
    // For a missing font the entry carries the PostScript name of the known font and not the
    // native name asked for, together with its locale. For the installed fonts above it is the
    // other way round.
    QTest::newRow("native Chinese name, missing")
        << yaHeiNative << "MicrosoftYaHei" << "Microsoft YaHei" << "(400, 0, 5)" << true << "zh-cn";
    // With no match the name is returned as it was given and the flags are guessed from it; the
    // empty family tells the caller that no font was found.
    QTest::newRow("unknown everywhere, guessed")
        << "Nowhere-BoldItalic" << "Nowhere-BoldItalic" << "" << "(700, 2, 5)" << false << "";
}

void TestSxFontsHelper::psNameLookups()
{
    QFETCH(QString, name);
    QFETCH(QString, psName);
    QFETCH(QString, localFamily);
    QFETCH(QString, flags);
    QFETCH(bool, predefined);
    QFETCH(QString, locale);

    FixtureCatalogue fixture;
    // The one call under test. No message is expected by name here, since the rows differ in where
    // the answer comes from, not in what is logged.
    const FontInfo info = fixture.fonts->fontInfoFromPsName(name);
    QCOMPARE(info.psName, psName);
    QCOMPARE(info.localFamily, localFamily);
    QCOMPARE(info.displayName, localFamily);
    QCOMPARE(FontFlags::toString(info.flags), flags);
    QCOMPARE(info.isPredefined, predefined);
    QCOMPARE(info.locale, locale);
    // A predefined entry describes a font that is not installed, so it is neither local nor does
    // it know other faces of its family.
    QVERIFY(!predefined || (!info.isLocal && info.familyFlags.isEmpty()));
}

void TestSxFontsHelper::familyLookups_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("stretch");
    QTest::addColumn<QString>("psName");
    QTest::addColumn<QString>("localFamily");

    QTest::newRow("empty") << "" << 400 << 0 << 5 << "" << "";
    QTest::newRow("exact face") << "Quad" << 700 << 2 << 5 << "Quad-BoldItalic" << "Quad";
    // Both sides are packed the same way, so 450 becomes 400 and matches the regular face.
    QTest::newRow("weight rounded down") << "Solo" << 450 << 0 << 5 << "Solo-Regular" << "Solo";
    QTest::newRow("light face") << "Lite" << 300 << 0 << 5 << "Lite-Light" << "Lite";
    // No such face: the family is tried as a PostScript name.
    QTest::newRow("no such face") << "Solo" << 700 << 0 << 5 << "Solo" << "";
    QTest::newRow("stretch differs") << "Quad" << 700 << 2 << 3 << "Quad" << "";
    // The weight asked for is 400, but the fallback by PostScript name returns the bold face
    // regardless: the weight, style and stretch do not take part in that step.
    QTest::newRow("not a family but a PostScript name") << "Lite-Bold" << 400 << 0 << 5 << "Lite-Bold" << "Lite";
    // Family names are compared with their case, and "quad" is no PostScript name either, so the
    // entry has no family.
    QTest::newRow("family in other letter case") << "quad" << 400 << 0 << 5 << "quad" << "";
}

void TestSxFontsHelper::familyLookups()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(int, style);
    QFETCH(int, stretch);
    QFETCH(QString, psName);
    QFETCH(QString, localFamily);

    FixtureCatalogue fixture;
    const FontInfo info = fixture.fonts->fontInfoFromFamily(family, weight, style, stretch);
    QCOMPARE(info.psName, psName);
    QCOMPARE(info.localFamily, localFamily);
}

void TestSxFontsHelper::displayNameLookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("exact");     // PostScript name of the exact face, empty for none
    QTest::addColumn<QString>("best");      // that of the best face
    QTest::addColumn<QStringList>("log");   // both lookups' messages, in order

    QTest::newRow("empty") << "" << false << false << "" << "" << QStringList();
    // The standard name's entry comes first, but an installed face is preferred as the best.
    QTest::newRow("standard name first") << "Quad" << false << false << "Arial" << "Quad-Regular" << QStringList();
    QTest::newRow("bold italic") << "Quad" << true << true << "Quad-BoldItalic" << "Quad-BoldItalic" << QStringList();
    // Weight 300 passes as non-bold, so the light face is an exact match although no face of
    // weight 400 exists.
    QTest::newRow("light is not bold") << "Lite" << false << false << "Lite-Light" << "Lite-Light" << QStringList();
    QTest::newRow("bold missing")
        << "Solo" << true << false << "" << "Solo-Regular"
        << QStringList{"No perfect match for DisplayName \"Solo\" bold non-italic",
                       "Fuzzy match for font DiaplyName \"Solo\" requested bold , but only non-bold found"};
    QTest::newRow("italic missing")
        << "Solo" << false << true << "" << "Solo-Regular"
        << QStringList{"No perfect match for DisplayName \"Solo\" non-bold italic",
                       "Fuzzy match for font DiaplyName \"Solo\" requested italic , but only non-italic found"};
    QTest::newRow("both missing")
        << "Solo" << true << true << "" << "Solo-Regular"
        << QStringList{"No perfect match for DisplayName \"Solo\" bold italic",
                       "Fuzzy match for font DiaplyName \"Solo\" requested bold italic , but only non-bold "
                       "non-italic found"};
    // Neither face is italic, so one wish has to give way. The light face is chosen over the bold
    // one, which was added later, because it meets the wish for non-bold; the message names just
    // the italic as missing.
    QTest::newRow("bold found before italic") << "Lite" << false << true << "" << "Lite-Light"
        << QStringList{"No perfect match for DisplayName \"Lite\" non-bold italic",
                       "Fuzzy match for font DiaplyName \"Lite\" requested italic , but only non-italic found"};
    QTest::newRow("case-sensitive")
        << "quad" << false << false << "" << ""
        << QStringList{"No perfect match for DisplayName \"quad\" non-bold non-italic",
                       "No fuzzy match for DisplayName \"quad\" non-bold non-italic"};
    // Predefined CJK entries are found by native name only.
    QTest::newRow("predefined family")
        << "Microsoft YaHei" << false << false << "" << ""
        << QStringList{"No perfect match for DisplayName \"Microsoft YaHei\" non-bold non-italic",
                       "No fuzzy match for DisplayName \"Microsoft YaHei\" non-bold non-italic"};
}

void TestSxFontsHelper::displayNameLookups()
{
    QFETCH(QString, name);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, exact);
    QFETCH(QString, best);
    QFETCH(QStringList, log);

    FixtureCatalogue fixture;
    // Created after the fixture, so it holds the messages of the two lookups below and none from
    // the construction.
    LogCapture capture;
    const FontInfo exactInfo = fixture.fonts->existingFontInfoFromDisplayName(name, bold, italic);
    // The last argument is an empty entry, so an empty PostScript name in the result means that no
    // face was found under the display name at all.
    const FontInfo bestInfo = fixture.fonts->firstMatchingFontInfoFromDisplayName(name, bold, italic, FontInfo());
    QCOMPARE(exactInfo.psName, exact);
    QCOMPARE(bestInfo.psName, best);
    // The display name can differ from the PostScript name of the entry: the row "standard name
    // first" returns "Arial" listed under "Quad".
    if (!exact.isEmpty())
        QCOMPARE(exactInfo.displayName, name);
    QCOMPARE(capture.texts(QStringLiteral("default")), log);
}

void TestSxFontsHelper::defaultFonts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("psName"); // empty: the empty entry

    // Calibri is missing: Arial stands in; no face of the list is bold.
    QTest::newRow("en_US") << "en_US" << false << "ArialMT";
    // Arial is installed in regular only. A bold request is not met with a regular face; it
    // returns the empty entry.
    QTest::newRow("en_US bold") << "en_US" << true << "";
    QTest::newRow("de_DE falls back") << "de_DE" << false << "ArialMT";
    QTest::newRow("en_GB bold falls back") << "en_GB" << true << "";
    // The regular and the bold default come from different names.
    QTest::newRow("ja_JP") << "ja_JP" << false << "YuGothic-Regular";
    // Yu Gothic has no bold face in the fixture and MS PGothic no regular one, so the two requests
    // for one locale end at different families.
    QTest::newRow("ja_JP bold") << "ja_JP" << true << "MS-PGothic-Bold";
    QTest::newRow("ko_KR") << "ko_KR" << false << "Batang";
    // Batang has no bold face, so the request goes on to the bold default of en_US, which is empty
    // here.
    QTest::newRow("ko_KR bold falls back") << "ko_KR" << true << "";
    QTest::newRow("zh_CN, nothing installed") << "zh_CN" << false << "ArialMT";
}

void TestSxFontsHelper::defaultFonts()
{
    QFETCH(QString, locale);
    QFETCH(bool, bold);
    QFETCH(QString, psName);

    FixtureCatalogue fixture;
    // The locale asked for decides, not the process's default one.
    const QLocale saved;
    // The process default is set to a locale with a font of its own. If the lookup used it by
    // mistake, the en_US row would return Batang instead of ArialMT.
    QLocale::setDefault(QLocale(QStringLiteral("ko_KR")));
    const FontInfo info = fixture.fonts->defaultFontInfo(QLocale(locale), bold);
    // Put back before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the changed default would reach the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(info.psName, psName);
    if (psName.isEmpty())
        QCOMPARE(info, FontInfo());
    else
        QCOMPARE(info.isBold(), bold);
    // Asking again gives the same, also once the empty fallback is remembered.
    QCOMPARE(fixture.fonts->defaultFontInfo(QLocale(locale), bold), info);
}

void TestSxFontsHelper::defaultFontsLogged()
{
    LogCapture capture;
    // The fixture must not silence itself here, or its inner capture would take the messages this
    // test wants to read.
    FixtureCatalogue fixture(false);
    QStringList lines;
    for (const LogCapture::Message& m : capture.messages())
        if (m.type == QtInfoMsg && m.text.startsWith(QLatin1String("Default font:")))
            lines << m.text.section(QLatin1Char(' '), 0, 4);
    // In key order; en_US-bold and ko_KR-bold are absent.
    QCOMPARE(lines, (QStringList{"Default font: \"en_US\" FontInfo(PS: ArialMT,",
                                 "Default font: \"ja_JP\" FontInfo(PS: YuGothic-Regular,",
                                 "Default font: \"ja_JP-bold\" FontInfo(PS: MS-PGothic-Bold,",
                                 "Default font: \"ko_KR\" FontInfo(PS: Batang,"}));
    // The missing first choice for en_US is reported during construction, so the default fonts are
    // worked out then and not at the first request.
    QVERIFY(capture.warnings().contains(QStringLiteral("No perfect match for DisplayName \"Calibri\" non-bold non-italic")));
}

void TestSxFontsHelper::validityAsksTheEngine()
{
    FixtureCatalogue fixture;
    const int before = fixture.resolver.lookups;
    QVERIFY(!FontInfo().isValid());
    // An empty entry is known to be invalid without a question to the engine.
    QCOMPARE(fixture.resolver.lookups, before);

    // A copy of the entry. It keeps the family and flags of this moment, while isValid() asks the
    // resolver anew, which is why the changes below turn it invalid.
    const FontInfo bold = fixture.fonts->psNameMap().value(QStringLiteral("Quad-Bold"));
    QVERIFY(bold.isValid());
    QVERIFY(fixture.resolver.lookups > before);
    // A predefined entry of a missing font does not resolve.
    QVERIFY(!fixture.fonts->fontInfoFromPsName(yaHeiNative).isValid());
    // Another substitution for the name: the entry no longer describes what the engine uses.
    fixture.resolver.know(QStringLiteral("Quad-Bold"), QStringLiteral("Quad"), 600, 0, 5);
    // Same family but weight 600 instead of 700: the flags have to agree as well as the family.
    QVERIFY(!bold.isValid());
    fixture.resolver.know(QStringLiteral("Quad-Bold"), QStringLiteral("Other"), 700, 0, 5);
    // Now the weight is 700 again and the family differs, so either difference alone is enough.
    QVERIFY(!bold.isValid());
}

void TestSxFontsHelper::familyNameCodePage_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("writes");
    // 65001 is the Windows number for UTF-8. The native names are expected as one Windows-1252
    // character per byte, which is why the catalogue moves the engine to 1252.
    QTest::newRow("utf-8 becomes 1252") << 65001 << 1252 << 1;
    // No write at all when the value is right already.
    QTest::newRow("1252 is left alone") << 1252 << 1252 << 0;
}

void TestSxFontsHelper::familyNameCodePage()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, writes);
    FakeResolver resolver;
    resolver.codePage = static_cast<unsigned short>(before);
    LogCapture quiet;
    SX::FontsHelper catalogue(&resolver, fakeFactory({}));
    QCOMPARE(int(resolver.codePage), after);
    QCOMPARE(resolver.codePageWrites, writes);
}

void TestSxFontsHelper::nativeNameThroughTheEngine()
{
    // A document names Batang by its Korean name in code page 949; Batang is installed.
    QVERIFY(SxEngine::start());
    {
        // Held by pointer so that it can be ended early: the messages of the construction are
        // swallowed, those of the steps after reset() are not.
        std::unique_ptr<LogCapture> quiet(new LogCapture);
        // The engine has to be running already, since the catalogue teaches its substitutions to
        // the settings object of the engine while it is built. The inner block makes sure that the
        // catalogue and the engine's objects are gone before SX::unload().
        SX::FontsHelper catalogue(SX::sdkAppSettings(),
                                  fakeFactory({fakeFamily(QStringLiteral("Batang"), {{"Batang", "Batang", 400, 0, 5, ""}})}));
        quiet.reset();
        QTemporaryDir dir;
        // The font name is given as four escaped bytes. The folder is declared before the
        // document, so the document is released before its folder is removed.
        SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(dir, QStringLiteral("batang.pdf"), namedFontPage("#B9#D9#C5#C1")));
        QVERIFY(doc.get());
        SX::ObjPtr<SX::PDF::IFontList> fonts(doc->GetFonts(63, true));
        QCOMPARE(fonts->get_Count(), 1u);
        SX::ObjPtr<SX::PDF::IFont> font(fonts->Item(0));
        const QString name = SX::toQString(font->get_PSName());
        // Each of the bytes B9, D9, C5, C1 arrives as the character of the same number, which is
        // the form in which the name was taught.
        QCOMPARE(name, batangNative);
        // The engine itself has picked Batang for the document's font; the lookup in the catalogue
        // below has to agree with it.
        QCOMPARE(SX::toQString(font->GetLocalName()), QStringLiteral("Batang"));
        const FontInfo info = catalogue.fontInfoFromPsName(name);
        QCOMPARE(info.localFamily, QStringLiteral("Batang"));
        QCOMPARE(info.flags, FontFlags::pack(400, 0, 5));
    }
    // Comes after the block, when nothing that refers to the engine is left.
    SX::unload();
}

void TestSxFontsHelper::realFontFolder()
{
    const QStringList files = {fontsFolder("DejaVuSans.ttf"), fontsFolder("DejaVuSans-Bold.ttf"),
                               fontsFolder("DejaVuSansCondensed.ttf"), fontsFolder("LiberationSerif-Regular.ttf"),
                               fontsFolder("NotoSansCJK-Regular.ttc")};
    // An empty path stands for a file found in none of the folders. The expected names and weights
    // below belong to exactly these files, so the test is skipped as a whole if one is missing.
    if (files.contains(QString()))
        QSKIP("the fonts of scripts/install-deps.sh are not installed");
    DWFactory factory;
    const DWFamiliesList list = factory.loadCustomFonts(files);

    QMap<QString, const DWFamily*> byName;
    // The map holds pointers into the families of the list and is usable as long as the list
    // lives.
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
    // Sorted by weight first and by stretch within a weight: 400 with stretch 4, 400 with 5, then
    // 700 with 5. Three files thus form one family.
    QCOMPARE(ps, (QStringList{"DejaVuSansCondensed", "DejaVuSans", "DejaVuSans-Bold"}));
    QCOMPARE(weights, (QList<int>{400, 400, 700}));
    QCOMPARE(stretches, (QList<int>{4, 5, 5}));
    const DWFont& book = dejavu.fonts().at(1);
    QCOMPARE(book.info(DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES).enUs(), QStringLiteral("DejaVu Sans"));
    // The condensed face belongs to the family "DejaVu Sans" but has a Win32 family of its own.
    // The catalogue lists fonts by the Win32 name, so it appears there as a separate entry.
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

    // The list ignores letter case when asked for a family, in contrast to the family and display
    // name lookups of the catalogue.
    QVERIFY(list.hasFamily(QStringLiteral("dejavu sans")));
    QVERIFY(!list.hasFamily(QStringLiteral("DejaVu Serif")));

    // The catalogue over the real engine and these fonts.
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    QCOMPARE(SX::init().code, 0);
    {
        // The catalogue gets a factory over the list loaded above, so the installed faces it knows
        // are those of the five files, while names are resolved by the real engine.
        SX::FontsHelper catalogue(SX::sdkAppSettings(), std::make_unique<DWFactory>(list));
        const QMap<QString, FontInfo> byPs = catalogue.psNameMap();
        const FontInfo bold = byPs.value(QStringLiteral("DejaVuSans-Bold"));
        QCOMPARE(bold.localFamily, QStringLiteral("DejaVu Sans"));
        QCOMPARE(bold.displayName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(bold.flags, FontFlags::pack(700, 0, 5));
        QVERIFY(bold.isLocal);
        QVERIFY(bold.isValid());
        // Two sets of flags, not three: the condensed face goes by another display name and does
        // not count as a sibling.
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
        // The family has a regular and a bold face under this display name but takes one line in
        // the list.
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
    // A file that cannot be read gives a warning and an empty list, so the caller needs no error
    // handling of its own beyond the empty case.
    QVERIFY(factory.loadCustomFonts({QStringLiteral("/nonexistent/none.ttf")}).families().isEmpty());
}

void TestSxFontsHelper::stringsRules()
{
    // Mixed-case locales become lower-case keys; empty texts and locales are dropped; a later
    // entry of the same locale replaces an earlier one.
    const DWStrings two = strings({{"en-US", "Meiryo"}, {"ja-JP", "\u30e1\u30a4\u30ea\u30aa"}, {"", "x"}, {"de-de", ""}});
    QCOMPARE(two.map().keys(), (QStringList{"en-us", "ja-jp"}));
    // The en-us text is preferred as the best one.
    QCOMPARE(two.best(), QStringLiteral("Meiryo"));
    QCOMPARE(two.value(QStringLiteral("ja-jp")), QStringLiteral("\u30e1\u30a4\u30ea\u30aa"));
    // value() does not lower the case of what it is given, so callers have to pass the key in
    // lower case.
    QVERIFY(two.value(QStringLiteral("ja-JP")).isEmpty());
    const DWStrings one = strings({{"zh-CN", "A"}});
    // Without an en-us text another locale serves as the best name, while enUs() stays empty.
    QCOMPARE(one.best(), QStringLiteral("A"));
    QVERIFY(one.enUs().isEmpty());
    // The text returned belongs to the key that sorts first, ko-kr before zh-tw, and not to the
    // entry given first.
    QCOMPARE(strings({{"zh-tw", "T"}, {"ko-kr", "K"}}).best(), QStringLiteral("K"));
    QCOMPARE(strings({{"en-us", "1"}, {"EN-US", "2"}}).enUs(), QStringLiteral("2"));
    QVERIFY(DWStrings().best().isEmpty());

    // A family without an en-us name is left out.
    QTest::ignoreMessage(QtWarningMsg, "DWFamily::familyName is empty!");
    // The first family has a Japanese name alone. Its name would be empty, so it is dropped with
    // the warning announced above, and one family remains.
    const DWFamiliesList list(QVector<DWFamily>{DWFamily(strings({{"ja-jp", "J"}}), {}), DWFamily(english("E"), {})});
    QCOMPARE(list.families().size(), 1);
    QCOMPARE(list.families().first().familyName(), QStringLiteral("E"));

    // A face without a record answers the defaults.
    QTest::ignoreMessage(QtWarningMsg, "Attempting to create DWFont using null IDWriteFont");
    // Braces are used because the same line with parentheses would declare a function.
    const DWFont none{std::shared_ptr<const DWFaceRecord>()};
    // The defaults are those of a regular face: weight 400, normal width, upright. Callers can
    // thus question such a font without testing for a record first.
    QCOMPARE(none.weight(), 400);
    QCOMPARE(none.stretch(), 5);
    QCOMPARE(none.style(), 0);
    QVERIFY(!none.isSymbolFont());
    QVERIFY(none.info(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME).isEmpty());
}

void TestSxFontsHelper::applyToContentStyle_data()
{
    QTest::addColumn<FontInfo>("entry");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("fontSet"); // empty: the style is not touched
    QTest::addColumn<QString>("warning");
    // The size is taken from the style itself and written back without its sign, -12 as 12; the
    // entry has no size of its own.
    QTest::newRow("negative size written positive")
        << entryOf("Quad", 700, 0, 5) << -12.0 << false << "Quad 12 700 upright 5" << "";
    // The style takes italic as a yes or no, so oblique (1) becomes italic. The stretch is passed
    // on in steps, unlike with rich text.
    QTest::newRow("oblique counts as italic, condensed kept")
        << entryOf("Quad", 400, 1, 3) << 9.5 << false << "Quad 9.5 400 italic 3" << "";
    QTest::newRow("empty entry refused")
        << FontInfo() << 12.0 << false << ""
        << "Faild to apply FontInfo(PS: , LF: , DN: , F: (400, 0, 5), OF: QSet()) to contentStyle";
    // The exception of the style does not reach the caller: it ends as a warning that names the
    // entry.
    QTest::newRow("engine refuses the family")
        << entryOf("Gone", 400, 0, 5) << 12.0 << true << ""
        << "contentStyle->SetFont() for: FontInfo(PS: Gone, LF: Gone, DN: Gone, F: (400, 0, 5), OF: QSet())";
}

void TestSxFontsHelper::applyToContentStyle()
{
    QFETCH(FontInfo, entry);
    QFETCH(double, size);
    QFETCH(bool, refuse);
    QFETCH(QString, fontSet);
    QFETCH(QString, warning);
    FixtureCatalogue catalogue;
    RecordingTextStyle style;
    style.size = size;
    style.refuse = refuse;
    // Set up after the fixture and the style, so that it holds the messages of applyFontInfo()
    // alone.
    LogCapture log;
    catalogue.fonts->applyFontInfo(entry, &style);
    QCOMPARE(style.fontSet, fontSet);
    // An entry that was not applied must not leave the size changed either.
    if (fontSet.isEmpty())
        QCOMPARE(style.size, size);
    const QStringList warnings = log.warnings();
    if (warning.isEmpty())
        QCOMPARE(warnings, QStringList());
    else
        QVERIFY2(warnings.size() == 1 && warnings.first().startsWith(warning), qPrintable(warnings.join('\n')));
    // This overload borrows a plain pointer, so the count must be what it was before.
    QCOMPARE(style.refs, 1ul);

    log.clear();
    // A null style is reported and otherwise ignored. The cast says which of the two overloads is
    // meant.
    catalogue.fonts->applyFontInfo(entry, static_cast<SX::Content::ITextStyle*>(nullptr));
    QCOMPARE(log.warnings(), QStringList{QStringLiteral("Faild to apply fontInfo to null contentStyle")});
}

void TestSxFontsHelper::applyToXhtmlStyle_data()
{
    QTest::addColumn<FontInfo>("entry");
    QTest::addColumn<int>("failAtWrite");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("state");
    // Rich text wants the stretch in percent, 20 for each step: 3 becomes 60 and 5 becomes 100.
    // The order of the four writes is part of what is compared.
    QTest::newRow("condensed bold: stretch in percent")
        << entryOf("Quad", 700, 0, 3) << -1
        << QStringList{"family Quad", "weight 700", "italic 0", "stretch 60"} << "Quad 700 0 60";
    QTest::newRow("italic, normal width")
        << entryOf("Lite", 300, 2, 5) << -1
        << QStringList{"family Lite", "weight 300", "italic 1", "stretch 100"} << "Lite 300 1 100";
    QTest::newRow("empty entry refused") << FontInfo() << -1 << QStringList() << "Solo 400 0 100";
    // A write that fails half-way puts the earlier font back.
    QTest::newRow("engine fails at the weight")
        << entryOf("Quad", 700, 2, 5) << 2
        << QStringList{"family Quad", "weight 700", "family Solo", "weight 400", "italic 0", "stretch 100"}
        << "Solo 400 0 100";
}

void TestSxFontsHelper::applyToXhtmlStyle()
{
    QFETCH(FontInfo, entry);
    QFETCH(int, failAtWrite);
    QFETCH(QStringList, writes);
    QFETCH(QString, state);
    FixtureCatalogue catalogue;
    RecordingXhtmlStyle style;
    style.failAtWrite = failAtWrite;
    LogCapture log;
    // The smart pointer takes over a reference and releases it at its end. Without this call the
    // release would use up the style's own reference, and the count checked below would not be 1.
    style.AddRef(); // the reference handed over
    catalogue.fonts->applyFontInfo(entry, SX::ObjPtr<SX::XHTML::IRichTextStyle>(&style));
    QCOMPARE(style.writes, writes);
    QCOMPARE(style.state(), state);
    QCOMPARE(style.refs, 1ul);
    // The family name read from the style is an engine string, which the caller has to release.
    QCOMPARE(style.strings.alive, 0);
    if (entry.localFamily.isEmpty())
        QCOMPARE(log.warnings(), QStringList{QStringLiteral("Faild to apply %1 to xhtmlstye").arg(entry.toString())});
    else if (failAtWrite > 0)
        QVERIFY2(log.texts(QStringLiteral("sx")).size() == 1, qPrintable(log.texts(QStringLiteral("sx")).join('\n')));
    else
        QCOMPARE(log.warnings(), QStringList());

    log.clear();
    // A null style is refused with one warning; the text after the checked beginning is left open.
    catalogue.fonts->applyFontInfo(entry, SX::ObjPtr<SX::XHTML::IRichTextStyle>());
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(log.warnings().first().startsWith(QLatin1String("Faild to apply fontInfo to xhtmlstye")));
}

void TestSxFontsHelper::entriesFromStyles()
{
    FixtureCatalogue catalogue;
    const SX::FontsHelper& fonts = *catalogue.fonts;
    LogCapture log;

    // Rich text: the stretch in percent is divided down (110 is normal width).
    RecordingXhtmlStyle xhtml;
    xhtml.family = L"Quad";
    xhtml.weight = 700;
    xhtml.italic = true;
    // 110 divided by 20 gives step 5, the remainder being dropped, so the face of normal width is
    // found.
    xhtml.stretch = 110;
    xhtml.AddRef();
    QCOMPARE(fonts.fontInfoFromXhtmlStyle(SX::ObjPtr<SX::XHTML::IRichTextStyle>(&xhtml)).psName,
             QStringLiteral("Quad-BoldItalic"));
    QCOMPARE(xhtml.refs, 1ul);
    // No such face: the family is tried as a PostScript name.
    xhtml.family = L"Arial";
    // 60 percent is step 3, and together with bold italic no installed Arial face fits. "Arial" is
    // then looked up as a PostScript name, where the fixture's resolver leads it to Quad.
    xhtml.stretch = 60;
    // The first call used up the reference handed over, so the second one needs its own.
    xhtml.AddRef();
    const FontInfo arial = fonts.fontInfoFromXhtmlStyle(SX::ObjPtr<SX::XHTML::IRichTextStyle>(&xhtml));
    QCOMPARE(arial.psName, QStringLiteral("Arial"));
    QCOMPARE(arial.localFamily, QStringLiteral("Quad"));
    QCOMPARE(xhtml.refs, 1ul);
    QCOMPARE(xhtml.strings.alive, 0);
    QCOMPARE(fonts.fontInfoFromXhtmlStyle(SX::ObjPtr<SX::XHTML::IRichTextStyle>()), FontInfo());

    // Content style: by its font's PostScript name; an engine failure gives the empty entry.
    RecordingTextStyle content;
    // The fake style answers "Quad-Bold" unless told otherwise, and that name is looked up in the
    // catalogue.
    QCOMPARE(fonts.fontInfoFromTextStyle(&content).psName, QStringLiteral("Quad-Bold"));
    QCOMPARE(content.strings.alive, 0);
    content.refuse = true;
    // The exception of the style is caught inside; the caller sees an empty entry, the same as for
    // a null style below.
    QCOMPARE(fonts.fontInfoFromTextStyle(&content), FontInfo());
    QCOMPARE(fonts.fontInfoFromTextStyle(nullptr), FontInfo());

    // Engine font: by its PostScript name, the reference given back.
    Fakes::StringSource strings;
    auto* font = new Fakes::Font(&strings);
    // One reference for the smart pointer; the font's first one stays with the test.
    font->AddRef();
    // The resolver does not know this name, but the entry still carries it.
    QCOMPARE(fonts.fontInfoFromSxFont(SX::ObjPtr<SX::PDF::IFont>(font)).psName, QStringLiteral("Helvetica"));
    QCOMPARE(font->refs, 1ul);
    QCOMPARE(strings.alive, 0);
    QCOMPARE(fonts.fontInfoFromSxFont(SX::ObjPtr<SX::PDF::IFont>()), FontInfo());
    // Deleted by hand, as the test still owns the last reference.
    delete font;
}

void TestSxFontsHelper::arialMtIsArial_data()
{
    QTest::addColumn<QString>("answer"); // what the engine gives for ArialMT before the fix; empty: nothing
    QTest::addColumn<QString>("warning");
    // An empty warning marks the row in which the catalogue has nothing to correct.
    QTest::newRow("already Arial") << "Arial" << "";
    // On a system with a metric-compatible substitute the engine may hand out that family for
    // ArialMT; the catalogue then teaches it Arial again.
    QTest::newRow("taken by another family")
        << "Liberation Sans" << "ArialMT is overriden by \"Liberation Sans\" , revert back \"Arial\"";
    QTest::newRow("unknown") << "" << "ArialMT is overriden by \"\" , revert back \"Arial\"";
}

void TestSxFontsHelper::arialMtIsArial()
{
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    FakeResolver resolver;
    if (!answer.isEmpty())
        resolver.know(QStringLiteral("ArialMT"), answer, 400, 0, 5);
    LogCapture log;
    SX::FontsHelper fonts(&resolver, fakeFactory({}));
    // For the row without a warning the list is searched for an empty text, which is not in it, so
    // both sides are false.
    QCOMPARE(log.warnings().contains(warning), !warning.isEmpty());
    // ArialMT is taught when its answer was not Arial and left alone otherwise, so there is no
    // needless substitution.
    QCOMPARE(resolver.substs.filter(QStringLiteral("ArialMT=")),
             warning.isEmpty() ? QStringList() : QStringList{QStringLiteral("ArialMT=Arial;400;0;5")});
    int weight = 0, style = 0, stretch = 0;
    // Whatever the starting point, ArialMT leads to Arial once the catalogue has been built.
    QCOMPARE(QString::fromWCharArray(resolver.GetSystemFont(L"ArialMT", &weight, &style, &stretch)),
             QStringLiteral("Arial"));
}

// Supplies main() with an application object and runs the slots. The moc include below is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSxFontsHelper)
#include "tst_sxfontshelper.moc"
