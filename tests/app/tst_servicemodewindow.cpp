// The service window of the maintenance mode inside the program's process: one window for its
// action, its tabs and buttons, its tab and geometry across windows, the widget inspector's rows
// and the translations tab. On a real X server (xvfb-run) also the rows for a pointer over a page
// of a document and between two pages; those cases skip elsewhere.

#include "application.h"
#include "core/docwrapper.h"
#include "core/abstracttoolmode.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/servicemodewindow.h"
#include "ui/ui.h"

#include "applicationmain.h"
#include "pdfbuild.h"

#include <wyndesktopapp/widgets/wyntitlebar.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoView>
#include <QtTest>

#include <memory>

namespace {

// Row numbers of the inspector, 0-based.
enum Row {
    // The values go straight to inspectorLabel(), so their order has to match the inspector's
    // rows. HostPos to PdfPos (8 to 12) are also walked as a range by the loops that expect "-",
    // so a new row must not land between them unless it reads "-" too.
    FocusObject,
    FocusWindow,
    ActiveWindow,
    ActiveModal,
    ActivePopup,
    FocusWidget,
    WidgetUnderMouse,
    GlobalMousePos,
    HostPos,
    ViewportPos,
    CanvasPos,
    PagePos,
    PdfPos,
};

// The platform is known once the application object exists. The cases that move a real pointer
// over a page ask this first and skip on any other plugin, such as offscreen.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The two numbers of the first "[<b>x</b>; <b>y</b>]" of a row.
QPointF firstPoint(const QString& text)
{
    // Compiled once for all calls. The anchor ties the match to the start of the row, so later
    // brackets or the explanation behind the point don't count, and the character class takes
    // exponent forms such as 1.23457e+06.
    static const QRegularExpression pattern(QStringLiteral("^\\[<b>([-0-9.e+]+)</b>; <b>([-0-9.e+]+)</b>\\]"));
    const QRegularExpressionMatch match = pattern.match(text);
    // A row without a point, such as "-", gives NaN in both coordinates. NaN fails equality and
    // every "less than" check, so a missing point can't pass for a real one.
    if (!match.hasMatch())
        return QPointF(qQNaN(), qQNaN());
    return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

// A page size where a pixel is well under a point at any zoom the viewer picks first.
const QByteArray PageBox = "0 0 400 300";

} // namespace

// The cases share one running application and, unless a case drops it, one service window.
// cleanup() closes the documents only, so the window, its current tab and the stored settings
// carry over from case to case. The usual path is to open the window through the action, change
// something in the application and read the result back from the row labels.
class TestServiceModeWindow : public QObject {
    Q_OBJECT

public:
    explicit TestServiceModeWindow(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void oneWindowForTheAction();
    void hideAndCloseKeepTheWindow();
    void stateAcrossWindows_data();
    void stateAcrossWindows();
    void newMainWindowBringsItBack_data();
    void newMainWindowBringsItBack();

    void describeObjectText_data();
    void describeObjectText();
    void pointText_data();
    void pointText();
    void mouseRowsWithoutDocument();
    void focusAndActiveWindowRows();
    void translationsTab();

    void rowsOverSecondPage();
    void rowsBetweenPages();
    void toolModeRows();

private:
    Application* app() const { return Application::instance(); }
    Ui* ui() const { return qobject_cast<Ui*>(WynUi::instance()); }
    SettingsProvider* settings() const { return SettingsProvider::instance(); }
    // Null before the first openService() and again after dropService(). row() uses the result
    // unchecked, so a case has to open the window before it reads a row.
    ServiceModeWindow* service() const { return ui()->serviceModeWindow(); }
    QString row(int index) const { return service()->inspectorLabel(index)->text(); }
    // Through the action, as the menu entry does.
    void openService();
    // As when the main window closes.
    void dropService();
    // Makes a document of that many blank pages and opens it as the current one; callers check the
    // result for null.
    DocWrapper* openPages(int count);
    // Shows the main window on the left and the service window beside it.
    void showWindows();
    // Puts the pointer on a global point and waits for the inspector to show it.
    void pointAt(const QPoint& global);

    // Kept from the constructor for initTestCase(), which hands it to the set-up of the test
    // engine and settings.
    QString m_dataDir;
    // Holds the generated PDF files for the whole run and removes them when the test object goes.
    QTemporaryDir m_files;
};

void TestServiceModeWindow::initTestCase()
{
    QVERIFY(m_files.isValid());
    // Lets the enum travel as an argument of queued signals; registered before init() so it is
    // known when the application starts up.
    qRegisterMetaType<Enums::ActionType>();
    useTestEngineAndSettings(m_dataDir);
    QVERIFY(app()->init());
    // Emitted by hand in place of a real splash screen; the main window is expected to exist right
    // after it.
    emit app()->splashDestroyed();
    QVERIFY(ui()->mainWindow());
    // Start-up alone must not create the service window. The mode is switched on only after this
    // check, and the later cases count on it staying on.
    QVERIFY(!service());
    app()->setMaintenanceModeState(true);
}

// Qt Test runs this after each case and each data row; rowsBetweenPages() also calls it midway to
// get rid of its document.
void TestServiceModeWindow::cleanup()
{
    // Cleared first, so that no document is the current one while they are closed.
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    // Closing may leave objects waiting for a deferred delete; they go now and not in the middle
    // of the next case.
    flushDeletes();
}

void TestServiceModeWindow::openService()
{
    app()->actionsProvider()->triggerAction(Enums::Settings_ShowServiceWindow);
    // The facade shows it from the event loop.
    QCoreApplication::processEvents();
    // The pointer is tested before the visibility because there may be no window yet while this
    // polls.
    QTRY_VERIFY(service() && service()->isVisible());
}

void TestServiceModeWindow::dropService()
{
    // Only the slot is called: the main window itself stays open, and later cases go on using it.
    ui()->onMainWindowClosed();
    flushDeletes();
    QVERIFY(!service());
}

DocWrapper* TestServiceModeWindow::openPages(int count)
{
    const QString path = m_files.filePath(QStringLiteral("pages%1.pdf").arg(count));
    // The name carries the page count, so the cases that ask for three pages share one pages3.pdf,
    // built by whichever runs first.
    if (!QFile::exists(path)) {
        QList<PdfBuild::Page> pages;
        for (int i = 0; i < count; ++i) {
            PdfBuild::Page page;
            // Each page gets only a size and no content, which is why toolModeRows() can expect
            // nothing under the pointer.
            page.mediaBox = PageBox;
            pages << page;
        }
        PdfBuild::write(path, PdfBuild::document(pages));
    }
    return openCurrentDocument(path);
}

void TestServiceModeWindow::showWindows()
{
    MainWindow* main = qobject_cast<MainWindow*>(ui()->mainWindow());
    // The main window ends at x = 1100 and the service window starts at 1200, so it can't cover a
    // page under the pointer. At its minimum width of 640 it ends at 1840, which fits the 1920
    // pixel screen named in the skip messages.
    main->setGeometry(0, 0, 1100, 1000);
    main->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    openService();
    // Moved after opening, because a newly created window takes its geometry from the saved state.
    service()->move(1200, 40);
}

// Takes global coordinates, so callers map from the viewer's host widget first. It waits twice:
// for the display to report the new position, then for the inspector to have handled the move. The
// point should differ from the current one, as a pointer that stays put sends no move.
void TestServiceModeWindow::pointAt(const QPoint& global)
{
    QCursor::setPos(global);
    QTRY_COMPARE(QCursor::pos(), global);
    QTRY_COMPARE(row(GlobalMousePos), pointToString(global));
}

// The first start has no saved state: the first tab at the minimum size. A second trigger shows the
// same window.
void TestServiceModeWindow::oneWindowForTheAction()
{
    openService();
    ServiceModeWindow* window = service();
    QCOMPARE(window->objectName(), QStringLiteral("ServiceModeWindow"));
    QCOMPARE(window->titleBar()->titleLabel()->text(), QStringLiteral("Service window"));
    QCOMPARE(window->minimumSize(), QSize(640, 480));
    // Holds because this case runs first: Qt Test runs the slots in the order of their
    // declaration, and stateAcrossWindows() stores other geometries later.
    QCOMPARE(window->size(), QSize(640, 480));
    QVERIFY(!window->parent());

    QTabWidget* tabs = window->tabs();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    // The order matters beyond the titles, since other cases address tabs by index: 1 is
    // "Stats&Buttons", 3 "Translations", 6 "DocProps".
    QCOMPARE(titles, QStringList({"ToolMode", "Stats&Buttons", "Dialogs", "Translations", "DocFonts", "DocUndoStack",
                                  "DocProps", "DocPages", "DocAnnots", "DocBookmarks"}));
    QCOMPARE(tabs->currentIndex(), 0);
    // Indexes 5, 7, 8 and 9 are the undo stack, pages, annotations and bookmarks; each tab is the
    // view itself, not a container around it.
    QVERIFY(qobject_cast<QUndoView*>(tabs->widget(5)));
    QVERIFY(qobject_cast<QListView*>(tabs->widget(7)));
    QVERIFY(qobject_cast<QTreeView*>(tabs->widget(8)));
    QVERIFY(qobject_cast<QTreeView*>(tabs->widget(9)));

    // The window's own buttons; the tabs bring theirs.
    QStringList buttons;
    // findChildren() searches the whole tree, so the buttons inside the tabs turn up as well and
    // have to be filtered out.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (!tabs->isAncestorOf(button))
            buttons << button->text();
    QCOMPARE(buttons, QStringList({"Hide", "Close"}));

    // Moves off the first tab, so that a second trigger that reset the tabs would show.
    tabs->setCurrentIndex(3);
    app()->actionsProvider()->triggerAction(Enums::Settings_ShowServiceWindow);
    // The facade shows it from a zero timer: one started after it fires after it.
    bool shown = false;
    QTimer::singleShot(0, [&shown] { shown = true; });
    QTRY_VERIFY(shown);
    QCOMPARE(service(), window);
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(qApp->topLevelWidgets().count(window), 1);
}

void TestServiceModeWindow::hideAndCloseKeepTheWindow()
{
    openService();
    // A QPointer turns null when the window is deleted, so the check below can tell a hidden
    // window from a destroyed one.
    QPointer<ServiceModeWindow> window = service();
    for (const QString& text : {QStringLiteral("Hide"), QStringLiteral("Close")}) {
        QPushButton* button = nullptr;
        for (QPushButton* candidate : window->findChildren<QPushButton*>())
            if (candidate->text() == text)
                button = candidate;
        QVERIFY(button);
        button->click();
        QTRY_VERIFY(!window->isVisible());
        // A deletion that the click only scheduled would be carried out here, before the pointer
        // is checked.
        flushDeletes();
        QVERIFY2(window, qPrintable(text));
        // The window has to be visible again for the next button, and the same object must come
        // back.
        openService();
        QCOMPARE(service(), window.data());
    }
}

// The next window opens on the tab and at the place the last one had; the facade remembers
// whether it was shown.
void TestServiceModeWindow::stateAcrossWindows_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("tab");
    // The number is the tab's index in the title list of oneWindowForTheAction(): 6 is "DocProps",
    // 3 is "Translations".
    QTest::newRow("shown, DocProps") << true << 6;
    QTest::newRow("hidden, Translations") << false << 3;
}

void TestServiceModeWindow::stateAcrossWindows()
{
    QFETCH(bool, shown);
    QFETCH(int, tab);
    openService();
    // Each row gets a rectangle of its own, (36, 26, 666, 506) for tab 6 and (33, 23, 663, 503)
    // for tab 3, so the second can't pass on what the first one stored. Both stay above the 640 by
    // 480 minimum, which would otherwise change the size.
    const QRect geometry(30 + tab, 20 + tab, 660 + tab, 500 + tab);
    service()->setGeometry(geometry);
    service()->tabs()->setCurrentIndex(tab);
    if (!shown)
        service()->hide();
    // The settings are read only after the drop, which is the point where tab and visibility must
    // have been stored.
    dropService();
    QCOMPARE(settings()->value(QStringLiteral("ServiceModeWindow_LastTab")).toInt(), tab);
    QCOMPARE(settings()->value(QStringLiteral("SettingsModeWindowVisibility")).toBool(), shown);

    openService();
    QCOMPARE(service()->tabs()->currentIndex(), tab);
    QCOMPARE(service()->geometry(), geometry);
    // A tab index that no longer exists leaves the tab widget's choice.
    settings()->setValue(QStringLiteral("ServiceModeWindow_LastTab"), 42);
    // Called directly on the open window, which still stands on the restored tab; index 42 lies
    // beyond its ten tabs.
    service()->readState();
    QCOMPARE(service()->tabs()->currentIndex(), tab);
}

void TestServiceModeWindow::newMainWindowBringsItBack_data()
{
    QTest::addColumn<bool>("maintenance");
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("shown");
    QTest::newRow("mode on, was shown") << true << true << true;
    QTest::newRow("mode on, was hidden") << true << false << false;
    // The window comes back only when the mode is on and it was shown before; here the remembered
    // state alone isn't enough.
    QTest::newRow("mode off, was shown") << false << true << false;
}

void TestServiceModeWindow::newMainWindowBringsItBack()
{
    QFETCH(bool, maintenance);
    QFETCH(bool, remembered);
    QFETCH(bool, shown);
    // Starts without a window, so one found later can only come from createMainWindow().
    if (service())
        dropService();
    // Written after dropService(), because dropping stores the visibility itself and would
    // overwrite the value.
    settings()->setValue(QStringLiteral("SettingsModeWindowVisibility"), remembered);
    app()->setMaintenanceModeState(maintenance);
    std::unique_ptr<WynWindow> second(ui()->createMainWindow());
    // Switched back before the comparison: a failing QCOMPARE leaves the function at once, and the
    // mode would stay off for the later cases.
    app()->setMaintenanceModeState(true);
    QCOMPARE(service() && service()->isVisible(), shown);
    // The second main window goes first, then the service window it may have brought, so the next
    // row starts with neither.
    second.reset();
    if (service())
        dropService();
}

void TestServiceModeWindow::describeObjectText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("widget");
    QTest::addColumn<QString>("pattern");
    // The name comes first and the class moves into the brackets; without a name the class takes
    // its place. Only widgets add a geometry, and the blank after "h:" is part of the text.
    QTest::newRow("named widget") << "Panel" << true << "^Panel\\(QWidget, 0x[0-9a-f]{4,}, x:3, y:4, w:50, h: 60\\)$";
    QTest::newRow("unnamed widget") << "" << true << "^QWidget\\(0x[0-9a-f]{4,}, x:3, y:4, w:50, h: 60\\)$";
    QTest::newRow("named object") << "Worker" << false << "^Worker\\(QObject, 0x[0-9a-f]{4,}\\)$";
    QTest::newRow("unnamed object") << "" << false << "^QObject\\(0x[0-9a-f]{4,}\\)$";
}

void TestServiceModeWindow::describeObjectText()
{
    QFETCH(QString, name);
    QFETCH(bool, widget);
    QFETCH(QString, pattern);
    std::unique_ptr<QObject> object;
    if (widget) {
        auto* w = new QWidget;
        w->setGeometry(3, 4, 50, 60);
        object.reset(w);
    } else {
        object.reset(new QObject);
    }
    object->setObjectName(name);
    const QString text = describeObject(object.get());
    QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    // The pattern accepts any address, so this ties the text to this very object.
    QVERIFY(text.contains(QString::number(quintptr(object.get()), 16)));
    QCOMPARE(describeObject(nullptr), QStringLiteral("QObject(0x0)"));
}

void TestServiceModeWindow::pointText_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << QPointF(12, -3) << "[<b>12</b>; <b>-3</b>]";
    QTest::newRow("fraction") << QPointF(0.5, 100.25) << "[<b>0.5</b>; <b>100.25</b>]";
    // Numbers keep six significant digits: 1234567 becomes 1.23457e+06 and 3.14159265 becomes
    // 3.14159.
    QTest::newRow("six digits") << QPointF(1234567.0, 3.14159265) << "[<b>1.23457e+06</b>; <b>3.14159</b>]";
}

void TestServiceModeWindow::pointText()
{
    QFETCH(QPointF, point);
    QFETCH(QString, text);
    QCOMPARE(pointToString(point), text);
    // Whole points must read the same through QPoint. Of the rows only (12, -3) gets here: (0.5,
    // 100.25) rounds to (1, 100) and no longer equals itself.
    if (point == point.toPoint())
        QCOMPARE(pointToString(point.toPoint()), text);
}

// Without a document the coordinate rows read "-"; while the window is hidden a mouse move
// changes none of the mouse rows.
void TestServiceModeWindow::mouseRowsWithoutDocument()
{
    openService();
    ServiceModeWindow* window = service();
    QWidget* target = window->tabs();
    QCursor::setPos(window->mapToGlobal(QPoint(40, 50)));
    // The event's own position, (5, 5) in the tab widget, differs from the cursor's (40, 50) in
    // the window, and the row must show the cursor's global position. Sending the event directly
    // needs no X display and delivers it before the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QCOMPARE(row(GlobalMousePos), pointToString(QCursor::pos()));
    for (int r = HostPos; r <= PdfPos; ++r)
        QCOMPARE(row(r), QStringLiteral("-"));

    window->hide();
    const QString before = row(GlobalMousePos);
    // Moves the cursor away from the position already shown, so a row that still followed it would
    // change.
    QCursor::setPos(QCursor::pos() + QPoint(7, 9));
    QApplication::sendEvent(target, &move);
    QCOMPARE(row(GlobalMousePos), before);
}

void TestServiceModeWindow::focusAndActiveWindowRows()
{
    openService();
    QWidget form;
    form.setWindowTitle(QStringLiteral("focus test"));
    auto* first = new QLineEdit(&form);
    first->setObjectName(QStringLiteral("first"));
    auto* second = new QLineEdit(&form);
    second->setObjectName(QStringLiteral("second"));
    second->move(0, 40);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // activateWindow() is only a request to the window system; this makes Qt treat the form as
    // active even where no window manager answers.
    QApplication::setActiveWindow(&form);
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    // Focus goes to the first field and then the second, so that the row's "previous" part has a
    // known value.
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    second->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), second);
    QCOMPARE(row(FocusWidget),
             QStringLiteral("<b>%1</b>, previous: %2").arg(describeObject(second), describeObject(first)));
    // Without a window manager the platform may not hand the window its focus object.
    if (QGuiApplication::focusObject() == second)
        QTRY_COMPARE(row(FocusObject), describeObject(second));
    // The active-window rows follow the timer.
    QTRY_COMPARE(row(ActiveWindow), describeObject(&form));
    // With no dialog or menu open, both rows show the text that describeObject() gives for null.
    QCOMPARE(row(ActiveModal), QStringLiteral("QObject(0x0)"));
    QCOMPARE(row(ActivePopup), QStringLiteral("QObject(0x0)"));
}

void TestServiceModeWindow::translationsTab()
{
    openService();
    QWidget* tab = service()->tabs()->widget(3);
    QTableView* table = tab->findChild<QTableView*>();
    QVERIFY(table);
    // The table shows the translator itself as its model. The cast only gives both sides of the
    // comparison the same pointer type.
    QCOMPARE(table->model(), static_cast<QAbstractItemModel*>(WynApplication::instance()->translator()));

    // Left form: the system; right form: the user's choice, which follows the settings.
    auto* forms = tab->layout()->itemAt(0)->layout();
    // The tab's first layout item holds the two forms side by side. They are reached by position,
    // so a rearranged tab needs these indexes changed.
    auto* left = qobject_cast<QFormLayout*>(forms->itemAt(0)->layout());
    auto* right = qobject_cast<QFormLayout*>(forms->itemAt(1)->layout());
    QVERIFY(left && right);
    auto field = [](QFormLayout* form, int r) {
        return qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
    };
    auto caption = [](QFormLayout* form, int r) {
        return qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text();
    };
    QCOMPARE(caption(left, 1), QStringLiteral("System locale name:"));
    QCOMPARE(field(left, 1)->text(), QLocale::system().name());
    QCOMPARE(field(left, 3)->text(), QLocale::system().bcp47Name());
    QCOMPARE(caption(right, 1), QStringLiteral("Initial locale name:"));
    QCOMPARE(field(right, 1)->text(), QLocale::system().name());
    QCOMPARE(caption(right, 2), QStringLiteral("Selected locale name:"));
    QLabel* selected = field(right, 2);
    QCOMPARE(selected->text(), settings()->get_localeName());
    // The locale name is a setting shared by the whole run, so it is put back at the end.
    const QString before = settings()->get_localeName();
    settings()->set_localeName(QStringLiteral("de"));
    QCOMPARE(selected->text(), QStringLiteral("de"));
    // The initial name stays that of the system; only the selected one follows the setting.
    QCOMPARE(field(right, 1)->text(), QLocale::system().name());
    settings()->set_localeName(before);
}

// The chain from the screen down to PDF space for a pointer a quarter into page 2.
void TestServiceModeWindow::rowsOverSecondPage()
{
    if (!onX11())
        QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
    showWindows();
    DocWrapper* doc = openPages(3);
    QVERIFY(doc);
    service()->tabs()->setCurrentIndex(1);

    Mapper* mapper = doc->mapper();
    ViewerHostWidget* host = doc->viewerHostWidget();
    // Page numbers count from 0 here, so 1 is the second page; the rows use the same count.
    doc->gotoPage(1);
    Mapper::VisiblePageInfo page2;
    // The lambda runs again on each poll until the viewer has laid out the pages, and takes the
    // page only once at least half of it is visible.
    QTRY_VERIFY([&] {
        for (const Mapper::VisiblePageInfo& info : mapper->visiblePages())
            if (info.pageIndex == 1 && !info.lessThanHalfVisible)
                page2 = info;
        return page2.pageIndex == 1;
    }());
    const QRect r = page2.hostRect;
    // With a page shown at (50, 20) and 800 by 600 pixels large, this gives (250, 170).
    const QPoint hostPoint(r.left() + r.width() / 4, r.top() + r.height() / 4);
    const QPoint global = host->mapToGlobal(hostPoint);
    pointAt(global);

    QTRY_VERIFY(row(PagePos).contains(QStringLiteral("document page <b>1</b>")));
    QVERIFY(row(WidgetUnderMouse) != QStringLiteral("QObject(0x0)"));
    QCOMPARE(firstPoint(row(HostPos)), QPointF(hostPoint));
    QVERIFY(row(HostPos).endsWith(QStringLiteral(" (Qt top-left of viewerHostWidget. Hidpi-aware pixels)")));
    QCOMPARE(firstPoint(row(ViewportPos)), QPointF(host->mapToSxViewer(hostPoint)));
    // The ratio of 1 assumes a screen without scaling.
    QVERIFY(row(ViewportPos).contains(QStringLiteral("pixelRatioF(1) + sxViewportOffset(%1; %2)")
                                          .arg(host->sxViewerOffset().x())
                                          .arg(host->sxViewerOffset().y())));
    QVERIFY(row(CanvasPos).contains(QStringLiteral("canvasScrollPos(%1; %2)")
                                        .arg(mapper->canvasScrollPos().x())
                                        .arg(mapper->canvasScrollPos().y())));
    // A quarter into the page from its top-left corner: a quarter of the width from the left
    // edge and a quarter of the height from the top, which is three quarters up in PDF space.
    const QPointF pagePos = firstPoint(row(PagePos));
    // The page is 400 by 300 points, so a quarter is 100 and 75. The tolerance of 3 points takes
    // up the rounding to whole pixels.
    QVERIFY2(qAbs(pagePos.x() - 100) < 3 && qAbs(pagePos.y() - 75) < 3, qPrintable(row(PagePos)));
    const QPointF pdfPos = firstPoint(row(PdfPos));
    // PDF space counts y from the bottom edge: 300 - 75 = 225.
    QVERIFY2(qAbs(pdfPos.x() - 100) < 3 && qAbs(pdfPos.y() - 225) < 3, qPrintable(row(PdfPos)));
    QVERIFY(row(PdfPos).endsWith(QStringLiteral(" (PagePos * sxPage(1)->getRichContent()->get_Matrix()")));
}

// Between pages the canvas position still shows, the page rows do not; without a document only "-".
void TestServiceModeWindow::rowsBetweenPages()
{
    if (!onX11())
        QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
    showWindows();
    DocWrapper* doc = openPages(3);
    QVERIFY(doc);
    doc->gotoPage(1);

    Mapper* mapper = doc->mapper();
    QRect above;
    QRect below;
    QTRY_VERIFY([&] {
        for (const Mapper::VisiblePageInfo& info : mapper->visiblePages()) {
            if (info.pageIndex == 1)
                above = info.hostRect;
            if (info.pageIndex == 2)
                below = info.hostRect;
        }
        // QRect::bottom() is the last row inside the page, so a difference above 2 leaves at least
        // two free rows. With 499 and 503 the free rows are 500 to 502, and the middle computed
        // below is 501.
        return above.isValid() && below.isValid() && below.top() - above.bottom() > 2;
    }());
    const QPoint gap((below.left() + below.right()) / 2, (above.bottom() + below.top()) / 2);
    const QPoint global = doc->viewerHostWidget()->mapToGlobal(gap);
    pointAt(global);
    QTRY_COMPARE(row(PagePos), QStringLiteral("No page under cursor"));
    QCOMPARE(row(PdfPos), QStringLiteral("No page under cursor"));
    // firstPoint() gives NaN for a row without numbers, so this proves that the canvas row still
    // has a position.
    QVERIFY2(!qIsNaN(firstPoint(row(CanvasPos)).x()), qPrintable(row(CanvasPos)));
    QCOMPARE(firstPoint(row(HostPos)), QPointF(gap));

    // Closes the document while the service window stays open; the regular run after the case then
    // finds nothing to close.
    cleanup();
    // A few pixels further, so that the pointer really moves and the rows are worked out again
    // without a document.
    pointAt(global + QPoint(3, 3));
    for (int r = HostPos; r <= PdfPos; ++r)
        QCOMPARE(row(r), QStringLiteral("-"));
}

// The current document's tool mode feeds the "ToolMode" rows on every move over its viewer; the
// object row shows the document's texts as plain text.
void TestServiceModeWindow::toolModeRows()
{
    if (!onX11())
        QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
    showWindows();
    DocWrapper* doc = openPages(3);
    QVERIFY(doc);
    QTRY_VERIFY(!doc->mapper()->visiblePages().isEmpty());
    QLabel* zone = service()->trackerZoneLabel();
    QLabel* object = service()->objectUnderMouseLabel();
    QCOMPARE(object->textFormat(), Qt::PlainText);
    QVERIFY(object->wordWrap());
    // Emptied so that the "None" expected later must come from the tool mode and not from an
    // earlier text.
    zone->clear();
    doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::ContentSelectTool);
    // The mode may follow the request with a delay, so the pointer moves only once it is in force.
    QTRY_COMPARE(doc->toolModesProvider()->currentToolMode(), Enums::ToolMode::ContentMode);
    const QRect page = doc->mapper()->visiblePages().first().hostRect;
    ViewerHostWidget* host = doc->viewerHostWidget();
    pointAt(host->mapToGlobal(page.center()));
    // A second point, 4 pixels on, gives the viewer another move after the pointer has arrived
    // over it.
    pointAt(host->mapToGlobal(page.center() + QPoint(4, 4)));
    QTRY_COMPARE(zone->text(), QStringLiteral("None"));
    QCOMPARE(object->text(), QString());
}

APPLICATION_TEST_MAIN(TestServiceModeWindow)
#include "tst_servicemodewindow.moc"
