/*
 * Shows the program's preferences and writes them back when the dialog ends with result 1. The
 * constructor builds the widgets, connects them to the shared settings object, fills in the texts
 * and then the values, in that order. While the dialog is open, changes made to the settings
 * elsewhere flow into the widgets. Most choices wait for apply(), but a click on a language goes
 * to the settings at once. The settings, the application and the translator may each be absent,
 * and the code that uses them checks for that.
 */
#include "ui/dialogs/settingsdialog.h"

#include "metrics/metrics.h"
#include "shared/enums.h"
#include "shared/settingsprovider.h"
#include "ui/widgets/zoomcombobox.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QSpacerItem>

namespace {

constexpr int CaptionLabelType = 18;
constexpr int CheckBoxType = 1021;
constexpr int ClearableLineEditType = 23;

// The first settings dialog of the run reports 1, every later one 0.
bool firstDialogOfRun = true;

// The fitting modes are reported by name, any other zoom as its number: a value of 150 becomes
// "150".
QString zoomMetricValue(Enums::ViewerZoom zoom)
{
    switch (zoom) {
    case Enums::FitWidth: return QStringLiteral("FitWidth");
    case Enums::FitHeight: return QStringLiteral("FitHeight");
    case Enums::FitPage: return QStringLiteral("FitPage");
    default: return QString::number(int(zoom));
    }
}

// Null without a WynApplication, so callers test the result before they use it.
WynTranslator* translator()
{
    WynApplication* app = WynApplication::instance();
    return app ? app->translator() : nullptr;
}

} // namespace

class SettingsDialog::Private {
public:
    // The shared settings object, not owned here. It may be null; the dialog then opens without
    // stored values and apply() does nothing.
    SettingsProvider* settings = nullptr;
    // The first two letters of the locale at opening, such as "en" for "en_US". apply() compares
    // with it to see whether the language changed.
    QString initialLanguage;
    WynLabel* languageLabel = nullptr;
    WynLabel* userNameLabel = nullptr;
    WynLabel* zoomLabel = nullptr;
    WynLabel* layoutLabel = nullptr;
    WynLabel* versionLabel = nullptr;
    WynAnimatedComboBox* languageCombo = nullptr;
    WynLineEdit* userNameEdit = nullptr;
    ZoomComboBox* zoomCombo = nullptr;
    WynAnimatedComboBox* layoutCombo = nullptr;
    WynButton* updatesCheck = nullptr;
    WynButton* statsCheck = nullptr;
    WynButton* defaultAppCheck = nullptr;
    WynButton* cancelButton = nullptr;
    WynButton* okButton = nullptr;
};

SettingsDialog::SettingsDialog(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    d->settings = SettingsProvider::instance();
    // Qt deletes the dialog once its closing is accepted. It must therefore be created with new,
    // and no pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("SettingsDialog"));
    const WynStyle& style = WynStyleLookup::theme();

    d->languageLabel = style.createLabel(CaptionLabelType);
    d->userNameLabel = style.createLabel(CaptionLabelType);
    d->zoomLabel = style.createLabel(CaptionLabelType);
    d->layoutLabel = style.createLabel(CaptionLabelType);
    d->versionLabel = style.createLabel(CaptionLabelType);
    d->languageCombo = new WynAnimatedComboBox(nullptr, QSizePolicy::MinimumExpanding, WynAnimatedComboBox::FixedWidth);
    d->userNameEdit = style.createLineEdit(ClearableLineEditType, 255);
    d->zoomCombo = new ZoomComboBox(nullptr, QSizePolicy::MinimumExpanding, WynAnimatedComboBox::FixedWidth);
    d->layoutCombo = new WynAnimatedComboBox(nullptr, QSizePolicy::MinimumExpanding, WynAnimatedComboBox::FixedWidth);
    d->updatesCheck = style.createButton(CheckBoxType);
    d->statsCheck = style.createButton(CheckBoxType);
    d->defaultAppCheck = style.createButton(CheckBoxType);
    for (WynButton* check : {d->updatesCheck, d->statsCheck, d->defaultAppCheck})
        check->setCheckable(true);

    QGridLayout* grid = createGridLayout();
    grid->addWidget(d->languageLabel, 1, 1);
    grid->addWidget(d->languageCombo, 1, 3);
    grid->addWidget(d->userNameLabel, 2, 1);
    grid->addWidget(d->userNameEdit, 2, 3);
    // Starts at column 0 and spans six columns, so the line runs past the captions and fields,
    // which lie in columns 1 to 3.
    grid->addWidget(createDelimiter(), 3, 0, 1, 6);
    grid->addWidget(d->zoomLabel, 4, 1);
    grid->addWidget(d->zoomCombo, 4, 3);
    grid->addWidget(d->layoutLabel, 5, 1);
    grid->addWidget(d->layoutCombo, 5, 3);
    grid->addWidget(createDelimiter(), 6, 0, 1, 6);
    grid->addWidget(d->versionLabel, 8, 1, 1, 3);
    grid->addWidget(d->updatesCheck, 9, 1, 1, 3);
    grid->addWidget(d->statsCheck, 10, 1, 1, 3);
    // On Linux the program may make itself the default PDF application, so the choice is offered.
    grid->addWidget(d->defaultAppCheck, 11, 1, 1, 3);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::MinimumExpanding), 12, 0);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(3, 1);
    addSpacer(grid, 2, -1);
    addGridLayoutSpacers(grid, QSizePolicy::MinimumExpanding);
    setContentLayout(grid);

    // The items carry only their enum value here. translateUi() finds them by that value to give
    // them a text, so they must exist before it runs.
    d->layoutCombo->addItem(int(Enums::Continuous));
    d->layoutCombo->addItem(int(Enums::FacingContinuous));

    const QString localeName = d->settings ? d->settings->get_localeName() : QString();
    d->initialLanguage = localeName.left(2);
    if (WynTranslator* languages = translator()) {
        // The translator itself is the list model of the languages. Without one the box stays
        // empty, and a click then yields no locale name.
        d->languageCombo->setModel(languages, 2);
        d->languageCombo->setCurrentIndex(languages->indexOfLocale(localeName));
    }

    if (d->settings) {
        // The combo boxes follow the settings through the silent setters. With this dialog as
        // context, the connections end when it is destroyed, although the settings object lives
        // on.
        connect(d->settings, &SettingsProvider::defViewerZoomChanged, this,
                [this](const Enums::ViewerZoom& zoom) { d->zoomCombo->setCurrentDataSilently(int(zoom)); });
        connect(d->settings, &SettingsProvider::defViewerLayoutModeChanged, this,
                [this](const Enums::ViewerLayoutMode& mode) { d->layoutCombo->setCurrentDataSilently(int(mode)); });
        connect(d->settings, &WynSettings::updateCheckerEnabledChanged, this,
                [this](const bool& on) { d->updatesCheck->setChecked(on); });
        // The system's answer to the question asked below comes while the dialog is open.
        connect(d->settings, &WynSettings::registerAsDefaultAppChanged, this,
                [this](const bool& on) { d->defaultAppCheck->setChecked(on); });
        connect(d->settings, &WynSettings::localeNameChanged, this, [this](const QString& name) {
            if (WynTranslator* languages = translator())
                d->languageCombo->setCurrentIndex(languages->indexOfLocale(name));
        });
    }
    // Bound to the click on an item, not to a change of index, so the setCurrentIndex() calls in
    // this constructor do not count as a choice by the user.
    connect(d->languageCombo, &WynAnimatedComboBox::itemClicked, this, &SettingsDialog::onLanguageClicked);

    d->cancelButton = style.createButton(4);
    d->okButton = style.createButton(3);
    addButton(0, d->cancelButton);
    addButton(1, d->okButton);

    // Comes after the last widget is made, because it sets a text on nearly all of them.
    translateUi();

    // The connections already exist here, so a change from now on reaches the widgets and none is
    // lost between reading and listening.
    if (d->settings) {
        d->userNameEdit->setTextSilently(d->settings->get_userName());
        d->zoomCombo->setCurrentDataSilently(int(d->settings->get_defViewerZoom()));
        d->layoutCombo->setCurrentDataSilently(int(d->settings->get_defViewerLayoutMode()));
        d->updatesCheck->setChecked(d->settings->get_updateCheckerEnabled());
        d->defaultAppCheck->setChecked(d->settings->get_registerAsDefaultApp());
    }
    // The default application may have changed since the start: the box shows what the system says.
    if (WynApplication* app = WynApplication::instance())
        app->refreshDefaultAppState();
    // The state of the statistics comes from the sender itself, not from the settings object, and
    // apply() hands it back there too.
    d->statsCheck->setChecked(MetricSender::isEnabled());

    MetricSender::sendIntMetric(QStringLiteral("set"), firstDialogOfRun ? 1 : 0);
    firstDialogOfRun = false;
}

SettingsDialog::~SettingsDialog() = default;

// Also called by the constructor. The dialog is not visible then, so the texts are set without any
// animation.
void SettingsDialog::translateUi()
{
    // Taken before the texts change, as they may alter the size of the dialog.
    const QRect before = geometry();
    WynDialog::translateUi();
    d->zoomCombo->translateUi();
    // The English text is also the key of the translation, together with the context
    // "Dialog_Settings". A reworded literal no longer finds its entry in the catalogues.
    setWindowTitle(QCoreApplication::translate("Dialog_Settings", "Settings"));
    setTitle(windowTitle());
    d->languageLabel->setText(QCoreApplication::translate("Dialog_Settings", "Language:"));
    d->userNameLabel->setText(QCoreApplication::translate("Dialog_Settings", "User name:"));
    d->userNameEdit->setPlaceholderText(QCoreApplication::translate("Dialog_Settings", "annotation's author"));
    d->zoomLabel->setText(QCoreApplication::translate("Dialog_Settings", "Deafult zoom:"));
    d->layoutLabel->setText(QCoreApplication::translate("Dialog_Settings", "Default page layout:"));
    d->layoutCombo->setItemText(int(Enums::Continuous), QCoreApplication::translate("Dialog_Settings", "Single column"));
    d->layoutCombo->setItemText(int(Enums::FacingContinuous), QCoreApplication::translate("Dialog_Settings", "Facing"));
    d->versionLabel->setText(QCoreApplication::translate("Dialog_Settings", "Current version: %1").arg(QCoreApplication::applicationVersion()));
    d->updatesCheck->setText(QCoreApplication::translate("Dialog_Settings", "Check for the updates automatically"));
    d->statsCheck->setText(QCoreApplication::translate("Dialog_Settings", "Send anonymous usage stats"));
    d->defaultAppCheck->setText(QCoreApplication::translate("Dialog_Settings", "Use %1 to open all pdf files").arg(QCoreApplication::applicationName()));
    d->cancelButton->setText(QCoreApplication::translate("Dialog_Settings", "CANCEL"));
    d->okButton->setText(QCoreApplication::translate("Dialog_Settings", "OK"));
    if (isVisible()) {
        // New text widths: keep the dialog centred where it was.
        QRect target(QPoint(), WynWindow::preferredSize(this));
        // Moves the new size onto the old centre. A dialog 400 wide around x = 500 that grows to
        // 480 then reaches from about 260 to 740, 40 more on each side.
        target.moveCenter(before.center());
        animateGeometry(target, true);
    }
}

void SettingsDialog::done(int result)
{
    // Applied before the base class finishes the dialog, while the widgets that hold the choices
    // surely still exist. Other results leave without apply().
    if (result == 1)
        apply();
    WynDialog::done(result);
}

// The locale name lies in the model under Qt::UserRole; the visible text of the item is not used.
void SettingsDialog::onLanguageClicked()
{
    const QString localeName = d->languageCombo->model()
                                   ? d->languageCombo->model()->data(d->languageCombo->currentModelIndex(), Qt::UserRole).toString()
                                   : QString();
    // The click itself changes the language, which lets the user see the dialog in it before
    // closing. That is why apply() has no step that sets the locale. An empty name, from a missing
    // model or an invalid index, is ignored.
    if (d->settings && !localeName.isEmpty())
        d->settings->set_localeName(localeName);
}

// Copies the widgets into the settings, reports what changed and saves. Without a settings object
// it returns at once, and the statistics choice is not touched either.
void SettingsDialog::apply()
{
    SettingsProvider* settings = d->settings;
    if (!settings)
        return;
    // The old values have to be read before the setters below overwrite them; the reports further
    // down depend on the difference.
    const Enums::ViewerZoom prevZoom = settings->get_defViewerZoom();
    const Enums::ViewerLayoutMode prevLayout = settings->get_defViewerLayoutMode();
    settings->set_userName(d->userNameEdit->text());
    // Set anew by each toInt(). An item without a number, or no current item, stores 0 instead of
    // a leftover value.
    bool ok = false;
    const int zoom = d->zoomCombo->currentData().toInt(&ok);
    settings->set_defViewerZoom(Enums::ViewerZoom(ok ? zoom : 0));
    const int layout = d->layoutCombo->currentData().toInt(&ok);
    settings->set_defViewerLayoutMode(Enums::ViewerLayoutMode(ok ? layout : 0));
    settings->set_updateCheckerEnabled(d->updatesCheck->isChecked());
    settings->set_registerAsDefaultApp(d->defaultAppCheck->isChecked());
    // Switched before anything is sent, so the user's new choice already governs the reports that
    // follow.
    MetricSender::setEnabled(d->statsCheck->isChecked());
    if (d->statsCheck->isChecked()) {
        // Compares what the settings hold now with the value saved above, so pressing OK without a
        // change reports nothing.
        if (settings->get_defViewerZoom() != prevZoom)
            MetricSender::sendMetric(QStringLiteral("defzoom"), zoomMetricValue(settings->get_defViewerZoom()), QString());
        if (settings->get_defViewerLayoutMode() != prevLayout)
            MetricSender::sendMetric(QStringLiteral("deflay"),
                                     settings->get_defViewerLayoutMode() == Enums::FacingContinuous ? QStringLiteral("2")
                                                                                                    : QStringLiteral("1"),
                                     QString());
        // Only the language part counts. Going from "en_US" to "de_DE" sends "de" with "en" as the
        // previous one; going from "en_US" to "en_GB" sends nothing.
        const QString language = settings->get_localeName().left(2);
        if (language != d->initialLanguage)
            MetricSender::sendMetric(QStringLiteral("chlan"), language, d->initialLanguage);
    }
    // Saving comes last, when all values are in place, and flush() follows the write it is meant
    // to complete.
    settings->writeSettings();
    settings->flush();
}

// This and the following accessors hand out widgets that belong to the dialog. As it is deleted on
// closing, read them only while it is open.
WynAnimatedComboBox* SettingsDialog::languageCombo() const
{
    return d->languageCombo;
}

WynLineEdit* SettingsDialog::userNameEdit() const
{
    return d->userNameEdit;
}

ZoomComboBox* SettingsDialog::zoomCombo() const
{
    return d->zoomCombo;
}

WynAnimatedComboBox* SettingsDialog::layoutCombo() const
{
    return d->layoutCombo;
}

WynLabel* SettingsDialog::versionLabel() const
{
    return d->versionLabel;
}

WynButton* SettingsDialog::updatesCheck() const
{
    return d->updatesCheck;
}

// Its state reaches the metric sender only in apply(); toggling the box alone changes nothing.
WynButton* SettingsDialog::statsCheck() const
{
    return d->statsCheck;
}

WynButton* SettingsDialog::defaultAppCheck() const
{
    return d->defaultAppCheck;
}

WynButton* SettingsDialog::cancelButton() const
{
    return d->cancelButton;
}

WynButton* SettingsDialog::okButton() const
{
    return d->okButton;
}
