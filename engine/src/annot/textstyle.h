#pragma once
// The text style of free texts and rich texts: /DA, /DS and /RC in and out, the XHTML rich-text
// objects, and the line layout shared by the free-text appearance and the free-text editor.

#include "../core/refobject.h"
#include "../core/stubs.h"
#include "../fonts/fontquery.h"
#include "../fonts/shaping.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdfcore {

struct TextStyle {
    std::wstring family = L"Helvetica";
    double size = 12;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    int stretch = 100;
    float rgb[3] = {0, 0, 0};
    int align = 0; // 0 left, 1 centre, 2 right (the /Q values)
};

// "/Helv 12 Tf 0 0 1 rg": the size and colour (the font name stays the caller's).
void parseDA(const std::string& da, TextStyle* style);
std::string writeDA(const TextStyle& style, const char* fontName);
// "font: Helvetica 12.0pt; text-align:left; color:#000000" and the longhand properties.
void parseCss(const std::wstring& css, TextStyle* style);
std::wstring writeCss(const TextStyle& style);
// /RC: paragraphs separated by "\r"; the first span's style becomes the default style.
bool parseRC(const std::wstring& xhtml, std::wstring* text, TextStyle* style);
std::wstring writeRC(const std::wstring& text, const TextStyle& style);
// "\r\n" and "\n" become "\r".
std::wstring normaliseBreaks(const std::wstring& text);

// The standard face that draws a style (Helvetica, Times or Courier and their variants).
const char* base14For(const TextStyle& style);
// The installed face that draws a style's family with its weight, italic state and stretch;
// false for the standard families and for families that are not installed (the standard face
// of base14For draws those).
bool installedFaceFor(const TextStyle& style, FaceInfo* face);

struct LaidLine {
    std::wstring text;
    size_t start = 0; // index of the first character in the whole text
    double width = 0;
    std::vector<double> offsets; // x of each character from the line's start, and of its end
    // A line of right-to-left or complex-script text: its glyphs in visual order (x per unit of
    // font size), the faces that shape them, and the x of each character's trailing edge (the
    // offsets then hold the leading edges, where a caret before the character stands).
    std::vector<ShapedGlyph> glyphs;
    std::vector<FaceInfo> faces;
    std::vector<double> ends;
};

struct TextLayout {
    std::vector<LaidLine> lines;
    double lineHeight = 0;
    double ascent = 0;
};

// Characters the standard face draws (WinAnsi); the others go to the CJK face of the ordering
// that suits the text.
bool standardFaceHas(wchar_t ch);
int cjkOrdering(const std::wstring& text);

// Lines broken at "\r" and wrapped at word boundaries within width (else anywhere). Characters
// that face (an installed face's program, may be null; faceInfo is its face) has are measured in
// it. Right-to-left and complex-script text is ordered and shaped.
TextLayout layoutText(fz_context* c, const std::wstring& text, const TextStyle& style, double width,
                      fz_font* face = nullptr, const FaceInfo* faceInfo = nullptr);

class RichTextStyle final : public RefObject<SX::XHTML::StubIRichTextStyle<>> {
public:
    explicit RichTextStyle(const TextStyle& style) : m_style(style) {}
    TextStyle style();
    // Takes a style written elsewhere, without the change call.
    void adopt(const TextStyle& style);
    // Called after every change through a setter (an active editor shows the change at once).
    void setOnChange(std::function<void()> onChange);

    SX::IString* get_FontFamily() override;
    void set_FontFamily(const wchar_t* family) override;
    bool get_Italic() override;
    void set_Italic(bool italic) override;
    int get_FontWeight() override;
    void set_FontWeight(int weight) override;
    int get_FontStretch() override;
    void set_FontStretch(int stretch) override;
    bool get_Underline() override;
    void set_Underline(bool underline) override;
    double get_FontSize() override;
    void set_FontSize(double size) override;
    const SX::sx_color* get_Color() override;
    void set_Color(const SX::sx_color* color) override;
    int get_Alignment() override;
    void set_Alignment(int alignment) override;

private:
    void notify();
    std::mutex m_mutex;
    TextStyle m_style;
    SX::sx_color m_out = {};
    std::function<void()> m_onChange;
};

class XhtmlText final : public RefObject<SX::XHTML::StubIRichText<>> {
public:
    XhtmlText(std::wstring text, const TextStyle& style);
    ~XhtmlText() override;
    std::wstring text();
    void setText(const std::wstring& text);
    TextStyle style() { return m_style->style(); }
    RichTextStyle* styleObject() { return m_style; }

    unsigned get_Length() override;
    SX::IString* get_Text() override;
    SX::XHTML::IRichTextStyle* get_DefaultStyle() override;
    void ApplyDefaultStyle(unsigned start, unsigned end) override;

private:
    std::mutex m_mutex;
    std::wstring m_text;
    RichTextStyle* m_style;
};

// Colours of the interface from and to float components (1, 3 or 4 of them; 0 = none).
int colorComponents(const SX::sx_color* color, float out[4]);
SX::sx_color colorFromComponents(const float* v, int n, bool bytesForRgb);
// The colour of a PDF colour array (1, 3 or 4 numbers); false for any other array or none.
bool colorFromArray(fz_context* c, pdf_obj* array, bool bytesForRgb, SX::sx_color* out);

} // namespace pdfcore
