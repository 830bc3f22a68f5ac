#pragma once
// The row of small icon buttons at the left of the main window's title bar: new, open, save, print,
// undo, redo, cut, copy and paste. Each triggers its action of the registry; the registry alone
// decides whether it is enabled.

#include <QWidget>

#include <memory>

class WynButton;

class TitleBarActions : public QWidget {
public:
    explicit TitleBarActions(QWidget* parent = nullptr);
    ~TitleBarActions() override;

    void translateUi();
    // In row order; null past the last.
    WynButton* button(int index) const;
    int buttonCount() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
