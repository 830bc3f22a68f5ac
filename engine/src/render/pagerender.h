#pragma once
// Display lists of pages (kept per page generation in the document's cache) and rendering them.
// Lists are built under the document mutex; rendering a list needs no lock.

#include "../doc/doccore.h"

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
    PageLists() = default;
    PageLists(const PageLists&) = delete;
    PageLists& operator=(const PageLists&) = delete;
    ~PageLists();
};

// Under the document mutex: the lists of a page object, built when missing or stale.
void acquirePageLists(DocCore& core, pdf_obj* pageObj, int num, PageLists* out);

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
