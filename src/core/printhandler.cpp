/*
 * Shows the print dialog, turns the user's choice into a PrintDlgRecord and has the engine print
 * the chosen pages to a printer or a file. doPrintEx() drives it all: dialog or hook,
 * readChoice(), openFileOutput() for a file, then the provider and print(). The printer, the
 * record and the typed ranges live in Private and outlast a job, so the next dialog starts from
 * earlier choices, while page count and copies are set anew. Typed ranges are parsed into the
 * record by parsePageRanges() and turned back into text for the provider by pageRangesText().
 */
#include "printhandler.h"

#include "docwrapper.h"
#include "viewerhostwidget.h"

#include "shared/errors.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>
#include <sx/sxroot.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <QRegularExpression>

#include <algorithm>

namespace {

using R = PrintDlgRecord;

// One hook serves all handlers. As a function-local static it is made on first use, independent of
// the initialization order of other static objects.
PrintHandler::DialogHook& dialogHook()
{
    static PrintHandler::DialogHook hook;
    return hook;
}

// Keeps the dialog's "Pages" choice usable: Qt offers it only where the print server filters the
// pages, and disables it for file output, though the job itself prints just the typed pages.
class PagesChoiceKeeper final : public QObject {
public:
    // The two widgets belong to the dialog, which is also passed as parent and so deletes the
    // keeper. The first apply() sets the state at once; later ones follow a toggle or a change of
    // the enabled state.
    PagesChoiceKeeper(QRadioButton* radio, QLineEdit* edit, QObject* parent) : QObject(parent), m_radio(radio), m_edit(edit)
    {
        radio->installEventFilter(this);
        edit->installEventFilter(this);
        connect(radio, &QRadioButton::toggled, this, &PagesChoiceKeeper::apply);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // apply() runs from the event loop, once the change in progress is over. Its own
        // setEnabled() calls send EnabledChange again, but it touches only a state that differs,
        // so the next round finds nothing to do and the chain ends.
        if (event->type() == QEvent::EnabledChange && (watched == m_radio || watched == m_edit))
            QTimer::singleShot(0, this, &PagesChoiceKeeper::apply);
        // The event is only watched; false lets it go on to the widget.
        return false;
    }

private:
    void apply()
    {
        // The rule kept here: the radio button is enabled, and the field is enabled exactly while
        // the button is checked.
        if (!m_radio->isEnabled())
            m_radio->setEnabled(true);
        if (m_edit->isEnabled() != m_radio->isChecked())
            m_edit->setEnabled(m_radio->isChecked());
    }

    QPointer<QRadioButton> m_radio;
    QPointer<QLineEdit> m_edit;
};

// The print server's own page filter ("page-ranges"), which the dialog sets with "Pages": the job
// prints only those pages already, a second filter would cut them again.
void dropServerPageRanges(QPrinter* printer)
{
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    QPrintEngine* engine = printer->printEngine();
    if (!engine)
        return;
    QStringList options = engine->property(cupsOptions).toStringList();
    bool dropped = false;
    // The list is flat, name then value, hence the steps of two; i + 1 keeps an unpaired last
    // entry from being read as a pair. From {"page-ranges", "1-3", "sides", "one-sided"} the first
    // two are erased and i stays 0, where "sides" now stands.
    for (int i = 0; i + 1 < options.size();) {
        if (options.at(i) == QLatin1String("page-ranges")) {
            options.erase(options.begin() + i, options.begin() + i + 2);
            dropped = true;
        } else {
            i += 2;
        }
    }
    if (dropped)
        engine->setProperty(cupsOptions, options);
}

// The system dialog with its "Pages" choice kept open: a typed range such as "1-3,5" comes back in
// pageRanges (empty for any other choice), and the last one typed is offered again.
int runPrintDialog(QPrinter* printer, const PrintDlgRecord& record, QString* pageRanges, QWidget* parent)
{
    QPrintDialog dialog(printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies);
    // The upper limit is never below the lower one: a minimum of 1 with a page count of 0 gives 1
    // to 1.
    dialog.setMinMax(int(record.nMinPage), int(std::max(record.nMinPage, record.nMaxPage)));

    // Both widgets are found by their object names inside Qt's dialog. If either is missing, the
    // dialog still works, only without typed ranges.
    auto* radio = dialog.findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"));
    if (radio && edit) {
        edit->setPlaceholderText(QStringLiteral("1-3,5,7-9"));
        edit->setText(*pageRanges);
        // The dialog sets its page choice from the printer when it is shown; the typed one follows.
        if (!pageRanges->isEmpty())
            QTimer::singleShot(0, radio, [radio] { radio->setChecked(true); });
        new PagesChoiceKeeper(radio, edit, &dialog);
    } else {
        qCWarning(lcDocPrint) << "The print dialog has no \"Pages\" choice";
    }

    const int result = dialog.exec();
    // Read before the dialog and its widgets are destroyed. The caller's text is overwritten on a
    // cancel as well, which is why doPrintEx() passes a copy.
    const bool typed = radio && edit && radio->isChecked();
    *pageRanges = typed ? edit->text().trimmed() : QString();
    if (result == QDialog::Accepted && typed) {
        // Sends readChoice() into its PageRange branch, the one place where the typed text is
        // parsed.
        printer->setPrintRange(QPrinter::PageRange);
        dropServerPageRanges(printer);
    }
    return result;
}

// Only a plain file the job wrote is removed, never a device or what a link points to.
void removeCutOutput(const QString& path)
{
    // isFile() follows links, so a link to a plain file needs the separate isSymLink() test. An
    // empty path, as for a job sent to a printer, does nothing.
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile() && !info.isSymLink())
        QFile::remove(path);
}

// A file name that asks for a PDF file rather than PostScript.
bool isPdfName(const QString& path)
{
    // Only the part after the last dot counts, in any case: "out.PDF" is a PDF name, "out.pdf.ps"
    // is not.
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Keeps what outlasts a single job and is itself the status object that print() hands to the
// provider; its callback only logs.
class PrintHandler::Private final : public SX::IPrintStatus {
public:
    explicit Private(DocWrapper* d) : doc(d), printer(QPrinter::HighResolution) {}

    bool OnSheet(unsigned docNumber, unsigned page, unsigned count) override
    {
        qCDebug(lcDocPrint) << "Print event. Doc" << docNumber << ", Page" << page << ", Count" << count;
        return true;
    }

    // Flags, ranges and copies from what the dialog left in the printer.
    void readChoice(const QString& rangesText)
    {
        // The record is reused from job to job, so the earlier choice has to be cleared first; the
        // other flags stay as they are.
        record.Flags &= ~(R::PD_PAGENUMS | R::PD_SELECTION | R::PD_CURRENTPAGE | R::PD_PRINTTOFILE);
        switch (printer.printRange()) {
        case QPrinter::PageRange:
            // The typed text comes first: "1-3,5" in a ten-page document gives the ranges 1-3 and
            // 5-5. If it is empty or does not parse, the record's ranges are still untouched and
            // the printer's own from and to pages are used. With fromPage() at 0 there is no range
            // either, no flag is set, and pageSelection() keeps its default.
            if (!rangesText.isEmpty() && parsePageRanges(rangesText, record.nMaxPage, &record)) {
                record.Flags |= R::PD_PAGENUMS;
            } else if (printer.fromPage() > 0) {
                if (!rangesText.isEmpty())
                    qCWarning(lcDocPrint) << "Page ranges not understood, printing the dialog's range:" << rangesText;
                record.Flags |= R::PD_PAGENUMS;
                record.nPageRanges = 1;
                record.lpPageRanges[0].nFromPage = quint32(printer.fromPage());
                // An end page below the start is raised to it: from 4 to 0 becomes 4-4.
                record.lpPageRanges[0].nToPage = quint32(std::max(printer.fromPage(), printer.toPage()));
            }
            break;
        case QPrinter::CurrentPage:
            record.Flags |= R::PD_CURRENTPAGE;
            break;
        // Neither choice sets a flag, so a selection is handled just like all pages.
        case QPrinter::Selection:
        case QPrinter::AllPages:
            break;
        }
        // A job goes to a file exactly when the dialog left an output file name in the printer.
        if (!printer.outputFileName().isEmpty())
            record.Flags |= R::PD_PRINTTOFILE;
        // Raised to 1 before the conversion, so a zero or negative count cannot become a wrong
        // unsigned number.
        record.nCopies = quint32(std::max(1, printer.copyCount()));
    }

    void logProvider(SX::IPrintProvider* provider)
    {
        // Spares the engine all these queries when nothing would be logged.
        if (!lcDocPrint().isDebugEnabled())
            return;
        // A failing getter ends only this block; the record below is logged in any case.
        SX::guarded(QStringLiteral("logPrintProvider"), [&] {
            qCDebug(lcDocPrint).noquote() << "Print provider state after print dialog:";
            qCDebug(lcDocPrint).noquote() << "  get_AdjustPaperSize: "
                                          << QStringLiteral("0x%1").arg(provider->get_AdjustPaperSize(), 0, 16);
            qCDebug(lcDocPrint).noquote() << "  get_AutoRotate:      " << provider->get_AutoRotate();
            qCDebug(lcDocPrint).noquote() << "  get_Centered:        " << provider->get_Centered();
            qCDebug(lcDocPrint).noquote() << "  get_DrawOptions:     "
                                          << SX::Debug::drawOptionsToString(int(provider->get_DrawOptions()));
            qCDebug(lcDocPrint).noquote() << "  get_PageRange:       " << SX::toQString(provider->get_PageRange());
            qCDebug(lcDocPrint).noquote() << "  get_PageScale:       " << provider->get_PageScale();
            qCDebug(lcDocPrint).noquote() << "  get_PageSet:         " << provider->get_PageSet();
            qCDebug(lcDocPrint).noquote() << "  get_PDFAnnots:       "
                                          << SX::Debug::annotTypesToString(int(provider->get_PDFAnnots()));
            qCDebug(lcDocPrint).noquote() << "  get_PrintAs:         " << provider->get_PrintAs();
            qCDebug(lcDocPrint).noquote() << "  get_ReverseOrder:    " << provider->get_ReverseOrder();
        });
        qCDebug(lcDocPrint).noquote() << "PRINTDLGEX struct after print dialog:";
        qCDebug(lcDocPrint).noquote() << "  Flags:        " << printDlgFlagsText(record.Flags);
        qCDebug(lcDocPrint).noquote() << "  nPageRanges:  " << record.nPageRanges;
        qCDebug(lcDocPrint).noquote() << "  lpPageRanges: " << pageRangesText(record);
        qCDebug(lcDocPrint).noquote() << "  nCopies:      " << record.nCopies;
    }

    // Into the file named in the print dialog, asked nowhere else: PostScript written by the
    // engine into stream, or, for a name that says PDF (the dialog's own file output), Qt's PDF of
    // the printed sheets. False (the user told) when the file cannot be made.
    bool openFileOutput(const QString& outputPath, SX::ObjPtr<SX::IStream>* stream)
    {
        qCDebug(lcDocPrint) << "Print to file:" << outputPath;
        // For a PDF name the stream stays null and the output goes through the printer. The file
        // name is set after the format, so that it applies to the PDF output.
        if (isPdfName(outputPath)) {
            if (printer.outputFormat() != QPrinter::PdfFormat) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(outputPath);
            }
            return true;
        }
        SX::IFactory* factory = SX::sdkFactory();
        // A relative name is resolved against the current directory before the engine gets it.
        const std::wstring path = QFileInfo(outputPath).absoluteFilePath().toStdWString();
        QString code;
        if (!factory ||
            !SX::guardedWithCode(QStringLiteral("IFactory::CreateOutputStream(%1)").arg(outputPath),
                                 [&] { *stream = factory->CreateOutputStream(path.c_str()); }, code) ||
            stream->isNull()) {
            // Also reached without an exception, when the factory or the stream is null; code may
            // then be empty.
            Errors::showError(Errors::UnknownError, QStringLiteral("PrintHandler::doPrintEx"), code);
            return false;
        }
        return true;
    }

    // The pages chosen, printed by provider; false with the engine's code when it failed.
    bool print(SX::IPrintProvider* provider, QString* code)
    {
        const PageSelection selection = pageSelection(record, doc->currentPage());
        qCDebug(lcDocPrint) << "Set print provider page set to" << selection.pageSet;
        // Kept outside the lambda so that the pointer given to set_PageRange() stays valid until
        // Print() has returned.
        const std::wstring range = selection.range.toStdWString();
        return SX::guardedWithCode(
            QStringLiteral("IPrintProvider::Print"),
            [&] {
                provider->set_PageSet(selection.pageSet);
                // With any other page set the provider's range is left alone.
                if (selection.pageSet == PageRangeSet) {
                    qCDebug(lcDocPrint) << "Set print provider page range to" << selection.range;
                    provider->set_PageRange(range.c_str());
                }
                qCDebug(lcDocPrint) << "Start print";
                provider->Print(this);
            },
            *code);
    }

    DocWrapper* doc;
    QPrinter printer;
    PrintDlgRecord record;
    QString rangesText; // the extra field of the dialog, kept like the dialog's own choices
};

// The document is also the QObject parent, so the handler is deleted with it. A null document is
// accepted here, but doPrintEx() needs a real one.
PrintHandler::PrintHandler(DocWrapper* doc) : QObject(doc), d(new Private(doc))
{
    d->record.nMaxPage = doc ? doc->pageCount() : 0;
    qCDebug(lcDocPrint) << "Instance created:" << this << "for" << doc;
}

PrintHandler::~PrintHandler()
{
    qCDebug(lcDocPrint) << "Instance destroyed:" << this;
}

const PrintDlgRecord& PrintHandler::record() const
{
    return d->record;
}

QPrinter* PrintHandler::printer() const
{
    // Still owned by the handler, and the same printer that the next job uses: changes made
    // through this pointer carry over.
    return &d->printer;
}

void PrintHandler::setDialogHook(DialogHook hook)
{
    // An empty hook brings the system dialog back.
    dialogHook() = std::move(hook);
}

// Runs one print job from dialog to output. False means that it ended before a provider was asked
// for: the dialog was cancelled, the output file could not be made, or no printer was named. After
// that the result is true even if the engine failed, in which case the error has been shown.
bool PrintHandler::doPrintEx()
{
    DocWrapper* doc = d->doc;
    PrintDlgRecord& record = d->record;

    // The document may have gained or lost pages since the last job, and both the dialog's limits
    // and the parsing of ranges depend on this count.
    record.nMaxPage = doc->pageCount();
    record.nCopies = 1;
    // Stays 0 if the dialog is cancelled and becomes 1 once it is accepted.
    record.dwResultAction = 0;
    d->printer.setCopyCount(1);
    qCDebug(lcDocPrint) << "Show print dialog" << doc;

    QWidget* owner = doc->viewerHostWidget() ? doc->viewerHostWidget()->window() : nullptr;
    // The dialog works on a copy, so a cancel leaves the ranges of the last accepted dialog in
    // place.
    QString rangesText = d->rangesText;
    const int result = dialogHook() ? dialogHook()(&d->printer, record, &rangesText)
                                    : runPrintDialog(&d->printer, record, &rangesText, owner);
    if (result != QDialog::Accepted) {
        qCDebug(lcDocPrint) << "Cancel printing by user choice (print dialog cancel clicked).";
        return false;
    }
    d->rangesText = rangesText;
    record.dwResultAction = 1;
    d->readChoice(rangesText);

    SX::ObjPtr<SX::IStream> stream;
    QString outputPath;
    const bool toFile = record.Flags & R::PD_PRINTTOFILE;
    if (toFile) {
        outputPath = d->printer.outputFileName();
        // Done before the provider is created, because the provider takes the stream as an
        // argument.
        if (!d->openFileOutput(outputPath, &stream))
            return false;
    }

    const QString printerName = d->printer.printerName();
    // Only a job to a file can do without a printer name.
    if (printerName.isEmpty() && !toFile) {
        qCWarning(lcDocPrint) << "Printer name is empty";
        return false;
    }

    SX::PDF::IDocument* sxDoc = doc->sxPdfDocument();
    const std::wstring jobTitle = doc->tabTitle().toStdWString();
    // Qt's file printer has no queue: its file stands for the device the engine wants named.
    const std::wstring deviceName = (printerName.isEmpty() && toFile ? outputPath : printerName).toStdWString();
    qCDebug(lcDocPrint) << "Try to init prontProvider."
                        << "JobTitle:" << doc->tabTitle() << "dmDeviceName" << printerName;
    SX::ObjPtr<SX::IPrintProvider> provider;
    QString code;
    if (!sxDoc ||
        !SX::guardedWithCode(QStringLiteral("IDocument::CreatePrintProvider"),
                             [&] {
                                 // The stream is null unless PostScript goes to a file. Printer
                                 // and stream are passed as plain pointers, so both have to live
                                 // as long as the provider.
                                 provider = sxDoc->CreatePrintProvider(jobTitle.c_str(), deviceName.c_str(),
                                                                       &d->printer, stream.get());
                             },
                             code) ||
        provider.isNull()) {
        Errors::showError(Errors::UnknownError, QStringLiteral("PrintHandler::doPrintEx"), code);
        // A stream means that an output file was already begun. It is let go before the file is
        // removed, so that this method no longer holds it open.
        if (!stream.isNull()) {
            stream = nullptr;
            removeCutOutput(outputPath);
        }
        return true;
    }

    d->logProvider(provider.get());

    const bool printed = d->print(provider.get(), &code);
    // The provider goes first, since it was given a plain pointer to the stream; both are gone
    // before a cut file is removed.
    provider = nullptr;
    stream = nullptr;
    if (!printed) {
        // A cut file is of no use; the user hears why nothing came out.
        removeCutOutput(outputPath);
        Errors::showError(Errors::UnknownError, QStringLiteral("PrintHandler::doPrintEx"), code);
    }
    return true;
}

QString PrintHandler::pageRangesText(const PrintDlgRecord& record)
{
    // The ranges in the record may be left over from an earlier job and count only while
    // PD_PAGENUMS is set.
    if (!(record.Flags & R::PD_PAGENUMS))
        return QString();
    QStringList parts;
    // Keeps the loop inside the fixed array whatever nPageRanges says.
    const quint32 count = std::min<quint32>(record.nPageRanges, R::MaxPageRanges);
    for (quint32 i = 0; i < count; ++i) {
        const R::PageRange& r = record.lpPageRanges[i];
        // A range of one page is written as a single number: 1-3 and 5-5 give "1-3,5".
        parts << (r.nFromPage == r.nToPage ? QString::number(r.nFromPage)
                                           : QStringLiteral("%1-%2").arg(r.nFromPage).arg(r.nToPage));
    }
    return parts.join(QLatin1Char(','));
}

QString PrintHandler::printDlgFlagsText(quint32 flags)
{
    QString text;
    // The page choices exclude each other in the text: the first one set is named, and with none
    // set PD_ALLPAGES is.
    if (flags & R::PD_PAGENUMS)
        text += QStringLiteral("|PD_PAGENUMS");
    else if (flags & R::PD_SELECTION)
        text += QStringLiteral("|PD_SELECTION");
    else if (flags & R::PD_CURRENTPAGE)
        text += QStringLiteral("|PD_CURRENTPAGE ");
    else
        text += QStringLiteral("|PD_ALLPAGES");
    static const struct {
        quint32 flag;
        const char* name;
    } names[] = {
        {R::PD_USEDEVMODECOPIESANDCOLLATE, "|PD_USEDEVMODECOPIESANDCOLLATE"},
        {R::PD_COLLATE, "|PD_COLLATE"},
        {R::PD_NOCURRENTPAGE, "|PD_NOCURRENTPAGE"},
        {R::PD_NOPAGENUMS, "|PD_NOPAGENUMS"},
        {R::PD_NOSELECTION, "|PD_NOSELECTION"},
        {R::PD_DISABLEPRINTTOFILE, "|PD_DISABLEPRINTTOFILE"},
        {R::PD_HIDEPRINTTOFILE, "|PD_HIDEPRINTTOFILE"},
        {R::PD_PRINTTOFILE, "|PD_PRINTTOFILE"},
        {R::PD_NOWARNING, "|PD_NOWARNING"},
        {R::PD_EXCLUSIONFLAGS, "|PD_EXCLUSIONFLAGS"},
        {R::PD_ENABLEPRINTTEMPLATEHANDLE, "|PD_ENABLEPRINTTEMPLATEHANDLE"},
        {R::PD_USELARGETEMPLATE, "|PD_USELARGETEMPLATE"},
        {R::PD_RETURNDC, "|PD_RETURNDC"},
        {R::PD_RETURNDEFAULT, "|PD_RETURNDEFAULT"},
        {R::PD_RETURNIC, "|PD_RETURNIC"},
    };
    for (const auto& entry : names)
        if (flags & entry.flag)
            text += QLatin1String(entry.name);
    // Each name brings its own leading bar and at least one has been added, so this drops just the
    // first bar: "|PD_PAGENUMS|PD_COLLATE" becomes "PD_PAGENUMS|PD_COLLATE".
    return text.mid(1);
}

// The current page wins over ranges if both flags are set; with neither, the default selection is
// returned.
PrintHandler::PageSelection PrintHandler::pageSelection(const PrintDlgRecord& record, unsigned currentPage)
{
    PageSelection selection;
    if (record.Flags & R::PD_CURRENTPAGE) {
        selection.pageSet = PageRangeSet;
        // currentPage counts from 0 and the range text from 1, so index 4 gives "5".
        selection.range = QString::number(currentPage + 1);
    } else if (record.Flags & R::PD_PAGENUMS) {
        selection.pageSet = PageRangeSet;
        selection.range = pageRangesText(record);
    }
    return selection;
}

// Parses a comma-separated list and changes the record only on success. Bad syntax in one piece
// rejects the whole text, while pieces beyond the last page or beyond the array's capacity are
// dropped. With maxPage 10, "1-3, 8-20, 30" gives 1-3 and 8-10: the second end is cut to 10 and
// page 30 is left out.
bool PrintHandler::parsePageRanges(const QString& text, quint32 maxPage, PrintDlgRecord* record)
{
    // At most nine digits, so the largest number, 999999999, still fits into 32 bits and toUInt()
    // cannot overflow.
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    PrintDlgRecord::PageRange ranges[R::MaxPageRanges];
    quint32 count = 0;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = part.match(piece);
        // An empty piece does not match either, so "1,,3" and a trailing comma are rejected.
        if (!m.hasMatch())
            return false;
        const quint32 from = m.captured(1).toUInt();
        const quint32 to = m.captured(2).isEmpty() ? from : m.captured(2).toUInt();
        // Pages count from 1, and a reversed range such as "5-3" is refused rather than swapped.
        if (from == 0 || to < from)
            return false;
        // The loop goes on instead of stopping, so the syntax of the remaining pieces is still
        // checked.
        if (from > maxPage || count == R::MaxPageRanges)
            continue;
        ranges[count].nFromPage = from;
        ranges[count].nToPage = std::min(to, maxPage);
        ++count;
    }
    // The syntax was right but no page is left, as with "30" in a ten-page document or with
    // maxPage 0.
    if (count == 0)
        return false;
    // Only the first count entries are replaced; later ones keep old values, so readers have to go
    // by nPageRanges.
    std::copy(ranges, ranges + count, record->lpPageRanges);
    record->nPageRanges = count;
    return true;
}
