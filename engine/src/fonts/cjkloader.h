#pragma once
// The loaders MuPDF asks for non-embedded fonts. With font option 0x20 they answer the installed
// face the font resolver finds for the font's name (so registered substitutions count), and for
// CJK fonts then the [names] candidates and the [fallback] of the ordering from pdfcore-cjk.pds;
// the standard fonts keep MuPDF's built-in faces unless a substitution names them. Otherwise, or
// when no such face is installed, they answer nothing and MuPDF uses its built-in face. Run on
// any thread.

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfcore {

// Once, on the base context (the font context is shared by its clones): both loaders.
void installCjkFontLoader(fz_context* base);

struct FaceInfo;
// The first installed face the [fallback] of pdfcore-cjk.pds names for an ordering (FZ_ADOBE_*)
// and style, whatever the font options: the face new CJK text is embedded in.
bool installedCjkFace(int ordering, bool serif, FaceInfo* face);

// True when the calling thread fell back to a built-in CJK face since the last call.
bool takeBuiltinCjkFallback();

} // namespace pdfcore
