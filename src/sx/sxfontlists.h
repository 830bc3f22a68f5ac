#pragma once
// The fonts of pages and documents, as the engine lists them.

#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QString>

namespace SX {
namespace Utils {

// Font kinds of every type.
constexpr unsigned allFontTypes = 63;

// The fonts of a page (with withAnnots also those of its annotations' appearances), each once,
// after the page's pending content edits reached its resources. Null for a null page and when the
// engine fails; the failure is logged and, when asked, named in failureCode.
ObjPtr<PDF::IFontList> getPageFonts(PDF::IPage* page, bool withAnnots, QString* failureCode = nullptr);
// The fonts of every page of a document, each once; null as above.
ObjPtr<PDF::IFontList> getDocFonts(PDF::IDocument* document, bool withAnnots, QString* failureCode = nullptr);

} // namespace Utils
} // namespace SX
