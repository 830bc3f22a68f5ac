#include "widgets/wyndialog.h"

#include "animators/wynstylelookup.h"
#include "widgets/wynbutton.h"
#include "widgets/wyndelimiter.h"
#include "widgets/wyntitlebar.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const char* const ButtonIndexProperty = "WYNPROP_ButtonIndex";
int runningExecs = 0;

QWindow* windowBelow(QWindow* w)
{
    return w->parent() ? w->parent() : w->transientParent();
}

// Whether the window-modal window blocks window: one of them lies on the other's way down
// through its parents.
bool blocks(QWindow* modal, QWindow* window)
{
    if (window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    for (QWindow* w = window; w; w = windowBelow(w))
        for (QWindow* m = windowBelow(modal); m; m = windowBelow(m))
            if (m == w)
                return true;
    return false;
}

// Qt hands a blocked window's focus on to the modal window only when that one is application
// modal (a window-modal dialog names its parent as the blocker), and on X11 a click on a blocked
// window (the parent, another dialog of it) asks the window manager to activate that window. The
// dialog would end up covered or without the keyboard: the modal window in front takes the focus
// back.
void relayFocusToModal(QWindow* focus)
{
    QWindow* modal = QGuiApplication::modalWindow();
    if (!focus || !modal || !modal->isVisible() || !blocks(modal, focus))
        return;
    QPointer<QWindow> target(modal);
    QTimer::singleShot(0, modal, [target] {
        if (target && target->isVisible() && QGuiApplication::modalWindow() == target) {
            target->raise();
            target->requestActivate();
        }
    });
}

void installFocusRelay()
{
    static bool installed = false;
    if (installed || !qGuiApp)
        return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, relayFocusToModal);
}
}

class WynDialog::Private {
public:
    QPointer<QEventLoop> eventLoop;
    int defaultButton = 0;
    int result = 0;
    QMap<int, QPointer<QWidget>> buttons;
    QPointer<WynDelimiter> titleDelimiter;
    QPointer<WynWidget> content;
    QPointer<WynDelimiter> footerDelimiter;
    QPointer<WynWidget> footer;
    QPointer<QHBoxLayout> footerLayout;
    QMargins contentMargins;
    int horizontalSpacing = 0;
    int verticalSpacing = 0;
    QMetaObject::Connection pendingShow;
    // The parent has shown and the dialog's own show is queued: still pending, so that a close
    // or hide before it runs cancels it.
    bool showQueued = false;
};

WynDialog::WynDialog(int flags, QWidget* parent)
    : WynWindow(flags | HasTitleBar | DragToMove, parent, Default)
    , d(new Private)
{
    // A dialog-type window: only for those does X11 get WM_TRANSIENT_FOR, which keeps the dialog
    // above its parent under a window manager and gives it the keyboard; a plain window type
    // lets the parent cover it.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    installFocusRelay();
    const WynStyle& style = WynStyleLookup::theme();
    setBackground(style.color(5));
    setBorderColor(style.color(6));
    setBorderWidth(style.metric(2));
    setMinimumSize(style.size(0));
    setWindowModality(Qt::WindowModal);

    if (WynTitleBar* bar = titleBar()) {
        if (QLabel* title = bar->titleLabel()) {
            title->setAlignment(Qt::Alignment(style.metric(3)));
            title->setContentsMargins(style.margins(3));
        }
        if (bar->mainLayout())
            bar->mainLayout()->setContentsMargins(style.margins(2));
    }

    d->contentMargins = style.margins(4);
    d->horizontalSpacing = style.metric(4);
    d->verticalSpacing = style.metric(5);

    WynWidget* central = centralWidget();
    if (!central) {
        central = new WynWidget;
        setCentralWidget(central);
    }
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->titleDelimiter = new WynDelimiter(style.color(8), 1, 1, 0, Qt::Horizontal, central);
    d->content = new WynWidget(central);
    d->footerDelimiter = new WynDelimiter(style.color(8), 1, 1, 0, Qt::Horizontal, central);
    d->footer = new WynWidget(central);
    d->footer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout->addWidget(d->titleDelimiter);
    layout->addWidget(d->content);
    layout->addWidget(d->footerDelimiter);
    layout->addWidget(d->footer);

    d->footerLayout = new QHBoxLayout(d->footer);
    d->footerLayout->setContentsMargins(style.margins(5));
    d->footerLayout->setSpacing(style.metric(6));
    d->footerLayout->addStretch();

    d->titleDelimiter->setObjectName(QStringLiteral("TitleDelimiter"));
    d->content->setObjectName(QStringLiteral("DialogContent"));
    d->footerDelimiter->setObjectName(QStringLiteral("FooterDelimiter"));
    d->footer->setObjectName(QStringLiteral("Footer"));
}

WynDialog::~WynDialog()
{
    // A running exec() learns from its guarded pointer that the dialog is gone.
    if (d->eventLoop)
        d->eventLoop->exit(0);
    dropPendingShow();
}

int WynDialog::exec()
{
    if (d->eventLoop)
        return 0;
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    d->result = 0;

    activateOverParent();

    QEventLoop loop;
    d->eventLoop = &loop;
    QPointer<WynDialog> self(this);
    ++runningExecs;
    loop.exec(QEventLoop::DialogExec);
    --runningExecs;
    if (!self)
        return 0;
    d->eventLoop = nullptr;
    const int result = d->result;
    if (deleteOnClose)
        delete this;
    return result;
}

void WynDialog::activateOverParent()
{
    dropPendingShow();
    QWidget* parent = parentWidget();
    auto* window = parent ? qobject_cast<WynWindow*>(parent->window()) : nullptr;
    if (window && (window->isHidden() || window->isMinimized())) {
        if (window->isMinimized())
            QApplication::alert(window, 0);
        // Explicitly hidden: Qt would otherwise count a child window with a native handle as
        // shown once the parent shows, and the show below would do nothing.
        hide();
        // The parent reports showed() from its own show; the dialog follows once that is done.
        d->pendingShow = connect(window, &WynWidget::showed, this, [this] {
            dropPendingShow();
            d->showQueued = true;
            QTimer::singleShot(0, this, [this] {
                if (!d->showQueued)
                    return;
                d->showQueued = false;
                showAndActivate(CenteredOnParent, false);
            });
        });
        return;
    }
    // Made while its parent was hidden, the dialog counts as shown once the parent has shown (a
    // child window with a native handle) though it never was: the show below would do nothing.
    if (!isVisible() && !isHidden())
        hide();
    showAndActivate(CenteredOnParent, false);
}

void WynDialog::done(int result)
{
    d->result = result;
    close();
}

QWidget* WynDialog::addButton(int index, QWidget* button, bool isDefault, bool insertFirst)
{
    if (!d->footerLayout || !button)
        return nullptr;
    button->setMinimumSize(WynStyleLookup::theme().size(1));
    button->setProperty(ButtonIndexProperty, index);
    if (insertFirst)
        d->footerLayout->insertWidget(0, button);
    else
        d->footerLayout->addWidget(button);
    d->buttons.insert(index, button);
    if (isDefault && d->defaultButton == 0)
        d->defaultButton = index;
    if (auto* wynButton = qobject_cast<WynButton*>(button)) {
        connect(wynButton, &WynButton::clicked, this, [this, wynButton] {
            done(wynButton->property(ButtonIndexProperty).toInt());
        });
    }
    return button;
}

QWidget* WynDialog::button(int index) const
{
    return d->buttons.value(index);
}

QWidget* WynDialog::defaultButton() const
{
    return d->defaultButton ? button(d->defaultButton) : nullptr;
}

int WynDialog::defaultButtonIndex() const
{
    return d->defaultButton;
}

int WynDialog::result() const
{
    return d->result;
}

WynWidget* WynDialog::contentWidget() const
{
    return d->content;
}

void WynDialog::setContentLayout(QLayout* layout)
{
    if (d->content)
        d->content->setLayout(layout);
}

QHBoxLayout* WynDialog::footerLayout() const
{
    return d->footerLayout;
}

WynDelimiter* WynDialog::titleDelimiter() const
{
    return d->titleDelimiter;
}

WynDelimiter* WynDialog::footerDelimiter() const
{
    return d->footerDelimiter;
}

QMargins WynDialog::contentMargins() const
{
    return d->contentMargins;
}

int WynDialog::horizontalSpacing() const
{
    return d->horizontalSpacing;
}

int WynDialog::verticalSpacing() const
{
    return d->verticalSpacing;
}

QGridLayout* WynDialog::createGridLayout() const
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(d->horizontalSpacing);
    grid->setVerticalSpacing(d->verticalSpacing);
    return grid;
}

QHBoxLayout* WynDialog::createHBoxLayout() const
{
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(d->horizontalSpacing);
    return box;
}

QVBoxLayout* WynDialog::createVBoxLayout() const
{
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(d->verticalSpacing);
    return box;
}

WynDelimiter* WynDialog::createDelimiter() const
{
    const int top = d->contentMargins.top();
    return new WynDelimiter(WynStyleLookup::theme().color(8), top, 1, top / 2, Qt::Horizontal);
}

void WynDialog::addGridLayoutSpacers(QGridLayout* grid, QSizePolicy::Policy horizontal,
                                     QSizePolicy::Policy vertical) const
{
    if (!grid)
        return;
    const QMargins& m = d->contentMargins;
    grid->addItem(new QSpacerItem(m.left(), m.top(), QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0);
    grid->addItem(new QSpacerItem(m.right(), m.bottom(), horizontal, vertical), grid->rowCount(),
                  qMax(0, grid->columnCount() - 1));
}

void WynDialog::addGridLayoutSpacers(QGridLayout* grid, QSizePolicy::Policy vertical) const
{
    addGridLayoutSpacers(grid, QSizePolicy::MinimumExpanding, vertical);
}

void WynDialog::addSpacer(QGridLayout* grid, int column, int width) const
{
    if (!grid)
        return;
    QSpacerItem* spacer = nullptr;
    if (width == -1)
        spacer = new QSpacerItem(d->verticalSpacing, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    else if (width == 0)
        spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    else
        spacer = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    grid->addItem(spacer, 0, column);
}

bool WynDialog::isShowPending() const
{
    return bool(d->pendingShow) || d->showQueued;
}

int WynDialog::runningCount()
{
    return runningExecs;
}

bool WynDialog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (d->defaultButton) {
                // A disabled default button (a required field still empty) cannot be pressed by
                // key either; the key ends here so nothing else closes the dialog.
                const QWidget* button = defaultButton();
                if (!button || button->isEnabled())
                    done(d->defaultButton);
                return true;
            }
        } else if (key->matches(QKeySequence::Cancel)) {
            done(0);
            return true;
        }
        break;
    }
    case QEvent::Hide:
        if (d->eventLoop && !((flags() & HasMinimizeButton) && isMinimized()))
            d->eventLoop->exit(0);
        break;
    case QEvent::Close:
        dropPendingShow();
        break;
    default:
        break;
    }
    return WynWindow::event(event);
}

void WynDialog::setVisible(bool visible)
{
    if (!visible)
        dropPendingShow();
    WynWindow::setVisible(visible);
}

void WynDialog::dropPendingShow()
{
    if (!d)
        return;
    d->showQueued = false;
    if (d->pendingShow) {
        disconnect(d->pendingShow);
        d->pendingShow = QMetaObject::Connection();
    }
}
