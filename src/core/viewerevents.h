#pragma once
// The sink of one engine viewer's events. Page, layout and scroll changes become signals; every
// event but the engine's invalidation notice goes on, unchanged and synchronously, through sxEvent
// to whoever edits the document. Events arrive on the GUI thread and signals are delivered there
// before the engine continues.

#include <sx/sxviewer.h>

#include <QObject>

class DocWrapper;

class ViewerEvents : public QObject, public SX::Viewer::IViewerEvents {
    Q_OBJECT
public:
    // Registers itself with the borrowed window viewer (nothing for null) until destroyed.
    ViewerEvents(SX::Viewer::IWinViewer* winViewer, QObject* parent);
    ~ViewerEvents() override;

    // Engine callback; answers false for every event.
    bool OnEvent(SX::Viewer::IViewerEvent* event) override;

    // The debug line of a keyboard event: key code, key name, press, modifiers, repeat and flags.
    static QString keyboardEventText(SX::Viewer::IViewerEvent_KeyboardActivity* event);

signals:
    void canvasScrollChanged();
    void layoutChanged();
    void currentPageChanged(unsigned pageIndex);
    // The event is valid only during the call; receivers may mark it handled or cancel it.
    void sxEvent(SX::Viewer::IViewerEvent* event);

private:
    void logLink(SX::Viewer::IViewerEvent* event);

    SX::Viewer::IWinViewer* m_winViewer;
};
