#pragma once
// Hides a top-level window with a cue towards the notification area: a snapshot of the window flies
// to a small rectangle near the bottom-right corner of the primary screen's work area, while the
// real window is hidden at once.

#include <QEasingCurve>
#include <QObject>
#include <QPixmap>

class QWidget;
class WynGeometryAnimator;

class WynHideToTrayAnimator : public QObject {
public:
    WynHideToTrayAnimator(QWidget* window, const QEasingCurve& easing, int duration);
    ~WynHideToTrayAnimator() override;

    // False, doing nothing, while the window is hidden or a run is in progress.
    bool start();
    bool isRunning() const { return bool(m_connection); }

    // Where the snapshot ends on the primary screen.
    static QRect targetRect();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QWidget* m_window;
    QWidget* m_snapshot;
    WynGeometryAnimator* m_animator;
    QMetaObject::Connection m_connection;
    int m_duration;
    QPixmap m_pixmap;
};
