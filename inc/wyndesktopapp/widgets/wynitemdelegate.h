#pragma once
// Paints list rows as framework button faces (text and icon by the button painter the owner
// configures); rows described as "separator" become a thin grey line.

#include "painting/wynbuttonpainter.h"

#include <QAbstractItemDelegate>

class WynItemDelegate : public QAbstractItemDelegate, public WynButtonPainter {
public:
    explicit WynItemDelegate(QObject* parent = nullptr);
    ~WynItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Loads the row's text and, without a fixed icon, its decoration icon; true when the icon came
    // from the row and must be reset afterwards.
    bool loadRow(const QModelIndex& index);
};
