/*
 * Implements the common frame of the side pages. The constructor lays out the page, with or
 * without a scrolling body, and connects a single-shot timer whose timeout calls the virtual
 * updateContent(). Subclasses put their widgets into the content layout and ask for a refresh
 * through the timer, so a burst of requests costs one update. The enabled state follows the
 * document; a change of it comes back through event(), which passes it on as a signal.
 */
#include "ui/mainwindow/abstractsidewidget.h"

#include "shared/style.h"

#include <wyndesktopapp/animators/wynwheelanimator.h>
#include <wyndesktopapp/eventfilters/wynqmenustyler.h>
#include <wyndesktopapp/style/wynstyle.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int UpdateDelayMs = 200;
constexpr int ScrollBarMenuStyle = 35;
constexpr int ActiveViewColorRole = 1003;
constexpr int InactiveViewColorRole = 1002;

// Without a Style instance the sheet is empty, and the scroll bars keep their default look.
QString scrollBarStyleSheet()
{
    const Style* style = Style::instance();
    return style ? style->scrollBarStyleSheet() : QString();
}

QVBoxLayout* bareVBox(QWidget* widget, const char* name)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

// Looks at direct children only, not at the whole tree; setupView() uses it to find helpers that
// an earlier call attached.
bool hasDirectChild(QObject* parent, const QMetaObject& type)
{
    for (QObject* child : parent->children())
        if (type.cast(child))
            return true;
    return false;
}

} // namespace

class AbstractSideWidget::Private {
public:
    QTimer updateTimer;
    QVBoxLayout* contentLayout = nullptr;
};

AbstractSideWidget::AbstractSideWidget(bool withScrollArea, QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    d->updateTimer.setSingleShot(true);
    d->updateTimer.setInterval(UpdateDelayMs);
    // The call is virtual and made at timeout, long after construction, so it reaches the
    // subclass's override.
    QObject::connect(&d->updateTimer, &QTimer::timeout, this, [this] { updateContent(); });

    if (withScrollArea) {
        auto* area = new QScrollArea(this);
        area->setObjectName(QStringLiteral("ContentScrollArea"));
        auto* body = new QWidget(this);
        body->setObjectName(QStringLiteral("ContentWidget"));
        area->setWidgetResizable(true);
        area->setFrameStyle(0);
        area->setFocusPolicy(Qt::NoFocus);
        const QString sheet = scrollBarStyleSheet();
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            bar->setStyleSheet(sheet);
            new WynQMenuStyler(bar, ScrollBarMenuStyle);
        }
        new WynWheelAnimator(area);
        bareVBox(this, "MainLayout")->addWidget(area);
        d->contentLayout = bareVBox(body, "ContentLayout");
        // QScrollArea needs the body's layout in place before setWidget(), which also takes
        // ownership of the body from the page.
        area->setWidget(body);
    } else {
        d->contentLayout = bareVBox(this, "ContentLayout");
    }
    // Nothing is open until a document is followed.
    setEnabled(hasValidDocWrapper());
}

AbstractSideWidget::~AbstractSideWidget() = default;

QVBoxLayout* AbstractSideWidget::contentLayout() const
{
    return d->contentLayout;
}

// Starting a running timer begins its delay anew: with 200 ms, calls at 0, 100 and 150 ms give one
// updateContent() at about 350 ms.
void AbstractSideWidget::startUpdateTimer()
{
    d->updateTimer.start();
}

void AbstractSideWidget::setUpdateDelay(int ms)
{
    d->updateTimer.setInterval(ms);
}

bool AbstractSideWidget::isUpdatePending() const
{
    return d->updateTimer.isActive();
}

void AbstractSideWidget::updateTitle()
{
    emit titleChanged(title());
}

// A null page gives a default palette as the base. Only the Window role is replaced, and disabled
// and inactive views share one colour.
QPalette AbstractSideWidget::itemViewPalette(QWidget* page)
{
    QPalette palette = page ? page->palette() : QPalette();
    WynStyle* style = WynStyle::instance();
    const QColor active = style ? style->color(ActiveViewColorRole) : QColor(0xF4, 0xF4, 0xF4);
    const QColor other = style ? style->color(InactiveViewColorRole) : QColor(0xF4, 0xF4, 0xF4);
    palette.setColor(QPalette::Active, QPalette::Window, active);
    palette.setColor(QPalette::Disabled, QPalette::Window, other);
    palette.setColor(QPalette::Inactive, QPalette::Window, other);
    return palette;
}

void AbstractSideWidget::setupView(QAbstractItemView* view)
{
    if (!view)
        return;
    view->setPalette(itemViewPalette(this));
    view->setAutoFillBackground(true);
    // The view itself paints the background from the palette set above; a filled viewport would
    // cover it.
    view->viewport()->setAutoFillBackground(false);
    const QString sheet = scrollBarStyleSheet();
    view->horizontalScrollBar()->setStyleSheet(sheet);
    view->verticalScrollBar()->setStyleSheet(sheet);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
    // Plain settings can be applied again without harm, but a second styler or animator would
    // handle the same events twice, so each is made only if missing.
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
        if (!hasDirectChild(bar, WynQMenuStyler::staticMetaObject))
            new WynQMenuStyler(bar, ScrollBarMenuStyle);
    // The animator lives on the viewport it watches.
    if (!hasDirectChild(view->viewport(), WynWheelAnimator::staticMetaObject))
        new WynWheelAnimator(view);
}

void AbstractSideWidget::translateUi()
{
    emit titleChanged(title());
}

QString AbstractSideWidget::title() const
{
    return QString();
}

void AbstractSideWidget::updateContent() {}

bool AbstractSideWidget::event(QEvent* event)
{
    // Qt sends this event after the effective state has changed, also when a parent was enabled or
    // disabled, so isEnabled() already gives the new value.
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
    return QWidget::event(event);
}

void AbstractSideWidget::onDocWrapperChanged()
{
    setEnabled(hasValidDocWrapper());
    emit titleChanged(title());
}
