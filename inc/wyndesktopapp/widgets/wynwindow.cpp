/*
 * Builds a frameless top-level window: a title bar over a central widget, optionally beside a side
 * column, with a painted border and either an adapter or companion windows for frame, resizing and
 * shadow. The constructor creates the widgets first, then picks the shadow renderer, then applies
 * the theme, because each step uses what the one before it made. The window filters its own
 * events, so dragging, hover fades, border painting and state changes all run through
 * eventFilter(). The showing, placing and fading methods meet in showAndActivate() and two lazily
 * made animators. Settings and the main window come from process-wide provider functions, which
 * may be unset.
 */
#include "wynwindow.h"

#include "animators/wynabstractanimator.h"
#include "animators/wynstylelookup.h"
#include "painting/wynpainting.h"
#include "platform/linux/dwmadapter.h"
#include "widgets/resizer.h"
#include "widgets/shadowcontainer.h"
#include "widgets/wynbutton.h"
#include "widgets/wyntitlebar.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QGraphicsDropShadowEffect>
#include <QPixmap>
#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include "widgets/wynlabel.h"
#include "wynlogger.h"
#include "wynsettings.h"
#include "wynui.h"

namespace {

// Compared with the sum of the horizontal and vertical distance: a move of 2 and 2 pixels gives 4
// and is still a click, 3 and 2 gives 5 and starts a drag.
constexpr int DragThreshold = 4;
// The role constants are indices into the theme's tables. ShadowColorRole goes to color(), the
// other three to metric(), so equal numbers in the two groups would not clash.
constexpr int FadeDurationRole = 13;
constexpr int MoveDurationRole = 14;
constexpr int ShadowColorRole = 4;
constexpr int ShadowBlurRole = 1;
const char* const DashLine = "------------------------------------------------------------------------------------";

// The first window of the process logs the compositing state once.
bool& firstRendererLog()
{
    // Returned by reference: applyShadowRenderer() copies the value at its start and clears the
    // flag at its end, so both of its logging places see the same answer.
    static bool first = true;
    return first;
}

template <typename E>
const char* enumKey(E value)
{
    // valueToKey() gives null for a number that has no enumerator, and streaming a null string
    // must be avoided, hence the fallback.
    const char* key = QMetaEnum::fromType<E>().valueToKey(int(value));
    return key ? key : "?";
}

std::function<QSettings*()>& settingsProvider()
{
    // A function-local static is built on first use, so a provider can be set at any point of
    // start-up. Until then it is empty and tests false.
    static std::function<QSettings*()> provider;
    return provider;
}

QSettings* settings()
{
    // Asks the provider on each call and keeps no pointer. Null means no provider or no settings
    // yet, and callers have to check for it.
    return settingsProvider() ? settingsProvider()() : nullptr;
}

// What the UI services give windows that ask for the default; the DWM renderer before they exist.
WynWindow::ShadowRendererType defaultRenderer()
{
    const WynUi* ui = WynUi::instance();
    const WynWindow::ShadowRendererType type = ui ? ui->defaultShadowRendererType() : WynWindow::DWM_API;
    // Default must not leave this function: applyShadowRenderer() has no branch for it and would
    // set up neither an adapter nor companions.
    return type == WynWindow::Default ? WynWindow::DWM_API : type;
}

std::function<QWidget*()>& mainWindowProvider()
{
    static std::function<QWidget*()> provider;
    return provider;
}

// Events too frequent or too dull for the geometry log.
bool isQuietEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Paint:
    case QEvent::WindowIconChange:
    case QEvent::PaletteChange:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::PolishRequest:
    case QEvent::Polish:
    case QEvent::LayoutRequest:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::EnabledChange:
    case QEvent::ToolTip:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::CursorChange:
    case QEvent::InputMethodQuery:
        return true;
    default:
        return false;
    }
}

void logEvent(const QWidget* window, const QEvent* event)
{
    // Leaves before any name lookup or formatting, as this runs for each event the window
    // receives. Both the info and the debug level must be on.
    if (!lcWindowGeometry().isInfoEnabled() || !lcWindowGeometry().isDebugEnabled() || isQuietEvent(event->type()))
        return;
    // Event numbers a program registers itself have no key; they appear as "Event" followed by the
    // number.
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    // QDebug writes its text when it is destroyed, so the branches below can still append to the
    // same line until the function returns.
    QDebug line = QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, lcWindowGeometry().categoryName()).debug();
    line << window << (name ? name : "Event") << int(event->type());
    if (event->type() == QEvent::Move) {
        const auto* e = static_cast<const QMoveEvent*>(event);
        line << "OldPos:" << e->oldPos() << "NewPos:" << e->pos();
    } else if (event->type() == QEvent::Resize) {
        const auto* e = static_cast<const QResizeEvent*>(event);
        line << "OldSize:" << e->oldSize() << "NewSize:" << e->size();
    }
}

} // namespace

// The window's state and the steps that work on several parts of it at once. It is created before
// the first event filter is installed, so eventFilter() can rely on it.
class WynWindow::Private {
public:
    explicit Private(WynWindow* window, int flags)
        : window(window)
        , flags(flags)
    {
    }

    void updateContentMargins();
    // Searches the whole title bar at any depth and passes every button again on each call, known
    // ones included. Does nothing unless the DWM renderer made an adapter.
    void addTitleBarButtons()
    {
        if (adapter && titleBar)
            for (WynButton* button : titleBar->findChildren<WynButton*>())
                adapter->addClickableWidget(button);
    }
    bool isMaximizedOrFullScreen() const { return window->isMaximized() || window->isFullScreen(); }
    // True when the move was used up by dragging and must not be handled further.
    bool handleMouseMove(QMouseEvent* event);
    void animateOpacity(double to);
    void applyShadowRenderer(ShadowRendererType type);
    void forceActivation();
    WynGeometryAnimator* geometryAnimator();
    WynOpacityAnimator* opacity();

    // The pointers from here on are QPointers: they do not own their objects and turn null when
    // Qt's parent ownership deletes one, which is why users test them first.
    QPointer<WynWindow> window;
    int flags;
    // The renderer in effect, not the one asked for: once applyShadowRenderer() has run, Default
    // is resolved and the fallback without a compositor is applied.
    ShadowRendererType renderer = Not_Set;
    QPointer<WynTitleBar> titleBar;
    QPointer<WynWidget> sideWidget;
    QPointer<WynWidget> centralWidget;
    QPointer<QVBoxLayout> mainLayout;
    QPointer<QBoxLayout> rootLayout;
    QBrush background;
    QColor borderColor;
    // When on, borderColor() returns a shade that depends on activation instead of the stored
    // colour.
    bool tintByActivation = true;
    int borderWidth = 0;
    bool dragging = false;
    // In global coordinates, like the cursor positions it is subtracted from.
    QPoint pressPosition;
    // Needed beside pressPosition because (0, 0) is a valid screen position and cannot stand for
    // "no press".
    bool pressTracked = false;
    // The window's position at the press; un-maximising by drag replaces it with the restored
    // position.
    QPoint pressWindowPosition;
    bool hovered = false;
    // Opacity while the pointer is outside. At 1.0 the fades on enter and leave are skipped.
    double idleOpacity = 1.0;
    QPointer<WynOpacityAnimator> opacityAnimator;
    QPointer<WynGeometryAnimator> geometryAnimatorPtr;
    QPointer<Resizer> resizer;
    QPointer<ShadowContainer> shadow;
    QPointer<DwmAdapter> adapter;
};

WynGeometryAnimator* WynWindow::Private::geometryAnimator()
{
    // Made on first use, and made again if the earlier one was destroyed, since the QPointer is
    // then null.
    if (!geometryAnimatorPtr)
        geometryAnimatorPtr = new WynGeometryAnimator(window);
    return geometryAnimatorPtr;
}

WynOpacityAnimator* WynWindow::Private::opacity()
{
    if (!opacityAnimator)
        opacityAnimator = new WynOpacityAnimator(window);
    return opacityAnimator;
}

// Resolves the renderer and creates its helpers. The title bar has to exist already, or the
// adapter gets no caption, and the shadow setters have an effect only after this has run.
void WynWindow::Private::applyShadowRenderer(ShadowRendererType type)
{
    const bool first = firstRendererLog();
    const bool composition = DwmAdapter::isCompositionEnabled();
    if (first)
        qCInfo(lcShadowRenderer) << "DWM is available:" << composition;
    renderer = type == Default ? defaultRenderer() : type;
    const bool resizable = flags & Resizable;
    // Translucent companions show as black frames without a compositor: the window manager's
    // frame handling takes over then.
    if (!composition && (renderer == Custom_D2D_Compatible || (renderer == Not_Set && resizable))) {
        // Not_Set without Resizable needs no companion window, so it is the one case besides
        // DWM_API that stays as it is here.
        qCWarning(lcShadowRenderer) << "Compositing is not available, use ShadowRendererType::DWM_API";
        renderer = DWM_API;
    }
    qCDebug(lcShadowRenderer) << "Apply" << enumKey(renderer) << "shadow renderer";
    qCDebug(lcShadowRenderer) << "Current window flags" << window->windowFlags();
    qCDebug(lcShadowRenderer) << "We need to add 'Qt::Window' flags to get proper behavior even if there is a parent";
    // Comes before the adapter, resizer and shadow are made, because changing flags can give a
    // widget a new native window.
    window->setWindowFlags(window->windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    qCDebug(lcShadowRenderer) << "New window flags:" << window->windowFlags();

    if (renderer == DWM_API) {
        // Keeps one native child from turning its siblings native. This attribute holds for the
        // whole application, the next one for this window only.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        window->setAttribute(Qt::WA_DontCreateNativeAncestors);
        qCDebug(lcShadowRenderer) << "Create DwmAdapter";
        adapter = new DwmAdapter(window);
        adapter->setResizable(resizable);
        if (titleBar) {
            adapter->setCaptionWidget(titleBar);
            addTitleBarButtons();
            // Buttons placed in the title bar later (a program's own actions) must take clicks too.
            titleBar->leftContainer()->installEventFilter(window);
            titleBar->rightContainer()->installEventFilter(window);
        }
        if (first) {
            qCInfo(lcShadowRenderer) << "DWM enable BlurBehind:" << adapter->isBlurBehindEnabled();
            qCInfo(lcShadowRenderer) << "DWM extend frame into client area:" << adapter->frameMargins();
        }
    } else if (renderer == Not_Set || renderer == Custom_D2D_Compatible) {
        if (resizable) {
            // The resizer depends on the Resizable flag alone, so a window with renderer Not_Set
            // can have a resizer and no shadow.
            qCDebug(lcShadowRenderer) << "Create custom resizer";
            resizer = new Resizer(window);
        }
        if (renderer == Custom_D2D_Compatible) {
            qCDebug(lcShadowRenderer) << "Create custom shadow";
            shadow = new ShadowContainer(window);
        }
    }
    firstRendererLog() = false;
}

void WynWindow::Private::forceActivation()
{
    // X11 has no foreground lock to lift: ask the window manager, and ask for attention when it
    // refuses.
    window->raise();
    // Activation is only a request that the window manager answers later, so isActiveWindow()
    // would tell nothing right after this call.
    window->activateWindow();
    QPointer<WynWindow> self = window;
    // The 100 ms leave the window manager time to act. With the window as context the timer is
    // dropped when the window is destroyed.
    QTimer::singleShot(100, window, [self] {
        if (self && !self->isActiveWindow())
            QApplication::alert(self);
    });
}

// Keeps the layout clear of the painted border: a border of 2 gives margins of 2, and 0 once
// maximised or full screen. Has to run after each change of the border width or the window state.
void WynWindow::Private::updateContentMargins()
{
    // A maximised window on X11 lies inside the screen: its margins never grow beyond the frame.
    const int m = window->frameWidth();
    if (rootLayout)
        rootLayout->setContentsMargins(m, m, m, m);
    window->update();
}

void WynWindow::Private::animateOpacity(double to)
{
    if (!opacityAnimator)
        opacityAnimator = new WynOpacityAnimator(window);
    opacityAnimator->animateTo(to, true, WynStyleLookup::metric(FadeDurationRole), false);
}

// Handles a move after a tracked press. With the DWM renderer the system is asked to move the
// window and following by hand is the fallback; with the custom renderer the window always follows
// by hand and can be pulled out of the maximised state. Other renderers do not drag.
bool WynWindow::Private::handleMouseMove(QMouseEvent* event)
{
    if (!centralWidget || !pressTracked)
        return false;
    const QPoint cursor = event->globalPos();
    const bool isDrag = (cursor - pressPosition).manhattanLength() > DragThreshold;
    auto follow = [&] {
        // Computed from the press, not from the last move, so rounding or skipped events do not
        // add up. Window at (100, 100), press at (500, 120), cursor now at (530, 125): the window
        // goes to (130, 105).
        window->move(pressWindowPosition + (cursor - pressPosition));
        return true;
    };

    if (renderer == DWM_API) {
        if (dragging)
            return follow();
        if (isDrag && !isMaximizedOrFullScreen()) {
            // Set before the system is asked: if startSystemMove() fails, the flag stays on and
            // the next move event goes through follow().
            dragging = true;
            // With a window manager the system moves the window, snapping included.
            if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove()) {
                // The window manager has the pointer from here on and the release may not reach
                // this window, so tracking ends now. A new press is needed for the next drag.
                dragging = false;
                pressTracked = false;
            }
        }
        return false;
    }
    if (renderer != Custom_D2D_Compatible)
        return false;

    if (dragging)
        return follow();
    // Side column and title bar buttons are left out of the strip where a maximised window can be
    // grabbed.
    const int leftMargin = sideWidget && sideWidget->isVisible() ? sideWidget->width() : 0;
    const int rightMargin = titleBar && titleBar->isVisible() ? titleBar->buttonsWidth() : 0;
    const QPoint local = window->mapFromGlobal(cursor);
    const bool maximized = window->isMaximized();
    bool eligible = true;
    double ratio = 1.0;
    if (maximized) {
        // The strict bounds also guarantee that the divisor of the ratio is positive whenever the
        // ratio is used.
        eligible = leftMargin < local.x() && local.x() < window->width() - rightMargin && local.y() < centralWidget->y();
        // The cursor's place along the free part of the title bar, from 0 to 1. Width 1920,
        // buttons 120, no side column, cursor at 900: 900 / 1800 = 0.5.
        ratio = double(local.x() - leftMargin) / double(window->width() - rightMargin - leftMargin);
    }
    if (!eligible || !isDrag)
        return false;
    // A window that is not maximised only starts the drag here; it moves with the next event,
    // through follow().
    dragging = true;
    if (!maximized)
        return false;
    // Un-maximise under the cursor, keeping its place along the title bar.
    const QSize size = window->sizeHint();
    // Puts the same ratio under the cursor in the smaller window. With the ratio 0.5, a hinted
    // width of 920 and buttons of 120, the offset is 800 * 0.5 = 400, so a cursor at 900 gives x =
    // 500.
    const int x = cursor.x() - qRound((size.width() - rightMargin - leftMargin) * ratio) - leftMargin;
    // follow() starts from this position in the moves that come next; the old one belonged to the
    // maximised window.
    pressWindowPosition = QPoint(x, 0);
    // Updates are off so that the geometry showNormal() brings back is not painted before
    // setGeometry() replaces it.
    window->setUpdatesEnabled(false);
    window->showNormal();
    window->setGeometry(QRect(pressWindowPosition, size));
    window->setUpdatesEnabled(true);
    return true;
}

// Builds the widgets the flags ask for, then the renderer, then the theme's look. The flags are
// kept and decide later about dragging, double clicks and sizing.
WynWindow::WynWindow(int flags, QWidget* parent, ShadowRendererType renderer)
    : WynWidget(parent)
    , d(std::make_unique<Private>(this, flags))
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    d->mainLayout = new QVBoxLayout;
    d->mainLayout->setSpacing(0);
    setAttribute(Qt::WA_NativeWindow, true);
    // Closing only hides the window; whoever created it, or its parent, deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // From here on the window's events pass through eventFilter() before its own handlers.
    installEventFilter(this);

    if (flags & HasTitleBar) {
        d->titleBar = new WynTitleBar(this);
        d->mainLayout->addWidget(d->titleBar, 0);
        d->titleBar->setButtons(WynTitleBar::CloseButton | ((flags & HasMinimizeButton) ? WynTitleBar::MinimizeButton : 0)
                                | ((flags & HasMaximizeButton) ? WynTitleBar::MaximizeButton : 0));
    }
    // An empty placeholder, so that centralWidget() is usable at once and setCentralWidget() finds
    // the place to fill.
    d->centralWidget = new WynWidget(this);
    d->mainLayout->addWidget(d->centralWidget, 0);
    d->centralWidget->setObjectName(QStringLiteral("CentralWidget"));

    if (flags & HasSideColumn) {
        // Given the window as parent, this becomes its layout, and the column of title bar and
        // central widget is nested in it. Without a side column that column is the window's layout
        // itself.
        auto* columns = new QHBoxLayout(this);
        columns->setSpacing(0);
        d->sideWidget = new WynWidget(this);
        columns->addWidget(d->sideWidget);
        columns->addLayout(d->mainLayout);
        d->rootLayout = columns;
    } else {
        setLayout(d->mainLayout);
        d->rootLayout = d->mainLayout.data();
    }
    d->rootLayout->setSizeConstraint((flags & Resizable) ? QLayout::SetMinAndMaxSize : QLayout::SetMaximumSize);

    // After the title bar, which the adapter takes as caption, and before the colours, which
    // setBackground() and the shadow setters pass on to the shadow.
    d->applyShadowRenderer(renderer);

    const WynStyle& style = WynStyleLookup::theme();
    setBackground(style.color(2));
    setBorderColor(style.color(3));
    setBorderWidth(style.metric(0));
    // This and the blur radius are ignored unless the custom renderer made a shadow.
    setShadowColor(style.color(ShadowColorRole));
    setShadowBlurRadius(style.metric(ShadowBlurRole));
    d->updateContentMargins();
}

WynWindow::~WynWindow() = default;

void WynWindow::translateUi()
{
    qCDebug(lcTranslator) << "Retranslate" << this;
    if (d->titleBar)
        d->titleBar->retranslate();
}

// The key depends on the object name: "Main" gives "Main_Geometry". Windows with the same name
// share one entry, and the name has to be set before readState() and stay the same until
// writeState().
QString WynWindow::geometryKey() const
{
    return objectName() + QStringLiteral("_Geometry");
}

bool WynWindow::hasSavedGeometry() const
{
    QSettings* s = settings();
    return s && s->allKeys().contains(geometryKey());
}

QByteArray WynWindow::savedGeometry() const
{
    QSettings* s = settings();
    return s ? s->value(geometryKey()).toByteArray() : QByteArray();
}

// The provider is called again for each read and write, so whatever it captures must outlive the
// windows that use it.
void WynWindow::setSettingsProvider(std::function<QSettings*()> provider)
{
    settingsProvider() = std::move(provider);
}

// Restores the saved geometry, or falls back to the default size when there is none or
// restoreGeometry() rejects it. A window already on screen is then left where it is.
void WynWindow::readState()
{
    qCDebug(lcWindowGeometry) << "Begin read state. geom:" << geometry() << "sizeHint:" << sizeHint()
                              << "minSizeHint:" << minimumSizeHint() << "minSize:" << minimumSize()
                              << "maxSize:" << maximumSize() << this;
    if (hasSavedGeometry() && restoreGeometry(savedGeometry())) {
        qCInfo(lcWindowGeometry) << "Restored previously saved geometry:" << geometry();
    } else if (!isVisible()) {
        resizeToDefaultSize();
        qCInfo(lcWindowGeometry) << "Loaded initial geometry:" << geometry();
    }
    qCDebug(lcWindowGeometry) << "End read state. geom:" << geometry() << "sizeHint:" << sizeHint()
                              << "minSizeHint:" << minimumSizeHint() << "minSize:" << minimumSize()
                              << "maxSize:" << maximumSize() << this;
}

void WynWindow::resizeToDefaultSize()
{
    if (windowState() & Qt::WindowMaximized)
        return;
    // Qt sets WA_Resized on an explicit resize() and WA_Moved on an explicit move(), so a size or
    // position chosen earlier by the program is kept.
    if (!testAttribute(Qt::WA_Resized)) {
        // isEmpty() is true if either side is 0, so a minimum of 300 by 0 still leads to the size
        // hint.
        const QSize size = minimumSize().isEmpty() ? sizeHint() : minimumSize();
        qCInfo(lcWindowGeometry)
            << "No saved geometry or screen configuration changed. Not yet resized explicitly. Resize to:" << size;
        resize(size);
    }
    if (!testAttribute(Qt::WA_Moved)) {
        qCInfo(lcWindowGeometry)
            << "No saved geometry or screen configuration changed. Not yet positioned explicitly. Move to screen center";
        // Comes after the resize: centring uses the current size, and a later growth to the right
        // and down would put the window off centre.
        centerOnScreen(this);
    }
}

// Counterpart of readState(). The main window also stores its screen number, which
// showAndActivate() reads to place windows that have no parent. That needs settings of the type
// WynSettings; other settings get the geometry alone.
void WynWindow::writeState()
{
    qCDebug(lcWindowGeometry) << "Write state. geom:" << geometry();
    QSettings* s = settings();
    if (!s)
        return;
    s->setValue(geometryKey(), saveGeometry());
    if (mainWindowProvider() && mainWindowProvider()() == this) {
        if (auto* typed = dynamic_cast<WynSettings*>(s)) {
            const int n = QApplication::desktop()->screenNumber(this);
            qCDebug(lcUi) << "Save main window last screen number:" << n;
            typed->set_lastScreen(n);
        }
    }
}

void WynWindow::setMainWindowProvider(std::function<QWidget*()> provider)
{
    mainWindowProvider() = std::move(provider);
}

// Uses the screen under the widget's centre, or the primary one if the centre is off every screen.
// An 800 by 600 widget on an available area of 1920 by 1040 at the origin goes to (560, 220).
void WynWindow::centerOnScreen(QWidget* widget)
{
    if (!widget)
        return;
    QRect r = widget->geometry();
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    r.moveCenter(screen->availableGeometry().center());
    widget->move(r.topLeft());
}

// Works in a fixed order: parent made visible if the window is to be centred on it, window
// un-minimised, shown, placed, raised, activated. NoChange leaves out the placing, which the
// animated callers need because they have set the geometry themselves.
void WynWindow::showAndActivate(ShowStrategy strategy, bool force)
{
    qCDebug(lcWindowGeometry) << DashLine;
    qCDebug(lcWindowGeometry) << "Show and activate window" << this << ", show strategy:" << enumKey(strategy)
                              << ", currently is visible:" << isVisible();
    // The parent may be any widget inside a window; centring and restoring need its top-level
    // window.
    QWidget* parent = parentWidget() ? parentWidget()->window() : nullptr;
    if (parent && strategy == CenteredOnParent) {
        if (parent->windowState() & Qt::WindowMinimized) {
            qCDebug(lcWindowGeometry) << "Parent is minimized, remove Qt::WindowMinimized flag in parent due to"
                                      << enumKey(strategy);
            parent->setWindowState(parent->windowState() & ~Qt::WindowMinimized);
        }
        if (parent->isHidden()) {
            qCDebug(lcWindowGeometry) << "Parent is hidden, show and raiseparent window due to" << enumKey(strategy);
            parent->show();
            parent->raise();
        }
    }
    if (windowState() & Qt::WindowMinimized) {
        qCDebug(lcWindowGeometry) << "Target window is minimised, remove Qt::WindowMinimized flag.";
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    if (isHidden()) {
        qCDebug(lcWindowGeometry) << "Window is hidden, show it";
        // A window that cannot be resized by the user takes its preferred size at each showing, so
        // changed content is accounted for.
        if (!(d->flags & Resizable) && !isMaximized())
            resize(preferredSize(this));
        qCDebug(lcWindowGeometry) << "BEFORE QWidget::show()" << this << geometry();
        show();
        qCDebug(lcWindowGeometry) << "AFTER QWidget::show()" << this << geometry();
    }
    if (strategy != NoChange) {
        QRect r = geometry();
        // Widened to the minimum before centring; otherwise the window would be enlarged
        // afterwards and end up beside the centre.
        r.setWidth(qMax(r.width(), minimumWidth()));
        r.setHeight(qMax(r.height(), minimumHeight()));
        if (strategy == CenteredOnParent) {
            if (parent) {
                r.moveCenter(parent->geometry().center());
            } else {
                QScreen* screen = nullptr;
                const QList<QScreen*> screens = QGuiApplication::screens();
                if (auto* s = dynamic_cast<WynSettings*>(settings())) {
                    const int last = s->get_lastScreen();
                    // The stored number may come from another set of screens. With two screens, 0
                    // and 1, a stored 2 fails the test and the primary screen is used.
                    if (last >= 0 && last < screens.size() && !screens.at(last)->geometry().isEmpty())
                        screen = screens.at(last);
                }
                if (!screen)
                    screen = QGuiApplication::primaryScreen();
                if (screen)
                    r.moveCenter(screen->geometry().center());
            }
        } else if (strategy == CursorPos) {
            r.moveTopLeft(QCursor::pos());
        } else if (strategy == CursorScreen) {
            QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen)
                r.moveCenter(screen->geometry().center());
        }
        // A window that is already in place is not touched, not even to fit it to the screen.
        if (r != geometry()) {
            // The rectangle is its own reference, so the screen under its new centre is used,
            // without steps or margin.
            r = fitToScreen(r, r, 1, 0);
            qCDebug(lcWindowGeometry) << "Update position due to" << enumKey(strategy) << "Set geometry to" << r;
            setGeometry(r);
        }
    }
    qCDebug(lcWindowGeometry) << "Raise target window";
    raise();
    // Windows shown without activating are raised and no more, even if force is set.
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) {
        if (force) {
            qCDebug(lcWindowGeometry) << "Forced activation is requested (maybe from another app or from tray icon)";
            d->forceActivation();
        } else if (!isActiveWindow()) {
            activateWindow();
        }
    }
    qCDebug(lcWindowGeometry) << DashLine;
}

// The cursor is in global coordinates and geometry() is relative to the parent, so the comparison
// holds for top-level widgets.
bool WynWindow::isUnderCursor(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->geometry().contains(QCursor::pos());
}

// The size the widget wants right now, within its limits. Cached hints are dropped first, children
// before the widget, so that its own hint is built from fresh ones.
QSize WynWindow::preferredSize(QWidget* widget)
{
    if (!widget)
        return QSize();
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->updateGeometry();
    widget->updateGeometry();
    // Rendering once makes pending polish and layout work take effect.
    QPixmap scratch(widget->size().expandedTo(QSize(1, 1)));
    // The pixmap is at least 1 by 1, since a null pixmap cannot be painted on; the picture itself
    // is thrown away.
    widget->render(&scratch);
    const QSize hint = widget->sizeHint();
    // The minimum is applied last and wins over a smaller maximum.
    const int w = qMax(qMin(hint.width(), widget->maximumWidth()), widget->minimumWidth());
    // Asks for the height at the limited width, not the hinted one. A hint of 500 by 100 with a
    // maximum width of 400 and 130 as height for 400 gives 400 by 130.
    const int h0 = widget->hasHeightForWidth() ? widget->heightForWidth(w) : hint.height();
    const int h = qMax(qMin(h0, widget->maximumHeight()), widget->minimumHeight());
    return QSize(w, h);
}

// Places the window at a side of the anchor and returns the side really used, which can be the
// opposite of the one asked for.
int WynWindow::placeNextTo(const QRect& anchor, int side, int alignment, bool animated, const QPoint& offsets, int step)
{
    const QSize size = preferredSize(this);
    const int margin = frameWidth();
    auto place = [&](int s) { return fitToScreen(placeRelative(QRect(pos(), size), anchor, s, alignment, offsets), anchor, step, margin); };
    QRect r = place(side);
    // Fitting to the screen can push the window back over the anchor. With 40 pixels left below
    // the anchor, a window 200 high moves up onto it; the top side is then tried and TopEdge
    // returned.
    if (r.intersects(anchor)) {
        int opposite = Qt::TopEdge;
        switch (side) {
        case Qt::TopEdge: opposite = Qt::BottomEdge; break;
        case Qt::BottomEdge: opposite = Qt::TopEdge; break;
        case Qt::LeftEdge: opposite = Qt::RightEdge; break;
        case Qt::RightEdge: opposite = Qt::LeftEdge; break;
        default: break;
        }
        const QRect other = place(opposite);
        // If both sides overlap the anchor, the requested one is kept.
        if (!other.intersects(anchor)) {
            r = other;
            side = opposite;
        }
    }
    if (isVisible()) {
        animateGeometry(r, animated, WynStyleLookup::metric(MoveDurationRole), false);
    } else {
        setGeometry(r);
        // Geometry and a nearly transparent opacity are set before showing, so the window does not
        // flash at full strength or at its old place before the fade begins.
        setWindowOpacity(0.01);
        showAndActivate(NoChange, false);
        d->opacity()->animateTo(d->idleOpacity, animated, animated ? WynStyleLookup::metric(FadeDurationRole) : 0, false);
    }
    return side;
}

void WynWindow::animateGeometry(const QRect& target, bool animated, int duration, bool wait)
{
    // -1 stands for the theme's duration. Without animation it stays -1 and is raised to 0 below,
    // as are other negative values.
    if (duration == -1 && animated)
        duration = WynStyleLookup::metric(MoveDurationRole);
    d->geometryAnimator()->animateTo(target, animated, qMax(0, duration), wait);
}

// Showing starts a hidden window almost transparent and ends at the idle opacity, not necessarily
// at 1.0. Hiding animates the opacity to 0; this method itself does not call hide().
void WynWindow::setVisibleAnimated(bool visible, bool animated, int duration, bool wait)
{
    if (visible && isHidden()) {
        setWindowOpacity(0.01);
        showAndActivate(NoChange, false);
    }
    if (duration == -1 && animated)
        duration = WynStyleLookup::metric(FadeDurationRole);
    d->opacity()->animateTo(visible ? d->idleOpacity : 0.0, animated, qMax(0, duration), wait);
}

void WynWindow::fadeIn()
{
    setVisibleAnimated(true, true, WynStyleLookup::metric(FadeDurationRole), false);
}

void WynWindow::fadeOut()
{
    d->opacity()->animateTo(0.0, true, WynStyleLookup::metric(FadeDurationRole), false);
}

// Goes through the top-level windows that belong to the given one. Called on minimising, where
// only resizer and shadow are hidden, and on closing, where owned translucent windows are hidden
// as well.
void WynWindow::dropLayeredWindows(QWidget* window, bool closing)
{
    if (!window)
        return;
    auto layered = [](const QWidget* w) {
        // Widgets without a native window yet are passed over, as there is nothing on screen to
        // deal with.
        return w->testAttribute(Qt::WA_WState_Created)
               && (w->testAttribute(Qt::WA_TranslucentBackground) || w->windowOpacity() < 1.0);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window)
            continue;
        bool owned = false;
        // Climbs the whole parent chain, so a popup opened from another popup of this window
        // counts as owned too.
        for (QWidget* p = top->parentWidget(); p && !owned; p = p->parentWidget())
            owned = p->window() == window;
        if (!owned || !layered(top))
            continue;
        const bool companion = dynamic_cast<Resizer*>(top) || dynamic_cast<ShadowContainer*>(top);
        if (closing || companion)
            top->hide();
        clearLayeredStyle(top);
    }
    if (layered(window))
        clearLayeredStyle(window);
}

void WynWindow::clearLayeredStyle(QWidget*)
{
}

WynWidget* WynWindow::centralWidget() const
{
    return d->centralWidget;
}

// The window takes over the new widget, and the old one is deleted, so pointers to it must not be
// kept. Null and the current widget are ignored.
void WynWindow::setCentralWidget(WynWidget* widget)
{
    if (!widget || widget == d->centralWidget)
        return;
    // With a title bar the index is 1. If the old widget is already gone, the new one goes to the
    // end, still below the title bar.
    const int index = d->centralWidget ? d->mainLayout->indexOf(d->centralWidget) : d->mainLayout->count();
    d->mainLayout->insertWidget(index, widget, 1);
    // Deleted only when control returns to the event loop, so replacing the widget from one of its
    // own signal handlers works. Until then it remains in the layout behind the new one.
    if (d->centralWidget)
        d->centralWidget->deleteLater();
    d->centralWidget = widget;
}

WynWidget* WynWindow::sideWidget() const
{
    return d->sideWidget;
}

// Works only for windows made with HasSideColumn; without it there is no side widget to replace
// and the call does nothing.
void WynWindow::setSideWidget(WynWidget* widget, int stretch, Qt::Alignment alignment)
{
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!widget || !d->sideWidget || !box || widget == d->sideWidget)
        return;
    box->insertWidget(box->indexOf(d->sideWidget), widget, stretch, alignment);
    d->sideWidget->deleteLater();
    d->sideWidget = widget;
}

WynTitleBar* WynWindow::titleBar() const
{
    return d->titleBar;
}

void WynWindow::setTitle(const QString& title)
{
    if (d->titleBar)
        d->titleBar->titleLabel()->setText(title);
}

void WynWindow::setTitleIcon(const QString& iconName)
{
    if (d->titleBar)
        d->titleBar->iconLabel()->setIcon(iconName);
}

void WynWindow::setMinimizeButtonVisible(bool visible)
{
    if (!d->titleBar)
        return;
    const int mask = d->titleBar->buttons();
    const int wanted = visible ? (mask | WynTitleBar::MinimizeButton) : (mask & ~WynTitleBar::MinimizeButton);
    // Compares first, so asking for the present state does not make the title bar set its buttons
    // again.
    if (wanted != mask)
        d->titleBar->setButtons(wanted);
}

int WynWindow::flags() const
{
    return d->flags;
}

WynWindow::ShadowRendererType WynWindow::shadowRenderer() const
{
    return d->renderer;
}

Resizer* WynWindow::resizer() const
{
    return d->resizer;
}

ShadowContainer* WynWindow::shadowContainer() const
{
    return d->shadow;
}

DwmAdapter* WynWindow::dwmAdapter() const
{
    return d->adapter;
}

// Only the custom renderer has a shadow effect to colour. For other renderers the call is ignored,
// and the value is not kept for later.
void WynWindow::setShadowColor(const QColor& color)
{
    if (d->renderer == Custom_D2D_Compatible && d->shadow && d->shadow->effect()->color() != color)
        d->shadow->effect()->setColor(color);
}

QColor WynWindow::shadowColor() const
{
    return d->renderer == Custom_D2D_Compatible && d->shadow ? d->shadow->effect()->color() : QColor();
}

void WynWindow::setShadowBlurRadius(int radius)
{
    if (d->renderer == Custom_D2D_Compatible && d->shadow && d->shadow->radius() != radius)
        d->shadow->effect()->setBlurRadius(radius);
}

int WynWindow::shadowBlurRadius() const
{
    return d->renderer == Custom_D2D_Compatible && d->shadow ? d->shadow->radius() : 0;
}

// Unlike shadowBlurRadius(), this is 0 while the shadow is hidden, so it suits calculations of the
// space taken on screen.
int WynWindow::visibleShadowBlurRadius() const
{
    return d->shadow && d->shadow->isVisible() ? shadowBlurRadius() : 0;
}

// The shadow gets the same brush, which keeps the two windows alike. Setting an equal brush again
// ends early, without a repaint.
void WynWindow::setBackground(const QBrush& brush)
{
    if (d->background == brush)
        return;
    WynWidget::setBackgroundBrush(this, brush);
    if (d->shadow)
        d->shadow->setBackground(brush);
    d->background = brush;
    update();
}

QBrush WynWindow::background() const
{
    return d->background;
}

void WynWindow::setBorderColor(const QColor& color)
{
    if (d->borderColor == color)
        return;
    d->borderColor = color;
    update();
}

// The colour to paint with, which can differ from the one set. With tinting on, a colour of HSV
// value 200 becomes 190 (200 / 1.05) while active and 230 (200 * 1.15) while inactive.
QColor WynWindow::borderColor() const
{
    if (!d->tintByActivation)
        return d->borderColor;
    return isActiveWindow() ? d->borderColor.darker(105) : d->borderColor.lighter(115);
}

void WynWindow::setBorderWidth(int width)
{
    if (d->borderWidth == width)
        return;
    d->borderWidth = width;
    d->updateContentMargins();
    update();
}

int WynWindow::borderWidth() const
{
    return d->borderWidth;
}

void WynWindow::setBorderTintedByActivation(bool tinted)
{
    if (d->tintByActivation == tinted)
        return;
    d->tintByActivation = tinted;
    update();
}

// The border actually shown, as opposed to borderWidth(), which returns the set value. Painting,
// margins and placeNextTo() all use this one, so they agree about a maximised window.
int WynWindow::frameWidth() const
{
    return d->isMaximizedOrFullScreen() ? 0 : d->borderWidth;
}

// Only stored: it is used at the next leave or animated showing and does not change a window
// already on screen.
void WynWindow::setIdleOpacity(double opacity)
{
    d->idleOpacity = opacity;
}

double WynWindow::idleOpacity() const
{
    return d->idleOpacity;
}

bool WynWindow::isHovered() const
{
    return d->hovered;
}

void WynWindow::setShowWithoutActivating(bool on)
{
    setAttribute(Qt::WA_ShowWithoutActivating, on);
}

void WynWindow::setStaysOnTop(bool on)
{
    // Read before the flags change, as the window counts as hidden afterwards and would not be
    // shown again.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing flags hides the window on X11.
    if (visible)
        show();
}

void WynWindow::setTaskbarButtonVisible(bool visible)
{
    const bool shown = isVisible();
    // Only the tool bits go: the window type bit stays, so the window remains a window.
    Qt::WindowFlags f = windowFlags() & ~Qt::WindowType_Mask;
    // Qt::Tool contains the bit of Qt::Window, so adding Qt::Window alone could not turn a tool
    // window back; the type bits have to be cleared first.
    setWindowFlags(f | (visible ? Qt::Window : Qt::Tool));
    if (shown)
        show();
}

// Called for each paint, after the border, with the painter already open on the window. The
// painter is not reset in between, so an override has to set its own pen and brush.
void WynWindow::paintContent(QPainter*)
{
}

bool WynWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // xcb events are not Windows messages: no adapter answers them.
    return WynWidget::nativeEvent(eventType, message, result);
}

// Handles two sources: the title bar's containers, watched only for new buttons, and the window
// itself. Returning true ends an event here; false lets the normal handling go on.
bool WynWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (d->titleBar && (watched == d->titleBar->leftContainer() || watched == d->titleBar->rightContainer())) {
        // Both types are needed: ChildAdded can arrive while the child is still under construction
        // and not yet recognisable as a WynButton, ChildPolished comes once it is complete.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            d->addTitleBarButtons();
        return false;
    }
    if (watched != this)
        return false;
    logEvent(this, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Presses on child widgets arrive here only if the child ignored them, so controls that
        // take clicks do not start a drag.
        if ((d->flags & DragToMove) && me->button() == Qt::LeftButton) {
            d->pressPosition = me->globalPos();
            d->pressTracked = true;
            d->pressWindowPosition = pos();
            event->accept();
            return true;
        }
        return false;
    }
    // The release of any button ends the tracking, not just that of the left one.
    case QEvent::MouseButtonRelease:
        d->dragging = false;
        d->pressTracked = false;
        d->pressPosition = QPoint();
        return false;
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Everything above the central widget counts as the title strip: if it begins at y = 33, a
        // double click at y = 20 switches between maximised and normal.
        if (d->centralWidget && me->button() == Qt::LeftButton && (d->flags & HasMaximizeButton)
            && me->pos().y() < d->centralWidget->y()) {
            if (isMaximized())
                showNormal();
            else
                showMaximized();
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
        if (d->handleMouseMove(static_cast<QMouseEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Enter:
        if (!qFuzzyCompare(d->idleOpacity, 1.0))
            d->animateOpacity(1.0);
        // A disabled window still fades in but is not marked as hovered and does not emit
        // hovered(). The leave case has no such test and emits leaved() either way.
        if (isEnabled()) {
            d->hovered = true;
            emit hovered();
        }
        return false;
    case QEvent::Leave:
        if (!qFuzzyCompare(d->idleOpacity, 1.0))
            d->animateOpacity(d->idleOpacity);
        d->hovered = false;
        emit leaved();
        return false;
    case QEvent::Paint: {
        // Returning true keeps the event from paintEvent(), so what a window draws itself belongs
        // in paintContent().
        QPainter painter(this);
        if (!d->isMaximizedOrFullScreen() && d->borderWidth != 0) {
            painter.setPen(QPen(QBrush(borderColor()), frameWidth(), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            WynPainting::drawRect(&painter, rect());
        }
        paintContent(&painter);
        event->accept();
        return true;
    }
    case QEvent::WindowStateChange:
        // Deferred to the event loop so that the margins are computed after the state change has
        // been fully handled. The timer is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { d->updateContentMargins(); });
        if (windowState() & Qt::WindowMinimized)
            dropLayeredWindows(this, false);
        return false;
    case QEvent::Close:
        // Owned windows are hidden before the close goes on, so none of them stays on screen
        // without its owner.
        dropLayeredWindows(this, true);
        return false;
    case QEvent::ActivationChange: {
        // The border's tint follows activation, and nothing else of the window: the rest is not
        // painted again (a whole window's paint, the page view's included, on every activation).
        const int width = frameWidth();
        // In an 800 by 600 window with a border of 2, the inner 796 by 596 is subtracted and only
        // a ring 2 pixels wide is repainted.
        if (d->tintByActivation && width > 0)
            update(QRegion(rect()) - QRegion(rect().adjusted(width, width, -width, -width)));
        return false;
    }
    default:
        return false;
    }
}
