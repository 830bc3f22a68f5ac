#pragma once
// What the parser records of the operators each object was read from, so that the writers can
// replay a content stream with edits applied by operator index, and write any object on its own.
//
// Operators are numbered in the order a pdf_processor receives them; the parser and the writers
// count the same callbacks (see countsAsOperator), entries of an ExtGState that MuPDF reports as
// separate calls inside "gs" are not counted.

#include "contentstate.h"

#include <sx/sxbase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfcore {

// One text showing operator (Tj, TJ, ', ") of a text object.
struct ShowOp {
    int op = -1;
    char kind = 'j';            // 'j' Tj, 'J' TJ, '\'' and '"' the quote operators
    float aw = 0, ac = 0;       // operands of "
    fz_matrix textToUser{1, 0, 0, 1, 0, 0}; // text matrix at the start of the string, then CTM
    std::string operand;        // the string (hex) or the TJ array, as operator text
    GStateSnap state;           // text state after the operator's own state changes
};

struct OpRecord {
    int type = 0;               // rich_type of the object
    int first = -1;             // operator index range [first, last]
    int last = -1;
    bool clip = false;          // W/W* before the painting operator: painting also sets a clip
    uint8_t paint = 0;          // vectors: 1 filled, 2 stroked, 4 even-odd, as read
    uint64_t pathHash = 0;      // vectors: of the path as read (pathHash below)
    std::string name;           // resource of Do / sh; inline images get one on first write
    std::string newName;        // a composite pointed at a private copy of its form
    fz_image* inlineImage = nullptr;
    SX::sx_matrix matrix{1, 0, 0, 1, 0, 0}; // the object's matrix when read (object to owner space)
    std::vector<ShowOp> shows;  // text objects
    int endText = -1;           // text objects: the ET of their block
    std::string mark;           // groups: the opening marked-content operator as written
    // The removal marker (removedMark) read around the object: its BMC and EMC, -1 for none.
    int removedOpen = -1;
    int removedClose = -1;
    int clipScope = -1;         // the innermost clip in effect at its painting operator (OpTable::clips)
};

// A clip as read: the operators that set it and how far it reaches. A clip that is set by a bare
// path ("re W n") inside a q ... Q that paints nothing else belongs to the one object it clips:
// it moves with that object and goes with it.
struct ClipScope {
    int pathFirst = -1;         // its path's first operator
    int pathLast = -1;          // the operator ending the path (n, or the painting operator)
    bool bare = false;          // ended by n: painting nothing itself
    int close = -1;             // the Q that ends it; -1: in effect to the end of the stream
    int objects = 0;            // objects painted while it was in effect
    int outer = -1;             // the clip in effect before it
    fz_matrix ctm = fz_identity;     // path space to user space
    fz_matrix outside = fz_identity; // the CTM once it ends (after close)
    fz_rect box = fz_empty_rect;     // its path's bounds in user space
    bool owned() const { return bare && close >= 0 && objects == 1; }
};

// The marked-content tag our writer puts around an object whose removal flag is set, so that the
// flag comes back when the written stream is read again.
constexpr const char* removedMark = "SxRemoved";

// The operators of one content stream as read, and the records of the objects found in it.
struct OpTable {
    ~OpTable();
    fz_buffer* stream = nullptr; // the bytes the records refer to
    int count = 0;               // operators counted
    std::vector<OpRecord> records;
    std::vector<ClipScope> clips;
};

using OpTablePtr = std::shared_ptr<OpTable>;

// A hash of a path's operators and operands: tells whether a vector's path was changed.
uint64_t pathHash(const PathData& path);
inline uint8_t paintBits(bool filled, bool stroked, bool evenOdd)
{
    return uint8_t((filled ? 1 : 0) | (stroked ? 2 : 0) | (evenOdd ? 4 : 0));
}

// Operator text helpers shared by the writers.
std::string hexString(const unsigned char* data, size_t len);
std::string num(double v);
std::string matrixOp(const fz_matrix& m); // "a b c d e f cm"
// "1 0 0 rg\n", "/CS0 cs 0.5 scn\n" ...: the operators that set the paint; empty for a named
// colour space without a name.
std::string paintOperators(const Paint& p, bool stroke);

} // namespace pdfcore
