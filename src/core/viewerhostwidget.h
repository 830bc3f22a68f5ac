#pragma once
// The widget the engine's native viewer window lives in. For now it makes the native viewer and
// destroys it again; it does not size, scroll, route input, paint or use the clipboard yet. The key
// hand-over only keeps its flags: nothing offers the engine's keys to the application yet.

#include <wynwin/wynwin.h>

#include <QWidget>

namespace SX {
namespace Viewer {
struct IWinViewer;
} // namespace Viewer
} // namespace SX

class DocWrapper;

class ViewerHostWidget : public QWidget {
    Q_OBJECT
public:
    // GUI thread only. Starts without parent; whoever shows it gives it one.
    explicit ViewerHostWidget(DocWrapper* doc);
    ~ViewerHostWidget() override;

    // Null when the engine could not make its viewer. Borrowed: the native window owns it.
    SX::Viewer::IWinViewer* sxWinViewer() const { return m_winViewer; }
    wynwin::HWND sxHwnd() const { return m_hwnd; }

    // While a key of the engine's viewer is offered to the application first, an accepted key is
    // kept from the engine; outside such a hand-over setOverrideKeyEventAccepted does nothing.
    void beginOverrideKeyEvent();
    void endOverrideKeyEvent();
    void setOverrideKeyEventAccepted(bool accepted);
    bool isOverrideKeyEventAccepted() const { return m_overrideKeyEventAccepted; }

public slots:
    void onFitChanged(bool isFit);
    void updateClipboardActions();

signals:
    void canvasScrollChanged();

private:
    DocWrapper* m_doc;
    SX::Viewer::IWinViewer* m_winViewer = nullptr;
    wynwin::HWND m_hwnd = nullptr;
    bool m_overridingKeyEvent = false;
    bool m_overrideKeyEventAccepted = false;
};
