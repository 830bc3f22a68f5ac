/*
 * Runs one text search on a thread of its own: run() gets a provider from the engine, steps
 * through its matches and emits each as a SearchResult. The worker hands itself to FindNext() as
 * the status object, so progress comes back through OnProgress(), whose answer carries a stop
 * request into the running search. An engine failure only sets m_failed, to be read after the
 * thread ends.
 */
#include "searchworker.h"

#include "core/docwrapper.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"

#include <wyndesktopapp/wynlogger.h>

#include <string>

namespace {

// Characters of context the result list shows around a match.
constexpr unsigned ContextLength = 64;

} // namespace

SearchWorkerThread::SearchWorkerThread(DocWrapper* doc, const SearchParams& params, QObject* parent)
    : QThread(parent), m_doc(doc), m_params(params)
{
    qCInfo(lcDocSearchModel) << "Instance created" << this;
}

SearchWorkerThread::~SearchWorkerThread()
{
    qCInfo(lcDocSearchModel) << "Instance destroyed" << this;
}

bool SearchWorkerThread::OnProgress(unsigned page, unsigned count)
{
    emit progressChanged(page, count);
    // Either way of stopping is enough. The flag is optional and not owned, so it has to outlive
    // the search.
    return !isInterruptionRequested() && !(m_cancel && m_cancel->load());
}

void SearchWorkerThread::run()
{
    const unsigned flags = m_params.flags();
    const std::wstring text = m_params.text.toStdWString();
    // An empty text, like a missing document below, ends the run with no results and without
    // setting m_failed.
    if (text.empty())
        return;
    qCInfo(lcDocSearchModel) << "Init search provider:" << m_params.text << m_params.matchCase << m_params.wholeWords;
    SX::PDF::IDocument* document = m_doc ? m_doc->sxPdfDocument() : nullptr;
    if (!document)
        return;

    SX::ObjPtr<SX::ISearchProvider> provider;
    if (!SX::guarded(QStringLiteral("Search porvider reset"), [&] {
            provider = document->CreateSearchProvider();
            if (provider)
                provider->Reset(text.c_str(), 0, flags);
        })) {
        m_failed = true;
        return;
    }
    if (!provider)
        return;

    {
        TraceLogger trace(QStringLiteral("Search provider loop"), QtInfoMsg);
        SX::ISearchProvider* p = provider;
        const bool ok = SX::guarded(QStringLiteral("Search loop "), [&] {
            while (p->FindNext(this)) {
                SearchResult result;
                result.pageIndex = p->get_PageIndex();
                result.sxResult = p->get_Match();
                // A match without an object is still emitted, with its page index but no context
                // filled in.
                if (result.sxResult)
                    result.context = SX::toQString(result.sxResult->GetContextText(ContextLength));
                emit resultReady(result);
            }
        });
        if (!ok)
            m_failed = true;
    }
    qCInfo(lcDocSearchModel) << "Search provider done";
}
