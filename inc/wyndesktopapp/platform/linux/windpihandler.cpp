/*
 * Reads the DPI and the monitor layout from the X server and turns them into the scale variables
 * that Qt reads when the application object is created, so init() has to run before that. In the
 * Integral and Float modes init() first tries a factor per monitor and falls back to one global
 * factor. The outcome stays in Private, where dpiForPoint() and the scale queries built on it find
 * it later. Display readings go through readDisplay(), so a source given to setDisplaySource()
 * replaces X11 for both the start-up decision and the later queries.
 */
#include "windpihandler.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace {

std::function<WinDpiHandler::Display()>& displaySource()
{
    // A function-local static is built on first use, so it does not depend on the order in which
    // other statics are constructed. While it holds an empty function, X11 is read.
    static std::function<WinDpiHandler::Display()> source;
    return source;
}

// "Xft.dpi" of the resource database; 96 when missing or not a positive number.
int xftDpi(::Display* display)
{
    int dpi = 96;
    // The string belongs to the display connection and must not be freed here; the database parsed
    // from it is this function's own and is destroyed below.
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return dpi;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db)
        return dpi;
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        bool ok = false;
        const double parsed = QByteArray(value.addr, int(value.size)).trimmed().replace('\0', "").toDouble(&ok);
        if (ok && parsed > 0)
            dpi = qRound(parsed);
    }
    XrmDestroyDatabase(db);
    return dpi;
}

WinDpiHandler::Display readX11()
{
    WinDpiHandler::Display result;
    // Only an xcb program reads the X server; the offscreen platform has none.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An unset variable passes, so a plain X session is read too. Returning here leaves opened
    // false, which makes init() fall back to 96 DPI.
    if (!platform.isEmpty() && platform != "xcb")
        return result;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    result.opened = true;
    result.dpi = xftDpi(display);
    int count = 0;
    // True asks for active monitors only. This call and the resource query below can each yield
    // null, which is why the loop, the output lookup and the frees test their pointers.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        WinDpiHandler::Monitor monitor;
        if (char* name = XGetAtomName(display, m.name)) {
            monitor.deviceName = QString::fromLocal8Bit(name);
            XFree(name);
        }
        if (resources && m.noutput > 0) {
            // A monitor can cover several outputs, and the first one stands for it. The output's
            // name comes with its own length, which is passed on.
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, m.outputs[0])) {
                monitor.deviceString = QString::fromLocal8Bit(output->name, output->nameLen);
                XRRFreeOutputInfo(output);
            }
        }
        // No separate work area is read, so both rectangles hold the monitor's full area.
        monitor.rect = monitor.workRect = QRect(m.x, m.y, m.width, m.height);
        monitor.primary = m.primary;
        // X11 has one effective DPI for all monitors.
        monitor.dpi = result.dpi;
        result.monitors.append(monitor);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    if (monitors)
        XRRFreeMonitors(monitors);
    XCloseDisplay(display);
    return result;
}

WinDpiHandler::Display readDisplay()
{
    return displaySource() ? displaySource()() : readX11();
}

QString rectText(const QRect& r)
{
    return QStringLiteral("RECT(%1,%2 %3x%4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

bool hasUserScaling()
{
    // An empty variable counts as unset, while any text counts as the user's choice, even "0". The
    // handler sets some of these variables itself, so a second Integral or Float init() in the
    // same process stops at this test and leaves the variables alone.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

} // namespace

class WinDpiHandler::Private {
public:
    void writeLog(const QString& line);
    bool tryInitWin81DpiAwareness();
    QList<float> initialPerMonitorScales(const Display& display);
    void initWin7DpiAwareness();

    bool initialized = false;
    ScaleMode mode = QtAutoScale;
    bool perMonitor = false;
    float mainScale = 1.0f;
    QList<float> scales;
    QList<Monitor> monitors; // the monitors behind the scales, in their order
    QString log;
};

void WinDpiHandler::Private::writeLog(const QString& line)
{
    // Lines are collected until init() has finished; after that they go straight to qDebug() and
    // log() no longer grows.
    if (!initialized)
        log += line + QLatin1Char('\n');
    else
        qDebug().noquote() << line;
}

bool WinDpiHandler::Private::tryInitWin81DpiAwareness()
{
    const Display display = readDisplay();
    if (!display.opened) {
        writeLog(QStringLiteral("  TryInitWin81: XOpenDisplay() FAILED!"));
        return false;
    }
    scales = initialPerMonitorScales(display);
    if (scales.isEmpty()) {
        writeLog(QStringLiteral("  TryInitWin81: initialPerMonitorScales is empty, stop initCustomDpiAwareness()"));
        return false;
    }
    // A single monitor gets the global factor. Several get a list matched by position, for example
    // "1.25;1.25" for two monitors at 120 DPI in Float mode.
    if (scales.size() == 1) {
        const QString text = scaleText(scales.first());
        writeLog(QStringLiteral("  TryInitWin81: Set QT_SCALE_FACTOR = %1").arg(text));
        qputenv("QT_SCALE_FACTOR", text.toLatin1());
    } else {
        const QString text = scalesText(scales);
        writeLog(QStringLiteral(" - TryInitWin81: Set QT_SCREEN_SCALE_FACTORS = %1").arg(text));
        qputenv("QT_SCREEN_SCALE_FACTORS", text.toLatin1());
    }
    // Keeps Qt from adding factors it detects itself to the ones set above.
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    return true;
}

QList<float> WinDpiHandler::Private::initialPerMonitorScales(const Display& display)
{
    // The primary first, then the others in the display's order (which is also Qt's screen order).
    QList<Monitor> ordered;
    for (const Monitor& m : display.monitors) {
        if (m.primary)
            ordered.prepend(m);
        else
            ordered.append(m);
    }
    QList<float> result;
    monitors.clear();
    int n = 0;
    for (const Monitor& m : ordered) {
        // A monitor without a DPI is left out of both lists, so that an index means the same
        // monitor in each. If that leaves nothing, the caller gets an empty list and falls back to
        // the global factor.
        if (m.dpi <= 0)
            continue;
        const float scale = scaleForDpi(m.dpi, mode);
        result.append(scale);
        monitors.append(m);
        writeLog(QStringLiteral("  Monitor %1:              \"%2\" (%3)").arg(n).arg(m.deviceString, m.deviceName));
        writeLog(QStringLiteral("    - Device Id:          %1").arg(QString()));
        writeLog(QStringLiteral("    - Monitor/Work rects: %1, %2").arg(rectText(m.rect), rectText(m.workRect)));
        writeLog(QStringLiteral("    - Metrics:            Scale: %1, Windows Effective DPI: %2")
                     .arg(QString::number(scale))
                     .arg(m.dpi));
        ++n;
    }
    return result;
}

void WinDpiHandler::Private::initWin7DpiAwareness()
{
    const Display display = readDisplay();
    // With no display to ask, 96 DPI gives a factor of 1, so interface sizes stay unscaled.
    const int dpi = display.opened ? display.dpi : 96;
    const float scale = scaleForDpi(dpi, mode);
    writeLog(QStringLiteral("  - Metrics: Scale: %1, LOGPIXELSX: %2").arg(QString::number(scale)).arg(dpi));
    mainScale = scale;
    // One global factor only: Qt multiplies it with any per-screen factor, so setting both would
    // scale the first screen twice.
    const QString text = scaleText(scale);
    writeLog(QStringLiteral("Set QT_SCALE_FACTOR = %1").arg(text));
    qputenv("QT_SCALE_FACTOR", text.toLatin1());
}

WinDpiHandler::WinDpiHandler()
    : d(std::make_unique<Private>())
{
}

WinDpiHandler::~WinDpiHandler() = default;

bool WinDpiHandler::preferX11Platform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // Either sign of a Wayland session is enough. In a plain X11 session the variable stays unset
    // and Qt chooses the platform itself.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland")
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

WinDpiHandler* WinDpiHandler::instance()
{
    // Never deleted, so the handler stays usable while other statics are destroyed at exit.
    static WinDpiHandler* handler = new WinDpiHandler;
    return handler;
}

void WinDpiHandler::setDisplaySource(std::function<Display()> source)
{
    displaySource() = std::move(source);
    // A fresh Private drops the mode, the scales and the log, so that init() can decide again.
    // Environment variables from an earlier init() remain, and unless they are cleared
    // hasUserScaling() ends the next decision early.
    instance()->d = std::make_unique<Private>();
}

void WinDpiHandler::init(ScaleMode mode)
{
    d->mode = mode;
    if (mode == QtAutoScale) {
        d->writeLog(QStringLiteral("Init: Use QtAutoScale"));
        d->writeLog(QStringLiteral("Init: set AA_EnableHighDpiScaling ti true"));
        // Qt honours this attribute only when it is set before the application object exists.
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    } else if (mode == Integral || mode == Float) {
        const QString name = mode == Integral ? QStringLiteral("Integral") : QStringLiteral("Float");
        d->writeLog(QStringLiteral("Init: \"%1\" mode requested").arg(name));
        if (hasUserScaling()) {
            d->writeLog(QStringLiteral("Init: scale variables already set, nothing changed"));
        } else {
            if (d->tryInitWin81DpiAwareness()) {
                d->perMonitor = true;
                d->writeLog(QStringLiteral("Init: tryInitWin81DpiAwareness DONE: use per monitor scale factors: %1")
                                .arg(scalesText(d->scales)));
            } else {
                d->writeLog(QStringLiteral("Init: tryInitWin81DpiAwareness() failed, fallback to win7 behavoir"));
                d->initWin7DpiAwareness();
                d->perMonitor = false;
                d->writeLog(QStringLiteral("Init: initWin7DpiAwareness DONE: use %1 as main scale factor")
                                .arg(QString::number(d->mainScale)));
            }
            d->writeLog(QStringLiteral("Init: Set \"%1\" mode DONE").arg(name));
        }
    }
    // Has to come last, because it switches writeLog() from collecting to qDebug(); set earlier,
    // the lines of the decision would be missing from log().
    d->initialized = true;
}

bool WinDpiHandler::isInitialized() const
{
    return d->initialized;
}

QString WinDpiHandler::log() const
{
    return d->log;
}

int WinDpiHandler::dpiForPoint(const QPoint& point) const
{
    if (d->perMonitor && !d->monitors.isEmpty()) {
        // The monitor containing the point, else the nearest one.
        int best = 0;
        qint64 bestDistance = -1;
        for (int i = 0; i < d->monitors.size(); ++i) {
            const QRect& r = d->monitors.at(i).rect;
            if (r.contains(point))
                return d->monitors.at(i).dpi;
            // The distance is 0 along an axis on which the point lies within the monitor. For a
            // 1920x1080 monitor at the origin and the point (2000, 500), right() is 1919, so dx is
            // 81, dy is 0 and the squared distance is 6561. The squares are 64-bit so that far-off
            // points do not overflow, and on a tie the earlier monitor wins.
            const qint64 dx = qMax(0, qMax(r.left() - point.x(), point.x() - r.right()));
            const qint64 dy = qMax(0, qMax(r.top() - point.y(), point.y() - r.bottom()));
            const qint64 distance = dx * dx + dy * dy;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return d->monitors.at(best).dpi;
    }
    // Without per-monitor data the display is read anew on each call, which opens an X connection
    // when no other source is set.
    const Display display = readDisplay();
    const int dpi = display.opened ? display.dpi : 96;
    d->writeLog(QStringLiteral("  - Metrics: Scale: %1, LOGPIXELSX: %2")
                    .arg(QString::number(scaleForDpi(dpi, d->mode)))
                    .arg(dpi));
    return dpi;
}

float WinDpiHandler::scaleForPoint(const QPoint& point) const
{
    return scaleForDpi(dpiForPoint(point), d->mode);
}

int WinDpiHandler::scalePercentForPoint(const QPoint& point) const
{
    // The small addend keeps a product that lands just under a whole number from losing a percent.
    // 110 DPI in Float mode is 114.58 and gives 114.
    return int(std::floor(scaleForPoint(point) * 100.0f + 1e-4f));
}

float WinDpiHandler::scaleForDpi(int dpi, ScaleMode mode)
{
    // 96 DPI is a factor of 1. Integral mode rounds up only above one half: 144 DPI (1.5) gives 1,
    // and 168 DPI (1.75) gives 2.
    const float scale = float(dpi) / 96.0f;
    if (mode != Integral)
        return scale;
    const float whole = std::floor(scale);
    // Never below 1: a zero factor would make Qt's geometry collapse.
    return qMax(1.0f, scale - whole > 0.5f ? whole + 1.0f : whole);
}

QString WinDpiHandler::scaleText(float scale)
{
    const int nearest = qRound(scale);
    // A whole factor is written without decimals, others with two: 2.0 becomes "2", 1.25 stays
    // "1.25", and 110 DPI (1.1458) becomes "1.15".
    if (qFuzzyCompare(double(scale), double(nearest)))
        return QString::number(nearest);
    return QString::number(double(scale), 'f', 2);
}

QString WinDpiHandler::scalesText(const QList<float>& scales)
{
    QStringList texts;
    for (float scale : scales)
        texts << scaleText(scale);
    return texts.join(QLatin1Char(';'));
}
