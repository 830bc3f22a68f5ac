// The "DocFonts" tab: the fonts the engine reports for the current document, once for the whole
// document and once per page, read when the document changes and on "Reload".

#include "ui/servicemodewindow_fonts.h"
#include "ui/servicemodewindow_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxfontlists.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <wyndesktopapp/widgets/wynwidget.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string>

namespace {

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QString();
}

// 3 is 1 and 2 together, and 0 gives an empty cell. A code outside 0 to 3 is shown as its number,
// 4 as "4", instead of being dropped.
QString synthStyleText(int style)
{
    switch (style) {
    case 0: return QString();
    case 1: return QStringLiteral("Bold");
    case 2: return QStringLiteral("Italic");
    case 3: return QStringLiteral("BoldItalic");
    default: return QString::number(style);
    }
}

// What the engine's resolver answers for the name: "<family> (<weight>, <style>, <stretch>)".
QString systemFontText(const QString& psName)
{
    SX::IAppSettings* settings = SX::sdkAppSettings();
    if (!settings)
        return QString();
    // These start at 0 because GetSystemFont() reports them through pointers: a value the call
    // does not write then reads as 0, not as garbage.
    int weight = 0;
    int style = 0;
    int stretch = 0;
    const std::wstring name = psName.toStdWString();
    const QString family = SX::fromWChars(settings->GetSystemFont(name.c_str(), &weight, &style, &stretch));
    // No family means no answer, and the cell stays empty instead of reading " (0, 0, 0)".
    if (family.isEmpty())
        return QString();
    return QStringLiteral("%1 (%2, %3, %4)").arg(family).arg(weight).arg(style).arg(stretch);
}

// Views list in order of the engine until the user sorts them.
void setUpFontsView(QAbstractItemView* view)
{
    view->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    if (auto* frame = qobject_cast<QFrame*>(view))
        frame->setFrameShape(QFrame::NoFrame);
    WynWidget::setBackgroundColor(view, Qt::white);
    // With scrolling by item, one step would jump a whole column, and these columns grow as wide
    // as their longest text.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Brings a view back to no rows and the given titles, both when the view is built and at the start
// of each refresh. The cast picks the branch; a view of another class is left alone.
void resetColumns(QAbstractItemView* view, const QStringList& titles)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        tree->clear();
        tree->setColumnCount(titles.size());
        tree->setHeaderLabels(titles);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    } else if (auto* table = qobject_cast<QTableWidget*>(view)) {
        // clear() drops the header items with the cells but keeps the table's size, hence the
        // explicit row count of 0 and the titles set again afterwards.
        table->clear();
        table->setRowCount(0);
        table->setColumnCount(titles.size());
        table->setHorizontalHeaderLabels(titles);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
}

// Editing lets a developer select and copy a cell's text; nothing is written back.
void makeItemsEditable(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        // The iterator visits the page items and the font items under them. Tree items are created
        // without Qt::ItemIsEditable, so each one needs the flag added.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
    } else if (auto* table = qobject_cast<QTableWidget*>(view)) {
        // item() returns null for a cell that was not filled, so blank cells are skipped.
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QTableWidgetItem* item = table->item(row, column))
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

} // namespace

// The order is a contract with fontRowTexts(): title n describes cell n, and both refreshes place
// cells by position. A column added, removed or moved here needs the same change there.
QStringList fontColumnTitles()
{
    return {QStringLiteral("CFont::get_PSName"),
            QStringLiteral("Helper::raw_PsName"),
            QStringLiteral("CFont::GetLocalName"),
            QStringLiteral("CSettings::GetSystemFont"),
            QStringLiteral("Addr"),
            QStringLiteral("Embed"),
            QStringLiteral("Subset"),
            QStringLiteral("Symb"),
            QStringLiteral("SynthStyle"),
            QStringLiteral("Encoding"),
            QStringLiteral("EncExt"),
            QStringLiteral("Type"),
            QStringLiteral("Format"),
            QStringLiteral("CJK")};
}

// Fills the cells in the order of fontColumnTitles(). They are built as one list, so when a getter
// throws, the caller gets no partial row. index changes the first cell alone: for a font called
// Name, -1 gives "Name" and 0 gives "1: Name".
QStringList fontRowTexts(SX::PDF::IFont* font, int index)
{
    // Kept apart from the numbered first cell, because systemFontText() has to look up the bare
    // name.
    const QString psName = SX::toQString(font->get_PSName());
    return {index < 0 ? psName : QStringLiteral("%1: %2").arg(index + 1).arg(psName),
            SX::FontsHelper::raw_PsName(font),
            SX::toQString(font->GetLocalName()),
            systemFontText(psName),
            toHexString(quint64(quintptr(font))),
            flagText(font->get_Embedded()),
            flagText(font->get_Subset()),
            flagText(font->get_Symbolic()),
            synthStyleText(font->get_SynthStyle()),
            SX::toQString(font->get_EncodingName()),
            flagText(font->get_EncodingExt()),
            SX::Debug::fontTypeToString(font->get_FontType()),
            SX::Debug::fontFormatToString(font->get_FontFormat()),
            cjkCollectionName(font->get_CjkCollection())};
}

QString cjkCollectionName(int code)
{
    static const char* const names[] = {"None", "Adobe_Japan1", "Adobe_Japan2", "Adobe_Korea1", "Adobe_GB1", "Adobe_CNS1"};
    // The bound comes from the array, so a name appended there extends the range. Code 2 gives
    // "Adobe_Japan2"; 6 and -1 give "CjkUnknown(6)" and "CjkUnknown(-1)".
    if (code >= 0 && code < int(sizeof(names) / sizeof(names[0])))
        return QLatin1String(names[code]);
    return QStringLiteral("CjkUnknown(%1)").arg(code);
}

void GridTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Saving and restoring brings the old pen back before the base class paints, so the grid
    // colour does not leak into the cell. QRect's right edge is left + width - 1, which keeps both
    // lines inside the cell; a background filled by the base call covers them.
    painter->save();
    painter->setPen(QColor(229, 229, 229));
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
    QStyledItemDelegate::paint(painter, option, index);
}

// Builds both lists and the corner buttons that act on them. The two builders store docFontsTable
// and pageFontsTree, which the refreshes write to and reloadFonts() compares with the current
// sub-tab, so this has to run before any of those.
QWidget* ServiceModeWindow::Private::createDocFontsTab()
{
    fontsTabs = new QTabWidget(window);
    fontsTabs->addTab(createDocFontsTable(), QStringLiteral("Doc fonts"));
    fontsTabs->addTab(createPageFontsTree(), QStringLiteral("Page fonts"));

    auto* corner = new QWidget(fontsTabs);
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* apply = new QPushButton(QStringLiteral("Apply to selection"), corner);
    auto* reload = new QPushButton(QStringLiteral("Reload"), corner);
    layout->addWidget(apply);
    layout->addWidget(reload);
    fontsTabs->setCornerWidget(corner, Qt::TopRightCorner);
    // window is the context object, so the connections end with it. The lambdas hold a bare this,
    // which must stay valid as long as the buttons can be clicked.
    QObject::connect(reload, &QPushButton::clicked, window, [this] { reloadFonts(); });
    QObject::connect(apply, &QPushButton::clicked, window, [this] { showApplyFontDialog(); });
    fontsTabs->setCurrentIndex(0);
    return fontsTabs;
}

QTableWidget* ServiceModeWindow::Private::createDocFontsTable()
{
    docFontsTable = new QTableWidget(window);
    setUpFontsView(docFontsTable);
    docFontsTable->verticalHeader()->setDefaultSectionSize(20);
    docFontsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Column -1 means no sort column. It is set before sorting is switched on, because
    // setSortingEnabled(true) sorts at once by the current indicator and would disturb the
    // engine's order.
    docFontsTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Without a document the lists show their columns only, before any document notification.
    resetColumns(docFontsTable, fontColumnTitles());
    docFontsTable->setSortingEnabled(true);
    return docFontsTable;
}

QTreeWidget* ServiceModeWindow::Private::createPageFontsTree()
{
    pageFontsTree = new QTreeWidget(window);
    setUpFontsView(pageFontsTree);
    // A view does not own its delegate, so the tree is made the delegate's parent and deletes it.
    pageFontsTree->setItemDelegate(new GridTreeDelegate(pageFontsTree));
    pageFontsTree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    resetColumns(pageFontsTree, fontColumnTitles());
    pageFontsTree->setSortingEnabled(true);
    return pageFontsTree;
}

void ServiceModeWindow::Private::reloadFonts()
{
    // The list that is not shown keeps the rows of its last refresh.
    if (fontsTabs->currentWidget() == docFontsTable)
        refreshDocFonts();
    else if (fontsTabs->currentWidget() == pageFontsTree)
        refreshPageFonts();
}

// Rebuilds the document list: titles, one row per font, edit flags, then sorting. Switching
// sorting back on orders the new rows by the header's current sort column, if there is one.
void ServiceModeWindow::Private::refreshDocFonts()
{
    // Rows filled while sorting is on would move as they are filled.
    docFontsTable->setSortingEnabled(false);
    resetColumns(docFontsTable, fontColumnTitles());
    DocWrapper* doc = window->hasValidDocWrapper() ? window->docWrapper() : nullptr;
    const SX::ObjPtr<SX::PDF::IFontList> fonts = doc ? SX::Utils::getDocFonts(doc->sxPdfDocument(), true) : nullptr;
    bool complete = true;
    if (fonts) {
        complete = SX::guarded(QStringLiteral("SX::Utils::getDocFonts()"), [&] {
            const unsigned count = fonts->get_Count();
            // setItem() ignores rows that do not exist, so the table gets its full size first.
            docFontsTable->setRowCount(int(count));
            for (unsigned i = 0; i < count; ++i) {
                const SX::ObjPtr<SX::PDF::IFont> font(fonts->Item(i));
                // Built in full before any cell is set: a font whose getter throws leaves its own
                // row blank, and the rows after it too.
                const QStringList texts = fontRowTexts(font, -1);
                for (int column = 0; column < texts.size(); ++column)
                    docFontsTable->setItem(int(i), column, new QTableWidgetItem(texts.at(column)));
                docFontsTable->setVerticalHeaderItem(int(i), new QTableWidgetItem(QString::number(i + 1)));
            }
        });
    }
    // After a failure the rows read so far stay as they are, not editable.
    if (complete)
        makeItemsEditable(docFontsTable);
    docFontsTable->setSortingEnabled(true);
}

// Builds one top-level item per page, with the page's fonts as children, outside the tree, and
// inserts the pages together at the end. With no document, or when the page count cannot be read,
// count is 0 and the tree shows its titles alone.
void ServiceModeWindow::Private::refreshPageFonts()
{
    pageFontsTree->setSortingEnabled(false);
    resetColumns(pageFontsTree, fontColumnTitles());
    DocWrapper* doc = window->hasValidDocWrapper() ? window->docWrapper() : nullptr;
    SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr;
    SX::PDF::IPages* pages = document ? SX::Utils::getSxPages(document) : nullptr;
    const unsigned count = pages ? SX::guarded(QStringLiteral("sxPages->get_Count()"), [pages] { return pages->get_Count(); }, 0u) : 0u;
    QList<QTreeWidgetItem*> items;
    for (unsigned b = 0; b < count; ++b) {
        const SX::ObjPtr<SX::PDF::IPage> page = SX::Utils::getSxPage(document, b);
        const SX::ObjPtr<SX::PDF::IFontList> fonts = SX::Utils::getPageFonts(page, true);
        auto* item = new QTreeWidgetItem;
        items << item;
        // A page without a font list still gets an item, so item b remains page b until the user
        // sorts.
        if (!fonts) {
            item->setText(0, QStringLiteral("Page %1 - sxFonts is null").arg(b + 1));
            continue;
        }
        // One guard per page: an engine failure ends this page's loop, keeps the fonts added so
        // far and lets the next page go on. b counts from 0, so b = 0 with two fonts reads "Page 1
        // - (2 fonts)".
        SX::guarded(QStringLiteral("SX::Utils::getPageFonts(page: %1)").arg(b), [&] {
            const unsigned fontCount = fonts->get_Count();
            item->setText(0, QStringLiteral("Page %1 - (%2 fonts)").arg(b + 1).arg(fontCount));
            for (unsigned f = 0; f < fontCount; ++f) {
                const SX::ObjPtr<SX::PDF::IFont> font(fonts->Item(f));
                // The constructor attaches the new row to item, which then owns it.
                new QTreeWidgetItem(item, fontRowTexts(font, int(f)));
            }
        });
    }
    // Insertion comes first because the edit flags are set by walking the tree and expandAll()
    // works on what the tree holds. Cells compare as text, so an ascending sort on the first
    // column puts "Page 10" ahead of "Page 2".
    pageFontsTree->insertTopLevelItems(0, items);
    makeItemsEditable(pageFontsTree);
    pageFontsTree->expandAll();
    pageFontsTree->setSortingEnabled(true);
}
