/*
 * Finds the pages whose content the engine cannot give and returns their indexes. A plain check
 * first hands the whole document to the engine, which reports to a sink that passes on progress,
 * skips and bad pages. If the engine does not complete that, or editing is to be probed, each page
 * is taken, tested and released in turn. In both ways progress is asked before a page is tested
 * and can end the run. The class at the end ties this to one document's progress signal and cancel
 * state.
 */
#include "richcontentchecker.h"

#include "docwrapper.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <wyndesktopapp/wynlogger.h>

#include <QDebug>

#include <cassert>

namespace {

// One page's verdict; every engine call is guarded, none leaves.
bool pageIsGood(SX::PDF::IPage* page, int index, bool probeEditing)
{
    SX::sx_rect box{};
    if (!SX::guarded(QStringLiteral("IPage(%1)->RecognizeContentBox()").arg(index),
                     [page, &box] { page->RecognizeContentBox(&box, 0); }))
        return false;
    SX::SafePtr<SX::Content::IRichContent> content;
    if (!SX::guarded(QStringLiteral("IPage(%1)->GetRichContent()").arg(index), [page, &content] {
            SX::Content::IRichContent* borrowed = page->GetRichContent(0);
            // The getter's pointer is only borrowed; the added reference is the one that the
            // holder gives back at the end.
            if (borrowed)
                borrowed->AddRef();
            content = borrowed;
        }) ||
        !content)
        return false;
    bool good = true;
    if (probeEditing) {
        // The blank object goes in at index 0 and comes out at index 0. Removal runs only when the
        // insert gave an object, because otherwise it would take out the page's own first object.
        SX::Content::IRichContent* rc = content;
        bool inserted = false;
        good = SX::guarded(QStringLiteral("IPage(%1)->IRichContent->Insert(0, rich_type_blank)").arg(index), [rc, &inserted] {
            SX::Content::IRichObjectCollection* objects = rc->get_Objects();
            SX::ObjPtr<SX::Content::IObjectTrunk> trunk(objects ? objects->Insert(0, SX::rich_type_blank) : nullptr);
            inserted = !trunk.isNull();
        }) && inserted;
        if (inserted)
            SX::guarded(QStringLiteral("IPage(%1)->IRichContent->Remove(0)").arg(index), [rc] {
                if (SX::Content::IRichObjectCollection* objects = rc->get_Objects())
                    objects->Remove(0);
            });
    }
    // The holder logs a failed release under the interface's name.
    bool released = false;
    SX::guarded(QStringLiteral("IPage(%1)->IRichContent->Release()").arg(index), [&content, &released] { released = content.release(); });
    // A content that was read well but could not be released still makes the page bad.
    return good && released;
}

} // namespace

namespace {

// Relays the engine's turns to the caller's progress and skip list.
class CheckSink final : public SX::PDF::IPageCheckSink {
public:
    // Both arguments are kept by reference, so they must outlive the sink.
    CheckSink(const std::function<bool(int, int)>& progress, const QSet<int>& skipPages)
        : m_progress(progress), m_skip(skipPages)
    {
    }
    int OnNextPage(unsigned index, unsigned count) override
    {
        // Asked before the skip list is looked at, so skipped pages count in the progress too.
        if (!m_progress(int(index), int(count)))
            return SX::PDF::page_check_stop;
        return m_skip.contains(int(index)) ? SX::PDF::page_check_skip : SX::PDF::page_check_test;
    }
    void OnBadPage(unsigned index) override { bad.insert(uint(index)); }
    QSet<uint> bad;

private:
    const std::function<bool(int, int)>& m_progress;
    const QSet<int>& m_skip;
};

void logVerdict(const QSet<uint>& bad)
{
    if (bad.isEmpty())
        qInfo() << "All pages have valid RC";
    else
        qInfo() << "Bad pages found:" << bad;
}

} // namespace

QSet<uint> checkRichContentPageByPage(const std::function<bool(int, int)>& progress, SX::PDF::IDocument* document,
                                      const QSet<int>& skipPages, bool probeEditing)
{
    assert(progress);
    QSet<uint> bad;
    TraceLogger trace(QStringLiteral("Check rich content"), "checkRichContent", lcDoc(), QtInfoMsg);
    // Taking the pages is left unguarded on purpose: the load reports it as an open failure.
    SX::PDF::IPages* pages = document ? document->get_Pages() : nullptr;
    // Without a document or its pages the count is 0, and the answer is an empty set.
    const int count = pages ? int(pages->get_Count()) : 0;
    qInfo() << "Pages count:" << count;
    for (int i = 0; i < count; ++i) {
        if (!progress(i, count))
            break;
        if (skipPages.contains(i))
            continue;
        SX::PDF::IPage* page = pages->Item(unsigned(i));
        bool good = page && pageIsGood(page, i, probeEditing);
        // Item's reference is given back for good and bad pages alike, and a failed release turns
        // a good page into a bad one.
        if (page && !SX::guarded(QStringLiteral("IPage(%1)->Release()").arg(i), [page] { page->Release(); }))
            good = false;
        if (!good)
            bad.insert(uint(i));
    }
    logVerdict(bad);
    return bad;
}

QSet<uint> checkRichContent(const std::function<bool(int, int)>& progress, SX::PDF::IDocument* document,
                            const QSet<int>& skipPages, bool probeEditing)
{
    assert(progress);
    // The engine tests the pages of a file as it was opened side by side, on readers of its own;
    // editing probes, changed documents and irregular page trees go page by page.
    if (!probeEditing && document) {
        TraceLogger trace(QStringLiteral("Check rich content"), "checkRichContent", lcDoc(), QtInfoMsg);
        SX::PDF::IPages* pages = document->get_Pages();
        const int count = pages ? int(pages->get_Count()) : 0;
        CheckSink sink(progress, skipPages);
        // Stays false when the guarded call throws. The sink's findings are then dropped and the
        // page loop starts again at page 0, so progress may see the same page twice.
        bool checked = false;
        SX::guarded(QStringLiteral("IDocument->CheckPageContents()"),
                    [document, &sink, &checked] { checked = document->CheckPageContents(&sink); });
        if (checked) {
            qInfo() << "Pages count:" << count;
            logVerdict(sink.bad);
            return sink.bad;
        }
    }
    return checkRichContentPageByPage(progress, document, skipPages, probeEditing);
}

// The document is also the QObject parent and deletes the checker with itself.
RichContentChecker::RichContentChecker(DocWrapper* document) : QObject(document), doc(document)
{
    qCDebug(lcDocRcChecker) << "Instance created:" << this << "for" << doc;
}

RichContentChecker::~RichContentChecker()
{
    qCDebug(lcDocRcChecker) << "Instance destroyed:" << this << "for" << doc;
}

QSet<uint> RichContentChecker::check()
{
    DocWrapper* document = doc;
    return checkRichContent(
        [this, document](int curr, int total) {
            // Emitted before the cancel state is read, so a directly connected slot that cancels
            // stops the run before this page is tested.
            emit progress(curr, total);
            return !document->isCanceled();
        },
        document->sxPdfDocument(), QSet<int>(), false);
}
