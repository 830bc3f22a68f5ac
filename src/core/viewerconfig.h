#pragma once
// Zoom, layout and form-filling settings of one engine viewer. Zoom and layout mode are read from
// and written to the viewer's canvas; fit modes and form filling are not offered yet.

#include "shared/enums.h"

#include <QObject>

namespace SX {
namespace Viewer {
struct IViewer;
} // namespace Viewer
} // namespace SX

class DocWrapper;

class ViewerConfig : public QObject {
    Q_OBJECT
public:
    // The viewer is borrowed: the document holds it.
    ViewerConfig(SX::Viewer::IViewer* viewer, DocWrapper* doc);
    // A viewer that belongs to no document's tab (full screen).
    ViewerConfig(SX::Viewer::IViewer* viewer, QObject* parent);

    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 1000;

    // Percent, rounded; 0 without a viewer.
    int zoom() const;
    // Applied only when it differs and lies in MinZoom … MaxZoom.
    void setZoom(int percent);
    Enums::ViewerLayoutMode layoutMode() const;
    void setLayoutMode(Enums::ViewerLayoutMode mode);

public slots:
    void onLayoutChanged();

signals:
    void fitChanged(bool isFit);
    void invalidateViewer(bool pages, bool annots);
    void zoomChanged(int zoom);
    void layoutModeChanged();

private:
    SX::Viewer::IViewer* m_viewer;
    DocWrapper* m_doc;
};
