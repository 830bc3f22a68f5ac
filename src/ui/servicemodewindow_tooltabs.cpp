// The "ToolMode" tab (the tracker zone and the object the current tool mode sees under the mouse)
// and the "Translations" tab (the locale facts that decide the program's language).

#include "ui/servicemodewindow_p.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "shared/enums.h"
#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxdebugdump.h"
#include "sx/sxexceptions.h"

#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The dump of what the tool mode tracks under the cursor: its annotation, else its page-content
// object, else nothing. An engine failure shows the failure's name instead.
QString objectUnderCursorText(AbstractToolMode* mode)
{
    // At most one of the two strings is returned: text stays empty until a dump succeeds, and
    // failure is used only when guardedWithCode() returns false.
    QString text;
    QString failure;
    if (SX::IRefObject* annotObject = mode->annotUnderCursor()) {
        if (!SX::guardedWithCode(QStringLiteral("dumpAnnot"),
                                 [&] { text = SX::Debug::dumpAnnot(PropertyObjects::asAnnot(annotObject), 0); }, failure))
            return failure;
        // An annotation ends the search even when its dump is empty; the page content is looked at
        // only when there is no annotation under the cursor.
        return text;
    }
    // The ObjPtr stays in scope until the function returns, so the raw pointer taken from it for
    // the lambda is used only while this holder exists.
    const SX::ObjPtr<SX::IRefObject> content = mode->contentObjectUnderCursor();
    if (!content)
        return text;
    SX::IRefObject* object = content;
    if (!SX::guardedWithCode(QStringLiteral("dumpRichObject"),
                             [&] { text = SX::Debug::dumpRichObject(PropertyObjects::asRichObject(object), 0); }, failure))
        return failure;
    return text;
}

} // namespace

QWidget* ServiceModeWindow::Private::createToolModeTab()
{
    // The labels start without a parent and get the tab as theirs when addRow() puts them into its
    // layout. They are kept as members because onDbgMouseMoved() writes into them on each move.
    auto* tab = new QWidget(window);
    auto* form = new QFormLayout(tab);
    trackerZoneLabel = new QLabel;
    objectUnderMouseLabel = new QLabel;
    objectUnderMouseLabel->setWordWrap(true);
    // The dump carries the document's own texts: shown as they are, never as markup.
    objectUnderMouseLabel->setTextFormat(Qt::PlainText);
    // Lets a dump be marked with the mouse and copied out of the window.
    objectUnderMouseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("TrackerZone:"), trackerZoneLabel);
    form->addRow(QStringLiteral("ObjectUnderMouse:"), objectUnderMouseLabel);
    return tab;
}

QWidget* ServiceModeWindow::Private::createTranslationsTab()
{
    auto* tab = new QWidget(window);
    auto* layout = new QVBoxLayout(tab);

    auto* forms = new QHBoxLayout;
    forms->setSpacing(20);
    // Read once while the tab is built: a later change of the system locale does not reach these
    // labels.
    const QLocale system = QLocale::system();
    auto* left = new QFormLayout;
    left->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    left->setVerticalSpacing(10);
    // The heading takes the label column; the empty widget only fills the field column beside it.
    left->addRow(QStringLiteral("<b>System Info:</b>"), new QWidget);
    left->addRow(QStringLiteral("System locale name:"), new QLabel(system.name()));
    left->addRow(QStringLiteral("System UI languages:"), new QLabel(system.uiLanguages().join(QStringLiteral(", "))));
    left->addRow(QStringLiteral("System locale bcp47:"), new QLabel(system.bcp47Name()));

    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("<b>User Info:</b>"), new QWidget);
    right->addRow(QStringLiteral("Initial locale name:"), new QLabel(WynSettings::defaultLocaleName()));
    SettingsProvider* settings = SettingsProvider::instance();
    // Without a settings provider the label stays empty and nothing is connected. With one, the
    // label shows the current name at once and follows each later change. The label is the
    // receiver, so the connection ends with it.
    auto* selected = new QLabel(settings ? settings->get_localeName() : QString());
    if (settings)
        QObject::connect(settings, &WynSettings::localeNameChanged, selected, &QLabel::setText);
    right->addRow(QStringLiteral("Selected locale name:"), selected);
    // A blank fourth row, so that this form has as many rows as the one on the left.
    right->addRow(QStringLiteral(" "), new QLabel(QStringLiteral(" ")));

    forms->addLayout(left);
    forms->addLayout(right);
    // The stretch takes the spare width and keeps both forms together at the left edge.
    forms->addStretch(1);
    layout->addLayout(forms);
    layout->addWidget(new QLabel(QStringLiteral("<b>Translator model:</b>")));

    auto* table = new QTableView;
    WynApplication* app = WynApplication::instance();
    // A null model is allowed and leaves the table empty. The view does not take ownership of the
    // model it is given.
    table->setModel(app ? app->translator() : nullptr);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The stretch factor of 1 gives the table the height that the forms above do not need.
    layout->addWidget(table, 1);
    return tab;
}

void ServiceModeWindow::onDbgMouseMoved(QPoint sxViewPos)
{
    if (!d)
        return;
    // Each link of this chain may be missing: a valid document, its tool provider, a current tool.
    // If one is, both labels keep their last text.
    ToolModesProvider* tools = hasValidDocWrapper() ? docWrapper()->toolModesProvider() : nullptr;
    if (AbstractToolMode* mode = tools ? tools->currentTool() : nullptr) {
        const Enums::TrackerZone zone = mode->trackerZoneAtViewPos(SX::fromQPoint(sxViewPos));
        d->trackerZoneLabel->setText(Enums::keyName(zone));
        d->objectUnderMouseLabel->setText(objectUnderCursorText(mode));
    }
    // Runs with or without a tool. It reads the cursor position itself and does not use sxViewPos.
    d->updateUnderMouse();
}
