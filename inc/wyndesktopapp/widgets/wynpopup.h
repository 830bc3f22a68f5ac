#pragma once
// The framework's popup window. It takes the mouse and the keyboard while open and decides itself
// what a click outside does: clicks on its pass-through widgets (the button that opened it) reach
// those widgets, clicks on other popups change nothing, any other click closes the popups. Escape
// closes this popup, every popup or nothing. While it holds the grab, the widgets under the cursor
// outside it still get enter and leave events, so that they keep their hover look.

#include "widgets/wynwindow.h"

#include <memory>

class WynPopup : public WynWindow {
    Q_OBJECT
public:
    enum EscapeMode {
        CloseAllOnEscape = 0,
        CloseOnEscape = 1,
        IgnoreEscape = 2,
    };

    explicit WynPopup(int flags = 0, QWidget* parent = nullptr);
    ~WynPopup() override;

    // No removal: a deleted widget simply drops out.
    void addPassThroughWidget(QObject* widget);
    void setEscapeMode(int mode);
    int escapeMode() const;

    static void closeAllPopups();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
