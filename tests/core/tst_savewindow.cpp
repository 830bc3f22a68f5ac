// Saving from the main window: over the document's own file, under a name the user picks, and what a
// cancelled name leaves.

#include "application.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/models/recentsmodel.h"
#include "ui/ui.h"

#include "applicationmain.h"
#include "pdfbuild.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives -1 when qpdf does not start, takes longer than 30 seconds or ends with a code other than
// 0, which can match no expected page count. qpdf also returns a nonzero code for mere warnings,
// so a file with warnings fails here too.
int pagesIn(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toInt();
}

} // namespace

// The tests share one application, one folder and one file dialog hook. A test sets m_answer to
// steer the hook and reads m_asked to see whether a dialog was requested; cleanup() resets both
// and closes the documents between tests.
class TestSaveWindow : public QObject {
    Q_OBJECT

public:
    explicit TestSaveWindow(const QString& dataDir) : m_dataDir(dataDir) {}

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The engine folder and the settings are in place before init() runs. The settings live in
        // the test's data folder, apart from the user's own.
        SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
        app()->setSettings(new SettingsProvider(m_dataDir + QStringLiteral("/wynpdfeditor.ini"), QSettings::IniFormat,
                                                app()));
        QVERIFY(app()->init());
        emit app()->splashDestroyed();
        QVERIFY(window());
        // Stands in for the file dialog: it notes the kind of request and returns at once. An
        // empty m_answer gives an empty list, which counts as a cancelled dialog.
        WynUi::setFileDialogHook([this](const WynUi::FileDialogRequest& request) {
            m_asked << request.kind;
            return m_answer.isEmpty() ? QStringList() : QStringList{m_answer};
        });
    }
    void cleanup()
    {
        app()->setCurrentDocWrapper(nullptr);
        for (DocWrapper* doc : app()->docWrappers())
            app()->closeDocWrapper(doc);
        // Carries out pending deleteLater() calls now, so objects of a closed document do not live
        // on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_asked.clear();
        m_answer.clear();
    }

    // A document from a file is written over it without asking for a name.
    void saveOverOwnFile()
    {
        const QString path = m_files.filePath(QStringLiteral("own.pdf"));
        PdfBuild::write(path, PdfBuild::document({PdfBuild::Page(), PdfBuild::Page(), PdfBuild::Page()}));
        app()->openPdfFiles({path});
        QCOMPARE(app()->docWrappers().size(), 1);
        DocWrapper* doc = app()->docWrappers().first();
        QVERIFY(doc->pagesModel()->removePages({0}));
        QVERIFY(window()->saveDocWrapper(doc));
        QVERIFY(m_asked.isEmpty());
        QVERIFY(!doc->isModified());
        QCOMPARE(pagesIn(path), 2);
    }

    // A new document asks for a name; a cancelled name keeps it open and modified, a given one saves it there.
    void newDocumentAsksForName()
    {
        app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2);
        QCOMPARE(app()->docWrappers().size(), 1);
        DocWrapper* doc = app()->docWrappers().first();
        doc->setModified();
        // m_answer is still empty here, so the dialog is cancelled and the save reports false.
        QVERIFY(!window()->saveDocWrapper(doc));
        QCOMPARE(m_asked.size(), 1);
        QVERIFY(doc->isModified());
        QVERIFY(doc->isNew());

        m_answer = m_files.filePath(QStringLiteral("new.pdf"));
        QVERIFY(window()->saveDocWrapper(doc));
        // One request more than after the cancelled save: the second save asked again, and just
        // once.
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(int(m_asked.last()), int(WynUi::FileDialogRequest::SaveFile));
        QVERIFY(!doc->isModified());
        QVERIFY(!doc->isNew());
        QCOMPARE(doc->fileInfo().absoluteFilePath(), QFileInfo(m_answer).absoluteFilePath());
        QCOMPARE(pagesIn(m_answer), 2);
        QVERIFY(QDir(m_files.path()).entryList({QStringLiteral("*.tmp")}).isEmpty());
    }

private:
    Application* app() const { return Application::instance(); }
    // Null when there is no main window or it has another type, which initTestCase() checks for.
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }

    QString m_dataDir;
    QTemporaryDir m_files;
    QString m_answer;
    QList<int> m_asked;
};

APPLICATION_TEST_MAIN(TestSaveWindow)

#include "tst_savewindow.moc"
