#pragma once
// Font lists of pages and documents, and one wrapper per font dictionary.

#include "../core/stubs.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include <memory>

namespace pdfcore {

class DocCore;

// A new, empty list.
SX::PDF::IFontList* newFontList();
// A new list of the fonts of one page of core (under the document lock).
SX::PDF::IFontList* pageFontList(const std::shared_ptr<DocCore>& core, pdf_obj* pageObj, unsigned mask, bool withAnnots);
// A new list of the fonts of every page of core (under the document lock).
SX::PDF::IFontList* documentFontList(const std::shared_ptr<DocCore>& core, unsigned mask, bool withAnnots);
// A new wrapper of one font dictionary of core (kept by the wrapper; under the document lock).
SX::PDF::IFont* newFont(const std::shared_ptr<DocCore>& core, pdf_obj* font);

} // namespace pdfcore
