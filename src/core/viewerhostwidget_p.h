#pragma once
// State of the viewer host, shared with the viewer window's procedure.

#include "core/viewerhostwidget.h"
#include "sx/sxptr.h"

#include <sx/sxviewer.h>

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class DocWrapper;

class ViewerHostWidget::Private {
public:
    Private(ViewerHostWidget* widget, DocWrapper* doc);

    static Private* get(ViewerHostWidget* host) { return host->d.get(); }

    // show false before the first Show changes nothing; reason goes to the log.
    void updateNativeWindowGeometry(bool show, const char* reason);
    // Resolution and side margin of the engine viewer for the current ratio; whether either changed.
    bool updateViewerResolution();
    QSize nativeClientSize() const;
    void applyScheduledScroll();
    // Whether the drag carries image files; such a drop starts the add-image tool.
    bool processImageFilesDragEvent(QEvent* event);

    ViewerHostWidget* widget;
    QPointer<DocWrapper> document;
    wynwin::WNDPROC previousWindowProc = nullptr;
    wynwin::HWND nativeWindow = nullptr;
    SX::Viewer::IWinViewer* winViewer = nullptr;
    SX::Viewer::ICanvas* canvas = nullptr;
    SX::Viewer::ISystemClipboard* systemClipboard = nullptr;
    SX::ObjPtr<SX::Viewer::IViewer> viewer;
    int mouseInside = 0;
    bool keyHandOverInProgress = false;
    bool keyHandOverAccepted = false;
    bool geometryStarted = false;
    bool firstPagePending = true;
    bool firstErasePending = true;
    // The engine has painted the window at least once.
    bool enginePainted = false;
    // The native window's client size at the engine's last paint.
    QSize enginePaintedSize;
    QPoint scheduledScrollPos;
    QTimer scrollTimer;
    int marginAddend = 20;
    int sideReserve = 500;
    int leftPadding = 0;
    int rightPadding = 0;
    QPoint viewerOffset;
    bool fit = false;
    int transparentEdge = 5;
    QColor backgroundColor = QColor(0xE6, 0xE6, 0xE6);
    wynwin::HCURSOR cursor = nullptr;
    QStringList droppedImageFiles;
};
