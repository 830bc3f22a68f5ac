#pragma once
// The base of the program's context menus: a vertical framework menu.

#include <wyndesktopapp/widgets/wynpopupmenu.h>

class AbstractContextMenu : public WynPopupMenu {
    Q_OBJECT
public:
    explicit AbstractContextMenu(QWidget* parent = nullptr);
    ~AbstractContextMenu() override;
};
