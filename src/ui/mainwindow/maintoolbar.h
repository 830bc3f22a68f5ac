#pragma once
// The row under the menu bar: the four mode buttons on the left, zoom out, the zoom box and zoom in
// in the middle, the page layout and full-screen buttons on the right. It carries out the viewer
// actions (Viewer_ZoomValue to Viewer_Fullscreen) on the current document's viewer and keeps the
// zoom box and layout buttons in step with it, or with the default zoom and layout while no
// document is open. The Fill forms button shows only for a document with form fields; the zoom,
// layout and full-screen controls fade out in page management and back in with any other mode.

#include "core/docwrapperdependent.h"

#include <QVariant>
#include <QWidget>

#include <memory>

class WynButton;
class ZoomComboBox;

class MainToolBar : public QWidget, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit MainToolBar(QWidget* parent = nullptr);
    ~MainToolBar() override;

    void translateUi();
    void updateZoomState();
    void updateLayoutButtons();

    // Null for Enums::ToolMode::Null.
    WynButton* modeButton(Enums::ToolMode mode) const;
    ZoomComboBox* zoomBox() const;
    WynButton* zoomInButton() const;
    WynButton* zoomOutButton() const;
    WynButton* singleColumnButton() const;
    WynButton* facingButton() const;
    WynButton* fullscreenButton() const;

public slots:
    void onActionTriggered(Enums::ActionType type, const QVariant& userData);

protected:
    void onDocWrapperChanged() override;
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
