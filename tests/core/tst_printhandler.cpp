#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/printhandler.h"

#include "../support/logcapture.h"
#include "../support/pdfbuild.h"
#include "../support/wynuitest.h"
#include "appfixture.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int PageCount = 9;

// Page n (from 1) is 100 + 10 n points wide, so a printed sheet's size tells which page it is.
int pageWidth(int n)
{
    return 100 + 10 * n;
}

QRgb pageColour(int n)
{
    return qRgb(25 * n, 250 - 25 * n, n % 2 ? 40 : 200);
}

QByteArray numberedDocument()
{
    QList<PdfBuild::Page> pages;
    for (int n = 1; n <= PageCount; ++n) {
        PdfBuild::Page p;
        p.mediaBox = "0 0 " + QByteArray::number(pageWidth(n)) + " 100";
        const QRgb c = pageColour(n);
        p.content = QByteArray::number(qRed(c) / 255.0, 'f', 3) + " " + QByteArray::number(qGreen(c) / 255.0, 'f', 3) +
                    " " + QByteArray::number(qBlue(c) / 255.0, 'f', 3) + " rg 0 0 " +
                    QByteArray::number(pageWidth(n)) + " 100 re f";
        pages << p;
    }
    return PdfBuild::document(pages);
}

// The pages a PostScript file holds, from their bounding boxes.
QList<int> printedPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {-1};
    const QByteArray bytes = file.readAll();
    const QByteArray key = "%%PageBoundingBox: 0 0 ";
    QList<int> pages;
    for (int at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        const int start = at + key.size();
        pages << (bytes.mid(start, bytes.indexOf(' ', start) - start).toInt() - 100) / 10;
    }
    return pages;
}

// What the user does in the print dialog.
struct Choice {
    QPrinter::PrintRange range = QPrinter::AllPages;
    int from = 0;
    int to = 0;
    QString rangesField;
    bool toFile = true;
    int copies = 1;
    int result = QDialog::Accepted;
};

} // namespace

Q_DECLARE_METATYPE(Choice)

class TestPrintHandler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogChoices_data();
    void dialogChoices();
    void choicesCarryOver();
    void realDialog();
    void typedPages_data();
    void typedPages();
    void cancelled_data();
    void cancelled();
    void unwritableFile_data();
    void unwritableFile();
    void postScriptRendersBack();
    void pdfNameWritesPdf();
    void rangesText_data();
    void rangesText();
    void flagsText_data();
    void flagsText();

private:
    // Installs the dialog seam playing choice; a file output is named fileAnswer in the dialog.
    void play(const Choice& choice);
    PrintHandler* handler() const { return DocWrapper::Private::get(m_doc.get())->printHandler; }

    AppFixture::Fixture m_app;
    std::unique_ptr<TestUi> m_ui;
    std::unique_ptr<DocWrapper> m_doc;
    QString m_dir;
    QString m_fileAnswer;
    QList<WynUi::FileDialogRequest> m_fileRequests;
    QList<PrintDlgRecord> m_seenRecords;
    QList<int> m_seenCopies;
    QStringList m_seenRanges;
};

void TestPrintHandler::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.error()));
    m_ui = std::make_unique<TestUi>();
    TestUi* ui = m_ui.get();
    WynUi::setInstanceProvider([ui]() -> WynUi* { return ui; });
    WynUi::setFileDialogHook([this](const WynUi::FileDialogRequest& request) {
        m_fileRequests << request;
        return m_fileAnswer.isEmpty() ? QStringList() : QStringList{m_fileAnswer};
    });
    m_dir = m_app.newFolder(QStringLiteral("print"));
    QVERIFY(PdfBuild::write(m_dir + "/numbered.pdf", numberedDocument()));
    QLoggingCategory::setFilterRules(QStringLiteral("pdf.doc.print.debug=true"));
}

void TestPrintHandler::cleanupTestCase()
{
    PrintHandler::setDialogHook(nullptr);
    WynUi::setFileDialogHook(nullptr);
    WynUi::setInstanceProvider(nullptr);
    m_ui.reset();
    m_app.stop();
}

void TestPrintHandler::init()
{
    m_doc = std::make_unique<DocWrapper>(m_dir + "/numbered.pdf", nullptr);
    QVERIFY(m_doc->isValid());
    QCOMPARE(m_doc->pageCount(), unsigned(PageCount));
    QVERIFY(handler());
    m_fileRequests.clear();
    m_seenRecords.clear();
    m_seenCopies.clear();
    m_seenRanges.clear();
    m_fileAnswer = m_dir + QStringLiteral("/%1.ps").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QFile::remove(m_fileAnswer);
}

void TestPrintHandler::cleanup()
{
    PrintHandler::setDialogHook(nullptr);
    m_doc.reset();
}

void TestPrintHandler::play(const Choice& choice)
{
    const QString typed = m_fileAnswer;
    PrintHandler::setDialogHook([this, choice, typed](QPrinter* printer, const PrintDlgRecord& record, QString* ranges) {
        m_seenRecords << record;
        m_seenCopies << printer->copyCount();
        m_seenRanges << *ranges;
        printer->setPrintRange(choice.range);
        if (choice.range == QPrinter::PageRange && choice.from > 0)
            printer->setFromTo(choice.from, choice.to);
        printer->setOutputFileName(choice.toFile ? typed : QString());
        printer->setCopyCount(choice.copies);
        *ranges = choice.rangesField;
        return choice.result;
    });
}

void TestPrintHandler::dialogChoices_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<int>("pageSet");
    QTest::addColumn<QString>("rangeText");
    QTest::addColumn<QList<int>>("pages");

    Choice all;
    QTest::newRow("all pages") << all << 0 << QString() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    Choice allWithField = all;
    allWithField.rangesField = "1-3";
    QTest::newRow("ranges field without pages choice") << allWithField << 0 << QString()
                                                       << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    Choice current;
    current.range = QPrinter::CurrentPage;
    QTest::newRow("current page") << current << 3 << "current" << QList<int>();
    Choice fromTo;
    fromTo.range = QPrinter::PageRange;
    fromTo.from = 2;
    fromTo.to = 4;
    QTest::newRow("from to") << fromTo << 3 << "2-4" << QList<int>{2, 3, 4};
    Choice ranges = fromTo;
    ranges.rangesField = "1-3, 5,7-9";
    QTest::newRow("ranges") << ranges << 3 << "1-3,5,7-9" << QList<int>{1, 2, 3, 5, 7, 8, 9};
    Choice single = fromTo;
    single.rangesField = "6-6";
    QTest::newRow("one page range") << single << 3 << "6" << QList<int>{6};
    Choice beyond = fromTo;
    beyond.rangesField = "8-12,15";
    QTest::newRow("beyond the last page") << beyond << 3 << "8-9" << QList<int>{8, 9};
    Choice malformed = fromTo;
    malformed.rangesField = "3-1";
    QTest::newRow("malformed ranges") << malformed << 3 << "2-4" << QList<int>{2, 3, 4};
    Choice copies = fromTo;
    copies.from = 2;
    copies.to = 3;
    copies.copies = 2;
    QTest::newRow("two copies") << copies << 3 << "2-3" << QList<int>{2, 3, 2, 3};
}

void TestPrintHandler::dialogChoices()
{
    QFETCH(Choice, choice);
    QFETCH(int, pageSet);
    QFETCH(QString, rangeText);
    QFETCH(QList<int>, pages);

    // Small pages: the viewer may settle on a later page than the one it went to.
    m_doc->gotoPage(4);
    QTRY_VERIFY(m_doc->currentPage() > 0);
    if (rangeText == "current") {
        const int current = int(m_doc->currentPage()) + 1;
        rangeText = QString::number(current);
        pages = {current};
    }
    play(choice);
    LogCapture log;
    BoxAnswers boxes;
    m_doc->print();

    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    // The file named in the print dialog is written; nothing asks for another.
    QVERIFY(m_fileRequests.isEmpty());

    const QStringList lines = log.texts(QStringLiteral("pdf.doc.print"));
    QVERIFY2(lines.contains(QStringLiteral("Set print provider page set to %1").arg(pageSet)), qPrintable(lines.join('\n')));
    const QStringList rangeLines = lines.filter(QStringLiteral("Set print provider page range to"));
    if (rangeText.isEmpty())
        QVERIFY(rangeLines.isEmpty());
    else
        QCOMPARE(rangeLines, QStringList{QStringLiteral("Set print provider page range to \"%1\"").arg(rangeText)});
    QCOMPARE(printedPages(m_fileAnswer), pages);
    QCOMPARE(lines.filter(QStringLiteral("Print event.")).size(), pages.size());
}

void TestPrintHandler::choicesCarryOver()
{
    Choice first;
    first.range = QPrinter::PageRange;
    first.from = 2;
    first.to = 3;
    first.rangesField = "2-3,7";
    first.copies = 3;
    play(first);
    handler()->printer()->setDocName(QStringLiteral("kept"));
    m_doc->print();
    QCOMPARE(printedPages(m_fileAnswer), (QList<int>{2, 3, 7, 2, 3, 7, 2, 3, 7}));

    // A page added since: the dialog offers it too.
    SX::ObjPtr<SX::PDF::IPage> added(m_doc->sxPdfDocument()->get_Pages()->Insert(PageCount));
    QVERIFY(!added.isNull());
    QCOMPARE(m_doc->pageCount(), unsigned(PageCount + 1));

    // The second dialog opens on the first one's choices, with one copy; the user accepts them.
    QStringList opened;
    m_seenRecords.clear();
    m_seenCopies.clear();
    m_seenRanges.clear();
    PrintHandler::setDialogHook([&](QPrinter* printer, const PrintDlgRecord& record, QString* ranges) {
        m_seenRecords << record;
        m_seenCopies << printer->copyCount();
        m_seenRanges << *ranges;
        opened << QStringLiteral("%1 %2-%3 %4")
                      .arg(int(printer->printRange()))
                      .arg(printer->fromPage())
                      .arg(printer->toPage())
                      .arg(printer->docName());
        return int(QDialog::Accepted);
    });
    QFile::remove(m_fileAnswer);
    m_doc->print();
    QCOMPARE(opened, QStringList{QStringLiteral("%1 2-3 kept").arg(int(QPrinter::PageRange))});
    QCOMPARE(m_seenCopies, QList<int>{1});
    QCOMPARE(m_seenRanges, QStringList{"2-3,7"});
    QCOMPARE(m_seenRecords.value(0).Flags & PrintDlgRecord::PD_PAGENUMS, PrintDlgRecord::PD_PAGENUMS);
    QCOMPARE(m_seenRecords.value(0).nCopies, 1u);
    QCOMPARE(m_seenRecords.value(0).nMaxPage, unsigned(PageCount + 1));
    QCOMPARE(m_seenRecords.value(0).dwResultAction, 0u);
    QCOMPARE(printedPages(m_fileAnswer), (QList<int>{2, 3, 7}));
    QCOMPARE(handler()->record().dwResultAction, 1u);
}

void TestPrintHandler::realDialog()
{
    // The system dialog on the document's printer, with the ranges field that keeps the text of
    // the last accepted dialog.
    Choice first;
    first.rangesField = "4,6-7";
    play(first);
    QVERIFY(handler()->doPrintEx());
    PrintHandler::setDialogHook(nullptr);

    QString seen;
    QString options;
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog) {
            if (modal && ++polls > 500)
                modal->close();
            return;
        }
        poll.stop();
        options = QStringLiteral("%1-%2 %3 %4 %5")
                      .arg(dialog->minPage())
                      .arg(dialog->maxPage())
                      .arg(dialog->testOption(QAbstractPrintDialog::PrintCurrentPage))
                      .arg(dialog->testOption(QAbstractPrintDialog::PrintToFile))
                      .arg(dialog->testOption(QAbstractPrintDialog::PrintSelection));
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->placeholderText() == QLatin1String("1-3,5,7-9")) {
                seen = edit->text();
                edit->setText(QStringLiteral("2-3"));
            }
        dialog->reject();
    });
    poll.start(10);
    QVERIFY(!handler()->doPrintEx());
    QCOMPARE(options, QStringLiteral("1-9 1 1 0"));
    QCOMPARE(seen, QStringLiteral("4,6-7"));

    first.result = QDialog::Rejected;
    play(first);
    QVERIFY(!handler()->doPrintEx());
    QCOMPARE(m_seenRanges.last(), QStringLiteral("4,6-7"));
}

// The system dialog's own "Pages" choice: offered with file output too, and what is typed there is
// exactly what is printed; the next dialog offers the same choice again.
void TestPrintHandler::typedPages_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("ranges and a page") << "1-3,5" << QList<int>{1, 2, 3, 5};
    QTest::newRow("one page") << "4" << QList<int>{4};
    QTest::newRow("to the last page") << "8-9" << QList<int>{8, 9};
}

void TestPrintHandler::typedPages()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, pages);
    bool wasEnabled = false;
    QString offered;
    bool offeredChecked = false;
    // Answers the next dialog: with fill set, chooses "Pages" with the text and prints; else notes
    // what it offers and cancels.
    auto answer = [&](bool fill) {
        auto poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, [&, poll, fill] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->deleteLater();
            poll->stop();
            auto* radio = dialog->findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!radio || !edit || !file) {
                dialog->reject();
                return;
            }
            if (!fill) {
                offered = edit->text();
                offeredChecked = radio->isChecked();
                dialog->reject();
                return;
            }
            file->setText(m_fileAnswer);
            wasEnabled = radio->isEnabled();
            radio->click();
            edit->setText(typed);
            dialog->accept();
        });
        poll->start(10);
    };
    answer(true);
    QVERIFY(handler()->doPrintEx());
    QVERIFY(wasEnabled);
    QCOMPARE(printedPages(m_fileAnswer), pages);
    QVERIFY(m_fileRequests.isEmpty());

    answer(false);
    QVERIFY(!handler()->doPrintEx());
    QCOMPARE(offered, typed);
    QVERIFY(offeredChecked);
}

void TestPrintHandler::cancelled_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("warning");

    Choice cancel;
    cancel.result = QDialog::Rejected;
    QTest::newRow("print dialog cancelled") << cancel << QString();
    Choice noPrinter;
    noPrinter.toFile = false;
    QTest::newRow("no printer") << noPrinter << "Printer name is empty";
}

void TestPrintHandler::cancelled()
{
    QFETCH(Choice, choice);
    QFETCH(QString, warning);

    if (!choice.toFile && !QPrinter().printerName().isEmpty())
        QSKIP("a system printer is installed: the test would print on it");
    const QString target = m_fileAnswer;
    play(choice);
    LogCapture log;
    BoxAnswers boxes;
    QVERIFY(!handler()->doPrintEx());
    QVERIFY(m_fileRequests.isEmpty());
    QVERIFY(!QFile::exists(target));
    QVERIFY(boxes.boxes.isEmpty());
    if (!warning.isEmpty())
        QVERIFY2(log.warnings().contains(warning), qPrintable(log.warnings().join('\n')));
    QVERIFY(log.texts(QStringLiteral("pdf.doc.print")).filter(QStringLiteral("Start print")).isEmpty());
}

void TestPrintHandler::unwritableFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("started");
    QTest::newRow("missing folder") << "%1/no such folder/out.ps" << false;
    QTest::newRow("disk full") << "/dev/full" << true;
}

void TestPrintHandler::unwritableFile()
{
    QFETCH(QString, path);
    QFETCH(bool, started);
    if (path.startsWith("/dev/") && !QFileInfo::exists(path))
        QSKIP("no full device here");
    m_fileAnswer = path.arg(m_dir);
    play(Choice());
    BoxAnswers boxes;
    QCOMPARE(handler()->doPrintEx(), started);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains(QStringLiteral("PrintHandler::doPrintEx")), qPrintable(boxes.boxes[0].text));
    if (started)
        QVERIFY(QFileInfo(m_fileAnswer).exists()); // a device is never removed
    else
        QVERIFY(!QFile::exists(m_fileAnswer));
}

void TestPrintHandler::postScriptRendersBack()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        QSKIP("Ghostscript (gs) is not installed");
    Choice choice;
    choice.range = QPrinter::PageRange;
    choice.rangesField = "3,8";
    choice.from = 1;
    choice.to = 1;
    play(choice);
    QVERIFY(handler()->doPrintEx());

    const QString out = m_dir + "/rendered-%d.png";
    QProcess gs;
    gs.start(QStringLiteral("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r36",
                                    "-sOutputFile=" + out, m_fileAnswer});
    QVERIFY(gs.waitForFinished(60000));
    QCOMPARE(gs.exitCode(), 0);
    const QList<int> pages{3, 8};
    for (int i = 0; i < pages.size(); ++i) {
        const QImage sheet(m_dir + QStringLiteral("/rendered-%1.png").arg(i + 1));
        QVERIFY(!sheet.isNull());
        QCOMPARE(sheet.size(), QSize(pageWidth(pages[i]) / 2, 50));
        const QRgb got = sheet.pixel(sheet.width() / 2, sheet.height() / 2);
        const QRgb want = pageColour(pages[i]);
        QVERIFY2(qAbs(qRed(got) - qRed(want)) < 8 && qAbs(qGreen(got) - qGreen(want)) < 8 &&
                     qAbs(qBlue(got) - qBlue(want)) < 8,
                 qPrintable(QColor(got).name() + " " + QColor(want).name()));
    }
    QVERIFY(!QFile::exists(m_dir + "/rendered-3.png"));
}

// A name ending in .pdf, as the system dialog's file output offers, gets a PDF file of the chosen
// pages under that very name.
void TestPrintHandler::pdfNameWritesPdf()
{
    m_fileAnswer = m_dir + "/named.PDF";
    QFile::remove(m_fileAnswer);
    Choice choice;
    choice.range = QPrinter::PageRange;
    choice.rangesField = "2,5-6";
    play(choice);
    BoxAnswers boxes;
    QVERIFY(handler()->doPrintEx());
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QVERIFY(m_fileRequests.isEmpty());
    QFile file(m_fileAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 3);
    QVERIFY(!QFile::exists(m_dir + "/named.ps"));
}

void TestPrintHandler::rangesText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<uint>("maxPage");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");

    QStringList many;
    for (int i = 1; i <= 31; ++i)
        many << QString::number(2 * i);
    QStringList first30 = many.mid(0, 30);
    QTest::newRow("mixed") << "1-3,5,7-9" << 20u << true << "1-3,5,7-9";
    QTest::newRow("spaces") << " 1 - 3 , 5 " << 20u << true << "1-3,5";
    QTest::newRow("more than 30 cut to 30") << many.join(',') << 100u << true << first30.join(',');
    QTest::newRow("cut at the last page") << "4-30" << 9u << true << "4-9";
    QTest::newRow("all beyond") << "10-12" << 9u << false << "";
    QTest::newRow("zero") << "0-2" << 9u << false << "";
    QTest::newRow("backwards") << "5-2" << 9u << false << "";
    QTest::newRow("empty part") << "1,,2" << 9u << false << "";
    QTest::newRow("letters") << "one" << 9u << false << "";
}

void TestPrintHandler::rangesText()
{
    QFETCH(QString, field);
    QFETCH(uint, maxPage);
    QFETCH(bool, accepted);
    QFETCH(QString, text);

    PrintDlgRecord record;
    record.Flags |= PrintDlgRecord::PD_PAGENUMS;
    QCOMPARE(PrintHandler::parsePageRanges(field, maxPage, &record), accepted);
    QCOMPARE(PrintHandler::pageRangesText(record), text);
    QVERIFY(record.nPageRanges <= 30);

    // The text stands only for the pages choice.
    record.Flags &= ~PrintDlgRecord::PD_PAGENUMS;
    QVERIFY(PrintHandler::pageRangesText(record).isEmpty());
}

void TestPrintHandler::flagsText_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("text");
    using R = PrintDlgRecord;
    QTest::newRow("initial") << uint(R::InitialFlags)
                             << "PD_ALLPAGES|PD_USEDEVMODECOPIESANDCOLLATE|PD_NOSELECTION|PD_RETURNDC";
    QTest::newRow("pages to file") << uint(R::PD_PAGENUMS | R::PD_PRINTTOFILE | R::PD_CURRENTPAGE)
                                   << "PD_PAGENUMS|PD_PRINTTOFILE";
    QTest::newRow("current page") << uint(R::PD_CURRENTPAGE | R::PD_COLLATE) << "PD_CURRENTPAGE |PD_COLLATE";
}

void TestPrintHandler::flagsText()
{
    QFETCH(uint, flags);
    QFETCH(QString, text);
    QCOMPARE(PrintHandler::printDlgFlagsText(flags), text);
}

APPFIXTURE_MAIN(TestPrintHandler)
#include "tst_printhandler.moc"
