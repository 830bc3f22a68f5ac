#include "ui/models/recentsmodel.h"

#include <QFileInfo>

RecentsModel::RecentsModel(QObject* parent)
    : QStringListModel(parent)
{
}

RecentsModel::~RecentsModel() = default;

void RecentsModel::addFile(const QString& path, bool save)
{
    Q_UNUSED(save)
    if (!QFileInfo(path).isFile())
        return;
    QStringList files = stringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MaxCount)
        files.removeLast();
    setStringList(files);
}
