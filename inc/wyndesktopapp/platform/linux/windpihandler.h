#pragma once
// The start-up decision on interface scaling, taken before the application object exists: either
// Qt scales on its own, or the X server's DPI ("Xft.dpi", which desktops set from their scaling
// settings) is handed to Qt as scale factors, whole (Integral) or exact (Float). A user's own Qt
// scale variables always win. The lines of the decision are kept until the logger runs.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class WinDpiHandler : public QObject {
public:
    enum ScaleMode { QtAutoScale = 0, Integral = 1, Float = 2 };

    // One monitor as the display reports it.
    struct Monitor {
        QString deviceName;   // the monitor's name
        QString deviceString; // its first output's name
        QRect rect;
        QRect workRect;
        bool primary = false;
        int dpi = 0; // <= 0: the query failed
    };
    // What the display tells; opened false when there is no X display to ask.
    struct Display {
        bool opened = false;
        int dpi = 96;
        QList<Monitor> monitors;
    };

    // On a Wayland desktop with XWayland, and no platform chosen by the user, selects xcb: global
    // window placement, the cursor position and activation need X11. True when it did.
    static bool preferX11Platform();

    static WinDpiHandler* instance();
    ~WinDpiHandler() override;

    void init(ScaleMode mode);
    bool isInitialized() const;
    QString log() const;

    int dpiForPoint(const QPoint& point) const;
    float scaleForPoint(const QPoint& point) const;
    int scalePercentForPoint(const QPoint& point) const;

    static float scaleForDpi(int dpi, ScaleMode mode);
    static QString scaleText(float scale);
    static QString scalesText(const QList<float>& scales);

    // Tests replace the X11 reading; an empty function restores it. Also resets the handler.
    static void setDisplaySource(std::function<Display()> source);

private:
    WinDpiHandler();
    class Private;
    std::unique_ptr<Private> d;
};
