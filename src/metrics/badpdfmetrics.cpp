/*
 * Keeps one record per open PDF file, keyed by absolute path, and turns it into metrics. The free
 * functions at the end carry each call to the thread of the single BadPdfMetricsImpl, so the table
 * needs no lock. fileOpened creates the record and reports the opening, saves and failed clicks
 * add to it, and fileClosed reports the totals and drops it. Calls for a path without a record do
 * nothing, so fileOpened has to come first. The file is identified by an MD5 hash of its name.
 */
#include "metrics/badpdfmetrics.h"

#include "metrics/metricsender.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

// Returns a reference to the pointer, so that instance() can fill it and deleteProcessMetrics can
// clear it.
BadPdfMetricsImpl*& processMetrics()
{
    static BadPdfMetricsImpl* metrics = nullptr;
    return metrics;
}

void deleteProcessMetrics()
{
    delete processMetrics();
    // Clearing the pointer lets a later instance() build a new object instead of returning the
    // deleted one.
    processMetrics() = nullptr;
}

// Only the name without its folder is hashed, so files of the same name in different folders share
// a hash.
QString nameHash(const QFileInfo& file)
{
    return QString::fromLatin1(QCryptographicHash::hash(file.fileName().toUtf8(), QCryptographicHash::Md5).toHex());
}

// For 12 pages with indexes 0 and 4 bad this gives "12; 1, 5".
QString pagesExtra(int pageCount, const QSet<uint>& pages)
{
    return QStringLiteral("%1; %2").arg(QString::number(pageCount), badPdfPageList(pages));
}

// An engine's error text may name the file or its folder; names never leave the program.
QString withoutPaths(QString text, const QFileInfo& file)
{
    const QString placeholder = QStringLiteral("<path>");
    // The full path goes before its folder; the other way round, the folder would be replaced
    // first and the file name left behind. The length check skips the root folder, whose
    // replacement would hit every slash.
    for (const QString& known : {file.absoluteFilePath(), file.absolutePath()}) {
        if (known.size() > 1)
            text.replace(known, placeholder);
    }
    // A name without a dot could be an ordinary word of the message, so it is not replaced.
    if (file.fileName().contains(QLatin1Char('.')))
        text.replace(file.fileName(), placeholder);
    // Catches other paths of at least two parts, such as "/tmp/work". A single slash, as in
    // "and/or", does not match.
    static const QRegularExpression anyPath(QStringLiteral("(?:/[^/\\s'\"()]+){2,}/?"));
    return text.replace(anyPath, placeholder);
}

} // namespace

QString badPdfPageList(const QSet<uint>& pages)
{
    // A QSet has no fixed order, so the pages are sorted to give the same text each time.
    QList<uint> sorted = pages.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    // Page indexes count from 0 and the report from 1. Widening before adding keeps the largest
    // uint from wrapping to 0.
    for (uint page : qAsConst(sorted))
        numbers << QString::number(qulonglong(page) + 1);
    return numbers.join(QLatin1String(", "));
}

BadPdfMetricsImpl* BadPdfMetricsImpl::instance()
{
    BadPdfMetricsImpl*& metrics = processMetrics();
    if (!metrics) {
        metrics = new BadPdfMetricsImpl;
        // The first call may come from a worker thread; moving the object makes its queued calls
        // run on the application's thread. Without an application it stays on the creating thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            metrics->moveToThread(app->thread());
        // Runs when the application object is destroyed, and is registered once for each object
        // created.
        qAddPostRoutine(deleteProcessMetrics);
    }
    return metrics;
}

void BadPdfMetricsImpl::fileOpened(const QFileInfo& file, int pageCount, const QSet<uint>& badPages,
                                   bool progressShown, int checkTimeMs)
{
    const QString path = file.absoluteFilePath();
    // A second document of the same file shares the first one's record.
    if (m_files.contains(path) || !QFileInfo::exists(path))
        return;
    BadPdfFileRecord record;
    record.nameHash = nameHash(file);
    record.pageCount = pageCount;
    m_files.insert(path, record);

    QVector<Metric> batch;
    // The size is given in units of 1024 * 1024 bytes with two decimals: 1572864 bytes give
    // "1.50".
    batch.append({QStringLiteral("fopen"), QString::number(pageCount),
                  QString::number(double(QFileInfo(path).size()) / 1024.0 / 1024.0, 'f', 2)});
    if (progressShown)
        batch.append({QStringLiteral("fopenprogr"), QString::number(checkTimeMs / 1000.0, 'f', 2), QString()});
    if (!badPages.isEmpty())
        batch.append({QStringLiteral("err0"), record.nameHash, pagesExtra(pageCount, badPages)});
    appendMetricsQuery(batch);
}

void BadPdfMetricsImpl::fileClosed(const QFileInfo& file)
{
    const auto it = m_files.find(file.absoluteFilePath());
    if (it == m_files.end())
        return;
    // Copied, because erasing invalidates the iterator and the record is still needed below.
    const BadPdfFileRecord record = it.value();
    m_files.erase(it);
    // Only a file that was saved tells anything at closing.
    if (record.saves <= 0)
        return;
    QVector<Metric> batch;
    batch.append({QStringLiteral("fsave"), QString::number(record.saves), QString()});
    if (!record.badPages.isEmpty())
        batch.append({QStringLiteral("err1"), record.nameHash, pagesExtra(record.pageCount, record.badPages)});
    // Failed clicks are reported only for a file that was saved; otherwise they went with the
    // record above.
    if (record.failedPageClicks > 0)
        batch.append({QStringLiteral("err2"), record.nameHash, QString::number(record.failedPageClicks)});
    appendMetricsQuery(batch);
}

void BadPdfMetricsImpl::fileSaved(const QFileInfo& file, int pageCount, const QSet<uint>& badPages)
{
    const auto it = m_files.find(file.absoluteFilePath());
    if (it == m_files.end())
        return;
    ++it->saves;
    // The page count is that of the latest save, while bad pages add up over all saves. Those
    // found at opening are not part of this set.
    it->pageCount = pageCount;
    it->badPages.unite(badPages);
}

void BadPdfMetricsImpl::fileSavedAs(const QFileInfo& previous, const QFileInfo& file, int pageCount,
                                    const QSet<uint>& badPages)
{
    const auto it = m_files.find(previous.absoluteFilePath());
    if (it == m_files.end())
        return;
    // The record moves to the new path with its hash and counts, so the closing metrics still
    // carry the hash reported at opening.
    const BadPdfFileRecord record = it.value();
    m_files.erase(it);
    const QString path = file.absoluteFilePath();
    // The old entry is already gone here, so without the new file tracking ends.
    if (!QFileInfo::exists(path))
        return;
    m_files.insert(path, record);
    // Looks the record up under its new path and counts this as a save.
    fileSaved(file, pageCount, badPages);
}

void BadPdfMetricsImpl::saveFailed(const QFileInfo& file, const QString& error)
{
    const auto it = m_files.constFind(file.absoluteFilePath());
    // Sent at once, unlike the save counts, which wait for closing.
    if (it != m_files.constEnd())
        MetricSender::sendMetric(QStringLiteral("err3"), it->nameHash, withoutPaths(error, file));
}

void BadPdfMetricsImpl::countFailedPageClick(const QFileInfo& file)
{
    const auto it = m_files.find(file.absoluteFilePath());
    if (it != m_files.end())
        ++it->failedPageClicks;
}

// The pointer leads into the table, so use it before the next change to the table.
const BadPdfFileRecord* BadPdfMetricsImpl::record(const QFileInfo& file) const
{
    const auto it = m_files.constFind(file.absoluteFilePath());
    return it == m_files.constEnd() ? nullptr : &it.value();
}

namespace BadPdfMetrics {

namespace {

// The table belongs to the GUI thread; a call from elsewhere is carried over there.
template <typename Call>
void onOwnThread(Call call)
{
    // A call already on the right thread runs before this returns; any other is queued and runs
    // later, or is dropped if the object is deleted first.
    BadPdfMetricsImpl* metrics = BadPdfMetricsImpl::instance();
    if (QThread::currentThread() == metrics->thread())
        call(metrics);
    else
        QMetaObject::invokeMethod(metrics, [metrics, call] { call(metrics); }, Qt::QueuedConnection);
}

} // namespace

void fileOpened(const QFileInfo& file, int pageCount, const QSet<uint>& badPages, bool progressShown,
                int checkTimeMs)
{
    // Captures copies, since a queued call can run after the caller's arguments are gone. The
    // functions below do the same.
    onOwnThread([=](BadPdfMetricsImpl* m) { m->fileOpened(file, pageCount, badPages, progressShown, checkTimeMs); });
}

void fileClosed(const QFileInfo& file)
{
    onOwnThread([=](BadPdfMetricsImpl* m) { m->fileClosed(file); });
}

void fileSaved(const QFileInfo& file, int pageCount, const QSet<uint>& badPages)
{
    onOwnThread([=](BadPdfMetricsImpl* m) { m->fileSaved(file, pageCount, badPages); });
}

void fileSavedAs(const QFileInfo& previous, const QFileInfo& file, int pageCount, const QSet<uint>& badPages)
{
    onOwnThread([=](BadPdfMetricsImpl* m) { m->fileSavedAs(previous, file, pageCount, badPages); });
}

void saveFailed(const QFileInfo& file, const QString& error)
{
    onOwnThread([=](BadPdfMetricsImpl* m) { m->saveFailed(file, error); });
}

void countFailedPageClick(const QFileInfo& file, int)
{
    onOwnThread([=](BadPdfMetricsImpl* m) { m->countFailedPageClick(file); });
}

} // namespace BadPdfMetrics
