#pragma once
// Reports a widget's visibility, geometry, parent widget and (in mode 1) geometry in screen
// coordinates whenever they change. In mode 1 the top-level window is watched too, so moving the
// window reports the widget's new screen geometry. Never consumes an event.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class WynGeometryWatcher : public QObject {
    Q_OBJECT
public:
    // The widget is also the parent.
    explicit WynGeometryWatcher(QWidget* widget, int mode = 0);

    // Visibility and parent are recorded silently; geometry is reported at its first check.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget; }
    void setMode(int mode);
    int mode() const { return m_mode; }
    // A null rectangle without a widget.
    QRect globalGeometry() const;

signals:
    void visibilityChanged(bool value);
    void geometryChanged(const QRect& value);
    void globalGeometryChanged(const QRect& value);
    void parentWidgetChanged(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkVisibility();
    void checkParent();
    void checkGeometry();
    void updateWindowFilter();

    int m_mode;
    QPointer<QWidget> m_widget;
    QPointer<QObject> m_window;
    QPointer<QWidget> m_parent;
    bool m_visible = false;
    QRect m_geometry;
    QRect m_globalGeometry;
};
