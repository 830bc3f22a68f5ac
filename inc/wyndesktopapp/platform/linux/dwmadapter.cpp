/*
 * Lets the window manager move and resize a frameless window: mouse events seen on the window's
 * QWindow are classified by hitTest, and the code picks the resize edges, the cursor or a system
 * move. The widget's own events are filtered too, so that its QWindow can be picked up once it
 * exists. hitTest takes device pixels while Qt's mouse events are in logical ones, so eventFilter
 * scales by the window's ratio first. The composition check stands apart and asks X11 unless a
 * probe is set.
 */
#include "dwmadapter.h"

#include "wynlogger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {

std::function<bool()>& compositionProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// Declared here and defined at the end, because isCompositionEnabled needs it while Xlib's header
// can come only after the Qt code.
bool x11HasCompositor();

} // namespace

DwmAdapter::DwmAdapter(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // The window style stays: the window manager already treats the window as a normal one.
    if (window) {
        window->installEventFilter(this);
        watchWindowHandle();
    }
}

DwmAdapter::~DwmAdapter()
{
    // Override cursors form an application-wide stack, so one left pushed would outlive this
    // window.
    if (m_cursorPushed)
        QApplication::restoreOverrideCursor();
}

void DwmAdapter::setTitleBar(QWidget* titleBar)
{
    m_titleBar = titleBar;
}

void DwmAdapter::addClickableWidget(QWidget* widget)
{
    if (widget && !m_clickable.contains(widget))
        m_clickable.append(widget);
}

void DwmAdapter::addClickableWidgets(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        addClickableWidget(widget);
}

void DwmAdapter::setEnableBlurBehind(bool)
{
    if (!isCompositionEnabled())
        return;
    // X11 compositors offer no blur behind a window.
    const bool was = m_blurBehind;
    m_blurBehind = false;
    if (was)
        qCInfo(lcShadowRenderer) << "DWM enable BlurBehind cahnged to:" << m_blurBehind;
}

bool DwmAdapter::isBlurBehindEnabled() const
{
    return m_blurBehind;
}

void DwmAdapter::setExtendFrameIntoClientArea(const QMargins& margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    qCInfo(lcShadowRenderer) << "DWM extend frame into client area changed to:" << m_margins;
}

QMargins DwmAdapter::frameMargins() const
{
    return m_margins;
}

bool DwmAdapter::isCompositionEnabled()
{
    return compositionProbe() ? compositionProbe()() : x11HasCompositor();
}

void DwmAdapter::setCompositionProbe(std::function<bool()> probe)
{
    compositionProbe() = std::move(probe);
}

bool DwmAdapter::nativeEvent(const QByteArray&, void*, long*)
{
    return false;
}

// Sides are settled first, then corners replace them, then the title bar is asked. Borders come
// before the title bar, so its topmost strip resizes instead of dragging. HTERROR means that the
// window is gone.
int DwmAdapter::hitTest(int x, int y) const
{
    QWidget* window = m_window;
    if (!window)
        return HTERROR;
    const qreal ratio = window->devicePixelRatioF();
    const QRect g = window->frameGeometry();
    const int left = qRound(g.x() * ratio);
    const int top = qRound(g.y() * ratio);
    const int right = left + qRound(g.width() * ratio);
    const int bottom = top + qRound(g.height() * ratio);
    int result = HTNOWHERE;

    if (m_resizable) {
        // The sizing frame (4) at the window's ratio plus the padded border (4).
        const int border = qRound(4 * ratio + 4);
        // A direction whose minimum and maximum are equal cannot be resized. With a fixed width, a
        // point in the lower left corner gives plain HTBOTTOM.
        const bool horizontal = window->maximumWidth() != window->minimumWidth();
        const bool vertical = window->minimumHeight() != window->maximumHeight();
        // At ratio 1 the border is 8 pixels, at 1.5 it is 10. A window at x 100 and 800 wide at
        // ratio 1 has its left border at 100 to 107 and its right one at 892 to 899.
        const bool onLeft = x >= left && x < left + border;
        const bool onRight = x >= right - border && x < right;
        const bool onTop = y >= top && y < top + border;
        const bool onBottom = y >= bottom - border && y < bottom;
        if (horizontal) {
            if (onRight)
                result = HTRIGHT;
            else if (onLeft)
                result = HTLEFT;
        }
        if (vertical) {
            if (onBottom)
                result = HTBOTTOM;
            else if (onTop)
                result = HTTOP;
        }
        if (horizontal && vertical) {
            if (onLeft && onBottom)
                result = HTBOTTOMLEFT;
            if (onRight && onBottom)
                result = HTBOTTOMRIGHT;
            if (onLeft && onTop)
                result = HTTOPLEFT;
            if (onRight && onTop)
                return HTTOPRIGHT;
        }
        if (result != HTNOWHERE)
            return result;
        if (QWidget* bar = m_titleBar) {
            // mapFromGlobal wants logical coordinates, so the device pixels are divided back by
            // the ratio.
            const QPoint local = bar->mapFromGlobal(QPoint(qRound(x / ratio), qRound(y / ratio)));
            if (bar->rect().contains(local)) {
                // The widget under the point may be a part of a clickable one (a button's label).
                for (QWidget* child = bar->childAt(local); child && child != bar; child = child->parentWidget())
                    if (m_clickable.contains(child))
                        return HTCLIENT;
                return HTCAPTION;
            }
        }
    }
    if (left < x && x < right && top < y && y < bottom)
        return HTCLIENT;
    return result;
}

Qt::Edges DwmAdapter::edgesFor(int hitCode)
{
    switch (hitCode) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return Qt::Edges();
    }
}

// The widget may have no QWindow yet at construction and may get another one later, so this runs
// again on WinIdChange and Show. The old handle loses the filter before the new one gets it.
void DwmAdapter::watchWindowHandle()
{
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    // The window's QWindow sees every press, whichever child widget lies under it.
    if (m_handle)
        m_handle->installEventFilter(this);
}

// Keeps at most one cursor of its own on the override stack: the first border pushes, the next
// changes the shape in place, and a code without edges pops. m_cursorPushed must mirror that push,
// or the restore would take away a cursor set elsewhere.
void DwmAdapter::setBorderCursor(int hitCode)
{
    const Qt::Edges edges = edgesFor(hitCode);
    if (!edges) {
        if (m_cursorPushed) {
            QApplication::restoreOverrideCursor();
            m_cursorPushed = false;
        }
        return;
    }
    // This starting shape serves the top left and bottom right corners, which no branch below
    // names.
    Qt::CursorShape shape = Qt::SizeFDiagCursor;
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        shape = Qt::SizeHorCursor;
    else if (edges == Qt::TopEdge || edges == Qt::BottomEdge)
        shape = Qt::SizeVerCursor;
    else if (hitCode == HTTOPRIGHT || hitCode == HTBOTTOMLEFT)
        shape = Qt::SizeBDiagCursor;
    if (m_cursorPushed) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        m_cursorPushed = true;
    }
}

bool DwmAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            watchWindowHandle();
        return false;
    }
    if (watched != m_handle || !m_window)
        return false;
    const bool maximized = m_window->isMaximized() || m_window->isFullScreen();
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        const qreal ratio = m_window->devicePixelRatioF();
        const QPoint global = me->globalPos();
        const int code = hitTest(qRound(global.x() * ratio), qRound(global.y() * ratio));
        const Qt::Edges edges = edgesFor(code);
        // Returning true swallows the press, so the widget beneath does not react to a click that
        // began a resize or move. Borders start nothing on a maximized or full-screen window,
        // while its title bar can still start a move.
        if (edges && !maximized) {
            // Without a window manager the start fails and the press goes on normally.
            if (m_handle->startSystemResize(edges)) {
                setBorderCursor(HTNOWHERE);
                return true;
            }
        } else if (code == HTCAPTION) {
            if (m_handle->startSystemMove())
                return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        // While a button is held the cursor stays as it was, so dragging across a border does not
        // change it.
        if (me->buttons() != Qt::NoButton)
            return false;
        const qreal ratio = m_window->devicePixelRatioF();
        const QPoint global = me->globalPos();
        const int code = maximized ? HTNOWHERE : hitTest(qRound(global.x() * ratio), qRound(global.y() * ratio));
        setBorderCursor(code);
        return false;
    }
    if (event->type() == QEvent::Leave)
        setBorderCursor(HTNOWHERE);
    return false;
}

// Xlib's macros (None, CursorShape ...) would clash with Qt's names above.
#include <X11/Xlib.h>

namespace {

bool runsOnXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// One connection for the whole run: the compositor may come and go, the display does not.
Display* sharedDisplay()
{
    // The first call decides for the whole run: a failed open is remembered as null and not tried
    // again.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

bool x11HasCompositor()
{
    if (!runsOnXcb())
        return false;
    Display* display = sharedDisplay();
    if (!display)
        return false;
    // The selection name ends in the screen number, _NET_WM_CM_S0 for screen 0. A compositing
    // manager owns it while it runs, so an owner of None means there is none.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != None;
}

} // namespace
