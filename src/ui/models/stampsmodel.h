#pragma once
// The application's stamps. For now it only knows the path of its stamps file: it reads and writes
// nothing and lists no stamps yet.

#include <QAbstractListModel>

class StampsModel : public QAbstractListModel {
    Q_OBJECT
public:
    StampsModel(const QString& filePath, QObject* parent = nullptr);
    ~StampsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString filePath() const { return m_filePath; }
    void translateUi();

private:
    QString m_filePath;
};
