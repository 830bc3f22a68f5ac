#pragma once
// The framework's modal dialog: title bar, content area and a footer of numbered buttons, run by a
// local event loop of its own. The result is the number of the button that closed it, 0 for cancel.

#include "widgets/wynwindow.h"

#include <QMargins>
#include <QSizePolicy>

#include <memory>

class QGridLayout;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class WynDelimiter;

class WynDialog : public WynWindow {
public:
    explicit WynDialog(int flags = 0, QWidget* parent = nullptr);
    ~WynDialog() override;

    virtual int exec();
    virtual void activateOverParent();
    virtual void done(int result);

    // The button's clicked() ends the dialog with index (stored as "WYNPROP_ButtonIndex").
    QWidget* addButton(int index, QWidget* button, bool isDefault = false, bool insertFirst = false);
    QWidget* button(int index) const;
    QWidget* defaultButton() const;
    int defaultButtonIndex() const;
    int result() const;

    WynWidget* contentWidget() const;
    void setContentLayout(QLayout* layout);
    QHBoxLayout* footerLayout() const;
    WynDelimiter* titleDelimiter() const;
    WynDelimiter* footerDelimiter() const;

    QMargins contentMargins() const;
    int horizontalSpacing() const;
    int verticalSpacing() const;

    QGridLayout* createGridLayout() const;
    QHBoxLayout* createHBoxLayout() const;
    QVBoxLayout* createVBoxLayout() const;
    WynDelimiter* createDelimiter() const;
    void addGridLayoutSpacers(QGridLayout* grid, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) const;
    void addGridLayoutSpacers(QGridLayout* grid, QSizePolicy::Policy vertical) const;
    void addSpacer(QGridLayout* grid, int column, int width) const;

    bool isShowPending() const;

    // How many exec() runs of framework dialogs are under way, nested in one another (GUI thread).
    static int runningCount();

protected:
    bool event(QEvent* event) override;

public:
    void setVisible(bool visible) override;

private:
    void dropPendingShow();

    class Private;
    std::unique_ptr<Private> d;
};
