#pragma once
// The fonts page-content text is drawn with: fonts read from a document (kept alive beyond the
// parse), and the fonts the engine adds for new characters (a substitute face through fontconfig,
// simple WinAnsi or Identity-H, CJK in the installed face of its ordering). All functions run
// inside fzCall.

#include "fontquery.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pdfcore {

struct FontRef {
    enum Kind { Simple, Type0, Type3 };
    FontRef() = default;
    FontRef(const FontRef&) = delete;
    FontRef& operator=(const FontRef&) = delete;
    ~FontRef();

    pdf_font_desc* desc = nullptr; // kept
    pdf_obj* dict = nullptr;       // kept; the font dictionary
    std::string baseName;          // /BaseFont without subset prefix
    Kind kind = Simple;
    bool identity = false;   // Type 0 with Identity-H: two-byte codes are glyph ids
    bool trueType = false;   // the program is TrueType (Type 0: CIDFontType2)
    bool winAnsi = false;    // added by us as a simple WinAnsi font
    bool utf16 = false;      // added by us as a CJK font: codes are UTF-16BE
    bool added = false;      // added by the engine to the document
    bool serif = false;
    // The descriptor's /FontWeight (0: none), /StemV and /FontStretch as a class 1-9 (0: none).
    int fontWeight = 0;
    double stemV = 0;
    int fontStretch = 0;
    FaceInfo face;           // for added fonts: the installed face
    fz_font* source = nullptr; // kept; the program with its character map (added fonts: the face)
    mutable std::set<int> toUnicodeAdded; // glyph ids given a ToUnicode entry by us
    mutable std::map<int, std::wstring> glyphText; // shaped glyphs' ToUnicode entries written by us
    // An added TrueType font's CIDToGIDMap repeats the glyph ids copyPeriod apart, copyLimit
    // times: a glyph whose text is its cluster's gets a code of its own there (0: none).
    int copyPeriod = 0, copyLimit = 0;
    mutable std::map<std::pair<int, std::wstring>, int> clusterCodes; // (glyph code, text) -> code
    mutable std::map<int, int> copiesUsed;                            // glyph code -> copies given
    // Character -> CID read from the ToUnicode of a program without a character map, once.
    mutable std::map<int, int> cidOfChar;
    mutable bool cidOfCharRead = false;
};
using FontHandle = std::shared_ptr<const FontRef>;

// A font read from a document: dict is the font dictionary the resource name stands for.
FontHandle documentFont(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc);

// The bytes that show ucs in font, or false when the font cannot show it. For a Type 0
// Identity-H TrueType font, a missing ToUnicode entry is added to the font's ToUnicode CMap.
bool encodeChar(fz_context* ctx, pdf_document* doc, const FontRef& font, int ucs, std::string* code);
// The code of a shaped glyph (a glyph id of the face) in a font the engine added as Identity-H,
// which then extracts as text; false for other fonts. clusterText: the text is the glyph's share
// of its cluster (ShapedGlyph::clusterText), given a code of its own for that text.
bool encodeGlyph(fz_context* ctx, pdf_document* doc, const FontRef& font, unsigned gid, const std::wstring& text,
                 std::string* code, bool clusterText = false);
// The advance of a code in text space per unit of font size (without spacings and scaling).
double codeAdvance(fz_context* ctx, const FontRef& font, const std::string& code);
// Ascent and descent (negative) per unit of font size.
void fontExtent(const FontRef& font, double* ascent, double* descent);
// Underline position (negative: below the baseline) and thickness per unit of font size.
void underlineMetrics(fz_context* ctx, const FontRef& font, double* position, double* thickness);

bool isCjkChar(int ucs);

// The look of a face that stands in for a document font: the installed family the font's name
// resolves to (empty when it resolves to none), its class, weight (100-900), slant and stretch
// (1-9), read from the name and the font descriptor.
struct FaceWanted {
    enum Class { Sans, Serif, Mono };
    std::wstring family;
    std::wstring named; // the family part of the font's own name ("Calibri" of "ABCDEF+Calibri-Bold")
    Class kind = Sans;
    int weight = 400;
    bool italic = false;
    int stretch = 5;
    // Characters the font shows where the face is wanted, with their advances per unit of font
    // size: of the faces of a family, the one whose advances come closest stands in.
    std::vector<std::pair<int, double>> advances;
};
FaceWanted faceWantedFor(const FontRef& font);

// A font added to doc for characters the run's font cannot show: the installed face of the wanted
// family (the one the name resolves to, else the family the name tells as fontconfig knows it; of
// several faces of that style, the one whose advances are nearest the wanted ones), else of its class (the families of Times-Roman, Helvetica and Courier in pdfcore.pds),
// with its weight, slant and stretch; else the text.default face; else any face of that weight
// and slant that has the characters (never a CJK face: CJK text takes cjkFont). Simple WinAnsi
// when every character is WinAnsi, else Identity-H. Null when no face is found.
FontHandle substituteFont(fz_context* ctx, pdf_document* doc, const FaceWanted& wanted, const std::wstring& chars);
// The font of an installed face, embedded and written as a subset at save (a face of a collection
// cut out first; when that fails, the text.default face instead, or for a CJK face MuPDF's
// built-in CJK font, not embedded).
FontHandle fontForFace(fz_context* ctx, pdf_document* doc, const FaceInfo& face, bool winAnsi);
// The program of an installed face for measuring text, added to no document (a face of a
// collection cut out first); kept for the caller, who drops it. Null when it cannot be read.
fz_font* faceProgram(fz_context* ctx, const FaceInfo& face);
// The program CJK text of an ordering is drawn with (as cjkFont chooses it), for measuring; kept
// for the caller, who drops it.
fz_font* cjkProgram(fz_context* ctx, int ordering, bool serif);
// A standard (base-14) font, WinAnsi: a reference, unless a save embeds it (then a subset).
FontHandle standardFont(fz_context* ctx, pdf_document* doc, const std::string& name);
// The font of CJK text: the installed face pdfcore-cjk.pds names for the ordering, embedded;
// MuPDF's built-in CJK font, not embedded, on a machine without one.
FontHandle cjkFont(fz_context* ctx, pdf_document* doc, int ordering, bool serif);
// The document goes: its fonts are no longer found (a later document may get its address).
void forgetDocumentFonts(pdf_document* doc);

} // namespace pdfcore
