// Settings whose file cannot be written: the failure is logged and told once, the values stay in memory.

#include "wynsettings.h"
#include "wynuitest.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestWynSettingsWrite : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestUi> m_ui;

private slots:
    void initTestCase()
    {
        m_ui = std::make_unique<TestUi>();
        TestUi* ui = m_ui.get();
        WynUi::setInstanceProvider([ui]() -> WynUi* { return ui; });
    }
    void cleanupTestCase()
    {
        WynUi::setInstanceProvider(nullptr);
        m_ui.reset();
    }

    // A file stands where the settings folder should be (a write that fails also for the superuser);
    // the explicit write and QSettings' own deferred one alike.
    void failedWriteIsTold_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("deferred"); // written by QSettings' own timer, not by a flush
        QTest::newRow("cannot be written, flush") << false << false;
        QTest::newRow("cannot be written, deferred") << false << true;
        QTest::newRow("writable") << true << false;
    }
    void failedWriteIsTold()
    {
        QFETCH(bool, writable);
        QFETCH(bool, deferred);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.filePath(QStringLiteral("config"));
        if (!writable) {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        BoxAnswers answers;
        {
            WynSettings settings(folder + QStringLiteral("/app.ini"), QSettings::IniFormat);
            settings.set_localeName(QStringLiteral("de_DE"));
            settings.writeSettings();
            if (deferred)
                QTRY_COMPARE(settings.status(), QSettings::AccessError);
            else
                QCOMPARE(settings.flush(), writable);
            // Told once, however often it fails.
            settings.set_lastScreen(2);
            settings.flush();
            QTRY_COMPARE(answers.boxes.size(), writable ? 0 : 1);
            QCoreApplication::processEvents();
            QCOMPARE(answers.boxes.size(), writable ? 0 : 1);
            if (!writable)
                QVERIFY2(answers.boxes.at(0).text.startsWith(QLatin1String("Settings could not be saved")),
                         qPrintable(answers.boxes.at(0).text));
            // The program goes on with what it was given.
            QCOMPARE(settings.get_localeName(), QStringLiteral("de_DE"));
            QCOMPARE(settings.get_lastScreen(), 2);
        }
        if (writable)
            QCOMPARE(QSettings(folder + QStringLiteral("/app.ini"), QSettings::IniFormat).value("lastScreen").toInt(), 2);
    }
};

QTEST_MAIN(TestWynSettingsWrite)
#include "tst_wynsettingswrite.moc"
