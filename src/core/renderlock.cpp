/*
 * Passes one render lock between takers through a few flags guarded by a mutex that is held only
 * for moments; takers sleep on the condition, not on the mutex. Plain takers also wait while the
 * priority count is above zero, and each release wakes all so that they test again. The scope
 * guards at the end take the lock through the pages model or, for a paint, directly.
 */
#include "core/renderlock.h"

#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"

#include <QDeadlineTimer>

void RenderLock::lock(bool priority)
{
    QMutexLocker state(&m_state);
    if (priority) {
        ++m_priorityWaiting;
        while (m_held)
            m_released.wait(&m_state);
        --m_priorityWaiting;
    } else {
        while (m_held || m_priorityWaiting > 0)
            m_released.wait(&m_state);
    }
    m_held = true;
    m_heldByPaint = priority;
}

void RenderLock::unlock()
{
    // Swapped out so that it runs once, and called after the inner scope because m_state is not
    // recursive: a repaint that asks for this lock would otherwise block itself.
    std::function<void()> repaint;
    {
        QMutexLocker state(&m_state);
        m_held = false;
        // Only a render of the document's pages warms the engine up, not a paint.
        if (!m_heldByPaint)
            m_warm = true;
        repaint.swap(m_repaint);
        m_released.wakeAll();
    }
    if (repaint)
        repaint();
}

bool RenderLock::tryLock()
{
    QMutexLocker state(&m_state);
    if (m_held)
        return false;
    m_held = true;
    m_heldByPaint = false;
    return true;
}

bool RenderLock::lockForPaint(int waitMs, std::function<void()> repaint)
{
    QMutexLocker state(&m_state);
    if (m_held && m_warm) {
        // One deadline covers all wake-ups, so an early wake does not restart the wait. A negative
        // wait becomes 0, since -1 would mean a deadline that never expires.
        const QDeadlineTimer deadline(qMax(0, waitMs));
        ++m_priorityWaiting;
        while (m_held && !deadline.hasExpired())
            m_released.wait(&m_state, deadline);
        --m_priorityWaiting;
        // Takers without priority may go again.
        if (m_held)
            m_released.wakeAll();
    }
    if (m_held) {
        // A later refusal replaces the stored repaint.
        m_repaint = std::move(repaint);
        return false;
    }
    m_held = true;
    m_heldByPaint = true;
    return true;
}

int RenderLock::priorityWaiting()
{
    QMutexLocker state(&m_state);
    return m_priorityWaiting;
}

RenderLocker::RenderLocker(PagesModel* model, const QList<uint>& pages) : m_model(model), m_pages(pages)
{
    if (m_model) {
        m_model->lockRender(m_pages, true);
        m_locked = true;
    }
}

RenderLocker::RenderLocker(PagesModel* model, const QList<uint>& pages, int waitMs, std::function<void()> repaint)
    : m_model(model), m_pages(pages)
{
    if (m_model)
        m_locked = PagesModel::Private::get(m_model)->renderMutex.lockForPaint(waitMs, std::move(repaint));
}

RenderLocker::~RenderLocker()
{
    if (m_model && m_locked)
        m_model->lockRender(m_pages, false);
}
