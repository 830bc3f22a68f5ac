#pragma once
// The page formats and orientations a new document or page is laid out from, as read-only list
// models, and the display text of any page size. Display texts are retranslated on request only.

#include <QAbstractListModel>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QVector>


// The unit word of a page size's own units ("mm" for A4), in the current language.
QString pageSizeUnitText(const QPageSize& pageSize);
// "A4 (210×297 mm)" for a page of 595×842 points; a size that matches no standard one gives only
// its numbers in points with the unit word.
QString pageSizeText(const QSizeF& pointSize);

class PageOrientationsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PageOrientationsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the translated name; Qt::UserRole: the QPageLayout::Orientation.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QModelIndex indexOf(QPageLayout::Orientation orientation) const;
    void retranslate();

private:
    struct Row {
        QPageLayout::Orientation orientation;
        const char* text;
    };
    QVector<Row> m_rows;
};

class PageSizesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PageSizesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: "<name>|(<width>×<height> <unit>)"; Qt::UserRole: the QPageSize::PageSizeId.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Splits a display text into the name and the size.
    static QChar textSeparator();
    // The first row of that id: Letter and Ledger, never their Ansi names.
    QModelIndex indexOf(QPageSize::PageSizeId id) const;
    // Recomputes the unit words; until the first call they are empty.
    void retranslate();

private:
    struct Row {
        QPageSize pageSize;
        const char* name;
        QString unitText;
    };
    QVector<Row> m_rows;
};
