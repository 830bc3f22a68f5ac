#pragma once
// Small file and folder helpers shared by the editor.

#include <QString>
#include <QtGlobal>

class QAbstractItemModel;
class QModelIndex;

// Creates the folder with every missing parent; true when a folder exists there afterwards.
bool ensureDirExists(const QString& path);
// Removes the folder with all its content. True when it was removed or did not exist; false when
// anything stays, or when the path names something that is not a folder (left alone). Symbolic links
// are removed themselves and never followed.
bool removeDirRecursively(const QString& path);
// True when both paths name one file: the same inode (through symbolic or hard links alike) when
// both exist, else the same absolute path.
bool isSameFile(const QString& a, const QString& b);
// "<folder>/<name>", or "<folder>/<base> (n).<suffix>" with the first n that names nothing there yet.
QString uniqueFilePath(const QString& folder, const QString& fileName);
// The size in the largest fitting unit up to TB, with one decimal: "1.5KB".
QString formatFileSize(quint64 bytes);
// True for a valid index of exactly this model whose row exists under its parent.
bool isValidModelIndex(const QAbstractItemModel* model, const QModelIndex& index);
