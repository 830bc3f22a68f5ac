#pragma once
// Metrics of each opened PDF file: size and pages at opening, saves and their troubles at closing.
// Files are told apart by their absolute path; only the digest of a file name ever leaves.

#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

struct BadPdfFileRecord {
    QString nameHash;
    int saves = 0;
    int failedPageClicks = 0;
    int pageCount = 0;
    QSet<uint> badPages;
};

class BadPdfMetricsImpl : public QObject {
    Q_OBJECT
public:
    static BadPdfMetricsImpl* instance();

    void fileOpened(const QFileInfo& file, int pageCount, const QSet<uint>& badPages, bool progressShown,
                    int checkTimeMs);
    void fileClosed(const QFileInfo& file);
    void fileSaved(const QFileInfo& file, int pageCount, const QSet<uint>& badPages);
    void fileSavedAs(const QFileInfo& previous, const QFileInfo& file, int pageCount, const QSet<uint>& badPages);
    void saveFailed(const QFileInfo& file, const QString& error);
    void countFailedPageClick(const QFileInfo& file);

    // The record of a tracked path, or null.
    const BadPdfFileRecord* record(const QFileInfo& file) const;

private:
    QMap<QString, BadPdfFileRecord> m_files;
};

// "1, 3, 5" for the zero-based pages {4, 0, 2}.
QString badPdfPageList(const QSet<uint>& pages);

namespace BadPdfMetrics {
void fileOpened(const QFileInfo& file, int pageCount, const QSet<uint>& badPages, bool progressShown,
                int checkTimeMs);
void fileClosed(const QFileInfo& file);
void fileSaved(const QFileInfo& file, int pageCount, const QSet<uint>& badPages);
void fileSavedAs(const QFileInfo& previous, const QFileInfo& file, int pageCount, const QSet<uint>& badPages);
void saveFailed(const QFileInfo& file, const QString& error);
void countFailedPageClick(const QFileInfo& file, int page);
} // namespace BadPdfMetrics
