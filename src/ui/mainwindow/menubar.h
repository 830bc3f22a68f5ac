#pragma once
// The main window's menu bar: File, Edit, Insert, Pages and Help menus, the Settings button and,
// while the maintenance mode is on, the service window button. Every entry only triggers its action
// of the registry. "Open recent" is rebuilt from the recent files once per event-loop pass after
// they change.

#include "shared/enums.h"

#include <wyndesktopapp/widgets/wynmenubar.h>

#include <QVariant>

#include <memory>

class WynButton;
class WynPopupMenuButton;

class MenuBar : public WynMenuBar {
public:
    explicit MenuBar(QWidget* parent = nullptr);
    ~MenuBar() override;

    void translateUi();

    // The menus in bar order: File, Edit, Insert, Pages, Help.
    QList<WynPopupMenuButton*> menus() const;
    WynPopupMenuButton* recentMenu() const;
    WynButton* settingsButton() const;
    WynButton* serviceButton() const;
    // The first menu item registered for the action and user data; null when none.
    WynButton* item(Enums::ActionType action, const QVariant& userData = QVariant()) const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
