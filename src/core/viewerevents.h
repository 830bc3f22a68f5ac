#pragma once
// The engine viewer's events of one document as Qt signals. For now it only offers the signals the
// document connects; it does not listen to the viewer yet.

#include <QObject>

namespace SX {
namespace Viewer {
struct IWinViewer;
struct IViewerEvent;
} // namespace Viewer
} // namespace SX

class DocWrapper;

class ViewerEvents : public QObject {
    Q_OBJECT
public:
    // The window viewer is borrowed from the viewer host.
    ViewerEvents(SX::Viewer::IWinViewer* winViewer, DocWrapper* doc);

signals:
    void canvasScrollChanged();
    void sxEvent(SX::Viewer::IViewerEvent* event);
    void currentPageChanged(unsigned page);
    void layoutChanged();

private:
    SX::Viewer::IWinViewer* m_winViewer;
    DocWrapper* m_doc;
};
