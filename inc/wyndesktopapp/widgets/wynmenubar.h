#pragma once
// A row of menu entries that behaves like a desktop menu bar: a click opens an entry's menu, and
// while one menu is open, resting the cursor on another entry switches to that entry's menu.

#include <QWidget>

#include <memory>

class WynButton;
class WynPopupMenuButton;

class WynMenuBar : public QWidget {
    Q_OBJECT
public:
    explicit WynMenuBar(QWidget* parent = nullptr);
    ~WynMenuBar() override;

    // The caller fills its menu and text.
    WynPopupMenuButton* addMenu();
    WynButton* addButton();
    QWidget* addWidget(QWidget* widget);
    void addStretch(int stretch = 0);

private:
    class Private;
    std::unique_ptr<Private> d;
};
