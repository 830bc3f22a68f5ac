#pragma once
// Keeps hover right inside a scroll area whose content moves under a resting pointer: Qt sends
// enter and leave only when the pointer moves, so after a scroll or a new layout the watcher
// sends them itself to the child widgets that left and arrived under the pointer.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QScrollArea;
class QWidget;

class WynScrollAreaWatcher : public QObject {
public:
    explicit WynScrollAreaWatcher(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findHovered(const QPoint& global);
    void refreshHover();
    // The area, or null once it is being destroyed: its destructor's own events (the hide as it
    // closes) reach a widget that is no scroll area any more.
    QScrollArea* area() const;

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_hovered;
    // Re-checks once the new layout is in place.
    QTimer m_refreshTimer;
};
