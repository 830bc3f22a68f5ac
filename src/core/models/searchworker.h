#pragma once
// One text search of a document on a thread of its own. It never shows anything itself: the GUI
// thread may be waiting for it to end, so a failure is only recorded for the model to tell.

#include "searchmodel.h"

#include <sx/sxroot.h>

#include <QThread>

#include <atomic>

class SearchWorkerThread : public QThread, public SX::ISearchStatus {
    Q_OBJECT
public:
    SearchWorkerThread(DocWrapper* doc, const SearchParams& params, QObject* parent);
    ~SearchWorkerThread() override;

    // Engine callback, on this thread: false once the search is to stop.
    bool OnProgress(unsigned page, unsigned count) override;

    // Read once the thread has finished: the engine failed and the results may be incomplete.
    bool failed() const { return m_failed; }
    // Another way to stop it, for a cancel seen by the progress wait.
    void setCancelFlag(const std::atomic_bool* flag) { m_cancel = flag; }

signals:
    void progressChanged(uint pageIndex, uint pagesCount);
    void resultReady(const SearchResult& result);

protected:
    void run() override;

private:
    DocWrapper* m_doc;
    const SearchParams m_params;
    const std::atomic_bool* m_cancel = nullptr;
    std::atomic_bool m_failed{false};
};
