#pragma once
// Zoom, fit, page layout and form filling of one engine viewer. Getters read the engine live; a
// cache of layout, fit and zoom follows the engine only through onLayoutChanged (the viewer's
// layout-change event), so that each change the engine makes is announced once, whoever asked
// for it. GUI thread only.

#include "shared/enums.h"

#include <QObject>

namespace SX {
namespace Viewer {
struct IViewer;
struct IViewerSettings;
struct IFormFillingSettings;
struct ICanvas;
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
    ~ViewerConfig() override;

    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 1000;
    static constexpr int ZoomStep = 25;

    // The step targets from a zoom factor given in percent (truncated), clamped to the range.
    static int zoomInTarget(double percent);
    static int zoomOutTarget(double percent);

    // Percent, rounded; 0 without a viewer.
    int zoom() const;
    // Applied only when it differs from the cached zoom and lies in MinZoom … MaxZoom.
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();
    bool isFitPage() const;
    bool isFitWidth() const;
    bool isFitHeight() const;
    void zoomFitPage();
    void zoomFitWidth();
    void zoomFitHeight();
    Enums::ViewerLayoutMode layoutMode() const;
    void setLayoutMode(Enums::ViewerLayoutMode mode);
    void setEnableFormFilling(bool enable, bool highlightAll, bool highlightRequired);
    bool formFillingEnabled() const;
    int drawOptions() const;
    void setDrawOptions(int options);

public slots:
    void onLayoutChanged();

signals:
    void fitChanged(bool isFit);
    void invalidateViewer(bool pages, bool annots);
    void zoomChanged(int zoom);
    void layoutModeChanged();

private:
    void init();
    int fitMode() const;
    void setFitMode(int mode);
    void applySettings();

    SX::Viewer::IViewer* m_viewer;
    DocWrapper* m_doc;
    SX::Viewer::IViewerSettings* m_settings = nullptr;
    SX::Viewer::IFormFillingSettings* m_formFilling = nullptr;
    SX::Viewer::ICanvas* m_canvas = nullptr;
    int m_fitMode = 0;
    int m_zoom = 0;
    Enums::ViewerLayoutMode m_layoutMode = Enums::Continuous;
};
