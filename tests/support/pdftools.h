#pragma once
// What other PDF programs read from a written file: the check that the file is good is theirs, not
// the engine's that wrote it.

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

namespace PdfTools {

// The letters of a text in their order: pdftotext marks right-to-left runs with embedding controls
// and guesses the spaces where the direction changes, so white space and those controls go.
inline QString letters(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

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

// The output of a tool, empty when it fails; its error output in *errors when given.
inline QByteArray toolOutput(const QString& program, const QStringList& args, QString* errors = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return ok ? p.readAllStandardOutput() : QByteArray();
}

// The whole file as qpdf writes it with every stream uncompressed: what anyone reading its bytes finds.
inline QByteArray uncompressed(const QString& path)
{
    return toolOutput(QStringLiteral("qpdf"),
                      {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, QStringLiteral("-")});
}

// The page count qpdf reads; -1 when it cannot.
inline int qpdfPageCount(const QString& path)
{
    bool ok = false;
    const int n = toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}).trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The page count poppler reads (pdfinfo); -1 when it cannot.
inline int popplerPageCount(const QString& path)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(toolOutput(QStringLiteral("pdfinfo"), {path})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// qpdf's outline, depth first: "title page" per item (page 1-based, 0 when it leads nowhere).
inline QStringList outline(const QString& path)
{
    const QByteArray json = toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path});
    QStringList items;
    std::function<void(const QJsonArray&)> walk = [&](const QJsonArray& list) {
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            items << QStringLiteral("%1 %2").arg(o.value(QLatin1String("title")).toString()).arg(o.value(QLatin1String("destpageposfrom1")).toInt());
            walk(o.value(QLatin1String("kids")).toArray());
        }
    };
    walk(QJsonDocument::fromJson(json).object().value(QLatin1String("outlines")).toArray());
    return items;
}

// Poppler's document information entries ("Title", "Keywords" ...), each as it reads it.
inline QMap<QString, QString> infoEntries(const QString& path)
{
    QMap<QString, QString> entries;
    const QString text = QString::fromUtf8(toolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path}));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            entries.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return entries;
}

// Poppler's named destinations: "name page" each, sorted.
inline QStringList namedDestinations(const QString& path)
{
    QStringList names;
    const QStringList lines = QString::fromUtf8(toolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-dests"), path})).split(QLatin1Char('\n'));
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s.*\"(.*)\"\\s*$"));
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            names << m.captured(2) + QLatin1Char(' ') + m.captured(1);
    }
    names.sort();
    return names;
}

} // namespace PdfTools
