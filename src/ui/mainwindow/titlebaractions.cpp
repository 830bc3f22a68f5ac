/*
 * Builds the title bar's icon buttons from one constant table and registers them with the
 * ActionsProvider, which links a button to its action. The table's order is the order of the row,
 * of the button list and of button(), and translateUi pairs buttons and tool tips by that same
 * index. A new button therefore needs just a new table row.
 */
#include "ui/mainwindow/titlebaractions.h"

#include "shared/actionsprovider.h"
#include "shared/enums.h"
#include "ui/uihost.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QHBoxLayout>

namespace {

constexpr int IconButtonType = 5;

struct Entry {
    const char* icon;
    Enums::ActionType action;
    // Source text, not yet translated: QT_TRANSLATE_NOOP merely marks it for extraction. Its
    // context must stay the same as the one translateUi looks up.
    const char* toolTip;
    // Extra pixels after the button, which set groups apart; 0 adds none.
    int spacingAfter;
};

const Entry entries[] = {
    {":/svg/new-16.svg", Enums::File_Create, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Create a new PDF file..."), 0},
    {":/svg/folder-16.svg", Enums::File_Open, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Open an existing PDF file..."), 0},
    {":/svg/save-16.svg", Enums::File_Save, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Save current document..."), 0},
    {":/svg/print-16.svg", Enums::File_Print, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Open print dialog..."), 20},
    {":/svg/undo-16.svg", Enums::Edit_Undo, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Undo the last operation"), 0},
    {":/svg/redo-16.svg", Enums::Edit_Redo, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Redo the last operation"), 20},
    {":/svg/cut-16.svg", Enums::Edit_Cut, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Cut to clipboard"), 0},
    {":/svg/copy-16.svg", Enums::Edit_Copy, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Copy to clipboard"), 0},
    {":/svg/paste-16.svg", Enums::Edit_Paste, QT_TRANSLATE_NOOP("MainWindow_TitleBar", "Paste from clipboard"), 0},
};

constexpr int entryCount = int(sizeof(entries) / sizeof(entries[0]));

} // namespace

class TitleBarActions::Private {
public:
    QHBoxLayout* layout = nullptr;
    QList<WynButton*> buttons;
};

TitleBarActions::TitleBarActions(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("LeftTitleBarActions"));
    d->layout = new QHBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->layout->setSpacing(6);
    d->layout->addSpacing(10);
    WynStyle* style = WynStyle::instance();
    UiHost* host = UiHost::instance();
    // Without a host or provider the row is still built, but its buttons are bound to no action.
    ActionsProvider* actions = host ? host->actionsProvider() : nullptr;
    for (const Entry& entry : entries) {
        const QString icon = QString::fromLatin1(entry.icon);
        WynButton* button = style ? style->createButton(IconButtonType, icon, this) : new WynButton(this);
        d->layout->addWidget(button);
        if (entry.spacingAfter)
            d->layout->addSpacing(entry.spacingAfter);
        if (actions)
            actions->registerButton(entry.action, button);
        d->buttons << button;
    }
    // Must follow the loop: translateUi reads one button for each table entry with at(), which
    // requires the index to exist.
    translateUi();
}

TitleBarActions::~TitleBarActions() = default;

void TitleBarActions::translateUi()
{
    for (int i = 0; i < entryCount; ++i)
        d->buttons.at(i)->setToolTip(QCoreApplication::translate("MainWindow_TitleBar", entries[i].toolTip));
}

WynButton* TitleBarActions::button(int index) const
{
    // value() gives null for a negative index too, where at() would not be allowed.
    return d->buttons.value(index);
}

int TitleBarActions::buttonCount() const
{
    return d->buttons.size();
}
