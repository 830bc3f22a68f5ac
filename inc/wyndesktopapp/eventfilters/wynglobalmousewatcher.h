#pragma once
// Reports every mouse move and button press that reaches any widget of the application, with raw
// points: screen device pixels, before Qt's scaling. All watchers share one application event
// filter, which never consumes an event.

#include <QObject>
#include <QPoint>

class QWidget;

class WynGlobalMouseWatcher : public QObject {
    Q_OBJECT
public:
    explicit WynGlobalMouseWatcher(QObject* parent = nullptr);
    ~WynGlobalMouseWatcher() override;

    // A raw screen point in the widget's coordinates; (0, 0) without a widget or window.
    static QPoint mapFromRawGlobal(QWidget* widget, const QPoint& raw);

signals:
    void mouseMoved(QPoint rawGlobal1xPos);
    void mousePressed(QPoint rawGlobal1xPos, Qt::MouseButton button);
};
