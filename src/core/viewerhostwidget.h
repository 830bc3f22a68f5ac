#pragma once
// The widget the engine's native viewer window lives in. For now it makes the native viewer and
// destroys it again; it does not size, scroll, route input, paint or use the clipboard yet.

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

public slots:
    void onFitChanged(bool isFit);
    void updateClipboardActions();

signals:
    void canvasScrollChanged();

private:
    DocWrapper* m_doc;
    SX::Viewer::IWinViewer* m_winViewer = nullptr;
    wynwin::HWND m_hwnd = nullptr;
};
