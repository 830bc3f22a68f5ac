#pragma once
// What other PDF programs read from a written file: the check that the file is good is theirs, not
// the engine's that wrote it.

#include <QChar>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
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

// pdffonts' lines of the fonts of one page (1-based), keyed by font name; empty when pdffonts
// cannot read the file.
inline QMap<QString, QString> pageFonts(const QString& path, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), path});
    QMap<QString, QString> fonts;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return fonts;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2))
        if (!line.trimmed().isEmpty())
            fonts.insert(line.section(QLatin1Char(' '), 0, 0), line);
    return fonts;
}

// "emb" and "sub" of a pdffonts line.
inline bool embeddedSubset(const QString& line, bool* subset)
{
    const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // name type [type words] encoding emb sub uni object ID: the three flags sit before the object number.
    const int n = cols.size();
    if (n < 6)
        return false;
    *subset = cols.at(n - 4) == QLatin1String("yes");
    return cols.at(n - 5) == QLatin1String("yes");
}

// The line of the subset of a font ("ABCDEF+" and its name) among pageFonts' lines; empty when none.
inline QString subsetLine(const QMap<QString, QString>& fonts, const QString& name)
{
    const QRegularExpression subset(QStringLiteral("^[A-Z]{6}\\+") + QRegularExpression::escape(name) + "$");
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it)
        if (subset.match(it.key()).hasMatch())
            return it.value();
    return QString();
}

} // namespace PdfTools
