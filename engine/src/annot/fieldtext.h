#pragma once
// The text of form-field appearances in fonts beyond the field's own. MuPDF lays a widget's text
// out in the /DA font and puts what that font lacks into fonts that are never embedded (CJK) or
// drops it (Latin beyond WinAnsi). Where the shown text has such characters, the text part of the
// appearance MuPDF wrote is drawn anew: the /DA font for the characters it has, the engine's
// added fonts (the installed CJK face, a substitute face) for the others, embedded as subsets
// with a ToUnicode map at save. Frame, background and clip stay MuPDF's.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfcore {

// Inside fzCall, right after MuPDF wrote the appearance of a text, combo or list widget (list
// rows marked already). Nothing for other widgets, for text the /DA font shows whole, and for an
// appearance that is not MuPDF's.
void redrawFieldText(fz_context* c, pdf_document* doc, pdf_annot* annot);

} // namespace pdfcore
