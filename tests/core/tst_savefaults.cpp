// Saves and the files around them: the user's own files named like the program's temporaries, and
// what a save killed in another instance leaves beside its target.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"
#include "core/undostack.h"
#include "shared/temporaryfiles.h"

#include "../support/pdftools.h"
#include "../support/wynuitest.h"
#include "appfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Two hours old, as a user's files are.
bool makeOld(const QString& path)
{
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 7200;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// The user's own files beside name.pdf, each called like something this program or its engine
// writes, and the bytes each holds.
QMap<QString, QByteArray> lookAlikes(const QString& folder, const QString& base)
{
    const QString name = base + QStringLiteral(".pdf");
    const QStringList names = {name + ".tmp",
                               name + ".tmp.sx-abcdef",
                               name + ".wyn-abcdef.tmp",
                               name + ".wyn-abcdef.tmp.sx-ghijkl",
                               base + ".wyn-abcdef.tmp",
                               name + ".sx-abcdef"};
    QMap<QString, QByteArray> made;
    for (const QString& file : names) {
        const QByteArray bytes = file.toUtf8() + " is mine";
        const QString path = QDir(folder).filePath(file);
        if (writeFile(path, bytes) && makeOld(path))
            made.insert(path, bytes);
    }
    return made;
}

// The files whose bytes are no longer what the user left, by name.
QStringList changed(const QMap<QString, QByteArray>& files)
{
    QStringList lost;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (contents(it.key()) != it.value())
            lost << QFileInfo(it.key()).fileName();
    return lost;
}

// Temporaries of this program's in the folder that are not the user's files.
QStringList ourTemporaries(const QString& folder, const QMap<QString, QByteArray>& users)
{
    QStringList found;
    for (const QFileInfo& entry : QDir(folder).entryInfoList({QStringLiteral("*.wyn-*"), QStringLiteral("*.sx-*")},
                                                             QDir::Files | QDir::Hidden))
        if (!users.contains(entry.absoluteFilePath()))
            found << entry.fileName();
    return found;
}

QStringList records()
{
    return QDir(TemporaryFiles::recordFolder()).entryList({QStringLiteral("*.record")}, QDir::Files);
}

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    std::unique_ptr<TestUi> m_ui;

    QString copyOf(AppFixture::Sample sample, const QString& folder)
    {
        const QString target = QDir(folder).filePath(QStringLiteral("doc.pdf"));
        return QFile::copy(m_app.path(sample), target) ? target : QString();
    }

    std::unique_ptr<DocWrapper> open(const QString& path)
    {
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        if (!doc->isValid())
            return nullptr;
        return doc;
    }

    // The sample changed in its first page, as a rotation changes it.
    static void change(DocWrapper* doc)
    {
        doc->pagesModel()->setPageFlag(0, PagesModel::HasModifiedContent, true);
        doc->setModified();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_ui = std::make_unique<TestUi>();
        TestUi* ui = m_ui.get();
        WynUi::setInstanceProvider([ui]() -> WynUi* { return ui; });
    }
    void cleanupTestCase()
    {
        WynUi::setInstanceProvider(nullptr);
        m_ui.reset();
        m_app.stop();
    }

    // Files of the user's named like temporaries stay, byte for byte, through an open, a save over
    // the file, a save under a new name beside them and the clearing at a start; the save's own
    // temporaries go. Also when the record of temporaries cannot be written (its folder is a file).
    void lookAlikesSurvive_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("noRecord");
        // First: the record folder is then still to be made.
        QTest::newRow("save, no record") << false << true;
        QTest::newRow("save") << false << false;
        QTest::newRow("save as") << true << false;
    }
    void lookAlikesSurvive()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, noRecord);
        const QString folder = m_app.newFolder(QStringLiteral("lookalikes-%1%2").arg(int(saveAs)).arg(int(noRecord)));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        QMap<QString, QByteArray> users = lookAlikes(folder, QStringLiteral("doc"));
        const QMap<QString, QByteArray> beside = lookAlikes(folder, QStringLiteral("new"));
        for (auto it = beside.cbegin(); it != beside.cend(); ++it)
            users.insert(it.key(), it.value());
        QCOMPARE(users.size(), 12);
        const QString recordFolder = TemporaryFiles::recordFolder();
        if (noRecord) {
            // Before this process made its record: once made, it stays open.
            QVERIFY(!QFileInfo::exists(recordFolder));
            QVERIFY(QDir().mkpath(QFileInfo(recordFolder).absolutePath()));
            QVERIFY(writeFile(recordFolder, "not a folder"));
        }

        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QCOMPARE(changed(users), QStringList());
        change(doc.get());
        const QString target = saveAs ? QDir(folder).filePath(QStringLiteral("new.pdf")) : path;
        QCOMPARE(saveAs ? doc->saveAs(target) : doc->save(), DocWrapper::SaveResult::Saved);
        QVERIFY(PdfTools::qpdfChecks(target, QString()));
        TemporaryFiles::removeLeftByEndedInstances();
        QCOMPARE(changed(users), QStringList());
        QCOMPARE(ourTemporaries(folder, users), QStringList());
        if (noRecord)
            QVERIFY(QFile::remove(recordFolder));
    }

    // The saved state is the undo stack's clean state: undo or redo back to it leaves the document
    // unmodified, whether the save came before the edits or between them; a change made outside the
    // stack (a document property) keeps it modified until a save.
    void undoBackToSavedState_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("savedBetween"); // saved after the first edit, the second undone
        QTest::addColumn<bool>("changedOutside");
        QTest::newRow("rotate, undo") << "rotate" << false << false;
        QTest::newRow("remove, undo") << "remove" << false << false;
        QTest::newRow("rotate, save, rotate, undo") << "rotate" << true << false;
        QTest::newRow("rotate, changed outside, undo") << "rotate" << false << true;
    }
    void undoBackToSavedState()
    {
        QFETCH(QString, edit);
        QFETCH(bool, savedBetween);
        QFETCH(bool, changedOutside);
        const QString folder = m_app.newFolder(QStringLiteral("undo-%1-%2-%3").arg(edit).arg(int(savedBetween)).arg(int(changedOutside)));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        std::unique_ptr<DocWrapper> doc = open(path);
        QVERIFY(doc);
        QVERIFY(!doc->isModified());
        QSignalSpy changes(doc.get(), &DocWrapper::isModifiedChanged);
        const auto doEdit = [&] {
            return edit == QLatin1String("rotate") ? doc->pagesModel()->rotatePage90({0}, true)
                                                   : doc->pagesModel()->removePages({1});
        };
        QVERIFY(doEdit());
        QVERIFY(doc->isModified());
        if (savedBetween) {
            QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
            QVERIFY(!doc->isModified());
            QVERIFY(doEdit());
            QVERIFY(doc->isModified());
        }
        if (changedOutside)
            doc->setModified();
        doc->undoStack()->undo();
        QCOMPARE(doc->isModified(), changedOutside);
        if (!changedOutside) {
            QVERIFY(!changes.isEmpty());
            // Past the saved state and back.
            if (savedBetween) {
                doc->undoStack()->undo();
                QVERIFY(doc->isModified());
                doc->undoStack()->redo();
                QVERIFY(!doc->isModified());
            }
            doc->undoStack()->redo();
            QVERIFY(doc->isModified());
        }
    }

    // A save killed in another instance leaves its temporary, full size, beside a target that may
    // never be opened; the next start removes it, and what the engine wrote beside it since, while
    // the instance runs nothing. The user's files stay, among them one named after the temporary
    // that is older than it.
    void killedSaveCleared_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("save as to a new name") << true;
        QTest::newRow("save") << false;
    }
    void killedSaveCleared()
    {
        QFETCH(bool, saveAs);
        const QString folder = m_app.newFolder(QStringLiteral("killed-%1").arg(int(saveAs)));
        const QString path = copyOf(AppFixture::Sample::Words, folder);
        QVERIFY(!path.isEmpty());
        const QString target = saveAs ? QDir(folder).filePath(QStringLiteral("new.pdf")) : path;
        QMap<QString, QByteArray> users = lookAlikes(folder, QFileInfo(target).completeBaseName());
        const QByteArray original = contents(path);
        const QString marker = QDir(folder).filePath(QStringLiteral("writing"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WYN_TEST_HOME"), m_app.root());
        environment.insert(QStringLiteral("WYN_TEST_SAVE_SOURCE"), path);
        environment.insert(QStringLiteral("WYN_TEST_SAVE_TARGET"), target);
        environment.insert(QStringLiteral("WYN_TEST_SAVE_MARKER"), marker);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("savesUntilKilled")});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) || child.state() == QProcess::NotRunning, 60000);
        QVERIFY2(child.state() == QProcess::Running, "the saving child ended on its own");
        const QString temporary = QString::fromUtf8(contents(marker));
        QVERIFY2(QFileInfo(temporary).size() > 1000, qPrintable(temporary));
        const QString engines = temporary + QStringLiteral(".sx-Ab12Cd");
        QVERIFY(QFile::exists(engines));
        // Named after the temporary, but older than it: not written by that save.
        const QString older = temporary + QStringLiteral(".sx-old123");
        QVERIFY(writeFile(older, "mine, from before") && makeOld(older));
        users.insert(older, "mine, from before");

        // While it runs, its files are its own.
        QCOMPARE(TemporaryFiles::removeLeftByEndedInstances(), 0);
        QVERIFY(QFile::exists(temporary) && QFile::exists(engines));

        child.kill();
        QVERIFY(child.waitForFinished(10000));
        const QStringList before = records();
        QCOMPARE(TemporaryFiles::removeLeftByEndedInstances(), 2);
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(!QFile::exists(engines));
        QCOMPARE(changed(users), QStringList());
        QCOMPARE(ourTemporaries(folder, users), QStringList());
        QCOMPARE(contents(path), original);
        QCOMPARE(QFile::exists(target), !saveAs);
        // The record goes with what it listed.
        QCOMPARE(records().size(), before.size() - 1);
        QCOMPARE(TemporaryFiles::removeLeftByEndedInstances(), 0);
    }
    // The child of killedSaveCleared: stops inside its save, once the engine has written the file.
    void savesUntilKilled()
    {
        const QString source = qEnvironmentVariable("WYN_TEST_SAVE_SOURCE");
        if (source.isEmpty())
            QSKIP("the child of killedSaveCleared");
        const QString target = qEnvironmentVariable("WYN_TEST_SAVE_TARGET");
        const QString marker = qEnvironmentVariable("WYN_TEST_SAVE_MARKER");
        std::unique_ptr<DocWrapper> doc = open(source);
        QVERIFY(doc);
        change(doc.get());
        DocWrapper::Private::afterEngineWriteForTest = [marker](const QString& written) {
            // As the engine's own file beside it, made after it.
            writeFile(written + QStringLiteral(".sx-Ab12Cd"), "half written");
            writeFile(marker + QStringLiteral(".new"), written.toUtf8());
            QFile::rename(marker + QStringLiteral(".new"), marker);
            for (;;)
                QThread::sleep(1);
        };
        if (target == source)
            doc->save();
        else
            doc->saveAs(target);
        QFAIL("the save went past the hook");
    }
};

APPFIXTURE_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
