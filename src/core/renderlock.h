#pragma once
// A document's render lock: every engine render of the document's pages (the thumbnails and the
// viewer's paint) runs under it, so that they never overlap. Not recursive. A taker with priority
// (the GUI thread's paint) goes before every waiting taker without it, so that a worker rendering
// page after page cannot keep the GUI thread waiting longer than one render.
//
// The paint never waits for the lock's first render (the engine's first render of a document loads
// its fonts and resources and takes far longer than the later ones), and never longer than a short
// bound for any other: a paint that cannot have the lock is put off, and the lock asks for it again
// when the render ends.

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <functional>

class PagesModel;

class RenderLock {
public:
    void lock(bool priority);
    void unlock();
    // False at once when the lock is held.
    bool tryLock();
    // Takes the lock with priority unless the holder is the first render, waiting at most waitMs
    // otherwise. When it answers false, repaint runs once (on the thread that unlocks) after the
    // render that held the lock.
    bool lockForPaint(int waitMs, std::function<void()> repaint);
    // Takers with priority waiting now.
    int priorityWaiting();

private:
    QMutex m_state;
    QWaitCondition m_released;
    bool m_held = false;
    bool m_heldByPaint = false;
    // A render that is no paint has ended under this lock.
    bool m_warm = false;
    int m_priorityWaiting = 0;
    std::function<void()> m_repaint;
};

// Holds a document's render lock for one scope.
class RenderLocker {
public:
    RenderLocker(PagesModel* model, const QList<uint>& pages);
    // The paint's form: see RenderLock::lockForPaint; isLocked tells whether the paint may run.
    RenderLocker(PagesModel* model, const QList<uint>& pages, int waitMs, std::function<void()> repaint);
    ~RenderLocker();
    RenderLocker(const RenderLocker&) = delete;
    RenderLocker& operator=(const RenderLocker&) = delete;

    bool isLocked() const { return m_locked; }

    // The longest a paint waits for a later render.
    static constexpr int PaintWaitMs = 25;

private:
    PagesModel* m_model;
    QList<uint> m_pages;
    bool m_locked = false;
};
