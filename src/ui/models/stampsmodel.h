#pragma once
// The one list of stamps the user can place: the nine standard stamps and the custom ones, kept in
// the stamps file "stamps.dat" and offered as an item model. Stamps added later come first. The
// model never writes after an edit of its own: the caller writes the file. GUI thread only.
//
// The file: a header (magic 0xABCABCAB, version 1), then one record per row, each the seven stored
// fields of a stamp in QDataStream form, up to the end of the file. A file whose header does not
// read gives the standard stamps in memory and stays as it is until the next write, which first
// keeps it as "stamps.dat.bak".

#include "core/structures/stamp.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include <memory>

class StampsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        StampRole = Qt::UserRole + 1,     // the whole Stamp
        IsStandardRole = Qt::UserRole + 2 // bool
    };

    StampsModel(const QString& filePath, QObject* parent = nullptr);
    ~StampsModel() override;

    QString filePath() const;

    void readFromFile();
    // Through a temporary file: on any failure the previous file stays and false is answered.
    bool writeToFile();

    // A copy of a valid stamp at row 0; an invalid index for an invalid stamp.
    QModelIndex addStamp(const Stamp& stamp);
    // Imports an image file into the stamp image cache as a new custom stamp at row 0.
    QModelIndex addStamp(const QString& imageFilePath);
    bool setStamp(const QModelIndex& index, const Stamp& stamp);
    bool removeStamp(const QModelIndex& index);
    // Repaints every row, e.g. after a change of language.
    void refreshAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // One index only: the stamp in the "wynpdfeditor/stamp" format.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Shows either the standard or the custom rows of a StampsModel, in source order.
class StampsProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StampsProxyModel(QObject* parent = nullptr);

    bool showCustom() const { return m_showCustom; }
    void setShowCustom(bool showCustom);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_showCustom = false;
};
