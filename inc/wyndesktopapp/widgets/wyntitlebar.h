#pragma once
// The caption row of a framework window: icon, a title centred over the whole bar whatever sits
// beside it, two containers for the owner's widgets, and the minimise, maximise, restore and close
// buttons shown by a button mask and the window's maximised state. It paints nothing itself.

#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class WynButton;
class WynIconLabel;

class WynTitleBar : public QWidget {
public:
    enum Button {
        MinimizeButton = 1,
        MaximizeButton = 2,
        CloseButton = 4,
    };

    explicit WynTitleBar(QWidget* window);
    ~WynTitleBar() override;

    void setButtons(int mask);
    int buttons() const;
    // 1 minimise, 2 maximise, 4 close; null for anything else.
    WynButton* button(int which) const;
    WynButton* restoreButton() const;

    QLabel* titleLabel() const;
    WynIconLabel* iconLabel() const;
    QWidget* leftContainer() const;
    QWidget* rightContainer() const;
    QHBoxLayout* leftLayout() const;
    QHBoxLayout* rightLayout() const;
    QHBoxLayout* mainLayout() const;

    // Width taken at the right: the visible window buttons and the right container.
    int buttonsWidth() const;
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
