#include "core/renderlock.h"

#include "core/models/pagesmodel.h"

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
}

void RenderLock::unlock()
{
    QMutexLocker state(&m_state);
    m_held = false;
    m_released.wakeAll();
}

bool RenderLock::tryLock()
{
    QMutexLocker state(&m_state);
    if (m_held)
        return false;
    m_held = true;
    return true;
}

int RenderLock::priorityWaiting()
{
    QMutexLocker state(&m_state);
    return m_priorityWaiting;
}

RenderLocker::RenderLocker(PagesModel* model, const QList<uint>& pages) : m_model(model), m_pages(pages)
{
    if (m_model)
        m_model->lockRender(m_pages, true);
}

RenderLocker::~RenderLocker()
{
    if (m_model)
        m_model->lockRender(m_pages, false);
}
