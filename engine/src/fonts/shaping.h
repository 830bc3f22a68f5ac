#pragma once
// Text whose glyphs depend on their neighbours or whose order is right to left: its order by the
// Unicode bidirectional algorithm (FriBidi), its glyphs by HarfBuzz in an installed face that has
// them. Latin, CJK and the like stay with the caller's own per-character drawing.

#include "fontquery.h"

#include <functional>
#include <string>
#include <vector>

namespace pdfcore {

// True when text holds a right-to-left character or one of a script that needs shaping.
bool needsShaping(const std::wstring& text);
bool needsShaping(wchar_t ch);

// The embedding levels the bidirectional algorithm gives the characters of one paragraph; its
// direction from its first strong character (Auto) or as given. *rtl (may be null): the
// paragraph runs right to left. Empty when the algorithm fails.
enum class BidiBase { Auto, LeftToRight, RightToLeft };
std::vector<int> bidiLevels(const std::wstring& text, BidiBase base, bool* rtl = nullptr);

struct ShapedGlyph {
    int face = -1;    // index into ShapedLine::faces; -1: the caller draws character `first` itself
    unsigned gid = 0; // glyph id in that face
    double x = 0;     // pen position from the line's left end, per unit of font size
    double advance = 0;
    double dx = 0, dy = 0;       // offset of the glyph from its pen position
    size_t first = 0, count = 1; // the characters of the line the glyph's cluster stands for
    bool rtl = false; // drawn right to left
    // What the glyph extracts as: its cluster's characters, shared out when the cluster has
    // several glyphs (a mark its own character, the base glyph the rest). A right-to-left glyph
    // has one: readers turn such a line character by character, so the others of a ligature
    // follow as invisible glyphs over their parts of it (drawn in render mode 3).
    std::wstring text;
    bool invisible = false;
    // The glyph's text is its cluster's, not its own: a cluster drawn in another order than its
    // characters (a vowel sign before its consonant, a reph after it) shares its characters out
    // over its glyphs in drawing order, so that readers going by the glyphs read them in order.
    // Such a glyph needs a code of its own for that text.
    bool clusterText = false;
};

struct ShapedLine {
    std::vector<ShapedGlyph> glyphs; // visual order, left to right
    std::vector<FaceInfo> faces;
    // Per character of the line: x of the edge a caret before it stands at (its left edge when it
    // runs left to right, its right edge otherwise), and of the other edge.
    std::vector<double> lead, trail;
    double width = 0;
    bool rtl = false; // the paragraph runs right to left
};

// One line, laid out left to right in visual order. ownAdvance(i) is the advance of character i
// per unit of font size in the caller's own face, for the characters it draws. preferred (may be
// null) is the face the text asks for; characters it lacks take an installed face that has them,
// of that weight and slant. A character no installed face has stays the caller's.
ShapedLine shapeLine(const std::wstring& line, const FaceInfo* preferred, int weight, bool italic,
                     const std::function<double(size_t)>& ownAdvance);

// The advance of every character of a paragraph in logical order (a cluster's advance shared
// by its characters), for breaking it into lines.
std::vector<double> shapedAdvances(const std::wstring& text, const FaceInfo* preferred, int weight, bool italic,
                                   const std::function<double(size_t)>& ownAdvance);

} // namespace pdfcore
