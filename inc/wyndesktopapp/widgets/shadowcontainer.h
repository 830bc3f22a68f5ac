#pragma once
// A translucent window under a frameless window that paints its blurred drop shadow. The shadow
// surrounds the window by the blur radius on every side and never covers the window itself; it is
// visible only while the window shows normal, and takes the window's opacity.

#include <QBrush>
#include <QPointer>
#include <QWindow>
#include <QWidget>

class QGraphicsDropShadowEffect;

class ShadowContainer : public QWidget {
public:
    explicit ShadowContainer(QWidget* window);

    void setBackground(const QBrush& brush);
    QGraphicsDropShadowEffect* effect() const { return m_effect; }
    QWidget* innerWidget() const { return m_inner; }
    // The blur radius as whole pixels.
    int radius() const;
    void updateGeometry();
    void updateVisibility();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QWidget* m_inner;
    QGraphicsDropShadowEffect* m_effect;
    QPointer<QWindow> m_handle;
};
