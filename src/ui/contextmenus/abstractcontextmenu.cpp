/*
 * Passes the parent on and fixes the menu's orientation as vertical.
 */
#include "ui/contextmenus/abstractcontextmenu.h"

AbstractContextMenu::AbstractContextMenu(QWidget* parent)
    : WynPopupMenu(Qt::Vertical, parent)
{
}

AbstractContextMenu::~AbstractContextMenu() = default;
