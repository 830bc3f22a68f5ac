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

#include <wyndesktopapp/widgets/wynpopupmenu.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Null when the WynUi instance is missing or is no Ui. initTestCase() checks this once, so the
// tests use the result directly.
Ui* ui()
{
    return qobject_cast<Ui*>(WynUi::instance());
}

} // namespace

// Each test runs against the one Ui of the application but with a settings file of its own, which
// init() swaps in. Tests that only look at the form build the dialog and read it; those that need
// an answer go through run(), which leaves its traces in m_settings and m_metrics for the test to
// compare.
class TestCreateDocumentDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The provider that the application uses at the moment, kept to read and write settings behind
    // the dialog's back. It is replaced before every test.
    SettingsProvider* m_settings = nullptr;
    // Observed metrics as "name=value", in the order they were sent since init().
    QStringList m_metrics;
    // Counts up for the whole run and is never reset, so that no two settings files share a name.
    int m_files = 0;

    // Runs a dialog of the mode, choosing the size row, orientation and count, then pressing button.
    int run(int mode, QPageSize::PageSizeId size, QPageLayout::Orientation orientation, int count, int button)
    {
        CreateDocumentDialog dialog(mode, nullptr);
        // The script has to exist before exec(), which returns only once the dialog is closed. Its
        // step makes the choices first and presses the button last, because the press ends the
        // dialog.
        DialogScript<CreateDocumentDialog> script({[=](CreateDocumentDialog* d) {
            d->sizeCombo()->setCurrentIndex(ui()->pageSizesModel()->indexOf(size));
            d->orientationCombo()->setCurrentIndex(ui()->pageOrientationsModel()->indexOf(orientation));
            d->pageCountSpin()->setValue(count);
            QVERIFY(DialogSteps::press(d, button));
        }});
        // The result matches the button number for the two buttons used here: 1 for OK and 0 for
        // cancel.
        return dialog.exec();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The observer captures this object, so cleanupTestCase() takes it away again before the
        // object is gone. The third argument is not recorded.
        MetricSender::setObserver([this](const QString& name, const QString& value, const QString&) {
            m_metrics << name + QLatin1Char('=') + value;
        });
        // A failure here makes Qt Test skip the test functions, so none of them runs with a null
        // ui().
        QVERIFY(ui());
    }
    void cleanupTestCase() { MetricSender::setObserver(nullptr); }

    // A fresh settings file for each test.
    void init()
    {
        // Qt Test calls init() before each data row too, so "OK" and "cancelled" of one test get
        // separate files, such as settings-2.ini and settings-3.ini. A choice stored by one can
        // therefore not make the other pass.
        auto* settings = new SettingsProvider(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_files)),
                                              QSettings::IniFormat, WynApplication::instance());
        // The new provider is installed before the old one is deleted, so the application is not
        // left holding a deleted object. On the first call m_settings is null and the delete does
        // nothing.
        WynApplication::instance()->setSettings(settings);
        delete m_settings;
        m_settings = settings;
        m_metrics.clear();
    }

    // With an empty settings file the dialog must come up with its own defaults. The row numbers
    // pin the order of the lists: A4 is row 4 of the sizes, and Portrait is row 1 of the
    // orientations, after Landscape.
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
        // The layout has no margins and counts in points, so the full page is also the paintable
        // area.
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
        // The number is both the button to press and the result expected from exec().
        QTest::addColumn<int>("button");
        QTest::newRow("OK") << 1;
        QTest::newRow("cancelled") << 0;
    }
    void choiceRemembered()
    {
        QFETCH(int, button);
        QCOMPARE(run(CreateDocumentDialog::NewDocument, QPageSize::Letter, QPageLayout::Landscape, 7, button), button);
        // Read from the settings and not from the dialog, which run() has already destroyed. Both
        // data rows expect the same stored layout, so cancelling must store it as well.
        const QPageLayout stored = m_settings->get_lastCreatePageLayout();
        QCOMPARE(stored.pageSize().id(), QPageSize::Letter);
        QCOMPARE(stored.orientation(), QPageLayout::Landscape);
        CreateDocumentDialog next(CreateDocumentDialog::NewPage, nullptr);
        QCOMPARE(next.windowTitle(), QStringLiteral("New Page"));
        // The row "Letter", not "AnsiA (Letter)".
        QCOMPARE(next.sizeCombo()->currentModelIndex().row(), 16);
        QCOMPARE(next.orientationCombo()->currentModelIndex().row(), 0);
        // Letter is 612 by 792 points upright. The full rectangle takes the orientation into
        // account, so Landscape swaps the two sides.
        QCOMPARE(next.pageLayout().fullRectPoints().size(), QSize(792, 612));
        QVERIFY(next.pageCountSpin()->isHidden());
        QVERIFY(next.pageCountLabel()->isHidden());
    }

    // Every entry of the open size list shows whole: no entry is narrower than its text asks, and the
    // list's scroll bar covers none of them.
    void sizeEntriesShowWhole_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("new document") << int(CreateDocumentDialog::NewDocument);
        QTest::newRow("new page") << int(CreateDocumentDialog::NewPage);
    }
    // Compares the laid out geometry of the open list with what each entry asks for. The dialog
    // must be on screen first, as sizes and positions are only final once the layouts have run.
    void sizeEntriesShowWhole()
    {
        QFETCH(int, mode);
        CreateDocumentDialog dialog(mode, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WynAnimatedComboBox* box = dialog.sizeCombo();
        // The list opened on its widest entry.
        WynButton* widest = nullptr;
        // Looks for the entry with the greatest wanted width; on a tie the earlier one stays. It
        // is then made current through its data, since the box is set by data and not by button.
        for (const auto& item : box->items()) {
            if (!widest || item.second->sizeHint().width() > widest->sizeHint().width())
                widest = item.second;
        }
        QVERIFY(widest);
        for (const auto& item : box->items()) {
            if (item.second == widest)
                box->setCurrentData(item.first);
        }
        // Opened without the animation so that the widths measured below are not those of a list
        // still growing.
        box->showPopupWithoutAnimation();
        QVERIFY(box->isPopupVisible());
        QScrollArea* area = box->popupMenu()->scrollArea();
        QVERIFY(area);
        QTRY_VERIFY(widest->isVisible());
        QVERIFY(area->verticalScrollBar()->isVisible());
        // The bar may be drawn over the viewport: what it covers is hidden.
        QScrollBar* bar = area->verticalScrollBar();
        // Both edges are mapped to the scroll area so that they can be compared. With a viewport
        // 200 wide and a bar drawn over it from 190, the smaller value 190 counts; with the bar
        // beside the viewport, the viewport's own edge does.
        const int visibleRight = std::min(area->viewport()->mapTo(area, QPoint(area->viewport()->width(), 0)).x(),
                                          bar->mapTo(area, QPoint(0, 0)).x());
        for (const auto& item : box->items()) {
            WynButton* entry = item.second;
            const QString text = entry->WynButtonPainter::text();
            // The first check finds an entry squeezed below its wanted width, the second one that
            // is wide enough but runs under the bar or out of the viewport. Either alone would
            // miss the other case.
            QVERIFY2(entry->width() >= entry->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(text).arg(entry->width()).arg(entry->sizeHint().width())));
            const int right = entry->mapTo(area, QPoint(entry->width(), 0)).x();
            QVERIFY2(right <= visibleRight, qPrintable(QStringLiteral("%1: %2 > %3").arg(text).arg(right).arg(visibleRight)));
        }
        box->closePopup();
    }

    // Portrait is the tall page and Landscape the wide one for every size of the list, and the
    // choice comes back as it was made, Ledger too.
    void orientationOfEverySize()
    {
        PageSizesModel* sizes = ui()->pageSizesModel();
        PageOrientationsModel* orientations = ui()->pageOrientationsModel();
        for (int row = 0; row < sizes->rowCount(); ++row) {
            const QModelIndex sizeIndex = sizes->index(row, 0);
            const QString name = sizes->data(sizeIndex, Qt::DisplayRole).toString();
            for (int o = 0; o < orientations->rowCount(); ++o) {
                const QModelIndex orientationIndex = orientations->index(o, 0);
                const auto orientation = orientations->data(orientationIndex, Qt::UserRole).value<QPageLayout::Orientation>();
                CreateDocumentDialog dialog(CreateDocumentDialog::NewDocument, nullptr);
                dialog.sizeCombo()->setCurrentIndex(sizeIndex);
                dialog.orientationCombo()->setCurrentIndex(orientationIndex);
                const QSize points = dialog.pageLayout().fullRectPoints().size();
                // A square page would count as tall, so it would pass as Portrait and fail as
                // Landscape.
                const bool tall = points.height() >= points.width();
                QVERIFY2(tall == (orientation == QPageLayout::Portrait),
                         qPrintable(QStringLiteral("%1 %2: %3 x %4").arg(name).arg(int(orientation)).arg(points.width()).arg(points.height())));
                CreateDocumentDialog again(CreateDocumentDialog::NewDocument, nullptr);
                again.setPageLayout(dialog.pageLayout());
                QCOMPARE(again.orientationCombo()->currentModelIndex(), orientationIndex);
                QCOMPARE(again.pageLayout().fullRectPoints().size(), points);
            }
        }
        // Ledger is the special case: its definition is wider than tall, 1224 by 792 points.
        // Portrait must therefore come out as 792 by 1224, while the page size keeps the Ledger id
        // and does not turn into another size of the same measures.
        CreateDocumentDialog ledger(CreateDocumentDialog::NewDocument, nullptr);
        ledger.sizeCombo()->setCurrentIndex(sizes->indexOf(QPageSize::Ledger));
        ledger.orientationCombo()->setCurrentIndex(orientations->indexOf(QPageLayout::Portrait));
        QCOMPARE(ledger.pageLayout().fullRectPoints().size(), QSize(792, 1224));
        QCOMPARE(ledger.pageLayout().pageSize().id(), QPageSize::Ledger);
    }

    // A stored size that is no row reads as A4.
    void unknownStoredSizeReadsAsA4()
    {
        // Executive stands for a size that the list does not offer. The combo box then has no
        // current row and pageLayout() falls back to A4, but the stored Landscape is kept.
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

// The tests rely on WynApplication::instance() and on a WynUi that is a Ui, which a plain
// QApplication from QTEST_MAIN would not provide.
DIALOGS_TEST_MAIN(TestCreateDocumentDialog)

#include "tst_createdocumentdialog.moc"
