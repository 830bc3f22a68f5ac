#pragma once
// Display lists of pages (kept per page generation in the document's cache) and rendering them.
// Rendering a list needs no lock. A list build is bounded by dlist.budget.ms: a page over it keeps
// what was recorded until then. Builds made for a caller's cookie stop when it aborts.

#include "../doc/doccore.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

namespace pdfcore {

struct FieldBox;

struct PageLists {
    fz_display_list* content = nullptr;
    fz_display_list* annots = nullptr;
    fz_display_list* widgets = nullptr;
    fz_rect box = fz_empty_rect;   // crop box, PDF user space (the lists' space)
    fz_matrix ctm = fz_identity;   // PDF user space to page space
    int contentErrors = 0;
    int annotErrors = 0;
    bool actualText = false;       // the content has marked content with /ActualText
    PageLists() = default;
    PageLists(const PageLists&) = delete;
    PageLists& operator=(const PageLists&) = delete;
    ~PageLists();
};

// Under the document mutex: the lists of a page object, built when missing or stale. The build
// throws SxErrorBreakProcessing when cancel (or null) aborts.
void acquirePageLists(DocCore& core, pdf_obj* pageObj, int num, PageLists* out, const fz_cookie* cancel = nullptr);

// Under the mutex: the page object wanted, null when there is none (or a throw).
using PageLocator = std::function<pdf_obj*(DocCore& core)>;
// Under the mutex, with the lists in hand: what the caller reads together with them.
using ListsUser = std::function<void(DocCore& core, pdf_obj* pageObj, int num)>;

// The same without the mutex held by the caller: takes it only to find the page and to store the
// lists. A page that did not change since its file was opened (nor anything it draws with) is
// interpreted meanwhile on a private copy of the file, so other threads never wait for that;
// changed pages are built under the mutex. False when locate finds no page. Throws SxErrorBreakProcessing when cancel
// aborts, SxErrorInvalidUse when the document closes meanwhile.
bool acquirePageListsUnlocked(const std::shared_ptr<DocCore>& core, const PageLocator& locate, PageLists* out,
                              const fz_cookie* cancel = nullptr, const ListsUser& use = ListsUser());

// A reference to an object (a page object of a copy), kept while it lives.
struct KeptObj {
    pdf_obj* obj = nullptr;
    KeptObj() = default;
    KeptObj(const KeptObj&) = delete;
    KeptObj& operator=(const KeptObj&) = delete;
    ~KeptObj()
    {
        if (obj)
            try {
                pdf_drop_obj(ctx(), obj);
            } catch (...) {
            }
    }
};

// The lists of a page of such a copy, built as acquirePageLists builds them for the document.
void interpretCopyPage(pdf_document* copy, pdf_obj* pageObj, PageLists* out);
// Whether page index of such a copy passes IPage::RecognizeContentBox and IPage::GetRichContent, in
// one reading of its content where it can (no optional content), drawing nothing and building no
// model; objectNum gets its object number once it was found. Throws where interpretCopyPage throws
// (the page counts as bad then). markup, when given, tells whether the page lists a markup
// annotation. nums, when given, holds the object numbers of the count pages of the file's tree as
// the document read it regular: the page is then taken by its number, not looked up in the copy's
// tree.
bool checkCopyPage(pdf_document* copy, int index, int* objectNum, bool* markup = nullptr, const int* nums = nullptr,
                   int count = 0);

// A budget for one interpretation of page content (search text); time from construction.
class InterpretBudget {
public:
    explicit InterpretBudget(const fz_cookie* cancel = nullptr, const std::atomic<bool>* dead = nullptr);
    ~InterpretBudget();
    InterpretBudget(const InterpretBudget&) = delete;
    InterpretBudget& operator=(const InterpretBudget&) = delete;
    // The cookie to interpret with: aborted at the budget, or when cancel aborts or dead is set.
    fz_cookie* cookie() { return &m_cookie; }
    // Stops watching; true when the budget stopped the interpretation.
    bool finish(bool* cancelled = nullptr);

private:
    friend class BudgetWatcher;
    fz_cookie m_cookie = {};
    const fz_cookie* m_cancel;
    const std::atomic<bool>* m_dead;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_watched = false;
    bool m_overBudget = false;
    bool m_cancelled = false;
};

// Renders the lists chosen by copy_flag bits with matrix (annotation space to pixels) into a new
// RGBA bitmap cleared to background. With the form fields drawn, fields (page space) get the
// highlights that drawOptions ask for, filled (mode 0) or outlined (1). No lock needed.
SX::Graphics::IBitmapData* renderPageLists(const PageLists& lists, const SX::sx_color& background,
                                           const SX::sx_matrix& matrix, unsigned drawFlags,
                                           const std::vector<FieldBox>* fields = nullptr, unsigned drawOptions = 0,
                                           int highlightMode = 0);

// Draws the chosen layers (copy_flag bits) with matrix into a new RGB pixmap with alpha covering
// area, cleared to rgba (straight alpha). The pixmap stays premultiplied. A cookie (or null) can
// abort the drawing. Line art is anti-aliased with draw_opt_allow_smooth_lines in drawOptions.
// errors (or null) receives the errors of the chosen layers, met while they were recorded or
// drawn now. No lock needed.
fz_pixmap* drawPageLists(const PageLists& lists, const unsigned char rgba[4], const fz_matrix& m, const fz_irect& area,
                         unsigned layers, fz_cookie* cookie, unsigned drawOptions = SX::draw_opt_allow_smooth_lines,
                         int* errors = nullptr);

// Line art drawn on the calling thread's own MuPDF context while it lives: anti-aliased with
// draw_opt_allow_smooth_lines, aliased without. Contexts are per thread, so the drawing of other
// threads stays as it is.
class LineArtSmoothing {
public:
    explicit LineArtSmoothing(unsigned drawOptions);
    ~LineArtSmoothing();
    LineArtSmoothing(const LineArtSmoothing&) = delete;
    LineArtSmoothing& operator=(const LineArtSmoothing&) = delete;

private:
    fz_context* m_ctx;
    int m_saved;
};

// Red, green, blue, alpha bytes of an engine colour; null or "no colour" gives transparent.
void colorToRgba(const SX::sx_color* color, unsigned char rgba[4]);

} // namespace pdfcore
