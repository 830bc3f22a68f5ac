#pragma once
// The recently opened PDF files, newest first: at most maxCount existing files (never folders), kept
// in a list file (a QDataStream of absolute paths and nothing else). Listed files are watched; one
// that disappears leaves the list, and comes back a second later when it was only replaced by a save.

#include <QAbstractListModel>
#include <QFileInfo>
#include <QList>

#include <memory>

class RecentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Reads the list file; a missing, unreadable or damaged file gives what could be read.
    RecentsModel(const QString& filePath, int maxCount, QObject* parent = nullptr);
    ~RecentsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: "<file name>|<folder>"; decoration: the icon's resource name; user role: the path.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Puts an existing file at the top or moves it there; with save the list file follows a change.
    void addFile(const QString& path, bool save);
    QList<QFileInfo> files() const;
    static QChar separator();
    // Invalid unless the file exists and is listed.
    QModelIndex indexOfFile(const QString& path) const;
    void clear(bool save);

private slots:
    void onFileChanged(const QString& path);

private:
    void readFromFile();
    void writeToFile() const;
    void trimToMaxCount();
    int rowOf(const QFileInfo& file) const;
    // Watches the file unless it is watched already.
    void watch(const QFileInfo& file);

    class Private;
    std::unique_ptr<Private> d;
};
