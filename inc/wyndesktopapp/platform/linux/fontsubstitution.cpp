/*
 * Maps font families that may be missing to installed replacements, with each row's candidates in
 * order of preference. install hands Qt the family names only, so the weight that belongs to a
 * candidate has to be asked through weight. Lookups ignore case and try the asked family itself
 * before its row.
 */
#include "fontsubstitution.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace WynFontSubstitution {

namespace {

bool isInstalled(const QString& family)
{
    // Read once and kept for the run, so fonts added after the first call do not count as
    // installed.
    static const QStringList families = QFontDatabase().families();
    return families.contains(family, Qt::CaseInsensitive);
}

const Row* rowOf(const QString& family)
{
    for (const Row& row : table())
        if (row.family.compare(family, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

const Candidate* installedCandidate(const QString& family)
{
    const Row* row = rowOf(family);
    if (!row)
        return nullptr;
    for (const Candidate& candidate : row->candidates)
        if (isInstalled(candidate.family))
            return &candidate;
    return nullptr;
}

} // namespace

const QVector<Row>& table()
{
    static const QVector<Row> rows = {
        {QStringLiteral("Segoe UI"),
         {{QStringLiteral("Noto Sans"), QFont::Normal}, {QStringLiteral("DejaVu Sans"), QFont::Normal}}},
        {QStringLiteral("Segoe UI Light"),
         {{QStringLiteral("Noto Sans"), QFont::Light}, {QStringLiteral("DejaVu Sans"), QFont::Normal}}},
        {QStringLiteral("Segoe UI Semibold"),
         {{QStringLiteral("Noto Sans"), QFont::DemiBold}, {QStringLiteral("DejaVu Sans"), QFont::Bold}}},
        {QStringLiteral("Segoe UI Mono"),
         {{QStringLiteral("DejaVu Sans Mono"), QFont::Normal}, {QStringLiteral("Noto Sans Mono"), QFont::Normal}}},
        {QStringLiteral("Consolas"),
         {{QStringLiteral("DejaVu Sans Mono"), QFont::Normal}, {QStringLiteral("Noto Sans Mono"), QFont::Normal}}},
    };
    return rows;
}

void install()
{
    for (const Row& row : table()) {
        QStringList substitutes;
        for (const Candidate& candidate : row.candidates)
            substitutes << candidate.family;
        QFont::insertSubstitutions(row.family, substitutes);
    }
}

void ensureInstalled()
{
    // The static's initialiser runs install on the first call alone, and later calls find it done.
    static const bool done = (install(), true);
    Q_UNUSED(done);
}

// Empty when the family is not installed and has no row, or when none of its candidates is
// installed.
QString installedFamily(const QString& family)
{
    if (isInstalled(family))
        return family;
    const Candidate* candidate = installedCandidate(family);
    return candidate ? candidate->family : QString();
}

// For "Segoe UI Light" with only DejaVu Sans installed, the first candidate is passed over and the
// second gives Normal; with Noto Sans present the answer is Light.
int weight(const QString& family)
{
    if (isInstalled(family))
        return QFont::Normal;
    const Candidate* candidate = installedCandidate(family);
    return candidate ? candidate->weight : int(QFont::Normal);
}

} // namespace WynFontSubstitution
