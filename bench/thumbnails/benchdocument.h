#pragma once
// The document of the thumbnail benchmarks, opened as the program opens it, with the engine viewer
// its renders need: the load asks for the viewer's binding off the GUI thread, so a document opened
// from a file may come without it, and it is fetched here.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/viewerhostwidget.h"

#include <sx/sxviewer.h>

#include <QFileInfo>

#include <memory>

inline std::unique_ptr<DocWrapper> openBenchDocument(const char* path)
{
    std::unique_ptr<DocWrapper> doc(new DocWrapper(QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath(), nullptr));
    if (doc->isValid() && !doc->sxViewer() && doc->viewerHostWidget() && doc->viewerHostWidget()->sxWinViewer())
        DocWrapper::Private::get(doc.get())->sxViewer = doc->viewerHostWidget()->sxWinViewer()->get_Viewer();
    return doc;
}
