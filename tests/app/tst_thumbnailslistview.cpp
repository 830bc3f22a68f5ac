// The thumbnails view over a real twelve-page document inside the application: the page actions,
// the clipboard and drag and drop as the user reaches them, each leaving the pages in the expected
// order and undoable in one step; extraction with its proposed names; and a file whose permissions
// deny assembling, on which all of it is disabled.

#include "application.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/models/pagesmodel_p.h"
#include "shared/actionsprovider.h"
#include "shared/mimedataparser.h"
#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/mainwindow/sidebarpages/thumbnailswidget.h"
#include "ui/widgets/thumbnaildelegate.h"
#include "ui/widgets/thumbnailslistview.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "dialogscript.h"
#include "passwordscript.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "wynuitest.h"

#include <sx/sxpdf.h>
#include <wyndesktopapp/widgets/wynspinbox.h>

#include <QClipboard>
#include <QDir>
#include <QDragMoveEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScroller>
#include <QSortFilterProxyModel>
#include <QUndoStack>
#include <QtTest>

#include <limits>
#include <memory>

#include <unistd.h>

namespace {

constexpr int PageCount = 12;

using Rows = QList<int>;

// Twelve small pages, each showing its number.
QByteArray twelvePages()
{
    QList<PdfBuild::Page> pages;
    for (int i = 1; i <= PageCount; ++i) {
        PdfBuild::Page page;
        page.content = "BT /F1 24 Tf 20 40 Td (" + QByteArray::number(i) + ") Tj ET";
        pages << page;
    }
    return PdfBuild::document(pages);
}

// The pages the view shows, by the tag each page got when the file was opened (its 1-based
// number; a new blank page has none) and, when turned, "@" and its rotation.
QStringList shown(DocWrapper* doc)
{
    QStringList out;
    SX::PDF::IPages* pages = doc->sxPdfDocument()->get_Pages();
    auto* proxy = doc->pagesProxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const int source = proxy->mapToSource(proxy->index(row, 0)).row();
        SX::ObjPtr<SX::PDF::IPage> page(pages->Item(unsigned(source)));
        QString text = SX::toQString(page->get_Tag());
        if (const int rotation = page->get_Rotation())
            text += QStringLiteral("@%1").arg(rotation);
        out << text;
    }
    return out;
}

QStringList numbers(std::initializer_list<int> list)
{
    QStringList out;
    for (int n : list)
        out << (n == 0 ? QString() : QString::number(n));
    return out;
}

QStringList allPages()
{
    QStringList out;
    for (int i = 1; i <= PageCount; ++i)
        out << QString::number(i);
    return out;
}

} // namespace

class TestThumbnailsListView : public QObject {
    Q_OBJECT

public:
    explicit TestThumbnailsListView(const QString& dataDir) : m_dataDir(dataDir) {}

private slots:
    void initTestCase()
    {
        useTestEngineAndSettings(m_dataDir);
        QVERIFY(app()->init());
        // Dialogs show over the main window.
        QWidget* window = WynUi::instance()->mainWindow();
        QVERIFY(window);
        window->show();
        WynUi::setFileDialogHook([this](const WynUi::FileDialogRequest& request) {
            m_fileRequests << request.title + QLatin1Char('|') + QFileInfo(request.startPath).fileName();
            if (!m_savePaths.isEmpty())
                return QStringList{m_savePaths.takeFirst()};
            return m_savePath.isEmpty() ? QStringList() : QStringList{m_savePath};
        });
        m_folder = m_samples.newFolder(QStringLiteral("thumbnails"));
        // The side panel's own view, on the open thumbnails page of the right side bar.
        auto* page = window->findChild<ThumbnailsWidget*>();
        QVERIFY(page);
        m_view = page->view();
        QCOMPARE(m_view->mode(), int(ThumbnailsListView::SidePanel));
        QCOMPARE(page->title(), QStringLiteral("Thumbnails"));
        actions()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Thumbnails));
        QTRY_VERIFY(m_view->isVisible());
        // Without a document the page is disabled.
        QVERIFY(!page->isEnabled());
        QCOMPARE(m_view->clipboardContextText(), QStringLiteral("ThumbnailsListView{empty}"));
    }

    void cleanupTestCase() { WynUi::setFileDialogHook(nullptr); }

    void cleanup()
    {
        m_view->setFollowWindow(-1);
        app()->setCurrentDocWrapper(nullptr);
        for (DocWrapper* doc : app()->docWrappers())
            app()->closeDocWrapper(doc);
        flushDeletes();
        QGuiApplication::clipboard()->clear();
        m_savePath.clear();
        m_savePaths.clear();
        m_fileRequests.clear();
    }

    // Each action of the side panel on its selection: the pages it leaves, and one undo step back.
    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<Rows>("target"); // the selection when pasting; the row dropped before
        QTest::addColumn<int>("answer");  // of the dialog or confirmation
        QTest::addColumn<QStringList>("expected");

        const QStringList all = allPages();
        QTest::newRow("insert, nothing selected: at the end")
            << "insert" << Rows{} << Rows{} << 1 << all + numbers({0});
        QTest::newRow("insert after the selected page")
            << "insert" << Rows{4} << Rows{} << 1 << numbers({1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11, 12});
        QTest::newRow("insert cancelled") << "insert" << Rows{} << Rows{} << 0 << all;
        QTest::newRow("remove three, DELETE")
            << "remove" << Rows{0, 5, 11} << Rows{} << 2 << numbers({2, 3, 4, 5, 7, 8, 9, 10, 11});
        QTest::newRow("remove, NO") << "remove" << Rows{3} << Rows{} << 1 << all;
        QTest::newRow("remove, box closed") << "remove" << Rows{3} << Rows{} << 0 << all;
        QTest::newRow("rotate clockwise")
            << "rotateCW" << Rows{0, 2} << Rows{} << 0
            << QStringList{"1@90", "2", "3@90", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
        QTest::newRow("rotate counter-clockwise")
            << "rotateCCW" << Rows{11} << Rows{} << 0 << all.mid(0, 11) + QStringList{"12@270"};
        QTest::newRow("copy, paste after the one selected page")
            << "copy" << Rows{0} << Rows{5} << 0 << numbers({1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, 12});
        QTest::newRow("copy two, paste with nothing selected: at the end")
            << "copy" << Rows{0, 2} << Rows{} << 0 << all + numbers({1, 3});
        QTest::newRow("copy, paste with several selected: nothing")
            << "copy" << Rows{0} << Rows{3, 4} << 0 << all;
        QTest::newRow("cut two, paste after page 9")
            << "cut" << Rows{1, 2} << Rows{8} << 0 << numbers({1, 4, 5, 6, 7, 8, 9, 2, 3, 10, 11, 12});
        QTest::newRow("drag page 3 before page 1")
            << "drag" << Rows{2} << Rows{0} << 0 << numbers({3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QTest::newRow("drag pages 1 and 2 after page 12")
            << "drag" << Rows{0, 1} << Rows{-1} << 0 << numbers({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2});
        QTest::newRow("Ctrl-drag copies page 3 before page 1")
            << "ctrlDrag" << Rows{2} << Rows{0} << 0 << numbers({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QTest::newRow("drag onto its own place: refused")
            << "drag" << Rows{2} << Rows{3} << 0 << all;
    }
    void operations()
    {
        QFETCH(QString, op);
        QFETCH(Rows, selected);
        QFETCH(Rows, target);
        QFETCH(int, answer);
        QFETCH(QStringList, expected);

        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        QUndoStack* undo = doc->qUndoStack();
        const int steps = undo->count();
        select(selected);

        BoxAnswers boxes([answer](WynMessageBox*) { return answer; });
        if (op == QLatin1String("insert")) {
            DialogScript<CreateDocumentDialog> script({[answer](CreateDocumentDialog* dialog) {
                QCOMPARE(dialog->mode(), int(CreateDocumentDialog::NewPage));
                QVERIFY(dialog->pageCountSpin()->isHidden());
                dialog->done(answer);
            }});
            actions()->triggerAction(Enums::Pages_ShowInsertPageDialog);
            QCOMPARE(script.dialogs, 1);
        } else if (op == QLatin1String("remove")) {
            actions()->triggerAction(Enums::Pages_RemoveSelected);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Confirmation"));
            QCOMPARE(boxes.boxes.at(0).text,
                     QStringLiteral("Are you really want to remove %1 page(s)?").arg(selected.size()));
        } else if (op == QLatin1String("rotateCW") || op == QLatin1String("rotateCCW")) {
            actions()->triggerAction(op == QLatin1String("rotateCW") ? Enums::Pages_RotateSelectedCW
                                                                      : Enums::Pages_RotateSelectedCCW);
        } else if (op == QLatin1String("copy") || op == QLatin1String("cut")) {
            m_view->updateClipboardActions();
            QVERIFY(m_view->canCopy() && m_view->canCut());
            QVERIFY(actions()->isEnabled(Enums::Edit_Copy));
            if (op == QLatin1String("copy")) {
                m_view->copy();
            } else {
                m_view->cut();
                for (int row : selected)
                    QVERIFY(doc->pagesModel()->index(row).data(PagesModel::IsCuttedRole).toBool());
            }
            select(target);
            QCOMPARE(m_view->canPaste(), target.size() <= 1);
            m_view->paste();
            if (op == QLatin1String("cut")) {
                // Cut pages are pasted once, and nothing stays faded.
                QVERIFY(!MimeDataParser::hasFormat(QGuiApplication::clipboard()->mimeData(), MimeDataParser::PagesList));
                for (int row = 0; row < doc->pagesModel()->rowCount(); ++row)
                    QVERIFY(!doc->pagesModel()->index(row).data(PagesModel::IsCuttedRole).toBool());
            }
        } else {
            drag(selected, target.first(), op == QLatin1String("ctrlDrag"));
        }
        QCOMPARE(shown(doc), expected);
        if (expected == allPages() && !op.startsWith(QLatin1String("rotate"))) {
            QCOMPARE(undo->count(), steps);
            return;
        }
        QCOMPARE(undo->count(), steps + 1);
        undo->undo();
        QCOMPARE(shown(doc), allPages());
        undo->redo();
        QCOMPARE(shown(doc), expected);
    }

    // Removing the last rows moves the current page to the new last row.
    void removeKeepsCurrentInRange()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        select({10, 11});
        m_view->setCurrentIndex(m_view->model()->index(11, 0));
        select({10, 11});
        BoxAnswers boxes([](WynMessageBox*) { return 2; });
        actions()->triggerAction(Enums::Pages_RemoveSelected);
        QCOMPARE(m_view->model()->rowCount(), 10);
        QCOMPARE(m_view->currentIndex().row(), 9);
    }

    // The Delete key asks as the command does; every page selected is never removed, and not asked.
    void deleteKeyAndRemovingEveryPage()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        select({4});
        BoxAnswers boxes([](WynMessageBox*) { return 1; });
        QTest::keyClick(m_view, Qt::Key_Delete);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        actions()->triggerAction(Enums::Pages_SelectAll);
        QVERIFY(!actions()->isEnabled(Enums::Pages_RemoveSelected));
        actions()->triggerAction(Enums::Pages_RemoveSelected);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(shown(doc), allPages());
    }

    // A Ctrl-click on a selected page deselects it; with several selected, Ctrl with an arrow key
    // moves nothing.
    void ctrlClickAndKeys()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        select({0, 1, 2});
        m_view->setCurrentIndex(m_view->model()->index(1, 0));
        select({0, 1, 2});
        const QPoint second = m_view->visualRect(m_view->model()->index(1, 0)).center();
        QTest::keyClick(m_view, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(m_view->currentIndex().row(), 1);
        QCOMPARE(m_view->selectedPages(), (QList<unsigned>{0, 1, 2}));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
        QCOMPARE(m_view->selectedPages(), (QList<unsigned>{0, 2}));
    }

    // A jump to another page (the page box, the viewer) moves the anchor of a Shift-click range to it.
    void shiftClickAfterJumpRangesFromThePageJumpedTo()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QModelIndex index = m_view->model()->index(row, 0);
            m_view->scrollTo(index);
            QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, m_view->visualRect(index).center());
        };
        click(2, Qt::NoModifier);
        QTRY_COMPARE(doc->currentPage(), 2u);
        QCOMPARE(m_view->selectedPages(), (QList<unsigned>{2}));
        doc->gotoPage(8);
        QTRY_COMPARE(m_view->currentIndex().row(), 8);
        QCOMPARE(m_view->selectedPages(), (QList<unsigned>{8}));
        click(6, Qt::ShiftModifier);
        QCOMPARE(m_view->selectedPages(), (QList<unsigned>{6, 7, 8}));
    }

    void selectAllAndNavigate()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        QVERIFY(m_view->window()->findChild<ThumbnailsWidget*>()->isEnabled());
        QCOMPARE(m_view->clipboardContextText(), QStringLiteral("ThumbnailsListView{twelve.pdf}"));
        actions()->triggerAction(Enums::Pages_SelectAll);
        QCOMPARE(m_view->selectedPages().size(), PageCount);
        // Several pages selected: a click does not move the viewer.
        const unsigned before = doc->currentPage();
        m_view->navigate(m_view->model()->index(7, 0));
        QCOMPARE(doc->currentPage(), before);
        select({7});
        m_view->navigate(m_view->model()->index(7, 0));
        QTRY_COMPARE(doc->currentPage(), 7u);
    }

    // A jump to a far page (End in the viewer) does not animate the panel through every screen of
    // thumbnails in between: only about the screens around the target are rendered.
    void farJumpRendersNoScreenBetween()
    {
        const int count = 400;
        DocWrapper* doc = openNumberedPages(count, QStringLiteral("long.pdf"));
        QVERIFY(doc);
        QTRY_COMPARE(m_view->docWrapper(), doc);
        PagesModel::Private* pagesState = PagesModel::Private::get(doc->pagesModel());
        // The first screen's renders started, and none is waiting to.
        const auto rendersSettled = [pagesState] {
            return pagesState->pendingThumbnails.isEmpty() && !pagesState->thumbnailsTimer->isActive();
        };
        QTRY_VERIFY(pagesState->rendersStarted > 0 && rendersSettled());
        const int before = pagesState->rendersStarted;
        doc->gotoPage(unsigned(count - 1));
        // The viewer's current page is one near the end: the thumbnail that follows it shows.
        QTRY_VERIFY(m_view->currentIndex().row() >= count - 3);
        QTRY_VERIFY(m_view->viewport()->rect().intersects(m_view->visualRect(m_view->currentIndex())));
        QTRY_COMPARE(QScroller::scroller(m_view->viewport())->state(), QScroller::Inactive);
        QCoreApplication::processEvents();
        QTRY_VERIFY(rendersSettled());
        int shownRows = 0;
        for (int row = 0; row < m_view->model()->rowCount(); ++row) {
            if (m_view->visualRect(m_view->model()->index(row, 0)).intersects(m_view->viewport()->rect()))
                ++shownRows;
        }
        QVERIFY(shownRows > 0);
        const int rendered = pagesState->rendersStarted - before;
        QVERIFY2(rendered <= 3 * shownRows, qPrintable(QStringLiteral("%1 renders for %2 rows").arg(rendered).arg(shownRows)));
    }

    // Pages flown through (PageDown held in the viewer): the panel animates to the first page from
    // rest, and a next page that comes while it still moves is jumped to at once, so that the
    // panel never trails the viewer.
    void pagesFlownThroughKeepUp()
    {
        DocWrapper* doc = openNumberedPages(40, QStringLiteral("forty.pdf"));
        QVERIFY(doc);
        QTRY_COMPARE(m_view->docWrapper(), doc);
        QScroller* scroller = QScroller::scroller(m_view->viewport());
        QTRY_COMPARE(scroller->state(), QScroller::Inactive);
        // From rest: the open's own scroll is never followed, however soon the jump comes.
        m_view->setFollowWindow(0);
        const QRect shown = m_view->viewport()->rect();
        int below = -1;
        for (int row = 0; row < m_view->model()->rowCount() && below < 0; ++row) {
            if (m_view->visualRect(m_view->model()->index(row, 0)).top() >= shown.bottom())
                below = row;
        }
        QVERIFY(below > 0);
        doc->gotoPage(unsigned(below));
        QTRY_COMPARE(m_view->currentIndex().row(), below);
        QCOMPARE(scroller->state(), QScroller::Scrolling);
        // While it still moves: followed, however late the machine lets the next page come.
        m_view->setFollowWindow(std::numeric_limits<int>::max());
        doc->gotoPage(unsigned(below + 1));
        QTRY_COMPARE(m_view->currentIndex().row(), below + 1);
        QCOMPARE(scroller->state(), QScroller::Inactive);
        QVERIFY(shown.contains(m_view->visualRect(m_view->currentIndex())));
    }

    // The proposed names of the three forms; the file written holds the pages, and "OPEN AND EDIT"
    // opens it in a tab of its own.
    void extract_data()
    {
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<int>("answer");
        QTest::newRow("one page") << Rows{4} << "twelve_page_5.pdf" << 1;
        QTest::newRow("five pages") << Rows{0, 2, 3, 7, 8} << "twelve_pages_1_3_4_8_9.pdf" << 2;
        Rows all;
        for (int i = 0; i < PageCount; ++i)
            all << i;
        QTest::newRow("twelve pages") << all << "twelve_extracted_pages.pdf" << 1;
    }
    void extract()
    {
        QFETCH(Rows, selected);
        QFETCH(QString, proposed);
        QFETCH(int, answer);
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        select(selected);
        m_savePath = QDir(m_folder).filePath(proposed);
        QFile::remove(m_savePath);
        BoxAnswers boxes([answer](WynMessageBox*) { return answer; });
        actions()->triggerAction(Enums::Pages_ExtractSelected);
        QCOMPARE(m_fileRequests, QStringList{QStringLiteral("Extract selected pages as...|") + proposed});
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Extract pages done!"));
        QStringList texts;
        for (int row : selected)
            texts << QString::number(row + 1);
        QCOMPARE(PdfTools::pageTexts(m_savePath), texts);
        const QList<DocWrapper*> docs = app()->docWrappers();
        const bool opened = std::any_of(docs.begin(), docs.end(), [&](DocWrapper* d) {
            return d->fileInfo().absoluteFilePath() == QFileInfo(m_savePath).absoluteFilePath();
        });
        QCOMPARE(opened, answer == 2);
    }

    void extractCancelledWritesNothing()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        select({1});
        BoxAnswers boxes;
        actions()->triggerAction(Enums::Pages_ExtractSelected);
        QCOMPARE(m_fileRequests.size(), 1);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A file an open document holds is no target, under any of its names: the document's own file
    // is refused by the write, another tab's as Save As refuses it (the name is asked again). Every
    // file stays as it was, byte for byte, and nothing is announced as done.
    void extractOntoAnOpenFileRefused_data()
    {
        QTest::addColumn<QString>("target"); // "own" or "other" file, by "path", "symlink" or "hardlink"
        QTest::addColumn<int>("asked");      // file dialogs (the second one answered with no name)
        QTest::addColumn<QString>("refusal");
        QTest::newRow("own file") << "own path" << 1 << "";
        QTest::newRow("symbolic link to the own file") << "own symlink" << 1 << "";
        QTest::newRow("hard link to the own file") << "own hardlink" << 1 << "";
        QTest::newRow("another tab's file") << "other path" << 2 << "is open in another tab";
        QTest::newRow("symbolic link to another tab's file") << "other symlink" << 2 << "is open in another tab";
        QTest::newRow("hard link to another tab's file") << "other hardlink" << 2 << "is open in another tab";
    }
    void extractOntoAnOpenFileRefused()
    {
        QFETCH(QString, target);
        QFETCH(int, asked);
        QFETCH(QString, refusal);
        DocWrapper* other = openTwelve(QStringLiteral("other.pdf"));
        QVERIFY(other);
        const QString otherPath = other->fileInfo().absoluteFilePath();
        DocWrapper* doc = openTwelve();
        QVERIFY(doc && doc != other);
        select({0});
        const QString held = target.startsWith(QLatin1String("own")) ? doc->fileInfo().absoluteFilePath() : otherPath;
        QString name = held;
        const QString alias = QDir(m_folder).filePath(QStringLiteral("alias.pdf"));
        QFile::remove(alias);
        if (target.endsWith(QLatin1String("symlink"))) {
            QVERIFY(QFile::link(held, alias));
            name = alias;
        } else if (target.endsWith(QLatin1String("hardlink"))) {
            QCOMPARE(::link(QFile::encodeName(held).constData(), QFile::encodeName(alias).constData()), 0);
            name = alias;
        }
        const auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray ownBefore = bytes(doc->fileInfo().absoluteFilePath());
        const QByteArray otherBefore = bytes(otherPath);
        m_savePaths = QStringList{name};
        BoxAnswers boxes([](WynMessageBox*) { return 1; });
        actions()->triggerAction(Enums::Pages_ExtractSelected);
        QCOMPARE(m_fileRequests.size(), asked);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes.first().title != QStringLiteral("Extract pages done!"));
        if (!refusal.isEmpty())
            QVERIFY2(boxes.boxes.first().text.contains(refusal), qPrintable(boxes.boxes.first().text));
        QCOMPARE(bytes(doc->fileInfo().absoluteFilePath()), ownBefore);
        QCOMPARE(bytes(otherPath), otherBefore);
        QCOMPARE(QFileInfo(alias).isSymLink(), target.endsWith(QLatin1String("symlink")));
        QCOMPARE(QDir(m_folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
        QFile::remove(alias);
    }

    // Pages of one document never paste into another: paste stays disabled there.
    void pasteFromAnotherDocumentRefused()
    {
        DocWrapper* first = openTwelve();
        QVERIFY(first);
        select({0});
        m_view->updateClipboardActions();
        m_view->copy();
        DocWrapper* second = openTwelve(QStringLiteral("second.pdf"));
        QVERIFY(second && second != first);
        QTRY_COMPARE(m_view->docWrapper(), second);
        m_view->updateClipboardActions();
        QVERIFY(!m_view->canPaste());
        m_view->paste();
        QCOMPARE(shown(second), allPages());
    }

    // Without the assembly permission: no drag and drop, no clipboard, no page action.
    void assemblyDenied()
    {
        const QString path = m_samples.path(AppFixture::Sample::Restricted);
        if (path.isEmpty())
            QSKIP("sample not available (qpdf missing)");
        // Opened read only: the user's restrictions hold.
        PasswordScript password({QStringLiteral("b:1")});
        app()->openPdfFiles({path});
        QTRY_VERIFY(m_view->hasValidDocWrapper());
        DocWrapper* doc = m_view->docWrapper();
        QVERIFY(!doc->docSecurity()->canAssemble());
        const QStringList before = shown(doc);
        select({0});
        QCOMPARE(m_view->dragDropMode(), QAbstractItemView::NoDragDrop);
        QVERIFY(!m_view->dragEnabled());
        QVERIFY(!m_view->viewport()->acceptDrops());
        m_view->updateClipboardActions();
        QVERIFY(!m_view->canCut() && !m_view->canCopy() && !m_view->canPaste());
        for (auto type : {Enums::Pages_ShowInsertPageDialog, Enums::Pages_AppendPdfFile, Enums::Pages_ExtractSelected,
                          Enums::Pages_RemoveSelected, Enums::Pages_RotateSelectedCW, Enums::Pages_RotateSelectedCCW})
            QVERIFY2(!actions()->isEnabled(type), qPrintable(Enums::keyName(type)));
        BoxAnswers boxes([](WynMessageBox*) { return 2; });
        actions()->triggerAction(Enums::Pages_RemoveSelected);
        actions()->triggerAction(Enums::Pages_RotateSelectedCW);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(shown(doc), before);
        QCOMPARE(doc->qUndoStack()->count(), 0);
    }

    // The delegate: a page not rendered yet is a white box reading the placeholder; a rendered one
    // shows its image; the drag image of several pages reads their count.
    void delegatePaintsPlaceholderThenImage()
    {
        DocWrapper* doc = openTwelve();
        QVERIFY(doc);
        ThumbnailDelegate* delegate = m_view->thumbnailDelegate();
        QCOMPARE(delegate->placeholderText(), QStringLiteral("Generating..."));
        const QModelIndex index = m_view->model()->index(3, 0);
        QStyleOptionViewItem option;
        option.initFrom(m_view->viewport());
        option.state = QStyle::State_Enabled;
        option.rect = QRect(QPoint(0, 0), delegate->sizeHint(option, index));
        const QSize thumb = index.data(PagesModel::ThumbnailSizeRole).toSize();
        QCOMPARE(option.rect.size(), QSize(thumb.width() + 10, option.fontMetrics.height() + thumb.height() + 11));
        const auto paint = [&] {
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
            return image;
        };
        // The centre of the thumbnail: white first, the page (white with black text) once rendered;
        // its number in the text line either way.
        const QImage placeholder = paint();
        QCOMPARE(QColor(placeholder.pixel(6, 6)), QColor(Qt::white));
        QTRY_VERIFY(!index.data(PagesModel::ThumbnailRole).value<QPixmap>().isNull());
        const QImage rendered = paint();
        QVERIFY(rendered != placeholder);
    }

private:
    // A file of count pages, each showing its number, opened as the current document; null when it
    // did not open.
    DocWrapper* openNumberedPages(int count, const QString& name)
    {
        QList<PdfBuild::Page> pages;
        for (int i = 1; i <= count; ++i) {
            PdfBuild::Page page;
            page.content = "BT /F1 24 Tf 20 40 Td (" + QByteArray::number(i) + ") Tj ET";
            pages << page;
        }
        const QString path = QDir(m_folder).filePath(name);
        if (!PdfBuild::write(path, PdfBuild::document(pages)))
            return nullptr;
        app()->openPdfFiles({path});
        DocWrapper* doc = app()->currentDocWrapper();
        return doc && doc->fileInfo().fileName() == name ? doc : nullptr;
    }

    Application* app() const { return Application::instance(); }
    ActionsProvider* actions() const { return app()->actionsProvider(); }

    DocWrapper* openTwelve(const QString& name = QStringLiteral("twelve.pdf"))
    {
        const QString path = QDir(m_folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(twelvePages()) <= 0)
            return nullptr;
        file.close();
        app()->openPdfFiles({path});
        DocWrapper* doc = app()->currentDocWrapper();
        if (!doc || doc->fileInfo().fileName() != name)
            return nullptr;
        SX::PDF::IPages* pages = doc->sxPdfDocument()->get_Pages();
        for (unsigned i = 0; i < pages->get_Count(); ++i)
            SX::ObjPtr<SX::PDF::IPage>(pages->Item(i))->set_Tag(QString::number(i + 1).toStdWString().c_str());
        // The view follows from the event loop.
        if (!QTest::qWaitFor([&] { return m_view->docWrapper() == doc; }))
            return nullptr;
        // The clipboard commands follow the focused view.
        QApplication::setActiveWindow(m_view->window());
        if (!QTest::qWaitForWindowActive(m_view->window()))
            return nullptr;
        m_view->setFocus();
        return m_view->hasFocus() ? doc : nullptr;
    }

    void select(const Rows& rows)
    {
        QItemSelectionModel* selection = m_view->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(m_view->model()->index(row, 0), QItemSelectionModel::Select);
    }

    // A drag of the selection to before row (-1: the empty area after the last page) as the view
    // receives it; the drop comes only when the move was accepted, as a real drag does.
    void drag(const Rows& rows, int row, bool ctrl)
    {
        QModelIndexList indexes;
        for (int r : rows)
            indexes << m_view->model()->index(r, 0);
        std::unique_ptr<QMimeData> data(m_view->model()->mimeData(indexes));
        QVERIFY(data);
        QAbstractItemModel* model = m_view->model();
        QPoint pos;
        if (row < 0) {
            const QRect last = m_view->visualRect(model->index(model->rowCount() - 1, 0));
            pos = QPoint(last.center().x(), last.bottom() + 20);
        } else {
            const QRect rect = m_view->visualRect(model->index(row, 0));
            pos = QPoint(rect.center().x(), rect.top() + 3);
        }
        const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // What the drag's own default (move) and Ctrl make of the action.
        const Qt::DropAction action = ctrl ? Qt::CopyAction : Qt::MoveAction;
        QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, modifiers);
        enter.setDropAction(action);
        QCoreApplication::sendEvent(m_view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(pos, actions, data.get(), Qt::LeftButton, modifiers);
        move.setDropAction(action);
        QCoreApplication::sendEvent(m_view->viewport(), &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(m_view->viewport(), &leave);
            return;
        }
        QDropEvent drop(pos, actions, data.get(), Qt::LeftButton, modifiers);
        drop.setDropAction(action);
        QCoreApplication::sendEvent(m_view->viewport(), &drop);
        QVERIFY(drop.isAccepted());
    }

    QString m_dataDir;
    QString m_folder;
    QStringList m_savePaths; // answers of the file dialog, one per request, before m_savePath
    QString m_savePath;
    QStringList m_fileRequests;
    AppFixture::Fixture m_samples; // only its sample files: the application loads the engine
    QPointer<ThumbnailsListView> m_view;
};

APPLICATION_TEST_MAIN(TestThumbnailsListView)
#include "tst_thumbnailslistview.moc"
