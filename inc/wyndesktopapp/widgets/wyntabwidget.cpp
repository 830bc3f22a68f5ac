/*
 * Keeps a row of checkable buttons and a stack of pages in step under one integer, which serves as
 * tab id, stack position and current index. Checking a button runs its toggled handler, which
 * enters setCurrentIndex; listeners may refuse there, otherwise switchTo moves the checks, the
 * page and the stored index. Tabs have to be added as 0, 1, 2 and so on, because the first one
 * added is taken to be index 0.
 */
#include "widgets/wyntabwidget.h"

#include "style/wynstyle.h"
#include "widgets/wynbutton.h"

#include <QBoxLayout>
#include <QMap>
#include <QPointer>

// The widgets are held by QPointer because Qt's parent tree owns them; nothing here deletes them.
class WynTabWidget::Private {
public:
    QPointer<WynTabWidget> owner;
    int position = Top;
    int defaultButtonType = -1;
    // Stays -1 until the first tab arrives; canSwitch then finds no button for it and refuses the
    // switch.
    int currentIndex = -1;
    QPointer<QWidget> tabBar;
    QPointer<QBoxLayout> tabBarLayout;
    // Finding a button by id is a linear search over the values. addTab refuses an id already in
    // use, so a match is unique.
    QMap<WynButton*, int> buttons;
    QPointer<WynStackedWidget> stack;

    WynButton* buttonOf(int id) const { return buttons.key(id, nullptr); }
    int tabIndexOf(WynButton* button) const { return buttons.value(button, -1); }
    bool isVertical() const { return position == Left || position == Right; }
    // The switch itself; false when an id lookup fails.
    bool canSwitch(int index) const { return index != -1 && buttonOf(index) && buttonOf(currentIndex); }
    void switchTo(int index);
};

// Both lookups are dereferenced unchecked, so callers must have passed canSwitch first.
void WynTabWidget::Private::switchTo(int index)
{
    buttonOf(currentIndex)->setChecked(false);
    buttonOf(index)->setChecked(true);
    stack->setCurrentIndex(index);
    currentIndex = index;
}

WynTabWidget::WynTabWidget(int position, int defaultButtonType, QWidget* parent)
    : WynWidget(parent)
    , d(new Private)
{
    d->owner = this;
    d->position = position;
    d->defaultButtonType = defaultButtonType;
    const bool vertical = d->isVertical();
    // The header runs across the outer direction: for Left, header and pages sit left to right
    // while the buttons run top to bottom.
    auto* layout = new QBoxLayout(vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->tabBar = new QWidget(this);
    d->tabBarLayout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, d->tabBar);
    d->tabBarLayout->setContentsMargins(0, 0, 0, 0);
    d->tabBarLayout->setSpacing(0);
    d->stack = new WynStackedWidget(this);
    if (position == Top || position == Left) {
        layout->addWidget(d->tabBar);
        layout->addWidget(d->stack);
    } else {
        layout->addWidget(d->stack);
        layout->addWidget(d->tabBar);
    }
}

// Hands -1 on as the default button type, so buttonType covers the tabs made here and not those
// added later without a type.
WynTabWidget::WynTabWidget(int position, const QMetaEnum& tabs, int buttonType, QWidget* parent)
    : WynTabWidget(position, -1, parent)
{
    for (int i = 0; i < tabs.keyCount(); ++i) {
        auto* page = new QWidget(this);
        // Two keys may share a value: for 0, 1, 1 the third call returns false and its spare page
        // is deleted, leaving two tabs.
        if (!addTab(tabs.value(i), page, buttonType))
            page->deleteLater();
    }
    d->tabBarLayout->addStretch();
}

WynTabWidget::~WynTabWidget() = default;

bool WynTabWidget::addTab(int id, QWidget* page, int buttonType, const QString& iconName)
{
    if (d->buttonOf(id))
        return false;
    WynStyle* style = WynStyle::instance();
    WynButton* button = style ? style->createButton(buttonType, iconName) : new WynButton;
    button->setKeepChecked(true);
    button->setCheckable(true);
    d->buttons.insert(button, id);
    d->tabBarLayout->addWidget(button);
    d->stack->insertWidget(id, page);
    // The first tab becomes current before the toggled handler is connected, so this check reaches
    // neither tabToggleRequest nor currentChanged.
    if (d->stack->count() == 1) {
        d->stack->setCurrentIndex(0);
        button->setChecked(true);
        d->currentIndex = 0;
    }
    connect(button, &WynButton::toggled, this, [this, button](bool checked) {
        if (!checked)
            return;
        setCurrentIndex(d->tabIndexOf(button));
        // Focus goes to the pages even when a listener refused the switch.
        d->stack->setFocus();
    });
    return true;
}

bool WynTabWidget::addTab(int id, QWidget* page, const QString& iconName)
{
    return addTab(id, page, d->defaultButtonType, iconName);
}

QWidget* WynTabWidget::addTab(int id, int buttonType, const QString& iconName)
{
    auto* page = new QWidget(this);
    if (addTab(id, page, buttonType, iconName))
        return page;
    page->deleteLater();
    return nullptr;
}

QWidget* WynTabWidget::addTab(int id, const QString& iconName)
{
    return addTab(id, d->defaultButtonType, iconName);
}

void WynTabWidget::setCurrentIndex(int index)
{
    if (index == d->currentIndex || !d->canSwitch(index))
        return;
    bool accept = true;
    // Emitted while currentIndex still holds the old tab. Direct listeners run before emit
    // returns, so accept is final on the next line.
    emit tabToggleRequest(d->currentIndex, index, accept);
    if (!accept) {
        // The pressed button shows the old tab again.
        d->buttonOf(index)->setChecked(false);
        return;
    }
    d->switchTo(index);
    emit currentChanged(index);
}

void WynTabWidget::setCurrentIndexQuietly(int index)
{
    if (!d->canSwitch(index))
        return;
    d->switchTo(index);
}

int WynTabWidget::currentIndex() const
{
    return d->currentIndex;
}

int WynTabWidget::count() const
{
    return d->stack->count();
}

QWidget* WynTabWidget::currentWidget() const
{
    return d->stack->widget(d->currentIndex);
}

QWidget* WynTabWidget::widget(int index) const
{
    return d->stack->widget(index);
}

int WynTabWidget::indexOf(QWidget* page) const
{
    return d->stack->indexOf(page);
}

WynButton* WynTabWidget::tabButton(int id) const
{
    return d->buttonOf(id);
}

bool WynTabWidget::isTabEnabled(int id) const
{
    WynButton* button = d->buttonOf(id);
    return button && button->isEnabled();
}

// Button and page change together. Disabling the current tab does not move to another one.
void WynTabWidget::setTabEnabled(int id, bool enabled)
{
    if (WynButton* button = d->buttonOf(id))
        button->setEnabled(enabled);
    if (QWidget* page = d->stack->widget(id))
        page->setEnabled(enabled);
}

void WynTabWidget::setTabText(int id, const QString& text)
{
    if (WynButton* button = d->buttonOf(id))
        button->setText(text);
}

QString WynTabWidget::tabText(int id) const
{
    WynButton* button = d->buttonOf(id);
    return button ? button->text() : QString();
}

WynStackedWidget* WynTabWidget::stack() const
{
    return d->stack;
}

QWidget* WynTabWidget::tabBar() const
{
    return d->tabBar;
}

QBoxLayout* WynTabWidget::tabBarLayout() const
{
    return d->tabBarLayout;
}
