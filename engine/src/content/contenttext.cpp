/*
 * Keeps the text of a page editable character by character: a text object holds parallel arrays of
 * characters, glyph boxes, graphics states and style pointers, and index i means the same
 * character in all of them. Text read from a page comes in through appendRead, may be corrected by
 * replaceRead and orderRead, and is saved by keepAsRead so that backAsRead can later undo edits
 * that cancel out. An insertion or restyling changes the arrays, finds codes or substitute fonts
 * in encodeRange, then lays the line out again. Style data and graphics states are shared, so a
 * change swaps in a modified copy. Brushes and pens hold no values of their own but read through
 * their style or text object until orphaned.
 */
#include "contenttext.h"

#include "../annot/textstyle.h"
#include "../fonts/fontembed.h"
#include "../fonts/shaping.h"
#include "../doc/doccore.h"
#include "../core/context.h"
#include "../core/error.h"
#include "../core/log.h"
#include "../core/root.h"

#include <QString>

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace pdfcore {

// ---- paints and brushes

namespace {

// A named colour space is judged by its component count alone: 3 is taken as RGB, 4 as CMYK, 1 as
// gray. Patterns and named spaces with another count, such as 2, end in the zeroed colour.
SX::sx_color paintColor(const Paint& p)
{
    if (p.space == Paint::Rgb || (p.space == Paint::Named && p.n == 3))
        return colorFromComponents(p.c, 3, true);
    if (p.space == Paint::Cmyk || (p.space == Paint::Named && p.n == 4))
        return colorFromComponents(p.c, 4, false);
    if (p.space == Paint::Gray || (p.space == Paint::Named && p.n == 1))
        return colorFromComponents(p.c, 1, false);
    SX::sx_color none = {};
    return none;
}

} // namespace

// Compares the first n components with a tolerance of 1e-6, so rounding noise does not split a
// style in two; the name keeps apart two named spaces that happen to have equal components.
bool samePaint(const Paint& a, const Paint& b)
{
    if (a.space != b.space || a.n != b.n || a.name != b.name)
        return false;
    for (int i = 0; i < a.n; ++i)
        if (std::fabs(a.c[i] - b.c[i]) > 1e-6f)
            return false;
    return true;
}

namespace {

// Text rendering modes as in the PDF Tr operator: 4 to 6 paint like 0 to 2 and also clip. Modes 3
// and 7 paint nothing, so both this and strokes() are false for them.
bool fills(int render)
{
    return render == 0 || render == 2 || render == 4 || render == 6;
}

} // namespace

bool strokes(int render)
{
    return render == 1 || render == 2 || render == 5 || render == 6;
}

// A solid or pattern paint of a text style, or the object's own text paint.
class TextBrush final : public RefObject<SX::Content::StubIBrush<>> {
public:
    TextBrush(ContentTextStyle* style, bool stroke) : m_style(style), m_stroke(stroke) {}
    explicit TextBrush(TextObject* object) : m_object(object) {}
    // A caller may still hold the brush when its style or text goes away. With both pointers
    // cleared the getters fall back to opaque black and set_Opacity changes nothing, instead of
    // following a dangling pointer.
    void orphan()
    {
        m_style = nullptr;
        m_object = nullptr;
    }
    int get_BrushType() override { return paint().space == Paint::Pattern ? 5 : 1; }
    double get_Opacity() override
    {
        if (m_style)
            return m_stroke ? m_style->m_data->strokeAlpha : m_style->m_data->fillAlpha;
        if (m_object && m_object->state)
            return m_object->state->fillAlpha;
        return 1.0;
    }
    void set_Opacity(double value) override
    {
        guarded("IBrush::set_Opacity", [&] {
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!(value >= 0 && value <= 1))
                fail(SX::SxErrorInvalidParam, "opacity out of range");
            if (m_style) {
                // The data may be shared with other styles, clones and the saved line, so the new
                // value goes into a copy and only this style is pointed at it.
                auto d = std::make_shared<StyleData>(*m_style->m_data);
                (m_stroke ? d->strokeAlpha : d->fillAlpha) = static_cast<float>(value);
                m_style->replace(d);
                // The default style's paint stands for the text as a whole: the text is drawn
                // with its opacity, and reads it back from the file.
                TextObject* owner = m_style->owner();
                if (!m_stroke && owner && owner->isDefaultStyle(m_style) && !owner->chars.empty())
                    owner->setTextOpacity(static_cast<float>(value));
            } else if (m_object) {
                // The state snapshot is const and may be shared with other objects painted in the
                // same state; the copy keeps the change to this text. A text without a state
                // starts from the defaults.
                auto g = std::make_shared<GState>(m_object->state ? *m_object->state : GState());
                g->fillAlpha = static_cast<float>(value);
                m_object->state = g;
                m_object->opacity = value;
                m_object->touch();
            }
        });
    }
    const SX::sx_color* get_Color() override
    {
        const Paint& p = paint();
        // A pattern has no single colour, so the caller gets null. Otherwise the pointer leads to
        // a member of the brush, overwritten by the next call and gone with the brush.
        if (p.space == Paint::Pattern)
            return nullptr;
        m_color = paintColor(p);
        return &m_color;
    }

private:
    // Looks the paint up anew on each call, so a brush handed out earlier shows the style's
    // present data. The reference lasts only until that data is replaced.
    const Paint& paint()
    {
        // A default Paint is gray with component 0, which is black.
        static const Paint black;
        if (m_style)
            return m_stroke ? m_style->m_data->stroke : m_style->m_data->fill;
        if (m_object && m_object->state)
            return m_object->state->fill;
        return black;
    }
    ContentTextStyle* m_style = nullptr;
    TextObject* m_object = nullptr;
    bool m_stroke = false;
    SX::sx_color m_color = {};
};

// The pen of stroked text: width, caps, joins and miter of the style (dashes are not shown).
class TextPen final : public RefObject<SX::Content::StubIPen<>> {
public:
    explicit TextPen(ContentTextStyle* style) : m_style(style) {}
    void orphan() { m_style = nullptr; }
    // Without a style the pen answers with the same values as a default PenState: width 1, cap 0,
    // join 0 and miter limit 10.
    double get_Width() override { return m_style ? m_style->m_data->pen.width : 1.0; }
    int get_LineCap() override { return m_style ? m_style->m_data->pen.cap : 0; }
    int get_LineJoin() override { return m_style ? m_style->m_data->pen.join : 0; }
    double get_MiterLimit() override { return m_style ? m_style->m_data->pen.miter : 10.0; }
    SX::Content::IDashStyle* get_DashStyle() override { return nullptr; }

private:
    ContentTextStyle* m_style;
};

// The graphics state of a text object as the program sees it: the paint that carries the
// text's opacity.
class TextGraphicState final : public RefObject<SX::Content::StubIGraphicState<>> {
public:
    // The state object owns one reference to this brush, given back in its destructor.
    explicit TextGraphicState(TextObject* object) : m_brush(new TextBrush(object)) {}
    void orphan() { m_brush->orphan(); }
    SX::Content::IBrush* get_FillBrush() override { return m_brush; }

private:
    ~TextGraphicState() override
    {
        // A caller may keep the brush longer than this object. Once this object is gone the text
        // has no way left to tell the brush of its own end, so the brush is cut off here.
        m_brush->orphan();
        m_brush->Release();
    }
    TextBrush* m_brush;
};

// ---- styles

bool sameStyle(const StyleData& a, const StyleData& b)
{
    // Fonts match when they are the same handle, or when both refer to the same indirect object of
    // the file and to the same loaded font. The number is compared only for an indirect
    // dictionary, since a direct one has none to tell it apart.
    const bool sameFont = a.font == b.font ||
                          (a.font && b.font && a.font->dict && b.font->dict && pdf_is_indirect(ctx(), a.font->dict) &&
                           pdf_to_num(ctx(), a.font->dict) == pdf_to_num(ctx(), b.font->dict) &&
                           a.font->desc == b.font->desc);
    // The resource name is left out on purpose of the comparison: one font reached as F1 and as F2
    // gives equal styles. Numbers other than paint components must match exactly.
    return sameFont && a.size == b.size && samePaint(a.fill, b.fill) && samePaint(a.stroke, b.stroke) &&
           a.fillAlpha == b.fillAlpha && a.strokeAlpha == b.strokeAlpha && a.render == b.render &&
           a.charSpace == b.charSpace && a.wordSpace == b.wordSpace && a.scale == b.scale && a.rise == b.rise &&
           a.leading == b.leading;
}

// Must be called while the parse runs, because the font pointer in the state is valid only that
// long. The font handle made here is what the style keeps afterwards.
StyleDataPtr styleFromState(fz_context* c, const GState& g, pdf_obj* resources)
{
    auto d = std::make_shared<StyleData>();
    // The state knows the font by its resource name only, so the dictionary is looked up in the
    // resources that were in force for this content.
    pdf_obj* dict = pdf_dict_gets(c, pdf_dict_get(c, resources, PDF_NAME(Font)), g.fontName.c_str());
    d->font = documentFont(c, dict, g.font);
    d->resName = g.fontName;
    d->size = g.size;
    d->fill = g.fill;
    d->stroke = g.stroke;
    d->fillAlpha = g.fillAlpha;
    d->strokeAlpha = g.strokeAlpha;
    d->pen = g.pen;
    d->render = g.render;
    d->charSpace = g.charSpace;
    d->wordSpace = g.wordSpace;
    d->scale = g.scale;
    d->leading = g.leading;
    d->rise = g.rise;
    return d;
}

ContentFontDescription::ContentFontDescription(const std::string& psName)
    : m_psName(decodeFontName(psName))
{
    // The name is resolved in its raw form, while m_psName holds the decoded one. If it cannot be
    // resolved, family, weight, stretch and slant keep their initial values.
    ResolvedFont r;
    if (resolvePdfFontName(psName, &r)) {
        m_family = r.family;
        m_weight = r.weight;
        m_stretch = r.stretch;
        m_italic = r.style != 0;
    }
}

ContentTextStyle::ContentTextStyle(StyleDataPtr data, TextObject* owner) : m_data(std::move(data)), m_owner(owner) {}

ContentTextStyle::~ContentTextStyle()
{
    if (m_description)
        m_description->Release();
    // Brushes and pen are orphaned before the release, since a caller's reference can keep them
    // alive after the style.
    for (TextBrush* b : {m_fillBrush, m_strokeBrush}) {
        if (b) {
            b->orphan();
            b->Release();
        }
    }
    if (m_pen) {
        m_pen->orphan();
        m_pen->Release();
    }
}

bool ContentTextStyle::get_RightToLeft()
{
    // The run's characters: those of the owning text that use this style.
    if (!m_owner)
        return false;
    for (size_t i = 0; i < m_owner->chars.size(); ++i) {
        // Compares the objects, not their contents: an equal style on another run does not count
        // as this run. The first Hebrew or Arabic letter found decides; digits and spaces never
        // do.
        if (m_owner->styles[i] != this)
            continue;
        const QChar::Direction d = QChar::direction(static_cast<uint>(m_owner->chars[i].ch));
        if (d == QChar::DirR || d == QChar::DirAL)
            return true;
    }
    return false;
}

SX::Content::IPen* ContentTextStyle::get_Pen()
{
    // No pen for text that is not stroked. The pen is made on first use and kept, and it reads the
    // style live, so it stays right after later changes.
    if (!strokes(m_data->render))
        return nullptr;
    if (!m_pen)
        m_pen = new TextPen(this);
    return m_pen;
}

// The setters of this class and the opacity setter of the brush end here with complete new data.
// Brushes and the pen need no update as they read m_data, but the font description is a copy of
// the name and must go when the font changes. The owning text then encodes and lays out again from
// the first character in this style.
void ContentTextStyle::replace(StyleDataPtr data)
{
    // Has to be worked out before the move below, which overwrites the old data.
    const bool fontChanged = data->font != m_data->font;
    m_data = std::move(data);
    if (fontChanged && m_description) {
        m_description->Release();
        m_description = nullptr;
    }
    if (m_owner) {
        // Re-encoding may move every character of this style to a substitute.
        AddRef();
        m_owner->styleChanged(this);
        Release();
    }
}

SX::Content::IFontDescription* ContentTextStyle::get_FontDescription()
{
    return guarded("ITextStyle::get_FontDescription", [&]() -> SX::Content::IFontDescription* {
        if (!m_description)
            m_description = new ContentFontDescription(m_data->font ? m_data->font->baseName : std::string());
        return m_description;
    });
}

SX::IString* ContentTextStyle::get_FontName()
{
    return newString(decodeFontName(m_data->font ? m_data->font->baseName : std::string()));
}

void ContentTextStyle::set_FontSize(double size)
{
    guarded("ITextStyle::set_FontSize", [&] {
        // Zero, NaN and infinity are refused; a negative size such as -12 is accepted.
        if (!std::isfinite(size) || size == 0)
            fail(SX::SxErrorInvalidParam, "font size must not be 0");
        auto d = std::make_shared<StyleData>(*m_data);
        d->size = size;
        replace(d);
    });
}

void ContentTextStyle::SetFont(const wchar_t* family, const double* size, int weight, bool italic, int stretch)
{
    guarded("ITextStyle::SetFont", [&] {
        if (!family || !*family)
            fail(SX::SxErrorInvalidParam, "empty font family");
        if (size && (!std::isfinite(*size) || *size == 0))
            fail(SX::SxErrorInvalidParam, "font size must not be 0");
        // Out-of-range requests are pulled in rather than refused: weight 1000 becomes 900 and
        // stretch 0 becomes 1.
        weight = std::max(100, std::min(900, weight));
        stretch = std::max(1, std::min(9, stretch));
        FaceInfo face;
        if (!findFamilyFace(family, weight, italic, stretch, &face)) {
            // A name that is no installed family is tried as a font name and replaced by the
            // family it resolves to. Weight, slant and stretch stay those of the arguments, not
            // those the name implies.
            ResolvedFont r;
            if (!resolveFontName(narrow(family), &r) || !findFamilyFace(r.family, weight, italic, stretch, &face))
                fail(SX::SxErrorInvalidParam, L"no installed font family " + std::wstring(family));
        }
        // A clone has no owning text, so its document is taken from the dictionary of its present
        // font.
        pdf_document* doc = m_owner ? m_owner->doc : nullptr;
        FontHandle font;
        fzCall([&](fz_context* c) {
            if (!doc && m_data->font && m_data->font->dict)
                doc = pdf_get_bound_document(c, m_data->font->dict);
            if (doc)
                font = fontForFace(c, doc, face, false);
        });
        // Tested before the font: without a document no font was tried, and the second message
        // would mislead.
        if (!doc)
            fail(SX::SxErrorInvalidUse, "the style belongs to no document");
        if (!font)
            fail(SX::SxErrorInvalidParam, L"the font cannot be used: " + std::wstring(family));
        auto d = std::make_shared<StyleData>(*m_data);
        d->font = font;
        d->runFont.reset();
        d->resName.clear();
        if (size)
            d->size = *size;
        replace(d);
    });
}

const SX::sx_color* ContentTextStyle::get_Color()
{
    // A pattern fill gives the zeroed colour here, whereas the brush returns null for it. The
    // pointer is to a member that the next call overwrites.
    m_color = paintColor(m_data->fill);
    return &m_color;
}

void ContentTextStyle::set_Color(const SX::sx_color* color)
{
    guarded("ITextStyle::set_Color", [&] {
        float v[4] = {0, 0, 0, 0};
        const int n = colorComponents(color, v);
        if (n == 0)
            fail(SX::SxErrorInvalidParam, "no colour");
        auto d = std::make_shared<StyleData>(*m_data);
        // Starting from a fresh Paint drops the name of a former pattern or named colour space,
        // which would otherwise still count in samePaint. The opacity is separate and stays as it
        // was.
        d->fill = Paint();
        d->fill.space = n == 1 ? Paint::Gray : n == 3 ? Paint::Rgb : Paint::Cmyk;
        d->fill.n = n;
        for (int i = 0; i < n; ++i)
            d->fill.c[i] = v[i];
        replace(d);
    });
}

SX::Content::IBrush* ContentTextStyle::get_FillBrush()
{
    // Null for text that is only stroked or invisible, as with modes 1 and 3.
    if (!fills(m_data->render))
        return nullptr;
    if (!m_fillBrush)
        m_fillBrush = new TextBrush(this, false);
    return m_fillBrush;
}

SX::Content::IBrush* ContentTextStyle::get_StrokeBrush()
{
    if (!strokes(m_data->render))
        return nullptr;
    if (!m_strokeBrush)
        m_strokeBrush = new TextBrush(this, true);
    return m_strokeBrush;
}

bool ContentTextStyle::IsEqual(SX::Content::ITextStyle* other)
{
    auto* o = dynamic_cast<ContentTextStyle*>(other);
    // Styles are equal by value, so a clone equals its source until one of them changes. A style
    // of another implementation, or null, is never equal.
    return o && (o == this || sameStyle(*m_data, *o->m_data));
}

SX::Content::ITextStyle* ContentTextStyle::Clone()
{
    // The clone shares the data, which is harmless because setters replace it and do not write
    // into it. It has no owner: changing it restyles no text until it is handed to SetStyle or
    // InsertStyledText.
    return new ContentTextStyle(m_data);
}

// ---- text objects

namespace {

// The default style of new text: text.default of pdfcore.pds.
StyleDataPtr defaultStyleData(fz_context* c, pdf_document* doc)
{
    const EngineConfig& cfg = config();
    auto d = std::make_shared<StyleData>();
    // A configured size of zero or less counts as not set and gives 12.
    d->size = cfg.textSize > 0 ? cfg.textSize : 12;
    d->fill.space = Paint::Rgb;
    d->fill.n = 3;
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives 1, 128/255 or about 0.502, and 0.
    d->fill.c[0] = ((cfg.textColor >> 16) & 0xFF) / 255.f;
    d->fill.c[1] = ((cfg.textColor >> 8) & 0xFF) / 255.f;
    d->fill.c[2] = (cfg.textColor & 0xFF) / 255.f;
    // The standard 14 fonts are made directly without looking for an installed face. Other names
    // need an installed family in regular weight, and Helvetica steps in when there is none or it
    // cannot be used.
    if (base14Names().contains(cfg.textFont)) {
        d->font = standardFont(c, doc, cfg.textFont.toStdString());
    } else {
        FaceInfo face;
        if (findFamilyFace(cfg.textFont.toStdWString(), 400, false, 5, &face))
            d->font = fontForFace(c, doc, face, false);
        if (!d->font)
            d->font = standardFont(c, doc, "Helvetica");
    }
    return d;
}

} // namespace

bool strongRightToLeft(wchar_t ch)
{
    // True for Hebrew and Arabic letters, but not for digits, spaces or punctuation, which have no
    // strong direction of their own.
    const FriBidiCharType t = fribidi_get_bidi_type(static_cast<FriBidiChar>(ch));
    return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
}

TextObject::TextObject()
{
    type = SX::rich_type_text;
}

TextObject::~TextObject()
{
    // Each entry holds its own reference, so a style used by ten characters is released ten times.
    // A style a caller still holds must first lose its pointer to this text, and one that belongs
    // to another text is left attached there.
    for (ContentTextStyle* s : styles) {
        if (s->owner() == this)
            s->detach();
        s->Release();
    }
    if (m_default) {
        m_default->detach();
        m_default->Release();
    }
    if (m_gstate) {
        m_gstate->orphan();
        m_gstate->Release();
    }
}

// The one place where read characters are added, so that the five arrays and the string grow
// together. The style gains a reference for this entry; the caller keeps its own.
void TextObject::appendRead(const TextChar& c, const GStateSnap& st, ContentTextStyle* style, const SX::sx_rect& glyph)
{
    text.push_back(c.ch);
    chars.push_back(c);
    glyphs.push_back(glyph);
    charStates.push_back(st);
    style->AddRef();
    styles.push_back(style);
}

// Gives the characters from index from to the end the text in actual, adding or merging entries
// until the counts agree. With no characters there, or an empty string, the line stays as it is.
void TextObject::replaceRead(size_t from, const std::wstring& actual)
{
    const size_t shown = chars.size() > from ? chars.size() - from : 0;
    if (shown == 0 || actual.empty())
        return;
    const size_t keep = actual.size();
    if (shown > keep) {
        // Further glyphs go with the last character.
        TextChar& last = chars[from + keep - 1];
        SX::sx_rect& box = glyphs[from + keep - 1];
        for (size_t k = from + keep; k < chars.size(); ++k) {
            // Joining the codes keeps all glyphs drawn although fewer characters remain. Three
            // glyphs standing for two characters leave the second with the codes of glyphs two and
            // three, and with a box around both.
            last.code += chars[k].code;
            const double x0 = std::min(box.x, glyphs[k].x), y0 = std::min(box.y, glyphs[k].y);
            const double x1 = std::max(box.x + box.width, glyphs[k].x + glyphs[k].width);
            const double y1 = std::max(box.y + box.height, glyphs[k].y + glyphs[k].height);
            box = {x0, y0, x1 - x0, y1 - y0};
            // The resize below only forgets the pointers, so the references have to be given back
            // here.
            styles[k]->Release();
        }
        chars.resize(from + keep);
        glyphs.resize(from + keep);
        charStates.resize(from + keep);
        styles.resize(from + keep);
        text.resize(from + keep);
    }
    // Characters beyond the glyphs draw nothing; the last glyph's extent is shared out among it
    // and them from left to right, as they were drawn, for the caret (the glyph keeps its origin).
    const size_t glyphsLeft = chars.size() - from;
    if (glyphsLeft < actual.size()) {
        // One glyph of advance 9 for three characters: glyphsLeft is 1, parts is 3 and width is 3.
        // The glyph keeps its x, and the added characters stand at x + 3 and x + 6, because each
        // round starts from the entry appended before it.
        const size_t parts = actual.size() - glyphsLeft + 1;
        const double width = chars.back().advance / double(parts);
        chars.back().advance = width;
        glyphs.back().width = width;
        for (size_t part = 1; part < parts; ++part) {
            TextChar c = chars.back();
            c.code.clear();
            c.synthetic = false;
            c.x += width;
            SX::sx_rect box = glyphs.back();
            box.x += width;
            appendRead(c, charStates.back(), styles.back(), box);
        }
    }
    // The character, its direction flag and the string must change together, since orderRead and
    // the comparison in backAsRead go by the string.
    for (size_t k = 0; k < actual.size(); ++k) {
        chars[from + k].ch = actual[k];
        chars[from + k].rtl = strongRightToLeft(actual[k]);
        text[from + k] = actual[k];
    }
    // Written again as it was read: one span of the characters.
    if (actual.size() > 1 || shown > 1)
        chars[from].cluster = static_cast<unsigned>(actual.size());
}

// Turns a line stored in the order it was drawn into reading order. Every parallel array gets the
// same permutation.
void TextObject::orderRead()
{
    const size_t n = chars.size();
    // Visual order shows in right-to-left letters that follow each other from left to right.
    int forward = 0, backward = 0;
    // last is the previous right-to-left letter, with n meaning none yet; other characters between
    // two such letters are passed over. Letters at x 10, 20 and 30 count as two steps forward, so
    // the line is in visual order.
    for (size_t i = 0, last = n; i < n; ++i) {
        if (!strongRightToLeft(text[i]))
            continue;
        if (last < n)
            (chars[i].x > chars[last].x ? forward : backward) += 1;
        last = i;
    }
    // A tie leaves the line alone, which covers text with no right-to-left letter or just one.
    if (forward <= backward)
        return;
    visualOrder = true;
    // The paragraph begins at its right end when its rightmost letter runs right to left; the
    // levels of the text as drawn then give the runs to turn (the reordering is its own inverse).
    BidiBase base = BidiBase::LeftToRight;
    // Walks back from the right end to the first real letter, so a trailing full stop or number
    // does not settle the direction.
    for (size_t i = n; i-- > 0;) {
        const FriBidiCharType type = fribidi_get_bidi_type(static_cast<FriBidiChar>(text[i]));
        if (FRIBIDI_IS_LETTER(type)) {
            base = FRIBIDI_IS_RTL(type) ? BidiBase::RightToLeft : BidiBase::LeftToRight;
            break;
        }
    }
    std::vector<int> levels = bidiLevels(text, base);
    if (levels.empty())
        return;
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    const int highest = *std::max_element(levels.begin(), levels.end());
    // Turns runs from the highest level down. Levels 1 2 2 1, a letter, two digits and a letter,
    // first give the order 0 2 1 3 and then, at level 1, 3 1 2 0: the letters change places while
    // the digits still read from left to right.
    for (int level = highest; level >= 1; --level)
        for (size_t i = 0; i < n;) {
            if (levels[i] < level) {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < n && levels[e] >= level)
                ++e;
            std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(e));
            // The levels are turned along with the order, so that the next lower pass sees the
            // level of the character now standing at each place.
            std::reverse(levels.begin() + static_cast<long>(i), levels.begin() + static_cast<long>(e));
            i = e;
        }
    // order[i] is the old index of the character that belongs at i. The copy is needed because
    // places are overwritten before they have been read.
    const auto permute = [&](auto& v) {
        auto copy = v;
        for (size_t i = 0; i < n; ++i)
            v[i] = std::move(copy[order[i]]);
    };
    // A cluster stays together when turned: its count moves to its new first character.
    std::vector<size_t> placeOf(n);
    // The inverse of order: where the character at old index i ends up.
    for (size_t i = 0; i < n; ++i)
        placeOf[order[i]] = i;
    std::vector<unsigned> clusters(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (chars[i].cluster > 0) {
            // A cluster of two at index 0 in a fully reversed line of three lands on places 2 and
            // 1; the smaller, 1, is its new first character and receives the count.
            size_t first = placeOf[i];
            for (size_t k = i; k < std::min<size_t>(n, i + chars[i].cluster); ++k)
                first = std::min(first, placeOf[k]);
            clusters[first] = chars[i].cluster;
        }
    permute(chars);
    // Written after the permutation, as that carried the old counts along with their characters.
    for (size_t i = 0; i < n; ++i)
        chars[i].cluster = clusters[i];
    permute(glyphs);
    permute(charStates);
    permute(styles);
    permute(text);
}

void TextObject::setDefaultStyle(ContentTextStyle* style)
{
    // The new style is referenced before the old one is released, so passing the present default
    // does not destroy it.
    style->AddRef();
    if (m_default) {
        m_default->detach();
        m_default->Release();
    }
    m_default = style;
}

SX::Content::ITextStyle* TextObject::get_DefaultStyle()
{
    return guarded("IRichText::get_DefaultStyle", [&]() -> SX::Content::ITextStyle* {
        if (!m_default) {
            StyleDataPtr d;
            // The default takes over the first character's data but is a separate object, so a
            // change to it does not restyle that character.
            if (!styles.empty())
                d = styles.front()->data();
            else
                fzCall([&](fz_context* c) { d = defaultStyleData(c, doc); });
            auto* s = new ContentTextStyle(d, this);
            setDefaultStyle(s);
            s->Release();
        }
        return m_default;
    });
}

SX::Content::ITextStyle* TextObject::GetStyle(unsigned index)
{
    return guarded("IRichText::GetStyle", [&]() -> SX::Content::ITextStyle* {
        if (index >= styles.size())
            fail(SX::SxErrorOutOfRange, "character index out of range");
        // This is the live object: a setter called on it restyles all characters that share it. No
        // reference is added for the caller.
        return styles[index];
    });
}

void TextObject::setCharStyle(size_t i, ContentTextStyle* style)
{
    if (styles[i] == style)
        return;
    // Takes the new reference before giving up the old one, which may be the last on that style.
    style->AddRef();
    styles[i]->Release();
    styles[i] = style;
}

// Codes for the characters [from, to) in their styles' fonts; a character the font cannot
// show gets a substitute font (a CJK font for CJK characters).
void TextObject::encodeRange(size_t from, size_t to)
{
    if (!doc)
        fail(SX::SxErrorInvalidUse, "the text belongs to no document");
    // The substitute style per style and kind, made once for all characters that need it.
    struct Need {
        // Held by a reference of its own until Unhold runs, which happens on every way out of the
        // function, exceptions included.
        ContentTextStyle* style;
        bool cjk;
        // Each missing character once, while at lists every index where one occurs.
        std::wstring chars;
        std::vector<size_t> at;
    };
    std::vector<Need> needs;
    struct Unhold {
        std::vector<Need>& needs;
        ~Unhold()
        {
            for (Need& n : needs)
                n.style->Release();
        }
    } unhold{needs};
    fzCall([&](fz_context* c) {
        for (size_t i = from; i < to && i < chars.size(); ++i) {
            TextChar& ch = chars[i];
            // Line breaks and synthetic characters are not drawn from a font, so they get no code.
            if (ch.ch == L'\r' || ch.synthetic)
                continue;
            const StyleData& d = *styles[i]->data();
            // A style taken from another document names a font this one does not have.
            const bool own = d.font && d.font->dict && pdf_get_bound_document(c, d.font->dict) == doc;
            if (own && encodeChar(c, doc, *d.font, static_cast<int>(ch.ch), &ch.code))
                continue;
            const bool cjk = isCjkChar(static_cast<int>(ch.ch));
            // Grouped by style and by kind: a style that lacks both a Greek letter and a Chinese
            // character gets two substitutes, each looked up for its own characters.
            auto it = std::find_if(needs.begin(), needs.end(),
                                   [&](const Need& n) { return n.style == styles[i] && n.cjk == cjk; });
            if (it == needs.end()) {
                styles[i]->AddRef(); // the characters may all leave it below
                needs.push_back({styles[i], cjk, {}, {}});
                it = needs.end() - 1;
            }
            if (it->chars.find(ch.ch) == std::wstring::npos)
                it->chars.push_back(ch.ch);
            it->at.push_back(i);
        }
    });
    // Fonts are sought only now that each group's characters are all known, so one font is asked
    // for the whole set and not one per character.
    for (Need& n : needs) {
        const StyleData& d = *n.style->data();
        // A substitute's characters are matched to the run it stands in for.
        const FontHandle run = d.runFont ? d.runFont : d.font;
        FaceWanted wanted = run ? faceWantedFor(*run) : FaceWanted();
        FontHandle font;
        fzCall([&](fz_context* c) {
            if (n.cjk) {
                font = cjkFont(c, doc, cjkOrdering(n.chars), (run && run->serif) || wanted.kind == FaceWanted::Serif);
                return;
            }
            // The advances of the run's glyphs on the line as it was read (as it is, for a line made here).
            const std::vector<TextChar>& line = m_read ? m_read->chars : chars;
            for (size_t i = 0; run && i < line.size(); ++i) {
                const FontRef* f = m_read ? m_read->styles[i]->font.get() : styles[i]->data()->font.get();
                const TextChar& ch = line[i];
                // Only glyphs the run's own font really drew are measured, and each character
                // once; blanks and characters without a code say nothing about the look of the
                // font.
                if (f != run.get() || ch.code.empty() || ch.synthetic || ch.ch <= L' ' ||
                    std::any_of(wanted.advances.begin(), wanted.advances.end(),
                                [&](const std::pair<int, double>& a) { return a.first == int(ch.ch); }))
                    continue;
                const double advance = codeAdvance(c, *run, ch.code);
                if (advance > 0)
                    wanted.advances.emplace_back(int(ch.ch), advance);
            }
            font = substituteFont(c, doc, wanted, n.chars);
        });
        if (!font) {
            Log::write(Log::Warning, QStringLiteral("no font shows the characters \"%1\"")
                                         .arg(QString::fromStdWString(n.chars)));
            // The characters keep their style, and the other groups are still served.
            continue;
        }
        auto sd = std::make_shared<StyleData>(d);
        sd->font = font;
        // Remembers the font stood in for. insertChars uses it to return to that font, and
        // styleAsRead to recognise the run as unchanged.
        sd->runFont = run;
        sd->resName.clear();
        auto* sub = new ContentTextStyle(sd, this);
        fzCall([&](fz_context* c) {
            for (size_t i : n.at) {
                setCharStyle(i, sub);
                encodeChar(c, doc, *font, static_cast<int>(chars[i].ch), &chars[i].code);
            }
        });
        // The characters now hold their own references, so the one from creation is given back.
        sub->Release();
    }
}

// Callers must have checked that pos is not beyond the end, hold the edit lock and keep a
// reference to given. Lengths below are those of the normalised string, not of raw.
void TextObject::insertChars(size_t pos, const std::wstring& raw, ContentTextStyle* given)
{
    const std::wstring s = normaliseBreaks(raw);
    if (s.empty())
        return;
    // Characters never share the default style object: changing it must not restyle them. Next to
    // a substitute they take the run's own font again where it has their glyphs, so that typing
    // one by one and inserting at once give the same fonts.
    ContentTextStyle* base = given;
    // Each of the three branches leaves base with exactly one reference held by this function,
    // released after the characters have taken theirs.
    if (const FontHandle& run = given->data()->runFont) {
        auto d = std::make_shared<StyleData>(*given->data());
        d->font = run;
        d->runFont.reset();
        base = new ContentTextStyle(d, this);
    } else if (given == m_default) {
        base = new ContentTextStyle(m_default->data(), this);
    } else {
        base->AddRef();
    }
    // New characters take the graphics state of the character before them, at the start that of
    // the first one, and in empty text that of the object.
    const GStateSnap st = !charStates.empty() ? charStates[pos > 0 ? pos - 1 : 0] : state;
    std::vector<TextChar> add(s.size());
    for (size_t k = 0; k < s.size(); ++k)
        add[k].ch = s[k];
    chars.insert(chars.begin() + static_cast<long>(pos), add.begin(), add.end());
    text.insert(pos, s);
    glyphs.insert(glyphs.begin() + static_cast<long>(pos), s.size(), SX::sx_rect{0, 0, 0, 0});
    charStates.insert(charStates.begin() + static_cast<long>(pos), s.size(), st);
    styles.insert(styles.begin() + static_cast<long>(pos), s.size(), base);
    for (size_t k = 0; k < s.size(); ++k)
        base->AddRef();
    base->Release();
    // Runs once all arrays have the same length again, since it indexes them together. Layout
    // follows it because encoding may still change fonts and codes.
    encodeRange(pos, pos + s.size());
    relayout(pos);
    touch();
}

void TextObject::InsertText(unsigned pos, const wchar_t* s, unsigned)
{
    guarded("IRichText::InsertText", [&] {
        auto lock = editLock(content());
        if (!s)
            fail(SX::SxErrorInvalidParam, "null text");
        if (pos > chars.size())
            fail(SX::SxErrorOutOfRange, "position out of range");
        // Typing continues the style to the left: position 3 takes the style of character 2.
        // Position 0 takes that of the first character, and empty text the default.
        ContentTextStyle* base = chars.empty() ? static_cast<ContentTextStyle*>(get_DefaultStyle())
                                 : pos == 0    ? styles[0]
                                               : styles[pos - 1];
        base->AddRef(); // the insertion may drop the last other reference
        try {
            insertChars(pos, s, base);
        } catch (...) {
            base->Release();
            throw;
        }
        base->Release();
    });
}

void TextObject::InsertStyledText(const wchar_t* s, SX::Content::ITextStyle* style, unsigned pos)
{
    guarded("IRichText::InsertStyledText", [&] {
        auto lock = editLock(content());
        auto* given = dynamic_cast<ContentTextStyle*>(style);
        if (!s || !given)
            fail(SX::SxErrorInvalidParam, "null text or style");
        if (pos > chars.size())
            fail(SX::SxErrorOutOfRange, "position out of range");
        // The text gets a style object of its own with the same data, so later changes to the
        // caller's style do not reach it. A font from another document is sorted out in
        // encodeRange.
        auto* own = new ContentTextStyle(given->data(), this);
        try {
            insertChars(pos, s, own);
        } catch (...) {
            own->Release();
            throw;
        }
        own->Release();
    });
}

void TextObject::RemoveText(unsigned pos, unsigned count)
{
    guarded("IRichText::RemoveText", [&] {
        auto lock = editLock(content());
        // Subtracting avoids unsigned overflow: with 10 characters, pos 5 and count 0xFFFFFFFF
        // would add up to 4 and pass, but here count is compared with 5. The first test keeps the
        // subtraction from going below zero.
        if (pos > chars.size() || count > chars.size() - pos)
            fail(SX::SxErrorOutOfRange, "range out of range");
        if (count == 0)
            return;
        const auto b = static_cast<long>(pos), e = static_cast<long>(pos + count);
        // One reference per removed entry, given back while the pointers are still in the array.
        for (long i = b; i < e; ++i)
            styles[static_cast<size_t>(i)]->Release();
        styles.erase(styles.begin() + b, styles.begin() + e);
        chars.erase(chars.begin() + b, chars.begin() + e);
        glyphs.erase(glyphs.begin() + b, glyphs.begin() + e);
        charStates.erase(charStates.begin() + b, charStates.begin() + e);
        text.erase(pos, count);
        relayout(pos);
        touch();
    });
}

void TextObject::SetStyle(unsigned start, unsigned count, SX::Content::ITextStyle* style)
{
    guarded("IRichText::SetStyle", [&] {
        auto lock = editLock(content());
        auto* given = dynamic_cast<ContentTextStyle*>(style);
        if (!given)
            fail(SX::SxErrorInvalidParam, "null style");
        if (start > chars.size() || count > chars.size() - start)
            fail(SX::SxErrorOutOfRange, "range out of range");
        if (count == 0)
            return;
        // One new object for the whole range, so that a later setter on any of these characters'
        // style changes the range together, apart from characters that encoding moves to a
        // substitute.
        auto* own = new ContentTextStyle(given->data(), this);
        for (size_t i = start; i < start + count; ++i)
            setCharStyle(i, own);
        own->Release();
        encodeRange(start, start + count);
        relayout(start);
        touch();
    });
}

void TextObject::setTextOpacity(float value)
{
    auto g = std::make_shared<GState>(state ? *state : GState());
    g->fillAlpha = value;
    state = g;
    // Snapshots are shared with objects outside this text, so each character gets a changed copy.
    // Only the fill alpha changes; stroke alpha and blend mode stay.
    for (GStateSnap& s : charStates) {
        auto copy = std::make_shared<GState>(s ? *s : GState());
        copy->fillAlpha = value;
        s = std::move(copy);
    }
    opacity = value;
    touch();
}

// Called by ContentTextStyle::replace once the new data is in place.
void TextObject::styleChanged(ContentTextStyle* style)
{
    // Empty text has nothing to encode, but its boxes still depend on the default style.
    if (style == m_default && chars.empty()) {
        updateBoxes();
        return;
    }
    size_t from = chars.size();
    for (size_t i = 0; i < chars.size(); ++i)
        if (styles[i] == style) {
            from = i;
            break;
        }
    // No character uses the style, as with the default style of a text that has characters:
    // nothing on the line changes.
    if (from == chars.size())
        return;
    encodeRange(from, chars.size());
    relayout(from);
    touch();
}

void TextObject::keepAsRead()
{
    auto read = std::make_unique<ReadLine>();
    read->text = text;
    read->chars = chars;
    read->glyphs = glyphs;
    read->charStates = charStates;
    read->styles.reserve(styles.size());
    // Saves the data and not the style objects. A setter puts new data into the object, while the
    // pointer kept here still leads to the values as read.
    for (const ContentTextStyle* s : styles)
        read->styles.push_back(s->data());
    read->box = box;
    read->opacity = opacity;
    read->laidOut = laidOut;
    m_read = std::move(read);
}

namespace {

// A character's style as read, or a substitute standing in for it (the read font lacked a
// glyph of a character typed meanwhile): the run's own font then draws it as read.
bool styleAsRead(const StyleData& now, const StyleData& then)
{
    if (&now == &then || sameStyle(now, then))
        return true;
    // Only a substitute made for the very font that was read may pass; the rest of its style is
    // then compared with the run's font put back.
    if (!now.runFont || now.runFont != then.font)
        return false;
    StyleData own = now;
    own.font = now.runFont;
    own.runFont.reset();
    return sameStyle(own, then);
}

bool sameAlpha(const GStateSnap& a, const GStateSnap& b)
{
    // Compares just what affects transparency, since other parts of the state may differ without
    // harm. A missing state equals only another missing one.
    return a == b || (a && b && a->fillAlpha == b->fillAlpha && a->strokeAlpha == b->strokeAlpha && a->blend == b->blend);
}

} // namespace

// Recognises that edits have cancelled out, such as a letter typed and deleted again, and then
// restores the saved line. True means the line is as it was read.
bool TextObject::backAsRead()
{
    const ReadLine* read = m_read.get();
    if (!read || laidOut || read->laidOut || text != read->text || chars.size() != read->chars.size() ||
        opacity != read->opacity)
        return false;
    // The whole line is checked before anything is changed, so a false result leaves the text
    // untouched.
    for (size_t i = 0; i < chars.size(); ++i) {
        const TextChar& now = chars[i];
        const TextChar& then = read->chars[i];
        if (now.synthetic != then.synthetic || now.invisible != then.invisible || !sameAlpha(charStates[i], read->charStates[i]))
            return false;
        if (!styleAsRead(*styles[i]->data(), *read->styles[i]))
            return false;
    }
    // The characters, their fonts and states as read: the line's own operators draw it.
    for (size_t i = 0; i < chars.size(); ++i) {
        if (styles[i]->data().get() == read->styles[i].get() || sameStyle(*styles[i]->data(), *read->styles[i]))
            continue;
        ContentTextStyle* back = nullptr;
        // Looks for an earlier character that already has the same saved data back and shares its
        // style object. Without this, a run would fall apart into one style per character, and a
        // setter would reach only one of them.
        for (size_t k = 0; k < i && !back; ++k)
            if (read->styles[k] == read->styles[i] && styles[k]->data() == read->styles[i])
                back = styles[k];
        if (back) {
            setCharStyle(i, back);
        } else {
            back = new ContentTextStyle(read->styles[i], this);
            setCharStyle(i, back);
            back->Release();
        }
    }
    // Positions, codes and boxes come from the saved copy, which is kept, so the line can be
    // restored again after further edits.
    chars = read->chars;
    glyphs = read->glyphs;
    charStates = read->charStates;
    box = read->box;
    return true;
}

SX::Content::IGraphicState* TextObject::get_GraphicState()
{
    if (!m_gstate)
        m_gstate = new TextGraphicState(this);
    return m_gstate;
}

TextObject* createTextObject(RichContentImpl* content)
{
    const std::shared_ptr<DocCore> core = content ? content->core() : nullptr;
    if (!core)
        fail(SX::SxErrorInvalidUse, "the content belongs to no document");
    auto* t = new TextObject;
    t->yDown = true;
    // Marks the line as made by layout, so backAsRead never takes it for one read from a page.
    t->laidOut = true;
    t->doc = core->doc();
    try {
        StyleDataPtr d;
        fzCall([&](fz_context* c) { d = defaultStyleData(c, t->doc); });
        auto* s = new ContentTextStyle(d, t);
        t->setDefaultStyle(s);
        s->Release();
        auto g = std::make_shared<GState>();
        // The object's own state starts with the default style's fill, so its graphics state
        // reports the colour the text will be drawn in.
        g->fill = d->fill;
        t->state = g;
        t->fontSize = d->size;
        t->relayout(0);
    } catch (...) {
        // Until it is added to the content, nobody else holds the object, so a failure has to free
        // it here.
        t->Release();
        throw;
    }
    content->objects().append(t);
    t->touch();
    // A further reference for the pointer returned to the caller.
    t->AddRef();
    return t;
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
#include "../fonts/sfnt.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// The face of a collection cut out: its size, or 0 when it cannot be cut out or MuPDF cannot
// load the result; glyphs receives the face's glyph count.
extern "C" SX_API size_t pdfcoreTestCutFace(const char* file, int index, int* glyphs)
{
    using namespace pdfcore;
    return guarded("pdfcoreTestCutFace", [&]() -> size_t {
        std::vector<unsigned char> bytes;
        // The size is checked before four bytes are compared. Data that still starts with the
        // collection tag ttcf has not been cut out and counts as a failure; glyphs is then not
        // written.
        if (!loadStandaloneFace(file, index, &bytes) || bytes.size() < 4 || memcmp(bytes.data(), "ttcf", 4) == 0)
            return 0;
        int count = 0;
        fzCall([&](fz_context* c) {
            fz_buffer* buf = fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size());
            fz_font* font = nullptr;
            // font is assigned inside fz_try and read in fz_always; without fz_var its value could
            // be lost when MuPDF jumps out on an error.
            fz_var(font);
            fz_try(c)
            {
                font = fz_new_font_from_buffer(c, nullptr, buf, 0, 0);
                count = fz_font_ft_face(c, font) ? static_cast<FT_Face>(fz_font_ft_face(c, font))->num_glyphs : 0;
            }
            fz_always(c)
            {
                fz_drop_font(c, font);
                fz_drop_buffer(c, buf);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
        *glyphs = count;
        return bytes.size();
    });
}
#endif
