// Page access, rich content and finders, the search for objects, thumbnails and the small helpers
// of the bridge, over the real engine where it can show the behaviour and over stand-ins where a
// failure has to be provoked.

#include "sx/sxutils.h"
#include "sxcontentfakes.h"
#include "sxenginefixture.h"
#include "sx/sxdebug.h"
#include "sx/sxobjecttypes.h"

#include "../support/logcapture.h"

#include <sx/sxcontent.h>
#include <sx/sxviewer.h>

#include <QImage>
#include <limits>
#include <QTemporaryDir>
#include <QtTest>

using namespace SX::ObjectTypes;

namespace {

// Page 200 x 100 (page space y down). Painted in this order, so the text is on top:
// 0: red box, page (10, 30)-(110, 90); 1: blue box, page (50, 40)-(90, 80); 2: text "Top" at
// baseline page y 55 from x 55.
const QByteArray kOverlapping = "q 1 0 0 rg 10 10 100 60 re f Q\n"
                                "q 0 0 1 rg 50 20 40 40 re f Q\n"
                                "BT /F1 20 Tf 55 45 Td (Top) Tj ET\n";

class Editor final : public Fakes::Counted<SX::Viewer::IRichTextEditor> {
public:
    SX::IString* get_Text() override { return nullptr; }
    SX::IString* get_Chars() override { return nullptr; }
    unsigned get_Length() override { return length; }
    unsigned get_Caret() override { return 0; }
    void set_Caret(unsigned) override {}
    unsigned get_SelStart() override { return start; }
    unsigned get_SelEnd() override { return end; }
    void SetSelection(unsigned, unsigned) override {}
    SX::PDF::IAnnot* get_ContainerAnnot() override { return nullptr; }
    SX::XHTML::IRichText* get_RichText() override { return nullptr; }
    void Insert(const wchar_t*) override {}
    void Remove() override {}
    void Refresh() override {}
    void SetCaretAndSelection(unsigned, unsigned, unsigned) override {}

    unsigned length = 0;
    unsigned start = 0;
    unsigned end = 0;
};

// A page that reports the size it is given and records its renders.
class FakePage final : public Fakes::Counted<SX::PDF::IPage> {
public:
    SX::Content::IRichContent* GetRichContent(unsigned) override { return nullptr; }
    void RecognizeContentBox(SX::sx_rect*, unsigned) override {}
    int get_Rotation() override { return 0; }
    void set_Rotation(int) override {}
    double get_Width() override { return width; }
    double get_Height() override { return height; }
    void get_PageRect(SX::sx_rect* rect) override { *rect = {0, 0, width, height}; }
    // Keeps the zoom it is handed, so a test can read which scale was worked out from the page
    // size and the request.
    void GetPageMatrix(double zoom, int, const SX::sx_point&, double, SX::sx_matrix* out) override
    {
        scale = zoom;
        *out = {zoom, 0, 0, zoom, 0, 0};
    }
    // Counts the call and keeps its two last arguments, then answers null. A test with this page
    // can check whether and how a render was asked for, but not the picture itself.
    SX::Graphics::IBitmapData* CopyToBitmap(const SX::sx_color&, const SX::sx_matrix&, unsigned options,
                                            unsigned flags) override
    {
        ++renders;
        drawOptions = options;
        drawFlags = flags;
        return nullptr;
    }
    SX::PDF::IAnnots* get_Annots() override { return nullptr; }
    void get_MediaBox(SX::sx_rect* box) override { *box = {0, 0, width, height}; }
    void SetMediaBox(double, double, double, double) override {}
    // An empty crop box beside a filled media box; the size the page reports comes from width and
    // height alone.
    void get_CropBox(SX::sx_rect* box) override { *box = {0, 0, 0, 0}; }
    void SetCropBox(double, double, double, double) override {}
    SX::IString* get_Tag() override { return nullptr; }
    void set_Tag(const wchar_t*) override {}
    SX::PDF::IFontList* GetFonts(unsigned, bool) override { return nullptr; }
    void PrepareFonts() override {}

    double width = 0;
    double height = 0;
    double scale = 0;
    int renders = 0;
    unsigned drawOptions = 0;
    unsigned drawFlags = 0;
};

// A page list of one. Whatever index is asked for, Item answers the same page, so the bounds have
// to be checked against get_Count by the caller. The page is not owned here and must outlive the
// list.
class FakePages final : public Fakes::Counted<SX::PDF::IPages> {
public:
    explicit FakePages(SX::PDF::IPage* page) : page(page) {}
    unsigned get_Count() override { return 1; }
    SX::PDF::IPage* Item(unsigned) override
    {
        // The caller gets a reference of its own, which an ObjPtr adopts and later gives back.
        // Without this AddRef the count of the test's page would fall below where it started.
        page->AddRef();
        return page;
    }
    int IndexOf(SX::PDF::IPage* p) override { return p == page ? 0 : -1; }
    SX::PDF::IPage* Insert(unsigned) override { return nullptr; }
    void Remove(unsigned) override {}
    void Move(unsigned, unsigned) override {}
    SX::PDF::IPage* InsertCopy(SX::PDF::IPage*, unsigned, unsigned) override { return nullptr; }
    unsigned InsertFrom(SX::PDF::IDocument*, unsigned, unsigned, unsigned) override { return 0; }

    SX::PDF::IPage* page;
};

// A rendered bitmap whose conversion can succeed, answer null or throw.
class RenderedBitmap final : public Fakes::Counted<SX::Graphics::IBitmapData> {
public:
    enum Mode { Converts, Null, Throws };
    unsigned get_Width() override { return 10; }
    unsigned get_Height() override { return 5; }
    unsigned get_Stride() override { return 40; }
    double get_Resolution() override { return 72; }
    int get_PixelFormat() override { return SX::PixelFormat_BGRA; }
    const unsigned char* get_Bits() override { return nullptr; }
    // Notes the requested format before choosing the outcome, so it is known even when the
    // conversion fails. On success the member copy is handed out with one more reference for the
    // caller.
    SX::Graphics::IBitmapData* CopyAs(int format) override
    {
        requested = format;
        // What is thrown is a pointer, so the exception object is a member: it still exists while
        // the caller handles it, where a local one would be gone.
        if (mode == Throws)
            throw static_cast<SX::IException*>(&error);
        if (mode == Null)
            return nullptr;
        copy.AddRef();
        return &copy;
    }
    Mode mode = Converts;
    int requested = 0;
    Fakes::Bitmap copy;
    Fakes::Exception error{SX::SxErrorNotImplemented};
};

// A viewer whose outcome depends on the page and the bitmap: page 0 hands out the bitmap with a
// new reference, or null when none is set, and a page above 0 throws. The requested size is kept
// in each of these cases.
class FakeViewer final : public Fakes::Viewer {
public:
    unsigned get_PageCount() override { return 1; }
    SX::Graphics::IBitmapData* GetPageThumb(unsigned page, unsigned width, unsigned height) override
    {
        asked = QSize(int(width), int(height));
        if (page > 0)
            throw static_cast<SX::IException*>(&error);
        if (!bitmap)
            return nullptr;
        bitmap->AddRef();
        return bitmap;
    }
    RenderedBitmap* bitmap = nullptr;
    QSize asked;
    Fakes::Exception error{SX::SxErrorOutOfRange};
};

// The largest unsigned value. As a page index it names no single page, and the page helpers are
// expected to answer null for it without logging; in the selection rows it plays the part of -1.
const unsigned kAll = unsigned(-1);

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, and calls a test once for each row of
// the function with the same name plus _data. The tests share one open document, so whatever a
// test changes in it has to be put back before the next one runs.
class TestSxUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void holders();
    void pageAccess();
    void richContentHolderTakesItsOwnReference();
    void finderOrderAndKinds_data();
    void finderOrderAndKinds();
    void removedObjectsAreNotFound();
    void pointOrArea_data();
    void pointOrArea();
    void firstOnlyStopsAtRemovedObject();
    void failingFindNextKeepsWhatWasFound();
    void findBalancesReferences();
    void thumbnails_data();
    void thumbnails();
    void brokenMediaBox_data();
    void brokenMediaBox();
    void noThumbnailWithoutArea_data();
    void noThumbnailWithoutArea();
    void viewerThumbnails();
    void textSelection_data();
    void textSelection();
    void imageSupport();
    void smallHelpers();

private:
    // Turns search results into positions among the root objects of page 0, in the order they were
    // found. It suits results from the real engine on that page, not the fake trunks.
    QList<int> indexesOf(const QList<SX::ObjPtr<SX::IRefObject>>& found);

    QTemporaryDir m_dir;
    SX::ObjPtr<SX::PDF::IDocument> m_doc;
    // Held for the whole run: a page's content lives with its page wrapper.
    SX::ObjPtr<SX::PDF::IPage> m_page;
};

// Opens the shared document with two pages: index 0 carries the three overlapping objects, index 1
// is turned by 90 degrees and has no content. The other tests rely on exactly these two indexes.
void TestSxUtils::initTestCase()
{
    QVERIFY(SxEngine::start());
    PdfBuild::Page page;
    page.content = kOverlapping;
    PdfBuild::Page rotated;
    rotated.extra = "/Rotate 90";
    m_doc = SxEngine::open(m_dir, QStringLiteral("overlap.pdf"), PdfBuild::document({page, rotated}));
    QVERIFY(m_doc);
    m_page = m_doc->get_Pages()->Item(0);
}

// The order matters: the page goes before its document, and both go before the engine is unloaded,
// since giving back a reference afterwards would call into an engine that is no longer there.
void TestSxUtils::cleanupTestCase()
{
    m_page = nullptr;
    m_doc = nullptr;
    SX::unload();
}

// Follows the reference counts of two strings through both holders. ObjPtr adopts a raw pointer,
// adds a reference when copied and gives it back when it dies. SafePtr counts the same way on copy
// and assignment, but its destructor gives nothing back, so its users have to call release().
void TestSxUtils::holders()
{
    Fakes::String a(L"a"), b(L"b");
    {
        SX::ObjPtr<SX::IString> held(&a); // adopts
        QCOMPARE(a.refs, 1ul);
        held = &a; // the same pointer: nothing given back
        QCOMPARE(a.releases, 0);
        {
            SX::ObjPtr<SX::IString> copy(held);
            QCOMPARE(a.refs, 2ul);
            QVERIFY(copy == held);
            // An extra reference by hand brings a to 3, so that the assignment below lifts it to
            // 4: held, copy, other and this one. When the block ends, copy and other give theirs
            // back and 2 remain.
            a.AddRef();
            SX::ObjPtr<SX::IString> other(&b);
            other = copy; // takes a and gives b back
            QCOMPARE(b.releases, 1);
            QCOMPARE(a.refs, 4ul);
        }
        QCOMPARE(a.refs, 2ul);
        a.Release();
        // b was given back above and stands at 0, so its count is set afresh. With the AddRef it
        // is 2: held adopts one of them and gives it back at the end of the block, which leaves 1.
        b.refs = 1;
        b.AddRef();
        held = &b; // gives a back, adopts b
        QCOMPARE(a.refs, 0ul);
    }
    QCOMPARE(b.refs, 1ul);

    a.refs = 1;
    b.refs = 2;
    {
        SX::SafePtr<SX::IString> safe(&a);
        SX::SafePtr<SX::IString> copy(safe);
        QCOMPARE(a.refs, 2ul);
        safe = &b; // the old reference is given back, guarded
        QCOMPARE(a.refs, 1ul);
        // release() gives the reference back but leaves the pointer in place: b falls from 2 to 1
        // and get() still answers &b.
        QVERIFY(safe.release());
        QCOMPARE(b.refs, 1ul);
        QCOMPARE(safe.get(), static_cast<SX::IString*>(&b));
        safe.clear();
    }
    // Dropping a SafePtr gives nothing back.
    QCOMPARE(a.refs, 1ul);
}

void TestSxUtils::pageAccess()
{
    LogCapture log;
    QVERIFY(SX::Utils::getSxPages(m_doc));
    // The "no single page" index is an ordinary request with a null answer, unlike an index past
    // the end, which is logged as critical further down.
    QVERIFY(!SX::Utils::getSxPage(m_doc, kAll));
    QVERIFY(!SX::Utils::getSxRichContent(m_doc, kAll, "ctx"));
    QVERIFY(log.messages().isEmpty());

    SX::ObjPtr<SX::PDF::IPage> page = SX::Utils::getSxPage(m_doc, 1);
    QVERIFY(page);
    // Asking for the page a second time gives the same wrapper while the first is still held, so
    // pages can be compared by pointer.
    QCOMPARE(page.get(), SX::ObjPtr<SX::PDF::IPage>(m_doc->get_Pages()->Item(1)).get());

    // Index 2 is the first one out of range in a document of two pages, which tests the boundary
    // itself.
    QVERIFY(!SX::Utils::getSxPage(m_doc, 2));
    const QString docText = QStringLiteral("IDocument(%1)").arg(m_dir.filePath(QStringLiteral("overlap.pdf")));
    QCOMPARE(log.texts(QStringLiteral("default")),
             QStringList{QStringLiteral("Requested page ( 2 ) is out of bounds! Pages count: 2 ") + docText});
    QCOMPARE(log.messages().first().type, QtCriticalMsg);

    log.clear();
    QVERIFY(!SX::Utils::getSxPages(nullptr));
    QVERIFY(!SX::Utils::getSxPage(nullptr, 0));
    // Two calls leave three messages: getSxPages reports the null document itself, and getSxPage
    // first goes through getSxPages, which reports it again, and then adds its own line about the
    // missing page list.
    QCOMPARE(log.texts(QStringLiteral("default")),
             (QStringList{QStringLiteral("null sxDoc"), QStringLiteral("null sxDoc"),
                          QStringLiteral("sxPages is null while requesting page 0 IDocument(null)")}));
}

void TestSxUtils::richContentHolderTakesItsOwnReference()
{
    SX::ObjPtr<SX::PDF::IPage> page(m_doc->get_Pages()->Item(1));
    // This pointer is only borrowed from the page, so it is not released here. The count read next
    // is the base from which the holder's own reference is measured.
    SX::Content::IRichContent* content = page->GetRichContent(0);
    const unsigned long base = SxEngine::refCount(content);
    SX::SafePtr<SX::Content::IRichContent> held = SX::Utils::getSxRichContent(m_doc, 1, "test");
    QCOMPARE(held.get(), content);
    QCOMPARE(SxEngine::refCount(content), base + 1);

    SX::SafePtr<SX::Content::IObjectFinder> finder = SX::Utils::getSxObjectFinder(held, "test");
    QVERIFY(finder);
    const unsigned long finderRefs = SxEngine::refCount(finder);
    QVERIFY(finder.release());
    QCOMPARE(SxEngine::refCount(finder), finderRefs - 1);
    finder.clear();

    // The holder alone keeps the content once the page is gone.
    page = nullptr;
    QCOMPARE(held->get_Objects()->get_Count(), 0u);
    QCOMPARE(held->get_UPI(), content->get_UPI());
    // A SafePtr does not release when it goes out of scope, so the reference has to be given back
    // explicitly before the pointer is cleared.
    QVERIFY(held.release());
    held.clear();
    QVERIFY(!SX::Utils::getSxObjectFinder(nullptr, "test"));
}

QList<int> TestSxUtils::indexesOf(const QList<SX::ObjPtr<SX::IRefObject>>& found)
{
    // Each result as its index among the root objects, so that rows can name objects.
    SX::Content::IRichObjectCollection* roots = m_page->GetRichContent(0)->get_Objects();
    QList<int> out;
    for (const auto& o : found)
        out << roots->IndexOf(static_cast<SX::Content::IObjectTrunk*>(o.get())->GetTargetObject());
    return out;
}

void TestSxUtils::finderOrderAndKinds_data()
{
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<bool>("firstOnly");
    QTest::addColumn<QList<int>>("expected");
    // The point (60, 50) lies in all three objects: the red box spans x 10 to 110 and y 30 to 90,
    // the blue box x 50 to 90 and y 40 to 80, and the text starts at x 55 just above y 55.
    // Searching from the top reverses the paint order 0, 1, 2.
    QTest::newRow("every kind, top-most first") << ~quint64(0) << false << QList<int>{2, 1, 0};
    QTest::newRow("vectors only") << quint64(ContentVector) << false << QList<int>{1, 0};
    QTest::newRow("first only") << ~quint64(0) << true << QList<int>{2};
    // The text on top is outside the mask and does not use up the single result, so the blue box,
    // the upper of the two vectors, is the answer.
    QTest::newRow("first vector only") << quint64(ContentVector) << true << QList<int>{1};
    QTest::newRow("annotation kinds find nothing") << quint64(AnnotMask) << false << QList<int>{};
}

void TestSxUtils::finderOrderAndKinds()
{
    QFETCH(quint64, mask);
    QFETCH(bool, firstOnly);
    QFETCH(QList<int>, expected);
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(m_doc, 0, "test");
    SX::SafePtr<SX::Content::IObjectFinder> finder = SX::Utils::getSxObjectFinder(content, "test");
    // A rectangle without width and height makes this a search at a point, which the tests of
    // pointOrArea pin down.
    const auto found = SX::Utils::findSxObjects(finder, SX::sx_rect{60, 50, 0, 0}, mask, firstOnly, "test");
    QCOMPARE(indexesOf(found), expected);
    finder.release();
    content.release();
}

void TestSxUtils::removedObjectsAreNotFound()
{
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(m_doc, 0, "test");
    SX::Content::IRichObject* blueBox = content->get_Objects()->Item(1);
    // findSxObjects treats an object with this flag as removed. Only the flag is set; the object
    // stays in the collection, so the indexes of the others do not shift.
    blueBox->set_Flags(SX::dyn_props_locked);
    SX::SafePtr<SX::Content::IObjectFinder> finder = SX::Utils::getSxObjectFinder(content, "test");
    const QList<int> indexes =
        indexesOf(SX::Utils::findSxObjects(finder, SX::sx_rect{60, 50, 0, 0}, ~quint64(0), false, ""));
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the blue box locked for the tests that follow.
    blueBox->set_Flags(0);
    QCOMPARE(indexes, (QList<int>{2, 0}));
    finder.release();
    content.release();
}

void TestSxUtils::pointOrArea_data()
{
    // The width is 0 in each row, so the height alone decides. Its magnitude is compared with the
    // tolerance of isZero: 1e-13 counts as zero with either sign, 2e-12 does not. The last row
    // shows that a width of 0 is not enough for a point search.
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("search");
    QTest::newRow("height 1e-13 searches at the point") << 1e-13 << "point";
    QTest::newRow("height -1e-13 searches at the point") << -1e-13 << "point";
    QTest::newRow("height 2e-12 searches the area") << 2e-12 << "area";
    QTest::newRow("height 1 searches the area") << 1.0 << "area";
}

void TestSxUtils::pointOrArea()
{
    QFETCH(double, height);
    QFETCH(QString, search);
    ContentFakes::Finder finder;
    SX::Utils::findSxObjects(&finder, SX::sx_rect{60, 50, 0, height}, ~quint64(0), false, "");
    QCOMPARE(finder.calls, QStringList{search});
    // The reverse option makes the finder deliver the top-most object first; the order of the
    // results and the meaning of first-only both rest on it.
    QCOMPARE(finder.lastOptions, unsigned(SX::find_opt_reverse_find));

    // The real finder agrees: a degenerate area holds no object, the point is inside three.
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(m_doc, 0, "test");
    SX::SafePtr<SX::Content::IObjectFinder> real = SX::Utils::getSxObjectFinder(content, "test");
    const auto found = SX::Utils::findSxObjects(real, SX::sx_rect{60, 50, 0, height}, ~quint64(0), false, "");
    QCOMPARE(found.size(), search == QLatin1String("point") ? 3 : 0);
    real.release();
    content.release();
}

// Separates three reasons for not returning a trunk: a removed object of a wanted kind ends a
// first-only search, while an object of an unwanted kind and one that no longer exists are passed
// over. The same finder serves several searches, each starting again at its first result.
void TestSxUtils::firstOnlyStopsAtRemovedObject()
{
    ContentFakes::Object removedText(SX::rich_type_text);
    removedText.flags = SX::dyn_props_locked;
    ContentFakes::Object vector(SX::rich_type_vector);
    ContentFakes::Object text(SX::rich_type_text);
    ContentFakes::Trunk first(&removedText);
    ContentFakes::Trunk second(&vector);
    ContentFakes::Trunk third(&text);
    ContentFakes::Finder finder;
    finder.results = {&first, &second, &third};

    // The first text is removed: with first-only nothing is found, though another text lies beneath.
    QVERIFY(SX::Utils::findSxObjects(&finder, SX::sx_rect{1, 1, 0, 0}, ContentText, true, "").isEmpty());
    // Kinds outside the mask are passed over, not stopped at.
    const auto texts = SX::Utils::findSxObjects(&finder, SX::sx_rect{1, 1, 0, 0}, ContentText, false, "");
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().get(), static_cast<SX::IRefObject*>(&third));
    const auto vectors = SX::Utils::findSxObjects(&finder, SX::sx_rect{1, 1, 0, 0}, ContentVector, true, "");
    QCOMPARE(vectors.size(), 1);
    QCOMPARE(vectors.first().get(), static_cast<SX::IRefObject*>(&second));

    // An object that no longer exists is never found and does not stop a first-only search.
    ContentFakes::Trunk gone(&text);
    // The object behind this trunk is an ordinary text of the wanted kind, so only the missing
    // existence can be the reason for passing it over.
    gone.exists = false;
    finder.results = {&gone, &third};
    const auto after = SX::Utils::findSxObjects(&finder, SX::sx_rect{1, 1, 0, 0}, ContentText, true, "");
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().get(), static_cast<SX::IRefObject*>(&third));
}

void TestSxUtils::failingFindNextKeepsWhatWasFound()
{
    ContentFakes::Object a(SX::rich_type_text);
    ContentFakes::Object b(SX::rich_type_vector);
    ContentFakes::Object c(SX::rich_type_vector);
    ContentFakes::Trunk ta(&a), tb(&b), tc(&c);
    ContentFakes::Finder finder;
    finder.results = {&ta, &tb, &tc};
    // Counted from 0: the calls for ta and tb succeed and the third one throws. The two objects
    // found by then are still returned, and the exception does not leave findSxObjects.
    finder.throwAt = 2;
    LogCapture log;
    const auto found = SX::Utils::findSxObjects(&finder, SX::sx_rect{0, 0, 10, 10}, ~quint64(0), false, "ctx");
    QCOMPARE(found.size(), 2);
    QCOMPARE(log.texts(QStringLiteral("sx")).size(), 1);
    // The rectangle and the options are put into words by the same debug helpers the log uses, so
    // this test pins the shape of the message and not the wording of those helpers.
    QCOMPARE(log.texts(QStringLiteral("sx")).first(),
             QStringLiteral("IObjectFinder::FindNext(%1, %2) ctx \"FAILED! SX exception:\" SxErrorInvalidUse")
                 .arg(SX::Debug::rectToString(SX::sx_rect{0, 0, 10, 10}), SX::Debug::findOptionsToString(16)));

    // Failing on the first call finds nothing.
    finder.throwAt = 0;
    QVERIFY(SX::Utils::findSxObjects(&finder, SX::sx_rect{0, 0, 10, 10}, ~quint64(0), false, "").isEmpty());
    QVERIFY(SX::Utils::findSxObjects(nullptr, SX::sx_rect{0, 0, 10, 10}, ~quint64(0), false, "").isEmpty());
}

// Checks that a search leaves no reference behind, first with exact counts on the fakes and then
// on a trunk of the real engine.
void TestSxUtils::findBalancesReferences()
{
    ContentFakes::Object a(SX::rich_type_text);
    ContentFakes::Object b(SX::rich_type_vector);
    ContentFakes::Trunk ta(&a), tb(&b);
    ContentFakes::Finder finder;
    finder.results = {&ta, &tb};
    {
        const auto found = SX::Utils::findSxObjects(&finder, SX::sx_rect{0, 0, 10, 10}, ContentVector, false, "");
        QCOMPARE(found.size(), 1);
        // One reference belongs to the test and one to the result list. Once the list is gone, tb
        // is back at 1, the same as ta, which the mask had rejected.
        QCOMPARE(tb.refs, 2ul);
    }
    QCOMPARE(ta.refs, 1ul);
    QCOMPARE(tb.refs, 1ul);

    // And the real engine's trunks.
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(m_doc, 0, "test");
    SX::ObjPtr<SX::Content::IObjectTrunk> text(content->get_Objects()->Item(2)->GetTrunk());
    SX::SafePtr<SX::Content::IObjectFinder> real = SX::Utils::getSxObjectFinder(content, "test");
    const unsigned long before = SxEngine::refCount(text);
    {
        const auto found = SX::Utils::findSxObjects(real, SX::sx_rect{60, 50, 0, 0}, ContentText, true, "");
        QCOMPARE(found.size(), 1);
        QVERIFY(SX::isSameObject(found.first(), text));
    }
    // The finder keeps its own results until the next search.
    SX::Utils::findSxObjects(real, SX::sx_rect{0, 0, 1, 1}, ContentText, false, "");
    // Not above the starting count, rather than equal to it: a reference left over from the search
    // would raise the count.
    QVERIFY(SxEngine::refCount(text) <= before);
    real.release();
    content.release();
}

void TestSxUtils::thumbnails_data()
{
    QTest::addColumn<unsigned>("page");
    QTest::addColumn<QSize>("request");
    QTest::addColumn<QSize>("bitmap");
    // The smaller of the two ratios wins. For 100 x 100 they are 100/200 = 0.5 and 100/100 = 1, so
    // the page becomes 100 x 50. In the next row they are 400/200 = 2 and 50/100 = 0.5, with the
    // same result.
    QTest::newRow("wide page fits the width") << 0u << QSize(100, 100) << QSize(100, 50);
    QTest::newRow("wide page fits the height") << 0u << QSize(400, 50) << QSize(100, 50);
    // Rotated: the request is swapped before the fit, so the result stays inside it.
    QTest::newRow("rotated page") << 1u << QSize(100, 50) << QSize(25, 50);
}

void TestSxUtils::thumbnails()
{
    QFETCH(unsigned, page);
    QFETCH(QSize, request);
    QFETCH(QSize, bitmap);
    bool ok = false;
    SX::ObjPtr<SX::Graphics::IBitmapData> thumb = SX::Utils::getPageThumb2(m_doc, page, request, 0, 0, ok);
    QVERIFY(ok);
    QVERIFY(thumb);
    QCOMPARE(QSize(int(thumb->get_Width()), int(thumb->get_Height())), bitmap);
    QCOMPARE(thumb->get_PixelFormat(), int(SX::PixelFormat_RGBA));
    // The caller holds the only reference, so dropping the holder frees the bitmap.
    QCOMPARE(SxEngine::refCount(thumb), 1ul);

    // Set to true first, so that the check below proves the failing call writes false itself. Page
    // 5 does not exist in this document of two pages.
    ok = true;
    QVERIFY(!SX::Utils::getPageThumb2(m_doc, 5, request, 0, 0, ok));
    QVERIFY(!ok);
}

void TestSxUtils::brokenMediaBox_data()
{
    QTest::addColumn<QByteArray>("mediaBox");
    QTest::addColumn<QSize>("bitmap");
    // The engine shows a page without a usable box as a Letter page (612 x 792).
    QTest::newRow("zero media box") << QByteArray("0 0 0 0") << QSize(78, 100);
    QTest::newRow("zero width") << QByteArray("0 0 0 100") << QSize(78, 100);
    // Corners in the wrong order still span a box.
    QTest::newRow("negative media box") << QByteArray("0 0 -200 -100") << QSize(100, 50);
}

void TestSxUtils::brokenMediaBox()
{
    QFETCH(QByteArray, mediaBox);
    QFETCH(QSize, bitmap);
    PdfBuild::Page page;
    page.mediaBox = mediaBox;
    page.content = kOverlapping;
    // Each row writes the same file name again. The document of the row before has been given back
    // by then, as its holder is local to the test.
    SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(m_dir, QStringLiteral("nosize.pdf"), PdfBuild::document({page})));
    QVERIFY(doc);
    bool ok = false;
    SX::ObjPtr<SX::Graphics::IBitmapData> thumb = SX::Utils::getPageThumb2(doc, 0, QSize(100, 100), 0, 0, ok);
    QVERIFY(ok);
    QVERIFY(thumb);
    QCOMPARE(QSize(int(thumb->get_Width()), int(thumb->get_Height())), bitmap);
}

// Page sizes and requests from which no usable scale follows. The sizes come from a fake page,
// because the real engine puts a Letter page in place of an unusable box and would hide these
// cases.
void TestSxUtils::noThumbnailWithoutArea_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("request");
    // Ordered comparisons with NaN are false, so a check of the form width <= 0 would let it
    // through. That is why it has a row of its own beside the zero and negative sizes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero width") << 0.0 << 100.0 << QSize(100, 100);
    QTest::newRow("zero size") << 0.0 << 0.0 << QSize(100, 100);
    QTest::newRow("negative height") << 200.0 << -100.0 << QSize(100, 100);
    QTest::newRow("not a number") << nan << 100.0 << QSize(100, 100);
    QTest::newRow("infinite") << inf << 100.0 << QSize(100, 100);
    QTest::newRow("empty request") << 200.0 << 100.0 << QSize(0, 0);
    QTest::newRow("negative request") << 200.0 << 100.0 << QSize(-100, 50);
    // Both sides are positive and the page is sound, so only the size of the result speaks against
    // it: fitted to 2 to 1, it would be 2^30 x 2^29 pixels, or 2^59 in all.
    QTest::newRow("enormous request") << 200.0 << 100.0 << QSize(1 << 30, 1 << 30);
}

void TestSxUtils::noThumbnailWithoutArea()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, request);
    FakePage page;
    page.width = width;
    page.height = height;
    FakePages pages(&page);
    Fakes::Document doc;
    doc.pages = &pages;
    bool ok = true;
    LogCapture log;
    QVERIFY(!SX::Utils::getPageThumb2(&doc, 0, request, 0, 0, ok));
    QVERIFY(!ok);
    // The request has to be refused before anything is drawn, not after a failed render.
    QCOMPARE(page.renders, 0);
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(log.warnings().first().contains(QStringLiteral("no thumbnail for page size")));

    // With a size and a sound request the same page renders, with the caller's options.
    page.width = 200;
    page.height = 100;
    // The ratios are 100/200 and 100/100, so the scale is 0.5. Options and flags are given
    // different values, 3 and 4, so that swapping them on the way would show.
    SX::Utils::getPageThumb2(&doc, 0, QSize(100, 100), 3, 4, ok);
    QCOMPARE(page.renders, 1);
    QCOMPARE(page.scale, 0.5);
    QCOMPARE(page.drawOptions, 3u);
    QCOMPARE(page.drawFlags, 4u);
}

// getPageThumb1 takes the picture from the viewer and converts it to RGBA. The test walks through
// its ways to fail in turn: no viewer, a conversion that answers null, one that throws, a viewer
// that throws, and a viewer that answers null.
void TestSxUtils::viewerThumbnails()
{
    bool ok = true;
    LogCapture log;
    QVERIFY(!SX::Utils::getPageThumb1(nullptr, 0, QSize(10, 10), ok));
    QVERIFY(!ok);
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(log.warnings().first().startsWith(QStringLiteral("Invalid params while calling GetPageThumb(")));

    RenderedBitmap rendered;
    FakeViewer viewer;
    viewer.bitmap = &rendered;
    {
        SX::ObjPtr<SX::Graphics::IBitmapData> thumb = SX::Utils::getPageThumb1(&viewer, 0, QSize(30, 20), ok);
        QVERIFY(ok);
        // The result is the converted copy and not the viewer's own bitmap. It holds one more
        // reference to the copy, which is back at 1 when the block ends.
        QCOMPARE(thumb.get(), static_cast<SX::Graphics::IBitmapData*>(&rendered.copy));
        QCOMPARE(viewer.asked, QSize(30, 20));
        QCOMPARE(rendered.requested, int(SX::PixelFormat_RGBA));
        // The viewer's bitmap is given back once converted.
        QCOMPARE(rendered.refs, 1ul);
    }
    QCOMPARE(rendered.copy.refs, 1ul);

    log.clear();
    rendered.mode = RenderedBitmap::Null;
    QVERIFY(!SX::Utils::getPageThumb1(&viewer, 0, QSize(30, 20), ok));
    QVERIFY(!ok);
    QCOMPARE(log.texts(QStringLiteral("default")),
             QStringList{QStringLiteral("SX::Graphics::IBitmapData::CopyAs(PixelFormat_RGBA) returned null!")});

    rendered.mode = RenderedBitmap::Throws;
    // The failure before left this false, so it has to be set again for the check below to mean
    // anything.
    ok = true;
    QVERIFY(!SX::Utils::getPageThumb1(&viewer, 0, QSize(30, 20), ok));
    QVERIFY(!ok);
    // The viewer's bitmap is given back even when its conversion throws.
    QCOMPARE(rendered.refs, 1ul);

    log.clear();
    QVERIFY(!SX::Utils::getPageThumb1(&viewer, 1, QSize(30, 20), ok));
    QVERIFY(!ok);
    // Only the last warning is compared, which leaves room for others logged before it on the way.
    QCOMPARE(log.warnings().last(), QStringLiteral("SX::Utils::getPageThumb( 1 QSize(30, 20) ) FAILED!"));

    log.clear();
    viewer.bitmap = nullptr;
    QVERIFY(!SX::Utils::getPageThumb1(&viewer, 0, QSize(30, 20), ok));
    QCOMPARE(log.texts(QStringLiteral("default")),
             QStringList{QStringLiteral("SX::Viewer::IViewer::GetPageThumb( 0 , QSize(30, 20) ) returned null!")});
}

void TestSxUtils::textSelection_data()
{
    QTest::addColumn<bool>("withEditor");
    QTest::addColumn<unsigned>("length");
    QTest::addColumn<unsigned>("selStart");
    QTest::addColumn<unsigned>("selEnd");
    QTest::addColumn<unsigned>("start");
    QTest::addColumn<unsigned>("end");
    QTest::newRow("inside the text") << true << 10u << 2u << 5u << 2u << 5u;
    // Each end is limited to the length on its own: 12 and 40 both become 10 in a text of 10
    // characters.
    QTest::newRow("past the end is clamped") << true << 10u << 12u << 40u << 10u << 10u;
    // As unsigned, -1 is larger than any length and is cut down to 10. The end stays 3, so the two
    // are not put in order and start may be greater than end.
    QTest::newRow("start -1 becomes the length") << true << 10u << kAll << 3u << 10u << 3u;
    // A length of -1 is taken as 0 and not as a huge limit, so both ends become 0.
    QTest::newRow("length -1 gives 0") << true << kAll << kAll << kAll << 0u << 0u;
    // With no editor there is no selection to ask for, and the whole rich text counts as selected:
    // 0 to 7.
    QTest::newRow("rich text without editor") << false << 7u << 0u << 0u << 0u << 7u;
}

void TestSxUtils::textSelection()
{
    QFETCH(bool, withEditor);
    QFETCH(unsigned, length);
    QFETCH(unsigned, selStart);
    QFETCH(unsigned, selEnd);
    QFETCH(unsigned, start);
    QFETCH(unsigned, end);
    Editor editor;
    editor.length = length;
    editor.start = selStart;
    editor.end = selEnd;
    ContentFakes::Text text;
    // Filled only for the row without an editor. In the other rows the rich text stays empty, so a
    // correct answer must have come from the editor.
    if (!withEditor)
        text.chars = std::wstring(length, L'x');
    // Values that no row expects, so an output left unwritten would be noticed.
    unsigned s = 99, e = 99;
    SX::Utils::getTextSelection(withEditor ? &editor : nullptr, &text, s, e);
    QCOMPARE(s, start);
    QCOMPARE(e, end);
    SX::Utils::getTextSelection(nullptr, nullptr, s, e);
    QCOMPARE(s, 0u);
    QCOMPARE(e, 0u);
}

void TestSxUtils::imageSupport()
{
    const QString png = m_dir.filePath(QStringLiteral("dot.png"));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(png));
    QVERIFY(SX::Utils::isImageSupported(png));

    QFile full(png);
    QVERIFY(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
    // Half of the file still begins like a PNG. Its rejection shows that recognising the start is
    // not enough and the image has to be readable as a whole.
    QVERIFY(PdfBuild::write(cut, bytes.left(bytes.size() / 2)));
    const QString text = m_dir.filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the content is text, so the extension does not decide.
    QVERIFY(PdfBuild::write(text, "this is no image at all"));
    QVERIFY(!SX::Utils::isImageSupported(cut));
    QVERIFY(!SX::Utils::isImageSupported(text));
    QVERIFY(!SX::Utils::isImageSupported(m_dir.filePath(QStringLiteral("missing.png"))));
    QVERIFY(!SX::Utils::isImageSupported(QString()));
    QVERIFY(!SX::Utils::isImageSupported(m_dir.path()));
}

void TestSxUtils::smallHelpers()
{
    QCOMPARE(SX::Utils::manhattanLength(SX::sx_point{0, 0}, SX::sx_point{3, -2}), 5);
    // The distances are 2.2 and 2.3, in sum 4.5, which gives 5. Rounding each of them first would
    // give 2 + 2 = 4, so the rounding is done once, on the sum. The next line shows a half going
    // up again: 2.5 gives 3.
    QCOMPARE(SX::Utils::manhattanLength(SX::sx_point{1, 1}, SX::sx_point{3.2, 3.3}), 5);
    QCOMPARE(SX::Utils::manhattanLength(SX::sx_point{0, 0}, SX::sx_point{2.5, 0}), 3);
    // The tolerance itself still counts as zero, on both sides.
    QVERIFY(SX::Utils::isZero(1e-12));
    QVERIFY(SX::Utils::isZero(-1e-12));
    QVERIFY(!SX::Utils::isZero(2e-12));
    QVERIFY(SX::Utils::isEmpty(nullptr));
    auto* empty = new Fakes::String(L"");
    // isEmpty gives back the reference it is passed, whether the string is empty or not. Starting
    // from 2 leaves one for the test, so the string can still be examined afterwards and then
    // deleted by hand.
    empty->refs = 2;
    QVERIFY(SX::Utils::isEmpty(empty));
    QCOMPARE(empty->refs, 1ul);
    auto* full = new Fakes::String(L"x");
    full->refs = 2;
    QVERIFY(!SX::Utils::isEmpty(full));
    QCOMPARE(full->refs, 1ul);
    delete empty;
    delete full;
}

// Runs the tests with a QCoreApplication and no window system; QImage, the only image class used
// here, works without one.
QTEST_GUILESS_MAIN(TestSxUtils)
#include "tst_sxutils.moc"
