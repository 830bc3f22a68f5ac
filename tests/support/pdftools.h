#pragma once
// What other PDF programs read from a written file: the check that the file is good is theirs, not
// the engine's that wrote it.

#include <QChar>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace PdfTools {

// The text of each page, in order; empty when pdftotext cannot read the file.
inline QStringList pageTexts(const QString& path, const QString& password = QString())
{
    QProcess p;
    QStringList args;
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    p.start(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.trimmed();
    return pages;
}

// qpdf's account of the protection, given a password; empty when qpdf refuses the file.
inline QString encryption(const QString& path, const QString& password)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--password=") + password, QStringLiteral("--show-encryption"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// qpdf finds the file sound when opened with the password.
inline bool qpdfChecks(const QString& path, const QString& password)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--password=") + password, QStringLiteral("--check"), path});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace PdfTools
