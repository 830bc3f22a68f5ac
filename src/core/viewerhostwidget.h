#pragma once
// The widget the engine's native page viewer lives in: the viewer window is a child of the host,
// kept sized to it (wider than it while the document is fitted, so that the page sits where the
// host's paddings want it), scrolled from Qt, and given the focus with the host. The host is also
// the viewer's clipboard-aware object. Tool modes and the main window reach the viewer's overlays
// and scroll area through its signals. GUI thread only.
//
// The viewer window's procedure (viewerwindowproc.h) routes its input between the tool modes, Qt
// and the engine. Drags of image files start the add-image tool; other drags go to the current
// tool mode.

#include "shared/clipboardprovider.h"
#include "shared/enums.h"

#include <wynwin/wynwin.h>

#include <QBrush>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>

namespace SX {
namespace Viewer {
struct IWinViewer;
} // namespace Viewer
} // namespace SX

class DocWrapper;

// The widget's mask, or its whole rectangle when it has none.
QRegion maskOrRect(const QWidget* widget);

class ViewerHostWidget : public QWidget, public AbstractClipboardAwareObject {
    Q_OBJECT
public:
    // Starts without parent as a frameless window; the scroll area gives it its parent. On an
    // engine failure the host stays without native window and does nothing but exist.
    explicit ViewerHostWidget(DocWrapper* doc);
    ~ViewerHostWidget() override;

    // Null when the engine could not make its viewer. Borrowed: the native window owns it.
    SX::Viewer::IWinViewer* sxWinViewer() const;
    wynwin::HWND sxHwnd() const;
    // The engine's own procedure of the native window; null when none was replaced.
    wynwin::WNDPROC previousWindowProc() const;
    // Origin of the native window in the host, device-independent; x is 0 or negative.
    QPoint sxViewerOffset() const;
    QStringList droppedImageFiles() const;
    bool isScrollable(Qt::Orientation orientation) const;
    QPoint mapToSxViewer(const QPoint& point) const;
    QPoint mapFromSxViewer(const QPoint& point) const;
    // What the native window shows now.
    QPixmap grabNativeWindow() const;

    // Before the first show (the window hidden under the splash): places the native window as the
    // show will, so that a paint of the hidden window has the engine draw, and schedule, the first
    // screen's tiles at their final size.
    void prepareFirstShow();

    // Sets the canvas offset of one orientation in device pixels; the current value changes nothing.
    void setScrollPos(Qt::Orientation orientation, int value);
    // Applies the last point of one event-loop pass once.
    void scheduleScrollTo(const QPoint& point);
    void setViewerHorizontalPadding(int left, int right);

    // Shown over the viewer at once; null leaves the viewer's own.
    void setCursorType(wynwin::HCURSOR cursor);
    wynwin::HCURSOR cursorType() const;
    // While a key is offered to Qt's shortcuts first, a shortcut that takes it says so here.
    void beginOverrideKeyEvent();
    void endOverrideKeyEvent();
    void setOverrideKeyEventAccepted(bool accepted);
    bool isOverrideKeyEventInProgress() const;
    bool isOverrideKeyEventAccepted() const;

    // The native window's place for a host of hostSize (device-independent) at ratio: x and width
    // in device pixels, and the viewer offset x the host then has. The window reaches past the host
    // on both sides so that the engine's side margins fall under the paddings: a page that fits
    // between the paddings needs no horizontal scrolling and stands centred between them.
    struct NativeGeometry {
        int x = 0;
        int width = 0;
        int height = 0;
        int offsetX = 0;
    };
    static NativeGeometry nativeGeometry(const QSize& hostSize, qreal ratio, int sideReserve, int leftPadding,
                                         int rightPadding);

    // The viewer's cut, copy and paste from the tool mode, the document's rights and what the engine
    // clipboard and the tool modes offer.
    struct ClipboardInputs {
        Enums::ToolMode mode = Enums::ToolMode::Null;
        bool canCopyDocument = true;
        bool canModifyContent = true;
        bool canModifyAnnots = true;
        bool engineCut = false;
        bool engineCopy = false;
        bool enginePaste = false;
        bool toolCut = false;
        bool toolCopy = false;
        bool toolPaste = false;
    };
    struct ClipboardState {
        bool cut = false;
        bool copy = false;
        bool paste = false;
    };
    static ClipboardState clipboardState(const ClipboardInputs& in);

    void cut() override;
    void copy() const override;
    void paste() override;
    QString clipboardContextText() const override;

    class Private;

public slots:
    void onFitChanged(bool isFit);
    void updateClipboardActions() override;

signals:
    void canvasScrollChanged();
    void drawOverlayRects(QRect groupRect, QList<QRect> childRects);
    void clearOverlayRects();
    void drawSelectionRect(QRect rect);
    void clearSelectionRect();
    void drawOverlayPixmap(QPoint pos, QPixmap pixmap);
    void clearOverlayPixmap();
    void drawOverlayCircle(QPoint viewPos, int radius, QPen pen, QBrush brush);
    void clearOverlayCircle();
    void freezeVisialState(QPixmap pixmap);
    void unfreezeVisialState();
    void focusLost();
    void sxViewerOffsetChanged(QPoint point);
    void stopSmoothScroll();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::unique_ptr<Private> d;
};
