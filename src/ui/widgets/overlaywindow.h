#pragma once
// The base of widgets that lie exactly over another widget (the target) and follow it: its
// rectangle, its showing and hiding. The overlay is a child of the target, kept above the target's
// other children, so that it needs no translucent top-level window (and no compositor).
// Each subclass paints its own content and places itself in onTargetGeometryChanged.

#include <QRect>
#include <QString>
#include <QWidget>

class OverlayWindow : public QWidget {
    Q_OBJECT

public:
    enum Flags {
        TranslucentBackground = 1, // no background is filled
        NoFocus = 2,
        TransparentForInput = 4, // mouse input goes to the target below
    };

    // An empty name gives the object name and window title "OverlayWindow". The overlay stays
    // hidden until the target's window has been shown.
    OverlayWindow(QWidget* target, int options, const QString& name);

    // The target's rectangle in screen coordinates; empty without a target.
    QRect targetGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // Called with the target's new rectangle in screen coordinates.
    virtual void onTargetGeometryChanged(const QRect& globalGeometry) = 0;
    // A screen rectangle in the coordinates the overlay's geometry is given in.
    QRect mapFromTargetGlobal(const QRect& globalGeometry) const;

private:
    void warnNoParent() const;

    bool m_targetWindowShown = false;
};
