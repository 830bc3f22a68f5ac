#pragma once
// A checkable framework button that owns a popup menu and opens it beside itself: on its own
// click, on the mouse entering it, or when its owner (a menu's hover delay, a menu bar) says so.
// The button is checked exactly while the menu is visible.

#include "widgets/wynbutton.h"

#include <memory>

class WynPopupMenu;

class WynPopupMenuButton : public WynButton {
    Q_OBJECT
public:
    enum PopupMode {
        OpenOnClick = 0,
        OpenOnHover = 1,
        OpenByOwner = 2,
    };
    Q_ENUM(PopupMode)

    // edge: a Qt::Edge value; alignment: a Qt::Alignment value along that edge.
    WynPopupMenuButton(int type, int mode, int edge, int alignment, QWidget* parent = nullptr);
    ~WynPopupMenuButton() override;

    WynPopupMenu* popupMenu() const;
    int popupMode() const;
    void setPopupEdge(int edge);
    void setPopupAlignment(int alignment);
    // x: distance from the button, y: shift along it.
    void setPopupOffset(int x, int y);

    // Ignored while the menu is open or the button is hidden.
    void showPopup();
    void showPopupWithoutAnimation();
    bool isPopupVisible() const;
    void closePopup();
    // Closes the menu and deletes its items.
    void clearPopupMenu();

protected:
    // Just before the menu shows; clearing allow cancels the showing.
    virtual void adjustPopupWidth(bool* allow);
    // After the menu has hidden and the button is unchecked.
    virtual void popupHidden();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
