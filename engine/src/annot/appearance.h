#pragma once
// Appearance streams of annotations: MuPDF's synthesis for the standard kinds, our own writer for
// free texts and dashed borders, and stamps that keep the appearance they were given.

#include "annots.h"

namespace pdfcore {
class RichContentImpl;
}

namespace pdfcore {

// Regenerates /AP /N of an annotation on its page (under the lock).
void updateAppearance(AnnotData& a);
// Applies m to every geometry key except /Rect.
void transformKeys(AnnotData& a, const SX::sx_matrix& m);
double borderWidthOf(fz_context* c, pdf_obj* annot);
int borderStyleOf(fz_context* c, pdf_obj* annot);
// The free-text style from /DS (or /DA) and /Q; written back as /DA, /DS and /Q.
TextStyle readTextStyle(AnnotData& a);
void storeTextStyle(AnnotData& a, const TextStyle& style);
// Writes /RC (and /DS, /DA) from plain text with the current style.
void rebuildRichText(AnnotData& a, const std::wstring& text);
// The objects made in an appearance form's content, written into the form stream buf in
// PDF user space of the form; resources receive what they use. Inside fzCall.
void writeFormContent(fz_context* c, pdf_document* doc, pdf_obj* resources, RichContentImpl* content, fz_buffer* buf);
// Releases a form's content under the document lock (null does nothing).
void releaseFormContent(DocCore* core, RichContentImpl* content);
// The frame and lines of a free text's appearance in the form space of its /AP /N; matrix (the
// rotation) and origin (the lower-left corner of /Rect) map it into annotation space.
struct FreeTextFrame {
    // The installed face of the style's family, when it has one (else the standard face draws).
    bool installed = false;
    FaceInfo face;
    bool fakeBold = false, fakeItalic = false; // the family has no such face
    int hscale = 100;                          // Tz: a stretch the face itself does not give
    TextLayout lay;
    double w = 0, h = 0, bw = 0;
    std::vector<double> lineX, lineY; // start and baseline of each line
    fz_matrix matrix = fz_identity;
    fz_point origin = {0, 0};
};
// The text operators that draw a shaped line (glyphs in visual order) whose left end is at (x, y):
// each glyph placed by its own text matrix (slant: its first four numbers and a space), a
// left-to-right cluster of several glyphs or characters wrapped in marked content whose ActualText
// gives its characters, invisible glyphs in render mode 3 (renderMode: the one to go back to).
// glyphOp(i) gives glyph i's font and string operands ("/F1 12 Tf <0041>"), empty to leave it out.
std::string shapedLineOps(const std::wstring& text, const std::vector<ShapedGlyph>& glyphs, double x, double y,
                          double xScale, double yScale, const std::string& slant, int renderMode,
                          const std::function<std::string(size_t)>& glyphOp);

FreeTextFrame freeTextFrame(AnnotData& a, const std::wstring& text, const TextStyle& style);
// Caret places of text laid out as the appearance lays it out, annotation space: one before each
// character and one after the last. Under the lock.
struct TextCaret {
    SX::sx_point top, bottom;
    int line = 0;
    SX::sx_point endTop{0, 0}, endBottom{0, 0};   // trailing edge of the character here, same line
    bool hasEnd = false;
};
std::vector<TextCaret> freeTextCarets(AnnotData& a, const std::wstring& text);
// The form-field object of a widget (new), kinds 19-23.
SX::IRefObject* fieldForWidget(DocCore& core, AnnotData* widget);

} // namespace pdfcore
