/*
 * Turns Qt page sizes into display texts and offers them, and the two orientations, as flat list
 * models. The size texts share one path: pageSizeUnitText finds the unit word, sizeNumbers puts it
 * behind the numbers, and pageSizeText and PageSizesModel::data add the name. Names are translated
 * at each data call, but the size rows cache their unit word, which only retranslate fills.
 * Whoever owns a PageSizesModel therefore calls retranslate once after creating it and again after
 * a language change.
 */
#include "ui/models/pagesizesmodel.h"

#include <QCoreApplication>

#include <cmath>

namespace {


struct SizeRow {
    const char* name;
    QPageSize::PageSizeId id;
};

// The order is the one shown and the one indexOf searches. The AnsiA and AnsiB rows repeat the ids
// of Letter and Ledger, so they must stay below those, or indexOf would return them instead.
// QT_TRANSLATE_NOOP only marks a name for translation; data looks it up later in the same context.
const SizeRow SizeRows[] = {
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A0"), QPageSize::A0},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A1"), QPageSize::A1},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A2"), QPageSize::A2},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A3"), QPageSize::A3},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A4"), QPageSize::A4},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A5"), QPageSize::A5},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A6"), QPageSize::A6},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A7"), QPageSize::A7},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A8"), QPageSize::A8},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A9"), QPageSize::A9},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A10"), QPageSize::A10},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A3 Extra"), QPageSize::A3Extra},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A4 Small"), QPageSize::A4Small},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A4 Extra"), QPageSize::A4Extra},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A4 Plus"), QPageSize::A4Plus},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "A5 Extra"), QPageSize::A5Extra},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Letter"), QPageSize::Letter},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Ledger"), QPageSize::Ledger},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Legal"), QPageSize::Legal},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "ISO B3"), QPageSize::B3},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "ISO B4"), QPageSize::B4},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "ISO B5"), QPageSize::B5},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "ISO B6"), QPageSize::B6},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Jis B3"), QPageSize::JisB3},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Jis B4"), QPageSize::JisB4},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Jis B5"), QPageSize::JisB5},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Jis B6"), QPageSize::JisB6},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "C5E"), QPageSize::C5E},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Comm10E"), QPageSize::Comm10E},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "DLE"), QPageSize::DLE},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Folio"), QPageSize::Folio},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Tabloid"), QPageSize::Tabloid},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "Tabloid Extra"), QPageSize::TabloidExtra},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "AnsiA (Letter)"), QPageSize::Letter},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "AnsiB (Ledger)"), QPageSize::Ledger},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "AnsiC"), QPageSize::AnsiC},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "AnsiD"), QPageSize::AnsiD},
    {QT_TRANSLATE_NOOP("Enumerator_PageSize", "AnsiE"), QPageSize::AnsiE},
};

// Gives the untranslated text with the %n a plural lookup needs; pageSizeUnitText takes the number
// out again. A value outside these six units gives null.
const char* unitSourceText(QPageSize::Unit unit)
{
    switch (unit) {
    case QPageSize::Millimeter: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n mm");
    case QPageSize::Point: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n pt");
    case QPageSize::Inch: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n in");
    case QPageSize::Pica: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n picas");
    case QPageSize::Didot: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n didots");
    case QPageSize::Cicero: return QT_TRANSLATE_N_NOOP("Enumerator_Unit", "%n ciceros");
    }
    return nullptr;
}

QString number(qreal value)
{
    return QStringLiteral("%1").arg(value, 0, 'g', -1);
}

// "210×297 mm": the size in its own units with the unit text.
QString sizeNumbers(const QPageSize& pageSize, const QString& unit)
{
    // Definition size and definition units belong together: Letter gives 8.5 and 11 here, to go
    // with inches, not 612 and 792 points.
    const QSizeF size = pageSize.definitionSize();
    // The × sign is not ASCII, hence fromUtf8. One arg call with three texts fills the places in a
    // single pass, so a percent sign in the unit is not taken for another place.
    return QString::fromUtf8("%1×%2 %3").arg(number(size.width()), number(size.height()), unit);
}

bool validRow(const QModelIndex& index, int rows)
{
    return index.isValid() && index.row() >= 0 && index.row() < rows;
}

} // namespace

QString pageSizeUnitText(const QPageSize& pageSize)
{
    const char* source = unitSourceText(pageSize.definitionUnits());
    if (!source)
        return QString();
    // Plural forms follow the height; the number and the spaces go wherever the language put them.
    const int n = int(std::floor(pageSize.definitionSize().height()));
    // For A4, n is 297: the lookup gives "297 mm", removing the number leaves " mm", and removing
    // the spaces leaves "mm".
    QString text = QCoreApplication::translate("Enumerator_Unit", source, nullptr, n);
    text.remove(QString::number(n));
    text.remove(QLatin1Char(' '));
    return text;
}

QString pageSizeText(const QSizeF& pointSize)
{
    // The match allows small deviations and a turned page, and a matched size takes over the
    // standard's own units and numbers: 595×842 points become 210×297 mm, and so do 842×595.
    // Without a match the size stays in points.
    const QPageSize pageSize(pointSize, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch);
    QString text = sizeNumbers(pageSize, pageSizeUnitText(pageSize));
    const QString name = pageSize.name();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("Custom")))
        text = name + QStringLiteral(" (") + text + QLatin1Char(')');
    return text;
}

// ---- orientations ----

PageOrientationsModel::PageOrientationsModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_rows{{QPageLayout::Landscape, QT_TRANSLATE_NOOP("Enumerator_PageOrientation", "Landscape")},
             {QPageLayout::Portrait, QT_TRANSLATE_NOOP("Enumerator_PageOrientation", "Portrait")}}
{
    // Makes the type known by name at run time, which queued signal arguments of this type need.
    qRegisterMetaType<QPageLayout::Orientation>("QPageLayout::Orientation");
    setObjectName(QStringLiteral("PageOrientationsModel"));
}

int PageOrientationsModel::rowCount(const QModelIndex&) const
{
    return m_rows.size();
}

QVariant PageOrientationsModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_rows.size()))
        return QVariant();
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return QCoreApplication::translate("Enumerator_PageOrientation", row.text);
    case Qt::UserRole: return QVariant::fromValue(row.orientation);
    default: return QVariant();
    }
}

QModelIndex PageOrientationsModel::indexOf(QPageLayout::Orientation orientation) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).orientation == orientation)
            return index(i, 0);
    return QModelIndex();
}

// Nothing is cached in these rows, so the signal alone makes views fetch the new texts. An empty
// list has no last row to name, hence the check.
void PageOrientationsModel::retranslate()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0));
}

// ---- sizes ----

PageSizesModel::PageSizesModel(QObject* parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<QPageSize::PageSizeId>("QPageSize::PageSizeId");
    setObjectName(QStringLiteral("PageSizesModel"));
    m_rows.reserve(int(sizeof(SizeRows) / sizeof(SizeRows[0])));
    // The unit text starts empty, so before retranslate a row reads "A4|(210×297 )". The name
    // pointers refer to string literals and stay valid for the whole run.
    for (const SizeRow& row : SizeRows)
        m_rows.append({QPageSize(row.id), row.name, QString()});
}

int PageSizesModel::rowCount(const QModelIndex&) const
{
    return m_rows.size();
}

QVariant PageSizesModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_rows.size()))
        return QVariant();
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QCoreApplication::translate("Enumerator_PageSize", row.name) + textSeparator() + QLatin1Char('(')
               + sizeNumbers(row.pageSize, row.unitText) + QLatin1Char(')');
    case Qt::UserRole: return QVariant::fromValue(row.pageSize.id());
    default: return QVariant();
    }
}

QChar PageSizesModel::textSeparator()
{
    return QLatin1Char('|');
}

// A linear search that stops at the first hit. An id missing from the table, such as Executive,
// gives an invalid index.
QModelIndex PageSizesModel::indexOf(QPageSize::PageSizeId id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).pageSize.id() == id)
            return index(i, 0);
    return QModelIndex();
}

// The unit words are renewed before the signal, since views may call data while handling it.
// Unlike a model reset, dataChanged leaves the current row and the selection in place.
void PageSizesModel::retranslate()
{
    for (Row& row : m_rows)
        row.unitText = pageSizeUnitText(row.pageSize);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0));
}
