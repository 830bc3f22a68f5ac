#pragma once
// The start-up splash: the image with the version at the bottom right and an animated "Loading"
// text at the bottom left. It stays up for at least a minimum time and then hands over to the
// main window, waiting for it to be made when it does not exist yet.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSplashScreen>

#include <functional>
#include <memory>

class WynWindow;

// Stands in for the UI services until they exist: what the splash asks about the application and
// its main window, and where a new main window is announced.
class WynSplashHost : public QObject {
    Q_OBJECT
public:
    static WynSplashHost* instance();

    // Whether the application shows a main window when the splash ends (default: yes).
    std::function<bool()> needsMainWindow;
    // The current main window, null while none exists (default: none).
    std::function<WynWindow*()> mainWindow;

signals:
    void mainWindowCreated(WynWindow* window);
};

class WynSplash : public QSplashScreen {
    Q_OBJECT
public:
    WynSplash(const QRect& geometry, const QPixmap& pixmap, const QString& version, int minDuration = 2000,
              int animationInterval = 400, int minDots = 1, int maxDots = 3,
              const QPoint& loadingOffset = QPoint(), const QPoint& versionOffset = QPoint(),
              const QColor& loadingColor = QColor(), const QColor& versionColor = QColor());
    ~WynSplash() override;

    QString loadingText() const;
    QString versionText() const;
    QRect loadingRect() const;
    QRect versionRect() const;
    bool isMinDurationDone() const;
    // Counts the minimum time as begun alreadyWaitedMs before now: the user's wait starts at the
    // program's start, before the splash could be shown.
    void countFrom(qint64 alreadyWaitedMs);
    // Milliseconds since this process started (0 where the system does not tell).
    static qint64 processAgeMs();

signals:
    void minDurationReached();

protected:
    void drawContents(QPainter* painter) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
