// The dumps: line format and null texts, a small document dumped line by line, the annotation
// dumps of links, free texts, ink, notes and stamps, the page-content tree, and the text runs and
// object lines that need chosen values.

#include "sx/sxdebug.h"
#include "sx/sxdebugdump.h"
#include "sxcontentfakes.h"
#include "sxenginefixture.h"

#include <sx/sxcontent.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// ---- stand-ins for values the engine will not produce on demand

class Checker final : public Fakes::Counted<SX::PDF::IPasswordChecker> {
public:
    // Answers true when the password would be accepted. An empty user password is accepted exactly
    // when no user password is set; any other question gets the answer for the owner password.
    // With the defaults below, an empty password passes as user and fails as owner, which the dump
    // reports as HasUserPassword 0 and HasOwnerPassword 1.
    bool Check(const wchar_t* password, int kind) override
    {
        return std::wstring(password).empty() && kind == SX::password_user ? !userPassword : !ownerPassword;
    }
    bool userPassword = false;
    bool ownerPassword = true;
};

// The setters accept their values and store nothing, so the dump reads the same fixed state
// whatever is called before it.
class PasswordSecurity final : public Fakes::Counted<SX::PDF::IPasswordSecurity> {
public:
    bool SetUserPassword(const wchar_t*) override { return true; }
    bool SetOwnerPassword(const wchar_t*) override { return true; }
    SX::PDF::IPasswordChecker* CreatePasswordChecker() override
    {
        // The caller owns the reference it gets here and has to release it. The checker is a
        // member, so its count can still be read after the dump to see whether that happened.
        checker.AddRef();
        return &checker;
    }
    bool get_FullControl() override { return false; }
    int get_Algorithm() override { return SX::encryption_algorithm_aes; }
    void set_Algorithm(int) override {}
    int get_KeyLength() override { return SX::encryption_key_length_128; }
    void set_KeyLength(int) override {}
    unsigned get_Permissions() override { return permissions; }
    void set_Permissions(unsigned) override {}

    Checker checker;
    // Two bits are set, 0x800 and 0x004, and the expected dump shows exactly two permissions as
    // true.
    unsigned permissions = 0x804;
};

class DocSecurity final : public Fakes::Counted<SX::PDF::IDocSecurity> {
public:
    int get_Type() override { return SX::doc_security_password; }
    // A new object is handed out on each call, and the caller takes it over.
    SX::IString* get_HandlerName() override { return new Fakes::HandedString(L"Standard"); }
    SX::IString* get_HandlerFormat() override { return new Fakes::HandedString(L"V=2 R=3"); }
    // Returned without an added reference, unlike the checker above, so a caller must not release
    // it.
    SX::PDF::IPasswordSecurity* get_PasswordSecurity() override { return &password; }
    void ChangeSecurity(int) override {}

    PasswordSecurity password;
};

// Answers the URI questions whatever its kind is, so a dump that prints a URI for a plain goto
// action does so by its own choice and not because the data was there.
class Action final : public Fakes::Counted<SX::PDF::IPDFAction> {
public:
    explicit Action(unsigned kind) : kind(kind) {}
    unsigned get_Kind() override { return kind; }
    SX::IString* get_URI() override { return new Fakes::HandedString(L"http://x"); }
    bool get_IsMap() override { return true; }
    SX::PDF::IDest* get_Dest() override { return nullptr; }
    SX::IString* get_NamedDest() override { return nullptr; }
    unsigned kind;
};

class Actions final : public Fakes::Counted<SX::PDF::IPDFActions> {
public:
    unsigned get_Count() override { return unsigned(items.size()); }
    // Adds a reference for the caller on each call. The list holds plain pointers and owns
    // nothing, so the actions have to outlive it.
    SX::PDF::IPDFAction* Item(unsigned index) override
    {
        items.at(int(index))->AddRef();
        return items.at(int(index));
    }
    QList<SX::PDF::IPDFAction*> items;
};

class RawProps final : public Fakes::Counted<SX::PDF::IRawProps> {
public:
    unsigned get_Count() override { return 3; }
    SX::IString* GetKey(unsigned index) override
    {
        // The index is not checked; it has to stay below the 3 that get_Count reports.
        static const wchar_t* keys[] = {L"Odd", L"Size", L"Flag"};
        return new Fakes::HandedString(keys[index]);
    }
    int GetType(const wchar_t* key) override
    {
        const std::wstring k(key);
        // Type 9 is there to have no name: the dump prints an empty type and empty brackets for
        // it, while 3 comes out as Num and 4 as Bool.
        return k == L"Odd" ? 9 : k == L"Size" ? 3 : 4;
    }
    SX::IString* GetString(const wchar_t*) override { return new Fakes::HandedString(L"s"); }
    // Shows how numbers are shortened: a third is printed as 0.333333.
    double GetNumber(const wchar_t*) override { return 1.0 / 3; }
    bool GetBool(const wchar_t*) override { return true; }
};

// Splitting text that ends in a newline leaves one empty piece at the end, which is removed. Just
// one is taken off, so an extra blank line at the end of a dump still makes a comparison fail. An
// empty dump gives an empty list.
QStringList lines(const QString& dump)
{
    QStringList out = dump.split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The lines of a dump without those the engine may fill in later (paints, pens, paths, fonts,
// text styles, marked content), and with addresses made neutral.
QStringList stableLines(const QString& dump)
{
    // The name has to be followed by a colon, a hyphen or a greater-than sign, so lines written as
    // "Path:" and as "get_Pen->" are both dropped while longer names that begin the same way are
    // kept.
    static const QRegularExpression later(
        QStringLiteral("^\\s*(get_FillBrush|get_StrokeBrush|get_Pen|Path|DefStyle|TextFont)[:\\->]"));
    // Matches the text style runs, such as 'isDef 0-5 ("Hello"' or '2 ("l"'. Their content is
    // tested in textRuns with fixed styles.
    static const QRegularExpression run(QStringLiteral("^\\s*(isDef )?\\d+(-\\d+)? \\(\""));
    static const QRegularExpression address(QStringLiteral("IPage: \\d+"));
    QStringList out;
    // Taken by value because replace changes the line in place.
    for (QString line : lines(dump)) {
        if (later.match(line).hasMatch() || run.match(line).hasMatch())
            continue;
        out << line.replace(address, QStringLiteral("IPage: <address>"));
    }
    return out;
}

// Expected texts go through the same splitting as the dumps, so it makes no difference whether a
// raw string ends in a newline.
QStringList expected(const char* text)
{
    return lines(QString::fromUtf8(text));
}

// One page with a link, a free text, an ink, a note and a stamp with its own appearance; the
// catalogue opens at a destination and has a close action and a page layout.
QByteArray dumpDocument()
{
    PdfBuild::Builder b;
    // These three objects refer to one another, the page to its tree and the tree to the page, and
    // the annotations to the page as well. Their numbers are therefore reserved first and their
    // bodies filled in at the end with set().
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 80 40]", "0 0 1 rg 0 0 80 40 re f");
    // Holds the closing brackets of the dictionary, so the annotation strings below leave theirs
    // open until this is appended.
    const QByteArray onPage = " /P " + PdfBuild::ref(page) + " >>";
    // The order is fixed, because the tests ask for annotations by index: 0 link, 1 free text, 2
    // ink, 3 note, 4 stamp, 5 callout.
    QList<int> annots;
    annots << b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /Border [0 0 1]"
                    " /A << /S /URI /URI (http://example.com/a) >>" + onPage);
    annots << b.add("<< /Type /Annot /Subtype /FreeText /Rect [60 10 150 40] /DA (/Helv 12 Tf 0 0 1 rg)"
                    " /Contents (Two words) /T (Ann)" + onPage);
    annots << b.add("<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10 20 20] [30 30 40 45 50 50]]" +
                    onPage);
    // The doubled backslash puts a PDF escape into the string, so the note text contains a
    // carriage return and the dump has to show it without breaking the line.
    annots << b.add("<< /Type /Annot /Subtype /Text /Rect [150 50 170 70] /Contents (Note\\rline 2) /Subj (Sub)"
                    " /C [1 0 0]" + onPage);
    // The rectangle is 80 by 40, the same size as the form's BBox, so the appearance is not
    // scaled.
    annots << b.add("<< /Type /Annot /Subtype /Stamp /Rect [10 50 90 90] /AP << /N " + PdfBuild::ref(form) + " >>" +
                    onPage);
    // The callout line has three points, dumped as start, knee and end. The border effect of
    // intensity 2 brings in a line that the plain free text does not have.
    annots << b.add("<< /Type /Annot /Subtype /FreeText /Rect [100 40 190 95] /DA (/Helv 10 Tf 0 g) /Contents (c)"
                    " /CL [110 45 130 60 150 60] /BE << /S /C /I 2 >> /IT /FreeTextCallout" + onPage);
    QByteArray list;
    for (int a : annots)
        list += PdfBuild::ref(a) + " ";
    // Three separate pieces, a red rectangle, a text and a marked rectangle, which the content
    // dump shows as three root objects. The q and Q pairs keep the fill colours from reaching the
    // text.
    const int content = b.addStream(QByteArray(), "q 1 0 0 rg 10 10 30 20 re f Q\n"
                                                  "BT /F1 10 Tf 10 60 Td (Hello) Tj ET\n"
                                                  "/Span <</MCID 3>> BDC q 0 1 0 rg 20 15 10 10 re f Q EMC\n");
    // The page height of 100 turns up in the content dump as the dy of the matrices that flip the
    // y axis.
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                    PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> >> /Annots [" +
                    list + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /OpenAction [" + PdfBuild::ref(page) +
                       " /XYZ 10 20 2] /AA << /WC << /S /URI /URI (http://close) >> >> /PageLayout /TwoColumnLeft >>");
    // The trailer entry has to be set before build() writes the file. The title is the one named
    // property the document dump shows.
    b.setTrailerExtra("/Info " + PdfBuild::ref(b.add("<< /Title (Dumps) >>")) + " ");
    return b.build(catalog);
}

} // namespace

class TestSxDumps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lineFormat();
    void nullTexts_data();
    void nullTexts();
    void documentProperties();
    void passwordSecurity();
    void actionsAndRawProps();
    void linkAnnot();
    void freeTextAnnot();
    void freeTextCalloutWithCloudyBorder();
    void inkAnnot();
    void noteWithoutFormattedDescription();
    void stampWithVectorImage();
    void annotDumpKeepsReferences();
    void closedDocumentLeavesTheDump();
    void pageContent();
    void textRuns_data();
    void textRuns();
    void objectLines_data();
    void objectLines();
    void markedContentIdentifierThrows();
    void vectorPathThatThrowsIsLeftOut();
    void shapeGroup();

private:
    SX::ObjPtr<SX::PDF::IAnnot> annot(unsigned index);

    // Declared before the document, so it is destroyed after it: the directory has to outlast the
    // file opened from it.
    QTemporaryDir m_dir;
    SX::ObjPtr<SX::PDF::IDocument> m_doc;
    SX::ObjPtr<SX::PDF::IPage> m_page;
};

// Runs once before the other tests, which share the document and page opened here. Qt Test skips
// them all if this function fails.
void TestSxDumps::initTestCase()
{
    QVERIFY(SxEngine::start());
    m_doc = SxEngine::open(m_dir, QStringLiteral("dumps.pdf"), dumpDocument());
    QVERIFY(m_doc);
    m_page = m_doc->get_Pages()->Item(0);
}

// The order matters: the page goes before its document, and both before the engine is unloaded.
// Otherwise the smart pointers would release objects of an engine that is gone.
void TestSxDumps::cleanupTestCase()
{
    m_page = nullptr;
    m_doc = nullptr;
    SX::unload();
}

SX::ObjPtr<SX::PDF::IAnnot> TestSxDumps::annot(unsigned index)
{
    return SX::ObjPtr<SX::PDF::IAnnot>(m_page->get_Annots()->Item(index));
}

void TestSxDumps::lineFormat()
{
    // A level of depth is four spaces, and the newline is added by the function. Plain char text
    // is read as UTF-8, so the two bytes c3 a9 become one letter.
    QCOMPARE(SX::Debug::indentLine(0, "a"), QStringLiteral("a\n"));
    QCOMPARE(SX::Debug::indentLine(2, QStringLiteral("b")), QStringLiteral("        b\n"));
    QCOMPARE(SX::Debug::indentLine(1, "\xc3\xa9"), QStringLiteral("    \u00e9\n"));
    // Spaces turn into underscores and line ends into visible escapes, so a value can neither
    // break a dump line nor hide its spaces.
    QCOMPARE(SX::Debug::singleLineText(QStringLiteral("a b\r\nc")), QStringLiteral("a_b\\r\\nc"));
    QCOMPARE(SX::Debug::singleLineText(QString()), QString());
}

void TestSxDumps::nullTexts_data()
{
    QTest::addColumn<int>("dump");
    QTest::addColumn<QString>("text");
    // The position in this list is the case number in the switch of nullTexts, so both have to be
    // changed together and in the same order.
    const char* texts[] = {"IDocProperties: { null }", "IDocSecurity: { null }", "ISaveOptions: { null }",
                           "IRawProps: { null }",      "IDest: { null }",        "IPDFAction() { null }",
                           "IPDFActions(pdf_event_doc_open) { null }",
                           "IAnnot: { null }",         "IStamp: { null }",       "ICompositeImage: { null }",
                           "RichContent: { null }",    "RichCollection: { null }", "RichGroup: { null }",
                           "RichObject: { null }"};
    for (int i = 0; i < int(sizeof(texts) / sizeof(texts[0])); ++i)
        QTest::newRow(texts[i]) << i << QString::fromLatin1(texts[i]);
}

void TestSxDumps::nullTexts()
{
    QFETCH(int, dump);
    QFETCH(QString, text);
    using namespace SX::Debug;
    // Two levels make the eight spaces put in front of the expected text. A depth other than 0
    // shows that null dumps are indented as well.
    const int d = 2;
    QString out;
    // A row without a case would leave the result empty and so fail the comparison.
    switch (dump) {
    case 0: out = dumpDocProperties(nullptr, d); break;
    case 1: out = dumpDocSecurity(nullptr, d); break;
    case 2: out = dumpSaveOptions(nullptr, d); break;
    case 3: out = dumpRawProps(nullptr, d); break;
    case 4: out = dumpDest(nullptr, d); break;
    case 5: out = dumpAction(nullptr, d); break;
    case 6: out = dumpActions(nullptr, SX::pdf_event_doc_open, d); break;
    case 7: out = dumpAnnot(nullptr, d); break;
    case 8: out = dumpStamp(nullptr, d); break;
    case 9: out = dumpCompositeImage(nullptr, d); break;
    case 10: out = dumpRichContent(nullptr, d); break;
    case 11: out = dumpRichCollection(nullptr, d); break;
    case 12: out = dumpRichGroup(nullptr, d); break;
    case 13: out = dumpRichObject(nullptr, d); break;
    }
    QCOMPARE(out, QStringLiteral("        ") + text + QLatin1Char('\n'));
}

void TestSxDumps::documentProperties()
{
    // The values follow from dumpDocument: /XYZ 10 20 2 gives left 10, top 20 and zoom 2, while
    // right and bottom are not given and come out as -1, marked as is. The raw properties are the
    // five catalogue entries in the order written there. Lines with empty values end in a space,
    // which counts in the comparison and must not be trimmed.
    QCOMPARE(stableLines(SX::Debug::dumpDocProperties(m_doc->get_Properties(), 0)), expected(R"(IDocProperties: {
    ID1: 
    ID2: 
    IDocSecurity: {
        Type: doc_security_none
        HandlerName: 
        HandlerFormat: 
    }
    FormatVersion: 1.7
    Linearized: 0
    GetExtFormatVersion: 
    GetExtFormatLevel: 0
    RevisionsCount: 1
    Revision: 0
    OpenDest: {
        IDest: {
            IPage: <address>
            PageIndex: 0
            LogStructItem: ILogObject{0}
            LogStructIdent: 
            DestDisplay: 1
            Zoom: 2
            Offsets: left 10, top 20, right -1, bottom -1, asis: offset_as_is(right|bottom)
        }
    }
    IPDFActions(pdf_event_doc_close) {
        IPDFAction(pdf_action_goto_URI) {
            URI: http://close
            IsMap: 0
        }
    }
    Metadata: 
    URIBase: 
    NamedProps: {
        Title: Dumps
    }
    IRawProps: {
        Count: 5
        0. Type: Name (Catalog)
        1. Pages: Dict ()
        2. OpenAction: Arr ()
        3. AA: Dict ()
        4. PageLayout: Name (TwoColumnLeft)
    }
    IViewerOptions: {
        PageLayout: 0x0002
        UIOptions: 0x0000
    }
    Modified: 0
    ISaveOptions: {
        AutoUpdateID: 1
        AutoUpdateMDate: 1
        AutoUpdateMetadata: 0
        AutoDowngradeSecurity: 0
        AutoResetModified: 1
        Linearized: 0
    }
})"));
}

void TestSxDumps::passwordSecurity()
{
    DocSecurity security;
    // Compared as one text, so the indentation, the closing newline and the tabs after the
    // permission names all count. The two password lines come from asking the checker, as no
    // interface here says directly whether a password is set.
    QCOMPARE(SX::Debug::dumpDocSecurity(&security, 1), QString::fromUtf8(R"(    IDocSecurity: {
        Type: doc_security_password
        HandlerName: Standard
        HandlerFormat: V=2 R=3
        IPasswordSecurity: {
            FullControl: 0
            HasUserPassword:  0
            HasOwnerPassword: 1
            Algorythm: encryption_algorithm_aes
            KeyLength: encryption_key_length_128
            Permissions: {
                doc_perm_full_control:	false
                doc_perm_normal_print:	true
                doc_perm_modify_content:	false
                doc_perm_copy_content:	false
                doc_perm_modify_annots:	false
                doc_perm_fill_form:	false
                doc_perm_accessibility:	false
                doc_perm_assemble:	false
                doc_perm_quality_print:	true
            }
        }
    }
)"));
    // The checker is given back.
    QCOMPARE(security.password.checker.refs, 1ul);
}

void TestSxDumps::actionsAndRawProps()
{
    Actions empty;
    // The smart pointer below takes this reference over and gives it back when the call is done,
    // which leaves the one reference the test started with.
    empty.AddRef();
    QCOMPARE(SX::Debug::dumpActions(SX::ObjPtr<SX::PDF::IPDFActions>(&empty), SX::pdf_event_annot_mouse_up, 1),
             QStringLiteral("    IPDFActions(pdf_event_annot_mouse_up) { 0 items }\n"));
    QCOMPARE(empty.refs, 1ul);

    Action go(SX::pdf_action_goto);
    Action uri(SX::pdf_action_goto_URI);
    Actions two;
    two.items = {&go, &uri};
    two.AddRef();
    // The dump has no details for a goto action and says so, while the URI action shows its
    // address and flag. The items appear in list order.
    QCOMPARE(SX::Debug::dumpActions(SX::ObjPtr<SX::PDF::IPDFActions>(&two), SX::pdf_event_doc_open, 0),
             QString::fromUtf8(R"(IPDFActions(pdf_event_doc_open) {
    IPDFAction(pdf_action_goto) {
        No extra info debug implemented
    }
    IPDFAction(pdf_action_goto_URI) {
        URI: http://x
        IsMap: 1
    }
}
)"));
    // Every reference taken is given back: the list's and each item's.
    QCOMPARE(two.refs, 1ul);
    QCOMPARE(go.refs, 1ul);
    QCOMPARE(uri.refs, 1ul);

    RawProps raw;
    QCOMPARE(SX::Debug::dumpRawProps(&raw, 0), QString::fromUtf8(R"(IRawProps: {
    Count: 3
    0. Odd:  ()
    1. Size: Num (0.333333)
    2. Flag: Bool (true)
}
)"));
}

void TestSxDumps::linkAnnot()
{
    // All lines are compared here, as a link has none that the engine fills in later. The
    // rectangle 10 10 50 30 becomes origin 10;10 and size 40x20, and the corners of the quad are
    // listed with the larger y first.
    QCOMPARE(lines(SX::Debug::dumpAnnot(annot(0), 0)), expected(R"(PDF::IAnnot {
    Refs: 1
    Type: annot_type_link
    IsMarkup: 0
    Description: 
    Ident: 
    Flags: annot_flags()
    Opacity: 1
    LSID: 0
    IPDFActions(pdf_event_annot_mouse_up) {
        IPDFAction(pdf_action_goto_URI) {
            URI: http://example.com/a
            IsMap: 0
        }
    }
    ILink {
        NamedDest: 
        FormedURI: http://example.com/a
        Region: region(bbox: rect(10;10 40x20) quad({10, 30}, {50, 30}, {10, 10}, {50, 10}))
        IDest: { null }
        Highlight: 1
        BorderWidth: 1
        BorderStyle: 0
        BorderColor: sx_color(null)
    }
})"));
}

void TestSxDumps::freeTextAnnot()
{
    // Size 12 and blue come from the /DA string. The same words appear in two forms: Content keeps
    // its space, while Description and Text go through the single-line form with underscores.
    QCOMPARE(stableLines(SX::Debug::dumpAnnot(annot(1), 1)), expected(R"(    PDF::IAnnot {
        Refs: 1
        Type: annot_type_freetext
        IsMarkup: 1
        Description: Two_words
        Ident: 
        Flags: annot_flags()
        Opacity: 1
        LSID: 0
        PDF::IMarkupAnnot {
            Color: #0000ff
            Author: Ann
            Subject: 
            PDF::IRichText (sxMarkupAnnot->get_FormattedDescription()) {
                Content: Two words
                Style: font: Helvetica 12.0pt; text-align:left; color:#0000ff
                Algnment: 0 (0-left, 1-center, 2-right)
                XHTML::IRichText (sxFormattedDescription->GetRT()) {
                    Length: 9
                    Text: Two_words
                }
            }
        }
        IFreeText {
            TextBox: rect(60;10 90x30)
            StartPoint: <null>
            KneePoint: <null>
            EndPoint: <null>
            Rotation: 0
            TextSize: 12
            TextColor: color_ti_rgb(r:0, g:0, b:255)
            TextAlignment: 0 (0-left, 1-center, 2-right)
            BorderWidth: 1
            BorderStyle: 0
            BorderEffect: 0
            EndStyle: 0
            Intent: 
        }
    })"));
    // The font line, which the stable lines leave out for its address: the standard face that draws the text.
    const QStringList all = lines(SX::Debug::dumpAnnot(annot(1), 1));
    const QRegularExpression font(QStringLiteral("^            TextFont: PDF::IFont\\(0x[0-9a-f]+, ps: Helvetica, "));
    // The line may stand anywhere in the dump; on failure the whole dump is printed to show what
    // was there instead.
    QVERIFY2(std::any_of(all.cbegin(), all.cend(), [&](const QString& line) { return font.match(line).hasMatch(); }),
             qPrintable(all.join(QLatin1Char('\n'))));
}

void TestSxDumps::freeTextCalloutWithCloudyBorder()
{
    const QStringList out = stableLines(SX::Debug::dumpAnnot(annot(5), 0));
    // indexOf gives -1 when the line is absent, which the check below catches before the index is
    // used. Looking for the line keeps the test independent of how many lines come before it.
    const int box = out.indexOf(QStringLiteral("        TextBox: rect(100;40 90x55)"));
    QVERIFY(box > 0);
    // The three points of /CL in their order. The free text without a callout shows <null> in
    // these places.
    QCOMPARE(out.mid(box + 1, 3), expected(R"(        StartPoint: point(110; 45)
        KneePoint: point(130; 60)
        EndPoint: point(150; 60))"));
    const int effect = out.indexOf(QStringLiteral("        BorderEffect: 1"));
    QVERIFY(effect > 0);
    QCOMPARE(out.mid(effect + 1, 3), expected(R"(        BorderEffectIntensity: 2
        EndStyle: 0
        Intent: FreeTextCallout)"));
}

void TestSxDumps::inkAnnot()
{
    const QStringList out = lines(SX::Debug::dumpAnnot(annot(2), 0));
    const QStringList tail = expected(R"(    PDF::IMarkupAnnot {
        Color: #000000
        Author: 
        Subject: 
        PDF::IRichText (sxMarkupAnnot->get_FormattedDescription()) { nullptr }
    }
    Segments: 2
        0: pointsArray(count: 2 point(10; 10) point(20; 20))
        1: pointsArray(count: 3 point(30; 30) point(40; 45) point(50; 50))
})");
    // Compares from the end, so the common lines at the top do not matter; the type is checked on
    // its own below. The two segments have 2 and 3 points, as in the /InkList.
    QCOMPARE(out.mid(out.size() - tail.size()), tail);
    QCOMPARE(out.at(2), QStringLiteral("    Type: annot_type_ink"));
}

void TestSxDumps::noteWithoutFormattedDescription()
{
    // In a raw string the backslash and r are two ordinary characters, which is how the dump shows
    // the carriage return. The subject appears twice, as Ident and as Subject, and /C [1 0 0]
    // gives #ff0000.
    QCOMPARE(lines(SX::Debug::dumpAnnot(annot(3), 0)), expected(R"(PDF::IAnnot {
    Refs: 1
    Type: annot_type_text
    IsMarkup: 1
    Description: Note\rline_2
    Ident: Sub
    Flags: annot_flags()
    Opacity: 1
    LSID: 0
    PDF::IMarkupAnnot {
        Color: #ff0000
        Author: 
        Subject: Sub
        PDF::IRichText (sxMarkupAnnot->get_FormattedDescription()) { nullptr }
    }
    No extra info debug implemented
})"));
}

void TestSxDumps::stampWithVectorImage()
{
    SX::ObjPtr<SX::PDF::IAnnot> stamp = annot(4);
    // Has to come before the cast below, which does not check the type itself.
    QCOMPARE(stamp->get_Type(), int(SX::PDF::annot_type_stamp));
    const QStringList out = lines(SX::Debug::dumpStamp(static_cast<SX::PDF::IStamp*>(stamp.get()), 0));
    QCOMPARE(out.mid(0, 8), expected(R"(IStamp {
    IsMarkup: 1
    Author: 
    Subject: 
    Name: 
    Icon: -1
    ICompositeImage {
        Vector)"));
    // The image's content one level deeper than the image's header, with the square it paints.
    QVERIFY2(out.at(8) == QStringLiteral("        RichContent: {"), qPrintable(out.at(8)));
    QVERIFY2(out.contains(QStringLiteral("                rich_type_vector: {")), qPrintable(out.join(QLatin1Char('\n'))));
    // The last two lines close the image and the stamp, so nothing follows the image.
    QCOMPARE(out.mid(out.size() - 2), (QStringList{QStringLiteral("    }"), QStringLiteral("}")}));
}

void TestSxDumps::annotDumpKeepsReferences()
{
    SX::ObjPtr<SX::PDF::IAnnot> link = annot(0);
    // A second pointer to the same annotation stays alive during the dump. The checks compare with
    // the count read just before and not with a fixed number.
    SX::ObjPtr<SX::PDF::IAnnot> again = annot(0);
    const unsigned long before = SxEngine::refCount(link);
    const QStringList out = lines(SX::Debug::dumpAnnot(link, 0));
    QCOMPARE(SxEngine::refCount(link), before);
    // "Refs" is the count a release right after an added reference reports.
    QCOMPARE(out.at(1), QStringLiteral("    Refs: %1").arg(before));

    SX::Content::IRichContent* content = m_page->GetRichContent(0);
    const unsigned long contentBefore = SxEngine::refCount(content);
    // The result is not used; just the reference count before and after matters.
    SX::Debug::dumpRichContent(content, 0);
    QCOMPARE(SxEngine::refCount(content), contentBefore);
}

void TestSxDumps::closedDocumentLeavesTheDump()
{
    // Uses a document of its own, because closing the shared one would break the tests that
    // follow.
    SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(m_dir, QStringLiteral("closed.pdf"), dumpDocument()));
    QVERIFY(doc);
    SX::ObjPtr<SX::PDF::IAnnot> link;
    {
        // The page is released at the end of this block, so the link is the one object still held
        // when the document goes.
        SX::ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        link = page->get_Annots()->Item(0);
    }
    doc = nullptr;
    int code = 0;
    try {
        // The exception has to pass through the dump to the caller. If nothing is thrown, code
        // stays 0 and the comparison fails. Errors of a marked content identifier are treated
        // differently: they are printed and the dump goes on.
        SX::Debug::dumpAnnot(link, 0);
    } catch (SX::IException* e) {
        code = e->get_Code();
    }
    QCOMPARE(code, int(SX::SxErrorInvalidUse));
}

void TestSxDumps::pageContent()
{
    // The outer box combines the pieces: the text starts at y 60 and reaches 10.75 above it (-2.99
    // + 13.74), so the box runs from 10 to 70.75, height 60.75. The group's box is measured from
    // the top, 100 - 15 - 10 = 75, while its child has the page's own 15. The styles look empty
    // because stableLines removes the runs.
    QCOMPARE(stableLines(SX::Debug::dumpRichContent(m_page->GetRichContent(0), 0)), expected(R"(RichContent: {
    Refs: 1
    Modified: 0
    Sync changes: 1
    UPI: 3
    Matrix: matrix(dx: 0.00, dy: 100.00, m11: 1.00, m22: -1.00)
    Bbox: rect(10;10 30x60.75)
    RootObjects: {
        Child count: 3
        rich_type_vector: {
            Matrix: matrix(dx: 0.00, dy: 100.00, m11: 1.00, m22: -1.00)
            Transform: matrix(dx: 0.00, dy: 100.00, m11: 1.00, m22: -1.00)
            Bbox: rect(10;10 30x20)
            MarkInfo: nullptr
        }
        rich_type_text: {
            Matrix: matrix(dx: 10.00, dy: 40.00, m11: 1.00, m22: -1.00)
            Transform: matrix(dx: 10.00, dy: 40.00, m11: 1.00, m22: -1.00)
            Bbox: rect(0;-2.99 22.78x13.74)
            MarkInfo: nullptr
            Text(5 chars): Hello
            Styles: {
            }
        }
        rich_type_group: {
            Matrix: matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)
            Transform: matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)
            Bbox: rect(20;75 10x10)
            MarkInfo->Name: Span
            MarkInfo->MCID: 3
            MarkInfo->RawProps: 1:
                0. MCID: Num (3)
            MarkInfo->Layer: nullptr
            Objects: {
                Child count: 1
                rich_type_vector: {
                    Matrix: matrix(dx: 0.00, dy: 100.00, m11: 1.00, m22: -1.00)
                    Transform: matrix(dx: 0.00, dy: 100.00, m11: 1.00, m22: -1.00)
                    Bbox: rect(20;15 10x10)
                    MarkInfo->Name: Span
                    MarkInfo->MCID: 3
                    MarkInfo->RawProps: 1:
                        0. MCID: Num (3)
                    MarkInfo->Layer: nullptr
                }
            }
        }
    }
})"));
}

// Neighbouring characters with the same style form one run. Its end is exclusive, so "He" is 0-2,
// and a run of one character shows just its index. Runs in the default style are marked isDef.
void TestSxDumps::textRuns_data()
{
    QTest::addColumn<QList<int>>("styles");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("one style") << QList<int>{1, 1, 1, 1, 1} << QStringList{"isDef 0-5 (\"Hello\"): {1}"};
    QTest::newRow("a a b a a") << QList<int>{1, 1, 2, 1, 1}
                               << QStringList{"isDef 0-2 (\"He\"): {1}", "2 (\"l\"): {2}", "isDef 3-5 (\"lo\"): {1}"};
    QTest::newRow("no default run") << QList<int>{2, 2, 2, 3, 3}
                                    << QStringList{"0-3 (\"Hel\"): {2}", "3-5 (\"lo\"): {3}"};
    QTest::newRow("no positions") << QList<int>{} << QStringList{};
}

void TestSxDumps::textRuns()
{
    QFETCH(QList<int>, styles);
    QFETCH(QStringList, runs);
    // The default style is a separate object that shares id 1 with the first style, so isDef
    // cannot come from comparing addresses.
    Fakes::TextStyle a, b, c, defaultStyle;
    a.id = 1;
    b.id = 2;
    c.id = 3;
    defaultStyle.id = 1;
    // The unused first entry lets the ids from the table serve as indexes directly.
    Fakes::TextStyle* byId[] = {nullptr, &a, &b, &c};
    ContentFakes::Text text;
    text.chars = styles.isEmpty() ? L"" : L"Hello";
    text.defaultStyle = &defaultStyle;
    for (int id : styles)
        text.styles << byId[id];
    QStringList out = lines(SX::Debug::dumpRichObject(&text, 0));
    const int open = out.indexOf(QStringLiteral("    Styles: {"));
    QVERIFY(open > 0);
    QCOMPARE(out.last(), QStringLiteral("}"));
    QCOMPARE(out.at(out.size() - 2), QStringLiteral("    }"));
    const QString chars = QString::fromStdWString(text.chars);
    // One more line stands between the text and the styles, hence the step of two.
    QCOMPARE(out.at(open - 2), QStringLiteral("    Text(%1 chars): %2").arg(chars.size()).arg(chars));
    // Takes what lies between the opening line and the two closing ones. With 10 lines and the
    // opening at index 6, 10 - 6 - 3 = 1 run is left, at index 7.
    QStringList got = out.mid(open + 1, out.size() - open - 3);
    for (QString& line : got) {
        // Replaces the long style texts by their ids, so the table does not depend on how a style
        // is written out.
        for (Fakes::TextStyle* s : {&a, &b, &c})
            line.replace(SX::Debug::textStyleToString(s), QStringLiteral("{%1}").arg(s->id));
    }
    QStringList want;
    for (const QString& r : runs)
        want << QStringLiteral("        ") + r;
    QCOMPARE(got, want);
}

// Flags 1 and 2 together make 3 and print both names. Flag 4 still prints the line, with no name
// in it, because the value is not zero. Opacity is left out when it is 1 within a small tolerance:
// 1 + 1e-14 counts as 1 and 0.999999 does not.
void TestSxDumps::objectLines_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("plain") << 0u << 1.0 << QStringList{};
    QTest::newRow("hidden and locked") << 3u << 1.0 << QStringList{"DynProps: dyn_props_hidden|dyn_props_locked"};
    QTest::newRow("other flags name nothing") << 4u << 1.0 << QStringList{"DynProps: "};
    QTest::newRow("almost opaque") << 0u << 0.999999 << QStringList{"Opacity: 0.999999"};
    QTest::newRow("opaque within rounding") << 0u << 1.0 + 1e-14 << QStringList{};
    QTest::newRow("transparent") << 0u << 0.0 << QStringList{"Opacity: 0"};
}

void TestSxDumps::objectLines()
{
    QFETCH(unsigned, flags);
    QFETCH(double, opacity);
    QFETCH(QStringList, extra);
    ContentFakes::Object blank(SX::rich_type_blank);
    blank.flags = flags;
    blank.opacity = opacity;
    // The optional lines stand between the header and the matrix, so their place is tested along
    // with their text.
    QStringList want{QStringLiteral("rich_type_blank: {")};
    for (const QString& e : extra)
        want << QStringLiteral("    ") + e;
    want << QStringLiteral("    Matrix: matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)")
         << QStringLiteral("    Transform: matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)")
         << QStringLiteral("    Bbox: rect(0;0 10x10)") << QStringLiteral("    MarkInfo: nullptr")
         << QStringLiteral("}");
    QCOMPARE(lines(SX::Debug::dumpRichObject(&blank, 0)), want);
}

void TestSxDumps::markedContentIdentifierThrows()
{
    ContentFakes::MarkedContent marked;
    ContentFakes::Object blank(SX::rich_type_blank);
    blank.marked = &marked;
    const QStringList out = lines(SX::Debug::dumpRichObject(&blank, 1));
    // Skips the header, matrix, transform and box. The error is written in place of the value and
    // the lines after it still appear, so one unreadable identifier does not cost the rest of the
    // dump.
    QCOMPARE(out.mid(4), expected(R"(        MarkInfo->Name: Span
        MarkInfo->MCID: Exception: SxErrorInvalidUse
        MarkInfo->RawProps: nullptr
        MarkInfo->Layer: nullptr
    })"));
}

void TestSxDumps::vectorPathThatThrowsIsLeftOut()
{
    ContentFakes::Vector vector;
    vector.pathThrows = true;
    const QStringList out = lines(SX::Debug::dumpRichObject(&vector, 0));
    // Skips the five lines before the vector's own. No path line is printed, not even an error
    // text, and the dump goes on with the brushes and the pen.
    QCOMPARE(out.mid(5), expected(R"(    get_FillBrush: brush(null)
    get_StrokeBrush: brush(null)
    get_Pen: pen(null)
})"));
}

void TestSxDumps::shapeGroup()
{
    ContentFakes::Vector outline;
    ContentFakes::Shape shape(SX::shape_type_simple_rect);
    ContentFakes::Group group(&shape);
    group.children.items = {&outline};
    const QStringList out = lines(SX::Debug::dumpRichObject(&group, 0));
    // A shape adds a block of its own, with the children one level further in. Nine lines after
    // the five common ones reach as far as the first child's header.
    QCOMPARE(out.mid(5, 9), expected(R"(    RichGroup (shape): {
        Type: shape_type_simple_rect
        Offset: 5, 6
        Scale: 20, 10
        Angle: 0
        Description: a shape
        Objects: {
            Child count: 1
            rich_type_vector: {)"));

    // Without a shape the children stand at the object's own member depth.
    ContentFakes::Group plain;
    // The same child is used in both groups, so the difference in layout comes from the shape
    // alone.
    plain.children.items = {&outline};
    const QStringList flat = lines(SX::Debug::dumpRichObject(&plain, 0));
    QCOMPARE(flat.at(4), QStringLiteral("    MarkInfo: nullptr"));
    QCOMPARE(flat.at(5), QStringLiteral("    Objects: {"));
}

// Creates a core application without a GUI, unlike the conversion tests, which run with no
// application object at all.
QTEST_GUILESS_MAIN(TestSxDumps)
#include "tst_sxdumps.moc"
