#pragma once
// Styled Qt scroll bars around one document's viewer host, in place of the engine's own bars. The
// engine keeps the scroll state: the bars copy it whenever the engine reports a change and hand
// every move of theirs back as a canvas offset, without either side echoing the other. The host,
// its bars and an attached painter overlay stay inside the rectangle the paddings leave free.
// Wheel scrolling glides. GUI thread only.

#include <QRect>
#include <QWidget>

#include <memory>

class PainterOverlay;
class QScrollBar;
class ViewerHostWidget;

class ViewerScrollArea : public QWidget {
    Q_OBJECT
public:
    // The host becomes a child while the area exists; the area never deletes it.
    ViewerScrollArea(ViewerHostWidget* host, QWidget* parent = nullptr);
    ~ViewerScrollArea() override;

    ViewerHostWidget* host() const;
    QScrollBar* horizontalScrollBar() const;
    QScrollBar* verticalScrollBar() const;
    // The visible viewer rectangle in the area's coordinates: the area less paddings and bar strips.
    QRect clipRect() const;

    // Pixels kept free at the left and right of the viewer (the side bars lie over them).
    void setViewerHorizontalPaddings(int left, int right);

    // Connects the host's overlay signals to the overlay and keeps its mask on the visible viewer.
    void attachOverlay(PainterOverlay* overlay);
    void detachOverlay();

    class Private;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Private> d;
};
