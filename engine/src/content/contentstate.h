#pragma once
// What the content parser records beside each object: its path as drawn, and the graphics state
// in effect at its painting operator. The model's getters, the writers and the text model read
// these; they are immutable once recorded and shared between objects painted in the same state.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfcore {

// One path construction operator with its operands, in the coordinates it was given in.
struct PathSeg {
    enum Op : uint8_t { Move, Line, Curve, CurveV, CurveY, Close, Rect };
    Op op;
    float p[6]; // Move/Line: x y; Curve: x1 y1 x2 y2 x3 y3; CurveV: x2 y2 x3 y3; CurveY: x1 y1 x3 y3; Rect: x y w h
};
using PathData = std::vector<PathSeg>;

// A fill or stroke paint as set by the colour operators.
struct Paint {
    enum Space : uint8_t { Gray, Rgb, Cmyk, Named, Pattern };
    Space space = Gray;
    int n = 1;                  // components in c
    float c[32] = {0};          // components (for Pattern: those of an uncoloured pattern)
    std::string name;           // resource name of the colour space (Named) or of the pattern (Pattern)
    std::string patternSpace;   // Pattern: resource name of the pattern colour space as set by cs/CS
};

struct PenState {
    float width = 1;
    int cap = 0;
    int join = 0;
    float miter = 10;
    std::vector<float> dash;
    float phase = 0;
};

// A clip set by W/W* before a painting operator; chained outward to the clips in effect before.
struct ClipStep {
    PathData path;
    fz_matrix ctm = fz_identity; // path space to PDF user space of the content
    bool evenOdd = false;
    int scope = -1; // its entry in the clips of the operator table it was read with (contentops.h)
    std::shared_ptr<const ClipStep> outer;
};

// The graphics and text state at a point of the content.
struct GState {
    fz_matrix ctm = fz_identity; // user space of the content
    Paint fill;
    Paint stroke;
    PenState pen;
    float fillAlpha = 1;
    float strokeAlpha = 1;
    std::string blend;           // empty: Normal
    bool softMask = false;       // an ExtGState set a soft mask
    std::string extGState;       // resource name of the last "gs"
    std::shared_ptr<const ClipStep> clip;
    // Text state. The font pointer is valid only while the parse runs (the parser keeps the
    // fonts it saw); whoever needs the font later keeps its own reference or uses fontName.
    pdf_font_desc* font = nullptr;
    std::string fontName;        // resource name given to Tf
    float size = 0;
    float charSpace = 0;
    float wordSpace = 0;
    float scale = 1;
    float leading = 0;
    float rise = 0;
    int render = 0;
};

using GStateSnap = std::shared_ptr<const GState>;

} // namespace pdfcore
