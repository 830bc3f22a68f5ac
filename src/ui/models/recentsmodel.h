#pragma once
// The recently opened files, newest first. For now the list lives only for the run: it is neither read
// from nor written to the recent files list on disk yet.

#include <QStringListModel>

class RecentsModel : public QStringListModel {
    Q_OBJECT
public:
    static constexpr int MaxCount = 10;

    explicit RecentsModel(QObject* parent = nullptr);
    ~RecentsModel() override;

    // Puts an existing file at the top, or moves it there; keeps at most MaxCount entries.
    void addFile(const QString& path, bool save);
};
