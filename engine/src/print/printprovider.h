#pragma once
// Printing one document: pages as 300-dpi raster bands, painted onto the program's QPrinter or
// written as PostScript into an engine stream. Page selection and placement are the provider's
// properties; the program's status callback sees every sheet first and can stop the job.

#include "../core/stubs.h"
#include "../doc/doccore.h"

#include <string>
#include <vector>

class QPrinter;

namespace pdfcore {

// Every annotation kind except popups (which never print).
constexpr unsigned kDefaultPrintAnnots = 0x0FFFFFFFu & ~0x8000u;

// 1-based "1-3,5,7-9" ranges as zero-based page indexes, in the order given. False when the
// text is malformed (empty parts, a zero, a first page after the last, anything else).
bool parsePageRanges(const std::wstring& text, std::vector<std::pair<unsigned, unsigned>>* ranges);

class PrintProviderImpl final : public CoreObject<SX::StubIPrintProvider<>> {
public:
    PrintProviderImpl(std::shared_ptr<DocCore> core, std::wstring jobTitle, std::wstring printerName,
                      QPrinter* printer, SX::IStream* output);

    unsigned get_AdjustPaperSize() override { return m_adjustPaperSize; }
    void set_AdjustPaperSize(unsigned value) override { m_adjustPaperSize = value; }
    bool get_AutoRotate() override { return m_autoRotate; }
    void set_AutoRotate(bool on) override { m_autoRotate = on; }
    bool get_Centered() override { return m_centered; }
    void set_Centered(bool on) override { m_centered = on; }
    // The field highlights of the options print like CopyToBitmap draws them.
    unsigned get_DrawOptions() override { return m_drawOptions; }
    void set_DrawOptions(unsigned options) override { m_drawOptions = options; }
    SX::IString* get_PageRange() override;
    void set_PageRange(const wchar_t* range) override;
    int get_PageScale() override { return m_pageScale; }
    void set_PageScale(int percent) override;
    int get_PageSet() override { return m_pageSet; }
    void set_PageSet(int set) override;
    unsigned get_PDFAnnots() override { return m_annots; }
    void set_PDFAnnots(unsigned types) override { m_annots = types; }
    int get_PrintAs() override { return 0; }
    void set_PrintAs(int mode) override;
    bool get_ReverseOrder() override { return m_reverse; }
    void set_ReverseOrder(bool on) override { m_reverse = on; }
    void Print(SX::IPrintStatus* status) override;

private:
    ~PrintProviderImpl() override;
    // The page indexes of one copy, in print order; collapsed pages left out. Under the mutex.
    std::vector<unsigned> sheets();
    void printToPrinter(const std::vector<unsigned>& sheets, SX::IPrintStatus* status);
    void printToStream(const std::vector<unsigned>& sheets, SX::IPrintStatus* status);

    std::wstring m_jobTitle;
    std::wstring m_printerName;
    QPrinter* m_printer;
    SX::IStream* m_output;

    unsigned m_adjustPaperSize = 0x1;
    bool m_autoRotate = true;
    bool m_centered = true;
    unsigned m_drawOptions = 0;
    std::wstring m_pageRange;
    int m_pageScale = 100;
    int m_pageSet = SX::page_set_all;
    unsigned m_annots = kDefaultPrintAnnots;
    bool m_reverse = false;
};

// IDocument::CreatePrintProvider.
SX::IPrintProvider* createPrintProvider(DocCore& core, const wchar_t* jobTitle, const wchar_t* printerName,
                                        void* deviceMode, SX::IStream* output);

} // namespace pdfcore
