#pragma once
// Reports child widgets added to or removed from a widget (optionally anywhere below it) and the
// mouse entering or leaving them. Never consumes an event.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

class WynChildWatcher : public QObject {
    Q_OBJECT
public:
    enum Flag {
        WatchAdded = 1,
        WatchRemoved = 2,
        WatchEnter = 4,
        WatchLeave = 8,
        Recursive = 4096,
    };
    Q_DECLARE_FLAGS(Flags, Flag)
    Q_FLAG(Flags)

    // Any watch flag reports both additions and removals; without one nothing is watched.
    WynChildWatcher(Flags flags, QWidget* widget, QObject* parent = nullptr);

    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget; }

signals:
    void childWidgetAdded(QWidget* child);
    void childWidgetEntered(QWidget* child);
    void childWidgetLeaved(QWidget* child);
    void childWidgetRemoved(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track(QWidget* child);
    void untrack(QObject* child);

    Flags m_flags;
    QVector<QEvent::Type> m_types;
    QPointer<QWidget> m_widget;
    // Kept by identity only; a child deleted with its parent sends no ChildRemoved, so each
    // leaves the set when destroyed.
    QSet<QObject*> m_children;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WynChildWatcher::Flags)
