/*
 * Lays out the mode, zoom and layout buttons and links them in both directions with the current
 * document's viewer configuration. Clicks do not reach the configuration directly: the buttons are
 * registered with ActionsProvider, whose triggered signal comes back to onActionTriggered(), which
 * calls the configuration. Its change signals, connected anew in onDocWrapperChanged(), then
 * refresh the zoom box and the layout buttons. Without a valid document the same refresh methods
 * show the default zoom and layout from the settings. Button texts and tips are set in
 * translateUi(), which needs the finished widgets.
 */
#include "ui/mainwindow/maintoolbar.h"

#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "shared/actionsprovider.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "ui/fullscreencontroller.h"
#include "ui/ui.h"
#include "ui/widgets/zoomcombobox.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QHBoxLayout>


namespace {

constexpr int ModeButtonType = 1005;
constexpr int PlainButtonType = 1006;
constexpr int CheckableButtonType = 1007;
constexpr int MarginsRole = 1001;
constexpr int SpacingMetric = 1024;
constexpr int FadeAnimationRole = 1000;
// Must equal the context written out in the QT_TRANSLATE_NOOP marks below. The marks need a
// literal for the extraction tools, and a mismatch would make every lookup fall back to the
// English text.
constexpr char Context[] = "MainWindow_ToolBar";

QString translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

// The parent owns the button. Without a style the caller still gets a usable pointer, but to a
// bare button that is not given the icon.
WynButton* makeButton(int type, const char* icon, QWidget* parent)
{
    WynStyle* style = WynStyle::instance();
    const QString name = QString::fromLatin1(icon);
    return style ? style->createButton(type, name, parent) : new WynButton(parent);
}

} // namespace

class MainToolBar::Private {
public:
    // Indexed by the numeric ToolMode value. Slot 0 is never handed out by modeButton(), so the
    // usable slots are 1 to 4; a mode with a higher value needs a larger array and a new bound
    // there.
    WynButton* modeButtons[5] = {};
    WynButton* zoomOutButton = nullptr;
    WynButton* zoomInButton = nullptr;
    ZoomComboBox* zoomBox = nullptr;
    WynButton* singleColumnButton = nullptr;
    WynButton* facingButton = nullptr;
    WynButton* fullscreenButton = nullptr;
    // Faded out in page management.
    QVector<WynButton*> documentControls;
};

// The order matters: all buttons are created first, then registered, and onDocWrapperChanged()
// comes last because it uses the forms button, the zoom box and both layout buttons.
MainToolBar::MainToolBar(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("MainToolBar"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    WynStyle* style = WynStyle::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style ? style->margins(MarginsRole) : QMargins(6, 10, 6, 10));
    layout->setSpacing(style ? style->metric(SpacingMetric) : 6);

    auto* modes = new QHBoxLayout;
    modes->setContentsMargins(0, 0, 0, 0);
    // Read back from the outer layout, whose spacing is already set, so that gaps inside a group
    // match those between groups.
    modes->setSpacing(layout->spacing());
    const struct {
        Enums::ToolMode mode;
        const char* icon;
    } modeTable[] = {
        {Enums::ToolMode::ContentMode, ":/svg/edit-17.svg"},
        {Enums::ToolMode::AnnotsMode, ":/svg/annots-outline-20.svg"},
        {Enums::ToolMode::ManagePagesMode, ":/svg/manage-pages-19.svg"},
        {Enums::ToolMode::FormsMode, ":/svg/forms-17.svg"},
    };
    ActionsProvider* actions = ActionsProvider::instance();
    for (const auto& entry : modeTable) {
        WynButton* button = makeButton(ModeButtonType, entry.icon, this);
        // Stored by mode, not by position: this table fixes the order on screen, and translateUi()
        // can list the modes in another order.
        d->modeButtons[int(entry.mode)] = button;
        modes->addWidget(button);
        if (actions)
            actions->registerButton(Enums::Tools_BeginToolMode, button, QVariant::fromValue(entry.mode));
    }
    // This stretch holds the mode buttons at the left edge, and the one in the right group holds
    // its buttons at the right. Both groups are added with the same factor 1, so they share the
    // spare width equally and the zoom controls sit in the middle while there is room.
    modes->addStretch();
    layout->addLayout(modes, 1);

    d->zoomOutButton = makeButton(PlainButtonType, ":/svg/zoomout-24.svg", this);
    d->zoomBox = new ZoomComboBox(this, QSizePolicy::Fixed);
    d->zoomInButton = makeButton(PlainButtonType, ":/svg/zoomin-24.svg", this);
    layout->addWidget(d->zoomOutButton);
    layout->addWidget(d->zoomBox);
    layout->addWidget(d->zoomInButton);

    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(layout->spacing());
    right->addStretch();
    d->singleColumnButton = makeButton(CheckableButtonType, ":/svg/2page-22.svg", this);
    d->facingButton = makeButton(CheckableButtonType, ":/svg/4page-22.svg", this);
    d->fullscreenButton = makeButton(PlainButtonType, ":/svg/fullscreen-22.svg", this);
    right->addWidget(d->singleColumnButton);
    right->addWidget(d->facingButton);
    right->addWidget(d->fullscreenButton);
    layout->addLayout(right, 1);

    // The sample stands for a three-digit zoom such as 125%.
    d->zoomBox->fitWidthToText(QStringLiteral("000%"));
    for (WynButton* button : {d->singleColumnButton, d->facingButton}) {
        button->setCheckable(true);
        button->setKeepChecked(true);
    }
    // The zoom box can stand in this list because it is a WynButton too. The mode buttons are left
    // out on purpose of use: they must stay reachable in page management, as they are the way back
    // to another mode.
    d->documentControls = {d->zoomOutButton, d->zoomBox, d->zoomInButton, d->singleColumnButton, d->facingButton,
                           d->fullscreenButton};
    if (style) {
        const WynAnimationParams fade = style->animation(FadeAnimationRole);
        for (WynButton* control : qAsConst(d->documentControls))
            control->setOpacityAnimation(fade);
    }

    if (actions) {
        // Each entry of the zoom list gets its own action. The entry's number is either one of the
        // fit constants, which have actions without user data, or a plain percentage. An entry of
        // 150, for example, is registered as Viewer_ZoomValue with 150, and onActionTriggered()
        // passes that number to setZoom().
        for (const auto& item : d->zoomBox->items()) {
            const int zoom = item.first.toInt();
            switch (zoom) {
            case Enums::FitWidth: actions->registerButton(Enums::Viewer_ZoomFitWidth, item.second); break;
            case Enums::FitHeight: actions->registerButton(Enums::Viewer_ZoomFitHeight, item.second); break;
            case Enums::FitPage: actions->registerButton(Enums::Viewer_ZoomFitPage, item.second); break;
            default: actions->registerButton(Enums::Viewer_ZoomValue, item.second, zoom); break;
            }
        }
        actions->registerButton(Enums::Viewer_ZoomIn, d->zoomInButton);
        actions->registerWidget(Enums::Viewer_ZoomValue, d->zoomBox);
        actions->registerButton(Enums::Viewer_ZoomOut, d->zoomOutButton);
        // Both layout buttons share one action type and differ only in the user data, which
        // onActionTriggered() turns back into the layout mode.
        actions->registerButton(Enums::Viewer_LayoutMode, d->singleColumnButton,
                                QVariant::fromValue(Enums::Continuous));
        actions->registerButton(Enums::Viewer_LayoutMode, d->facingButton,
                                QVariant::fromValue(Enums::FacingContinuous));
        actions->registerButton(Enums::Viewer_Fullscreen, d->fullscreenButton);
        connect(actions, &ActionsProvider::triggered, this, &MainToolBar::onActionTriggered);
    }
    // The defaults are on display only while there is no valid document. With one open, a changed
    // default must not overwrite the zoom or layout shown for it, hence the test in both handlers.
    if (SettingsProvider* settings = SettingsProvider::instance()) {
        connect(settings, &SettingsProvider::defViewerZoomChanged, this, [this] {
            if (!hasValidDocWrapper())
                updateZoomState();
        });
        connect(settings, &SettingsProvider::defViewerLayoutModeChanged, this, [this] {
            if (!hasValidDocWrapper())
                updateLayoutButtons();
        });
    }
    // Called by hand to give the controls their first state, with or without a document.
    onDocWrapperChanged();
}

// Defined where Private is complete, as deleting it requires.
MainToolBar::~MainToolBar() = default;

void MainToolBar::translateUi()
{
    d->zoomBox->translateUi();
    // A null text marks a button that shows only its icon and gets just a tip. Every button is
    // dereferenced below, so an entry may be added only for one the constructor always creates.
    const struct {
        WynButton* button;
        const char* text;
        const char* toolTip;
    } texts[] = {
        {d->modeButtons[int(Enums::ToolMode::ContentMode)], QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Edit"),
         QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Edit PDF content")},
        {d->modeButtons[int(Enums::ToolMode::AnnotsMode)], QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Annotate"),
         QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Manage annotations")},
        {d->modeButtons[int(Enums::ToolMode::FormsMode)], QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Fill forms"),
         QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Fill forms")},
        {d->modeButtons[int(Enums::ToolMode::ManagePagesMode)], QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Manage pages"),
         QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Add, move, remove and extract pages")},
        {d->zoomOutButton, nullptr, QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Zoom out (-25%)")},
        {d->zoomInButton, nullptr, QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Zoom in (+25%)")},
        {d->singleColumnButton, nullptr, QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Single column")},
        {d->facingButton, nullptr, QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Facing")},
        {d->fullscreenButton, nullptr, QT_TRANSLATE_NOOP("MainWindow_ToolBar", "Fullscreen (press <Esc> key to cancel)")},
    };
    for (const auto& entry : texts) {
        if (entry.text)
            entry.button->setText(translated(entry.text));
        entry.button->setToolTip(translated(entry.toolTip));
    }
}

// Passes two values to the box: the zoom state to select and the actual percentage. A fixed zoom
// of 125 gives (125, 125), while fit width that works out at 83 percent gives (FitWidth, 83).
// Without a configuration the state is the default from the settings and -1 takes the place of the
// percentage.
void MainToolBar::updateZoomState()
{
    ViewerConfig* config = hasValidDocWrapper() ? docWrapper()->viewerConfig() : nullptr;
    if (!config) {
        SettingsProvider* settings = SettingsProvider::instance();
        d->zoomBox->setZoom(settings ? int(settings->get_defViewerZoom()) : int(Enums::Fixed_100), -1);
        return;
    }
    const int percent = config->zoom();
    int state = percent;
    // The first fit mode that applies wins, in the order width, height, page.
    if (config->isFitWidth())
        state = Enums::FitWidth;
    else if (config->isFitHeight())
        state = Enums::FitHeight;
    else if (config->isFitPage())
        state = Enums::FitPage;
    d->zoomBox->setZoom(state, percent);
}

void MainToolBar::updateLayoutButtons()
{
    ViewerConfig* config = hasValidDocWrapper() ? docWrapper()->viewerConfig() : nullptr;
    SettingsProvider* settings = SettingsProvider::instance();
    // Falls back in steps: the document's layout, then the default from the settings, then
    // Continuous.
    const Enums::ViewerLayoutMode mode = config ? config->layoutMode()
                                                : (settings ? settings->get_defViewerLayoutMode() : Enums::Continuous);
    // The buttons are set as a pair so that exactly one is checked. A layout other than these two
    // leaves both as they were.
    if (mode == Enums::Continuous) {
        d->singleColumnButton->setChecked(true);
        d->facingButton->setChecked(false);
    } else if (mode == Enums::FacingContinuous) {
        d->singleColumnButton->setChecked(false);
        d->facingButton->setChecked(true);
    }
}

// The bounds keep the lookup inside the array: 0, negative values and 5 or more give null, so
// callers must be ready for that.
WynButton* MainToolBar::modeButton(Enums::ToolMode mode) const
{
    const int index = int(mode);
    return index > 0 && index < 5 ? d->modeButtons[index] : nullptr;
}

ZoomComboBox* MainToolBar::zoomBox() const
{
    return d->zoomBox;
}

WynButton* MainToolBar::zoomInButton() const
{
    return d->zoomInButton;
}

WynButton* MainToolBar::zoomOutButton() const
{
    return d->zoomOutButton;
}

WynButton* MainToolBar::singleColumnButton() const
{
    return d->singleColumnButton;
}

WynButton* MainToolBar::facingButton() const
{
    return d->facingButton;
}

WynButton* MainToolBar::fullscreenButton() const
{
    return d->fullscreenButton;
}

// Receives every triggered action of the provider, not just those of this bar. The first switch
// lets through the view actions handled here, so that the missing-document warning is not logged
// for unrelated ones; a new view action has to be added to both switches.
void MainToolBar::onActionTriggered(Enums::ActionType type, const QVariant& userData)
{
    switch (type) {
    case Enums::Viewer_ZoomValue:
    case Enums::Viewer_ZoomIn:
    case Enums::Viewer_ZoomOut:
    case Enums::Viewer_ZoomFitPage:
    case Enums::Viewer_ZoomFitWidth:
    case Enums::Viewer_ZoomFitHeight:
    case Enums::Viewer_LayoutMode:
    case Enums::Viewer_Fullscreen: break;
    default: return;
    }
    const QString name = Enums::keyName(type);
    ViewerConfig* config = hasValidDocWrapper() ? docWrapper()->viewerConfig() : nullptr;
    if (!config) {
        qWarning("%s action: no current doc, ignore", qPrintable(name));
        return;
    }
    qCDebug(lcActionsProvider) << qPrintable(name + QStringLiteral(" action")) << docWrapper();
    switch (type) {
    case Enums::Viewer_ZoomValue: config->setZoom(userData.toInt()); break;
    case Enums::Viewer_ZoomIn: config->zoomIn(); break;
    case Enums::Viewer_ZoomOut: config->zoomOut(); break;
    case Enums::Viewer_ZoomFitPage: config->zoomFitPage(); break;
    case Enums::Viewer_ZoomFitWidth: config->zoomFitWidth(); break;
    case Enums::Viewer_ZoomFitHeight: config->zoomFitHeight(); break;
    case Enums::Viewer_LayoutMode: config->setLayoutMode(Enums::ViewerLayoutMode(userData.toInt())); break;
    case Enums::Viewer_Fullscreen:
        // Does nothing if the application object is not a Ui or has no controller. The zoom box
        // needs no refresh for this action, hence the early return.
        if (auto* ui = qobject_cast<Ui*>(WynUi::instance()))
            if (FullscreenController* controller = ui->fullscreenController())
                controller->enterFullscreen(window(), docWrapper());
        return;
    default: return;
    }
    // Refreshes the box directly as well as through zoomChanged, so it shows the configuration's
    // real zoom even if the action changed nothing and no signal came. The layout buttons rely on
    // layoutModeChanged alone.
    updateZoomState();
}

// Rebinds the bar to the current document. Each part may be missing: without a document or a tool
// modes provider the forms button is hidden, and without a configuration the refresh methods fall
// back to the defaults.
void MainToolBar::onDocWrapperChanged()
{
    bool hasFormFields = false;
    if (hasValidDocWrapper()) {
        DocWrapper* doc = docWrapper();
        if (ToolModesProvider* tools = doc->toolModesProvider())
            hasFormFields = tools->hasFormFields();
        if (ViewerConfig* config = doc->viewerConfig()) {
            // These connections belong to one document's configuration, so they are handed to
            // addDocConnection() and not merely made.
            addDocConnection(connect(config, &ViewerConfig::zoomChanged, this, [this] { updateZoomState(); }));
            addDocConnection(connect(config, &ViewerConfig::layoutModeChanged, this, [this] { updateLayoutButtons(); }));
        }
    }
    d->modeButtons[int(Enums::ToolMode::FormsMode)]->setVisible(hasFormFields);
    // A new document sends no change signal for the values it already has, so both displays are
    // brought up to date here.
    updateZoomState();
    updateLayoutButtons();
}

// Hides the zoom, layout and fullscreen controls in page management and shows them in every other
// mode, Null included. The mode buttons are not touched.
void MainToolBar::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    const bool visible = mode != Enums::ToolMode::ManagePagesMode;
    for (WynButton* control : qAsConst(d->documentControls))
        control->setVisibleAnimated(visible, true);
}
