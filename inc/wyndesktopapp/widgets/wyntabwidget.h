#pragma once
// The framework's tab container: a header of style-made checkable buttons, one per tab, beside or
// above a stack with one page per tab. A tab's id is also its page's index in the stack. Before the
// current tab changes, listeners are asked through tabToggleRequest and any of them can refuse.

#include "widgets/wynstackedwidget.h"
#include "widgets/wynwidget.h"

#include <QMetaEnum>

#include <memory>

class QBoxLayout;
class WynButton;

class WynTabWidget : public WynWidget {
    Q_OBJECT
public:
    // Where the header stands relative to the pages.
    enum Position {
        Top = 1,
        Left = 2,
        Bottom = 3,
        Right = 4,
    };

    explicit WynTabWidget(int position = Top, int defaultButtonType = -1, QWidget* parent = nullptr);
    // One tab per key of the enumeration, in key order, with the key's value as id and an empty
    // page; the buttons pack at the start of the header.
    WynTabWidget(int position, const QMetaEnum& tabs, int buttonType, QWidget* parent = nullptr);
    ~WynTabWidget() override;

    // False when the id already has a tab. Ids are added 0, 1, 2, ... in order.
    bool addTab(int id, QWidget* page, int buttonType, const QString& iconName = QString());
    bool addTab(int id, QWidget* page, const QString& iconName = QString());
    // The new empty page, or null when the id already has a tab.
    QWidget* addTab(int id, int buttonType, const QString& iconName = QString());
    QWidget* addTab(int id, const QString& iconName = QString());

    void setCurrentIndex(int index);
    // The same switch without asking listeners and without currentChanged.
    void setCurrentIndexQuietly(int index);
    int currentIndex() const;
    int count() const;
    QWidget* currentWidget() const;
    QWidget* widget(int index) const;
    int indexOf(QWidget* page) const;

    WynButton* tabButton(int id) const;
    bool isTabEnabled(int id) const;
    void setTabEnabled(int id, bool enabled);
    void setTabText(int id, const QString& text);
    QString tabText(int id) const;

    WynStackedWidget* stack() const;
    QWidget* tabBar() const;
    QBoxLayout* tabBarLayout() const;

signals:
    // Only directly connected listeners can refuse, by setting accept to false.
    void tabToggleRequest(int from, int to, bool& accept);
    void currentChanged(int index);

private:
    class Private;
    std::unique_ptr<Private> d;
};
