#pragma once
// Printing of one document through the system print dialog, to a printer or into the file named there
// (PostScript, or PDF for a name ending in .pdf).
// The printer and the dialog's choices live as long as the document, so each dialog opens with the
// previous ones (the copy count starts at one every time). GUI thread only.

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class DocWrapper;
class QPrinter;

// The dialog's choices, kept under the names of the system dialog block the flags come from.
struct PrintDlgRecord {
    static constexpr quint32 PD_ALLPAGES = 0x0;
    static constexpr quint32 PD_SELECTION = 0x1;
    static constexpr quint32 PD_PAGENUMS = 0x2;
    static constexpr quint32 PD_NOSELECTION = 0x4;
    static constexpr quint32 PD_NOPAGENUMS = 0x8;
    static constexpr quint32 PD_COLLATE = 0x10;
    static constexpr quint32 PD_PRINTTOFILE = 0x20;
    static constexpr quint32 PD_NOWARNING = 0x80;
    static constexpr quint32 PD_RETURNDC = 0x100;
    static constexpr quint32 PD_RETURNIC = 0x200;
    static constexpr quint32 PD_RETURNDEFAULT = 0x400;
    static constexpr quint32 PD_ENABLEPRINTTEMPLATEHANDLE = 0x10000;
    static constexpr quint32 PD_USEDEVMODECOPIESANDCOLLATE = 0x40000;
    static constexpr quint32 PD_DISABLEPRINTTOFILE = 0x80000;
    static constexpr quint32 PD_HIDEPRINTTOFILE = 0x100000;
    static constexpr quint32 PD_CURRENTPAGE = 0x400000;
    static constexpr quint32 PD_NOCURRENTPAGE = 0x800000;
    static constexpr quint32 PD_EXCLUSIONFLAGS = 0x1000000;
    static constexpr quint32 PD_USELARGETEMPLATE = 0x10000000;
    static constexpr quint32 InitialFlags = PD_ALLPAGES | PD_NOSELECTION | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE;
    static constexpr int MaxPageRanges = 30;

    struct PageRange {
        quint32 nFromPage = 0; // 1-based
        quint32 nToPage = 0;
    };

    quint32 Flags = InitialFlags;
    quint32 nPageRanges = 0;
    PageRange lpPageRanges[MaxPageRanges] = {};
    quint32 nMinPage = 1;
    quint32 nMaxPage = 0;
    quint32 nCopies = 1;
    quint32 dwResultAction = 0; // 1 print
};

class PrintHandler : public QObject {
    Q_OBJECT
public:
    // The engine's page sets.
    enum PageSet { AllPages = 0, PageRangeSet = 3 };

    struct PageSelection {
        int pageSet = AllPages;
        QString range; // with the range set only
    };

    // Plays the system print dialog on the printer: answers QDialog::Accepted to print. pageRanges
    // holds the ranges typed with the dialog's "Pages" choice ("1-3,5,7-9"): the last ones on entry,
    // the user's on return, empty when another choice was made.
    using DialogHook = std::function<int(QPrinter* printer, const PrintDlgRecord& record, QString* pageRanges)>;

    explicit PrintHandler(DocWrapper* doc);
    ~PrintHandler() override;

    // Shows the dialog and prints the choice; false when nothing was started.
    bool doPrintEx();

    const PrintDlgRecord& record() const;
    QPrinter* printer() const;

    // Null restores the real dialog.
    static void setDialogHook(DialogHook hook);

    // "1-3,5,7-9" from the first (at most 30) ranges of the record.
    static QString pageRangesText(const PrintDlgRecord& record);
    // The flag names of the record, page choice first.
    static QString printDlgFlagsText(quint32 flags);
    // The page set and range for the record's choice; currentPage is 0-based.
    static PageSelection pageSelection(const PrintDlgRecord& record, unsigned currentPage);
    // Reads a ranges text into the record, pages cut to [1, maxPage], at most 30 ranges; false (and
    // the record untouched) when the text is malformed or names no page of the document.
    static bool parsePageRanges(const QString& text, quint32 maxPage, PrintDlgRecord* record);

private:
    class Private;
    std::unique_ptr<Private> d;
};
