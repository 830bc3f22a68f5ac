#pragma once
// A document's render lock: every engine render of the document's pages (the thumbnails and the
// viewer's paint) runs under it, so that they never overlap. Not recursive. A taker with priority
// (the GUI thread's paint) goes before every waiting taker without it, so that a worker rendering
// page after page cannot keep the GUI thread waiting longer than one render.

#include <QList>
#include <QMutex>
#include <QWaitCondition>

class PagesModel;

class RenderLock {
public:
    void lock(bool priority);
    void unlock();
    // False at once when the lock is held.
    bool tryLock();
    // Takers with priority waiting now.
    int priorityWaiting();

private:
    QMutex m_state;
    QWaitCondition m_released;
    bool m_held = false;
    int m_priorityWaiting = 0;
};

// Holds a document's render lock for one scope.
class RenderLocker {
public:
    RenderLocker(PagesModel* model, const QList<uint>& pages);
    ~RenderLocker();
    RenderLocker(const RenderLocker&) = delete;
    RenderLocker& operator=(const RenderLocker&) = delete;

private:
    PagesModel* m_model;
    QList<uint> m_pages;
};
