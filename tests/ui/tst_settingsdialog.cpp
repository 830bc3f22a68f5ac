// The settings dialog and the about box inside an application with a translator: what the settings
// dialog loads, writes on OK only and reports, the language switched at once in every open dialog,
// and the about text.
#include "metrics/metrics.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/ui.h"
#include "ui/widgets/zoomcombobox.h"

#include "dialogsapplication.h"
#include "dialogscript.h"

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QDate>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the settings dialog and the about box inside a real application and compares what they
// show, store and report. An observer turns the metrics sent into Metric entries in m_metrics, so
// a test can compare a whole list in order. Before each test init puts a new settings file in
// place and empties that list. The language also lives in the application's translator, so tests
// that switch it go back to English at their end. Scripts act on a dialog while its exec blocks,
// and the results are checked after it returns.
struct Metric {
    QString name, value, extra;
    bool operator==(const Metric& o) const { return name == o.name && value == o.value && extra == o.extra; }
};

} // namespace

// Both types must be known to QVariant: metricsOnOk passes lists of Metric through a test data
// column, and QFETCH takes them out again.
Q_DECLARE_METATYPE(Metric)
Q_DECLARE_METATYPE(QList<Metric>)

namespace QTest {
// QCOMPARE of two lists names the first element that differs.
template <>
char* toString(const Metric& m)
{
    // QTest frees the returned text itself, so it has to be a qstrdup copy. A language change
    // prints as "chlan=de/en".
    return qstrdup(qPrintable(QStringLiteral("%1=%2/%3").arg(m.name, m.value, m.extra)));
}
} // namespace QTest

class TestSettingsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The settings object in use. The application is its parent, but init deletes it as soon as
    // the next one has taken its place.
    SettingsProvider* m_settings = nullptr;
    QList<Metric> m_metrics;
    // Numbers the settings files, so that no test reads values saved by an earlier one.
    int m_settingsFiles = 0;

    static WynApplication* app() { return WynApplication::instance(); }

    // Switches through the settings, as a stored choice would, and checks that the translator
    // followed. A failed check leaves this helper only; the calling test is marked failed but runs
    // on.
    void switchLanguage(const QString& localeName)
    {
        m_settings->set_localeName(localeName);
        QCOMPARE(app()->translator()->currentLocaleName(), localeName);
    }

    // Leaves out one metric by name. Creating a settings dialog sends "set" with a value that
    // depends on which dialogs came before it, so tests about other metrics drop it.
    QList<Metric> metricsBut(const QString& name) const
    {
        QList<Metric> rest;
        for (const Metric& m : m_metrics)
            if (m.name != name)
                rest << m;
        return rest;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
        // The observer is in place before any dialog exists, so the "set" metric of the first one
        // is not lost.
        MetricSender::setObserver([this](const QString& name, const QString& value, const QString& extra) {
            m_metrics << Metric{name, value, extra};
        });
        // The framework calls init before test functions, not before this one, and the translator
        // checks below already need settings whose language is English.
        init();
        app()->setupTranslator(QStringLiteral("dialogs"));
        QVERIFY(app()->translator());
        WynUi::setStyleFactory([]() -> WynStyle* { return new Style; });
        // The language tests look up this locale; without it they would select an invalid index.
        QVERIFY(app()->translator()->indexOfLocale(QStringLiteral("de_DE")).isValid());
        QCOMPARE(app()->translator()->currentLocaleName(), QStringLiteral("en"));
        QVERIFY(app()->ui());
    }
    // The observer holds a pointer to this object and must not outlive it.
    void cleanupTestCase() { MetricSender::setObserver(nullptr); }

    // A fresh settings file for each test; the language stays English.
    void init()
    {
        const QString file = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_settingsFiles));
        auto* settings = new SettingsProvider(file, QSettings::IniFormat, app());
        // English is set before the application sees the object, so swapping the settings does not
        // pass through another language.
        settings->set_localeName(QStringLiteral("en"));
        app()->setSettings(settings);
        // The old object goes only after setSettings, so the application is never left with a
        // deleted one. On the first call the pointer is null and delete does nothing.
        delete m_settings;
        m_settings = settings;
        QCOMPARE(SettingsProvider::instance(), m_settings);
        // Cleared last, so that anything reported during the swap does not count for the test.
        m_metrics.clear();
    }

    // The first settings dialog of the run reports 1, later ones 0.
    void firstDialogOfRun()
    {
        // Creating the dialog is enough to report; it is never shown. This test has to stay ahead
        // of the others that create a settings dialog, because slots run in declaration order and
        // the value 1 is sent once per process.
        delete new SettingsDialog(nullptr);
        delete new SettingsDialog(nullptr);
        QCOMPARE(m_metrics, (QList<Metric>{{"set", "1", ""}, {"set", "0", ""}}));
    }

    void loadsTheSettings()
    {
        // The values from here on differ from the defaults, which writesOnOkOnly shows to be a
        // non-empty name, Fixed_100, Continuous and both flags on. A dialog that ignored the
        // settings would therefore fail.
        m_settings->set_userName(QStringLiteral("Ann"));
        m_settings->set_defViewerZoom(Enums::FitPage);
        m_settings->set_defViewerLayoutMode(Enums::FacingContinuous);
        m_settings->set_updateCheckerEnabled(false);
        m_settings->set_registerAsDefaultApp(false);
        // This switch belongs to MetricSender, not to the settings object, so init does not reset
        // it and it stays off until a test turns it on.
        MetricSender::setEnabled(false);
        QPointer<SettingsDialog> dialog(new SettingsDialog(nullptr));
        QCOMPARE(dialog->objectName(), QStringLiteral("SettingsDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->userNameEdit()->text(), QStringLiteral("Ann"));
        QCOMPARE(dialog->userNameEdit()->maxLength(), 255);
        QCOMPARE(dialog->zoomCombo()->currentData().toInt(), int(Enums::FitPage));
        QCOMPARE(dialog->zoomCombo()->currentText(), QStringLiteral("Fit page"));
        // The label is shorter than the value's name: FacingContinuous is listed as "Facing".
        QCOMPARE(dialog->layoutCombo()->currentText(), QStringLiteral("Facing"));
        QCOMPARE(dialog->languageCombo()->currentModelIndex(), app()->translator()->indexOfLocale(QStringLiteral("en")));
        QVERIFY(!dialog->updatesCheck()->isChecked());
        QVERIFY(!dialog->defaultAppCheck()->isChecked());
        QVERIFY(!dialog->statsCheck()->isChecked());
        QCOMPARE(dialog->versionLabel()->text(), QStringLiteral("Current version: 3.1.4"));
        // A change made elsewhere while the dialog is open shows in it.
        m_settings->set_defViewerZoom(Enums::Fixed_200);
        QCOMPARE(dialog->zoomCombo()->currentText(), QStringLiteral("200%"));
        dialog->close();
        // With WA_DeleteOnClose, close leaves the deletion to the event loop, which does not run
        // here, so the dialog is deleted directly. Had it already gone, the QPointer would be null
        // and the delete harmless.
        delete dialog;
    }

    void writesOnOkOnly_data()
    {
        // The number is both the button to press and the result expected from exec.
        QTest::addColumn<int>("button");
        QTest::newRow("OK writes") << 1;
        QTest::newRow("cancel discards") << 0;
    }
    void writesOnOkOnly()
    {
        QFETCH(int, button);
        const bool ok = button == 1;
        QPointer<SettingsDialog> dialog(new SettingsDialog(nullptr));
        DialogScript<SettingsDialog> script({
            [](SettingsDialog* d) {
                // The name is cleared by keyboard, so the OK row also proves that an empty name is
                // stored and not replaced by the default.
                d->userNameEdit()->selectAll();
                QTest::keyClick(d->userNameEdit(), Qt::Key_Delete);
                d->zoomCombo()->setCurrentData(int(Enums::FitWidth));
                d->layoutCombo()->setCurrentData(int(Enums::FacingContinuous));
                d->updatesCheck()->setChecked(false);
                d->defaultAppCheck()->setChecked(false);
            },
            [button](SettingsDialog* d) { QVERIFY(DialogSteps::press(d, button)); },
        });
        QCOMPARE(dialog->exec(), button);
        QVERIFY(!script.leftOpen);
        // The dialog deletes itself on closing, so it must be on the heap, and from here on only
        // the settings may be read.
        QVERIFY(!dialog);
        QCOMPARE(m_settings->get_userName().isEmpty(), ok);
        // After cancel the defaults are still in force: Fixed_100, Continuous and both flags on.
        QCOMPARE(m_settings->get_defViewerZoom(), ok ? Enums::FitWidth : Enums::Fixed_100);
        QCOMPARE(m_settings->get_defViewerLayoutMode(), ok ? Enums::FacingContinuous : Enums::Continuous);
        QCOMPARE(m_settings->get_updateCheckerEnabled(), !ok);
        QCOMPARE(m_settings->get_registerAsDefaultApp(), !ok);
        // OK saves the file itself.
        QSettings file(m_settings->fileName(), QSettings::IniFormat);
        // After cancel the keys must be missing altogether. The getters cannot show this, since
        // they give the default whether or not it is stored.
        QCOMPARE(file.contains(QStringLiteral("defViewerZoom")), ok);
        QCOMPARE(file.contains(QStringLiteral("updateCheckerEnabled")), ok);
    }

    void metricsOnOk_data()
    {
        QTest::addColumn<bool>("stats");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QList<Metric>>("metrics");
        // These equal the defaults, so choosing them in the dialog is no change and must not be
        // reported.
        const int noZoom = int(Enums::Fixed_100), noLayout = int(Enums::Continuous);
        QTest::newRow("nothing changed") << true << noZoom << noLayout << false << QList<Metric>();
        // The zoom is reported by name and the layout by number, in this order; the list
        // comparison depends on it.
        QTest::newRow("fit width, facing")
            << true << int(Enums::FitWidth) << int(Enums::FacingContinuous) << false
            << QList<Metric>{{"defzoom", "FitWidth", ""}, {"deflay", "2", ""}};
        // A fixed zoom is reported as its percentage, so Fixed_400 gives "400".
        QTest::newRow("fixed zoom") << true << int(Enums::Fixed_400) << noLayout << false
                                    << QList<Metric>{{"defzoom", "400", ""}};
        // The new language comes first and the old one as the extra value, both in short form:
        // "de" although the locale is de_DE.
        QTest::newRow("language") << true << noZoom << noLayout << true << QList<Metric>{{"chlan", "de", "en"}};
        // Zoom, layout and language all change here, yet nothing is sent: switching statistics off
        // in the dialog already holds for the metrics of that same OK.
        QTest::newRow("statistics off: none") << false << int(Enums::FitWidth) << int(Enums::FacingContinuous) << true
                                              << QList<Metric>();
    }
    void metricsOnOk()
    {
        QFETCH(bool, stats);
        QFETCH(int, zoom);
        QFETCH(int, layout);
        QFETCH(bool, german);
        QFETCH(QList<Metric>, metrics);
        // A row that switches statistics off, or loadsTheSettings before it, leaves them off for
        // the whole process, so each row starts by turning them on.
        MetricSender::setEnabled(true);
        QPointer<SettingsDialog> dialog(new SettingsDialog(nullptr));
        DialogScript<SettingsDialog> script({
            [&](SettingsDialog* d) {
                d->statsCheck()->setChecked(stats);
                d->zoomCombo()->setCurrentData(zoom);
                d->layoutCombo()->setCurrentData(layout);
                if (german) {
                    d->languageCombo()->setCurrentIndex(app()->translator()->indexOfLocale(QStringLiteral("de_DE")));
                    // Setting the index from code is not a click, so the signal is sent by hand.
                    // The index must be set first, because the signal carries the data of the
                    // current entry.
                    emit d->languageCombo()->itemClicked(d->languageCombo()->currentData());
                }
            },
            [](SettingsDialog* d) { QVERIFY(DialogSteps::press(d, 1)); },
        });
        QCOMPARE(dialog->exec(), 1);
        QCOMPARE(MetricSender::isEnabled(), stats);
        QCOMPARE(metricsBut(QStringLiteral("set")), metrics);
        switchLanguage(QStringLiteral("en"));
    }

    // A language takes effect when picked, in the open dialog too, and stays after CANCEL.
    void languageAtOnce()
    {
        QPointer<SettingsDialog> dialog(new SettingsDialog(nullptr));
        QString title, okText;
        QPoint centreBefore;
        bool centred = false;
        DialogScript<SettingsDialog> script({
            [&](SettingsDialog* d) {
                // Taken before the language changes, since the later resize is measured against
                // it.
                centreBefore = d->geometry().center();
                d->languageCombo()->setCurrentIndex(app()->translator()->indexOfLocale(QStringLiteral("de_DE")));
                emit d->languageCombo()->itemClicked(d->languageCombo()->currentData());
                // Read straight after the signal, without waiting, so the texts must have changed
                // within the emit itself.
                title = d->windowTitle();
                okText = d->okButton()->text();
            },
            // The new text widths resize the dialog about its old centre.
            [&](SettingsDialog* d) {
                // The resize takes time, so both conditions are polled for up to three seconds. A
                // distance of 2 allows for rounding when a size changes by an odd number: a centre
                // moved by (1, 1) passes, one moved by (2, 1) does not.
                centred = QTest::qWaitFor(
                    [&] { return d->size() == WynWindow::preferredSize(d)
                                 && (d->geometry().center() - centreBefore).manhattanLength() <= 2; },
                    3000);
            },
            [](SettingsDialog* d) { QVERIFY(DialogSteps::press(d, 0)); },
        });
        QCOMPARE(dialog->exec(), 0);
        QCOMPARE(title, QStringLiteral("Einstellungen"));
        QCOMPARE(okText, QStringLiteral("JA"));
        QVERIFY(centred);
        // CANCEL does not take the language back, unlike the fields checked in writesOnOkOnly.
        QCOMPARE(m_settings->get_localeName(), QStringLiteral("de_DE"));
        QCOMPARE(app()->translator()->currentLocaleName(), QStringLiteral("de_DE"));
        // The language did change, but its metric belongs to OK, so after CANCEL none is sent.
        QVERIFY(metricsBut(QStringLiteral("set")).isEmpty());
        switchLanguage(QStringLiteral("en"));
    }

    void yearText_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("text");
        QTest::newRow("first year") << 2018 << "2018";
        QTest::newRow("later") << 2024 << "2018 - 2024";
        // Only the first year itself gives a single number. An earlier year is neither clamped nor
        // swapped, so 2017 gives "2018 - 2017".
        QTest::newRow("clock before the first year") << 2017 << "2018 - 2017";
    }
    void yearText()
    {
        QFETCH(int, year);
        QFETCH(QString, text);
        QCOMPARE(AboutDialog::yearText(year), text);
    }

    void aboutBox()
    {
        // This dialog sits on the stack and is still read after exec, so unlike the settings
        // dialog it must not delete itself on closing.
        AboutDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About program"));
        // The text is plain lines in a fixed order: program name, version, the line with the
        // years, and one more that is counted but not compared.
        const QStringList lines = dialog.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QCoreApplication::applicationName());
        QCOMPARE(lines.at(1), QStringLiteral("Version 3.1.4"));
        QVERIFY2(lines.at(2).contains(AboutDialog::yearText(QDate::currentDate().year()) + QLatin1Char('.')),
                 qPrintable(lines.at(2)));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.button(1), dialog.okButton());
        QCOMPARE(dialog.defaultButton(), dialog.okButton());
        QString openTitle, openOk;
        DialogScript<AboutDialog> script({
            [&](AboutDialog* d) {
                // Switched from outside while the dialog is open, so it has to react to the
                // language change itself and not to a combo box of its own.
                switchLanguage(QStringLiteral("de_DE"));
                openTitle = d->windowTitle();
                openOk = d->okButton()->text();
            },
            [](AboutDialog* d) { QVERIFY(DialogSteps::press(d, 1)); },
        });
        QCOMPARE(dialog.exec(), 1);
        switchLanguage(QStringLiteral("en"));
        QCOMPARE(openTitle, QString::fromUtf8("Über das Programm"));
        QCOMPARE(openOk, QStringLiteral("JA"));
        // The dialog is closed by now and still follows the switch back to English.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About program"));
    }
};

DIALOGS_TEST_MAIN(TestSettingsDialog)

#include "tst_settingsdialog.moc"
