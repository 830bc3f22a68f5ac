#pragma once
// Text of the page-content model: text styles (font, size, paints, spacings), font
// descriptions, and what text objects need to be edited, laid out and written again.

#include "graphics.h"
#include "richcontent.h"

#include "../fonts/textfonts.h"

namespace pdfcore {

class ContentTextStyle;
class TextBrush;
class TextPen;

// Everything a run of characters is drawn with. Immutable once shared: styles change by
// replacing their data.
struct StyleData {
    FontHandle font;
    // Of a substitute: the font of the run it stands in for, which new characters try first.
    FontHandle runFont;
    std::string resName; // the resource name the font was read under (informational)
    double size = 12;
    Paint fill;
    Paint stroke;
    float fillAlpha = 1;
    float strokeAlpha = 1;
    PenState pen;
    int render = 0;
    double charSpace = 0;
    double wordSpace = 0;
    double scale = 1; // Tz / 100
    double leading = 0;
    double rise = 0;
};
using StyleDataPtr = std::shared_ptr<const StyleData>;

bool sameStyle(const StyleData& a, const StyleData& b);
bool samePaint(const Paint& a, const Paint& b);
// Whether a text render mode strokes the glyphs.
bool strokes(int render);
StyleDataPtr styleFromState(fz_context* ctx, const GState& g, pdf_obj* resources);

class ContentFontDescription final : public RefObject<SX::Content::StubIFontDescription<>> {
public:
    explicit ContentFontDescription(const std::string& psName);
    SX::IString* get_FamilyName() override { return newString(m_family); }
    SX::IString* get_PSName() override { return newString(m_psName); }
    unsigned get_Weight() override { return static_cast<unsigned>(m_weight); }
    unsigned get_Stretch() override { return static_cast<unsigned>(m_stretch); }
    bool get_Italic() override { return m_italic; }

private:
    std::wstring m_psName;
    std::wstring m_family;
    int m_weight = 400;
    int m_stretch = 5;
    bool m_italic = false;
};

class ContentTextStyle final : public RefObject<SX::Content::StubITextStyle<>> {
public:
    explicit ContentTextStyle(StyleDataPtr data, TextObject* owner = nullptr);
    const StyleDataPtr& data() const { return m_data; }
    // Replaces the data; the owning text object re-lays and writes itself.
    void replace(StyleDataPtr data);
    void detach() { m_owner = nullptr; }
    TextObject* owner() const { return m_owner; }

    SX::Content::IFontDescription* get_FontDescription() override;
    SX::IString* get_FontName() override;
    double get_FontSize() override { return m_data->size; }
    void set_FontSize(double size) override;
    void SetFont(const wchar_t* family, const double* size, int weight, bool italic, int stretch) override;
    double get_LetterStretch() override { return m_data->scale; }
    double get_Rise() override { return m_data->rise; }
    double get_LetterSpacing() override { return m_data->charSpace; }
    double get_WordSpacing() override { return m_data->wordSpace; }
    double get_Leading() override { return m_data->leading; }
    bool get_RightToLeft() override;
    bool get_Vertical() override { return m_data->font && m_data->font->desc && m_data->font->desc->wmode == 1; }
    const SX::sx_color* get_Color() override;
    void set_Color(const SX::sx_color* color) override;
    SX::Content::IBrush* get_FillBrush() override;
    SX::Content::IBrush* get_StrokeBrush() override;
    SX::Content::IPen* get_Pen() override;
    bool IsEqual(SX::Content::ITextStyle* other) override;
    SX::Content::ITextStyle* Clone() override;

private:
    ~ContentTextStyle() override;
    friend class TextBrush;
    friend class TextPen;
    StyleDataPtr m_data;
    TextObject* m_owner;
    ContentFontDescription* m_description = nullptr;
    TextBrush* m_fillBrush = nullptr;
    TextBrush* m_strokeBrush = nullptr;
    TextPen* m_pen = nullptr;
    SX::sx_color m_color = {};
};

// Whether ch is a strong right-to-left character (Hebrew, Arabic and the like).
bool strongRightToLeft(wchar_t ch);

// An empty text object with the default style of pdfcore.pds, appended to the content's
// top-level collection; returns a new reference for the caller.
TextObject* createTextObject(RichContentImpl* content);

} // namespace pdfcore
