#pragma once
// The framework's menu: a popup whose content is a row or column of ordinary widgets, mostly style
// buttons, with delimiters and sub-menu buttons. It wires itself to what is put into its item
// layout: a click on a button or list entry closes the menus, resting on a sub-menu button opens
// its sub-menu after the style's hover delay, and hiding the menu closes its sub-menus. The
// content can be made scrollable.

#include "widgets/wynpopup.h"

#include <functional>
#include <memory>

class QBoxLayout;
class QScrollArea;
class WynButton;
class WynDelimiter;
class WynPopupMenuButton;

class WynPopupMenu : public WynPopup {
    Q_OBJECT
public:
    explicit WynPopupMenu(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
    ~WynPopupMenu() override;

    using Handler = std::function<void()>;

    WynButton* addButton(int type);
    WynButton* addButton(Handler handler, int type);
    WynButton* addButton(const QString& text, int type);
    WynButton* addButton(const QString& text, Handler handler, int type);
    WynButton* addButton(const QString& iconName, const QString& text, int type);
    WynButton* addButton(const QString& iconName, const QString& text, Handler handler, int type);
    // An invalid colour gives the style's delimiter colour.
    WynDelimiter* addDelimiter(const QColor& color, int thickness, int linePosition);
    // Its menu opens beside it on that edge, when this menu's hover delay passes over it.
    WynPopupMenuButton* addPopupMenuButton(int type, int edge, int alignment);

    QBoxLayout* itemLayout() const;
    void setCloseOnClick(bool close);
    bool closeOnClick() const;

    // Only the first call acts.
    void setScrollable(Qt::Orientations orientations);
    bool isScrollable() const;
    QScrollArea* scrollArea() const;
    // The thickness of the scroll bar across that orientation; 0 when not scrollable.
    int scrollBarExtent(Qt::Orientation orientation) const;
    // Before the menu is shown, remembered until it is.
    void ensureItemVisible(QWidget* item);

    // Below the cursor, or above it when there is no room below.
    void showAtCursor();

    QSize sizeHint() const override;

signals:
    void contentScrolled();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
