#pragma once
// Installed faces through fontconfig, shared by the font resolver and the fonts the engine adds
// to documents for new text. fontconfig is not thread-safe for one config: every query runs under
// one mutex.

#include <string>
#include <vector>

namespace pdfcore {

struct FaceInfo {
    std::string file;
    int index = 0;       // face inside a collection
    std::wstring family; // the first (English) family name
    std::string psName;
    int weight = 400;    // OpenType 100-900
    int style = 0;       // 0 upright, 1 oblique, 2 italic
    int stretch = 5;     // 1-9
    bool cjk = false;    // the face covers Chinese, Japanese or Korean
    // The asked weight or slant that fontconfig only makes up (weight and style then read as asked).
    bool emboldened = false;
    bool slanted = false;
    bool collection() const;
};

// The installed face of family with that weight (100-900), italic state and stretch (1-9). Only
// a face of that family or of a configured metric alias counts (no generic fallback).
bool findFamilyFace(const std::wstring& family, int weight, bool italic, int stretch, FaceInfo* out);
// The installed faces of family (or of a configured metric alias) that fontconfig sorts nearest
// that weight, italic state and stretch, best first: those of the best one's weight and slant,
// in every width. Empty when no face of that family is installed.
std::vector<FaceInfo> familyFaces(const std::wstring& family, int weight, bool italic, int stretch);
// The installed face with exactly that PostScript name.
bool findPsNameFace(const std::string& psName, FaceInfo* out);
// Any installed face of that style that has glyphs for every character of text, the faces of the
// generic family (fontconfig's "sans-serif", "serif", "monospace") first.
bool findFaceCovering(const std::wstring& text, int weight, bool italic, FaceInfo* out,
                      const char* generic = "sans-serif");

// What the font resolver answers for a PDF font name (without subset prefix): the installed
// family and its weight, style and stretch; false when the name resolves to no installed family.
struct ResolvedFont {
    std::wstring family;
    int weight = 400;
    int style = 0;
    int stretch = 5;
};
bool resolveFontName(const std::string& name, ResolvedFont* out);
// The same for a name as a PDF file holds it: its bytes decoded first (decodeFontName).
bool resolvePdfFontName(const std::string& bytes, ResolvedFont* out);

// A PDF font name's bytes as text, by the family-name code page the program set on the engine's
// settings: 1252 gives one Windows-1252 character per byte, the five bytes Windows-1252 leaves
// undefined as "?"; 65001 reads UTF-8, falling back to 1252 for bytes that are no UTF-8.
std::wstring decodeFontName(const std::string& bytes);
std::wstring decodeFontName(const std::string& bytes, unsigned short codePage);

// The stretch class 1-9 nearest to a width in percent (100 normal, 75 condensed ...).
int stretchClass(int percent);

// Removes a subset prefix ("ABCDEF+").
std::string withoutSubsetPrefix(const std::string& name);

} // namespace pdfcore
