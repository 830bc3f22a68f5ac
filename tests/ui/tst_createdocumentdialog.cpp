// The new document / new page dialog: the format it offers first, the choice remembered also when
// cancelled, the rows it shows in each mode and the usage metrics of accepted dialogs.

#include "metrics/metrics.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/models/pagesizesmodel.h"
#include "ui/ui.h"

#include "dialogsapplication.h"
#include "dialogscript.h"

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynspinbox.h>
#include <wyndesktopapp/wynapplication.h>

#include <QTemporaryDir>
#include <QtTest>

namespace {

Ui* ui()
{
    return qobject_cast<Ui*>(WynUi::instance());
}

} // namespace

class TestCreateDocumentDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SettingsProvider* m_settings = nullptr;
    QStringList m_metrics;
    int m_files = 0;

    // Runs a dialog of the mode, choosing the size row, orientation and count, then pressing button.
    int run(int mode, QPageSize::PageSizeId size, QPageLayout::Orientation orientation, int count, int button)
    {
        CreateDocumentDialog dialog(mode, nullptr);
        DialogScript<CreateDocumentDialog> script({[=](CreateDocumentDialog* d) {
            d->sizeCombo()->setCurrentIndex(ui()->pageSizesModel()->indexOf(size));
            d->orientationCombo()->setCurrentIndex(ui()->pageOrientationsModel()->indexOf(orientation));
            d->pageCountSpin()->setValue(count);
            QVERIFY(DialogSteps::press(d, button));
        }});
        return dialog.exec();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MetricSender::setObserver([this](const QString& name, const QString& value, const QString&) {
            m_metrics << name + QLatin1Char('=') + value;
        });
        QVERIFY(ui());
    }
    void cleanupTestCase() { MetricSender::setObserver(nullptr); }

    // A fresh settings file for each test.
    void init()
    {
        auto* settings = new SettingsProvider(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_files)),
                                              QSettings::IniFormat, WynApplication::instance());
        WynApplication::instance()->setSettings(settings);
        delete m_settings;
        m_settings = settings;
        m_metrics.clear();
    }

    void firstUseOffersA4Portrait()
    {
        CreateDocumentDialog dialog(CreateDocumentDialog::NewDocument, nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("CreateDocumentDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Document"));
        QCOMPARE(dialog.sizeCombo()->currentModelIndex().row(), 4);
        QCOMPARE(dialog.orientationCombo()->currentModelIndex().row(), 1);
        const QPageLayout layout = dialog.pageLayout();
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.margins(), QMarginsF());
        QCOMPARE(layout.units(), QPageLayout::Point);
        QCOMPARE(dialog.pageCount(), 1);
        QCOMPARE(dialog.pageCountSpin()->minimum(), 1);
        QCOMPARE(dialog.pageCountSpin()->maximum(), 99);
        QVERIFY(!dialog.pageCountSpin()->isHidden());
        QCOMPARE(dialog.pageCountLabel()->text(), QStringLiteral("Number of pages:"));
        // The size list reads as name and size.
        QCOMPARE(dialog.sizeCombo()->textSeparator(), QChar('|'));
        QCOMPARE(dialog.sizeCombo()->items().size(), 38);
        QCOMPARE(dialog.sizeCombo()->items().at(4).second->textSeparator(), QChar('|'));
    }

    // The choice is stored whatever the answer and preselected next time, in the other mode too.
    void choiceRemembered_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("OK") << 1;
        QTest::newRow("cancelled") << 0;
    }
    void choiceRemembered()
    {
        QFETCH(int, button);
        QCOMPARE(run(CreateDocumentDialog::NewDocument, QPageSize::Letter, QPageLayout::Landscape, 7, button), button);
        const QPageLayout stored = m_settings->get_lastCreatePageLayout();
        QCOMPARE(stored.pageSize().id(), QPageSize::Letter);
        QCOMPARE(stored.orientation(), QPageLayout::Landscape);
        CreateDocumentDialog next(CreateDocumentDialog::NewPage, nullptr);
        QCOMPARE(next.windowTitle(), QStringLiteral("New Page"));
        // The row "Letter", not "AnsiA (Letter)".
        QCOMPARE(next.sizeCombo()->currentModelIndex().row(), 16);
        QCOMPARE(next.orientationCombo()->currentModelIndex().row(), 0);
        QCOMPARE(next.pageLayout().fullRectPoints().size(), QSize(792, 612));
        QVERIFY(next.pageCountSpin()->isHidden());
        QVERIFY(next.pageCountLabel()->isHidden());
    }

    // A stored size that is no row reads as A4.
    void unknownStoredSizeReadsAsA4()
    {
        m_settings->set_lastCreatePageLayout(
            QPageLayout(QPageSize(QPageSize::Executive), QPageLayout::Landscape, QMarginsF()));
        CreateDocumentDialog dialog(CreateDocumentDialog::NewDocument, nullptr);
        QVERIFY(!dialog.sizeCombo()->currentModelIndex().isValid());
        QCOMPARE(dialog.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(dialog.pageLayout().orientation(), QPageLayout::Landscape);
    }

    // "fcreate" for every accepted new document, "addpage" for the first accepted new page of the run.
    void metrics()
    {
        for (int i = 0; i < 3; ++i)
            run(CreateDocumentDialog::NewPage, QPageSize::A4, QPageLayout::Portrait, 1, 1);
        run(CreateDocumentDialog::NewDocument, QPageSize::A4, QPageLayout::Portrait, 1, 0);
        for (int i = 0; i < 3; ++i)
            run(CreateDocumentDialog::NewDocument, QPageSize::A4, QPageLayout::Portrait, 1, 1);
        QCOMPARE(m_metrics, (QStringList{"addpage=1", "fcreate=1", "fcreate=1", "fcreate=1"}));
    }
};

DIALOGS_TEST_MAIN(TestCreateDocumentDialog)

#include "tst_createdocumentdialog.moc"
