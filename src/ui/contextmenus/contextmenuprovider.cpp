/*
 * Keeps a single page context menu for two callers, which differ only in the mode number they pass
 * to one shared method.
 */
#include "ui/contextmenus/contextmenuprovider.h"

#include "ui/contextmenus/pagecontextmenu.h"
#include "ui/ui.h"

#include <QPointer>

class ContextMenuProvider::Private {
public:
    // Belongs to the main window and may go with it.
    QPointer<PageContextMenu> pageContextMenu;
};

ContextMenuProvider::ContextMenuProvider(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
}

ContextMenuProvider::~ContextMenuProvider() = default;

ContextMenuProvider* ContextMenuProvider::instance()
{
    // The cast gives null both when there is no UI object and when it is not a Ui.
    auto* ui = qobject_cast<Ui*>(WynUi::instance());
    return ui ? ui->contextMenuProvider() : nullptr;
}

void ContextMenuProvider::showManagePagesContextMenu()
{
    showPageContextMenu(0);
}

void ContextMenuProvider::showThumbnailsContextMenu()
{
    showPageContextMenu(1);
}

void ContextMenuProvider::translateUi()
{
    if (d->pageContextMenu)
        d->pageContextMenu->translateUi();
}

PageContextMenu* ContextMenuProvider::pageContextMenu() const
{
    return d->pageContextMenu.data();
}

void ContextMenuProvider::showPageContextMenu(int mode)
{
    // The QPointer turns null when the menu is destroyed with its parent, so the next request
    // builds a new one.
    if (!d->pageContextMenu) {
        WynUi* ui = WynUi::instance();
        d->pageContextMenu = new PageContextMenu(ui ? ui->mainWindow() : nullptr);
        // The menu's constructor sets no item captions, so they are filled in here before the
        // first showing.
        d->pageContextMenu->translateUi();
    }
    d->pageContextMenu->showForMode(mode);
}
