#pragma once
// Holds a document's render lock for one scope: every engine render of the document's pages (the
// thumbnails and the viewer's paint) runs under it, so that they never overlap.

#include "core/models/pagesmodel.h"

#include <QList>
#include <QPointer>

class RenderLocker {
public:
    RenderLocker(PagesModel* model, const QList<uint>& pages) : m_model(model), m_pages(pages)
    {
        if (m_model)
            m_model->lockRender(m_pages, true);
    }
    ~RenderLocker()
    {
        if (m_model)
            m_model->lockRender(m_pages, false);
    }
    RenderLocker(const RenderLocker&) = delete;
    RenderLocker& operator=(const RenderLocker&) = delete;

private:
    PagesModel* m_model;
    QList<uint> m_pages;
};
