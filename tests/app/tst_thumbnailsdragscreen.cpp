// The thumbnails panel as a user drives it on a real X server: the program's main window on a
// twelve-page file, the thumbnails page opened from the navigation bar, page 3 dragged with the
// pointer above page 1, then the keys for undo, redo and save; the saved file, opened again, has
// page 3 first. Run under xvfb-run; without an X display it skips.

#include "application.h"
#include "core/docwrapper.h"
#include "shared/actionsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/sidebarpages/thumbnailswidget.h"
#include "ui/widgets/thumbnailslistview.h"

#include "applicationmain.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "wynuitest.h"

#include <wyndesktopapp/wynui.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// Last: the X headers define macros that clash with Qt names.
#include "realpointer.h"

namespace {

QByteArray numberedPages(int count)
{
    QList<PdfBuild::Page> pages;
    for (int i = 1; i <= count; ++i) {
        PdfBuild::Page page;
        page.content = "BT /F1 24 Tf 20 40 Td (" + QByteArray::number(i) + ") Tj ET";
        pages << page;
    }
    return PdfBuild::document(pages);
}

QStringList numbers(std::initializer_list<int> list)
{
    QStringList out;
    for (int n : list)
        out << QString::number(n);
    return out;
}

} // namespace

class TestThumbnailsDragScreen : public QObject {
    Q_OBJECT

public:
    explicit TestThumbnailsDragScreen(const QString& dataDir) : m_dataDir(dataDir) {}

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        if (!m_pointer.isAvailable())
            QSKIP("the X server has no XTest extension");
        QVERIFY(m_files.isValid());
        SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
        Application* app = Application::instance();
        app->setSettings(new SettingsProvider(m_dataDir + QStringLiteral("/wynpdfeditor.ini"), QSettings::IniFormat, app));
        QVERIFY(app->init());
        QWidget* window = WynUi::instance()->mainWindow();
        QVERIFY(window);
        window->resize(1200, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void dragUndoRedoSaveReopen()
    {
        Application* app = Application::instance();
        const QString path = m_files.filePath(QStringLiteral("twelve.pdf"));
        QVERIFY(PdfBuild::write(path, numberedPages(12)));
        app->openPdfFiles({path});
        QTRY_VERIFY(app->currentDocWrapper());
        DocWrapper* doc = app->currentDocWrapper();
        QWidget* window = WynUi::instance()->mainWindow();
        app->actionsProvider()->triggerAction(Enums::NavBar_ShowTab, QVariant::fromValue(Enums::Thumbnails));
        auto* page = window->findChild<ThumbnailsWidget*>();
        QVERIFY(page);
        ThumbnailsListView* view = page->view();
        QTRY_VERIFY(view->isVisible() && view->model() && view->model()->rowCount() == 12);

        // Page 3 is pressed and carried above page 1, in small steps as a hand moves.
        const QRect third = view->visualRect(view->model()->index(2, 0));
        const QRect first = view->visualRect(view->model()->index(0, 0));
        QVERIFY(view->viewport()->rect().contains(third));
        const QPoint from = view->viewport()->mapToGlobal(third.center());
        const QPoint to = view->viewport()->mapToGlobal(QPoint(first.center().x(), first.top() + 3));
        // A click on page 3 first: the window takes the keys.
        m_pointer.click(from);
        QTRY_VERIFY(window->isActiveWindow());
        QList<std::function<void()>> steps;
        steps << [=] { m_pointer.sendMove(from); } << [=] { m_pointer.sendButton(1, true); };
        for (int i = 1; i <= 12; ++i)
            steps << [=] { m_pointer.sendMove(from + (to - from) * i / 12); };
        steps << [=] { m_pointer.sendMove(to); } << [=] { m_pointer.sendButton(1, false); };
        // Played from timers: the drag runs its own event loop until the button is released.
        bool done = false;
        for (int i = 0; i < steps.size(); ++i)
            QTimer::singleShot(80 * (i + 1), [&, i] {
                steps.at(i)();
                done = i == steps.size() - 1;
            });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        const QStringList moved = numbers({3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QTRY_COMPARE(shownNumbers(doc), moved);

        // The keys of undo, redo and save.
        shortcut({XK_Control_L}, XK_z);
        QTRY_COMPARE(shownNumbers(doc), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        shortcut({XK_Control_L, XK_Shift_L}, XK_z);
        QTRY_COMPARE(shownNumbers(doc), moved);
        BoxAnswers boxes([](WynMessageBox*) { return 1; });
        shortcut({XK_Control_L}, XK_s);
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isModified(), 20000);
        QCOMPARE(PdfTools::pageTexts(path), moved);

        // Opened again, the file shows page 3 first.
        app->closeDocWrapper(doc);
        flushDeletes();
        app->openPdfFiles({path});
        QTRY_VERIFY(app->currentDocWrapper());
        QTRY_COMPARE(shownNumbers(app->currentDocWrapper()), moved);
    }

private:
    // The page numbers the thumbnails show, read from the text of each page as the engine has it.
    QStringList shownNumbers(DocWrapper* doc)
    {
        const QString copy = m_files.filePath(QStringLiteral("copy.pdf"));
        QFile::remove(copy);
        if (!doc->saveTemporaryFile(copy, true))
            return {};
        return PdfTools::pageTexts(copy);
    }

    // The keys go where a user's would: to the main window once it is active again. Reading the
    // pages back saves a copy, whose progress box (under load) holds the keys while it shows.
    void shortcut(std::initializer_list<unsigned long> modifiers, unsigned long key)
    {
        QWidget* window = WynUi::instance()->mainWindow();
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow() && QApplication::activeWindow() == window &&
                                     QApplication::activeModalWidget() == nullptr,
                                 20000);
        for (unsigned long m : modifiers)
            m_pointer.key(m, true);
        m_pointer.key(key, true);
        m_pointer.key(key, false);
        for (unsigned long m : modifiers)
            m_pointer.key(m, false);
    }

    QString m_dataDir;
    QTemporaryDir m_files;
    RealPointer m_pointer;
};

APPLICATION_TEST_MAIN(TestThumbnailsDragScreen)
#include "tst_thumbnailsdragscreen.moc"
