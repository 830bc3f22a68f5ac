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

bool samePaint(const Paint& a, const Paint& b)
{
    if (a.space != b.space || a.n != b.n || a.name != b.name)
        return false;
    for (int i = 0; i < a.n; ++i)
        if (std::fabs(a.c[i] - b.c[i]) > 1e-6f)
            return false;
    return true;
}

bool fills(int render)
{
    return render == 0 || render == 2 || render == 4 || render == 6;
}

bool strokes(int render)
{
    return render == 1 || render == 2 || render == 5 || render == 6;
}

} // namespace

// A solid or pattern paint of a text style, or the object's own text paint.
class TextBrush final : public RefObject<SX::Content::StubIBrush<>> {
public:
    TextBrush(ContentTextStyle* style, bool stroke) : m_style(style), m_stroke(stroke) {}
    explicit TextBrush(TextObject* object) : m_object(object) {}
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
            if (!(value >= 0 && value <= 1))
                fail(SX::SxErrorInvalidParam, "opacity out of range");
            if (m_style) {
                auto d = std::make_shared<StyleData>(*m_style->m_data);
                (m_stroke ? d->strokeAlpha : d->fillAlpha) = static_cast<float>(value);
                m_style->replace(d);
                // The default style's paint stands for the text as a whole: the text is drawn
                // with its opacity, and reads it back from the file.
                TextObject* owner = m_style->owner();
                if (!m_stroke && owner && owner->isDefaultStyle(m_style) && !owner->chars.empty())
                    owner->setTextOpacity(static_cast<float>(value));
            } else if (m_object) {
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
        if (p.space == Paint::Pattern)
            return nullptr;
        m_color = paintColor(p);
        return &m_color;
    }

private:
    const Paint& paint()
    {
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
    explicit TextGraphicState(TextObject* object) : m_brush(new TextBrush(object)) {}
    void orphan() { m_brush->orphan(); }
    SX::Content::IBrush* get_FillBrush() override { return m_brush; }

private:
    ~TextGraphicState() override
    {
        m_brush->orphan();
        m_brush->Release();
    }
    TextBrush* m_brush;
};

// ---- styles

bool sameStyle(const StyleData& a, const StyleData& b)
{
    const bool sameFont = a.font == b.font ||
                          (a.font && b.font && a.font->dict && b.font->dict && pdf_is_indirect(ctx(), a.font->dict) &&
                           pdf_to_num(ctx(), a.font->dict) == pdf_to_num(ctx(), b.font->dict) &&
                           a.font->desc == b.font->desc);
    return sameFont && a.size == b.size && samePaint(a.fill, b.fill) && samePaint(a.stroke, b.stroke) &&
           a.fillAlpha == b.fillAlpha && a.strokeAlpha == b.strokeAlpha && a.render == b.render &&
           a.charSpace == b.charSpace && a.wordSpace == b.wordSpace && a.scale == b.scale && a.rise == b.rise &&
           a.leading == b.leading;
}

StyleDataPtr styleFromState(fz_context* c, const GState& g, pdf_obj* resources)
{
    auto d = std::make_shared<StyleData>();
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
    if (!strokes(m_data->render))
        return nullptr;
    if (!m_pen)
        m_pen = new TextPen(this);
    return m_pen;
}

void ContentTextStyle::replace(StyleDataPtr data)
{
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
        weight = std::max(100, std::min(900, weight));
        stretch = std::max(1, std::min(9, stretch));
        FaceInfo face;
        if (!findFamilyFace(family, weight, italic, stretch, &face)) {
            ResolvedFont r;
            if (!resolveFontName(narrow(family), &r) || !findFamilyFace(r.family, weight, italic, stretch, &face))
                fail(SX::SxErrorInvalidParam, L"no installed font family " + std::wstring(family));
        }
        pdf_document* doc = m_owner ? m_owner->doc : nullptr;
        FontHandle font;
        fzCall([&](fz_context* c) {
            if (!doc && m_data->font && m_data->font->dict)
                doc = pdf_get_bound_document(c, m_data->font->dict);
            if (doc)
                font = fontForFace(c, doc, face, false);
        });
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
    return o && (o == this || sameStyle(*m_data, *o->m_data));
}

SX::Content::ITextStyle* ContentTextStyle::Clone()
{
    return new ContentTextStyle(m_data);
}

// ---- text objects

namespace {

// The default style of new text: text.default of pdfcore.pds.
StyleDataPtr defaultStyleData(fz_context* c, pdf_document* doc)
{
    const EngineConfig& cfg = config();
    auto d = std::make_shared<StyleData>();
    d->size = cfg.textSize > 0 ? cfg.textSize : 12;
    d->fill.space = Paint::Rgb;
    d->fill.n = 3;
    d->fill.c[0] = ((cfg.textColor >> 16) & 0xFF) / 255.f;
    d->fill.c[1] = ((cfg.textColor >> 8) & 0xFF) / 255.f;
    d->fill.c[2] = (cfg.textColor & 0xFF) / 255.f;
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

// The name of the font in the resources the text is written with; added when missing.
std::string fontResource(EmitContext& e, const FontRef& font, std::map<const FontRef*, std::string>& names)
{
    const auto it = names.find(&font);
    if (it != names.end())
        return it->second;
    const std::string name = resourceName(e.ctx, e.doc, e.resources, PDF_NAME(Font), "SxF", font.dict);
    names[&font] = name;
    return name;
}

// The face a line is shaped with first: the installed face of its first character's run, with
// that run's weight and slant.
struct ShapingFace {
    FontHandle run;
    const FaceInfo* preferred = nullptr;
    int weight = 400;
    bool italic = false;
};

ShapingFace shapingFace(const StyleData& d)
{
    ShapingFace f;
    f.run = d.runFont ? d.runFont : d.font;
    if (!f.run)
        return f;
    const FaceWanted wanted = faceWantedFor(*f.run);
    f.weight = std::max(100, std::min(900, wanted.weight));
    f.italic = wanted.italic;
    if (f.run->added && !f.run->face.file.empty())
        f.preferred = &f.run->face;
    return f;
}

// Text space units per unit of font size along the baseline.
double unitOf(const StyleData& d)
{
    const double u = std::fabs(d.size) * d.scale;
    return u > 0 ? u : 1.0;
}

void clearShaping(TextChar& c)
{
    c.shaped = false;
    c.rtl = false;
    c.cluster = 0;
    c.drawn.clear();
}


// The pen positions of a shaped line's visible glyphs from x on (an invisible part lies over its
// ligature), each glyph at the size of the character it stands for.
struct ShapedPens {
    ShapedPens(const ShapedLine& shaped, double x, std::function<double(const ShapedGlyph&)> unitAt)
        : shaped(shaped), x(x), unitAt(std::move(unitAt)), at(shaped.glyphs.size())
    {
        end = x;
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
            if (!shaped.glyphs[gi].invisible) {
                pens.push_back(gi);
                at[gi] = end;
                end += shaped.glyphs[gi].advance * this->unitAt(shaped.glyphs[gi]);
            }
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
            if (shaped.glyphs[gi].invisible)
                at[gi] = place(shaped.glyphs[gi].x);
    }

    // A place on the shaped line (per unit of font size) in object space.
    double place(double u) const
    {
        if (pens.empty())
            return x;
        size_t k = 0;
        while (k + 1 < pens.size() && shaped.glyphs[pens[k + 1]].x <= u + 1e-9)
            ++k;
        const ShapedGlyph& g = shaped.glyphs[pens[k]];
        return at[pens[k]] + (u - g.x) * unitAt(g);
    }

    const ShapedLine& shaped;
    const double x;
    const std::function<double(const ShapedGlyph&)> unitAt;
    std::vector<size_t> pens;
    std::vector<double> at; // by glyph
    double end = 0;         // the pen after the last glyph
};

// The glyphs (members) of the cluster of count characters at first of line, each with the
// character of the cluster it goes to, in logical order: a right-to-left ligature's invisible
// parts each carry one of its characters, the visible glyphs go to the characters the parts do
// not carry, in order, and glyphs beyond them to the last one. visibleCount: the visible glyphs.
std::vector<std::pair<size_t, size_t>> clusterOwners(const ShapedLine& shaped, const std::vector<size_t>& members,
                                                     const std::wstring& line, size_t first, size_t count,
                                                     size_t* visibleCount)
{
    std::vector<size_t> visible, parts;
    for (size_t gi : members)
        (shaped.glyphs[gi].invisible ? parts : visible).push_back(gi);
    if (shaped.glyphs[members.front()].rtl)
        std::reverse(visible.begin(), visible.end());
    std::vector<bool> carried(count, false);
    std::vector<std::pair<size_t, size_t>> owners; // glyph, character of the cluster
    for (size_t gi : parts) {
        const std::wstring& t = shaped.glyphs[gi].text;
        size_t k = 0;
        while (k < count && (carried[k] || t.empty() || line[first + k] != t[0]))
            ++k;
        if (k == count)
            continue;
        carried[k] = true;
        owners.emplace_back(gi, k);
    }
    std::vector<size_t> rest;
    for (size_t k = 0; k < count; ++k)
        if (!carried[k])
            rest.push_back(k);
    if (rest.empty())
        rest.push_back(count - 1);
    for (size_t j = 0; j < visible.size(); ++j)
        owners.emplace_back(visible[j], rest[std::min(j, rest.size() - 1)]);
    std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    *visibleCount = visible.size();
    return owners;
}

// A text object's operators: the text state set only where it changes, a run of characters of
// one style placed one after another in one show.
class TextRunWriter {
public:
    TextRunWriter(EmitContext& e, bool yDown) : e(e), axes(yDown ? "1 0 0 -1 " : "1 0 0 1 ") {}

    std::string out = "BT\n";

    void closeRun()
    {
        if (open)
            out += "> Tj\n";
        open = false;
    }

    // One glyph at its own place.
    void glyph(const StyleData& d, const FontHandle& runFont, double rise, int render, double x, double y,
               const std::string& code)
    {
        closeRun();
        setState(d, runFont, rise, render);
        out += axes + num(x) + " " + num(y) + " Tm\n" +
               hexString(reinterpret_cast<const unsigned char*>(code.data()), code.size()) + " Tj\n";
    }

    // A character of style d, in the run of the one before it when it follows it on its line.
    void character(const StyleData& d, const TextChar& c)
    {
        const bool sameRun = open && cur && (cur == &d || sameStyle(*cur, d)) && std::fabs(c.x - nextX) < 1e-4 &&
                             std::fabs(c.y - runY) < 1e-4;
        if (!sameRun) {
            closeRun();
            setState(d, d.font, d.rise, d.render);
            out += axes + num(c.x) + " " + num(c.y) + " Tm\n<";
            open = true;
            cur = &d;
            runY = c.y;
        }
        static const char* hex = "0123456789ABCDEF";
        for (char b : c.code) {
            const auto u = static_cast<unsigned char>(b);
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
        nextX = c.x + c.advance;
    }

private:
    // The text state of a style drawn in runFont, raised by rise, in a render mode.
    void setState(const StyleData& d, const FontHandle& runFont, double rise, int render)
    {
        if (font != runFont.get() || size != d.size) {
            out += "/" + fontResource(e, *runFont, names) + " " + num(d.size) + " Tf\n";
            font = runFont.get();
            size = d.size;
        }
        if (tc != d.charSpace)
            out += num(tc = d.charSpace) + " Tc\n";
        if (tw != d.wordSpace)
            out += num(tw = d.wordSpace) + " Tw\n";
        if (tz != d.scale)
            out += num((tz = d.scale) * 100) + " Tz\n";
        if (tl != d.leading)
            out += num(tl = d.leading) + " TL\n";
        if (ts != rise)
            out += num(ts = rise) + " Ts\n";
        if (tr != render)
            out += std::to_string(tr = render) + " Tr\n";
        if (!colourSet || !samePaint(fill, d.fill))
            out += paintOperators(fill = d.fill, false);
        if (strokes(d.render) && (!colourSet || !samePaint(stroke, d.stroke)))
            out += paintOperators(stroke = d.stroke, true);
        if (strokes(d.render) && lineWidth != d.pen.width)
            out += num(lineWidth = d.pen.width) + " w\n";
        colourSet = true;
    }

    EmitContext& e;
    const std::string axes;
    std::map<const FontRef*, std::string> names;
    const StyleData* cur = nullptr;
    bool open = false;
    double nextX = 0, runY = 0;
    // BT keeps the text state of what came before: the first run sets all of it.
    double tc = std::nan(""), tw = std::nan(""), tz = std::nan(""), tl = std::nan(""), ts = std::nan("");
    int tr = -1;
    double lineWidth = std::nan("");
    const FontRef* font = nullptr;
    double size = 0;
    Paint fill, stroke;
    bool colourSet = false;
};
} // namespace

bool strongRightToLeft(wchar_t ch)
{
    const FriBidiCharType t = fribidi_get_bidi_type(static_cast<FriBidiChar>(ch));
    return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
}

TextObject::TextObject()
{
    type = SX::rich_type_text;
}

TextObject::~TextObject()
{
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

void TextObject::appendRead(const TextChar& c, const GStateSnap& st, ContentTextStyle* style, const SX::sx_rect& glyph)
{
    text.push_back(c.ch);
    chars.push_back(c);
    glyphs.push_back(glyph);
    charStates.push_back(st);
    style->AddRef();
    styles.push_back(style);
}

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
            last.code += chars[k].code;
            const double x0 = std::min(box.x, glyphs[k].x), y0 = std::min(box.y, glyphs[k].y);
            const double x1 = std::max(box.x + box.width, glyphs[k].x + glyphs[k].width);
            const double y1 = std::max(box.y + box.height, glyphs[k].y + glyphs[k].height);
            box = {x0, y0, x1 - x0, y1 - y0};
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
    for (size_t k = 0; k < actual.size(); ++k) {
        chars[from + k].ch = actual[k];
        chars[from + k].rtl = strongRightToLeft(actual[k]);
        text[from + k] = actual[k];
    }
    // Written again as it was read: one span of the characters.
    if (actual.size() > 1 || shown > 1)
        chars[from].cluster = static_cast<unsigned>(actual.size());
}

void TextObject::orderRead()
{
    const size_t n = chars.size();
    // Visual order shows in right-to-left letters that follow each other from left to right.
    int forward = 0, backward = 0;
    for (size_t i = 0, last = n; i < n; ++i) {
        if (!strongRightToLeft(text[i]))
            continue;
        if (last < n)
            (chars[i].x > chars[last].x ? forward : backward) += 1;
        last = i;
    }
    if (forward <= backward)
        return;
    // The paragraph begins at its right end when its rightmost letter runs right to left; the
    // levels of the text as drawn then give the runs to turn (the reordering is its own inverse).
    BidiBase base = BidiBase::LeftToRight;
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
            std::reverse(levels.begin() + static_cast<long>(i), levels.begin() + static_cast<long>(e));
            i = e;
        }
    const auto permute = [&](auto& v) {
        auto copy = v;
        for (size_t i = 0; i < n; ++i)
            v[i] = std::move(copy[order[i]]);
    };
    // A cluster stays together when turned: its count moves to its new first character.
    std::vector<size_t> placeOf(n);
    for (size_t i = 0; i < n; ++i)
        placeOf[order[i]] = i;
    std::vector<unsigned> clusters(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (chars[i].cluster > 0) {
            size_t first = placeOf[i];
            for (size_t k = i; k < std::min<size_t>(n, i + chars[i].cluster); ++k)
                first = std::min(first, placeOf[k]);
            clusters[first] = chars[i].cluster;
        }
    permute(chars);
    for (size_t i = 0; i < n; ++i)
        chars[i].cluster = clusters[i];
    permute(glyphs);
    permute(charStates);
    permute(styles);
    permute(text);
}

void TextObject::setDefaultStyle(ContentTextStyle* style)
{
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
        return styles[index];
    });
}

void TextObject::setCharStyle(size_t i, ContentTextStyle* style)
{
    if (styles[i] == style)
        return;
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
        ContentTextStyle* style;
        bool cjk;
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
            if (ch.ch == L'\r' || ch.synthetic)
                continue;
            const StyleData& d = *styles[i]->data();
            // A style taken from another document names a font this one does not have.
            const bool own = d.font && d.font->dict && pdf_get_bound_document(c, d.font->dict) == doc;
            if (own && encodeChar(c, doc, *d.font, static_cast<int>(ch.ch), &ch.code))
                continue;
            const bool cjk = isCjkChar(static_cast<int>(ch.ch));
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
    for (Need& n : needs) {
        const StyleData& d = *n.style->data();
        // A substitute's characters are matched to the run it stands in for.
        const FontHandle run = d.runFont ? d.runFont : d.font;
        const FaceWanted wanted = run ? faceWantedFor(*run) : FaceWanted();
        FontHandle font;
        fzCall([&](fz_context* c) {
            if (n.cjk)
                font = cjkFont(c, doc, cjkOrdering(n.chars), (run && run->serif) || wanted.kind == FaceWanted::Serif);
            else
                font = substituteFont(c, doc, wanted, n.chars);
        });
        if (!font) {
            Log::write(Log::Warning, QStringLiteral("no font shows the characters \"%1\"")
                                         .arg(QString::fromStdWString(n.chars)));
            continue;
        }
        auto sd = std::make_shared<StyleData>(d);
        sd->font = font;
        sd->runFont = run;
        sd->resName.clear();
        auto* sub = new ContentTextStyle(sd, this);
        fzCall([&](fz_context* c) {
            for (size_t i : n.at) {
                setCharStyle(i, sub);
                encodeChar(c, doc, *font, static_cast<int>(chars[i].ch), &chars[i].code);
            }
        });
        sub->Release();
    }
}

void TextObject::insertChars(size_t pos, const std::wstring& raw, ContentTextStyle* given)
{
    const std::wstring s = normaliseBreaks(raw);
    if (s.empty())
        return;
    // Characters never share the default style object: changing it must not restyle them. Next to
    // a substitute they take the run's own font again where it has their glyphs, so that typing
    // one by one and inserting at once give the same fonts.
    ContentTextStyle* base = given;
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
        if (pos > chars.size() || count > chars.size() - pos)
            fail(SX::SxErrorOutOfRange, "range out of range");
        if (count == 0)
            return;
        const auto b = static_cast<long>(pos), e = static_cast<long>(pos + count);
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
    for (GStateSnap& s : charStates) {
        auto copy = std::make_shared<GState>(s ? *s : GState());
        copy->fillAlpha = value;
        s = std::move(copy);
    }
    opacity = value;
    touch();
}

void TextObject::styleChanged(ContentTextStyle* style)
{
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
    if (from == chars.size())
        return;
    encodeRange(from, chars.size());
    relayout(from);
    touch();
}

double TextObject::advanceOf(size_t i) const
{
    const TextChar& c = chars[i];
    if (c.ch == L'\r')
        return 0;
    if (c.synthetic || c.code.empty())
        return c.synthetic ? c.advance : 0;
    const StyleData& d = *styles[i]->data();
    double w = d.font ? codeAdvance(ctx(), *d.font, c.code) * d.size : 0;
    w += d.charSpace;
    if (c.code.size() == 1 && c.code[0] == ' ')
        w += d.wordSpace;
    return w * d.scale;
}

double TextObject::leadingAt(size_t i) const
{
    const ContentTextStyle* s = i < styles.size() ? styles[i] : !styles.empty() ? styles.back() : m_default;
    if (!s)
        return 1.2 * 12;
    const StyleData& d = *s->data();
    if (d.leading > 0)
        return d.leading;
    // The largest size on the line starting at i.
    double size = std::fabs(d.size);
    for (size_t k = i; k < chars.size() && chars[k].ch != L'\r'; ++k)
        size = std::max(size, std::fabs(styles[k]->data()->size));
    return 1.2 * size;
}

void TextObject::keepAsRead()
{
    auto read = std::make_unique<ReadLine>();
    read->text = text;
    read->chars = chars;
    read->glyphs = glyphs;
    read->charStates = charStates;
    read->styles.reserve(styles.size());
    for (const ContentTextStyle* s : styles)
        read->styles.push_back(s->data());
    read->box = box;
    read->opacity = opacity;
    read->laidOut = laidOut;
    m_read = std::move(read);
}

bool TextObject::backAsRead()
{
    const ReadLine* read = m_read.get();
    if (!read || laidOut || read->laidOut || text != read->text || chars.size() != read->chars.size() ||
        opacity != read->opacity)
        return false;
    for (size_t i = 0; i < chars.size(); ++i) {
        const TextChar& now = chars[i];
        const TextChar& then = read->chars[i];
        if (now.code != then.code || now.synthetic != then.synthetic || now.invisible != then.invisible ||
            now.shaped != then.shaped || charStates[i] != read->charStates[i])
            return false;
        const StyleData& style = *styles[i]->data();
        if (&style != read->styles[i].get() && !sameStyle(style, *read->styles[i]))
            return false;
    }
    chars = read->chars;
    glyphs = read->glyphs;
    box = read->box;
    return true;
}

void TextObject::relayout(size_t from)
{
    if (laidOut) {
        layoutAll();
        updateBoxes();
        return;
    }
    const double down = yDown ? 1 : -1;
    // A shaped line is laid out again as a whole from its left end.
    const bool shaping = doc && needsShaping(text);
    double left = 0;
    if (shaping) {
        from = 0;
        for (const TextChar& c : chars)
            left = std::min(left, c.x);
    }
    for (size_t i = from; i < chars.size(); ++i) {
        TextChar& c = chars[i];
        clearShaping(c);
        c.advance = advanceOf(i);
        if (i == 0) {
            c.x = 0;
            c.y = 0;
            continue;
        }
        const TextChar& prev = chars[i - 1];
        if (prev.ch == L'\r') {
            c.x = 0;
            c.y = prev.y + down * leadingAt(i);
        } else {
            c.x = prev.x + prev.advance;
            c.y = prev.y;
        }
    }
    for (size_t b = 0; shaping && b < chars.size();) {
        size_t e = b;
        while (e < chars.size() && chars[e].ch != L'\r')
            ++e;
        e = std::min(e + 1, chars.size());
        placeShaped(b, e, b == 0 ? left : 0, chars[b].y);
        b = e;
    }
    updateBoxes();
}

void TextObject::layoutAll()
{
    struct Line {
        size_t begin, end; // end exclusive; a "\r" ends the line it is on
        double width;
    };
    std::vector<Line> lines;
    const size_t n = chars.size();
    for (size_t i = 0; i < n; ++i) {
        clearShaping(chars[i]);
        chars[i].advance = advanceOf(i);
    }
    // A shaped paragraph breaks by the advances of its glyphs.
    for (size_t b = 0; doc && b < n && needsShaping(text);) {
        size_t e = b;
        while (e < n && chars[e].ch != L'\r')
            ++e;
        const std::wstring para = text.substr(b, e - b);
        if (needsShaping(para)) {
            const ShapingFace face = shapingFace(*styles[b]->data());
            const std::vector<double> adv =
                shapedAdvances(para, face.preferred, face.weight, face.italic,
                               [&](size_t k) { return chars[b + k].advance / unitOf(*styles[b + k]->data()); });
            for (size_t k = 0; k < para.size(); ++k)
                chars[b + k].advance = adv[k] * unitOf(*styles[b + k]->data());
        }
        b = e + 1;
    }
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && (chars[e - 1].ch == L' ' || chars[e - 1].ch == L'\r'))
            --e;
        double w = 0;
        for (size_t k = b; k < e; ++k)
            w += chars[k].advance;
        return w;
    };
    size_t start = 0;
    while (start <= n) {
        size_t end = start;
        while (end < n && chars[end].ch != L'\r')
            ++end;
        const size_t paraEnd = end < n ? end + 1 : n; // the break stays on its line
        size_t lineStart = start;
        double w = 0;
        size_t lastBreak = std::string::npos;
        for (size_t i = start; i < end; ++i) {
            const double a = chars[i].advance;
            if (layoutWidth > 0 && w + a > layoutWidth + 1e-6 && i > lineStart && chars[i].ch != L' ') {
                const size_t cut = lastBreak != std::string::npos && lastBreak > lineStart ? lastBreak : i;
                lines.push_back({lineStart, cut, 0});
                lineStart = cut;
                w = 0;
                for (size_t k = lineStart; k < i; ++k)
                    w += chars[k].advance;
                lastBreak = std::string::npos;
            }
            w += a;
            if (chars[i].ch == L' ')
                lastBreak = i + 1;
        }
        lines.push_back({lineStart, paraEnd, 0});
        if (end >= n)
            break;
        start = end + 1;
    }
    double widest = 0;
    for (Line& l : lines) {
        l.width = widthOf(l.begin, l.end);
        widest = std::max(widest, l.width);
    }
    const double box = layoutWidth > 0 ? layoutWidth : widest;
    const double down = yDown ? 1 : -1;
    double y = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        if (li > 0)
            y += down * leadingAt(l.begin);
        double x = alignment == 2 ? (box - l.width) / 2 : alignment == 3 ? box - l.width : 0;
        if (placeShaped(l.begin, l.end, x, y))
            continue;
        for (size_t k = l.begin; k < l.end; ++k) {
            chars[k].x = x;
            chars[k].y = y;
            x += chars[k].advance;
        }
    }
}

// Lays out the characters [begin, end) of one line as shaped text from x on the baseline y:
// glyphs of a face that has them, in the order of the bidirectional algorithm. False when the
// line needs no shaping; the caller then places its characters one after another.
bool TextObject::placeShaped(size_t begin, size_t end, double x, double y)
{
    // Blanks at the end are not shaped: they follow the line's end in its direction.
    size_t visible = end;
    while (visible > begin && (chars[visible - 1].ch == L' ' || chars[visible - 1].ch == L'\r'))
        --visible;
    const std::wstring line = text.substr(begin, visible - begin);
    if (!doc || line.empty() || !needsShaping(line))
        return false;
    const ShapingFace face = shapingFace(*styles[begin]->data());
    const ShapedLine shaped = shapeLine(line, face.preferred, face.weight, face.italic, [&](size_t k) {
        return advanceOf(begin + k) / unitOf(*styles[begin + k]->data());
    });
    std::vector<FontHandle> fonts(shaped.faces.size());
    fzCall([&](fz_context* c) {
        for (size_t k = 0; k < fonts.size(); ++k)
            fonts[k] = fontForFace(c, doc, shaped.faces[k], false);
    });
    const ShapedPens pens(shaped, x, [&](const ShapedGlyph& g) {
        return unitOf(*styles[begin + std::min(g.first, line.size() - 1)]->data());
    });
    for (size_t k = 0; k < line.size(); ++k) {
        TextChar& c = chars[begin + k];
        const double lead = pens.place(shaped.lead[k]), trail = pens.place(shaped.trail[k]);
        c.x = std::min(lead, trail);
        c.advance = std::fabs(trail - lead);
        c.y = y;
        c.rtl = lead > trail;
    }
    // The glyphs of a cluster go to its characters.
    std::map<size_t, std::vector<size_t>> clusters;
    for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi)
        if (shaped.glyphs[gi].face >= 0)
            clusters[shaped.glyphs[gi].first].push_back(gi);
    // Codes first: nothing that needs unwinding may live inside fzCall.
    std::vector<std::string> codes(shaped.glyphs.size());
    fzCall([&](fz_context* c) {
        for (size_t gi = 0; gi < shaped.glyphs.size(); ++gi) {
            const ShapedGlyph& g = shaped.glyphs[gi];
            const FontHandle* font = g.face >= 0 ? &fonts[static_cast<size_t>(g.face)] : nullptr;
            if (font && *font && !encodeGlyph(c, doc, **font, g.gid, g.text, &codes[gi]))
                codes[gi].clear();
        }
    });
    for (const auto& [first, members] : clusters) {
        // A glyph the face's font cannot show: the characters draw themselves.
        if (std::any_of(members.begin(), members.end(), [&](size_t gi) { return codes[gi].empty(); }))
            continue;
        const ShapedGlyph& head = shaped.glyphs[members.front()];
        const size_t count = std::min(head.count, line.size() - first);
        size_t visibleGlyphs = 0;
        const auto owners = clusterOwners(shaped, members, line, first, count, &visibleGlyphs);
        for (size_t k = 0; k < count; ++k)
            chars[begin + first + k].shaped = true;
        // Several visible glyphs, or a cluster of several characters read left to right, extract
        // as one text.
        if (visibleGlyphs > 1 || (count > 1 && !head.rtl))
            chars[begin + first].cluster = static_cast<unsigned>(count);
        const double size = std::fabs(styles[begin + first]->data()->size);
        for (const auto& [gi, k] : owners) {
            const ShapedGlyph& g = shaped.glyphs[gi];
            PlacedGlyph p;
            p.font = fonts[static_cast<size_t>(g.face)];
            p.code = std::move(codes[gi]);
            p.x = pens.at[gi] + g.dx * pens.unitAt(g);
            p.y = y;
            p.rise = g.dy * size;
            p.invisible = g.invisible;
            chars[begin + first + k].drawn.push_back(std::move(p));
        }
    }
    double after = shaped.rtl ? x : pens.end;
    for (size_t k = visible; k < end; ++k) {
        TextChar& c = chars[k];
        c.advance = advanceOf(k);
        c.y = y;
        c.rtl = shaped.rtl;
        if (shaped.rtl)
            after -= c.advance;
        c.x = after;
        if (!shaped.rtl)
            after += c.advance;
    }
    return true;
}

void TextObject::updateBoxes()
{
    auto extent = [](const ContentTextStyle* s, double* asc, double* desc, double* size) {
        *asc = 0.8;
        *desc = -0.2;
        *size = 12;
        if (!s)
            return;
        const StyleData& d = *s->data();
        if (d.font)
            fontExtent(*d.font, asc, desc);
        *size = std::fabs(d.size);
    };
    double asc, desc, size;
    SX::sx_rect all{0, 0, 0, 0};
    bool any = false;
    // Spaces at the end of a line have no ink: they do not widen the box.
    std::vector<bool> trailing(chars.size(), false);
    bool tail = true;
    for (size_t i = chars.size(); i-- > 0;) {
        if (i + 1 < chars.size() && (chars[i + 1].y != chars[i].y || chars[i].ch == L'\r'))
            tail = true;
        tail = tail && (chars[i].ch == L' ' || chars[i].ch == L'\r');
        trailing[i] = tail && chars[i].ch == L' ' && i > 0 && chars[i - 1].y == chars[i].y &&
                      chars[i - 1].ch != L' ' && chars[i - 1].ch != L'\r';
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        extent(styles[i], &asc, &desc, &size);
        const TextChar& c = chars[i];
        const double rise = styles[i]->data()->rise;
        const double top = yDown ? c.y - rise - asc * size : c.y + rise + desc * size;
        glyphs[i] = {c.x, top, c.advance, (asc - desc) * size};
        if (trailing[i])
            continue;
        if (!any) {
            all = glyphs[i];
            any = true;
        } else {
            const double x0 = std::min(all.x, glyphs[i].x), y0 = std::min(all.y, glyphs[i].y);
            const double x1 = std::max(all.x + all.width, glyphs[i].x + glyphs[i].width);
            const double y1 = std::max(all.y + all.height, glyphs[i].y + glyphs[i].height);
            all = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    if (!any) {
        // An empty object: its box is the line of the default style at the origin.
        extent(m_default, &asc, &desc, &size);
        all = yDown ? SX::sx_rect{0, -asc * size, 0, (asc - desc) * size}
                    : SX::sx_rect{0, desc * size, 0, (asc - desc) * size};
    }
    box = all;
    if (!styles.empty())
        fontSize = styles.front()->data()->size;
}

void TextObject::Layout(double width, unsigned, int align)
{
    guarded("IRichText::Layout", [&] {
        auto lock = editLock(content());
        if (!std::isfinite(width) || width < 0)
            fail(SX::SxErrorInvalidParam, "negative width");
        if (align < 1 || align > 3)
            fail(SX::SxErrorInvalidParam, "alignment out of range");
        laidOut = true;
        layoutWidth = width;
        alignment = align;
        relayout(0);
        touch();
    });
}

void TextObject::BuildUnderlinePath(unsigned start, unsigned end, SX::Content::IPath* target)
{
    guarded("IRichText::BuildUnderlinePath", [&] {
        if (start >= end)
            fail(SX::SxErrorInvalidUse, "empty character range");
        if (end > chars.size())
            fail(SX::SxErrorOutOfRange, "range out of range");
        auto* sink = dynamic_cast<PathSink*>(target);
        if (!target)
            fail(SX::SxErrorInvalidParam, "null path");
        if (!sink)
            fail(SX::SxErrorNotImplemented, "a path of another kind");
        std::vector<SX::sx_rect> rects;
        size_t i = start;
        while (i < end) {
            if (chars[i].ch == L'\r') {
                ++i;
                continue;
            }
            const size_t first = i;
            size_t last = i;
            while (i < end && chars[i].ch != L'\r' && std::fabs(chars[i].y - chars[first].y) < 1e-6)
                last = i++;
            const StyleData& d = *styles[first]->data();
            double pos = -0.1, thick = 0.05;
            if (d.font)
                underlineMetrics(ctx(), *d.font, &pos, &thick);
            const double size = std::fabs(d.size);
            const double centre = yDown ? chars[first].y - pos * size : chars[first].y + pos * size;
            // Shaped text runs either way: the line spans its characters' extents.
            double x0 = chars[first].x, x1 = chars[first].x + chars[first].advance;
            for (size_t k = first; k <= last; ++k) {
                x0 = std::min(x0, chars[k].x);
                x1 = std::max(x1, chars[k].x + chars[k].advance);
            }
            rects.push_back({x0, centre - thick * size / 2, x1 - x0, thick * size});
        }
        for (const SX::sx_rect& r : rects)
            sink->appendRect(r);
    });
}

SX::Content::IGraphicState* TextObject::get_GraphicState()
{
    if (!m_gstate)
        m_gstate = new TextGraphicState(this);
    return m_gstate;
}

// The characters in the order they are drawn: a line that holds right-to-left or shaped text from
// left to right, as readers expect a line they turn (a cluster's characters together, in their
// order); any other line in the order of the text.
std::vector<size_t> TextObject::drawingOrder() const
{
    std::vector<size_t> out;
    out.reserve(chars.size());
    for (size_t b = 0; b < chars.size();) {
        size_t e = b + 1;
        bool visual = chars[b].shaped || chars[b].rtl;
        while (e < chars.size() && chars[e - 1].ch != L'\r' && std::fabs(chars[e].y - chars[b].y) < 1e-6) {
            visual = visual || chars[e].shaped || chars[e].rtl;
            ++e;
        }
        // Units of one character or one cluster, by their left edges.
        std::vector<std::pair<size_t, size_t>> units;
        for (size_t k = b; k < e;) {
            const size_t n = std::max<size_t>(1, std::min<size_t>(chars[k].cluster, e - k));
            units.emplace_back(k, n);
            k += n;
        }
        const auto left = [&](const std::pair<size_t, size_t>& u) {
            double x = chars[u.first].x;
            for (size_t k = u.first; k < u.first + u.second; ++k)
                x = std::min(x, chars[k].x);
            return x;
        };
        if (visual)
            std::stable_sort(units.begin(), units.end(),
                             [&](const auto& a, const auto& b) { return left(a) < left(b) - 1e-6; });
        for (const auto& u : units)
            for (size_t k = u.first; k < u.first + u.second; ++k)
                out.push_back(k);
        b = e;
    }
    return out;
}

bool TextObject::emitOwn(EmitContext& e)
{
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!chars[i].shaped && !chars[i].code.empty() && (!styles[i]->data()->font || !styles[i]->data()->font->dict))
            return false;
        for (const PlacedGlyph& g : chars[i].drawn)
            if (!g.font || !g.font->dict)
                return false;
    }
    TextRunWriter w(e, yDown);
    size_t spanEnd = 0;
    for (const size_t i : drawingOrder()) {
        const TextChar& c = chars[i];
        // A cluster of several characters or glyphs extracts as its characters.
        if (c.cluster > 0) {
            w.closeRun();
            w.out += actualTextSpan(text.substr(i, c.cluster), c.rtl);
            spanEnd = i + c.cluster;
        }
        const bool spanEnds = i + 1 == spanEnd;
        if (spanEnds)
            spanEnd = 0;
        const StyleData& d = *styles[i]->data();
        if (c.shaped) {
            // Shaped glyphs each at their own place; one rises by its own offset only: the line
            // keeps one baseline.
            w.closeRun();
            for (const PlacedGlyph& g : c.drawn)
                w.glyph(d, g.font, g.rise, g.invisible ? 3 : d.render, g.x, g.y, g.code);
        } else if (c.code.empty()) {
            w.closeRun();
        } else if (c.invisible) {
            w.glyph(d, d.font, d.rise, 3, c.x, c.y, c.code);
        } else {
            w.character(d, c);
        }
        if (spanEnds) {
            w.closeRun();
            w.out += "EMC\n";
        }
    }
    w.closeRun();
    w.out += "ET\n";
    fz_append_data(e.ctx, e.out, w.out.data(), w.out.size());
    return true;
}

TextObject* createTextObject(RichContentImpl* content)
{
    const std::shared_ptr<DocCore> core = content ? content->core() : nullptr;
    if (!core)
        fail(SX::SxErrorInvalidUse, "the content belongs to no document");
    auto* t = new TextObject;
    t->yDown = true;
    t->laidOut = true;
    t->doc = core->doc();
    try {
        StyleDataPtr d;
        fzCall([&](fz_context* c) { d = defaultStyleData(c, t->doc); });
        auto* s = new ContentTextStyle(d, t);
        t->setDefaultStyle(s);
        s->Release();
        auto g = std::make_shared<GState>();
        g->fill = d->fill;
        t->state = g;
        t->fontSize = d->size;
        t->relayout(0);
    } catch (...) {
        t->Release();
        throw;
    }
    content->objects().append(t);
    t->touch();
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
        if (!loadStandaloneFace(file, index, &bytes) || bytes.size() < 4 || memcmp(bytes.data(), "ttcf", 4) == 0)
            return 0;
        int count = 0;
        fzCall([&](fz_context* c) {
            fz_buffer* buf = fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size());
            fz_font* font = nullptr;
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
