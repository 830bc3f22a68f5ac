#include "viewerconfig.h"

#include "docwrapper.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <QtMath>

namespace {

SX::Viewer::ICanvas* canvasOf(SX::Viewer::IViewer* viewer)
{
    if (!viewer)
        return nullptr;
    return SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
}

} // namespace

ViewerConfig::ViewerConfig(SX::Viewer::IViewer* viewer, DocWrapper* doc) : QObject(doc), m_viewer(viewer), m_doc(doc) {}

ViewerConfig::ViewerConfig(SX::Viewer::IViewer* viewer, QObject* parent)
    : QObject(parent), m_viewer(viewer), m_doc(nullptr)
{
}

int ViewerConfig::zoom() const
{
    SX::Viewer::ICanvas* canvas = canvasOf(m_viewer);
    if (!canvas)
        return 0;
    const double zoom = SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, 0.0);
    return qRound(zoom * 100);
}

void ViewerConfig::setZoom(int percent)
{
    if (percent < MinZoom || percent > MaxZoom || percent == zoom())
        return;
    SX::Viewer::ICanvas* canvas = canvasOf(m_viewer);
    if (!canvas)
        return;
    qCDebug(lcViewerConfig) << "Set zoom:" << percent;
    if (SX::guarded(QStringLiteral("sxCanvas->set_Zoom()"), [canvas, percent] { canvas->set_Zoom(percent / 100.0); }))
        emit zoomChanged(zoom());
}

Enums::ViewerLayoutMode ViewerConfig::layoutMode() const
{
    SX::Viewer::ICanvas* canvas = canvasOf(m_viewer);
    if (!canvas)
        return Enums::Continuous;
    const int layout = SX::guarded(QStringLiteral("sxCanvas->get_PageLayout()"),
                                   [canvas] { return canvas->get_PageLayout(); }, int(SX::layout_single));
    return layout == SX::layout_facing ? Enums::FacingContinuous : Enums::Continuous;
}

void ViewerConfig::setLayoutMode(Enums::ViewerLayoutMode mode)
{
    if (mode == layoutMode())
        return;
    SX::Viewer::ICanvas* canvas = canvasOf(m_viewer);
    if (!canvas)
        return;
    const int layout = mode == Enums::FacingContinuous ? SX::layout_facing : SX::layout_single;
    if (SX::guarded(QStringLiteral("sxCanvas->set_PageLayout()"), [canvas, layout] { canvas->set_PageLayout(layout); }))
        emit layoutModeChanged();
}

void ViewerConfig::onLayoutChanged() {}
