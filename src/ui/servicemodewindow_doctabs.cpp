// The "DocProps" tab: the properties the engine keeps for the current document, read once per
// document change.

#include "ui/servicemodewindow_p.h"

#include "core/docwrapper.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>
#include <wyndesktopapp/widgets/wynwidget.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QVariant>

#include <string>

namespace {

// The rows before the named properties: identifiers, version, revisions, metadata, base URI, the
// modified flag, the save-options heading, six save options and the named-properties count.
constexpr int FixedRows = 17;

// Fills the two-column table from the top, one row per add(). m_row is both the next free row and
// the label in the vertical header, so labels count from 0: ID1 gets 0 and the first named
// property gets 17. The table is borrowed, and each refresh makes a new PropsRows to start at row
// 0 again.
class PropsRows {
public:
    explicit PropsRows(QTableWidget* table)
        : m_table(table)
    {
    }
    // The row must exist already: setItem() does not grow a table, so refreshDocProps() sets the
    // row count first. The table takes ownership of the new items. QVariant turns a bool into
    // "true" or "false" and a number into its digits.
    void add(const QString& name, const QVariant& value)
    {
        m_table->setVerticalHeaderItem(m_row, new QTableWidgetItem(QString::number(m_row)));
        m_table->setItem(m_row, 0, new QTableWidgetItem(name));
        m_table->setItem(m_row, 1, new QTableWidgetItem(value.toString()));
        ++m_row;
    }

private:
    QTableWidget* m_table;
    int m_row = 0;
};

} // namespace

QWidget* ServiceModeWindow::Private::createDocPropsTab()
{
    propertiesTable = new QTableWidget(0, 2, window);
    propertiesTable->setFrameShape(QFrame::NoFrame);
    propertiesTable->setHorizontalHeaderLabels({QStringLiteral("Prop"), QStringLiteral("Value")});
    propertiesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    propertiesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    WynWidget::setBackgroundColor(propertiesTable, Qt::white);
    return propertiesTable;
}

// Empties the table, then reads the engine's properties in a fixed order into numbered rows.
// createDocPropsTab() must have run, since this writes through propertiesTable. Without a
// document, or when the engine returns no properties, the table stays empty.
void ServiceModeWindow::Private::refreshDocProps()
{
    propertiesTable->setRowCount(0);
    DocWrapper* doc = window->hasValidDocWrapper() ? window->docWrapper() : nullptr;
    SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr;
    if (!document)
        return;
    // A getter that fails leaves the rows read before it.
    SX::guarded(QStringLiteral("ServiceModeWindow: document properties"), [&] {
        SX::PDF::IDocProperties* props = document->get_Properties();
        if (!props)
            return;
        const unsigned named = props->get_NamedPropertyCount();
        // The rows are made before the first value is read: with 3 named properties that is 17 + 3
        // = 20. Adding or dropping a fixed row below means changing FixedRows too. If a getter
        // fails midway, the rows after it stay blank.
        propertiesTable->setRowCount(FixedRows + int(named));
        PropsRows rows(propertiesTable);
        rows.add(QStringLiteral("ID1"), SX::toQString(props->get_ID1()));
        rows.add(QStringLiteral("ID2"), SX::toQString(props->get_ID2()));
        rows.add(QStringLiteral("FrmatVersion"), SX::toQString(props->get_FormatVersion()));
        rows.add(QStringLiteral("Linearized"), props->get_Linearized());
        rows.add(QStringLiteral("RevisionsCount"), props->get_RevisionsCount());
        rows.add(QStringLiteral("Revision"), props->get_CurrentRevision());
        rows.add(QStringLiteral("Metadata"), SX::toQString(props->get_Metadata()));
        rows.add(QStringLiteral("URIBase"), SX::toQString(props->get_BaseURI()));
        rows.add(QStringLiteral("Modified"), props->get_Modified());
        rows.add(QStringLiteral("SaveOptions"), QString());
        // May be null; the && in the six option rows then gives "false" instead of calling through
        // the pointer.
        SX::PDF::ISaveOptions* save = props->get_SaveOptions();
        rows.add(QStringLiteral("AutoUpdateID"), save && save->get_AutoUpdateID());
        rows.add(QStringLiteral("AutoUpdateMDate"), save && save->get_AutoUpdateMDate());
        rows.add(QStringLiteral("AutoUpdateMetadata"), save && save->get_AutoUpdateMetadata());
        rows.add(QStringLiteral("AutoDowngradeSecurity"), save && save->get_AutoDowngradeSecurity());
        rows.add(QStringLiteral("AutoResetModified"), save && save->get_AutoResetModified());
        rows.add(QStringLiteral("Linearized"), save && save->get_Linearized());
        rows.add(QStringLiteral("NamedProps:"), named);
        for (unsigned i = 0; i < named; ++i) {
            const QString name = SX::toQString(props->GetNamedPropertyName(i));
            // Keeps the wide characters alive while GetNamedProperty() uses the pointer from
            // c_str().
            const std::wstring key = name.toStdWString();
            rows.add(name, SX::toQString(props->GetNamedProperty(key.c_str())));
        }
    });
}
