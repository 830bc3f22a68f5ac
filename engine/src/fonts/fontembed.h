#pragma once
// Fonts written at save: fonts marked for embedding get their font program (a standard face the
// glyphs its encoding reaches), and the fonts the engine added for new text are written as
// subsets of the glyphs the text uses (its standard fonts stay references unless marked). All
// functions run inside fzCall (MuPDF errors propagate), under the document lock.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <map>
#include <string>
#include <vector>

namespace pdfcore {

// Marks stay for the document's life: a font marked once is embedded by every later save.
void markForEmbedding(fz_context* ctx, pdf_document* doc, pdf_obj* font);
bool markedForEmbedding(fz_context* ctx, pdf_document* doc, pdf_obj* font);

// A font the engine added with its whole face embedded; written as a subset at save.
void noteAddedFont(fz_context* ctx, pdf_document* doc, pdf_obj* font);
// A glyph (and the character it shows) that text now uses in an added font.
void noteGlyphUse(fz_context* ctx, pdf_document* doc, pdf_obj* font, int gid, int ucs);
// A code of its own for a glyph whose text is its cluster's (empty: it reads as nothing), in an
// added Type 0 font whose CIDToGIDMap maps the code onto the glyph.
void noteGlyphCopy(fz_context* ctx, pdf_document* doc, pdf_obj* font, int code, int gid, const std::wstring& text);
// A CIDToGIDMap stream of map (each CID's glyph id in two bytes, big-endian), compressed and added
// to doc; the caller drops it.
pdf_obj* addCidToGidMap(fz_context* ctx, pdf_document* doc, fz_buffer* map);
// A shaped glyph and the characters it stands for (a ligature several, a contextual form its
// letter): they replace what the glyph extracts as.
void noteGlyphText(fz_context* ctx, pdf_document* doc, pdf_obj* font, int gid, const std::wstring& text);

// What a write changed only for the file, put back after it.
struct FontWriteState {
    struct Stream {
        pdf_obj* stream = nullptr; // kept
        fz_buffer* original = nullptr;
        int length1 = 0;
    };
    // A dictionary entry replaced for the file (names, widths, ToUnicode).
    struct Entry {
        pdf_obj* dict = nullptr;  // kept
        pdf_obj* key = nullptr;
        pdf_obj* value = nullptr; // kept
    };
    std::vector<Stream> streams;
    std::vector<Entry> entries;
    std::vector<int> made; // objects made only for the file, deleted after it
};

// Embeds the marked fonts (for good) and swaps the added fonts' programs for subsets.
void prepareFontsForWrite(fz_context* ctx, pdf_document* doc, FontWriteState* state);
// Puts the whole programs and entries back; never throws.
void restoreFontsAfterWrite(fz_context* ctx, pdf_document* doc, FontWriteState* state);
// Whether a write of doc has fonts to embed or subset: such a write must go through MuPDF's writer.
bool hasFontsToPrepare(const pdf_document* doc);

// Subsets font data (an sfnt font or a bare compact program) to the glyphs and characters given,
// glyph ids kept unless retainGids is false; empty when it cannot.
std::vector<unsigned char> subsetFont(const unsigned char* data, size_t size, const std::vector<int>& gids,
                                      const std::vector<int>& chars, bool retainGids = true);

// A ToUnicode CMap of two-byte codes (code -> character); the caller drops it.
// Text as UTF-16BE in hexadecimal digits ("0041D83DDE00"), as CMaps and hex strings hold it.
std::string utf16HexUnits(const std::wstring& text);

// The marked content that makes a cluster's glyphs extract as text ("/Span << /ActualText ... >> BDC").
// Other readers turn a right-to-left cluster with its line, so its text is written reversed and marked
// with kReversedActualText: our own readers take such text back into logical order.
std::string actualTextSpan(std::wstring text, bool rightToLeft);
constexpr const char* kReversedActualText = "WynReversed";

fz_buffer* toUnicodeCMap(fz_context* ctx, const std::map<int, int>& codes);
fz_buffer* toUnicodeCMap(fz_context* ctx, const std::map<int, std::wstring>& codes);

void forgetFontMarks(fz_context* ctx, pdf_document* doc);

} // namespace pdfcore
