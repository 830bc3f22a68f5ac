/*
 * Implements a combo box as a button whose popup menu holds one checkable button per item. Items
 * come from a list or from one column of a model, whose row signals then keep list and menu in
 * step. A click or a key choice ends in itemToggled(), and a choice by code in setCurrentData();
 * both update the current value, button and text, then the label, then emit. The current value may
 * have no item, in which case the current button is null. Arrow keys in the open list only move a
 * mark, which Return turns into a choice.
 */
#include "wynanimatedcombobox.h"

#include "widgets/wynpopupmenu.h"

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>

namespace {

// Hands the events of the object it watches to a function; true takes the event.
class EventHook final : public QObject {
public:
    EventHook(std::function<bool(QEvent*)> hook, QObject* parent) : QObject(parent), m_hook(std::move(hook)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A hook that returns true ends the event here, before the watched object sees it.
        return m_hook(event) || QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QEvent*)> m_hook;
};

// The text is kept without the suffix, which is added only when a button or the label is written.
struct Item {
    QVariant data;
    WynButton* button = nullptr;
    QString text;
};

} // namespace

// Holds the box's state. The order of items must equal the order of the buttons in the menu's
// layout, because the same index is used for both, and with a model it must equal the row order
// too. It is no QObject, so its connections use the owner as their context.
class WynAnimatedComboBox::Private {
public:
    explicit Private(WynAnimatedComboBox* box, int widthMode)
        : owner(box)
        , popupWidthMode(widthMode)
    {
    }

    int indexOf(const QVariant& data) const;
    int indexOfButton(const WynButton* button) const;
    void showCurrentText();
    void itemToggled(WynButton* button, bool checked);
    void removeItems();
    void placeItem(int from, int to);
    void disconnectModel();
    void connectModel();
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void rowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    void rowsRemoved(const QModelIndex& parent, int first, int last);
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    QVariant rowData(int row) const;
    QBoxLayout* itemLayout() const { return owner->popupMenu()->itemLayout(); }

    WynAnimatedComboBox* owner;
    // Value and text can outlive their item: removing the item clears currentButton alone.
    QVariant currentData;
    WynButton* currentButton = nullptr;
    QString currentText;
    QVector<Item> items;
    QString suffix;
    // The model is not owned; the pointer turns null by itself when the model is destroyed.
    QPointer<QAbstractItemModel> model;
    int modelColumn = 0;
    // Kept one by one, so that disconnectModel() undoes these connections and leaves others
    // between the same two objects alone.
    QVector<QMetaObject::Connection> modelConnections;
    int itemButtonType = 12;
    int popupWidthMode;
    // The menu's width was fixed when it last opened.
    bool menuWidthFixed = false;
    // The item the arrow keys point at in the open list, shown checked until Return takes it.
    int keyed = -1;

    // The keys of the open list: the arrows move the marked item, Return takes it.
    bool listKey(QKeyEvent* event);
    // The marked item moved by step (the box closed: the current item itself).
    void step(int step, bool open);
    void dropKeyed();
    void choose(int index);
};

bool WynAnimatedComboBox::Private::listKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        step(event->key() == Qt::Key_Up ? -1 : 1, true);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // A step as long as the list is cut to its ends by step(): in a list of 5, Home from index
        // 3 gives 3 - 5 = -2, which becomes 0, and End gives 8, which becomes 4.
        step(event->key() == Qt::Key_Home ? -int(items.size()) : int(items.size()), true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Read before dropKeyed(), which resets it to -1 and puts the check mark back on the
        // current item.
        const int chosen = keyed;
        dropKeyed();
        // The range is tested again because items may have been removed since the mark was set.
        // Return on the current item just closes the list.
        if (chosen >= 0 && chosen < items.size() && items.at(chosen).button != currentButton)
            choose(chosen);
        owner->closePopup();
        return true;
    }
    default:
        return false;
    }
}

void WynAnimatedComboBox::Private::step(int by, bool open)
{
    if (items.isEmpty())
        return;
    // The open list continues from the mark if there is one; otherwise, and whenever the list is
    // closed, the current item is the start.
    const int from = open && keyed >= 0 ? keyed : indexOfButton(currentButton);
    // Without a starting item a step down takes the first item and a step up the last. Otherwise
    // the ends hold: in a list of 5, Down from index 4 gives 5, which is cut back to 4.
    const int to = from < 0 ? (by > 0 ? 0 : int(items.size()) - 1) : std::clamp(from + by, 0, int(items.size()) - 1);
    if (!open) {
        // At either end nothing moves, so no signal is repeated while an arrow key is held.
        if (to != from)
            choose(to);
        return;
    }
    // Shown by the check mark alone: nothing is chosen before Return.
    for (int i = 0; i < items.size(); ++i)
        items.at(i).button->setChecked(i == to);
    keyed = to;
    owner->popupMenu()->ensureItemVisible(items.at(to).button);
}

void WynAnimatedComboBox::Private::choose(int index)
{
    // As a click on the item's button does it.
    WynButton* button = items.at(index).button;
    button->setChecked(true);
    itemToggled(button, true);
}

void WynAnimatedComboBox::Private::dropKeyed()
{
    // The menu's Hide event also leads here, so this returns at once when Return has already taken
    // the mark, or when no arrow key was used.
    if (keyed < 0)
        return;
    keyed = -1;
    // With no current button every item ends up unchecked.
    for (const Item& item : qAsConst(items))
        item.button->setChecked(item.button == currentButton);
}

int WynAnimatedComboBox::Private::indexOf(const QVariant& data) const
{
    // Several items with equal data resolve to the first one; -1 means the value has no item.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).data == data)
            return i;
    }
    return -1;
}

int WynAnimatedComboBox::Private::indexOfButton(const WynButton* button) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).button == button)
            return i;
    }
    return -1;
}

void WynAnimatedComboBox::Private::showCurrentText()
{
    owner->setText(currentText + suffix);
}

void WynAnimatedComboBox::Private::itemToggled(WynButton* button, bool checked)
{
    if (!checked) {
        // Clicking the current item again changes nothing, and its button stays checked; the
        // list closes as for any other choice.
        if (button == currentButton) {
            button->setChecked(true);
            owner->closePopup();
        }
        return;
    }
    // The button may no longer belong to an item, and then its toggle is ignored.
    const int index = indexOfButton(button);
    if (index < 0)
        return;
    // The buttons are made exclusive here: the previous one loses its check before the new one
    // becomes current.
    if (currentButton && currentButton != button)
        currentButton->setChecked(false);
    const Item& item = items.at(index);
    currentData = item.data;
    currentButton = item.button;
    currentText = item.text;
    showCurrentText();
    // A handler of the first signal may replace the items or the current value; the copy lets both
    // signals carry the same value. itemClicked() marks a choice by click or key, and
    // setCurrentData() does not emit it.
    const QVariant data = currentData;
    emit owner->currentDataChanged(data);
    emit owner->itemClicked(data);
}

void WynAnimatedComboBox::Private::removeItems()
{
    // The list and the button pointer go before the menu is cleared, so nothing here still refers
    // to its buttons. Value and text stay, and the callers decide what becomes of them.
    items.clear();
    currentButton = nullptr;
    owner->clearPopupMenu();
}

// Moves an item, in the list and in the menu, from one position to another.
void WynAnimatedComboBox::Private::placeItem(int from, int to)
{
    if (from == to)
        return;
    // The target counts positions after the item has been taken out: moving index 4 to 1 in A B C
    // D E gives A E B C D.
    const Item item = items.takeAt(from);
    items.insert(to, item);
    itemLayout()->removeWidget(item.button);
    itemLayout()->insertWidget(to, item.button);
}

QVariant WynAnimatedComboBox::Private::rowData(int row) const
{
    // The display value serves as the item's data and, converted to a string, as its text. The
    // model must not be null here.
    return model->data(model->index(row, modelColumn), Qt::DisplayRole);
}

void WynAnimatedComboBox::Private::disconnectModel()
{
    for (const QMetaObject::Connection& connection : qAsConst(modelConnections))
        QObject::disconnect(connection);
    modelConnections.clear();
}

void WynAnimatedComboBox::Private::connectModel()
{
    QAbstractItemModel* m = model.data();
    modelConnections << QObject::connect(m, &QAbstractItemModel::rowsInserted, owner,
                                         [this](const QModelIndex& p, int f, int l) { rowsInserted(p, f, l); });
    modelConnections << QObject::connect(m, &QAbstractItemModel::rowsMoved, owner,
                                         [this](const QModelIndex& p, int s, int e, const QModelIndex& dp, int r) {
                                             rowsMoved(p, s, e, dp, r);
                                         });
    modelConnections << QObject::connect(m, &QAbstractItemModel::rowsRemoved, owner,
                                         [this](const QModelIndex& p, int f, int l) { rowsRemoved(p, f, l); });
    modelConnections << QObject::connect(
        m, &QAbstractItemModel::dataChanged, owner,
        [this](const QModelIndex& tl, const QModelIndex& br, const QVector<int>& roles) { dataChanged(tl, br, roles); });
    // After a reset no row can be matched to an old item, so everything is read again; the current
    // value stays if it is still present, otherwise the first item is taken.
    modelConnections << QObject::connect(m, &QAbstractItemModel::modelReset, owner, [this] {
        owner->setModel(model, modelColumn, KeepOrSelectFirst);
    });
}

void WynAnimatedComboBox::Private::rowsInserted(const QModelIndex& parent, int first, int last)
{
    // Only top-level rows are items; rows below a parent are ignored.
    if (parent.isValid() || !model)
        return;
    // Each item is appended and then moved to its row, in ascending order: inserting X and Y at
    // rows 1 and 2 of A B C gives A X B C, then A X Y B C.
    for (int row = first; row <= last; ++row) {
        owner->addItem(rowData(row), QString());
        placeItem(items.size() - 1, std::min(row, int(items.size()) - 1));
    }
}

void WynAnimatedComboBox::Private::rowsMoved(const QModelIndex& parent, int start, int end,
                                             const QModelIndex& destination, int row)
{
    if (parent.isValid() || destination.isValid() || start < 0 || end >= items.size() || start > end)
        return;
    const int count = end - start + 1;
    QVector<Item> moved;
    for (int i = 0; i < count; ++i) {
        // The index stays at start because the following items slide up after each removal.
        moved << items.takeAt(start);
        itemLayout()->removeWidget(moved.last().button);
    }
    // The destination row counts the rows before the move.
    int to = row > end ? row - count : row;
    // Moving rows 1 to 2 of A B C D E before row 4 leaves A D E and a target of 4 - 2 = 2, which
    // gives A D B C E. The current item needs no update, since it is known by its button and not
    // by its index.
    to = std::max(0, std::min(to, int(items.size())));
    for (int i = 0; i < count; ++i) {
        items.insert(to + i, moved.at(i));
        itemLayout()->insertWidget(to + i, moved.at(i).button);
    }
}

void WynAnimatedComboBox::Private::rowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Runs from the back, so a removal does not shift the rows still to be removed.
    for (int row = std::min(last, int(items.size()) - 1); row >= first && row >= 0; --row) {
        const Item item = items.takeAt(row);
        itemLayout()->removeWidget(item.button);
        // The value stays current without an item, as when a foreign value is set.
        if (item.button == currentButton)
            currentButton = nullptr;
        // Later, since the removal may come from a handler of this very button's click.
        item.button->hide();
        item.button->deleteLater();
    }
}

void WynAnimatedComboBox::Private::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                               const QVector<int>& roles)
{
    if (!model || topLeft.parent().isValid())
        return;
    // By Qt's convention an empty role list means that any role may have changed.
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return;
    // The change is a rectangle of cells and matters only if it spans the column shown: with
    // column 1, a change limited to column 0 is ignored.
    if (modelColumn < topLeft.column() || modelColumn > bottomRight.column())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row() && row < items.size(); ++row) {
        Item& item = items[row];
        item.data = rowData(row);
        item.text = item.data.toString();
        item.button->setText(item.text + suffix);
    }
}

WynAnimatedComboBox::WynAnimatedComboBox(QWidget* parent, QSizePolicy::Policy horizontalPolicy, int popupWidthMode)
    : WynPopupMenuButton(11, OpenOnClick, Qt::BottomEdge, Qt::AlignLeft, parent)
    , d(std::make_unique<Private>(this, popupWidthMode))
{
    setPopupOffset(0, 0);
    setSizePolicy(horizontalPolicy, QSizePolicy::Fixed);
    // Reached by Tab (a click leaves the focus where it is): the keys choose without the mouse.
    setFocusPolicy(Qt::TabFocus);
    if (WynPopupMenu* menu = popupMenu()) {
        Private* p = d.get();
        // Key presses go to listKey(), which takes those it knows. Hide is only observed, so a
        // list closed without Return loses its mark.
        menu->installEventFilter(new EventHook(
            [p](QEvent* event) {
                if (event->type() == QEvent::KeyPress)
                    return p->listKey(static_cast<QKeyEvent*>(event));
                if (event->type() == QEvent::Hide)
                    p->dropKeyed();
                return false;
            },
            this));
    }
}

WynAnimatedComboBox::~WynAnimatedComboBox()
{
    // The connections call into the private object, which is destroyed before the QObject part
    // that serves as their context; a model signal arriving in between would reach freed memory.
    d->disconnectModel();
}

WynButton* WynAnimatedComboBox::addItem(const QVariant& data, const QString& text)
{
    return addItem(data, text, d->itemButtonType);
}

WynButton* WynAnimatedComboBox::addItem(const QVariant& data, const QString& text, int buttonType)
{
    Item item;
    item.data = data;
    // Without a text the data is shown as a string, so the number 5 appears as "5".
    item.text = text.isEmpty() ? data.toString() : text;
    item.button = popupMenu()->addButton(buttonType);
    item.button->setText(item.text + d->suffix);
    WynButton* button = item.button;
    connect(button, &WynButton::toggled, this, [this, button](bool checked) { d->itemToggled(button, checked); });
    // The current item's button keeps its check against a click, which toggles nothing: the
    // release closes the list as a choice would.
    button->installEventFilter(new EventHook(
        [this, button](QEvent* event) {
            // Only a left release inside the button counts as a click. Closing waits for the event
            // loop, so the button finishes handling the release before its list disappears.
            if (event->type() == QEvent::MouseButtonRelease && button == d->currentButton && button->isChecked()
                && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                && button->rect().contains(static_cast<QMouseEvent*>(event)->pos()))
                QTimer::singleShot(0, this, [this] { closePopup(); });
            return false;
        },
        button));
    d->items.append(item);
    // In this mode sizeHint() includes the menu's width, which a new item can increase.
    if (d->popupWidthMode == FixedWidth)
        updateGeometry();
    return button;
}

void WynAnimatedComboBox::setItems(const QVariantList& data, int policy)
{
    const QVariant oldData = d->currentData;
    const QString oldText = d->currentText;
    // The value is reset before the items are rebuilt, because setCurrentData() returns early on
    // an equal value and would then leave the kept item unchecked.
    d->currentData = QVariant();
    d->currentButton = nullptr;
    d->currentText.clear();
    d->removeItems();
    for (const QVariant& value : data)
        addItem(value, QString());

    const bool keep = policy == KeepOrClear || policy == KeepOrSelectFirst || policy == KeepAlways;
    // A value that survives is restored without a signal: B stays current when A B becomes B C. If
    // it is gone, KeepOrSelectFirst takes the first item and announces it.
    if (keep && d->indexOf(oldData) >= 0) {
        setCurrentDataSilently(oldData);
    } else if (policy == KeepAlways) {
        // The value stays current without an item, and since it has not changed nothing is
        // emitted.
        d->currentData = oldData;
        d->currentText = oldText;
        d->showCurrentText();
    } else if ((policy == SelectFirst || policy == KeepOrSelectFirst) && !d->items.isEmpty()) {
        setCurrentData(d->items.first().data);
    } else {
        // No value remains: the label shows the suffix alone, and receivers get an invalid
        // QVariant.
        d->showCurrentText();
        emit currentDataChanged(QVariant());
    }
    if (d->popupWidthMode == FixedWidth)
        updateGeometry();
}

void WynAnimatedComboBox::clear()
{
    d->currentData = QVariant();
    d->currentText.clear();
    d->removeItems();
}

void WynAnimatedComboBox::setModel(QAbstractItemModel* model, int column, int policy)
{
    // Comes first, so the old model's signals can no longer alter the items.
    d->disconnectModel();
    d->model = model;
    d->modelColumn = column;
    if (!model) {
        // Removing the model removes the items but leaves the current value and text; the policy
        // is not applied.
        d->removeItems();
        return;
    }
    QVariantList data;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row)
        data << d->rowData(row);
    // The items are filled in before the connections are made; from then on the row signals keep
    // them in step.
    setItems(data, policy);
    d->connectModel();
}

QAbstractItemModel* WynAnimatedComboBox::model() const
{
    return d->model.data();
}

void WynAnimatedComboBox::setCurrentData(const QVariant& data, const QString& text)
{
    if (data == d->currentData)
        return;
    if (d->currentButton)
        d->currentButton->setChecked(false);
    d->currentButton = nullptr;
    for (const Item& item : qAsConst(d->items)) {
        if (item.data != data)
            continue;
        d->currentData = item.data;
        d->currentButton = item.button;
        d->currentText = item.text;
        item.button->setChecked(true);
    }
    // A value without an item is accepted too: with items 1, 2 and 3, setting 7 with the text
    // "seven" shows "seven" and checks no button. The text argument is used only in this case, as
    // an item brings its own.
    if (!d->currentButton) {
        d->currentData = data;
        d->currentText = text.isEmpty() ? data.toString() : text;
    }
    d->showCurrentText();
    emit currentDataChanged(d->currentData);
}

void WynAnimatedComboBox::setCurrentDataSilently(const QVariant& data, const QString& text)
{
    // Blocks every signal of the box for the duration of the call, not just currentDataChanged().
    const QSignalBlocker blocker(this);
    setCurrentData(data, text);
}

void WynAnimatedComboBox::setCurrentIndex(const QModelIndex& index)
{
    if (!d->model)
        return;
    // Reads the column of the index given, which need not be the column the items come from.
    setCurrentData(d->model->data(index, Qt::DisplayRole));
}

QVariant WynAnimatedComboBox::currentData() const
{
    return d->currentData;
}

QString WynAnimatedComboBox::currentText() const
{
    return d->currentText;
}

QModelIndex WynAnimatedComboBox::currentModelIndex() const
{
    if (!d->model)
        return QModelIndex();
    // Searches the shown column from row 0 for a single exact match, so a current value that is
    // not in the model gives an invalid index.
    const QModelIndexList found = d->model->match(d->model->index(0, d->modelColumn), Qt::DisplayRole,
                                                  d->currentData, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

bool WynAnimatedComboBox::contains(const QVariant& data) const
{
    return d->indexOf(data) >= 0;
}

bool WynAnimatedComboBox::hasCurrentItem() const
{
    return contains(d->currentData);
}

QVector<QPair<QVariant, WynButton*>> WynAnimatedComboBox::items() const
{
    QVector<QPair<QVariant, WynButton*>> result;
    result.reserve(d->items.size());
    for (const Item& item : qAsConst(d->items))
        result.append({item.data, item.button});
    return result;
}

void WynAnimatedComboBox::setItemText(const QVariant& data, const QString& text)
{
    const int index = d->indexOf(data);
    if (index >= 0) {
        d->items[index].text = text;
        d->items[index].button->setText(text + d->suffix);
    }
    // Tested separately from the item, so the label of a current value that has no item can be
    // renamed as well.
    if (data == d->currentData) {
        d->currentText = text;
        d->showCurrentText();
    }
}

void WynAnimatedComboBox::setSuffix(const QString& suffix)
{
    if (suffix == d->suffix)
        return;
    d->suffix = suffix;
    // The stored texts are bare, so the old suffix need not be stripped before the new one is
    // added.
    for (const Item& item : qAsConst(d->items))
        item.button->setText(item.text + suffix);
    d->showCurrentText();
}

QString WynAnimatedComboBox::suffix() const
{
    return d->suffix;
}

void WynAnimatedComboBox::fitWidthToText(const QString& text)
{
    // The text is put on the button only to measure it, and switching updates off keeps it from
    // being painted. The resulting width, suffix included, becomes the minimum, and both original
    // texts are then set again.
    setUpdatesEnabled(false);
    const QString mainText = WynButtonPainter::text();
    const QString secondary = secondaryText();
    setText(text + d->suffix);
    setMinimumWidth(frameSize().width());
    setText(mainText);
    setSecondaryText(secondary);
    setUpdatesEnabled(true);
}

void WynAnimatedComboBox::setItemButtonType(int type)
{
    // Applies to items added later; existing buttons keep their type.
    d->itemButtonType = type;
}

int WynAnimatedComboBox::itemButtonType() const
{
    return d->itemButtonType;
}

void WynAnimatedComboBox::setPopupWidthMode(int mode)
{
    if (mode == d->popupWidthMode)
        return;
    d->popupWidthMode = mode;
    // The size hint depends on the mode; the menu itself is adapted when adjustPopupWidth() next
    // runs.
    updateGeometry();
}

int WynAnimatedComboBox::popupWidthMode() const
{
    return d->popupWidthMode;
}

QSize WynAnimatedComboBox::sizeHint() const
{
    QSize hint = WynPopupMenuButton::sizeHint();
    // The menu will be held to the box's width, so the box asks for enough to fit it: a hint of 80
    // with a menu of 120 gives 120.
    if (d->popupWidthMode == FixedWidth)
        hint.setWidth(std::max(hint.width(), popupMenu()->sizeHint().width()));
    return hint;
}

bool WynAnimatedComboBox::event(QEvent* event)
{
    // The box with the focus: the arrows step through the items, Space, F4 or Alt+Down open the list.
    if (event->type() == QEvent::KeyPress && isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        // A plain arrow is taken even at the end of the list or when there are no items. Alt+Up
        // matches neither branch and goes on to the base class.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !alt) {
            d->step(key->key() == Qt::Key_Up ? -1 : 1, false);
            return true;
        }
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && alt)) {
            showPopup();
            return true;
        }
    }
    return WynPopupMenuButton::event(event);
}

void WynAnimatedComboBox::adjustPopupWidth(bool* allow)
{
    Q_UNUSED(allow)
    WynPopupMenu* menu = popupMenu();
    QWidget* content = menu->centralWidget();
    if (d->popupWidthMode == FixedWidth) {
        menu->setFixedWidth(width());
        // The window's layout sets the window's maximum from its content on every activation, so
        // the content is held to the width as well.
        const QMargins margins = menu->layout() ? menu->layout()->contentsMargins() : QMargins();
        // A box 200 wide with menu margins of 10 on each side leaves 180 for the content; the
        // lower bound of 0 covers a box narrower than the margins.
        if (content)
            content->setMaximumWidth(std::max(0, width() - margins.left() - margins.right()));
        d->menuWidthFixed = true;
    } else if (d->menuWidthFixed) {
        // The maximum is lifted only if this method had fixed it, so a limit set elsewhere on a
        // menu never fixed here is left alone.
        menu->setMaximumWidth(QWIDGETSIZE_MAX);
        if (content)
            content->setMaximumWidth(QWIDGETSIZE_MAX);
        d->menuWidthFixed = false;
    }
    if (d->popupWidthMode == MinimumWidth)
        menu->setMinimumWidth(width());
    // Done after the widths are set, so the current item is brought into view in the final layout.
    menu->ensureItemVisible(d->currentButton);
}
