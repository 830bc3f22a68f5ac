/*
 * Runs checkRichContent against a fake document whose pages can each fail at one chosen stage, and
 * compares the set of bad pages it returns. Every scenario runs twice, once with the pages read
 * one by one and once with the fake engine checking the whole document, and both must give the
 * same answer. The fakes count how often pages are taken and released, so the page-by-page runs
 * also prove that references are given back when something throws. Cancelling and skipping are
 * driven by the progress callback and the skip set.
 */
#include "core/richcontentchecker.h"

#include "../sx/sxfakes.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

#include <QtTest>

#include <vector>

namespace {

// The stages follow the handling of one page: recognising its content box, getting the content,
// releasing the content, releasing the page. None has to stay zero-like in meaning, since the test
// treats any other value as a bad page.
enum Failure { None, Recognise, ContentThrows, ContentNull, ContentRelease, PageRelease };

// Engine exceptions belong to the thrower, as the engine's own do: each fake throws its member.
class Content final : public Fakes::Counted<SX::Content::IRichContent> {
public:
    // Set by the test for pages that fail with ContentRelease. The content throws before the
    // counter is touched, so its reference count says nothing for such a page and is not checked
    // there.
    bool throwOnRelease = false;
    Fakes::Exception error{7};
    unsigned long Release() override
    {
        if (throwOnRelease)
            throw static_cast<SX::IException*>(&error);
        return Counted::Release();
    }
    SX::Content::IObjectFinder* CreateObjectFinder() override { return nullptr; }
    SX::Content::IRichObjectCollection* get_Objects() override { return nullptr; }
    void get_Matrix(SX::sx_matrix*) override {}
    void GetBBox(const SX::sx_matrix&, SX::sx_rect*) override {}
    bool get_Modified() override { return false; }
    bool get_SyncChanges() override { return false; }
    unsigned get_UPI() override { return 72; }
    bool get_HasHiddenObjects() override { return false; }
    SX::Content::IContentFactory* get_ObjectFactory() override { return nullptr; }
    unsigned get_Resolution() override { return 72; }
    SX::Content::IImageData* CreateImageData() override { return nullptr; }
};

class Page final : public Fakes::Counted<SX::PDF::IPage> {
public:
    Failure failure = None;
    Content content;
    Fakes::Exception error{7};
    unsigned long Release() override
    {
        if (failure == PageRelease) {
            // The release is counted before the throw, because the base class that normally does
            // it is not reached. The check that each page was given back once therefore holds for
            // this failure too.
            ++releases;
            throw static_cast<SX::IException*>(&error);
        }
        return Counted::Release();
    }
    SX::Content::IRichContent* GetRichContent(unsigned) override
    {
        // Throwing and returning null are separate failures: the checker must treat a page without
        // content as bad even though no exception reports it.
        if (failure == ContentThrows)
            throw static_cast<SX::IException*>(&error);
        return failure == ContentNull ? nullptr : &content;
    }
    void RecognizeContentBox(SX::sx_rect*, unsigned) override
    {
        if (failure == Recognise)
            throw static_cast<SX::IException*>(&error);
    }
    int get_Rotation() override { return 0; }
    void set_Rotation(int) override {}
    double get_Width() override { return 100; }
    double get_Height() override { return 100; }
    void get_PageRect(SX::sx_rect*) override {}
    void GetPageMatrix(double, int, const SX::sx_point&, double, SX::sx_matrix*) override {}
    SX::Graphics::IBitmapData* CopyToBitmap(const SX::sx_color&, const SX::sx_matrix&, unsigned, unsigned) override
    {
        return nullptr;
    }
    SX::PDF::IAnnots* get_Annots() override { return nullptr; }
    void get_MediaBox(SX::sx_rect*) override {}
    void SetMediaBox(double, double, double, double) override {}
    void get_CropBox(SX::sx_rect*) override {}
    void SetCropBox(double, double, double, double) override {}
    SX::IString* get_Tag() override { return nullptr; }
    void set_Tag(const wchar_t*) override {}
    SX::PDF::IFontList* GetFonts(unsigned, bool) override { return nullptr; }
    void PrepareFonts() override {}
};

class Pages final : public Fakes::Counted<SX::PDF::IPages> {
public:
    std::vector<Page> pages;
    unsigned get_Count() override { return unsigned(pages.size()); }
    // Counts the pages handed out, which shows whether the checker touched a page at all. An index
    // past the end throws from at(), so reading too far cannot go unnoticed.
    SX::PDF::IPage* Item(unsigned index) override
    {
        ++items;
        return &pages.at(index);
    }
    int IndexOf(SX::PDF::IPage*) override { return -1; }
    SX::PDF::IPage* Insert(unsigned) override { return nullptr; }
    void Remove(unsigned) override {}
    void Move(unsigned, unsigned) override {}
    SX::PDF::IPage* InsertCopy(SX::PDF::IPage*, unsigned, unsigned) override { return nullptr; }
    unsigned InsertFrom(SX::PDF::IDocument*, unsigned, unsigned, unsigned) override { return 0; }
    int items = 0;
};

} // namespace

Q_DECLARE_METATYPE(QVector<int>)
Q_DECLARE_METATYPE(QSet<uint>)

class TestRichContentChecker : public QObject {
    Q_OBJECT

private slots:
    // Each failure marks its page bad; the later pages are still tested. stopAt answers false
    // from the progress call of that page; skip lists pages not to test.
    void badPages_data()
    {
        QTest::addColumn<bool>("engine"); // the engine checks the whole document
        QTest::addColumn<QVector<int>>("failures");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<QSet<int>>("skip");
        QTest::addColumn<QSet<uint>>("bad");
        QTest::addColumn<int>("progressCalls");
        // Both modes share the expected sets and the number of progress calls, so a caller cannot
        // tell from the result which way a document was checked.
        for (bool engine : {false, true}) {
            const char* tag = engine ? "engine" : "page by page";
            QTest::addRow("%s: no pages", tag) << engine << QVector<int>{} << -1 << QSet<int>{} << QSet<uint>{} << 0;
            QTest::addRow("%s: all good", tag) << engine << QVector<int>{None, None, None} << -1 << QSet<int>{} << QSet<uint>{} << 3;
            QTest::addRow("%s: recognise throws", tag) << engine << QVector<int>{None, Recognise, None} << -1 << QSet<int>{} << QSet<uint>{1}
                                              << 3;
            QTest::addRow("%s: content throws", tag) << engine << QVector<int>{ContentThrows, None} << -1 << QSet<int>{} << QSet<uint>{0} << 2;
            QTest::addRow("%s: content null", tag) << engine << QVector<int>{None, ContentNull} << -1 << QSet<int>{} << QSet<uint>{1} << 2;
            QTest::addRow("%s: content release throws", tag)
                << engine
                << QVector<int>{ContentRelease, None, ContentRelease} << -1 << QSet<int>{} << QSet<uint>{0, 2} << 3;
            QTest::addRow("%s: page release throws", tag) << engine << QVector<int>{None, PageRelease} << -1 << QSet<int>{} << QSet<uint>{1} << 2;
            // Pages 0 and 1 are tested, then the progress call for page 2 answers false. That
            // makes three calls, and only page 0 is reported although pages 2 and 3 would fail as
            // well.
            QTest::addRow("%s: cancel at page 2", tag) << engine << QVector<int>{Recognise, None, Recognise, Recognise} << 2 << QSet<int>{}
                                              << QSet<uint>{0} << 3;
            QTest::addRow("%s: cancel at the first page", tag) << engine << QVector<int>{Recognise} << 0 << QSet<int>{} << QSet<uint>{} << 1;
            // Progress is reported for a skipped page too, hence two calls for two pages, while
            // the failure set on page 0 must not show in the result.
            QTest::addRow("%s: skipped page never bad", tag) << engine << QVector<int>{Recognise, ContentNull} << -1 << QSet<int>{0}
                                                    << QSet<uint>{1} << 2;
        }
    }
    void badPages()
    {
        QFETCH(bool, engine);
        QFETCH(QVector<int>, failures);
        QFETCH(int, stopAt);
        QFETCH(QSet<int>, skip);
        QFETCH(QSet<uint>, bad);
        QFETCH(int, progressCalls);
        Pages pages;
        pages.pages.resize(size_t(failures.size()));
        for (int i = 0; i < failures.size(); ++i) {
            pages.pages[size_t(i)].failure = Failure(failures[i]);
            pages.pages[size_t(i)].content.throwOnRelease = failures[i] == ContentRelease;
        }
        Fakes::Document doc;
        doc.pages = &pages;
        doc.engineChecks = engine;
        // In engine mode the fake answers from this list instead of running the page fakes, so it
        // gets the same pages that are set up to fail.
        for (int i = 0; i < failures.size(); ++i)
            if (failures[i] != None)
                doc.engineBad.insert(unsigned(i));
        QVector<int> calls;
        const auto progress = [&](int curr, int total) {
            calls << curr;
            // QCOMPARE returns without a value when it fails, which does not compile in a lambda
            // that returns bool. The inner lambda gives it a void function to leave.
            [&] { QCOMPARE(total, failures.size()); }();
            return curr != stopAt;
        };
        QCOMPARE(checkRichContent(progress, &doc, skip, false), bad);
        QCOMPARE(calls.size(), progressCalls);
        // The calls must come as 0, 1, 2 and so on, without gaps or repeats, also across a skipped
        // page.
        for (int i = 0; i < calls.size(); ++i)
            QCOMPARE(calls[i], i);
        if (engine) {
            // The engine reads the pages itself.
            QCOMPARE(pages.items, 0);
            return;
        }
        // Skipped and untested pages are never taken; every page taken is given back once.
        const int taken = (stopAt < 0 ? failures.size() : stopAt) - skip.size();
        QCOMPARE(pages.items, taken);
        for (int i = 0; i < taken; ++i) {
            // Adding the size of the skip set finds the right page only while the skipped pages
            // come first, as page 0 does in the rows above. A row that skips a later page would
            // need another mapping.
            const Page& page = pages.pages[size_t(i + skip.size())];
            QCOMPARE(page.releases, 1);
            // The content holds no reference after its test.
            if (page.failure == None || page.failure == PageRelease)
                QCOMPARE(page.content.refs, 1ul);
        }
    }
};

QTEST_GUILESS_MAIN(TestRichContentChecker)
#include "tst_richcontentchecker.moc"
