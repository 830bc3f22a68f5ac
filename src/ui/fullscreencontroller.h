#pragma once
// Shows the current document alone on the monitor of the main window: a borderless native window
// over that monitor holds a second engine viewer of the same document, with an exit hint and a page
// indicator above it. The document's own viewer and tab stay as they are. Esc or F11 ends it, and
// so do a click on the hint, closing the document and the controller's destruction. GUI thread only.

#include <wynwin/wynwin.h>

#include <QObject>

#include <memory>

namespace SX {
namespace Viewer {
struct IViewer;
} // namespace Viewer
} // namespace SX

class DocWrapper;
class QWidget;
class ViewerConfig;

class FullscreenController : public QObject {
    Q_OBJECT
public:
    explicit FullscreenController(QObject* parent = nullptr);
    ~FullscreenController() override;

    // Nothing when full screen is on already or a step fails; a failed start leaves it off.
    void enterFullscreen(QWidget* window, DocWrapper* doc);
    void exitFullscreen();

    bool isFullscreen() const;
    DocWrapper* document() const;
    // Null while full screen is off.
    wynwin::HWND fullscreenWindow() const;
    wynwin::HWND viewerWindow() const;
    SX::Viewer::IViewer* sxViewer() const;
    ViewerConfig* viewerConfig() const;
    QWidget* exitHint() const;
    QWidget* pageHint() const;

    // Ctrl with the keypad plus or minus: the next multiple of 25 percent up or down, within 10 … 1000.
    static int steppedZoom(int zoomPercent, bool zoomIn);

    class Private;

private:
    std::unique_ptr<Private> d;
};
