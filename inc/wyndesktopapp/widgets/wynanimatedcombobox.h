#pragma once
// The framework's combo box: a popup menu button whose menu holds one checkable button per item.
// An item is a value with a display text; the box shows the current value's text followed by a
// common suffix and keeps exactly the current item's button checked. Items come from explicit calls
// or from one column of an item model, which the box then follows row by row.

#include "widgets/wynpopupmenubutton.h"

#include <QModelIndex>
#include <QPair>
#include <QSizePolicy>
#include <QVariant>
#include <QVector>

#include <memory>

class QAbstractItemModel;

class WynAnimatedComboBox : public WynPopupMenuButton {
    Q_OBJECT
public:
    enum PopupWidthMode {
        FreeWidth = 0,
        // Before the menu opens, its minimum width becomes the box's width.
        MinimumWidth = 1,
        // The menu is as wide as the box, and the box at least as wide as the menu wants.
        FixedWidth = 2,
    };
    Q_ENUM(PopupWidthMode)

    // What becomes current when the items are refilled.
    enum CurrentItemPolicy {
        ClearCurrent = 0,
        SelectFirst = 1,
        KeepOrClear = 2,
        KeepOrSelectFirst = 3,
        // The old value stays current, with or without an item.
        KeepAlways = 4,
    };
    Q_ENUM(CurrentItemPolicy)

    explicit WynAnimatedComboBox(QWidget* parent = nullptr,
                                 QSizePolicy::Policy horizontalPolicy = QSizePolicy::MinimumExpanding,
                                 int popupWidthMode = FixedWidth);
    ~WynAnimatedComboBox() override;

    // An empty text shows the value's string form.
    WynButton* addItem(const QVariant& data, const QString& text = QString());
    WynButton* addItem(const QVariant& data, const QString& text, int buttonType);
    void setItems(const QVariantList& data, int policy);
    // Removes every item and forgets the current value without a signal; the box text stays.
    void clear();

    // Follows the display role of one column of the model; null drops the items. Not owned.
    void setModel(QAbstractItemModel* model, int column = 0, int policy = KeepOrSelectFirst);
    QAbstractItemModel* model() const;

    // The value need not have an item; then the box shows text (or the value's string form).
    void setCurrentData(const QVariant& data, const QString& text = QString());
    void setCurrentDataSilently(const QVariant& data, const QString& text = QString());
    void setCurrentIndex(const QModelIndex& index);
    QVariant currentData() const;
    QString currentText() const;
    QModelIndex currentModelIndex() const;
    bool contains(const QVariant& data) const;
    bool hasCurrentItem() const;
    // Each item's value with its button, in menu order.
    QVector<QPair<QVariant, WynButton*>> items() const;
    void setItemText(const QVariant& data, const QString& text);

    void setSuffix(const QString& suffix);
    QString suffix() const;
    // The box's minimum width becomes what it needs to show text with the suffix.
    void fitWidthToText(const QString& text);

    void setItemButtonType(int type);
    int itemButtonType() const;
    void setPopupWidthMode(int mode);
    int popupWidthMode() const;

    QSize sizeHint() const override;

signals:
    void currentDataChanged(const QVariant& data);
    void itemClicked(const QVariant& data);

protected:
    bool event(QEvent* event) override;
    void adjustPopupWidth(bool* allow) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
