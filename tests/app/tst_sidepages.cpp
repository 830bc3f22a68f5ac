// The navigation bar's bookmarks, annotations and search pages inside the program's process, over the
// fixture's documents: searching with the two options and stepping through the hits; adding,
// renaming, deleting bookmarks and where a dragged bookmark lands; the annotation cards following
// the annotation commands and the pages, and deleting them after the confirmation.

#include "application.h"
#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/annotsmodel.h"
#include "core/models/annotsproxymodel.h"
#include "core/models/bookmarksmodel.h"
#include "core/models/pagesmodel.h"
#include "core/models/searchmodel.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "shared/actionsprovider.h"
#include "ui/mainwindow/abstractsidebar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/rightsidebar.h"
#include "ui/mainwindow/sidebarpages/annotslistwidget.h"
#include "ui/mainwindow/sidebarpages/bookmarkswidget.h"
#include "ui/mainwindow/sidebarpages/searchwidget.h"
#include "ui/mainwindow/sidebarscontainer.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "passwordscript.h"
#include "wynuitest.h"

#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>
#include <wyndesktopapp/wynui.h>

#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPageLayout>
#include <QPageSize>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>
#include <QTranslator>
#include <QtTest>

namespace {

// The texts and enabled states of the open context menu's entries, "-" for a separator.
QStringList menuEntries(QWidget* page, QList<WynButton*>* buttons = nullptr)
{
    // Entries come in layout order. A widget that is not a WynButton counts as a separator, and
    // layout items without a widget are skipped. With no menu open the list is empty, so callers
    // wait for the menu with QTRY_VERIFY first.
    QStringList entries;
    WynPopupMenu* menu = page->findChild<WynPopupMenu*>();
    if (!menu)
        return entries;
    QLayout* layout = menu->itemLayout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (auto* button = qobject_cast<WynButton*>(w)) {
            // A disabled entry is told apart by its suffix, so one string list compares both text
            // and state: a disabled "Add bookmark" becomes "Add bookmark (off)".
            entries << button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (off)"));
            if (buttons)
                *buttons << button;
        } else if (w) {
            entries << QStringLiteral("-");
        }
    }
    return entries;
}

// Deletes at once instead of later, because menuEntries takes the first menu found under the page:
// one left from an earlier step could be read in place of the new one.
void closeMenus(QWidget* page)
{
    for (WynPopupMenu* menu : page->findChildren<WynPopupMenu*>())
        delete menu;
}

// Walks the tree depth first. The children of a row follow its title as one bracketed entry, so 1
// with children 1.1 and 1.2, then 2, gives the three entries "1", "[1.1,1.2]", "2". A leaf adds
// only its title.
QStringList titles(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        out << i.data().toString();
        const QStringList children = titles(model, i);
        if (!children.isEmpty())
            out << QStringLiteral("[") + children.join(QLatin1Char(',')) + QStringLiteral("]");
    }
    return out;
}

} // namespace

// All tests share one application and one main window, started in initTestCase, and the side bar
// pages outlive the documents. Each test therefore opens its own documents, sets the page state it
// depends on, and leaves closing to cleanup.
class TestSidePages : public QObject {
    Q_OBJECT

public:
    explicit TestSidePages(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void searchOptions_data();
    void searchOptions();
    void searchFieldAndButton();
    void searchStepsThroughHits();
    void searchResultsPerDocument();
    void searchPageFitsGerman();

    void bookmarkAddAndRename_data();
    void bookmarkAddAndRename();
    void bookmarkAddPlace_data();
    void bookmarkAddPlace();
    void bookmarkRemoveAsks();
    void bookmarkRights();
    void bookmarkDropPlaces_data();
    void bookmarkDropPlaces();

    void annotCardsFollowCommands();
    void annotCardsFollowPages();
    void annotDeleteAsks_data();
    void annotDeleteAsks();
    void annotClicksAndMenu();

private:
    Application* app() const { return Application::instance(); }
    // Null when there is no main window or it is of another class; initTestCase checks this once,
    // and the tests then use the pointer unchecked.
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    RightSideBar* right() const { return window()->sideBarsContainer()->rightSideBar(); }
    // Shows the tab through the application's own action and lets pending events run before the
    // page is fetched. The result is null if the tab holds another widget class than Page.
    template <class Page>
    Page* page(Enums::NavBarTab tab)
    {
        app()->actionsProvider()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(tab));
        QCoreApplication::processEvents();
        return qobject_cast<Page*>(right()->page(tab));
    }
    // The document becomes the current one, which the side bar pages follow. Pending events are
    // handled before returning so that the pages have a chance to switch to it.
    DocWrapper* open(AppFixture::Sample sample)
    {
        DocWrapper* doc = openCurrentDocument(m_samples.path(sample));
        QCoreApplication::processEvents();
        return doc;
    }
    // Returns right after Enter is sent, while the search may still be running; callers wait for
    // isSearching() to turn false or for the row count. Null if the page or the document is
    // missing.
    SearchWidget* search(DocWrapper* doc, const QString& text, bool matchCase = false, bool wholeWords = false);
    // Searches the current document only. The result is a plain model index, so it must be looked
    // up again after the model gains or loses rows.
    QModelIndex bookmark(const QString& title) const;

    QString m_dataDir;
    AppFixture::Fixture m_samples;
};

void TestSidePages::initTestCase()
{
    QVERIFY(startMainWindow(m_dataDir, QSize(1400, 865)));
    QVERIFY(window());
    // Focus moves, and with them the end of a title edit, only in the active window.
    window()->activateWindow();
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
}

// Qt Test runs this after every test function and every data row, also when a check failed and
// returned early, so no document reaches the next test.
void TestSidePages::cleanup()
{
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
}

// ---- search

SearchWidget* TestSidePages::search(DocWrapper* doc, const QString& text, bool matchCase, bool wholeWords)
{
    auto* page = this->page<SearchWidget>(Enums::Search);
    if (!page || !doc)
        return nullptr;
    // Both options are set on every call, since the page keeps its boxes from one document and
    // test to the next. They must be set before Enter, because a search takes them as they are
    // when it starts.
    page->matchCaseBox()->setChecked(matchCase);
    page->wholeWordsBox()->setChecked(wholeWords);
    page->searchField()->setFocus();
    // The key clicks add to what the field holds, so a query left from an earlier search has to go
    // first.
    page->searchField()->clear();
    QTest::keyClicks(page->searchField(), text);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    return page;
}

void TestSidePages::searchOptions_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    // In the two text lines "word" occurs in Word, word, words and sword: 4 hits, or 3 when the
    // capital one drops out. As a whole word it is found in Word and word: 2 hits, or 1 with
    // matching case.
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("hitsOtherCase"); // after a click on "Match case"
    // "Word and word" / "words, sword"
    QTest::newRow("plain") << "word" << false << false << 4 << 3;
    QTest::newRow("match case") << "Word" << true << false << 1 << 4;
    QTest::newRow("whole words") << "word" << false << true << 2 << 1;
    QTest::newRow("both") << "word" << true << true << 1 << 2;
    // The count alone would not show lost spaces, as "and" without them is also found once. It is
    // the comparison of searchText() with the query that proves they were kept.
    QTest::newRow("spaces kept") << " and " << false << false << 1 << 1;
    QTest::newRow("nothing") << "zebra" << false << false << 0 << 0;
}

void TestSidePages::searchOptions()
{
    QFETCH(QString, query);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(int, hits);
    QFETCH(int, hitsOtherCase);
    // For a row such as "plain" the test sees 4 hits, switches "Match case" on, still sees 4, and
    // gets 3 only after the next Enter.
    DocWrapper* doc = open(AppFixture::Sample::SearchText);
    QVERIFY(doc);
    SearchModel* model = doc->searchModel();
    // Nothing was searched: no rows, and the header says so.
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("No results found"));
    SearchWidget* page = search(doc, query, matchCase, wholeWords);
    QVERIFY(page);
    QCOMPARE(model->searchText(), query);
    QCOMPARE(model->matchCase(), matchCase);
    QCOMPARE(model->wholeWords(), wholeWords);
    // The row count means something only once the search has ended, so the wait comes before any
    // comparison of rows or header.
    QTRY_VERIFY(!model->isSearching());
    // QCOMPARE needs both sides to have the same type, hence the cast of the document's model to
    // the base class the view returns.
    QCOMPARE(page->resultsView()->model(), static_cast<QAbstractItemModel*>(model));
    QCOMPARE(model->rowCount(), hits);
    const QString header = model->headerData(0, Qt::Horizontal).toString();
    QCOMPARE(header, hits ? QStringLiteral("Results: %1").arg(hits) : QStringLiteral("No results found"));
    // The user's click on an option alone starts nothing; the next search reads it.
    WynButton* box = page->matchCaseBox();
    // The simulated click goes straight to the widget and does not move the pointer, so the
    // pointer is placed over the box separately.
    QCursor::setPos(box->mapToGlobal(box->rect().center()));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(box->isChecked(), !matchCase);
    QVERIFY(!model->isSearching());
    QCOMPARE(model->matchCase(), matchCase);
    QCOMPARE(model->rowCount(), hits);
    // The query is still in the field, so Enter repeats the same search and the changed option is
    // the only difference.
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QTRY_VERIFY(!model->isSearching());
    QCOMPARE(model->matchCase(), !matchCase);
    QCOMPARE(model->wholeWords(), wholeWords);
    QCOMPARE(model->rowCount(), hitsOtherCase);
}

// In German, on the narrowest side bar, the options and the query's hint show whole.
void TestSidePages::searchPageFitsGerman()
{
    DocWrapper* doc = open(AppFixture::Sample::SearchText);
    QVERIFY(doc);
    auto* page = this->page<SearchWidget>(Enums::Search);
    QVERIFY(page);
    // The side bar is found by walking up from the page to the first ancestor of that class; it
    // stays null if the page is not inside one.
    AbstractSideBar* bar = nullptr;
    for (QWidget* w = page; w && !bar; w = w->parentWidget())
        bar = qobject_cast<AbstractSideBar*>(w);
    QVERIFY(bar);
    QTranslator german;
    QVERIFY(german.load(QStringLiteral("wynpdfeditor_de.qm"), QStringLiteral(APP_BIN_DIR "/translations")));
    QVERIFY(QCoreApplication::installTranslator(&german));
    // Called directly so that the page has its German texts before anything is measured.
    page->translateUi();
    // The width is kept because the window is shared: the tests that follow should find the side
    // bar as it was.
    const int before = bar->width();
    // Asking for 0 leaves the bar at the smallest width it allows, which the wait below expects to
    // be no more than 240 pixels.
    bar->setExpandedWidth(0);
    // Shows that the translation took effect. With the English text still in place the width
    // checks would say nothing about German.
    QVERIFY(page->matchCaseBox()->text() != QStringLiteral("Match case"));
    QTRY_VERIFY(bar->width() <= 240);
    // Narrowing the bar leaves layout requests in the event queue; delivering them now makes the
    // widths below the final ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A button narrower than its size hint has no room for its whole text. The failure message
    // names the text and both widths.
    for (WynButton* box : {page->matchCaseBox(), page->wholeWordsBox()})
        QVERIFY2(box->width() >= box->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(box->text()).arg(box->width()).arg(box->sizeHint().width())));
    WynLineEdit* field = page->searchField();
    const QMargins margins = field->textMargins();
    // The hint has the field's width less its text margins and 4 more pixels: a field 200 wide
    // with margins of 10 and 30 leaves 156.
    const int room = field->width() - margins.left() - margins.right() - 4;
    const int hint = field->fontMetrics().horizontalAdvance(field->placeholderText());
    QVERIFY2(hint <= room, qPrintable(QStringLiteral("%1: %2 > %3").arg(field->placeholderText()).arg(hint).arg(room)));
    // Takes the language back in the order it was set: first the translator goes, then the page
    // reads its texts again, now in English.
    QCoreApplication::removeTranslator(&german);
    page->translateUi();
    bar->setExpandedWidth(before);
}

void TestSidePages::searchFieldAndButton()
{
    DocWrapper* doc = open(AppFixture::Sample::SearchText);
    QVERIFY(doc);
    auto* page = this->page<SearchWidget>(Enums::Search);
    WynLineEdit* field = page->searchField();
    // The expected 4 hits hold only with both options off, and the boxes may still be set from an
    // earlier test.
    page->matchCaseBox()->setChecked(false);
    page->wholeWordsBox()->setChecked(false);
    field->setFocus();
    field->clear();
    // Enter in an empty field starts no search: the model keeps no rows and no search text.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(doc->searchModel()->rowCount(), 0);
    QCOMPARE(doc->searchModel()->searchText(), QString());
    // The first letter alone must enable the button; together with the "ord" typed next the query
    // is "word".
    QTest::keyClick(field, Qt::Key_W);
    QVERIFY(page->searchButton()->isEnabled());
    QTest::keyClicks(field, QStringLiteral("ord"));
    // The signal is emitted directly, so this tests what the button is connected to, not the mouse
    // handling.
    emit page->searchButton()->clicked();
    QTRY_COMPARE(doc->searchModel()->rowCount(), 4);
    // At most 255 characters.
    QTest::keyClicks(field, QString(300, QLatin1Char('x')));
    // The field already holds "word", so of the 300 typed letters only 251 fit: 4 + 251 = 255.
    QCOMPARE(field->text().size(), 255);

    // Escape clears the field, disables the button, keeps the results, and never reaches the tool mode.
    QSignalSpy triggered(app()->actionsProvider(), &ActionsProvider::triggered);
    // The key presses below depend on keyboard focus, which a widget has only in the active
    // window.
    window()->activateWindow();
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QVERIFY(!page->searchButton()->isEnabled());
    QCOMPARE(doc->searchModel()->rowCount(), 4);
    // The field is empty now, so this Escape has nothing left to clear, and still it must not be
    // passed on. The same is then tried from the results view.
    QTest::keyClick(field, Qt::Key_Escape);
    page->resultsView()->setFocus();
    QTest::keyClick(page->resultsView(), Qt::Key_Escape);
    // The first argument of each recorded signal is the action type. The check is on that one
    // type, so other actions triggered meanwhile do no harm.
    for (const QList<QVariant>& call : triggered)
        QVERIFY(call.first().value<Enums::ActionType>() != Enums::Tools_EscapeKey);
}

void TestSidePages::searchStepsThroughHits()
{
    DocWrapper* doc = open(AppFixture::Sample::Manual);
    QVERIFY(doc);
    SearchWidget* page = search(doc, AppFixture::manualWord());
    QTRY_VERIFY(!doc->searchModel()->isSearching());
    const QVector<uint> pages = AppFixture::manualPages();
    // The fixture's word occurs once on each listed page, so row i of the results belongs to
    // pages.at(i); the stepping below rests on that.
    QCOMPARE(doc->searchModel()->rowCount(), pages.size());
    QTableView* view = page->resultsView();
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 26);
    // Page indexes count from 0 and the tooltip from 1, hence the + 1. Only the beginning is
    // compared, as more text may follow the page number.
    QVERIFY(view->model()->data(view->model()->index(0, 0), Qt::ToolTipRole).toString().startsWith(
        QStringLiteral("<b>Page %1</b>").arg(pages.first() + 1)));
    // Each current row shows its hit: the first by a click, the next ones by the down arrow.
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(0, 0)).center());
    QTRY_COMPARE(doc->currentPage(), pages.first());
    for (int i = 1; i < pages.size(); ++i) {
        // The wait after each key press lets the viewer arrive before the next step, so each row
        // is checked on its own and not just the last one.
        QTest::keyClick(view, Qt::Key_Down);
        QTRY_COMPARE(doc->currentPage(), pages.at(i));
    }
    // Page Up moves by the height of the view, so it lands on the first row only while all hits
    // fit into one view height.
    QTest::keyClick(view, Qt::Key_PageUp);
    QTRY_COMPARE(doc->currentPage(), pages.first());
    // Clicking the current row again shows nothing new.
    QSignalSpy pageChanges(doc, &DocWrapper::currentPageChanged);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->currentIndex()).center());
    // There is no signal to wait for when nothing should happen; the pause gives a late page
    // change the time to show up in the spy.
    QTest::qWait(50);
    QCOMPARE(pageChanges.size(), 0);
    // A new search takes the marking of the hit shown before off the page.
    SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
    SX::ObjPtr<SX::Graphics::IRegion> marked(canvas->get_MarkedRegion());
    // There must be a marking to begin with, otherwise its absence after the next search would
    // prove nothing.
    QVERIFY(marked);
    // No row is clicked after this search, so a region found afterwards could only be the one from
    // the earlier hit.
    search(doc, QStringLiteral("zebra"));
    QTRY_VERIFY(!doc->searchModel()->isSearching());
    marked = canvas->get_MarkedRegion();
    QVERIFY(!marked);
}

void TestSidePages::searchResultsPerDocument()
{
    DocWrapper* first = open(AppFixture::Sample::SearchText);
    SearchWidget* page = search(first, QStringLiteral("word"));
    QTRY_COMPARE(first->searchModel()->rowCount(), 4);
    DocWrapper* second = open(AppFixture::Sample::Words);
    QVERIFY(second && second != first);
    // Opening the second document makes it current. The results belong to the document and change
    // with it, while the query belongs to the page and stays.
    QCOMPARE(page->resultsView()->model(), static_cast<QAbstractItemModel*>(second->searchModel()));
    QCOMPARE(page->searchField()->text(), QStringLiteral("word"));
    // Not searched in this document: no rows, and the header says so.
    QCOMPARE(second->searchModel()->rowCount(), 0);
    QCOMPARE(second->searchModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("No results found"));
    app()->setCurrentDocWrapper(first);
    QCoreApplication::processEvents();
    // Back in the first document its 4 rows are there again without a new search, since its model
    // was kept.
    QCOMPARE(page->resultsView()->model(), static_cast<QAbstractItemModel*>(first->searchModel()));
    QCOMPARE(page->resultsView()->model()->rowCount(), 4);
    QCOMPARE(page->searchField()->text(), QStringLiteral("word"));
    // Both documents are closed here and not left to cleanup, because the page without a document
    // is what comes under test: it stays alive, but disabled and with no model in its view.
    app()->closeDocWrapper(first);
    app()->closeDocWrapper(second);
    flushDeletes();
    QVERIFY(!page->isEnabled());
    QVERIFY(!page->resultsView()->model());
}

// ---- bookmarks

QModelIndex TestSidePages::bookmark(const QString& title) const
{
    DocWrapper* doc = app()->currentDocWrapper();
    // The limit of 1 ends the search at the first match, so of two bookmarks with the same title
    // the earlier one is returned. The recursive flag is needed to reach child bookmarks.
    const QModelIndexList found = doc->bookmarksModel()->match(doc->bookmarksModel()->index(0, 0), Qt::DisplayRole, title,
                                                               1, Qt::MatchExactly | Qt::MatchRecursive);
    // An empty list gives an invalid index here, which the tests also use to check that a bookmark
    // is gone.
    return found.value(0);
}

void TestSidePages::bookmarkAddAndRename_data()
{
    // "enter" and "escape" press that key in the editor; any other value takes the focus away from
    // it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title"); // of the added bookmark afterwards, empty: as the model names it
    // The number of dataChanged signals while the title is edited: a kept title writes once, a
    // discarded one must not write at all.
    QTest::addColumn<int>("changes");
    QTest::newRow("Enter keeps") << "enter" << "Chapter Z" << 1;
    QTest::newRow("Escape discards") << "escape" << "" << 0;
    QTest::newRow("focus lost keeps") << "focus" << "Chapter Z" << 1;
}

void TestSidePages::bookmarkAddAndRename()
{
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(int, changes);
    DocWrapper* doc = open(AppFixture::Sample::Outline);
    QVERIFY(doc);
    // The progress dialog of the load may have taken the activation.
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    auto* page = this->page<BookmarksWidget>(Enums::Bookmarks);
    BookmarksTreeView* tree = page->tree();
    QVERIFY(page->addButton()->isEnabled());
    const int before = doc->bookmarksModel()->rowCount();
    // Without a current bookmark there is none to place the new one after, and the test expects
    // row 0 of the top level. bookmarkAddPlace covers the starts with a current bookmark.
    tree->setCurrentIndex(QModelIndex());
    emit page->addButton()->clicked();
    // First at the top level, current, with its editor open on the new title.
    const QModelIndex added = tree->currentIndex();
    QCOMPARE(added.row(), 0);
    QVERIFY(!added.parent().isValid());
    QCOMPARE(doc->bookmarksModel()->rowCount(), before + 1);
    // The title given by the model is remembered, because after Escape the bookmark must still
    // have exactly this one.
    const QString named = added.data().toString();
    QVERIFY(named.startsWith(QStringLiteral("New bookmark")));
    auto* editor = tree->findChild<WynLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), named);
    QCOMPARE(editor->maxLength(), 255);
    // The spy starts only after the bookmark was added, so whatever the adding itself signals is
    // not counted.
    QSignalSpy changed(doc->bookmarksModel(), &QAbstractItemModel::dataChanged);
    // Typing replaces a selection; without it the new text would be added to the proposed title.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Chapter Z"));
    if (how == QLatin1String("enter"))
        QTest::keyClick(editor, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(editor, Qt::Key_Escape);
    else
        tree->setFocus();
    // Item views delete a closed editor later and not at once. Until that has happened findChild
    // would still return the old editor, and the F2 step below would type into it.
    flushDeletes();
    QTRY_VERIFY(!tree->findChild<WynLineEdit*>());
    QCOMPARE(tree->currentIndex().data().toString(), title.isEmpty() ? named : title);
    QCOMPARE(changed.size(), changes);

    // F2 renames the current bookmark.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    editor = tree->findChild<WynLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    flushDeletes();
    QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Renamed"));

    // A child goes first under the current bookmark.
    const QModelIndex parent = bookmark(AppFixture::outline().first().title);
    // The bookmark is looked up only now, after the insertion above has moved the rows.
    tree->setCurrentIndex(parent);
    page->addChildBookmark();
    QCOMPARE(tree->currentIndex().parent(), parent);
    QCOMPARE(tree->currentIndex().row(), 0);
    QVERIFY(tree->isExpanded(parent));
    // Adding a child opens an editor too; it is closed here so that cleanup does not close the
    // document in the middle of an edit.
    QTest::keyClick(tree->findChild<WynLineEdit*>(), Qt::Key_Escape);
}

void TestSidePages::bookmarkAddPlace_data()
{
    // The outline: Chapter 1 (page 1) with Section 1.1 (page 1) and Section 1.2 (page 2) with
    // Detail 1.2.1 (page 2); Chapter 2 (page 3).
    QTest::addColumn<int>("page");       // 0-based, the page shown
    QTest::addColumn<QString>("current"); // the current bookmark
    QTest::addColumn<bool>("selected");   // whether the user selected it
    QTest::addColumn<QString>("parent");  // of the new bookmark, empty: top level
    // Counted among the siblings after the insertion, from 0.
    QTest::addColumn<int>("row");
    // Page 3 is shown, yet the new bookmark follows Chapter 1: a selected bookmark decides the
    // place and the page does not matter.
    QTest::newRow("selected: after it") << 2 << "Chapter 1" << true << "" << 1;
    // Section 1.1 is the last bookmark into page 1 and has row 0 under Chapter 1, so the new one
    // gets row 1 there.
    QTest::newRow("none selected, page 1: after the last into it") << 0 << "Chapter 1" << false << "Chapter 1" << 1;
    // Both Section 1.2 and its child Detail 1.2.1 lead to page 2. The child comes last, so the new
    // bookmark goes after it, to row 1 under Section 1.2.
    QTest::newRow("none selected, page 2: after the deepest into it") << 1 << "Chapter 1" << false << "Section 1.2" << 1;
    QTest::newRow("none selected, page 3: after the last chapter") << 2 << "Chapter 1" << false << "" << 2;
}

void TestSidePages::bookmarkAddPlace()
{
    QFETCH(int, page);
    QFETCH(QString, current);
    // When false, the row is current but not selected. The widget has to tell the two apart, as
    // only a selection counts as the user's choice of place.
    QFETCH(bool, selected);
    QFETCH(QString, parent);
    QFETCH(int, row);
    DocWrapper* doc = open(AppFixture::Sample::Outline);
    QVERIFY(doc);
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    auto* widget = this->page<BookmarksWidget>(Enums::Bookmarks);
    BookmarksTreeView* tree = widget->tree();
    doc->gotoPage(unsigned(page));
    // The place can depend on the page shown, so the page must have been reached before the button
    // is used.
    QTRY_COMPARE(doc->currentPage(), unsigned(page));
    const QModelIndex at = bookmark(current);
    QVERIFY(at.isValid());
    // The row the view makes current when it takes the focus, selected or not.
    tree->selectionModel()->setCurrentIndex(at, selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                         : QItemSelectionModel::Clear);
    emit widget->addButton()->clicked();
    const QModelIndex added = tree->currentIndex();
    QVERIFY(added.data().toString().startsWith(QStringLiteral("New bookmark")));
    // A top-level bookmark has an invalid parent, whose data is an empty string, which matches the
    // empty parent in the table.
    QCOMPARE(added.parent().data().toString(), parent);
    QCOMPARE(added.row(), row);
    QTest::keyClick(tree->findChild<WynLineEdit*>(), Qt::Key_Escape);
}

void TestSidePages::bookmarkRemoveAsks()
{
    DocWrapper* doc = open(AppFixture::Sample::Outline);
    QVERIFY(doc);
    auto* page = this->page<BookmarksWidget>(Enums::Bookmarks);
    BookmarksModel* model = doc->bookmarksModel();
    const QVector<AppFixture::OutlineEntry> outline = AppFixture::outline();
    // The first entry has children, the last one has none.
    const QString parentTitle = outline.first().title;
    const QString leafTitle = outline.last().title;
    int answer = 1;
    // The answer is captured by reference, so changing the variable changes the reply to later
    // boxes. Here 1 declines and 2 confirms. The object also records the title and text of each
    // box for the checks.
    BoxAnswers boxes([&answer](WynMessageBox*) { return answer; });
    // The whole tree is remembered so that declining can be shown to change nothing, children
    // included.
    const QStringList all = titles(model);

    page->tree()->setCurrentIndex(bookmark(parentTitle));
    page->removeBookmarkWithConfirmation();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.last().title, QStringLiteral("Remove bookmark"));
    QCOMPARE(boxes.boxes.last().text,
             QStringLiteral("This operation can not be undone.\nAre you sure you want to remove bookmark \"%1\" with all "
                            "child bookmarks?")
                 .arg(parentTitle));
    QCOMPARE(titles(model), all);

    answer = 2;
    // The leaf goes first, while the parent is still there; its question must not mention child
    // bookmarks.
    page->tree()->setCurrentIndex(bookmark(leafTitle));
    page->removeBookmarkWithConfirmation();
    QCOMPARE(boxes.boxes.last().text,
             QStringLiteral("This operation can not be undone.\nAre you sure you want to remove bookmark \"%1\"?").arg(leafTitle));
    QVERIFY(!bookmark(leafTitle).isValid());
    // Looked up anew, because removing the leaf has changed the model.
    page->tree()->setCurrentIndex(bookmark(parentTitle));
    page->removeBookmarkWithConfirmation();
    QVERIFY(!bookmark(parentTitle).isValid());
}

void TestSidePages::bookmarkRights()
{
    // An empty path means the sample could not be made, so the test is skipped and does not fail.
    if (m_samples.path(AppFixture::Sample::Restricted).isEmpty())
        QSKIP("qpdf is needed for the restricted sample");
    // The owner password is skipped: the document opens with the user's restrictions.
    DocWrapper* doc = nullptr;
    {
        // The inner block limits the script to this one document; the outline document opened
        // further down needs no answers.
        PasswordScript script({QStringLiteral("b:1")});
        doc = open(AppFixture::Sample::Restricted);
    }
    QVERIFY(doc);
    auto* page = this->page<BookmarksWidget>(Enums::Bookmarks);
    BookmarksTreeView* tree = page->tree();
    QVERIFY(!page->addButton()->isEnabled());
    // The ways to change bookmarks are checked one by one: the button, dragging, dropping and the
    // edit key each have to be off.
    QCOMPARE(tree->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(!tree->viewport()->acceptDrops());
    QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    emit tree->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(page->findChild<WynPopupMenu*>());
    // Only adding is disabled. Expanding and collapsing change the view and not the document, so
    // they stay available.
    QCOMPARE(menuEntries(page), QStringList({QStringLiteral("Add bookmark (off)"), QStringLiteral("-"),
                                             QStringLiteral("Expand all bookmarks"), QStringLiteral("Collapse all bookmarks")}));
    closeMenus(page);

    DocWrapper* outline = open(AppFixture::Sample::Outline);
    QVERIFY(outline);
    // The same page and tree now show a document without restrictions, so the rights must be
    // applied again at each change of document and not just once.
    QVERIFY(page->addButton()->isEnabled());
    QCOMPARE(tree->dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(tree->editTriggers(), QAbstractItemView::EditKeyPressed);
    // The first three entries of the menu act on a bookmark, so one is made current before the
    // menu is asked for.
    tree->setCurrentIndex(tree->model()->index(0, 0));
    emit tree->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(page->findChild<WynPopupMenu*>());
    QCOMPARE(menuEntries(page),
             QStringList({QStringLiteral("Delete bookmark"), QStringLiteral("Rename bookmark"), QStringLiteral("Update destination"),
                          QStringLiteral("-"), QStringLiteral("Add bookmark"), QStringLiteral("Add child"), QStringLiteral("-"),
                          QStringLiteral("Expand all bookmarks"), QStringLiteral("Collapse all bookmarks")}));
    closeMenus(page);
}

void TestSidePages::bookmarkDropPlaces_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target"); // empty: the space below the rows
    QTest::addColumn<double>("at");      // share of the target row's height from its top
    QTest::addColumn<QString>("place");  // what the view then makes of the position
    // Outline rows (all expanded): A, [A.1, A.2], B, C ... as the fixture builds them; filled below.
    QTest::newRow("onto itself") << "1" << "1" << 0.5 << "none";
    // 1.1 is already the first child of 1, so the drop would change nothing.
    QTest::newRow("onto its parent as first child") << "1.1" << "1" << 0.5 << "none";
    // The rows run 1, 1.1, 1.2, 2, 3, so 2 lies right below 1.2. In the half of the target that
    // faces the dragged row the drop goes onto the target and not between the two; the next case
    // is the same from above.
    QTest::newRow("lower half of the row above") << "2" << "1.2" << 0.9 << "onto 1.2";
    QTest::newRow("upper half of the row below") << "1.1" << "1.2" << 0.1 << "onto 1.2";
    // 3 is not next to the target in this and the next two cases, so the row is split in thirds:
    // 0.2 is above it, 0.5 onto it and 0.9 below it.
    QTest::newRow("far, upper third") << "3" << "1" << 0.2 << "above 1";
    QTest::newRow("far, middle third") << "3" << "1.2" << 0.5 << "onto 1.2";
    QTest::newRow("far, lower third") << "3" << "1.2" << 0.9 << "below 1.2";
    // Below an expanded row comes its first child, so the lower third of 1 turns into the place
    // above 1.1.
    QTest::newRow("far, open with children: before its first child") << "3" << "1" << 0.9 << "above 1.1";
    // 3 is already the last at the top level, so dropping it into the empty space moves nothing.
    // For 1.1 in the next case the same drop is a real move.
    QTest::newRow("empty space, last top level") << "3" << "" << 0.0 << "none";
    QTest::newRow("empty space, others") << "1.1" << "" << 0.0 << "viewport";
}

void TestSidePages::bookmarkDropPlaces()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(double, at);
    QFETCH(QString, place);
    // Its own small outline: 1 [1.1, 1.2], 2, 3.
    DocWrapper* doc = open(AppFixture::Sample::Plain);
    QVERIFY(doc);
    auto* page = this->page<BookmarksWidget>(Enums::Bookmarks);
    BookmarksTreeView* tree = page->tree();
    BookmarksModel* model = doc->bookmarksModel();
    // A failed QVERIFY returns from the lambda only; the failure is still recorded and the test
    // fails in the end.
    const auto rename = [model](const QModelIndex& i, const QString& t) { QVERIFY(model->setData(i, t)); };
    QModelIndex one = model->insertBookmarkAfter(QModelIndex());
    rename(one, QStringLiteral("1"));
    QModelIndex two = model->insertBookmarkAfter(one);
    rename(two, QStringLiteral("2"));
    rename(model->insertBookmarkAfter(two), QStringLiteral("3"));
    // The earlier index dates from before two more insertions, so the bookmark is found again by
    // its title.
    one = bookmark(QStringLiteral("1"));
    // A new child becomes the first one, so 1.2 has to be inserted before 1.1 to end up in the
    // order 1.1, 1.2.
    rename(model->insertChildBookmark(one), QStringLiteral("1.2"));
    rename(model->insertChildBookmark(bookmark(QStringLiteral("1"))), QStringLiteral("1.1"));
    // Only rows that are shown have a rectangle, and the positions below are taken from the
    // rectangles of child rows too.
    tree->expandAll();
    QCOMPARE(titles(model).join(QLatin1Char(' ')), QStringLiteral("1 [1.1,1.2] 2 3"));

    // correctedDropPos gets nothing but a position, so the dragged bookmark has to be the current
    // one before the call.
    tree->setCurrentIndex(bookmark(dragged));
    const QRect draggedRect = tree->visualRect(bookmark(dragged));
    QPoint pos;
    if (target.isEmpty()) {
        const QRect last = tree->visualRect(bookmark(QStringLiteral("3")));
        // 20 pixels below the last row there is no row under the position.
        pos = QPoint(last.center().x(), last.bottom() + 20);
    } else {
        const QRect r = tree->visualRect(bookmark(target));
        // With a row 30 pixels high, a share of 0.9 is 27 pixels below its top.
        pos = QPoint(r.center().x(), r.top() + int(r.height() * at));
    }
    const QPoint corrected = tree->correctedDropPos(pos);
    QString shown;
    // The result is a position and not a verdict. The centre of the dragged row stands for no
    // move, since a drop of a row on itself does nothing.
    if (corrected == draggedRect.center()) {
        shown = QStringLiteral("none");
    } else {
        const QModelIndex under = tree->indexAt(corrected);
        if (!under.isValid()) {
            shown = QStringLiteral("viewport");
        } else {
            // The view's own rule: a few pixels at either edge are between rows.
            const QRect r = tree->visualRect(under);
            // A row 33 pixels high gets a margin of 6, as 33 / 5.5 = 6. The margin stays between 2
            // and 12 however low or high the row is.
            const int margin = qBound(2, qRound(qreal(r.height()) / 5.5), 12);
            const QString what = corrected.y() - r.top() < margin  ? QStringLiteral("above")
                                 : r.bottom() - corrected.y() < margin ? QStringLiteral("below")
                                                                       : QStringLiteral("onto");
            shown = what + QLatin1Char(' ') + under.data().toString();
        }
    }
    QCOMPARE(shown, place);
}

// ---- annotations

void TestSidePages::annotCardsFollowCommands()
{
    DocWrapper* doc = open(AppFixture::Sample::Annotations);
    QVERIFY(doc);
    auto* page = this->page<AnnotsListWidget>(Enums::AnnotsList);
    QTreeView* tree = page->tree();
    AnnotsProxyModel* proxy = page->proxy();
    // The top rows are pages and their children the annotation cards. Only the first page has
    // cards here, so there is one top row.
    QCOMPARE(proxy->rowCount(), 1);
    const QModelIndex group = proxy->index(0, 0);
    QCOMPARE(group.data().toString(), QStringLiteral("Page 1"));
    QVERIFY(tree->isExpanded(group));
    const int cards = proxy->rowCount(group);
    // Guards the loop below, which would pass without comparing anything if there were fewer than
    // two cards.
    QVERIFY(cards > 5);
    // Newest first.
    for (int r = 1; r < cards; ++r)
        QVERIFY(proxy->index(r - 1, 0, group).data(AnnotsModel::ModifiedRole).toDateTime() >=
                proxy->index(r, 0, group).data(AnnotsModel::ModifiedRole).toDateTime());
    // A card without text is shorter than one with text.
    int withText = -1, without = -1;
    // The conditional picks the variable that is assigned, so each keeps the height of the last
    // card of its kind, and -1 means that there was none.
    for (int r = 0; r < cards; ++r) {
        const QModelIndex i = proxy->index(r, 0, group);
        (i.data(AnnotsModel::NoteRole).toString().isEmpty() ? without : withText) = tree->visualRect(i).height();
    }
    if (withText > 0 && without > 0)
        QVERIFY(withText > without);

    // A created annotation becomes the current card; undo takes it away again.
    tree->collapseAll();
    // The annotation is put on the page first and then handed to the undo stack as created; the
    // list is checked only after the command was pushed.
    SX::ObjPtr<SX::PDF::IAnnot> stamp(doc->sxAnnots(0)->Insert(SX::PDF::annot_type_stamp, 0));
    stamp->set_Rect({20, 20, 60, 30});
    doc->undoStack()->pushAnnotCreateObjectCommand(0, stamp.get());
    QCOMPARE(proxy->rowCount(group), cards + 1);
    // The tree was collapsed just before, so an open group shows that the new annotation itself
    // unfolded it.
    QVERIFY(tree->isExpanded(group));
    QVERIFY(tree->currentIndex().isValid());
    // The tree works with proxy indexes, so the current one is mapped to the annotation model's
    // own before its type is read. The fixed integer type gives QCOMPARE equal types on both
    // sides.
    QCOMPARE(proxy->mapToSource(tree->currentIndex()).data(AnnotsModel::ObjectTypeRole).toULongLong(),
             quint64(SX::ObjectTypes::AnnotStamp));
    doc->undoStack()->undo();
    QCOMPARE(proxy->rowCount(group), cards);
    doc->undoStack()->redo();
    QCOMPARE(proxy->rowCount(group), cards + 1);
}

void TestSidePages::annotCardsFollowPages()
{
    DocWrapper* doc = open(AppFixture::Sample::Annotations);
    QVERIFY(doc);
    auto* page = this->page<AnnotsListWidget>(Enums::AnnotsList);
    AnnotsProxyModel* proxy = page->proxy();
    const int cards = proxy->rowCount(proxy->index(0, 0));
    // An empty page in front moves the annotated one from 1 to 2. The new page has no annotations
    // and so gets no row, which keeps the number of groups at one.
    QVERIFY(doc->pagesModel()->insertPage(0, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF())));
    QCOMPARE(proxy->rowCount(), 1);
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("Page 2"));
    QCOMPARE(proxy->index(0, 0).data(AnnotsModel::PageNumberRole).toInt(), 2);
    QCOMPARE(proxy->rowCount(proxy->index(0, 0)), cards);
    // Taking back the insertion must renumber the group without a reload of the list.
    doc->undoStack()->undo();
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("Page 1"));
}

void TestSidePages::annotDeleteAsks_data()
{
    QTest::addColumn<bool>("pageRow");
    // 1 answers No and 2 answers Yes.
    QTest::addColumn<int>("answer");
    QTest::newRow("card, No") << false << 1;
    QTest::newRow("card, Yes") << false << 2;
    QTest::newRow("page, No") << true << 1;
    QTest::newRow("page, Yes") << true << 2;
}

void TestSidePages::annotDeleteAsks()
{
    QFETCH(bool, pageRow);
    QFETCH(int, answer);
    DocWrapper* doc = open(AppFixture::Sample::Annotations);
    QVERIFY(doc);
    auto* page = this->page<AnnotsListWidget>(Enums::AnnotsList);
    AnnotsProxyModel* proxy = page->proxy();
    auto* model = qobject_cast<AnnotsModel*>(doc->annotsModel());
    const QModelIndex group = proxy->index(0, 0);
    // The proxy leaves out some kinds of annotation, so the number listed can be smaller than the
    // number held, which is read from the source model.
    const int listed = proxy->rowCount(group);
    const int held = model->rowCount(model->index(0, 0));
    BoxAnswers boxes([answer](WynMessageBox*) { return answer; });
    // The kind of row passed decides the question: a page row asks about all its annotations, a
    // card only about its own.
    page->removeAnnotsWithConfirmation(pageRow ? group : proxy->index(0, 0, group));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Delete annotation confirmatoin"));
    if (pageRow) {
        // The page holds kinds the list does not show; the box counts them.
        QVERIFY(held > listed);
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("Are you sure you want to delete all annotations from 1?\n%1 annotation(s) will be deleted, "
                                "%2 of them not shown in the list.")
                     .arg(held)
                     .arg(held - listed));
    } else {
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Are you sure you want to delete this annotation?"));
    }
    // With 10 held and 8 listed, the page's box names 10 annotations and 2 not shown. No leaves
    // 10, Yes on the page leaves 0, and Yes on a card leaves 9.
    const int left = answer != 2 ? held : pageRow ? 0 : held - 1;
    QCOMPARE(model->rowCount(model->index(0, 0)), left);
    if (answer == 2) {
        // One undo step brings back what went.
        doc->undoStack()->undo();
        QCOMPARE(model->rowCount(model->index(0, 0)), held);
        // The group is asked for again, because the index taken at the start may not have outlived
        // the deletion of all its cards.
        QCOMPARE(proxy->rowCount(proxy->index(0, 0)), listed);
    }
}

void TestSidePages::annotClicksAndMenu()
{
    DocWrapper* doc = open(AppFixture::Sample::Annotations);
    QVERIFY(doc);
    auto* page = this->page<AnnotsListWidget>(Enums::AnnotsList);
    QTreeView* tree = page->tree();
    AnnotsProxyModel* proxy = page->proxy();
    // A click in the list must not take the keyboard focus away from where it was.
    QCOMPARE(tree->focusPolicy(), Qt::NoFocus);
    const QModelIndex group = proxy->index(0, 0);
    // A page row folds and unfolds; the viewer stays as it is.
    const Enums::ToolType tool = doc->toolModesProvider()->currentToolType();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(group).center());
    QVERIFY(!tree->isExpanded(group));
    QCOMPARE(doc->toolModesProvider()->currentToolType(), tool);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(group).center());
    QVERIFY(tree->isExpanded(group));
    // A card selects its annotation.
    const QModelIndex card = proxy->index(0, 0, group);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(card).center());
    // Waits, as the tool may change only after the click has been handled.
    QTRY_COMPARE(doc->toolModesProvider()->currentToolType(), Enums::ToolType::AnnotsSelectTool);
    auto* annots = dynamic_cast<AnnotsToolMode*>(doc->toolModesProvider()->currentTool());
    QVERIFY(annots);
    // The two sides have different pointer types, so the addresses are compared as void pointers.
    // annotOf belongs to the source model, hence the mapping of the card's proxy index.
    QCOMPARE(static_cast<void*>(annots->singleSelectedAnnot().get()),
             static_cast<void*>(qobject_cast<AnnotsModel*>(doc->annotsModel())->annotOf(proxy->mapToSource(card))));
    QVERIFY(tree->isExpanded(group));

    // The menu: on a card, on a page row, below the rows.
    const QRect last = tree->visualRect(proxy->index(proxy->rowCount(group) - 1, 0, group));
    // The positions are taken once, before the first menu opens; opening and closing the menus
    // must not move the rows.
    const struct {
        QPoint at;
        QStringList entries;
    } cases[] = {
        {tree->visualRect(card).center(), {"Delete annotation", "-", "Expand all", "Collapse all"}},
        {tree->visualRect(group).center(), {"Delete all annotations from page", "-", "Expand all", "Collapse all"}},
        {QPoint(last.center().x(), last.bottom() + 10), {"Expand all", "Collapse all"}},
    };
    for (const auto& c : cases) {
        // When the cards fill the view there is no empty space below them, and that case is left
        // out.
        if (c.at.y() >= tree->viewport()->height())
            continue;
        emit tree->customContextMenuRequested(c.at);
        QTRY_VERIFY(page->findChild<WynPopupMenu*>());
        QCOMPARE(menuEntries(page), c.entries);
        // Each menu has to be gone before the next one is asked for, otherwise the wait above
        // would end at once on the old one.
        closeMenus(page);
    }
    QList<WynButton*> buttons;
    emit tree->customContextMenuRequested(tree->visualRect(group).center());
    QTRY_VERIFY(page->findChild<WynPopupMenu*>());
    // The button list holds no separators, so its indexes differ from those of the texts: 0
    // deletes, 1 expands and 2 collapses, while "Collapse all" is entry 3 in the texts.
    menuEntries(page, &buttons);
    emit buttons.at(2)->clicked(); // Collapse all
    QTRY_VERIFY(!tree->isExpanded(group));
    closeMenus(page);
}

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file and not in a header.
APPLICATION_TEST_MAIN(TestSidePages)
#include "tst_sidepages.moc"
