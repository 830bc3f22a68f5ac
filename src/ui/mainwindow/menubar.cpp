/*
 * Builds the whole bar once in the constructor and ties its buttons to the actions provider. The
 * untranslated text of each menu and fixed item is kept beside its button, so translateUi can set
 * all of them again for a new language; the constructor ends with that call. The recent files take
 * another path: a change in their model starts a zero-interval timer, whose timeout clears and
 * refills the submenu. Those entries show file names and need no translation.
 */
#include "ui/mainwindow/menubar.h"

#include "shared/actionsprovider.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"
#include "ui/uihost.h"

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/widgets/wynpopupmenubutton.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int ItemType = 9;
// Has to equal the literal context in the QT_TRANSLATE_NOOP calls below, or the lookup finds no
// translation and the English text stays.
constexpr char Context[] = "MainWindow_MenuBar";

QString translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

// One fixed menu entry. The text points at a string literal, so it needs no owner; the user data
// is empty except for tool items, where it holds the tool.
struct Item {
    WynButton* button;
    const char* text;
    Enums::ActionType action;
    QVariant userData;
};

} // namespace

class MenuBar::Private {
public:
    explicit Private(MenuBar* owner)
        : q(owner)
    {
    }

    MenuBar* q;
    // Parallel lists: menuTexts[i] is the source text of menus[i]. Only addMenu appends, always to
    // both.
    QList<WynPopupMenuButton*> menus;
    QList<const char*> menuTexts;
    WynPopupMenuButton* recentMenu = nullptr;
    WynButton* settingsButton = nullptr;
    WynButton* serviceButton = nullptr;
    QList<Item> items;
    QTimer* recentsTimer = nullptr;

    // Looked up at each use and null when there is no host; the callers then leave the button
    // unregistered.
    ActionsProvider* actions() const
    {
        UiHost* host = UiHost::instance();
        return host ? host->actionsProvider() : nullptr;
    }

    WynPopupMenu* addMenu(const char* text)
    {
        WynPopupMenuButton* menu = q->addMenu();
        menus << menu;
        menuTexts << text;
        return menu->popupMenu();
    }

    void addActionItem(WynPopupMenu* menu, const char* text, Enums::ActionType action)
    {
        WynButton* button = menu->addButton(ItemType);
        items << Item{button, text, action, QVariant()};
        if (ActionsProvider* provider = actions())
            provider->registerButton(action, button);
    }

    // Tool items share the single action Tools_BeginTool, and the user data tells them apart.
    void addToolItem(WynPopupMenu* menu, const char* text, Enums::ToolType tool)
    {
        WynButton* button = menu->addButton(ItemType);
        // Stored before registering, so the registry is given the same user data that item() later
        // compares.
        items << Item{button, text, Enums::Tools_BeginTool, QVariant::fromValue(tool)};
        if (ActionsProvider* provider = actions())
            provider->registerButton(Enums::Tools_BeginTool, button, items.last().userData);
    }

    void addDelimiter(WynPopupMenu* menu) { menu->addDelimiter(QColor(), 5, 2); }

    // Clears first, so the submenu ends up empty when there is no model or no recent file. The new
    // buttons are not added to items: the next rebuild replaces them, and neither translateUi nor
    // item() may hold on to them.
    void rebuildRecents()
    {
        recentMenu->clearPopupMenu();
        Ui* ui = qobject_cast<Ui*>(WynUi::instance());
        if (!ui || !ui->recentsModel())
            return;
        const QList<QFileInfo> files = ui->recentsModel()->files();
        for (const QFileInfo& file : files) {
            // For C:/docs/a.pdf the button reads "a.pdf", the tooltip on Windows reads
            // C:\docs\a.pdf, and the action receives the path with forward slashes. It is the same
            // action as "Open...", told apart by the path as user data.
            WynButton* button = recentMenu->popupMenu()->addButton(file.fileName(), ItemType);
            const QString path = file.absoluteFilePath();
            button->setToolTip(QDir::toNativeSeparators(path));
            if (ActionsProvider* provider = actions())
                provider->registerButton(Enums::File_Open, button, path);
        }
    }
};

MenuBar::MenuBar(QWidget* parent)
    : WynMenuBar(parent)
    , d(new Private(this))
{
    setObjectName(QStringLiteral("MenuBar"));
    setContentsMargins(2, 0, 2, 0);

    WynPopupMenu* file = d->addMenu(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "File"));
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "New..."), Enums::File_Create);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Open..."), Enums::File_Open);
    // A submenu inside File, not a menu of the bar, so it is missing from menus and translateUi
    // names it separately.
    d->recentMenu = file->addPopupMenuButton(ItemType, Qt::RightEdge, Qt::AlignTop);
    d->addDelimiter(file);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Save"), Enums::File_Save);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Save as..."), Enums::File_SaveAs);
    d->addDelimiter(file);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Print..."), Enums::File_Print);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Document properties..."),
                     Enums::DocProperties_Show);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Secutity options..."), Enums::DocSecurity_Show);
    d->addActionItem(file, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Exit"), Enums::File_Quit);

    WynPopupMenu* edit = d->addMenu(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Edit"));
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Undo"), Enums::Edit_Undo);
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Redo"), Enums::Edit_Redo);
    d->addDelimiter(edit);
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Cut"), Enums::Edit_Cut);
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Copy"), Enums::Edit_Copy);
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Paste"), Enums::Edit_Paste);
    d->addDelimiter(edit);
    d->addActionItem(edit, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Find"), Enums::Edit_Find);

    WynPopupMenu* insert = d->addMenu(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Insert"));
    d->addToolItem(insert, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Image..."), Enums::ToolType::ContentAddImageTool);
    d->addToolItem(insert, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Stamp..."), Enums::ToolType::AnnotsManageStampsTool);

    WynPopupMenu* pages = d->addMenu(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Pages"));
    d->addActionItem(pages, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Add page..."),
                     Enums::Pages_ShowInsertPageDialog);
    d->addActionItem(pages, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Rotate clockwise"),
                     Enums::Pages_RotateSelectedCW);
    d->addActionItem(pages, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Rotate counter-clockwise"),
                     Enums::Pages_RotateSelectedCCW);

    // A plain button between the Pages and Help menus; it is in neither menus nor items, so its
    // text is also set separately.
    d->settingsButton = addButton();
    if (ActionsProvider* provider = d->actions())
        provider->registerButton(Enums::Settings_Show, d->settingsButton);

    WynPopupMenu* help = d->addMenu(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Help"));
    d->addActionItem(help, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "About"), Enums::Help_About);
    d->addActionItem(help, QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Show intro"), Enums::Help_Intro);

    // Restarting a running timer does not add a second timeout, so a reset followed by three
    // insertions before the event loop runs again leads to one rebuild. It also keeps the rebuild
    // out of the model's own signals.
    d->recentsTimer = new QTimer(this);
    d->recentsTimer->setInterval(0);
    d->recentsTimer->setSingleShot(true);
    connect(d->recentsTimer, &QTimer::timeout, this, [this] { d->rebuildRecents(); });
    // The cast gives null when the running instance is absent or of another class; the submenu
    // then gets no updates.
    if (Ui* ui = qobject_cast<Ui*>(WynUi::instance())) {
        if (RecentsModel* model = ui->recentsModel()) {
            auto start = [this] { d->recentsTimer->start(); };
            connect(model, &QAbstractItemModel::modelReset, this, start);
            connect(model, &QAbstractItemModel::rowsInserted, this, start);
            connect(model, &QAbstractItemModel::rowsRemoved, this, start);
            connect(model, &QAbstractItemModel::rowsMoved, this, start);
        }
    }
    // The model may already hold files, and no signal will announce those.
    d->rebuildRecents();

    // Its text is set here once and never translated.
    d->serviceButton = addButton();
    d->serviceButton->setText(QStringLiteral("ServiceWindow"));
    d->serviceButton->setTextColors(WynPainting::StateColors(QColor(Qt::red)));
    if (ActionsProvider* provider = d->actions())
        provider->registerButton(Enums::Settings_ShowServiceWindow, d->serviceButton);
    // The registry has no visibility rules yet; the service button follows the maintenance mode here.
    UiHost* host = UiHost::instance();
    // The signal reports only later changes, so the present state has to be read first. Without a
    // host the button stays hidden.
    d->serviceButton->setVisible(host && host->maintenanceModeState());
    if (host)
        connect(host, &UiHost::maintenanceModeStateChanged, d->serviceButton, &QWidget::setVisible);
    addStretch();

    // Has to come last, since it uses recentMenu, settingsButton and the filled lists.
    translateUi();
}

MenuBar::~MenuBar() = default;

void MenuBar::translateUi()
{
    for (int i = 0; i < d->menus.size(); ++i)
        d->menus.at(i)->setText(translated(d->menuTexts.at(i)));
    // Tool items get no shortcut text, because their shared action could not name a shortcut for
    // one particular tool.
    for (const Item& item : qAsConst(d->items)) {
        item.button->setText(translated(item.text));
        // Key names are words of the language too ("Strg" in German).
        if (item.action != Enums::Tools_BeginTool)
            item.button->setSecondaryText(shortcutTextForAction(item.action));
    }
    d->recentMenu->setText(translated(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Open recent")));
    d->settingsButton->setText(translated(QT_TRANSLATE_NOOP("MainWindow_MenuBar", "Settings")));
}

QList<WynPopupMenuButton*> MenuBar::menus() const
{
    return d->menus;
}

WynPopupMenuButton* MenuBar::recentMenu() const
{
    return d->recentMenu;
}

WynButton* MenuBar::settingsButton() const
{
    return d->settingsButton;
}

WynButton* MenuBar::serviceButton() const
{
    return d->serviceButton;
}

// Searches only the fixed items, in the order they were added. item(File_Open) gives "Open...",
// while item(Settings_Show) gives null because the Settings button is not a menu item.
WynButton* MenuBar::item(Enums::ActionType action, const QVariant& userData) const
{
    for (const Item& item : qAsConst(d->items))
        if (item.action == action && item.userData == userData)
            return item.button;
    return nullptr;
}
