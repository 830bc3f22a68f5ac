#pragma once
// The side panel's thumbnails view of a document for the benchmarks: 240 x 1024, shown, laid out.

#include "core/docwrapper.h"
#include "ui/widgets/thumbnailslistview.h"

#include <QCoreApplication>

inline void showInSidePanel(ThumbnailsListView& view, DocWrapper* doc)
{
    view.retranslate();
    view.resize(240, 1024);
    view.updateDocWrapper(doc);
    view.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
