// The service window's views of the current document: the model views and the undo view, the
// engine's document properties, the fonts of the document and of each page, and the dialog that
// writes a catalogue font into the selected page text.

#include "application.h"
#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/bookmarksmodel.h"
#include "core/models/pagesmodel.h"
#include "core/toolmodesprovider.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"
#include "ui/servicemodewindow.h"
#include "ui/servicemodewindow_fonts.h"
#include "ui/ui.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "wynuitest.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndialog.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynspinbox.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QUndoStack>
#include <QUndoView>
#include <QtTest>

namespace {

// Positions of the tabs in the service window's tab widget. The accessors below pass them to
// widget() and cast the result, so a tab inserted or moved in the window makes those casts return
// null or find the wrong view until these numbers follow.
enum Tab { DocFonts = 4, DocUndoStack = 5, DocProps = 6, DocPages = 7, DocAnnots = 8, DocBookmarks = 9 };

// Three pages; only the second uses fonts: Helvetica and one no system has.
QByteArray fontsOnSecondPage()
{
    PdfBuild::Builder b;
    // The page tree and the pages refer to each other: a page names its /Parent, the tree lists
    // its /Kids. Reserving the numbers first lets the pages be written before the tree, whose body
    // is set after the loop.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    // Neither font carries a font program. Only this one names an encoding, which is why
    // fontLists() expects "WinAnsiEncoding" for it and "Builtin" for the other.
    const int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int unknown = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFace >>");
    QByteArray kids;
    for (int i = 0; i < 3; ++i) {
        // Index 1 is page 2. The other pages get an empty content stream and no /Resources, which
        // gives the font counts 0, 2, 0 in the page list.
        const bool fonts = i == 1;
        const int content = b.addStream(QByteArray(), fonts ? "BT /F1 12 Tf 20 50 Td (one) Tj /F2 12 Tf (two) Tj ET" : "");
        const QByteArray resources =
            fonts ? " /Resources << /Font << /F1 " + PdfBuild::ref(helvetica) + " /F2 " + PdfBuild::ref(unknown) + " >> >>"
                  : QByteArray();
        kids += PdfBuild::ref(b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                                    PdfBuild::ref(content) + resources + " >>")) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Two lines of text (two text objects) and a small image, in that order.
QByteArray textAndImage()
{
    PdfBuild::Page page;
    page.mediaBox = "0 0 300 200";
    // The order fixes the object indexes the tests select by: 0 and 1 are the text lines, 2 is the
    // image. The inline image is 2 by 2 at 8 bits of grey, so exactly four bytes must stand
    // between ID and EI. The space after the last byte also ends its hex escape; without it the E
    // would be read as another hex digit.
    page.content = "BT /F1 14 Tf 20 150 Td (First line) Tj ET\nBT /F1 14 Tf 20 100 Td (Second line) Tj ET\n"
                   "q 40 0 0 40 200 20 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\x80\x10 EI Q\n";
    return PdfBuild::document({page});
}

// A cell without an item gives an empty string, so the list has one entry per column and an index
// into it is the column number.
QStringList rowTexts(QTableWidget* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Unlike rowTexts(), this needs a header item in each column, since the item is used without a
// null check.
QStringList headerTexts(QTableWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << table->horizontalHeaderItem(column)->text();
    return texts;
}

// Searches all descendants and returns the first exact match, or null. Where a caption can occur
// more than once, pass the nearest container, as the callers do with the corner widget.
QPushButton* pushButton(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The same search for the application's own button class, which findChildren<QPushButton*>() is
// not relied on to find. The dialog test passes a group box to get the "Apply" of that group.
WynButton* wynButton(QWidget* parent, const QString& text)
{
    for (WynButton* button : parent->findChildren<WynButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// All tests share one application. Documents are closed after each test but the service window
// stays open, so whatever a test changes in the window, such as the fonts sub-tab, has to be put
// back by that test.
class TestServiceModeDocTabs : public QObject {
    Q_OBJECT

public:
    explicit TestServiceModeDocTabs(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    // Qt Test calls the private slots in the order of declaration. initTestCase() runs once before
    // them and cleanup() after each one, also after each data row and after a failed check. A slot
    // ending in _data supplies the rows for the slot of the same name.
    void initTestCase();
    void cleanup();

    void withoutDocument();
    void modelViewsFollowTheDocument();
    void propertyRows();
    void fontLists();
    void cjkNames_data();
    void cjkNames();
    void reloadReadsTheShownList_data();
    void reloadReadsTheShownList();
    void fontsSubTabIsRemembered();

    void applyFontRefusals_data();
    void applyFontRefusals();
    void applyFontToText();
    void applyFontDialogIsKept();

private:
    Application* app() const { return Application::instance(); }
    Ui* ui() const { return qobject_cast<Ui*>(WynUi::instance()); }
    // Looked up anew on each call, because fontsSubTabIsRemembered() destroys the window and opens
    // another. The accessors built on this one need openService() to have run first.
    ServiceModeWindow* service() const { return ui()->serviceModeWindow(); }
    QTabWidget* fontsTabs() const { return qobject_cast<QTabWidget*>(service()->tabs()->widget(DocFonts)); }
    QTableWidget* docFonts() const { return qobject_cast<QTableWidget*>(fontsTabs()->widget(0)); }
    QTreeWidget* pageFonts() const { return qobject_cast<QTreeWidget*>(fontsTabs()->widget(1)); }
    QTableWidget* props() const { return qobject_cast<QTableWidget*>(service()->tabs()->widget(DocProps)); }
    void openService();
    DocWrapper* open(AppFixture::Sample sample);
    DocWrapper* openFile(const QString& name, const QByteArray& data);
    // Selects content objects of page 1 (by their index) in the page-content tool.
    void selectContent(DocWrapper* doc, const QList<int>& objects);

    QString m_dataDir;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
};

// The order matters: the test engine and settings go in before init(), and the main window is
// checked only after the signal that normally follows the splash screen has been raised by hand.
void TestServiceModeDocTabs::initTestCase()
{
    qRegisterMetaType<Enums::ActionType>();
    useTestEngineAndSettings(m_dataDir);
    QVERIFY(app()->init());
    emit app()->splashDestroyed();
    QVERIFY(ui()->mainWindow());
    app()->setMaintenanceModeState(true);
}

// Clears the current document before closing any, so the views let go of its models first.
// applyFontToText() also calls this in mid-test; the later automatic call then handles only what
// was opened since.
void TestServiceModeDocTabs::cleanup()
{
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
}

// Triggers the same action the user would, then waits until the window exists and is visible. With
// the window already open from an earlier test, the wait ends at once.
void TestServiceModeDocTabs::openService()
{
    app()->actionsProvider()->triggerAction(Enums::Settings_ShowServiceWindow);
    QCoreApplication::processEvents();
    QTRY_VERIFY(service() && service()->isVisible());
}

// Returns null when the sample has no path, so callers check the result before using it. Events
// are processed once so that queued reactions to the new document can run.
DocWrapper* TestServiceModeDocTabs::open(AppFixture::Sample sample)
{
    const QString path = m_samples.path(sample);
    DocWrapper* doc = path.isEmpty() ? nullptr : openCurrentDocument(path);
    QCoreApplication::processEvents();
    return doc;
}

// Writes the bytes to a new folder among the samples and opens the result as the current document.
// Returns null if the file can't be written.
DocWrapper* TestServiceModeDocTabs::openFile(const QString& name, const QByteArray& data)
{
    const QString path = m_samples.newFolder(QStringLiteral("files")) + QLatin1Char('/') + name;
    if (!PdfBuild::write(path, data))
        return nullptr;
    DocWrapper* doc = openCurrentDocument(path);
    QCoreApplication::processEvents();
    return doc;
}

void TestServiceModeDocTabs::selectContent(DocWrapper* doc, const QList<int>& objects)
{
    ToolModesProvider* tools = doc->toolModesProvider();
    tools->setCurrentToolType(Enums::ToolType::ContentSelectTool);
    // The tool may not offer its page-content state immediately after the switch, so nothing below
    // may use the tool before this wait succeeds.
    QTRY_VERIFY(tools->currentTool() && tools->currentTool()->sxToolStatePageContent());
    AbstractToolMode* tool = tools->currentTool();
    // Pages count from 0 here, so this is page 1, the same page sxRichContent() is asked for
    // below.
    tool->ensureSxToolPage(0);
    SX::Viewer::IToolStatePageContent* state = tool->sxToolStatePageContent();
    const SX::ObjPtr<SX::Content::IRichContent> content(doc->sxRichContent(0, "test"));
    QVERIFY(content);
    state->ClearSelection(false);
    for (int index : objects) {
        // The selection takes an object's trunk, not the object. Indexes follow the order of the
        // page content: with textAndImage(), {0, 1} selects both lines and {2} the image.
        const SX::ObjPtr<SX::Content::IObjectTrunk> trunk(content->get_Objects()->Item(unsigned(index))->GetTrunk());
        state->SetObjectSel(trunk, true, true);
    }
    // Waits until the provider's cached state is the one just filled, so that a caller which
    // applies a font next does not run against an earlier state.
    QTRY_COMPARE(tools->cachedSxToolState(), static_cast<SX::Viewer::IToolState*>(state));
    QCOMPARE(state->get_SelectionCount(), unsigned(objects.size()));
}

// Without a document every view is empty and the lists show only their column headers.
void TestServiceModeDocTabs::withoutDocument()
{
    openService();
    QTabWidget* fonts = fontsTabs();
    QVERIFY(fonts);
    QCOMPARE(fonts->count(), 2);
    QCOMPARE(fonts->tabText(0), QStringLiteral("Doc fonts"));
    QCOMPARE(fonts->tabText(1), QStringLiteral("Page fonts"));
    QCOMPARE(fonts->currentIndex(), 0);
    QWidget* corner = fonts->cornerWidget(Qt::TopRightCorner);
    // Both buttons sit in the corner of the fonts tabs, outside the two pages, so they are shared
    // by "Doc fonts" and "Page fonts".
    QVERIFY(corner && pushButton(corner, QStringLiteral("Apply to selection")) && pushButton(corner, QStringLiteral("Reload")));

    QCOMPARE(headerTexts(docFonts()), fontColumnTitles());
    QCOMPARE(docFonts()->rowCount(), 0);
    QCOMPARE(pageFonts()->topLevelItemCount(), 0);
    QCOMPARE(pageFonts()->columnCount(), 14);
    QCOMPARE(props()->rowCount(), 0);
    QCOMPARE(props()->columnCount(), 2);
    // The undo view always exists; without a document it simply has no stack. The three views
    // below likewise exist without a model.
    QVERIFY(!qobject_cast<QUndoView*>(service()->tabs()->widget(DocUndoStack))->stack());
    for (int tab : {DocPages, DocAnnots, DocBookmarks})
        QVERIFY2(!qobject_cast<QAbstractItemView*>(service()->tabs()->widget(tab))->model(), qPrintable(QString::number(tab)));
}

// The views show the current document's own models and undo stack, and change with the document.
void TestServiceModeDocTabs::modelViewsFollowTheDocument()
{
    openService();
    DocWrapper* outline = open(AppFixture::Sample::Outline);
    DocWrapper* annots = open(AppFixture::Sample::Annotations);
    QVERIFY(outline && annots);
    auto* undoView = qobject_cast<QUndoView*>(service()->tabs()->widget(DocUndoStack));
    auto* pages = qobject_cast<QListView*>(service()->tabs()->widget(DocPages));
    auto* annotsView = qobject_cast<QTreeView*>(service()->tabs()->widget(DocAnnots));
    auto* bookmarks = qobject_cast<QTreeView*>(service()->tabs()->widget(DocBookmarks));
    // The second document opened is current at the start, so each step is a real change: to the
    // outline file, to the annotations file and back. The return checks that a view drops a newer
    // model for an older one, and leaves the outline file current for the counts below.
    for (DocWrapper* doc : {outline, annots, outline}) {
        app()->setCurrentDocWrapper(doc);
        // Only the first comparison waits. Once the pages view has changed, the other views must
        // have changed too. The cast is needed because QCOMPARE wants both sides to have the same
        // type.
        QTRY_COMPARE(pages->model(), static_cast<QAbstractItemModel*>(doc->pagesModel()));
        QCOMPARE(undoView->stack(), doc->qUndoStack());
        QCOMPARE(annotsView->model(), doc->annotsModel());
        QCOMPARE(bookmarks->model(), static_cast<QAbstractItemModel*>(doc->bookmarksModel()));
    }
    QCOMPARE(pages->model()->rowCount(), 3);
    QVERIFY(bookmarks->model()->rowCount() > 0);
    app()->setCurrentDocWrapper(annots);
    QTRY_COMPARE(annotsView->model(), annots->annotsModel());
    QVERIFY(annotsView->model()->rowCount() > 0);
    app()->setCurrentDocWrapper(nullptr);
    // Waits for the pages view to lose its model; by then the property and font tables must be
    // empty as well.
    QTRY_VERIFY(!pages->model());
    QCOMPARE(props()->rowCount(), 0);
    QCOMPARE(docFonts()->rowCount(), 0);
}

// Seventeen rows and one per named property, read again at each change of document.
void TestServiceModeDocTabs::propertyRows()
{
    openService();
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    QTRY_COMPARE(props()->rowCount(), 17);
    QStringList names;
    for (int row = 0; row < props()->rowCount(); ++row) {
        names << props()->item(row, 0)->text();
        QCOMPARE(props()->verticalHeaderItem(row)->text(), QString::number(row));
    }
    // The captions are compared exactly as the window shows them. "Linearized" stands at rows 3
    // and 15, so the checks below address rows by number, not by name.
    QCOMPARE(names, QStringList({"ID1", "ID2", "FrmatVersion", "Linearized", "RevisionsCount", "Revision", "Metadata",
                                 "URIBase", "Modified", "SaveOptions", "AutoUpdateID", "AutoUpdateMDate",
                                 "AutoUpdateMetadata", "AutoDowngradeSecurity", "AutoResetModified", "Linearized",
                                 "NamedProps:"}));
    // Row 16 is the heading of the named properties and its value is their count; the properties
    // themselves would start at row 17.
    QCOMPARE(props()->item(16, 1)->text(), QStringLiteral("0"));
    QCOMPARE(props()->item(9, 1)->text(), QString());
    for (int row : {3, 8, 10, 11, 12, 13, 14, 15})
        QVERIFY2(QStringList({"true", "false"}).contains(props()->item(row, 1)->text()), qPrintable(names.at(row)));
    SX::PDF::IDocProperties* engineProps = doc->sxPdfDocument()->get_Properties();
    QCOMPARE(props()->item(2, 1)->text(), SX::toQString(engineProps->get_FormatVersion()));

    // A snapshot: a new named property shows after the next change of document.
    engineProps->SetNamedProperty(L"Reviewer", L"Dana");
    QCOMPARE(props()->rowCount(), 17);
    // Going through no document and back supplies the change that makes the table read again. The
    // result is 17 + 1 = 18 rows, a count of 1 in row 16 and the new pair in row 17.
    app()->setCurrentDocWrapper(nullptr);
    app()->setCurrentDocWrapper(doc);
    QTRY_COMPARE(props()->rowCount(), 18);
    QCOMPARE(props()->item(16, 1)->text(), QStringLiteral("1"));
    QCOMPARE(rowTexts(props(), 17), QStringList({"Reviewer", "Dana"}));
}

// The document's fonts once each, and per page in page order with each font numbered in its page.
void TestServiceModeDocTabs::fontLists()
{
    openService();
    DocWrapper* doc = openFile(QStringLiteral("fonts.pdf"), fontsOnSecondPage());
    QVERIFY(doc);
    QTRY_COMPARE(docFonts()->rowCount(), 2);
    QStringList names;
    for (int row = 0; row < 2; ++row) {
        const QStringList texts = rowTexts(docFonts(), row);
        names << texts.at(0);
        // Font rows are numbered from 1, whereas the property rows above are numbered from 0.
        QCOMPARE(docFonts()->verticalHeaderItem(row)->text(), QString::number(row + 1));
        QCOMPARE(texts.at(1), texts.at(0));
        // Column 4 is a hexadecimal number with at least four lower-case digits: 0x001a passes,
        // 0x1a and 0x001A do not.
        QVERIFY2(QRegularExpression(QStringLiteral("^0x[0-9a-f]{4,}$")).match(texts.at(4)).hasMatch(), qPrintable(texts.at(4)));
        // Columns 5 to 7 stay empty for these fonts, which are not embedded. applyFontToText()
        // expects "true" in column 5 for an embedded one.
        QCOMPARE(texts.mid(5, 3), QStringList({"", "", ""}));
        QCOMPARE(texts.at(11), QStringLiteral("FontType1"));
        QCOMPARE(texts.at(12), QStringLiteral("FontFormatUndefined"));
        QCOMPARE(texts.at(13), QStringLiteral("None"));
        QVERIFY(docFonts()->item(row, 0)->flags() & Qt::ItemIsEditable);
    }
    QCOMPARE(names, QStringList({"Helvetica", "NoSuchFace"}));
    // What the resolver finds for Helvetica depends on the fonts of the system, so column 3 is
    // checked only when column 2 names a family. A matching text has the form "Family (400, 0,
    // 5)".
    const QStringList helvetica = rowTexts(docFonts(), 0);
    const QStringList unknown = rowTexts(docFonts(), 1);
    QCOMPARE(helvetica.at(9), QStringLiteral("WinAnsiEncoding"));
    QCOMPARE(unknown.at(9), QStringLiteral("Builtin"));
    // The resolver's family with the face's weight, style and stretch; nothing for a face it does not know.
    if (!helvetica.at(2).isEmpty())
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(helvetica.at(2)) + " \\(\\d{3}, \\d, \\d\\)$")
                     .match(helvetica.at(3)).hasMatch(),
                 qPrintable(helvetica.at(3)));
    // The made-up face resolves to nothing on any system, so this check needs no condition.
    QCOMPARE(unknown.at(2), QString());
    QCOMPARE(unknown.at(3), QString());

    QTreeWidget* tree = pageFonts();
    QCOMPARE(tree->topLevelItemCount(), 3);
    const QStringList counts = {"Page 1 - (0 fonts)", "Page 2 - (2 fonts)", "Page 3 - (0 fonts)"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tree->topLevelItem(i)->text(0), counts.at(i));
        QVERIFY(tree->topLevelItem(i)->isExpanded());
    }
    QTreeWidgetItem* second = tree->topLevelItem(1);
    QCOMPARE(second->childCount(), 2);
    // The number is the font's place within its page, starting at 1, and not its row in the
    // document's list.
    QCOMPARE(second->child(0)->text(0), QStringLiteral("1: Helvetica"));
    QCOMPARE(second->child(1)->text(0), QStringLiteral("2: NoSuchFace"));
    QVERIFY(second->child(1)->flags() & Qt::ItemIsEditable);
    QVERIFY(dynamic_cast<GridTreeDelegate*>(tree->itemDelegate()));
}

void TestServiceModeDocTabs::cjkNames_data()
{
    // The rows cover 0, both ends of the named range 1 to 5, and a value beyond each side. An
    // unnamed code keeps its number in the text, so 7 gives "CjkUnknown(7)".
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << 0 << "None";
    QTest::newRow("first") << 1 << "Adobe_Japan1";
    QTest::newRow("last") << 5 << "Adobe_CNS1";
    QTest::newRow("unknown") << 7 << "CjkUnknown(7)";
    QTest::newRow("negative") << -1 << "CjkUnknown(-1)";
}

void TestServiceModeDocTabs::cjkNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(cjkCollectionName(code), name);
}

// "Reload" reads again only the list shown; the other keeps what it had.
void TestServiceModeDocTabs::reloadReadsTheShownList_data()
{
    QTest::addColumn<int>("shown");
    QTest::newRow("Doc fonts shown") << 0;
    QTest::newRow("Page fonts shown") << 1;
}

void TestServiceModeDocTabs::reloadReadsTheShownList()
{
    QFETCH(int, shown);
    openService();
    QVERIFY(open(AppFixture::Sample::Plain));
    QTRY_COMPARE(docFonts()->rowCount(), 1);
    // Marks in both lists, as a developer's edits of the cells would leave them.
    docFonts()->item(0, 0)->setText(QStringLiteral("edited"));
    pageFonts()->topLevelItem(0)->setText(0, QStringLiteral("edited"));
    // The button acts on the sub-tab that is current when it is clicked, so the tab is chosen
    // first.
    fontsTabs()->setCurrentIndex(shown);
    pushButton(fontsTabs()->cornerWidget(Qt::TopRightCorner), QStringLiteral("Reload"))->click();
    const bool docEdited = docFonts()->item(0, 0)->text() == QLatin1String("edited");
    const bool pageEdited = pageFonts()->topLevelItem(0)->text(0) == QLatin1String("edited");
    // The edited text survives only in the list that was not shown. With shown = 0 the document
    // list is read again (docEdited false) and the page list keeps its mark (pageEdited true).
    QCOMPARE(docEdited, shown != 0);
    QCOMPARE(pageEdited, shown != 1);
    if (shown == 0)
        QCOMPARE(docFonts()->item(0, 0)->text(), QStringLiteral("Helvetica"));
    else
        QCOMPARE(pageFonts()->topLevelItem(0)->text(0), QStringLiteral("Page 1 - (1 fonts)"));
    // The window outlives this test and the sub-tab is remembered, so later rows and tests would
    // otherwise start on the other list.
    fontsTabs()->setCurrentIndex(0);
}

// The next window opens on the fonts sub-tab the last one showed.
void TestServiceModeDocTabs::fontsSubTabIsRemembered()
{
    openService();
    fontsTabs()->setCurrentIndex(1);
    // Closing the main window takes the service window with it. Its deletion may be deferred, so
    // the pending deletes are run before checking that it is gone.
    ui()->onMainWindowClosed();
    flushDeletes();
    QVERIFY(!service());
    QCOMPARE(SettingsProvider::instance()->value(QStringLiteral("ServiceModeWindow_LastFontsTab")).toInt(), 1);
    openService();
    QCOMPARE(fontsTabs()->currentIndex(), 1);
    fontsTabs()->setCurrentIndex(0);
}

// Anything but one selected text object of a document is refused with a message; nothing changes.
void TestServiceModeDocTabs::applyFontRefusals_data()
{
    // The indexes are those of textAndImage(). An empty selection skips selectContent()
    // altogether, and "no document" opens nothing.
    QTest::addColumn<bool>("document");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QString>("message");
    QTest::newRow("no document") << false << QList<int>() << "Need a document";
    QTest::newRow("nothing selected") << true << QList<int>() << "Select text object";
    QTest::newRow("two text objects") << true << QList<int>({0, 1}) << "Select text object";
    QTest::newRow("an image") << true << QList<int>({2}) << "Select text object";
}

void TestServiceModeDocTabs::applyFontRefusals()
{
    QFETCH(bool, document);
    QFETCH(QList<int>, selection);
    QFETCH(QString, message);
    openService();
    if (document) {
        DocWrapper* doc = openFile(QStringLiteral("text.pdf"), textAndImage());
        QVERIFY(doc);
        if (!selection.isEmpty())
            selectContent(doc, selection);
    }
    // Must exist before the call: it answers the message box and records it, so the test does not
    // wait for a user.
    BoxAnswers answers([](WynMessageBox*) { return 2; });
    // A default font is enough here, because the document and the selection are checked before the
    // font matters.
    applyFontToSelection(service(), SX::FontsHelper::FontInfo());
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.at(0).text, message);
}

// "Cancel" leaves the text as it was; "Apply" gives it the font, past the undo stack, and the
// saved file carries the font embedded.
void TestServiceModeDocTabs::applyFontToText()
{
    openService();
    const SX::FontsHelper::FontInfo dejaVu = SX::sdkFontsHelper()->fontInfoFromPsName(QStringLiteral("DejaVuSans"));
    if (!dejaVu.isValid())
        QSKIP("needs the DejaVu Sans font installed");
    DocWrapper* doc = openFile(QStringLiteral("apply.pdf"), textAndImage());
    QVERIFY(doc);
    selectContent(doc, {1});
    const SX::ObjPtr<SX::Content::IRichContent> content(doc->sxRichContent(0, "test"));
    // The cast is unchecked and relies on object 1 being a text line. The pointer is taken from
    // content, which has to stay alive while the text is used.
    auto* text = static_cast<SX::Content::IRichText*>(content->get_Objects()->Item(1));
    // Reads the style anew on each call, so it shows the font the text has at that moment.
    auto fontOfText = [&] { return SX::sdkFontsHelper()->fontInfoFromTextStyle(text->GetStyle(0)).psName; };
    const QString before = fontOfText();
    QVERIFY(before != dejaVu.psName);
    const int undoSteps = doc->qUndoStack()->count();

    // 1 is "Cancel" and 2 is "Apply". Cancel has to come first, while the text still has its old
    // font; after an Apply, an unchanged font would prove nothing.
    for (int answer : {1, 2}) {
        BoxAnswers answers([answer](WynMessageBox*) { return answer; });
        applyFontToSelection(service(), dejaVu);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.at(0).title, QStringLiteral("Apply to selection?"));
        QCOMPARE(answers.boxes.at(0).text, dejaVu.toString());
        QCOMPARE(fontOfText(), answer == 1 ? before : dejaVu.psName);
        QCOMPARE(doc->qUndoStack()->count(), undoSteps);
    }

    const QString saved = m_samples.newFolder(QStringLiteral("saved")) + QStringLiteral("/applied.pdf");
    QCOMPARE(doc->saveAs(saved), DocWrapper::SaveResult::Saved);
    // Closes the document so that the checks below see only what was written to disk. From here on
    // doc and text must not be used.
    cleanup();
    const QMap<QString, QString> fonts = PdfTools::pageFonts(saved, 1);
    if (fonts.isEmpty())
        QSKIP("needs pdffonts");
    // The font may be embedded whole, under its plain name, or as a subset, whose name has a
    // prefix such as "ABCDEF+DejaVuSans". Either is accepted, and the subset flag is not looked
    // at.
    QString line = fonts.value(dejaVu.psName);
    if (line.isEmpty())
        line = PdfTools::subsetLine(fonts, dejaVu.psName);
    QVERIFY2(!line.isEmpty(), qPrintable(QStringList(fonts.keys()).join(QLatin1Char(','))));
    bool subset = false;
    QVERIFY2(PdfTools::embeddedSubset(line, &subset), qPrintable(line));
    DocWrapper* reopened = openCurrentDocument(saved);
    QVERIFY(reopened);
    QTRY_VERIFY(docFonts()->rowCount() > 0);
    bool listed = false;
    for (int row = 0; row < docFonts()->rowCount(); ++row)
        if (rowTexts(docFonts(), row).at(0) == dejaVu.psName)
            listed = rowTexts(docFonts(), row).at(5) == QLatin1String("true");
    QVERIFY(listed);
}

// One dialog for every click; "Close" hides it and the next click shows it with the last values.
void TestServiceModeDocTabs::applyFontDialogIsKept()
{
    openService();
    QPushButton* apply = pushButton(fontsTabs()->cornerWidget(Qt::TopRightCorner), QStringLiteral("Apply to selection"));
    apply->click();
    // Finds the dialogs by object name at each call, so a second dialog made by a later click
    // would show in the count.
    auto dialogs = [this] { return service()->findChildren<WynDialog*>(QStringLiteral("Service_ApplyFontToSelectionDialog")); };
    QCOMPARE(dialogs().size(), 1);
    WynDialog* dialog = dialogs().first();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QStringList groups;
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
        groups << group->title();
    QCOMPARE(groups, QStringList({"From PsName", "From DisplayName", "From Family"}));
    // The spin boxes are known only by their order in findChildren(), so adding or moving one in
    // the dialog shifts these indexes.
    const QList<WynSpinBox*> spins = dialog->findChildren<WynSpinBox*>();
    QCOMPARE(spins.size(), 3);
    QCOMPARE(spins.at(0)->value(), 400);
    QCOMPARE(spins.at(0)->singleStep(), 100);
    QCOMPARE(spins.at(2)->value(), 5);

    dialog->findChildren<WynLineEdit*>().first()->setText(QStringLiteral("Courier"));
    spins.at(0)->setValue(700);
    wynButton(dialog, QStringLiteral("Bold"))->setChecked(true);
    // This click comes while the dialog is still open and must not create another.
    apply->click();
    QCOMPARE(dialogs().size(), 1);
    // Raises the signal directly, which runs the connected handlers without a mouse event.
    emit wynButton(dialog, QStringLiteral("Close"))->clicked();
    QTRY_VERIFY(!dialog->isVisible());
    apply->click();
    // Comparing the pointer, not just the count, shows that the dialog was hidden and shown again
    // and not replaced. The spin box pointers taken earlier therefore still hold.
    QCOMPARE(dialogs(), QList<WynDialog*>({dialog}));
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChildren<WynLineEdit*>().first()->text(), QStringLiteral("Courier"));
    QCOMPARE(spins.at(0)->value(), 700);
    QVERIFY(wynButton(dialog, QStringLiteral("Bold"))->isChecked());

    // Its "Apply" goes through the same checks: here, no document.
    BoxAnswers answers;
    // Searching inside the first group box, "From PsName", picks the "Apply" of that group.
    emit wynButton(dialog->findChildren<QGroupBox*>().first(), QStringLiteral("Apply"))->clicked();
    QTRY_COMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.at(0).text, QStringLiteral("Need a document"));
    emit wynButton(dialog, QStringLiteral("Close"))->clicked();
}

// The class is defined in this source file, so its generated meta-object code has to be included
// below, after the definition.
APPLICATION_TEST_MAIN(TestServiceModeDocTabs)
#include "tst_servicemodedoctabs.moc"
