/*
 * Builds all the menu's items once and afterwards changes only their texts and visibility.
 * Construction links each button to an action through the UI host's actions provider and records
 * the pair, so that translateUi() can refresh the shortcut texts. The captions are not set during
 * construction, so translateUi() has to run before the menu is shown. Each showing looks at the
 * current document, applies the mode's visibility and then opens the menu at the cursor.
 */
#include "ui/contextmenus/pagecontextmenu.h"

#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "ui/uihost.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>

#include <QCoreApplication>
#include <QKeySequence>

namespace {

constexpr int ItemButtonType = 9;

// The menu's texts, in its translation context; inside the class a plain tr() would take the class
// name as context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(ContextMenu_Page)
};

// Keeps the enum type inside the variant instead of a plain int. Four items share the action
// Tools_BeginToolMode, and this value is what tells them apart.
QVariant modeData(Enums::ToolMode mode)
{
    return QVariant::fromValue(mode);
}

} // namespace

// Holds plain pointers to the buttons that addButton() returns; nothing here deletes them.
class PageContextMenu::Private {
public:
    WynButton* editItem = nullptr;
    WynButton* annotateItem = nullptr;
    WynButton* fillFormsItem = nullptr;
    WynButton* managePagesItem = nullptr;
    WynDelimiter* firstDelimiter = nullptr;
    WynButton* addPageItem = nullptr;
    WynButton* appendItem = nullptr;
    WynButton* removeItem = nullptr;
    WynButton* rotateCwItem = nullptr;
    WynButton* rotateCcwItem = nullptr;
    WynButton* extractItem = nullptr;
    WynButton* cutItem = nullptr;
    WynButton* copyItem = nullptr;
    WynButton* pasteItem = nullptr;
    WynButton* selectAllItem = nullptr;
    // Each item with its action, for the key text in the current language.
    QList<QPair<WynButton*, Enums::ActionType>> actionItems;
};

PageContextMenu::PageContextMenu(QWidget* parent)
    : AbstractContextMenu(parent)
    , d(new Private)
{
    // Creates the item, links its action and names the button. Items without user data pass an
    // invalid QVariant. It relies on d, which the initializer list has already set, because
    // addActionItem() writes to the list in it.
    const auto item = [this](const char* name, Enums::ActionType type, const QVariant& userData = QVariant()) {
        WynButton* button = addActionItem(type, userData);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    const auto rule = [this] { return addDelimiter(QColor(), 5, 2); };
    // The calls from here on run in the order in which items and delimiters are added to the menu,
    // so moving a line moves its entry.
    d->editItem = item("editItem", Enums::Tools_BeginToolMode, modeData(Enums::ToolMode::ContentMode));
    d->annotateItem = item("annotateItem", Enums::Tools_BeginToolMode, modeData(Enums::ToolMode::AnnotsMode));
    d->fillFormsItem = item("fillFormsItem", Enums::Tools_BeginToolMode, modeData(Enums::ToolMode::FormsMode));
    d->managePagesItem =
        item("managePagesItem", Enums::Tools_BeginToolMode, modeData(Enums::ToolMode::ManagePagesMode));
    d->firstDelimiter = rule();
    d->addPageItem = item("addPageItem", Enums::Pages_ShowInsertPageDialog);
    d->appendItem = item("appendItem", Enums::Pages_AppendPdfFile);
    rule();
    d->removeItem = item("removeItem", Enums::Pages_RemoveSelected);
    rule();
    d->rotateCwItem = item("rotateCwItem", Enums::Pages_RotateSelectedCW);
    d->rotateCcwItem = item("rotateCcwItem", Enums::Pages_RotateSelectedCCW);
    rule();
    d->extractItem = item("extractItem", Enums::Pages_ExtractSelected);
    d->cutItem = item("cutItem", Enums::Edit_Cut);
    d->copyItem = item("copyItem", Enums::Edit_Copy);
    d->pasteItem = item("pasteItem", Enums::Edit_Paste);
    d->selectAllItem = item("selectAllItem", Enums::Pages_SelectAll);
}

PageContextMenu::~PageContextMenu() = default;

// Adds a button and ties it to an action. Without a UI host the button is still created and
// listed, but it is not registered with the actions provider.
WynButton* PageContextMenu::addActionItem(Enums::ActionType type, const QVariant& userData)
{
    WynButton* button = addButton(ItemButtonType);
    if (UiHost* host = UiHost::instance())
        host->actionsProvider()->registerButton(type, button, userData);
    // Recorded so that translateUi() can set the shortcut text again; a button added through this
    // method needs no further entry for that.
    d->actionItems.append({button, type});
    button->setSecondaryText(shortcutTextForAction(type));
    return button;
}

// Sets the captions and rebuilds the shortcut texts. An item added to the constructor needs its
// caption here too, as captions are set nowhere else.
void PageContextMenu::translateUi()
{
    d->editItem->setText(Texts::tr("Edit..."));
    d->annotateItem->setText(Texts::tr("Annotate..."));
    d->fillFormsItem->setText(Texts::tr("Fill forms..."));
    d->managePagesItem->setText(Texts::tr("Manage pages..."));
    d->addPageItem->setText(Texts::tr("Add page..."));
    d->appendItem->setText(Texts::tr("Append PDF file..."));
    d->removeItem->setText(Texts::tr("Remove page(s)..."));
    d->rotateCwItem->setText(Texts::tr("Rotate 90 deg clockwise"));
    d->rotateCcwItem->setText(Texts::tr("Rotate 90 deg counterclockwise"));
    d->extractItem->setText(Texts::tr("Extract..."));
    d->cutItem->setText(Texts::tr("Cut"));
    d->copyItem->setText(Texts::tr("Copy"));
    d->pasteItem->setText(Texts::tr("Paste"));
    d->selectAllItem->setText(Texts::tr("Select all"));
    // qAsConst keeps the loop from detaching, and so copying, a shared QList.
    for (const auto& item : qAsConst(d->actionItems))
        item.first->setSecondaryText(shortcutTextForAction(item.second));
    AbstractContextMenu::translateUi();
}

// Switches only the five items that depend on the mode; the others and the delimiters are left as
// they are. Mode 1 shows managePagesItem and hides the other four, even when hasFormFields is
// true. A mode other than 0 and 1 hides all five.
void PageContextMenu::applyMode(int mode, bool hasFormFields)
{
    d->managePagesItem->setVisible(mode == 1);
    d->editItem->setVisible(mode == 0);
    d->annotateItem->setVisible(mode == 0);
    d->fillFormsItem->setVisible(mode == 0 && hasFormFields);
    d->appendItem->setVisible(mode == 0);
}

void PageContextMenu::showForMode(int mode)
{
    // Stays false when there is no host, no current document or no tool modes provider, so the
    // form item is then hidden. It is read at each showing because the current document may have
    // changed.
    bool hasFormFields = false;
    if (UiHost* host = UiHost::instance())
        if (DocWrapper* doc = host->currentDocWrapper())
            hasFormFields = doc->toolModesProvider() && doc->toolModesProvider()->hasFormFields();
    // Done before the menu opens, so that it does not appear with the items of the previous mode.
    applyMode(mode, hasFormFields);
    showAtCursor();
}
